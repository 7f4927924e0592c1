// Parallel drive firmware download: the download control command and the
// SCSI request mirrored to many drives, with its own retry of drives that
// answer a unit attention or an aborted command.
#include <algorithm>
#include <cstring>

#include "output/DebugLog.h"
#include "facade/FacadeCmd.h"
#include "facade/VantorumFacade.h"
#include "storagelib/platform/Vt8Platform.h"

namespace {
constexpr unsigned kMirrorRetryPasses = 30;
constexpr uint32_t kNoRefArray = 0xFFFFFFFF;

bool retryable(const KV8_PD_IO_STATUS& e)
{
    if (e.senseKey == 0x0B && e.asc == 0x0B && e.ascq == 0x13)
        return false;
    return e.senseKey == 0x06 || e.senseKey == 0x0B;
}

KV8_PD_IO_STATUS* entries(uint8_t* array) { return reinterpret_cast<KV8_PD_IO_STATUS*>(array + 8); }

unsigned countRetryable(uint8_t* array, unsigned count)
{
    unsigned n = 0;
    for (unsigned i = 0; i < count; ++i)
        n += retryable(entries(array)[i]) ? 1 : 0;
    return n;
}
}  // namespace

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

uint32_t VantorumFacade::sendDriveMirrorIO(uint32_t ctrlId, uint8_t* refArray, uint8_t* scsiRequest,
                                           uint8_t** ioStatus, const uint8_t* image,
                                           KV8_DCMD_MBOX mbox, uint32_t imageSize)
{
    debugLog(3, "VantorumFacade::sendDriveMirrorIO Entering");
    if (!refArray)
        return kNoRefArray;
    const unsigned count = facade::arrayCount(refArray);
    const uint32_t statusSize = count * KV8_PD_IO_STATUS_SIZE + 8u;
    *ioStatus = facade::newZeroed(statusSize);

    FacadeCmd c(this, KV8_DCMD_PD_MIRROR_IO);
    c.frame.mbox.w[0] = mbox.w[0];
    c.frame.mbox.b[4] = mbox.b[4];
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
    if (image)
        logHexDump(4, image, static_cast<int>(std::min<uint32_t>(imageSize, 100)));

    auto addBuffers = [&](uint8_t* refs, uint32_t refsLength, uint8_t* stat, uint32_t statLength) {
        c.clearBuffers();
        c.to(refs, refsLength);
        c.to(scsiRequest, requestLength);
        if (image)
            c.to(image, imageSize);
        else
            c.empty(VT8_DATA_FLAG_IN_TO_LIB);
        c.from(stat, statLength);
    };
    debugLog(3, "VantorumFacade::sendDriveMirrorIO DCMD OpCode: 0x%X", c.opcode());
    addBuffers(refArray, refLength, *ioStatus, statusSize);
    uint32_t status = c.issue(ctrlId);
    debugLog(4, "VantorumFacade::sendDriveMirrorIO drvIOStat");
    logHexDump(4, *ioStatus, static_cast<int>(statusSize));

    unsigned pending = countRetryable(*ioStatus, count);
    debugLog(4, "VantorumFacade::sendDriveMirrorIO pdRetryCount = %d", pending);
    if (pending == 0)
        return status;

    for (unsigned pass = 0; pass < kMirrorRetryPasses; ++pass) {
        uint32_t passRefLength = pending * 4u + 8u;
        uint32_t passStatusSize = pending * KV8_PD_IO_STATUS_SIZE + 8u;
        uint8_t* passRefs = facade::newZeroed(passRefLength);
        uint8_t* passStatus = facade::newZeroed(passStatusSize);
        VT8_API_HEADER_ARRAY* h = reinterpret_cast<VT8_API_HEADER_ARRAY*>(passRefs);
        h->info = vt8HeaderInfo(VT8_HEADER_TYPE_ARRAY, VT8_BUF_STATUS_FILLED);
        h->availableNumberOfElements = static_cast<uint16_t>(pending);
        h->numberOfArrayElements = static_cast<uint16_t>(pending);
        h->sizeOfEachElementInBytes = 4;
        unsigned k = 0;
        for (unsigned i = 0; i < count && k < pending; ++i)
            if (retryable(entries(*ioStatus)[i]))
                facade::putU32(passRefs, 8 + 4 * k++, entries(*ioStatus)[i].ref);

        addBuffers(passRefs, passRefLength, passStatus, passStatusSize);
        status = c.issue(ctrlId);
        debugLog(4, "VantorumFacade::sendDriveMirrorIO retryDrvIOStat");
        logHexDump(4, passStatus, static_cast<int>(passStatusSize));

        for (unsigned j = 0; j < pending; ++j) {
            const KV8_PD_IO_STATUS& e = entries(passStatus)[j];
            for (unsigned i = 0; i < count; ++i) {
                KV8_PD_IO_STATUS& target = entries(*ioStatus)[i];
                if ((target.ref & 0xFFFF) != (e.ref & 0xFFFF))
                    continue;
                target.iocLogInfo = e.iocLogInfo;
                target.iocStatus = e.iocStatus;
                target.scsiStatus = e.scsiStatus;
                target.senseKey = e.senseKey;
                target.asc = e.asc;
                target.ascq = e.ascq;
            }
        }
        unsigned left = countRetryable(passStatus, pending);
        delete[] passRefs;
        delete[] passStatus;
        if (left == 0)
            break;
        pending = countRetryable(*ioStatus, count);
        vt8Platform().sleepSeconds(1);
        if (pending == 0)
            break;
    }
    debugLog(4, "VantorumFacade::sendDriveMirrorIO drvIOStat");
    logHexDump(4, *ioStatus, static_cast<int>(statusSize));
    debugLog(3, "VantorumFacade::sendDriveMirrorIO Exiting after retry retCode:0x%x", status);
    return status;
}
