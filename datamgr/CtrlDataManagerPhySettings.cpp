// PHY settings: SAS PHYs and PCIe lanes switched on or off through the PHY
// flags of SAS / PCIe IO Unit Page 1 (current values), the maximum link rate
// of SAS PHYs and the rate of PCIe links, and the checks that decide which
// addressed PHYs make up whole links.
#include "datamgr/CtrlDataManager.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>

#include "cmdline/CmdObject.h"
#include "cmdline/TokenIds.h"
#include "facade/VantorumFacade.h"
#include "datamgr/PhyConnections.h"
#include "model/ReplyArray.h"
#include "output/DebugLog.h"
#include "storagelib/abi/Mpi3.h"

namespace {

using namespace phylist;

// Speed code for a word that names no usable rate. Both speed setters also start from it, so a
// missing option and a bad word end in the same refusal before anything is sent.
constexpr uint8_t kInvalidSpeed = 255;

const char kSasStateStep[] = "Change SAS Phy state";
const char kPcieStateStep[] = "Change PCIe Phy state";

bool contains(const std::vector<uint16_t>& list, uint16_t value)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}

// One configuration page read for a change: its bytes as read, the place
// of its PHY entries, and the PHY count it states (where it has one).
class PhyPage {
public:
    // Only the offsets are fixed here; until read succeeds the page is empty, so count gives 0 and
    // flags gives null. A page used only through byteAt can pass zeros.
    PhyPage(size_t countAt, size_t dataAt, size_t entryBytes)
        : countAt_(countAt), dataAt_(dataAt), entryBytes_(entryBytes)
    {
    }

    // Takes ownership of the buffer that getManufacturingPage hands out and frees it with
    // delete[]. A failed read drops any earlier content and sets the length to 0, so the accessors
    // find nothing. Type and number are kept so that writeCurrent addresses the same page.
    uint32_t read(CtrlDataManager* m, uint8_t type, uint8_t number, uint8_t action)
    {
        uint8_t* raw = nullptr;
        uint32_t length = 0;
        uint32_t status = m->getManufacturingPage(number, action, type, &raw, 0, &length);
        bytes_.reset(status == 0 ? raw : nullptr);
        length_ = status == 0 ? length : 0;
        type_ = type;
        number_ = number;
        return status;
    }

    // The PHY count the page states (0 when the page ends before it).
    size_t count() const { return countAt_ < length_ ? bytes_[countAt_] : 0; }

    // The flags byte of PHY n, or null when n lies past the PHYs the page
    // states or past its end; withCount false bounds by the length alone.
    uint8_t* flags(uint16_t n, bool withCount = true) const
    {
        if (withCount && n >= count())
            return nullptr;
        // The whole entry must lie inside the page, not just its flags byte. With entries of 4
        // bytes starting at offset 8, PHY 2 ends at 8 + 4 * 3 = 20, so a page of 18 bytes gives
        // null for it while PHY 1, ending at 16, is found.
        size_t end = dataAt_ + entryBytes_ * (static_cast<size_t>(n) + 1);
        if (end > length_)
            return nullptr;
        // The pointer leads into the held page itself, so a change made through it is what
        // writeCurrent sends. It must not outlive the page object or a further read.
        return bytes_.get() + dataAt_ + entryBytes_ * n + mpi3phy::kPhyFlagsInEntry;
    }

    // A byte of the page, or -1 past its end.
    int byteAt(size_t offset) const { return offset < length_ ? bytes_[offset] : -1; }

    // An entry that is not in the page counts as not having the bit.
    bool has(uint16_t n, uint8_t bit, bool withCount = true) const
    {
        const uint8_t* f = flags(n, withCount);
        return f && (*f & bit);
    }

    // Writes the page back as current values, at the length it was read.
    uint32_t writeCurrent(CtrlDataManager* m) const
    {
        // The page length is passed in units of 4 bytes, so a page of 64 bytes goes out as 16.
        return m->writeMfgConfigPageData(number_, MPI3_CONFIG_ACTION_WRITE_CURRENT, type_,
                                         static_cast<uint16_t>(length_ / 4), bytes_.get());
    }

private:
    size_t countAt_, dataAt_, entryBytes_;
    // Owns the page bytes from read; edits made through flags collect here until writeCurrent.
    std::unique_ptr<uint8_t[]> bytes_;
    uint32_t length_ = 0;
    uint8_t type_ = 0, number_ = 0;
};

