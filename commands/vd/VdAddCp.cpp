// "/cx add vd r0|1|5|6|10|50|60 [size=...] [name=...] drives=e:s|e:s-x|e:s-x,y
// ..." and "/cx add vd each r0 [name=...] drives=...": the command flow.
// Checks the drives and options, chooses the
// path (each, new drive group, free space), creates one virtual drive per
// size option (re-reading the configuration in between), gives the first
// one's drive group its dedicated hot spares, and reports one row per
// virtual drive and spare.
#include "commands/vd/VdAddCp.h"

#include <cstring>

#include "cmdline/CmdObject.h"
#include "cmdline/CpController.h"
#include "datamgr/ConfigDataManager.h"
#include "datamgr/CtrlDataManager.h"
#include "datamgr/DriveDataManager.h"
#include "datamgr/VolumeDataManager.h"
#include "model/DiskGroup.h"
#include "model/PhysicalDevice.h"
#include "model/RaidElementId.h"
#include "model/VirtualDisk.h"
#include "output/FailedReads.h"
#include "output/Conversions.h"
#include "output/DebugLog.h"
#include "output/ResultCatalogue.h"

VdAddCp::VdAddCp() : nameList_(4) {}

VdAddCp::~VdAddCp() { freeUserPdList(); }

// Frees the span lists and the list that holds them, but not the PhysicalDevice objects they point
// to, which this class does not own. The pointer is set to null at the end, so a second call does
// nothing.
void VdAddCp::freeUserPdList()
{
    if (!userPdList_)
        return;
    for (unsigned short i = 0; i < userPdList_->getCount(); ++i)
        delete userPdList_->get(i);
    delete userPdList_;
    userPdList_ = nullptr;
}

// The text passed in survives only in some cases. For 0 it is kept unless empty. For codes 2305 to
// 20930 the catalogue's message replaces it, so returnStatus(8229, "x") drops the "x". For other
// codes it is appended to the decoded words of the status, or stands alone when there are none.
int VdAddCp::returnStatus(int code, std::string text)
{
    debugLog(3, "AddVdCP::returnStatus Entering - retCode:%d opStat:%s", code, text.c_str());
    if (code == 0) {
        if (text.empty())
            text = catalogueMessage(8242);
    } else if (code >= 2305 && code <= 20930) {
        text = catalogueMessage(static_cast<uint32_t>(code));
    } else {
        // A failed read whose status has no words is named instead.
        std::string type;
        const std::string description = readWords(code, &type);
        if (!description.empty())
            text = text.empty() ? description : description + " " + text;
        // The error type is written only for codes outside the catalogue range; the other two
        // branches leave it as it was.
        if (m_errorType)
            *m_errorType = type;
    }
    ResultReporter::setStatus(code, text);
    debugLog(3, "AddVdCP::returnStatus exiting - retCode:%d opStat:%s", code, text.c_str());
    return code;
}

void VdAddCp::noteNotice(int status)
{
    // The first notice with words wins. One that decodes to an empty text leaves notice_ empty, so
    // a later notice can still fill it.
    if (status == 0 || !notice_.empty())
        return;
    std::string type;
    getfwerrordescription(status, notice_, type);
}

// Unlike returnStatus, this decodes the code even when it lies in the catalogue range, because a
// failed read can carry a number that also belongs to a catalogue message.
int VdAddCp::readFailure(int code)
{
    ResultReporter::setStatus(code, readWords(code, m_errorType));
    return code;
}

int VdAddCp::readFailure(int code, const std::string& type, const std::string& text)
{
    if (m_errorType)
        *m_errorType = type;
    // A status without words of its own is told by the read's name.
    const bool worded = text.find_first_not_of(" \t\r\n") != std::string::npos;
    ResultReporter::setStatus(code, worded ? text : readWords(code));
    return code;
}

std::string VdAddCp::getLegend() { return "VD-Volume| VDID-Volume ID| VDSize-Volume size\n"; }

std::string VdAddCp::sizeText(uint64_t kib) const
{
    char text[32] = {};
    // The last argument follows the controller's base units, the same value run uses to accept or
    // refuse the unit of a size option, so sizes are printed in the units the user may type.
    formatSizeKiB(kib, text, baseUnits_ == 1 ? 1 : 0);
    return text;
}

