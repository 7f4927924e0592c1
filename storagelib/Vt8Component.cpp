// Library command 1/0x109: library, driver and flash component versions; the
// flash component reads by image upload; the PLDM package header skip.
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "storagelib/Vt8Image.h"
#include "storagelib/Vt8Internal.h"
#include "storagelib/abi/FirmwareImage.h"
#include "storagelib/abi/Mpi3Internal.h"

namespace {

// The components a version listing reads, by upload type number.
struct Component {
    // Upload type number; uploadImageStart turns it into the signature that is sent to the
    // controller.
    uint32_t number;
    const char* name;
};

// Table order is listing order, and when several reads fail the earliest entry decides the
// returned status. Type 7 is not here because packageDetailsFromCopy reads it separately.
const Component kFlashComponents[] = {
    {1, "APP"}, {2, "FMC"}, {3, "BSP"}, {4, "BIOS"}, {5, "HIIM"}, {6, "HIIA"}, {8, "OEM"},
};

// Goes through memcpy because p need not be aligned for a 32-bit access.
uint32_t rd32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Copies the NUL-terminated text at an image offset, bounded by the bytes
// actually uploaded; an offset outside the image gives an empty text.
void textAt(const uint8_t* image, size_t imageSize, uint32_t offset, char* out, size_t outSize)
{
    // Clearing the whole field first supplies the terminator, since the loop takes at most outSize
    // - 1 characters. With outSize 32, a longer text is cut to 31 characters.
    std::memset(out, 0, outSize);
    if (offset >= imageSize)
        return;
    // Cannot wrap, because the offset is below imageSize here. For a 512-byte image and offset
    // 500, room is 12, so an unterminated text ends after 12 bytes.
    size_t room = imageSize - offset;
    size_t n = 0;
    while (n < room && n + 1 < outSize && image[offset + n] != '\0')
        ++n;
    std::memcpy(out, image + offset, n);
}

// The IOC status with which a controller refuses the upload of a component
// its flash does not hold: the signature names no image.
constexpr uint16_t kIocStatusInvalidField = VT8_CI_UPLOAD_ABSENT_IOC_STATUS;

// The first size bytes of a flash component of the copy the controller
// booted from. *absent (when given) tells a component the flash does not
// hold from a read that failed.
uint32_t uploadImageStart(uint32_t ctrlId, uint32_t number, uint8_t copy, uint8_t* image, uint32_t size,
                          uint64_t context, bool* absent = nullptr, VT8_BUF_UNREAD_T* why = nullptr)
{
    // An unknown type is refused before any request goes out. *absent and *why are then not
    // written, so the caller has to initialise both.
    const uint32_t sig = fwimage::signatureOfType(number);
    if (sig == 0)
        return VT8_STATUS_INVALID_PARAMETER;
    Mpi3CIReply reply;
    uint32_t com = 0;
    uint32_t rc = vt8UploadSegment(ctrlId, sig, copy ? MPI3_CI_UPLOAD_MSGFLAGS_COPY : 0, 0, image, size, context,
                                   &reply, &com);
    // The IOC status counts only when rc reports a refused upload. Its top bit is masked off
    // first, so the refusal code with 0x8000 added still means absent.
    if (absent)
        *absent = rc == VT8_STATUS_FW_CI_UPLOAD && (reply.header.IOCStatus & 0x7FFF) == kIocStatusInvalidField;
    if (why && rc != 0)
        *why = vt8UnreadOf(rc, com, rc == VT8_STATUS_FW_CI_UPLOAD ? reply.header.IOCStatus : 0);
    return rc;
}

// Splits the start of one component into the raw 256-byte header and three texts of 32, 32 and 128
// bytes. All four outputs are cleared before the read, so a failure does not leave the previous
// component's data in them.
uint32_t componentImageFromCopy(uint32_t ctrlId, uint32_t number, uint8_t copy, uint8_t* header256, char* text1,
                                char* text2, char* text128, uint64_t context, bool* absent = nullptr,
                                VT8_BUF_UNREAD_T* why = nullptr)
{
    std::memset(header256, 0, 256);
    std::memset(text1, 0, 32);
    std::memset(text2, 0, 32);
    std::memset(text128, 0, 128);
    const uint32_t size = 512;
    std::vector<uint8_t> image(size, 0);
    uint32_t rc = uploadImageStart(ctrlId, number, copy, image.data(), size, context, absent, why);
    if (rc != 0)
        return rc;
    std::memcpy(header256, image.data(), 256);
    // The header stores offsets counted from the component start. Only 512 bytes were fetched, so
    // a text that lies at offset 600 comes out empty.
    textAt(image.data(), size, rd32(image.data() + 0x20), text1, 32);
    textAt(image.data(), size, rd32(image.data() + 0x24), text2, 32);
    textAt(image.data(), size, rd32(image.data() + 0x1C), text128, 128);
    return 0;
}

// Fills the 140-byte head of a package record from the component of type 7: the number 1 in bytes
// 0 to 3, the version text in 4 to 131 and the version bytes in 132 to 139. The record is written
// only after a successful read.
uint32_t packageDetailsFromCopy(uint32_t ctrlId, uint8_t copy, uint8_t* record, uint64_t context,
                                VT8_BUF_UNREAD_T* why = nullptr)
{
    const uint32_t size = 3072;
    std::vector<uint8_t> image(size, 0);
    uint32_t rc = uploadImageStart(ctrlId, 7, copy, image.data(), size, context, nullptr, why);
    if (rc != 0)
        return rc;
    uint32_t one = 1;
    std::memcpy(record, &one, 4);
    char text[128];
    textAt(image.data(), size, rd32(image.data() + fwimage::kManfVersionString), text, sizeof text);
    std::memcpy(record + 4, text, sizeof text);
    std::memcpy(record + 132, image.data() + fwimage::kManfPackageVersion, 8);
    return 0;
}

}  // namespace