// The same layout serves SAS and PCIe IO Unit Page 1; the page type given to read decides which of
// the two is fetched and written back.
PhyPage unitPage1() { return PhyPage(mpi3phy::kUnit1NumPhys, mpi3phy::kUnit1PhyData, mpi3phy::kUnit1PhyEntry); }
// Read for the host PHY flag only and never written.
PhyPage pcieUnitPage0()
{
    return PhyPage(mpi3phy::kPcieUnit0NumPhys, mpi3phy::kPcieUnit0PhyData, mpi3phy::kPcieUnit0PhyEntry);
}

// Touches the disable bit alone. The other flags share the byte and go back to the controller with
// it, so they must keep the values that were read.
void setDisabled(uint8_t* flags, bool disable)
{
    if (disable)
        *flags = static_cast<uint8_t>(*flags | mpi3phy::kPhyFlagDisable);
    else
        *flags = static_cast<uint8_t>(*flags & ~mpi3phy::kPhyFlagDisable);
}

// A step of a state change that failed: its property row.
void failedStep(CtrlDataManager* m, int status, const char* step, json::Array* failureRows)
{
    std::string message, errorType;
    m->getfwerrordescription(status, message, errorType);
    json::Object row;
    m->fillPropResultRow(status, step, message, row, errorType);
    failureRows->pushBack(row);
}

// A read that a state change needs failed before anything was changed: the
// step's row with the read's failure, then a failure row for each PHY the
// command named (one for "all"), none of which was changed. A lane's link
// is not known then.
int notChanged(CtrlDataManager* m, int status, const char* step, const CtrlDataManager::PhySelection& selection,
               const std::string& state, bool lanes, json::Array* failureRows)
{
    failedStep(m, status, step, failureRows);
    std::string message, errorType;
    m->getfwerrordescription(status, message, errorType);
    auto add = [&](uint16_t phy) {
        json::Object row;
        // The row form follows the kind of command: one state row for "all", a link row for PCIe
        // lanes, a port row for SAS PHYs. The port or link is given as kAll because none has been
        // determined.
        if (selection.all)
            m->formPhyStateObject(status, kAll, state, message, row, errorType);
        else if (lanes)
            m->formPhyLinkStateObject(status, kAll, phy, state, message, row, errorType);
        else
            m->formPhyPortStateObject(status, kAll, phy, state, message, row, errorType);
        // Replaces the kAll given as link number above with a dash.
        if (lanes && !selection.all)
            row["LinkNum"] = json::String("-");
        failureRows->pushBack(row);
    };
    if (selection.all)
        add(kAll);
    for (uint16_t phy : selection.phys)
        add(phy);
    // Hands the status back so that a caller can report and leave in a single return statement.
    return status;
}

// "phy=all": every PHY of the page that valid accepts and kept does not hold
// back changes state in one write; one row tells how it went.
template <class Valid, class Kept>
int setAllPhys(CtrlDataManager* m, PhyPage& page, bool disable, const std::string& state, Valid valid, Kept kept,
               json::Array* rows, json::Array* failureRows)
{
    // The page states its count in one byte, so n stays below 256 and cannot wrap.
    for (uint16_t n = 0; n < page.count(); ++n) {
        // flags gives null when the page is shorter than its stated count demands; such PHYs are
        // passed over.
        uint8_t* flags = page.flags(n);
        if (!flags || !valid(n) || kept(n))
            continue;
        setDisabled(flags, disable);
    }
    // All changes travel in a single write, so they share one status and the one row below, which
    // goes to the success or the failure list accordingly.
    int status = static_cast<int>(page.writeCurrent(m));
    std::string message, errorType;
    if (status != 0)
        m->getfwerrordescription(status, message, errorType);
    json::Object row;
    m->formPhyStateObject(status, kAll, state, status != 0 ? message : "-", row, status != 0 ? errorType : "-");
    (status == 0 ? rows : failureRows)->pushBack(row);
    return status;
}

// The state word upper-cased; only "OFF" disables.
std::string stateWord(const KeyValueFinder& options)
{
    // Without the option the word is empty, which the callers treat like any word other than
    // "OFF".
    KeyValue* option = options.find(TOKEN_STATE);
    std::string word = option ? option->getValue() : std::string();
    // The cast to unsigned char is required: toupper is undefined for negative values, which a
    // plain char can hold.
    for (char& c : word)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return word;
}

}  // namespace

