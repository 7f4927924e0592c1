// Mutated emulator state files: the program either works or the emulator
// ends it with exactly one "vt8 emulator: ..." line and status 1.
#include "tests/robustness/RobustnessSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace {

using nlohmann::json;
using robust::Rng;

// Fixtures are picked by index, so changing this list or its order changes which cases a given
// seed produces.
const std::vector<std::string> kFixtures = {"raid.json", "hba.json", "two-raid.json", "states/fault.json"};

// Every place in the document down to a few levels, as JSON pointers.
void collect(const json& node, const json::json_pointer& at, int depth, std::vector<json::json_pointer>& out)
{
    // The node is listed before the depth is tested, so the root comes first, as the empty
    // pointer, and a node at depth 0 is still a place.
    out.push_back(at);
    if (depth == 0) return;
    if (node.is_object()) {
        for (auto it = node.begin(); it != node.end(); ++it) collect(*it, at / it.key(), depth - 1, out);
    } else if (node.is_array()) {
        // Array elements from index 6 on are not listed as places of their own.
        for (size_t i = 0; i < node.size() && i < 6; ++i) collect(node[i], at / i, depth - 1, out);
    }
}

// Stands in the document for a deep nest of arrays. mutated() replaces it in the dumped text, so
// no deeply nested json value is built here.
const char* const kDeepMarker = "@deep@";

json hostileValue(Rng& rng)
{
    // below(22) gives 0 to 21, and 21 lands in the default. A new case needs a larger bound, which
    // also shifts what the existing seeds produce.
    switch (rng.below(22)) {
    case 0: return nullptr;
    case 1: return true;
    case 2: return -1;
    case 3: return std::numeric_limits<int64_t>::min();
    case 4: return std::numeric_limits<uint64_t>::max();
    case 5: return 1e300;
    case 6: return 1.5;
    case 7: return "";
    case 8: return std::string(100000, 'x');
    case 9: return "0x";
    case 10: return "0xFFFFFFFFFFFFFFFF";
    // One hex digit more than the largest 64-bit value in the case above, so it needs 65 bits.
    case 11: return "0x1FFFFFFFFFFFFFFFF";
    case 12: return "-1";
    case 13: return json::array();
    case 14: return json::object();
    case 15: return json::array({json::array({json::array()})});
    case 16: return 4294967295u;
    case 17: return 65536;
    case 18: return 256;
    // The bytes have to stay valid UTF-8, because dump() throws on a string that is not.
    case 19: return std::string("\xC3\xBF\x01\x7F", 4);
    case 20: return kDeepMarker;
    default: return json::array({1, 2, 3});
    }
}

// A fixture with one to three places changed, left out or nested deeply.
std::string mutated(Rng& rng, std::string& fixtureName)
{
    fixtureName = rng.pick(kFixtures);
    json doc = json::parse(vttest::readFile(vttest::sourcePath("emulator/fixtures/" + fixtureName)));
    // One to three rounds. The places are collected afresh in each, since the round before may
    // have removed or replaced some of them.
    for (size_t n = 1 + rng.below(3); n > 0; --n) {
        std::vector<json::json_pointer> places;
        collect(doc, json::json_pointer(), 7, places);
        const json::json_pointer& at = places[rng.below(places.size())];
        // The root has no parent to be erased from, so it is replaced whole, and the rounds end
        // there.
        if (at.empty()) {
            doc = hostileValue(rng);
            break;
        }
        if (rng.chance(0.15)) {
            json& parent = doc[at.parent_pointer()];
            // An object loses the picked member, while an array loses its last element, whichever
            // element was picked.
            if (parent.is_object()) parent.erase(at.back());
            else if (parent.is_array() && !parent.empty()) parent.erase(parent.size() - 1);
        } else {
            doc[at] = hostileValue(rng);
        }
    }
    std::string text = doc.dump();
    // The quotes belong to the marker, so the replacement turns a JSON string into real arrays: a
    // depth of 2 would give [[1]]. The new text holds no marker, so the loop ends.
    std::string marker = std::string("\"") + kDeepMarker + "\"";
    for (size_t at = text.find(marker); at != std::string::npos; at = text.find(marker)) {
        size_t depth = 5000 + rng.below(20000);
        text.replace(at, marker.size(), std::string(depth, '[') + "1" + std::string(depth, ']'));
    }
    return text;
}

