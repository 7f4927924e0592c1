// "/cx/dx set security=on": secures each addressed drive group through the
// first virtual drive on its arrays.
#include <string>
#include <vector>

#include "cmdline/TokenIds.h"
#include "commands/ProcessorBase.h"
#include "commands/dg/DgCommon.h"
#include "commands/vd/VdCommon.h"
#include "datamgr/ConfigDataManager.h"
#include "datamgr/CtrlDataManager.h"
#include "model/Array.h"
#include "model/DiskGroup.h"
#include "model/VirtualDisk.h"
#include "output/DebugLog.h"
#include "output/ResultCatalogue.h"

namespace {

const char kMsgNoConfigInstance[] = "Failed to get configuration instance.";
const char kMsgNoConfig[] = "Failed to retrieve configuration.";
const char kMsgNoSecurity[] = "[STR_CTRL_OBJ] does not support Security.";
const char kMsgSecureFailed[] = "Failed to enable security.";
const char kMsgNoDg[] = "No [STR_DG_OBJ] found.";
const char kMsgSomeFailed[] = "Some of the mentioned [STR_DG_OBJ]s does not support specified property.";
const char kMsgDone[] = "Set Security succeeded.";
const char kMsgNoVdOnDg[] = "No [STR_VD_OBJ] found on the [STR_DG_OBJ].";

// Finds one virtual drive for each addressed group and secures it, adding a row per group. The
// configuration is refreshed first, and the controller's security state is checked inside the
// loop, where a negative answer ends the command for all remaining groups.
class DgSecuritySetCp : public Processor<DgSecuritySetCp> {
public:
    static constexpr const char* kLogName = "SetDgCp";
    static constexpr unsigned short kCpIds[] = {TOKEN_CPID_SET_DG_PROPERTY};
    static constexpr unsigned short kTypes[] = {CTRL_TYPE_RAID};

protected:
    int run(CpController* controller, CmdObject* cmd) override;

private:
    void addRow(uint16_t dg, int status, const std::string& message, const std::string& type)
    {
        // Property and value are fixed, so failure rows also read "Security" and "On": they name
        // what was asked for, not the state of the group.
        m_detailedRows->pushBack(dgcmd::dgResultRow(dg, status, message, type, "Security", "On"));
    }
};

int DgSecuritySetCp::run(CpController* cpController, CmdObject* cmd)
{
    Controller* controller = cpController->getController();
    KeyValueFinder finder(cmd->getKeyValueList());
    ConfigDataManager* config = ConfigDataManager::getInstance(controller);
    if (config == nullptr)
        return handleOutput(-1, kMsgNoConfigInstance);
    debugLog(4, "SetDgCp::process - Updating config...");
    if (vdcmd::refreshConfig(*this, controller, config, ResultCatalogue::getInstance()->getTerm(ResultCatalogue::TERM_DRIVEGROUP),
                             *m_detailedRows, *m_errorType) != 0)
        return handleOutput(-1, kMsgNoConfig);
    ArrayList<DiskGroup*>* groups = config->getDgList();
    // An empty configuration does not end the command here. Explicit numbers then get "Not found"
    // rows, and the all-groups word yields no numbers, so the loop does not run.
    const unsigned groupCount = groups != nullptr ? groups->getCount() : 0;
    debugLog(4, "SetDgCp::process - DG count:%d", groupCount);
    const std::vector<int> numbers = dgcmd::dgNumbers(finder, groupCount);
    debugLog(4, "SetDgCp::process - loopCount:%d", static_cast<unsigned>(numbers.size()));
    bool failed = false;
    // Kept apart from the failure flag: it tells whether an addressed group got as far as a row,
    // and decides on the message after the loop.
    bool anyRow = false;
    for (const int number : numbers) {
        // With 2 groups the valid numbers are 0 and 1. A negative number becomes very large
        // through the cast and ends up here as well.
        if (static_cast<unsigned>(number) >= groupCount) {
            addRow(static_cast<uint16_t>(number), -1, "Not found", "CLI");
            failed = anyRow = true;
            continue;
        }
        ArrayList<Array*>* arrays = dgcmd::arraysOf(groups->get(static_cast<unsigned short>(number)));
        if (arrays == nullptr)
            continue;
        debugLog(3, "SetDgCp::process - array count:%d", arrays->getCount());
        VirtualDisk* vd = nullptr;
        // Both loops stop as soon as a virtual drive is found. Arrays that are null, cannot be
        // read or have no list are passed over, so a later array of the group can still supply
        // one.
        for (unsigned short a = 0; a < arrays->getCount() && vd == nullptr; ++a) {
            ArrayList<VirtualDisk*>* vds = nullptr;
            if (arrays->get(a) == nullptr || arrays->get(a)->getVdList(&vds) != 0 || vds == nullptr)
                continue;
            for (unsigned short v = 0; v < vds->getCount() && vd == nullptr; ++v)
                vd = vds->get(v);
            debugLog(3, "SetDgCp::process -validVdFound:%d", vd != nullptr);
        }
        uint8_t enabled = 0;
        CtrlDataManager* ctrl = CtrlDataManager::getInstance(controller);
        // No manager counts as a failed check, which gives the same result as security not being
        // enabled.
        const uint32_t check = ctrl != nullptr ? ctrl->isSecurityEnabled(&enabled) : 1;
        // This leaves the loop and the method. Rows added for earlier numbers stay: for numbers 9
        // and 0 with one group, the "Not found" row of 9 is already there when group 0 reaches
        // this check.
        if (check != 0 || !enabled)
            return handleOutput(-1, catalogueSubstitute(kMsgNoSecurity));
        anyRow = true;
        if (vd == nullptr) {
            // Nothing on the group to secure through.
            addRow(static_cast<uint16_t>(number), -1, catalogueSubstitute(kMsgNoVdOnDg), "CLI");
            failed = true;
            continue;
        }
        const int status = vd->secureVd();
        if (status != 0) {
            std::string description;
            getfwerrordescription(status, description, *m_errorType);
            // The fixed text is used when the firmware status has no description, so that the
            // message column is not blank.
            if (description.empty())
                description = kMsgSecureFailed;
            addRow(static_cast<uint16_t>(number), status, description, *m_errorType);
            failed = true;
        } else {
            addRow(static_cast<uint16_t>(number), 0, "-", "-");
        }
    }
    if (!anyRow)
        (*m_responseObject)["Legacy Message"] = json::String(catalogueSubstitute(kMsgNoDg));
    // A failure in any group gives 1 here, while the checks that end the command early give -1.
    return handleOutput(failed ? 1 : 0, catalogueSubstitute(failed ? kMsgSomeFailed : kMsgDone));
}

}  // namespace

VT_PROCESSOR(DgSecuritySetCp)
