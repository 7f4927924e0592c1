// Function maps and profiles of a multi-function controller: the virtual
// drives and drives each function presents, their change, and the function
// profiles with their selection. Nothing here is cached; the function list
// that picks and addresses the functions is (CtrlDataManagerFunctions.cpp).
#include "datamgr/CtrlDataManager.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "cmdline/CmdObject.h"
#include "cmdline/TokenIds.h"
#include "datamgr/ConfigDataManager.h"
#include "datamgr/DriveSlots.h"
#include "datamgr/VolumeDataManager.h"
#include "facade/VantorumFacade.h"
#include "facade/VantorumFacadeKV.h"
#include "model/FirmwareVdData.h"
#include "model/ReplyArray.h"
#include "model/PhysicalDevice.h"
#include "model/RaidElementId.h"
#include "model/VirtualDisk.h"
#include "output/DebugLog.h"
#include "output/ResultCatalogue.h"
#include "storagelib/abi/Kv8CtrlFunc.h"

namespace {

// The five kMsg values are catalogue numbers that catalogueMessage turns into text. The two
// profile values below them are returned to the caller as a status instead.
constexpr int kMsgFunctionNotFound = 0x5044;
constexpr int kMsgFunctionMapNotFound = 0x50B7;
constexpr int kMsgInvalidVd = 0x202D;
constexpr int kMsgPdAccessFailed = 0x5124;
constexpr int kMsgConfigFailed = 0x90C;
constexpr uint32_t kNoProfileSupport = 0x50BE;
constexpr uint32_t kProfileNotFound = 0x50BD;
constexpr uint16_t kNoDevice = 0xFFFF;

// Fields read from map entries and references (bytes each must hold).
constexpr size_t kMapEntryFields = 10;   // function id at 0, flags at 4, id at 8
constexpr size_t kRefFields = 2;         // id at 0
// Tested against byte 4 of a map entry; virtual drive and drive entries that carry it get no row
// and are not counted.
constexpr uint8_t kMapEntryHidden = 0x02;

// The smallest profile a reply may announce: every field read lies in it.
constexpr size_t kProfileBytes = sizeof(KV8_CTRL_FUNC_PROFILE);

using Buffer = std::unique_ptr<uint8_t[]>;

// These terms go into the response keys, the result rows and the summary, so those follow the
// wording of the catalogue.
std::string vdTerm() { return catalogueTerm("[STR_VD_OBJ]"); }
std::string pdTerm() { return catalogueTerm("[STR_PD_OBJ]"); }

// The state text of the virtual drive with this target id: empty when the
// configuration has none, "-" when its state cannot be read.
std::string vdStateText(ArrayList<VirtualDisk*>* vds, uint16_t targetId)
{
    // A null list finds nothing, and a virtual drive without an id is passed over. The first one
    // with the target id decides the text.
    for (int i = 0; vds && i < vds->getCount(); ++i) {
        VirtualDisk* vd = vds->get(i);
        VdId* id = vd ? static_cast<VdId*>(vd->getId()) : nullptr;
        if (!id || id->getTargetId() != targetId)
            continue;
        uint8_t state = 0;
        if (vd->getState(&state) != 0)
            return "-";
        switch (state) {
        case 0: return "OfLn";
        case 1: return "Pdgd";
        case 2: return "Dgrd";
        case 3: return "Optl";
        default: return "Unknown";
        }
    }
    return "";
}

// Location and state of a drive by device id; false when no drive has it.
bool driveTexts(ConfigDataManager* config, uint16_t deviceId, std::string& location, std::string& state)
{
    // The marker for no device is handled before the search and still counts as success, so that
    // such an entry keeps its row, with "-:-" as its location.
    if (deviceId == kNoDevice) {
        location = "-:-";
        state.clear();
        return true;
    }
    // False tells the callers to leave the row out, unlike the marker above.
    PhysicalDevice* pd = config->searchPd(deviceId, 0xFFFF);
    if (!pd)
        return false;
    uint16_t encl = 0, slot = 0, fwState = 0;
    pd->getEnclDeviceId(&encl);
    pd->getSlotNumber(&slot);
    pd->getFwState(&fwState);
    // Enclosure 252 and slot 4 give "252:4".
    location = std::to_string(encl) + ":" + std::to_string(slot);
    bool hostDrive = false;
    state = pd->getDriveState(fwState, true, &hostDrive);
    return true;
}

// Walks the profiles of a reply, each by its own size, within what arrived
// (the facade failed a reply whose chain does not fit).
template <class Fn>
void forEachProfile(fw::Answer list, Fn fn)
{
    // The record is copied into a local structure because its place in the reply need not be
    // aligned for it. The minimum of kProfileBytes keeps that copy inside the record. The callback
    // returns true to go on and false to stop.
    fw::forEachChainedRecord(list, kProfileBytes, [&](fw::Answer record) {
        KV8_CTRL_FUNC_PROFILE p;
        std::memcpy(&p, record.bytes(), sizeof p);
        return fn(p);
    });
}

}  // namespace

