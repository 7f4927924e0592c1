// Drive performance monitoring commands answered by the emulated firmware.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/emu_ctrl_features/FeatureRun.h"

namespace {

using feat::json;

// The fixture's drives have persistent ids 10 to 19, sequence number 1.
std::vector<uint8_t> refs(std::initializer_list<uint32_t> ids)
{
    // Each 4-byte reference carries the id in its low half and the sequence number in its high
    // half, so drive 12 becomes 12 + 65536 = 65548. The header gives the count at bytes 2 and 4
    // and the element size, 4, at byte 6. Byte 0 stays zero here; StartRefusals, which sends the
    // list itself, sets it to 2.
    std::vector<uint8_t> r(8 + 4 * ids.size(), 0);
    uint16_t n = static_cast<uint16_t>(ids.size());
    std::memcpy(&r[2], &n, 2);
    std::memcpy(&r[4], &n, 2);
    r[6] = 4;
    size_t i = 0;
    for (uint32_t id : ids) {
        uint32_t ref = id | (1u << 16);
        std::memcpy(&r[8 + 4 * i++], &ref, 4);
    }
    return r;
}

// Reads the run state and turns the four drive bitmaps into lists of persistent ids, in the order
// monitored, finished, waiting, failed. The read is not passive: while a run is active it also
// collects a period, so the number of calls matters to the tests below.
json status(uint32_t id)
{
    uint8_t* st = nullptr;
    fw::HeldAnswer maps[4];
    uint32_t rc = VantorumFacade::getInstance()->getDPMStatus(id, &st, &maps[0], &maps[1], &maps[2], &maps[3]);
    // 255 stands for a state record that was not handed back, so it cannot be mistaken for the
    // states 0, 1 and 2 the tests expect.
    json out = {{"rc", rc}, {"state", st ? st[8] : 255}};
    for (const fw::HeldAnswer& map : maps) {
        json ids = json::array();
        const uint8_t* m = map.bytes();
        if (map.arrived() >= 4)
            for (uint32_t b = 0; b < feat::u16(m) && 4 + b / 8 < map.arrived(); ++b)
                if (m[4 + b / 8] & (1u << (b % 8)))
                    ids.push_back(b);
        out["maps"].push_back(ids);
    }
    ::operator delete(st);
    return out;
}

// Walks one run through its states in order: 1 while active, 2 once stopped, 0 after the delete.
// Each refused command is sent in the state that forbids it, so the steps cannot be reordered.
TEST(EmuDpm, StartStopDeleteAndStatus)
{
    auto run = feat::run(nullptr, [](uint32_t id, json& out) {
        VantorumFacade* f = VantorumFacade::getInstance();
        std::vector<uint8_t> list = refs({12, 15, 17});
        KV8_DCMD_MBOX mbox{};
        // The first halfword is stored as the delay, checked in the state file at the end; the
        // second limits how many drives are monitored at once, which is why 17 has to wait.
        mbox.s[0] = 30;
        mbox.s[1] = 2;
        out["start"] = f->startDPM(id, list.data(), mbox);
        out["active"] = status(id);
        // These commands go out through feat::send rather than the facade methods because the
        // checks need the firmware status and its extended words.
        out["again"] = feat::toJson(feat::send(id, KV8_DCMD_DPM_START, [](FacadeCmd&) {}));
        out["deleteActive"] = feat::toJson(feat::send(id, KV8_DCMD_DPM_DELETE, [](FacadeCmd&) {}));
        out["stop"] = f->stopDPM(id);
        out["stopped"] = status(id);
        out["delete"] = f->deleteDPM(id);
        out["ready"] = status(id);
        out["stopReady"] = feat::toJson(feat::send(id, KV8_DCMD_DPM_STOP, [](FacadeCmd&) {}));
    });
    const json& r = run.results;
    EXPECT_EQ(r["start"], 0);
    // Two monitored at once, the third waits; one bit per persistent id.
    EXPECT_EQ(r["active"], json::parse(R"({"rc":0,"state":1,"maps":[[12,15],[],[17],[]]})"));
    EXPECT_EQ(r["again"]["fw"], 2);
    EXPECT_EQ(r["again"]["ext0"], 51);
    EXPECT_EQ(r["deleteActive"]["fw"], 2);
    EXPECT_EQ(r["stop"], 0);
    // Stopping moves the two monitored drives to the second map, while 17, which never got its
    // turn, drops out of all four.
    EXPECT_EQ(r["stopped"], json::parse(R"({"rc":0,"state":2,"maps":[[],[12,15],[],[]]})"));
    EXPECT_EQ(r["delete"], 0);
    EXPECT_EQ(r["ready"], json::parse(R"({"rc":0,"state":0,"maps":[[],[],[],[]]})"));
    EXPECT_EQ(r["stopReady"]["ext0"], 51);
    EXPECT_EQ(feat::ctrl(run.state)["dpm"]["delay"], 30);
}

// A drive is monitored for the duration in whole periods of 10 seconds, a
// period begun counting whole: the status read that collects the last one
// completes the drive and, with none waiting, ends the run.
TEST(EmuDpm, ADriveCompletesAfterItsDurationInWholePeriods)
{
    // Pairs of duration and expected periods, the duration divided by 10 and rounded up: 10 s
    // needs one read, 11 s two, and 25 s three.
    const std::vector<std::pair<int, int>> cases = {{1, 1}, {10, 1}, {11, 2}, {20, 2}, {25, 3}, {60, 6}};
    for (const auto& [duration, periods] : cases) {
        auto run = feat::run([&](json& c) { c["dpm"] = {{"properties", {{"duration", duration}}}}; },
                             [](uint32_t id, json& out) {
                                 KV8_DCMD_MBOX mbox{};
                                 std::vector<uint8_t> list = refs({12});
                                 VantorumFacade::getInstance()->startDPM(id, list.data(), mbox);
                                 // Eight reads are more than the longest case needs (6). If the
                                 // run never ends, "ended" stays unset and the check below sees 0,
                                 // which matches no case.
                                 for (int read = 1; read <= 8; ++read)
                                     if (status(id)["state"] != 1) {
                                         out["ended"] = read;
                                         return;
                                     }
                             });
        // The read that collects the last period already reports the end.
        EXPECT_EQ(run.results.value("ended", 0), periods) << duration << " s";
    }
}

// A period collected at a read of the drive's own data counts too: the drive
// completes there, and the status read after it collects nothing more.
TEST(EmuDpm, ADataReadCanCompleteTheDrive)
{
    auto run = feat::run([](json& c) { c["dpm"] = {{"properties", {{"duration", 10}}}}; },
                         [](uint32_t id, json& out) {
                             VantorumFacade* f = VantorumFacade::getInstance();
                             KV8_DCMD_MBOX none{};
                             std::vector<uint8_t> list = refs({12, 13});
                             // With one drive allowed at a time, 13 can only start once 12 has
                             // completed, so the status afterwards shows whether the data read
                             // really finished 12.
                             none.s[1] = 1;
                             f->startDPM(id, list.data(), none);
                             fw::HeldAnswer data, generic, counts;
                             uint8_t *avg = nullptr, *total = nullptr;
                             KV8_DCMD_MBOX mbox{};
                             mbox.w[0] = 12;
                             out["read"] = f->getDpmData(id, &data, &generic, &counts, &avg, mbox, &total);
                             ::operator delete(avg);
                             ::operator delete(total);
                             out["after"] = status(id);
                         });
    EXPECT_EQ(run.results["read"], 0);
    // 12 completed at its data read and 13 took its place; 13 collected its
    // one period at the status read, which ended the run.
    EXPECT_EQ(run.results["after"], json::parse(R"({"rc":0,"state":2,"maps":[[],[12,13],[],[]]})"));
    const json& drives = feat::ctrl(run.state)["dpm"]["drives"];
    EXPECT_EQ(drives["12"]["periods"], 1);
    EXPECT_EQ(drives["13"]["periods"], 1);
}

// Each bad start is sent directly so that the extended words can be checked too: they tell which
// part of the request was refused. For the unknown drive, ext0 is the byte offset of its reference
// in the list, 8 + 4 = 12 for the second entry.
TEST(EmuDpm, StartRefusals)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> list;
        uint16_t concurrent;
        int fw;
        uint32_t ext0, ext1;
    };
    std::vector<uint8_t> staleSeq = refs({12});
    // The first reference starts at byte 8, so its sequence number begins at byte 10.
    staleSeq[10] = 2;  // sequence number 2 instead of 1
    const std::vector<Case> cases = {
        {"unknown drive", refs({12, 99}), 0, 0x0A, 12, feat::bufferLocation(2, 4)},
        {"too many at once", refs({12}), 9, 0x0A, 0, feat::mailboxLocation(2, 2)},
        {"stale sequence number", staleSeq, 0, 9, 2 | (12u << 16), 2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        auto run = feat::run(nullptr, [&](uint32_t id, json& out) {
            std::vector<uint8_t> list = k.list;
            out["answer"] = feat::toJson(feat::send(id, KV8_DCMD_DPM_START, [&](FacadeCmd& c) {
                c.frame.mbox.s[1] = k.concurrent;
                list[0] = 2;
                c.to(list.data(), static_cast<uint32_t>(list.size()));
            }));
        });
        EXPECT_EQ(run.results["answer"]["fw"], k.fw);
        EXPECT_EQ(run.results["answer"]["ext0"], k.ext0);
        EXPECT_EQ(run.results["answer"]["ext1"], k.ext1);
        // A refused start must not even create the dpm section in the state file.
        EXPECT_FALSE(feat::ctrl(run.state).contains("dpm"));
    }
}

