/*
 * Sends a controller-information command to the firmware and looks up the serial number when the
 * answer's mask does not mark it as filled. getCtrlInfo builds an eight-buffer packet and passes
 * it to getControllerInfo. There the answer in buffer 2 and its mask in buffer 6 are copied into
 * zeroed local blocks after the send, and copied back only on success. The outcome is reported
 * both by return value and in the packet's cmdRsp.
 */
#include "storagelib/services/ControllerInfo.h"

#include <cstdlib>
#include <cstring>

#include "storagelib/Vt8Internal.h"

namespace {
constexpr uint32_t kStaticInfoSize = 336;
constexpr size_t kSerialOffset = kv8si::serialNumberOffset;
// A byte offset, not a word index: getCtrlInfo reads the four bytes 152 to 155.
constexpr size_t kPowerStateWord = 152;

// Buffer i of the request when it takes part: present, nonzero address and length.
uint8_t* takePart(LibCmdParam* plcp, unsigned i, uint32_t* length)
{
    *length = 0;
    // The index is checked before databuf[i] is touched; an absent buffer gives null and length 0.
    if (i >= plcp->numDataBufElements)
        return nullptr;
    const VT8_DATA_BUF_T& d = plcp->databuf[i];
    if (d.u.address == 0 || d.length == 0)
        return nullptr;
    *length = d.length;
    return vt8BufPtr(d);
}

// A 400-byte buffer gives 336, a 100-byte one gives 100, so neither side of a copy is overrun.
uint32_t copyLength(uint32_t bufferLength) { return bufferLength < kStaticInfoSize ? bufferLength : kStaticInfoSize; }
}  // namespace

uint32_t getControllerInfo(LibCmdParam* plcp)
{
    vt8DebugLog(VT8_DBG_ENTRY_EXIT, "%s: Entry", __func__);
    vt8DebugLog(VT8_DBG_DETAIL, "%s: numDataBufElements=0x%x", __func__, plcp->numDataBufElements);
    if (plcp->numDataBufElements == 0) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: numDataBufElements is zero", __func__);
        plcp->cmdRsp.VTStatus = VT8_STATUS_INVALID_PARAMETER;
        return VT8_STATUS_INVALID_PARAMETER;
    }
    // Buffer 0's result is reset before the count check, so a packet refused for having one buffer
    // reports length 0. Only the low three status bits are cleared.
    plcp->cmdRsp.dataBufStatus.dataBuffer[0].length = 0;
    plcp->cmdRsp.dataBufStatus.dataBuffer[0].status &= ~7u;
    if (plcp->numDataBufElements < 2) {
        plcp->cmdRsp.VTStatus = VT8_STATUS_DATA_BUF_COUNT_INVALID;
        vt8DebugLog(VT8_DBG_ERROR, "%s: Exit, plcp->cmdRsp.VTStatus=0x%x, plcp->numDataBufElements=0x%x", __func__,
                    plcp->cmdRsp.VTStatus, plcp->numDataBufElements);
        return VT8_STATUS_DATA_BUF_COUNT_INVALID;
    }

    uint32_t infoLength = 0, maskLength = 0;
    uint8_t* info = takePart(plcp, 2, &infoLength);
    uint8_t* mask = takePart(plcp, 6, &maskLength);

    uint8_t* localInfo = static_cast<uint8_t*>(std::calloc(1, kStaticInfoSize));
    if (!localInfo) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: [pLocalCtrlStaticInfo] memory allocation failed", __func__);
        plcp->cmdRsp.VTStatus = VT8_STATUS_NO_MEMORY;
        return VT8_STATUS_NO_MEMORY;
    }
    uint8_t* localMask = static_cast<uint8_t*>(std::calloc(1, kStaticInfoSize));
    if (!localMask) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: [pLocalFwPopulatedCtrlStaticInfo] memory allocation failed", __func__);
        std::free(localInfo);
        plcp->cmdRsp.VTStatus = VT8_STATUS_NO_MEMORY;
        return VT8_STATUS_NO_MEMORY;
    }

    // The send must come before the copies below, which pick up what it left in the caller's
    // buffers. With a 100-byte buffer, the other 236 local bytes stay zero.
    uint32_t rc = sendDCMD(plcp);
    // Never copy more than the caller's buffers hold.
    if (info)
        std::memcpy(localInfo, info, copyLength(infoLength));
    if (mask)
        std::memcpy(localMask, mask, copyLength(maskLength));

    uint16_t fwStatus = plcp->cmdRsp.fwStatus.extStatus.dcmdStat.fwStatus;
    // Either failure drops the local blocks without copying back. When only the firmware refused,
    // rc is 0, so the refusal shows in fwStatus and VTExtStat rather than in the return value.
    if (rc != 0 || !vt8FirmwareCarriedOut(fwStatus)) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: sendDCMD failed with nRetValue 0x%x, fwStatus=0x%x", __func__, rc, fwStatus);
        plcp->cmdRsp.VTStatus = rc;
        plcp->cmdRsp.VTExtStat = VT8_EXT_STAT_RAID_MGMT;
        std::free(localInfo);
        std::free(localMask);
        return rc;
    }

    vt8DebugLog(VT8_DBG_DETAIL, "%s: pLocalFwPopulatedCtrlStaticInfo->serialNumber[0]:%d", __func__,
                localMask[kSerialOffset]);
    // The local mask is also zero here when the caller gave no mask buffer, or one too short to
    // reach this byte, so the lookup runs then too.
    if (localMask[kSerialOffset] == 0) {
        uint32_t serialRc = getControllerSerialNumber(plcp->ctrlId, localInfo, localMask, plcp->context);
        // A failed lookup is only logged; the command still succeeds with the rest of the answer.
        if (serialRc != 0)
            vt8DebugLog(VT8_DBG_ERROR, "%s: Controller serial number not found nRetValue 0x%x, ", __func__, serialRc);
    }
    if (info)
        std::memcpy(info, localInfo, copyLength(infoLength));
    if (mask)
        std::memcpy(mask, localMask, copyLength(maskLength));

    plcp->cmdRsp.dataBufStatus.numberOfElements = plcp->numDataBufElements;
    vt8SetBufResult(plcp->cmdRsp, 0, plcp->databuf[0].length, VT8_BUF_STATUS_FILLED);
    plcp->cmdRsp.VTStatus = 0;
    const VT8_CMD_RSP_T& r = plcp->cmdRsp;
    vt8DebugLog(VT8_DBG_DETAIL,
                "%s: Returned: VtStatus=0x%x VTExtStat=0x%x ComStatus=0x%x IOCLoginfo=0x%x, IOCStatus=0x%x, "
                "fwStatus=0x%x, fwExtStat[0]=0x%x, fwExtStat[1]=0x%x ",
                __func__, r.VTStatus, r.VTExtStat, r.comStatus, r.fwStatus.IOCLogInfo, r.fwStatus.IOCStatus,
                r.fwStatus.extStatus.dcmdStat.fwStatus, r.fwStatus.extStatus.dcmdStat.fwExtStatus[0],
                r.fwStatus.extStatus.dcmdStat.fwExtStatus[1]);
    std::free(localInfo);
    std::free(localMask);
    vt8DebugLog(VT8_DBG_ENTRY_EXIT, "%s: Exit nRetValue=0x%x", __func__, 0u);
    return 0;
}

