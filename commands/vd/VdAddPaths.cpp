// add vd: the spans of the drive options, and the two creation paths: a
// new drive group on unconfigured drives, and a virtual drive in the free
// space of an existing drive group.
#include <cstdio>
#include <cstring>
#include <string>

#include "cmdline/CmdObject.h"
#include "cmdline/CpController.h"
#include "commands/vd/VdAddCp.h"
#include "datamgr/ConfigDataManager.h"
#include "datamgr/CtrlDataManager.h"
#include "datamgr/DriveDataManager.h"
#include "datamgr/DriveSlots.h"
#include "facade/VantorumFacade.h"
#include "facade/VantorumFacadeKV.h"
#include "model/Array.h"
#include "model/DiskGroup.h"
#include "model/PhysicalDevice.h"
#include "model/RaidElementId.h"
#include "model/VirtualDisk.h"
#include "output/DebugLog.h"
#include "storagelib/abi/Kv8Structs.h"

namespace {

// The message refusing unmap or write-same unmap where the controller does
// not offer it; 0 when the asked ones are offered or the support is unknown.
int unmapRefusal(CtrlDataManager* ctrl, bool unmap, bool wsUnmap)
{
    bool canUnmap = false, canWs = false;
    if (ctrl->doesCtrlSupportUnmap(canUnmap, canWs) != 0)
        return 0;
    // Unmap is tested first, so when both are asked for and neither is offered, 8216 is the
    // message given.
    if (unmap && !canUnmap)
        return 8216;
    if (wsUnmap && !canWs)
        return 8217;
    return 0;
}

// Drive j of the command: the j-th slot and enclosure items. A drive the
// list names that may be there but could not be read is found as *unread.
PhysicalDevice* lookUpDrive(CpController* controller, CommandProcessor* cp, DriveSlots& places,
                            const KeyValueFinder& f, int j, uint16_t* enclOut, uint16_t* slotOut, int* hookStatus,
                            const UnplacedDrive** unread)
{
    // A null result has several meanings, so callers test hookStatus first, then unread, and only
    // then the pointer. The index runs over the whole drive list, not within a span.
    KeyValue* slotItem = f.find(TOKEN_OBJ_PD, j);
    KeyValue* enclItem = f.find(TOKEN_OBJ_ENCLOSURE, j);
    *hookStatus = 0;
    *unread = nullptr;
    if (!slotItem || !enclItem)
        return nullptr;
    uint16_t slot = slotItem->getUShort();
    // Handed to the caller before validateEnclosureId, which may change its copy, so that messages
    // show the number the user gave.
    uint16_t encl = enclItem->getUShort();
    *enclOut = encl;
    *slotOut = slot;
    Controller* ctrl = controller->getController();
    *hookStatus = cp->validateEnclosureId(controller, &encl);
    if (*hookStatus != 0)
        return nullptr;
    // Starts as the checked enclosure number, which stays in use if getEnclPrimDevID writes
    // nothing.
    uint16_t primary = encl;
    DriveDataManager::getInstance(ctrl)->getEnclPrimDevID(encl, &primary);
    const SlotDrive found = places.at(primary, slot);
    *unread = found.unread;
    return found.drive;
}

std::string notFoundText(uint16_t encl, uint16_t slot)
{
    char text[64];
    std::snprintf(text, sizeof text, "Failed to access the drive %d:%d", encl, slot);
    return text;
}

// Deletes the inner lists before the outer one, which is needed to reach them. It does not delete
// the drives they point to, and it accepts null.
void deleteSpans(PdSpanList* spans)
{
    if (!spans)
        return;
    for (unsigned short i = 0; i < spans->getCount(); ++i)
        delete spans->get(i);
    delete spans;
}

}  // namespace

