// Component images between host and controller: the download of a
// firmware image (1/0x100, with activation, status and cancel on the same
// command), the upload of a flash component (1/0x105) and the description
// of an image file's components (1/0x10B, no controller).
#include <cstdio>
#include <cstring>
#include <vector>

#include "storagelib/Vt8Image.h"
#include "storagelib/Vt8Internal.h"
#include "storagelib/abi/FirmwareImage.h"
#include "storagelib/abi/Kv8Structs.h"

using fwimage::le16;
using fwimage::le32;

namespace {

// Stores the status in the response and returns the same value, so the two agree. The commands
// below end their success path through it as well, with rc 0.
uint32_t failWith(VT8_CMD_RSP_T& rsp, uint32_t rc)
{
    rsp.VTStatus = rc;
    return rc;
}

// Checks the 16-byte request of databuf[0] (a type-1 structure going into
// the library) shared by the download and the upload.
uint32_t checkRequestBuffer(LibCmdParam* plcp, const char* who, uint32_t tooLong)
{
    // The checks go from buffer length over content to direction flag, and the first that fails
    // decides the status. The length test has to come first because validateVT8APIHeaderInfo and
    // le32 read from the request.
    const VT8_DATA_BUF_T& b = plcp->databuf[0];
    const uint8_t* p = vt8BufPtr(b);
    if (p == nullptr || b.length < VT8_COMPONENT_REQUEST_SIZE) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: Buffer too short, plcp->databuf[0].length=0x%x, status=0x%x", who, b.length,
                    VT8_STATUS_BUFFER_TOO_SHORT);
        return VT8_STATUS_BUFFER_TOO_SHORT;
    }
    uint32_t rc = validateVT8APIHeaderInfo(p);
    if (rc != 0)
        return rc;
    // The size the caller declares in bytes 4 to 7. It may be smaller than the buffer, but neither
    // zero nor larger: 16 declared in a 32-byte buffer passes, 64 does not.
    const uint32_t available = le32(p + 4);
    if (available == 0) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: Incorrect length [availableSizeInBytes] [%u]", who, available);
        return VT8_STATUS_INVALID_PARAMETER;
    }
    if (available > b.length) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: Insufficient length [availableSizeInBytes:dataLength] [%u:%u]", who, available,
                    b.length);
        // The status for this one case depends on the command: downloadCI passes
        // VT8_STATUS_INVALID_PARAMETER, uploadCI passes VT8_STATUS_DATA_BUF_LENGTH.
        return tooLong;
    }
    if (b.flags != VT8_DATA_FLAG_IN_TO_LIB) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: buffer[0] data flag is invalid", who);
        return VT8_STATUS_INVALID_DATA_BUF_FLAG;
    }
    return 0;
}

// The image buffer (1) reads as taken whole when imageSent, else as taken
// up to `partial` bytes (the components the controller took before a
// failure; 0 when none).
void finishBufferStatus(LibCmdParam* plcp, bool filled, bool imageSent, uint32_t partial = 0)
{
    VT8_CMD_RSP_T& rsp = plcp->cmdRsp;
    const uint32_t count = plcp->numDataBufElements;
    rsp.dataBufStatus.numberOfElements = count;
    // numberOfElements keeps the caller's count, while the loop also stops at the capacity of the
    // result array. If 40000 bytes of a 100000-byte image were taken before a failure, buffer 1
    // reads as filled with length 40000. Buffers from 2 on, and a buffer 1 without an address, get
    // a cleared result.
    for (uint32_t i = 0; i < count && i < VT8_MAX_DATA_BUFS; ++i) {
        const VT8_DATA_BUF_T& b = plcp->databuf[i];
        if (i == 0)
            vt8SetBufResult(rsp, 0, filled ? b.length : 0, filled ? VT8_BUF_STATUS_FILLED : VT8_BUF_STATUS_PENDING);
        else if (i == 1 && b.u.address != 0 && !imageSent && partial != 0)
            vt8SetBufResult(rsp, 1, partial, VT8_BUF_STATUS_FILLED);
        else if (i == 1 && b.u.address != 0)
            vt8SetBufResult(rsp, 1, imageSent ? b.length : 0,
                            imageSent ? VT8_BUF_STATUS_FILLED : (filled ? VT8_BUF_STATUS_EMPTY : VT8_BUF_STATUS_PENDING));
        else
            rsp.dataBufStatus.dataBuffer[i] = VT8_DATA_BUF_RESULT_T{0, 0};
    }
}

// Sends one component of a run in segments of at most 16 KiB.
uint32_t sendComponent(uint32_t ctrlId, const uint8_t* component, uint32_t flashSize, uint8_t msgFlags,
                       uint64_t context, Mpi3CIReply* reply, uint32_t* comStatus)
{
    // Set up once per component; only segment size, flags and offset change from pass to pass. The
    // signature comes from the component's own header, and TotalImageSize stays that of the whole
    // component in each request.
    Mpi3CIRequest req;
    std::memset(&req, 0, sizeof req);
    req.header.function = MPI3_FUNCTION_CI_DOWNLOAD;
    req.Action = MPI3_CI_ACTION_DOWNLOAD;
    req.Signature1 = le32(component + offsetof(Mpi3ComponentImageHeader, Signature1));
    req.TotalImageSize = flashSize;
    uint32_t sent = 0;
    // A component of 40000 bytes goes out as 16384, 16384 and 7232 bytes at offsets 0, 16384 and
    // 32768, and only the third carries the last-segment flag. One of exactly 16384 bytes is a
    // single segment with the flag. A flashSize of 0 sends nothing and leaves reply as it was.
    while (sent < flashSize) {
        const uint32_t left = flashSize - sent;
        req.SegmentSize = left < MPI3_CI_MAX_SEGMENT ? left : MPI3_CI_MAX_SEGMENT;
        req.MsgFlags = static_cast<uint8_t>(msgFlags | (left <= MPI3_CI_MAX_SEGMENT ? MPI3_CI_DOWNLOAD_MSGFLAGS_LAST_SEGMENT : 0));
        req.ImageOffset = sent;
        uint32_t rc = sendMpiDownloadCI(ctrlId, &req, sizeof req, reply, sizeof *reply,
                                        const_cast<uint8_t*>(component + sent), req.SegmentSize, context, comStatus);
        // Segments are not retried here: the first failure ends the component, and reply and
        // comStatus are left for the caller to report.
        if (rc != 0) {
            vt8DebugLog(VT8_DBG_ERROR, "%s: sendMpiDownloadCI failed status=0x%x IOCStatus=0x%x IOCLogInfo=0x%x",
                        "downloadCI", rc, reply->header.IOCStatus, reply->header.IOCLogInfo);
            return rc;
        }
        sent += req.SegmentSize;
    }
    return 0;
}

