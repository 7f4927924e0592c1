#include "frontend/ControllerDispatcher.h"

#include "base/Edition.h"
#include "cmdline/CmdObject.h"
#include "cmdline/ControllerObjects.h"
#include "cmdline/CpController.h"
#include "cmdline/CpRegistry.h"
#include "cmdline/RunMode.h"
#include "cmdline/TokenIds.h"
#include "commands/Processors.h"
#include "controller/Controller.h"
#include "controller/ControllerId.h"
#include "controller/ControllerRegistry.h"
#include "controller/TriModeControllerExplorer.h"
#include "datamgr/ConfigDataManager.h"
#include "datamgr/CtrlDataManager.h"
#include "frontend/CommandDriver.h"
#include "output/DebugLog.h"
#include "output/FailedReads.h"
#include "output/Output.h"
#include "output/ResultCatalogue.h"
#include "output/ResultReporter.h"
#include "output/json/Json.h"
#include "transport/TransportHooks.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

namespace {

// Display number of a controller identifier not numbered yet.
constexpr uint8_t kUnnumbered = 255;

const char kFwIncompatible[] = "CLI and Firmware are not compatible. Use the compatible versions to proceed.";
const char kNumbersUncertain[] =
    "Controller %d not selected: a controller could not be read, so controller numbers are not certain. "
    "Select the controller by its SAS address (/sas0X500605B0..., the SASAddress as show lists it).";

// Commands that a controller without a usable controller still answers at
// system level (help and version).
bool isSystemFallbackWord(uint16_t word)
{
    return word == TOKEN_APPVERSION || word == TOKEN_HELP || word == TOKEN_HELP_SHT ||
           word == TOKEN_Q_MARK;
}

// The views: every show (the termlog's, which writes what it read into a
// file, and a virtual drive's expansion views, which the grammar files with
// the expansion, included), the activation status, the support bundle,
// which gathers views, and a foreign import's preview without a key.
bool onlyReads(CmdObject* cmd)
{
    KeyValueFinder finder(cmd->getKeyValueList());
    if (cmd->getType() == TOKEN_SHOW || cmd->getCpId() == TOKEN_CPID_GET_TERMLOG ||
        cmd->getCpId() == TOKEN_CPID_CTRL_GET_STATUS)
        return true;
    if (cmd->getCpId() == TOKEN_CPID_VD_EXPANSION)
        return finder.countKey(TOKEN_SHOW) > 0 || finder.countKey(TOKEN_OCE_DRIVE_INFO) > 0;
    // A preview of a foreign import only reads, unless a key it is given
    // unlocks drives first.
    if (cmd->getType() == TOKEN_IMPORT && finder.countKey(TOKEN_PREVIEW) > 0)
        return finder.countKey(TOKEN_KEY) == 0 && finder.countKey(TOKEN_FILEPATH) == 0;
    return cmd->getType() == TOKEN_GET && finder.countKey(TOKEN_OTC) > 0;
}

bool isHelpOrVersionWord(uint16_t word)
{
    return isSystemFallbackWord(word) || word == TOKEN_HELP_MWCLI;
}

TriModeCtrlId* triModeId(Controller* controller)
{
    if (controller == nullptr)
        return nullptr;
    return dynamic_cast<TriModeCtrlId*>(controller->getControllerId());
}

// What a controller's identifier tells the state check.
struct IdFacts {
    uint32_t workingState = 0;
    int64_t initRetCode = 0;
    int failureStatus = -1;
    bool safeMode = false;
    bool fwCompatError = false;
    uint8_t oemId = 0;
    uint8_t displayId = kUnnumbered;
    std::string errorText;
    bool placeKnown = true;
    std::string failureText;
    std::string pciText;
};

IdFacts factsOf(Controller* controller)
{
    IdFacts facts;
    if (controller == nullptr)
        return facts;
    ControllerId* id = controller->getControllerId();
    if (id != nullptr)
        facts.displayId = id->getDisplayId();
    if (TriModeCtrlId* tri = triModeId(controller)) {
        facts.workingState = tri->getWorkingState();
        facts.initRetCode = tri->getInitRetCode();
        facts.failureStatus = tri->discoveryFailureStatus();
        facts.safeMode = tri->isInSafeMode() != 0;
        facts.fwCompatError = tri->getFwCompatError() != 0;
        facts.oemId = tri->getOemId();
        facts.errorText = tri->failureReason();
        facts.placeKnown = tri->isPlaceKnown();
        facts.failureText = tri->discoveryFailureText(true);
        facts.pciText = tri->pciAddressText();
    }
    return facts;
}

// Whether this edition serves the controller. Only an OEM id that was read
// (or taken from the controller's supervisor function) can belong to
// another edition: a controller that was not queried, or whose information
// could not be read, is kept (the latter without a number: its place is
// unknown).
bool servedByEdition(Controller* controller)
{
    TriModeCtrlId* tri = triModeId(controller);
    if (tri == nullptr || (tri->getWorkingState() & 0xFFu) != 0 || !tri->isOemKnown())
        return true;
    return acceptsOem(tri->getOemId());
}

bool placeKnown(ControllerId* id)
{
    TriModeCtrlId* tri = dynamic_cast<TriModeCtrlId*>(id);
    return tri == nullptr || tri->isPlaceKnown();
}

bool isBusy(Controller* controller)
{
    TriModeCtrlId* tri = triModeId(controller);
    return tri != nullptr && tri->getWorkingState() == CTRL_STATE_BUSY;
}

template <typename T>
void deleteAll(ArrayList<T*>* list)
{
    if (list == nullptr)
        return;
    for (unsigned i = 0; i < list->getCount(); ++i)
        delete list->get(static_cast<unsigned short>(i));
    delete list;
}

}  // namespace

