/*
 * Runs an executable against an emulated system described in JSON and turns what it printed,
 * traced or logged into values a test can compare. A System writes its state file once, at
 * construction, and each of its runs is pointed at that same file, so the runs share whatever
 * state it holds. show() goes the whole way for one view: a new System, one run, the parsed
 * output, then the first controller's part. Output of the program is parsed without exceptions and
 * reported as a test failure, while fixtures and request logs throw when they are malformed.
 */
#include "tests/e2e/E2eSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>

namespace e2e {

std::vector<std::string> words(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> out;
    // Extraction skips runs of blanks, so no empty word arises and a blank line gives an empty
    // vector. Quotes have no meaning here: "a b" in quotes becomes two words, each keeping one
    // quote mark.
    for (std::string w; in >> w;)
        out.push_back(w);
    return out;
}

nlohmann::json fixture(const std::string& name)
{
    return nlohmann::json::parse(vttest::readFile(vttest::sourcePath("emulator/fixtures/" + name)));
}

System::System(const nlohmann::json& state)
{
    dir_.write("state.json", state.dump(1));
}

vttest::RunOptions System::options(const std::map<std::string, std::string>& env) const
{
    vttest::RunOptions o;
    o.cwd = dir_.path();
    o.env = env;
    // Set after env is copied, so a caller's own VT8_EMULATOR cannot redirect the run away from
    // this System's state.
    o.env["VT8_EMULATOR"] = dir_.file("state.json");
    return o;
}

vttest::RunResult System::run(const std::string& edition, const std::vector<std::string>& args,
                              const std::map<std::string, std::string>& env) const
{
    return vttest::run(vttest::program(edition), args, options(env));
}

vttest::RunResult System::runUnder(const std::string& tool, std::vector<std::string> toolArgs,
                                   const std::string& edition, const std::vector<std::string>& args,
                                   const std::map<std::string, std::string>& env) const
{
    // toolArgs is the function's own copy. The tool's options must come before the program's path,
    // since what follows the path belongs to the program.
    toolArgs.push_back(vttest::program(edition));
    toolArgs.insert(toolArgs.end(), args.begin(), args.end());
    return vttest::run(tool, toolArgs, options(env));
}

nlohmann::json statusObject(const std::string& status, const std::string& description, const nlohmann::json& controller)
{
    nlohmann::json o = {{"CLI Version", std::string(vttest::kCliVersion)}, {"Operating system", vttest::osText()}};
    // Assigning a null would still create the member, and the object would then differ from one
    // that lacks "Controller".
    if (!controller.is_null())
        o["Controller"] = controller;
    o["Status"] = status;
    o["Description"] = description;
    return o;
}

nlohmann::json parseDocument(const std::string& out)
{
    // The false turns exceptions off: bad text gives a discarded value, the test is marked failed
    // but goes on, and contains() on that value is simply false for the callers.
    nlohmann::json doc = nlohmann::json::parse(out, nullptr, false);
    EXPECT_FALSE(doc.is_discarded()) << "not one JSON document:\n" << out;
    return doc;
}

std::string numbersUncertain(int number)
{
    return "Controller " + std::to_string(number) +
           " not selected: a controller could not be read, so controller numbers are not certain. Select the "
           "controller by its SAS address (/sas0X500605B0..., the SASAddress as show lists it).";
}

std::vector<nlohmann::json> commandStatuses(const nlohmann::json& doc)
{
    std::vector<nlohmann::json> result;
    // The order matters: doc is const, so indexing it is only valid once the member is known to
    // exist.
    if (!doc.is_object() || !doc.contains("Controllers") || !doc["Controllers"].is_array()) {
        ADD_FAILURE() << "no \"Controllers\" array in " << doc.dump();
        return result;
    }
    // An element without "Command Status" adds a null, which keeps each result at the index of its
    // controller.
    for (const auto& element : doc["Controllers"])
        result.push_back(element.value("Command Status", nlohmann::json()));
    return result;
}

bool isController(const nlohmann::json& member, int n)
{
    // JSON equality does not convert between types, so 1 and "1" need separate comparisons.
    return member == nlohmann::json(n) || member == nlohmann::json(std::to_string(n));
}

std::string tracer()
{
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "";
    // With "/a::/b" the entries start at 0, 3 and 4: "/a" is tried, the empty one is skipped by
    // end > at, "/b" is tried, and at becomes 7, past the size of 6. An unset or empty PATH ends
    // after one skipped entry.
    for (size_t at = 0; at <= dirs.size();) {
        const size_t end = std::min(dirs.find(':', at), dirs.size());
        const std::string candidate = dirs.substr(at, end - at) + "/strace";
        if (end > at && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        at = end + 1;
    }
    return std::string();
}

std::map<std::string, std::string> tracedEnv()
{
    const char* asan = std::getenv("ASAN_OPTIONS");
    // Options already set are kept: "x=1" becomes "x=1:detect_leaks=0", while an unset or empty
    // variable gives "detect_leaks=0" without a leading colon.
    return {{"ASAN_OPTIONS", std::string(asan ? asan : "") + (asan && *asan ? ":" : "") + "detect_leaks=0"}};
}

std::vector<TracedCall> tracedCalls(const std::string& trace, const std::string& call)
{
    std::vector<TracedCall> calls;
    std::istringstream in(vttest::readFile(trace));
    std::string line;
    while (std::getline(in, line)) {
        // "PID call(arguments) = result", the PID only where -f follows
        // more than one process.
        TracedCall found;
        size_t at = 0;
        while (at < line.size() && line[at] >= '0' && line[at] <= '9')
            found.pid = found.pid * 10 + (line[at++] - '0');
        while (at < line.size() && line[at] == ' ')
            ++at;
        // Including the "(" keeps "open" from matching "openat(". A line such as "12 <... openat
        // resumed>" has "<" at this position and is passed over, so an interrupted call counts by
        // its first part only.
        if (line.compare(at, call.size() + 1, call + "(") != 0)
            continue;
        found.line = line;
        calls.push_back(found);
    }
    return calls;
}

std::vector<nlohmann::json> requestLog(const std::string& path)
{
    std::vector<nlohmann::json> lines;
    std::istringstream in(vttest::readFile(path));
    std::string line;
    while (std::getline(in, line))
        if (!line.empty())
            lines.push_back(nlohmann::json::parse(line));
    return lines;
}

const std::vector<FailureKind>& failureKinds()
{
    // Codes given as hex texts reappear as decimal numbers in the expected row: "0x0C" is 12. The
    // "notice" kind expects the same type and code as "firmware 2" and differs in its fault.
    static const std::vector<FailureKind> kinds = {
        {"errno", {{"errno", "EIO"}}, "IOCTL", 5, "The error returned is 0x5 "},
        {"firmware 2", {{"fwStatus", 2}}, "DCMD", 2, nullptr},
        {"firmware 3", {{"fwStatus", 3}}, "DCMD", 3, nullptr},
        {"firmware 0x0C", {{"fwStatus", "0x0C"}}, "DCMD", 12, nullptr},
        {"IOC 0x0004", {{"iocStatus", "0x0004"}}, "IOC", 4,
         "IOC Status: An internal IOC hardware problem exists or a processing error has occurred"},
        {"notice", {{"fwStatus", 2}, {"extStatus", 2}, {"carriedOut", true}}, "DCMD", 2, nullptr},
    };
    return kinds;
}

std::string couldNotRead(const std::string& what, const char* words)
{
    std::string why = words ? words : "";
    // "The error returned is 0x5 " loses its blank here and gets one "." back below. Null, empty
    // or all-trimmed words leave the short form without a colon.
    while (!why.empty() && (why.back() == ' ' || why.back() == '.'))
        why.pop_back();
    return "Could not read " + what + (why.empty() ? "." : ": " + why + ".");
}

nlohmann::ordered_json onlyDocument(const vttest::RunResult& r)
{
    using ordered = nlohmann::ordered_json;
    // The ordered type is needed from the parse onward, because plain nlohmann::json sorts members
    // by name.
    ordered doc = ordered::parse(r.out, nullptr, false);
    EXPECT_FALSE(doc.is_discarded()) << r.out;
    if (doc.is_discarded() || !doc.contains("Controllers") || doc["Controllers"].size() != 1)
        return ordered::object();
    return doc["Controllers"][0];
}

std::vector<std::string> memberNames(const nlohmann::ordered_json& object)
{
    std::vector<std::string> names;
    for (auto it = object.begin(); it != object.end(); ++it)
        names.push_back(it.key());
    return names;
}

Shown show(const nlohmann::json& state, const std::string& edition, std::vector<std::string> args,
           const std::string& logName)
{
    System sys(state);
    args.push_back("j");
    std::map<std::string, std::string> env;
    if (!logName.empty())
        env["VT8_EMULATOR_LOG"] = logName;
    const vttest::RunResult r = sys.run(edition, args, env);
    Shown s;
    s.exitCode = r.exitCode;
    const nlohmann::json doc = parseDocument(r.out);
    // When this does not hold, doc and status stay null, but exitCode is already set and can still
    // be checked.
    if (doc.contains("Controllers") && !doc["Controllers"].empty()) {
        s.doc = doc["Controllers"][0];
        s.status = s.doc.value("Command Status", nlohmann::json());
    }
    return s;
}

bool showsValue(const nlohmann::json& value, const std::string& text)
{
    // The whole string must match, not a part of it. Member names are not looked at, and a number
    // 5 does not match the text "5".
    if (value.is_string())
        return value.get<std::string>() == text;
    if (!value.is_structured())
        return false;
    for (const nlohmann::json& element : value)
        if (showsValue(element, text))
            return true;
    return false;
}

nlohmann::json withFaults(nlohmann::json state, const nlohmann::json& faults)
{
    state["controllers"][0]["faults"] = faults;
    return state;
}

std::string hexOf(const std::vector<uint8_t>& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (uint8_t b : bytes) {
        // High digit first, so 0x0C gives "0c" and the leading zero is kept.
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

nlohmann::json dataOf(nlohmann::json doc)
{
    doc.erase("Command Status");
    return doc;
}

namespace {

bool keptOrUnknownAt(const nlohmann::json& clean, const nlohmann::json& faulted, const std::string& path,
                     const std::string& key, std::vector<std::string>& errors, const std::set<std::string>& exact)
{
    const nlohmann::json unknownText = "Unknown";
    // Testing equality first means a value that was already "Unknown" in the clean run is not
    // counted as newly unknown.
    if (faulted == clean)
        return false;
    // This also accepts a whole object or array replaced by "Unknown". A member named in exact
    // falls through to the error at the end.
    if (faulted == unknownText && exact.count(key) == 0)
        return true;
    if (clean.is_object() && faulted.is_object()) {
        bool unknown = false;
        for (auto it = clean.begin(); it != clean.end(); ++it) {
            if (!faulted.contains(it.key()))
                errors.push_back(path + "/" + it.key() + " dropped");
            else
                unknown = keptOrUnknownAt(it.value(), faulted[it.key()], path + "/" + it.key(), it.key(), errors,
                                          exact) ||
                          unknown;
        }
        for (auto it = faulted.begin(); it != faulted.end(); ++it)
            if (!clean.contains(it.key())) {
                if (it.value() == unknownText)
                    unknown = true;
                else
                    errors.push_back(path + "/" + it.key() + " added: " + it.value().dump());
            }
        return unknown;
    }
    // Elements are judged under the array's own key, so naming an array in exact covers its
    // elements too. Arrays of different length are reported as one changed value, not element by
    // element.
    if (clean.is_array() && faulted.is_array() && clean.size() == faulted.size()) {
        bool unknown = false;
        for (size_t i = 0; i < clean.size(); ++i)
            unknown = keptOrUnknownAt(clean[i], faulted[i], path + "/" + std::to_string(i), key, errors, exact) ||
                      unknown;
        return unknown;
    }
    errors.push_back(path + ": " + clean.dump() + " became " + faulted.dump());
    return false;
}

}  // namespace

bool keptOrUnknown(const nlohmann::json& clean, const nlohmann::json& faulted, std::vector<std::string>& errors,
                   const std::set<std::string>& exact)
{
    // Paths grow from the empty root, as in "/Controllers/0/Status". Errors are appended without
    // clearing, so one vector can collect several comparisons.
    return keptOrUnknownAt(clean, faulted, "", "", errors, exact);
}

}  // namespace e2e
