// The basics sections (identity, manufacturing data, clocks) and the
// patrol-read schedule rows of the controller data manager.
#include "datamgr/CtrlDataManager.h"

#include <algorithm>
#include <cstring>

#include "output/DebugLog.h"
#include "output/ResultReporter.h"
#include "datamgr/sections/CtrlSections.h"
#include "facade/VantorumFacade.h"
#include "facade/VantorumFacadeKV.h"

namespace {

constexpr uint8_t kActionReadCurrent = 2;
constexpr uint8_t kPageTypeIoUnit = 0;
constexpr uint8_t kPageTypeManufacturing = 1;
// Both time readers compare against this value: anything above it is taken as milliseconds since
// 1970 and shown as a date, anything up to and including it as milliseconds since boot.
// 946080000000 is therefore the first value shown as a date.
constexpr uint64_t kWallClockThresholdMs = 946079999999ull;  // one ms before 1999-12-25 00:00:00 UTC
// Size of each schedule record that loadScheduleProperties allocates and adopt copies. The next
// start time is read from bytes 16 to 23, so the size must not drop below 24.
constexpr size_t kPrRecordBytes = 40;
constexpr size_t kEmptyMapBytes = 8;

// Manufacturing page 0 fields.
struct TextField {
    // Key of the row in the output object.
    const char* row;
    // Byte position in the page, counted from its start, header included.
    size_t offset;
    // Largest number of bytes the field may take; textOrUnavailable cuts it further when the page
    // ends earlier.
    size_t width;
};
// The ranges do not overlap: Board Name takes bytes 48 to 79, Board Assembly 80 to 111, Board
// Tracer Number 112 to 143. The gap before Board Revision at 168 holds the two dates that
// getBasics reads at 160 and 164.
const TextField kMfgPage0Texts[] = {
    {"Product Name", 192, 256}, {"Board Name", 48, 32},   {"Board Assembly", 80, 32}, {"Board Tracer Number", 112, 32},
    {"Board Revision", 168, 8}, {"Chip Name", 16, 32},    {"Chip Revision", 8, 8},
};

// Indexed by the OEM id minus one. getBasics checks for ids 1 to 10 before it indexes, so a change
// in the number of names needs the same change there.
const char* const kOemNames[] = {"Quorvane", "Brennick", "Ostavar", "Pellumor", "Galvenor",
                                 "Ruvik",    "Amberlo",  "Corvesta", "Tamsord", "Wexhollow"};

// Reads one text field and never looks past the page. A field that starts beyond the end and a
// field with no text both give "Unavailable".
std::string textOrUnavailable(const uint8_t* page, size_t pageBytes, const TextField& f)
{
    // Has to come before the subtraction below, which is unsigned and would wrap to a huge width
    // for a field beyond the page.
    if (f.offset >= pageBytes)
        return "Unavailable";
    // A short page shortens the field: with 200 bytes, Product Name at 192 is read as 8 bytes
    // instead of 256.
    const std::string text = ctrlsections::boundedText(page + f.offset, std::min(f.width, pageBytes - f.offset));
    return text.empty() ? std::string("Unavailable") : text;
}

// Decodes a four-byte date: day, month, then the year with its low byte first. Bytes 05 0C E8 07
// give year 0x07E8 = 2024 and the text "2024/12/05". The numbers are printed as stored, without a
// calendar check.
std::string dateText(const uint8_t* page, size_t pageBytes, size_t offset)
{
    if (offset + 4 > pageBytes)
        return "Unknown";
    const unsigned day = page[offset], month = page[offset + 1];
    const unsigned year = page[offset + 2] | (page[offset + 3] << 8);
    return ctrlsections::format("%04u/%02u/%02u", year, month, day);
}

std::string localTimeText(time_t t)
{
    // The result can be null for a time that cannot be converted, so it is tested before its
    // fields are used. tm_year counts from 1900 and tm_mon from 0, hence the additions below.
    const struct tm* tm = CtrlDataManager::getLocalTime(&t);
    if (!tm)
        return "Unknown";
    return ctrlsections::format("%04d/%02d/%02d %02d:%02d:%02d", tm->tm_year + 1900, tm->tm_mon + 1, tm->tm_mday,
                                tm->tm_hour, tm->tm_min, tm->tm_sec);
}

void addBoardRows(json::Object& out, const uint8_t* page, size_t pageBytes)
{
    for (const TextField& f : kMfgPage0Texts)
        out[f.row] = json::String(textOrUnavailable(page, pageBytes, f));
}

void addControllerTime(json::Object& out, uint64_t ms)
{
    // One of two keys is written, so a reader can tell from the row's name which kind of time it
    // holds. 5000 ms gives "0x1388" under the after-boot key; a date loses its milliseconds in the
    // division.
    if (ms > kWallClockThresholdMs)
        out["Controller Time(LocalTime yyyy/mm/dd hh:mm:sec)"] =
            json::String(localTimeText(static_cast<time_t>(ms / 1000)));
    else
        out["Controller Time(Milliseconds after boot)"] =
            json::String(ctrlsections::format("0x%llx", static_cast<unsigned long long>(ms)));
}

void addSystemTime(json::Object& out)
{
    out["System Time(LocalTime yyyy/mm/dd hh:mm:sec)"] = json::String(localTimeText(time(nullptr)));
}

// Both callers test the first serial byte before they call this, and show "Unavailable" themselves
// when it is zero.
std::string serialText(const uint8_t* staticInfo)
{
    std::string serial;
    ResultReporter::handleUT8CharArray(staticInfo + kv8si::serialNumberOffset, static_cast<int>(KV8_CTRL_SERIAL_BYTES), serial,
                                  ResultReporter::CHARS_PRINTABLE);
    return serial;
}

// "PCI Slot Number" from the host information record; the summary form
// shows "%04d:%04d" when byte 50 asks for it. A record that could not be
// read gives "Unknown": its zeros would read as an embedded controller.
// Returns the read's status.
uint32_t addPciSlotRow(CtrlDataManager* m, json::Object& out, bool summaryForm)
{
    // Stays null when getHostInfo fails, as that method sets it only on success. On success it
    // points into the manager's own record and must not be freed here.
    const uint8_t* host = nullptr;
    const uint32_t status = m->getHostInfo(&host);
    if (status != 0 || !host) {
        out["PCI Slot Number"] = json::String("Unknown");
        return status;
    }
    // Stored low byte first. 0xFFFF and 0 are markers and become words; other values are shown as
    // a number.
    const uint16_t slot = static_cast<uint16_t>(host[12] | (host[13] << 8));
    if (slot == 0xFFFF)
        out["PCI Slot Number"] = json::String("N/A");
    else if (slot == 0)
        out["PCI Slot Number"] = json::String("Embedded");
    else
        out["PCI Slot Number"] = json::Number(slot);
    // Replaces whatever the branches above stored, the words included: a first number of 3 and
    // slot 5 give "0003:0005", and slot 0 gives "0003:0000" instead of "Embedded".
    if (summaryForm && host[50] != 0) {
        const unsigned first = host[48] | (host[49] << 8);
        out["PCI Slot Number"] = json::String(ctrlsections::format("%04u:%04u", first, unsigned(slot)));
    }
    return status;
}

// Reads one current configuration page into a buffer of its own and hands
// it to use() when the read succeeded; returns the read's status.
template <typename Use>
uint32_t withCurrentPage(CtrlDataManager* m, uint8_t number, uint8_t type, Use use)
{
    // The page belongs to this function and is freed after use() returns, so use() must copy what
    // it wants to keep. After a failed read use() is not called and the rows it would add stay
    // out.
    uint8_t* page = nullptr;
    uint32_t pageBytes = 0;
    const uint32_t status = m->getManufacturingPage(number, kActionReadCurrent, type, &page, 0, &pageBytes);
    if (status == 0 && page)
        use(page, pageBytes);
    delete[] page;
    return status;
}

// The row needs both a successful read and the field's mark in the populated mask. An unmarked
// address leaves the row out but still returns the read's own status.
uint32_t addSasAddressRow(CtrlDataManager* m, const Kv8MaskedView& st, json::Object& out)
{
    uint64_t sas = 0;
    const uint32_t status = m->getCtrlSASAddress(sas);
    if (status == 0 && st.populated(kv8si::sasAddress))
        out["SAS Address"] = json::String(ctrlsections::format("0x%llx", static_cast<unsigned long long>(sas)));
    return status;
}

// The controller clock (when it can be read) and the system clock.
uint32_t addClockRows(CtrlDataManager* m, json::Object& out)
{
    uint64_t ms = 0;
    const uint32_t status = m->getIOCTimestamp(&ms);
    // A failed read drops only the controller's row; the system time below does not depend on the
    // controller and is added either way.
    if (status == 0)
        addControllerTime(out, ms);
    addSystemTime(out);
    return status;
}

}  // namespace

