// SAS PHYs and PCIe lanes: the two connection lists (read once per run),
// their rows, the PHY and link look-ups, the link-speed texts and codes, the
// per-PHY and per-link error counters and the speed of one PCIe link.
#include "datamgr/CtrlDataManager.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "cmdline/CmdObject.h"
#include "cmdline/TokenIds.h"
#include "facade/VantorumFacade.h"
#include "datamgr/PhyConnections.h"
#include "model/ReplyArray.h"
#include "output/DebugLog.h"
#include "transport/ReadNames.h"
#include "storagelib/abi/Mpi3.h"

namespace {

using namespace phylist;

// Marks a PHY that belongs to no link. linkOf hands it out and formSASPhyObject tests for it, so a
// lane entry that carried link number 255 would be shown as having no link.
constexpr uint8_t kNoLink = 255;

// One row of a speed table, read in both directions: speedText goes from code to text, speedCode
// from the typed word to the code. Apart from 0, each code is a single bit, because
// supportedSpeeds looks up 1 << bit in the same table; a code with two bits set would never be
// found there.
struct SpeedName {
    uint8_t code;
    const char* text;
    const char* word;   // what a user types for it (null: not settable)
};

const SpeedName kSasSpeeds[] = {
    {0, "Unknown", nullptr}, {1, "6.0Gb/s", "6.0"}, {2, "12.0Gb/s", "12.0"}, {4, "22.5Gb/s", "22.5"}};
const SpeedName kPcieSpeeds[] = {{0, "Unknown", nullptr}, {1, "2.5GT/s", "2.5"},   {2, "5.0GT/s", "5.0"},
                                 {4, "8.0GT/s", "8.0"},   {8, "16.0GT/s", "16.0"}, {16, "32.0GT/s", "32.0"}};

// Linear search by exact code; a code the table lacks gives "-". supportedSpeeds recognises a
// missing code by that leading character, so no text in a table may start with "-".
template <size_t N>
const char* speedText(const SpeedName (&table)[N], uint8_t code)
{
    for (const SpeedName& s : table)
        if (s.code == code)
            return s.text;
    return "-";
}

// The word must match a table entry exactly: for SAS "12.0" gives 2, while "12" or "12.0Gb/s"
// gives 255. No table uses 255 as a code, so a caller can tell a refusal from a speed.
template <size_t N>
uint8_t speedCode(const SpeedName (&table)[N], const std::string& word)
{
    // The null test comes first because a std::string must not be compared with a null pointer; it
    // also keeps "Unknown" from being chosen.
    for (const SpeedName& s : table)
        if (s.word && word == s.word)
            return s.code;
    return 255;
}

// The texts of the set bits of the low byte, joined by ","; "-" when none
// has a text.
template <size_t N>
std::string supportedSpeeds(const SpeedName (&table)[N], uint16_t word)
{
    std::string out;
    // Only bits 0 to 7 are looked at, since the codes are one byte wide; the upper byte of the
    // word has no effect. With the SAS table 0x0007 gives "6.0Gb/s,12.0Gb/s,22.5Gb/s".
    for (unsigned bit = 0; bit < 8; ++bit) {
        uint8_t value = static_cast<uint8_t>(1u << bit);
        if (!(word & value))
            continue;
        // A set bit the table does not name is passed over without leaving a comma: SAS 0x000A has
        // bits 1 and 3 set and gives just "12.0Gb/s".
        const char* text = speedText(table, value);
        if (text[0] == '-')
            continue;
        if (!out.empty())
            out += ",";
        out += text;
    }
    return out.empty() ? "-" : out;
}

// The first match wins, in a fixed order: the device type in the low four bits of info, then its
// bits 4 to 7 from the lowest up, then bits 0 to 2 of targets. So info 0x81 is "End Device"
// although bit 7 is set, and info 0xC0 is "STP Initiator" because bit 6 is met before bit 7.
const char* sasDeviceType(uint8_t info, uint8_t targets)
{
    switch (info & 0x0F) {
    case 1: return "End Device";
    case 2: return "Edge Expander";
    case 3: return "Fanout Expander";
    default: break;
    }
    static const char* const kInitiators[] = {"SATA Device", "SMP Initiator", "STP Initiator", "SSP Initiator"};
    for (unsigned bit = 4; bit < 8; ++bit)
        if (info & (1u << bit))
            return kInitiators[bit - 4];
    static const char* const kTargets[] = {"SMP Target", "STP Target", "SSP Target"};
    for (unsigned bit = 0; bit < 3; ++bit)
        if (targets & (1u << bit))
            return kTargets[bit];
    return "-";
}

// formPCIeLaneObject passes a three-bit field, so 3 and 5 to 7 can arrive as well; they get "-",
// whereas 0 is a code of its own and reads "Unknown".
const char* clockModeText(uint8_t code)
{
    switch (code) {
    case 0: return "Unknown";
    case 1: return "Common";
    case 2: return "SRIS";
    case 4: return "SRNS";
    default: return "-";
    }
}

const char* pcieDeviceType(uint8_t code)
{
    switch (code) {
    case 0: return "Unknown";
    case 1: return "NVME";
    case 2: return "Switch";
    case 3: return "SCSI";
    default: return "-";
    }
}

// Zero is taken as no address. Other values print in lower-case hexadecimal without padding. The
// longest text is "0x", 16 digits and the terminating zero, 19 bytes, so the buffer of 24 is
// enough.
std::string hexOrDash(uint64_t value)
{
    if (value == 0)
        return "-";
    char text[24];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
    return text;
}

// A page read by a reader that needs `needs` bytes of it; a shorter page
// counts as failed.
struct Page {
    // Array form, so that the page is released with delete[] when the Page goes out of scope or is
    // reset.
    std::unique_ptr<uint8_t[]> bytes;
    uint32_t length = 0;
};

// readPage's own status for a page that arrived but is too short. Cast to int it becomes -1, which
// is what CounterRead::last then holds.
constexpr uint32_t kShortPage = 0xFFFFFFFFu;

// needs is the offset of the last byte the caller will touch plus one; after a return of 0 the
// indexes below needs can be read without another check. After any other return the bytes are not
// to be used.
uint32_t readPage(CtrlDataManager* m, uint8_t type, uint8_t number, uint8_t action, uint32_t address, size_t needs,
                  Page& page)
{
    uint8_t* raw = nullptr;
    uint32_t length = 0;
    uint32_t status = m->getManufacturingPage(number, action, type, &raw, address, &length);
    // Ownership is taken before the length test, so a page that proves too short is released with
    // its Page like a good one. After a failed read the Page is empty and its length 0.
    page.bytes.reset(status == 0 ? raw : nullptr);
    page.length = status == 0 ? length : 0;
    if (status == 0 && page.length < needs) {
        debugLog(3, "CtrlDataManager - page type 0x%x number %u holds %u bytes, %u needed", type, number,
                 page.length, static_cast<unsigned>(needs));
        return kShortPage;
    }
    return status;
}

}  // namespace

