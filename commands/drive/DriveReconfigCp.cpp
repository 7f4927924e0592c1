// "/cx/ex/sx show reconfiginfo type=RAID|JBOD" and
// "/cx/ex/sx start reconfig ns= option= [metaDataType=]": the namespace
// formats of NVMe drives and their change.
#include "cmdline/TokenIds.h"
#include "commands/drive/DriveProcessor.h"
#include "controller/Controller.h"
#include "datamgr/ConfigDataManager.h"
#include "datamgr/CtrlDataManager.h"
#include "datamgr/DriveDataManager.h"
#include "model/PhysicalDevice.h"
#include "output/DebugLog.h"

#include <cstring>

namespace {

// Shows the reconfiguration formats of NVMe drives or starts a change of format, both through the
// same run. It first checks the managers and the controller's support, then selects the drives,
// and checks the block size and metadata options before any drive operation. The command type
// decides between startDriveReconfig with a 32-byte block and showDriveReconfigInfo, which is
// given three arrays shared by all the drives. operationRow records each drive's status, and for a
// show the arrays go into the response after the loop.
constexpr int kMsgNoCtrlManager = 20641, kMsgNoDriveManager = 2317, kMsgNoConfig = 2315, kMsgNotSupported = 20910,
              kMsgStart = 20912, kMsgShow = 20911;

const char kLegend[] =
    "EID-Enclosure Persistent ID|Slt-Slot No/Drive Bay No|PD-Drive|PID-Persistent ID|MgmtSupported-Management "
    "Supported\nMaxSupNS-Maximum Supported Namespaces|UnfrmFmtReq-Uniform Format Required\n";

// Each number is paired with a flag that has to be tested first, because a given 0 and an absent
// option differ: option=0 selects block size 1, while no option leaves it at 0.
struct Options {
    bool ns, option, metaData, jbod, raid;
    long long nsValue, optionValue, metaDataValue;
};

// Ties each token to its members, so a new option needs fields in Options and a row here. The
// table is a constant at namespace scope because bindOptions takes it as a template argument.
constexpr OptionRow<Options> kOptions[] = {
    numberOption<Options>(TOKEN_NS, &Options::nsValue, &Options::ns),
    numberOption<Options>(TOKEN_OPTION, &Options::optionValue, &Options::option),
    numberOption<Options>(TOKEN_METADATATYPE, &Options::metaDataValue, &Options::metaData),
    flagOption<Options>(TOKEN_JBOD, &Options::jbod),
    flagOption<Options>(TOKEN_RAID_STR, &Options::raid),
};

class DriveReconfigCp : public DriveProcessor<DriveReconfigCp> {
public:
    static constexpr const char* kLogName = "DrvReconfigCp";
    static constexpr unsigned short kCpIds[] = {TOKEN_CPID_DRIVE_RECONFIG};
    static constexpr unsigned short kTypes[] = {CTRL_TYPE_RAID, CTRL_TYPE_HBA};

protected:
    int run(CpController* controller, CmdObject* cmd) override
    {
        Controller* ctl = controller->getController();
        CtrlDataManager* ctrl = ctrlData(controller);
        if (ctrl == nullptr)
            return handleOutput(-1, catalogueMessage(kMsgNoCtrlManager));
        // This manager and the next are only tested for presence; the drives are reached through
        // the selection.
        if (DriveDataManager::getInstance(ctl) == nullptr)
            return handleOutput(-1, catalogueMessage(kMsgNoDriveManager));
        if (ConfigDataManager::getInstance(ctl) == nullptr)
            return handleOutput(-1, catalogueMessage(kMsgNoConfig));
        uint8_t supported = 0;
        if (ctrl->isNVMeReconfigureSupported(&supported) != 0 || !supported)
            return handleOutput(-1, catalogueMessage(kMsgNotSupported));

        DriveSelection selection;
        selectDrives(controller, cmd, selection, 0);
        debugLog(4, "DrvReconfigCp::process - extractDriveList - returned :%d\n", selection.status);
        if (selection.empty()) {
            debugLog(4, "DrvReconfigCp::process - No drives found.");
            return reportNoDrives(selection, "PhysicalDrive", -1);
        }
        // Drives named but not found are reported, and fail the command.
        takeMisses(selection);

        const Options opt = bindOptions<kOptions>(cmd);
        const uint32_t nsid = opt.ns ? static_cast<uint32_t>(opt.nsValue) : 0;
        uint8_t blockSize = 0;
        // option=0 gives 1 and option=1 gives 4, while 2 is refused for the whole command. Without
        // the option, 0 is sent.
        if (opt.option) {
            if (opt.optionValue == 0)
                blockSize = 1;
            else if (opt.optionValue == 1)
                blockSize = 4;
            else
                return handleOutput(-1, "Unsupported blocksize option");
        }
        uint8_t metaData = 1;
        if (opt.metaData) {
            // The whole value is checked: it is sent as one byte.
            if (opt.metaDataValue < 0 || opt.metaDataValue > 255)
                return handleOutput(-1, "Unsupported metaDataType option");
            metaData = static_cast<uint8_t>(opt.metaDataValue);
        }
        uint8_t driveType = 0;
        if (opt.jbod || opt.raid) {
            uint16_t maxHost = 0, maxAdvanced = 0;
            // The call that fills maxHost is an argument of the log line, and the next line does
            // the same for maxAdvanced; removing either line would leave its value at 0.
            debugLog(3, "DrvReconfigCp::process getMaxHostPDs returned:%d", ctrl->getMaxHostPDs(&maxHost));
            debugLog(3, "DrvReconfigCp::process getMaxAdvHostPDs returned:%d", ctrl->getMaxAdvHostPDs(&maxAdvanced));
            // The advanced count is looked at first: maxAdvanced 0 with maxHost 32 gives 2, and
            // both nonzero gives 1. With only the RAID word the type stays 0.
            if (opt.jbod)
                driveType = maxAdvanced != 0 ? 1 : maxHost != 0 ? 2 : 0;
        }
        debugLog(3, "DrvReconfigCp::process nsid=%d, cfgOption=%ld, metadataType=%ld", static_cast<int>(nsid),
                 static_cast<long>(blockSize), static_cast<long>(metaData));

        const bool start = cmd->getType() == TOKEN_START;
        json::Array summary, formats, reconfigOptions;
        for (unsigned short i = 0; i < selection.drives.getCount(); ++i) {
            PhysicalDevice* drive = selection.drives.get(i);
            DriveLocation where;
            if (!locateDrive(drive, where))
                continue;
            int status = 0;
            if (start) {
                *m_operationName = catalogueMessage(kMsgStart);
                debugLog(3, "DrvReconfigCp::process start processing");
                uint8_t block[32];
                // Clears the bytes that are not set below, so no leftover stack contents are
                // passed on.
                std::memset(block, 0, sizeof block);
                block[0] = 2;
                block[2] = 1;
                block[4] = 1;
                block[6] = 24;
                // The namespace number is copied in the host's byte order into bytes 8 to 11. With
                // ns=1, option=1 and no metaDataType on a little-endian host they are 01 00 00 00,
                // byte 24 is 4 and byte 25 is 1.
                std::memcpy(block + 8, &nsid, sizeof nsid);
                block[24] = blockSize;
                block[25] = metaData;
                status = drive->startDriveReconfig(block);
            } else {
                *m_operationName = catalogueMessage(kMsgShow);
                debugLog(3, "DrvReconfigCp: calling showDriveReconfigInfo ");
                status = drive->showDriveReconfigInfo(driveType, summary, formats, reconfigOptions);
            }
            operationRow(where, status);
        }
        // Empty arrays are left out, but the legend is added to every show that gets this far,
        // even when no drive gave data.
        if (!start) {
            if (!summary.empty())
                (*m_responseObject)["Reconfiguration Information"] = summary;
            if (!formats.empty())
                (*m_responseObject)["Drive Current Format information"] = formats;
            if (!reconfigOptions.empty())
                (*m_responseObject)["Supported Reconfiguration Format Information"] = reconfigOptions;
            (*m_responseObject)["Legacy Message"] = json::String(kLegend);
        }
        debugLog(3, "DrvReconfigCp::process Exiting with overallStat=%d", rowsResult());
        return handleOutput(rowsResult(), "");
    }
};

}  // namespace

VT_PROCESSOR(DriveReconfigCp)
