// The commands without an object path that describe the host as a whole:
// "show" and "show all" (the system summary with the "System Overview" and
// "Multi Function IO Controllers" tables), "show ctrlcount", and the image
// subcommands "show file=" and "verify" (FirmwareImageViews).
#include "base/Edition.h"
#include "cmdline/ControllerObjects.h"
#include "cmdline/TokenIds.h"
#include "commands/ProcessorBase.h"
#include "commands/system/FirmwareImageViews.h"
#include "controller/Controller.h"
#include "controller/TriModeControllerExplorer.h"
#include "controller/ControllerId.h"
#include "datamgr/CtrlDataManager.h"
#include "facade/VantorumFacade.h"
#include "output/CommandStatusBlock.h"
#include "output/DebugLog.h"
#include "output/ResultCatalogue.h"
#include "output/os/System.h"
#include "storagelib/abi/Kv8CtrlFunc.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>

namespace {

constexpr int kMsgCtrlInfoFailed = 2318;
constexpr int kMsgHostInfoFailed = 20541;
constexpr uint8_t kAdapterIndexOem = 3;

const char kLegendAdapter[] =
    "Ctrl=Adapter Index|PD(s)=Physical Drives|VD(s)=Volume(s)\n"
    "VNOpt=Volume Not Optimal|EPack=Energy Pack|Unkwn=Unknown|MF-Multi Function\n";
const char kLegendMultiFunction[] =
    "Ctrl=Controller Index|PD(s)=Physical Drives|VD(s)=Virtual Drive(s)\n"
    "VNOpt=VD Not Optimal|EPack=Energy Pack|Unkwn=Unknown|MF-Multi Function\n";
const char kLegend[] =
    "Ctrl=Controller Index|PD(s)=Physical Drives|VD(s)=Virtual Drive(s)\n"
    "VNOpt=VD Not Optimal|EPack=Energy Pack|Unkwn=Unknown\n";

// A controller's function list as the facade returned it (both arrays the
// caller's), read at most once per controller and command.
struct FunctionList {
    uint32_t status = 0;
    fw::HeldAnswer list;
    fw::HeldAnswer mask;

    // The first entry that arrived marked as the function this controller
    // is reached through; null when there is none.
    const KV8_CTRL_FUNC_INFO* currentFunction() const
    {
        const fw::ReplyArrayView entries(list, sizeof(KV8_CTRL_FUNC_INFO));
        for (size_t i = 0; i < entries.count(); ++i) {
            const auto* e = reinterpret_cast<const KV8_CTRL_FUNC_INFO*>(entries.at(i));
            if (e->flags & KV8_CTRL_FUNC_CURRENT)
                return e;
        }
        return nullptr;
    }
};


class SystemShowCp : public Processor<SystemShowCp> {
public:
    static constexpr const char* kLogName = "ShowSystemCp";
    static constexpr unsigned short kCpIds[] = {TOKEN_CPID_SYSTEM_SHOW};
    static constexpr unsigned short kTypes[] = {CTRL_TYPE_SYSTEM};

    ~SystemShowCp() override
    {
        if (cpControllerList != nullptr) {
            for (unsigned short i = 0; i < cpControllerList->getCount(); ++i)
                delete cpControllerList->get(i);
            delete cpControllerList;
        }
    }

protected:
    int run(CpController*, CmdObject* cmd) override;

private:
    // Never cut to a byte: every listed controller is counted.
    unsigned short controllerCount() const
    {
        return cpControllerList != nullptr ? cpControllerList->getCount() : 0;
    }
    CpController* object(unsigned short i) const { return cpControllerList->get(i); }

    static void addVersionHeader(json::Object& status);
    void showControllerCount(unsigned short count, bool anySafeMode, const DiscoveryFailures& failures);
    // True when some controller's PCI location could not be read: no
    // number is certain, so none is shown.
    bool numbersUncertain() const;
    int getSystemInfo(unsigned short count, json::Object& out);
    int ShowSystemSummary(unsigned short count);
    std::string getSummaryLegend() const;
    FunctionList& functionList(TriModeCtrlId* id);