// The extra 1 is the slot for the failed signature, which downloadCI writes directly behind the
// listed ones.
static_assert(fwimage::kTakenListAt + 4 * (fwimage::kMaxTakenListed + 1) <= sizeof(VT8_EXT_STATUS_T::raw),
              "the list of taken components fits the extended status");

// The components a download sent: the signatures the controller took
// whole, in order, and the one whose request failed.
struct SentComponents {
    // A signature is appended only after the last segment of its component went through.
    std::vector<uint32_t> taken;
    // Stays 0 unless a send failed, so a download that stops for another reason names no component
    // here.
    uint32_t failed = 0;
    // Set when an FMC component was met in the run and held back; downloadCI passes it on in the
    // taken flags.
    bool fmcLeftOut = false;
};

// Action 1: validates the image and sends its components. `taken` counts
// the bytes of the components the controller took whole, `lastTaken` keeps
// its answer to the last of them.
uint32_t downloadImage(LibCmdParam* plcp, Mpi3CIReply* reply, uint32_t* comStatus, bool* fmcSkipped, bool* sent,
                       uint32_t* taken, Mpi3CIReply* lastTaken, SentComponents* components)
{
    // Works in two phases. The first gathers what the controller is and requires, and walks the
    // run for refusals without sending; the second walks it again and sends one component after
    // another. *sent marks the step between them, and downloadCI uses it to choose how a failure
    // is reported.
    static const char* const me = "downloadCI";
    const uint32_t ctrlId = plcp->ctrlId;
    VT8_CMD_RSP_T& rsp = plcp->cmdRsp;
    // downloadCI has already checked that this buffer exists, has an address and a length, and is
    // flagged as input.
    const VT8_DATA_BUF_T& b = plcp->databuf[1];
    // The caller's image is read where it lies: a copy would double what a
    // download costs in memory.
    const uint8_t* image = vt8BufPtr(b);
    const uint32_t length = b.length;

    Vt8PciIdentity id;
    uint32_t rc = vt8ReadPciIdentity(ctrlId, plcp->context, &rsp, &id);
    if (rc != 0)
        return rc;
    uint32_t headerLength = 0;
    uint8_t notPldm = 0;
    rc = vt8ValidatePldm(id, image, length, &headerLength, &notPldm);
    if (rc != 0)
        return rc;
    // Component offsets from here on count from the run, not from the image: with a 308-byte
    // package header, offset 0 is image byte 308.
    const uint8_t* run = image + headerLength;
    const uint32_t runLength = length - headerLength;
    if (!notPldm) {
        rc = vt8ValidateRun(id, run, runLength);
        if (rc != 0) {
            vt8DebugLog(VT8_DBG_ERROR, "%s: Image validation failed, status=0x%x", me, rc);
            return rc;
        }
    }
    Vt8Psoc psoc;
    rc = vt8ReadPsoc(ctrlId, plcp->context, &rsp, &psoc);
    if (rc != 0)
        return rc;
    uint8_t partMatching = 0;
    // With no PSOC or nothing behind the package header there is nothing to match, and
    // partMatching stays 0.
    if (psoc.present && runLength != 0) {
        rc = vt8MatchPsocPart(psoc, run, runLength, &partMatching);
        if (rc != 0)
            return rc;
    }
    vt8DebugLog(VT8_DBG_DETAIL, "%s: isPSocPartMatching=%d noPSOC=%d", me, partMatching, psoc.present ? 0 : 1);
    std::vector<uint8_t> facts(sizeof(Mpi3IOCFactsData), 0);
    rc = getIOCFacts(ctrlId, facts.data(), plcp->context, &rsp);
    if (rc != 0) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: getIOCFacts failed status:0x%x", me, rc);
        return rc;
    }
    Mpi3IOCFactsData f;
    std::memcpy(&f, facts.data(), sizeof f);
    // The same bit that vt8BootCopy evaluates. The facts are read directly here because Flags of
    // the same answer is needed too.
    const uint8_t bootCopy = (f.IOCExceptions & MPI3_IOCFACTS_EXCEPT_BOOT_COPY) ? 1 : 0;
    const bool signedNvdataRequired = (f.Flags & MPI3_IOCFACTS_FLAGS_SIGNED_NVDATA_REQUIRED) != 0;
    // 255 refuses the whole image, 1 sends it without its FMC component, and with other values the
    // FMC is sent like the rest. An empty run skips the check and keeps 0.
    uint8_t fmcAllowed = 0;
    if (runLength != 0) {
        rc = vt8CheckFmcKeyBasis(ctrlId, bootCopy, run, runLength, plcp->context, &fmcAllowed, reply, comStatus);
        if (rc != 0)
            return rc;
    }
    if (fmcAllowed == 255) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: FMC Update not supported, status=0x%x", me, VT8_STATUS_FMC_KEY_BASIS);
        return VT8_STATUS_FMC_KEY_BASIS;
    }

    // Refusals the image itself decides come before anything is sent, so
    // that the controller is never left holding part of a refused package.
    bool anyPblp = false;
    uint32_t offset = 0;
    Vt8ComponentSpan span;
    // vt8ComponentAt fills span for the component at offset, and span.flashSize leads to the next
    // one. This pass only reads.
    for (; offset < runLength && vt8ComponentAt(run, runLength, offset, &span); offset += span.flashSize) {
        const uint8_t* component = run + offset;
        const uint32_t signature = le32(component + offsetof(Mpi3ComponentImageHeader, Signature1));
        const bool isSigned = (le32(component + offsetof(Mpi3ComponentImageHeader, Flags)) & MPI3_CI_FLAGS_SIGNED_NVDATA) != 0;
        // The two sides must agree in both directions: a signed BSP is refused when the controller
        // does not require signing, just as an unsigned one is when it does.
        if (signature == fwimage::kBsp && isSigned != signedNvdataRequired) {
            vt8DebugLog(VT8_DBG_ERROR, "%s: BSP signed NVDATA %d, controller requires %d", me, isSigned,
                        signedNvdataRequired);
            return VT8_STATUS_NVDATA_INVALID;
        }
        anyPblp = anyPblp || signature == fwimage::kPblp;
    }
    // partMatching was determined over the whole run. Without a PSOC a PBLP component is no ground
    // for refusal; it is just not sent below.
    if (psoc.present && anyPblp && !partMatching) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: isPSocPartMatching failed, status=0x%x", me, VT8_STATUS_PSOC_MISMATCH);
        return VT8_STATUS_PSOC_MISMATCH;
    }

    // pblpMatched ends the search at the first match, so at most one PBLP component is sent.
    bool pblpSeen = false, pblpMatched = false;
    offset = 0;
    // The run has been walked whole above: every component fits.
    while (offset < runLength && vt8ComponentAt(run, runLength, offset, &span)) {
        const uint8_t* component = run + offset;
        const uint32_t signature = le32(component + offsetof(Mpi3ComponentImageHeader, Signature1));
        const uint32_t flags = le32(component + offsetof(Mpi3ComponentImageHeader, Flags));
        uint8_t msgFlags = 0;
        bool send = true;
        if (signature == fwimage::kBsp) {
            // The flag follows the component's own header, which the first pass has already
            // compared with what the controller requires.
            if (flags & MPI3_CI_FLAGS_SIGNED_NVDATA)
                msgFlags = MPI3_CI_DOWNLOAD_MSGFLAGS_SIGNED_NVDATA;
        } else if (signature == fwimage::kFmc && fmcAllowed == 1) {
            vt8DebugLog(VT8_DBG_DETAIL, "%s: FMC component left out", me);
            send = false;
            components->fmcLeftOut = true;
        } else if (signature == fwimage::kPblp) {
            // Without a PSOC the PBLP components are passed over and the rest of the image still
            // goes out.
            if (!psoc.present) {
                pblpSeen = true;
                send = false;
            } else if (pblpMatched) {
                send = false;
            } else {
                // Here the match is asked for this component alone, unlike the one over the whole
                // run above. With three PBLP components of which the second matches, only the
                // second is sent.
                uint8_t match = 0;
                rc = vt8MatchPsocPart(psoc, component, span.flashSize, &match);
                if (rc != 0)
                    return rc;
                pblpSeen = true;
                pblpMatched = match != 0;
                send = pblpMatched;
            }
        }
        // *sent is set before the request, so a failure on the very first segment already counts
        // as a started download. Byte count, last answer and signature are updated only after
        // success and thus describe whole components: if two are taken and a third fails, *taken
        // is the sum of the first two.
        if (send) {
            *sent = true;
            rc = sendComponent(ctrlId, component, span.flashSize, msgFlags, plcp->context, reply, comStatus);
            if (rc != 0) {
                components->failed = signature;
                return rc;
            }
            *taken += span.flashSize;
            *lastTaken = *reply;
            components->taken.push_back(signature);
        }
        // Components that were held back are stepped over in the same way as those sent.
        offset += span.flashSize;
    }
    if (psoc.present && pblpSeen && !pblpMatched) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: isPSocPartMatching failed, status=0x%x", me, VT8_STATUS_PSOC_MISMATCH);
        return VT8_STATUS_PSOC_MISMATCH;
    }
    *fmcSkipped = fmcAllowed == 1;
    return 0;
}

