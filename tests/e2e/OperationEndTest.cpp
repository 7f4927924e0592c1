// Operations the emulated controller starts and then ends, followed from
// outside: a drive recovery moves on at each read of the drive until the
// drive is usable again (or is stopped, the drive still unusable), and drive
// performance monitoring collects data for each monitored drive while it
// runs, completes each drive after the duration and moves the waiting ones
// up, ends when none is left, and keeps the data until it is deleted.
#include "tests/e2e/E2eSupport.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using nlohmann::json;

using e2e::words;

vttest::RunResult run(const e2e::System& sys, const std::string& line)
{
    return sys.run("marnexa2", words(line));
}

// The first controller's document of a JSON run, and its exit status.
json doc(const e2e::System& sys, const std::string& line, int* exitCode = nullptr)
{
    vttest::RunResult r = run(sys, line + " j");
    if (exitCode)
        *exitCode = r.exitCode;
    return e2e::parseDocument(r.out)["Controllers"][0];
}

std::string description(const json& d)
{
    return d["Command Status"]["Description"].get<std::string>();
}

// What one read of the unusable drives says about drive 252:8: its
// "Recovery in Progress" line, or the description when it is not listed.
std::string recoveryLine(const e2e::System& sys)
{
    vttest::RunResult r = run(sys, "/c0 show unusabledriveinfo");
    EXPECT_EQ(r.exitCode, 0) << r.out;
    const size_t at = r.out.find("Recovery in Progress = ");
    if (at != std::string::npos)
        return r.out.substr(at, r.out.find('\n', at) - at);
    const size_t d = r.out.find("Description = ");
    return r.out.substr(d, r.out.find('\n', d) - d);
}

json driveRow(const e2e::System& sys, const std::string& path)
{
    return doc(sys, path + " show")["Response Data"]["Drive Information"][0];
}

// A way drive 252:8 (PID 48) of drives.json is unusable: the fixture's
// own (state Unusbl), or the state file's "unusable" over a good state.
struct UnusableWay {
    const char* name;
    void (*make)(json& drive);
};

const UnusableWay kUnusableWays[] = {
    {"ByItsState", [](json&) {}},
    {"ByTheUnusableMember",
     [](json& d) {
         d["state"] = "UGood";
         d["unusable"] = true;
     }},
};

json withUnusableDrive(const UnusableWay& way)
{
    json state = e2e::fixture("drives.json");
    for (json& d : state["controllers"][0]["drives"])
        if (d["id"] == 48)
            way.make(d);
    return state;
}

class RecoveryEnd : public ::testing::TestWithParam<UnusableWay> {};

