// The PHY commands of a controller: show the SAS PHYs and PCIe lanes (with
// their error counters for "all"), switch them on or off, limit their link
// rates.
#include "commands/controller/PhyCp.h"

#include <cctype>

#include "datamgr/CtrlDataManager.h"
#include "datamgr/PhyConnections.h"

// One kind of PHY: its names and the data-manager operations that serve it.
struct PhyCp::Kind {
    const char* infoName;             // property row and member base
    const char* failureMember;
    const char* countersName;
    const char* countersFailureMember;
    const char* countersMember;
    const char* stateStep;
    uint32_t (CtrlDataManager::*supported)(bool&);
    int (CtrlDataManager::*read)(const KeyValueFinder&, json::Array&, json::Array&);
    int (CtrlDataManager::*readCounters)(const KeyValueFinder&, json::Array&, json::Array&);
    int (CtrlDataManager::*setState)(const KeyValueFinder&, json::Array*, json::Array*);
};

namespace {

const char kNotSupported[] = "Not supported";

}  // namespace

static const PhyCp::Kind kSas = {
    "SAS Phy Information", "SAS Phy Failure Information", "SAS Phyerrorcounters",
    "SAS Phyerrorcounters Failure Information", "SAS Phyerrorcounters Information", "Change SAS Phy state",
    &CtrlDataManager::isSASConfigSupported, &CtrlDataManager::readSASPhyInfo,
    &CtrlDataManager::readSASPhyerrorcounters, &CtrlDataManager::setSASPhyState};

static const PhyCp::Kind kPcie = {
    "PCIe Lane Information", "PCIe Lane Failure Information", "PCIe Phyerrorcounters",
    "PCIe Phyerrorcounters Failure Information", "PCIe Phyerrorcounters Information", "Change PCIe Phy state",
    &CtrlDataManager::isPCIeConfigSupported, &CtrlDataManager::readPCIeLaneInfo,
    &CtrlDataManager::readPCIePhyerrorcounters, &CtrlDataManager::setPCIePhyState};

std::string PhyCp::getLegend()
{
    return "PhyNum-Phy Number|PortNum-Port Number|LinkNum-Link Number|NegSpeed-Negotiated Speed|DevType-Device Type\n"
           "MinSpeed-Minimum Speed|MaxSpeed-Maximum Speed|SupportedSpeeds-Supported Link Speeds|ConnName-Connector "
           "Name\n"
           "CurrClkMode-Current Clock Mode|InvalDwdCnt-Invalid dword count|RungDispartyErrCnt-Running Disparity error "
           "count\n"
           "LosOfDwrdSynCnt-Loss of dword synchronization count|PhyResetPrbCnt-Phy reset problem count|RecErrCnt-"
           "Receiver Error count\n"
           "RecovCnt-Recovery Count|CorrErrMsgCnt-Correctable error message count|NonFatalErrMsgCnt-Non fatal error "
           "message count\n"
           "FatalErrMsgCnt-Fatal error message count|NonFatalErrCnt-Non fatal error count|FatalErrCnt-Fatal error "
           "count\n"
           "BadDLLPCnt-Bad data link layer packet count|BadTLPCnt-Bad transaction layer packet count";
}

int PhyCp::run(CpController* controller, CmdObject* cmd)
{
    KeyValueFinder options(cmd->getKeyValueList());
    if (options.find(TOKEN_ALL))
        m_showAll = true;
    int result = 0;
    if (cmd->getType() == TOKEN_SHOW)
        result = handleShowCommand(controller, cmd);
    else if (cmd->getType() == TOKEN_SET)
        result = handleSetCommand(controller, cmd);
    // Emits nothing when an invalid PHY type was reported already.
    handleOutput(result, std::string());
    return result;
}

bool PhyCp::kinds(const KeyValueFinder& options, std::vector<const Kind*>& list, bool* explicitType)
{
    KeyValue* type = options.find(TOKEN_PHY_TYPE);
    *explicitType = type != nullptr;
    if (!type) {
        list = {&kSas, &kPcie};
        return true;
    }
    std::string word = type->getValue();
    for (char& c : word)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (word == "SAS") {
        list = {&kSas};
        return true;
    }
    if (word == "PCIE") {
        list = {&kPcie};
        return true;
    }
    handleOutput(-1, phylist::message(phylist::kMsgInvalidPhyType));
    return false;
}

void PhyCp::propertyRow(const char* name, int status, const std::string& errorType, const std::string& message)
{
    json::Object row;
    fillPropResultRow(status, name, message, row, errorType);
    m_detailedRows->pushBack(row);
    m_failed = true;
}

