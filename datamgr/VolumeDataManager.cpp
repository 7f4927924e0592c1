// The volume data manager: virtual-drive sections, counts, lookup, deletion,
// bitmaps, operating-system names, bad-block logs and expansion drives.
#include "datamgr/VolumeDataManager.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "base/Edition.h"
#include "cmdline/CmdObject.h"
#include "cmdline/TokenIds.h"
#include "controller/Controller.h"
#include "controller/ControllerId.h"
#include "datamgr/ConfigDataManager.h"
#include "datamgr/CtrlDataManager.h"
#include "datamgr/ManagerTable.h"
#include "facade/VantorumFacade.h"
#include "model/ReplyArray.h"
#include "model/PhysicalDevice.h"
#include "model/FirmwareVdData.h"
#include "model/VirtualDisk.h"
#include "storagelib/abi/Vt8DeviceTypes.h"
#include "output/DebugLog.h"
#include "output/Output.h"

namespace {

// OS device name element: persistent id at 0, namespace at 12, LUN at 16,
// name length at 24, name from 26.
constexpr size_t kOsNameHead = VT8_OS_DEVICE_NAME_HEAD;

uint16_t targetOf(VirtualDisk* vd)
{
    // 0xFFFF stands for "no target id": a null drive, or one whose id is not a VdId.
    VdId* id = vd ? dynamic_cast<VdId*>(vd->getId()) : nullptr;
    return id ? id->getTargetId() : 0xFFFF;
}

KV8_DCMD_MBOX zeroMailbox()
{
    // Bytes a caller does not set go to the firmware as zero.
    KV8_DCMD_MBOX m;
    std::memset(&m, 0, sizeof m);
    return m;
}

void addLegacy(json::Object& object, const std::string& text)
{
    object.insert(json::Object::Member("Legacy Message", json::String(text)));
}

}  // namespace

VolumeDataManager::VolumeDataManager(Controller* controller) : m_controller(controller) {}

VolumeDataManager::~VolumeDataManager()
{
    // Holds the ids that getLDExposedToHostList collected.
    delete m_exposedToHost;
}

void VolumeDataManager::refreshCtrlId()
{
    // Cleared first, so that a controller without a TriModeCtrlId leaves 0 here and not the id of
    // an earlier read.
    m_ctrlId = 0;
    TriModeCtrlId* id = m_controller ? dynamic_cast<TriModeCtrlId*>(m_controller->getControllerId()) : nullptr;
    if (id)
        m_ctrlId = id->getCtrlId();
}

VolumeDataManager* VolumeDataManager::getInstance(Controller* controller)
{
    debugLog(3, "VolumeDataManager getInstance Entering\n");
    VolumeDataManager* m = ManagerTable<VolumeDataManager>::get().forController(controller);
    // The id is read anew on each look-up, because every firmware call below addresses the
    // controller through m_ctrlId.
    m->refreshCtrlId();
    return m;
}

void VolumeDataManager::freeAll() { ManagerTable<VolumeDataManager>::get().freeAll(); }

int VolumeDataManager::vdSortFunc(const void* first, const void* second)
{
    debugLog(3, "Entering VolumeDataManager::vdSortFunc");
    // The sort passes pointers to the list's slots, hence the extra dereference. Drives without a
    // target id compare as 0xFFFF and so sort behind those with a lower id.
    VirtualDisk* a = *static_cast<VirtualDisk* const*>(first);
    VirtualDisk* b = *static_cast<VirtualDisk* const*>(second);
    int result = targetOf(a) < targetOf(b) ? -1 : 1;
    debugLog(3, "Exiting VolumeDataManager::vdSortFunc");
    return result;
}

void VolumeDataManager::sortVdList(ArrayList<VirtualDisk*>* list)
{
    if (list)
        list->sort(vdSortFunc);
}

// ---- sections and counts ----------------------------------------------------------

