// add vd each r0: one RAID 0 virtual drive on every usable given drive, all
// in one configuration request, with one row per created virtual drive.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "cmdline/CmdObject.h"
#include "cmdline/CpController.h"
#include "commands/vd/VdAddCp.h"
#include "datamgr/ConfigDataManager.h"
#include "datamgr/CtrlDataManager.h"
#include "datamgr/DriveDataManager.h"
#include "facade/VantorumFacade.h"
#include "model/PhysicalDevice.h"
#include "output/Conversions.h"
#include "output/DebugLog.h"
#include "output/ResultCatalogue.h"
#include "storagelib/abi/Kv8Structs.h"

namespace {

// The longest result, "65535:65535", takes 12 bytes with its terminator, so the buffer cannot cut
// it short.
std::string driveText(uint16_t encl, uint16_t slot)
{
    char text[16];
    std::snprintf(text, sizeof text, "%d:%d", encl, slot);
    return text;
}

}  // namespace

// Works in three steps: it picks the usable drives out of userPdList_, replaces the content of
// that list with the single span of kept drives, and sends one request for them. The reply is
// matched to the kept drives by position, so their order must not change in between.
int VdAddCp::processR0each(CpController* controller, CmdObject* cmd)
{
    debugLog(3, "AddVDCp::processR0each Entering");
    Controller* ctrlObj = controller->getController();
    std::string tableName = std::string(ResultCatalogue::getInstance()->getTerm(ResultCatalogue::TERM_VD)) + " Information";
    CtrlDataManager* ctrl = CtrlDataManager::getInstance(ctrlObj);
    if (!ConfigDataManager::getInstance(ctrlObj)) {
        debugLog(3, "AddVDCp::processR0each ConfigDataManager instance failed");
        return returnStatus(2315, "");
    }
    if (!DriveDataManager::getInstance(ctrlObj)) {
        debugLog(3, "AddVDCp::processR0each DriveDataManager instance failed");
        return returnStatus(2317, "");
    }
    KeyValueFinder f(cmd->getKeyValueList());
    uint8_t units = 1;
    if (ctrl)
        ctrl->getSupportedSizeBaseUnits(units);
    // Set before any row is built, because sizeText reads it to choose the units of the sizes
    // shown.
    baseUnits_ = units;
    bool unmap = f.countKey(TOKEN_UNMAP) != 0, wsUnmap = f.countKey(TOKEN_WSUNMAP) != 0;
    bool canUnmap = false, canWs = false;
    if (ctrl && ctrl->doesCtrlSupportUnmap(canUnmap, canWs) == 0) {
        if (unmap && !canUnmap)
            return returnStatus(8216, "");
        if (wsUnmap && !canWs)
            return returnStatus(8217, "");
    }
    // This and the unmap refusals come before the drive loop because the loop may already change
    // drives through setUGoodSecure, and an option error should leave them untouched.
    if (invalidStripSize_)
        return returnStatus(8213, "");

    // Holds borrowed device pointers. The list itself is handed to userPdList_ further down and is
    // freed along with it.
    ArrayList<PhysicalDevice*>* kept = new ArrayList<PhysicalDevice*>(4);
    bool partial = false;
    // Decides whether an unconfigurable drive is worth a failed row: a drive the user named gets
    // one, while a drive picked up without being named is passed over in silence.
    bool namedDrives = f.countKey(TOKEN_OBJ_PD) != 0;
    if (userPdList_) {
        for (unsigned short i = 0; i < userPdList_->getCount(); ++i) {
            ArrayList<PhysicalDevice*>* span = userPdList_->get(i);
            if (!span)
                continue;
            debugLog(3, "AddVDCp::processR0each pdListPtr->getCount():%d", span->getCount());
            for (unsigned short j = 0; j < span->getCount(); ++j) {
                PhysicalDevice* pd = span->get(j);
                if (!pd)
                    continue;
                uint16_t encl = 0, slot = 0;
                bool configurable = true;
                int rc = pd->getEnclDeviceId(&encl);
                // Each read runs only if the one before it succeeded, so rc holds the first
                // failure. encl and slot can then still be 0, which is why the failed row prefers
                // the numbers in the drive's own id.
                if (rc == 0)
                    rc = pd->getSlotNumber(&slot);
                if (rc == 0)
                    rc = pd->isConfigurable(&configurable, nullptr);
                std::string text = driveText(encl, slot);
                debugLog(3, "AddVDCp::processR0each DriveDataManager drvStr:%s isConfigurable:%d", text.c_str(),
                         configurable ? 1 : 0);
                if (rc != 0) {
                    // A drive whose information cannot be read is not known
                    // to be unconfigurable: its row names the failed read.
                    std::string description, type;
                    getfwerrordescription(rc, description, type);
                    FirmwareDriveId* id = pd->getPdId();
                    json::Object row;
                    row["Drive"] = json::String(id ? driveText(id->getEnclId(), id->getSlotNumber()) : text);
                    row["Status"] = json::String("Failed");
                    row["ErrType"] = json::String(type);
                    row["ErrCd"] = json::Number(rc, 1);
                    row["Msg"] = json::String(description);
                    m_detailedRows->pushBack(row);
                    partial = true;
                    continue;
                }
                if (!configurable) {
                    if (namedDrives) {
                        json::Object row;
                        row["Drive"] = json::String(text);
                        row["Status"] = json::String("Failed");
                        // The refusal is this program's own finding and not a firmware status,
                        // hence the fixed type, code and message instead of a decoded description.
                        row["ErrType"] = json::String("CLI");
                        row["ErrCd"] = json::Number(-1, 1);
                        row["Msg"] = json::String("Not Configurable");
                        m_detailedRows->pushBack(row);
                        partial = true;
                    }
                    continue;
                }
                // The erase is started before the drive is kept, so a drive that refuses it gets a
                // failed row and stays out of the request while the others go on.
                if (optCryptoErase_) {
                    int s = pd->setUGoodSecure(optCryptoErase_);
                    if (s != 0) {
                        std::string description, type;
                        getfwerrordescription(s, description, type);
                        json::Object row;
                        row["Drive"] = json::String(text);
                        row["Status"] = json::String("Failed");
                        row["ErrType"] = json::String(type);
                        row["ErrCd"] = json::Number(s, 1);
                        row["Msg"] = json::String(description);
                        m_detailedRows->pushBack(row);
                        partial = true;
                        continue;
                    }
                }
                kept->add(pd);
                // Names are picked by the drive's position in its span, and a skipped drive's name
                // is skipped with it. With names A, B and C and the second drive unusable, A and C
                // are added. The list keeps pointers into the command's options, so cmd must
                // outlive its use.
                if (KeyValue* name = f.find(TOKEN_NAME, j))
                    nameList_.add(const_cast<char*>(name->getCString()));
            }
        }
        // Deletes the old span lists only. The devices they pointed to stay alive, and kept still
        // refers to them.
        while (userPdList_->getCount() > 0) {
            delete userPdList_->get(0);
            userPdList_->removeAt(0);
        }
        // Ownership of kept passes to userPdList_, so freeUserPdList releases it. The pointer is
        // still used below to match the reply.
        userPdList_->add(kept);
    } else {
        delete kept;
        kept = nullptr;
    }

    json::Array rows;
    // With no drive left, no request is sent, and the outcome rests on the failed rows gathered
    // above.
    if (kept && kept->getCount() > 0) {
        debugLog(3, "AddVDCp::processR0each Calling cfgR0each");
        fw::HeldAnswer result;
        int r = cfgR0each(controller, cmd, &result);
        debugLog(3, "AddVDCp::processR0each cfgR0each cmd_status:%d", r);
        // A notice from the firmware's extended status on the creation
        // itself: the virtual drives were made, and the notice says what
        // is still to do.
        if (r != 0 && VantorumFacade::lastStatusIsNotice(r, KV8_DCMD_CFG_ADD)) {
            // The notice must be recorded before r is cleared, since its words are decoded from
            // that status.
            noteNotice(r);
            r = 0;
        }
        if (r != 0)
            return returnStatus(r, "");
        const fw::ReplyArrayView created = ConfigDataManager::createdList(result);
        // The smaller count bounds the loop, so a reply with more or fewer entries than drives
        // sent cannot read past either list.
        const size_t listed = std::min<size_t>(created.count(), kept->getCount());
        for (size_t k = 0; k < listed; ++k) {
            PhysicalDevice* pd = kept->get(static_cast<unsigned short>(k));
            uint16_t encl = 0, slot = 0, bs = 0;
            uint64_t coerced = 0;
            pd->getEnclDeviceId(&encl);
            pd->getSlotNumber(&slot);
            pd->getCoercedSize(&coerced);
            pd->getBlockSize(&bs);
            // The coerced size counts the drive's own blocks. On a 4096-byte drive 262144 blocks
            // times 4 give 1048576 KiB; on a 512-byte drive 2097152 blocks are first divided by 8
            // and give the same figure.
            uint64_t kib = (bs == 4096 ? coerced : coerced / 8) * 4;
            const uint16_t targetId = fw::u16(created.at(k), 0);
            json::Object row;
            row["VDID"] = json::Number(targetId);
            row["VDSize"] = json::String(sizeText(kib));
            row["Drive"] = json::String(driveText(encl, slot));
            row["Status"] = json::String("Success");
            row["ErrType"] = json::String("-");
            row["ErrCd"] = json::String("-");
            row["Msg"] = json::String("-");
            rows.pushBack(row);
        }
    }
    // Stored before the partial check, so the virtual drives that were made are listed even when
    // some drives failed.
    if (!rows.empty())
        (*m_responseObject)[tableName] = rows;
    debugLog(4, "AddVDCp::processR0each Partial error:%d", partial ? 1 : 0);
    // One failed drive is enough to end the command with 8250, even though the virtual drives on
    // the other drives exist. The details are in the rows added for the failed ones.
    if (partial)
        return returnStatus(8250, "");
    debugLog(4, "AddVDCp::processR0each Exiting");
    // After a notice, cfgR0each has left a nonzero status recorded, so success is recorded anew
    // with the notice as its text. Without one, the success it recorded still stands.
    return notice_.empty() ? 0 : returnStatus(0, notice_);
}

