// "/cx/ex/sx insert dg=A span=B row=C": the addressed drive takes the place
// of the missing drive in row C of span B of drive group A.
#include "cmdline/TokenIds.h"
#include "commands/drive/DriveProcessor.h"
#include "datamgr/ConfigDataManager.h"
#include "datamgr/CtrlDataManager.h"
#include "model/Array.h"
#include "model/DiskGroup.h"
#include "model/PhysicalDevice.h"
#include "output/DebugLog.h"

namespace {

// Puts one addressed drive into a missing place of an array. run() asks the controller whether it
// supports this, refreshes the configuration, then goes by position from drive group to array and
// takes that array's reference and sequence number. After that it selects the drive, insists on
// exactly one, and hands it to replaceMissingDrive(). A step that fails ends the command before
// the request is sent.
constexpr int kMsgNotSupported = 20892;
constexpr int kMsgConfigFailed = 2316;
constexpr int kMsgDriveCount = 16408;
constexpr int kMsgNoDriveGroup = 8227;
constexpr int kMsgBadDriveGroup = 20783;
constexpr int kMsgNoSpan = 20785;
constexpr int kMsgBadSpan = 20784;

struct Options {
    long long group, span, row;
};

constexpr OptionRow<Options> kOptions[] = {
    numberOption<Options>(TOKEN_DG, &Options::group),
    numberOption<Options>(TOKEN_SPAN, &Options::span),
    numberOption<Options>(TOKEN_ROWNUM, &Options::row),
};

class DriveInsertCp : public DriveProcessor<DriveInsertCp> {
public:
    static constexpr const char* kLogName = "InsertDrvCp";
    static constexpr unsigned short kCpIds[] = {TOKEN_CPID_REPLACE_MISSING_DRV};
    static constexpr unsigned short kTypes[] = {CTRL_TYPE_RAID};

protected:
    int run(CpController* controller, CmdObject* cmd) override
    {
        *m_operationName = "Insert Drive";
        Controller* ctl = controller->getController();
        CtrlDataManager* ctrl = ctrlData(controller);
        ConfigDataManager* cfg = ConfigDataManager::getInstance(ctl);
        if (ctrl == nullptr || cfg == nullptr)
            return -1;
        uint8_t supported = 0;
        if (ctrl->isReplaceMissingSupported(&supported) != 0 || !supported)
            return handleOutput(-1, catalogueMessage(kMsgNotSupported));

        debugLog(3, "InsertDrvCp::process - Updating the config");
        // The refresh comes before the group list is fetched, and a non-zero code stops here, so
        // positions are not resolved after a failed refresh.
        const uint32_t refresh = cfg->updateConfig(ctl, true, false, false, false, false);
        debugLog(3, "InsertDrvCp::process - UpdateConfig retCode:%d", static_cast<int>(refresh));
        if (refresh != 0)
            return reportStepFailure(static_cast<int>(refresh), "Insert Drive", catalogueMessage(kMsgConfigFailed));
        // Two slot keys are refused at once; a single key can still select several drives, which
        // the count check after selection catches.
        KeyValueFinder options(cmd->getKeyValueList());
        if (options.countKey(TOKEN_OBJ_SLOT) > 1)
            return handleOutput(-1, catalogueMessage(kMsgDriveCount));
        const Options opt = bindOptions<kOptions>(cmd);

        ArrayList<DiskGroup*>* groups = cfg->getDgList();
        if (groups == nullptr)
            return handleOutput(-1, catalogueMessage(kMsgNoDriveGroup));
        debugLog(3, "InsertDrvCp::process - DG Count:%d", groups->getCount());
        // Positions and the row are checked on their whole values: a number
        // that does not fit is never cut down to another, valid one.
        if (opt.group < 0 || opt.group >= groups->getCount())
            return handleOutput(-1, catalogueMessage(kMsgBadDriveGroup));
        ArrayList<Array*>* arrays = nullptr;
        // The cast comes after the range check on the long long; without that check 65536 would
        // turn into position 0.
        if (groups->get(static_cast<unsigned short>(opt.group))->getArrayList(&arrays) != 0 || arrays == nullptr)
            return handleOutput(-1, catalogueMessage(kMsgNoSpan));
        if (opt.span < 0 || opt.span >= arrays->getCount())
            return handleOutput(-1, catalogueMessage(kMsgBadSpan));
        // The row travels as one byte, so 255 is the highest value accepted; 256 would arrive as
        // 0. Whether the row is missing is not tested here: the status of replaceMissingDrive()
        // decides.
        if (opt.row < 0 || opt.row > 255)
            return handleOutput(-1, "Invalid row number.");
        Array* array = arrays->get(static_cast<unsigned short>(opt.span));
        uint16_t arrayRef = 0, arraySeq = 0;
        // Without its own reference the request could name another array.
        if (array == nullptr || array->getArrayRef(&arrayRef) != 0 || array->getSeqNum(&arraySeq) != 0)
            return handleOutput(-1, catalogueSubstitute("The array of the span could not be read: every [STR_PD_OBJ] of it "
                                                        "is missing."));
        debugLog(3, "InsertDrvCp::process - Checking whether drive is missing or not - arrayRef:%d rowNum:%d",
                 arrayRef, static_cast<int>(opt.row));

        DriveSelection selection;
        selectDrives(controller, cmd, selection, 0);
        // The drives are selected after the place is known to be readable, so a wrong group, span
        // or row is reported before a missing drive.
        if (selection.empty()) {
            debugLog(4, "InsertDrvCp::process - No drives found.");
            return reportNoDrives(selection, "Insert PhysicalDrive", -1);
        }
        debugLog(4, "InsertDrvCp::process - Drive list count:%d", selection.drives.getCount());
        // Slots without a drive are stored before the count check, so they are kept even when one
        // drive was found.
        if (!selection.misses.empty())
            *m_detailedRows = selection.misses;
        // One place takes one drive: all slots of an enclosure must come
        // down to a single drive.
        if (selection.drives.getCount() != 1)
            return handleOutput(-1, catalogueMessage(kMsgDriveCount));
        PhysicalDevice* drive = selection.drives.get(0);
        DriveLocation where;
        if (!locateDrive(drive, where))
            return handleOutput(-1, catalogueMessage(kMsgNoDriveFound));
        // The array is named by its reference in the low 16 bits and its sequence number in the
        // high 16: reference 2 with sequence 5 gives 0x00050002.
        const int status = drive->replaceMissingDrive(static_cast<uint32_t>(arrayRef) | (static_cast<uint32_t>(arraySeq) << 16),
                                                      static_cast<uint8_t>(opt.row));
        // The row is written for success and failure alike, and the same status then becomes the
        // command's result.
        operationRow(where, status);
        return handleOutput(status, "");
    }
};

}  // namespace

VT_PROCESSOR(DriveInsertCp)