// One element of a component listing from a component header.
void elementFromHeader(const uint8_t* header, uint32_t flashSize, VT8_FLASH_COMPONENT_T* e)
{
    // Fields not set below, such as imageSize and flags, stay zero. The caller must have flashSize
    // readable bytes from header on, because the version text is read from within them.
    std::memset(e, 0, sizeof *e);
    e->signature = le32(header + offsetof(Mpi3ComponentImageHeader, Signature1));
    const fwimage::Kind* kind = fwimage::findKind(e->signature);
    // An unknown signature leaves the name empty, which firstComponentOutputs takes as the sign
    // not to count the element.
    if (kind != nullptr)
        std::snprintf(e->name, sizeof e->name, "%s", kind->shortName);
    std::memcpy(e->version, header + offsetof(Mpi3ComponentImageHeader, ComponentImageVersion), sizeof e->version);
    e->securityVersion = le32(header + offsetof(Mpi3ComponentImageHeader, SecurityVersion));
    const uint32_t at = le32(header + offsetof(Mpi3ComponentImageHeader, VersionStringOffset));
    // The text may lack a terminator inside the component. strnlen stops at the component's end,
    // the precision hands that bound to snprintf, and snprintf cuts the text to the field and
    // terminates it.
    if (at < flashSize)
        std::snprintf(e->versionText, sizeof e->versionText, "%.*s",
                      static_cast<int>(strnlen(reinterpret_cast<const char*>(header + at), flashSize - at)),
                      reinterpret_cast<const char*>(header + at));
}