// drives.json: 252:8 (PID 48) is an NVMe drive the controller cannot use
// (too many namespaces) that a recovery can bring back, however the drive
// came to be unusable.
TEST_P(RecoveryEnd, ARecoveryRunsToItsEndAndLeavesAGoodDrive)
{
    e2e::System sys(withUnusableDrive(GetParam()));
    ASSERT_EQ(driveRow(sys, "/c0/e252/s8")["State"], "Unusbl");
    vttest::RunResult r = run(sys, "/c0/e252/s8 start recovery force");
    ASSERT_EQ(r.exitCode, 0) << r.out;
    EXPECT_NE(r.out.find("Description = Start PD Recovery Succeeded."), std::string::npos) << r.out;

    // A quarter at each read: four reads find it running, the fifth finds
    // it done and ends it, and from then on the drive is no longer unusable.
    std::vector<std::string> seen;
    for (int i = 0; i < 7; ++i)
        seen.push_back(recoveryLine(sys));
    const std::string yes = "Recovery in Progress = Yes", gone = "Description = No Unusable PDs found";
    EXPECT_EQ(seen, (std::vector<std::string>{yes, yes, yes, yes, yes, gone, gone}));

    // The drive is an unconfigured good drive, in every later process.
    EXPECT_EQ(driveRow(sys, "/c0/e252/s8"), json::parse(R"J({"EID:Slt":"252:8","PID":48,"State":"UConf",
        "Status":"Good","DG":"-","Size":"3.493 TiB","Intf":"NVMe","Med":"SSD","SED_Type":"-","SeSz":"512B",
        "Model":"VELMA VM4NVME3T8                        ","Sp":"U","LU/NS Count":1,"Alt-EID":"-"})J"));
    json lu = doc(sys, "/c0/e252/s8 show")["Response Data"]["LU/NS Information"][0];
    EXPECT_EQ(lu["Status"], "Good");
    // It needs no recovery any more: a new start finds nothing to recover.
    int rc = -1;
    json again = doc(sys, "/c0/e252/s8 start recovery force", &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(description(again), "No Unusable PDs found");
    EXPECT_EQ(driveRow(sys, "/c0/e252/s8")["State"], "UConf");
}

INSTANTIATE_TEST_SUITE_P(Unusable, RecoveryEnd, ::testing::ValuesIn(kUnusableWays),
                         [](const ::testing::TestParamInfo<UnusableWay>& info) { return std::string(info.param.name); });

TEST(OperationEnd, ARecoveryStoppedWhileItRunsLeavesTheDriveUnusable)
{
    e2e::System sys(e2e::fixture("drives.json"));
    ASSERT_EQ(run(sys, "/c0/e252/s8 start recovery force").exitCode, 0);
    EXPECT_EQ(recoveryLine(sys), "Recovery in Progress = Yes");
    EXPECT_EQ(recoveryLine(sys), "Recovery in Progress = Yes");
    int rc = -1;
    json stopped = doc(sys, "/c0/e252/s8 stop recovery", &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(description(stopped), "Stop PD Recovery Succeeded.");
    // Nothing runs any more, however often it is read: the drive stays
    // unusable and recoverable.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(recoveryLine(sys), "Recovery in Progress = No") << "read " << i;
    json record = doc(sys, "/c0 show unusabledriveinfo")["Response Data"]["Unusable Drives"]["Drive Information"][0];
    EXPECT_EQ(record, json::parse(R"J({"EID:Slt":"252:8","PID":48,"Recoverable":"Yes","Recovery in Progress":"No",
                                      "Error Details":"Too many namespaces"})J"));
    json row = driveRow(sys, "/c0/e252/s8");
    EXPECT_EQ(row["State"], "Unusbl");
    EXPECT_EQ(row["Status"], "Unusable");
    // Stopping again finds no recovery to stop.
    doc(sys, "/c0/e252/s8 stop recovery", &rc);
    EXPECT_NE(rc, 0);
}

json dpmInfo(const e2e::System& sys, const std::string& line, int* exitCode = nullptr)
{
    json d = doc(sys, line, exitCode);
    EXPECT_EQ(d["Command Status"]["Status"], "Success") << d.dump();
    return d["Response Data"]["DPM Info"];
}

// Every view of drives 252:2 and 252:3 shows both, and a second read shows
// the same: monitoring is over, the data no longer grows.
void expectViewsOfBothDrivesStayAsTheyAre(const e2e::System& sys)
{
    for (const char* type : {"hist", "lct", "ra", "ext"}) {
        const std::string line = std::string("/c0/e252/s2-3 show dpm type=") + type;
        int rc = -1;
        json first = dpmInfo(sys, line, &rc);
        EXPECT_EQ(rc, 0) << type;
        EXPECT_EQ(first.size(), 2u) << type << first.dump();
        EXPECT_EQ(dpmInfo(sys, line), first) << type;
    }
}

// The commands of one monitoring period of drive 252:2 (PID 12, 4096-byte
// sectors) in the eight default bins, and its totals, after its first and
// second periods (the status read and the first data read).
const char* const kHistTwoPeriods = R"J([
    {"Bin":0,"Response Time":"0 ms","IO Count":20113},{"Bin":1,"Response Time":"1 ms","IO Count":5028},
    {"Bin":2,"Response Time":"2 ms","IO Count":1257},{"Bin":3,"Response Time":"5 ms","IO Count":315},
    {"Bin":4,"Response Time":"10 ms","IO Count":78},{"Bin":5,"Response Time":"20 ms","IO Count":19},
    {"Bin":6,"Response Time":"50 ms","IO Count":8},{"Bin":7,"Response Time":"100 ms","IO Count":2}])J";