int VolumeDataManager::readBasicVolumeInfo(json::Object& data)
{
    ConfigDataManager* cfg = ConfigDataManager::getInstance(m_controller);
    if (!cfg)
        return 0;
    // A configuration that cannot be read is reported, never shown as one
    // without virtual drives.
    uint32_t status = cfg->updateConfig(m_controller, false, false, true, false, false);
    if (status != 0)
        return static_cast<int>(status);
    ArrayList<VirtualDisk*>* vds = cfg->getVdList();
    if (!vds)
        return 0;
    sortVdList(vds);
    json::Array rows;
    // A virtual drive whose records cannot be read is not left out silently:
    // the others are listed and the section reports the failure.
    int failed = 0;
    for (unsigned short i = 0; i < vds->getCount(); ++i) {
        json::Object row;
        // A row may be partly filled although the read failed. It is still listed if it holds
        // anything, and the first failure is the one returned.
        const int rc = vds->get(i)->getVdInfo(row);
        if (!row.empty())
            rows.pushBack(row);
        if (rc != 0 && failed == 0)
            failed = rc;
    }
    if (!rows.empty()) {
        // The count is that of the configuration's list, so it can be higher than the number of
        // rows when a drive gave an empty row.
        data[thirdEditionMode ? "Volumes" : "Virtual Drives"] = json::Number(vds->getCount());
        data[thirdEditionMode ? "Volume LIST" : "VD LIST"] = std::move(rows);
        // The legend comes from the first drive; a non-empty rows array proves that there is one.
        addLegacy(data, vds->get(0)->getLegend(0));
    }
    return failed;
}

int VolumeDataManager::readVolumeProgressInfo(json::Object& data)
{
    // Without a configuration manager this section fails with -1, whereas readBasicVolumeInfo
    // returns 0 and adds nothing.
    ConfigDataManager* cfg = ConfigDataManager::getInstance(m_controller);
    if (!cfg)
        return -1;
    uint32_t status = cfg->updateConfig(m_controller, false, false, true, false, false);
    debugLog(3, "VolumeDataManager::readVolumeProgressInfo failed with updateConfig retCode- %d",
             static_cast<int>(status));
    if (status != 0)
        return static_cast<int>(status);
    ArrayList<VirtualDisk*>* vds = cfg->getVdList();
    if (!vds)
        return 0;
    sortVdList(vds);
    json::Array rows;
    int last = 0;
    for (unsigned short i = 0; i < vds->getCount(); ++i) {
        json::Object row;
        last = vds->get(i)->getVdProgInfo(row);
        if (!row.empty())
            rows.pushBack(row);
    }
    if (!rows.empty())
        data[thirdEditionMode ? "Volume Operations Progress Information" : "VD Operations Progress Information"] =
            rows;
    return last;
}

int VolumeDataManager::getVDCount(uint32_t* count)
{
    ConfigDataManager* cfg = ConfigDataManager::getInstance(m_controller);
    if (!cfg)
        return -1;
    // The configuration is brought up to date before counting. If that fails, *count is not
    // written; if it works but there is no list, the count is 0 and the call succeeds.
    uint32_t status = cfg->updateConfig(m_controller, false, false, true, false, false);
    if (status != 0)
        return static_cast<int>(status);
    ArrayList<VirtualDisk*>* vds = cfg->getVdList();
    *count = vds ? vds->getCount() : 0;
    if (*count)
        debugLog(4, "VolumeDataManager::getVDCount - VD Count:%u", *count);
    else
        debugLog(4, "VolumeDataManager::getVDCount - VD Count is 0");
    return 0;
}

int VolumeDataManager::getNonOptVdCount(uint16_t* count)
{
    *count = 0;
    ConfigDataManager* cfg = ConfigDataManager::getInstance(m_controller);
    ArrayList<VirtualDisk*>* vds = cfg ? cfg->getVdList() : nullptr;
    // Counts on the list as it stands: unlike getVDCount, this method does not call updateConfig,
    // so a caller that needs current states has to refresh first.
    for (unsigned short i = 0; vds && i < vds->getCount(); ++i) {
        // State 3 is the one not counted. It is also the preset, and a drive whose state cannot be
        // read is not counted either.
        uint8_t state = 3;
        if (vds->get(i)->getState(&state) == 0 && state != 3)
            ++*count;
    }
    return 0;
}

