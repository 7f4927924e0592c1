// "/cx/ex/sx stop rebuild|clear|locate|smartselftest|replacedrive|erase":
// stops one kind of running drive operation on every addressed drive.
#include "cmdline/TokenIds.h"
#include "commands/drive/DriveProcessor.h"
#include "datamgr/ConfigDataManager.h"
#include "datamgr/CtrlDataManager.h"
#include "model/PhysicalDevice.h"
#include "output/DebugLog.h"

namespace {

// Stops one running operation on the drives the command addresses. run refreshes the configuration
// data first, then builds the drive selection, and then walks the drives, picking the operation by
// the first option word found in the order of its branches. Each stop's status goes straight to
// operationRow, which turns it into a result row and marks the command failed when it is not 0. An
// unknown option, or an erase whose support is not confirmed, ends the whole command from inside
// the loop.
constexpr int kMsgConfigFailed = 2316;
constexpr int kMsgStopRebuild = 20809, kMsgStopClear = 20810, kMsgStopLocate = 16412, kMsgStopSelfTest = 20921,
              kMsgStopReplace = 20811, kMsgStopErase = 20812, kMsgSelfTestUnsupported = 20925,
              kMsgNoSecureErase = 4126;
constexpr uint8_t kSas = 1, kSata = 2;

class DriveOpStopCp : public DriveProcessor<DriveOpStopCp> {
public:
    static constexpr const char* kLogName = "StopDrvOps";
    static constexpr unsigned short kCpIds[] = {TOKEN_CPID_STOP_DRV_OPERATION};
    static constexpr unsigned short kTypes[] = {CTRL_TYPE_RAID, CTRL_TYPE_HBA};

protected:
    int run(CpController* controller, CmdObject* cmd) override
    {
        Controller* ctl = controller->getController();
        ConfigDataManager* cfg = ConfigDataManager::getInstance(ctl);
        if (cfg == nullptr)
            return -1;
        debugLog(3, "StopDrvOp::Process Updating the configuration");
        // The refresh comes before the selection, so a failure here ends the command with no drive
        // touched. reportStepFailure reports -1 whatever the status was and passes the status
        // itself to the row.
        const uint32_t refresh = cfg->updateConfig(ctl, false, true, false, false, false);
        if (refresh != 0)
            return reportStepFailure(static_cast<int>(refresh), "PhysicalDrive", catalogueMessage(kMsgConfigFailed));
        // ctrl may be null here: only the erase branch uses it and tests it there, so the other
        // stops work without it.
        CtrlDataManager* ctrl = ctrlData(controller);
        DriveSelection selection;
        selectDrives(controller, cmd, selection, 0);
        debugLog(4, "StopDrvOp::Process - ExtractDriveList returned:%d\n", selection.status);
        if (selection.empty()) {
            debugLog(4, "StopDrvOp::process - No drives found.");
            return reportNoDrives(selection, "PhysicalDrive", -1);
        }
        // Drives that were named but not found keep their rows and set failed_, so with one drive
        // found and one missing the command fails even if the stop succeeds.
        takeMisses(selection);
        KeyValueFinder options(cmd->getKeyValueList());
        debugLog(4, "StopDrvOp::Process - Drive list count : %d\n", selection.drives.getCount());

        for (unsigned short i = 0; i < selection.drives.getCount(); ++i) {
            PhysicalDevice* drive = selection.drives.get(i);
            DriveLocation where;
            if (!locateDrive(drive, where))
                continue;
            debugLog(4, "StopDrvOp::process - EnclID:%d SlotNum:%d DrivePID : %d", where.enclId, where.slot,
                     where.deviceId);
            int status = 0;
            if (options.countKey(TOKEN_REBUILD) > 0) {
                *m_operationName = catalogueMessage(kMsgStopRebuild);
                debugLog(4, "StopDrvOps::Process - Calling abortRebuild");
                status = drive->abortRebuild();
            } else if (options.countKey(TOKEN_CLEAR) > 0) {
                *m_operationName = catalogueMessage(kMsgStopClear);
                debugLog(4, "StopDrvOps::Process - Calling abortClear");
                status = drive->abortClear();
            } else if (options.countKey(TOKEN_LOCATE) > 0) {
                *m_operationName = catalogueMessage(kMsgStopLocate);
                debugLog(4, "StopDrvOps::Process - Calling stopLocate");
                status = drive->stopLocate();
            } else if (options.countKey(TOKEN_SMART_SELF_TEST) > 0) {
                // Starts at 0, which is neither kSas nor kSata, so a type the call does not fill
                // in takes the unsupported path below.
                uint8_t interfaceType = 0;
                drive->getInterfaceType(&interfaceType);
                if (interfaceType != kSas && interfaceType != kSata) {
                    // This row is written without operationRow, so failed_ has to be set by hand;
                    // the loop then goes on with the next drive.
                    failed_ = true;
                    addDriveResultRow(where.key, where.deviceId, catalogueMessage(kMsgSelfTestUnsupported), "CLI", -1);
                    continue;
                }
                *m_operationName = catalogueMessage(kMsgStopSelfTest);
                // The argument that asks for the stop depends on the interface: 128 for SAS, 127
                // for SATA.
                status = drive->startstopSmartSelftest(interfaceType == kSas ? 128 : 127);
                debugLog(4, "StopDrCp::process - startSmartSelftest returned:%d", status);
            } else if (options.countKey(TOKEN_REPLACE_DRIVE) > 0) {
                *m_operationName = catalogueMessage(kMsgStopReplace);
                debugLog(4, "StopDrvOps::Process - Calling abortCopyBack");
                status = drive->abortCopyBack();
            } else if (options.countKey(TOKEN_ERASE) > 0) {
                *m_operationName = catalogueMessage(kMsgStopErase);
                bool supported = false;
                // The support flag counts only when the query itself returns 0. A refusal returns
                // at once, so no drive after this one is tried.
                if (ctrl == nullptr || ctrl->isDriveEraseSupported(supported) != 0 || !supported)
                    return handleOutput(-1, catalogueMessage(kMsgNoSecureErase));
                debugLog(4, "StopDrCp::process - Issuing secure erase stop");
                status = drive->stopSecureErase();
                debugLog(4, "StopDrCp::process - Secure erase stop returned:%d", status);
            } else {
                return handleOutput(-1, catalogueMessage(0x902));
            }
            operationRow(where, status);
        }
        return handleOutput(rowsResult(), "");
    }
};

}  // namespace

VT_PROCESSOR(DriveOpStopCp)