void expectNotAvailable(const e2e::System& sys, const std::string& drive)
{
    for (const char* type : {"hist", "lct", "ra", "ext"}) {
        int rc = -1;
        json d = doc(sys, "/c0/" + drive + " show dpm type=" + type, &rc);
        EXPECT_EQ(rc, 145) << drive << " " << type;
        EXPECT_EQ(description(d),
                  "Could not read the drive performance monitoring data (0x0B040000): The DPM data is not available.");
        EXPECT_EQ(d["Command Status"]["Detailed Status"][0]["ErrMsg"], "The DPM data is not available.") << d.dump();
        EXPECT_TRUE(d["Response Data"].is_null()) << type << d.dump();
    }
}

// setup.json: drives 252:2 and 252:3 are monitored; 252:4 never is.
TEST(OperationEnd, MonitoringCollectsWhileItRunsAndKeepsItUntilDeleted)
{
    e2e::System sys(e2e::fixture("setup.json"));
    expectNotAvailable(sys, "e252/s2");
    int rc = -1;
    dpmInfo(sys, "/c0 start dpm drives=252:2-3", &rc);
    EXPECT_EQ(rc, 0);
    json status = dpmInfo(sys, "/c0 get dpm status");
    EXPECT_EQ(status, json::parse(R"J({"DPM State":"Active",
        "Ongoing Drives":[{"EID:Slt":"252:2","PID":12},{"EID:Slt":"252:3","PID":13}]})J"));

    // Each read of a drive's data is one more period for it.
    EXPECT_EQ(dpmInfo(sys, "/c0/e252/s2 show dpm type=hist")["252:2"], json::parse(kHistTwoPeriods));
    EXPECT_EQ(dpmInfo(sys, "/c0/e252/s2 show dpm type=lct")["252:2"], json::parse(R"J([
        {"StartTime(Milliseconds after boot)":"0x37032b","Response Time(us)":"120000",
         "CDB/ATA Task File(hex)":"28 00 00 c0 20 00 00 00 01 00 00 00 00 00 00 00 "},
        {"StartTime(Milliseconds after boot)":"0x37159a","Response Time(us)":"104000",
         "CDB/ATA Task File(hex)":"2a 00 00 c0 40 00 00 00 01 00 00 00 00 00 00 00 "},
        {"StartTime(Milliseconds after boot)":"0x374b31","Response Time(us)":"111000",
         "CDB/ATA Task File(hex)":"28 00 00 c0 60 00 00 00 01 00 00 00 00 00 00 00 "}])J"));
    EXPECT_EQ(dpmInfo(sys, "/c0/e252/s2 show dpm type=ra"), json::parse(R"J([{"EID:Slt":"252:2","PID":12,
        "IOPs":1321,"QueueDepth":2,"XferRate(KB/s)":5284,"Read RT(us)":1040,"Write RT(us)":1449,"Total RT(us)":1144}])J"));
    // Five periods: every read and write counted once, 4 KiB a command.
    EXPECT_EQ(dpmInfo(sys, "/c0/e252/s2 show dpm type=ext"), json::parse(R"J([{"EID:Slt":"252:2","PID":12,
        "SR":49800,"SW":16500,"SW-FUA":1650,"RC":49800,"WC":16500,"WC-FUA":1650,"FC":164}])J"));
    json grown = dpmInfo(sys, "/c0/e252/s2 show dpm type=ext")[0];
    EXPECT_GT(grown["RC"].get<long>(), 49800);
    EXPECT_GT(grown["FC"].get<long>(), 164);

    // The stop collects up to its time and ends monitoring: the data stays,
    // and no longer grows.
    dpmInfo(sys, "/c0 stop dpm", &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(dpmInfo(sys, "/c0 get dpm status"), json::parse(R"J({"DPM State":"Stopped",
        "Completed Drives":[{"EID:Slt":"252:2","PID":12},{"EID:Slt":"252:3","PID":13}]})J"));
    expectViewsOfBothDrivesStayAsTheyAre(sys);
    EXPECT_EQ(dpmInfo(sys, "/c0/e252/s3 show dpm type=ext"), json::parse(R"J([{"EID:Slt":"252:3","PID":13,
        "SR":162560,"SW":52480,"SW-FUA":5248,"RC":20320,"WC":6560,"WC-FUA":656,"FC":65}])J"));
    // A drive never monitored has nothing.
    expectNotAvailable(sys, "e252/s4");

    // Deleted: nothing of it is left.
    dpmInfo(sys, "/c0 delete dpm", &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(dpmInfo(sys, "/c0 get dpm status"), json::parse(R"J({"DPM State":"Ready"})J"));
    expectNotAvailable(sys, "e252/s2");
    expectNotAvailable(sys, "e252/s3");
}