VirtualDisk* VolumeDataManager::findVd(RaidElementId* id)
{
    // A null id, or one of another kind, gives a null pointer here and ends in "not found".
    VdId* wanted = dynamic_cast<VdId*>(id);
    ConfigDataManager* cfg = ConfigDataManager::getInstance(m_controller);
    ArrayList<VirtualDisk*>* vds = cfg ? cfg->getVdList() : nullptr;
    if (!wanted || !vds)
        return nullptr;
    for (unsigned short i = 0; i < vds->getCount(); ++i) {
        VdId* have = dynamic_cast<VdId*>(vds->get(i)->getId());
        if (!have)
            return nullptr;
        // Only the target id is compared; the sequence number plays no part in the match.
        if (have->getTargetId() == wanted->getTargetId())
            return vds->get(i);
    }
    return nullptr;
}

int VolumeDataManager::getVd(FirmwareVdId* id, VirtualDisk** vd)
{
    debugLog(3, "VolumeDataManager::getVd - Entering");
    debugLog(4, "VolumeDataManager::getVd - Searching for VD in existing VD List");
    // A known drive is returned without any firmware call. Only when the list has no match is the
    // target id checked against the firmware's bitmap, its records read and a new object made from
    // them.
    if (VirtualDisk* found = findVd(id)) {
        *vd = found;
        return 0;
    }
    debugLog(3, "VolumeDataManager::getVd - VD Pointer was NULL.Creating a new one...");
    VantorumFacadeKV* facade = VantorumFacadeKV::getInstance();
    ConfigDataManager* cfg = ConfigDataManager::getInstance(m_controller);
    // 0xFFFF means that no target id was set, so there is nothing to ask the firmware for.
    if (!facade || !cfg || !id || id->getTargetId() == 0xFFFF)
        return -1;
    fw::HeldAnswer bitmap;
    int status = getLDIDBitmap(&bitmap);
    if (status != 0)
        return status;
    // Target ids may be sparse: the id must only be one of the LD ids.
    const fw::BitmapView ids(bitmap);
    // The id itself is tested and not compared with the count: with ids 1 and 5 set the total is
    // 2, yet 5 is valid and 2 is not.
    const bool listed = ids.test(id->getTargetId());
    const int total = static_cast<int>(ids.countSet());
    debugLog(4, "VolumeDataManager::getVd - Total LD Count:%d", total);
    if (!listed)
        return -1;
    debugLog(4, "VolumeDataManager::getVd - LD Target Id found\n");
    LdInfoRead read;
    status = static_cast<int>(read.read(m_ctrlId, id->getTargetId()));
    if (status != 0)
        return status;
    // 0xFFFF marks a sequence number not yet known; it is taken from bytes 10 and 11 of the entry
    // if the entry is long enough. This changes the caller's id object and has to happen before
    // createVd is given that id.
    if (id->getSeqNum() == 0xFFFF && read.entry.size() >= FirmwareVdData::kEntryBytes)
        id->setSeqNum(fw::u16(read.entry.bytes(), 10));
    VirtualDisk* made = nullptr;
    cfg->createVd(id, &made, nullptr, nullptr, nullptr);
    if (!made)
        return -1;
    // Hands the records just read to the new drive's data, so they need not be fetched again.
    // After the move, read must not be used. The cast relies on createVd making FirmwareVdData for
    // a FirmwareVdId.
    static_cast<FirmwareVdData*>(made->getVdData())->installLdInfo(std::move(read));
    *vd = made;
    return 0;
}

