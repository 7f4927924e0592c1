// The enclosure inventory: five firmware arrays read once per controller and
// run, the enclosure records built from them, multipath groups and the rule
// that only a group's primary member is shown.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#include "datamgr/DriveDataManager.h"
#include "facade/VantorumFacade.h"
#include "model/ReplyArray.h"
#include "output/DebugLog.h"

namespace {

// The record each list's elements hold (the facade fails a read whose list
// does not fit them): a partner list and a receptacle map entry are as long
// as the ids they carry, each with its head.
constexpr size_t kEnclEntryBytes = sizeof(KV8_ENCL_INFO);
// The ids start right after this head, two bytes each, so an element shorter than the head cannot
// be measured by partnerIds.
constexpr size_t kPartnerEntryBytes = offsetof(KV8_ENCL_PARTNERS, ids);
constexpr size_t kReceptacleEntryBytes = offsetof(KV8_ENCL_RECEPTACLES, indexes);
constexpr size_t kOemEntryBytes = sizeof(KV8_ENCL_OEM_INFO);

constexpr uint8_t kTypeVirtualSes = 1;

// The ids of one partner-list entry, bounded by its element.
void partnerIds(const uint8_t* entry, uint16_t elementSize, std::vector<uint16_t>& ids)
{
    // Cleared first, because callers reuse one vector for entry after entry.
    ids.clear();
    // Two bytes per id: an element with room for 4 ids yields at most 4, even when its count byte
    // says 9. The subtraction is unsigned, so it relies on the element being at least as long as
    // the head.
    size_t room = (elementSize - kPartnerEntryBytes) / 2;
    size_t n = std::min<size_t>(entry[0], room);
    for (size_t j = 0; j < n; ++j)
        ids.push_back(fw::u16(entry, 6 + 2 * j));
}

// The receptacle indexes of one receptacle-map entry, bounded by its element.
size_t receptacleCount(const uint8_t* entry, uint16_t elementSize)
{
    // Byte 6 is the entry's own count and the one-byte indexes follow it. The smaller of that
    // count and the room left in the element is used, so walks starting at byte 7 stay inside the
    // entry.
    return std::min<size_t>(entry[6], elementSize - kReceptacleEntryBytes);
}

}  // namespace

// Loads the five arrays on first use and answers 0 from them afterwards, so the other methods can
// call it freely. Returns -1 without a facade, otherwise the facade's status.
int DriveDataManager::GetEnclosureInfo()
{
    if (m_enclList && m_enclSlotMap && m_enclPartnerList && m_enclReceptacleMap && m_enclOEMInfoArray)
        return 0;
    debugLog(3, "DriveDataManager::GetEnclosureInfo Entering");
    // If even one array is absent the whole set is read again, so whatever is still held from an
    // earlier attempt is released first.
    freeInventory();
    VantorumFacade* facade = VantorumFacade::getInstance();
    if (!facade)
        return -1;
    KV8_DCMD_MBOX mbox;
    std::memset(&mbox, 0, sizeof mbox);
    mbox.s[0] = 0xFFFF;
    uint32_t status = facade->getEnclInfo(m_ctrlId, &m_enclList, &m_enclSlotMap, &m_enclPartnerList,
                                          &m_enclReceptacleMap, mbox, &m_enclOEMInfoArray);
    // A failed read may have filled some of the arrays. Dropping them all keeps the set complete
    // or empty, and makes the next call try again.
    if (status != 0)
        freeInventory();
    debugLog(3, "DriveDataManager::GetEnclosureInfo Exiting retCode:%d", static_cast<int>(status));
    return static_cast<int>(status);
}

// Appends one heap-allocated record per enclosure; the caller must delete them, as
// readBasicEnclInfo does. A null list still loads the inventory and returns its status.
int DriveDataManager::getAllEnclosureList(ArrayList<EnclosureRecord*>* list)
{
    int status = GetEnclosureInfo();
    if (status != 0 || !list)
        return status;
    const fw::ReplyArrayView encls(m_enclList, kEnclEntryBytes);
    for (size_t i = 0; i < encls.count(); ++i) {
        const uint8_t* e = encls.at(i);
        uint16_t sesId = fw::u16(e, 18);
        // A virtual enclosure without an SES id gets no record. getEnclosureCount applies the same
        // test, so the two must change together.
        if (e[20] == kTypeVirtualSes && sesId == 0xFFFF)
            continue;
        EnclosureRecord* r = new EnclosureRecord;
        r->enclPersistentId = fw::u16(e, 16);
        r->sesPersistentId = sesId;
        r->numSlots = fw::u16(e, 24);
        r->numPowerSupplies = e[26];
        r->numFans = e[27];
        r->numTempSensors = e[28];
        r->numAlarms = e[29];
        r->numSims = e[30];
        r->fault = e[23];
        r->type = e[20];
        r->position = e[31];
        r->subtype = e[21];
        r->numDrives = static_cast<uint16_t>(getEnclNumDrives(r->enclPersistentId));
        r->attribute = e[32];
        r->state = e[33];
        list->add(r);
    }
    return 0;
}