void runMutations(uint32_t seed, int count)
{
    // One generator serves the whole series, so case i depends on the draws of the cases before it
    // and is reproduced by running the seed from its start.
    Rng rng(seed);
    for (int i = 0; i < count; ++i) {
        std::string fixture;
        std::string text = mutated(rng, fixture);
        vttest::TempDir dir;
        dir.write("state.json", text);
        std::vector<std::string> args = rng.chance(0.7) ? std::vector<std::string>{"/call", "show", "j"}
                                                        : std::vector<std::string>{"/c0", "show", "j"};
        vttest::RunResult r = robust::runEmulated(dir, rng.chance(0.8) ? "marnexa2" : "tovrise2", args);
        // A refused state file is accepted here. ASSERT_EQ leaves this function, so the series
        // stops at its first failure.
        ASSERT_EQ(robust::emulatedRunProblem(r, true), "")
            << "case " << i << " from " << fixture << ": " << text.substr(0, 400);
    }
}

TEST(StateFileRobustness, MutatedFixturesWorkOrEndWithOneLineA) { runMutations(11, 60); }
TEST(StateFileRobustness, MutatedFixturesWorkOrEndWithOneLineB) { runMutations(22, 60); }

// Values the checks at load let through must not upset the runs either.
TEST(StateFileRobustness, ExtremeValuesAcceptedAtLoad)
{
    json base = json::parse(vttest::readFile(vttest::sourcePath("emulator/fixtures/raid.json")));
    struct Case {
        const char* pointer;
        json value;
    };
    // Several values lie past 32 bits: 4294967297 is 2^32 + 1 and would read as 1 if cut to 32
    // bits.
    const std::vector<Case> cases = {
        {"/controllers/0/clockOffsetMs", std::numeric_limits<int64_t>::max()},
        {"/controllers/0/clockOffsetMs", std::numeric_limits<int64_t>::min()},
        {"/controllers/0/firmwareTimeMs", std::numeric_limits<uint64_t>::max()},
        {"/controllers/0/scsiHost", std::numeric_limits<uint64_t>::max()},
        {"/controllers/0/adapterState", std::numeric_limits<uint64_t>::max()},
        {"/controllers/0/pci/bus", 1ull << 40},
        {"/controllers/0/identity/product", std::string(5000, 'p')},
        {"/controllers/0/identity/serial", std::string(5000, '\x7f')},
        {"/controllers/0/identity/oemId", 4294967297ull},
        {"/controllers/0/iocFacts/personality", 0xFFFFFFFFull},
        {"/controllers/0/staticInfo/maxPhys", 255},
        {"/controllers/0/staticInfo/maxPersistentId", 0xFFFFFFFFull},
        {"/controllers/0/drives/0/id", 0xFFFFFFFFull},
        {"/controllers/0/manufacturing/vpdSerial", std::string(400, 'S')},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh copy of the fixture, so extreme values are not combined.
        json doc = base;
        doc[json::json_pointer(c.pointer)] = c.value;
        vttest::TempDir dir;
        dir.write("state.json", doc.dump());
        for (const char* edition : {"marnexa2", "tovrise2"}) {
            vttest::RunResult r = robust::runEmulated(dir, edition, {"/call", "show", "j"});
            EXPECT_EQ(robust::emulatedRunProblem(r, true), "") << c.pointer << " in " << edition;
        }
    }
}

// null stands for the default everywhere: the check at load took it so, but
// the emulator once ended later with "bsgNode: expected a number".
TEST(StateFileRobustness, NullMembersMeanTheirDefaults)
{
    json doc = json::parse(vttest::readFile(vttest::sourcePath("emulator/fixtures/raid.json")));
    doc["controllers"][0]["bsgNode"] = nullptr;
    doc["controllers"][0]["scsiHost"] = nullptr;
    doc["controllers"][0]["adapterState"] = nullptr;
    vttest::TempDir dir;
    dir.write("state.json", doc.dump());
    vttest::RunResult r = robust::runEmulated(dir, "marnexa2", {"/c0", "show", "j"});
    // With false, refusing the state file counts as a problem too, so the nulls must be accepted
    // at load.
    EXPECT_EQ(robust::emulatedRunProblem(r, false), "");
    // A consistent failure, with a non-zero exit, passes the check above, so the controller being
    // reported as not found is ruled out separately.
    EXPECT_EQ(r.out.find("not found"), std::string::npos) << r.out;
}

}  // namespace
