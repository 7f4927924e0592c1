// "/cx/ex/sx delete hotspare": the addressed drives stop being hot spares.
#include "cmdline/TokenIds.h"
#include "commands/ProcessorBase.h"
#include "commands/drive/DriveSelection.h"
#include "model/PhysicalDevice.h"
#include "output/DebugLog.h"
#include "output/Resource.h"

namespace {

// Removes the hot spare role drive by drive. A drive that fails does not stop the others: its row
// records the error, and the exit status remembers that something went wrong.
class DeleteHSPCp : public Processor<DeleteHSPCp> {
public:
    static constexpr const char* kName = "DeleteHSPCp";
    static constexpr unsigned short kCpIds[] = {TOKEN_CPID_DELETE_HSP_DRIVE};
    static constexpr unsigned short kTypes[] = {CTRL_TYPE_RAID};

protected:
    int run(CpController* controller, CmdObject* cmd) override
    {
        *m_operationName = "Delete " + catalogueTerm("[STR_OBJ_SPARE]");
        uint8_t result = 0;
        debugLog(4, "DeleteHSPCp::process - Retrieving drive list...");
        DriveSelection selection;
        // Fills selection with the drives found and, in misses, with rows for those that were not.
        selectDrives(controller, cmd, selection, 0);
        if (selection.empty()) {
            debugLog(4, "DeleteHSPCp::process - No drives found.");
            if (!selection.misses.empty()) {
                // The assignment replaces the whole array, so it has to come before the row for a
                // failed selection is appended below; the other way round that row would be lost.
                debugLog(4, "DeleteHSPCp::process - Assigning the json-array to arrStat");
                *m_detailedRows = selection.misses;
            }
            if (selectionFailed(selection)) {
                std::string description;
                getfwerrordescription(selection.status, description, *m_errorType);
                json::Object row;
                fillPropResultRow(selection.status, catalogueTerm("[STR_OBJ_HOTSPARE]"), description, row,
                                  *m_errorType);
                m_detailedRows->pushBack(row);
            }
            return handleOutput(-1, catalogueMessage(kMsgNoDriveFound));
        }
        if (!selection.misses.empty()) {
            debugLog(4, "DeleteHSPCp::process - Assigning the json-array to arrStat");
            *m_detailedRows = selection.misses;
        }
        // Some addressed drives were missed, but the rest are still processed; 255 makes the
        // command fail even if they all succeed.
        if (!m_detailedRows->empty())
            result = 255;

        for (unsigned short i = 0; i < selection.drives.getCount(); ++i) {
            PhysicalDevice* drive = selection.drives.get(i);
            DriveLocation where;
            uint32_t reference = 0;
            // Only a drive whose identity and reference could be read is
            // acted on: a stale reference could name another drive.
            if (!locateDrive(drive, where) || drive->getDeviceRef(&reference) != 0) {
                result = 255;
                continue;
            }
            debugLog(4, "DeleteHSPCp::process - Calling removeSpare");
            const int status = drive->removeHotSpare();
            debugLog(4, "DeleteHSPCp::process - removeSpare cmd_status:%d", status);
            if (status != 0) {
                // The exit status is one byte, so only the low 8 bits are kept: 300 becomes 44 and
                // -1 becomes 255. A later failure replaces the value of an earlier one, while a
                // later success leaves it alone.
                result = static_cast<uint8_t>(status & 0xFF);
                std::string message;
                getFWErrorMsg(status, message, *m_errorType);
                // The row carries the full status, not the shortened byte.
                addDriveResultRow(where.key, where.deviceId, message, *m_errorType, status);
            } else {
                addDriveResultRow(where.key, where.deviceId, "-", "-", 0);
            }
        }
        return handleOutput(result, "");
    }
};

}  // namespace

VT_PROCESSOR(DeleteHSPCp)
