// Running the real executables against a copy of an emulator fixture in a
// fresh working directory, and the status blocks they print.
#pragma once

#include "tests/support/TestSupport.h"

#include <nlohmann/json.hpp>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace e2e {

// A command line split at its blanks, as a shell splits an unquoted one.
std::vector<std::string> words(const std::string& line);

// A committed fixture (emulator/fixtures/<name>), parsed.
nlohmann::json fixture(const std::string& name);

// A fresh working directory holding a copy of an emulated system as
// state.json; commands may rewrite that copy, never the committed fixture.
class System {
public:
    explicit System(const nlohmann::json& state);

    vttest::RunResult run(const std::string& edition, const std::vector<std::string>& args,
                          const std::map<std::string, std::string>& env = {}) const;
    // The same run under another program (a tracer): tool with its own
    // arguments first, then the edition's path and args.
    vttest::RunResult runUnder(const std::string& tool, std::vector<std::string> toolArgs, const std::string& edition,
                               const std::vector<std::string>& args,
                               const std::map<std::string, std::string>& env = {}) const;

    const vttest::TempDir& dir() const { return dir_; }

private:
    // A run's working folder and the emulated system's state, with env added.
    vttest::RunOptions options(const std::map<std::string, std::string>& env) const;
    vttest::TempDir dir_;
};

using vttest::osText;
using vttest::statusBlock;

// The same block as a JSON object; "Controller" is the display number as a
// number (or the SAS address as a text), absent when null.
nlohmann::json statusObject(const std::string& status, const std::string& description,
                            const nlohmann::json& controller = nullptr);

// The whole standard output parsed as one JSON document (a failure of the
// test when it is not one).
nlohmann::json parseDocument(const std::string& out);
// The refusal of a command by controller number while numbers are not certain.
std::string numbersUncertain(int number);

// The "Command Status" objects of a run's "Controllers" array, in order.
std::vector<nlohmann::json> commandStatuses(const nlohmann::json& doc);

// Whether a "Controller" member names display number n. The dispatcher's
// own blocks give the number, a command's document may give it as a text.
bool isController(const nlohmann::json& member, int n);

// The one document of a JSON run, keeping the printed member order (an
// empty object, and a test failure, unless the run printed exactly one).
nlohmann::ordered_json onlyDocument(const vttest::RunResult& r);

// The member names of an object, in order.
std::vector<std::string> memberNames(const nlohmann::ordered_json& object);

// strace, found on PATH; empty where it is not installed.
std::string tracer();
// What a run under the tracer adds to its environment: the leak check of a
// sanitized build stops the process with ptrace at its exit, which a
// traced process cannot.
std::map<std::string, std::string> tracedEnv();
// One call in a trace written by strace -f -o: the process or thread that
// made it and the line that names it with its arguments.
struct TracedCall {
    int pid = 0;
    std::string line;
};
// The calls of a trace to call ("openat"), in order, each once (the part
// of a call that another process's line interrupted is not counted again).
std::vector<TracedCall> tracedCalls(const std::string& trace, const std::string& call);

// Lines of a request log (VT8_EMULATOR_LOG), parsed.
std::vector<nlohmann::json> requestLog(const std::string& path);

// A failure an injected fault gives a request, and how a row shows it.
struct FailureKind {
    const char* name;
    nlohmann::json fault;   // the fault's answer; the caller adds its target
    const char* type;       // the row's ErrType
    int code;               // the row's ErrCd
    const char* msg;        // the row's ErrMsg; null: the firmware decoder's own text
};

// Each kind a firmware command can meet: a driver errno, firmware statuses
// 2, 3 and 0Ch, an IOC status, and a notice on a command carried out.
const std::vector<FailureKind>& failureKinds();

// How a failed read of `what` is told, in a view or a change: "Could not
// read <what>: <words>." with the failure's words (a kind's msg) less their
// blanks and final ".", or "Could not read <what>." without words.
std::string couldNotRead(const std::string& what, const char* words = nullptr);

// One view's run, with " j" added: the first controller's document and its
// "Command Status" (null when the output held no controller document).
struct Shown {
    int exitCode = -1;
    nlohmann::json doc;
    nlohmann::json status;
};
Shown show(const nlohmann::json& state, const std::string& edition, std::vector<std::string> args,
           const std::string& logName = std::string());

// Whether a text appears as a value anywhere in a document.
bool showsValue(const nlohmann::json& value, const std::string& text);

// The state with its first controller's faults set to faults.
nlohmann::json withFaults(nlohmann::json state, const nlohmann::json& faults);

// Bytes as a fault's "data" or "reply" gives them: two hex digits a byte.
std::string hexOf(const std::vector<uint8_t>& bytes);

// A document without its "Command Status".
nlohmann::json dataOf(nlohmann::json doc);

// Compares a faulted document with the clean one: every value the clean
// run shows is shown the same or as "Unknown" (members named in exact the
// same), nothing is dropped, and nothing appears but "Unknown". Each fault
// goes into errors; returns whether any value reads "Unknown" where the
// clean one did not.
bool keptOrUnknown(const nlohmann::json& clean, const nlohmann::json& faulted, std::vector<std::string>& errors,
                   const std::set<std::string>& exact = {});

}  // namespace e2e