// A text at an offset of a component, bounded by the component.
void textOf(const uint8_t* component, uint32_t size, uint32_t at, char* out, size_t outSize)
{
    std::memset(out, 0, outSize);
    if (at >= size)
        return;
    // For a size of 1000 and an offset of 990, at most 10 bytes are examined. The subtraction
    // cannot wrap, since offsets at or past the size have already returned with an empty text.
    const size_t n = strnlen(reinterpret_cast<const char*>(component + at), size - at);
    std::snprintf(out, outSize, "%.*s", static_cast<int>(n), reinterpret_cast<const char*>(component + at));
}

// Delivers one finished record. A buffer the caller did not pass is skipped; otherwise it is
// cleared in full first, so bytes behind a short record are zero. A longer record is cut to the
// buffer, and the reported length is what was copied. The pointer is not checked here;
// readComponentImageDetails does that beforehand.
void copyOut(LibCmdParam* plcp, unsigned index, const std::vector<uint8_t>& bytes)
{
    if (plcp->numDataBufElements <= index)
        return;
    const VT8_DATA_BUF_T& b = plcp->databuf[index];
    const uint32_t n = b.length < bytes.size() ? b.length : static_cast<uint32_t>(bytes.size());
    std::memset(vt8BufPtr(b), 0, b.length);
    std::memcpy(vt8BufPtr(b), bytes.data(), n);
    vt8SetBufResult(plcp->cmdRsp, index, n, VT8_BUF_STATUS_FILLED);
}

// head is the number of bytes in front of the first element in the caller's buffer: 8 for the
// list, VT8_COMPONENT_VERSION_HEAD_SIZE for the details. With 7 elements available and room for 3,
// the header says 7 available and 3 placed. A buffer no longer than head gives room 0 instead of a
// wrapped difference.
void putArrayHeader(uint8_t* at, uint16_t available, uint32_t bufferLength, uint32_t head, uint8_t status)
{
    VT8_API_HEADER_ARRAY h;
    h.info = vt8HeaderInfo(VT8_HEADER_TYPE_ARRAY, status);
    h.reserved = 0;
    h.availableNumberOfElements = available;
    // Placed: the elements it has that the caller's buffer has room for.
    const uint32_t room =
        static_cast<uint32_t>(bufferLength > head ? (bufferLength - head) / sizeof(VT8_FLASH_COMPONENT_T) : 0);
    h.numberOfArrayElements = static_cast<uint16_t>(available < room ? available : room);
    h.sizeOfEachElementInBytes = sizeof(VT8_FLASH_COMPONENT_T);
    // Copied bytewise because the details place this header at offset 140 of a plain byte buffer.
    std::memcpy(at, &h, sizeof h);
}

// Gives 0 for a buffer the caller did not pass, which putArrayHeader turns into 0 placed elements.
uint32_t bufferLength(LibCmdParam* plcp, unsigned index)
{
    return plcp->numDataBufElements > index ? plcp->databuf[index].length : 0;
}

// The two outputs of the image details from the manifest's references.
uint32_t packageOutputs(LibCmdParam* plcp, const uint8_t* manf, uint32_t size)
{
    // The fixed part has to be present before the reference count can be read from it.
    if (size < fwimage::kManfReferences)
        return VT8_STATUS_IMAGE_INVALID;
    const unsigned count = manf[fwimage::kManfReferenceCount];
    // The count then decides how much more must be there. The sum is formed in 64 bits so that it
    // cannot wrap before the comparison with size.
    if (fwimage::kManfReferences + uint64_t(count) * fwimage::kManfReferenceSize > size)
        return VT8_STATUS_IMAGE_INVALID;
    // The manifest's security version is put into each element, since one value covers the whole
    // package here.
    const uint32_t security = le32(manf + fwimage::kManfSecurityVersion);
    const size_t element = sizeof(VT8_FLASH_COMPONENT_T);
    // Both records are built for the full count and cut to the caller's buffers only in copyOut.
    // They carry the same elements: the list behind an 8-byte array header, the details behind the
    // longer package head.
    std::vector<uint8_t> list(8 + element * count, 0);
    std::vector<uint8_t> details(VT8_COMPONENT_VERSION_HEAD_SIZE + element * count, 0);
    for (unsigned i = 0; i < count; ++i) {
        const uint8_t* ref = manf + fwimage::kManfReferences + i * fwimage::kManfReferenceSize;
        VT8_FLASH_COMPONENT_T e;
        std::memset(&e, 0, sizeof e);
        e.signature = le32(ref + fwimage::kRefSignature);
        const fwimage::Kind* kind = fwimage::findKind(e.signature);
        if (kind != nullptr)
            std::snprintf(e.name, sizeof e.name, "%s", kind->shortName);
        // The text offset in a reference counts from the start of the manifest, not from the
        // reference itself.
        textOf(manf, size, le32(ref + fwimage::kRefVersionString), e.versionText, sizeof e.versionText);
        std::memcpy(e.version, ref + fwimage::kRefVersion, sizeof e.version);
        e.securityVersion = security;
        std::memcpy(list.data() + 8 + i * element, &e, element);
        std::memcpy(details.data() + VT8_COMPONENT_VERSION_HEAD_SIZE + i * element, &e, element);
    }
    // count was read from a single byte, so it is at most 255 and the cast to 16 bits loses
    // nothing.
    putArrayHeader(list.data(), static_cast<uint16_t>(count), bufferLength(plcp, 1), 8, 7);
    const uint32_t one = 1;
    // The head has the layout that packageDetailsFromCopy produces from flash: the number 1, the
    // text from byte 4, the version from byte 132, and behind them the array header at byte 140.
    std::memcpy(details.data(), &one, 4);
    textOf(manf, size, le32(manf + fwimage::kManfVersionString), reinterpret_cast<char*>(details.data() + 4), 128);
    std::memcpy(details.data() + 132, manf + fwimage::kManfPackageVersion, 8);
    putArrayHeader(details.data() + 140, static_cast<uint16_t>(count), bufferLength(plcp, 2),
                   VT8_COMPONENT_VERSION_HEAD_SIZE, 7);
    copyOut(plcp, 1, list);
    if (plcp->numDataBufElements > 2)
        copyOut(plcp, 2, details);
    return 0;
}