void CtrlDataManager::speedWord(const std::string& word, bool sas, std::string& display, uint8_t& code)
{
    display = word + (sas ? "Gb/s" : "GT/s");
    // The display text is cut to 49 characters; the lookup key below is built from the uncut word.
    if (display.size() > 49)
        display.resize(49);
    std::string key;
    // Brings the word to one decimal for the rate tables: "12" becomes "12.0", "22.5" stays, and
    // "22.50" becomes "22.5" because its second decimal is 0. "22.55" is invalid, since dropping
    // the last digit would silently choose another rate.
    size_t dot = word.find('.');
    if (dot == std::string::npos) {
        key = word + ".0";
    } else if (dot + 2 >= word.size() || word[dot + 2] == '0') {
        // Only the digit after the first decimal one is looked at.
        key = word.substr(0, dot + 2);
    } else {
        key = "Invalid";
    }
    // An invalid key skips the lookup; otherwise SAS and PCIe words go to separate tables, so the
    // same word can stand for different codes.
    code = key == "Invalid" ? kInvalidSpeed : (sas ? getSASPhyLinkspeedVal(key) : getPCIePhyLanespeedVal(key));
}

int CtrlDataManager::doesPhyFormLinkGroup(const std::vector<uint16_t>& requested, std::vector<uint8_t>& masterLinkList,
                                          std::vector<uint16_t>& notAddedPhys)
{
    // Sorts the requested PHYs into whole links and leftovers. If link 1 consists of lanes 0 to 3
    // and the request is 0, 1, 2, 3, 5, then link 1 goes into masterLinkList and PHY 5 into
    // notAddedPhys. Both lists are appended to, so callers pass them empty.
    std::vector<uint8_t> links;
    const int status = static_cast<int>(createPCIeLinknumberList(links));
    if (status != 0)
        return status;
    std::vector<uint16_t> covered;
    for (uint8_t link : links) {
        std::vector<uint16_t> lanes;
        getValidPhys(link, lanes);
        // A link counts only when every one of its lanes was requested; a request for lanes 0 to 2
        // of a four-lane link leaves all three as leftovers.
        bool whole = std::all_of(lanes.begin(), lanes.end(), [&](uint16_t p) { return contains(requested, p); });
        if (!whole)
            continue;
        masterLinkList.push_back(link);
        covered.insert(covered.end(), lanes.begin(), lanes.end());
    }
    for (uint16_t phy : requested)
        if (!contains(covered, phy))
            notAddedPhys.push_back(phy);
    return 0;
}

int CtrlDataManager::doesPhyFormPortNumGroup(const std::vector<uint16_t>& requested,
                                             std::vector<uint16_t>& masterPhyList,
                                             std::vector<uint16_t>& partialPhyList)
{
    // Applies the same whole-link test as doesPhyFormLinkGroup but returns the PHYs instead of the
    // link numbers. Requesting 0, 1, 2, 3, 5 with a link on lanes 0 to 3 gives 0 to 3 as master
    // and 5 as partial.
    std::vector<uint8_t> links;
    const int status = static_cast<int>(createPCIeLinknumberList(links));
    if (status != 0)
        return status;
    for (uint8_t link : links) {
        std::vector<uint16_t> lanes;
        getValidPhys(link, lanes);
        if (std::all_of(lanes.begin(), lanes.end(), [&](uint16_t p) { return contains(requested, p); }))
            masterPhyList.insert(masterPhyList.end(), lanes.begin(), lanes.end());
    }
    // masterPhyList doubles as the record of covered PHYs, so it must be empty on entry; anything
    // already in it would hide a leftover.
    for (uint16_t phy : requested)
        if (!contains(masterPhyList, phy))
            partialPhyList.push_back(phy);
    return 0;
}

// ---------------------------------------------------------------------------
// PHY state
// ---------------------------------------------------------------------------