// ---------------------------------------------------------------------------
// Lists, selection and look-ups
// ---------------------------------------------------------------------------

CtrlDataManager::PhySelection CtrlDataManager::selectPhys(const KeyValueFinder& options)
{
    // Returned as constructed when no PHY option is given or when the first one asks for all; the
    // callers then walk the whole list. Only the first option is tested for that.
    PhySelection selection;
    KeyValue* first = options.find(TOKEN_OBJ_PHY);
    if (!first || first->getInt() == TOKEN_OBJ_ALL)
        return selection;
    selection.all = false;
    // Collects the PHY options by position until find has no more. Order and repeats are kept, so
    // asking for PHYs 3, 1 and 3 gives three numbers in that order.
    for (int i = 0; KeyValue* option = options.find(TOKEN_OBJ_PHY, i); ++i)
        selection.phys.push_back(option->getUShort());
    return selection;
}

namespace {

// A connection list read once per command and kept in cache; a refused
// read keeps none.
uint32_t loadConnections(uint32_t ctrlId, fw::HeldAnswer& cache,
                         uint32_t (VantorumFacade::*read)(uint32_t, fw::HeldAnswer*), const char* who)
{
    // A list already held ends the call before the facade is asked, which is why the look-ups
    // below can call their getter each time. After a refused read the next call tries again.
    if (cache)
        return 0;
    debugLog(3, "CtrlDataManager::%s Entering", who);
    // The facade method comes in as a member pointer, so the SAS and PCIe lists share this caching
    // and logging; who is the getter's own __func__, which puts the right name in the log.
    uint32_t status = (VantorumFacade::getInstance()->*read)(ctrlId, &cache);
    debugLog(3, "CtrlDataManager::%s Exiting retCode:%d", who, static_cast<int>(status));
    return status;
}

}  // namespace

