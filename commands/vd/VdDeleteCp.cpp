// "/cx/vx del|delete [discardcache] [force]" (one virtual drive, a list or
// all of them; one row each) and "/cx delete config [force]" (the whole
// configuration in one firmware command). A virtual drive the controller
// reports as a boot device with an operating system, or whose boot
// information cannot be read, is deleted only with force.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cmdline/TokenIds.h"
#include "commands/ProcessorBase.h"
#include "commands/vd/VdTargets.h"
#include "datamgr/ConfigDataManager.h"
#include "datamgr/CtrlDataManager.h"
#include "datamgr/VolumeDataManager.h"
#include "output/DebugLog.h"
#include "output/ResultCatalogue.h"

namespace {

const char kMsgHasOs[] =
    "[STR_VD_OBJ] has OS/FS. Use 'force' option to delete, any existing data on the [STR_VD_OBJ] will be lost.";
const char kMsgBootUnreadable[] = "Boot partition cannot be read for [STR_VD_OBJ]. Use 'force' option to delete, any "
                                  "existing data on the [STR_VD_OBJ] will be lost.";
const char kMsgInvalidVd[] = "Invalid [STR_VD_OBJ] number";
const char kMsgNoVds[] = "No [STR_VD_OBJ]s have been configured.";
const char kMsgDeleteFailed[] = "Delete [STR_VD_OBJ] failed";
const char kMsgDeleteDone[] = "Delete [STR_VD_OBJ] succeeded";
const char kMsgNoDiscardCache[] = "DiscardCache not supported on [STR_VD_DET_OBJ].";
const char kMsgClearFailed[] = "Failed to clear configuration.";
const char kMsgCleared[] = "Configuration cleared.";

// run() reads the bitmap of existing drives and turns it into ldIdList, on which both ways of
// deleting depend. It then either hands over to deleteConfig() or deletes drive by drive,
// collecting one row each. Results are mostly reported through returnStatus(), which settles the
// final text.
class VdDeleteCp : public Processor<VdDeleteCp> {
public:
    static constexpr const char* kLogName = "CpDelVD";
    static constexpr unsigned short kCpIds[] = {TOKEN_CPID_DEL_VD};
    static constexpr unsigned short kTypes[] = {CTRL_TYPE_RAID};

protected:
    int run(CpController* controller, CmdObject* cmd) override;

private:
    void populateLDIDList();
    int deleteConfig(Controller* controller, KeyValueFinder& finder);
    int returnStatus(int status, std::string message);
    void addResultRow(uint16_t vdNumber, int status, const std::string& errMsg, json::Object& row,
                      const std::string& errType);
    bool exists(uint16_t targetId) const;

