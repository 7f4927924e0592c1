// "/cx/ex/sx reset phyerrorcounters": the addressed drives start their
// link error counters again from 0.
#include "cmdline/TokenIds.h"
#include "commands/drive/DriveProcessor.h"
#include "model/PhysicalDevice.h"
#include "output/DebugLog.h"

namespace {

// Resets the link error counters of the addressed SAS and SATA drives. run selects the drives,
// checks that the counters were named in the command, then resets one drive at a time. It writes
// the result rows itself rather than through operationRow, because a success row carries the
// response's own message and an empty failure message gets a fixed text. failed_ collects the
// failures and rowsResult turns it into the final result.
constexpr int kMsgReset = 0x51A8;
constexpr int kMsgResetUnsupported = 0x51A9;
constexpr uint8_t kSas = 1, kSata = 2;

class DrivePhyCountersResetCp : public DriveProcessor<DrivePhyCountersResetCp> {
public:
    static constexpr const char* kLogName = "ResetDrvPhyErrorCcounters";
    static constexpr unsigned short kCpIds[] = {TOKEN_CPID_CTRL_RESET_PHY_ERROR};
    static constexpr unsigned short kTypes[] = {CTRL_TYPE_RAID, CTRL_TYPE_HBA};

protected:
    int run(CpController* controller, CmdObject* cmd) override
    {
        DriveSelection selection;
        selectDrives(controller, cmd, selection, 0);
        if (selection.empty()) {
            debugLog(4, "ResetDrvPhyErrorCcounters::process - No drives found.");
            // The rows of drives that were not found are left out; a drive
            // that could not be read keeps its row, which tells why.
            if (unreadDriveStatus(selection) != 0)
                return reportNoDrives(selection, "PhysicalDrive", -1);
            // Only the status is carried over, which is enough for reportNoDrives to tell a failed
            // read from an empty selection.
            DriveSelection withoutMisses;
            withoutMisses.status = selection.status;
            return reportNoDrives(withoutMisses, "PhysicalDrive", -1);
        }
        takeMisses(selection);
        debugLog(3, "ResetDrvPhyErrorCcounters::process - Drive list count:%d", selection.drives.getCount());
        KeyValueFinder options(cmd->getKeyValueList());
        // Tested after the selection, so a command that finds no drive reports that first.
        if (options.countKey(TOKEN_PHY_ERROR_COUNTERS) == 0)
            return handleOutput(255, catalogueMessage(kMsgResetUnsupported));
        *m_operationName = catalogueMessage(kMsgReset);
        for (unsigned short i = 0; i < selection.drives.getCount(); ++i) {
            PhysicalDevice* drive = selection.drives.get(i);
            DriveLocation where;
            if (!locateDrive(drive, where))
                continue;
            debugLog(4, "ResetDrvPhyErrorCcounters::process - enclId:%d slotId:%d drivePID:%d", where.enclId,
                     where.slot, where.deviceId);
            uint8_t interfaceType = 0;
            if (drive->getInterfaceType(&interfaceType) != 0)
                continue;
            if (interfaceType != kSas && interfaceType != kSata) {
                // refuseDrive sets failed_ itself, so one unsupported drive fails the command
                // while the loop still goes on to the others.
                refuseDrive(where, "Reset Phy error counters is not supported for the device");
                continue;
            }
            const int status = drive->resetDrvErrCounters();
            std::string message;
            // Asked for on success too, and before the next drive's command, since it describes
            // the last response.
            getFWErrorMsg(status, message, *m_errorType);
            const std::string type = *m_errorType;
            if (status != 0) {
                if (message.empty())
                    message = "Failed to reset drive phy error counters";
                failed_ = true;
                addDriveResultRow(where.key, where.deviceId, message, type, status);
                continue;
            }
            *m_operationName = "Reset Drive Phyerrorcounters";
            addDriveResultRow(where.key, where.deviceId, message, type, 0);
            // Set only after a reset that worked; when every drive fails it keeps its earlier
            // value.
            showDetailsAlways = true;
        }
        return handleOutput(rowsResult(), "");
    }
};

}  // namespace

VT_PROCESSOR(DrivePhyCountersResetCp)
