// "/cx/dx expand": each addressed drive group's first present array is
// resized to the smallest coerced size of its drives.
#include <string>

#include "cmdline/TokenIds.h"
#include "commands/ProcessorBase.h"
#include "commands/dg/DgCommon.h"
#include "commands/vd/VdCommon.h"
#include "datamgr/ConfigDataManager.h"
#include "datamgr/CtrlDataManager.h"
#include "model/Array.h"
#include "model/DiskGroup.h"
#include "output/DebugLog.h"
#include "output/ResultCatalogue.h"

namespace {

const char kMsgNoResize[] = "Array resize is not supported";
const char kMsgNoConfigInstance[] = "Failed to get configuration instance.";
const char kMsgNoConfig[] = "Failed to retrieve configuration.";
const char kMsgNoDg[] = "No [STR_DG_OBJ] found.";
const char kMsgSomeFailed[] = "Expansion failed for some of the [STR_DG_OBJ]s provided";
const char kMsgDone[] = "Expansion of [STR_DG_OBJ] successful";

// Checks that the controller can resize arrays, refreshes the configuration and then handles the
// addressed groups one by one. A failing group gets its own row and does not stop the others; the
// checks before the loop end the whole command.
class DgExpandCp : public Processor<DgExpandCp> {
public:
    static constexpr const char* kLogName = "ExpandDGCp";
    static constexpr unsigned short kCpIds[] = {TOKEN_CPID_EXPAND_DG};
    static constexpr unsigned short kTypes[] = {CTRL_TYPE_RAID};

protected:
    int run(CpController* controller, CmdObject* cmd) override;

private:
    void fillDgResultRow(uint16_t dg, int status, const std::string& message, const std::string& type)
    {
        m_detailedRows->pushBack(dgcmd::dgResultRow(dg, status, message, type));
    }
};

int DgExpandCp::run(CpController* cpController, CmdObject* cmd)
{
    Controller* controller = cpController->getController();
    KeyValueFinder finder(cmd->getKeyValueList());
    CtrlDataManager* ctrl = CtrlDataManager::getInstance(controller);
    uint8_t supported = 0;
    // No manager, a failed query and a controller without the feature all end with the same
    // message. The order matters, since the flag means something only after a successful query.
    if (ctrl == nullptr || ctrl->isArrayResizeSupported(&supported) != 0 || !supported)
        return handleOutput(-1, kMsgNoResize);
    ConfigDataManager* config = ConfigDataManager::getInstance(controller);
    if (config == nullptr)
        return handleOutput(-1, kMsgNoConfigInstance);
    debugLog(4, "ExpandDGCp::process - Updating config...");
    // The refresh comes before the group list is fetched, so that numbers and group pointers are
    // taken from the refreshed configuration.
    if (vdcmd::refreshConfig(*this, controller, config, "ExpandDG", *m_detailedRows, *m_errorType) != 0)
        return handleOutput(-1, kMsgNoConfig);
    debugLog(4, "ExpandDGCp::process - Getting DG list...");
    ArrayList<DiskGroup*>* groups = config->getDgList();
    const unsigned groupCount = groups != nullptr ? groups->getCount() : 0;
    // Past this point the list is not null and holds at least one group, which the loop relies on
    // when it indexes the list.
    if (groupCount == 0)
        return handleOutput(-1, catalogueSubstitute(kMsgNoDg));
    debugLog(4, "ExpandDGCp::process - DG Count:%d", groupCount);
    showDetailsAlways = true;
    bool failed = false;
    for (const int number : dgcmd::dgNumbers(finder, groupCount)) {
        // Valid numbers run from 0 to groupCount - 1, so with 4 groups number 4 is refused. The
        // cast turns a negative number into a very large one, and the same test refuses it.
        if (static_cast<unsigned>(number) >= groupCount) {
            fillDgResultRow(static_cast<uint16_t>(number), -1, "Not found", "CLI");
            failed = true;
            continue;
        }
        ArrayList<Array*>* arrays = dgcmd::arraysOf(groups->get(static_cast<unsigned short>(number)));
        if (arrays == nullptr)
            continue;
        debugLog(3, "ExpandDGCp::process Issuing array count:%d", arrays->getCount());
        // The first present array (a missing member is told by its
        // placeholder; a failure to tell presence fails the group).
        Array* chosen = nullptr;
        int unread = 0;
        // The search ends at the first present array or the first failed query. With a missing
        // array followed by two present ones, the second is chosen and the third is never asked.
        for (unsigned short a = 0; a < arrays->getCount() && chosen == nullptr && unread == 0; ++a) {
            bool missing = false;
            if (arrays->get(a) == nullptr)
                continue;
            unread = arrays->get(a)->isArrMissing(&missing);
            if (unread == 0 && !missing)
                chosen = arrays->get(a);
        }
        if (unread != 0) {
            std::string description;
            // The lookup is handed the error type string that the row below uses, so it has to run
            // before the row is built.
            getfwerrordescription(unread, description, *m_errorType);
            fillDgResultRow(static_cast<uint16_t>(number), unread, description, *m_errorType);
            failed = true;
            continue;
        }
        // A group whose arrays are all missing has nothing to resize.
        if (chosen == nullptr)
            continue;
        debugLog(3, "ExpandDGCp::process Found valid array to process");
        debugLog(3, "ExpandDGCp::process Issuing reSizeArray");
        // Only the chosen array is resized, even when the group has more; its status becomes the
        // row of the group.
        const int status = chosen->reSizeArray();
        debugLog(3, "ExpandDGCp::process reSizeArray retCode:%d", status);
        if (status != 0) {
            std::string description;
            getfwerrordescription(status, description, *m_errorType);
            fillDgResultRow(static_cast<uint16_t>(number), status, description, *m_errorType);
            failed = true;
        } else {
            fillDgResultRow(static_cast<uint16_t>(number), 0, "-", "-");
        }
    }
    // One failed group is enough for -1 and the "some failed" message, even if the others were
    // resized. The rows tell which groups succeeded.
    return handleOutput(failed ? -1 : 0, catalogueSubstitute(failed ? kMsgSomeFailed : kMsgDone));
}

}  // namespace

VT_PROCESSOR(DgExpandCp)
