// Auto-configuration behaviour: the show rows, the settable-option check
// and the primary/secondary/immediate setting.
#include "datamgr/CtrlDataManager.h"

#include <algorithm>
#include <cstring>

#include "output/DebugLog.h"
#include "datamgr/sections/CtrlSections.h"
#include "facade/VantorumFacade.h"

namespace {

// Both settings are four bytes wide, at bytes 12 to 15 and 16 to 19, so they fit the 24-byte
// record. The same offsets apply to the value, populated and modifiable copies.
constexpr size_t kAutoCfgBytes = 24;
constexpr size_t kPrimaryOffset = 12;
constexpr size_t kSecondaryOffset = 16;

// Assembles a little-endian number byte by byte, independent of host byte order and alignment: 05
// 00 00 80 becomes 0x80000005.
uint32_t u32At(const uint8_t* p)
{
    return p[0] | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// The records of one read; the two option arrays are allocated by the
// facade and released here.
struct AutoCfgRead {
    // Zeroed buffers make a mask that was not filled read as "not populated" and "not modifiable".
    uint8_t current[kAutoCfgBytes] = {};
    uint8_t populated[kAutoCfgBytes] = {};
    uint8_t modifiable[kAutoCfgBytes] = {};
    uint8_t fourth[kAutoCfgBytes] = {};
    fw::HeldAnswer options;
    fw::HeldAnswer immediateOptions;

    uint32_t read(uint32_t ctrlId)
    {
        return VantorumFacade::getInstance()->getAutoConfigurationInfo(ctrlId, current, populated, modifiable, &options,
                                                                       &immediateOptions, fourth);
    }
};

// Primary and secondary option lists of an option array, "R0, R0WB".
void optionLists(const fw::HeldAnswer& array, std::string& primary, std::string& secondary)
{
    // Each option needs at least 8 bytes: flags in byte 0 and the option code in bytes 4 to 7.
    const fw::ReplyArrayView options(array, sizeof(KV8_AUTO_CFG_OPTION));
    for (size_t k = 0; k < options.count(); ++k) {
        const uint8_t* option = options.at(k);
        // Bit 0 of the flags sorts the option into the secondary list; all others are primary.
        std::string& list = (option[0] & 0x01) ? secondary : primary;
        if (!list.empty())
            list += ", ";
        list += CtrlDataManager::autoConfigOptionText(u32At(option + 4));
    }
}

}  // namespace

std::string CtrlDataManager::autoConfigOptionText(uint32_t option)
{
    // Bit 31 marks the secure variant and is masked off before the switch: 0x80000005 gives
    // "SecureR0WB". "None" and "UGood" ignore it.
    const std::string prefix = (option & 0x80000000u) ? "Secure" : "";
    switch (option & 0x7FFFFFFFu) {
    case 0: return "None";
    case 1: return "UGood";
    case 2:
    case 3: return prefix + ctrlsections::termJbod();
    case 4: return prefix + "R0";
    case 5: return prefix + "R0WB";
    default: return "Unknown";
    }
}

int CtrlDataManager::getAutoConfigInfo()
{
    debugLog(3, "CtrlDataManager getAutoConfigInfo Entering");
    // Needed before the immediate capability bit is read from the static record further down.
    uint32_t status = getKvCtrlInfo(false);
    if (status != 0)
        return static_cast<int>(status);
    AutoCfgRead r;
    status = r.read(m_ctrlId);
    if (status != 0)
        return static_cast<int>(status);

    json::Array rows;
    auto addRow = [&](const char* name, const std::string& value) {
        json::Object row;
        formAutoConfigObject(name, value, row);
        rows.pushBack(row);
    };
    // One nonzero bit in the four mask bytes is enough to show the row.
    if (u32At(r.populated + kPrimaryOffset) != 0)
        addRow("Primary Auto-configure behavior", autoConfigOptionText(u32At(r.current + kPrimaryOffset)));
    if (u32At(r.populated + kSecondaryOffset) != 0)
        addRow("Secondary Auto-configure behavior", autoConfigOptionText(u32At(r.current + kSecondaryOffset)));

    std::string primary, secondary;
    optionLists(r.options, primary, secondary);
    if (!primary.empty())
        addRow("Supported Primary Auto-configure behavior", primary);
    if (!secondary.empty())
        addRow("Supported Secondary Auto-configure behavior", secondary);

    // The immediate capability bit is read without its mask.
    if (kv8Value(m_kvStaticCtrlInfo_, kv8si::adapterOperations::supportImmediateAutoConfig)) {
        std::string immediate, immediateSecondary;
        optionLists(r.immediateOptions, immediate, immediateSecondary);
        if (!immediate.empty())
            addRow("Supported Immediate Auto-configure behavior", immediate);
        if (!immediateSecondary.empty())
            addRow("Supported Immediate Secondary Auto-configure behavior", immediateSecondary);
    }
    // With no rows or no response object, nothing is added and the call still succeeds.
    if (!rows.empty() && m_responseObject)
        (*m_responseObject)["Auto-config Information"] = rows;
    return 0;
}

// A false result can mean a failed read or a refused option; pass readStatus, which may be null,
// to tell them apart. notModifiable stays true in both cases.
bool CtrlDataManager::isUsrAutoCfgSupp(const uint32_t* option, bool isPrimary, bool isImmediate, bool& notModifiable,
                                       uint32_t* readStatus)
{
    notModifiable = true;
    AutoCfgRead r;
    const uint32_t status = r.read(m_ctrlId);
    if (readStatus)
        *readStatus = status;
    if (status != 0)
        return false;
    // The option must share a bit with the modifiable mask: option 4 against mask 6 passes, option
    // 1 does not. isPrimary is tested first, so isImmediate matters for non-primary requests,
    // which then pass without a mask test.
    bool allowed;
    if (isPrimary)
        allowed = (*option & u32At(r.modifiable + kPrimaryOffset)) != 0;
    else if (!isImmediate)
        allowed = (*option & u32At(r.modifiable + kSecondaryOffset)) != 0;
    else
        allowed = true;
    if (allowed)
        notModifiable = false;
    return allowed;
}

int CtrlDataManager::setAutoConfigInfo(bool isDefaults, bool isImmediate, bool isSecondary, const uint8_t* setting,
                                       uint8_t** driveMap, fw::HeldAnswer* resultMap, uint32_t mapBytes)
{
    debugLog(3, "CtrlDataManager setAutoConfigInfo Entering");
    // A size of 0 asks for one derived from the highest persistent id.
    if (mapBytes == 0) {
        uint16_t maxPid = 0;
        getMaxPersistentId(&maxPid);
        mapBytes = driveMapBytes(maxPid);
    }
    // Emptied before the first early return, so a failure cannot leave an older answer with the
    // caller.
    resultMap->reset();

    // The record is read and sent back whole: the controller is held between.
    ControllerHold hold;
    // Must precede the read: a change made by someone else between read and write would be
    // overwritten by the stale record.
    if (const uint32_t held = hold.take(m_controller))
        return static_cast<int>(held);
    AutoCfgRead r;
    uint32_t status = r.read(m_ctrlId);
    if (status != 0)
        return static_cast<int>(status);
    const size_t field = isSecondary ? kSecondaryOffset : kPrimaryOffset;
    // setting uses the record's own layout, so the same offset applies to both sides. The
    // remaining bytes go back as read.
    std::memcpy(r.current + field, setting + field, 4);
    // The drive map is handed over for immediate requests alone; otherwise null is sent even if
    // the caller supplied one.
    status = VantorumFacade::getInstance()->setAutoConfigurationInfo(
        m_ctrlId, isDefaults ? 1 : 0, isImmediate ? 1 : 0, r.current, isImmediate && driveMap ? *driveMap : nullptr,
        resultMap, mapBytes);
    debugLog(3, "CtrlDataManager setAutoConfigInfo Exiting with retCode:%d", static_cast<int>(status));
    return static_cast<int>(status);
}
