// "/cx/vx show BBMT" (the corrected and uncorrected entries of each virtual
// drive's bad-block log) and "/cx/vx delete BBMT" (clears the table of each
// virtual drive that has bad blocks).
#include <cstdio>
#include <string>

#include "base/Edition.h"
#include "cmdline/TokenIds.h"
#include "commands/ProcessorBase.h"
#include "commands/vd/VdCommon.h"
#include "commands/vd/VdTargets.h"
#include "datamgr/ConfigDataManager.h"
#include "datamgr/CtrlDataManager.h"
#include "datamgr/VolumeDataManager.h"
#include "model/VirtualDisk.h"
#include "output/DebugLog.h"
#include "output/ResultCatalogue.h"

namespace {

// Texts holding a [STR_...] mark go through catalogueSubstitute before they are printed; the plain
// ones are handed to handleOutput as they stand.
const char kMsgNoBbm[] = "Bad Block Management is not supported";
const char kMsgNoConfig[] = "Failed to retrieve configuration.";
const char kMsgNoConfigInstance[] = "Failed to get configuration instance.";
const char kMsgNoVds[] = "No [STR_VD_OBJ]s have been configured.";
const char kMsgInvalidVd[] = "Invalid [STR_VD_OBJ] number";
const char kMsgBbmInfoFailed[] = "Failed to get [STR_VD_OBJ] Bad Block Info.";
const char kMsgClearFailed[] = "Failed to Clear [STR_VD_OBJ] Bad Block Table.";

// The format must hold exactly one %s, filled with the current term for a virtual drive. The
// result is cut at 127 characters, so a longer text needs a bigger buffer.
std::string withVdTerm(const char* format)
{
    char text[128];
    std::snprintf(text, sizeof text, format, vdcmd::vdTerm().c_str());
    return text;
}

// run() checks support, refreshes the configuration and picks the drives before it branches into
// show or delete. What succeeds gathers in a local table, while a drive that fails gets a row
// through addRow(), so one bad drive does not stop the others.
class VdBadBlocksCp : public Processor<VdBadBlocksCp> {
public:
    static constexpr const char* kLogName = "BbmtCp";
    static constexpr unsigned short kCpIds[] = {TOKEN_CPID_BBMT};
    static constexpr unsigned short kTypes[] = {CTRL_TYPE_RAID};

protected:
    int run(CpController* controller, CmdObject* cmd) override;

private:
    // Adding a row here also marks the command as failed, so it is for failures only. The type is
    // taken by reference: a call that passes describe() and *m_errorType together still sees the
    // type describe() wrote, whichever argument is evaluated first.
    void addRow(uint16_t vdId, const std::string& operation, int status, const std::string& message,
                const std::string& type)
    {
        json::Object row;
        fillVdOperationRow(vdId, operation, status, message, row, type);
        m_detailedRows->pushBack(row);
        failed_ = true;
    }
    // Firmware words win over the fallback, which is used only when the lookup leaves the
    // description empty. As a side effect the lookup is given *m_errorType to fill.
    std::string describe(int status, const char* fallback)
    {
        std::string description;
        getfwerrordescription(status, description, *m_errorType);
        if (description.empty())
            description = catalogueSubstitute(fallback);
        return description;
    }