// A function that fails does not end the walk: the others are still read, and the return value is
// that of the last failure, or 0. Functions that were asked for but not found, or that have no
// map, also get a row in failures. mapRows counts the rows of the two function maps, not those of
// the allowed lists.
int CtrlDataManager::getCtrlFunctionMapInfo(KeyValueFinder& options, json::Array& failures, int& mapRows)
{
    debugLog(3, "CtrlDataManager::getCtrlFunctionMapInfo Entering");
    mapRows = 0;
    const uint32_t loaded = getKvCtrlFuncInfo();
    if (loaded != 0)
        return static_cast<int>(loaded);
    int result = 0;
    const bool all = options.find(TOKEN_OBJ_FUNC_ALL) != nullptr;
    // The view reads the list that getKvCtrlFuncInfo has just loaded, so the load must come first.
    fw::ReplyArrayView list(m_ctrlFuncInfo, KV8_CTRL_FUNC_INFO_BYTES);
    auto listed = [&](uint8_t id) {
        for (size_t i = 0; i < list.count(); ++i)
            if (reinterpret_cast<const KV8_CTRL_FUNC_INFO*>(list.at(i))->functionId == id)
                return true;
        return false;
    };
    // Adds the failure row and sets the result to -1, while leaving the walk to go on.
    auto fail = [&](uint8_t id, int message) {
        json::Object row;
        formFunctionStatusObject(id, -1, "Function Map", catalogueMessage(message), row, "CLI");
        failures.pushBack(row);
        result = -1;
    };
    // Named functions are checked against the list up front, since the main loop walks the list
    // and would pass over an unknown id in silence. The search by n ends at the first missing
    // option.
    for (int n = 0; KeyValue* option = options.find(TOKEN_OBJ_FUNC, n); ++n)
        if (!listed(static_cast<uint8_t>(option->getInt())))
            fail(static_cast<uint8_t>(option->getInt()), kMsgFunctionNotFound);

    ConfigDataManager* config = ConfigDataManager::getInstance(m_controller);
    if (!config || config->updateConfig(m_controller, true, true, false, false, false) != 0)
        return -1;
    // Taken after the refresh, so that the state texts come from the configuration just read.
    ArrayList<VirtualDisk*>* vds = config->getVdList();

    json::Array ldRows, ldAllowed, pdRows, pdAllowed;
    VantorumFacade* facade = VantorumFacade::getInstance();
    for (size_t pos = 0; pos < list.count(); ++pos) {
        const uint8_t id = reinterpret_cast<const KV8_CTRL_FUNC_INFO*>(list.at(pos))->functionId;
        if (!all && !isCtrlFunctionRequested(options, id))
            continue;
        // The views further down read inside these replies, so the replies must stay held until
        // the rows of this function are built.
        fw::HeldAnswer pdMap, pdRefs, ldMap, ldRefs;
        uint32_t status = facade->getControllerFuncPDMapInfo(m_ctrlId, id, &pdMap, &pdRefs);
        if (status != 0) {
            result = static_cast<int>(status);
            continue;
        }
        status = facade->getControllerFuncLDMapInfo(m_ctrlId, id, &ldMap, &ldRefs);
        if (status != 0) {
            result = static_cast<int>(status);
            continue;
        }
        // A status of 0 without both maps still counts as a failure of this function.
        if (!pdMap || !ldMap) {
            result = -1;
            continue;
        }
        const bool enabled = isCtrlFunctionEnabled(id);
        // The sum over the four lists is compared again at the end of the pass to tell whether
        // this function added anything.
        size_t rowsBefore = ldRows.size() + ldAllowed.size() + pdRows.size() + pdAllowed.size();

        fw::ReplyArrayView ldEntries(ldMap, kMapEntryFields);
        for (size_t i = 0; i < ldEntries.count(); ++i) {
            const uint8_t* e = ldEntries.at(i);
            // The reply may hold entries of other functions: for id 1, an entry whose byte 0 is 2
            // is skipped. Hidden entries are skipped as well.
            if (e[0] != id || (e[4] & kMapEntryHidden))
                continue;
            const uint16_t ld = fw::u16(e, 8);
            json::Object row;
            formFuncLdMapObject(row, id, enabled, ld, vdStateText(vds, ld), false);
            ldRows.pushBack(row);
            ++mapRows;
        }
        if (pos == 0) {
            fw::ReplyArrayView refs(ldRefs, kRefFields);
            for (size_t i = 0; i < refs.count(); ++i) {
                const uint16_t ld = fw::u16(refs.at(i), 0);
                json::Object row;
                // The marker for no device gets "-" without a lookup; other ids get the state text
                // of their virtual drive.
                formLdMapEntryObject(row, ld, ld == kNoDevice ? std::string("-") : vdStateText(vds, ld));
                ldAllowed.pushBack(row);
            }
        }
        fw::ReplyArrayView pdEntries(pdMap, kMapEntryFields);
        for (size_t i = 0; i < pdEntries.count(); ++i) {
            const uint8_t* e = pdEntries.at(i);
            if (e[0] != id || (e[4] & kMapEntryHidden))
                continue;
            const uint16_t device = fw::u16(e, 8);
            std::string location, state;
            // A device the configuration does not know gives no row and is not counted, so mapRows
            // can be lower than the number of entries in the reply.
            if (!driveTexts(config, device, location, state))
                continue;
            json::Object row;
            formFuncPdMapObject(row, id, enabled, location, device, state, false);
            pdRows.pushBack(row);
            ++mapRows;
        }
        if (pos == 0) {
            fw::ReplyArrayView refs(pdRefs, kRefFields);
            for (size_t i = 0; i < refs.count(); ++i) {
                const uint16_t device = fw::u16(refs.at(i), 0);
                std::string location, state;
                if (!driveTexts(config, device, location, state))
                    continue;
                json::Object row;
                formPdMapEntryObject(row, location, device, state);
                pdAllowed.pushBack(row);
            }
        }
        // When all functions were asked for, one without rows is normal and passes quietly; when
        // it was named, that is a failure.
        if (!all && ldRows.size() + ldAllowed.size() + pdRows.size() + pdAllowed.size() == rowsBefore)
            fail(id, kMsgFunctionMapNotFound);
    }
    const std::string vd = vdTerm(), pd = pdTerm();
    // A list without rows adds no key to the response, so a reader of it must expect each of the
    // four keys to be absent.
    if (!ldRows.empty())
        (*m_responseObject)["Multi Function " + vd + " Information"] = ldRows;
    if (!ldAllowed.empty())
        (*m_responseObject)[vd + " allowed map Information"] = ldAllowed;
    if (!pdRows.empty())
        (*m_responseObject)["Multi Function " + pd + " Information"] = pdRows;
    if (!pdAllowed.empty())
        (*m_responseObject)[pd + " allowed map Information"] = pdAllowed;
    debugLog(3, "CtrlDataManager::getCtrlFunctionMapInfo Exiting retCode:%d mapRows:%d", result, mapRows);
    return result;
}

