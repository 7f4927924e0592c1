// The help command ("help", "<command> help", "help verbose", a bare program
// name): prints the usage texts of the help table that the query selects,
// for every controller it reports on, hiding the rows of commands the
// controller cannot run, of commands the program has no processor for and
// of the other edition. Help is plain text whatever output format was asked
// for, and is followed by no status block.
#include "base/Edition.h"
#include "cmdline/ControllerObjects.h"
#include "cmdline/RunMode.h"
#include "cmdline/TokenIds.h"
#include "commands/ProcessorBase.h"
#include "commands/help/HelpListing.h"
#include "commands/system/VersionBanner.h"
#include "controller/Controller.h"
#include "controller/ControllerId.h"
#include "datamgr/CtrlDataManager.h"
#include "facade/VantorumFacadeKV.h"
#include "output/DebugLog.h"
#include "output/Output.h"
#include "output/json/Writer.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <strings.h>
#include <vector>

namespace {

// The controller number of a line that names none.
constexpr int kNoController = CmdObject::kNoController;
constexpr int kTextOutput = 2;

void print(const std::string& text)
{
    json::Writer::print(text.c_str());
}

// The controller objects of the run, deleted with the list.
struct ControllerObjects {
    ArrayList<CpController*>* list = nullptr;

    // The list stays null when the query addressed no controller. Otherwise the objects go first
    // and the list last, because the loop still reads them through it.
    ~ControllerObjects()
    {
        if (list == nullptr)
            return;
        for (unsigned short i = 0; i < list->getCount(); ++i)
            delete list->get(i);
        delete list;
    }
    // A null list counts as zero, so callers may loop over count() without a test of their own.
    // at() makes no such test and needs i below count().
    unsigned count() const { return list != nullptr ? list->getCount() : 0; }
    CpController* at(unsigned i) const { return list->get(static_cast<unsigned short>(i)); }
};

class HelpCp : public Processor<HelpCp> {
public:
    static constexpr const char* kLogName = "HelpCp";
    static constexpr unsigned short kCpIds[] = {TOKEN_CPID_HELP};
    static constexpr unsigned short kTypes[] = {kAnyCtrlType};

    // The records start as fillSupported leaves them, and a help that names no controller is
    // filtered by that state because readControllerData does not run for it. The callbacks let
    // HelpListing ask about the program without including the registry or the edition code itself.
    HelpCp()
    {
        m_records.fillSupported();
        // HelpListing::isHidden asks this for each row that has a command id and drops the row
        // when the registry is empty for that id.
        m_environment.hasProcessor = [](int cpId) {
            return !CpRegistry::getInstance()->isEmpty(static_cast<unsigned short>(cpId));
        };
        m_environment.acceptsOem = [](std::uint8_t oemId) { return ::acceptsOem(oemId); };
        m_environment.programName = programName(0);
    }

protected:
    int run(CpController* controller, CmdObject* cmd) override;

private:
    // The SAS address of the controller at list position i, read once per
    // command: 0 with *address set, else the read's status.
    std::uint32_t sasAddress(Controller* target, unsigned i, std::uint64_t* address);
    int readControllerData(CpController* object, unsigned index);

