// "/cx/ex/sx show rebuild|clear|replacedrive|erase|patrolread|reconfig",
// "show security keyid", "show poh [ignoreselftest]" and the views that read
// the drives' own pages ("show phyerrorcounters", "show smart",
// "show smartinformation"): one pass over the addressed drives.
#include "cmdline/TokenIds.h"
#include "commands/drive/DriveProcessor.h"
#include "commands/drive/DriveViews.h"
#include "datamgr/CtrlDataManager.h"
#include "facade/VantorumFacade.h"
#include "model/PhysicalDevice.h"
#include "output/ConsoleSink.h"
#include "output/DebugLog.h"
#include "output/Output.h"
#include "output/ResultCatalogue.h"

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

// Collects one kind of status per command, for each addressed drive, and puts it in the response
// next to a table of per-drive results. After the selection, run names the operation from the
// options, reads each drive's progress and hands the drive to a single view, with the progress
// view as the default. Views implemented elsewhere write back through the DriveViewSink interface,
// which the command class implements itself. What they gather across drives (SMART data, the wish
// for a legend, a failure code) stays in members and is used only after the last drive.
constexpr int kFormatText = 2;
constexpr int kMsgEraseStatus = 0x401D;
constexpr int kMsgRebuildStatus = 0x51AA;
constexpr int kMsgReplaceStatus = 0x51AB;
constexpr int kMsgClearStatus = 0x51AC;
constexpr int kMsgPatrolReadStatus = 0x51A3;
constexpr int kMsgPhyCounters = 0x51A5;
constexpr int kMsgSmart = 0x51A7;
constexpr int kMsgSmartInformation = 0x51B6;
constexpr int kMsgReconfigStatus = 0x51AF;
constexpr int kMsgPowerOnHours = 0x519A;
constexpr int kMsgNoPatrolRead = 0x5054;
constexpr int kMsgNoSecurity = 0x101D;
// formProgressData reads up to byte 43 of an element (a record at 36 with a 32-bit value at its
// offset 4), so an element has to be at least 44 bytes long.
constexpr size_t kProgressElementMin = sizeof(KV8_PD_PROGRESS);

// Both readers put the value together byte by byte, so neither the alignment of the reply nor the
// host's byte order matters.
uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
// The top byte is widened to unsigned before the shift, since a value of 0x80 or more would
// otherwise be shifted into the sign bit of an int.
uint32_t le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }

// Seconds left, in single precision as the estimate has always been made:
// truncated to 64 bits, of which the low 32 are kept as a signed value.
int32_t secondsLeft(uint16_t progress, uint32_t elapsed)
{
    const float p = 100.0f * static_cast<float>(progress) / 65535.0f;
    // Has to come before the division below, as p is 0 in this case.
    if (progress == 0)
        return 0;
    // Scales the time used so far by the share still to do: progress 13107 is 20 percent, so 600
    // seconds elapsed give 600 / 20 * 80 = 2400 seconds left.
    const float left = static_cast<float>(elapsed) / p * (100.0f - p);
    // Converting a float beyond the 64-bit range is undefined, so the value is capped just below
    // 2^63.
    const int64_t whole = left >= 9.2e18f ? INT64_MAX : static_cast<int64_t>(left);
    // Going through unsigned types keeps exactly the low 32 bits: 3000000000 comes out as
    // -1294967296.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(whole)));
}

std::string timeLeftText(int32_t seconds)
{
    char text[80];
    // A negative number takes this branch too and is printed as it stands.
    if (seconds <= 59) {
        std::snprintf(text, sizeof text, "%d Seconds", seconds);
        return text;
    }
    // Rounds down to whole minutes and picks the units by size: 2400 seconds is "40 Minutes", 3600
    // is "1 Hours 0 Minutes" and 90061 (1501 minutes) is "1 Days 1 Hours 1 Minutes".
    const int32_t m = seconds / 60;
    if (m <= 59)
        std::snprintf(text, sizeof text, "%d Minutes", m);
    else if (m <= 1439)
        std::snprintf(text, sizeof text, "%d Hours %d Minutes", m / 60, m % 60);
    else
        std::snprintf(text, sizeof text, "%d Days %d Hours %d Minutes", m / 1440, (m % 1440) / 60, (m % 1440) % 60);
    return text;
}

