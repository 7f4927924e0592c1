// "/cx/ex/sx show [all]": the addressed drives of one controller, as a drive
// table with its logical units and legend, or as one detail document per
// drive.
#include "cmdline/TokenIds.h"
#include "commands/drive/DriveProcessor.h"
#include "model/PhysicalDevice.h"
#include "output/DebugLog.h"
#include "output/Output.h"
#include "output/ResultCatalogue.h"
#include "output/ResultReporter.h"

#include <utility>

namespace {

constexpr int kFormatText = 2;
constexpr uint8_t kHiddenRecording = 1;

class DriveShowCp : public DriveProcessor<DriveShowCp> {
public:
    static constexpr const char* kLogName = "ShowDriveCp";
    static constexpr unsigned short kCpIds[] = {TOKEN_CPID_SHOW_DRIVE_INFO};
    static constexpr unsigned short kTypes[] = {CTRL_TYPE_RAID, CTRL_TYPE_HBA};

protected:
    int run(CpController* controller, CmdObject* cmd) override;
};

int DriveShowCp::run(CpController* controller, CmdObject* cmd)
{
    KeyValueFinder options(cmd->getKeyValueList());
    const bool detail = options.countKey(TOKEN_ALL) > 0;

    debugLog(4, "ShowDriveCp::process - Extracting drive list...");
    m_detailedRows->clear();
    DriveSelection selection;
    selectDrivesToShow(controller, cmd, selection, 1);

    if (selection.empty()) {
        debugLog(4, "ShowDriveCp::process - No drives found.");
        return reportNoDrives(selection, "PhysicalDrive", selection.status, false);
    }
    takeMisses(selection);

    json::Array units;
    json::Array* list = nullptr;
    PhysicalDevice* last = nullptr;
    const int format = getOutputFormat();
    for (unsigned short i = 0; i < selection.drives.getCount(); ++i) {
        PhysicalDevice* drive = selection.drives.get(i);
        last = drive;
        // A drive whose information cannot be read is shown where the drive
        // list put it, with what it could not read as unknown.
        DriveLocation where;
        if (!locateListedDrive(drive, where))
            continue;
        uint8_t recording = 0;
        drive->getRecordingTechnology(&recording);
        debugLog(4, "ShowDriveCp::process - EnclID:%d SlotNum:%d DrivePID : %d", where.enclId, where.slot,
                 where.deviceId);

        int status = 0;
        const unsigned failedBefore = failedDeviceReads();
        const std::size_t readsBefore = pendingFailedReads().size();
        if (detail && format != kFormatText) {
            // The documents are built in their place under "Drives List"
            // (made with the first one), not copied there.
            if (list == nullptr)
                list = &static_cast<json::Array&>((*m_responseObject)["Drives List"]);
            list->pushBack(json::Object());
            json::Array::iterator at = list->begin();
            for (size_t k = 1; k < list->size(); ++k)
                ++at;
            json::Object& document = *at;
            status = drive->PdInfoDetail(document, getControllerLabel());
            debugLog(3, "ShowDriveCp::process - PdInfoDetail - stat:%d", status);
        } else if (detail) {
            json::Object document;
            status = drive->PdInfoDetail(document, getControllerLabel());
            if (format == kFormatText) {
                // The sections go straight into "Response Data"; a drive's
                // legend follows its own tables even when several drives
                // are shown.
                for (json::Object::iterator it = document.begin(); it != document.end(); ++it)
                    m_responseObject->insert(std::move(*it));
            } else {
                m_responseArray->pushBack(std::move(document));
            }
            debugLog(3, "ShowDriveCp::process - PdInfoDetail - stat:%d", status);
        } else {
            if (recording == kHiddenRecording)
                continue;
            debugLog(4, "ShowDriveCp::process - Calling PdInfo...");
            json::Object row;
            const int infoStatus = drive->PdInfo(row);
            debugLog(4, "ShowDriveCp::process - PdInfo stat:%d", infoStatus);
            if (!row.empty())
                m_responseArray->pushBack(std::move(row));
            debugLog(3, "ShowDriveCp::process - Calling getAllLunInfo");
            status = drive->getAllLunInfo(units);
            debugLog(3, "ShowDriveCp::process - Calling getAllLunInfo stat:%d", status);
        }
        if (status == 0 && failedDeviceReads() != failedBefore) {
            // Fields of this drive could not be read from it.
            addDriveResultRow(where.key, where.deviceId, kDeviceReadFailedText, "DCMD", kDeviceReadFailedStatus);
            failed_ = true;
            continue;
        }
        // A read of the drive that failed says what failed.
        operationRow(where, status, readsBefore);
    }

    if (detail) {
        // JSON: "Drives List" holds the documents already.
    } else if (!m_responseArray->empty()) {
        (*m_responseObject)["Drive Information"] = *m_responseArray;
        if (!units.empty())
            (*m_responseObject)["LU/NS Information"] = units;
        if (last != nullptr)
            (*m_responseObject)["Legacy Message"] = json::String(last->getLegend());
    }

    std::string reason;
    getReasonCodeMsg(reason);
    if (!reason.empty())
        *m_extraDescription = reason;
    else
        *m_operationName = "Show Drive Information";
    return handleOutput(rowsResult(), "");
}

}  // namespace

VT_PROCESSOR(DriveShowCp)