// The histogram holds every monitored command once: its counts add up to
// the reads and writes of the totals, and the long commands sit in its last
// bin; a new start measures its drives afresh.
TEST(OperationEnd, MonitoringDataAgreesWithItselfAndANewStartBeginsAgain)
{
    e2e::System sys(e2e::fixture("setup.json"));
    dpmInfo(sys, "/c0 start dpm drives=252:3");
    // The default duration, 60 seconds, is six periods: the sixth read ends
    // the run by itself.
    for (int i = 0; i < 6; ++i)
        dpmInfo(sys, "/c0 get dpm status");
    EXPECT_EQ(dpmInfo(sys, "/c0 get dpm status")["DPM State"], "Stopped");
    json hist = dpmInfo(sys, "/c0/e252/s3 show dpm type=hist")["252:3"];
    json ext = dpmInfo(sys, "/c0/e252/s3 show dpm type=ext")[0];
    json lct = dpmInfo(sys, "/c0/e252/s3 show dpm type=lct")["252:3"];
    long counted = 0;
    for (const json& bin : hist)
        counted += bin["IO Count"].get<long>();
    EXPECT_EQ(counted, ext["RC"].get<long>() + ext["WC"].get<long>());
    EXPECT_EQ(ext["SR"].get<long>(), 8 * ext["RC"].get<long>());   // 512-byte sectors
    EXPECT_EQ(hist.back()["Bin"], 7);
    EXPECT_EQ(hist.back()["IO Count"], 6);   // six periods, one long command each
    ASSERT_EQ(lct.size(), 4u);               // the four longest kept
    for (const json& c : lct)
        EXPECT_GE(std::stol(c["Response Time(us)"].get<std::string>()), 100000) << c.dump();

    dpmInfo(sys, "/c0 start dpm drives=252:3");
    dpmInfo(sys, "/c0 stop dpm");
    EXPECT_EQ(dpmInfo(sys, "/c0/e252/s3 show dpm type=hist")["252:3"].back()["IO Count"], 1);
}

// The status of a run as its JSON shows it: the state, then each list that
// holds a drive of setup.json's 252:2 (PID 12) and 252:3 (PID 13).
json dpmStatus(const char* state, const char* ongoing, const char* completed, const char* pending)
{
    json s = {{"DPM State", state}};
    const auto list = [](const char* slots) {
        json rows = json::array();
        for (const char* at = slots; *at; ++at)
            rows.push_back({{"EID:Slt", std::string("252:") + *at}, {"PID", 10 + (*at - '0')}});
        return rows;
    };
    if (*ongoing)
        s["Ongoing Drives"] = list(ongoing);
    if (*completed)
        s["Completed Drives"] = list(completed);
    if (*pending)
        s["Pending Drives"] = list(pending);
    return s;
}