// Stores the version as five separate texts, some with a trailing dot; joined in order they read
// 02.0000.0100.
uint32_t getLibraryVersion(VT8_LIB_VERSION_T* record)
{
    static const char* const kVersion[5] = {"02.", "00", "00.", "01", "00"};
    std::memset(record, 0, sizeof *record);
    for (int i = 0; i < 5; ++i)
        std::snprintf(record->text[i], sizeof record->text[i], "%s", kVersion[i]);
    return 0;
}

// Derives the copy, 0 or 1, from one exception bit of the IOC Facts; *copy is written only on
// success. A caller that wants to report why the read failed passes rsp, otherwise the answer goes
// to a scratch response and is dropped.
uint32_t vt8BootCopy(uint32_t ctrlId, uint64_t context, uint8_t* copy, VT8_CMD_RSP_T* rsp)
{
    std::vector<uint8_t> facts(sizeof(Mpi3IOCFactsData), 0);
    VT8_CMD_RSP_T scratch;
    std::memset(&scratch, 0, sizeof scratch);
    uint32_t rc = getIOCFacts(ctrlId, facts.data(), context, rsp != nullptr ? rsp : &scratch);
    if (rc != 0)
        return rc;
    Mpi3IOCFactsData f;
    std::memcpy(&f, facts.data(), sizeof f);
    *copy = (f.IOCExceptions & MPI3_IOCFACTS_EXCEPT_BOOT_COPY) ? 1 : 0;
    return 0;
}

// Sends exactly one request; splitting a long component is left to the caller, as uploadCI does.
// The reply is cleared first, so fields that the send does not fill read as zero.
uint32_t vt8UploadSegment(uint32_t ctrlId, uint32_t signature, uint8_t msgFlags, uint32_t offset, uint8_t* dest,
                          uint32_t size, uint64_t context, Mpi3CIReply* reply, uint32_t* comStatus)
{
    Mpi3CIRequest req;
    std::memset(&req, 0, sizeof req);
    req.header.function = MPI3_FUNCTION_CI_UPLOAD;
    req.MsgFlags = msgFlags;
    req.Signature1 = signature;
    req.ImageOffset = offset;
    req.SegmentSize = size;
    std::memset(reply, 0, sizeof *reply);
    return sendMpiUploadCI(ctrlId, &req, sizeof req, reply, sizeof *reply, dest, size, context, comStatus);
}

