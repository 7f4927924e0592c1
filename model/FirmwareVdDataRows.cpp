// The rows a virtual drive renders: its summary row (own and foreign), its
// LU/NS rows and its operation progress row, with their texts.
#include <cmath>
#include <cstdio>
#include <vector>

#include "base/Edition.h"
#include "model/Array.h"
#include "model/DiskGroup.h"
#include "model/ReplyArray.h"
#include "model/ModelLinks.h"
#include "model/PhysicalDevice.h"
#include "model/FirmwareVdData.h"
#include "model/VirtualDisk.h"
#include "output/ResultReporter.h"
#include "output/Conversions.h"
#include "output/DebugLog.h"

namespace {

// The two kinds of drive differ only past code 3: a code 7 reads "Unknown" for an own drive and
// "Optl" for a foreign one.
std::string stateText(uint8_t state, bool foreign)
{
    switch (state) {
    case 0: return "OfLn";
    case 1: return "Pdgd";
    case 2: return "Dgrd";
    case 3: return "Optl";
    default: return foreign ? "Optl" : "Unknown";
    }
}

// Same pattern as stateText: an unlisted code falls back to "RW" for a foreign drive and to
// "Unknown" for an own one.
std::string accessText(uint8_t access, bool foreign)
{
    switch (access) {
    case 0: return "RW";
    case 1: return "RO";
    case 2: return "B";
    default: return foreign ? "RW" : "Unknown";
    }
}

uint8_t sizeUnits(Controller* controller)
{
    // The preset of 1 stands when the link writes nothing, as the default link does. The status is
    // ignored because a failed read shows up in the value itself, as kSizeUnitsUnread, which
    // formatSize turns into text.
    uint8_t units = 1;
    ctrlDataLink().getSupportedSizeBaseUnits(controller, units);
    return units;
}

}  // namespace

std::string FirmwareVdData::formatCachePolicy(uint8_t policy)
{
    // Bit 2 chooses the read part and bits 0 and 1 the write part, so 0x05 gives "R,WB", 0x07
    // gives "R,AWB" and 0x02 gives "NR,WT".
    std::string text = (policy & 0x04) ? "R" : "NR";
    text += ",";
    // Both bits have to be tested before bit 0 alone, or a value of 3 would end up as "WB".
    if ((policy & 0x03) == 0x03)
        text += "AWB";
    else if (policy & 0x01)
        text += "WB";
    else
        text += "WT";
    return text;
}

std::string FirmwareVdData::formatSize(uint64_t blocks, uint16_t blockSize, uint8_t units)
{
    // Tested before any arithmetic, since the marker is not a unit that formatSizeKiB could be
    // given.
    if (units == CtrlDataLink::kSizeUnitsUnread)
        return "Unknown";
    // Two 512-byte blocks make one KiB, so an odd last block is dropped; blocks of 4096 bytes
    // count as 4 KiB each.
    uint64_t kib = blockSize == 512 ? blocks / 2 : blocks * (blockSize / 1024u);
    char text[32] = {};
    formatSizeKiB(kib, text, units);
    return text;
}

// The text is written only when level and span depth could both be read; on a failed read it keeps
// the caller's content. A level outside the list still returns 0, with an empty text.
int FirmwareVdData::formatRaidLevel(std::string& text)
{
    uint8_t level = 0, depth = 0;
    int status = getPrimaryRaidLevel(&level);
    if (status == 0)
        status = getSpanDepth(&depth);
    if (status != 0)
        return status;
    // A depth of 0 counts as unspanned just like 1, so level 5 gives "5" at depth 1 and "50" at
    // depth 3.
    bool spanned = depth >= 2;
    switch (level) {
    case 0: text = spanned ? "00" : "0"; break;
    // Level 1 over two or more spans is how the firmware keeps a RAID 10.
    case 1: text = spanned ? "10" : "1"; break;
    case 5: text = spanned ? "50" : "5"; break;
    case 6: text = spanned ? "60" : "6"; break;
    // This level gives "10" whatever the span depth, unlike the cases above.
    case 17: text = "10"; break;
    default: text.clear(); break;
    }
    return 0;
}