// Reads the host information on first use and serves later calls from m_hostInfo. A failure is not
// remembered, so the next call asks the controller again. *host is set only on success and points
// into the member, which keeps ownership.
uint32_t CtrlDataManager::getHostInfo(const uint8_t** host)
{
    if (m_hostInfo.empty()) {
        uint8_t* record = new uint8_t[KV8_HOST_INFO_SIZE]();
        uint8_t* generic = nullptr;
        const uint32_t status = VantorumFacade::getInstance()->getHostInformation(m_ctrlId, &record, &generic);
        if (status == 0)
            m_hostInfo.assign(record, record + KV8_HOST_INFO_SIZE);
        // Both buffers are released before the status is looked at, so success and failure free
        // them alike; the wanted bytes are already copied into m_hostInfo.
        delete[] record;
        delete[] generic;
        if (status != 0)
            return status;
    }
    *host = m_hostInfo.data();
    return 0;
}

// Fills the longer set of identity rows. Only a failed load of the controller information stops
// it; after that a page or address that cannot be read just leaves its rows out. The returned
// status is that of the host-information read where the controller supports it, else that of the
// clock read.
int CtrlDataManager::getBasics(json::Object& out)
{
    debugLog(3, "CtrlDataManager getBasics Entering");
    uint32_t status = getKvCtrlInfo(false);
    if (status != 0)
        return static_cast<int>(status);
    // Pairs the data with its populated mask, so that a field or flag can be asked for together
    // with whether the controller filled it in.
    const Kv8MaskedView st(m_kvStaticCtrlInfo_, m_kvPopulatedStaticCtrlInfo_);

    // The text rows and both dates come from one read of the page, and are all missing when that
    // read fails.
    withCurrentPage(this, 0, kPageTypeManufacturing, [&](const uint8_t* page, uint32_t pageBytes) {
        addBoardRows(out, page, pageBytes);
        out["Board Mfg Date(yyyy/mm/dd)"] = json::String(dateText(page, pageBytes, 160));
        out["Board Rework Date(yyyy/mm/dd)"] = json::String(dateText(page, pageBytes, 164));
    });
    withCurrentPage(this, 2, kPageTypeManufacturing, [&](const uint8_t* page, uint32_t pageBytes) {
        std::string custom = "Unavailable";
        // Bit 0 of byte 8 says whether a custom serial exists. If it is set, up to 32 bytes from
        // byte 24 are shown, or an empty text when the page ends before them; if it is clear, the
        // row says "Unavailable".
        if (pageBytes > 8 && (page[8] & 0x01))
            custom = pageBytes > 24 ? ctrlsections::boundedText(page + 24, std::min<size_t>(32, pageBytes - 24))
                                    : std::string();
        out["Custom Serial Number"] = json::String(custom);
    });
    addSasAddressRow(this, st, out);

    // The mask has the same layout as the data, so one offset finds both the mark and the first
    // character. The serial is shown only when both are nonzero.
    const bool serialMarked = m_kvPopulatedStaticCtrlInfo_[kv8si::serialNumberOffset] != 0;
    const bool serialPresent = m_kvStaticCtrlInfo_[kv8si::serialNumberOffset] != 0;
    out["Serial Number"] =
        json::String(serialMarked && serialPresent ? serialText(m_kvStaticCtrlInfo_) : std::string("Unavailable"));

    status = addClockRows(this, out);

    const unsigned oem = static_cast<unsigned>(kv8Value(m_kvStaticCtrlInfo_, kv8si::oemId));
    // Id 1 takes the first name and id 10 the last; 0 or 11 gives "Unknown" and never reaches the
    // table.
    out["OEM"] = json::String(oem >= 1 && oem <= 10 ? kOemNames[oem - 1] : "Unknown");
    out["SubOEMID"] = json::Number(static_cast<long>(kv8Value(m_kvStaticCtrlInfo_, kv8si::subOemId)));

    if (st.flag(kv8si::adapterOperations::supportHostInfo))
        status = addPciSlotRow(this, out, false);
    debugLog(3, "CtrlDataManager getBasics Exiting with retCode:%d", static_cast<int>(status));
    return static_cast<int>(status);
}