TEST(EmuDpm, BitmapsLargerThanTheFirstBuffer)
{
    // Persistent id 9000 needs a 1132-byte map: every map is asked again.
    auto run = feat::run([](json& c) { c["dpm"] = {{"state", 2}, {"failed", {9000}}}; },
                         [](uint32_t id, json& out) { out["status"] = status(id); });
    EXPECT_EQ(run.results["status"]["maps"][3], json::parse("[9000]"));
    // One command brings all four maps, so a single repeat with larger buffers serves them all:
    // two commands in total.
    EXPECT_EQ(dmtest::countDcmd(run, "0x0B010000"), 2u);
}

// Flattens the three property copies and the bin list into JSON. The first copy holds the current
// values; in the third, only the running average factor and the duration are 1, the two fields the
// test below manages to change.
json readProps(uint32_t id)
{
    uint8_t* p[3] = {};
    fw::HeldAnswer held;
    uint32_t rc = VantorumFacade::getInstance()->getDPMProperties(id, &p[0], &p[1], &p[2], &held);
    const uint8_t* bins = held.bytes();
    json out = {{"rc", rc}};
    for (uint8_t* r : p) {
        KV8_DPM_PROPERTIES x;
        std::memcpy(&x, r, sizeof x);
        out["copies"].push_back({x.tUnits, x.commandType, x.maxPD, x.maxConcurrentPD, x.cmdCount, x.longCmds,
                                 x.raFactor, x.duration});
        ::operator delete(r);
    }
    out["bins"] = json::array();
    // Bins are 16-byte records after the 8-byte header, with the unit at byte 8 and the value at
    // byte 12 of each. Bin 1 thus has its unit at byte 32 and its value at byte 36.
    for (uint16_t i = 0; i < feat::u16(bins + 2); ++i)
        out["bins"].push_back({bins[8 + 16 * i + 8], feat::u32(bins + 8 + 16 * i + 12)});
    return out;
}

