// "/cx show unusabledriveinfo" and "/cx/ex/sx start recovery [force]" /
// "stop recovery": the controller's unusable drives and the recovery the
// firmware runs on them.
#include "cmdline/TokenIds.h"
#include "commands/drive/DriveProcessor.h"
#include "controller/Controller.h"
#include "datamgr/ConfigDataManager.h"
#include "datamgr/CtrlDataManager.h"
#include "datamgr/DriveDataManager.h"
#include "model/ReplyArray.h"
#include "model/PhysicalDevice.h"
#include "output/DebugLog.h"
#include "output/Output.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kFormatText = 2;
constexpr int kMsgNoCtrlManager = 20641, kMsgNoDriveManager = 2317, kMsgNoConfig = 2315, kMsgNotSupported = 20573,
              kMsgListFailed = 20787, kMsgNoUnusable = 20788, kMsgConfigFailed = 2316, kMsgNoRecovery = 20881,
              kMsgStart = 20879, kMsgStop = 20880, kMsgForce = 16419;

// One processor serves three verbs. Show lists the unusable drives, while start and stop act on
// the drives the command addresses, and each verb passes through the same unusable-drive check in
// run() first.
class DriveRecoveryCp : public DriveProcessor<DriveRecoveryCp> {
public:
    static constexpr const char* kLogName = "DrvRecoveryCp";
    static constexpr unsigned short kCpIds[] = {TOKEN_CPID_DRIVE_RECOVERY};
    static constexpr unsigned short kTypes[] = {CTRL_TYPE_RAID, CTRL_TYPE_HBA};

protected:
    int run(CpController* controller, CmdObject* cmd) override;

private:
    int showUnusableDriveDetails(const std::vector<uint32_t>& ids, ArrayList<PhysicalDevice*>* drives,
                                 json::Object& table);
};

// Joins the firmware's ids with the configuration's drives by device id and puts one record per
// match into table. An id that no drive carries adds nothing, so table can come back empty.
int DriveRecoveryCp::showUnusableDriveDetails(const std::vector<uint32_t>& ids, ArrayList<PhysicalDevice*>* drives,
                                            json::Object& table)
{
    debugLog(3, "DrvRecoveryCp::showUnusableDriveDetails Enter");
    int status = 0;
    // In enclosure and slot order, each drive's id read once.
    ArrayList<PhysicalDevice*> ordered(*drives);
    // Sorts a local copy, so the list owned by the caller keeps its order.
    DriveDataManager::sortDrives(&ordered);
    std::vector<std::pair<PhysicalDevice*, uint16_t>> sorted;
    for (unsigned short i = 0; i < ordered.getCount(); ++i) {
        uint16_t pid = 0xFFFF;
        status = ordered.get(i)->getDeviceId(&pid);
        sorted.push_back({ordered.get(i), pid});
    }
    json::Array records;
    const bool text = getOutputFormat() == kFormatText;
    // Records are made in the order of ids. The sorted order decides which drive is tried first
    // when two entries carry the same id.
    for (uint32_t id : ids) {
        for (const auto& entry : sorted) {
            if (entry.second != id)
                continue;
            PhysicalDevice* drive = entry.first;
            uint16_t encl = 0, slot = 0;
            status = drive->getEnclDeviceId(&encl);
            if (status == 0)
                status = drive->getSlotNumber(&slot);
            // A drive that can't be placed is passed over, and the search goes on with the next
            // entry for the same id.
            if (status != 0)
                continue;
            json::Object record;
            char name[96];
            if (text) {
                // Enclosure 0xFFFF means the drive has no enclosure, so that part is dropped:
                // label c0 and slot 3 give "/c0/s3", while enclosure 252 gives "/c0/e252/s3".
                if (encl == 0xFFFF)
                    std::snprintf(name, sizeof name, "/%s/s%d", getControllerLabel(), slot);
                else
                    std::snprintf(name, sizeof name, "/%s/e%d/s%d", getControllerLabel(), encl, slot);
            } else {
                if (encl == 0xFFFF)
                    std::snprintf(name, sizeof name, " :%d", slot);
                else
                    std::snprintf(name, sizeof name, "%d:%d", encl, slot);
                // In text output the path is the key of the record in table; in the other formats
                // the place has to travel inside the record, so it is set before the drive adds
                // its details.
                record["EID:Slt"] = json::String(name);
            }
            debugLog(3, "showUnusableDriveDetails: calling getUnusableDriveDetails devId = %d", entry.second);
            drive->getUnusableDriveDetails(record);
            if (text) {
                table[name] = record;
            } else {
                records.pushBack(record);
                // Stored after each push and not once after the loops, so that a run without a
                // match leaves table empty, which run() tests before adding the section.
                table["Drive Information"] = records;
            }
            break;
        }
    }
    debugLog(3, "DrvRecoveryCp::showUnusableDriveDetails Exit");
    return status;
}