// Per-run values of process().
struct ControllerDispatcher::RunState {
    int retCode = 0;
    int last = 0;
    bool exempt = false;
    bool safeMark = false;
    bool reported = false;
    ArrayList<CpController*>* postList = nullptr;
    // The failed reads of each controller's working-state check, told when
    // its own turn comes.
    std::map<const CpController*, std::vector<FailedRead>> heldReads;
};

ControllerDispatcher* ControllerDispatcher::getInstance()
{
    static ControllerDispatcher instance;
    return &instance;
}

// The transport asks which controller object a library controller id
// belongs to (to word drive messages): the dispatcher's list answers.
static Controller* controllerOfLibraryId(uint32_t ctrlId)
{
    ArrayList<Controller*>* controllers = ControllerDispatcher::getInstance()->getControllerList();
    if (!controllers)
        return nullptr;
    for (unsigned short i = 0; i < controllers->getCount(); ++i) {
        Controller* controller = controllers->get(i);
        TriModeCtrlId* id = controller ? dynamic_cast<TriModeCtrlId*>(controller->getControllerId()) : nullptr;
        if (id && id->getCtrlId() == ctrlId)
            return controller;
    }
    return nullptr;
}

ControllerDispatcher::ControllerDispatcher()
{
    registerControllers();
    ControllerRegistry::getInstance();
    registerTriModeControllerMgmt();
    setControllerLookup(&controllerOfLibraryId);
    setAllCpControllersProvider(
        [](CmdObject* cmd) { return ControllerDispatcher::getInstance()->getAllCpControllers(cmd); });
}

ControllerDispatcher::~ControllerDispatcher() {}

std::string ControllerDispatcher::readSasText(Controller* controller, bool* readOk, uint64_t* address)
{
    if (readOk != nullptr)
        *readOk = false;
    if (controller == nullptr)
        return std::string();
    uint64_t sas = 0;
    if (CtrlDataManager::getInstance(controller)->getSasAddress(&sas) != 0)
        return std::string();
    if (readOk != nullptr)
        *readOk = true;
    if (address != nullptr)
        *address = sas;
    char text[50];
    std::snprintf(text, sizeof text, "0X%llX", static_cast<unsigned long long>(sas));
    return text;
}

void ControllerDispatcher::getControllerIdList(uint16_t commandWord)
{
    (void)commandWord;
    if (controllerIdListPtr_ == nullptr)
        controllerIdListPtr_ = ControllerRegistry::getInstance()->getControllerIds();
}