// Looks up the boot copy on each call, at the cost of one IOC Facts request. A listing of several
// components gets the copy once and calls componentImageFromCopy directly.
uint32_t getComponentImage(uint32_t ctrlId, uint32_t number, uint8_t* header256, char* text1, char* text2,
                           char* text128, uint64_t context)
{
    uint8_t copy = 0;
    uint32_t rc = vt8BootCopy(ctrlId, context, &copy, nullptr);
    if (rc != 0)
        return rc;
    return componentImageFromCopy(ctrlId, number, copy, header256, text1, text2, text128, context);
}

// The record needs room for the 140 bytes that packageDetailsFromCopy writes.
uint32_t getFirmwarePackageDeatils(uint32_t ctrlId, uint8_t* record, uint64_t context)
{
    uint8_t copy = 0;
    uint32_t rc = vt8BootCopy(ctrlId, context, &copy, nullptr);
    if (rc != 0)
        return rc;
    return packageDetailsFromCopy(ctrlId, copy, record, context);
}

// Builds the listing in a work structure and copies it out once at the end. A failed component or
// package read does not stop it: the buffer still receives what was read, while the return value
// gives the first failure and *why its cause.
uint32_t getFlashComponentVersion(uint32_t ctrlId, uint32_t length, uint8_t* buffer, uint64_t context,
                                  VT8_BUF_UNREAD_T* why)
{
    VT8_BUF_UNREAD_T ignored;
    if (why == nullptr)
        why = &ignored;
    *why = VT8_BUF_UNREAD_T{VT8_BUF_UNREAD_NONE, 0};
    // 148 is the 140-byte package head plus the 8-byte array header. Requiring one element on top
    // keeps length - 148 further down from wrapping and makes room at least 1.
    if (length < 148 + sizeof(VT8_FLASH_COMPONENT_T)) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: Incorrect buffer size from apps 0x%x", __func__, length);
        return VT8_STATUS_DATA_BUF_LENGTH;
    }
    // Zeroed memory, so unused elements and the head after a failed package read go out as zeros.
    auto* work = static_cast<VT8_FLASH_COMPONENT_INFO_T*>(std::calloc(1, sizeof(VT8_FLASH_COMPONENT_INFO_T)));
    if (work == nullptr) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: [ptempCompImageDetls] memory allocation failed\n", __func__);
        return VT8_STATUS_NO_MEMORY;
    }
    work->arrayHeader.info = vt8HeaderInfo(VT8_HEADER_TYPE_ARRAY, 1);
    work->arrayHeader.sizeOfEachElementInBytes = sizeof(VT8_FLASH_COMPONENT_T);
    uint8_t header[256];
    char text1[32], text2[32], text128[128];
    uint32_t found = 0;
    // One IOC Facts for all the reads: the copy the controller booted from.
    uint8_t copy = 0;
    VT8_CMD_RSP_T factsAnswer;
    std::memset(&factsAnswer, 0, sizeof factsAnswer);
    uint32_t factsStatus = vt8BootCopy(ctrlId, context, &copy, &factsAnswer);
    if (factsStatus != 0) {
        *why = vt8UnreadOf(factsStatus, factsAnswer.comStatus, factsAnswer.fwStatus.IOCStatus);
        std::free(work);
        return factsStatus;
    }
    // A component whose read failed is left out of the list, and the list
    // is answered as not wholly read (the first failure's status); one the
    // flash does not hold is left out and nothing more.
    uint32_t firstFailure = 0;
    for (const Component& c : kFlashComponents) {
        bool absent = false;
        VT8_BUF_UNREAD_T failed{VT8_BUF_UNREAD_NONE, 0};
        uint32_t rc = componentImageFromCopy(ctrlId, c.number, copy, header, text1, text2, text128, context, &absent,
                                             &failed);
        if (rc != 0) {
            vt8DebugLog(VT8_DBG_ERROR, "%s: getComponentImage(%s) version failed status 0x%x", __func__, c.name, rc);
            // Later failures are only logged. An absent component is logged too but does not
            // change the result.
            if (firstFailure == 0 && !absent) {
                firstFailure = rc;
                *why = failed;
            }
            continue;
        }
        Mpi3ComponentImageHeader h;
        std::memcpy(&h, header, sizeof h);
        // A read can succeed and still return bytes without the expected signature; that entry is
        // dropped without counting as a failure. found advances only after this test, so the
        // elements stay contiguous.
        if (h.Signature1 != fwimage::signatureOfType(c.number))
            continue;
        VT8_FLASH_COMPONENT_T& e = work->component[found++];
        e.signature = h.Signature1;
        e.imageSize = h.FlashSize;
        std::snprintf(e.name, sizeof e.name, "%s", c.name);
        std::memcpy(e.version, h.ComponentImageVersion, sizeof e.version);
        std::snprintf(e.text1, sizeof e.text1, "%s", text1);
        std::snprintf(e.text2, sizeof e.text2, "%s", text2);
        std::snprintf(e.versionText, sizeof e.versionText, "%s", text128);
        // Only the lowest three flag bits are passed on: 0x1D gives 5.
        e.flags = static_cast<uint8_t>(h.Flags & 0x7);
        e.securityVersion = h.SecurityVersion;
    }
    VT8_BUF_UNREAD_T packageWhy{VT8_BUF_UNREAD_NONE, 0};
    // The package details occupy the first 140 bytes of the work structure, in front of the array
    // header, so the components stored above are not overwritten.
    uint32_t rc = packageDetailsFromCopy(ctrlId, copy, reinterpret_cast<uint8_t*>(work), context, &packageWhy);
    if (rc != 0) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: getFirmwarePackageDeatils(MANF) version failed status 0x%x", __func__, rc);
        if (firstFailure == 0)
            *why = packageWhy;
    }
    work->arrayHeader.info = VT8_HEADER_FILLED_ARRAY;
    // Counts the components found even if they do not fit, so a caller can see that a larger
    // buffer would hold more.
    work->arrayHeader.availableNumberOfElements = static_cast<uint16_t>(found);
    // Placed: the components found that the caller's buffer has room for.
    const uint32_t room = (length - 148) / static_cast<uint32_t>(sizeof(VT8_FLASH_COMPONENT_T));
    work->arrayHeader.numberOfArrayElements = static_cast<uint16_t>(found < room ? found : room);
    // The copy is limited by bytes, not by whole elements. A buffer with space for one and a half
    // elements receives part of a second, but room is 1, so readers must go by
    // numberOfArrayElements.
    const uint32_t bytes = length < sizeof *work ? length : static_cast<uint32_t>(sizeof *work);
    std::memcpy(buffer, work, bytes);
    std::free(work);
    return firstFailure != 0 ? firstFailure : rc;
}

