// "/cx/vx start init [full] [force]", "start cc [force]", "start erase
// type=simple|normal|thorough [patternA=] [patternB=] [deletevd] [force]"
// and "start locate": one background operation per addressed virtual drive.
// A virtual drive that may hold an operating system is not initialised or
// erased, and one never initialised gets no consistency check, without
// force.
#include <cstring>
#include <memory>
#include <string>

#include "cmdline/TokenIds.h"
#include "commands/ProcessorBase.h"
#include "commands/vd/VdCommon.h"
#include "commands/vd/VdTargets.h"
#include "datamgr/ConfigDataManager.h"
#include "datamgr/CtrlDataManager.h"
#include "model/VirtualDisk.h"
#include "output/DebugLog.h"
#include "output/ResultCatalogue.h"

namespace {

// Texts with an [STR_...] placeholder have to go through catalogueSubstitute before output; the
// two pattern texts, the erase option text and the erase type text are used directly because they
// hold none.
const char kMsgNoComm[] = "Failed to communicate with the [STR_CTRL_OBJ].";
const char kMsgPatternTooLong[] = "Erase pattern exceeds 8 bits";
const char kMsgPatternInvalid[] = "Invalid binary pattern";
const char kMsgNoVds[] = "No [STR_VD_OBJ]s have been configured.";
const char kMsgInvalidVd[] = "Invalid [STR_VD_OBJ] number";
const char kMsgHasOs[] = "[STR_VD_OBJ] has OS/FS. Use 'force' option to continue, any existing data on the "
                         "[STR_VD_OBJ] will be lost.";
const char kMsgBootUnreadable[] = "Boot partition cannot be read for [STR_VD_OBJ]. Use 'force' option to continue, any "
                                  "existing data on the [STR_VD_OBJ] will be lost.";
const char kMsgInitFailed[] = "Failed to start Init.";
const char kMsgNotInitialized[] = "[STR_VD_OBJ] not Initialized.";
const char kMsgCcFailed[] = "Failed to start CC.";
const char kMsgNoErase[] = "[STR_VD_OBJ] Erase is not supported";
const char kMsgBadEraseType[] = "Invalid Erase option";
const char kMsgEraseInfoFailed[] = "Get [STR_VD_OBJ] Erase Info Failed";
const char kMsgEraseTypeUnsupported[] = "Erase type is not supported";
const char kMsgEraseFailed[] = "Failed to start secure erase.";
const char kMsgLocateFailed[] = "Failed to locate.";
const char kMsgStartDone[] = "Start [STR_VD_OBJ] operation success";
const char kMsgInitDone[] = "Start init operation success";
const char kMsgCcDone[] = "Start CC operation success";
const char kMsgEraseDone[] = "Start ERASE operation success";
const char kMsgLocateDone[] = "Start LOCATE operation success";

// given is kept apart from value because 0 is a valid pattern: 00000000 on the command line and a
// missing option both leave value at 0, but validateUserOptions checks the first against what the
// erase type allows.
struct Pattern {
    bool given = false;
    uint8_t value = 0;
};

// run works through the drives one by one; the fail and succeed helpers append one row per call,
// and failed_ remembers across drives that some row was a failure, which later decides the summary
// and the exit value.
class VdOpStartCp : public Processor<VdOpStartCp> {
public:
    static constexpr const char* kLogName = "StartVdOpCp";
    static constexpr unsigned short kCpIds[] = {TOKEN_CPID_START_VD_OPERATION};
    static constexpr unsigned short kTypes[] = {CTRL_TYPE_RAID};

    // 1: the type is offered and the given patterns are allowed; 0: the type
    // is not offered; -1 with a refusal text: a given pattern is not allowed.
    static int validateUserOptions(const fw::ReplyArrayView& records, uint8_t eraseType, const Pattern& a,
                                   const Pattern& b, std::string& refusal);

protected:
    int run(CpController* controller, CmdObject* cmd) override;

private:
    void failVd(uint16_t vdId, const char* name, int status, const std::string& message, const std::string& type);
    void failFirmware(uint16_t vdId, const char* name, int status, const char* fallback);
    void succeedVd(uint16_t vdId, const char* name);
    // The operating-system check; true when the VD was refused.
    bool refusedForOs(CtrlDataManager* ctrl, uint16_t vdId, const char* name);

