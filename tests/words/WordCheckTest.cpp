// Every word the grammar takes in a value of a set command is acted on or
// refused: the command changes the emulated system, or it fails with
// "Failure" and a non-zero exit status. A command that ends in success and
// changes nothing has dropped the word.
//
// The lines are the help's set forms (HelpLines.h). In each value of a line
// (the text after "=", or a bare word after "set") every word of the keyword
// table is tried; the lines the grammar accepts are run end to end on a
// fresh copy of the fixture. A change is a state file that differs after the
// run, or a request the emulator's request log marks as a change. A run that
// succeeds without either may have found the system as the line asks it to
// be: it is run again after each other word of its place that changed the
// system, then after each line of the help on the same object, and must
// then change the system or fail.
// Words the keyword table gives one token (automatic and auto) must have
// the same effect.
#include "grammar/KeywordTable.h"
#include "tests/e2e/E2eSupport.h"
#include "tests/grammar/GrammarTestSupport.h"
#include "tests/grammar_forms/HelpLines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cctype>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using formstest::Edition;

// Shards of the places, each a test of its own, so that the test command
// runs them side by side.
constexpr int kShards = 12;

std::string lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::vector<std::string> split(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> words;
    std::string word;
    while (in >> word)
        words.push_back(word);
    return words;
}

std::string joined(const std::vector<std::string>& words)
{
    std::string out;
    for (const std::string& word : words)
        out += (out.empty() ? "" : " ") + word;
    return out;
}

// The words of the keyword table outside the first word of a line, with
// their tokens.
const std::vector<std::pair<std::string, unsigned short>>& keywordWords()
{
    static const std::vector<std::pair<std::string, unsigned short>> words = [] {
        std::vector<std::pair<std::string, unsigned short>> out;
        std::set<std::string> seen;
        for (std::size_t i = 0; i < keywordCount(); ++i) {
            const KeywordEntry& entry = keywordTable()[i];
            const std::string word = lower(entry.word);
            if (entry.context == kFirstWordContext || !std::isalpha(static_cast<unsigned char>(word[0])))
                continue;
            if (seen.insert(word).second)
                out.emplace_back(word, entry.token);
        }
        return out;
    }();
    return words;
}

// The words that may end any command line (json output, no log, a log
// file, paging): taken by the command, not by its value.
bool globalWord(const std::string& word)
{
    static std::map<std::string, bool> known;
    const auto found = known.find(word);
    if (found != known.end())
        return found->second;
    return known[word] = helplines::parseProblem("show ctrlcount " + word, Edition::Default).empty();
}

// Whether the grammar takes the line, reading the word as its keyword token
// (not as a free text such as a name, which is kept as typed).
bool takesAsKeyword(const std::string& line, const std::string& word, unsigned short token)
{
    if (!helplines::parseProblem(line, Edition::Default).empty())
        return false;
    const std::string name = grammartest::nameOf(token);
    for (const auto& [tokenName, text] : grammartest::parse(line).tokens) {
        const std::vector<std::string> words = split(text);
        if (tokenName == name && words.size() == 1 && lower(words[0]) == word)
            return true;
    }
    return false;
}

// One value of one line: the line's words, the place, and what stands in
// front of the value in its word ("ocr=" or nothing).
struct Place {
    std::vector<std::string> words;
    std::size_t at = 0;
    std::string prefix;

    std::string with(const std::string& value) const
    {
        std::vector<std::string> w = words;
        w[at] = prefix + value;
        return joined(w);
    }
    std::string name() const { return with("<word>"); }
};

// The set lines of the help on one controller (/c0 ...).
const std::vector<std::string>& setLines()
{
    static const std::vector<std::string> lines = [] {
        std::vector<std::string> out;
        for (const helplines::Line& line : helplines::helpLines(Edition::Default).lines) {
            const std::vector<std::string> words = split(line.text);
            if (words.size() >= 3 && words[0].rfind("/c0", 0) == 0 &&
                std::any_of(words.begin(), words.end(), [](const std::string& w) { return lower(w) == "set"; }))
                out.push_back(joined(words));
        }
        return out;
    }();
    return lines;
}

// The values of the set lines.
std::vector<Place> setPlaces()
{
    std::vector<Place> places;
    std::set<std::string> names;
    for (const std::string& line : setLines()) {
        const std::vector<std::string> words = split(line);
        const auto set = std::find_if(words.begin(), words.end(),
                                      [](const std::string& w) { return lower(w) == "set"; });
        for (std::size_t i = static_cast<std::size_t>(set - words.begin()) + 1; i < words.size(); ++i) {
            Place place{words, i, ""};
            const std::size_t equal = words[i].find('=');
            if (equal != std::string::npos && equal + 1 < words[i].size()) {
                place.prefix = words[i].substr(0, equal + 1);
            } else if (equal != std::string::npos) {
                if (i + 1 >= words.size())
                    continue;
                place.at = ++i;   // "key= value"
            } else if (i + 1 < words.size() && words[i + 1][0] == '=') {
                continue;         // "key =value": the key
            }
            if (names.insert(place.name()).second)
                places.push_back(place);
        }
    }
    return places;
}