// Maps virtual drives or drives to one function, or removes them. If a virtual drive is given, the
// drive list is not looked at. Items that cannot be used are reported in m_detailedRows and the
// command is sent with the rest; if none is left it is not sent and the result is -1. The summary
// names the accepted items and is written before the command's status is known.
int CtrlDataManager::setCtrlFunctionMapInfo(uint8_t id, KeyValueFinder& options, std::string& summary)
{
    debugLog(3, "CtrlDataManager::setCtrlFunctionMapInfo Entering id:%d", id);
    // The number given with this option is how many drives to map; without it the count is 0 and
    // the drive branch ends with -1.
    KeyValue* dg = options.find(TOKEN_DG);
    const int drives = dg ? dg->getInt() : 0;
    const int vdCount = options.countKey(TOKEN_OBJ_VD);

    const uint32_t loaded = getKvCtrlFuncInfo();
    if (loaded != 0)
        return static_cast<int>(loaded);
    // Points into m_ctrlFuncInfo, so the list must not be reloaded before the mailbox below has
    // been filled from it.
    const KV8_CTRL_FUNC_INFO* function = nullptr;
    fw::ReplyArrayView list(m_ctrlFuncInfo, KV8_CTRL_FUNC_INFO_BYTES);
    for (size_t i = 0; i < list.count() && !function; ++i)
        if (reinterpret_cast<const KV8_CTRL_FUNC_INFO*>(list.at(i))->functionId == id)
            function = reinterpret_cast<const KV8_CTRL_FUNC_INFO*>(list.at(i));
    if (!function)
        return handleOutput(-1, "Function given is not found");

    // The configuration names the drives and virtual drives to map; the
    // change fails with the status of its refresh, said here.
    ConfigDataManager* config = ConfigDataManager::getInstance(m_controller);
    if (!config)
        return -1;
    if (const uint32_t refresh = config->updateConfig(m_controller, true, true, false, false, false))
        return reportFailedStep(static_cast<int>(refresh), catalogueMessage(kMsgConfigFailed));

    KV8_DCMD_MBOX mbox{};
    // Copies a whole mailbox word starting at the function id, so the bytes that follow the id in
    // the record go along with it.
    std::memcpy(&mbox.w[0], reinterpret_cast<const uint8_t*>(function) + offsetof(KV8_CTRL_FUNC_INFO, functionId),
                sizeof mbox.w[0]);
    // One mailbox byte separates the two directions: 1 removes the mapping, 0 adds it. The buffer
    // is built the same way for both.
    mbox.b[4] = options.find(TOKEN_DELETE) ? 1 : 0;
    auto reject = [&](int code, const std::string& prop, const std::string& message, const std::string& type,
                      const std::string& location, uint16_t vd) {
        json::Object row;
        formFuncMapSetStatusObject(code, prop, message, row, type, location, vd);
        m_detailedRows->pushBack(row);
    };
    // Must be called before accepted is raised: a count of 0 writes the heading, later ones a
    // comma, as in "Drives - 252:1, 252:2".
    auto note = [&](const std::string& first, const std::string& what, int accepted) {
        summary += (accepted == 0 ? first : std::string(", ")) + what;
    };

    if (vdCount > 0) {
        const std::string prop = vdTerm() + " Map";
        // An 8-byte header is followed by 4 bytes per virtual drive, with room for as many as were
        // asked for: three need 20 bytes. Rejected ones leave unused zeros at the end.
        std::vector<uint8_t> buffer(8 + 4 * static_cast<size_t>(vdCount), 0);
        fw::HeldAnswer bitmapHeld;
        const int bitmapStatus = VolumeDataManager::getInstance(m_controller)
                                     ? VolumeDataManager::getInstance(m_controller)->getLDIDBitmap(&bitmapHeld)
                                     : -1;
        if (bitmapStatus != 0)
            return bitmapStatus;
        // Shows which target ids exist, so a wrong number is rejected before its information is
        // read.
        const fw::BitmapView bitmap(bitmapHeld);
        int accepted = 0;
        std::string text;
        for (int n = 0; n < vdCount; ++n) {
            const long long number = options.find(TOKEN_OBJ_VD, n)->getLongLong();
            // The sign is tested first, because a negative number would turn into a huge index
            // once converted to size_t.
            const bool valid = number >= 0 && bitmap.test(static_cast<size_t>(number));
            const uint16_t vd = static_cast<uint16_t>(number);
            if (!valid) {
                reject(-1, prop, catalogueMessage(kMsgInvalidVd), "CLI", "", vd);
                continue;
            }
            LdInfoRead read;
            const uint32_t status = read.read(m_ctrlId, vd);
            if (status != 0 || read.props.size() < FirmwareVdData::kPropsBytes) {
                std::string message, type;
                getfwerrordescription(static_cast<int>(status), message, type);
                json::Object row;
                fillPropResultRow(static_cast<int>(status), prop, message, row, type);
                m_detailedRows->pushBack(row);
                continue;
            }
            // The reference is four bytes of the properties, from offset 8. The place follows
            // accepted, not n, so rejections leave no gap: for 0, 7 and 2 with 7 invalid, the
            // reference of 2 lands at offset 12.
            std::memcpy(buffer.data() + 8 + 4 * accepted, read.props.bytes() + 8, 4);
            note(vdTerm() + "s - ", std::to_string(number), accepted);
            ++accepted;
        }
        if (accepted == 0)
            return -1;
        // The header takes the accepted count at offsets 2 and 4 and the entry size at 6; the
        // first two bytes stay 0. It is filled last because the count is not known earlier.
        fw::put16(buffer.data(), 2, static_cast<uint16_t>(accepted));
        fw::put16(buffer.data(), 4, static_cast<uint16_t>(accepted));
        fw::put16(buffer.data(), 6, 4);
        const uint32_t status = VantorumFacade::getInstance()->setControllerFuncLDMap(m_ctrlId, buffer.data(), mbox);
        debugLog(3, "CtrlDataManager::setCtrlFunctionMapInfo Exiting retCode:%d", static_cast<int>(status));
        return static_cast<int>(status);
    }

    // The drive list: the n-th enclosure and slot name the n-th drive.
    const std::string prop = pdTerm() + " Map";
    int count = drives;
    // The count becomes the lowest of the drives asked for, the slots and the enclosures, so that
    // both lookups by n in the loop find an option. Asking for 4 with 3 slots and 3 enclosures
    // maps 3.
    if (count > options.countKey(TOKEN_OBJ_PD))
        count = options.countKey(TOKEN_OBJ_PD);
    if (count > options.countKey(TOKEN_OBJ_ENCLOSURE))
        count = options.countKey(TOKEN_OBJ_ENCLOSURE);
    // A negative number would become a huge buffer size when converted to size_t.
    if (count < 0)
        count = 0;
    std::vector<uint8_t> buffer(8 + KV8_PD_AU_REF_SIZE * static_cast<size_t>(count), 0);
    int accepted = 0;
    DriveSlots places(m_controller);
    for (int n = 0; n < count; ++n) {
        const uint16_t encl = static_cast<uint16_t>(options.find(TOKEN_OBJ_ENCLOSURE, n)->getInt());
        const uint16_t slot = static_cast<uint16_t>(options.find(TOKEN_OBJ_PD, n)->getInt());
        const std::string location = std::to_string(encl) + ":" + std::to_string(slot);
        const SlotDrive found = places.at(encl, slot);
        if (found.unread) {
            // A drive the list names may be there and could not be read:
            // it is not mapped.
            reject(found.unread->read, prop, DriveSlots::unreadText(*found.unread, "this slot"), found.unread->type,
                   location, 0);
            continue;
        }
        PhysicalDevice* pd = found.drive;
        // The slot was not reported as unread, yet no drive was found in it, so there is no device
        // id to send.
        if (!pd) {
            reject(-1, prop, catalogueMessage(kMsgPdAccessFailed), "CLI", location, 0);
            continue;
        }
        uint16_t deviceId = 0, seqNum = 0;
        // A drive whose information could not be read has no sequence
        // number to send: it fails with that read's status.
        int read = pd->getDeviceId(&deviceId);
        // Read only when the device id was read, so that read keeps the status of the first step
        // that failed.
        if (read == 0)
            read = pd->getSequenceNumber(&seqNum);
        if (read != 0) {
            std::string message, type;
            getfwerrordescription(read, message, type);
            reject(read, prop, message, type, location, 0);
            continue;
        }
        // Placed by accepted like the virtual drives, so the references stay packed: the device id
        // comes first and the sequence number two bytes later.
        uint8_t* e = buffer.data() + 8 + KV8_PD_AU_REF_SIZE * accepted;
        fw::put16(e, 0, deviceId);
        fw::put16(e, 2, seqNum);
        note("Drives - ", location, accepted);
        ++accepted;
    }
    if (accepted == 0)
        return -1;
    // Same header as for virtual drives, but with the size of a drive reference as the entry size.
    fw::put16(buffer.data(), 2, static_cast<uint16_t>(accepted));
    fw::put16(buffer.data(), 4, static_cast<uint16_t>(accepted));
    fw::put16(buffer.data(), 6, KV8_PD_AU_REF_SIZE);
    const uint32_t status = VantorumFacade::getInstance()->setControllerFuncPDMap(m_ctrlId, buffer.data(), mbox);
    debugLog(3, "CtrlDataManager::setCtrlFunctionMapInfo Exiting retCode:%d", static_cast<int>(status));
    return static_cast<int>(status);
}