// staticInfo336 and bitmap336 must be real 336-byte buffers, since both are read after success;
// rsp1328 may be null.
uint32_t getCtrlInfo(uint32_t ctrlId, uint8_t* staticInfo336, uint8_t* bitmap336, uint8_t* rsp1328)
{
    // The size must allow for as many buffers as numDataBufElements declares below.
    const size_t packetSize = vt8LibCmdParamSize(8);
    LibCmdParam* plcp = static_cast<LibCmdParam*>(std::calloc(1, packetSize));
    VT8_DCMD_PASSTHRU_T* frame = static_cast<VT8_DCMD_PASSTHRU_T*>(std::calloc(1, sizeof(VT8_DCMD_PASSTHRU_T)));
    // Freeing null does nothing, so this covers either allocation failing.
    if (!plcp || !frame) {
        std::free(plcp);
        std::free(frame);
        return VT8_STATUS_NO_MEMORY;
    }
    plcp->ctrlId = ctrlId;
    plcp->cmdType = VT8_CMD_TYPE_MPI;
    plcp->cmd = VT8_DCMD_PASSTHRU;
    plcp->numDataBufElements = 8;
    frame->header.info = VT8_HEADER_TYPE_SINGLE;
    frame->header.availableSizeInBytes = sizeof(VT8_DCMD_PASSTHRU_T);
    frame->opcode = KV8_DCMD_CTRL_INFO_GET;

    auto set = [plcp](unsigned i, void* address, uint32_t length, uint32_t flags) {
        plcp->databuf[i].u.address = reinterpret_cast<uint64_t>(address);
        plcp->databuf[i].length = length;
        plcp->databuf[i].flags = flags;
    };
    set(0, frame, sizeof(VT8_DCMD_PASSTHRU_T), VT8_DATA_FLAG_IN_TO_LIB);
    set(1, nullptr, 0, VT8_DATA_FLAG_IN_TO_LIB);
    set(2, staticInfo336, kStaticInfoSize, VT8_DATA_FLAG_OUT_OF_LIB);
    set(3, nullptr, 0, VT8_DATA_FLAG_OUT_OF_LIB);
    set(4, nullptr, 0, VT8_DATA_FLAG_OUT_OF_LIB);
    set(5, nullptr, 0, VT8_DATA_FLAG_OUT_OF_LIB);
    set(6, bitmap336, kStaticInfoSize, VT8_DATA_FLAG_OUT_OF_LIB);
    set(7, nullptr, 0, VT8_DATA_FLAG_OUT_OF_LIB);

    uint32_t rc = getControllerInfo(plcp);
    // The response is copied on failure too, so the caller can read the firmware's status.
    if (rsp1328)
        std::memcpy(rsp1328, &plcp->cmdRsp, sizeof(plcp->cmdRsp));
    if (plcp->cmdRsp.VTStatus == 0) {
        uint32_t word, maskWord;
        std::memcpy(&word, staticInfo336 + kPowerStateWord, 4);
        std::memcpy(&maskWord, bitmap336 + kPowerStateWord, 4);
        // Shifting by 15 and masking with 3 takes bits 15 and 16: a word of 0x00010000 prints 2.
        vt8DebugLog(VT8_DBG_DETAIL, "%s: KV8_CTRL_STATIC_INFO buffer status = %d, supportManualPDPowerState %d, bitmap %d",
                    __func__, vt8HeaderStatus(staticInfo336[0]), (word >> 15) & 3, (maskWord >> 15) & 3);
    }
    // The packet holds the frame's address as a plain integer, so the frame is released only after
    // the command has returned.
    std::free(frame);
    std::free(plcp);
    return rc;
}