uint32_t CtrlDataManager::getSASPhyInformation()
{
    return loadConnections(m_ctrlId, m_sasPhyConnections, &VantorumFacade::getSASPhyConnectionsInfo, __func__);
}

uint32_t CtrlDataManager::getPCIeLaneInformation()
{
    return loadConnections(m_ctrlId, m_pcieLaneConnections, &VantorumFacade::getPCIeLaneConnectionsInfo, __func__);
}

namespace {

// A list entry found (handed back through entry when asked for), or false.
bool found(const uint8_t* e, const uint8_t** entry)
{
    // entry is written only on success; a caller that goes on after false keeps the value it
    // started with, hence the nullptr starts at the call sites.
    if (e && entry)
        *entry = e;
    return e != nullptr;
}

}  // namespace

// False means either that the list could not be read or that it lacks the PHY; a caller that must
// tell the two apart calls getSASPhyInformation first, as readSASPhyInfo does. The entry handed
// back comes from the cached list, so it is good only as long as m_sasPhyConnections keeps its
// content.
bool CtrlDataManager::isSASPhyValid(uint16_t phy, const uint8_t** entry)
{
    return getSASPhyInformation() == 0 && found(findEntry(m_sasPhyConnections, kPhyAt, phy), entry);
}

bool CtrlDataManager::isPCIeLaneValid(uint16_t phy, const uint8_t** entry)
{
    return getPCIeLaneInformation() == 0 && found(findEntry(m_pcieLaneConnections, kPhyAt, phy), entry);
}

// Searches the lane list by link number instead of PHY number. Several lanes can carry the same
// link, so the entry handed back describes one lane and not the whole link.
bool CtrlDataManager::isPCIeLinkNumValid(uint16_t link, const uint8_t** entry)
{
    return getPCIeLaneInformation() == 0 && found(findEntry(m_pcieLaneConnections, kPortOrLinkAt, link), entry);
}

// -1 lies outside the 0 to 255 that the link byte can hold, so it cannot be mistaken for a link.
// It covers both an unlisted PHY and a list that could not be read.
int CtrlDataManager::getPCIeLinkNumForPhy(uint16_t phy)
{
    const uint8_t* lane = nullptr;
    if (!isPCIeLaneValid(phy, &lane))
        return -1;
    return lane[kPortOrLinkAt];
}

// Appends to phys in list order without clearing it. A link that no lane carries leaves phys as it
// was and still returns 0, so the caller must look at the vector and not just at the status.
uint32_t CtrlDataManager::getValidPhys(uint8_t link, std::vector<uint16_t>& phys)
{
    uint32_t status = getPCIeLaneInformation();
    if (status != 0)
        return status;
    fw::ReplyArrayView lanes = entries(m_pcieLaneConnections);
    for (size_t i = 0; i < lanes.count(); ++i)
        if (lanes.at(i)[kPortOrLinkAt] == link)
            phys.push_back(lanes.at(i)[kPhyAt]);
    return 0;
}

