// Controller settings and maintenance: personality, factory defaults, NV
// cache, debug port, host information, restart, boot device and the
// operating-system device names.
#include <cstring>

#include "output/DebugLog.h"
#include "facade/FacadeCmd.h"
#include "facade/VantorumFacade.h"
#include "storagelib/abi/Vt8DeviceTypes.h"

// Reads and changes controller-wide settings and runs maintenance commands, each method building
// one FacadeCmd, adding its buffers and issuing it. Setting the personality, restoring defaults
// and erasing flash go through runWithRef instead of run. The personality and device-name lists
// come back in held answers whose arrays are freed when the read fails. A zero status means
// success, but a flash erase may also return a non-zero notice along with a usable record.
uint32_t VantorumFacade::getControllerPersonality(uint32_t ctrlId, fw::HeldAnswer* list)
{
    debugLog(3, "VantorumFacade::getControllerPersonality Entering");
    FacadeCmd c(this, KV8_DCMD_PERSONALITY_GET);
    debugLog(3, "VantorumFacade::getControllerPersonality DCMD OpCode: 0x%X", c.opcode());
    c.array(list, sizeof(KV8_PERSONALITY_INFO), KV8_PERSONALITY_LIST_SIZE);
    uint32_t status = c.read(ctrlId);
    if (status != 0)
        c.freeArrays();
    debugLog(3, "VantorumFacade::getControllerPersonality retCode:0x%x", status);
    return status;
}

// Only s[2] and b[6] of the caller's mailbox are passed on; the rest of it is ignored.
uint32_t VantorumFacade::setControllerPersonality(uint32_t ctrlId, KV8_DCMD_MBOX change)
{
    debugLog(3, "VantorumFacade::setControllerPersonality - Entering");
    FacadeCmd c(this, KV8_DCMD_PERSONALITY_SET);
    c.frame.mbox.s[2] = change.s[2];
    c.frame.mbox.b[6] = change.b[6];
    return c.runWithRef(ctrlId, "VantorumFacade::setControllerPersonality");
}

uint32_t VantorumFacade::setFactoryDefaultSettings(uint32_t ctrlId)
{
    debugLog(3, "VantorumFacade::setFactoryDefaultSettings Entering");
    FacadeCmd c(this, KV8_DCMD_FACTORY_DEFAULTS);
    return c.runWithRef(ctrlId, "VantorumFacade::setFactoryDefaultSettings", kLogRetCode);
}

uint32_t VantorumFacade::getNVCacheInfo(uint32_t ctrlId, uint8_t* record)
{
    debugLog(3, "VantorumFacade::getNVCacheInfo Entering");
    FacadeCmd c(this, KV8_DCMD_NVCACHE_INFO_GET);
    c.fromRecord(record, KV8_NVCACHE_INFO_SIZE, "NVCache record");
    return c.run(ctrlId, "VantorumFacade::getNVCacheInfo", kLogRetCode);
}

// The caller supplies KV8_NVCACHE_INFO_SIZE bytes for the record and has to tell a notice from an
// error when the status is not zero.
uint32_t VantorumFacade::issueFlashEraseOperation(uint32_t ctrlId, uint8_t* record)
{
    debugLog(3, "VantorumFacade::issueFlashEraseOperation Entering");
    FacadeCmd c(this, KV8_DCMD_FLASH_ERASE);
    c.fromRecord(record, KV8_NVCACHE_INFO_SIZE, "NVCache record");
    uint32_t status = c.runWithRef(ctrlId, "VantorumFacade::issueFlashEraseOperation", kLogRetCode);
    // A notice on the erase comes with the erased cache's record too: it is
    // read only when it arrived whole.
    if (status != 0 && lastStatusIsNotice(static_cast<int>(status), KV8_DCMD_FLASH_ERASE)) {
        // acceptAnswer gives zero for a record that can be used, and the notice then stays the
        // returned status. Any other value replaces it, so the caller sees a failure instead of a
        // notice.
        if (const uint32_t unfit = c.acceptAnswer())
            status = unfit;
    }
    return status;
}