int CtrlDataManager::setSASPhyState(const KeyValueFinder& options, json::Array* rows, json::Array* failureRows)
{
    debugLog(3, "CtrlDataManager::setSASPhyState Entering");
    const std::string state = stateWord(options);
    const bool disable = state == "OFF";
    const PhySelection selection = selectPhys(options);
    // For use only before the write: it reports every PHY the command named as not changed.
    auto unchanged = [&](int s) { return notChanged(this, s, kSasStateStep, selection, state, false, failureRows); };
    // Loads the SAS PHY list that isSASPhyValid and the port numbers in the rows below rely on.
    int status = static_cast<int>(getSASPhyInformation());
    if (status != 0)
        return unchanged(status);
    std::string message, errorType;
    // Fills message and errorType, which the result lambda reads by reference, so it has to run
    // before any failure row is built.
    auto fail = [&](int s) { getfwerrordescription(s, message, errorType); };

    // The page goes back whole: it is read and written while the controller
    // is held; nothing is read or sent when it cannot be held.
    ControllerHold hold;
    if (const uint32_t held = hold.take(m_controller))
        return unchanged(static_cast<int>(held));
    // Only byteAt is used on this page, so it needs no entry layout.
    PhyPage man0(0, 0, 0);
    // The status is kept rather than acted on at once, because "phy=all" does not need the
    // profile; only named PHYs depend on it further down.
    const int profileRead =
        static_cast<int>(man0.read(this, MPI3_CONFIG_PAGETYPE_MANUFACTURING, 0, MPI3_CONFIG_ACTION_READ_CURRENT));
    // The persistent values are read for comparison only. They show which PHYs are disabled there,
    // and the change itself goes to the current values.
    PhyPage persistent = unitPage1();
    status = static_cast<int>(
        persistent.read(this, MPI3_CONFIG_PAGETYPE_SAS_IO_UNIT, 1, MPI3_CONFIG_ACTION_READ_PERSISTENT));
    if (status != 0)
        return unchanged(status);
    PhyPage host = pcieUnitPage0();
    status = static_cast<int>(host.read(this, MPI3_CONFIG_PAGETYPE_PCIE_IO_UNIT, 0, MPI3_CONFIG_ACTION_READ_CURRENT));
    if (status != 0)
        return unchanged(status);
    // The one page of the four that is edited and written back.
    PhyPage current = unitPage1();
    status = static_cast<int>(current.read(this, MPI3_CONFIG_PAGETYPE_SAS_IO_UNIT, 1, MPI3_CONFIG_ACTION_READ_CURRENT));
    if (status != 0)
        return unchanged(status);

    if (selection.all) {
        // Host PHYs and PHYs disabled in the persistent values keep their
        // flags.
        status = setAllPhys(
            this, current, disable, state, [&](uint16_t n) { return isSASPhyValid(n, nullptr); },
            [&](uint16_t n) {
                // The host flags come from a PCIe page whose stated count is left out of the
                // check, so the lookup is bounded by the page length alone.
                if (!persistent.has(n, mpi3phy::kPhyFlagDisable) && !host.has(n, mpi3phy::kPhyFlagHostPhy, false))
                    return false;
                debugLog(3, "Phy:%d is either a Host Phy or its disabled", n);
                return true;
            },
            rows, failureRows);
        debugLog(3, "CtrlDataManager::setSASPhyState Exiting retCode:%d", status);
        return status;
    }

    // A PHY is changed only where the SAS list holds it and the page has
    // its entry.
    auto changeable = [&](uint16_t phy, const uint8_t** entry) {
        return isSASPhyValid(phy, entry) && current.flags(phy) != nullptr;
    };
    // The status -1 with error type "CLI" marks a refusal decided here, as opposed to an error
    // returned for a command.
    auto refuse = [&](uint16_t phy, int code) {
        json::Object row;
        formPhyPortStateObject(-1, kAll, phy, "-", phylist::message(code), row, "CLI");
        failureRows->pushBack(row);
    };
    auto result = [&](uint16_t phy, uint8_t port, int writeStatus) {
        json::Object row;
        formPhyPortStateObject(writeStatus, port, phy, state, writeStatus != 0 ? message : "-", row,
                               writeStatus != 0 ? errorType : "-");
        (writeStatus == 0 ? rows : failureRows)->pushBack(row);
    };

    // Tri-mode profiles change SAS PHYs a whole PCIe link at a time: a
    // profile that cannot be read leaves that unknown, and nothing changes.
    if (profileRead != 0)
        return unchanged(profileRead);
    // byteAt gives -1 when the page ends before the identifier; the test for profile >= 0 below
    // then treats the PHYs as ungrouped.
    const int profile = man0.byteAt(mpi3phy::kProfileIdentifier);
    // Grouping needs all three: a known profile, one that has links, and a controller that reports
    // PCIe configuration support. The pointer is tested before kv8Value reads through it.
    const bool grouped = profile >= 0 && profile != kProfileWithoutLinks && m_kvStaticCtrlInfo_ &&
              kv8Value(m_kvStaticCtrlInfo_, kv8si::adapterOperations::supportPcieConfig) != 0;

    if (grouped) {
        std::vector<uint16_t> master, partial;
        status = doesPhyFormPortNumGroup(selection.phys, master, partial);
        if (status != 0)
            return unchanged(status);
        // Leftover PHYs are refused one by one, and the whole groups still go ahead.
        for (uint16_t phy : partial)
            refuse(phy, kMsgSasNotWholeGroup);
        // Records whether any flag was edited, so that the write is skipped when every PHY was
        // refused.
        bool changed = false;
        for (uint16_t phy : master) {
            if (!changeable(phy, nullptr)) {
                refuse(phy, kMsgSasPhyInvalid);
                continue;
            }
            setDisabled(current.flags(phy), disable);
            changed = true;
        }
        if (!changed)
            return 0;
        // A single write covers all the groups, so every PHY reported below shares its status.
        status = static_cast<int>(current.writeCurrent(this));
        if (status != 0)
            fail(status);
        // Rows can be built only now that the write status is known. changeable gives the same
        // answer as in the first pass, because neither the list nor the page layout has changed,
        // so no PHY is reported twice.
        for (uint16_t phy : master) {
            const uint8_t* e = nullptr;
            if (!changeable(phy, &e))
                continue;   // reported above
            // The entry comes from the list loaded before the write. A PHY that was disabled then
            // is shown with kAll instead of a port, even when this command has just switched it
            // on.
            result(phy, (e[kFlagsAt] & kDisabled) ? kAll : e[kPortOrLinkAt], status);
        }
        debugLog(3, "CtrlDataManager::setSASPhyState Exiting retCode:%d", status);
        return status;
    }

    // Without grouping each PHY stands alone. Those that cannot be changed are passed over here
    // and refused in the loop after the write.
    for (uint16_t phy : selection.phys)
        if (changeable(phy, nullptr))
            setDisabled(current.flags(phy), disable);
    status = static_cast<int>(current.writeCurrent(this));
    if (status != 0)
        fail(status);
    for (uint16_t phy : selection.phys) {
        const uint8_t* e = nullptr;
        if (changeable(phy, &e))
            result(phy, e[kPortOrLinkAt], status);
        else
            refuse(phy, kMsgSasPhyInvalid);
    }
    debugLog(3, "CtrlDataManager::setSASPhyState Exiting retCode:%d", status);
    return status;
}