// Lanes of one link repeat its number, so a number is added at its first appearance only: lanes on
// links 0, 0, 2, 2, 1 give 0, 2, 1.
uint32_t CtrlDataManager::createPCIeLinknumberList(std::vector<uint8_t>& links)
{
    uint32_t status = getPCIeLaneInformation();
    if (status != 0)
        return status;
    // Duplicates are judged by this call's additions and not by what links already held, so a
    // vector that came in filled keeps its contents and may gain a number it already has.
    std::vector<uint8_t> added;
    fw::ReplyArrayView lanes = entries(m_pcieLaneConnections);
    for (size_t i = 0; i < lanes.count(); ++i) {
        uint8_t link = lanes.at(i)[kPortOrLinkAt];
        if (std::find(added.begin(), added.end(), link) != added.end())
            continue;
        added.push_back(link);
        links.push_back(link);
    }
    return 0;
}

// The alias works one way only: code 4 is printed as "22.5Gb/s" whichever word was typed. Other
// texts go through the table, where a miss gives 255.
uint8_t CtrlDataManager::getSASPhyLinkspeedVal(const std::string& text)
{
    // 22.5 Gb/s is also asked for as 24.
    if (text == "24.0")
        return 4;
    return speedCode(kSasSpeeds, text);
}

uint8_t CtrlDataManager::getPCIePhyLanespeedVal(const std::string& text) { return speedCode(kPcieSpeeds, text); }

std::string CtrlDataManager::getSASPhyLinkspeedStr(uint8_t code) { return speedText(kSasSpeeds, code); }

std::string CtrlDataManager::getPCIePhyLanespeedStr(uint8_t code) { return speedText(kPcieSpeeds, code); }

// ---------------------------------------------------------------------------
// Information rows
// ---------------------------------------------------------------------------

void CtrlDataManager::formSASPhyObject(const uint8_t* e, json::Object& row, uint8_t linkNum, bool linkColumn)
{
    row["PhyNum"] = json::Number(e[kPhyAt]);
    // The port byte counts only while its flag is set; without the test a PHY with no port would
    // show whatever number the byte holds.
    if (e[kFlagsAt] & kPortValid)
        row["PortNum"] = json::Number(e[kPortOrLinkAt]);
    else
        row["PortNum"] = json::String("-");
    // Three outcomes: a number for a PHY with a link, "-" when it has none but another row does,
    // and no key at all when no row has one.
    if (linkNum != kNoLink)
        row["LinkNum"] = json::Number(linkNum);
    else if (linkColumn)
        row["LinkNum"] = json::String("-");
    row["State"] = json::String(e[kFlagsAt] & kDisabled ? "Off" : "On");
    row["NegSpeed"] = json::String(speedText(kSasSpeeds, e[kNegotiatedAt]));
    row["MinSpeed"] = json::String(speedText(kSasSpeeds, e[kMinimumAt]));
    row["MaxSpeed"] = json::String(speedText(kSasSpeeds, e[kMaximumAt]));
    row["SupportedSpeeds"] = json::String(supportedSpeeds(kSasSpeeds, fw::u16(e, kSupportedAt)));
    bool found = false;
    std::string name;
    uint8_t location = 0, type = 0, connector = 0;
    // A failed look-up and a receptacle that was not found end the same way: the name becomes "-"
    // and the row is still produced.
    if (getReceptacleInfo(e[kReceptacleAt], found, name, location, type, connector) != 0 || !found)
        name = "-";
    row["ConnName"] = json::String(name);
    row["SASAddress"] = json::String(hexOrDash(fw::u64(e, kAttachedAt)));
    row["DevType"] = json::String(sasDeviceType(e[kDeviceInfoAt], e[kTargetsAt]));
}

