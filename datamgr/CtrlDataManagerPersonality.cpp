// Controller personality: the list the firmware offers (read once per run),
// the current, requested and named personalities, the personality section
// and the change request.
#include "datamgr/CtrlDataManager.h"

#include <cstring>

#include "datamgr/sections/FeatureRows.h"
#include "facade/VantorumFacade.h"
#include "output/DebugLog.h"

namespace {

// Reported by findMarked as the id when no entry carries the wanted flag. getCtrlPersonalityInfo
// tests for it to decide whether a requested personality exists.
constexpr uint8_t kNoPersonality = 255;
constexpr uint8_t kRaidPersonality = 2;
constexpr size_t kNameBytes = sizeof(KV8_PERSONALITY_INFO::personalityName);
constexpr size_t kFlagsAt = offsetof(KV8_PERSONALITY_INFO, flags);
constexpr size_t kIdAt = offsetof(KV8_PERSONALITY_INFO, personalityId);
constexpr size_t kNameAt = offsetof(KV8_PERSONALITY_INFO, personalityName);
// An entry must hold every field read from it.
constexpr size_t kEntryNeeds = kNameAt + kNameBytes;

// Bits of an entry's flags byte, tested one at a time because several can be set together: 0x05 is
// the current personality that can also be changed to without force.
enum : uint8_t {
    kMutable = 0x01,
    kMutableWithForce = 0x02,
    kCurrent = 0x04,
    kRequested = 0x08,
};

// The entries of the held list, as far as they arrived.
class PersonalityList {
public:
    // kEntryNeeds runs to the end of the name, the furthest field the accessors below read, so
    // they need no bounds checks of their own. An accessor for a later field would need a larger
    // kEntryNeeds.
    explicit PersonalityList(const fw::HeldAnswer& list) : view_(list, kEntryNeeds) {}

    // Counts the entries that can be read, so every index below it is valid for entry().
    size_t count() const { return view_.count(); }
    const uint8_t* entry(size_t i) const { return view_.at(i); }

    static uint8_t flags(const uint8_t* e) { return e[kFlagsAt]; }
    static uint8_t id(const uint8_t* e) { return e[kIdAt]; }
    static const uint8_t* name(const uint8_t* e) { return e + kNameAt; }

private:
    fw::ReplyArrayView view_;
};

}  // namespace

uint32_t CtrlDataManager::getPersonality()
{
    debugLog(3, "CtrlDataManager::getPersonality Entering");
    uint32_t status = getKvCtrlInfo(false);
    if (status != 0)
        return status;
    // A list already held answers every later call without asking the firmware again. Every getter
    // below calls this method first and then reads m_personalityInfo directly.
    if (m_personalityInfo)
        return 0;
    status = VantorumFacade::getInstance()->getControllerPersonality(m_ctrlId, &m_personalityInfo);
    debugLog(3, "CtrlDataManager::getPersonality Exiting retCode:%d", static_cast<int>(status));
    return status;
}

namespace {

// The first entry whose flags have the bit: its id, its name appended
// (printable characters only); id 255 and "Unknown" without one.
void findMarked(const fw::HeldAnswer& list, uint8_t bit, uint8_t* id, std::string* name)
{
    const PersonalityList entries(list);
    for (size_t i = 0; i < entries.count(); ++i) {
        const uint8_t* e = entries.entry(i);
        // The search ends at the first entry with the bit, so a second entry marked the same way
        // is ignored.
        if (PersonalityList::flags(e) & bit) {
            *id = PersonalityList::id(e);
            // The name is added to whatever the string holds, while the fallback below replaces
            // it; callers should pass an empty string.
            ResultReporter::handleUT8CharArray(PersonalityList::name(e), kNameBytes, *name, ResultReporter::CHARS_PRINTABLE);
            return;
        }
    }
    *id = kNoPersonality;
    *name = "Unknown";
}

}  // namespace

uint32_t CtrlDataManager::getCurrentPersonality(uint8_t* id, std::string* name)
{
    const uint32_t status = getPersonality();
    if (status != 0)
        return status;
    // Finding no marked entry is not an error: the status is still 0, and the caller has to
    // recognise id 255.
    findMarked(m_personalityInfo, kCurrent, id, name);
    return 0;
}

uint32_t CtrlDataManager::getRequestedPersonality(uint8_t* id, std::string* name)
{
    const uint32_t status = getPersonality();
    if (status != 0)
        return status;
    findMarked(m_personalityInfo, kRequested, id, name);
    return 0;
}

uint32_t CtrlDataManager::getPersonalityName(uint16_t id, std::string* name)
{
    const uint32_t status = getPersonality();
    if (status != 0)
        return status;
    const PersonalityList entries(m_personalityInfo);
    for (size_t i = 0; i < entries.count(); ++i) {
        const uint8_t* e = entries.entry(i);
        // The entry's id is one byte and is widened for the comparison, so an id above 255, such
        // as 300, matches nothing and gives "Unknown" rather than the entry with id 44.
        if (PersonalityList::id(e) == id) {
            // A name may fill its array without a terminating zero, so the length is capped at
            // kNameBytes. Unlike findMarked, this replaces the string and does not filter
            // unprintable characters.
            const char* text = reinterpret_cast<const char*>(PersonalityList::name(e));
            *name = std::string(text, strnlen(text, kNameBytes));
            return 0;
        }
    }
    *name = "Unknown";
    return 0;
}

