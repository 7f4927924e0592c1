// "/cx show preservedcache": the virtual drives whose unwritten cache data
// the controller keeps (gone missing, or present and offline with pinned
// cache); "/cx/vx|vall delete preservedcache [force]": discards that data,
// and with force deletes an offline virtual drive once its data is gone.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "base/FirstFailure.h"
#include "cmdline/TokenIds.h"
#include "commands/ProcessorBase.h"
#include "commands/vd/VdCommon.h"
#include "commands/vd/VdTargets.h"
#include "datamgr/ConfigDataManager.h"
#include "datamgr/CtrlDataManager.h"
#include "datamgr/VolumeDataManager.h"
#include "model/VirtualDisk.h"
#include "output/DebugLog.h"
#include "output/ResultCatalogue.h"

namespace {

// The bracketed placeholders are filled by catalogueSubstitute when a text is sent, so a text
// containing one must not go to handleOutput directly. The two texts without a placeholder are
// passed as they stand.
const char kMsgNoCache[] = "No [STR_VD_DET_OBJ] has Preserved Cache Data.";
const char kMsgNotCached[] = "[STR_VD_DET_OBJ] does not have Preserved Cache Data.";
const char kMsgCleared[] = "[STR_VD_DET_OBJ] preserved Cache Data Cleared.";
const char kMsgClearedDeleted[] = "Preserved cache data cleared and offline [STR_VD_OBJ] deleted.";
const char kMsgNoConfigInstance[] = "Failed to get configuration instance.";
const char kMsgNoConfig[] = "Failed to retrieve configuration.";
const char kMsgNoCacheList[] = "Failed to retrieve the list of [STR_VD_DET_OBJ]s with Preserved Cache Data.";

// One object serves one command: run fills the two id lists, clearOne records its outcomes in the
// flags and in firstClearing_, and run reads those at its end to choose the command's status and
// closing text. Nothing here resets the lists or flags, so a second run on the same object would
// start with the outcomes of the first.
class PreservedCacheCp : public Processor<PreservedCacheCp> {
public:
    static constexpr const char* kLogName = "PreservedCacheCp";
    static constexpr unsigned short kCpIds[] = {TOKEN_CPID_PRESERVED_CACHE};
    static constexpr unsigned short kTypes[] = {CTRL_TYPE_RAID};

protected:
    int run(CpController* controller, CmdObject* cmd) override;

private:
    int getPrsrvdCacheBitmap(VolumeDataManager* volumes);
    static bool contains(const std::vector<uint32_t>& list, uint32_t id)
    {
        for (uint32_t x : list)
            if (x == id)
                return true;
        return false;
    }
    // Adds one line to the detailed table. A status of 0 shows dashes for code and message
    // whatever errMsg holds, and an empty errType also becomes a dash. A virtual drive can get two
    // rows, one for its clearing and one for a failed deletion.
    void addResultRow(int targetId, int status, const std::string& errMsg, const std::string& errType)
    {
        json::Object row;
        row[vdcmd::vdTerm()] = json::Number(static_cast<uint16_t>(targetId));
        row["Status"] = json::String(status == 0 ? "Success" : "Failed");
        row["ErrType"] = json::String(errType.empty() ? std::string("-") : errType);
        // Both arms are wrapped in UnknownElement because a conditional expression needs one
        // common type, and a number and a string have none.
        row["ErrCd"] =
            status != 0 ? json::UnknownElement(json::Number(status, 1)) : json::UnknownElement(json::String("-"));
        row["ErrMsg"] = json::String(status == 0 ? std::string("-") : errMsg);
        m_detailedRows->pushBack(row);
    }
    // Clears one virtual drive's cache (and deletes it when offline and
    // forced); the status of the clearing.
    int clearOne(VolumeDataManager* volumes, uint16_t targetId, VirtualDisk* vd, bool force);

