// Auto-configuration: the settings with their two behaviour lists, and the
// write (normal or immediate).
#include <cstring>

#include "output/DebugLog.h"
#include "facade/FacadeCmd.h"
#include "facade/UnfitAnswer.h"
#include "facade/VantorumFacade.h"

uint32_t VantorumFacade::getAutoConfigurationInfo(uint32_t ctrlId, uint8_t* current, uint8_t* populated,
                                                  uint8_t* modifiable, fw::HeldAnswer* options,
                                                  fw::HeldAnswer* immediateOptions, uint8_t* fourth)
{
    debugLog(3, "VantorumFacade::getAutoConfigurationInfo Entering\n");
    FacadeCmd c(this, KV8_DCMD_AUTO_CFG_GET);
    c.fromRecord(current, KV8_AUTO_CFG_INFO_SIZE, "current settings record");
    c.fromRecord(populated, KV8_AUTO_CFG_INFO_SIZE, "populated mask");
    c.fromRecord(modifiable, KV8_AUTO_CFG_INFO_SIZE, "modifiable mask");
    c.array(options, sizeof(KV8_AUTO_CFG_OPTION));
    c.array(immediateOptions, sizeof(KV8_AUTO_CFG_OPTION));
    c.fromRecord(fourth, KV8_AUTO_CFG_INFO_SIZE, "default settings record");
    // Growing also zeroes the four fixed records before the second issue.
    return c.issueTwoCall(
        ctrlId,
        [&] {
            debugLog(4, "VantorumFacade::getAutoConfigurationInfo - suppAutoCfgCnt=%d suppImmAutoCfgCnt=%d",
                   facade::arrayCount(options->bytes()), facade::arrayCount(immediateOptions->bytes()));
        },
        "VantorumFacade::getAutoConfigurationInfo issueVantorumCmd retCode:0x%x");
}

uint32_t VantorumFacade::setAutoConfigurationInfo(uint32_t ctrlId, uint8_t isDefaults,
                                                  uint8_t isImmediate, uint8_t* record,
                                                  uint8_t* drives, fw::HeldAnswer* result, uint32_t length)
{
    debugLog(3, "VantorumFacade::setAutoConfigurationInfo Entering\n");
    FacadeCmd c(this, isImmediate ? KV8_DCMD_AUTO_CFG_IMMEDIATE : KV8_DCMD_AUTO_CFG_SET);
    c.frame.mbox.b[0] = isDefaults ? 1 : 0;
    c.record(record, KV8_AUTO_CFG_INFO_SIZE);
    const bool withMaps = isImmediate && result != nullptr;
    if (withMaps) {
        result->take(facade::newZeroed(length), length, 0);
        c.to(drives, length);
        c.from(result->buffer(), length);
    }
    uint32_t status = c.issue(ctrlId);
    // What arrived of the result map (a notice answers with it too); a map
    // whose count reaches past it fails a read that succeeded, and a reader
    // finds no drive in it.
    if (withMaps)
        result->setArrived(c.arrived(2));
    if (status == 0 && withMaps) {
        const fw::BitmapView map(*result, length);
        if (!map.fits())
            status = failUnfitAnswer(VT8_STATUS_DATA_BUF_LENGTH, map.unfitWords("result map", "drives"));
    }
    debugLog(3, "VantorumFacade::setAutoConfigurationInfo Exiting retCode:0x%x", status);
    return status;
}