void CtrlDataManager::formPCIeLaneObject(const uint8_t* e, json::Object& row)
{
    row["PhyNum"] = json::Number(e[kPhyAt]);
    row["LinkNum"] = json::Number(e[kPortOrLinkAt]);
    row["State"] = json::String(e[kFlagsAt] & kDisabled ? "Off" : "On");
    row["NegSpeed"] = json::String(speedText(kPcieSpeeds, e[kNegotiatedAt]));
    row["MaxSpeed"] = json::String(speedText(kPcieSpeeds, e[kMaximumAt]));
    row["SupportedSpeeds"] = json::String(supportedSpeeds(kPcieSpeeds, fw::u16(e, kSupportedAt)));
    bool found = false;
    std::string name;
    uint8_t location = 0, type = 0, connector = 0;
    if (getReceptacleInfo(e[kReceptacleAt], found, name, location, type, connector) != 0 || !found)
        name = "-";
    row["ConnName"] = json::String(name);
    // The clock mode sits in bits 1 to 3 of the flags byte: 0x04 shifted right by one gives 2,
    // "SRIS", and 0x08 gives 4, "SRNS".
    row["CurrClkMode"] = json::String(clockModeText((e[kFlagsAt] >> 1) & 0x07));
    row["WWID"] = json::String(hexOrDash(fw::u64(e, kAttachedAt)));
    // The type is taken from the low four bits; without the mask, anything in the upper bits would
    // turn a known type into "-".
    row["DevType"] = json::String(pcieDeviceType(e[kDeviceInfoAt] & 0x0F));
}

int CtrlDataManager::readSASPhyInfo(const KeyValueFinder& options, json::Array& rows, json::Array& failures)
{
    debugLog(3, "CtrlDataManager::readSASPhyInfo Entering");
    // A profile that groups SAS PHYs into PCIe links shows each PHY's link;
    // a page that cannot be read (or ends before the profile) shows none.
    Page page;
    // Asking for kProfileIdentifier + 1 bytes makes exactly that last byte readable. The && runs
    // left to right, so the page is indexed only after readPage has returned 0.
    bool withLinks = readPage(this, MPI3_CONFIG_PAGETYPE_MANUFACTURING, 0, MPI3_CONFIG_ACTION_READ_CURRENT, 0,
                              mpi3phy::kProfileIdentifier + 1, page) == 0 &&
                     page.bytes[mpi3phy::kProfileIdentifier] != kProfileWithoutLinks;
    page.bytes.reset();

    int status = static_cast<int>(getSASPhyInformation());
    if (status != 0)
        return status;
    // Null static information counts as no support. The flag decides how a failed lane read is
    // treated: with it the command ends with that status, without it the link numbers are merely
    // dropped.
    const bool pcieConfig =
        m_kvStaticCtrlInfo_ && kv8Value(m_kvStaticCtrlInfo_, kv8si::adapterOperations::supportPcieConfig) != 0;
    if (withLinks && pcieConfig) {
        status = static_cast<int>(getPCIeLaneInformation());
        if (status != 0)
            return status;
    }
    // The lane list is asked for at most once here, whatever the PHY count.
    if (withLinks && !m_pcieLaneConnections && getPCIeLaneInformation() != 0)
        withLinks = false;
    // Has to come after the lane reads above, since it searches the cache without loading it.
    // withLinks is captured by reference, so a failed read there turns each answer into kNoLink.
    auto linkOf = [&](uint8_t phy) {
        const uint8_t* lane = withLinks ? findEntry(m_pcieLaneConnections, kPhyAt, phy) : nullptr;
        return lane ? lane[kPortOrLinkAt] : kNoLink;
    };
    // The PHYs to show (null: a number the list does not hold).
    std::vector<const uint8_t*> shown;
    PhySelection selection = selectPhys(options);
    if (selection.all) {
        fw::ReplyArrayView phys = entries(m_sasPhyConnections);
        for (size_t i = 0; i < phys.count(); ++i)
            shown.push_back(phys.at(i));
    } else {
        // A null keeps the place of an unlisted number, so shown[i] and selection.phys[i] stay in
        // step; the failure rows below find their number through that index.
        for (uint16_t phy : selection.phys) {
            const uint8_t* e = nullptr;
            shown.push_back(isSASPhyValid(phy, &e) ? e : nullptr);
        }
    }
    // Every row of the table has a "LinkNum" when one has.
    bool linkColumn = false;
    for (const uint8_t* e : shown)
        linkColumn = linkColumn || (e && linkOf(e[kPhyAt]) != kNoLink);
    for (size_t i = 0; i < shown.size(); ++i) {
        json::Object row;
        if (shown[i]) {
            formSASPhyObject(shown[i], row, linkOf(shown[i][kPhyAt]), linkColumn);
            rows.pushBack(row);
            continue;
        }
        // Reached through the named selection alone; when everything is shown, selection.phys has
        // no numbers and must not be indexed.
        formPhyStatusObject(-1, static_cast<uint8_t>(selection.phys[i]), phylist::message(kMsgSasPhyInvalid), row,
                            "CLI");
        failures.pushBack(row);
    }
    debugLog(3, "CtrlDataManager::readSASPhyInfo Exiting retCode:0");
    return 0;
}