int VolumeDataManager::deleteVd(uint16_t persistentId, uint8_t discardCache)
{
    debugLog(3, "VolumeDataManager::deleteVd - Entering");
    VantorumFacadeKV* facade = VantorumFacadeKV::getInstance();
    if (!CtrlDataManager::getInstance(m_controller) || !facade)
        return -1;
    debugLog(4, "VolumeDataManager::deleteVd - PID of to_be_deleted LD:%d", persistentId);
    LdInfoRead read;
    int status = static_cast<int>(read.read(m_ctrlId, persistentId));
    // A reply too short for the properties counts as a failure, because bytes 8 to 11 are copied
    // from it below.
    if (status == 0 && read.props.size() < FirmwareVdData::kPropsBytes)
        status = -1;
    if (status != 0) {
        debugLog(4, "VolumeDataManager::deleteVd - Failed to get LD info - retCode:%d LD PersistentID:%d", status,
                 persistentId);
        return status;
    }
    debugLog(4, "VolumeDataManager::deleteVd - LD to be deleted found!");
    KV8_DCMD_MBOX mbox = zeroMailbox();
    // The command names the drive by four bytes of the properties just read, not by the caller's
    // argument. The cache choice follows in byte 4, and the remaining bytes stay zero.
    std::memcpy(mbox.b, read.props.bytes() + 8, 4);
    mbox.b[4] = discardCache;
    status = static_cast<int>(facade->deleteLD(m_ctrlId, mbox));
    debugLog(3, "VolumeDataManager::deleteVd - Exiting - retCode:%d", status);
    return status;
}

bool VolumeDataManager::isVdTargetIdValid(uint16_t targetId, uint8_t)
{
    VantorumFacadeKV* facade = VantorumFacadeKV::getInstance();
    // Only a configuration that was actually read can make the answer false. Without a facade, or
    // when the read fails, the id passes, so true does not prove that the drive exists.
    if (!facade)
        return true;
    ConfigLists lists;
    uint32_t status = facade->getConfigInfo(m_ctrlId, &lists, nullptr, 0);
    bool valid = true;
    if (status == 0) {
        valid = false;
        const fw::ReplyArrayView lds = lists.view(ConfigLists::Lds), props = lists.view(ConfigLists::LdProps);
        // The shorter of the two lists sets the bound, so no properties are read beyond either of
        // them.
        size_t n = std::min(lds.count(), props.count());
        for (size_t i = 0; i < n && !valid; ++i)
            valid = fw::u16(props.at(i), 8) == targetId;
    }
    return valid;
}

// ---- bitmaps -----------------------------------------------------------------------

int VolumeDataManager::getLDIDBitmap(fw::HeldAnswer* bitmap)
{
    debugLog(3, "VolumeDataManager::getLDIDBitmap - Entering");
    VantorumFacadeKV* facade = VantorumFacadeKV::getInstance();
    if (!facade)
        return -1;
    KV8_QUERY_BLOCK query;
    std::memset(&query, 0, sizeof query);
    // The first byte selects the query: 0x40 here, 0x43 for the preserved cache and 0x42 for the
    // drives exposed to the host. The reply stays in the caller's holder, where bit n stands for
    // target id n, which is how getVd tests it.
    query.b[0] = 0x40;
    int status = static_cast<int>(facade->getQueryList(m_ctrlId, bitmap, query));
    debugLog(3, "VolumeDataManager::getLDIDBitmap - Exiting with retCode:%d", status);
    return status;
}

int VolumeDataManager::getKvLdList(fw::HeldAnswer* bitmap)
{
    int status = getLDIDBitmap(bitmap);
    debugLog(3, "VolumeDataManager::getKvLdList Exiting with retCode:%d", status);
    return status;
}

int VolumeDataManager::getPreservedCacheVDBitmap(fw::HeldAnswer* bitmap, uint8_t value)
{
    debugLog(3, "VolumeDataManager::getPreservedCacheVDBitmap - Entering");
    VantorumFacadeKV* facade = VantorumFacadeKV::getInstance();
    if (!facade)
        return -1;
    KV8_QUERY_BLOCK query;
    std::memset(&query, 0, sizeof query);
    query.b[0] = 0x43;
    // Widened to 32 bits so that bytes 4 to 7 of the query are all written. The copy avoids a cast
    // of the byte array to a wider type.
    uint32_t v = value;
    std::memcpy(query.b + 4, &v, sizeof v);
    int status = static_cast<int>(facade->getQueryList(m_ctrlId, bitmap, query));
    debugLog(3, "VolumeDataManager::getPreservedCacheVDBitmap - Exiting with retCode:%d", status);
    return status;
}