// Remembers the last lookup, so repeated questions about one target skip the walk in findDgIndex.
// The held answer counts only for the same target and while the layout generation stays the same.
// dgIndex is written on success only.
int FirmwareVdData::getDgIndex(uint16_t targetId, uint8_t* dgIndex)
{
    uint64_t layout = 0;
    // The link is asked for its generation only once the target matches. If it has none to give,
    // the held answer is passed over and the walk is done again.
    if (dgHeld_ && dgTarget_ == targetId && configDataLink().layoutGeneration(getController(), layout) &&
        layout == dgLayout_) {
        // Failures are held too: a target found in no group returns its old status without a new
        // walk until the layout changes.
        if (dgStatus_ == 0)
            *dgIndex = dgIndex_;
        return dgStatus_;
    }
    // The walk writes to a local, so the caller's value stays untouched on failure and the held
    // fields get a defined index of 0.
    uint8_t found = 0;
    int status = findDgIndex(targetId, &found);
    if (status == 0)
        *dgIndex = found;
    // The generation after the walk: finding the lists may have made them.
    dgHeld_ = configDataLink().layoutGeneration(getController(), layout);
    // These fields are filled even without a generation; dgHeld_ is then false and keeps them from
    // being used.
    dgTarget_ = targetId;
    dgStatus_ = status;
    dgIndex_ = found;
    dgLayout_ = layout;
    return status;
}

// Walks groups, arrays and virtual drives until the target id matches. The index handed back is
// the group's position in the list, not a number read from the group, so it depends on the list
// order.
int FirmwareVdData::findDgIndex(uint16_t targetId, uint8_t* dgIndex)
{
    Controller* controller = getController();
    if (!configDataLink().available(controller))
        return -1;
    ArrayList<DiskGroup*>* groups = configDataLink().getDgList(controller);
    if (!groups)
        return -1;
    debugLog(3, "VdDataKf::getDgIndex dgList count:%d", groups->getCount());
    for (unsigned short g = 0; g < groups->getCount(); ++g) {
        debugLog(3, "VdDataKf::getDgIndex dgIndex:%d", g);
        ArrayList<Array*>* arrays = nullptr;
        // A group whose arrays cannot be had is skipped, not treated as an error, so the target
        // can still be found in a later group. Arrays without a drive list are handled the same
        // way.
        if (groups->get(g)->getArrayList(&arrays) != 0 || !arrays)
            continue;
        debugLog(3, "VdDataKf::getDgIndex arrayList count:%d", arrays->getCount());
        for (unsigned short a = 0; a < arrays->getCount(); ++a) {
            ArrayList<VirtualDisk*>* vds = nullptr;
            if (arrays->get(a)->getVdList(&vds) != 0 || !vds)
                continue;
            debugLog(3, "VdDataKf::getDgIndex VD count:%d", vds->getCount());
            for (unsigned short v = 0; v < vds->getCount(); ++v) {
                // Drives identified by another kind of id carry no target id to compare, so the
                // cast gives null and they are passed over.
                VdId* id = dynamic_cast<VdId*>(vds->get(v)->getId());
                if (!id)
                    continue;
                debugLog(3, "VdDataKf::getDgIndex targetId:%d vdIdPtr->getTargetId():%d", targetId, id->getTargetId());
                if (id->getTargetId() == targetId) {
                    *dgIndex = static_cast<uint8_t>(g);
                    // The first match ends all three loops; a spanned drive listed under several
                    // arrays is thus found at the first of them.
                    return 0;
                }
            }
        }
    }
    // Not found returns the same -1 as a missing configuration, so callers cannot tell the two
    // apart by status.
    return -1;
}