// Turns the flat list of drives into userPdList_, with dgCount_ spans of pdPerArray_ drives in the
// order given. It needs the counts and the RAID level from getPropertiesFromKeyval, and it records
// the kinds of drive for setDefaultPolicies. On a failure, spans already finished stay in
// userPdList_.
int VdAddCp::createUserPdList(CpController* controller, CmdObject* cmd)
{
    debugLog(3, "AddVDCp::createUserPdList Entering\n");
    Controller* ctrl = controller->getController();
    if (!ConfigDataManager::getInstance(ctrl))
        return -1;
    // The spans of an earlier run are released before the member is pointed at a new list.
    freeUserPdList();
    KeyValueFinder f(cmd->getKeyValueList());
    if (f.countKey(TOKEN_DG) == 0)
        return -1;
    userPdList_ = new PdSpanList(4);
    DriveSlots places(ctrl);
    const UnplacedDrive* unread = nullptr;

    // A two-drive RAID 10 would not need this query; level 36 asks whatever its number of drives.
    if ((raidLevel_ == 32 && pdCount_ > 2) || raidLevel_ == 36) {
        // The firmware chooses the span layout of RAID 10 and RAID 00.
        int accessible = 0;
        // Counts the reachable drives of the first group, since pdPerArray_ still holds that
        // group's size here. A drive that is not found only ends the count, while a refused
        // enclosure or a failed read ends the command.
        for (int j = 0, steps = 0; steps < pdPerArray_; ++steps) {
            uint16_t e = 0, s = 0;
            int hook = 0;
            PhysicalDevice* pd = lookUpDrive(controller, this, places, f, j, &e, &s, &hook, &unread);
            if (hook != 0)
                return returnStatus(hook, "");
            if (unread)
                return readFailure(unread->read, unread->type, DriveSlots::unreadText(*unread, e, s));
            if (!pd)
                break;
            // A drive whose information cannot be read ends the command with
            // that failure: it is not left out of the count.
            uint8_t media = 0, iface = 0;
            int read = pd->getMediaType(&media);
            if (read == 0)
                read = pd->getInterfaceType(&iface);
            if (read != 0)
                return readFailure(read);
            ++accessible;
            ++j;
        }
        VantorumFacadeKV* facade = VantorumFacadeKV::getInstance();
        if (!facade)
            return -1;
        KV8_DCMD_MBOX request;
        // Cleared so that the fields not set below are sent as zero.
        std::memset(&request, 0, sizeof request);
        request.b[0] = raidLevel_ == 32 ? 1 : 2;
        request.s[1] = static_cast<uint16_t>(pdCount_);
        // The unique_ptr keeps the buffer, because the call receives the address of the plain
        // pointer and could change it. The buffer is freed in either case, and the pointer is
        // tested before it is read.
        std::unique_ptr<uint8_t[]> owned(new uint8_t[KV8_LD_SPAN_LAYOUT_SIZE]());
        uint8_t* layout = owned.get();
        uint32_t status = facade->getLDSpanList(ConfigDataManager::getInstance(ctrl)->getCtrlId(), &layout, request);
        if (status != 0)
            return returnStatus(static_cast<int>(status), "");
        // The reply names the number of spans; the drives are divided among them.
        uint16_t spans = 0;
        if (layout)
            std::memcpy(&spans, layout + 8, 2);
        // Zero spans, which is also what a null reply leaves, is tested before the remainder to
        // avoid dividing by zero. Eight drives in four spans pass; ten in four are refused.
        if (spans == 0 || pdCount_ % spans != 0)
            return returnStatus(8235, "");
        // The firmware's split replaces the one taken from the options: eight drives in four spans
        // give two per span and four groups.
        pdPerArray_ = pdCount_ / spans;
        dgCount_ = spans;
        if (accessible % pdPerArray_ != 0)
            return returnStatus(8235, "");
    }
    // With either value at zero the loops below would build no spans, or empty ones, and still
    // return success.
    if (pdPerArray_ <= 0 || dgCount_ <= 0)
        return returnStatus(8235, "");

    // Not reset between spans: with three drives per span, the first takes items 0 to 2 and the
    // second 3 to 5.
    int j = 0;
    for (int span = 0; span < dgCount_; ++span) {
        // Belongs to this method until it is added to userPdList_ at the end of the pass, so each
        // return before that must delete it.
        ArrayList<PhysicalDevice*>* list = new ArrayList<PhysicalDevice*>(4);
        KeyValue* first = f.find(TOKEN_OBJ_PD, 0);
        // A request for all drives is refused, since the spans need drives named one by one.
        if (first && first->getInt() == TOKEN_OBJ_ALL) {
            delete list;
            return returnStatus(8236, "");
        }
        for (int taken = 0; taken < pdPerArray_;) {
            // Keeps the loop off the hot spares, which follow the members in the same items.
            // Groups of 4 and 2 show the case: pdPerArray_ is 4, the second span takes items 4 and
            // 5, and index 6 equals pdCount_, so the command is refused.
            if (j >= pdCount_) {
                delete list;
                return returnStatus(8235, "");
            }
            uint16_t e = 0, s = 0;
            int hook = 0;
            PhysicalDevice* pd = lookUpDrive(controller, this, places, f, j, &e, &s, &hook, &unread);
            if (hook != 0) {
                delete list;
                return returnStatus(hook, "");
            }
            if (unread) {
                // A drive the list names may be there: its read failed, and
                // nothing is sent.
                delete list;
                return readFailure(unread->read, unread->type, DriveSlots::unreadText(*unread, e, s));
            }
            // Reached only when the enclosure was accepted and no read failed, so here null means
            // that no drive was found.
            if (!pd) {
                delete list;
                return returnStatus(-1, notFoundText(e, s));
            }
            uint8_t media = 0, iface = 0;
            uint16_t state = 0;
            int read = pd->getMediaType(&media);
            if (read == 0)
                read = pd->getInterfaceType(&iface);
            if (read == 0)
                read = pd->getFwState(&state);
            if (read != 0) {
                // A drive whose information cannot be read fails the command
                // with that failure; it is never left out of the span.
                delete list;
                return readFailure(read);
            }
            // These flags add up over all the drives and are not cleared here. An SSD with
            // interface 3 counts as NVMe only, not as an SSD.
            if (media == 1)
                hddPresent_ = 1;
            if (media == 2 && (iface == 1 || iface == 2))
                ssdPresent_ = 1;
            if (iface == 3)
                nvmePresent_ = 1;
            list->add(pd);
            // Both counters move only after the drive is in the list, so a finished span holds
            // exactly pdPerArray_ drives.
            ++j;
            ++taken;
        }
        if (list->getCount() < pdPerArray_) {
            delete list;
            return -1;
        }
        userPdList_->add(list);
    }
    debugLog(3, "AddVDCp::createUserPdList - Exiting User Pd count:%d retCode:%d\n", userPdList_->getCount(), 0);
    return 0;
}