Controller* ControllerDispatcher::findController(uint8_t displayNumber)
{
    if (controllerListPtr_ == nullptr)
        return nullptr;
    for (unsigned i = 0; i < controllerListPtr_->getCount(); ++i) {
        Controller* controller = controllerListPtr_->get(static_cast<unsigned short>(i));
        if (controller != nullptr && controller->getControllerId() != nullptr &&
            controller->getControllerId()->getDisplayId() == displayNumber)
            return controller;
    }
    return nullptr;
}

CpController* ControllerDispatcher::getCpController(CmdObject* cmd)
{
    uint8_t selection = cmd->getControllerIndex();
    uint16_t word = cmd->getType();
    if (selection == ParsedObject::kNoController)
        return new CpController(nullptr, cmd);

    Controller* found = nullptr;
    if (controllerListPtr_ != nullptr && !sasAddressMode)
        found = findController(selection);

    if (found == nullptr) {
        if (controllerIdListPtr_ == nullptr) {
            getControllerIdList(word);
            if (controllerIdListPtr_ == nullptr)
                return isSystemFallbackWord(word) ? new CpController(nullptr, cmd) : nullptr;
        }

        // Resume after the last numbered identifier.
        unsigned count = controllerIdListPtr_->getCount();
        int counter = -1;
        unsigned start = 0;
        for (unsigned k = count; k-- > 0;) {
            uint8_t number = controllerIdListPtr_->get(static_cast<unsigned short>(k))->getDisplayId();
            if (number != kUnnumbered) {
                counter = number;
                start = k + 1;
                break;
            }
        }
        if (sasAddressMode)
            start = 0;
        else if (start >= count)
            return nullptr;

        ControllerRegistry* registry = ControllerRegistry::getInstance();
        const std::string wanted = cmd->getSasAddress();
        for (unsigned k = start; k < count && found == nullptr; ++k) {
            ControllerId* id = controllerIdListPtr_->get(static_cast<unsigned short>(k));
            if (id->getDisplayId() != kUnnumbered) {
                // Numbered by an earlier walk (SAS addressing walks again
                // from the start): compare, do not number twice.
                Controller* known = findController(id->getDisplayId());
                if (known != nullptr && sasAddressMode && !wanted.empty() && readSasText(known) == wanted)
                    found = known;
                continue;
            }
            // A controller whose place is unknown bears no number, and no
            // SAS address is known to select it by.
            if (!placeKnown(id))
                continue;
            Controller* controller = registry->getController(id);
            if (controller == nullptr)
                continue;
            IdFacts facts = factsOf(controller);
            debugLog(4, "CpControllerMgmt::getCpController ctrlId=%u personality=%u displayId=%u",
                     triModeId(controller) ? triModeId(controller)->getCtrlId() : 0u,
                     triModeId(controller) ? triModeId(controller)->getPersonality() : 0u,
                     facts.displayId);
            if (!servedByEdition(controller)) {
                delete controller;
                continue;
            }
            std::string sasText;
            if ((facts.workingState & 0xFFu) == 0 && facts.initRetCode == 0)
                sasText = readSasText(controller);
            // 252..255 are selection codes, not controller numbers.
            int number = counter < 0 ? controller->getDisplayIdBase() : counter + 1;
            if (number > 251) {
                delete controller;
                break;
            }
            counter = number;
            id->setDisplayId(static_cast<uint8_t>(number));
            if (controllerListPtr_ == nullptr)
                controllerListPtr_ = new ArrayList<Controller*>(4);
            controllerListPtr_->add(controller);
            if (sasAddressMode ? (!sasText.empty() && sasText == wanted) : selection == number)
                found = controller;
        }
        if (found == nullptr)
            return isSystemFallbackWord(word) ? new CpController(nullptr, cmd) : nullptr;
    }
    return CpControllerFactory::getInstance()->create(found, cmd);
}