// Returns 0 with the row untouched when there is no configuration manager, so success does not
// promise a filled row. With one, each column falls back to its own placeholder, and the returned
// status is that of the property read alone.
int FirmwareVdData::getVdInfo(json::Object& row)
{
    FirmwareVdId* id = vdId();
    if (!id) {
        debugLog(1, "VdDataKfi::getVdInfo vdIdKfiPtr_ is NULL. Exiting");
        return -1;
    }
    Controller* controller = getController();
    const uint16_t target = id->getTargetId();
    uint8_t units = sizeUnits(controller);
    if (!configDataLink().available(controller))
        return 0;
    // A virtual drive whose property records cannot be read keeps its row:
    // what they give (the default cache policy, the name) is unknown, the
    // rest comes from the configuration; the caller fails with the status.
    const int propsRead = loadLdProperties();

    debugLog(3, "VdDataKf::getVdInfo - Calling getDgIndex");
    char text[32];
    uint8_t dg = 0;
    // Without a group the target is still shown: target 5 gives "0/5" in group 0 and "-/5" when no
    // group is found.
    if (getDgIndex(target, &dg) == 0)
        std::snprintf(text, sizeof text, "%d/%d", dg, target);
    else
        std::snprintf(text, sizeof text, "-/%d", target);
    row["DG/VD"] = json::String(text);
    std::string level;
    row["TYPE"] = json::String(formatRaidLevel(level) == 0 ? "RAID" + level : std::string("-"));
    // One variable serves state and access in turn; it is read only after the call that fills it
    // has returned 0.
    uint8_t value = 0;
    row["State"] = json::String(getState(&value) == 0 ? stateText(value, false) : std::string("-"));
    row["Access"] = json::String(getAccessPolicy(&value) == 0 ? accessText(value, false) : std::string("-"));
    row["CurrentCache"] = json::String(params_ ? formatCachePolicy(params_[39]) : std::string("-"));
    // The flag at index 28 of populated_ tells whether the property byte at the same index holds a
    // value; without it the column shows "-".
    row["DefaultCache"] =
        json::String(props_ && populated_ && populated_[28] ? formatCachePolicy(props_[28]) : std::string("-"));
    // The configuration entry holds the block count as 64 bits at offset 16 and the block size as
    // 16 bits at offset 14.
    row["Size"] = json::String(entry_ ? formatSize(fw::u64(entry_, 16), fw::u16(entry_, 14), units) : std::string("-"));
    const char* name = nullptr;
    bool populated = false, changeable = false;
    std::string cleaned;
    // Two placeholders are kept apart here: "Unknown" when the records could not be read, "-" when
    // they were read but give no name.
    if (propsRead != 0)
        cleaned = "Unknown";
    else if (getName(&name, &populated, &changeable) == 0 && populated && name)
        ResultReporter::handleUT8CharArray(name, 16, cleaned, ResultReporter::CHARS_ABOVE_BLANK);
    else
        cleaned = "-";
    row["Name"] = json::String(cleaned);
    // Replaces the value stored above, which cannot tell an unread record from an unpopulated one.
    if (propsRead != 0)
        row["DefaultCache"] = json::String("Unknown");
    return propsRead;
}

// Works on the same accessors as getVdInfo but reads no property records, so the row has no
// default cache and no name. The foreign flag passed to stateText and accessText selects their
// milder fallbacks.
int FirmwareVdData::getForeignVdInfo(json::Object& row)
{
    debugLog(3, "VdDataKfi::getForeignVdInfo Entering");
    FirmwareVdId* id = vdId();
    if (!id) {
        debugLog(1, "VdDataKfi::getForeignVdInfo vdIdKfiPtr_ is NULL. Exiting");
        return -1;
    }
    Controller* controller = getController();
    const uint16_t target = id->getTargetId();
    uint8_t units = sizeUnits(controller);
    char text[32];
    uint8_t dg = 0;
    if (getDgIndex(target, &dg) == 0)
        std::snprintf(text, sizeof text, "%d/%d", dg, target);
    else
        std::snprintf(text, sizeof text, "-/%d", target);
    row["DG/VD"] = json::String(text);
    std::string level;
    row["TYPE"] = json::String(formatRaidLevel(level) == 0 ? "RAID" + level : std::string("Unknown"));
    // The first two columns are already set at this point, so a caller that gets -1 may hold a
    // partly filled row.
    if (!configDataLink().available(controller))
        return -1;
    uint8_t value = 0;
    row["State"] = json::String(getState(&value) == 0 ? stateText(value, true) : std::string("-"));
    row["Access"] = json::String(getAccessPolicy(&value) == 0 ? accessText(value, true) : std::string("-"));
    row["CurrentCache"] = json::String(getCurrentWritePolicy(&value) == 0 ? formatCachePolicy(value) : std::string("-"));
    row["Size"] = json::String(entry_ ? formatSize(fw::u64(entry_, 16), fw::u16(entry_, 14), units) : std::string("-"));
    return 0;
}