// Adds one row per profile, or two when the profile describes a second function type. The response
// is written after the walk, so a failed read leaves it unchanged.
uint32_t CtrlDataManager::getCtrlFunctionProfileInfo()
{
    debugLog(3, "CtrlDataManager::getCtrlFunctionProfileInfo Entering");
    fw::HeldAnswer list;
    const uint32_t status = VantorumFacade::getInstance()->getControllerFuncProfileInfo(m_ctrlId, &list);
    if (status != 0)
        return status;
    json::Array rows;
    forEachProfile(list, [&](const KV8_CTRL_FUNC_PROFILE& p) {
        // Flags of 0x05 mean a profile that is selectable and the current one; 0x08 marks the one
        // that was requested.
        const bool selectable = p.flags & 0x01, withForce = p.flags & 0x02, current = p.flags & 0x04,
                   requested = p.flags & 0x08;
        json::Object row;
        formFunctionProfileObject(p.profileId, current, requested, selectable, withForce, p.dmhi, p.functionType,
                                  p.minFunctions, p.maxFunctions, p.maxQueues, p.startFunctionId, row);
        rows.pushBack(row);
        // A second type of 0 means there is none. Otherwise its row repeats the profile's id and
        // flags and takes the limits, queues and start function from the second set of fields.
        if (p.functionType2 != 0) {
            json::Object second;
            formFunctionProfileObject(p.profileId, current, requested, selectable, withForce, p.dmhi,
                                      p.functionType2, p.minFunctions2, p.maxFunctions2, p.maxQueues2,
                                      p.startFunctionId2, second);
            rows.pushBack(second);
        }
        return true;
    });
    // A good status with no profile in the reply is reported as missing support, not as an empty
    // list.
    if (rows.empty())
        return kNoProfileSupport;
    (*m_responseObject)["Function Profile Information"] = rows;
    return 0;
}