bool ControllerDispatcher::numbersUncertain() const
{
    for (unsigned i = 0; controllerIdListPtr_ != nullptr && i < controllerIdListPtr_->getCount(); ++i)
        if (!placeKnown(controllerIdListPtr_->get(static_cast<unsigned short>(i))))
            return true;
    return false;
}

ArrayList<CpController*>* ControllerDispatcher::getAllCpControllers(CmdObject* cmd)
{
    return getAllCpControllers(cmd, nullptr);
}

ArrayList<CpController*>* ControllerDispatcher::getAllCpControllers(CmdObject* cmd, ArrayList<uint8_t>* skipped)
{
    if (controllerListPtr_ == nullptr) {
        getControllerIdList(cmd->getType());
        if (controllerIdListPtr_ == nullptr)
            return nullptr;
        ArrayList<Controller*>* all = ControllerRegistry::getInstance()->getControllers(controllerIdListPtr_);
        if (all == nullptr)
            return nullptr;
        // Controllers whose place is unknown go last, without a number.
        ArrayList<Controller*>* kept = new ArrayList<Controller*>(4);
        ArrayList<Controller*> unplaced(4);
        for (unsigned i = 0; i < all->getCount(); ++i) {
            Controller* controller = all->get(static_cast<unsigned short>(i));
            if (!servedByEdition(controller))
                delete controller;
            else if (!placeKnown(controller->getControllerId()))
                unplaced.add(controller);
            else
                kept->add(controller);
        }
        delete all;
        for (unsigned i = 0; i < unplaced.getCount(); ++i)
            kept->add(unplaced.get(static_cast<unsigned short>(i)));
        if (kept->getCount() == 0) {
            delete kept;
            return nullptr;
        }
        // Numbers 252 to 255 are selection codes: controllers past 251 get
        // no number, are left out, and the user is told so.
        controllerListPtr_ = new ArrayList<Controller*>(4);
        int number = -1;
        unsigned leftOut = 0;
        for (unsigned i = 0; i < kept->getCount(); ++i) {
            Controller* controller = kept->get(static_cast<unsigned short>(i));
            if (!placeKnown(controller->getControllerId())) {
                controllerListPtr_->add(controller);
                continue;
            }
            number = number < 0 ? controller->getDisplayIdBase() : number + 1;
            if (number > 251) {
                delete controller;
                ++leftOut;
                continue;
            }
            controller->getControllerId()->setDisplayId(static_cast<uint8_t>(number));
            controllerListPtr_->add(controller);
        }
        delete kept;
        if (leftOut > 0) {
            debugLog(1, "CpControllerMgmt::getAllCpControllers - %u controllers beyond number 251 left out", leftOut);
            std::fprintf(stderr, "Controller limit reached: %u controller(s) beyond controller 251 not shown.\n",
                         leftOut);
        }
    }

    CpControllerFactory* factory = CpControllerFactory::getInstance();
    unsigned count = controllerListPtr_->getCount();
    ArrayList<CpController*>* objects = new ArrayList<CpController*>(static_cast<unsigned short>(count ? count : 1));
    for (unsigned i = 0; i < count; ++i) {
        Controller* controller = controllerListPtr_->get(static_cast<unsigned short>(i));
        uint8_t number = controller->getControllerId()->getDisplayId();
        CmdObject* copy = new CmdObject(*cmd, number);
        copy->setControllerIndex(number);
        CpController* object = factory->create(controller, copy);
        if (object == nullptr) {
            // A controller no object type serves is left out; the others
            // still run.
            delete copy;
            if (skipped != nullptr)
                skipped->add(number);
            continue;
        }
        objects->add(object);
    }
    if (objects->getCount() == 0 && (skipped == nullptr || skipped->getCount() == 0)) {
        delete objects;
        return nullptr;
    }
    return objects;
}

