// The text command interface of an enclosure processor: a command written
// as one parameter block, its answer read back chunk by chunk at running
// offsets and kept as printable text; idle chunks wait through the pause
// function and give up after their budget; a failed or oversized chunk ends
// the capture with a failure.
#include <gtest/gtest.h>

#include <sstream>

#include "datamgr/DriveDataManager.h"
#include "tests/datamgr/ConfigTestSupport.h"

using namespace dmtest;
using njson = nlohmann::json;

namespace {

// Runs "ubminfo" on enclosure 252 of raid.json with the edit applied to it;
// the result and the captured text.
EmuRun capture(const std::function<void(njson& enclosure, njson& ctrl)>& edit)
{
    return runWithManagers(
        "raid.json",
        [&](njson& s) { edit(s["controllers"][0]["enclosures"][0], s["controllers"][0]); },
        [](Managers& m, njson& out) {
            std::ostringstream text;
            out["status"] = m.drives->processUbmInfoCommand(252, text, "ubminfo", 7);
            out["text"] = text.str();
        });
}

// The CDBs sent to the enclosure processor, in order.
std::vector<std::string> cdbs(const EmuRun& run)
{
    std::vector<std::string> out;
    for (const njson& q : run.requests)
        if (q.value("kind", "") == "scsi" && q.value("device", 0) == 252)
            out.push_back(q["cdb"]);
    return out;
}

TEST(EnclosureUbm, AnswerInChunksKeepsPrintableTextAndNewlines)
{
    const std::string answer = std::string(300, 'a') + "\tline\r\n" + std::string(200, 'b');
    EmuRun run = capture([&](njson& e, njson&) {
        e["ubm"] = {{"ubminfo", answer}, {"phyinfo ubm", "other"}};
        e["ubmChunkBytes"] = 256;
    });
    EXPECT_EQ(run.results["status"], 0);
    EXPECT_EQ(run.results["text"], std::string(300, 'a') + "line\n" + std::string(200, 'b') + "\n");
    EXPECT_EQ(run.state["controllers"][0]["enclosures"][0]["ubmCommand"], "ubminfo");
    // The command block, then reads of 1024 bytes at offset 0 and 262
    // (256 + 6); the second chunk is the last.
    EXPECT_EQ(cdbs(run), std::vector<std::string>({"3b01c400000000005500", "3c01c400000000040000",
                                                   "3c01c400010600040000"}));
}

TEST(EnclosureUbm, IdleChunksPauseAndTheBudgetEndsAnEmptyAnswer)
{
    // Two empty chunks before the text: both are waited for, the text kept.
    EmuRun late = capture([](njson& e, njson&) {
        e["ubm"] = {{"ubminfo", "ready"}};
        e["ubmIdleChunks"] = 2;
    });
    EXPECT_EQ(late.results["status"], 0);
    EXPECT_EQ(late.results["text"], "ready\n");
    EXPECT_EQ(cdbs(late).size(), 1u + 3u);

    // An answer that stays empty: 32 reads, then only the newline.
    EmuRun silent = capture([](njson& e, njson&) {
        e["ubm"] = {{"ubminfo", "never"}};
        e["ubmIdleChunks"] = 40;
    });
    EXPECT_EQ(silent.results["status"], 0);
    EXPECT_EQ(silent.results["text"], "\n");
    EXPECT_EQ(cdbs(silent).size(), 1u + 32u);
}

TEST(EnclosureUbm, FailedRefusedOrOversizedChunksFail)
{
    struct Case {
        const char* name;
        njson fault;
    };
    const Case cases[] = {
        {"command refused", {{"device", 252}, {"scsiOpcode", 0x3B}, {"sense", {{"key", 5}, {"asc", 0x24}, {"ascq", 0}}}}},
        {"read failed", {{"device", 252}, {"scsiOpcode", 0x3C}, {"sense", {{"key", 4}, {"asc", 0x44}, {"ascq", 0}}}}},
        // A chunk announcing more text than a chunk holds.
        {"oversized", {{"device", 252}, {"scsiOpcode", 0x3C}, {"data", "080000000004" + std::string(16, '4')}}},
        // A last chunk announcing 8 bytes of text, of which 4 arrived.
        {"text past what arrived", {{"device", 252}, {"scsiOpcode", 0x3C}, {"data", "080000000800" "41424344"}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        EmuRun run = capture([&](njson& e, njson& ctrl) {
            e["ubm"] = {{"ubminfo", "text"}};
            ctrl["faults"] = njson::array({k.fault});
        });
        EXPECT_EQ(run.results["status"], -1);
        EXPECT_EQ(run.results["text"].get<std::string>().find("text"), std::string::npos);
        EXPECT_EQ(run.results["text"].get<std::string>().find("ABCD"), std::string::npos);
    }
}

}  // namespace