// Creates a virtual drive on the spans that createUserPdList built, so that method must have
// succeeded first. Options, block sizes and size are checked before the drives are prepared and
// the configuration is committed, and the id is fetched last. createdKiB is written before the
// commit, so it describes a real drive only when the method succeeds.
int VdAddCp::cfgOnNewArray(CpController* controller, std::unique_ptr<FirmwareVdId>* createdId, CmdObject* cmd,
                           uint64_t* createdKiB)
{
    debugLog(3, "AddVDCp::cfgOnNewArray Entering\n");
    Controller* ctrlObj = controller->getController();
    CtrlDataManager* ctrl = CtrlDataManager::getInstance(ctrlObj);
    ConfigDataManager* cfg = ConfigDataManager::getInstance(ctrlObj);
    if (!ctrl || !cfg || !userPdList_ || userPdList_->getCount() == 0 || !userPdList_->get(0))
        return -1;
    KeyValueFinder f(cmd->getKeyValueList());
    // The first span stands for all of them, as createUserPdList gives each the same number of
    // drives.
    uint8_t perSpan = static_cast<uint8_t>(userPdList_->get(0)->getCount());
    std::unique_ptr<NewVdOnUnconfiguredDrives> vd(NewVdOnUnconfiguredDrives::create(ctrlObj));
    if (!vd)
        return returnStatus(8215, "");
    vd->setRaidLevel(raidLevel_);
    vd->setPdPerSpan(perSpan);
    // The new drive gets its own lists, which hold the same drive pointers as userPdList_. They
    // still belong to this method: the guard deletes them on every return, and userPdList_ remains
    // usable.
    PdSpanList* copies = new PdSpanList(1);
    *vd->getSpanList() = copies;
    struct SpanCopies {
        PdSpanList* list;
        ~SpanCopies() { deleteSpans(list); }
    } guard{copies};

    bool unmap = f.countKey(TOKEN_UNMAP) != 0, wsUnmap = f.countKey(TOKEN_WSUNMAP) != 0;
    if (const int refusal = unmapRefusal(ctrl, unmap, wsUnmap))
        return returnStatus(refusal, "");
    vd->setUnmap(unmap ? 1 : 0);
    vd->setWSUnmap(wsUnmap ? 1 : 0);
    bool secure = f.countKey(TOKEN_SECURE) != 0;

    // Every drive's block size is read before anything is sent: a drive that
    // does not answer fails the command with its failure, never leaves a
    // smaller span behind.
    for (unsigned short i = 0; i < userPdList_->getCount(); ++i) {
        ArrayList<PhysicalDevice*>* span = userPdList_->get(i);
        if (!span || span->getCount() == 0 || !span->get(0))
            continue;
        uint16_t firstBs = 0;
        if (const int read = span->get(0)->getBlockSize(&firstBs))
            return readFailure(read);
        ArrayList<PhysicalDevice*>* copy = new ArrayList<PhysicalDevice*>(span->getCount());
        for (unsigned short k = 0; k < span->getCount(); ++k) {
            uint16_t bs = 0;
            if (!span->get(k))
                continue;
            if (const int read = span->get(k)->getBlockSize(&bs)) {
                delete copy;
                return readFailure(read);
            }
            // All drives of a span must share one block size, so a 4096-byte drive beside a
            // 512-byte one is refused with 8218.
            if (bs != firstBs) {
                delete copy;
                return returnStatus(8218, "");
            }
            copy->add(span->get(k));
        }
        copies->add(copy);
    }
    // A span that is empty or has no first drive was skipped above, so unequal counts reveal it
    // here.
    if (copies->getCount() != userPdList_->getCount())
        return returnStatus(8247, "");
    bool valid = false;
    vd->validatePdLst(&valid);
    if (!valid)
        return returnStatus(8235, "");
    // Catches strips such as 192, which getPropertiesFromKeyval let through with only a note.
    if (invalidStripSize_)
        return returnStatus(8213, "");

    uint16_t bs = 0;
    ArrayList<PhysicalDevice*>* last = copies->get(copies->getCount() - 1);
    if (last->getCount() > 0)
        if (const int read = last->get(0)->getBlockSize(&bs))
            return readFailure(read);
    // 255 means that no strip size is to be set.
    if (strpSz_ != 255)
        vd->setStripSizeExp(strpSz_);
    vd->setWritePolicy(wPolicy_);
    vd->setReadPolicy(rPolicy_);
    vd->setPdCachePolicy(pdCache_);
    if (KeyValue* name = f.find(TOKEN_NAME, nameIndex_))
        vd->setName(name->getCString());
    // Moves on at every call, even if no name was given or the creation fails later, so successive
    // virtual drives take successive names.
    ++nameIndex_;
    vd->setSecure(secure ? 1 : 0);
    vd->setInitState(initState_);
    vd->setNoAutoBgi(noAutoBgi_);

    uint64_t available = 0;
    // Here -1 means there is no room for a virtual drive; another code is a read that failed and
    // is reported as such.
    if (const int sized = vd->getAvailableVdSize(&available))
        return sized == -1 ? returnStatus(8221, "") : readFailure(sized);
    uint64_t size = available;
    vd->setVdSize(size);
    if (KeyValue* sizeItem = f.find(TOKEN_SIZE, 0)) {
        size = static_cast<uint64_t>(sizeItem->getLongLong());
        // The option counts 512-byte blocks. On 4096-byte drives the divisor is 8, so 8192 becomes
        // 1024; on 512-byte drives it is 1. A block size below 512 would make the divisor zero and
        // is left out.
        if (bs != 0 && bs / 512u != 0)
            size /= bs / 512u;
        if (size > available)
            return returnStatus(8220, "");
    }
    // The size must be set before the next query, which receives only the place for its answer.
    vd->setVdSize(size);
    vd->setBlockSize(bs);
    uint64_t validSize = 0;
    int rc = vd->getValidVdSizeForUsrGvnSize(&validSize);
    if (rc != 0)
        return returnStatus(rc, "");
    // Brings the size to units of 4 KiB: 8192 blocks of 512 bytes become 1024, and times 4 that is
    // the 4096 KiB reported. On 4096-byte drives the value is already in these units.
    if (bs != 4096)
        validSize /= 8;
    vd->setVdSize(validSize);
    *createdKiB = validSize * 4;
    vd->setPowerSavePolicy(psPolicy_);
    vd->setCacheBypass(cbsizevalue_, cbmodevalue_);
    if (f.countKey(TOKEN_REUSEPERSISTENTID)) {
        // Starts as false, so support that is not reported counts as missing and the option is
        // refused.
        bool reuse = false;
        ctrl->isPersistentIdReuseSupported(reuse);
        if (!reuse)
            return returnStatus(-1, "Reuse Persistent Id feature is not supported");
        vd->setReusePersistentId(1);
    }
    // Placed after the checks so that a refused option or size leaves the drives unprepared. If
    // one drive fails, those before it have already been through the call.
    if (optCryptoErase_) {
        for (unsigned short i = 0; i < userPdList_->getCount(); ++i) {
            ArrayList<PhysicalDevice*>* span = userPdList_->get(i);
            for (unsigned short k = 0; span && k < span->getCount(); ++k) {
                int s = span->get(k)->setUGoodSecure(optCryptoErase_);
                if (s != 0)
                    return returnStatus(s, "");
            }
        }
        // Cleared so that the next virtual drive of the same command does not prepare drives
        // again, and cfgOnFreeSpace does not refuse it.
        optCryptoErase_ = 0;
    }
    rc = cfg->commitConfig(vd.get());
    debugLog(3, "AddVDCp::cfgOnNewArray CommitConfig cmd_status:%d", rc);
    // The notice is taken only from a commit that succeeded.
    if (rc == 0)
        noteNotice(vd->getCommitNotice());
    FirmwareVdId* id = nullptr;
    vd->getCreatedVdId(&id);
    // Takes over the plain pointer, so the id is freed when the caller passed no createdId.
    std::unique_ptr<FirmwareVdId> created(id);
    if (createdId)
        *createdId = std::move(created);
    debugLog(3, "AddVDCp::cfgOnNewArray Exiting cmd_status:%d", rc);
    // A commit without an id is reported as 2316, since the caller would have nothing with which
    // to address the new drive.
    if (createdId && rc == 0 && !*createdId)
        return returnStatus(2316, "");
    return returnStatus(rc, "");
}