bool ControllerDispatcher::checkCommand(ArrayList<ParsedObject*>* commands)
{
    if (commands == nullptr)
        return false;
    for (unsigned i = 0; i < commands->getCount(); ++i) {
        CmdObject* cmd = static_cast<CmdObject*>(commands->get(static_cast<unsigned short>(i)));
        if (cmd == nullptr)
            continue;
        uint16_t word = cmd->getType();
        if (word == TOKEN_DOWNLOAD || word == TOKEN_ACK)
            return true;
        KeyValueFinder finder(cmd->getKeyValueList());
        int first = finder.countKey(TOKEN_OBJ_CONTROLLER) + finder.countKey(TOKEN_OBJ_SAS);
        // One walk past the controller options (indexing the linked list per
        // option would be quadratic in a long option list).
        KeyValueList* options = cmd->getKeyValueList();
        if (options == nullptr)
            continue;
        int k = 0;
        for (KeyValueList::iterator it = options->begin(); !it.atEnd(); ++it, ++k) {
            KeyValue* option = *it;
            if (k >= first && option != nullptr && option->getKey() == TOKEN_EVENTS)
                return true;
        }
    }
    return false;
}

std::string ControllerDispatcher::getAdapterStatusStr(uint32_t workingState, uint8_t displayNumber,
                                                  const std::string& sasText)
{
    char part[100] = "";
    if (sasAddressMode) {
        if (!sasText.empty())
            std::snprintf(part, sizeof part, " %s", sasText.c_str());
    } else {
        std::snprintf(part, sizeof part, " %d", displayNumber);
    }
    return TriModeCtrlId::workingStateText(workingState, part);
}

int ControllerDispatcher::printError(int rc, const std::string& description, uint8_t selection,
                                 const std::string& sasText)
{
    json::Object status;
    if (selection != ParsedObject::kAllControllers) {
        if (sasAddressMode)
            status["Controller"] = json::String(sasText);
        else
            status["Controller"] = json::Number(selection);
    }
    status["Status"] = json::String(rc != 0 ? "Failure" : "Success");
    if (rc != 0)
        status["ErrCd"] = json::Number(rc < 0 ? 1000L + std::labs(static_cast<long>(rc)) : rc, 1);
    status["Description"] = json::String(description.empty() ? "None" : description);
    json::Object document;
    document["Command Status"] = status;
    setNextDocumentStatus(rc);
    writeObject(document);
    return 0;
}

// One controller object through the working-state, initialisation and
// firmware checks; false when it must not run. Every refusal with a text is
// reported as one status block.
bool ControllerDispatcher::stateCheck(RunState& run, CpController* object, bool allPath, bool unknownPresent,
                                  CmdObject* cmd)
{
    Controller* controller = object->getController();
    IdFacts facts = factsOf(controller);
    uint32_t state = facts.workingState;
    bool allow = run.exempt;

    if (!facts.placeKnown) {
        // Only a run over all controllers reaches it, and such a run names
        // its controllers by SAS address (process): it has none, so "-".
        CommandDriver::getInstance()->printStatus(facts.failureStatus, facts.failureText, ParsedObject::kBySasAddress,
                                                  "-", false);
        run.retCode = facts.failureStatus;
        run.reported = true;
        return false;
    }

    if (allPath) {
        if (facts.safeMode)
            run.safeMark = true;
    } else {
        run.safeMark = facts.safeMode;
    }
    if (state == 2 || state == 3 || state == 4 || state == 6 || (unknownPresent && !sasAddressMode))
        allow = false;
    // While some controller is busy, numbers name none: a ready controller
    // is still served by its SAS address. The busy one, and one in any
    // other state that answers no query, is refused with its state.
    if (unknownPresent && sasAddressMode && state == CTRL_STATE_READY)
        allow = true;

    // The SAS address of a ready controller is read now: by SAS address it
    // decides whether the controller is served. In a run over every
    // controller, one in another state is asked for it only for the text
    // of its refusal: one that runs the command (exempt from the state
    // checks) is asked nothing before its own turn.
    std::string sasText;
    bool sasRead = false;
    if (state == 0 && (allPath || facts.initRetCode == 0)) {
        bool readOk = false;
        uint64_t address = 0;
        sasText = readSasText(controller, &readOk, &address);
        sasRead = true;
        if (allPath && facts.initRetCode == 0 && readOk && sasAddressMode)
            controller->getControllerId()->setSasAddress(address);
        if (sasAddressMode && !readOk)
            allow = false;
    }
    auto sasForText = [&]() -> const std::string& {
        if (allPath && !sasRead) {
            sasRead = true;
            sasText = readSasText(controller);
        }
        return sasText;
    };
    // Refused while another is busy; by SAS address a controller that
    // answers no query is refused with its own state.
    if (unknownPresent && !allow && !(sasAddressMode && state != CTRL_STATE_READY)) {
        state = CTRL_STATE_BUSY;
        run.safeMark = false;
    }

    // A controller whose address was not read is named by none.
    auto refuse = [&](const std::string& text, int status = -1) {
        const std::string blockSas = allPath ? (sasForText().empty() ? std::string("-") : sasText)
                                             : std::string(cmd->getSasAddress());
        CommandDriver::getInstance()->printStatus(status, text, facts.displayId, blockSas, run.safeMark);
        run.retCode = status;
        run.reported = true;
        return false;
    };

    // By SAS address, a controller whose address could not be read is
    // named by its PCI address.
    if (!allow && !getAdapterStatusStr(state, facts.displayId, std::string()).empty()) {
        const std::string& sas = sasAddressMode ? sasForText() : sasText;
        const std::string naming = sas.empty() && !facts.pciText.empty() ? "at PCI address " + facts.pciText : sas;
        return refuse(getAdapterStatusStr(state, facts.displayId, naming));
    }
    if (allow || state == 0) {
        // The read that failed while the controller was found tells why,
        // and its status is the refusal's.
        if (facts.initRetCode != 0)
            return refuse(facts.errorText, facts.failureStatus);
        if (facts.fwCompatError)
            return refuse(kFwIncompatible);
        return true;
    }
    return !allPath;
}