    // The done flag tells a read not yet made from one that failed, so a failed status is kept as
    // well and the controller is not asked again.
    struct SasRead {
        bool done = false;
        std::uint32_t status = 0;
        std::uint64_t address = 0;
    };
    // One entry per list position. run sizes it from the controller count before the first call of
    // sasAddress, which indexes it unchecked.
    std::vector<SasRead> m_sasReads;
    HelpCtrlRecords m_records;
    HelpEnvironment m_environment;
};

// Works in three steps: settles which list position to report on, turns the tags of the command
// line into a query, then prints one document per reported controller. The globals
// helpControllerNumber, allControllersMode and sasAddressMode carry the selection in and are
// rewritten on the way, so the order of the checks matters.
int HelpCp::run(CpController*, CmdObject* cmd)
{
    debugLog(3, "Entering HelpCp::process helpCtrlID=%d, token_C_All=%d ", helpControllerNumber,
             allControllersMode);
    int result = CP_SUCCESS;

    // Controllers are looked up only when the query addresses one: a help
    // that names none never reads them.
    ControllerObjects objects;
    std::unique_ptr<CmdObject> lookup;
    if (helpControllerNumber != kNoController || allControllersMode == 1 || sasAddressMode == 1) {
        lookup.reset(new CmdObject());
        objects.list = allCpControllers(lookup.get());
    }
    KeyValueFinder options(cmd->getKeyValueList());
    HelpQuery query;
    outputFormat = kTextOutput;

    const unsigned count = objects.count();
    m_sasReads.assign(count, SasRead());
    // With no controllers at all, the three selections are cleared. The query then falls back to
    // help without a controller: no "not found" line, no controller header and a single pass.
    if (count == 0) {
        helpControllerNumber = kNoController;
        allControllersMode = 0;
        sasAddressMode = 0;
    }
    // Valid numbers run from 0 to count - 1. With two controllers, number 2 is reported as not
    // found and help goes on as if none had been named.
    if (helpControllerNumber != kNoController && (helpControllerNumber < 0 ||
                                                  static_cast<unsigned>(helpControllerNumber) >= count)) {
        json::Writer::printf("Controller-%d not found\n", helpControllerNumber);
        helpControllerNumber = kNoController;
    }
    // Position 0 is where the loop below starts. Setting the number also makes the later tests
    // against kNoController treat every pass as one with a controller.
    if (allControllersMode == 1)
        helpControllerNumber = 0;
    std::uint8_t index = helpControllerNumber != kNoController ? static_cast<std::uint8_t>(helpControllerNumber) : 0;

    // Addresses are compared as hexadecimal text without prefix or leading zeros, ignoring case: a
    // controller at 0x5A0 gives "5A0", which "5a0" matches. Controllers without an object or with
    // a failed read are passed over.
    if (sasAddressMode == 1) {
        for (unsigned i = 0; i < count; ++i) {
            Controller* target = objects.at(i)->getController();
            std::uint64_t address = 0;
            if (target == nullptr || sasAddress(target, i, &address) != 0)
                continue;
            char text[32];
            std::snprintf(text, sizeof text, "%llX", static_cast<unsigned long long>(address));
            if (strcasecmp(text, helpSasAddress.c_str()) == 0) {
                helpControllerNumber = target->getControllerId()->getDisplayId() & 0xFF;
                index = static_cast<std::uint8_t>(helpControllerNumber);
                break;
            }
        }
    }
    // Starts true for a chosen controller. The tag loop below can clear it but not set it, so a
    // query without a controller cannot become one for a whole controller.
    bool wholeController = helpControllerNumber != kNoController;
    if (sasAddressMode == 1 && helpControllerNumber == kNoController)
        json::Writer::printf("Controller-%s not found\n", helpSasAddress.c_str());

    // The query: the controller tag first and the kind markers after it keep
    // the help of a controller as a whole.
    const int tagCount = options.countKey(TOKEN_HELP_TAG);
    // The tags controller, syntax marker keep wholeController, while a second tag of another kind
    // clears it and appendRows then asks for a match on the tags. The position counts: a
    // controller tag in second place clears it too.
    for (int k = 0; k < tagCount; ++k) {
        const int tag = options.find(TOKEN_HELP_TAG, k)->getInt();
        if (k == 0 && tag != TOKEN_TAG_CTRL && tag != TOKEN_TAG_SAS)
            wholeController = false;
        if (k > 0 && tag != TOKEN_TAG_CMDSYTX && tag != TOKEN_TAG_DETAILED)
            wholeController = false;
        query.push_back(tag);
    }
    const bool generalListAsked = options.countKey(TOKEN_HELP_HELP) > 0;

    bool bannerPrinted = false;
    // The test stands at the end because help must be printed once even when there is no
    // controller.
    do {
        bool swapped = false;
        // The bound on index protects at(). The status kept here is what run returns, unless the
        // choice of text below replaces it with CP_FAILURE.
        if (index < count && helpControllerNumber != kNoController)
            result = readControllerData(objects.at(index), index);

        // Made anew on each pass, after the records of this controller are read, since they decide
        // which rows are hidden.
        const HelpListing listing(m_environment, m_records);
        // This may turn the syntax marker in the query into the detailed one, so hasDetailedTag
        // has to be asked afterwards to see the change.
        listing.selectDetailedIfSingle(query, &swapped);
        const bool detailed = HelpListing::hasDetailedTag(query);

        std::string text;
        if (!bannerPrinted) {
            text += versionBanner();
            bannerPrinted = true;
        }
        if (allControllersMode == 0 && helpControllerNumber == kNoController) {
            text += "\n\n";
        } else if (sasAddressMode == 1) {
            text += "\n\nController : " + helpSasAddress + "\n";
        } else {
            text += "\n\nController : " + std::to_string(index) + "\n";
        }

        // The general list returns CP_FAILURE when asked for as well as when it stands in for a
        // query that matched nothing.
        if (generalListAsked) {
            text += listing.render(kHelpGeneralList, false);
            result = CP_FAILURE;
        } else if (listing.appendRows(query, wholeController, detailed, text) == 0) {
            text += kHelpNotFound;
            text += listing.render(kHelpGeneralList, false);
            result = CP_FAILURE;
        }
        // The next controller may hide other rows, so its matches have to be counted with the
        // syntax marker back in place.
        if (swapped)
            HelpListing::restoreSyntaxTag(query);
        print(text);
        endDocument();
        ++index;
    } while (index < count && allControllersMode == 1);

    setErrorHandled(true);
    return result;
}

// Both the search by address in run and readControllerData come through here, so a controller
// found by its address is not read twice. On failure *address is left as the caller set it.
std::uint32_t HelpCp::sasAddress(Controller* target, unsigned i, std::uint64_t* address)
{
    SasRead& read = m_sasReads[i];
    if (!read.done) {
        read.status = CtrlDataManager::getInstance(target)->getSasAddress(&read.address);
        read.done = true;
    }
    if (read.status == 0)
        *address = read.address;
    return read.status;
}

// Reads what the filters need of the controller at list position index; a
// failed read leaves its records all 0xFF (everything supported). Returns
// the status of the last read.
int HelpCp::readControllerData(CpController* object, unsigned index)
{
    Controller* target = object->getController();
    if (target == nullptr)
        return CP_SUCCESS;
    CtrlDataManager* data = CtrlDataManager::getInstance(target);
    const std::uint32_t ctrlId = data->getCtrlId();
    HelpCtrlRecords& r = m_records;

    std::uint64_t address = 0;
    // Replaces the address the user gave by the one read, in upper case with a prefix. The search
    // in run has finished comparing by then.
    if (sasAddress(target, index, &address) == 0) {
        char text[32];
        std::snprintf(text, sizeof text, "0X%llX\n\n", static_cast<unsigned long long>(address));
        helpSasAddress = text;
    }

    // Each record is zeroed before its read, so that bits of the preceding controller cannot
    // remain when several are reported in one run.
    std::memset(r.staticInfo, 0, sizeof r.staticInfo);
    std::memset(r.staticMask, 0, sizeof r.staticMask);
    std::memset(r.dynamicInfo, 0, sizeof r.dynamicInfo);
    std::memset(r.dynamicMask, 0, sizeof r.dynamicMask);
    std::uint32_t status = data->getCtrlInfo(r.staticInfo, r.dynamicInfo, r.staticMask, r.dynamicMask);
    if (status != 0) {
        std::memset(r.staticInfo, 0xFF, sizeof r.staticInfo);
        std::memset(r.staticMask, 0xFF, sizeof r.staticMask);
    }

    std::memset(r.propCurrent, 0, sizeof r.propCurrent);
    std::memset(r.propPopulated, 0, sizeof r.propPopulated);
    std::memset(r.propModifiable, 0, sizeof r.propModifiable);
    status = data->getCtrlProp(r.propCurrent, r.propPopulated, r.propModifiable);
    // Of the failed reads in this method, this is the one the user is told about; the others just
    // change the records.
    if (status != 0) {
        json::Writer::printf("Failed reading Controller-%u information\n\n", index);
        std::memset(r.propCurrent, 0xFF, sizeof r.propCurrent);
        std::memset(r.propPopulated, 0xFF, sizeof r.propPopulated);
        std::memset(r.propModifiable, 0xFF, sizeof r.propModifiable);
    }

    VantorumFacadeKV* facade = VantorumFacadeKV::getInstance();
    std::memset(r.autoCfg, 0, sizeof r.autoCfg);
    std::memset(r.autoCfgExtra, 0, sizeof r.autoCfgExtra);
    // The call takes these two holders, but no filter here uses what they hold.
    fw::HeldAnswer options, immediateOptions;
    status = facade->getAutoConfigurationInfo(ctrlId, r.autoCfg[0], r.autoCfg[1], r.autoCfg[2], &options,
                                              &immediateOptions, r.autoCfgExtra);
    if (status != 0)
        std::memset(r.autoCfg, 0xFF, sizeof r.autoCfg);

    std::memset(r.snapdump, 0, sizeof r.snapdump);
    // The call wants the address of a pointer for each block, so the rows of the record are passed
    // by way of local pointers.
    std::uint8_t* snapdump[3] = {r.snapdump[0], r.snapdump[1], r.snapdump[2]};
    status = facade->getSnapdumPropInfo(ctrlId, &snapdump[0], &snapdump[1], &snapdump[2]);
    if (status != 0)
        std::memset(r.snapdump, 0xFF, sizeof r.snapdump);

    std::memset(r.platformSecurity, 0, sizeof r.platformSecurity);
    fw::HeldAnswer lists[4];
    status = facade->getSPDMPsecInfo(ctrlId, r.platformSecurity, &lists[0], &lists[1], &lists[2], &lists[3]);
    if (status != 0)
        std::memset(r.platformSecurity, 0xFF, sizeof r.platformSecurity);
    return static_cast<int>(status);
}

}  // namespace

VT_PROCESSOR(HelpCp)