// Accepts null, so the cleanup in cfgOnFreeSpace can call it for lists that were never filled.
int VdAddCp::freeSpaceInfoList(ArrayList<ArraySpaceInfo*>* list)
{
    if (list)
        deleteSpaceList(list);
    return 0;
}

// Creates a virtual drive in a gap of an existing group. The gap is picked from the space usage of
// the first array, matched to a slot the new drive offers, then sized and committed. afterLd names
// the virtual drive just before the gap, or kNoTargetId for the first gap; vdIndex selects the
// size and name options.
int VdAddCp::cfgOnFreeSpace(CpController* controller, DiskGroup* group, std::unique_ptr<FirmwareVdId>* createdId,
                            uint8_t vdIndex, uint16_t afterLd, CmdObject* cmd, uint64_t* createdKiB)
{
    debugLog(3, "AddVDCp::cfgOnFreeSpace - Entering");
    if (!cmd)
        return -1;
    Controller* ctrlObj = controller->getController();
    ConfigDataManager* cfg = ConfigDataManager::getInstance(ctrlObj);
    CtrlDataManager* ctrl = CtrlDataManager::getInstance(ctrlObj);
    if (!cfg || !ctrl || !group)
        return -1;
    KeyValueFinder f(cmd->getKeyValueList());
    ArrayList<Array*>* arrays = nullptr;
    int rc = group->getArrayList(&arrays);
    if (rc != 0)
        return returnStatus(rc, "");
    if (!arrays)
        return returnStatus(8239, "");
    if (arrays->getCount() == 0 || !arrays->get(0))
        return -1;
    Array* first = arrays->get(0);

    // Frees both lists on every return. It is declared before vd, so vd is destroyed first and the
    // slot it was given outlives it.
    struct Lists {
        ArrayList<ArraySpaceInfo*>* usage = nullptr;
        ArrayList<ArraySpaceInfo*>* slots = nullptr;
        ~Lists()
        {
            VdAddCp::freeSpaceInfoList(usage);
            VdAddCp::freeSpaceInfoList(slots);
        }
    } lists;
    rc = first->getSpaceUsageInfo(&lists.usage);
    if (rc != 0)
        return returnStatus(rc, "");
    if (!lists.usage)
        return returnStatus(8253, "");
    // Erasing is refused here because the drives already belong to a group; only cfgOnNewArray
    // prepares drives for it.
    if (optCryptoErase_)
        return returnStatus(8255, "");

    ArraySpaceInfo* chosen = nullptr;
    unsigned short count = lists.usage->getCount();
    for (unsigned short i = 0; i < count; ++i) {
        ArraySpaceInfo* e = lists.usage->get(i);
        if (!e)
            continue;
        // Without a named virtual drive, the first entry that holds none is taken.
        if (afterLd == kNoTargetId) {
            if (!e->getVd()) {
                chosen = e;
                break;
            }
            continue;
        }
        VdId* id = e->getVd() ? dynamic_cast<VdId*>(e->getVd()->getId()) : nullptr;
        // The entry after the named drive must be free. For VD 1, free, VD 2, asking after 1 picks
        // the gap; asking after 2 finds nothing and ends in 8253. If VD 2 followed directly, the
        // answer would be 8249.
        if (id && id->getTargetId() == afterLd && i + 1 < count && !chosen) {
            ArraySpaceInfo* next = lists.usage->get(i + 1);
            if (next && next->getVd())
                return returnStatus(8249, "");
            chosen = next;
        }
    }
    if (!chosen)
        return returnStatus(8253, "");

    std::unique_ptr<NewVdInFreeSpace> vd(NewVdInFreeSpace::create(ctrlObj, group));
    if (!vd)
        return returnStatus(8250, "");
    rc = vd->getFreeSlotList(&lists.slots);
    // A drive or record that could not be read is that failure, not a lack
    // of space.
    if (rc != 0 && rc != -1 && rc != kArrayNoFreeSpace)
        return readFailure(rc);
    // What remains here is -1, the no-space code or an empty list, and all of them mean that there
    // is no room.
    if (rc != 0 || !lists.slots || lists.slots->getCount() == 0)
        return returnStatus(8220, "");

    bool unmap = f.countKey(TOKEN_UNMAP) != 0, wsUnmap = f.countKey(TOKEN_WSUNMAP) != 0;
    if (const int refusal = unmapRefusal(ctrl, unmap, wsUnmap))
        return returnStatus(refusal, "");
    vd->setUnmap(unmap ? 1 : 0);
    vd->setWSUnmap(wsUnmap ? 1 : 0);
    vd->setInitState(initState_);
    vd->setNoAutoBgi(noAutoBgi_);

    ArraySpaceInfo* slot = nullptr;
    // The chosen entry comes from another list, so it is matched by extent and not by pointer;
    // setFreeSlot then gets the new drive's own entry.
    for (unsigned short i = 0; i < lists.slots->getCount() && !slot; ++i)
        if (ArraySpaceInfo::isSameExtent(lists.slots->get(i), chosen))
            slot = lists.slots->get(i);
    if (!slot)
        return returnStatus(8220, "");
    vd->setFreeSlot(slot);
    // Must follow setFreeSlot, as the question concerns the slot just set.
    if (!vd->isFreeSlotUsable())
        return returnStatus(8220, "");
    vd->setSecure(f.countKey(TOKEN_SECURE) ? 1 : 0);
    vd->setPowerSavePolicy(psPolicy_);
    vd->setRaidLevel(raidLevel_);
    vd->setCacheBypass(cbsizevalue_, cbmodevalue_);
    // An uneven strip noted by getPropertiesFromKeyval is refused here, before any size is worked
    // out.
    if (invalidStripSize_)
        return returnStatus(8213, "");

    uint16_t bs = 0;
    // The first array's block size is used for the new drive and decides the size conversions
    // below.
    if (const int read = first->getArrBlockSize(&bs))
        return readFailure(read);
    vd->setBlockSize(bs);
    if (strpSz_ != 255)
        vd->setStripSizeExp(strpSz_);
    uint64_t available = 0;
    // Asked only after the slot, RAID level, block size and strip are set, since the call gets
    // nothing but the place for its answer.
    rc = vd->getAvailableVdSize(&available);
    if (rc != 0)
        return returnStatus(rc, "");

    uint64_t size = 0;
    bool remaining = false;
    if (KeyValue* sizeItem = f.find(TOKEN_SIZE, vdIndex)) {
        // The word is compared as text before any number is read. Without a size item, size stays
        // 0 and the last branch below takes all the available space.
        if (sizeItem->getString() == "REMAINING") {
            size = available;
            remaining = true;
        } else {
            size = static_cast<uint64_t>(sizeItem->getLongLong());
            // Turns 512-byte blocks into the array's own blocks; at 4096 bytes, 8192 becomes 1024.
            if (bs != 0 && size != 0 && bs / 512u != 0)
                size /= bs / 512u;
        }
    }
    KeyValue* name = f.find(TOKEN_NAME, vdIndex);
    vd->setName(name ? name->getCString() : "");

    uint64_t validSize = 0;
    // The available size is passed on unchanged, while a size from the user must first be brought
    // to the same units.
    if (remaining) {
        vd->setVdSize(size);
        rc = vd->getValidVdSizeForUsrGvnSize(&validSize);
    } else if (size != 0) {
        // Sizes here are in units of 4 KiB, so 8192 blocks of 512 bytes become 1024. For 4096-byte
        // arrays the earlier division has already done this.
        if (bs != 4096)
            size /= 8;
        vd->setVdSize(size);
        rc = vd->getValidVdSizeForUsrGvnSize(&validSize);
        // Compared after the adjustment, because it is the adjusted size that gets committed and
        // has to fit.
        if (rc == 0 && validSize > available)
            return returnStatus(8220, "");
    } else {
        vd->setVdSize(available);
        rc = vd->getValidVdSizeForUsrGvnSize(&validSize);
    }
    if (rc != 0)
        return returnStatus(rc, "");
    // The size is in units of 4 KiB, so 1024 is reported as 4096 KiB.
    vd->setVdSize(validSize);
    *createdKiB = validSize * 4;
    // For these three policies 255 means not set, and the new drive then keeps what it has.
    if (wPolicy_ != 255)
        vd->setWritePolicy(wPolicy_);
    if (rPolicy_ != 255)
        vd->setReadPolicy(rPolicy_);
    if (pdCache_ != 255)
        vd->setPdCachePolicy(pdCache_);
    if (f.countKey(TOKEN_REUSEPERSISTENTID)) {
        bool reuse = false;
        ctrl->isPersistentIdReuseSupported(reuse);
        if (!reuse)
            return returnStatus(-1, "Reuse Persistent Id feature is not supported");
        vd->setReusePersistentId(1);
    }
    // Every refusal lies before this call, so a command refused earlier commits nothing.
    rc = cfg->commitConfig(vd.get());
    if (rc == 0)
        noteNotice(vd->getCommitNotice());
    FirmwareVdId* id = nullptr;
    vd->getCreatedVdId(&id);
    std::unique_ptr<FirmwareVdId> created(id);
    // A failed commit hands back no id, so the caller cannot take a leftover one for a new virtual
    // drive.
    if (createdId)
        *createdId = rc == 0 ? std::move(created) : nullptr;
    return returnStatus(rc, "");
}
