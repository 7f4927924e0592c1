/*
 * Judges finished runs of the program and parses command lines in process, for use by the
 * robustness tests. The checks answer in text, where an empty string means there is nothing to
 * report. The widest of them, emulatedRunProblem, first takes the crash check, then the JSON
 * check, and only then compares the statuses in the document with the exit status, so a crash is
 * not reported as bad output. No state is kept between calls.
 */
#include "tests/robustness/RobustnessSupport.h"

#include <nlohmann/json.hpp>

#include "cmdline/CmdObject.h"
#include "grammar/ParseDriver.h"
#include "cmdline/TokenIds.h"
#include "tests/grammar/GrammarTestSupport.h"

#include <cstdio>

namespace robust {

bool sanitizerReport(const std::string& err)
{
    return err.find("runtime error:") != std::string::npos || err.find("Sanitizer") != std::string::npos;
}

// The exit status is judged before stderr: 139 gives "ended by signal 11", while 255 falls through
// to the later checks.
std::string crashProblem(const vttest::RunResult& r)
{
    // run() gives 128 + the signal number for a killed program; 255 is an exit.
    if (r.exitCode >= 128 && r.exitCode != 255)
        return "ended by signal " + std::to_string(r.exitCode - 128) + "\n" + r.err;
    // A sanitizer can end the program with an ordinary exit status, so its text on stderr has to
    // be searched as well.
    if (sanitizerReport(r.err)) return "sanitizer report:\n" + r.err.substr(0, 2000);
    // Below 128, an exit status is the status of what failed (a view exits
    // with the status of a read that failed, 53 for a device read).
    if (r.exitCode < 0)
        return "exit status " + std::to_string(r.exitCode) + "\n" + r.err.substr(0, 500);
    return "";
}

std::string jsonProblem(const std::string& out)
{
    try {
        // parse() throws on malformed or empty text and on anything after the document, so such
        // output is reported by the catch below.
        nlohmann::json doc = nlohmann::json::parse(out);
        if (doc.is_discarded()) return "not one JSON document";
    } catch (const std::exception& e) {
        return std::string("not one JSON document: ") + e.what() + "\n" + out.substr(0, 800);
    }
    return "";
}

namespace {

// Every "Status" member of the document's command-status blocks.
void statuses(const nlohmann::json& node, std::vector<std::string>& found)
{
    if (node.is_object()) {
        for (auto it = node.begin(); it != node.end(); ++it) {
            // The type is tested before get<std::string>(), which throws on a value that is not a
            // string.
            if (it.key() == "Command Status" && it->is_object() && it->contains("Status") &&
                (*it)["Status"].is_string())
                found.push_back((*it)["Status"].get<std::string>());
            statuses(*it, found);
        }
    } else if (node.is_array()) {
        for (const auto& e : node) statuses(e, found);
    }
}

}  // namespace

std::string emulatedRunProblem(const vttest::RunResult& r, bool allowStateError)
{
    std::string p = crashProblem(r);
    if (!p.empty()) return p;
    // Exit 1 with nothing printed is the emulator refusing its state file;
    // with a document it is a failure's own status (an IOC status 1), judged
    // as any other.
    if (r.exitCode == 1 && r.out.empty()) {
        // rfind from position 0 is a "starts with" test. The first newline must also be the last
        // character, so a second line or a missing newline fails.
        bool oneLine = r.err.rfind("vt8 emulator: ", 0) == 0 && r.err.find('\n') == r.err.size() - 1;
        if (!allowStateError || !oneLine)
            return "exit 1 without exactly one emulator line:\nstderr: " + r.err.substr(0, 800) +
                   "\nstdout: " + r.out.substr(0, 400);
        return "";
    }
    if (!r.err.empty()) return "unexpected stderr: " + r.err.substr(0, 800);
    p = jsonProblem(r.out);
    if (!p.empty()) return p;
    std::vector<std::string> found;
    // This second parse cannot throw, as jsonProblem has just accepted the same text.
    statuses(nlohmann::json::parse(r.out), found);
    bool failed = false, allSucceeded = true;
    // A status that is neither "Failure" nor "Success" clears allSucceeded without setting failed,
    // and then either kind of exit status is accepted.
    for (const std::string& s : found) {
        failed = failed || s == "Failure";
        allSucceeded = allSucceeded && s == "Success";
    }
    // allSucceeded is still true for an empty list, so this case has to be caught before the
    // comparison below.
    if (found.empty()) return "no command status in the document:\n" + r.out.substr(0, 800);
    if ((failed && r.exitCode == 0) || (allSucceeded && r.exitCode != 0))
        return "status and exit disagree (exit " + std::to_string(r.exitCode) + "):\n" + r.out.substr(0, 1200);
    return "";
}

vttest::RunResult runEmulated(const vttest::TempDir& dir, const std::string& edition,
                              const std::vector<std::string>& args)
{
    vttest::RunOptions o;
    o.cwd = dir.path();
    o.env["VT8_EMULATOR"] = dir.file("state.json");
    o.unsetEnv = {"VT8_EMULATOR_LOG"};
    o.timeoutSeconds = 30;
    return vttest::run(vttest::program(edition), args, o);
}

Parsed parseLine(const std::string& line)
{
    Parsed result;
    grammartest::OwnedCmdObject cmd;
    char* error = nullptr;
    // The normalised string is a temporary that lives until the end of this statement, long enough
    // for the call.
    ArrayList<Token*>* tokens = parseCommand(grammartest::normalised(line).c_str(), &cmd, &error);
    result.accepted = tokens != nullptr;
    if (error != nullptr) result.error = error;
    delete[] error;
    if (tokens != nullptr) {
        // The list holds pointers, so the tokens are deleted one by one before the list itself.
        for (unsigned short i = 0; i < tokens->getCount(); ++i) delete tokens->get(i);
        delete tokens;
    }
    result.json = cmd.getOutputFormat() == 1;
    result.command = std::to_string(cmd.getType()) + " " + std::to_string(cmd.getCpId()) + " " +
                     std::to_string(cmd.getOutputFormat()) + " " + std::to_string(cmd.getPageSize());
    // One walk over the options (indexing the linked list would be quadratic).
    for (KeyValueList::iterator it = cmd.getKeyValueList()->begin(); !it.atEnd(); ++it)
        result.command += " " + std::to_string((*it)->getKey()) + "=" + (*it)->getValue();
    return result;
}

std::string shown(const std::vector<std::string>& args)
{
    std::string text;
    for (const std::string& a : args) {
        text += "[";
        // The byte is taken as unsigned so that 0xFF prints as \xFF and is not sign-extended. A
        // backslash is escaped too, which keeps it distinct from the escapes made here.
        for (unsigned char c : a) {
            if (c >= 0x20 && c < 0x7F && c != '\\') {
                text += static_cast<char>(c);
            } else {
                char esc[8];
                std::snprintf(esc, sizeof esc, "\\x%02X", c);
                text += esc;
            }
        }
        // The length is tested after a whole argument, so one long argument is still shown in
        // full.
        if (text.size() > 600) return text + "...]";
        text += "] ";
    }
    return text;
}

}  // namespace robust
