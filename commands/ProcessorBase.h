// The shape every command processor shares.
//
// A processor is one class in one source file of commands/<family>/. It says
// what it accepts and does its work in run():
//
//   class ThingShowCp : public Processor<ThingShowCp> {
//   public:
//       static constexpr const char* kLogName = "ThingShowCp";
//       static constexpr unsigned short kCpIds[] = {TOKEN_CPID_SHOW_THING};
//       static constexpr unsigned short kTypes[] = {CTRL_TYPE_RAID, CTRL_TYPE_HBA};
//
//   protected:
//       int run(CpController* controller, CmdObject* cmd) override;
//   };
//   VT_PROCESSOR(ThingShowCp)
//
// The class is named <Subject><Verb>Cp after the command's own words (a
// processor serving several verbs drops the verb). kLogName is the name the
// debug log prints ("<kLogName>::process - Entering"); a processor renamed
// since keeps its earlier log name there, so that a log line still leads to
// its class through a search for that text.
//
// and is listed once, by name, in commands/Processors.def, where its line's
// place is its place in the registry. Options are read through a table
// (OptionRow, bindOptions below). The base gives the data managers of the
// controller, ends the command with its status (finish), and the processor
// owns what it allocates through values and smart pointers.
#pragma once

#include <cstddef>
#include <iterator>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "base/containers/ArrayList.h"
#include "cmdline/CmdObject.h"
#include "cmdline/CommandProcessor.h"
#include "cmdline/CpController.h"
#include "cmdline/CpRegistry.h"
#include "output/FailedReads.h"
#include "output/ResultReporter.h"

class CtrlDataManager;
class TriModeCtrlId;

// Accepts every controller type (for kTypes).
constexpr unsigned short kAnyCtrlType = 0xFFFF;

// The controllers whose discovery failed, as a listing reports them: the
// code of the first and every one's text.
struct DiscoveryFailures {
    int code = 0;
    std::string text;

    void add(const TriModeCtrlId& id, bool showNumber);
    // Another failure, with its code (-1 when it has none) and text.
    void add(int failureCode, const std::string& failureText);
};

// Shared by every processor, whatever its class.
class ProcessorCommon : public CommandProcessor, public ResultReporter {
protected:
    // The controller data manager of the controller the command runs on;
    // null at system level.
    static CtrlDataManager* ctrlData(CpController* controller);
    // The identifier of the controller the command runs on (its working
    // state, personality, ...); null at system level.
    static TriModeCtrlId* triModeId(CpController* controller);
    // False when the PCI place of some controller of the list could not be
    // read: then no controller number is certain.
    static bool everyPlaceKnown(ArrayList<CpController*>* controllers);
    // True when some controller of the list is busy: then no controller
    // number is certain either.
    static bool anyBusy(ArrayList<CpController*>* controllers);

    // Ends the command: 0 reports "<opName> Succeeded."; a library, driver or
    // firmware status reports its error text (its error type goes into the
    // status block) or, when the status has none, "<opName> Failed.".
    // Returns the status.
    int finish(int status, const std::string& opName);

    // A read that the command needs before it acts failed with status, and
    // nothing was sent: a failure row named prop with the decoded failure,
    // the description "Could not read <what>: <decoded failure>."
    // (unreadText) and the read's status as the command's. Returns that
    // status.
    int failedReadBeforeAction(int status, const std::string& prop, const std::string& what);

    // Whether the last library command was a firmware record's read that
    // failed with status.
    static bool lastFailureIsRead(int status);
    // Whether the step that failed with status was one of the program's own
    // before anything was sent (a hold of the controller that could not be
    // taken), whose words name what failed and why.
    static bool lastFailureIsOwnStep(int status);
    // Ends the command at once with the failure of a step it needed before
    // it could send anything (such a step of its own, a read): Failure, the
    // words of the failure as the description and status as the exit
    // status (255 for -1). Returns the status.
    int endAtOnce(int status);
    // The words of a failure: where the last library command was a
    // firmware record's read that failed with the status, that read named
    // as every failed read is ("Could not read <the record>: <the decoded
    // description>.", unreadText); else the status's decoded description.
    // `type`, when given, receives the failure's error type for its row.
    std::string readWords(int status, std::string* type = nullptr);
    // The error type of a failed row whose code is status, given the type
    // decoded with the status: the origin of the code (DCMD for the
    // firmware's status, IOCTL for the driver's errno, ...), and "CLI" only
    // for the program's own refusal (-1) or a code that no answer gave.
    static std::string rowErrorType(int status, const std::string& decodedType);
    // The words and error type of a failed row: the status's decoded
    // description, or `fallback` where the status has none; `type` receives
    // rowErrorType's answer.
    std::string failureWords(int status, const std::string& fallback, std::string& type);