// Fills the summary rows. It shares the board, address, clock and slot helpers with getBasics and
// adds versions, driver, personality and bus rows. As there, only a failed load of the controller
// information ends it early.
int CtrlDataManager::readBasicCtrlInfo(json::Object& out)
{
    debugLog(3, "CtrlDataManager readBasicCtrlInfo Entering");
    uint32_t status = getKvCtrlInfo(false);
    if (status != 0)
        return static_cast<int>(status);
    const Kv8MaskedView st(m_kvStaticCtrlInfo_, m_kvPopulatedStaticCtrlInfo_);

    // The row is always shown: the page's date, empty when the controller
    // has no such page, or "Unknown" when the page could not be read.
    std::string mfgDate = "Unknown";
    withCurrentPage(this, 0, kPageTypeManufacturing, [&](const uint8_t* page, uint32_t pageBytes) {
        addBoardRows(out, page, pageBytes);
        mfgDate = dateText(page, pageBytes, 160);
    });
    // Asks about the page read just above, so it has to stay ahead of the I/O unit page read
    // further down. The date is held in a local until its row is written after the clocks.
    if (lastPageAbsent())
        mfgDate.clear();

    out["Package Version"] = json::String(
        ctrlsections::boundedText(m_kvDynamicCtrlInfo_ + kv8di::packageVersionOffset, KV8_CTRL_PACKAGE_VERSION_BYTES));

    // A failure here only leaves the image version rows out; the rest of the summary goes on.
    status = getComponentVersionInfo();
    if (status == 0) {
        // Only the application image is shown here; a later one replaces an
        // earlier one in place.
        ctrlsections::VersionSources sources;
        sources.componentList = m_flashComponentList;
        json::Object all;
        ctrlsections::renderComponentRows(sources, all, "APP");
        for (json::Object::iterator it = all.begin(); it != all.end(); ++it)
            out[it->name] = it->element;
    }

    withCurrentPage(this, 0, kPageTypeIoUnit, [&](const uint8_t* page, uint32_t pageBytes) {
        if (pageBytes < 24)
            return;
        const uint32_t v = page[20] | (uint32_t(page[21]) << 8) | (uint32_t(page[22]) << 16) | (uint32_t(page[23]) << 24);
        out["NVDATA Version"] = json::String(
            ctrlsections::format("%02X.%02X.%02X.%02X", (v >> 24) & 0xFF, (v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF));
    });

    if (const VT8_DRIVER_VERSION_T* driver = driverVersion()) {
        // The array sizes bound the read, so a name that fills its array without a terminator is
        // still cut at the right place. An empty text adds no row.
        const std::string name = ctrlsections::boundedText(driver->driverName, sizeof(driver->driverName));
        const std::string version = ctrlsections::boundedText(driver->driverVersion, sizeof(driver->driverVersion));
        if (!name.empty())
            out["Driver Name"] = json::String(name);
        if (!version.empty())
            out["Driver Version"] = json::String(version);
    }

    addSasAddressRow(this, st, out);

    out["Serial Number"] = json::String(m_kvStaticCtrlInfo_[kv8si::serialNumberOffset] != 0
                                            ? serialText(m_kvStaticCtrlInfo_)
                                            : std::string("Unavailable"));

    status = addClockRows(this, out);
    out["Board Mfg Date(yyyy/mm/dd)"] = json::String(mfgDate);

    uint8_t personalityId = 255;
    std::string personality;
    uint32_t personalityStatus = getCurrentPersonality(&personalityId, &personality);
    out["Controller Personality"] = json::String(personalityStatus == 0 ? personality : std::string("Unknown"));
    status = personalityStatus;

    json::Object& self = out;
    // Both arguments are the same object, so whatever the call adds lands directly in the summary.
    readCtrlBus(self, self);
    // The platform-security protocol and provisioning mode; their status is
    // not used.
    if (st.flag(kv8si::adapterOperations::supportPlatformSecurity))
        getPlatformSecurityInfo(self, false);

    if (st.flag(kv8si::adapterOperations::supportHostInfo))
        status = addPciSlotRow(this, out, true);
    debugLog(3, "CtrlDataManager readBasicCtrlInfo Exiting with retCode:%d", static_cast<int>(status));
    return static_cast<int>(status);
}

// ---------------------------------------------------------------------------
// Patrol-read schedule
// ---------------------------------------------------------------------------

void CtrlDataManager::freePrProperties()
{
    // Frees the records of both schedules and nulls the pointers, so a second call does nothing
    // and the next load fetches again. delete[] fits because adopt hands out only memory made with
    // new[].
    for (uint8_t** p : {&m_prProperties, &m_prPopulated, &m_prModifiable, &m_prDefaults, &m_ccProperties,
                        &m_populatedCCProperties, &m_modifiableCCProperties, &m_defaultCCProperties, &m_prStatus,
                        &m_ccStatus}) {
        delete[] *p;
        *p = nullptr;
    }
    for (fw::HeldAnswer* map : {&m_excludedLdMap, &m_currentPdMap, &m_lastPdMap, &m_stashedExcludedLdMap})
        map->reset();
    // Zero means that no schedule owns the maps, so the next load has nothing to put aside.
    m_scheduleMapsOwner = m_stashedExcludedOwner = 0;
}

namespace {

// The facade may hand back records of its own (plain operator new): copy
// them into buffers this manager owns and release what is not ours.
uint8_t* adopt(uint8_t* returned, uint8_t* mine, size_t bytes)
{
    // An unchanged pointer means the facade filled our buffer in place, and it can be kept without
    // a copy.
    if (returned == mine)
        return mine;
    // Zeroed first, so a null answer becomes a record of zeros rather than a null member. The
    // result can be freed with delete[] whichever way it came about.
    uint8_t* copy = new uint8_t[bytes]();
    if (returned) {
        std::memcpy(copy, returned, bytes);
        ::operator delete(returned);
    }
    delete[] mine;
    return copy;
}

}  // namespace

// One load of the patrol-read or the consistency-check schedule group; the
// drive maps it brings replace the shared ones.
uint32_t CtrlDataManager::loadScheduleProperties(bool patrolRead)
{
    // Picks the four members of the wanted schedule by address, in the order properties,
    // populated, modifiable, defaults. The code below is then the same for both schedules, and the
    // other one's records stay untouched.
    uint8_t** members[4] = {patrolRead ? &m_prProperties : &m_ccProperties,
                            patrolRead ? &m_prPopulated : &m_populatedCCProperties,
                            patrolRead ? &m_prModifiable : &m_modifiableCCProperties,
                            patrolRead ? &m_prDefaults : &m_defaultCCProperties};
    // A loaded group is served from memory until freePrProperties clears it. The defaults record
    // is not part of this test.
    if (*members[0] && *members[1] && *members[2] && m_excludedLdMap && m_currentPdMap && m_lastPdMap)
        return 0;
    uint8_t* records[4];
    for (uint8_t*& r : records)
        r = new uint8_t[kPrRecordBytes]();
    // Starts out pointing at our buffers. The facade may exchange an entry for memory of its own,
    // and adopt compares the two arrays to see which happened.
    uint8_t* got[4] = {records[0], records[1], records[2], records[3]};
    fw::HeldAnswer gotMaps[3];
    VantorumFacadeKV* facade = VantorumFacadeKV::getInstance();
    const uint32_t status =
        patrolRead ? facade->getPrProperties(m_ctrlId, &got[0], &gotMaps[0], &gotMaps[1], &gotMaps[2], &got[1],
                                             &got[2], &got[3])
                   : facade->getCcProperties(m_ctrlId, &got[0], &gotMaps[0], &gotMaps[1], &gotMaps[2], &got[1],
                                             &got[2], &got[3]);
    // The members are not touched before this point, so a failed load leaves the earlier records
    // and maps as they were.
    if (status != 0) {
        for (uint8_t* r : records)
            delete[] r;
        return status;
    }
    for (int i = 0; i < 4; ++i) {
        delete[] *members[i];
        *members[i] = adopt(got[i], records[i], kPrRecordBytes);
    }
    // Maps: the facade's as they arrived, or none (an empty map of no bits).
    // The other schedule's excluded-VD map is kept for its own commit.
    const uint8_t mine = patrolRead ? 1 : 2;
    // Must run before the loop below replaces the map. With patrol read loaded (owner 1), a
    // consistency-check load (owner 2) moves the patrol-read map to the stash and notes owner 1. A
    // reload of the same schedule stashes nothing.
    if (m_scheduleMapsOwner != 0 && m_scheduleMapsOwner != mine && m_excludedLdMap) {
        m_stashedExcludedLdMap = std::move(m_excludedLdMap);
        m_stashedExcludedOwner = m_scheduleMapsOwner;
    }
    m_scheduleMapsOwner = mine;
    fw::HeldAnswer* shared[3] = {&m_excludedLdMap, &m_currentPdMap, &m_lastPdMap};
    for (int i = 0; i < 3; ++i) {
        if (gotMaps[i])
            *shared[i] = std::move(gotMaps[i]);
        else
            shared[i]->take(new uint8_t[kEmptyMapBytes](), kEmptyMapBytes, kEmptyMapBytes);
    }
    return 0;
}

int CtrlDataManager::getPrProperties()
{
    debugLog(3, "CtrlDataManager getPrProperties Entering");
    const uint32_t status = loadScheduleProperties(true);
    debugLog(3, "CtrlDataManager getPrProperties Exiting with retCode:%d", static_cast<int>(status));
    return static_cast<int>(status);
}

uint32_t CtrlDataManager::getCcScProperties()
{
    debugLog(3, "CtrlDataManager getCcScProperties Entering");
    return loadScheduleProperties(false);
}

namespace {

// Shows the hour only; minutes and seconds are fixed text, so a start at 14:37:20 reads
// "14:00:00".
std::string nextStartText(uint64_t nextExec)
{
    const time_t t = static_cast<time_t>(nextExec / 1000);
    const struct tm* tm = CtrlDataManager::getLocalTime(&t);
    if (!tm)
        return "Unknown";
    return ctrlsections::format("%04d/%02d/%02d %02d:00:00", tm->tm_year + 1900, tm->tm_mon + 1, tm->tm_mday, tm->tm_hour);
}

}  // namespace

int CtrlDataManager::getShowNextSchdTask(json::Object& out)
{
    debugLog(3, "CtrlDataManager getShowNextSchdTask Entering");
    int status = getPrProperties();
    if (status != 0)
        return status;
    if (m_prProperties)
        ctrlsections::renderNextSchdTask(m_prProperties, m_prPopulated, out, &CtrlDataManager::getLocalTime);
    return 0;
}

// Hands back the next start time as text with its two mask bytes. text may be null, but the three
// byte pointers must be valid. *msAfterBoot is only ever set to 1, so the caller has to clear it
// first. After a failed load nothing is written.
int CtrlDataManager::getPatrolReadSchedStartTime(char* text, size_t textSize, uint8_t* populated, uint8_t* modifiable,
                                                 uint8_t* msAfterBoot)
{
    debugLog(3, "CtrlDataManager getPatrolReadSchedStartTime Entering");
    int status = getPrProperties();
    if (status != 0)
        return status;
    if (!m_prProperties || !m_prPopulated || !m_prModifiable)
        return 0;
    uint64_t nextExec = 0;
    // Copied rather than read through a cast pointer, as the record is a plain byte array with no
    // promise of alignment. A value of 0 means no start time: *populated becomes 0 and text is
    // left alone.
    std::memcpy(&nextExec, m_prProperties + 16, sizeof(nextExec));
    *populated = nextExec == 0 ? 0 : m_prPopulated[16];
    *modifiable = m_prModifiable[16];
    if (nextExec != 0 && text && textSize > 0) {
        std::string value;
        if (nextExec <= kWallClockThresholdMs) {
            *msAfterBoot = 1;
            value = ctrlsections::format("0x%llx", static_cast<unsigned long long>(nextExec));
        } else {
            value = nextStartText(nextExec);
        }
        // strncpy adds no terminator when the value fills the space, so the last byte is set by
        // hand. A text of one byte ends up as an empty string.
        std::strncpy(text, value.c_str(), textSize - 1);
        text[textSize - 1] = '\0';
    }
    return 0;
}