// Callers pass an id only on success, and that decides both the VDID and the size shown. A failed
// row shows the size asked for, or "-" when none was given. The size text also goes out through
// *text, since the spare rows that follow repeat it.
json::Object VdAddCp::vdRow(int status, FirmwareVdId* id, uint64_t createdKiB, bool haveSize, uint64_t givenBlocks,
                            bool showEmptyType, std::string* text)
{
    json::Object row;
    if (id)
        row["VDID"] = json::Number(id->getTargetId());
    else
        row["VDID"] = json::String("-");
    if (id)
        *text = sizeText(createdKiB);
    else if (haveSize)
        *text = sizeText(givenBlocks / 2);
    else
        *text = "-";
    row["VDSize"] = json::String(*text);
    if (status == 0) {
        row["Status"] = json::String("Success");
        row["ErrType"] = json::String("-");
        row["ErrCd"] = json::String("-");
        row["Msg"] = json::String("-");
        return row;
    }
    std::string type;
    std::string description = readWords(status, &type);
    // The new drive group path asks for "-" in place of an empty type, while the free space path
    // leaves the field empty.
    if (type.empty() && showEmptyType)
        type = "-";
    if (description.empty())
        description = catalogueMessage(8240);
    row["Status"] = json::String("Failed");
    row["ErrType"] = json::String(type);
    row["ErrCd"] = json::Number(status, 1);
    row["Msg"] = json::String(description);
    return row;
}