// A lane list that cannot be read is the only cause of a non-zero return. Named lanes that the
// list lacks go to failures while the others still get their rows, so the caller has to look at
// both arrays.
int CtrlDataManager::readPCIeLaneInfo(const KeyValueFinder& options, json::Array& rows, json::Array& failures)
{
    debugLog(3, "CtrlDataManager::readPCIeLaneInfo Entering");
    int status = static_cast<int>(getPCIeLaneInformation());
    if (status != 0)
        return status;
    PhySelection selection = selectPhys(options);
    if (selection.all) {
        fw::ReplyArrayView lanes = entries(m_pcieLaneConnections);
        for (size_t i = 0; i < lanes.count(); ++i) {
            json::Object row;
            formPCIeLaneObject(lanes.at(i), row);
            rows.pushBack(row);
        }
    } else {
        for (uint16_t phy : selection.phys) {
            const uint8_t* e = nullptr;
            json::Object row;
            if (isPCIeLaneValid(phy, &e)) {
                formPCIeLaneObject(e, row);
                rows.pushBack(row);
                continue;
            }
            formPhyStatusObject(-1, static_cast<uint8_t>(phy), phylist::message(kMsgPcieLaneInvalid), row, "CLI");
            failures.pushBack(row);
        }
    }
    debugLog(3, "CtrlDataManager::readPCIeLaneInfo Exiting retCode:0");
    return 0;
}

// ---------------------------------------------------------------------------
// Error counters
// ---------------------------------------------------------------------------

namespace {

// The keys stand in the order of the counters on the page and are paired with them by index, so
// inserting or moving one would put later values under wrong keys.
const char* const kSasCounterKeys[mpi3phy::kSasPhyCounterCount] = {"InvalDwdCnt", "RungDispartyErrCnt",
                                                                    "LosOfDwrdSynCnt", "PhyResetPrbCnt"};
const char* const kPcieCounterKeys[mpi3phy::kPcieLinkCounterCount] = {
    "RecErrCnt",      "RecovCnt",    "CorrErrMsgCnt", "NonFatalErrMsgCnt", "FatalErrMsgCnt",
    "NonFatalErrCnt", "FatalErrCnt", "BadDLLPCnt",    "BadTLPCnt"};

// The offset just past the last 32-bit counter, given to readPage as needs so that counters stays
// within the page.
constexpr size_t kSasCounterBytes = mpi3phy::kSasPhyCounters + 4 * mpi3phy::kSasPhyCounterCount;
constexpr size_t kPcieCounterBytes = mpi3phy::kPcieLinkCounters + 4 * mpi3phy::kPcieLinkCounterCount;

// N comes from the key array, so the number of keys decides how much is read. Counter i lies at at
// + 4 * i; the third one, for example, starts 8 bytes after the first.
template <size_t N>
void counters(const uint8_t* page, size_t at, const char* const (&keys)[N], json::Object& row)
{
    for (size_t i = 0; i < N; ++i)
        row[keys[i]] = json::Number(static_cast<long>(fw::u32(page, at + 4 * i)));
}

}  // namespace