uint32_t VantorumFacade::getCtrlDebugPortInformation(uint32_t ctrlId, uint8_t** port1, uint8_t** port2,
                                                     uint8_t** port3, uint8_t** port4)
{
    debugLog(3, "VantorumFacade::getCtrlDebugPortInformation Entering");
    FacadeCmd c(this, KV8_DCMD_DEBUG_PORT_GET);
    // The ports are filled in this order, into records the caller has allocated.
    for (uint8_t** r : {port1, port2, port3, port4})
        c.fromRecord(*r, KV8_DEBUG_PORT_RECORD_SIZE, "debug port record");
    return c.run(ctrlId, "VantorumFacade::getCtrlDebugPortInformation", kLogReported);
}

// The two outputs differ in ownership: hostInfo must point to a buffer on entry, while genericData
// is allocated here and belongs to the caller, who has to free it after a failed command as well.
uint32_t VantorumFacade::getHostInformation(uint32_t ctrlId, uint8_t** hostInfo, uint8_t** genericData)
{
    debugLog(3, "VantorumFacade::getHostInformation Entering");
    FacadeCmd c(this, KV8_DCMD_HOST_INFO_GET);
    *genericData = facade::newZeroed(KV8_HOST_GENERIC_DATA_SIZE);
    c.fromRecord(*hostInfo, KV8_HOST_INFO_SIZE, "host information record");
    c.from(*genericData, KV8_HOST_GENERIC_DATA_SIZE);
    return c.run(ctrlId, "VantorumFacade::getHostInformation", kLogReported);
}

// A plain controller command: it carries neither a mailbox value nor a data buffer.
uint32_t VantorumFacade::issueCtrlRestart(uint32_t ctrlId)
{
    debugLog(3, "VantorumFacade::issueCtrlRestart Entering");
    FacadeCmd c(this, VT8_CMD_TYPE_CTRL, VT8_RESET_ADAPTER);
    return c.run(ctrlId, "VantorumFacade::issueCtrlRestart", kLogReturnCode);
}

uint32_t VantorumFacade::getBootDeviceInfo(uint32_t ctrlId, uint8_t** request, uint8_t** reply)
{
    debugLog(3, "VantorumFacade::getBootDeviceInfo Entering");
    FacadeCmd c(this, VT8_CMD_TYPE_CTRL, VT8_GET_BOOT_DEVICE_INFO);
    // The request may name a device with several LUNs.
    c.smallParams = 1;
    c.record(*request, VT8_BOOT_DEVICE_RECORD_SIZE);
    c.from(*reply, VT8_BOOT_DEVICE_RECORD_SIZE);
    return c.run(ctrlId, "VantorumFacade::getBootDeviceInfo", kLogDashRetCode);
}

// Reads the names of one device, chosen through smallParams, in up to three stages: a first-size
// read, one with grown arrays if the header asks for more, and further reads if the list has
// outgrown that.
uint32_t VantorumFacade::getOSDeviceNameList(uint32_t ctrlId, uint16_t deviceId, fw::HeldAnswer* list)
{
    debugLog(3, "VantorumFacade::getOSDeviceNameList Entering");
    FacadeCmd c(this, VT8_CMD_TYPE_CTRL, VT8_GET_OS_DEVICES_NAME);
    c.smallParams = deviceId;
    c.array(list, VT8_OS_DEVICE_NAME_HEAD);
    uint32_t status = c.issue(ctrlId);
    debugLog(4, "VantorumFacade::getOSDeviceNameList return code:%d", status);
    if (status == 0 && facade::arrayNeed(list->bytes()) > VT8_TWO_CALL_FIRST_SIZE) {
        debugLog(3, "VantorumFacade::getOSDeviceNameList - isAllocatedBufferEnough:%d", 0);
        c.growArrays();
        status = c.issue(ctrlId);
        debugLog(3, "VantorumFacade::getOSDeviceNameList retCode:%d", status);
    }
    // The list can grow between two reads, so even the grown buffer may be too small by the time
    // it is filled. The status of the last read is passed in and the final one comes back.
    status = c.rereadWhileOutgrown(ctrlId, status);
    if (status != 0)
        c.freeArrays();
    debugLog(3, "VantorumFacade::getOSDeviceNameList Exiting retCode:%d", status);
    return status;
}