// The members every progress row starts with, the unit's "LUN/NSID" ("-"
// on a drive's own row) included.
json::Object progressRowStart(const DriveLocation& where, const std::string& lunText)
{
    json::Object row;
    row["EID:Slt"] = json::String(where.key);
    row["PID"] = json::Number(where.deviceId);
    row["LUN/NSID"] = json::String(lunText);
    return row;
}

// The sink is a private base, so only the class itself can hand itself out as one, as run does
// when it builds a DriveView.
class DriveStatusShowCp : public DriveProcessor<DriveStatusShowCp>, private DriveViewSink {
public:
    static constexpr const char* kLogName = "ShowDrvOpStatus";
    static constexpr unsigned short kCpIds[] = {TOKEN_CPID_SHOW_DRV_OPER_STAT};
    static constexpr unsigned short kTypes[] = {CTRL_TYPE_RAID, CTRL_TYPE_HBA};

protected:
    int run(CpController* controller, CmdObject* cmd) override;

private:
    void formProgressData(KeyValueFinder& options, int type, const DriveLocation& where, const uint8_t* element);
    bool keyIdView(CpController* controller, PhysicalDevice* drive, const DriveLocation& where, json::Object& row,
                   int* rc);
    void powerOnHoursView(PhysicalDevice* drive, const DriveLocation& where, json::Object& row, bool ignoreSelfTest);
    void progressView(KeyValueFinder& options, const DriveLocation& where, fw::Answer reply, int status);

    // ---- DriveViewSink ----
    void row(const DriveLocation& where, const std::string& message, const std::string& errorType,
             int status) override
    {
        addDriveResultRow(where.key, where.deviceId, message, errorType, status);
    }
    // Also records the failure for the command's exit result, as the low byte of the status: -1
    // becomes 255. With several failing drives the last one recorded stands. The fallback text is
    // used only when the lookup finds no message.
    void failedRow(const DriveLocation& where, int status, const std::string& fallback = std::string()) override
    {
        viewResult_ = static_cast<uint8_t>(status & 0xFF);
        std::string message;
        getFWErrorMsg(status, message, *m_errorType);
        if (message.empty())
            message = fallback;
        const std::string type = *m_errorType;
        addDriveResultRow(where.key, where.deviceId, message, type, status);
    }
    // Differs from failedRow in leaving viewResult_ untouched and in showing "-" for an empty
    // message or type.
    void lastResponseRow(const DriveLocation& where, int status) override
    {
        std::string message;
        getFWErrorMsg(status, message, *m_errorType);
        const std::string type = *m_errorType;
        addDriveResultRow(where.key, where.deviceId, message.empty() ? "-" : message, type.empty() ? "-" : type,
                          status);
    }
    void setResult(uint8_t result) override { viewResult_ = result; }
    void setOperationName(const std::string& name) override { *m_operationName = name; }
    json::Array& responseArray() override { return *m_responseArray; }
    json::Object& responseData() override { return *m_responseObject; }
    // Views append here during the loop; run copies the array into the response once, after the
    // last drive.
    json::Array& smartData() override { return smartData_; }
    void wantPhyLegend() override { legend_ = true; }
    // Lets a view finish the whole command; run then returns the code it gets back through rc.
    int endCommand(int rc, const std::string& description) override { return handleOutput(rc, description); }

    // Never reset, so one request is enough, and the legend is written once however many drives
    // asked for it.
    bool legend_ = false;
    json::Array smartData_;
    // The view's result when a drive's read failed (the low byte of its
    // status, or the device-read status); 0 while none did.
    uint8_t viewResult_ = 0;
};