// Buffer 0 takes the flash components, 1 the driver version and 2 the library version. Failures
// while filling are reported per buffer and the command still returns 0; only a zero count or a
// wrong direction flag fails it as a whole.
uint32_t getComponentInfo(LibCmdParam* plcp)
{
    VT8_CMD_RSP_T& rsp = plcp->cmdRsp;
    uint32_t count = plcp->numDataBufElements;
    if (count == 0) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: numDataBufElements is zero", __func__);
        rsp.VTStatus = VT8_STATUS_INVALID_PARAMETER;
        return VT8_STATUS_INVALID_PARAMETER;
    }
    rsp.dataBufStatus.numberOfElements = count;
    bool present[3] = {false, false, false};
    for (uint32_t i = 0; i < 3 && i < count; ++i) {
        const VT8_DATA_BUF_T& b = plcp->databuf[i];
        if (b.flags != VT8_DATA_FLAG_OUT_OF_LIB) {
            vt8DebugLog(VT8_DBG_ERROR, "%s: buffer[%u] data flag is invalid", __func__, i);
            rsp.VTStatus = VT8_STATUS_INVALID_DATA_BUF_FLAG;
            return VT8_STATUS_INVALID_DATA_BUF_FLAG;
        }
        // A buffer without address or length counts as not wanted and is marked empty, which is no
        // error. Its flag has been checked all the same.
        present[i] = b.u.address != 0 && b.length != 0;
        if (!present[i])
            vt8SetBufResult(rsp, i, 0, VT8_BUF_STATUS_EMPTY);
    }
    if (present[2]) {
        VT8_LIB_VERSION_T v;
        getLibraryVersion(&v);
        uint32_t n = plcp->databuf[2].length < sizeof v ? plcp->databuf[2].length : static_cast<uint32_t>(sizeof v);
        std::memcpy(vt8BufPtr(plcp->databuf[2]), &v, n);
        vt8SetBufResult(rsp, 2, n, VT8_BUF_STATUS_FILLED);
        vt8DebugLog(VT8_DBG_DETAIL, "%s: getLibraryVersion success", __func__);
    }
    if (present[1]) {
        VT8_DRIVER_VERSION_T d;
        uint32_t rc = getDriverVersion(plcp->ctrlId, &d);
        if (rc == 0) {
            uint32_t n = plcp->databuf[1].length < sizeof d ? plcp->databuf[1].length : static_cast<uint32_t>(sizeof d);
            std::memcpy(vt8BufPtr(plcp->databuf[1]), &d, n);
            vt8SetBufResult(rsp, 1, n, VT8_BUF_STATUS_FILLED);
        } else {
            vt8DebugLog(VT8_DBG_ERROR, "%s: getDriverVersion failed retVal=0x%x", __func__, rc);
            // An invalid-command status from the driver is reported as an empty buffer, other
            // failures as pending.
            vt8SetBufResult(rsp, 1, 0, rc == VT8_STATUS_INVALID_COMMAND ? VT8_BUF_STATUS_EMPTY : VT8_BUF_STATUS_PENDING);
        }
    }
    if (present[0]) {
        VT8_BUF_UNREAD_T why{VT8_BUF_UNREAD_NONE, 0};
        uint32_t rc = getFlashComponentVersion(plcp->ctrlId, plcp->databuf[0].length, vt8BufPtr(plcp->databuf[0]),
                                               plcp->context, &why);
        if (rc == 0) {
            // What arrived: the head and the components placed after it.
            const VT8_DATA_BUF_T& b = plcp->databuf[0];
            uint16_t placed;
            // The count is read back from the caller's buffer because getFlashComponentVersion
            // returns only a status. Its success means that the head and at least one element's
            // space were copied.
            std::memcpy(&placed, vt8BufPtr(b) + offsetof(VT8_FLASH_COMPONENT_INFO_T, arrayHeader) + 4, sizeof placed);
            const uint64_t filled = offsetof(VT8_FLASH_COMPONENT_INFO_T, component) + uint64_t(placed) * sizeof(VT8_FLASH_COMPONENT_T);
            vt8SetBufResult(rsp, 0, filled < b.length ? static_cast<uint32_t>(filled) : b.length, VT8_BUF_STATUS_FILLED);
        } else {
            vt8DebugLog(VT8_DBG_ERROR, "%s: getFlashComponentVersion failed retVal=0x%x", __func__, rc);
            // The buffer may hold a partial listing at this point, yet its length is reported as 0
            // together with the cause.
            vt8SetBufUnread(rsp, 0, 0, why);
        }
    }
    for (uint32_t i = 3; i < count && i < VT8_MAX_DATA_BUFS; ++i) {
        rsp.dataBufStatus.dataBuffer[i].length = 0;
        rsp.dataBufStatus.dataBuffer[i].status = 0;
    }
    rsp.VTStatus = 0;
    return 0;
}