int CtrlDataManager::setPCIePhyState(const KeyValueFinder& options, json::Array* rows, json::Array* failureRows)
{
    debugLog(3, "CtrlDataManager::setPCIePhyState Entering");
    const std::string state = stateWord(options);
    const bool disable = state == "OFF";
    const PhySelection selection = selectPhys(options);
    auto unchanged = [&](int s) { return notChanged(this, s, kPcieStateStep, selection, state, true, failureRows); };
    // Loads the lane list that the lane checks and link lookups below work from.
    int status = static_cast<int>(getPCIeLaneInformation());
    if (status != 0)
        return unchanged(status);
    std::string message, errorType;
    auto fail = [&](int s) { getfwerrordescription(s, message, errorType); };

    // The page goes back whole: it is read and written while the controller
    // is held; nothing is read or sent when it cannot be held.
    ControllerHold hold;
    if (const uint32_t held = hold.take(m_controller))
        return unchanged(static_cast<int>(held));
    // Needed only to spare host PHYs under "phy=all", but it is read before the branch, so a
    // failure here stops a command for named lanes as well.
    PhyPage host = pcieUnitPage0();
    status = static_cast<int>(host.read(this, MPI3_CONFIG_PAGETYPE_PCIE_IO_UNIT, 0, MPI3_CONFIG_ACTION_READ_CURRENT));
    if (status != 0)
        return unchanged(status);
    // Edited only for "phy=all". Named lanes go through a fresh page for each link further down.
    PhyPage page1 = unitPage1();
    status = static_cast<int>(page1.read(this, MPI3_CONFIG_PAGETYPE_PCIE_IO_UNIT, 1, MPI3_CONFIG_ACTION_READ_CURRENT));
    if (status != 0)
        return unchanged(status);

    if (selection.all) {
        // Only host PHYs are held back here; unlike the SAS version, the persistent values play no
        // part.
        status = setAllPhys(
            this, page1, disable, state, [&](uint16_t n) { return isPCIeLaneValid(n, nullptr); },
            [&](uint16_t n) {
                if (!host.has(n, mpi3phy::kPhyFlagHostPhy, false))
                    return false;
                debugLog(3, "Phy:%d is a host phy", n);
                return true;
            },
            rows, failureRows);
        debugLog(3, "CtrlDataManager::setPCIePhyState Exiting retCode:%d", status);
        return status;
    }

    std::vector<uint8_t> links;
    std::vector<uint16_t> notAdded;
    // Lanes are switched a whole link at a time, so the request is first turned into link numbers.
    status = doesPhyFormLinkGroup(selection.phys, links, notAdded);
    if (status != 0)
        return unchanged(status);
    for (uint16_t phy : notAdded) {
        json::Object row;
        formPhyPortStateObject(-1, kAll, phy, "-", phylist::message(kMsgPcieNotWholeLink), row, "CLI");
        failureRows->pushBack(row);
    }
    // Refused lanes are reported through their rows alone; the return value comes from the links
    // handled below.
    status = 0;
    for (uint8_t link : links) {
        std::vector<uint16_t> phys;
        getValidPhys(link, phys);
        // Each link's write carries the earlier links' changes: the page is
        // read again for it. A link whose page cannot be read, or whose
        // lanes the page does not all hold, is not changed.
        PhyPage page = unitPage1();
        int linkStatus =
            static_cast<int>(page.read(this, MPI3_CONFIG_PAGETYPE_PCIE_IO_UNIT, 1, MPI3_CONFIG_ACTION_READ_CURRENT));
        // The page must hold every lane before any is edited, so a link is never changed in part.
        // After a failed read flags gives null for each lane, which is why the status is tested
        // along with this result.
        bool inPage = std::all_of(phys.begin(), phys.end(), [&](uint16_t p) { return page.flags(p) != nullptr; });
        if (linkStatus == 0 && !inPage) {
            for (uint16_t phy : phys) {
                json::Object row;
                formPhyLinkStateObject(-1, link, phy, state, phylist::message(kMsgPcieLaneInvalid), row, "CLI");
                failureRows->pushBack(row);
            }
            status = -1;
            continue;
        }
        // All lanes of the link change in one write. When the read failed, nothing is edited or
        // sent, and its status goes on to the rows.
        if (linkStatus == 0) {
            for (uint16_t phy : phys)
                setDisabled(page.flags(phy), disable);
            linkStatus = static_cast<int>(page.writeCurrent(this));
        }
        // Refreshes the shared message for this link, so an earlier link's text is not reported
        // for it.
        if (linkStatus != 0)
            fail(linkStatus);
        for (uint16_t phy : phys) {
            json::Object row;
            formPhyLinkStateObject(linkStatus, link, phy, state, linkStatus != 0 ? message : "-", row,
                                   linkStatus != 0 ? errorType : "-");
            (linkStatus == 0 ? rows : failureRows)->pushBack(row);
        }
        status = linkStatus;
    }
    debugLog(3, "CtrlDataManager::setPCIePhyState Exiting retCode:%d", status);
    return status;
}