// Adds one row from one progress element. Type 0 describes the drive as a whole and type 1 a
// single unit; the type chooses both the record inside the element and whether the unit column is
// filled.
void DriveStatusShowCp::formProgressData(KeyValueFinder& options, int type, const DriveLocation& where,
                                       const uint8_t* element)
{
    debugLog(3, "ShowDrvOpStatus::formProgressData Entering type:%d", type);
    // Says which operation the element is about. If it is not one the options ask for, the row
    // reads "Not in progress", even while another operation runs.
    const uint8_t code = element[24];
    const uint32_t nsid = le32(element + 12);
    // The top two bits choose the LUN form: 0 takes byte 17 alone, 1 adds the low six bits of byte
    // 16 as the high part. Bytes 0x41 0x05 give 1 * 256 + 5 = 261. The other two forms leave the
    // LUN out.
    const uint8_t method = element[16] >> 6;
    bool hasLun = true;
    long long lun = 0;
    if (method == 0)
        lun = element[17];
    else if (method == 1)
        lun = (element[16] & 0x3F) * 256 + element[17];
    else
        hasLun = false;
    // Stays empty when there is neither a LUN nor a namespace id; otherwise the absent half is a
    // dash, as in "5/1", "5/-" or "-/1".
    char lunText[64] = "";
    if (hasLun && nsid != 0)
        std::snprintf(lunText, sizeof lunText, "%lld/%d", lun, static_cast<int>(nsid));
    else if (hasLun)
        std::snprintf(lunText, sizeof lunText, "%lld/-", lun);
    else if (nsid != 0)
        std::snprintf(lunText, sizeof lunText, "-/%d", static_cast<int>(nsid));

    // An element holds two records of the same layout: the unit's at byte 28 and the drive's at
    // byte 36.
    const uint8_t* record = element + (type == 1 ? 28 : 36);
    const uint8_t state = record[0] & 0x03;
    const bool suspended = record[0] & 0x04;
    const uint16_t progress = le16(record + 2);
    const uint32_t elapsed = le32(record + 4);

    // The drive's own row has no unit; it still carries the column, so that
    // every row of the table has the same members.
    json::Object out = progressRowStart(where, type == 1 ? lunText : "-");
    // Each option stands for one operation code except erase, which accepts both 5 and 6.
    const bool match = (options.countKey(TOKEN_REBUILD) > 0 && code == 1) ||
                       (options.countKey(TOKEN_REPLACE_DRIVE) > 0 && code == 4) ||
                       (options.countKey(TOKEN_CLEAR) > 0 && code == 3) ||
                       (options.countKey(TOKEN_ERASE) > 0 && (code == 5 || code == 6)) ||
                       (options.countKey(TOKEN_PATROLREAD) > 0 && code == 2) ||
                       (options.countKey(TOKEN_RECONFIG) > 0 && code == 7);
    if (!match) {
        out["Progress%"] = json::String("-");
        out["Status"] = json::String("Not in progress");
        out["Estimated Time Left"] = json::String("-");
    } else {
        // Integer division rounds down, so 65534 shows 99 and only the full 65535 shows 100.
        // States other than 1 and 3 show no percentage.
        if (state == 1 || state == 3)
            out["Progress%"] = json::Number(progress * 100 / 65535);
        else
            out["Progress%"] = json::String("-");
        // Full progress counts as completed whatever the state and the suspended bit say.
        if (progress == 0xFFFF) {
            out["Status"] = json::String("Completed");
            out["Estimated Time Left"] = json::String("-");
        } else {
            out["Status"] = json::String(suspended ? "Suspended" : "In Progress");
            // Only state 3 gives an estimate; a suspended operation in that state keeps its
            // estimate.
            out["Estimated Time Left"] =
                json::String(state == 3 ? timeLeftText(secondsLeft(progress, elapsed)) : std::string("-"));
        }
    }
    m_responseArray->pushBack(out);
}

void DriveStatusShowCp::progressView(KeyValueFinder& options, const DriveLocation& where, fw::Answer reply,
                                   int status)
{
    // No result row is added here, because run has already called failedRow for this status; a
    // second one would list the drive twice.
    if (status != 0) {
        // The progress could not be read: the drive keeps its row, with
        // what the read would give unknown.
        json::Object out = progressRowStart(where, "-");
        out["Progress%"] = json::String("Unknown");
        out["Status"] = json::String("Unknown");
        out["Estimated Time Left"] = json::String("Unknown");
        m_responseArray->pushBack(out);
        return;
    }
    addDriveResultRow(where.key, where.deviceId, "-", "-", status);
    // The list fits its records (its read fails otherwise): the drive's own
    // element first, then, with more than one, one per unit.
    const fw::ReplyArrayView elements(reply, kProgressElementMin);
    const size_t count = elements.count();
    debugLog(3, "ShDrOpCp::process - pdAuProgressElements:%d", static_cast<int>(elements.available()));
    // An empty list is not a failure: the drive still gets a progress row, so that it does not
    // drop out of the table.
    if (count == 0) {
        json::Object out = progressRowStart(where, "-");
        out["Progress%"] = json::String("-");
        out["Status"] = json::String("Not in progress");
        out["Estimated Time Left"] = json::String("-");
        m_responseArray->pushBack(out);
        return;
    }
    debugLog(3, "ShDrOpCp::process - lunCount:%d", static_cast<int>(count));
    formProgressData(options, 0, where, elements.at(0));
    // The first element is used twice, once for the drive's record and once for its unit's, so
    // three elements give four rows. With a single element the drive's row stands alone.
    if (count > 1)
        for (size_t i = 0; i < count; ++i)
            formProgressData(options, 1, where, elements.at(i));
}