void ControllerDispatcher::runObjects(RunState& run, ArrayList<CpController*>* objects, CmdObject* cmd)
{
    // The objects own their parsed commands: read what is needed first.
    unsigned lastNumber = kUnnumbered;
    uint16_t word = cmd->getType();
    const std::string sasText = cmd->getSasAddress();
    unsigned count = objects->getCount();
    for (unsigned i = 0; i < count; ++i) {
        CpController* object = objects->get(static_cast<unsigned short>(i));
        if (object == nullptr)
            continue;
        if (object->getController() != nullptr)
            lastNumber = object->getController()->getControllerId()->getDisplayId();
        debugLog(3, "CpControllerMgmt::process - Registering command processors");
        registerCommandProcessors();
        auto held = run.heldReads.find(object);
        if (held != run.heldReads.end()) {
            restoreFailedReads(held->second);
            run.heldReads.erase(held);
        }
        run.last = object->process();
        bool keep = false;
        if (run.last != 0) {
            run.retCode = run.last;
            if (word == TOKEN_LDNUMBER || word == TOKEN_PDNUMBER)
                keep = !object->isDone();
        } else {
            keep = !object->isDone();
        }
        if (keep) {
            if (run.postList == nullptr)
                run.postList = new ArrayList<CpController*>(4);
            run.postList->add(object);
        } else {
            Controller* controller = object->getController();
            delete object;
            // A run over several controllers holds one controller's data at
            // a time: what was read for this one goes once its command ran.
            if (count > 1 && controller != nullptr)
                ConfigDataManager::release(controller);
        }
    }
    delete objects;
    // The version banner is the whole output of its command: it ends at its
    // rights line.
    if (word != TOKEN_APPVERSION)
        writeStandardOutput("\n", 1);
    flushStandardOutput();

    if (run.last == CP_NOT_SUPPORTED && lastNumber != kUnnumbered)
        printError(-1, "Un-supported command", count > 1 ? 0 : static_cast<uint8_t>(lastNumber), sasText);
}

