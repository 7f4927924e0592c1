// "/cx/ex/sx add hotspare [DGs=<n|n,m,...>] [enclaffinity]": the addressed
// drives become global hot spares, or spares dedicated to the arrays of the
// listed drive groups.
#include "cmdline/TokenIds.h"
#include "commands/drive/DriveProcessor.h"
#include "datamgr/ConfigDataManager.h"
#include "datamgr/CtrlDataManager.h"
#include "model/DiskGroup.h"
#include "model/PhysicalDevice.h"
#include "output/DebugLog.h"
#include "output/ResultCatalogue.h"

#include <memory>

namespace {

// Catalogue keys of three refusals. Each one ends the command with -1 before any drive has been
// touched.
constexpr int kMsgLimitedDedicated = 20621;
constexpr int kMsgNoEnclAffinity = 20620;
constexpr int kMsgNoDriveGroup = 20658;

// Works in two stages: run first settles everything that holds for the whole command (controller
// limits, the array list, affinity support), and only then selects drives and makes spares. A bad
// option therefore leaves no drive changed, while a drive that fails in the second stage gets its
// own outcome and does not stop the others.
class HotSpareAddCp : public DriveProcessor<HotSpareAddCp> {
public:
    static constexpr const char* kLogName = "AddHSPCp";
    static constexpr unsigned short kCpIds[] = {TOKEN_CPID_ADD_HSP_DRIVE};
    static constexpr unsigned short kTypes[] = {CTRL_TYPE_RAID};

protected:
    int run(CpController* controller, CmdObject* cmd) override;

private:
    // The arrays of the drive groups listed after DGs=, in the order given;
    // null (after reporting why) when one cannot be had.
    std::unique_ptr<ArrayList<Array*>> dedicatedArrays(Controller* controller, KeyValueFinder& options, int& rc);
    // A read before any spare is made failed: its row and description.
    int reportReadFailure(int status)
    {
        // The error type goes straight into the shared m_errorType, while the text stays local and
        // is passed on as the row's description.
        std::string description;
        getfwerrordescription(status, description, *m_errorType);
        return reportStepFailure(status, "Hotspare", description);
    }
};

// Turns drive group numbers into one flat list of arrays. A group with several arrays contributes
// all of them, so the list can be longer than the number of groups named. The caller owns the
// returned list but not the Array objects in it, which nothing here deletes.
std::unique_ptr<ArrayList<Array*>> HotSpareAddCp::dedicatedArrays(Controller* controller, KeyValueFinder& options, int& rc)
{
    debugLog(3, "AddHSPCp::getDedicatedArrayList - Entering");
    // Preset to a failure so that the returns below that do not assign rc still fail the command.
    // It becomes 0 only once the list is complete.
    rc = -1;
    ConfigDataManager* cfg = ConfigDataManager::getInstance(controller);
    if (cfg == nullptr)
        return nullptr;
    // The configuration is refreshed before getDgList is read, so the group numbers are checked
    // against current groups rather than an earlier state.
    const uint32_t status = cfg->updateConfig(controller, true, false, false, false, false);
    if (status != 0) {
        std::string description;
        getfwerrordescription(static_cast<int>(status), description, *m_errorType);
        json::Object row;
        fillPropResultRow(static_cast<int>(status), "Hotspare", description, row, *m_errorType);
        m_detailedRows->pushBack(row);
        // The refresh's own status is reported; the command fails with -1.
        handleOutput(static_cast<int>(status), description);
        return nullptr;
    }
    ArrayList<DiskGroup*>* groups = cfg->getDgList();
    if (groups == nullptr || groups->getCount() == 0) {
        rc = handleOutput(-1, catalogueMessage(kMsgNoDriveGroup));
        return nullptr;
    }
    const int count = options.countKey(TOKEN_ARRAYS);
    debugLog(3, "AddHspCp::getDedicatedArrayList - DG Count:%d", count);
    std::unique_ptr<ArrayList<Array*>> list(new ArrayList<Array*>(4));
    const std::string dgTerm = catalogueTerm("[STR_DG_OBJ]");
    for (int i = 0; i < count; ++i) {
        KeyValue* option = options.find(TOKEN_ARRAYS, i);
        // The whole number is checked: a position past the list is refused
        // however large it is.
        const long long n = option->getLongLong();
        // A group number is a position in this list: with three groups, 0 to 2 pass and 3 is
        // refused. The test must stay on the wide value ahead of the cast below, because 65536
        // cast to a 16-bit unsigned short becomes 0 and would pick the first group.
        if (n < 0 || n >= groups->getCount()) {
            rc = handleOutput(-1, dgTerm + " " + std::to_string(n) + " not found.");
            return nullptr;
        }
        ArrayList<Array*>* arrays = nullptr;
        // Both a failing call and a null list are refused here, since the loop below dereferences
        // arrays without a further test.
        if (groups->get(static_cast<unsigned short>(n))->getArrayList(&arrays) != 0 || arrays == nullptr) {
            rc = handleOutput(-1, "ArrayList not found for " + dgTerm + " " + std::to_string(n) + ".");
            return nullptr;
        }
        for (unsigned short k = 0; k < arrays->getCount(); ++k)
            list->add(arrays->get(k));
    }
    rc = 0;
    return list;
}

// Checks run from the controller's limits to the configuration refresh to affinity support, and
// drives are selected last. Keep makeSpare behind all of them, or a refused command could leave
// some spares already made.
int HotSpareAddCp::run(CpController* controller, CmdObject* cmd)
{
    *m_operationName = "Add " + catalogueTerm("[STR_OBJ_SPARE]");
    Controller* ctl = controller->getController();
    CtrlDataManager* ctrl = ctrlData(controller);
    KeyValueFinder options(cmd->getKeyValueList());
    // Stays null when no drive group option was given, and makeSpare then gets a null list, the
    // case of a global spare.
    std::unique_ptr<ArrayList<Array*>> arrays;
    if (options.countKey(TOKEN_DG) > 0 || options.countKey(TOKEN_ARRAYS) > 0) {
        const int count = options.countKey(TOKEN_ARRAYS);
        debugLog(3, "AddHSPCp::process - DGCount:%d", count);
        uint8_t limited = 0;
        if (ctrl != nullptr) {
            // A controller record that cannot be read is that failure, not
            // an unlimited controller.
            if (const int read = static_cast<int>(ctrl->isLimitedDedicatedHSPSupported(&limited)))
                return reportReadFailure(read);
        }
        // Tested before the configuration is refreshed. On a limited controller DGs=0,1 gives a
        // count of 2 and is refused, while DGs=0 gives 1 and goes on.
        if (limited && count > 1)
            return handleOutput(-1, catalogueMessage(kMsgLimitedDedicated));
        debugLog(4, "AddHSPCp::process - Retrieving dedicated array list");
        int rc = 0;
        arrays = dedicatedArrays(ctl, options, rc);
        // The null list is the failure signal, not rc. Should rc be 0 beside a null list, -1 is
        // returned so that the command cannot end as a success without its arrays.
        if (!arrays)
            return rc != 0 ? rc : -1;
    }
    const bool affinity = options.countKey(TOKEN_ENCL_AFFINITY) > 0;
    if (affinity) {
        uint8_t supported = 0;
        if (ctrl != nullptr) {
            if (const int read = static_cast<int>(ctrl->isEnclosureAffinitySupported(&supported)))
                return reportReadFailure(read);
        }
        // The supported flag means something only if it was read from ctrl, hence the second test
        // of ctrl.
        if (ctrl != nullptr && !supported)
            return handleOutput(-1, catalogueMessage(kMsgNoEnclAffinity));
    }

    debugLog(4, "AddHSPCp::process - Retrieving drive list...");
    DriveSelection selection;
    selectDrives(controller, cmd, selection, 0);
    if (selection.empty()) {
        debugLog(4, "AddHSPCp::process - No drives found.");
        return reportNoDrives(selection, "Hotspare", -1, false);
    }
    takeMisses(selection);

    for (unsigned short i = 0; i < selection.drives.getCount(); ++i) {
        PhysicalDevice* drive = selection.drives.get(i);
        DriveLocation where;
        // A drive that cannot be located has no position to report in a row, so only failed_
        // records it. It is not made a spare, and the loop goes on with the next drive.
        if (!locateDrive(drive, where)) {
            failed_ = true;
            continue;
        }
        // The same list is lent to every drive. The unique_ptr in run has to outlive this loop, as
        // makeSpare gets only the raw pointer.
        const int status = drive->makeSpare(arrays.get(), affinity);
        debugLog(4, "AddHSPCp::process - MakeSpare returned:%d", status);
        operationRow(where, status);
    }
    return handleOutput(rowsResult(), "");
}

}  // namespace

VT_PROCESSOR(HotSpareAddCp)