namespace {

// Strips white space at the end only. A text of nothing but white space becomes empty, which lets
// callers test empty() to choose their fallback.
std::string trimmed(std::string text)
{
    const size_t end = text.find_last_not_of(" \t\r\n");
    return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

}  // namespace

// Catalogue codes are looked up directly. Other codes are decoded and trimmed first, so a
// description of blanks falls back to message 8240 instead of giving a row without a reason.
std::string VdAddCp::failureReason(int code)
{
    if (code >= 2305 && code <= 20930)
        return catalogueMessage(static_cast<uint32_t>(code));
    const std::string description = trimmed(readWords(code));
    return description.empty() ? catalogueMessage(8240) : description;
}

std::string VdAddCp::couldNotRead(int code, const std::string& what)
{
    std::string description, type;
    getfwerrordescription(code, description, type);
    return unreadText(what, description);
}

std::string VdAddCp::configReadFailure(int code)
{
    std::string description, type;
    getfwerrordescription(code, description, type);
    // Trimming comes before the empty test, so a blank description adds neither words nor a stray
    // space after message 2316.
    description = trimmed(description);
    return catalogueMessage(2316) + (description.empty() ? "" : " " + description);
}

// The size arrives as finished text because a virtual drive that was not made may have no known
// size, in which case the caller passes "-".
json::Object VdAddCp::notMadeRow(int code, const std::string& why, const std::string& sizeText)
{
    std::string description, type;
    getfwerrordescription(code, description, type);
    type = rowErrorType(code, type);
    json::Object row;
    row["VDID"] = json::String("-");
    row["VDSize"] = json::String(sizeText);
    row["Status"] = json::String("Failed");
    row["ErrType"] = json::String(type);
    row["ErrCd"] = json::Number(code, 1);
    row["Msg"] = json::String(why);
    return row;
}

// The spares part appears only when spares were asked for. With 1 of 3 virtual drives and 0 of 2
// spares done, and the terms "VD" and "spare", the text is "1 of 3 VDs created, 0 of 2 spares
// assigned." followed by why.
std::string VdAddCp::partlyDoneText(int vdsMade, int vdsAsked, const std::string& why) const
{
    const std::string vd = ResultCatalogue::getInstance()->getTerm(ResultCatalogue::TERM_VD);
    const std::string spare = ResultCatalogue::getInstance()->getTerm(ResultCatalogue::TERM_SPARE);
    std::string text = std::to_string(vdsMade) + " of " + std::to_string(vdsAsked) + " " + vd + "s created";
    if (sparesAsked_ != 0)
        text += ", " + std::to_string(sparesMade_) + " of " + std::to_string(sparesAsked_) + " " + spare +
                "s assigned";
    text += ".";
    if (!why.empty())
        text += " " + why;
    return text;
}

namespace {

// The edition is recognised by the word the catalogue uses, so changing that term also changes
// whether the result carries the legend.
bool isThirdEditionVocabulary()
{
    return std::string(ResultCatalogue::getInstance()->getTerm(ResultCatalogue::TERM_VD_DET)) == "Volume";
}

}  // namespace

// Everything up to the first cfgOnNewArray or cfgOnFreeSpace call can simply return its failure.
// After that point objects may exist, so each exit must add rows for what was not made, store the
// table and pass its code through partly.
int VdAddCp::run(CpController* controller, CmdObject* cmd)
{
    debugLog(3, "AddVDCp::process Entering");
    Controller* ctrlObj = controller->getController();
    const std::string tableKey = std::string(ResultCatalogue::getInstance()->getTerm(ResultCatalogue::TERM_VD)) + " Information";
    std::string description;
    CtrlDataManager* ctrl = CtrlDataManager::getInstance(ctrlObj);
    DriveDataManager* drives = DriveDataManager::getInstance(ctrlObj);
    if (!drives) {
        debugLog(3, "AddVDCp::process DriveDataManager instance failed");
        return returnStatus(2317, "");
    }
    ConfigDataManager* cfg = ConfigDataManager::getInstance(ctrlObj);
    if (!cfg) {
        debugLog(3, "AddVDCp::process ConfigDataManager instance failed");
        return returnStatus(2315, "");
    }
    VolumeDataManager* volumes = VolumeDataManager::getInstance(ctrlObj);
    if (!volumes) {
        debugLog(3, "AddVDCp::process VolumeDataManager instance failed");
        return returnStatus(2316, "");
    }
    // The configuration is refreshed before the drives are checked, so that the checks and the
    // group lookup work on current data. Zero means success.
    uint32_t refresh = cfg->updateConfig(ctrlObj, false, false, true, false, false);
    if (refresh != 0) {
        debugLog(3, "AddVDCp::process updateConfig failed");
        int s = static_cast<int>(refresh);
        std::string type;
        description = readWords(s, &type);
        std::string prop = "Add " + std::string(ResultCatalogue::getInstance()->getTerm(ResultCatalogue::TERM_VD));
        json::Object row;
        fillPropResultRow(s, prop, description, row, type, std::string(), 0xFFFF);
        m_detailedRows->pushBack(row);
        return handleOutput(s, description);
    }
    uint16_t afterTargetId = kNoTargetId;
    uint8_t createdCount = 0;
    KeyValueFinder f(cmd->getKeyValueList());
    int unread = 0;
    std::string unreadType, unreadText;
    // A false result has two meanings: a nonzero unread says a drive could not be read, while zero
    // says the drives given are not valid, which is reported as 8231.
    if (!drives->GivenPdsValid(&f, &unread, &unreadType, &unreadText))
        return unread != 0 ? readFailure(unread, unreadType, unreadText) : returnStatus(8231, "");
    int rc = getPropertiesFromKeyval(cmd, controller);
    if (rc != 0)
        return rc;

    // The default of 1 stays in force when there is no CtrlDataManager, which is the one manager
    // this method can do without.
    uint8_t units = 1;
    if (ctrl)
        ctrl->getSupportedSizeBaseUnits(units);
    baseUnits_ = units;
    // Base units of 1 admit only KB, MB, GB and TB sizes, and 0 only KiB, MiB, GiB and TiB. With
    // units of 1, a size in GiB is refused with 4100 even if another size option is in GB.
    if ((f.countKey(TOKEN_SZ_KB) || f.countKey(TOKEN_SZ_MB) || f.countKey(TOKEN_SZ_GB) || f.countKey(TOKEN_SZ_TB)) &&
        units != 1)
        return handleOutput(-1, catalogueMessage(4101));
    if ((f.countKey(TOKEN_SZ_KIB) || f.countKey(TOKEN_SZ_MIB) || f.countKey(TOKEN_SZ_GIB) ||
         f.countKey(TOKEN_SZ_TIB)) &&
        units != 0)
        return handleOutput(-1, catalogueMessage(4100));

    // Builds userPdList_, which the validation, the each form and the group lookup below all read,
    // so it has to come before them.
    rc = createUserPdList(controller, cmd);
    if (rc != 0)
        return returnStatus(rc, "");
    // The each form skips this check because processR0each judges its drives one at a time and can
    // leave single ones out.
    if (!f.countKey(TOKEN_EACH)) {
        debugLog(3, "AddVdCp::process - Calling validateCreatedUserPdList");
        bool same = validateCreatedUserPdList();
        debugLog(3, "AddVdCp::process - validateCreatedUserPdList isValid:%d", same ? 1 : 0);
        if (!same)
            return returnStatus(8251, "");
    }
    rc = setDefaultPolicies(cmd, controller);
    if (rc != 0)
        return returnStatus(rc, "Default policy is not available.");

    if (f.countKey(TOKEN_EACH)) {
        int s = processR0each(controller, cmd);
        // A row is made here only when the each form stored nothing, so that a partial failure
        // does not overwrite the rows of the virtual drives it did create.
        if (s != 0 && m_responseObject->empty()) {
            std::string text, type;
            getfwerrordescription(s, text, type);
            type = rowErrorType(s, type);
            if (text.empty())
                text = catalogueMessage(8240);
            json::Object row;
            row["Status"] = json::String("Failed");
            row["ErrType"] = json::String(type);
            row["ErrCd"] = json::Number(s, 1);
            row["Msg"] = json::String(text);
            json::Array rows;
            rows.pushBack(row);
            (*m_responseObject)[tableKey] = rows;
        }
        return s;
    }

    // Drive group and first size.
    bool multiMirror = (raidLevel_ == 1 || raidLevel_ == 32) && pdPerArray_ > 2;
    DiskGroup* group = nullptr;
    description.clear();
    if (!userPdList_)
        return returnStatus(-1, "");
    // Success with group still null means the drives belong to no group yet, and that null is what
    // later selects the new drive group path.
    rc = drives->getDgFromPds(userPdList_, &group, multiMirror ? 1 : 0, description);
    // Its own refusals come with their text; a failed read with none.
    if (rc != 0)
        return description.empty() ? readFailure(rc) : returnStatus(rc, description);

    uint16_t objPdCount = static_cast<uint16_t>(f.countKey(TOKEN_OBJ_PD));
    bool remaining = false;
    uint64_t givenBlocks = 0;
    bool haveSize = f.countKey(TOKEN_SIZE) != 0;
    // Reads size option j (512-byte blocks); a status when it cannot.
    // A read it needed that failed is named in *why.
    auto readSize = [&](int j, bool storeTable, json::Array& rows, bool* reported, std::string* why) -> int {
        *reported = false;
        // Both outputs are cleared on each call, so that one size's failure is not mistaken for
        // the next one's. When *reported comes back true, the status is already recorded and the
        // caller must not record another.
        why->clear();
        KeyValue* item = f.find(TOKEN_SIZE, j);
        if (!item)
            return 0;
        // REMAINING needs a group whose free space can be measured. On drives without one, the
        // first size is refused with 8229 before anything is sent.
        if (item->getString() == "REMAINING") {
            if (!group) {
                *reported = true;
                return returnStatus(8229, "");
            }
            remaining = true;
            // The group's free space is read from its drives: a read that
            // fails is told as such, never taken for a size of 0.
            uint64_t available = 0;
            const int unread = group->readAvailableSize(&available);
            if (unread != 0) {
                *why = couldNotRead(unread, "the drive group's free space");
                return unread;
            }
            if (!userPdList_ || userPdList_->getCount() == 0 || !userPdList_->get(0) ||
                userPdList_->get(0)->getCount() == 0 || !userPdList_->get(0)->get(0)) {
                debugLog(3, "Exit AddVDCp::process  ptrUserPdList is NULL Exiting");
                if (storeTable && !rows.empty())
                    (*m_responseObject)[tableKey] = rows;
                *reported = true;
                return returnStatus(-1, "");
            }
            uint16_t bs = 0;
            int s = userPdList_->get(0)->get(0)->getBlockSize(&bs);
            if (s != 0) {
                *why = couldNotRead(s, "the drive's block size");
                return s;
            }
            // The free space counts units of 4 KiB, and eight 512-byte blocks make one: 262144
            // units become 2097152 blocks, which is 1 GiB.
            givenBlocks = available * 8;
        } else {
            // A numeric size is already in 512-byte blocks, so 2097152 here is later shown as
            // 1048576 KiB after the division by 2.
            givenBlocks = static_cast<uint64_t>(item->getLongLong());
        }
        int v = validateUserGivenSize(controller, cmd, givenBlocks, objPdCount, remaining ? 1 : 0);
        if (v != 0) {
            debugLog(3, "Exit AddVDCp::process as user given size validation failed");
            if (storeTable && !rows.empty())
                (*m_responseObject)[tableKey] = rows;
            *reported = true;
            return returnStatus(v, "");
        }
        return 0;
    };
    json::Array rows;
    // The rows are local to this method and reach the response only through this call, so each
    // exit that has pushed rows must make it. Calling it again replaces the stored table with the
    // longer one.
    auto storeTable = [&]() {
        if (!rows.empty())
            (*m_responseObject)[tableKey] = rows;
    };
    auto addLegend = [&]() {
        if (isThirdEditionVocabulary() && !rows.empty())
            (*m_responseObject)["Legacy Message"] = json::String(getLegend());
    };
    bool reported = false;
    std::string unreadWhy;
    int firstSizeUnread = 0;   // a read the first size needed failed
    // The first size is checked before anything is created, so a refusal leaves the controller
    // untouched. A failed read is only remembered here, because the helpers that write the rows
    // for it are defined further down.
    if (haveSize) {
        rc = readSize(0, false, rows, &reported, &unreadWhy);
        if (rc != 0 && reported)
            return rc;
        firstSizeUnread = rc;
    }
    if (f.countKey(TOKEN_AFTERVD))
        afterTargetId = f.find(TOKEN_AFTERVD)->getUShort();

    std::unique_ptr<FirmwareVdId> createdId;
    uint64_t createdKiB = 0;
    std::string sizeTextOfRow;
    int status = 0;
    // The hot spares' result, kept apart so that a later virtual drive's
    // creation cannot clear a spare that failed.
    int spareStatus = 0;
    bool sparesDone = false;
    const bool sparesGiven = f.countKey(TOKEN_HOTSPARE_DRIVE) != 0;
    int sizeItems = f.countKey(TOKEN_SIZE);
    // No size option still asks for one virtual drive, while three size options ask for three,
    // numbered 0 to 2 in the loops and rows below.
    int vdCount = sizeItems ? (sizeItems & 0xFF) : 1;
    int made = 0;
    std::string why;  // why the first virtual drive or spare not made was not
    // The size text of virtual drive k's row when it is not made.
    auto askedSize = [&](int k) -> std::string {
        // REMAINING has no figure until the free space is read, so its row shows "-" instead of a
        // guess.
        KeyValue* item = f.find(TOKEN_SIZE, k);
        if (!item || item->getString() == "REMAINING")
            return "-";
        return sizeText(static_cast<uint64_t>(item->getLongLong()) / 2);
    };
    // The command stops at virtual drive `from` with code: it and every one
    // after it get a row that says so (the spares too, when their step never
    // ran), so that no object asked for goes unmentioned.
    auto notMadeFrom = [&](int from, int code, const std::string& reason) {
        // sparesDone makes sure the spares get their rows once, whether from here or from setHSP.
        // Without a created virtual drive the rows are given 65535 as its id.
        if (sparesGiven && !sparesDone) {
            sparesDone = true;
            sparesNotAssigned(cmd, createdId ? createdId->getTargetId() : 65535, sizeTextOfRow, code, reason, rows);
        }
        // from may equal vdCount, and then no row is added. With from 1 and three virtual drives
        // asked for, numbers 1 and 2 get rows.
        for (int k = from; k < vdCount; ++k)
            rows.pushBack(notMadeRow(code, reason, askedSize(k)));
        if (why.empty())
            why = reason;
    };
    // A failure after something was made: the description says what was
    // made of what was asked, and why the rest was not.
    auto partly = [&](int code) {
        // With nothing made, the status recorded earlier stands. Callers therefore write
        // partly(returnStatus(...)): the inner call records the plain failure first, and this one
        // replaces its text only when there is partial work to tell.
        if (made == 0 && sparesMade_ == 0)
            return code;
        std::string description, type;
        getfwerrordescription(code, description, type);
        if (m_errorType)
            *m_errorType = type;
        ResultReporter::setStatus(code, partlyDoneText(made, vdCount, why.empty() ? spareFailure_ : why));
        return code;
    };
    if (firstSizeUnread != 0) {
        // Nothing was sent: every virtual drive asked for, and each spare,
        // has its row that says why it was not made.
        const std::string reason = unreadWhy.empty() ? failureReason(firstSizeUnread) : unreadWhy;
        // The row of the first virtual drive goes in before notMadeFrom adds the spares and the
        // rest, which keeps the same row order as a successful run.
        rows.pushBack(notMadeRow(firstSizeUnread, reason, askedSize(0)));
        notMadeFrom(1, firstSizeUnread, reason);
        storeTable();
        // readFailure is called for the error type it sets; the next line then replaces its text
        // with the reason that names the read.
        readFailure(firstSizeUnread);
        ResultReporter::setStatus(firstSizeUnread, reason);
        return firstSizeUnread;
    }
    if (!group) {
        debugLog(4, "AddVDCp::process - DG is NULL - Configuring new array");
        // Only the first size can take this path. Once the group exists, the remaining sizes are
        // placed in its free space by the loop below.
        int s = cfgOnNewArray(controller, &createdId, cmd, &createdKiB);
        json::Object row = vdRow(s, s == 0 ? createdId.get() : nullptr, createdKiB, haveSize, givenBlocks, true,
                                 &sizeTextOfRow);
        rows.pushBack(row);
        if (s != 0) {
            createdId.reset();
            // The spare rows that notMadeFrom adds repeat this text, so it is set to "-" to avoid
            // showing a size for a virtual drive that does not exist.
            sizeTextOfRow = "-";
            notMadeFrom(1, s, failureReason(s));
            storeTable();
            // A read the creation needed failed: the description names it.
            if (lastFailureIsRead(s))
                readFailure(s);
            return s;
        }
        ++made;
        // Makes the loop start at 1. With three sizes, the new group path leaves 1 and 2 to the
        // loop, while an existing group has it do 0, 1 and 2.
        createdCount = 1;
        if (sparesGiven) {
            sparesDone = true;
            // Spares belong to the drive group and not to a single virtual drive, so they are
            // assigned once, right after the first creation. A failure is kept in spareStatus and
            // does not stop the remaining sizes.
            spareStatus = setHSP(controller, createdId.get(), cmd, sizeTextOfRow, rows);
        }
    }

    for (int j = createdCount; j < vdCount; ++j) {
        // Round 0 uses the drives, group and size checked above. Each later round follows a
        // creation that changed the configuration, so all of these are read again.
        if (j >= 1) {
            debugLog(4, "AddVdCp-Process - Updating the config to create another VD\n");
            uint32_t u = cfg->updateConfig(ctrlObj, false, false, false, true, true);
            if (u != 0) {
                const int code = static_cast<int>(u);
                notMadeFrom(j, code, configReadFailure(code));
                storeTable();
                addLegend();
                return partly(returnStatus(code, ""));
            }
            // With an "after" position given, each virtual drive goes behind the one just made,
            // which keeps them in the order of the size options. If the first lands after 5 and
            // gets id 7, the second is placed after 7. This must run before createdId is reset
            // below.
            if (createdId && afterTargetId != kNoTargetId) {
                VirtualDisk* vd = nullptr;
                volumes->getVd(createdId.get(), &vd);
                if (vd) {
                    VdId* id = dynamic_cast<VdId*>(vd->getId());
                    if (id)
                        afterTargetId = id->getTargetId();
                }
            }
            int s = createUserPdList(controller, cmd);
            if (s != 0) {
                notMadeFrom(j, s, failureReason(s));
                status = s;
                // Leaves the loop instead of returning, so the common ending stores the table,
                // adds the legend and records the status.
                break;
            }
            // Once true it stays true for the whole command, even if the rebuilt list gives a
            // different drive count per array.
            multiMirror = multiMirror || ((raidLevel_ == 1 || raidLevel_ == 32) && pdPerArray_ > 2);
            description.clear();
            DiskGroup* found = nullptr;
            s = drives->getDgFromPds(userPdList_, &found, multiMirror ? 1 : 0, description);
            // The old group is kept when the lookup finds none, because the test below uses it to
            // tell a refusal with its own text from drives that have no group any more.
            if (s == 0 && found)
                group = found;
            if (s != 0 && description.empty()) {
                notMadeFrom(j, s, failureReason(s));
                storeTable();
                return partly(readFailure(s));
            }
            // Drives that no longer form a group (its virtual drives were
            // deleted meanwhile) have no group to add to: the one of the
            // previous round is gone.
            if (s != 0 || !found) {
                // A failure without a description has already returned above, so a nonzero s here
                // comes with its text. Without a known group that text is passed over and 8227 is
                // reported.
                const bool own = s != 0 && group;
                notMadeFrom(j, own ? s : 8227, own ? description : catalogueMessage(8227));
                storeTable();
                if (own)
                    return partly(returnStatus(s, description));
                return partly(returnStatus(8227, ""));
            }
            // Later sizes are read only now because REMAINING depends on what the earlier
            // creations left. For a fixed size followed by REMAINING, the second figure is the
            // space after the first virtual drive was made.
            if (haveSize) {
                json::Array none;
                rc = readSize(j, false, none, &reported, &unreadWhy);
                if (rc != 0) {
                    notMadeFrom(j, rc, unreadWhy.empty() ? failureReason(rc) : unreadWhy);
                    storeTable();
                    // A drive read that failed has reported nothing yet.
                    return partly(reported ? rc : readFailure(rc));
                }
            }
            bool allowed = false;
            s = cfg->configAllowedOnDg(group, &allowed);
            debugLog(4, "AddVDCp::process - configAllowedOnDg cmd_status:%d", s);
            if (s != 0) {
                // A status of -1 has no specific words, so it is reported as 8234. Codes other
                // than -1 and 8230 go through readFailure, which decodes them.
                const int code = s == -1 ? 8234 : s;
                notMadeFrom(j, code, failureReason(code));
                storeTable();
                if (s == -1 || s == 8230)
                    return partly(returnStatus(code, ""));
                return partly(readFailure(s));
            }
        }
        // The previous round's id and size are dropped before the attempt, so a failure cannot
        // show the last virtual drive's values as its own.
        createdId.reset();
        sizeTextOfRow.clear();
        createdKiB = 0;
        int s = cfgOnFreeSpace(controller, group, &createdId, static_cast<uint8_t>(j), afterTargetId, cmd, &createdKiB);
        json::Object row = vdRow(s, s == 0 ? createdId.get() : nullptr, createdKiB, haveSize, givenBlocks, false,
                                 &sizeTextOfRow);
        rows.pushBack(row);
        if (s != 0) {
            if (j == 0) {
                createdId.reset();
                sizeTextOfRow = "-";
            }
            // Starts at j + 1 because virtual drive j already has its failed row from vdRow.
            notMadeFrom(j + 1, s, failureReason(s));
            storeTable();
            status = s;
            break;
        }
        ++made;
        status = 0;
        if (j == 0 && sparesGiven) {
            sparesDone = true;
            spareStatus = setHSP(controller, createdId.get(), cmd, sizeTextOfRow, rows);
        }
    }
    // A failed spare decides the command's status only when the virtual drives themselves
    // succeeded; otherwise the creation failure is the one returned.
    if (status == 0)
        status = spareStatus;
    storeTable();
    addLegend();
    debugLog(3, "AddVDCp::process - returned :%d\n", status);
    // A failed hot spare after a created virtual drive must not leave the
    // creation's "succeeded" text beside a failure status.
    returnStatus(status, status == -1 ? catalogueMessage(8240) : status == 0 ? notice_ : std::string());
    // On failure, partly replaces the text just recorded if something was made. On success that
    // text stays: the first notice, or message 8242 when there was none.
    return status != 0 ? partly(status) : status;
}

VT_PROCESSOR(VdAddCp)
