/*
 * Runs one parsed command on one controller and reports the outcome. process() resets the
 * reporter, points it at the controller, obtains a command processor from the registry, runs it
 * and passes its status to the output. The factory builds the controller object through a table
 * indexed by controller type, which registerControllers must fill before create() can return
 * anything.
 */
#include "cmdline/CpController.h"

#include "controller/Controller.h"
#include "controller/ControllerId.h"
#include "base/Edition.h"
#include "cmdline/CmdObject.h"
#include "cmdline/CommandProcessor.h"
#include "cmdline/CpRegistry.h"
#include "cmdline/RunMode.h"
#include "cmdline/TokenIds.h"
#include "output/DebugLog.h"
#include "output/ResultCatalogue.h"

#include <cstdio>

namespace {

const int kUnsupportedCommand = 2306;

// Looked up at each use, so a change of currentResource takes effect at once.
ResultCatalogue* catalogue()
{
    return currentResource != nullptr ? currentResource : ResultCatalogue::getInstance();
}

}  // namespace

CpController::CpController(Controller* controller, CmdObject* cmd)
    : controllerPtr_(controller), cmdObjectPtr_(cmd), commandProcessorPtr_(nullptr)
{
}

CpController::~CpController()
{
    // The command goes first, so a processor's destructor must not read it.
    delete cmdObjectPtr_;
    delete commandProcessorPtr_;
}

unsigned short CpController::getType()
{
    return CTRL_TYPE_SYSTEM;
}

Controller* CpController::getController()
{
    return controllerPtr_;
}

// Without a processor there is nothing to run again, so the object counts as done.
bool CpController::isDone()
{
    return commandProcessorPtr_ == nullptr || commandProcessorPtr_->isDone();
}

void CpController::prepareReporting()
{
    Controller* controller = getController();
    if (controller != nullptr) {
        ControllerId* id = controller->getControllerId();
        ResultReporter::setControllerNumber(id);
        ResultReporter::setCurrentController(controller);
        // For another id class, or a null id, the cast gives null and the values below fall back
        // to 0.
        TriModeCtrlId* tri = dynamic_cast<TriModeCtrlId*>(id);
        std::uint8_t safeMode = tri ? tri->isInSafeMode() : 0;
        std::uint8_t warning = tri ? tri->getFwCompatWarning() : 0;
        std::uint32_t state = tri ? tri->getWorkingState() : 0;
        std::uint8_t oemId = tri ? tri->getOemId() : 0;
        catalogue()->setOemTerms(oemId);
        debugLog(1, "CpCtrl - CpController::process oem=%d", oemId);
        ResultReporter::setSafeMode(safeMode != 0);
        ResultReporter::setAdapterStatus(static_cast<std::int32_t>(state));
        ResultReporter::setCompatibilityWarning(warning);

        std::string label;
        if (allControllersMode && sasAddressMode) {
            // An address that was not read (none is 0) names no controller.
            const unsigned long long sas = id != nullptr ? id->getSasAddress() : 0;
            // The upper-case format matches setSasAddressUpper: a typed 0x5a and the number 0x5A
            // both appear as 0X5A.
            char text[50] = "-";
            if (sas != 0)
                std::snprintf(text, sizeof text, "0X%llX", sas);
            label = text;
        } else if (cmdObjectPtr_ != nullptr) {
            // Empty unless the command copy was made for a SAS address.
            label = cmdObjectPtr_->getSasAddress();
        }
        ResultReporter::setControllerLabel(label.c_str());
    } else {
        ResultReporter::setControllerNumber(nullptr);
    }

    catalogue()->setOemTerms(oemEditionMode ? 2 : thirdEditionMode ? 3 : 1);
}

int CpController::process()
{
    ResultReporter::resetForCommand();
    prepareReporting();

    // The processor is kept between calls, so a repeated process() after isDone() returned false
    // continues with the same object and its state.
    if (commandProcessorPtr_ == nullptr) {
        commandProcessorPtr_ = CpRegistry::getInstance()->find(this, cmdObjectPtr_);
        if (commandProcessorPtr_ == nullptr)
            return handleOutput(-1, catalogue()->getMessage(kUnsupportedCommand));
    }

    int status = commandProcessorPtr_->process(this, cmdObjectPtr_);
    ResultReporter::setStatus(status, std::string());
    // These cases return the status without passing through handleOutput.
    if ((cmdObjectPtr_ != nullptr && cmdObjectPtr_->getType() == TOKEN_APPVERSION) ||
        ResultReporter::isErrorHandled())
        return status;
    return handleOutput(status, *m_description);
}

CpController* RaidCpController::create(Controller* controller, CmdObject* cmd)
{
    return new RaidCpController(controller, cmd);
}

CpController* HbaCpController::create(Controller* controller, CmdObject* cmd)
{
    return new HbaCpController(controller, cmd);
}

CpControllerFactory* CpControllerFactory::getInstance()
{
    // Never destroyed: controller objects may be made until the very end.
    static CpControllerFactory* instance = new CpControllerFactory();
    return instance;
}

CpControllerFactory::CpControllerFactory()
{
    for (CpControllerCreator& slot : slots_)
        slot = CpControllerCreator();
}

void CpControllerFactory::registerCreator(unsigned short type, CpControllerCreator creator)
{
    if (type < kSlots)
        slots_[type] = creator;
}

CpController* CpControllerFactory::create(Controller* controller, CmdObject* cmd)
{
    if (controller == nullptr || controller->getControllerId() == nullptr)
        return nullptr;
    // Only the low byte selects the slot, e.g. 0x0111 becomes 17, the hardware RAID type.
    unsigned short type = controller->getControllerId()->getCtrlType() & 0xFFu;
    // An empty slot equals a default-constructed functor; testing for it here avoids calling a
    // creator that was never registered.
    if (type >= kSlots || functorEqual(slots_[type], CpControllerCreator()))
        return nullptr;
    return slots_[type](controller, cmd);
}

void registerControllers()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    // The temporary's constructor does the registering; the object itself is not needed
    // afterwards.
    CpControllerRegistration<RaidCpController>();
    CpControllerRegistration<HbaCpController>();
}

// Stops at the first character that is not a hexadecimal digit, so "0x1Fz" gives 1 * 16 + 15 = 31.
// Null or text without digits gives 0, which callers cannot tell from a real zero.
int64_t hexStringToNumber(const char* text)
{
    if (text == nullptr)
        return 0;
    while (*text == ' ')
        ++text;
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text += 2;
    // Unsigned arithmetic: an overlong text wraps instead of overflowing.
    std::uint64_t value = 0;
    for (;; ++text) {
        char ch = *text;
        unsigned digit;
        if (ch >= '0' && ch <= '9')
            digit = static_cast<unsigned>(ch - '0');
        else if (ch >= 'a' && ch <= 'f')
            digit = static_cast<unsigned>(ch - 'a' + 10);
        else if (ch >= 'A' && ch <= 'F')
            digit = static_cast<unsigned>(ch - 'A' + 10);
        else
            break;
        // Beyond 16 digits the leading ones are shifted out, leaving the last 16.
        value = value * 16 + digit;
    }
    // Values with the top bit set come back negative, so sixteen F digits give -1; cast to
    // unsigned to recover the address-like bit pattern.
    return static_cast<int64_t>(value);
}