int VolumeDataManager::clearPreservedCacheData(uint16_t targetId, uint16_t seqNum)
{
    debugLog(3, "VolumeDataManager::clearPreservedCacheData - Entering");
    VantorumFacadeKV* facade = VantorumFacadeKV::getInstance();
    if (!facade)
        return -1;
    // The drive is named by its target id at byte 8 and its sequence number at byte 10. Bytes 0
    // and 1 are not set and stay zero.
    uint8_t record[12] = {};
    fw::put16(record, 2, 1);
    fw::put16(record, 4, 1);
    fw::put16(record, 6, 4);
    fw::put16(record, 8, targetId);
    fw::put16(record, 10, seqNum);
    debugLog(4, "VdDataKfi::clearPreservedCacheData - targetId:%d SeqNumber:%d", targetId, seqNum);
    int status = static_cast<int>(facade->clearPinnedCache(m_ctrlId, record));
    debugLog(3, "VolumeDataManager::clearPreservedCacheData - Exiting with retCode:%d", status);
    return status;
}

int VolumeDataManager::getLDExposedToHostList()
{
    // Once filled, the list is used without asking the firmware again. The pointer is tested and
    // not the count, so an empty answer is kept too. A failed query stores nothing, and the next
    // call tries again.
    if (m_exposedToHost)
        return 0;
    debugLog(3, "VolumeDataManager::getLDExposedToHostList Entering");
    VantorumFacade* facade = VantorumFacade::getInstance();
    if (!facade)
        return -1;
    KV8_QUERY_BLOCK query;
    std::memset(&query, 0, sizeof query);
    query.b[0] = 0x42;
    fw::HeldAnswer reply;
    int status = static_cast<int>(facade->getQueryList(m_ctrlId, &reply, query));
    debugLog(3, "VolumeDataManager::getLDExposedToHostList retCode:%d", status);
    if (status != 0)
        return status;
    m_exposedToHost = new ArrayList<unsigned short>(4);
    const fw::BitmapView ids(reply);
    debugLog(4, "VolumeDataManager::getLDExposedToHostList - LD Exposed to OS Count:%d", ids.bits());
    // Turns set bits into a list of ids: bits 1 and 5 become the entries 1 and 5.
    ids.forEach([&](uint32_t id) { m_exposedToHost->add(static_cast<unsigned short>(id)); });
    debugLog(3, "VolumeDataManager::getLDExposedToHostList - count:%d", m_exposedToHost->getCount());
    return 0;
}

int VolumeDataManager::isExposedToHost(uint16_t persistentId, bool* exposed)
{
    *exposed = false;
    // On failure *exposed stays false, so the status is needed to tell "not exposed" from "could
    // not be read".
    int status = getLDExposedToHostList();
    if (status == 0 && m_exposedToHost)
        for (unsigned short i = 0; i < m_exposedToHost->getCount() && !*exposed; ++i)
            *exposed = m_exposedToHost->get(i) == persistentId;
    return status;
}

// ---- operating-system names ---------------------------------------------------------

int VolumeDataManager::getOSDriveNameDetails()
{
    debugLog(3, "VolumeDataManager::getOSDriveNameDetails Entering");
    // The reply is kept after the first successful read, and both name look-ups search this one
    // copy.
    if (m_osDeviceNames)
        return 0;
    VantorumFacade* facade = VantorumFacade::getInstance();
    if (!facade)
        return -1;
    int status = static_cast<int>(facade->getOSDeviceNameList(m_ctrlId, 0xFFFF, &m_osDeviceNames));
    debugLog(3, "VolumeDataManager::getOSDriveNameDetails Exiting with retCode:%d", status);
    return status;
}

