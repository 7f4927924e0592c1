// "/cx/vx show" (one summary row per virtual drive, with the legend),
// "/cx/vx show all" (the detail document of each) and the progress forms
// "/cx/vx show init|cc|bgi|oce|erase" (one row per virtual drive saying how
// far the requested background operation has got).
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "cmdline/TokenIds.h"
#include "commands/ProcessorBase.h"
#include "commands/vd/VdCommon.h"
#include "commands/vd/VdTargets.h"
#include "datamgr/ConfigDataManager.h"
#include "datamgr/CtrlDataManager.h"
#include "datamgr/VolumeDataManager.h"
#include "model/FirmwareVdData.h"
#include "model/VirtualDisk.h"
#include "output/DebugLog.h"
#include "output/Output.h"
#include "output/ResultCatalogue.h"

namespace {

// Texts with [STR_VD_OBJ] go through catalogueSubstitute wherever they are used. The three handed
// straight to handleOutput (no configuration, no instance, no OCE) contain no bracketed token, so
// a token added to one of those would need that call as well.
const char kMsgNoConfig[] = "Failed to retrieve configuration.";
const char kMsgNoConfigInstance[] = "Failed to get configuration instance.";
const char kMsgNoOce[] = "Online Capacity Expansion is not supported.";
const char kMsgNoVds[] = "No [STR_VD_OBJ]s have been configured.";
const char kMsgInvalidVd[] = "Invalid [STR_VD_OBJ] number";
const char kMsgVdInfoFailed[] = "Failed to get [STR_VD_OBJ] information";
const char kMsgNoProgress[] = "Could not get the progress";
const char kMsgNotInProgress[] = "Not in progress";

// The background operation a progress form asks about: its code, the
// operation type the firmware reports for it, and its name.
struct ProgressForm {
    unsigned short token;
    // Goes only into the debug trace; the match against the firmware's data uses fwType, and the
    // two differ for INIT (0 against 3).
    uint8_t code;
    uint8_t fwType;
    const char* name;
};
// The order matters when a command carries several of these keywords, because run() takes the
// first entry that matches: CC wins over BGI.
const ProgressForm kProgressForms[] = {
    {TOKEN_INIT, 0, 3, "INIT"}, {TOKEN_CC, 1, 1, "CC"},       {TOKEN_BGI, 2, 2, "BGI"},
    {TOKEN_OCE, 4, 4, "OCE"},   {TOKEN_ERASE, 5, 5, "ERASE"},
};

// Output is built in two places: m_detailedRows collects success or failure rows per virtual
// drive, while m_responseObject receives the tables or detail documents themselves. A drive can
// therefore be listed in a table and still have a failure row.
class VdShowCp : public Processor<VdShowCp> {
public:
    static constexpr const char* kLogName = "ShowVdInfoCp";
    static constexpr unsigned short kCpIds[] = {TOKEN_CPID_SHOW_VD_INFO};
    static constexpr unsigned short kTypes[] = {CTRL_TYPE_RAID};

protected:
    int run(CpController* controller, CmdObject* cmd) override;

private:
    void fillVdResultRow(uint16_t vdId, int status, const std::string& message, json::Object& row,
                         const std::string& errorType);
    void showVdOpProgress(uint16_t vdId, const ProgressForm& form, json::Object& row, const uint8_t* entry);
    // The row of a failed query: the firmware's description, else the fallback.
    void failVd(uint16_t vdId, int status, const char* fallback);
};

// Fills the five result columns. With status 0 the message and error type are ignored and the
// three error columns read "-", so callers may pass an empty message on success.
void VdShowCp::fillVdResultRow(uint16_t vdId, int status, const std::string& message, json::Object& row,
                                   const std::string& errorType)
{
    row[vdcmd::vdTerm()] = json::Number(vdId);
    row["Status"] = json::String(status == 0 ? "Success" : "Failed");
    row["ErrType"] = json::String(status != 0 && !errorType.empty() ? errorType : std::string("-"));
    // Both branches are wrapped in UnknownElement because the conditional operator needs one
    // common type for a number and a string.
    row["ErrCd"] = status != 0 ? json::UnknownElement(json::Number(status, 1)) : json::UnknownElement(json::String("-"));
    row["ErrMsg"] = json::String(status != 0 ? message : std::string("-"));
}

// Overwrites m_errorType through getfwerrordescription before the row is built, so the row carries
// the error type belonging to this status rather than one left by an earlier drive.
void VdShowCp::failVd(uint16_t vdId, int status, const char* fallback)
{
    std::string description;
    getfwerrordescription(status, description, *m_errorType);
    if (description.empty())
        description = catalogueSubstitute(fallback);
    json::Object row;
    fillVdResultRow(vdId, status, description, row, *m_errorType);
    m_detailedRows->pushBack(row);
}

// Decodes one progress entry into a table row. Bytes up to index 23 are read without a length
// check, so entry must be non-null and at least 24 bytes long; run() deals with the null case
// itself.
void VdShowCp::showVdOpProgress(uint16_t vdId, const ProgressForm& form, json::Object& row, const uint8_t* entry)
{
    debugLog(3, "ShowVdInfoCp::showVdOpProgress - Entering");
    row[vdcmd::vdTerm()] = json::Number(vdId);
    const uint8_t fwType = entry[12];
    const uint8_t statusBits = entry[16] & 0x03;
    const bool suspended = (entry[16] & 0x04) != 0;
    // Progress is a little-endian fraction of 65535, assembled byte by byte so that neither host
    // byte order nor alignment matters. Bytes 0x00, 0x80 give 32768, about half.
    const uint16_t progress = static_cast<uint16_t>(entry[18] | (entry[19] << 8));
    const uint32_t elapsed = static_cast<uint32_t>(entry[20]) | (static_cast<uint32_t>(entry[21]) << 8) |
                             (static_cast<uint32_t>(entry[22]) << 16) | (static_cast<uint32_t>(entry[23]) << 24);
    debugLog(3,
             "ShowVdInfoCp::showVdOpProgress isSuspended:%d elapsedSecs:%d progVal:%d ldOperationType:%d "
             "userOperation:%d status:%d",
             suspended, elapsed, progress, fwType, form.code, statusBits);
    row["Operation"] = json::String(form.name);
    // The entry names a single operation type. If CC (type 1) was asked for and the entry says 2,
    // the row reads as not in progress even though another operation is reported.
    if (fwType != form.fwType) {
        row["Progress%"] = json::String("-");
        row["Status"] = json::String(catalogueSubstitute(kMsgNotInProgress));
        row["Estimated Time Left"] = json::String("-");
        return;
    }
    if (statusBits == 1 || statusBits == 3) {
        // Multiplying first keeps the precision, and 65535 * 100 still fits in 32 bits. The
        // division rounds down: 32768 gives 50, and 100 appears only at exactly 65535.
        const long percent = static_cast<long>(static_cast<uint32_t>(progress) * 100u / 65535u);
        debugLog(4, "ShowVdInfoCp::showVdOpProgress percentage:%ld", percent);
        row["Progress%"] = json::Number(percent);
    } else {
        row["Progress%"] = json::String("-");
    }
    // Tested before the suspended flag and the time estimate, so a full count reads "Completed"
    // whatever the flag bits say.
    if (progress == 0xFFFF) {
        row["Status"] = json::String("Completed");
        row["Estimated Time Left"] = json::String("-");
        return;
    }
    row["Status"] = json::String(suspended ? "Suspended" : "In Progress");
    // The estimate needs both low bits, whereas the percentage needs only bit 0: a value of 1
    // shows a percentage but no time left. A suspended operation with both bits set still gets an
    // estimate.
    if (statusBits != 3) {
        row["Estimated Time Left"] = json::String("-");
        return;
    }
    // Stays 0 when no progress has been made yet, which avoids dividing by zero below; the row
    // then shows the text for 0 seconds.
    int estimate = 0;
    if (progress != 0) {
        const float x = 100.0f * static_cast<float>(progress) / 65535.0f;
        // Assumes the rest runs at the average rate so far. With 600 seconds elapsed and progress
        // 16384, x is about 25 and left about 1799.96, stored as 1799. With 40000 seconds at
        // progress 1 the result is about 2.6 billion, past the limit tested next.
        const float left = static_cast<float>(elapsed) / x * (100.0f - x);
        // An estimate beyond a signed 32-bit count of seconds is not shown.
        if (!(left >= 0.0f) || left >= 2147483648.0f) {
            row["Estimated Time Left"] = json::String("-");
            return;
        }
        // The range test above has to come first, since converting a float that does not fit in an
        // int is undefined behaviour.
        estimate = static_cast<int>(left);
    }
    debugLog(4, "ShowVdInfoCp::showVdOpProgress estimate:%d", estimate);
    row["Estimated Time Left"] = json::String(FirmwareVdData::timeLeftText(estimate));
}

int VdShowCp::run(CpController* cpController, CmdObject* cmd)
{
    Controller* controller = cpController->getController();
    VolumeDataManager* volumes = VolumeDataManager::getInstance(controller);
    if (volumes == nullptr) {
        debugLog(3, "ShowVdInfoCp::process VolumeDataManager instance failed");
        return handleOutput(-1, kMsgNoConfig);
    }
    ConfigDataManager* config = ConfigDataManager::getInstance(controller);
    if (config == nullptr) {
        debugLog(3, "ShowVdInfoCp::process ConfigDataManager instance failed");
        return handleOutput(-1, kMsgNoConfigInstance);
    }
    // Has to succeed before getVdList() is read below, so that the drives listed come from the
    // refreshed configuration.
    const int refresh = vdcmd::refreshConfig(*this, controller, config, "VirtualDrive", *m_detailedRows, *m_errorType);
    if (refresh != 0) {
        debugLog(3, "ShowVdInfoCp::process updateConfig failed with retCode=%d", refresh);
        return handleOutput(refresh, kMsgNoConfig);
    }
    // May be null without ending the command: only the OCE form needs it, and there a null counts
    // as a failed query.
    CtrlDataManager* ctrl = ctrlData(cpController);
    KeyValueFinder finder(cmd->getKeyValueList());
    int lastStatus = 0;

    if (finder.countKey(TOKEN_OCE) > 0) {
        bool supported = false;
        lastStatus = ctrl != nullptr ? static_cast<int>(ctrl->isOCESupported(supported)) : -1;
        if (lastStatus != 0 || !supported) {
            debugLog(4, "ShowVdInfoCp::process - supportoce=%d retcode=%d.", supported, lastStatus);
            return handleOutput(-1, kMsgNoOce);
        }
    }
    // A progress keyword takes precedence over this flag, both in the loop and when the response
    // is assembled.
    const bool detail = finder.countKey(TOKEN_ALL) > 0;
    const ProgressForm* progressForm = nullptr;
    for (const ProgressForm& form : kProgressForms)
        if (progressForm == nullptr && finder.countKey(form.token) > 0)
            progressForm = &form;

    ArrayList<VirtualDisk*>* vdList = config->getVdList();
    const unsigned short vdCount = vdList != nullptr ? vdList->getCount() : 0;
    debugLog(4, "ShowVdInfoCp::process - VD Count:%d", vdCount);
    // When all drives are selected and there are none, the command succeeds with a message. A
    // drive given by number goes on to the loop even if the configuration is empty, and gets its
    // own failure row there.
    vdcmd::VdSelection selection = vdcmd::selectVds(finder, vdList, false);
    if (selection.all && vdCount == 0)
        return handleOutput(0, catalogueSubstitute(kMsgNoVds));
    debugLog(4, "ShowVdInfoCp::process - userLdCount%d", static_cast<int>(selection.targets.size()));

    const bool text = getOutputFormat() == 2;
    const char* label = getControllerLabel();
    bool failed = false;
    json::Array table;
    VirtualDisk* lastListed = nullptr;
    for (const vdcmd::VdTarget& target : selection.targets) {
        json::Object resultRow;
        if (target.vd == nullptr) {
            // A number the configuration does not hold.
            fillVdResultRow(target.targetId, -1, catalogueSubstitute(kMsgInvalidVd), resultRow, "CLI");
            m_detailedRows->pushBack(resultRow);
            // lastStatus is left as it was, so this flag alone carries the failure to the end of
            // the method.
            failed = true;
            continue;
        }
        VirtualDisk* vd = target.vd;
        if (progressForm != nullptr) {
            debugLog(4, "ShowVdInfoCp::process - User requested one of the following options - Init/Erase/CC/BGI/OCE");
            debugLog(4, "ShowVdInfoCp::process - Getting progress for LD:%d", target.targetId);
            // Status 0 with entry still null means there is nothing to report; that drive gets a
            // "Not in progress" row and counts as a success.
            uint8_t* entry = nullptr;
            lastStatus = vd->getProgress(&entry);
            if (lastStatus != 0) {
                failVd(target.targetId, lastStatus, kMsgNoProgress);
                failed = true;
                continue;
            }
            json::Object row;
            if (entry != nullptr) {
                showVdOpProgress(target.targetId, *progressForm, row, entry);
            } else {
                row[vdcmd::vdTerm()] = json::Number(target.targetId);
                row["Operation"] = json::String(progressForm->name);
                row["Progress%"] = json::String("-");
                row["Status"] = json::String(catalogueSubstitute(kMsgNotInProgress));
                row["Estimated Time Left"] = json::String("-");
            }
            table.pushBack(std::move(row));
            fillVdResultRow(target.targetId, 0, std::string(), resultRow, "-");
            m_detailedRows->pushBack(std::move(resultRow));
        } else if (detail) {
            if (text) {
                // Text output writes straight into the response, so table stays empty in this
                // mode.
                lastStatus = vd->getVdDetldInfo(*m_responseObject, label);
            } else {
                json::Object document;
                lastStatus = vd->getVdDetldInfo(document, label);
                // Added before the status is checked, so whatever was gathered for a drive whose
                // query failed is kept beside its failure row.
                table.pushBack(std::move(document));
            }
            if (lastStatus != 0) {
                failVd(target.targetId, lastStatus, kMsgVdInfoFailed);
                failed = true;
                continue;
            }
            fillVdResultRow(target.targetId, 0, std::string(), resultRow, "-");
            m_detailedRows->pushBack(std::move(resultRow));
        } else {
            // A row whose property records could not be read stays, with
            // what they give as unknown.
            json::Object row;
            lastStatus = vd->getVdInfo(row);
            if (lastStatus != 0) {
                failVd(target.targetId, lastStatus, kMsgVdInfoFailed);
                failed = true;
            } else if (!row.empty()) {
                fillVdResultRow(target.targetId, 0, std::string(), resultRow, "-");
                m_detailedRows->pushBack(std::move(resultRow));
            }
            if (!row.empty()) {
                table.pushBack(std::move(row));
                // The legend printed under the table is taken from the last drive that produced a
                // row, so it must stay null when none did.
                lastListed = vd;
            }
        }
    }

    if (progressForm != nullptr) {
        if (!table.empty()) {
            std::memset(m_scratch, 0, sizeof m_scratch);
            // sizeof gives the buffer's size only while m_scratch is an array; a pointer there
            // would cut the title to a few characters.
            std::snprintf(m_scratch, sizeof m_scratch, "%s Operation Status", vdcmd::vdTerm().c_str());
            (*m_responseObject)[m_scratch] = std::move(table);
        }
    } else if (detail) {
        if (getOutputFormat() == 1 && !table.empty())
            (*m_responseObject)[vdcmd::vdsTerm()] = std::move(table);
    } else if (!table.empty()) {
        (*m_responseObject)[vdcmd::vdsTerm()] = std::move(table);
        if (lastListed != nullptr)
            (*m_responseObject)["Legacy Message"] = json::String(lastListed->getLegend(0));
    }
    // Output is issued before the exit status is chosen, so rows gathered for other drives are
    // shown even when one failed.
    const int shown = handleOutput(failed ? CP_FAILURE : 0, std::string());
    // A printed failure never exits with 0 (a field shown as failed fails
    // the view with its own status).
    if (failed && lastStatus == 0)
        return -1;
    if (!failed && lastStatus == 0)
        return shown;
    // Reached only when the last drive queried failed, and returns its status. If the first of two
    // drives fails with 12 and the second succeeds, lastStatus is 0 again and the -1 above is
    // returned; in the opposite order the result is 12.
    return lastStatus;
}

}  // namespace

VT_PROCESSOR(VdShowCp)
