// The virtual-drive detail document: summary row, legends, the drives and
// their logical units, and the named properties of the virtual drive.
#include <cstdio>
#include <cstring>
#include <utility>

#include "facade/VantorumFacade.h"
#include "base/Edition.h"
#include "model/ReplyArray.h"
#include "model/ModelLinks.h"
#include "model/PhysicalDevice.h"
#include "model/FirmwareVdData.h"
#include "output/Conversions.h"
#include "output/DebugLog.h"
#include "output/Output.h"
#include "output/ResultCatalogue.h"
#include "output/ResultReporter.h"

namespace {

// The detail document calls this twice with the same key: once for the summary row's legend and
// once for the drive table's. It goes through insert, not the assignment by name used for the
// other entries, so the second text is not written over the first by an assignment.
void addLegacy(json::Object& object, const std::string& text)
{
    object.insert(json::Object::Member("Legacy Message", json::String(text)));
}

// Takes a bool, so a masked flag such as flags & 0x20 can be passed straight in: 0x20 converts to
// true.
const char* yesNo(bool value) { return value ? "Yes" : "No"; }

// A field whose read failed: "Unknown", and the view says a device read failed.
json::String failedField()
{
    noteFailedDeviceRead();
    return json::String("Unknown");
}

// Null for a code without a text (0 and 3, for instance). The caller tests for that and leaves the
// property out instead of showing a placeholder.
const char* powerSaveText(uint8_t code)
{
    switch (code) {
    case 1: return "None";
    case 2: return "Default";
    case 4: return "T10";
    default: return nullptr;
    }
}

// Gives a text for every input, so callers can put the result into a json::String without a null
// test.
const char* cacheBypassModeText(uint8_t mode)
{
    switch (mode) {
    case 0: return "Cachebypass Not Performed For Any IOs";
    case 1: return "Cachebypass Based on Cachebypass size";
    case 2: return "Cachebypass All Write IOs";
    default: return "Unknown";
    }
}

// Each code doubles the size, starting from 64k: code 3 is 64k doubled three times, 512k. The
// caller extracts a four-bit code for the current size, so 5 to 15 can arrive and become
// "Unknown".
const char* cacheBypassSizeText(uint8_t size)
{
    switch (size) {
    case 0: return "Cachebypass-64k";
    case 1: return "Cachebypass-128k";
    case 2: return "Cachebypass-256k";
    case 3: return "Cachebypass-512k";
    case 4: return "Cachebypass-1024k";
    default: return "Unknown";
    }
}

// Null for a type without a text; the loop that builds the list skips such an entry and goes on
// with the next.
const char* eraseTypeText(uint8_t type)
{
    switch (type) {
    case 0: return "Simple";
    case 1: return "Normal";
    case 2: return "Thorough";
    case 32: return "Cryptographic";
    case 33: return "Sanitize Overwrite";
    case 34: return "Sanitize Block";
    case 35: return "Sanitize Freeze Lock";
    case 36: return "Sanitize Antifreeze Lock";
    default: return nullptr;
    }
}

// The status is compared as a whole number, not tested bit by bit, so a combined value such as 5
// (1 and 4 together) reads "Unknown".
const char* accessStatusText(uint16_t status)
{
    switch (status) {
    case 0: return "VD has desired access";
    case 1: return "VD access has been reduced due to preserved cache";
    case 4: return "VD access has been reduced due to VD state Offline";
    case 8: return "VD access has been reduced due to controller in safe mode";
    default: return "Unknown";
    }
}

}  // namespace