fw::ReplyArrayView VolumeDataManager::osNames() const
{
    // The view points into the held reply and must not outlive it. It asks for elements that cover
    // at least the fixed head, which copyOSName relies on when it subtracts the head from the
    // element size.
    return fw::ReplyArrayView(m_osDeviceNames, kOsNameHead);
}

const uint8_t* VolumeDataManager::findOSName(int persistentId, const uint64_t* lun) const
{
    const fw::ReplyArrayView names = osNames();
    for (size_t i = 0; i < names.count(); ++i) {
        const uint8_t* e = names.at(i);
        // The stored id has 16 bits, so the argument is cut to the same width before the
        // comparison; -1 would match 0xFFFF.
        if (fw::u16(e, 0) != static_cast<uint16_t>(persistentId))
            continue;
        // With a null lun the first element of the drive wins, whatever its LUN.
        if (lun && fw::u64(e, 16) != *lun)
            continue;
        return e;
    }
    return nullptr;
}

namespace {
// Copies an element's name: its length, bounded by the element and by the
// caller's buffer, always terminated.
void copyOSName(const uint8_t* element, uint16_t elementSize, char* name, size_t nameSize)
{
    if (!name || nameSize == 0)
        return;
    // The stored length is not taken on trust. With a head of 26 bytes, a length of 40 in an
    // element of 58 bytes is cut to 32, and a buffer of 16 then leaves 15 characters and the
    // terminator.
    size_t length = fw::u16(element, 24);
    length = std::min<size_t>(length, elementSize - kOsNameHead);
    length = std::min(length, nameSize - 1);
    std::memcpy(name, element + kOsNameHead, length);
    name[length] = '\0';
}
}  // namespace

int VolumeDataManager::getOSDriveName(int persistentId, char* name, size_t nameSize, uint32_t* nameSpace)
{
    int status = getOSDriveNameDetails();
    if (status != 0)
        return status;
    // A drive without a name is no error: the call returns 0 and leaves name and *nameSpace
    // untouched, so the caller has to preset both.
    if (const uint8_t* e = findOSName(persistentId, nullptr)) {
        copyOSName(e, osNames().elementSize(), name, nameSize);
        *nameSpace = fw::u32(e, 12);
        debugLog(3, "VolumeDataManager::getOSDriveName - OSDiskName:%s namespace:%u", name, *nameSpace);
    }
    return 0;
}

int VolumeDataManager::getLunOSDriveName(int persistentId, char* name, size_t nameSize, uint32_t* nameSpace,
                                         uint64_t lun)
{
    int status = getOSDriveNameDetails();
    if (status != 0)
        return status;
    // One persistent id can have several elements, which the LUN tells apart. As in
    // getOSDriveName, no match still returns 0 and writes nothing.
    if (const uint8_t* e = findOSName(persistentId, &lun)) {
        copyOSName(e, osNames().elementSize(), name, nameSize);
        *nameSpace = fw::u32(e, 12);
    }
    return 0;
}

// A list that was never read counts as complete. One that was read is complete only if its 8-byte
// header arrived and carries status 7; a shorter reply gives false.
bool VolumeDataManager::isOSDriveNameListComplete() const
{
    // Read only from a header that arrived.
    return !m_osDeviceNames ||
           (m_osDeviceNames.answer().holds(0, 8) && fw::headerStatus(m_osDeviceNames.bytes()) == 7);
}

// ---- bad-block logs and expansion ------------------------------------------------------

namespace {
// "Name": the VD's name, "N/A" when empty, "-" when not populated or unreadable.
int nameCell(VirtualDisk* vd, json::Object& row)
{
    const char* name = nullptr;
    bool populated = false, changeable = false;
    // The cell is filled in every case, so a row has a "Name" even when the read fails; the status
    // goes back separately. At most 16 characters are looked at, so the name need not be
    // terminated within them.
    int status = vd->getName(&name, &populated, &changeable);
    if (status != 0 || !populated || !name)
        row["Name"] = json::String("-");
    else if (strnlen(name, 16) == 0)
        row["Name"] = json::String("N/A");
    else
        row["Name"] = json::String(std::string(name, strnlen(name, 16)));
    return status;
}
}  // namespace