// ---------------------------------------------------------------------------
// Link speeds
// ---------------------------------------------------------------------------

namespace {

// A speed request of n entries in the library's array form.
std::vector<KV8_LINK_SPEED_CONTROL> speedRequest(size_t n)
{
    // Element 0 is given over to the array header, so the entries start at index 1. For n = 4 the
    // vector has 5 elements while the header states 4.
    std::vector<KV8_LINK_SPEED_CONTROL> request(n + 1);
    std::memset(request.data(), 0, request.size() * sizeof(KV8_LINK_SPEED_CONTROL));
    auto* header = reinterpret_cast<VT8_API_HEADER_ARRAY*>(request.data());
    header->availableNumberOfElements = static_cast<uint16_t>(n);
    header->numberOfArrayElements = static_cast<uint16_t>(n);
    header->sizeOfEachElementInBytes = sizeof(KV8_LINK_SPEED_CONTROL);
    return request;
}

// The outcome of the speed commands of one operation: the notices 2 and 3
// (a reboot or a controller reset is needed) count as success with their
// description as message; the firmware's own 2 or 3 is a failure.
struct SpeedOutcome {
    CtrlDataManager* manager;
    json::Array* rows;
    uint32_t opcode;   // the speed command: only its own answer is a notice
    // Status of the latest command, with a notice already turned into 0.
    int last = 0;
    bool anyFailed = false;

    template <class Form>
    void add(uint32_t sent, Form form)
    {
        int s = static_cast<int>(sent);
        const bool notice = (s == 2 || s == 3) && VantorumFacade::lastStatusIsNotice(s, opcode);
        std::string message = "-", errorType = "-";
        // The text is looked up with the original code, before a notice is reset to 0 below; that
        // is how a successful row can still say that a reboot or reset is needed.
        if (s != 0)
            manager->getfwerrordescription(s, message, errorType);
        if (notice) {
            s = 0;
            errorType = "-";
        } else if (s != 0) {
            anyFailed = true;
        }
        json::Object row;
        form(s, message, errorType, row);
        // Every command that was sent gets its row here, failed ones included; refusals made
        // before sending go to failureRows instead.
        rows->pushBack(row);
        last = s;
    }

    // Keeps an earlier failure from being hidden by a later success: statuses 5 and then 0 give
    // -1. If the last command failed, its own code is returned.
    int result() const { return last == 0 && anyFailed ? -1 : last; }
};

void refusal(CtrlDataManager* m, json::Array* failureRows, const char* step, const std::string& message)
{
    json::Object row;
    m->fillPropResultRow(-1, step, message, row, "CLI");
    failureRows->pushBack(row);
}

}  // namespace