    // Set only by addRow(). The early exits in run() leave it alone and report their own status
    // instead.
    bool failed_ = false;
};

int VdBadBlocksCp::run(CpController* cpController, CmdObject* cmd)
{
    KeyValueFinder finder(cmd->getKeyValueList());
    Controller* controller = cpController->getController();
    CtrlDataManager* ctrl = CtrlDataManager::getInstance(controller);
    // Starts at 0 so that a controller without a data manager ends in the not-supported answer
    // below.
    uint8_t supported = 0;
    int status = ctrl != nullptr ? static_cast<int>(ctrl->isBBMSupported(&supported)) : -1;
    if (!supported)
        return handleOutput(-1, kMsgNoBbm);
    VolumeDataManager* volumes = VolumeDataManager::getInstance(controller);
    if (volumes == nullptr) {
        debugLog(3, "BbmtCp::process VolumeDataManager instance failed");
        return handleOutput(-1, kMsgNoConfig);
    }
    ConfigDataManager* config = ConfigDataManager::getInstance(controller);
    if (config == nullptr) {
        debugLog(3, "BbmtCp::process ConfigDataManager instance failed");
        return handleOutput(-1, kMsgNoConfigInstance);
    }
    std::string refreshText;
    // The refresh comes before the list is fetched, so the drives are picked from the
    // configuration just read. On failure it has already added its own detail row, which leaves
    // only the text to print here.
    status = vdcmd::refreshConfig(*this, controller, config, "BBMT", *m_detailedRows, *m_errorType, &refreshText);
    if (status != 0) {
        debugLog(3, "BbmtCp::process updateConfig failed with retCode=%d", status);
        return handleOutput(status, refreshText);
    }
    ArrayList<VirtualDisk*>* vdList = config->getVdList();
    // A null list counts as no drives.
    const unsigned short vdCount = vdList != nullptr ? vdList->getCount() : 0;
    vdcmd::VdSelection selection = vdcmd::selectVds(finder, vdList);
    // Only the all form ends here, and with 0. Drives named by number go on, so that each unknown
    // one gets its own row.
    if (selection.all && vdCount == 0) {
        debugLog(3, "BbmtCp::process - Exiting No VDs found");
        return handleOutput(0, catalogueSubstitute(kMsgNoVds));
    }
    debugLog(3, "BbmtCp::process - allLD = %d, userLdCount = %d, logDrvCnt = %d", selection.all,
             finder.countKey(TOKEN_OBJ_VD), vdCount);

    // Holds log entries for show and success rows for delete. Failures go to m_detailedRows
    // instead.
    json::Array table;
    // Whatever is not TOKEN_SHOW takes the delete branch, so a further verb would need its own
    // test here.
    const bool show = cmd->getType() == TOKEN_SHOW;
    if (show) {
        debugLog(3, "BbmtCp::process - Token Show");
        const std::string operation = withVdTerm("Get %s BBM Table");
        if (selection.all) {
            debugLog(3, "BbmtCp::process calling getLdBBMLogAll ");
            status = volumes->getLdBBMLogAll(table);
            debugLog(3, "BbmtCp::process out of  getLdBBMLogAll ");
            if (status != 0) {
                debugLog(3, "BbmtCp::process getLdBBMLogAll returned error = %d ", status);
                const std::string description = describe(status, kMsgBbmInfoFailed);
                // One call covers all drives, so a failure belongs to no single drive: the row
                // names the operation instead of a number, and the command ends.
                json::Object row;
                fillPropResultRow(status, operation, description, row, *m_errorType);
                m_detailedRows->pushBack(row);
                return handleOutput(status, description);
            }
            // Only the all form says that the table is empty; for numbered drives an empty table
            // is just not printed.
            if (table.empty())
                return handleOutput(0, withVdTerm("%s BBM table is empty"));
        } else {
            debugLog(3, "BbmtCp::process handling user given VD numbers");
            for (const vdcmd::VdTarget& target : selection.targets) {
                if (target.vd == nullptr) {
                    debugLog(3, "BbmtCp::process Error! Target ID is invalid");
                    addRow(target.targetId, operation, -1, catalogueSubstitute(kMsgInvalidVd), "CLI");
                    continue;
                }
                debugLog(3, "BbmtCp::process calling getLdBBMLog ldNumber = %d", target.targetId);
                // The same array goes into the call for each drive, so one table serves the whole
                // selection.
                status = volumes->getLdBBMLog(target.targetId, table);
                if (status != 0) {
                    debugLog(3, "BbmtCp::  getLdBBMLog returned error retCode = %d ", status);
                    // The row shows -1; the real code picks the text and stays in status.
                    addRow(target.targetId, operation, -1, describe(status, kMsgBbmInfoFailed), *m_errorType);
                }
            }
        }
    } else {
        const std::string operation = withVdTerm("Delete %s BBM Table");
        // All and numbered drives share this loop, unlike show, which has a single call for all.
        for (const vdcmd::VdTarget& target : selection.targets) {
            if (target.vd == nullptr) {
                debugLog(3, "BbmtCp::process Error! Target ID is invalid");
                addRow(target.targetId, operation, -1, catalogueSubstitute(kMsgInvalidVd), "CLI");
                continue;
            }
            bool bad = false;
            status = target.vd->hasBadBlocks(&bad);
            // A drive with nothing to clear counts as a failure here, with a row of -1, whereas
            // show for all drives ends with 0 on an empty table.
            if (!bad) {
                addRow(target.targetId, operation, -1, withVdTerm("%s BBM table is empty"), "CLI");
                continue;
            }
            status = target.vd->clearVdBadBlock();
            if (status != 0) {
                addRow(target.targetId, operation, status, describe(status, kMsgClearFailed), *m_errorType);
                continue;
            }
            // Success rows go into the table, not the detail rows, so the final output lists
            // cleared drives apart from failed ones.
            json::Object row;
            fillVdOperationRow(target.targetId, operation, 0, std::string(), row, "-");
            table.pushBack(row);
        }
    }
    // Printed even when some drives failed, so partial results are kept.
    if (!table.empty()) {
        (*m_responseObject)[withVdTerm("%s Bad Block Management Table")] = table;
        if (isThirdEdition())
            (*m_responseObject)["Legacy Message"] = json::String("VD - Volume | LD - Volume\n");
    }
    debugLog(3, "BbmtCp::process - Exiting partialError = %d, retCode = %d", failed_, status);
    // The return value is dropped because the exit code is worked out separately below. Take drive
    // 0 read without error and then an unknown drive 9: status is still 0 and failed_ is true, so
    // the command prints CP_FAILURE and returns -1.
    handleOutput(failed_ ? CP_FAILURE : 0, std::string());
    // A printed failure never exits with 0.
    if (failed_ && status == 0)
        return -1;
    return status;
}

}  // namespace

VT_PROCESSOR(VdBadBlocksCp)
