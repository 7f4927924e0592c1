// Odd firmware and driver answers (refusals, errors, short or overlong pages,
// counts larger than their buffers, 0xFF fill) during discovery: the program
// never crashes and reports failures as failures.
#include "tests/robustness/RobustnessSupport.h"

#include "controller/Controller.h"
#include "controller/TriModeControllerExplorer.h"
#include "datamgr/CtrlDataManager.h"
#include "output/DebugLog.h"
#include "storagelib/platform/Vt8Platform.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <unistd.h>

#include <cstdlib>
#include <limits>

#include <string>
#include <vector>

namespace {

using nlohmann::json;
using robust::Rng;

// The requests discovery sends.
const std::vector<json> kTargets = {
    {{"driverCommand", 1}},          {{"driverCommand", 6}},         {{"dcmd", "0x01010000"}},
    {{"dcmd", "0x0C010000"}},        {{"dcmd", "0x00010000"}},       {{"dcmd", "0x06010000"}},
    {{"mpiFunction", "0x01"}},       {{"mpiFunction", "0x09"}},      {{"mpiFunction", "0x10"}},
    {{"mpiFunction", "0x0A"}},
};

// Picks one of four kinds of answer with equal chance: a system error, a controller status, a
// firmware status or an adapter state. The result holds only the answer's members; makeOdd merges
// them into the request they apply to.
json randomAnswer(Rng& rng)
{
    json a;
    switch (rng.below(4)) {
    case 0:
        // Errors are given both by name and as plain numbers, so both spellings in the state file
        // are exercised.
        a["errno"] = rng.pick(std::vector<json>{"EAGAIN", "EFAULT", "EIO", "EINVAL", "ENODEV", "ENOMEM", "ETIMEDOUT",
                                                "EBUSY", "EPERM", 1, 4095});
        break;
    case 1:
        a["iocStatus"] = rng.pick(std::vector<json>{1, 4, 0x22, 0x8000, 0xFFFF});
        a["iocLogInfo"] = rng.chance(0.5) ? 0u : 0xFFFFFFFFu;
        break;
    case 2:
        a["fwStatus"] = rng.pick(std::vector<json>{1, 2, 3, 6, 8, 0x0A, 0x86, 0xFF, 0xFFFF});
        a["extStatus"] = rng.pick(std::vector<json>{0, 0x35, 0xFFFFFFFFu, 0x01010000});
        if (rng.chance(0.5)) a["reasonCode"] = rng.pick(std::vector<json>{0, 8, 0xFF});
        if (rng.chance(0.5)) a["extStatus2"] = rng.chance(0.5) ? 0u : 0xFFFFFFFFu;
        break;
    default:
        a["adapterState"] = rng.pick(std::vector<json>{0, 1, 2, 3, 4, 5, 6, 255, 2147483648u});
        break;
    }
    return a;
}

// Returns n bytes as 2 * n hex digits, or an empty text for 0. A fill of 0 or more is repeated, so
// 0xFF gives "FFFF..."; a negative fill draws each byte at random. A fill must not exceed 255,
// since its upper part indexes the 16 digits.
std::string hexBytes(Rng& rng, size_t n, int fill)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string s;
    s.reserve(2 * n);
    for (size_t i = 0; i < n; ++i) {
        unsigned b = fill >= 0 ? static_cast<unsigned>(fill) : static_cast<unsigned>(rng.below(256));
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}

// Odd answers for one controller of the state.
void makeOdd(Rng& rng, json& c)
{
    // None to three faults. The same request may be drawn twice, with different answers.
    json faults = json::array();
    for (size_t n = rng.below(4); n > 0; --n) {
        json f = rng.pick(kTargets);
        // The request's members and the answer's have different names, so the merge keeps both:
        // which request to match and what to reply.
        f.update(randomAnswer(rng));
        if (rng.chance(0.4)) f["once"] = true;
        faults.push_back(f);
    }
    // Replaces whatever faults the state had, even when the new list is empty.
    c["faults"] = faults;
    if (rng.chance(0.3)) {
        // Manufacturing page 5 given whole: short, 0xFF-filled, or so long
        // that its 16-bit page length wraps (to 0 for 262,144 bytes).
        size_t n = rng.pick(std::vector<size_t>{0, 1, 7, 8, 9, 16, 23, 24, 100, 272, 1024, 4096, 262140, 262144});
        // The sizes lie around small limits and at the top of the length field: counted in units
        // of 4 bytes, 262,140 is 65,535, the largest 16-bit value, and 262,144 is one more. The
        // fill -1 asks for random bytes.
        c["configPages"] = json::array({{{"type", 1}, {"number", 5}, {"hex", hexBytes(rng, n, rng.pick(std::vector<int>{0, 0xFF, -1}))}}});
    }
    if (rng.chance(0.3)) c["staticInfo"]["maxPhys"] = rng.pick(std::vector<int>{0, 1, 255});
    if (rng.chance(0.2)) {
        json list = json::array();
        // Besides none and one, the list grows to 255 entries, with names and serials that are
        // empty or of lengths around 32.
        size_t count = rng.pick(std::vector<size_t>{0, 1, 12, 200, 255});
        for (size_t i = 0; i < count; ++i)
            list.push_back({{"id", i},
                            {"name", std::string(rng.pick(std::vector<size_t>{0, 31, 40}), 'f')},
                            {"serial", std::string(rng.pick(std::vector<size_t>{0, 32, 33}), 's')},
                            {"valid", rng.chance(0.5)}});
        c["functions"] = list;
    }
    if (rng.chance(0.2)) {
        json list = json::array();
        size_t count = rng.pick(std::vector<size_t>{0, 1, 200, 2000, 9000});
        for (size_t i = 0; i < count; ++i)
            list.push_back({{"opcode", i}, {"seconds", rng.pick(std::vector<int>{0, 65535, 70000})}});
        c["timeouts"]["dcmd"] = list;
    }
    if (rng.chance(0.2)) {
        json lists = json::object();
        for (const char* type : {"0", "1", "2"}) {
            json bits = json::array();
            // Up to five entries for each type, drawn independently, so duplicates and any order
            // occur. The values sit around 32 and at the 16-bit and 32-bit limits.
            for (size_t n = rng.below(6); n > 0; --n)
                bits.push_back(rng.pick(std::vector<uint64_t>{0, 1, 3, 31, 32, 33, 255, 65535, 4294967295u}));
            lists[type] = bits;
        }
        c["queryLists"] = lists;
    }
    if (rng.chance(0.2)) {
        // Unnamed bytes of the static information set to 0xFF.
        size_t at = rng.pick(std::vector<size_t>{0, 8, 100, 300, 328});
        // The double braces make an object with one member: the decimal offset as its name and the
        // hex text as its value.
        c["staticInfo"]["raw"] = {{std::to_string(at), hexBytes(rng, rng.pick(std::vector<size_t>{1, 8}), 0xFF)}};
    }
    if (rng.chance(0.1)) c["adapterState"] = rng.pick(std::vector<int>{0, 1, 2, 3, 4, 5, 255});
    // Sets the whole object, so members it had before are gone, unlike the single members changed
    // in staticInfo and identity.
    if (rng.chance(0.1))
        c["iocFacts"] = {{"personality", rng.pick(std::vector<int>{0, 1, 2, 3, 255})},
                         {"iocNumber", rng.pick(std::vector<int>{0, 255, 256})},
                         {"requestFrameSize", rng.pick(std::vector<int>{0, 1, 65535})},
                         {"replyFrameSize", rng.pick(std::vector<int>{0, 1, 4, 65535})}};
    if (rng.chance(0.15)) {
        c["identity"]["oemId"] = rng.pick(std::vector<int>{0, 1, 2, 255});
        std::string latin;
        for (int k = 0; k < 40; ++k) latin += "\xC3\xBF";   // U+00FF, two bytes each
        // The serial is empty, 40 characters that take 80 bytes in UTF-8, or 300 plain letters, so
        // character count and byte count differ in one case.
        c["identity"]["serial"] = rng.pick(std::vector<std::string>{"", latin, std::string(300, 'a')});
    }
}

// Writes count odd states and runs both editions on each. The seed fixes the whole sequence, so a
// failing case number comes back on the next run with the same seed.
void runOddAnswers(uint32_t seed, int count)
{
    Rng rng(seed);
    const json base = json::parse(vttest::readFile(vttest::sourcePath("emulator/fixtures/raid.json")));
    for (int i = 0; i < count; ++i) {
        // Each case starts from a fresh copy of the fixture; otherwise oddities would pile up from
        // case to case.
        json doc = base;
        if (rng.chance(0.5)) {
            // The copy gets its own node, host and bus number, so the two controllers do not share
            // an address. It is a copy and not a reference, since push_back may move the array's
            // elements.
            json second = doc["controllers"][0];
            second["bsgNode"] = 5;
            second["scsiHost"] = 9;
            second["pci"]["bus"] = 0x90;
            doc["controllers"].push_back(second);
        }
        for (json& c : doc["controllers"]) makeOdd(rng, c);
        vttest::TempDir dir;
        dir.write("state.json", doc.dump());
        const std::vector<std::vector<std::string>> commands = {{"/call", "show", "j"}, {"/c0", "show", "j"},
                                                                {"/c1", "show", "j"}};
        for (const char* edition : {"marnexa2", "tovrise2"}) {
            const std::vector<std::string>& args = rng.pick(commands);
            vttest::RunResult r = robust::runEmulated(dir, edition, args);
            // ASSERT ends this function at the first problem, which is possible because it returns
            // void. The message carries the start of the state, cut to 1,500 characters.
            ASSERT_EQ(robust::emulatedRunProblem(r, false), "")
                << "case " << i << " " << edition << " " << args[0] << ": " << doc.dump().substr(0, 1500);
        }
    }
}

// 80 states in all, in parts that stay well within a test's time.
TEST(FirmwareAnswerRobustness, DiscoveryWithOddAnswers1) { runOddAnswers(7, 20); }
// Another seed gives another sequence of states, so the parts do not repeat one another.
TEST(FirmwareAnswerRobustness, DiscoveryWithOddAnswers2) { runOddAnswers(8, 20); }
TEST(FirmwareAnswerRobustness, DiscoveryWithOddAnswers3) { runOddAnswers(9, 20); }
TEST(FirmwareAnswerRobustness, DiscoveryWithOddAnswers4) { runOddAnswers(10, 20); }

// A refused controller-information query is a failure in every form of the
// command, never a success.
TEST(FirmwareAnswerRobustness, RefusedDiscoveryIsReportedAsFailure)
{
    json doc = json::parse(vttest::readFile(vttest::sourcePath("emulator/fixtures/raid.json")));
    const std::vector<json> faults = {
        {{"dcmd", "0x01010000"}, {"fwStatus", 8}},
        {{"dcmd", "0x01010000"}, {"errno", "EIO"}},
        {{"mpiFunction", "0x0A"}, {"iocStatus", 4}},
        {{"dcmd", "0x00010000"}, {"fwStatus", 0xFFFF}, {"extStatus", 0xFFFFFFFFu}},
        {{"driverCommand", 1}, {"adapterState", 4}},
    };
    for (const json& fault : faults) {
        // The document is reused, but its fault list is replaced each time, so a run meets exactly
        // one fault.
        doc["controllers"][0]["faults"] = json::array({fault});
        vttest::TempDir dir;
        dir.write("state.json", doc.dump());
        vttest::RunResult r = robust::runEmulated(dir, "marnexa2", {"/c0", "show", "j"});
        EXPECT_EQ(robust::emulatedRunProblem(r, false), "") << fault.dump();
        // EXPECT lets the remaining faults run after a failure, and the message names the fault
        // concerned.
        EXPECT_NE(r.exitCode, 0) << fault.dump() << "\n" << r.out;
    }
}

// The emulated firmware clock is the host clock moved by the state file's
// clockOffsetMs: an offset at either end of 64 bits once overflowed while a
// time stamp was read (undefined behaviour, stopped by the sanitizer build).
TEST(FirmwareAnswerRobustness, ExtremeClockOffsetsStillGiveATimeStamp)
{
    for (int64_t offset : {std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::min()}) {
        json doc = json::parse(vttest::readFile(vttest::sourcePath("emulator/fixtures/raid.json")));
        doc["controllers"][0]["clockOffsetMs"] = offset;
        vttest::TempDir dir;
        dir.write("state.json", doc.dump());
        // The working directory, the environment and the explorer's state are changed only in the
        // child, so later tests are not affected. The exit codes 2, 3 and 4 tell which step
        // failed: changing directory, finding a controller or reading the time stamp.
        vttest::ChildResult r = vttest::runInChild([&]() {
            if (chdir(dir.path().c_str()) != 0) return 2;
            debugLevel = 0;
            // The variable must point to the state file before explore runs, and the resets below
            // must come before it too, so that discovery does not go on with objects set up
            // earlier.
            setenv("VT8_EMULATOR", dir.file("state.json").c_str(), 1);
            unsetenv("VT8_EMULATOR_LOG");
            vt8SetPlatform(nullptr);
            TriModeControllerExplorer::setLibraryEntryOverride(nullptr);
            TriModeControllerExplorer::getInstance()->resetForTests();
            ArrayList<ControllerId*>* ids = TriModeControllerExplorer::getInstance()->explore();
            if (ids == nullptr || ids->getCount() == 0) return 3;
            Controller* controller = TriModeController::create(ids->get(0));
            uint64_t stamp = 0;
            // Only the status is checked, not the stamp, as its value depends on the host clock.
            uint32_t status = CtrlDataManager::getInstance(controller)->getIOCTimestamp(&stamp);
            return status == 0 ? 0 : 4;
        });
        EXPECT_EQ(r.exitCode, 0) << offset << "\n" << r.err.substr(0, 1500);
        // A sanitizer can report an overflow and let the program go on to exit with 0, so the
        // error output is searched as well.
        EXPECT_FALSE(robust::sanitizerReport(r.err)) << r.err.substr(0, 1500);
    }
}

}  // namespace