void CtrlDataManager::formSASPhyerrcounterObject(uint8_t phy, const uint8_t* page, json::Object& row)
{
    row["PhyNum"] = json::Number(phy);
    counters(page, mpi3phy::kSasPhyCounters, kSasCounterKeys, row);
}

void CtrlDataManager::formPCIePhyerrcounterObject(uint8_t link, const uint8_t* page, json::Object& row)
{
    row["LinkNum"] = json::Number(link);
    counters(page, mpi3phy::kPcieLinkCounters, kPcieCounterKeys, row);
}

namespace {

// One counter page: its row, or the failure row of the PHY named.
struct CounterRead {
    CtrlDataManager* manager;
    json::Array& rows;
    json::Array& failures;
    // Status of the latest page read, and the return value of both counter commands. A later good
    // page sets it back to 0; refusals through disabled leave it alone.
    int last = 0;

    void disabled(uint8_t phy, int message)
    {
        json::Object row;
        manager->formPhyStatusObject(-1, phy, phylist::message(message), row, "CLI");
        failures.pushBack(row);
    }

    // The PHYs named on the command line: one reads those the list holds;
    // the others are refused with the message.
    template <class One>
    void named(const std::vector<uint16_t>& phys, bool (CtrlDataManager::*valid)(uint16_t, const uint8_t**),
               int message, One one)
    {
        // one is called only with an entry the list holds and decides about disabled PHYs itself,
        // so both kinds of refusal end in disabled with different messages.
        for (uint16_t phy : phys) {
            const uint8_t* e = nullptr;
            if ((manager->*valid)(phy, &e))
                one(e);
            else
                disabled(static_cast<uint8_t>(phy), message);
        }
    }

    // Reads the page and adds the counter row built by form, or the failure
    // row of phy. The PHY or link is one the controller's list names: its
    // counter page is there.
    template <class Form>
    void page(uint8_t type, uint8_t number, uint32_t address, size_t needs, uint8_t phy, Form form)
    {
        Page p;
        uint32_t status;
        {
            // listed lives only for this block: it covers the page read and is gone before the
            // error text is fetched below.
            const ListedObjectPages listed;
            status = readPage(manager, type, number, MPI3_CONFIG_ACTION_READ_CURRENT, address, needs, p);
        }
        json::Object row;
        if (status == 0) {
            // The pointer is good for this call only, since p releases the page on return; form
            // has to copy what it needs into the row.
            form(p.bytes.get(), row);
            rows.pushBack(row);
            last = 0;
            return;
        }
        std::string message, errorType;
        // kShortPage is set by readPage and not by the controller, so its text is given here
        // instead of being looked up as a firmware error.
        if (status == kShortPage) {
            message = "Phy error counter page is too short";
            errorType = "CLI";
        } else {
            manager->getfwerrordescription(static_cast<int>(status), message, errorType);
        }
        manager->formPhyStatusObject(-1, phy, message, row, errorType);
        failures.pushBack(row);
        last = static_cast<int>(status);
    }
};

}  // namespace

int CtrlDataManager::readSASPhyerrorcounters(const KeyValueFinder& options, json::Array& rows, json::Array& failures)
{
    debugLog(3, "CtrlDataManager::readSASPhyerrorcounters Entering");
    int status = static_cast<int>(getSASPhyInformation());
    if (status != 0)
        return status;
    CounterRead read{this, rows, failures};
    auto one = [&](const uint8_t* e) {
        uint8_t phy = e[kPhyAt];
        if (e[kFlagsAt] & kDisabled)
            return read.disabled(phy, kMsgSasPhyDisabled);
        // The PHY number serves as the page address as well as the number shown in the counter or
        // failure row.
        read.page(MPI3_CONFIG_PAGETYPE_SAS_PHY, 1, phy, kSasCounterBytes, phy,
                  [&](const uint8_t* page, json::Object& row) { formSASPhyerrcounterObject(phy, page, row); });
    };
    PhySelection selection = selectPhys(options);
    if (selection.all) {
        fw::ReplyArrayView phys = entries(m_sasPhyConnections);
        for (size_t i = 0; i < phys.count(); ++i)
            one(phys.at(i));
    } else {
        read.named(selection.phys, &CtrlDataManager::isSASPhyValid, kMsgSasPhyInvalid, one);
    }
    debugLog(3, "CtrlDataManager::readSASPhyerrorcounters Exiting retCode:%d", read.last);
    return read.last;
}