uint32_t CtrlDataManager::setSASPhyLinkSpeed(uint8_t phy, uint8_t minCode, uint8_t maxCode)
{
    // Builds a request with a single entry, at index 1 behind the header. speed[0] carries the
    // minimum rate and speed[1] the maximum.
    std::vector<KV8_LINK_SPEED_CONTROL> request = speedRequest(1);
    request[1].number = phy;
    request[1].speed[0] = minCode;
    request[1].speed[1] = maxCode;
    KV8_DCMD_MBOX mbox{};
    return VantorumFacade::getInstance()->setSASPhyLinkspeedControl(
        m_ctrlId, reinterpret_cast<uint8_t*>(request.data()), mbox);
}

int CtrlDataManager::setSASPhyLinkSpeed(const KeyValueFinder& options, json::Array* rows, json::Array* failureRows)
{
    debugLog(3, "CtrlDataManager::setSASPhyLinkSpeed Entering");
    int status = static_cast<int>(getSASPhyInformation());
    if (status != 0)
        return status;
    const PhySelection selection = selectPhys(options);
    bool mix = false;
    // A failed query counts as no support for mixed speeds, which leaves only "phy=all" open.
    const bool asked = isSASLinkSpeedMixSupported(mix) == 0;
    if ((!asked || !mix) && !selection.all) {
        refusal(this, failureRows, "Set Linkspeed",
                "Limiting of SAS Phy Linkspeed on individual phy basis is not supported");
        return -1;
    }
    // A missing option leaves code at kInvalidSpeed and so ends in the same refusal as an unusable
    // word.
    KeyValue* option = options.find(TOKEN_PHY_LINK_SPEED);
    std::string display;
    uint8_t code = kInvalidSpeed;
    if (option)
        speedWord(option->getValue(), true, display, code);
    if (code == kInvalidSpeed) {
        refusal(this, failureRows, "Set Linkspeed", "SAS Phy linkspeed is invalid");
        return -1;
    }
    SpeedOutcome outcome{this, rows, KV8_DCMD_SAS_PHY_SPEED_SET};
    // Makes the row builder that SpeedOutcome::add calls once the status is known. phy is copied,
    // but display is held by reference, so the result must not be used outside this method.
    auto speedRow = [&](uint8_t phy) {
        return [this, phy, &display](int s, const std::string& message, const std::string& errorType,
                                     json::Object& row) {
            formSASPhyLinkSpeedObject(s, phy, display, message, row, errorType);
        };
    };
    fw::ReplyArrayView phys = entries(m_sasPhyConnections);
    // Without mixed speeds all PHYs must change together, so they go out as one request with one
    // result row.
    if (selection.all && !mix) {
        // One command for every PHY of the list.
        std::vector<KV8_LINK_SPEED_CONTROL> request = speedRequest(phys.count());
        for (size_t i = 0; i < phys.count(); ++i) {
            request[i + 1].number = phys.at(i)[kPhyAt];
            // The minimum is sent back as the list holds it; only the maximum changes.
            request[i + 1].speed[0] = phys.at(i)[kMinimumAt];
            request[i + 1].speed[1] = code;
        }
        KV8_DCMD_MBOX mbox{};
        outcome.add(VantorumFacade::getInstance()->setSASPhyLinkspeedControl(
                        m_ctrlId, reinterpret_cast<uint8_t*>(request.data()), mbox),
                    speedRow(kAll));
        return outcome.result();
    }
    // Handles one PHY by its list entry, for "phy=all" and for named PHYs alike. A disabled PHY is
    // refused without a command being sent.
    auto one = [&](const uint8_t* e) {
        uint8_t phy = e[kPhyAt];
        if (e[kFlagsAt] & kDisabled) {
            json::Object row;
            formPhyStatusObject(-1, phy, phylist::message(kMsgSasPhyDisabled), row, "CLI");
            failureRows->pushBack(row);
            return;
        }
        outcome.add(setSASPhyLinkSpeed(phy, e[kMinimumAt], code), speedRow(phy));
    };
    if (selection.all) {
        for (size_t i = 0; i < phys.count(); ++i)
            one(phys.at(i));
    } else {
        for (uint16_t phy : selection.phys) {
            const uint8_t* e = nullptr;
            // On success e points at the PHY's list entry, from which the lambda takes the flags
            // and the minimum rate.
            if (isSASPhyValid(phy, &e)) {
                one(e);
                continue;
            }
            json::Object row;
            formPhyStatusObject(-1, static_cast<uint8_t>(phy), phylist::message(kMsgSasPhyInvalid), row, "CLI");
            failureRows->pushBack(row);
        }
    }
    debugLog(3, "CtrlDataManager::setSASPhyLinkSpeed Exiting retCode:%d", outcome.result());
    // Refused PHYs show only in failureRows; the result reflects the commands that were sent.
    return outcome.result();
}