// The outputs of an image without a manifest: its first component alone
// (none when nothing follows the package header).
void firstComponentOutputs(LibCmdParam* plcp, const uint8_t* run, uint32_t runLength)
{
    // Sized for one element and zeroed, so without a component the caller gets a list whose header
    // says 0 available.
    std::vector<uint8_t> list(8 + sizeof(VT8_FLASH_COMPONENT_T), 0);
    uint16_t available = 0;
    Vt8ComponentSpan span;
    if (vt8ComponentAt(run, runLength, 0, &span)) {
        VT8_FLASH_COMPONENT_T e;
        elementFromHeader(run, span.flashSize, &e);
        std::memcpy(list.data() + 8, &e, sizeof e);
        // A component of unknown kind has no name and is counted as 0 available, although its
        // element bytes are still copied out.
        available = e.name[0] != '\0' ? 1 : 0;
    }
    putArrayHeader(list.data(), available, bufferLength(plcp, 1), 8, 7);
    copyOut(plcp, 1, list);
    if (plcp->numDataBufElements > 2) {
        std::vector<uint8_t> details(VT8_COMPONENT_VERSION_HEAD_SIZE, 0);
        // Without a manifest there are no package details to give. The buffer still receives a
        // zeroed head with an empty array header, while its result is reported as empty with
        // length 0.
        putArrayHeader(details.data() + 140, 0, 0, VT8_COMPONENT_VERSION_HEAD_SIZE, VT8_BUF_STATUS_EMPTY);
        const VT8_DATA_BUF_T& b = plcp->databuf[2];
        std::memset(vt8BufPtr(b), 0, b.length);
        std::memcpy(vt8BufPtr(b), details.data(), b.length < details.size() ? b.length : details.size());
        vt8SetBufResult(plcp->cmdRsp, 2, 0, VT8_BUF_STATUS_EMPTY);
    }
}

}  // namespace