// One drive monitored at a time for 20 seconds (two periods, one at each
// status read): 252:2 completes at the second read and 252:3 takes its
// place; 252:3 completes at the fourth, which ends the run and already
// reports it; later reads find it ended.
TEST(OperationEnd, MonitoringMovesThroughItsDrivesAndEndsByItself)
{
    e2e::System sys(e2e::fixture("setup.json"));
    int rc = -1;
    dpmInfo(sys, "/c0 set dpm duration=20", &rc);
    ASSERT_EQ(rc, 0);
    dpmInfo(sys, "/c0 start dpm maxconcurrentpd=1 drives=252:2-3", &rc);
    ASSERT_EQ(rc, 0);
    const json first = dpmStatus("Active", "2", "", "3"), second = dpmStatus("Active", "3", "2", ""),
               ended = dpmStatus("Stopped", "", "23", "");
    const std::vector<json> expected = {first, second, second, ended, ended, ended,
                                        ended, ended, ended, ended, ended, ended};
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(dpmInfo(sys, "/c0 get dpm status"), expected[i]) << "read " << i + 1;

    // Each drive kept its two periods, in every view, and they no longer grow.
    expectViewsOfBothDrivesStayAsTheyAre(sys);
    EXPECT_EQ(dpmInfo(sys, "/c0/e252/s2-3 show dpm type=ext"), json::parse(R"J([
        {"EID:Slt":"252:2","PID":12,"SR":20280,"SW":6540,"SW-FUA":654,"RC":20280,"WC":6540,"WC-FUA":654,"FC":65},
        {"EID:Slt":"252:3","PID":13,"SR":162560,"SW":52480,"SW-FUA":5248,"RC":20320,"WC":6560,"WC-FUA":656,"FC":65}])J"));

    // Ended, it is no longer running: nothing to stop, and its data can go.
    json stop = doc(sys, "/c0 stop dpm", &rc);
    EXPECT_EQ(rc, 51);
    EXPECT_EQ(description(stop), "The requested operation is not possible because the DPM is in wrong state.");
    dpmInfo(sys, "/c0 delete dpm", &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(dpmInfo(sys, "/c0 get dpm status"), dpmStatus("Ready", "", "", ""));
}

// A drive keeps as many long commands as it has slots (four), the longest
// ones in their slots: six periods (five status reads and the stop) of
// 121, 105, 112, 119, 103 and 110 ms; the sixth takes the 105 ms slot.
TEST(OperationEnd, MonitoringKeepsTheLongestCommandsInItsSlots)
{
    e2e::System sys(e2e::fixture("setup.json"));
    dpmInfo(sys, "/c0 start dpm drives=252:3");
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(dpmInfo(sys, "/c0 get dpm status")["DPM State"], "Active") << "read " << i + 1;
    dpmInfo(sys, "/c0 stop dpm");
    vttest::RunResult r = run(sys, "/c0/e252/s3 show dpm type=lct");
    ASSERT_EQ(r.exitCode, 0) << r.out;
    const std::string rule(102, '-');
    const std::string table =
        "252:3 :\n=====\n\n" + rule + "\n" +
        "StartTime(Milliseconds after boot) Response Time(us) CDB/ATA Task File(hex)" + std::string(27, ' ') + "\n" +
        rule + "\n" +
        "0x3703ae                           121000            28 00 00 d0 20 00 00 00 08 00 00 00 00 00 00 00  \n"
        "0x37c951                           110000            2a 00 00 d0 c0 00 00 00 08 00 00 00 00 00 00 00  \n"
        "0x374bb4                           112000            28 00 00 d0 60 00 00 00 08 00 00 00 00 00 00 00  \n"
        "0x37814b                           119000            2a 00 00 d0 80 00 00 00 08 00 00 00 00 00 00 00  \n" +
        rule + "\n";
    EXPECT_NE(r.out.find("DPM Info :\n========\n\n" + table), std::string::npos) << r.out;
}

}  // namespace