// A missing package header is not a failure: the function returns 0 either way, and callers tell
// the cases apart by *headerSize. No length is passed, so image must provide the 19 bytes read on
// a match.
uint32_t SkipPLDMheader(const uint8_t* image, uint32_t* headerSize, uint32_t, uint32_t)
{
    static const uint8_t kId[16] = {0x12, 0x44, 0xD2, 0x64, 0x8D, 0x7D, 0x47, 0x18,
                                    0xA0, 0x30, 0xFC, 0x8A, 0x56, 0x58, 0x7D, 0x5A};
    // On a match the size comes from bytes 17 and 18, low byte first: 0x34 and 0x01 give 0x0134,
    // or 308.
    if (std::memcmp(image, kId, sizeof kId) == 0) {
        vt8DebugLog(VT8_DBG_DETAIL, "%s: PLDM header match with spec version 1.1.0 retVal=0x%x", __func__, 0);
        *headerSize = static_cast<uint32_t>(image[17] | (image[18] << 8));
    } else {
        vt8DebugLog(VT8_DBG_ERROR, "%s: PLDM header does not match with spec version 1.1.0 retVal=0x%x", __func__, 0);
        *headerSize = 0;
    }
    vt8DebugLog(VT8_DBG_DETAIL, "%s pPLDMHeaderSize=0x%x\n", __func__, *headerSize);
    return 0;
}