// Fills one NewVdOnUnconfiguredDrives request from the options and the kept drives and commits it.
// The reply is left in *result for the caller, and a nonzero return may still be a notice that the
// caller turns into success.
int VdAddCp::cfgR0each(CpController* controller, CmdObject* cmd, fw::HeldAnswer* result)
{
    debugLog(3, "AddVDCp::cfgR0each Entering\n");
    Controller* ctrlObj = controller->getController();
    CtrlDataManager* ctrl = CtrlDataManager::getInstance(ctrlObj);
    ConfigDataManager* cfg = ConfigDataManager::getInstance(ctrlObj);
    if (!ctrl) {
        debugLog(3, "AddVDCp::cfgR0each CtrlDataManager instance failed");
        return -1;
    }
    if (!cfg) {
        debugLog(3, "AddVDCp::cfgR0each ConfigDataManager instance failed");
        return -1;
    }
    if (!userPdList_)
        return -1;
    KeyValueFinder f(cmd->getKeyValueList());
    std::unique_ptr<NewVdOnUnconfiguredDrives> vd(NewVdOnUnconfiguredDrives::create(ctrlObj));
    if (!vd)
        return returnStatus(8215, "");
    vd->setRaidLevel(raidLevel_);
    // One drive per span is what turns the list of drives into separate virtual drives instead of
    // one striped across them.
    vd->setPdPerSpan(1);
    vd->setUnmap(f.countKey(TOKEN_UNMAP) ? 1 : 0);
    vd->setWSUnmap(f.countKey(TOKEN_WSUNMAP) ? 1 : 0);
    // The policies travel as values plus "given" flags, so the commit can tell a choice made by
    // the user from a default that was merely filled in.
    R0EachPolicies pol;
    pol.stripExp = strpSz_;
    pol.writePolicy = wPolicy_;
    pol.readPolicy = rPolicy_;
    pol.pdCachePolicy = pdCache_;
    pol.cbSize = cbsizevalue_;
    pol.cbMode = cbmodevalue_;
    // The conditional operator binds last, so the flag is 1 only when both tests hold: the option
    // is present and its value is not 255.
    pol.stripGiven = strpSz_ != 255 && f.countKey(TOKEN_STRPSZ) ? 1 : 0;
    pol.writeGiven = f.countKey(TOKEN_WT) || f.countKey(TOKEN_WB) || f.countKey(TOKEN_AWB) ? 1 : 0;
    pol.readGiven = f.countKey(TOKEN_RA) || f.countKey(TOKEN_RAN) ? 1 : 0;
    pol.pdCacheGiven = f.countKey(TOKEN_PDCACHE) ? 1 : 0;
    pol.cbGiven = f.countKey(TOKEN_CACHEBYPASS) ? 1 : 0;
    debugLog(4, "AddVdCp-cfgR0each - Strip size:%d\n", pol.stripExp);
    debugLog(4, "AddVdCp-cfgR0each - Write policy:%d\n", pol.writePolicy);
    debugLog(4, "AddVdCp-cfgR0each - Read policy:%d\n", pol.readPolicy);
    debugLog(4, "AddVdCp-cfgR0each - Disk cache policy:%d\n", pol.pdCachePolicy);
    vd->setSecure(f.countKey(TOKEN_SECURE) ? 1 : 0);
    vd->setInitState(initState_);
    vd->setNoAutoBgi(noAutoBgi_);
    debugLog(4, "AddVdCp-cfgR0each - initState_:%d noAutoBgi_:%d", initState_, noAutoBgi_);
    vd->setPowerSavePolicy(psPolicy_);
    debugLog(4, "AddVdCp-cfgR0each - Power Saving Policy:%d", psPolicy_);

    // The request gets its own span lists, separate from userPdList_. Only the lists are copied;
    // the device pointers in them are shared.
    PdSpanList* copies = new PdSpanList(1);
    *vd->getSpanList() = copies;
    // Frees the copied lists on every way out from here on, including the early return for the
    // persistent id option, and does not touch the devices.
    struct Guard {
        PdSpanList* list;
        ~Guard()
        {
            for (unsigned short i = 0; i < list->getCount(); ++i)
                delete list->get(i);
            delete list;
        }
    } guard{copies};
    for (unsigned short i = 0; i < userPdList_->getCount(); ++i) {
        ArrayList<PhysicalDevice*>* span = userPdList_->get(i);
        if (!span)
            continue;
        // An empty span is still copied, with a starting capacity of 1 instead of 0.
        ArrayList<PhysicalDevice*>* copy = new ArrayList<PhysicalDevice*>(span->getCount() ? span->getCount() : 1);
        for (unsigned short k = 0; k < span->getCount(); ++k)
            copy->add(span->get(k));
        copies->add(copy);
    }
    // Passes the address of the member and not a copy, so nameList_ must stay unchanged until the
    // commit is done.
    if (f.countKey(TOKEN_NAME))
        vd->setNameList(&nameList_);
    if (f.countKey(TOKEN_REUSEPERSISTENTID)) {
        debugLog(4, "AddVDCp::cfgR0each reusePersistentId option is given");
        // Starting from false means that a support query that fails counts as no support, and the
        // option is refused.
        bool reuse = false;
        ctrl->isPersistentIdReuseSupported(reuse);
        if (!reuse)
            return returnStatus(-1, "Reuse Persistent Id feature is not supported");
        vd->setReusePersistentId(1);
    }
    int rc = cfg->commitR0EachConfig(vd.get(), pol, result);
    debugLog(3, "AddVDCp::cfgR0each CommitConfig cmd_status:%d", rc);
    debugLog(3, "AddVDCp::cfgR0each Exiting cmd_status:%d", rc);
    return returnStatus(rc, "");
}