// The emulated system each kind of path is run on.
std::string fixtureFor(const std::string& line)
{
    if (line.rfind("/c0/pf", 0) == 0)
        return "functions.json";
    return "raid.json";
}

struct Outcome {
    int exitCode = 0;
    bool failure = false;   // "Failure" in the output
    bool changed = false;   // the state file differs after the run
    std::string state;      // the state after the run
    std::string out;
};

// The request log marks a request that changed the system, even when the
// value it set was the one the system had.
bool anyChange(const std::string& logPath)
{
    for (const nlohmann::json& request : e2e::requestLog(logPath))
        if (request.value("changed", false))
            return true;
    return false;
}

Outcome runOn(const e2e::System& system, const std::string& line)
{
    const std::string before = system.dir().read("state.json");
    const std::string log = system.dir().file("requests.log");
    std::remove(log.c_str());
    const vttest::RunResult r = system.run("marnexa2", split(line), {{"VT8_EMULATOR_LOG", log}});
    Outcome o;
    o.exitCode = r.exitCode;
    o.failure = r.out.find("Failure") != std::string::npos;
    o.state = system.dir().read("state.json");
    o.changed = o.state != before || anyChange(log);
    o.out = r.out + r.err;
    return o;
}

bool refused(const Outcome& o)
{
    return o.exitCode != 0 && o.failure;
}

struct Tried {
    std::string word;
    unsigned short token;
    std::string line;
    Outcome outcome;
};

class WordCheck : public ::testing::TestWithParam<int> {};

TEST_P(WordCheck, EveryWordASetCommandTakesIsActedOnOrRefused)
{
    const std::vector<Place> places = setPlaces();
    ASSERT_GT(places.size(), 100u);
    std::map<std::string, nlohmann::json> fixtures;
    std::map<std::string, Outcome> byLine;   // each line runs once
    int runs = 0;
    for (std::size_t p = static_cast<std::size_t>(GetParam()); p < places.size(); p += kShards) {
        const Place& place = places[p];
        std::vector<Tried> tried;
        for (const auto& [word, token] : keywordWords()) {
            const std::string line = place.with(word);
            if (globalWord(word) || !takesAsKeyword(line, word, token))
                continue;
            const std::string fixture = fixtureFor(line);
            if (!fixtures.count(fixture))
                fixtures[fixture] = e2e::fixture(fixture);
            auto done = byLine.find(line);
            if (done == byLine.end()) {
                e2e::System system(fixtures[fixture]);
                done = byLine.emplace(line, runOn(system, line)).first;
                ++runs;
            }
            tried.push_back({word, token, line, done->second});
        }
        for (const Tried& t : tried) {
            const Outcome& o = t.outcome;
            if (o.exitCode != 0 && !o.failure) {
                ADD_FAILURE() << t.line << ": exit " << o.exitCode << " without a Failure\n" << o.out;
                continue;
            }
            // Another spelling of the same token does the same.
            for (const Tried& same : tried)
                if (same.token == t.token && same.word < t.word &&
                    (same.outcome.exitCode != o.exitCode || same.outcome.state != o.state))
                    ADD_FAILURE() << t.line << " does not do what " << same.line << " does (exit " << o.exitCode
                                  << " and " << same.outcome.exitCode << ")";
            if (refused(o) || o.changed)
                continue;
            // Success without a change: the value may have been the system's
            // already. Run after a line that changed the system (another
            // word of its place, then a line of the help on the same
            // object), the word must change it or be refused.
            std::vector<std::string> before;
            for (const Tried& other : tried)
                if (other.token != t.token && other.outcome.changed && !refused(other.outcome))
                    before.push_back(other.line);
            for (const std::string& line : setLines())
                if (split(line)[0] == place.words[0] && line != t.line)
                    before.push_back(line);
            bool actedOn = false;
            for (const std::string& first : before) {
                e2e::System system(fixtures[fixtureFor(first)]);
                runOn(system, first);
                const Outcome again = runOn(system, t.line);
                runs += 2;
                actedOn = again.changed || refused(again);
                if (actedOn)
                    break;
            }
            if (!actedOn)
                ADD_FAILURE() << t.line << ": Success and nothing changed\n" << o.out;
        }
    }
    RecordProperty("runs", runs);
}

INSTANTIATE_TEST_SUITE_P(Shards, WordCheck, ::testing::Range(0, kShards));

}  // namespace