// The action byte picks between sending the image of buffer 1 through downloadImage and a single
// request without data for the other actions. Both paths leave reply, com and rc for the common
// reporting at the end; argument errors and failures before the first send return early and do not
// reach it.
uint32_t downloadCI(LibCmdParam* plcp)
{
    static const char* const me = "downloadCI";
    VT8_CMD_RSP_T& rsp = plcp->cmdRsp;
    if (plcp->numDataBufElements == 0)
        return failWith(rsp, VT8_STATUS_DATA_BUF_COUNT_ZERO);
    uint32_t rc = checkRequestBuffer(plcp, me, VT8_STATUS_INVALID_PARAMETER);
    if (rc != 0)
        return failWith(rsp, rc);
    // An early return from here on leaves the request buffer marked pending; finishBufferStatus
    // replaces that at the end.
    vt8SetBufResult(rsp, 0, 0, VT8_BUF_STATUS_PENDING);
    const uint8_t* request = vt8BufPtr(plcp->databuf[0]);
    // Byte 9 selects the action. Byte 8 holds message flags, of which only the flush bits are
    // kept.
    const uint8_t action = request[9];
    const uint8_t flush = request[8] & MPI3_CI_DOWNLOAD_MSGFLAGS_FLUSH_MASK;

    Mpi3CIReply reply;
    // Cleared because the reporting reads it even when a failure came before any answer.
    std::memset(&reply, 0, sizeof reply);
    uint32_t com = 0;
    bool fmcSkipped = false;
    bool imageSent = false;
    uint32_t takenBytes = 0;
    SentComponents sentComponents;
    Mpi3CIReply lastTaken;
    std::memset(&lastTaken, 0, sizeof lastTaken);
    if (action == MPI3_CI_ACTION_DOWNLOAD) {
        // Only this action needs an image, so buffer 1 is checked here and not together with the
        // request.
        const VT8_DATA_BUF_T* image = plcp->numDataBufElements > 1 ? &plcp->databuf[1] : nullptr;
        if (image == nullptr || image->length == 0 || vt8BufPtr(*image) == nullptr) {
            vt8DebugLog(VT8_DBG_ERROR, "%s: Either the buffer length is 0 or no Component Image is passed", me);
            return failWith(rsp, VT8_STATUS_INVALID_DATA_BUF);
        }
        if (image->flags != VT8_DATA_FLAG_IN_TO_LIB)
            return failWith(rsp, VT8_STATUS_INVALID_DATA_BUF_FLAG);
        VT8_CTRL_T* ctrl = nullptr;
        // Serves only to find out whether the controller id is known; the pointer itself is not
        // used further.
        getSystemCtrlWithoutMutex(plcp->ctrlId, &ctrl);
        if (ctrl == nullptr) {
            vt8DebugLog(VT8_DBG_ERROR, "%s: [pCtrl] is NULL", me);
            return failWith(rsp, VT8_STATUS_INVALID_CTRL_ID);
        }
        bool sent = false;
        rc = downloadImage(plcp, &reply, &com, &fmcSkipped, &sent, &takenBytes, &lastTaken, &sentComponents);
        // A refused image ends before anything is sent; a read that failed
        // on its way tells how the driver or the IOC failed it.
        if (rc != 0 && !sent) {
            // (A read made through the response itself, IOC Facts, has
            // left its answer there already.)
            if (com != 0)
                rsp.comStatus = com;
            // The IOC fields are copied only when a component upload was refused, because only
            // then does reply hold the answer that explains rc.
            if (rc == VT8_STATUS_FW_CI_UPLOAD) {
                rsp.VTExtStat = VT8_EXT_STAT_IOC;
                rsp.fwStatus.IOCStatus = reply.header.IOCStatus;
                rsp.fwStatus.IOCLogInfo = reply.header.IOCLogInfo;
            }
            return failWith(rsp, rc);
        }
        // False when a send failed midway; takenBytes then tells how far the download got.
        imageSent = rc == 0;
    } else {
        VT8_CTRL_T* ctrl = nullptr;
        getSystemCtrlWithoutMutex(plcp->ctrlId, &ctrl);
        if (ctrl == nullptr) {
            vt8DebugLog(VT8_DBG_ERROR, "%s: [pCtrl] is NULL", me);
            return failWith(rsp, VT8_STATUS_INVALID_CTRL_ID);
        }
        Mpi3CIRequest req;
        std::memset(&req, 0, sizeof req);
        req.header.function = MPI3_FUNCTION_CI_DOWNLOAD;
        req.Action = action;
        // The flush bits go out with the two activation actions only; other actions are sent with
        // message flags 0.
        if (action == MPI3_CI_ACTION_ONLINE_ACTIVATION || action == MPI3_CI_ACTION_OFFLINE_ACTIVATION)
            req.MsgFlags = flush;
        rc = sendMpiDownloadCI(plcp->ctrlId, &req, sizeof req, &reply, sizeof reply, nullptr, 0, plcp->context, &com);
        if (rc != 0)
            vt8DebugLog(VT8_DBG_ERROR,
                        "%s: sendMpiDownloadCI failed status=0x%x IOCStatus=0x%x IOCLogInfo=0x%x comStatus=0x%x", me,
                        rc, reply.header.IOCStatus, reply.header.IOCLogInfo, com);
    }

    rsp.comStatus = com;
    // A download refused by the controller is marked as an IOC failure, while success carries
    // three state bytes of the last reply. Other failures leave VTExtStat as it was.
    if (rc == VT8_STATUS_FW_CI_DOWNLOAD) {
        rsp.VTExtStat = VT8_EXT_STAT_IOC;
    } else if (rc == 0) {
        rsp.VTExtStat = VT8_EXT_STAT_CI_DOWNLOAD;
        rsp.fwStatus.extStatus.raw[0] = reply.Flags;
        rsp.fwStatus.extStatus.raw[1] = reply.CacheDirty;
        rsp.fwStatus.extStatus.raw[2] = reply.PendingCount;
    }
    if (rc != 0 && takenBytes != 0) {
        // Components the controller took before the failure wait for
        // activation: the image buffer counts their bytes, and the status
        // bytes carry the controller's answer to the last of them.
        rsp.fwStatus.extStatus.raw[0] = lastTaken.Flags;
        rsp.fwStatus.extStatus.raw[1] = lastTaken.CacheDirty;
        rsp.fwStatus.extStatus.raw[2] = lastTaken.PendingCount;
        uint8_t* list = rsp.fwStatus.extStatus.raw;
        // The stored count is capped together with the list, so a reader can rely on it to find
        // the slot of the failed signature.
        const size_t count = sentComponents.taken.size() < fwimage::kMaxTakenListed ? sentComponents.taken.size()
                                                                                     : fwimage::kMaxTakenListed;
        list[fwimage::kTakenCountAt] = static_cast<uint8_t>(count);
        list[fwimage::kTakenFlagsAt] = sentComponents.fmcLeftOut ? fwimage::kTakenFmcLeftOut : 0;
        // Runs one pass more than count. If A and B were taken and C failed, entries 0 and 1 hold
        // A and B and entry 2 holds C.
        for (size_t i = 0; i <= count; ++i) {
            const uint32_t signature = i < count ? sentComponents.taken[i] : sentComponents.failed;
            std::memcpy(list + fwimage::kTakenListAt + 4 * i, &signature, 4);
        }
    }
    rsp.fwStatus.IOCStatus = reply.header.IOCStatus;
    rsp.fwStatus.IOCLogInfo = reply.header.IOCLogInfo;
    // The taken bytes are passed on only after a failure; a complete download reports the whole
    // buffer length.
    finishBufferStatus(plcp, true, imageSent && action == MPI3_CI_ACTION_DOWNLOAD, rc != 0 ? takenBytes : 0);
    // A download that went through without its FMC ends with a status of its own. The change has
    // to come after the reporting above, which needs rc to be 0 to treat the image as sent.
    if (rc == 0 && fmcSkipped)
        rc = VT8_STATUS_FMC_SKIPPED;
    return failWith(rsp, rc);
}

