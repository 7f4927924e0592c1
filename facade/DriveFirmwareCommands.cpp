// Parallel drive firmware download: the download control command and the
// SCSI request mirrored to many drives, with its own retry of drives that
// answer a unit attention or an aborted command.
#include <algorithm>
#include <cstring>
#include <memory>

#include "output/DebugLog.h"
#include "facade/FacadeCmd.h"
#include "facade/UnfitAnswer.h"
#include "facade/VantorumFacade.h"
#include "storagelib/platform/Vt8Platform.h"

namespace {
// Each pass that still finds retryable drives sleeps one second, so the waiting adds up to at most
// 30 seconds on top of the commands themselves.
constexpr unsigned kMirrorRetryPasses = 30;
// Returned for a null drive array before anything is sent or ioStatus is touched.
constexpr uint32_t kNoRefArray = 0xFFFFFFFF;
// The firmware's status of a mirrored request some drives failed: their
// entries say why.
constexpr uint32_t kSomeDrivesFailed = 2;

// Decides from the sense data whether a drive gets the request again. Unit attention (key 06) and
// aborted command (key 0B) qualify, but the combination 0B/0B/13 must be ruled out first, because
// its key alone would pass. So 06/29/00 is retried, while 0B/0B/13 and any key 05 are not.
bool retryable(const KV8_PD_IO_STATUS& e)
{
    if (e.senseKey == 0x0B && e.asc == 0x0B && e.ascq == 0x13)
        return false;
    return e.senseKey == 0x06 || e.senseKey == 0x0B;
}

KV8_PD_IO_STATUS entryAt(const fw::ReplyArrayView& list, size_t i)
{
    // The entry is copied out because bytes in a reply buffer need not be aligned for the struct.
    // Changing the copy does not change the list, so callers must write it back.
    KV8_PD_IO_STATUS e;
    std::memcpy(&e, list.at(i), sizeof e);
    return e;
}

unsigned countRetryable(const fw::ReplyArrayView& list)
{
    unsigned n = 0;
    for (size_t i = 0; i < list.count(); ++i)
        n += retryable(entryAt(list, i)) ? 1 : 0;
    return n;
}

// The per-drive status list of an answer that carries one (the request
// went through, or some drives failed it), held to what arrived and to its
// buffer sized for the drives sent: one that is no such list, or claims
// more entries than were sent, is a failed read of it.
uint32_t heldStatusList(uint32_t status, const fw::HeldAnswer& list)
{
    // Other statuses pass through without a look at the list, so the command's own error is not
    // replaced by a complaint about its contents.
    if (status != 0 && status != kSomeDrivesFailed)
        return status;
    const fw::ArrayShape shape = fw::readArrayShape(list, KV8_PD_IO_STATUS_SIZE, list.size());
    if (shape.unfit == fw::ArrayUnfit::None)
        return status;
    debugLog(4, "VantorumFacade::sendDriveMirrorIO - status list: %s", fw::unfitWords(shape).c_str());
    return failUnfitAnswer(VT8_STATUS_DATA_BUF_LENGTH, fw::unfitWords(shape));
}
}  // namespace

// The caller chooses the opcode, and only mailbox word 0 and byte 4 are taken over. The drive
// array is optional; when given, its header type is rewritten in place and its length is 8 header
// bytes plus 4 per drive, so 4 drives send 24 bytes.
uint32_t VantorumFacade::sendDriveFWDownloadPrepare(uint32_t ctrlId, uint32_t opcode,
                                                    uint8_t* refArray, KV8_DCMD_MBOX mbox)
{
    debugLog(3, "VantorumFacade::sendDriveFWDownloadPrepare Entering");
    FacadeCmd c(this, opcode);
    c.frame.mbox.w[0] = mbox.w[0];
    c.frame.mbox.b[4] = mbox.b[4];
    if (refArray) {
        facade::setHeaderType(refArray, VT8_HEADER_TYPE_ARRAY);
        uint32_t length = (static_cast<uint32_t>(facade::arrayCount(refArray)) + 2u) * 4u;
        logHexDump(3, refArray, static_cast<int>(length));
        c.to(refArray, length);
    }
    return c.run(ctrlId, "VantorumFacade::sendDriveFWDownloadPrepare");
}