// Returns true only when the whole command has ended, with its code in rc. A key id that cannot be
// read costs just this drive: it gets a failure row and the loop goes on.
bool DriveStatusShowCp::keyIdView(CpController* controller, PhysicalDevice* drive, const DriveLocation& where,
                                json::Object& row, int* rc)
{
    debugLog(4, "ShwDrvCp::process - Getting keyId details");
    CtrlDataManager* ctrl = ctrlData(controller);
    uint8_t enabled = 0;
    // Security is a setting of the controller, so the first drive to get here ends the command for
    // all of them.
    if (ctrl == nullptr || ctrl->isSecurityEnabled(&enabled) != 0 || !enabled) {
        *rc = handleOutput(-1, catalogueMessage(kMsgNoSecurity));
        return true;
    }
    std::string keyId;
    fw::Answer list;
    const int status = drive->getKeyId(keyId, &list);
    debugLog(4, "ShwDrvCp::process - Getting keyId details - retCode:%d", status);
    if (status != 0) {
        failedRow(where, status);
        return false;
    }
    row["Key-ID"] = json::String(keyId);
    m_responseArray->pushBack(row);
    addDriveResultRow(where.key, where.deviceId, "-", "-", 0);
    return false;
}

void DriveStatusShowCp::powerOnHoursView(PhysicalDevice* drive, const DriveLocation& where, json::Object& row,
                                       bool ignoreSelfTest)
{
    debugLog(4, "Processing details of the drive %s for TOKEN_POH", where.key.c_str());
    uint64_t hours = 0;
    std::string message;
    // Printed ahead of the call, as the self test may take a while, and only in text format, so
    // that other formats do not get loose text mixed into their output.
    if (!ignoreSelfTest && getOutputFormat() == kFormatText)
        ConsoleSink::getInstance()->print("Starting Self Test on drive and retrieving POH. Please wait...\n\n", false);
    const int status = drive->getPDPowerOnHours(&hours, message, ignoreSelfTest);
    *m_operationName = catalogueMessage(kMsgPowerOnHours);
    if (status == 0) {
        row["POH"] = json::UnsignedNumber(hours);
        m_responseArray->pushBack(row);
        addDriveResultRow(where.key, where.deviceId, "-", "-", 0);
        return;
    }
    // Recorded here because this view adds its own rows and does not go through failedRow.
    viewResult_ = static_cast<uint8_t>(status & 0xFF);
    std::string fwMessage;
    getFWErrorMsg(status, fwMessage, *m_errorType);
    // The firmware's message comes first; only when there is none does the text from the read
    // itself serve, with the error type worked out by rowErrorType.
    if (!fwMessage.empty()) {
        const std::string type = *m_errorType;
        addDriveResultRow(where.key, where.deviceId, fwMessage, type, status);
    } else {
        addDriveResultRow(where.key, where.deviceId, message, rowErrorType(status, *m_errorType), status);
    }
}