    // A failure row: key = what, then "Status" "Failed", "ErrType" (the
    // error type, "-" when empty), "ErrCd" (code, shown in hexadecimal) and
    // "ErrMsg".
    static void fillFailureRow(json::Object& row, const char* key, const std::string& what, int code,
                               const std::string& errorType, const std::string& message);

    // The debug-log lines around every run: "<name>::process - Entering" and
    // "... - Exiting retCode:<rc>".
    static void logEntry(const char* name);
    static void logExit(const char* name, int rc);
};

template <class X>
class Processor : public ProcessorCommon {
public:
    // AppVersionCp registers through CpRegistration, every other class
    // through CpSubRegistration.
    static constexpr bool kRegisteredFirst = false;

    static CommandProcessor* create(unsigned short ctrlType)
    {
        for (unsigned short type : X::kTypes)
            if (type == kAnyCtrlType || type == ctrlType)
                return new X();
        return nullptr;
    }

    static ArrayList<unsigned short>* getCpIds()
    {
        ArrayList<unsigned short>* ids = new ArrayList<unsigned short>(4);
        for (unsigned short id : X::kCpIds)
            ids->add(id);
        return ids;
    }

    int process(CpController* controller, CmdObject* cmd) final
    {
        logEntry(X::kLogName);
        ViewRunning viewRunning;
        int rc = cmd != nullptr ? run(controller, cmd) : CP_FAILURE;
        logExit(X::kLogName, rc);
        return rc;
    }

protected:
    virtual int run(CpController* controller, CmdObject* cmd) = 0;
};

// ---- options ----

// One row of a processor's option table: the option's key (a token id) and
// where the first option with that key goes. Any of the three targets may be
// left null. A table is a constexpr array of the processor's file, made of
// the rows below.
template <class O>
struct OptionRow {
    using Options = O;
    unsigned short key;
    bool O::*given;          // true when the option is on the command line
    long long O::*number;    // its value as a decimal number
    std::string O::*text;    // its value as typed
};

template <class O>
constexpr OptionRow<O> flagOption(unsigned short key, bool O::*given)
{
    return OptionRow<O>{key, given, nullptr, nullptr};
}

template <class O>
constexpr OptionRow<O> numberOption(unsigned short key, long long O::*number, bool O::*given = nullptr)
{
    return OptionRow<O>{key, given, number, nullptr};
}

template <class O>
constexpr OptionRow<O> textOption(unsigned short key, std::string O::*text, bool O::*given = nullptr)
{
    return OptionRow<O>{key, given, nullptr, text};
}

namespace option_binding {

// Row I of the table: its targets are known when the processor compiles, so
// that only the stores the row names are made (a row with no text target
// stores no string, which an O without a string member could not hold).
template <const auto& Table, std::size_t I, class O>
void bindRow(const KeyValueFinder& finder, O& out)
{
    constexpr auto row = Table[I];
    KeyValue* option = finder.find(row.key);
    if (option == nullptr)
        return;
    if constexpr (row.given != nullptr)
        out.*row.given = true;
    if constexpr (row.number != nullptr)
        out.*row.number = option->getLongLong();
    if constexpr (row.text != nullptr)
        out.*row.text = option->getValue();
}

template <const auto& Table, class O, std::size_t... I>
void bindRows(const KeyValueFinder& finder, O& out, std::index_sequence<I...>)
{
    (bindRow<Table, I>(finder, out), ...);
}

}  // namespace option_binding

// Binds the parsed command's options to a value-initialised O through the
// table, row by row in its order; options not in the table are ignored:
//   const Options opt = bindOptions<kOptions>(cmd);
template <const auto& Table>
auto bindOptions(const CmdObject* cmd)
{
    using Row = std::remove_cv_t<std::remove_reference_t<decltype(Table[0])>>;
    typename Row::Options out{};
    KeyValueFinder finder(cmd != nullptr ? cmd->getKeyValueList() : nullptr);
    option_binding::bindRows<Table>(finder, out, std::make_index_sequence<std::size(Table)>());
    return out;
}

// ---- registration ----

template <class X>
void registerProcessorClass()
{
    if constexpr (X::kRegisteredFirst)
        CpRegistration<X>();
    else
        CpSubRegistration<X>();
}

// Defines the registration function that commands/Processors.def calls.
#define VT_PROCESSOR(X) \
    void registerProcessor_##X() { registerProcessorClass<X>(); }