// The managers are checked first, then recovery support for start and stop, then the
// unusable-drive list. After that show reports from the refreshed configuration and returns, while
// start and stop walk the selected drives and collect one result row for each drive they could
// place.
int DriveRecoveryCp::run(CpController* controller, CmdObject* cmd)
{
    Controller* ctl = controller->getController();
    CtrlDataManager* ctrl = ctrlData(controller);
    if (ctrl == nullptr)
        return handleOutput(-1, catalogueMessage(kMsgNoCtrlManager));
    DriveDataManager* driveData = DriveDataManager::getInstance(ctl);
    if (driveData == nullptr)
        return handleOutput(-1, catalogueMessage(kMsgNoDriveManager));
    ConfigDataManager* cfg = ConfigDataManager::getInstance(ctl);
    if (cfg == nullptr)
        return handleOutput(-1, catalogueMessage(kMsgNoConfig));
    const unsigned short verb = cmd->getType();
    // Show needs no recovery support, so it also works on controllers that can't run one. A failed
    // query counts as unsupported.
    if (verb != TOKEN_SHOW) {
        bool supported = false;
        if (ctrl->isNVMeRecoverySupported(supported) != 0 || !supported)
            return handleOutput(-1, catalogueMessage(kMsgNotSupported));
    }
    KeyValueFinder options(cmd->getKeyValueList());
    fw::HeldAnswer list;
    const int listStatus = driveData->getUnusableDriveList(&list);
    debugLog(4, "DrvRecoveryCp::process - getUnusableDriveList retCode:%d", listStatus);
    if (listStatus != 0)
        return handleOutput(listStatus, catalogueMessage(kMsgListFailed));
    std::vector<uint32_t> ids;
    fw::BitmapView(list).forEach([&](uint32_t id) { ids.push_back(id); });
    debugLog(4, "DrvRecoveryCp::process - pdCount:%d", static_cast<int>(ids.size()));
    // No unusable drive is a success for every verb. Start and stop end here too, before the
    // addressed drives are looked up.
    if (ids.empty())
        return handleOutput(0, catalogueMessage(kMsgNoUnusable));

    if (verb == TOKEN_SHOW) {
        // The refresh has to come before getPdList(), whose drives are matched against the ids
        // just read.
        const uint32_t refresh = cfg->updateConfig(ctl, true, true, false, false, false);
        if (refresh != 0)
            return reportStepFailure(static_cast<int>(refresh), "UnusableDrive", catalogueMessage(kMsgConfigFailed));
        ArrayList<PhysicalDevice*>* drives = cfg->getPdList();
        if (drives == nullptr)
            return handleOutput(-1, catalogueMessage(kMsgNoUnusable));
        json::Object table;
        const int status = showUnusableDriveDetails(ids, drives, table);
        if (!table.empty())
            (*m_responseObject)["Unusable Drives"] = table;
        return handleOutput(status, "");
    }

    DriveSelection selection;
    // Leaves eachOnce at its default, so a drive named twice gets one start or stop request.
    selectDrives(controller, cmd, selection, 0);
    if (selection.empty()) {
        debugLog(4, "DrvRecoveryCp::process - No drives found.");
        return reportNoDrives(selection, "PhysicalDrive", -1);
    }
    // Drives named but not found are reported, and fail the command.
    takeMisses(selection);
    for (unsigned short i = 0; i < selection.drives.getCount(); ++i) {
        PhysicalDevice* drive = selection.drives.get(i);
        DriveLocation where;
        if (!locateDrive(drive, where))
            continue;
        bool required = false;
        // The flag starts false and a failed query is handled like "not required": the drive gets
        // a refusal row and the loop goes on to the next one.
        if (drive->isDriveRecoverRequired(&required) != 0 || !required) {
            refuseDrive(where, catalogueMessage(kMsgNoRecovery));
            continue;
        }
        int status = 0;
        if (verb == TOKEN_START) {
            *m_operationName = catalogueMessage(kMsgStart);
            // Without force the whole command ends at the first drive that needs recovery. Nothing
            // has been started by then, because the drives before it were skipped or refused.
            if (options.countKey(TOKEN_FORCE) == 0)
                return handleOutput(-1, catalogueMessage(kMsgForce));
            debugLog(3, "DrvRecoveryCp: calling startDriveRecovery ");
            status = drive->startDriveRecovery();
        } else {
            *m_operationName = catalogueMessage(kMsgStop);
            debugLog(3, "DrvRecoveryCp: calling stopDriveRecovery ");
            status = drive->stopDriveRecovery();
        }
        operationRow(where, status);
    }
    debugLog(3, "DrvRecoveryCp::process Exiting with overallStat=%d", rowsResult());
    // The rows decide the final status, so one drive's failure doesn't keep the later drives from
    // being tried.
    return handleOutput(rowsResult(), "");
}

}  // namespace

VT_PROCESSOR(DriveRecoveryCp)
