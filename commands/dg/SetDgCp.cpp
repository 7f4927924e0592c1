// "/cx/dx set security=on": secures each addressed drive group through the
// first virtual drive on its arrays.
#include <string>

#include "cmdline/TokenIds.h"
#include "commands/ProcessorBase.h"
#include "commands/vd/VdTargets.h"
#include "datamgr/ConfigDataManager.h"
#include "datamgr/CtrlDataManager.h"
#include "model/Array.h"
#include "model/DiskGroup.h"
#include "model/VirtualDisk.h"
#include "output/DebugLog.h"
#include "output/Resource.h"

namespace {

const char kMsgNoConfigInstance[] = "Failed to get configuration instance.";
const char kMsgNoConfig[] = "Failed to retrieve configuration.";
// The bracketed markers are replaced by catalogueSubstitute, so a text that holds one has to pass
// through it before it is shown.
const char kMsgNoSecurity[] = "[STR_CTRL_OBJ] does not support Security.";
const char kMsgSecureFailed[] = "Failed to enable security.";
const char kMsgNoDg[] = "No [STR_DG_OBJ] found.";
const char kMsgSomeFailed[] = "Some of the mentioned [STR_DG_OBJ]s does not support specified property.";
const char kMsgDone[] = "Set Security succeeded.";
const char kMsgNoVdOnDg[] = "No [STR_VD_OBJ] found on the [STR_DG_OBJ].";

// Works through the addressed groups one at a time and leaves one result row for each group it
// refuses or tries to secure. The outcome of the whole command is kept apart from the rows, in two
// flags inside run.
class SetDgCp : public Processor<SetDgCp> {
public:
    static constexpr const char* kName = "SetDgCp";
    static constexpr unsigned short kCpIds[] = {TOKEN_CPID_SET_DG_PROPERTY};
    static constexpr unsigned short kTypes[] = {CTRL_TYPE_RAID};

protected:
    int run(CpController* controller, CmdObject* cmd) override;

private:
    // The property and value columns are fixed because this command sets nothing else. A status of
    // 0 makes the row a success with "-" as its error code; another status is written as the
    // number itself.
    void addRow(uint16_t dg, int status, const std::string& message, const std::string& type)
    {
        json::Object row;
        row["DG"] = json::Number(dg);
        row["Property"] = json::String("Security");
        row["Value"] = json::String("On");
        row["Status"] = json::String(status != 0 ? "Failed" : "Success");
        row["ErrType"] = json::String(type.empty() ? std::string("-") : type);
        // Both branches are wrapped because the two sides of the conditional need one common type,
        // and a number and a string have none of their own.
        row["ErrCd"] =
            status != 0 ? json::UnknownElement(json::Number(status, 1)) : json::UnknownElement(json::String("-"));
        row["ErrMsg"] = json::String(message);
        m_detailedRows->pushBack(row);
    }
};

// Refreshes the configuration first, since the group list, the arrays and the virtual drives used
// below are all reached through it. A failed refresh ends the command before a group is touched.
int SetDgCp::run(CpController* cpController, CmdObject* cmd)
{
    Controller* controller = cpController->getController();
    KeyValueFinder finder(cmd->getKeyValueList());
    ConfigDataManager* config = ConfigDataManager::getInstance(controller);
    if (config == nullptr)
        return handleOutput(-1, kMsgNoConfigInstance);
    debugLog(4, "SetDgCp::process - Updating config...");
    const int refresh = static_cast<int>(config->updateConfig(controller, false, false, true, false, false));
    if (refresh != 0) {
        // The failure is told twice: as a detailed row with the firmware's description, and as the
        // general message of the command.
        std::string description;
        getfwerrordescription(refresh, description, *m_errorType);
        json::Object row;
        fillPropResultRow(refresh, Resource::getInstance()->getTerm(Resource::TERM_DRIVEGROUP), description, row,
                          *m_errorType);
        m_detailedRows->pushBack(row);
        return handleOutput(-1, kMsgNoConfig);
    }
    ArrayList<DiskGroup*>* groups = config->getDgList();
    // A null list counts as zero groups, so each number the command names is then reported as not
    // found.
    const unsigned groupCount = groups != nullptr ? groups->getCount() : 0;
    debugLog(4, "SetDgCp::process - DG count:%d", groupCount);
    const bool all = vdcmd::allWordGiven(finder, TOKEN_OBJ_DG, "DALL");
    const unsigned entries = all ? groupCount : static_cast<unsigned>(finder.countKey(TOKEN_OBJ_DG));
    debugLog(4, "SetDgCp::process - loopCount:%d", entries);
    bool failed = false;
    bool anyRow = false;
    for (unsigned j = 0; j < entries; ++j) {
        // With the all-groups word the loop counter is the group number itself; otherwise entry j
        // of the command supplies it.
        const int number = all ? static_cast<int>(j) : finder.find(TOKEN_OBJ_DG, static_cast<int>(j))->getInt();
        // The cast lets one comparison refuse both ends: with 2 groups, 2 is out of range, and -1
        // turns into a huge value that is out of range too. The remaining entries are still
        // handled.
        if (static_cast<unsigned>(number) >= groupCount) {
            addRow(static_cast<uint16_t>(number), -1, "Not found", "CLI");
            failed = anyRow = true;
            continue;
        }
        DiskGroup* group = groups->get(static_cast<unsigned short>(number));
        ArrayList<Array*>* arrays = nullptr;
        if (group == nullptr || group->getArrayList(&arrays) != 0 || arrays == nullptr)
            continue;
        debugLog(3, "SetDgCp::process - array count:%d", arrays->getCount());
        VirtualDisk* vd = nullptr;
        // Both loops stop at the first virtual drive that is not null. An array whose list cannot
        // be read is passed over, and the next one is tried.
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
        const uint32_t check = ctrl != nullptr ? ctrl->isSecurityEnabled(&enabled) : 1;
        // Asked before anything is sent for the group. A missing data manager, a failed query and
        // a plain "not enabled" all end the command here, without looking at the groups still to
        // come.
        if (check != 0 || !enabled)
            return handleOutput(-1, catalogueSubstitute(kMsgNoSecurity));
        anyRow = true;
        if (vd == nullptr) {
            // Nothing on the group to secure through.
            addRow(static_cast<uint16_t>(number), -1, catalogueSubstitute(kMsgNoVdOnDg), "CLI");
            failed = true;
            continue;
        }
        // Only this one virtual drive is addressed; the resulting row stands for the whole group.
        const int status = vd->secureVd();
        if (status != 0) {
            std::string description;
            getfwerrordescription(status, description, *m_errorType);
            // The firmware catalogue may have no text for a status, and the row should not go out
            // without a reason.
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
    // One failed group is enough for status 1. If group 0 is secured and group 9 does not exist,
    // the rows show one success and one failure and the command ends with 1.
    return handleOutput(failed ? 1 : 0, catalogueSubstitute(failed ? kMsgSomeFailed : kMsgDone));
}

}  // namespace

VT_PROCESSOR(SetDgCp)