int ControllerDispatcher::process(ArrayList<ParsedObject*>* commands)
{
    debugLog(3, "CpControllerMgmt::process Entering version=%s", kCliVersion);
    debugLog(3, "CpControllerMgmt::process API version %d:%d", 1, 65);

    RunState run;
    unsigned commandCount = commands != nullptr ? commands->getCount() : 0;
    documentsExpected = commandCount;
    documentsRemaining = commandCount;
    currentResource = ResultCatalogue::getInstance();
    // The exemption looks at the whole list; it is taken before the loop,
    // which releases each parsed command once it has run.
    const bool exempt = checkCommand(commands);

    for (unsigned c = 0; c < commandCount; ++c) {
        CmdObject* cmd = static_cast<CmdObject*>(commands->get(static_cast<unsigned short>(c)));
        if (cmd == nullptr)
            continue;
        uint16_t word = cmd->getType();
        uint8_t selection = cmd->getControllerIndex();
        run.exempt = exempt;
        run.reported = false;
        setCommandOnlyReads(onlyReads(cmd));

        // Controller numbers 252 to 255 share their values with the
        // selection codes; no controller bears them, so they are not found
        // (rather than taken for "all", "by SAS address" or "none").
        if (selection >= ParsedObject::kAllControllers && !allControllersMode && !sasAddressMode &&
            KeyValueFinder(cmd->getKeyValueList()).countKey(TOKEN_OBJ_CONTROLLER) > 0) {
            char text[64];
            std::snprintf(text, sizeof text, "Controller %d not found", selection);
            CommandDriver::getInstance()->printStatus(-1, text, selection, std::string(), false);
            run.retCode = -1;
            delete cmd;
            continue;
        }

        if (selection == ParsedObject::kAllControllers) {
            ArrayList<uint8_t> skipped(4);
            ArrayList<CpController*>* objects = getAllCpControllers(cmd, &skipped);
            // While some controller's place is unknown the numbers are not
            // certain: the run names every controller by its SAS address.
            if (numbersUncertain() && !sasAddressMode) {
                sasAddressMode = 1;
                ResultReporter::setSasAddressMode(true);
            }
            unsigned objectCount = objects != nullptr ? objects->getCount() : 0;
            if (objects != nullptr) {
                documentsExpected = objectCount + skipped.getCount();
                documentsRemaining = documentsExpected;
            }
            bool unknownPresent = false;
            for (unsigned i = 0; i < objectCount && !unknownPresent; ++i)
                unknownPresent = isBusy(objects->get(static_cast<unsigned short>(i))->getController());

            // Decide every object's fate first, so that the documents of
            // dropped objects are not announced in the JSON array.
            ArrayList<CpController*>* accepted = new ArrayList<CpController*>(4);
            for (unsigned i = 0; i < objectCount; ++i) {
                CpController* object = objects->get(static_cast<unsigned short>(i));
                if (object->getController() == nullptr) {
                    accepted->add(object);
                    continue;
                }
                bool wasReported = run.reported;
                run.reported = false;
                const std::size_t readsBefore = failedReadMark();
                bool ok = stateCheck(run, object, true, unknownPresent, cmd);
                // What the check could not read for this controller is its
                // own: a refusal told it; an accepted controller tells it
                // in its turn; one dropped unreported tells nothing.
                std::vector<FailedRead> checkReads = setAsideFailedReads(readsBefore);
                if (ok && !checkReads.empty())
                    run.heldReads[object] = std::move(checkReads);
                if (!ok && !run.reported && documentsExpected > 0) {
                    // Dropped without a report: one document fewer.
                    --documentsExpected;
                    --documentsRemaining;
                }
                run.reported = run.reported || wasReported;
                if (ok)
                    accepted->add(object);
                else
                    delete object;
            }
            delete objects;

            // Controllers that no controller object serves.
            for (unsigned i = 0; i < skipped.getCount(); ++i) {
                char text[64];
                std::snprintf(text, sizeof text, "Controller %u not found", skipped.get(static_cast<unsigned short>(i)));
                CommandDriver::getInstance()->printStatus(-1, text, skipped.get(static_cast<unsigned short>(i)),
                                                           std::string(), false);
                run.retCode = -1;
                run.reported = true;
            }

            if (accepted->getCount() == 0) {
                delete accepted;
                if (isHelpOrVersionWord(word)) {
                    ArrayList<CpController*>* single = new ArrayList<CpController*>(1);
                    single->add(new CpController(nullptr, cmd));
                    runObjects(run, single, cmd);
                    continue;
                }
                delete cmd;
                if (!run.reported) {
                    // Controllers the driver lists but that all failed
                    // discovery are a failure, not an absence.
                    std::string text;
                    if (TriModeControllerExplorer::getInstance()->discoveryFailure(text) != 0) {
                        if (text.empty())
                            text = "Controller discovery failed";
                        CommandDriver::getInstance()->printStatus(-1, text, ParsedObject::kNoController,
                                                                   std::string(), false);
                        run.retCode = -1;
                        run.last = -1;
                        continue;
                    }
                    CommandDriver::getInstance()->printStatus(0, "No Controller found", ParsedObject::kNoController, std::string(), false);
                    continue;
                }
                // Every controller was refused: the run fails with the
                // refusals' status (a failed discovery read gives its own).
                if (run.retCode == 0)
                    run.retCode = -1;
                run.last = -1;
                // The remaining parsed commands do not run.
                for (unsigned rest = c + 1; rest < commandCount; ++rest)
                    delete commands->get(static_cast<unsigned short>(rest));
                break;
            }
            runObjects(run, accepted, cmd);
            delete cmd;
            continue;
        }

        // One controller, or none for a system command. A number names a
        // controller only while every controller's place is known.
        if (selection != ParsedObject::kNoController && !sasAddressMode && !isHelpOrVersionWord(word)) {
            getControllerIdList(word);
            if (numbersUncertain()) {
                char text[sizeof kNumbersUncertain + 8];
                std::snprintf(text, sizeof text, kNumbersUncertain, selection);
                CommandDriver::getInstance()->printStatus(-1, text, selection, std::string(), false);
                run.retCode = -1;
                delete cmd;
                continue;
            }
        }
        CpController* object = getCpController(cmd);
        if (object == nullptr) {
            char text[96];
            if (sasAddressMode)
                std::snprintf(text, sizeof text, "Controller %s not found", cmd->getSasAddress());
            else
                std::snprintf(text, sizeof text, "Controller %d not found", selection);
            CommandDriver::getInstance()->printStatus(-1, text, selection, cmd->getSasAddress(), false);
            run.retCode = -1;
            delete cmd;
            continue;
        }
        if (object->getController() != nullptr) {
            bool unknownPresent = false;
            for (unsigned i = 0; controllerIdListPtr_ != nullptr && i < controllerIdListPtr_->getCount(); ++i) {
                TriModeCtrlId* tri = dynamic_cast<TriModeCtrlId*>(controllerIdListPtr_->get(static_cast<unsigned short>(i)));
                if (tri != nullptr && tri->getWorkingState() == CTRL_STATE_BUSY) {
                    unknownPresent = true;
                    break;
                }
            }
            if (!stateCheck(run, object, false, unknownPresent, cmd)) {
                delete object;
                continue;
            }
        }
        ArrayList<CpController*>* single = new ArrayList<CpController*>(1);
        single->add(object);
        runObjects(run, single, cmd);
    }

    uint32_t exitStatus = TriModeControllerExplorer::getInstance()->linkLibrary();
    if (exitStatus != 0) {
        run.retCode = static_cast<int>(exitStatus);
        run.last = static_cast<int>(exitStatus);
    }
    debugLog(3, "CpControllerMgmt::process - Cleaning up VT8 library resources");
    delete commands;

    // Processors that asked to run again.
    while (run.postList != nullptr && run.postList->getCount() != 0 && run.last == 0) {
        bool allDone = true;
        for (unsigned i = 0; i < run.postList->getCount() && run.last == 0; ++i) {
            CpController* object = run.postList->get(static_cast<unsigned short>(i));
            if (!object->isDone()) {
                allDone = false;
                run.last = object->process();
            }
        }
        if (allDone)
            break;
    }
    deleteAll(run.postList);

    release();
    return run.retCode;
}

void ControllerDispatcher::release()
{
    CtrlDataManager::freeAll();
    deleteAll(controllerListPtr_);
    controllerListPtr_ = nullptr;
    deleteAll(controllerIdListPtr_);
    controllerIdListPtr_ = nullptr;
}