uint32_t CtrlDataManager::isPersonalityChangeSupportedWithoutForce(uint8_t id, bool& withForce, bool& withoutForce,
                                                                   std::string* name)
{
    const uint32_t status = getPersonality();
    if (status != 0)
        return status;
    const PersonalityList entries(m_personalityInfo);
    for (size_t i = 0; i < entries.count(); ++i) {
        const uint8_t* e = entries.entry(i);
        if (PersonalityList::id(e) != id)
            continue;
        // The two answers are only ever raised to true here. The caller must set both to false
        // first, and an id missing from the list leaves them and the name as they were, with
        // status 0.
        if (PersonalityList::flags(e) & kMutableWithForce)
            withForce = true;
        if (PersonalityList::flags(e) & kMutable)
            withoutForce = true;
        ResultReporter::handleUT8CharArray(PersonalityList::name(e), kNameBytes, *name, CHARS_PRINTABLE);
    }
    return 0;
}

uint32_t CtrlDataManager::isRAIDPersonalitySupported(bool& supported)
{
    const uint32_t status = getPersonality();
    if (status != 0)
        return status;
    const PersonalityList entries(m_personalityInfo);
    // supported is written only when the RAID id is found, so the caller must start it at false.
    // Being in the list is enough; the entry's flags are not looked at.
    for (size_t i = 0; i < entries.count(); ++i)
        if (PersonalityList::id(entries.entry(i)) == kRaidPersonality) {
            supported = true;
            break;
        }
    return 0;
}

uint32_t CtrlDataManager::getCtrlPersonalityInfo()
{
    debugLog(3, "CtrlDataManager::getCtrlPersonalityInfo Entering");
    // Both reads come before anything is added to the response, so a failure leaves
    // m_responseObject without a personality section.
    uint32_t status = getKvCtrlInfo(false);
    if (status == 0)
        status = getPersonality();
    if (status != 0)
        return status;

    json::Array personality;
    json::Object row;
    uint8_t currentId = kNoPersonality;
    std::string current;
    // The return value can be ignored because getPersonality has just succeeded and the list is
    // held; the same goes for the requested personality below.
    getCurrentPersonality(&currentId, &current);
    fillPropResultRow(0, "Controller Personality", current, row, std::string());
    personality.pushBack(row);

    uint8_t requestedId = kNoPersonality;
    std::string requested;
    getRequestedPersonality(&requestedId, &requested);
    // The requested row appears only when an entry is marked as requested. The current row above
    // is always written, with "Unknown" when no entry is marked.
    if (requestedId != kNoPersonality) {
        row.clear();
        fillPropResultRow(0, "Requested Personality", requested, row, std::string());
        personality.pushBack(row);
    }
    if (!personality.empty())
        (*m_responseObject)["Personality Information"] = personality;

    json::Array available;
    const PersonalityList entries(m_personalityInfo);
    for (size_t i = 0; i < entries.count(); ++i) {
        const uint8_t* e = entries.entry(i);
        const uint8_t flags = PersonalityList::flags(e);
        // Declared inside the loop so that each name starts empty, because handleUT8CharArray
        // appends. The shared row is cleared for the same reason: no property may carry over from
        // the previous entry.
        std::string name;
        ResultReporter::handleUT8CharArray(PersonalityList::name(e), kNameBytes, name, CHARS_PRINTABLE);
        row.clear();
        featurerows::formPersonalityObject(PersonalityList::id(e), name, flags & kCurrent, flags & kRequested,
                                           flags & kMutable, flags & kMutableWithForce, row);
        available.pushBack(row);
    }
    if (!available.empty())
        (*m_responseObject)["Available Personality Information"] = available;
    debugLog(3, "CtrlDataManager::getCtrlPersonalityInfo Exiting retCode:0");
    return 0;
}

uint32_t CtrlDataManager::setPersonality(uint16_t id, uint8_t force)
{
    debugLog(3, "CtrlDataManager::setPersonality Entering");
    const uint32_t status = getKvCtrlInfo(false);
    if (status != 0)
        return status;
    KV8_DCMD_MBOX change;
    // Bytes of the mailbox that are not assigned below go to the firmware as zero.
    std::memset(&change, 0, sizeof change);
    // The controller reference comes from the static controller information, which is why
    // getKvCtrlInfo must have succeeded first.
    change.w[0] = static_cast<uint32_t>(kv8Value(m_kvStaticCtrlInfo_, kv8si::ctrlRef));
    change.s[2] = id;
    // force is passed through unchecked against the list; isPersonalityChangeSupportedWithoutForce
    // is where a caller learns whether a personality needs it.
    change.b[6] = force;
    const uint32_t result = VantorumFacade::getInstance()->setControllerPersonality(m_ctrlId, change);
    debugLog(3, "CtrlDataManager::setPersonality Exiting retCode:%d", static_cast<int>(result));
    return result;
}