// Fills the document in display order: summary row, legend, drives, logical units, properties. A
// failure before the drives returns its status and leaves whatever was added so far. From the
// drives on, a failed read costs only its own table or property, and the result is 0.
int FirmwareVdData::getVdDetldInfo(json::Object& document, const char* controllerName)
{
    debugLog(3, "VdDataKfi::getVdDetldInfo Entering\n");
    Controller* controller = getController();
    const bool third = thirdEditionMode != 0;
    // The summary row stands even when the property records cannot be
    // read (it shows what they give as unknown); the document ends after
    // it then.
    loadLdProperties();
    json::Object summary;
    const int propsRead = getVdInfo(summary);
    // An empty row means there is nothing to show, so the document is left untouched. The test has
    // to come before the row is moved into the document below.
    if (summary.empty())
        return propsRead;
    FirmwareVdId* id = vdId();
    if (!id) {
        debugLog(1, "VdDataKfi::getVdDetldInfo vdIdKfiPtr_ is NULL. Exiting");
        return -1;
    }
    const uint16_t target = id->getTargetId();
    char name[128];
    // Format 2 wants a table: the row goes into an array under a path key, where controller name
    // "c0" and target 5 give "/c0/v5". The other formats get the row as a plain object under a
    // fixed key.
    if (getOutputFormat() == 2) {
        json::Array rows;
        rows.pushBack(std::move(summary));
        std::snprintf(name, sizeof name, "/%s/v%d", controllerName ? controllerName : "", target);
        document[name] = std::move(rows);
    } else {
        document["VD Info"] = std::move(summary);
    }
    addLegacy(document, getLegend(0));
    if (propsRead != 0)
        return propsRead;

    // Must run before the properties below, which read entry_, params_ and the VPD record
    // directly. If it fails, the document ends with the summary and its legend.
    int status = getKvLdInfo();
    if (status != 0)
        return status;

    // Drives of the virtual drive that are not missing.
    ArrayList<PhysicalDevice*> drives(32);
    // The status is not looked at: without a configuration the list stays empty and the drive
    // table is written without rows.
    vdDataLink().getPdListInLD(controller, &drives, target);
    json::Array driveRows;
    PhysicalDevice* lastDrive = nullptr;
    for (unsigned short i = 0; i < drives.getCount(); ++i) {
        PhysicalDevice* pd = drives.get(i);
        // A placeholder of a row without a drive is missing as it stands.
        FirmwareDriveId* pdId = pd->getPdId();
        bool missing = !pdId || pdId->getPersistentId() == 0xFFFF;
        if (!missing)
            pd->isMissing(&missing);
        // missing was false when isMissing was asked, so a call that fails without writing it
        // keeps the drive in the table.
        if (missing)
            continue;
        // A drive whose information cannot be read keeps its row, with
        // what it could not read as unknown (the view fails for that read);
        // the document goes on.
        json::Object row;
        pd->PdInfo(row);
        // Set before the row is checked, so the legend is added even if the last drive produced an
        // empty row.
        lastDrive = pd;
        if (!row.empty())
            driveRows.pushBack(std::move(row));
    }
    if (getOutputFormat() == 2)
        std::snprintf(name, sizeof name, third ? "Drives for Volume %d" : "PDs for VD %d", target);
    else
        std::snprintf(name, sizeof name, "%s", third ? "Drives" : "PDs");
    document[name] = std::move(driveRows);
    if (lastDrive)
        addLegacy(document, lastDrive->getLegend());

    json::Array luRows;
    // This table is optional: a failed read or an empty list leaves it out, and the document
    // continues.
    if (getVDLunInfo(luRows) == 0 && !luRows.empty()) {
        if (getOutputFormat() == 2)
            std::snprintf(name, sizeof name, "LU/NS Details for %s %d",
                          ResultCatalogue::getInstance()->getTerm(ResultCatalogue::TERM_VD), target);
        else
            std::snprintf(name, sizeof name, "LU/NS Details for VD");
        document[name] = std::move(luRows);
    }

    json::Object p;
    uint8_t value = 0;
    char text[128];
    if (getStripSize(&value) == 0) {
        // The code is a power of two in KiB, one step up: 7 gives 1 << 6 = 64 KiB and 9 gives 256
        // KiB. The range test also protects the shift, which would be negative for code 0 and is
        // at most 62 here.
        if (value < 7 || value > 63) {
            p["Strip Size"] = json::String("-");
        } else {
            char size[32] = {};
            formatSizeKiB(1ull << (value - 1), size, 0);
            p["Strip Size"] = json::String(size);
        }
    }
    // The block count at offset 16 takes eight bytes and so ends exactly at the record's 24 bytes
    // (kEntryBytes).
    if (entry_) {
        p["Block Size"] = json::UnsignedNumber(fw::u16(entry_, 14), 2);
        p["Number of Blocks"] = json::UnsignedNumber(fw::u64(entry_, 16), 2);
    }
    if (vdDataLink().isVdEmulatedDriveInfoSupported(controller)) {
        uint16_t emulation = 0;
        isVdEmulated(&emulation);
        p[third ? "Volume has Emulated Drive" : "VD has Emulated PD"] = json::String(yesNo(emulation != 0));
    }
    uint8_t depth = 0, perSpan = 0;
    bool haveDepth = getSpanDepth(&depth) == 0;
    if (haveDepth)
        p["Span Depth"] = json::Number(depth);
    // Drives per span times spans: 4 drives in each of 2 spans show as 8.
    if (getNumDrivesPerSpan(&perSpan) == 0)
        p["Number of Drives"] = json::Number(static_cast<uint8_t>(perSpan * depth));
    bool populated = false, changeable = false;
    if (getDiskCachePolicy(&value, &populated, &changeable) == 0 && populated)
        p["Drive Write Cache Policy"] = json::String(value == 0 ? "Default" : value == 1 ? "Enabled" : "Disabled");
    // populated_ has the layout of props_: a non-zero byte at the same offset says the firmware
    // filled in that field. Without it the value in props_ means nothing and the property is left
    // out.
    if (props_ && populated_ && populated_[30] && powerSaveText(props_[30]))
        p["Default Power Save Policy"] = json::String(powerSaveText(props_[30]));
    if (params_ && powerSaveText(params_[40]))
        p["Current Power Save Policy"] = json::String(powerSaveText(params_[40]));
    p["Access Policy Status"] = json::String(params_ ? accessStatusText(fw::u16(params_, 42)) : "Unknown");
    // The stored byte is a "no background initialization" setting, so the text is inverted:
    // non-zero reads "Off".
    if (props_ && populated_ && populated_[31])
        p["Auto BGI"] = json::String(props_[31] ? "Off" : "On");
    if (params_)
        p["Secured"] = json::String(params_[36] == 0 ? "No" : params_[36] == 1 ? "Yes" : "");
    if (params_) {
        // One byte carries the init state in bits 0-1 and a flag in each higher bit. For example
        // 0x25 gives "Quick Init" (1), Consistent Yes (0x04) and Bad Block Exists Yes (0x20), with
        // the others clear.
        uint8_t flags = params_[44];
        static const char* const kInit[] = {"No Init", "Quick Init", "Full Init"};
        // Two bits can hold 3, but kInit has three texts; the test keeps the index inside the
        // table.
        if ((flags & 0x03) != 3)
            p["Init State"] = json::String(kInit[flags & 0x03]);
        p["Consistent"] = json::String(yesNo(flags & 0x04));
        p["Morphing"] = json::String(yesNo(flags & 0x08));
        p["Cache Preserved"] = json::String(yesNo(flags & 0x10));
        p["Bad Block Exists"] = json::String(yesNo(flags & 0x20));
        // Inverted: a set bit means the drive is not ready.
        p["VD Ready for OS Requests"] = json::String(yesNo(!(flags & 0x40)));
        p["Reached LD BBM failure threshold"] = json::String(yesNo(flags & 0x80));
    }

    debugLog(4, "VdDataKf::getVdDetldInfo - Getting LD progress");
    uint8_t* element = nullptr;
    status = getProgress(&element);
    debugLog(4, "VdDataKf::getVdDetldInfo - Getting LD progress - retCode:%d", status);
    // Success with a null element means no progress to show, so both are tested.
    if (status == 0 && element)
        p["Background Operations"] = json::String(backgroundOperationText(element));

    VantorumFacadeKV* facade = VantorumFacadeKV::getInstance();
    uint8_t eraseSupported = 0;
    if (facade && vdDataLink().isVDEraseSupported(controller, &eraseSupported) == 0 && eraseSupported == 1) {
        debugLog(3, "VdDataKfi::getVdDetldInfo - Calling getDriveSecureEraseInfo");
        fw::HeldAnswer info;
        status = static_cast<int>(facade->getVDSecureEraseInfo(getLibCtrlId(), target, &info));
        debugLog(3, "VdDataKfi::getVdDetldInfo - getDriveSecureEraseInfo retCode:%d", status);
        // The outcome is asked right after the call it belongs to, before another facade call is
        // made. A failure marked notHere leaves the property out; another failure shows as
        // unknown.
        if (status != 0 && !VantorumFacade::lastOutcome().notHere)
            p["Supported Erase Types"] = json::String("Unknown");   // the list could not be read
        if (status == 0) {
            const fw::ReplyArrayView types(info, sizeof(KV8_LD_ERASE_INFO));
            debugLog(3, "VdDataKfi::getVdDetldInfo - eraseTypeCount:%d", types.available());
            std::string list;
            // count() bounds the loop, and byte 12 of each element is the type code.
            for (size_t i = 0; i < types.count(); ++i) {
                const char* type = eraseTypeText(types.at(i)[12]);
                if (!type)
                    continue;
                std::string next = list.empty() ? std::string(type) : list + ", " + type;
                // Stops before a name that would take the text past 199 characters, so no name is
                // cut in half. The eight known names joined need only 123, so the limit matters
                // only when types repeat, as duplicates are not removed.
                if (next.size() > 199)
                    break;
                list = next;
            }
            if (!list.empty())
                p["Supported Erase Types"] = json::String(list);
        }
    }

    bool exposedToHost = false;
    // The link's list, read once per command, is preferred. Only when it has no answer does this
    // function send its own query.
    if (vdDataLink().isExposedToHost(controller, target, &exposedToHost) == 0) {
        p["Exposed to OS"] = json::String(yesNo(exposedToHost));
    } else if (facade) {
        KV8_QUERY_BLOCK query;
        std::memset(&query, 0, sizeof query);
        query.b[0] = 0x42;
        fw::HeldAnswer reply;
        if (facade->getQueryList(getLibCtrlId(), &reply, query) == 0 && reply) {
            const fw::BitmapView exposedIds(reply);
            debugLog(4, "VdDataKf::getVdDetldInfo - LD Exposed to OS Count:%d", exposedIds.bits());
            debugLog(4, "VdDataKf::getVdDetldInfo - totalLdExposedCount:%d", static_cast<int>(exposedIds.countSet()));
            // The reply is a bitmap indexed by target id: target 5 is exposed when bit 5 is set.
            p["Exposed to OS"] = json::String(yesNo(exposedIds.test(target)));
        }
    }

    std::string created;
    status = getVdCreatedDateTime(created);
    debugLog(4, "VdDataKfi::getVdDetldInfo retCode:%d", status);
    if (status == 0)
        p["Creation Time(LocalTime yyyy/mm/dd hh:mm:sec)"] = json::String(created);

    uint8_t bypass = 0;
    // bypass is written only when the controller reports the field, so the preset 0 makes a failed
    // or unanswered call count as unsupported.
    vdDataLink().isCbsupported(controller, &bypass);
    if (bypass) {
        uint8_t mode = 0, size = 0;
        bool modePopulated = false, sizePopulated = false;
        bool haveMode = getCbMode(&mode, &modePopulated, &changeable) == 0 && modePopulated;
        if (haveMode)
            p["Default Cachebypass Mode"] = json::String(cacheBypassModeText(mode));
        // A size has meaning only in mode 1, which decides by size; for other modes, or an unknown
        // mode, it is left out.
        if (getCbSize(&size, &sizePopulated, &changeable) == 0 && sizePopulated && haveMode && mode == 1)
            p["Default Cachebypass size"] = json::String(cacheBypassSizeText(size));
        if (params_) {
            // Byte 49 is shared: the low four bits are the mode, bits 4-5 the data format shown
            // further down. 0x21 is mode 1 with format 2, "SGL".
            uint8_t current = params_[49] & 0x0F;
            p["Current Cachebypass Mode"] = json::String(cacheBypassModeText(current));
            // Byte 48 is shared too: the size code is in the high four bits, the unmap states in
            // bits 2 and 3. 0x34 gives code 3 (512k), unmap Yes and WriteSame unmap No.
            if (current == 1)
                p["Current Cachebypass size"] = json::String(cacheBypassSizeText(params_[48] >> 4));
        }
    }
    // The NAA id: VPD data bytes 8-23, when the record holds them.
    const fw::Answer vpd = ldVpdData();
    if (vpd.holds(8, 16)) {
        std::string naa;
        for (int i = 8; i < 24; ++i) {
            // Two digits with a leading zero for each byte, so the sixteen bytes give a fixed 32
            // characters.
            std::snprintf(text, sizeof text, "%02x", vpd.bytes()[i]);
            naa += text;
        }
        p["SCSI NAA Id"] = json::String(naa);
    }
    // "N/A" says the host has no disk of the VD: only a lookup that read
    // everything can tell.
    std::string osName;
    if (configDataLink().getOSDriveName(controller, target, osName) == 0) {
        if (!osName.empty())
            p["OS Drive Name"] = json::String(osName);
        else if (!configDataLink().isOSDriveNameListComplete(controller))
            p["OS Drive Name"] = failedField();
        else
            p["OS Drive Name"] = json::String("N/A");
    } else {
        // The host's device list could not be read.
        p["OS Drive Name"] = json::String("Unknown");
    }
    uint8_t unmap = 0;
    ctrlDataLink().isUnmapVDSupported(controller, &unmap);
    // Unlike bytes 30 and 31, byte 36 holds several settings, so its mask is tested bit by bit:
    // bit 0 for unmap here, bit 1 for WriteSame unmap below.
    if (unmap && populated_ && (populated_[36] & 0x01) && props_)
        p["Default Unmap Policy"] = json::String(yesNo(props_[36] & 0x01));
    if (unmap && params_)
        p["Current Unmap Status"] = json::String(yesNo(params_[48] & 0x04));
    uint8_t wsUnmap = 0;
    ctrlDataLink().isWSUnmapVDSupported(controller, &wsUnmap);
    if (wsUnmap && populated_ && (populated_[36] & 0x02) && props_)
        p["Default WriteSame Unmap Policy"] = json::String(yesNo(props_[36] & 0x02));
    if (wsUnmap && params_)
        p["Current WriteSame Unmap Status"] = json::String(yesNo(params_[48] & 0x08));
    if (params_) {
        p[third ? "LU/NS Count used per Drive" : "LU/NS Count used per PD"] = json::Number(params_[52]);
        // Two bits allow four values; both 0 and 3 read "None".
        uint8_t format = (params_[49] >> 4) & 0x03;
        p["Data Format for I/O"] = json::String(format == 1 ? "PRP" : format == 2 ? "SGL" : "None");
    }
    std::string serial;
    status = getVDSerialNo(serial);
    // A failed read and a missing serial number differ: the first shows "Unknown" and marks the
    // view as having a failed read, the second leaves the property out.
    if (status != 0)
        p["Serial Number"] = failedField();
    else if (!serial.empty())
        p["Serial Number"] = json::String(serial);
    // 255 is taken as no function mapped, and the property is left out then.
    if (params_ && params_[53] != 255 && ctrlDataLink().isMultiFunctionSupported(controller))
        p["Mapped Function ID"] = json::Number(params_[53]);

    if (getOutputFormat() == 2)
        std::snprintf(name, sizeof name, "VD%d Properties", target);
    else
        std::snprintf(name, sizeof name, "VD Properties");
    // The properties are added in one step at the end.
    document[name] = std::move(p);
    return 0;
}