// Fetches the component header first to learn the size, then the component itself. The length of
// buffer 1, not the component, sets how many bytes are read.
uint32_t uploadCI(LibCmdParam* plcp)
{
    static const char* const me = "uploadCI";
    VT8_CMD_RSP_T& rsp = plcp->cmdRsp;
    if (plcp->numDataBufElements < 2)
        return failWith(rsp, VT8_STATUS_DATA_BUF_COUNT_INVALID);
    vt8SetBufResult(rsp, 0, 0, VT8_BUF_STATUS_PENDING);
    uint32_t rc = checkRequestBuffer(plcp, me, VT8_STATUS_DATA_BUF_LENGTH);
    if (rc != 0)
        return failWith(rsp, rc);
    const VT8_DATA_BUF_T& dest = plcp->databuf[1];
    if (vt8BufPtr(dest) == nullptr || dest.length == 0)
        return failWith(rsp, VT8_STATUS_BUFFER_TOO_SHORT);
    if (dest.flags != VT8_DATA_FLAG_OUT_OF_LIB) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: buffer[1] data flag is invalid", me);
        return failWith(rsp, VT8_STATUS_INVALID_DATA_BUF_FLAG);
    }
    // Not const, because the resolved copy is written back into the request below.
    uint8_t* request = vt8BufPtr(plcp->databuf[0]);
    const uint8_t type = request[9];
    // A result of 0 means that the type number has no signature; it is refused before the
    // controller is asked anything.
    const uint32_t signature = fwimage::signatureOfType(type);
    if (signature == 0) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: Invalid Component Image Type entered : 0x%x", me, type);
        return failWith(rsp, VT8_STATUS_INVALID_PARAMETER);
    }
    uint8_t bootCopy = 0;
    rc = vt8BootCopy(plcp->ctrlId, plcp->context, &bootCopy, &rsp);
    if (rc != 0) {
        rsp.VTExtStat = VT8_EXT_STAT_IOC;
        return failWith(rsp, rc);
    }
    // The top two bits select the copy: 0 and 1 name it directly, 2 means the one booted from and
    // 3 the other. With boot copy 1, a flag byte of 0xE0 resolves to copy 0 and is written back as
    // 0x20, so the caller can tell which copy was read.
    uint8_t location = request[8] >> 6;
    if (location == 2 || location == 3) {
        location = location == 2 ? bootCopy : static_cast<uint8_t>(bootCopy ^ 1);
        request[8] = static_cast<uint8_t>((request[8] & 0x3F) | (location << 6));
    }
    const bool format = (request[8] & 0x20) != 0;
    const uint8_t copyFlag = location & MPI3_CI_UPLOAD_MSGFLAGS_COPY;
    Mpi3CIReply reply;
    uint32_t com = 0;
    // Call it only after an upload, because vt8UploadSegment is what clears and fills reply. Log
    // info is passed on even when the upload itself succeeded.
    auto noteIoc = [&](uint32_t status) {
        if (status == VT8_STATUS_FW_CI_UPLOAD || reply.header.IOCLogInfo != 0) {
            rsp.VTExtStat = VT8_EXT_STAT_IOC;
            rsp.fwStatus.IOCStatus = reply.header.IOCStatus;
            rsp.fwStatus.IOCLogInfo = reply.header.IOCLogInfo;
        }
    };

    // A buffer shorter than the header is served with just its own length, and this first read is
    // then the whole answer.
    const uint32_t first = dest.length < fwimage::kHeaderSize ? dest.length : static_cast<uint32_t>(fwimage::kHeaderSize);
    std::vector<uint8_t> head(fwimage::kHeaderSize, 0);
    rc = vt8UploadSegment(plcp->ctrlId, signature, copyFlag, 0, head.data(), first, plcp->context, &reply, &com);
    noteIoc(rc);
    if (rc != 0) {
        vt8DebugLog(VT8_DBG_ERROR, "%s:  status=0x%x IOCStatus=0x%x IOCLogInfo=0x%x", me, rc, reply.header.IOCStatus,
                    reply.header.IOCLogInfo);
        rsp.comStatus = com;
        return failWith(rsp, rc);
    }
    // With format set, DataSize is the reference length instead of FlashSize. If fewer than 0x1C
    // bytes were fetched, the size counts as unknown and the comparison below is skipped.
    const uint32_t size = first >= 0x1C ? le32(head.data() + (format ? offsetof(Mpi3ComponentImageHeader, DataSize)
                                                                     : offsetof(Mpi3ComponentImageHeader, FlashSize)))
                                        : 0;
    // The buffer may be shorter than the component but not longer: for a size of 0x8000, a buffer
    // of 0x4000 gets the first half and one of 0x9000 is refused.
    if (first >= 0x1C && size < dest.length) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: Incorrect size 0x%x", me, size);
        rc = VT8_STATUS_DATA_BUF_LENGTH;
    } else if (dest.length <= fwimage::kHeaderSize) {
        std::memcpy(vt8BufPtr(dest), head.data(), first);
    } else {
        const uint32_t total = dest.length;
        // The data is collected in a separate vector and copied only when all of it has arrived,
        // so a failed read leaves zeros in the caller's buffer and not part of an image.
        std::memset(vt8BufPtr(dest), 0, total);
        std::vector<uint8_t> all(total, 0);
        const uint8_t msgFlags = static_cast<uint8_t>(copyFlag | (format ? MPI3_CI_UPLOAD_MSGFLAGS_FORMAT : 0));
        // A formatted read asks for the full length in one request at offset 0; the plain read is
        // split into segments.
        if (format) {
            rc = vt8UploadSegment(plcp->ctrlId, signature, msgFlags, 0, all.data(), total, plcp->context, &reply, &com);
            noteIoc(rc);
        } else {
            // The test of rc ends the loop at the first failing segment, so reply and com still
            // hold the answer to that segment when they are reported.
            for (uint32_t offset = 0; offset < total && rc == 0;) {
                const uint32_t segment = total - offset < MPI3_CI_MAX_SEGMENT ? total - offset : MPI3_CI_MAX_SEGMENT;
                vt8DebugLog(VT8_DBG_DETAIL, "%s: read image in chunk size SegmentSize = %d, offset0=%d\n", me, segment,
                            offset);
                rc = vt8UploadSegment(plcp->ctrlId, signature, msgFlags, offset, all.data() + offset, segment,
                                      plcp->context, &reply, &com);
                noteIoc(rc);
                offset += segment;
            }
        }
        if (rc == 0)
            std::memcpy(vt8BufPtr(dest), all.data(), total);
        else
            vt8DebugLog(VT8_DBG_ERROR, "%s: sendMpiUploadCI failed status 0x%x IOCStatus 0x%x IOCLogInfo 0x%x", me, rc,
                        reply.header.IOCStatus, reply.header.IOCLogInfo);
    }
    rsp.comStatus = com;
    rsp.dataBufStatus.numberOfElements = plcp->numDataBufElements;
    // Buffers 0 and 1 share one outcome: their full length and filled on success, 0 and pending on
    // failure.
    for (uint32_t i = 0; i < plcp->numDataBufElements && i < VT8_MAX_DATA_BUFS; ++i) {
        if (i < 2)
            vt8SetBufResult(rsp, i, rc == 0 ? plcp->databuf[i].length : 0,
                            rc == 0 ? VT8_BUF_STATUS_FILLED : VT8_BUF_STATUS_PENDING);
        else
            rsp.dataBufStatus.dataBuffer[i] = VT8_DATA_BUF_RESULT_T{0, 0};
    }
    return failWith(rsp, rc);
}

