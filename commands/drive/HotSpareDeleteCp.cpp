// "/cx/ex/sx delete hotspare": the addressed drives stop being hot spares.
#include "cmdline/TokenIds.h"
#include "commands/drive/DriveProcessor.h"
#include "model/PhysicalDevice.h"
#include "output/DebugLog.h"
#include "output/ResultCatalogue.h"

namespace {

// Removes spares drive by drive without any controller query or configuration refresh first.
// Failures are gathered along the way: operationRow takes the status of each removal, failed_
// marks drives that were skipped, and the exit code is taken from rowsResult after the last drive.
class HotSpareDeleteCp : public DriveProcessor<HotSpareDeleteCp> {
public:
    static constexpr const char* kLogName = "DeleteHSPCp";
    static constexpr unsigned short kCpIds[] = {TOKEN_CPID_DELETE_HSP_DRIVE};
    static constexpr unsigned short kTypes[] = {CTRL_TYPE_RAID};

protected:
    int run(CpController* controller, CmdObject* cmd) override
    {
        *m_operationName = "Delete " + catalogueTerm("[STR_OBJ_SPARE]");
        debugLog(4, "DeleteHSPCp::process - Retrieving drive list...");
        DriveSelection selection;
        selectDrives(controller, cmd, selection, 0);
        // An empty selection returns here, so the final rowsResult is not asked about a command
        // that addressed no drive.
        if (selection.empty()) {
            debugLog(4, "DeleteHSPCp::process - No drives found.");
            return reportNoDrives(selection, catalogueTerm("[STR_OBJ_HOTSPARE]"), -1, false);
        }
        takeMisses(selection);

        for (unsigned short i = 0; i < selection.drives.getCount(); ++i) {
            PhysicalDevice* drive = selection.drives.get(i);
            DriveLocation where;
            uint32_t reference = 0;
            // Only a drive whose identity and reference could be read is
            // acted on: a stale reference could name another drive.
            if (!locateDrive(drive, where) || drive->getDeviceRef(&reference) != 0) {
                failed_ = true;
                continue;
            }
            debugLog(4, "DeleteHSPCp::process - Calling removeSpare");
            const int status = drive->removeHotSpare();
            debugLog(4, "DeleteHSPCp::process - removeSpare cmd_status:%d", status);
            // The status is recorded whether or not the removal worked, so a failed drive does not
            // end the loop.
            operationRow(where, status);
        }
        return handleOutput(rowsResult(), "");
    }
};

}  // namespace

VT_PROCESSOR(HotSpareDeleteCp)
