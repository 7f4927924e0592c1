// "/cx/px show [all] [phytype=sas|pcie]" and "/cx/px set state=on|off
// [phytype=]", "set saslinkspeed=", "set pcielinkspeed=": the controller's
// SAS PHYs and PCIe lanes, their error counters, their state and link
// rates. The log collection shows the PHY information through
// handleShowCommand on a processor of its own.
#pragma once

#include <string>
#include <vector>

#include "cmdline/TokenIds.h"
#include "commands/ProcessorBase.h"

class CtrlDataManager;
class KeyValueFinder;

class PhyCp : public Processor<PhyCp> {
public:
    static constexpr const char* kLogName = "CtPhyCp";
    static constexpr unsigned short kCpIds[] = {TOKEN_CPID_CTRL_PHYINFO};
    static constexpr unsigned short kTypes[] = {CTRL_TYPE_RAID, CTRL_TYPE_HBA};

    // Fill the shared response and "Detailed Status" without emitting the
    // document (except for an invalid PHY type); 0, -1 or the status of the
    // last step.
    int handleShowCommand(CpController* controller, CmdObject* cmd);
    int handleSetCommand(CpController* controller, CmdObject* cmd);
    static std::string getLegend();

    // One kind of PHY (SAS, PCIe) with its names and operations.
    struct Kind;

protected:
    int run(CpController* controller, CmdObject* cmd) override;

private:
    // The kinds a command handles (SAS first), or false after reporting an
    // invalid PHY type; explicitType tells whether phytype= was given.
    bool kinds(const KeyValueFinder& options, std::vector<const Kind*>& list, bool* explicitType);
    // Whether the controller offers the kind; reports it when asked for by
    // name. *status receives the question's status.
    bool supported(CtrlDataManager* manager, const Kind& kind, bool explicitType, int* status);
    // Files one reader's or setter's arrays: failure rows under
    // failureMember (show) or added to "Detailed Status" (set), rows under member,
    // a property row named step when it failed without rows.
    int file(int status, json::Array& rows, json::Array& failures, const char* failureMember, const char* member,
             const char* step);
    void propertyRow(const char* name, int status, const std::string& errorType, const std::string& message);

    bool m_showAll = false;
    bool m_failed = false;
    bool m_membersAdded = false;
};