    uint8_t lastOemId = 0;
    ArrayList<CpController*>* cpControllerList = nullptr;
    FirmwareImageViews images_;
    std::map<uint32_t, FunctionList> functionLists_;
};

int SystemShowCp::run(CpController*, CmdObject* cmd)
{
    KeyValueFinder finder(cmd->getKeyValueList());
    // Every subcommand starts the storage library and lists the controllers.
    std::unique_ptr<CmdObject> listCommand(new CmdObject());
    cpControllerList = allCpControllers(listCommand.get());
    const unsigned short count = controllerCount();

    if (finder.countKey(TOKEN_CTRL_CNT) > 0) {
        bool anySafeMode = false;
        DiscoveryFailures failures;
        // Named as the summary names them.
        const bool showNumbers = !numbersUncertain() && !anyBusy(cpControllerList);
        // Every listed controller is counted, as the summary counts it. One
        // whose place is unknown, or that answers no query in its state,
        // may be another edition's: the count is not certain then, and
        // fails with what could not be read.
        const unsigned short counted = count;
        for (unsigned short i = 0; i < count; ++i) {
            TriModeCtrlId* id = triModeId(object(i));
            if (id == nullptr)
                continue;
            anySafeMode = anySafeMode || id->isInSafeMode() != 0;
            if (id->hasFailedDiscovery())
                failures.add(*id, showNumbers);
            else if (id->getWorkingState() != CTRL_STATE_READY && !id->isOemKnown())
                failures.add(-1, id->unservedText(showNumbers));
        }
        debugLog(4, "ShowSystemCp::process Getting controller count");
        showControllerCount(counted, anySafeMode, failures);
        debugLog(4, "ShowSystemCp::process Controller count:%d", counted);
        return failures.code;
    }
    if (finder.countKey(TOKEN_VERIFY) > 0) {
        debugLog(4, "ShowSystemCp::process Verifying firmware image contents with user given Public Key file");
        json::Object status;
        addVersionHeader(status);
        return images_.VerifyFirmwareImage(cmd, status);
    } else if (finder.countKey(TOKEN_FILEPATH) > 0) {
        debugLog(4, "ShowSystemCp::process Getting firmware image contents");
        json::Object status;
        addVersionHeader(status);
        return images_.ShowFirmwareImage(cmd, status);
    } else if (finder.countKey(TOKEN_SHOW) > 0) {
        debugLog(4, "ShowSystemCp::process - Displaying system summary");
        return ShowSystemSummary(count);
    }
    return handleOutput(-1, "Un-supported command");
}

void SystemShowCp::addVersionHeader(json::Object& status)
{
    status["CLI Version"] = json::String(kCliVersion);
    char osText[256] = "Unknown";
    System::getInstance()->getOSName(osText);
    osText[sizeof osText - 1] = '\0';
    status["Operating system"] = json::String(osText);
}

bool SystemShowCp::numbersUncertain() const { return !everyPlaceKnown(cpControllerList); }

void SystemShowCp::showControllerCount(unsigned short count, bool anySafeMode, const DiscoveryFailures& failures)
{
    json::Object status, response, info;
    addVersionHeader(status);
    CommandStatusBlock::getInstance()->fillCommandStatus(failures.code, failures.text, info, status, anySafeMode);
    response["Controller Count"] = json::Number(count);
    handleOutputWithStatus(status, response);
}

int SystemShowCp::getSystemInfo(unsigned short count, json::Object& out)
{
    out["Number of Controllers"] = json::Number(count);
    char host[256] = {};
    if (System::getInstance()->getHostName(host) == 0) {
        host[sizeof host - 1] = '\0';
        out["Host Name"] = json::String(host);
        char os[256] = {};
        if (System::getInstance()->getOSName(os) == 0) {
            os[sizeof os - 1] = '\0';
            out["Operating System "] = json::String(os);
        }
    }
    std::unique_ptr<uint8_t[]> record(new uint8_t[sizeof(VT8_LIB_VERSION_T)]());
    uint8_t* library = record.get();
    const uint32_t status =
        VantorumFacade::getInstance()->readFlashComponentVersionInfo(0xFFFFFFFFu, nullptr, nullptr, &library, true);
    if (status == 0) {
        const auto* v = reinterpret_cast<const VT8_LIB_VERSION_T*>(library);
        std::string text;
        for (const char* field : v->text)
            text.append(field, strnlen(field, sizeof v->text[0]));
        out["VT8 Library Version"] = json::String(text);
    }
    return static_cast<int>(status);
}

FunctionList& SystemShowCp::functionList(TriModeCtrlId* id)
{
    auto found = functionLists_.find(id->getCtrlId());
    if (found != functionLists_.end())
        return found->second;
    FunctionList& read = functionLists_[id->getCtrlId()];
    read.status = VantorumFacade::getInstance()->getControllerFunctionInfo(id->getCtrlId(), &read.list, &read.mask);
    return read;
}

int SystemShowCp::ShowSystemSummary(unsigned short count)
{
    debugLog(3, "ShowSystemCp::ShowSystemSummary Entering");
    int result = 0;
    std::string description;
    bool anySafeMode = false;
    json::Object status, response, systemInfo, info;
    json::Array overview, functions;

    addVersionHeader(status);
    result = getSystemInfo(count, systemInfo);
    const int hostResult = result;
    if (result != 0) {
        std::string errorType;
        getfwerrordescription(result, description, errorType);
        if (description.empty())
            description = ResultCatalogue::getInstance()->getMessage(kMsgHostInfoFailed);
    } else if (count == 0) {
        CommandStatusBlock::getInstance()->fillCommandStatus(0, description, info, status, false);
        handleOutputWithStatus(status, systemInfo);
        return 0;
    }
    response.merge(systemInfo);

    const bool unknownPresent = anyBusy(cpControllerList);
    debugLog(3, "ShwSysCp::ShowSystemSummary - isUnknownCtrlPresent:%d", unknownPresent);
    // A busy controller, or one whose place is unknown, leaves every
    // number uncertain: the rows show none.
    const bool hideNumbers = unknownPresent || numbersUncertain();
    DiscoveryFailures failures;

    for (unsigned short i = 0; i < count; ++i) {
        Controller* controller = object(i)->getController();
        TriModeCtrlId* id = triModeId(object(i));
        if (controller == nullptr || id == nullptr)
            continue;
        json::Object row;
        if (id->isInSafeMode())
            anySafeMode = true;
        const int64_t initRetCode = id->getInitRetCode();
        const uint32_t workingState = id->getWorkingState();
        debugLog(3, "ShwSysCp::ShowSystemSummary ctrlMode:%d adapterState:%d", id->getPersonality(), workingState);
        CtrlDataManager* manager = CtrlDataManager::getInstance(controller);
        std::string sasText;
        bool sasValid = false;
        if (initRetCode == 0) {
            uint64_t sas = 0;
            result = static_cast<int>(manager->getSasAddress(&sas));
            if (result == 0) {
                char text[50];
                std::snprintf(text, sizeof text, "0X%llX", static_cast<unsigned long long>(sas));
                sasText = text;
                sasValid = true;
            }
        }
        // The row of a controller the summary cannot show.
        auto fallbackRow = [&]() {
            row.clear();
            if (workingState == CTRL_STATE_BUSY || hideNumbers)
                row["Ctrl"] = json::String("-");
            else
                row["Ctrl"] = json::Number(id->getDisplayId());
            row["ProductName"] = json::String("Unknown");
            row["SASAddress"] = json::String(sasValid && initRetCode == 0 ? sasText : std::string("-"));
            row["Personality"] = json::String("-");
            row["Status"] = json::String("Critical");
            for (const char* key : {"PD(s)", "VD(s)", "VNOpt", "EPack", "SerialNumber"})
                row[key] = json::String("-");
        };
        if (workingState == CTRL_STATE_READY && initRetCode == 0 && id->getFwCompatError() == 0) {
            result = static_cast<int>(manager->getCtrlSummary(row));
            if (hideNumbers)
                row["Ctrl"] = json::String("-");
            debugLog(4, "ShowSystemCp::ShowSystemSummary - GetCtrlInfo retCode:%d", result);
            if (result != 0) {
                // A controller whose summary could not be read keeps its
                // row, and its failure is the summary's, whatever the
                // controllers after it answered. A row the summary read
                // filled to its end (a read after the controller's
                // information failed) keeps what was read, with the texts
                // it shows for what was not; only a row it could not fill
                // becomes the row of a controller it cannot show.
                if (row.find("SerialNumber") == row.end())
                    fallbackRow();
                std::string text, errorType;
                getfwerrordescription(result, text, errorType);
                if (text.empty())
                    text = ResultCatalogue::getInstance()->getMessage(kMsgCtrlInfoFailed);
                const std::string naming = !hideNumbers ? " " + std::to_string(id->getDisplayId())
                                                        : " at PCI address " + id->pciAddressText();
                failures.add(result, "Controller" + naming + ": " + text);
                result = 0;
            }
        } else {
            fallbackRow();
            if (id->hasFailedDiscovery()) {
                // A controller that could not be read keeps its row, and
                // its failure is the command's.
                failures.add(*id, !hideNumbers);
            } else if (id->getMFSupp() != 0 && workingState != CTRL_STATE_BUSY && functionList(id).status == 0) {
                // A function of a multi-function controller is listed in
                // the function table instead, once its function list can be
                // read.
                continue;
            } else {
                // Any other controller that is counted but cannot be served
                // (its state, its initial query, its firmware) keeps its
                // row, and the summary fails.
                failures.add(id->discoveryFailureStatus(), id->unservedText(!hideNumbers));
            }
        }
        if (!row.empty()) {
            debugLog(4, "ShowSystemCp::ShowSystemSummary - Adding objInfo to arrInf");
            overview.pushBack(row);
        }
    }
    if (!overview.empty())
        response["System Overview"] = overview;

    for (unsigned short i = 0; i < count; ++i) {
        TriModeCtrlId* id = triModeId(object(i));
        if (id == nullptr)
            continue;
        const uint32_t workingState = id->getWorkingState();
        lastOemId = id->getOemId();
        debugLog(3, "ShwSysCp::ShowSystemSummary processing non-supervisor ctrlID:%d ctrlType=%d b:d:f=%d:%d:%d", i,
                 id->getCtrlType(), id->getPciBus(), id->getPciDevice(), id->getPciFunction());
        debugLog(3, "j=%d triModeCtrlIdPtr->getMFSupp() =%d \n", i, id->getMFSupp());
        if (id->getMFSupp() == 0 || id->hasFailedDiscovery())
            continue;
        if (workingState == CTRL_STATE_BUSY)
            continue;
        const FunctionList& read = functionList(id);
        if (read.status != 0)
            continue;
        const KV8_CTRL_FUNC_INFO* function = read.currentFunction();
        if (function == nullptr)
            continue;
        json::Object row;
        if (hideNumbers)
            row["Ctrl"] = json::String("-");
        else
            row["Ctrl"] = json::Number(id->getDisplayId());
        row["FunctionID"] = json::Number(function->functionId);
        row["Name"] = json::String(std::string(function->name, strnlen(function->name, sizeof function->name)));
        if (function->serialNumber[0] != 0) {
            std::string serial;
            handleUT8CharArray(function->serialNumber, sizeof function->serialNumber, serial, CHARS_PRINTABLE);
            row["SerialNumber"] = json::String(serial);
        } else {
            row["SerialNumber"] = json::String("-");
        }
        functions.pushBack(row);
    }
    if (!functions.empty())
        response["Multi Function IO Controllers"] = functions;
    if (!overview.empty())
        response["Legacy Message"] = json::String(getSummaryLegend());

    if (result != 0) {
        std::string errorType;
        description.clear();
        getfwerrordescription(result, description, errorType);
        if (description.empty())
            description = ResultCatalogue::getInstance()->getMessage(kMsgCtrlInfoFailed);
    } else if (hostResult != 0) {
        // The host information could not be read: the controllers that
        // answered afterwards do not make the run a success.
        result = hostResult;
    }
    if (failures.code != 0) {
        // A controller that could not be read fails the summary, whatever
        // the controllers after it answered.
        description = description.empty() ? failures.text : failures.text + " " + description;
        result = failures.code;
    }
    CommandStatusBlock::getInstance()->fillCommandStatus(result, description, info, status, anySafeMode);
    handleOutputWithStatus(status, response);
    return result;
}

std::string SystemShowCp::getSummaryLegend() const
{
    if (lastOemId == kAdapterIndexOem)
        return kLegendAdapter;
    if (TriModeControllerExplorer::isMultiFunctionSystem())
        return kLegendMultiFunction;
    return kLegend;
}

}  // namespace

VT_PROCESSOR(SystemShowCp)