// A group counts as multipath only with at least two ids; an entry holding just the enclosure
// itself does not. A failed inventory load also reads as false.
bool DriveDataManager::isEnclosureInMultipath(uint16_t enclId)
{
    if (GetEnclosureInfo() != 0)
        return false;
    const fw::ReplyArrayView partners(m_enclPartnerList, kPartnerEntryBytes);
    std::vector<uint16_t> ids;
    for (size_t i = 0; i < partners.count(); ++i) {
        partnerIds(partners.at(i), partners.elementSize(), ids);
        if (ids.size() > 1 && std::find(ids.begin(), ids.end(), enclId) != ids.end())
            return true;
    }
    return false;
}

// Reads the partner list as it stands and does not load it, so GetEnclosureInfo must have
// succeeded before. Returns 0 whether or not a group is found and leaves both outputs untouched
// when none is, so callers preset them. The returned array belongs to the caller, who frees it
// with delete[].
int DriveDataManager::getEnclPartnerPersistentIds(uint16_t enclId, uint8_t* count, uint16_t** ids)
{
    const fw::ReplyArrayView partners(m_enclPartnerList, kPartnerEntryBytes);
    std::vector<uint16_t> group;
    for (size_t i = 0; i < partners.count(); ++i) {
        partnerIds(partners.at(i), partners.elementSize(), group);
        if (group.size() <= 1 || std::find(group.begin(), group.end(), enclId) == group.end())
            continue;
        std::vector<uint16_t> others;
        for (uint16_t id : group)
            if (id != enclId)
                others.push_back(id);
        // A group that merely repeats enclId leaves no others; the caller then gets a valid array
        // with a count of 0. The count fits its byte because an entry's own count is a single
        // byte.
        uint16_t* out = new uint16_t[others.empty() ? 1 : others.size()];
        std::copy(others.begin(), others.end(), out);
        *ids = out;
        *count = static_cast<uint8_t>(others.size());
        return 0;
    }
    return 0;
}

// The pointer handed back leads into the cached receptacle map: it must not be freed and is valid
// only until freeInventory runs. The first entry for the enclosure wins. Without one the result is
// still 0 and the outputs keep their values, so callers test the pointer.
int DriveDataManager::getEnclReceptacleIndex(uint16_t enclId, uint8_t* count, const uint8_t** indexes)
{
    int status = GetEnclosureInfo();
    if (status != 0)
        return status;
    const fw::ReplyArrayView map(m_enclReceptacleMap, kReceptacleEntryBytes);
    for (size_t i = 0; i < map.count(); ++i) {
        const uint8_t* e = map.at(i);
        if (fw::u16(e, 0) == enclId) {
            *count = static_cast<uint8_t>(receptacleCount(e, map.elementSize()));
            *indexes = e + 7;
            return 0;
        }
    }
    return 0;
}

// Appends ids in map order, which selectPrimary depends on to choose its candidate. Enclosures
// outside a multipath group are skipped, and an entry naming the receptacle twice adds its id
// twice.
int DriveDataManager::getEnclPidBasedOnReceptacleIndex(uint8_t receptacleIndex, ArrayList<unsigned short>* ids)
{
    int status = GetEnclosureInfo();
    if (status != 0)
        return status;
    const fw::ReplyArrayView map(m_enclReceptacleMap, kReceptacleEntryBytes);
    for (size_t i = 0; i < map.count(); ++i) {
        const uint8_t* e = map.at(i);
        uint16_t id = fw::u16(e, 0);
        if (!isEnclosureInMultipath(id))
            continue;
        size_t n = receptacleCount(e, map.elementSize());
        for (size_t j = 0; j < n; ++j)
            if (e[7 + j] == receptacleIndex)
                ids->add(id);
    }
    return 0;
}