int VolumeDataManager::getLdBBMLog(uint16_t targetId, json::Array& rows)
{
    VantorumFacadeKV* facade = VantorumFacadeKV::getInstance();
    if (!facade)
        return -1;
    std::unique_ptr<uint8_t[]> log(new uint8_t[KV8_LD_BBM_LOG_SIZE]());
    // The call gets the address of this pointer and could point it elsewhere, so the counters are
    // read through record. The buffer itself remains owned by log.
    uint8_t* record = log.get();
    KV8_DCMD_MBOX mbox = zeroMailbox();
    mbox.s[0] = targetId;
    int status = static_cast<int>(facade->getLdBBMLog(m_ctrlId, &record, mbox));
    if (status != 0)
        return status;
    ConfigDataManager* cfg = ConfigDataManager::getInstance(m_controller);
    ArrayList<VirtualDisk*>* vds = cfg ? cfg->getVdList() : nullptr;
    // The log has been read by now, but without a drive list there is no row to attach it to. That
    // returns 0, as does a target id that is not in the list.
    if (!vds)
        return 0;
    sortVdList(vds);
    for (unsigned short i = 0; i < vds->getCount(); ++i) {
        if (targetOf(vds->get(i)) != targetId)
            continue;
        json::Object row;
        row["VD"] = json::Number(targetId);
        // A name that cannot be read does not suppress the counters: the row is still added, and
        // the status of the name read is returned.
        status = nameCell(vds->get(i), row);
        row["Corrected entries"] = json::UnsignedNumber(fw::u64(record, 16), 2);
        row["Uncorrected entries"] = json::UnsignedNumber(fw::u64(record, 24), 2);
        rows.pushBack(row);
        return status;
    }
    return 0;
}

int VolumeDataManager::getLdBBMLogAll(json::Array& rows)
{
    ConfigDataManager* cfg = ConfigDataManager::getInstance(m_controller);
    ArrayList<VirtualDisk*>* vds = cfg ? cfg->getVdList() : nullptr;
    VantorumFacadeKV* facade = VantorumFacadeKV::getInstance();
    // No drive list means nothing to report and gives 0; a missing facade is a failure and gives
    // -1.
    if (!vds || !facade)
        return vds ? -1 : 0;
    sortVdList(vds);
    fw::HeldAnswer logs;
    int status = static_cast<int>(facade->getLdBBMLogAll(m_ctrlId, &logs));
    if (status != 0) {
        debugLog(3, "VolumeDataManager::getLdBBMLogAll Exit getLdBBMLogAll returned error = %d ", status);
        return status;
    }
    int last = 0;
    const fw::ReplyArrayView elements(logs, KV8_LD_BBM_LOG_SIZE);
    for (size_t e = 0; e < elements.count(); ++e) {
        // One request brings the logs of all drives, and each element says at byte 8 which target
        // id it belongs to. Rows follow the order of the reply, and an element whose drive is not
        // in the list gives no row.
        uint16_t target = fw::u16(elements.at(e), 8);
        for (unsigned short i = 0; i < vds->getCount(); ++i) {
            if (targetOf(vds->get(i)) != target)
                continue;
            json::Object row;
            row["VD"] = json::Number(target);
            last = nameCell(vds->get(i), row);
            row["Corrected entries"] = json::Number(static_cast<long>(fw::u64(elements.at(e), 16)));
            row["Uncorrected entries"] = json::Number(static_cast<long>(fw::u64(elements.at(e), 24)));
            rows.pushBack(row);
            break;
        }
    }
    return last;
}