int DriveStatusShowCp::run(CpController* controller, CmdObject* cmd)
{
    *m_operationName = "Show Drive Information";
    KeyValueFinder options(cmd->getKeyValueList());
    // The progress views and the raw SMART data show a drive whose
    // information cannot be read too (what they could not read is unknown);
    // the other views need that information and say so in a failure row.
    const bool showsUnread = options.countKey(TOKEN_PHY_ERROR_COUNTERS) == 0 && options.countKey(TOKEN_KEYID) == 0 &&
                             options.countKey(TOKEN_POH) == 0 && options.countKey(TOKEN_SMART_INFORMATION) == 0;
    DriveSelection selection;
    if (showsUnread)
        selectDrivesToShow(controller, cmd, selection, 0);
    else
        selectDrives(controller, cmd, selection, 0, false);
    if (selection.empty()) {
        debugLog(4, "ShowDriveOpStatus::process - No drives found.");
        return reportNoDrives(selection, "PhysicalDrive", -1);
    }
    takeMisses(selection);
    debugLog(3, "ShowDriveOpStatus::process - Drive list count:%d", selection.drives.getCount());

    // Erase is not in the table below, so its name is set first and gives way to a table entry
    // when such an option is present as well.
    if (options.countKey(TOKEN_ERASE) > 0)
        *m_operationName = catalogueMessage(kMsgEraseStatus);
    // The order is the precedence: the first entry whose option was given names the operation and
    // ends the search.
    const struct {
        unsigned short token;
        int message;
    } names[] = {
        {TOKEN_REBUILD, kMsgRebuildStatus},         {TOKEN_REPLACE_DRIVE, kMsgReplaceStatus},
        {TOKEN_CLEAR, kMsgClearStatus},             {TOKEN_PATROLREAD, kMsgPatrolReadStatus},
        {TOKEN_PHY_ERROR_COUNTERS, kMsgPhyCounters}, {TOKEN_SMART, kMsgSmart},
        {TOKEN_SMART_INFORMATION, kMsgSmartInformation}, {TOKEN_RECONFIG, kMsgReconfigStatus},
    };
    for (const auto& n : names) {
        if (options.countKey(n.token) == 0)
            continue;
        // Asked once, before the loop over the drives, so an unsupported controller gives one
        // message and no rows per drive.
        if (n.token == TOKEN_PATROLREAD) {
            CtrlDataManager* ctrl = ctrlData(controller);
            bool supported = false;
            if (ctrl == nullptr || ctrl->isPatrolReadSupported(supported) != 0 || !supported)
                return handleOutput(-1, catalogueMessage(kMsgNoPatrolRead));
        }
        *m_operationName = catalogueMessage(n.message);
        break;
    }

    for (unsigned short i = 0; i < selection.drives.getCount(); ++i) {
        PhysicalDevice* drive = selection.drives.get(i);
        DriveLocation where;
        // The same flag that chose the selection chooses the lookup, so a drive admitted with
        // unreadable information is not then turned away by the stricter lookup.
        if (showsUnread ? !locateListedDrive(drive, where) : !locateDrive(drive, where))
            continue;
        debugLog(4, "ShowDriveOpStatus::process - EnclID:%d SlotNum:%d DrivePID : %d", where.enclId, where.slot,
                 where.deviceId);
        char path[96];
        std::snprintf(path, sizeof path, "/%s/e%d/s%d", getControllerLabel(), where.enclId, where.slot);
        // The start of the row is filled once here; the key id and power-on hours views add their
        // own member and push it.
        json::Object row;
        row["EID:Slt"] = json::String(where.key);
        row["PID"] = json::Number(where.deviceId);

        debugLog(4, "ShowDriveOpStatus::process - Getting drive progress");
        fw::Answer progress;
        // Read for every view, not just the progress ones, so a failure here shows in the rows and
        // in the exit result of the other views too.
        const int progressStatus = drive->getProgress(&progress);
        if (progressStatus != 0)
            failedRow(where, progressStatus);

        // Built anew for each drive and passes this object as the sink, so rows and results from
        // the views end up in this command's members.
        DriveView view{drive, where, path, row, *this};
        // Has a meaning only when a view returns true.
        int rc = 0;
        // The chain runs a single view per drive; when several options are given, the first one
        // tested here wins.
        if (options.countKey(TOKEN_PHY_ERROR_COUNTERS) > 0) {
            if (showPhyErrorCounters(view, &rc))
                return rc;
        } else if (options.countKey(TOKEN_KEYID) > 0) {
            if (keyIdView(controller, drive, where, row, &rc))
                return rc;
        } else if (options.countKey(TOKEN_POH) > 0) {
            powerOnHoursView(drive, where, row, options.countKey(TOKEN_IGNORESELFTEST) > 0);
        } else if (options.countKey(TOKEN_SMART) > 0) {
            if (showSmartRaw(view, &rc))
                return rc;
        } else if (options.countKey(TOKEN_SMART_INFORMATION) > 0) {
            if (showSmartInformation(view, &rc))
                return rc;
        } else {
            // Uses the reply and status read above rather than asking the drive again.
            progressView(options, where, progress, progressStatus);
        }
    }

    // Added only when a view has gathered something, so other commands show no empty section.
    if (!smartData_.empty())
        (*m_responseObject)["Smart Data"] = smartData_;
    if (legend_)
        (*m_responseObject)["Legacy Message"] = json::String(phyCounterLegend());
    // A recorded read failure takes precedence over the result worked out from the rows.
    return handleOutput(viewResult_ != 0 ? viewResult_ : rowsResult(), "");
}

}  // namespace

VT_PROCESSOR(DriveStatusShowCp)