// Orders a group's members so that the first one in result is the primary. Example: 10 sits on
// receptacle 1 and 11 on receptacle 0; the sorted walk visits 0 and then 1, giving 11, 10, so 11
// is primary. Callers check isEnclosureInMultipath first: otherwise the receptacle lookup would
// skip enclId and the candidate would stay 0.
void DriveDataManager::selectPrimary(uint16_t enclId, ArrayList<unsigned short>& result)
{
    std::vector<uint16_t> members{enclId};
    uint8_t partnerCount = 0;
    uint16_t* partners = nullptr;
    getEnclPartnerPersistentIds(enclId, &partnerCount, &partners);
    for (uint8_t i = 0; partners && i < partnerCount; ++i)
        members.push_back(partners[i]);
    delete[] partners;

    std::vector<uint8_t> receptacles;
    for (uint16_t id : members) {
        uint8_t n = 0;
        const uint8_t* indexes = nullptr;
        if (getEnclReceptacleIndex(id, &n, &indexes) == 0 && indexes)
            receptacles.insert(receptacles.end(), indexes, indexes + n);
    }
    // Ascending order makes the outcome independent of which member was asked about: 10 and 11 in
    // the same group both arrive at the same primary.
    std::sort(receptacles.begin(), receptacles.end());
    for (uint8_t r : receptacles) {
        ArrayList<unsigned short> onReceptacle(4);
        getEnclPidBasedOnReceptacleIndex(r, &onReceptacle);
        uint16_t candidate = 0;
        for (unsigned short i = 0; i < onReceptacle.getCount(); ++i)
            if (std::find(members.begin(), members.end(), onReceptacle.get(i)) != members.end()) {
                candidate = onReceptacle.get(i);
                break;
            }
        // Members sharing a receptacle, or one member on several, lead to the same candidate
        // again. It is kept once, at its first position.
        bool seen = false;
        for (unsigned short i = 0; i < result.getCount() && !seen; ++i)
            seen = result.get(i) == candidate;
        if (!seen)
            result.add(candidate);
    }
    // A group that no receptacle names still needs exactly one shown member:
    // its partner-list order decides.
    if (result.getCount() == 0) {
        const fw::ReplyArrayView list(m_enclPartnerList, kPartnerEntryBytes);
        std::vector<uint16_t> group;
        for (size_t i = 0; i < list.count(); ++i) {
            partnerIds(list.at(i), list.elementSize(), group);
            if (group.size() > 1 && std::find(group.begin(), group.end(), enclId) != group.end()) {
                // The whole group is added, enclId included, so each member sees the same first
                // id. With the entry 12, 13, enclosure 12 is shown and 13 hidden.
                for (uint16_t id : group)
                    result.add(id);
                break;
            }
        }
    }
}

// Writes the output only for a multipath enclosure; for any other it returns 0 and leaves the
// caller's value alone.
int DriveDataManager::getEnclPrimDevID(uint16_t enclId, uint16_t* primEnclId)
{
    if (!isEnclosureInMultipath(enclId))
        return 0;
    ArrayList<unsigned short> result(4);
    selectPrimary(enclId, result);
    if (result.getCount() > 0)
        *primEnclId = result.get(0);
    return 0;
}

// Only ever clears the flag and never sets it, so the caller starts with true. For an enclosure
// outside multipath, both outputs stay as passed in. With the result 11, 10, enclosure 11 gets the
// text "10" and stays shown, while 10 gets "11" and is hidden.
int DriveDataManager::checkEnclPartnerPersistentIdTable(uint16_t enclId, bool* isDisplayable, std::string* partnerText)
{
    if (!isDisplayable)
        return -1;
    if (!isEnclosureInMultipath(enclId))
        return 0;
    ArrayList<unsigned short> result(4);
    selectPrimary(enclId, result);
    std::string text;
    for (unsigned short i = 0; i < result.getCount(); ++i) {
        if (result.get(i) == enclId)
            continue;
        if (!text.empty())
            text += ", ";
        text += std::to_string(result.get(i));
    }
    if (partnerText)
        *partnerText = text.empty() ? "-" : text;
    if (result.getCount() > 0 && result.get(0) != enclId)
        *isDisplayable = false;
    return 0;
}

int DriveDataManager::getEnclosureCount(uint16_t* count)
{
    int status = GetEnclosureInfo();
    if (status != 0)
        return status;
    bool hiddenVirtual = false;
    const fw::ReplyArrayView encls(m_enclList, kEnclEntryBytes);
    for (size_t i = 0; i < encls.count(); ++i)
        if (encls.at(i)[20] == kTypeVirtualSes && fw::u16(encls.at(i), 18) == 0xFFFF)
            hiddenVirtual = true;
    // Each partner-list entry counts once however many ids it carries, so a multipath pair in one
    // entry is one enclosure.
    size_t physical = fw::ReplyArrayView(m_enclPartnerList, kPartnerEntryBytes).count();
    // The test for zero keeps the unsigned count from wrapping. Three entries and a hidden virtual
    // enclosure give 2.
    if (hiddenVirtual && physical > 0)
        --physical;
    *count = static_cast<uint16_t>(physical);
    return 0;
}

// Returns -1 both when the enclosure has no OEM entry and when its entry does not flag a box
// number; boxNumber is written only on 0.
int DriveDataManager::getEnclBoxNumber(uint16_t enclId, int* boxNumber)
{
    int status = GetEnclosureInfo();
    if (status != 0)
        return status;
    const fw::ReplyArrayView oem(m_enclOEMInfoArray, kOemEntryBytes);
    for (size_t i = 0; i < oem.count(); ++i) {
        const uint8_t* e = oem.at(i);
        if (fw::u16(e, 12) != enclId)
            continue;
        // The box number is read only when this bit of the entry's flags is set.
        if (!(e[8] & 0x02))
            return -1;
        *boxNumber = fw::u16(e, 78);
        return 0;
    }
    return -1;
}