    // Filled by run() through getLDIDBitmap, and has to be there before populateLDIDList() is
    // called.
    fw::HeldAnswer ldIdListBitmap;
    // The target IDs present when the command started. It is not updated as drives are deleted.
    std::vector<uint32_t> ldIdList;
    // Makes a second populateLDIDList() call keep the first list. It is set only once a bitmap is
    // present, so a call made too early does not block a later one.
    bool listBuilt = false;
};

void VdDeleteCp::populateLDIDList()
{
    debugLog(3, "CpDelVD::populateLDIDList - Entering");
    if (!ldIdListBitmap) {
        debugLog(4, "CpDelVD::populateLDIDList - ldIdListBitmap is NULL");
        return;
    }
    if (listBuilt)
        return;
    listBuilt = true;
    debugLog(4, "CpDelVD::populateLDIDList - numberOfValidBits:%d", fw::BitmapView(ldIdListBitmap).bits());
    // Bits past the valid count (the rest of the last word) name no drive.
    ldIdList = vdcmd::idsFromBitmap(ldIdListBitmap);
    debugLog(4, "CpDelVD::populateLDIDList - Number of LD's :%d", static_cast<int>(ldIdList.size()));
}

// Answers from the list taken at the start, so a drive already deleted by this command still
// counts as existing.
bool VdDeleteCp::exists(uint16_t targetId) const
{
    for (uint32_t id : ldIdList)
        if (id == targetId)
            return true;
    return false;
}

// Fills the row but does not add it to the detail rows; the caller does that. With status 0 the
// three error columns become "-" whatever text or type is passed.
void VdDeleteCp::addResultRow(uint16_t vdNumber, int status, const std::string& errMsg, json::Object& row,
                           const std::string& errType)
{
    row[vdcmd::vdTerm()] = json::Number(vdNumber);
    row["Status"] = json::String(status == 0 ? "Success" : "Failed");
    row["ErrType"] = json::String(status != 0 && !errType.empty() ? errType : std::string("-"));
    // Number and String are different types, so both sides are wrapped in UnknownElement to give
    // the conditional one common type.
    row["ErrCd"] = status != 0 ? json::UnknownElement(json::Number(status, 1)) : json::UnknownElement(json::String("-"));
    row["ErrMsg"] = json::String(status != 0 ? errMsg : std::string("-"));
}

// On failure the firmware's words for the status replace the message passed in, which is printed
// only when the firmware has none; the general failure text comes last. On success a given message
// is kept, and an empty one becomes the delete-succeeded text.
int VdDeleteCp::returnStatus(int status, std::string message)
{
    if (status == 0) {
        if (message.empty())
            message = catalogueSubstitute(kMsgDeleteDone);
    } else {
        std::string fromFirmware;
        getfwerrordescription(status, fromFirmware, *m_errorType);
        if (!fromFirmware.empty())
            message = fromFirmware;
        if (message.empty())
            message = catalogueSubstitute(kMsgDeleteFailed);
    }
    setStatus(status, message);
    handleOutput(status, message);
    return status;
}

int VdDeleteCp::deleteConfig(Controller* controller, KeyValueFinder& finder)
{
    debugLog(3, "CpDelVD::deleteConfig - Entering");
    CtrlDataManager* ctrl = CtrlDataManager::getInstance(controller);
    ConfigDataManager* config = ConfigDataManager::getInstance(controller);
    if (ctrl == nullptr || config == nullptr)
        return -1;
    const bool force = finder.countKey(TOKEN_FORCE) > 0;
    bool anyHasOs = false;
    // Only the value 1 selects the OS text further down, so a check that leaves 255 in place ends
    // with the boot-unreadable text.
    uint8_t exposedType = 255;
    // One drive that fails the check blocks the whole clear, so the search stops at the first, and
    // exposedType then belongs to that drive. With force no drive is checked at all.
    if (!force)
        for (uint32_t id : ldIdList)
            if (ctrl->isOSDriveOrLD(static_cast<uint16_t>(id), exposedType, 2)) {
                anyHasOs = true;
                break;
            }
    debugLog(4, "CpDelVd::deleteConfig - VD Count:%d isAnyVDHasOS=%d exposedType:%d",
             static_cast<int>(ldIdList.size()), anyHasOs, exposedType);
    if (anyHasOs) {
        // A check that could not read what it needed fails with that read.
        if (const int unread = ctrl->bootCheckStatus())
            return returnStatus(unread, readWords(unread, m_errorType));
        return returnStatus(-1, catalogueSubstitute(exposedType == 1 ? kMsgHasOs : kMsgBootUnreadable));
    }
    const int status = config->clearConfiguration(force);
    debugLog(4, "CpDelVD::deleteConfig - Clearing configuration - retCode:%d", status);
    std::string message;
    if (status != 0) {
        // A read the clear needed that failed without words is named.
        message = readWords(status, m_errorType);
        if (message.empty())
            message = kMsgClearFailed;
    } else {
        // Passed explicitly, since an empty message would make returnStatus() print the text for a
        // deleted virtual drive.
        message = kMsgCleared;
    }
    return returnStatus(status, message);
}

int VdDeleteCp::run(CpController* cpController, CmdObject* cmd)
{
    Controller* controller = cpController->getController();
    CtrlDataManager* ctrl = CtrlDataManager::getInstance(controller);
    VolumeDataManager* volumes = VolumeDataManager::getInstance(controller);
    if (ctrl == nullptr || volumes == nullptr)
        return -1;
    KeyValueFinder finder(cmd->getKeyValueList());

    const int bitmapStatus = volumes->getLDIDBitmap(&ldIdListBitmap);
    if (bitmapStatus != 0) {
        std::string message;
        getfwerrordescription(bitmapStatus, message, *m_errorType);
        return returnStatus(bitmapStatus, message);
    }
    // Has to come before the config branch: deleteConfig() walks ldIdList for its OS check, and an
    // unfilled list would let the clear go ahead with no drive checked.
    populateLDIDList();

    if (finder.countKey(TOKEN_CONFIG) > 0) {
        debugLog(4, "CpDelVd::process - Deleting entire configuration...");
        return deleteConfig(controller, finder);
    }
    debugLog(4, "CpDelVd::process - VD Count:%d", static_cast<int>(ldIdList.size()));
    const bool all = vdcmd::allWordGiven(finder, TOKEN_OBJ_VD, "VALL");
    // Numbered drives do not end here when the list is empty; each gets an invalid-number row in
    // the loop.
    if (all && ldIdList.empty())
        return handleOutput(0, catalogueSubstitute(kMsgNoVds));

    const bool discard = finder.countKey(TOKEN_DISCARDCACHE) > 0;
    const bool force = finder.countKey(TOKEN_FORCE) > 0;
    // A VD named twice is deleted once.
    std::vector<uint16_t> numbers;
    if (all) {
        for (uint32_t id : ldIdList)
            numbers.push_back(static_cast<uint16_t>(id));
    } else {
        for (int k = 0; k < finder.countKey(TOKEN_OBJ_VD); ++k) {
            const uint16_t id = finder.find(TOKEN_OBJ_VD, k)->getUShort();
            // Keeps the order given, so 3, 1, 3 becomes 3, 1. Without this the second 3 would
            // still pass exists() and be sent to deleteVd again.
            if (std::find(numbers.begin(), numbers.end(), id) == numbers.end())
                numbers.push_back(id);
        }
    }
    // Kept apart from firstStatus because an unknown number or an OS refusal fails the command
    // without a status of its own.
    bool failed = false;
    int firstStatus = 0;   // the status of the first step that failed with one
    for (uint16_t vdNumber : numbers) {
        json::Object row;
        // With all, the numbers come from ldIdList itself, so there is nothing to look up.
        if (!all) {
            if (!exists(vdNumber)) {
                addResultRow(vdNumber, -1, catalogueSubstitute(kMsgInvalidVd), row, "CLI");
                m_detailedRows->pushBack(row);
                failed = true;
                continue;
            }
        }
        // An unsupported option, or a query that fails, ends the whole command and not just this
        // drive. The test stands before deleteVd so that the drive is not deleted with the option
        // dropped.
        if (discard) {
            bool supported = false;
            if (ctrl->isDiscardcacheSupported(&supported) != 0 || !supported)
                return returnStatus(-1, catalogueSubstitute(kMsgNoDiscardCache));
        }
        bool proceed = true;
        if (!force) {
            uint8_t exposedType = 255;
            // A refusal stops only this drive: its row is filled here, deleteVd is skipped and the
            // loop moves on.
            if (ctrl->isOSDriveOrLD(vdNumber, exposedType, 2)) {
                proceed = false;
                failed = true;
                std::string message;
                // A check that could not read what it needed fails with that read.
                const int unread = ctrl->bootCheckStatus();
                if (unread != 0) {
                    message = readWords(unread, m_errorType);
                    addResultRow(vdNumber, unread, message, row, *m_errorType);
                    if (firstStatus == 0)
                        firstStatus = unread;
                } else {
                    // The number passed here serves only to look up a text. The row itself carries
                    // -1 and firstStatus stays as it was, so a run with nothing but such refusals
                    // returns -1.
                    getfwerrordescription(exposedType == 1 ? 8192 : 8193, message, *m_errorType);
                    // When the text comes from this program and not from the firmware, the error
                    // type is changed to "CLI" to match.
                    if (message.empty()) {
                        message = catalogueSubstitute(exposedType == 1 ? kMsgHasOs : kMsgBootUnreadable);
                        *m_errorType = "CLI";
                    }
                    addResultRow(vdNumber, -1, message, row, *m_errorType);
                }
            }
        }
        debugLog(3, "CpDelVd::process - proceedWithVDDelete:%d", proceed);
        if (proceed) {
            debugLog(4, "CpDelVd::process - Deleting the VD:%d", vdNumber);
            const int status = volumes->deleteVd(vdNumber, discard ? 1 : 0);
            debugLog(4, "CpDelVd::process - DeleteVD cmd_status:%d", status);
            if (status != 0) {
                failed = true;
                std::string message;
                getfwerrordescription(status, message, *m_errorType);
                if (message.empty())
                    message = catalogueSubstitute(kMsgDeleteFailed);
                addResultRow(vdNumber, status, message, row, *m_errorType);
                if (firstStatus == 0)
                    firstStatus = status;
            } else {
                addResultRow(vdNumber, 0, "-", row, "-");
            }
        }
        // Each path that gets this far has filled the row once: refused, failed or deleted. The
        // unknown-number path adds its own row and skips this.
        m_detailedRows->pushBack(row);
    }
    // Suppose drive 4 is unknown, drive 5 fails with 12 and drive 6 with 3: the command returns
    // 12. With only drive 4 it returns -1, and with no failure 0. The empty message leaves the
    // wording to returnStatus().
    return returnStatus(failed ? (firstStatus != 0 ? firstStatus : -1) : 0, std::string());
}

}  // namespace

VT_PROCESSOR(VdDeleteCp)
