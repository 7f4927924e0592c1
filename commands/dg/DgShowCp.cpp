// "/cx/dx show" and "/cx/dall show": the topology of the addressed drive
// groups and a row for every global hot spare; with "all" also the groups'
// virtual drives, their drives, the LU/NS rows and the free extents.
#include <cstdio>
#include <memory>
#include <set>
#include <string>

#include "cmdline/TokenIds.h"
#include "commands/ProcessorBase.h"
#include "commands/dg/DgCommon.h"
#include "commands/dg/FreeSpace.h"
#include "commands/vd/VdCommon.h"
#include "commands/vd/VdTargets.h"
#include "datamgr/ConfigDataManager.h"
#include "datamgr/DriveDataManager.h"
#include "model/Array.h"
#include "model/DiskGroup.h"
#include "model/PhysicalDevice.h"
#include "model/RaidElementId.h"
#include "model/Spare.h"
#include "model/VirtualDisk.h"
#include "output/DebugLog.h"
#include "output/FailedReads.h"
#include "output/ResultCatalogue.h"

namespace {

const char kMsgNoConfigInstance[] = "Failed to get configuration instance.";
const char kMsgNoDg[] = "No [STR_DG_OBJ] found.";
const char kMsgSomeMissing[] = "Some of the mentioned [STR_DG_OBJ]s do not exist.";
const char kMsgShowFailed[] = "Show [STR_DG_OBJ] failed.";
const char kMsgShowDone[] = "Show [STR_DG_OBJ] succeeded.";

// Builds the topology rows of the addressed groups, adds the spares and, on request, further
// tables, all in one response object. The method run gathers the data and passes the outcome to
// returnStatus, which picks the message and prints. Rows for numbers that do not exist are
// collected on the way and decide the final status.
class DgShowCp : public Processor<DgShowCp> {
public:
    static constexpr const char* kLogName = "CpShowDgrp";
    static constexpr unsigned short kCpIds[] = {TOKEN_CPID_SHOW_DG};
    static constexpr unsigned short kTypes[] = {CTRL_TYPE_RAID};

protected:
    int run(CpController* controller, CmdObject* cmd) override;

private:
    int returnStatus(int rc, std::string description);
    // Returns the status of the first drive whose information could not
    // be read (its row shows what is unknown), 0 when none.
    int addVdsDrivesAndFreeSpace(Controller* controller, ConfigDataManager* config, DriveDataManager* drives,
                                 const std::vector<DiskGroup*>& groups, bool all, KeyValueFinder& finder,
                                 json::Object& response);
};

// Picks the text for a failure in this order: the firmware's description, the caller's text, the
// names of the failed reads, the general failure message.
int DgShowCp::returnStatus(int rc, std::string description)
{
    if (rc != 0) {
        std::string fromFirmware;
        getfwerrordescription(rc, fromFirmware, *m_errorType);
        // The firmware text replaces even a text given by the caller, which is therefore shown
        // only when the status has no description.
        if (!fromFirmware.empty())
            description = fromFirmware;
        // A drive whose information could not be read fails the view with
        // the read named, not in words of the view's own.
        if (description.empty() && !pendingFailedReads().empty())
            description = failedReadsText(pendingFailedReads());
        if (description.empty())
            description = catalogueSubstitute(kMsgShowFailed);
    } else if (description.empty()) {
        description = catalogueSubstitute(kMsgShowDone);
    }
    return handleOutput(rc, description);
}

int DgShowCp::addVdsDrivesAndFreeSpace(Controller* controller, ConfigDataManager* config,
                                          DriveDataManager* drives, const std::vector<DiskGroup*>& groups, bool all,
                                          KeyValueFinder& finder, json::Object& response)
{
    const std::string term = vdcmd::vdTerm();
    json::Array vdRows, lunRows;
    long vdCount = 0;
    ArrayList<VirtualDisk*>* vds = config->getVdList();
    for (unsigned short i = 0; vds != nullptr && i < vds->getCount(); ++i) {
        VirtualDisk* vd = vds->get(i);
        if (!config->isVdInGivenDgList(vd, &finder))
            continue;
        ++vdCount;
        json::Object row;
        vd->getVdInfo(row);
        vdRows.pushBack(row);
        // The rows collect in the same array as those of the spares below. They are shown only if
        // the drive table further down has rows.
        vd->getVDLunInfo(lunRows);
    }
    // LU/NS rows of the spare allocation units of the addressed groups.
    for (size_t k = 0; drives != nullptr && k < groups.size(); ++k) {
        // The position in the list serves as the group number, as it does in run.
        if (!all && !config->isDgInGivenDgList(static_cast<uint8_t>(k), &finder))
            continue;
        ArrayList<Array*>* arrays = dgcmd::arraysOf(groups[k]);
        if (arrays == nullptr)
            continue;
        for (unsigned short a = 0; a < arrays->getCount(); ++a) {
            uint16_t ref = 0;
            // The reference is valid only after a successful read, so an array without one adds no
            // rows.
            if (arrays->get(a)->getArrayRef(&ref) == 0)
                drives->getSparePDLUNInfo(ref, &lunRows);
        }
    }
    if (!vdRows.empty()) {
        char name[64];
        // The buffer is used for two keys in turn, each written to the response before the next is
        // formatted. The term VD would give "VD LIST" and then "Total VD Count".
        std::snprintf(name, sizeof name, "%s LIST", term.c_str());
        response[name] = vdRows;
        response["Legacy Message"] = json::String(vds->get(0)->getLegend(0));
        std::snprintf(name, sizeof name, "Total %s Count", term.c_str());
        response[name] = json::Number(vdCount);
    }

    int failed = 0;
    ArrayList<PhysicalDevice*>* pds = config->getPdList();
    if (pds != nullptr) {
        DriveDataManager::sortDrives(pds);
        json::Array pdRows;
        // Holds the persistent ids already dealt with, so that a drive found twice in the list is
        // shown and counted once.
        std::set<uint16_t> seen;
        for (unsigned short i = 0; i < pds->getCount(); ++i) {
            PhysicalDevice* pd = pds->get(i);
            FirmwareDriveId* id = pd != nullptr ? pd->getPdId() : nullptr;
            if (id == nullptr || seen.count(id->getPersistentId()))
                continue;
            json::Object row;
            const int read = pd->PdInfo(row);
            // The placeholder of a missing member has nothing to read.
            if (id->getPersistentId() == 0xFFFF || row.empty())
                continue;
            // Only the first failure is kept for the caller; the drive still goes on to the
            // membership test with the row it has.
            if (read != 0 && failed == 0)
                failed = read;
            // The starting value is not 0, so a drive whose technology was not filled in does not
            // pass the test for 0 below.
            uint8_t technology = 255;
            const int recording = pd->getRecordingTechnology(&technology);
            if (recording == kDeviceReadFailedStatus) {
                // A member whose recording technology could not be read
                // stays listed: the view says that a drive read failed.
                technology = 0;
                noteFailedDeviceRead();
            }
            uint16_t state = 0;
            // Covers an unreadable state as well as technology errors other than the failed read
            // handled above. Setting both values to 0 gets the drive past the next two tests, so
            // membership in the addressed groups alone decides.
            if (pd->getFwState(&state) != 0 || (recording != 0 && recording != kDeviceReadFailedStatus)) {
                // A drive whose information could not be read keeps its
                // row when the addressed groups hold it.
                technology = 0;
                state = 0;
            }
            if (state == 3)
                continue;
            if (technology == 0 && config->isPdInGivenDgList(pd, &finder))
                pdRows.pushBack(row);
            // The id is recorded even when the drive was not listed, which saves testing a
            // duplicate again. Drives skipped earlier in the loop are not recorded.
            seen.insert(id->getPersistentId());
        }
        if (!pdRows.empty()) {
            response["DG Drive List"] = pdRows;
            response["Total Drive Count"] = json::Number(static_cast<long>(pdRows.size()));
            if (!lunRows.empty())
                response["LU/NS LIST"] = lunRows;
            // Each table with rows sets the same key, so the legend of the last one filled is the
            // one that remains.
            response["Legacy Message"] = json::String(pds->get(0)->getLegend());
        }
    }

    // The extents of a group that cannot be read are left out; the total
    // is then not known.
    json::Array freeRows;
    bool freeUnread = false;
    // The call fills the rows and the flag and returns the total. With an unread group that total
    // would be too low, so the word "Unknown" is shown in its place.
    const int total = dgcmd::getFreeSpaceForDgs(controller, freeRows, finder, &freeUnread);
    if (!freeRows.empty()) {
        response["Free Space Details"] = freeRows;
        response["Legacy Message"] = json::String(dgcmd::freeSpaceLegend());
        if (freeUnread)
            response["Total Free Slots"] = json::String("Unknown");
        else
            response["Total Free Slots"] = json::Number(total);
    }
    return failed;
}

int DgShowCp::run(CpController* cpController, CmdObject* cmd)
{
    Controller* controller = cpController->getController();
    ConfigDataManager* config = ConfigDataManager::getInstance(controller);
    DriveDataManager* drives = DriveDataManager::getInstance(controller);
    KeyValueFinder finder(cmd->getKeyValueList());
    if (config == nullptr)
        return handleOutput(-1, kMsgNoConfigInstance);

    const int refresh = vdcmd::refreshConfig(*this, controller, config,
                                             ResultCatalogue::getInstance()->getTerm(ResultCatalogue::TERM_DRIVEGROUP),
                                             *m_detailedRows, *m_errorType);
    // A failed refresh ends the command with its own status, before a group pointer is taken from
    // the configuration.
    if (refresh != 0)
        return handleOutput(refresh, kMsgNoConfigInstance);

    // The groups whose arrays can be read, in configuration order; a group
    // number is a position in this list.
    std::vector<DiskGroup*> groups;
    ArrayList<DiskGroup*>* dgList = config->getDgList();
    for (unsigned short i = 0; dgList != nullptr && i < dgList->getCount(); ++i)
        if (dgcmd::arraysOf(dgList->get(i)) != nullptr)
            groups.push_back(dgList->get(i));
    // This is the all-groups word of the address. The separate "all" option that asks for the
    // extra tables is tested further down.
    const bool all = vdcmd::allWordGiven(finder, TOKEN_OBJ_DG, "DALL");

    json::Array topology;
    for (size_t k = 0; k < groups.size(); ++k)
        if (all || config->isDgInGivenDgList(static_cast<uint8_t>(k), &finder))
            groups[k]->getDgTopology(topology, static_cast<uint8_t>(k), false);

    bool notFound = false;
    // The all-groups word names no numbers, so only explicit ones are checked. With 2 readable
    // groups, numbers 0 and 1 pass and 2 gets a row; a negative number fails the test through the
    // cast.
    if (!all) {
        for (int k = 0; k < finder.countKey(TOKEN_OBJ_DG); ++k) {
            const int number = finder.find(TOKEN_OBJ_DG, k)->getInt();
            if (static_cast<unsigned>(number) >= groups.size()) {
                m_detailedRows->pushBack(dgcmd::dgResultRow(static_cast<uint16_t>(number), -1, "Not found", "CLI",
                                                            "Show DG"));
                notFound = true;
            }
        }
    }

    // Spares are added whichever groups were addressed, so the topology can have rows even if no
    // addressed group exists.
    ArrayList<Spare*>* spares = config->getSpareList();
    for (unsigned short i = 0; spares != nullptr && i < spares->getCount(); ++i) {
        PhysicalDevice* pd = nullptr;
        if (spares->get(i) == nullptr || spares->get(i)->getPd(&pd) != 0 || pd == nullptr)
            continue;
        // A spare whose information cannot be read keeps its row.
        json::Object summary;
        pd->PdInfo(summary);
        if (summary.empty())
            continue;
        // The row uses the topology's columns, with a dash where a spare has no value. The drive
        // summary names its slot column "EID:Slt", while the topology calls it "EID:Slot".
        json::Object row;
        row["DG"] = json::String("-");
        row["Span"] = json::String("-");
        row["Row"] = json::String("-");
        row["EID:Slot"] = summary["EID:Slt"];
        row["PID"] = summary["PID"];
        row["Type"] = json::String("DRIVE");
        row["State"] = summary["State"];
        row["Status"] = summary["Status"];
        row["BT"] = json::String("-");
        row["Size"] = summary["Size"];
        row["PDC"] = json::String("-");
        row["Secured"] = json::String("-");
        row["FSpace"] = json::String("-");
        topology.pushBack(row);
    }

    if (topology.empty())
        return handleOutput(all ? 0 : -1, catalogueSubstitute(kMsgNoDg));

    json::Object response;
    response["TOPOLOGY"] = topology;
    response["Legacy Message"] =
        json::String(DiskGroup(nullptr, controller).getDgTopologyLegend());
    // Stays 0 when the extra tables were not asked for, so a plain show cannot fail on a drive
    // read.
    int driveRead = 0;
    if (finder.countKey(TOKEN_ALL) > 0)
        driveRead = addVdsDrivesAndFreeSpace(controller, config, drives, groups, all, finder, response);
    (*m_responseObject)["Response Data"] = response;

    // A group that does not exist takes precedence over a failed drive read. The response is
    // already stored, so the tables of the groups that were found are still printed.
    if (notFound)
        return returnStatus(-1, catalogueSubstitute(kMsgSomeMissing));
    return returnStatus(driveRead, std::string());
}

}  // namespace

VT_PROCESSOR(DgShowCp)