    // The raw answers stay members beside the decoded lists because run looks at their bit counts
    // again after getPrsrvdCacheBitmap has returned.
    fw::HeldAnswer ldMissingBitmap;
    fw::HeldAnswer ldPinnedBitmap;
    std::vector<uint32_t> missingLdIdList;
    std::vector<uint32_t> pinnedLdIdList;
    bool failed_ = false;
    // Takes failed clearings only. A failed deletion or a virtual drive without cache sets failed_
    // alone, which makes the command end with -1 when no clearing failed.
    FirstFailure firstClearing_;
    bool cleared_ = false;
    bool deleted_ = false;
};

// Both lists are read before anything is cleared: a list that cannot be
// read fails the command (its status), never reads as "no cache".
int PreservedCacheCp::getPrsrvdCacheBitmap(VolumeDataManager* volumes)
{
    // The last argument selects the list: 0 fills the missing virtual drives, 1 the pinned ones.
    // If the first read fails the second is not tried, and both id lists stay empty.
    const int missingStatus = volumes->getPreservedCacheVDBitmap(&ldMissingBitmap, 0);
    if (missingStatus != 0)
        return missingStatus;
    missingLdIdList = vdcmd::idsFromBitmap(ldMissingBitmap);
    const int status = volumes->getPreservedCacheVDBitmap(&ldPinnedBitmap, 1);
    if (status == 0)
        pinnedLdIdList = vdcmd::idsFromBitmap(ldPinnedBitmap);
    return status;
}

// A null vd stands for a missing virtual drive: there is no object to ask for a sequence number,
// so 0 is sent, and the deletion step is skipped even with force. Callers ignore the returned
// status and rely on the rows and flags set here.
int PreservedCacheCp::clearOne(VolumeDataManager* volumes, uint16_t targetId, VirtualDisk* vd, bool force)
{
    const int status = volumes->clearPreservedCacheData(targetId, vd != nullptr ? vdcmd::seqNumOf(vd) : 0);
    if (status != 0) {
        std::string description;
        getfwerrordescription(status, description, *m_errorType);
        addResultRow(targetId, -1, description, *m_errorType);
        failed_ = true;
        firstClearing_.note(status);
        return status;
    }
    cleared_ = true;
    addResultRow(targetId, 0, std::string(), "-");
    // Deletion comes strictly after a successful clearing; a failed one has already returned
    // above, so the virtual drive is left in place while its cache data is still held.
    if (vd == nullptr || !force)
        return status;
    uint8_t state = 0xFF;
    int deleteStatus = 0;
    // State 0 is the offline state. A virtual drive in another state, or one whose state cannot be
    // read, is kept: deleteStatus stays 0, no second row is added, and only the clearing is
    // reported.
    if (vd->getState(&state) == 0 && state == 0) {
        deleteStatus = volumes->deleteVd(targetId, 0);
        if (deleteStatus == 0)
            deleted_ = true;
    }
    // Example: the clearing succeeds and the deletion returns 5. The table then holds a Success
    // row followed by a Failed row with code 5 for the same id, and the command itself returns -1
    // unless some clearing failed too.
    if (deleteStatus != 0) {
        std::string description;
        getfwerrordescription(deleteStatus, description, *m_errorType);
        addResultRow(targetId, deleteStatus, description, *m_errorType);
        failed_ = true;
    }
    return status;
}

int PreservedCacheCp::run(CpController* cpController, CmdObject* cmd)
{
    Controller* controller = cpController->getController();
    CtrlDataManager* ctrl = CtrlDataManager::getInstance(controller);
    KeyValueFinder finder(cmd->getKeyValueList());
    VolumeDataManager* volumes = VolumeDataManager::getInstance(controller);
    bool present = false;
    if (ctrl == nullptr || volumes == nullptr)
        return handleOutput(-1, kMsgNoConfigInstance);
    const uint32_t presentStatus = ctrl->isPreservedCachePresent(present);
    if (presentStatus != 0) {
        std::string description;
        getfwerrordescription(static_cast<int>(presentStatus), description, *m_errorType);
        return handleOutput(static_cast<int>(presentStatus), description);
    }
    // Nothing to show or discard counts as success, so both subcommands end here with status 0
    // before any list or configuration is read.
    if (!present)
        return handleOutput(0, catalogueSubstitute(kMsgNoCache));
    // A list that cannot be read fails the command with its status; the
    // view's failed read names itself, a deletion says which list it lacks.
    const int bitmapStatus = getPrsrvdCacheBitmap(volumes);
    if (bitmapStatus != 0)
        return reportFailedStep(bitmapStatus,
                                cmd->getType() == TOKEN_SHOW ? std::string() : catalogueSubstitute(kMsgNoCacheList));
    auto validBits = [](const fw::HeldAnswer& b) { return fw::BitmapView(b).bits(); };
    if ((ldMissingBitmap && validBits(ldMissingBitmap) == 0) || (ldPinnedBitmap && validBits(ldPinnedBitmap) == 0))
        return handleOutput(0, catalogueSubstitute(kMsgNoCache));
    ConfigDataManager* config = ConfigDataManager::getInstance(controller);
    if (config == nullptr)
        return handleOutput(-1, kMsgNoConfigInstance);
    // Refreshed before the list is fetched, since the lookups below take size, state and sequence
    // number from its objects. A nonzero result ends the command before anything is cleared.
    if (const int refresh =
            vdcmd::refreshConfig(*this, controller, config, "PreservedCache", *m_detailedRows, *m_errorType))
        return handleOutput(refresh, kMsgNoConfig);
    ArrayList<VirtualDisk*>* vdList = config->getVdList();
    const std::string term = vdcmd::vdTerm();

    if (cmd->getType() == TOKEN_SHOW) {
        if (missingLdIdList.empty() && pinnedLdIdList.empty())
            return handleOutput(0, catalogueSubstitute(kMsgNoCache));
        // A missing virtual drive is known only by its id, so its size is a dash.
        for (uint32_t id : missingLdIdList) {
            json::Object row;
            row[term] = json::Number(static_cast<long>(id));
            row["Size"] = json::String("-");
            row["State"] = json::String("Missing");
            m_responseArray->pushBack(row);
        }
        for (uint32_t id : pinnedLdIdList) {
            VirtualDisk* vd = vdcmd::findVd(vdList, static_cast<uint16_t>(id));
            // A pinned id that the configuration does not list gets no row, as there is no object
            // to take a size from.
            if (vd == nullptr)
                continue;
            // The size the virtual drive's summary shows (its size counts
            // 4 KiB units on drives of 512-byte blocks, not drive blocks).
            json::Object summary;
            std::string size = "-";
            if (vd->getVdInfo(summary) == 0 && summary.find("Size") != summary.end())
                size = static_cast<const json::String&>(summary["Size"]).value();
            json::Object row;
            row[term] = json::Number(static_cast<long>(id));
            row["Size"] = json::String(size);
            row["State"] = json::String("Offline");
            m_responseArray->pushBack(row);
        }
        return handleOutput(0, std::string());
    }

    // Every virtual drive named is worked through and reported, and the
    // command fails when any clearing or deletion failed.
    const bool force = finder.countKey(TOKEN_FORCE) > 0;
    bool processed = false;
    if (vdcmd::allWordGiven(finder, TOKEN_OBJ_VD, "VALL")) {
        if (vdList != nullptr)
            VolumeDataManager::sortVdList(vdList);
        // Missing virtual drives are cleared first and never deleted, so force is passed as false;
        // it matters only for the pinned ones after them.
        for (uint32_t id : missingLdIdList)
            clearOne(volumes, static_cast<uint16_t>(id), nullptr, false);
        for (uint32_t id : pinnedLdIdList)
            clearOne(volumes, static_cast<uint16_t>(id),
                                  vdcmd::findVd(vdList, static_cast<uint16_t>(id)), force);
        processed = !missingLdIdList.empty() || !pinnedLdIdList.empty();
    } else {
        for (int k = 0; k < finder.countKey(TOKEN_OBJ_VD); ++k) {
            const uint16_t id = finder.find(TOKEN_OBJ_VD, k)->getUShort();
            // An id on both lists is treated as missing: it gets a null object, hence sequence
            // number 0 and no deletion.
            const bool missing = contains(missingLdIdList, id);
            if (missing || contains(pinnedLdIdList, id)) {
                processed = true;
                clearOne(volumes, id, missing ? nullptr : vdcmd::findVd(vdList, id), force);
            } else {
                // The id is refused without a call to the controller, and the loop goes on. With
                // v3 pinned and v5 on neither list, v3 is cleared, v5 gets a Failed row, and the
                // command returns -1.
                addResultRow(id, -1, catalogueSubstitute(kMsgNotCached), "CLI");
                failed_ = true;
            }
        }
    }
    // Reached when none of the ids worked on was on either list. The rows collected so far are
    // dropped, and a single message with status 0 replaces them.
    if (!processed) {
        m_detailedRows->clear();
        return handleOutput(0, catalogueSubstitute(kMsgNoCache));
    }
    // A failed clearing's row carries no code of its own: the first failed
    // clearing's status is the command's.
    if (failed_)
        return handleOutput(firstClearing_.status() != 0 ? firstClearing_.status() : -1, std::string());
    // A single deletion is enough to select the text that mentions deleting, even if other virtual
    // drives were only cleared; the rows tell them apart.
    handleOutput(0, catalogueSubstitute(deleted_ ? kMsgClearedDeleted : kMsgCleared));
    return 0;
}

}  // namespace

VT_PROCESSOR(PreservedCacheCp)