// Matches the drive's LU references against its physical drives by persistent id and lets each
// matching drive build its row. Rows are added only when at least one member drive reports
// multiple LUNs; otherwise the array stays as it came.
int FirmwareVdData::getVDLunInfo(json::Array& rows)
{
    debugLog(3, "VdDataKfi::getVDLunInfo Entering");
    int status = getKvLdInfo();
    if (status != 0)
        return status;
    if (!ldInfoHeld_)
        return -1;
    FirmwareVdId* id = vdId();
    if (!id) {
        debugLog(1, "VdDataKfi::getVDLunInfo vdIdKfiPtr_ is NULL. Exiting");
        return -1;
    }
    std::vector<KV8_PD_AU_REF> refs;
    const fw::ReplyArrayView view(luRefs_, sizeof(KV8_PD_AU_REF));
    for (size_t i = 0; i < view.count(); ++i) {
        KV8_PD_AU_REF ref;
        // Copied bytewise because a position in the reply need not be aligned for the structure.
        // The copies also keep the loop below independent of the reply buffer.
        std::memcpy(&ref, view.at(i), sizeof ref);
        refs.push_back(ref);
    }
    ArrayList<PhysicalDevice*> drives(4);
    status = vdDataLink().getPdListInLD(getController(), &drives, id->getTargetId());
    if (status != 0)
        return status;
    debugLog(1, "VdDataKfi::getVDLunInfo pdInLdCount:%d", drives.getCount());

    bool multiLun = false;
    int last = 0;
    // Stops at the first drive that is flagged; a drive whose query fails counts as not flagged.
    for (unsigned short i = 0; i < drives.getCount() && !multiLun; ++i) {
        PhysicalDevice* pd = drives.get(i);
        if (!pd)
            continue;
        bool flag = false;
        last = pd->isMultiLun(&flag);
        multiLun = last == 0 && flag;
    }
    debugLog(1, "VdDataKfi::getVDLunInfo vdHasMultiLunDrives:%d", multiLun ? 1 : 0);
    if (multiLun) {
        // The references form the outer loop, so rows follow their order and not the order of the
        // drive list.
        for (const KV8_PD_AU_REF& ref : refs) {
            for (unsigned short i = 0; i < drives.getCount(); ++i) {
                PhysicalDevice* pd = drives.get(i);
                if (!pd)
                    continue;
                json::Object row;
                uint16_t device = 0xFFFF;
                last = pd->getDeviceId(&device);
                // Status 8 is accepted as an answer, so the id is compared with the reference as
                // after a 0.
                if (last == 8)
                    last = 0;
                if (last != 0 || device != ref.persistentId)
                    continue;
                uint16_t state = 0;
                last = pd->getFwState(&state);
                if (last != 0)
                    continue;
                last = pd->getSpecificLunInfo(ref, state, row);
                // A drive may succeed and still have nothing to show, so an empty row is left out.
                if (last == 0 && !row.empty())
                    rows.pushBack(row);
            }
        }
    }
    debugLog(3, "VdDataKfi::getVDLunInfo Exiting retCode:%d", last);
    return last;
}

// Extrapolates linearly from the time used so far. Progress 13107 is 20 percent; after 60 seconds
// that gives 60 / 20 * 80 = 240 seconds, shown as "4 Minutes".
std::string FirmwareVdData::estimatedTimeLeft(uint16_t progress, uint32_t elapsedSeconds)
{
    // Zero would divide by zero below, and 0xFFFF means complete, with nothing left to estimate.
    if (progress == 0xFFFF || progress == 0)
        return "-";
    float p = 100.0f * static_cast<float>(progress) / 65535.0f;
    float t = static_cast<float>(elapsedSeconds) / p * (100.0f - p);
    // An estimate beyond a signed 32-bit count of seconds is not shown.
    if (!(t >= 0.0f) || t >= 2147483648.0f)
        return "-";
    return timeLeftText(static_cast<int32_t>(static_cast<uint64_t>(t)));
}

// Each step drops the remainder of the smaller unit, so 119 seconds read "1 Minutes". 90061
// seconds are 1501 minutes, shown as "1 Days 1 Hours 1 Minutes".
std::string FirmwareVdData::timeLeftText(int32_t seconds)
{
    char text[64];
    if (seconds <= 59) {
        std::snprintf(text, sizeof text, "%d Seconds", seconds);
    } else {
        int32_t m = seconds / 60;
        if (m <= 59)
            std::snprintf(text, sizeof text, "%d Minutes", m);
        else if (m <= 1439)
            std::snprintf(text, sizeof text, "%d Hours %d Minutes", m / 60, m % 60);
        else
            std::snprintf(text, sizeof text, "%d Days %d Hours %d Minutes", m / 1440, (m % 1440) / 60,
                          (m % 1440) % 60);
    }
    return text;
}