// Reads the profiles afresh and sends the change if the wanted one is among them; a failed read
// returns its own status. Whether the profile is selectable is not checked here, so that is left
// to the command.
uint32_t CtrlDataManager::setCtrlFunctionProfileInfo(KeyValueFinder& options)
{
    KeyValue* option = options.find(TOKEN_PROFILE);
    // Without the option the value is -1, which matches no profile and ends as kProfileNotFound.
    const long long wanted = option ? option->getLongLong() : -1;
    const bool force = options.find(TOKEN_FORCE) != nullptr;
    debugLog(3, "CtrlDataManager::setCtrlFunctionProfileInfo Entering profile:%lld force:%d", wanted, force);
    fw::HeldAnswer list;
    const uint32_t status = VantorumFacade::getInstance()->getControllerFuncProfileInfo(m_ctrlId, &list);
    if (status != 0)
        return status;
    bool found = false;
    forEachProfile(list, [&](const KV8_CTRL_FUNC_PROFILE& p) {
        // The range test protects the narrowing to one byte in the call below, where 257 would
        // turn into 1. Since found is set anew for each record, the walk has to stop at a match or
        // the next record would clear it.
        found = wanted >= 0 && wanted <= 255 && p.profileId == wanted;
        return !found;
    });
    if (!found)
        return kProfileNotFound;
    return VantorumFacade::getInstance()->setControllerFuncProfileInfo(m_ctrlId, static_cast<uint8_t>(wanted),
                                                                      force ? 1 : 0);
}