int VolumeDataManager::displayOCEInformation(uint16_t targetId, json::Object& data)
{
    VantorumFacadeKV* facade = VantorumFacadeKV::getInstance();
    if (!facade)
        return -1;
    uint8_t info[KV8_LD_OCE_RECORD_SIZE] = {};
    fw::HeldAnswer drives;
    KV8_DCMD_MBOX mbox = zeroMailbox();
    mbox.s[0] = targetId;
    int status = static_cast<int>(facade->getOCEInformation(m_ctrlId, info, &drives, mbox));
    if (status != 0)
        return status;
    int kept = 0;
    json::Array rows;
    // The drive list is read only when byte 12 of the record is 1. Otherwise no section is added
    // and the call returns 0.
    if (info[12] == 1) {
        ConfigDataManager* cfg = ConfigDataManager::getInstance(m_controller);
        const fw::ReplyArrayView list(drives, sizeof(KV8_CFG_LD_REF));
        for (size_t i = 0; i < list.count(); ++i) {
            uint16_t device = fw::u16(list.at(i), 0);
            json::Object row;
            if (device == 0xFFFF) {
                // A missing drive: the columns of a drive row, each "-" but
                // its state.
                for (const char* column : {"EID:Slt", "PID"})
                    row[column] = json::String("-");
                row["State"] = json::String("Msng");
                for (const char* column : {"Status", "DG", "Size", "Intf", "Med", "SED_Type", "SeSz", "Model", "Sp",
                                           "LU/NS Count", "Alt-EID"})
                    row[column] = json::String("-");
                rows.pushBack(row);
                continue;
            }
            // A device id that the configuration does not know is passed over without a row,
            // unlike the 0xFFFF entry above, which gets a placeholder row.
            PhysicalDevice* pd = cfg ? cfg->getPd(device, 0xFFFF, 0xFFFF) : nullptr;
            if (!pd)
                continue;
            kept = pd->PdInfo(row);
            // Here a row needs a successful read as well as content, so a partly filled drive row
            // is not shown.
            if (kept == 0 && !row.empty())
                rows.pushBack(row);
        }
    }
    if (!rows.empty()) {
        char name[64];
        // With format 2 the key carries the target id, so the tables of drives 1 and 2 can stand
        // in the same object. In the other formats the key is the same for each drive, and a
        // second table in the same object would replace the first.
        if (getOutputFormat() == 2)
            std::snprintf(name, sizeof name, thirdEditionMode ? "Ongoing OCE Drives for Volume %d" : "Ongoing OCE PDs for VD %d",
                          targetId);
        else
            std::snprintf(name, sizeof name, "%s", thirdEditionMode ? "Ongoing OCE Drives" : "Ongoing OCE PDs");
        data[name] = std::move(rows);
    }
    debugLog(4, "VolumeDataManager::displayOCEInformation Exiting retCode:%d", kept);
    return kept;
}

bool VolumeDataManager::areVdsInConfig(KeyValueFinder* options)
{
    // With no virtual drive named there is nothing to check, and the answer is true.
    if (!options || options->countKey(TOKEN_OBJ_VD) == 0)
        return true;
    // Only the first value is compared with "VALL", in any letter case. The lambda takes an
    // unsigned char because toupper is undefined for negative values other than EOF.
    std::string first = options->find(TOKEN_OBJ_VD, 0)->getString();
    std::transform(first.begin(), first.end(), first.begin(), [](unsigned char c) { return std::toupper(c); });
    if (first == "VALL")
        return true;
    ConfigDataManager* cfg = ConfigDataManager::getInstance(m_controller);
    ArrayList<VirtualDisk*>* vds = cfg ? cfg->getVdList() : nullptr;
    // Drives were named but there is no list to find them in, so the answer is false.
    if (!vds)
        return false;
    for (int k = 0; k < options->countKey(TOKEN_OBJ_VD); ++k) {
        int wanted = options->find(TOKEN_OBJ_VD, k)->getInt();
        bool found = false;
        // The target id is widened to int for the comparison, so a negative number matches
        // nothing. A single missing drive decides the result: with drives 0 and 2 configured, a
        // request for 0 and 1 gives false.
        for (unsigned short i = 0; i < vds->getCount() && !found; ++i)
            found = targetOf(vds->get(i)) == wanted;
        if (!found)
            return false;
    }
    return true;
}