// Sends the current values back with one field altered, so the outcome depends on that field
// alone. For a refusal, ext0 is the field's byte offset in the record: 16 for maxPD, and 24 for
// the factor four halfwords later.
TEST(EmuDpm, Properties)
{
    struct Case {
        const char* name;
        size_t offset;
        uint16_t value;
        int fw;
        uint32_t ext0;
    };
    const std::vector<Case> cases = {
        {"duration", offsetof(KV8_DPM_PROPERTIES, duration), 120, 0, 0},
        {"running average factor", offsetof(KV8_DPM_PROPERTIES, raFactor), 20, 0, 0},
        {"factor 1000", offsetof(KV8_DPM_PROPERTIES, raFactor), 1000, 0x0A, 24},
        {"read-only maxPD", offsetof(KV8_DPM_PROPERTIES, maxPD), 64, 0x0A, 16},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        auto run = feat::run([](json& c) { c["dpm"] = {{"bins", {{{"unit", 2}, {"value", 1}}, {{"unit", 3}, {"value", 5}}}}}; },
                             [&](uint32_t id, json& out) {
                                 out["before"] = readProps(id);
                                 KV8_DPM_PROPERTIES sent{};
                                 sent.tUnits = 1000000;
                                 sent.commandType = 3;
                                 sent.maxPD = 32;
                                 sent.maxConcurrentPD = 8;
                                 sent.cmdCount = 64;
                                 sent.longCmds = 4;
                                 sent.raFactor = 10;
                                 sent.duration = 60;
                                 // Every field under test is two bytes wide, so one halfword copy
                                 // at the case's offset can alter whichever is chosen.
                                 std::memcpy(reinterpret_cast<uint8_t*>(&sent) + k.offset, &k.value, 2);
                                 out["set"] = feat::toJson(feat::send(
                                     id, KV8_DCMD_DPM_PROP_SET, [&](FacadeCmd& c) { c.record(&sent, sizeof sent); }));
                                 out["after"] = readProps(id);
                             });
        const json& r = run.results;
        EXPECT_EQ(r["before"]["copies"], json::parse("[[1000000,3,32,8,64,4,10,60],[1,4294967295,1,1,1,1,1,1],[0,0,0,0,0,0,1,1]]"));
        EXPECT_EQ(r["before"]["bins"], json::parse("[[2,1],[3,5]]"));
        EXPECT_EQ(r["set"]["fw"], k.fw);
        EXPECT_EQ(r["set"]["ext0"], k.ext0);
        json expected = r["before"]["copies"][0];
        // Positions 7 and 6 are where readProps() puts the duration and the factor. After a
        // refusal, expected stays equal to the values read before.
        if (k.fw == 0)
            expected[k.offset == offsetof(KV8_DPM_PROPERTIES, duration) ? 7 : 6] = k.value;
        EXPECT_EQ(r["after"]["copies"][0], expected);
    }
}