// Works on the caller's buffers alone: 0 holds the image, 1 receives the component list and 2, if
// passed, the package details. A manifest in the run supplies both outputs; without one,
// firstComponentOutputs describes the first component.
uint32_t readComponentImageDetails(LibCmdParam* plcp)
{
    static const char* const me = "readComponentImageDetails";
    VT8_CMD_RSP_T& rsp = plcp->cmdRsp;
    const uint32_t count = plcp->numDataBufElements;
    if (count == 0)
        return failWith(rsp, VT8_STATUS_DATA_BUF_COUNT_INVALID);
    const VT8_DATA_BUF_T& in = plcp->databuf[0];
    if (vt8BufPtr(in) == nullptr || in.length == 0)
        return failWith(rsp, VT8_STATUS_INVALID_DATA_BUF);
    if (in.flags != VT8_DATA_FLAG_IN_TO_LIB)
        return failWith(rsp, VT8_STATUS_INVALID_DATA_BUF_FLAG);
    // Each output that was passed is checked before the image is looked at. copyOut and
    // firstComponentOutputs depend on this, as they write without testing the pointer.
    for (unsigned i = 1; i < 3 && i < count; ++i) {
        const VT8_DATA_BUF_T& b = plcp->databuf[i];
        if (vt8BufPtr(b) == nullptr || b.length == 0)
            return failWith(rsp, VT8_STATUS_INVALID_DATA_BUF);
        if (b.flags != VT8_DATA_FLAG_OUT_OF_LIB)
            return failWith(rsp, VT8_STATUS_INVALID_DATA_BUF_FLAG);
        if (i == 1 && b.length < 256) {
            vt8DebugLog(VT8_DBG_ERROR, "%s: Insufficent memory passed", me);
            return failWith(rsp, VT8_STATUS_INVALID_PARAMETER);
        }
    }
    // Read where it lies, as the download does.
    const uint8_t* image = vt8BufPtr(in);
    const uint32_t length = in.length;
    uint32_t headerLength = 0;
    // A bare image has no package header, so headerLength stays 0 and its first four bytes must be
    // the component signature. For a package, the header is read and its checksum compared before
    // its length is used.
    if (!fwimage::isPldmPackage(image, length)) {
        if (length < 4 || le32(image) != MPI3_CI_SIGNATURE0) {
            vt8DebugLog(VT8_DBG_ERROR, "%s: Application didn't send right FW Image either PLDM or regular Image", me);
            return failWith(rsp, VT8_STATUS_IMAGE_INVALID);
        }
    } else {
        Vt8PldmHeader header;
        uint32_t rc = vt8ReadPldmHeader(image, length, &header);
        if (rc != 0)
            return failWith(rsp, rc);
        if (!vt8PldmChecksumMatches(image, header))
            return failWith(rsp, VT8_STATUS_PLDM_CHECKSUM);
        headerLength = header.headerLength;
    }
    // The results are cleared before the outputs are made, because copyOut records each buffer's
    // own result; clearing afterwards would wipe them.
    rsp.dataBufStatus.numberOfElements = count;
    for (uint32_t i = 0; i < count && i < VT8_MAX_DATA_BUFS; ++i)
        rsp.dataBufStatus.dataBuffer[i] = VT8_DATA_BUF_RESULT_T{0, 0};
    vt8SetBufResult(rsp, 0, in.length, VT8_BUF_STATUS_FILLED);
    const uint8_t* run = image + headerLength;
    const uint32_t runLength = length - headerLength;
    bool described = false;
    uint32_t rc = 0;
    if (runLength != 0) {
        // A run shorter than one component header is refused. An empty run is accepted and ends in
        // a list with 0 components.
        if (runLength < fwimage::kHeaderSize)
            return failWith(rsp, VT8_STATUS_IMAGE_INVALID);
        // Components other than the manifest return 0 so that the walk goes on. The manifest fills
        // the outputs and asks the walk to stop, and the status of packageOutputs becomes that of
        // the visitor.
        rc = vt8WalkRun(run, runLength, false, [&](const uint8_t* c, const Vt8ComponentSpan& span, bool* stop) {
            if (le32(c + offsetof(Mpi3ComponentImageHeader, Signature1)) != fwimage::kManf)
                return 0u;
            described = true;
            *stop = true;
            return packageOutputs(plcp, c, span.flashSize);
        });
        if (rc != 0)
            return failWith(rsp, rc);
    }
    if (!described)
        firstComponentOutputs(plcp, run, runLength);
    return failWith(rsp, 0);
}