int CtrlDataManager::setPCIePhyLaneSpeed(const KeyValueFinder& options, json::Array* rows, json::Array* failureRows)
{
    debugLog(3, "CtrlDataManager::setPCIePhyLaneSpeed Entering");
    int status = static_cast<int>(getPCIeLaneInformation());
    if (status != 0)
        return status;
    const PhySelection selection = selectPhys(options);
    bool mix = false;
    // The return value is not used: mix starts as false, so support has to be reported expressly
    // before named PHYs are accepted.
    isPCIeLinkSpeedMixSupported(mix);
    if (!mix && !selection.all) {
        refusal(this, failureRows, "Set PCIe Linkspeed",
                "Limiting of PCIe Linkspeed on individual phy basis is not supported");
        return -1;
    }
    KeyValue* option = options.find(TOKEN_PCI_LANE_SPEED);
    std::string display;
    uint8_t code = kInvalidSpeed;
    if (option)
        speedWord(option->getValue(), false, display, code);
    if (code == kInvalidSpeed) {
        refusal(this, failureRows, "Set PCIe Linkspeed", "PCIe Linkspeed is invalid");
        return -1;
    }
    SpeedOutcome outcome{this, rows, KV8_DCMD_PCIE_LANE_SPEED_SET};
    auto speedRow = [&](uint8_t link) {
        return [this, link, &display](int s, const std::string& message, const std::string& errorType,
                                      json::Object& row) {
            formPCIeLinkSpeedObject(s, link, display, message, row, errorType);
        };
    };
    std::vector<uint8_t> links;
    // Without mixed speeds all links go out in one request, numbered by link rather than by PHY.
    if (selection.all && !mix) {
        status = static_cast<int>(createPCIeLinknumberList(links));
        if (status != 0)
            return status;
        std::vector<KV8_LINK_SPEED_CONTROL> request = speedRequest(links.size());
        for (size_t i = 0; i < links.size(); ++i) {
            request[i + 1].number = links[i];
            // A PCIe entry carries its single rate in speed[0], whereas a SAS entry uses speed[0]
            // for the minimum and speed[1] for the maximum.
            request[i + 1].speed[0] = code;
        }
        KV8_DCMD_MBOX mbox{};
        outcome.add(VantorumFacade::getInstance()->setPCIeLanespeedControl(
                        m_ctrlId, reinterpret_cast<uint8_t*>(request.data()), mbox),
                    speedRow(kAll));
        return outcome.result();
    }
    // With mixed speeds, "phy=all" takes every link from the list; named PHYs fill links in the
    // block below.
    status = static_cast<int>(selection.all ? createPCIeLinknumberList(links) : 0);
    if (status != 0)
        return status;
    if (!selection.all) {
        std::vector<uint16_t> notAdded;
        // A rate applies to a link as a whole, so only completely named links are kept. The other
        // PHYs are refused by the loop below, and the kept links still go ahead.
        status = doesPhyFormLinkGroup(selection.phys, links, notAdded);
        if (status != 0)
            return status;
        for (uint16_t phy : notAdded) {
            json::Object row;
            formPhyStatusObject(-1, static_cast<uint8_t>(phy), phylist::message(kMsgPcieNotWholeLink), row, "CLI");
            failureRows->pushBack(row);
        }
    }
    // A link follows its first lane.
    for (uint8_t link : links) {
        // The lookup matches on the link number and yields one lane, whose disabled flag decides
        // for the whole link. A link without an entry is passed over without a row.
        const uint8_t* lane = findEntry(m_pcieLaneConnections, kPortOrLinkAt, link);
        if (!lane)
            continue;
        if (lane[kFlagsAt] & kDisabled) {
            json::Object row;
            formPhyStatusObject(-1, lane[kPhyAt], phylist::message(kMsgPcieLaneDisabled), row, "CLI");
            failureRows->pushBack(row);
            continue;
        }
        outcome.add(setPCIeLinkSpeed(link, code), speedRow(link));
    }
    debugLog(3, "CtrlDataManager::setPCIePhyLaneSpeed Exiting retCode:%d", outcome.result());
    return outcome.result();
}