// Seeds recorded data for drive 12 alone, then reads three drives: 12 with data, 13 present but
// without any, and 99, which the fixture does not have.
TEST(EmuDpm, DriveData)
{
    auto run = feat::run(
        [](json& c) {
            c["dpm"] = json::parse(R"({"state": 2, "drives": {"12": {
                "data": [{"startTimeMs": 500, "tStart": 1000, "tEnd": 2500, "cdb": "28000000"}],
                "ioCounts": [4, 0, 9],
                "average": {"iops": 100, "queueDepth": 3, "readResponseUs": 40},
                "total": {"readCommands": 17, "flushCommands": 2}}}})");
        },
        [](uint32_t id, json& out) {
            VantorumFacade* f = VantorumFacade::getInstance();
            auto read = [&](uint32_t pid) {
                fw::HeldAnswer dataHeld, genericHeld, countsHeld;
                uint8_t *avg = nullptr, *total = nullptr;
                KV8_DCMD_MBOX mbox{};
                mbox.w[0] = pid;
                json o = {{"rc", f->getDpmData(id, &dataHeld, &genericHeld, &countsHeld, &avg, mbox, &total)}};
                const uint8_t* data = dataHeld.bytes();
                const uint8_t* generic = genericHeld.bytes();
                const uint8_t* counts = countsHeld.bytes();
                if (o["rc"] == 0) {
                    KV8_DPM_DATA d;
                    std::memcpy(&d, data + 8, sizeof d);
                    KV8_DPM_RUNNING_AVERAGE a;
                    std::memcpy(&a, avg, sizeof a);
                    KV8_DPM_TOTAL t;
                    std::memcpy(&t, total, sizeof t);
                    // Element count and element size of the data list, then of the generic list;
                    // the two must agree on the count, as both have one element per command slot.
                    o["slots"] = {feat::u16(data + 2), feat::u16(data + 6), feat::u16(generic + 2), feat::u16(generic + 6)};
                    // The command bytes sit 8 bytes into the first generic element, after the
                    // 8-byte list header. The seeded hex text "28000000" comes back as 40, 0, 0,
                    // 0.
                    o["first"] = {d.startTimeMs, d.tStart, d.tEnd, feat::bytes(generic + 8 + 8, 4)};
                    o["counts"] = {feat::u16(counts + 2), feat::u64(counts + 8), feat::u64(counts + 16), feat::u64(counts + 24)};
                    o["average"] = {a.header.info, a.iops, a.queueDepth, a.readResponseUs};
                    o["total"] = {t.readCommands, t.flushCommands};
                    ::operator delete(avg);
                    ::operator delete(total);
                }
                return o;
            };
            out["12"] = read(12);
            out["13"] = read(13);
            out["99"] = read(99);
        });
    const json& r = run.results;
    EXPECT_EQ(r["12"]["rc"], 0);
    // One element per long-time command slot (4), one count per bin (8).
    EXPECT_EQ(r["12"]["slots"], json::parse("[4,40,4,24]"));
    EXPECT_EQ(r["12"]["first"], json::parse("[500,1000,2500,[40,0,0,0]]"));
    // The list has 8 counts although only three were seeded; the first three must keep their
    // order, including the zero in the middle.
    EXPECT_EQ(r["12"]["counts"], json::parse("[8,4,0,9]"));
    EXPECT_EQ(r["12"]["average"], json::parse("[57,100,3,40]"));
    EXPECT_EQ(r["12"]["total"], json::parse("[17,2]"));
    EXPECT_NE(r["13"]["rc"], 0);
    EXPECT_NE(r["99"]["rc"], 0);
    // The statuses follow the order of the reads, so a drive without data (0x91) and an unknown
    // drive (8) are told apart here, where the facade checks above only ask for a non-zero result.
    EXPECT_EQ(feat::fwStatuses(run, "0x0B040000"), (std::vector<int>{0, 0x91, 8}));
}

}  // namespace