bool PhyCp::supported(CtrlDataManager* manager, const Kind& kind, bool explicitType, int* status)
{
    bool offered = false;
    *status = static_cast<int>((manager->*kind.supported)(offered));
    if (*status == 0 && offered)
        return true;
    if (explicitType) {
        *status = -1;
        propertyRow(kind.infoName, -1, "CLI", kNotSupported);
    }
    return false;
}

int PhyCp::file(int status, json::Array& rows, json::Array& failures, const char* failureMember,
                  const char* member, const char* step)
{
    if (!failures.empty()) {
        m_failed = true;
        if (failureMember) {
            (*m_responseObject)[failureMember] = failures;
            m_membersAdded = true;
        } else {
            // A set step's failures join the "Detailed Status" rows of the
            // steps before it.
            for (const json::UnknownElement& row : failures)
                m_detailedRows->pushBack(row);
        }
    }
    if (!rows.empty()) {
        (*m_responseObject)[member] = rows;
        m_membersAdded = true;
    }
    if (status != 0 && rows.empty() && failures.empty()) {
        std::string message, errorType;
        getfwerrordescription(status, message, errorType);
        propertyRow(step, status, errorType, message);
    }
    return status;
}

int PhyCp::handleShowCommand(CpController* controller, CmdObject* cmd)
{
    KeyValueFinder options(cmd->getKeyValueList());
    std::vector<const Kind*> list;
    bool explicitType = false;
    if (!kinds(options, list, &explicitType))
        return -1;
    CtrlDataManager* manager = ctrlData(controller);
    int result = 0;
    for (const Kind* kind : list) {
        if (!supported(manager, *kind, explicitType, &result))
            continue;
        json::Array rows, failures;
        result = file((manager->*kind->read)(options, rows, failures), rows, failures, kind->failureMember,
                      kind->infoName, kind->infoName);
        if (!m_showAll)
            continue;
        json::Array counters, counterFailures;
        result = file((manager->*kind->readCounters)(options, counters, counterFailures), counters,
                      counterFailures, kind->countersFailureMember, kind->countersMember, kind->countersName);
    }
    if (m_membersAdded)
        m_responseObject->insert(json::Object::Member("Legacy Message", json::String(getLegend())));
    return m_failed ? -1 : result;
}

int PhyCp::handleSetCommand(CpController* controller, CmdObject* cmd)
{
    KeyValueFinder options(cmd->getKeyValueList());
    std::vector<const Kind*> list;
    bool explicitType = false;
    if (!kinds(options, list, &explicitType))
        return -1;
    CtrlDataManager* manager = ctrlData(controller);
    int result = 0;
    // The command exits with the status of the first step that failed (a
    // failed read after the other kind was changed included).
    int firstFailure = 0;
    if (options.find(TOKEN_STATE)) {
        for (const Kind* kind : list) {
            if (!supported(manager, *kind, explicitType, &result))
                continue;
            // Each kind's own failures: a kind that failed without a row of
            // its own gets its step's row even when the other kind has rows.
            json::Array rows, failures;
            const int set = (manager->*kind->setState)(options, &rows, &failures);
            // A hold of the controller that could not be taken: nothing more
            // is sent.
            const bool unheld = set != 0 && lastFailureIsOwnStep(set);
            result = file(set, rows, failures, nullptr, kind->stateStep, kind->stateStep);
            if (unheld)
                return endAtOnce(set);
            if (result != 0 && firstFailure == 0)
                firstFailure = result;
        }
    }
    struct SpeedStep {
        unsigned short option;
        const char* name;
        uint32_t (CtrlDataManager::*supported)(bool&);
        int (CtrlDataManager::*set)(const KeyValueFinder&, json::Array*, json::Array*);
    };
    static const SpeedStep kSpeedSteps[] = {
        {TOKEN_PHY_LINK_SPEED, "SAS Phy Linkspeed", &CtrlDataManager::isSASLinkSpeedSetSupported,
         &CtrlDataManager::setSASPhyLinkSpeed},
        {TOKEN_PCI_LANE_SPEED, "PCIe Linkspeed", &CtrlDataManager::isPCIeLinkSpeedSetSupported,
         &CtrlDataManager::setPCIePhyLaneSpeed},
    };
    for (const SpeedStep& step : kSpeedSteps) {
        if (!options.find(step.option))
            continue;
        bool offered = false;
        if ((manager->*step.supported)(offered) != 0 || !offered) {
            result = -1;
            propertyRow(step.name, -1, "CLI", kNotSupported);
            continue;
        }
        json::Array rows, failures;
        result = file((manager->*step.set)(options, &rows, &failures), rows, failures, nullptr, step.name, step.name);
        if (result != 0 && firstFailure == 0)
            firstFailure = result;
    }
    if (firstFailure != 0)
        return firstFailure;
    return m_failed ? -1 : result;
}

VT_PROCESSOR(PhyCp)