// No configuration manager, no progress element and operation code 0 all return 0 with the row
// untouched, so the caller has to look at the row to learn whether an operation runs. Unlike in
// getVdInfo, an unknown group is an error here.
int FirmwareVdData::getVdProgInfo(json::Object& row)
{
    debugLog(3, "VdDataKfi::getVdProgInfo Entering");
    FirmwareVdId* id = vdId();
    if (!id) {
        debugLog(1, "VdDataKfi::getVdProgInfo vdIdKfiPtr_ is NULL. Exiting");
        return -1;
    }
    const uint16_t target = id->getTargetId();
    if (!configDataLink().available(getController()))
        return 0;
    int status = loadLdProperties();
    debugLog(1, "VdDataKfi::getVdProgInfo - getKvLdProperties retCode=%d", status & 0xFF);
    if (status != 0)
        return status;
    uint8_t dg = 0;
    status = getDgIndex(target, &dg);
    if (status != 0)
        return status;
    char text[50];
    std::snprintf(text, sizeof text, "%d/%d", dg, target);
    // Copied out because the same buffer is used again for the percentage.
    std::string dgVd = text;

    debugLog(4, "VdDataKf::getVdProgInfo - Getting LD progress");
    uint8_t* element = nullptr;
    status = getProgress(&element);
    debugLog(4, "VdDataKf::getVdProgInfo - Getting LD progress - retCode:%d", status);
    if (status != 0)
        return status;
    if (!element)
        return 0;
    // Byte 12 is the operation code. The 64-bit word at offset 16 holds the validity in bits 0 and
    // 1, the suspended flag in bit 2, the progress in bits 16 to 31 and the elapsed seconds in the
    // upper half.
    uint8_t code = element[12];
    uint64_t word = fw::u64(element, 16);
    uint8_t valid = word & 0x03;
    bool suspended = (word & 0x04) != 0;
    uint16_t progress = static_cast<uint16_t>(word >> 16);
    uint32_t elapsed = static_cast<uint32_t>(word >> 32);
    debugLog(4, "VdDataKf::getVdProgInfo - operation:%d valid:%d suspended:%d progress:%d elapsed:%u", code, valid,
             suspended ? 1 : 0, progress, elapsed);
    if (code == 0)
        return 0;
    static const char* const kOperations[] = {"", "Consistency Check", "Background Initialization",
                                              "Initialization", "OCE", "Erase"};
    row[thirdEditionMode ? "DG/LD" : "DG/VD"] = json::String(dgVd);
    row["Operation"] = json::String(code <= 5 ? kOperations[code] : "None");
    // Bit 0 vouches for the progress and bit 1 for the elapsed time, so the percentage needs 1 or
    // 3 while the time left needs 3.
    if (valid == 1 || valid == 3) {
        // Progress is a share of 65535 and is rounded down: 32768 gives 50, and 100 appears only
        // at the full 65535.
        std::snprintf(text, sizeof text, "%d", static_cast<int>(progress * 100u / 65535u));
        row["Progress%"] = json::String(text);
    } else {
        row["Progress%"] = json::String("-");
    }
    row["Status"] = json::String(suspended ? "Suspended" : "In progress");
    row["Estimated Time Left"] = json::String(valid == 3 ? estimatedTimeLeft(progress, elapsed) : std::string("-"));
    return 0;
}

// Decodes the same element layout as getVdProgInfo into a single text. The element must not be
// null; it is read without a test.
std::string FirmwareVdData::backgroundOperationText(const uint8_t* element)
{
    uint8_t code = element[12];
    uint64_t word = fw::u64(element, 16);
    uint8_t valid = word & 0x03;
    bool suspended = (word & 0x04) != 0;
    int percent = static_cast<int>(static_cast<uint16_t>(word >> 16) * 100u / 65535u);
    static const char* const kNames[] = {"", "Consistency Check", "Background Initialization", "Initialization",
                                         "Online Capacity Expansion", "Erase"};
    if (code == 0)
        return "None";
    // Keeps the table index in range; getVdProgInfo shows "None" for such codes instead.
    if (code > 5)
        return "Unknown";
    char text[96];
    // With a valid progress of half, code 5 gives "Erase (50%)" or, suspended, "Erase (Suspended)
    // (50%)". Without one, a running operation reads "Erase (Active)".
    bool withPercent = valid == 1 || valid == 3;
    if (suspended)
        withPercent ? std::snprintf(text, sizeof text, "%s (Suspended) (%d%%)", kNames[code], percent)
                    : std::snprintf(text, sizeof text, "%s (Suspended)", kNames[code]);
    else
        withPercent ? std::snprintf(text, sizeof text, "%s (%d%%)", kNames[code], percent)
                    : std::snprintf(text, sizeof text, "%s (Active)", kNames[code]);
    return text;
}