// Sends one SCSI request to all listed drives, then repeats it only for those whose sense data
// allows a retry, merging their new results into ioStatus. The return value is that of the last
// command and may be kSomeDrivesFailed, in which case the entries tell which drives failed.
uint32_t VantorumFacade::sendDriveMirrorIO(uint32_t ctrlId, uint8_t* refArray, uint8_t* scsiRequest,
                                           fw::HeldAnswer* ioStatus, const uint8_t* image,
                                           KV8_DCMD_MBOX mbox, uint32_t imageSize)
{
    debugLog(3, "VantorumFacade::sendDriveMirrorIO Entering");
    if (!refArray)
        return kNoRefArray;
    const unsigned count = facade::arrayCount(refArray);
    // One status entry per drive sent plus the 8-byte header; this size is also the bound
    // heldStatusList checks the answer against.
    const uint32_t statusSize = count * KV8_PD_IO_STATUS_SIZE + 8u;
    ioStatus->take(facade::newZeroed(statusSize), statusSize, 0);

    FacadeCmd c(this, KV8_DCMD_PD_MIRROR_IO);
    c.frame.mbox.w[0] = mbox.w[0];
    c.frame.mbox.b[4] = mbox.b[4];
    // The drives act on it: it goes once, whatever its answer claims.
    c.sendOnce();
    refArray[0] = vt8HeaderInfo(VT8_HEADER_TYPE_ARRAY, VT8_BUF_STATUS_FILLED);
    facade::setHeaderType(scsiRequest, VT8_HEADER_TYPE_SINGLE);
    // The request is its header and the body its size field counts.
    const uint32_t requestLength = facade::u32At(scsiRequest, 4) + 8u;
    const uint32_t refLength = (count + 2u) * 4u;
    debugLog(4, "VantorumFacade::sendDriveMirrorIO pdRefArr");
    logHexDump(4, refArray, static_cast<int>(refLength));
    debugLog(4, "VantorumFacade::sendDriveMirrorIO scsiIOReq");
    logHexDump(4, scsiRequest, static_cast<int>(requestLength));
    debugLog(4, "VantorumFacade::sendDriveMirrorIO imageData");
    // An image can be large, so at most its first 100 bytes are logged.
    if (image)
        logHexDump(4, image, static_cast<int>(std::min<uint32_t>(imageSize, 100)));

    // The status list is the fourth buffer.
    constexpr size_t kStatusBuffer = 3;
    auto addBuffers = [&](uint8_t* refs, uint32_t refsLength, uint8_t* stat, uint32_t statLength) {
        c.clearBuffers();
        c.to(refs, refsLength);
        c.to(scsiRequest, requestLength);
        // Without an image an empty buffer takes its place, which keeps the status list at index 3
        // where kStatusBuffer expects it.
        if (image)
            c.to(image, imageSize);
        else
            c.empty(VT8_DATA_FLAG_IN_TO_LIB);
        c.fromArray(stat, statLength, KV8_PD_IO_STATUS_SIZE);
    };
    debugLog(3, "VantorumFacade::sendDriveMirrorIO DCMD OpCode: 0x%X", c.opcode());
    addBuffers(refArray, refLength, ioStatus->buffer(), statusSize);
    uint32_t status = c.issue(ctrlId);
    // Only these two statuses come with a list; for others the arrived length is set to 0 so the
    // zeroed buffer is not taken for results.
    ioStatus->setArrived(status == 0 || status == kSomeDrivesFailed ? c.arrived(kStatusBuffer) : 0);
    status = heldStatusList(status, *ioStatus);
    if (status != 0 && status != kSomeDrivesFailed) {
        ioStatus->setArrived(0);
        return status;
    }
    debugLog(4, "VantorumFacade::sendDriveMirrorIO drvIOStat");
    logHexDump(4, ioStatus->bytes(), static_cast<int>(ioStatus->arrived()));

    unsigned pending = countRetryable(fw::ReplyArrayView(*ioStatus, KV8_PD_IO_STATUS_SIZE));
    debugLog(4, "VantorumFacade::sendDriveMirrorIO pdRetryCount = %d", pending);
    // The status may still be kSomeDrivesFailed here, when the drives failed for reasons that a
    // retry is not meant for.
    if (pending == 0)
        return status;

    for (unsigned pass = 0; pass < kMirrorRetryPasses; ++pass) {
        // This view reads the buffer of ioStatus directly, so the results merged further down are
        // visible through it.
        const fw::ReplyArrayView all(*ioStatus, KV8_PD_IO_STATUS_SIZE);
        // Sized for the drives still pending: 3 of them need 3 * 4 + 8 = 20 bytes of references.
        uint32_t passRefLength = pending * 4u + 8u;
        uint32_t passStatusSize = pending * KV8_PD_IO_STATUS_SIZE + 8u;
        std::unique_ptr<uint8_t[]> passRefs(facade::newZeroed(passRefLength));
        fw::HeldAnswer passStatus;
        passStatus.take(facade::newZeroed(passStatusSize), passStatusSize, 0);
        VT8_API_HEADER_ARRAY* h = reinterpret_cast<VT8_API_HEADER_ARRAY*>(passRefs.get());
        h->info = vt8HeaderInfo(VT8_HEADER_TYPE_ARRAY, VT8_BUF_STATUS_FILLED);
        h->availableNumberOfElements = static_cast<uint16_t>(pending);
        h->numberOfArrayElements = static_cast<uint16_t>(pending);
        h->sizeOfEachElementInBytes = 4;
        unsigned k = 0;
        // The list has not changed since pending was counted, so the two agree; the bound on k
        // keeps the writes inside passRefs.
        for (size_t i = 0; i < all.count() && k < pending; ++i)
            if (retryable(entryAt(all, i)))
                facade::putU32(passRefs.get(), 8 + 4 * k++, entryAt(all, i).ref);

        // The request and the image are sent again unchanged; only the drive list and the status
        // buffer are the smaller ones of this pass.
        addBuffers(passRefs.get(), passRefLength, passStatus.buffer(), passStatusSize);
        status = c.issue(ctrlId);
        passStatus.setArrived(status == 0 || status == kSomeDrivesFailed ? c.arrived(kStatusBuffer) : 0);
        status = heldStatusList(status, passStatus);
        if (status != 0 && status != kSomeDrivesFailed) {
            // What the drives answered to the retry could not be read: the
            // first answer no longer tells their state.
            ioStatus->setArrived(0);
            return status;
        }
        debugLog(4, "VantorumFacade::sendDriveMirrorIO retryDrvIOStat");
        logHexDump(4, passStatus.bytes(), static_cast<int>(passStatus.arrived()));

        const fw::ReplyArrayView answered(passStatus, KV8_PD_IO_STATUS_SIZE);
        for (size_t j = 0; j < answered.count(); ++j) {
            const KV8_PD_IO_STATUS e = entryAt(answered, j);
            for (size_t i = 0; i < all.count(); ++i) {
                KV8_PD_IO_STATUS target = entryAt(all, i);
                // Drives are matched by the low 16 bits of the reference alone: 0x0001000A and
                // 0x0002000A count as the same drive.
                if ((target.ref & 0xFFFF) != (e.ref & 0xFFFF))
                    continue;
                // Only the outcome fields are replaced; the reference of the first answer stays,
                // as the next pass builds its drive list from it.
                target.iocLogInfo = e.iocLogInfo;
                target.iocStatus = e.iocStatus;
                target.scsiStatus = e.scsiStatus;
                target.senseKey = e.senseKey;
                target.asc = e.asc;
                target.ascq = e.ascq;
                // The view gives read-only pointers, so the entry's offset is worked out from them
                // and applied to the writable buffer.
                std::memcpy(ioStatus->buffer() + (all.at(i) - ioStatus->bytes()), &target, sizeof target);
            }
        }
        const unsigned left = countRetryable(answered);
        if (left == 0)
            break;
        // left counts this pass's answers, whereas pending is counted from the merged list, which
        // is what the next pass sizes and fills its buffers from.
        pending = countRetryable(all);
        vt8Platform().sleepSeconds(1);
        if (pending == 0)
            break;
    }
    debugLog(4, "VantorumFacade::sendDriveMirrorIO drvIOStat");
    logHexDump(4, ioStatus->bytes(), static_cast<int>(ioStatus->arrived()));
    debugLog(3, "VantorumFacade::sendDriveMirrorIO Exiting after retry retCode:0x%x", status);
    return status;
}