    bool failed_ = false;
};

// Looks for the record whose byte 12 equals the requested type; bytes 13 and 14 of that record
// tell whether pattern A and pattern B are allowed. The first matching record settles the answer,
// so later records of the same type are not read.
int VdOpStartCp::validateUserOptions(const fw::ReplyArrayView& records, uint8_t eraseType, const Pattern& a,
                                     const Pattern& b, std::string& refusal)
{
    debugLog(4, "StartVdOpCp::validateUserOptions Entering IsErasePatternAProvided = %d,IsErasePatternBProvided = %d ",
             a.given, b.given);
    debugLog(4, "StartVdOpCp::validateUserOptions - availableElement = %d ", records.available());
    int answer = 0;
    for (size_t i = 0; i < records.count(); ++i) {
        const uint8_t* r = records.at(i);
        // Bytes 8 and 9 are joined low byte first: 0x05 and 0x01 give 0x0105, logged as 261.
        debugLog(4, "StartVdOpCp::validateUserOptions ref:%d, ptrSecureInfoTemp->eraseType= %d.",
                 r[8] | (r[9] << 8), r[12]);
        if (r[12] != eraseType)
            continue;
        if (a.given && r[13] == 0) {
            refusal = "Pattern A is not supported for the requested erase type";
            return -1;
        }
        if (b.given && r[14] == 0) {
            refusal = "Pattern B is not supported for the requested erase type";
            return -1;
        }
        answer = 1;
        break;
    }
    debugLog(4, "StartVdOpCp::validateUserOptions Exit foundEraseType:%d", answer);
    return answer;
}

// Every failed row of this command is made here, so failed_ cannot get out of step with the rows.
void VdOpStartCp::failVd(uint16_t vdId, const char* name, int status, const std::string& message,
                         const std::string& type)
{
    json::Object row;
    fillVdOperationRow(vdId, name, status, message, row, type);
    m_detailedRows->pushBack(row);
    failed_ = true;
}

// Builds the row for a status the firmware returned: its own description if there is one,
// otherwise fallback. The lookup comes first because the row also takes its error type from
// m_errorType, which is handed to that lookup.
void VdOpStartCp::failFirmware(uint16_t vdId, const char* name, int status, const char* fallback)
{
    std::string description;
    getfwerrordescription(status, description, *m_errorType);
    if (description.empty())
        description = catalogueSubstitute(fallback);
    failVd(vdId, name, status, description, *m_errorType);
}

void VdOpStartCp::succeedVd(uint16_t vdId, const char* name)
{
    json::Object row;
    fillVdOperationRow(vdId, name, 0, std::string(), row, "-");
    m_detailedRows->pushBack(row);
}

// Called for init and erase unless force is given. A true return means the failed row is already
// written, so the caller has only to go on to the next drive.
bool VdOpStartCp::refusedForOs(CtrlDataManager* ctrl, uint16_t vdId, const char* name)
{
    // 255 stands for no answer yet; just the value 1 selects the has-OS text, and whatever else
    // comes back selects the unreadable-boot text.
    uint8_t answer = 255;
    if (!ctrl->isOSDriveOrLD(vdId, answer, 2))
        return false;
    // A check that could not read what it needed fails with that read.
    if (const int unread = ctrl->bootCheckStatus()) {
        std::string type;
        const std::string words = readWords(unread, &type);
        failVd(vdId, name, unread, words, type);
        return true;
    }
    failVd(vdId, name, -1, catalogueSubstitute(answer == 1 ? kMsgHasOs : kMsgBootUnreadable), "CLI");
    return true;
}

int VdOpStartCp::run(CpController* cpController, CmdObject* cmd)
{
    KeyValueFinder finder(cmd->getKeyValueList());
    Controller* controller = cpController->getController();
    CtrlDataManager* ctrl = CtrlDataManager::getInstance(controller);
    if (ctrl == nullptr)
        return handleOutput(-1, catalogueSubstitute(kMsgNoComm));
    ConfigDataManager* config = ConfigDataManager::getInstance(controller);
    int rc = 0;
    if (!vdcmd::readVdList(*this, config, kLogName, rc))
        return rc;

    // Index 0 is pattern A and index 1 pattern B, matching patternKeys. Both are parsed before the
    // drive loop, so a malformed pattern ends the command before an operation is started.
    Pattern patterns[2];
    const unsigned short patternKeys[2] = {TOKEN_ERASEPATTERN_A, TOKEN_ERASEPATTERN_B};
    for (int p = 0; p < 2; ++p) {
        KeyValue* option = finder.find(patternKeys[p]);
        if (option == nullptr)
            continue;
        patterns[p].given = true;
        const std::string text = option->getString();
        // At most eight binary digits may reach the loop below, so the result stays within 0 to
        // 255 and the uint8_t cannot overflow.
        if (text.size() > 8)
            return handleOutput(-1, kMsgPatternTooLong);
        for (char c : text) {
            if (c != '0' && c != '1')
                return handleOutput(-1, kMsgPatternInvalid);
            // Moves the earlier digits up by one place and adds the new one: 1010 passes through
            // 1, 2 and 5 and ends at 10.
            patterns[p].value = static_cast<uint8_t>(patterns[p].value * 2 + (c - '0'));
        }
    }

    ArrayList<VirtualDisk*>* vdList = config->getVdList();
    const unsigned short vdCount = vdList != nullptr ? vdList->getCount() : 0;
    debugLog(4, "StartVdOpCp::process - VD Count:%d", vdCount);
    vdcmd::VdSelection selection = vdcmd::selectVds(finder, vdList);
    // Applies to a request for all drives; otherwise the targets go into the loop, where one with
    // a null vd gets its own failed row.
    if (selection.all && vdCount == 0)
        return handleOutput(-1, catalogueSubstitute(kMsgNoVds));
    debugLog(4, "StartVdOpCp::process - userLdCount:%d", static_cast<int>(selection.targets.size()));

    const bool force = finder.countKey(TOKEN_FORCE) > 0;
    // Records the operation last attempted, for the closing text. It is still empty if
    // selection.targets is empty, and the general text is used then.
    std::string opName;
    // The status of the latest drive call or option check. A refusal over an operating system
    // leaves it as it was, which is why the end of run also looks at failed_.
    int lastStatus = 0;
    for (const vdcmd::VdTarget& target : selection.targets) {
        const uint16_t vdId = target.targetId;
        VirtualDisk* vd = target.vd;
        if (vd == nullptr) {
            failVd(vdId, "", -1, catalogueSubstitute(kMsgInvalidVd), "CLI");
            continue;
        }
        // Init is tested on its own while CC, ERASE and LOCATE form one else-if chain, so of those
        // three at most one runs per drive, in that order of preference.
        if (finder.countKey(TOKEN_INIT) > 0) {
            opName = "INIT";
            if (!force && refusedForOs(ctrl, vdId, "INIT"))
                continue;
            if (finder.countKey(TOKEN_FULL) > 0) {
                debugLog(3, "StartVdOpCp::process - Starting Full init on a VD...");
                lastStatus = vd->startFullInit();
            } else {
                debugLog(3, "StartVdOpCp::process - Starting fast init on a VD...");
                lastStatus = vd->startFastInit();
            }
            if (lastStatus != 0) {
                failFirmware(vdId, "INIT", lastStatus, kMsgInitFailed);
                continue;
            }
            succeedVd(vdId, "INIT");
        }
        if (finder.countKey(TOKEN_CC) > 0) {
            opName = "CC";
            debugLog(3, "StartVdOpCp::process - Getting VD's consistent state");
            bool consistent = false;
            // A query that fails is not overruled by force; only a clear answer of not consistent
            // is.
            lastStatus = vd->isConsistent(&consistent);
            if (lastStatus != 0) {
                failFirmware(vdId, "CC", lastStatus, kMsgCcFailed);
                continue;
            }
            debugLog(3, "StartVdOpCp::process - VD's consistent state:%d", consistent);
            if (!consistent && !force) {
                failVd(vdId, "CC", -1, catalogueSubstitute(kMsgNotInitialized), "CLI");
                continue;
            }
            debugLog(3, "StartVdOpCp::process - Starting LD CC");
            lastStatus = vd->startCC();
            if (lastStatus != 0) {
                failFirmware(vdId, "CC", lastStatus, kMsgCcFailed);
                continue;
            }
            succeedVd(vdId, "CC");
        } else if (finder.countKey(TOKEN_ERASE) > 0) {
            debugLog(4, "StrtVdCp::process - Erase option provided");
            opName = "ERASE";
            bool supported = false;
            // This is a question to the controller, not to the drive, so a no ends the command
            // here instead of adding a row and moving on to the next drive.
            if (ctrl->isVDEraseSupported(supported) != 0 || !supported) {
                handleOutput(-1, catalogueSubstitute(kMsgNoErase));
                return -1;
            }
            const bool deleteAfter = finder.countKey(TOKEN_DELETELD) > 0;
            if (!force && refusedForOs(ctrl, vdId, "ERASE"))
                continue;
            debugLog(4, "StrtVdCp::process - Delete VD after erase:%d", deleteAfter);
            KeyValue* typeOption = finder.find(TOKEN_CLI_TYPE);
            const std::string typeText = typeOption != nullptr ? vdcmd::upper(typeOption->getString()) : std::string();
            // upper makes the comparison independent of case: normal becomes NORMAL and gives 1.
            // 255 marks a missing or unknown type and is refused below, before the firmware is
            // asked for its erase information.
            uint8_t eraseType = typeText == "SIMPLE" ? 0 : typeText == "NORMAL" ? 1 : typeText == "THOROUGH" ? 2 : 255;
            debugLog(4, "StrtVdCp::process - Erase type:%d", eraseType);
            if (eraseType == 255) {
                failVd(vdId, "ERASE", -1, kMsgBadEraseType, "CLI");
                continue;
            }
            debugLog(4, "StrtVdCp::process - Retrieving drive secure erase info...");
            fw::HeldAnswer info;
            lastStatus = vd->getSecureEraseInfo(&info);
            debugLog(4, "StrtVdCp::process - secure erase info retVal:%d", lastStatus);
            if (lastStatus != 0) {
                debugLog(4, "StrtVdCp::process - getSecureEraseInfo failed = %d", lastStatus);
                std::string description;
                getfwerrordescription(lastStatus, description, *m_errorType);
                if (description.empty())
                    description = catalogueSubstitute(kMsgEraseInfoFailed);
                // The row shows -1 while lastStatus keeps the firmware's code, which can still
                // become the exit value.
                failVd(vdId, "ERASE", -1, description, *m_errorType);
                continue;
            }
            std::string refusal;
            // Three answers come back: 1 goes on to the erase, -1 has its reason in refusal, and 0
            // means that no record matched the type.
            lastStatus = validateUserOptions(fw::ReplyArrayView(info, sizeof(KV8_LD_ERASE_INFO)), eraseType,
                                             patterns[0], patterns[1], refusal);
            if (lastStatus == -1) {
                debugLog(4, "StrtVdCp::process - validateUserOptions failed");
                failVd(vdId, "ERASE", -1, refusal, "CLI");
                continue;
            }
            if (lastStatus == 0) {
                debugLog(4, "StrtVdCp::process - validateUserOptions failed Erase type not supported");
                failVd(vdId, "ERASE", -1, kMsgEraseTypeUnsupported, "CLI");
                continue;
            }
            // A pattern that was not given is sent as 0. lastStatus held the 1 from
            // validateUserOptions until here and is replaced by the result of the start.
            lastStatus = vd->startSecureErase(eraseType, deleteAfter ? 1 : 0, patterns[0].value, patterns[1].value);
            debugLog(4, "StrtVdCp::process - Starting LD secure erase retCode:%d", lastStatus);
            if (lastStatus != 0) {
                failFirmware(vdId, "ERASE", lastStatus, kMsgEraseFailed);
                continue;
            }
            succeedVd(vdId, "ERASE");
        } else if (finder.countKey(TOKEN_LOCATE) > 0) {
            opName = "LOCATE";
            debugLog(3, "StartVdOpCp::process - Starting LD locate");
            lastStatus = vd->startLocate();
            if (lastStatus != 0) {
                failFirmware(vdId, "Locate", lastStatus, kMsgLocateFailed);
                continue;
            }
            succeedVd(vdId, "Locate");
        }
    }

    std::string description;
    if (!failed_) {
        const char* text = opName == "INIT"     ? kMsgInitDone
                           : opName == "CC"     ? kMsgCcDone
                           : opName == "ERASE"  ? kMsgEraseDone
                           : opName == "LOCATE" ? kMsgLocateDone
                                                : kMsgStartDone;
        description = catalogueSubstitute(text);
    }
    handleOutput(failed_ ? CP_FAILURE : 0, description);
    // A printed failure never exits with 0.
    if (failed_ && lastStatus == 0)
        return -1;
    // A last status of 1 is also turned into -1; other codes are returned unchanged. Drive 0
    // failing with 12 followed by drive 1 failing with 1 gives -1, in the opposite order 12.
    if (failed_ && lastStatus == 1)
        return -1;
    return lastStatus;
}

}  // namespace

VT_PROCESSOR(VdOpStartCp)
