// Firmware image files as a user hands them in: the library's walks over
// the image (PLDM package header, component run, manifest, PSOC variables,
// component search, the image details), the command layer's header scan
// and the walk over each component's signature chain.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "commands/firmware/FirmwareImageFile.h"
#include "commands/system/FirmwareImageViews.h"
#include "storagelib/Vt8Image.h"
#include "storagelib/Vt8Internal.h"
#include "storagelib/abi/FirmwareImage.h"

namespace {

// Wraps the image in a command packet of three buffers, the image going in and two 1024-byte areas
// coming back. What comes back is dropped: the run is for the library's walk over the image. The
// vectors live until the function returns, so the addresses in the packet hold through the call.
void imageDetails(const std::vector<uint8_t>& image)
{
    LibCmdParam* p = vt8AllocPacket(3);
    std::vector<uint8_t> list(1024), details(1024);
    const struct {
        const uint8_t* data;
        size_t length;
        uint32_t flags;
    } bufs[] = {{image.data(), image.size(), VT8_DATA_FLAG_IN_TO_LIB},
                {list.data(), list.size(), VT8_DATA_FLAG_OUT_OF_LIB},
                {details.data(), details.size(), VT8_DATA_FLAG_OUT_OF_LIB}};
    p->numDataBufElements = 3;
    p->cmdType = VT8_CMD_TYPE_CTRL;
    p->cmd = VT8_READ_CI_DETAILS;
    for (unsigned i = 0; i < 3; ++i) {
        p->databuf[i].u.address = vt8BufAddr(const_cast<uint8_t*>(bufs[i].data));
        p->databuf[i].length = static_cast<uint32_t>(bufs[i].length);
        p->databuf[i].flags = bufs[i].flags;
    }
    readComponentImageDetails(p);
    vt8FreePacket(p);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The 1 MiB cap, itself let through, also keeps every cast of the size to 32 bits lossless.
    if (size == 0 || size > 1 << 20)
        return 0;
    // A buffer of exactly the input's length: a read past it is caught.
    std::vector<uint8_t> image(data, data + size);
    const uint32_t length = static_cast<uint32_t>(size);
    uint32_t header = 0, offset = 0;
    uint8_t flag = 0;
    validateImageDuringHostBoot(image.data(), length);
    validatePLDMImageDuringHostBoot(image.data(), length, &header, &flag);
    Vt8PciIdentity id;
    id.vendor = 0x1000;
    id.device = 0xA5;
    id.subVendor = 0x1000;
    id.subsystem = 0x4620;
    // The run begins where the package header ends. Without the second test the remaining length
    // could wrap: a header of 120 in an image of 100 would give 4294967276.
    if (vt8ValidatePldm(id, image.data(), length, &header, &flag) == 0 && header <= length)
        vt8ValidateRun(id, image.data() + header, length - header);
    getCIOffsetForSignature(image.data(), length, fwimage::kFmc, &offset);
    Vt8Psoc psoc;
    psoc.present = true;
    psoc.part = 3456;
    vt8MatchPsocPart(psoc, image.data(), length, &flag);
    imageDetails(image);

    FirmwareImageFile scan;
    // The scan works on the image's own memory, so a header pointer it yields can be measured
    // against the image's start below.
    scan.file_buffer = reinterpret_cast<char*>(image.data());
    scan.file_size = length;
    scan.getFlashHeadersInMem();
    const int count = scan.getFlashHeadersFromOffset(0);
    std::vector<uint8_t> covered;
    for (int i = 0; i < count; ++i) {
        const uint8_t* component = reinterpret_cast<const uint8_t*>(scan.flash_headers[i].header_ptr);
        const size_t left = size - static_cast<size_t>(component - image.data());
        // The size at byte 24 is the input's own claim, so it is cut to what remains: with 4096
        // bytes and a component at 1024, a claim of 5000 becomes 3072.
        uint32_t flashSize = fwimage::le32(component + 24);
        if (flashSize > left)
            flashSize = static_cast<uint32_t>(left);
        uint32_t entry = 0;
        // An entry reported as found must have 16 bytes inside the component: with 3072 bytes,
        // 3056 passes and 3057 traps, which the fuzzer records as a crash.
        if (FirmwareImageViews::findSignatureEntry(component, flashSize, &entry) && entry + 16 > flashSize)
            __builtin_trap();
        if (FirmwareImageViews::signedBytes(component, flashSize, covered) && covered.size() > flashSize)
            __builtin_trap();
    }
    return 0;
}