int CtrlDataManager::readPCIePhyerrorcounters(const KeyValueFinder& options, json::Array& rows,
                                              json::Array& failures)
{
    debugLog(3, "CtrlDataManager::readPCIePhyerrorcounters Entering");
    int status = static_cast<int>(getPCIeLaneInformation());
    if (status != 0)
        return status;
    CounterRead read{this, rows, failures};
    // A link is read through the lane that names it; a disabled lane reads
    // nothing.
    auto one = [&](const uint8_t* lane) {
        uint8_t link = lane[kPortOrLinkAt];
        if (lane[kFlagsAt] & kDisabled)
            return read.disabled(lane[kPhyAt], kMsgPcieLaneDisabled);
        // The page address is the address form combined with the link number. The lane's PHY
        // number is used only in a failure row; a good row carries the link.
        read.page(MPI3_CONFIG_PAGETYPE_PCIE_LINK, 0, mpi3phy::kPcieLinkAddressForm | link, kPcieCounterBytes,
                  lane[kPhyAt],
                  [&](const uint8_t* page, json::Object& row) { formPCIePhyerrcounterObject(link, page, row); });
    };
    PhySelection selection = selectPhys(options);
    if (selection.all) {
        // One read per link and not per lane: eight lanes on two links make two page reads. Named
        // lanes are read one by one instead, so two lanes of the same link give two rows.
        std::vector<uint8_t> links;
        status = static_cast<int>(createPCIeLinknumberList(links));
        if (status != 0)
            return status;
        // The numbers were just taken from the same cached list, so the search finds an entry for
        // each.
        for (uint8_t link : links)
            one(findEntry(m_pcieLaneConnections, kPortOrLinkAt, link));
    } else {
        read.named(selection.phys, &CtrlDataManager::isPCIeLaneValid, kMsgPcieLaneInvalid, one);
    }
    debugLog(3, "CtrlDataManager::readPCIePhyerrorcounters Exiting retCode:%d", read.last);
    return read.last;
}

// ---------------------------------------------------------------------------
// One PCIe link's speed
// ---------------------------------------------------------------------------

uint32_t CtrlDataManager::setPCIeLinkSpeed(uint8_t link, uint8_t code)
{
    debugLog(3, "CtrlDataManager::setPCIeLinkSpeed Entering link:%u code:%u", link, code);
    // Two elements of one size: the first is overlaid with the array header, the second carries
    // the data. That is why the header announces one element and the fields go into request[1];
    // what is not set stays zero.
    KV8_LINK_SPEED_CONTROL request[2] = {};
    auto* header = reinterpret_cast<VT8_API_HEADER_ARRAY*>(request);
    header->availableNumberOfElements = 1;
    header->numberOfArrayElements = 1;
    header->sizeOfEachElementInBytes = sizeof(KV8_LINK_SPEED_CONTROL);
    request[1].number = link;
    // Expects a code from the PCIe table, for instance 4 for "8.0". The 255 that
    // getPCIePhyLanespeedVal returns for an unknown word is not filtered here, so the caller has
    // to refuse it first.
    request[1].speed[0] = code;
    KV8_DCMD_MBOX mbox{};
    uint32_t status = VantorumFacade::getInstance()->setPCIeLanespeedControl(
        m_ctrlId, reinterpret_cast<uint8_t*>(request), mbox);
    debugLog(3, "CtrlDataManager::setPCIeLinkSpeed Exiting retCode:0x%x", status);
    return status;
}
