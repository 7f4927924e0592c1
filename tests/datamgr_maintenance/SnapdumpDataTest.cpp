// Copying snapdumps into files: names, pieces, empty snapdumps, duplicate
// ids, and the power-cycle row.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <nlohmann/json.hpp>

#include "datamgr/CtrlDataManager.h"
#include "tests/datamgr/EmulatorRun.h"
#include "tests/support/TestSupport.h"

namespace {

using njson = nlohmann::json;

// Runs the snapdump calls of CtrlDataManager against an emulated controller whose state is edited
// beforehand. Each callback stores its results as JSON, and the checks follow once the run is
// over. The copied snapdumps are real files found by name, and the name is made of the
// controller's address, the snapdump id and its time. A test that fetches the same snapdump twice
// therefore has to remove the file in between.
void snapdumps(njson& s, const njson& list)
{
    s["controllers"][0]["snapdump"]["snapdumps"] = list;
}

TEST(SnapdumpData, FileNamesFollowTheTimeStamp)
{
    dmtest::EmuRun run = dmtest::runWithEmulator("maintenance.json", nullptr, [](CtrlDataManager* m, njson& out) {
        const uint64_t sas = 0x5000000000000001ull;
        out["boot"] = m->snapdumpFileName(0, 500, sas, nullptr);
        // This is the last time still taken as milliseconds since boot and written in hex. One
        // millisecond more, 946080000000, is 10950 days after the start of 1970 and is written as
        // the date 1999-12-25.
        out["limit"] = m->snapdumpFileName(3, 946079999999ull, sas, nullptr);
        out["wall"] = m->snapdumpFileName(3, 946080000000ull, sas, nullptr);
        // An empty folder and a null one give the same name, without any prefix.
        out["empty"] = m->snapdumpFileName(3, 1704164645000ull, sas, "");
        out["null"] = m->snapdumpFileName(3, 1704164645000ull, sas, nullptr);
        // The folder is put in front as it stands, so it has to bring its own slash.
        out["folder"] = m->snapdumpFileName(3, 500, sas, "logs/");
        // 79 characters at most, folder included.
        out["fits"] = m->snapdumpFileName(3, 500, sas, std::string(79 - 41, 'f').c_str());
        // The bare name has 41 characters. A folder of 38 makes 79 and fits; one of 39 makes 80,
        // and the result is an empty string, not a shortened name.
        out["long"] = m->snapdumpFileName(3, 500, sas, std::string(80 - 41, 'f').c_str());
    });
    const njson& r = run.results;
    EXPECT_EQ(r["boot"], "snapdump_0X5000000000000001_id0_0x1f4.zip");
    EXPECT_EQ(r["limit"], "snapdump_0X5000000000000001_id3_0xdc46c327ff.zip");
    EXPECT_EQ(r["wall"], "snapdump_0X5000000000000001_id3_19991225000000.zip");
    EXPECT_EQ(r["empty"], "snapdump_0X5000000000000001_id3_20240102030405.zip");
    EXPECT_EQ(r["null"], r["empty"]);
    EXPECT_EQ(r["folder"], "logs/snapdump_0X5000000000000001_id3_0x1f4.zip");
    EXPECT_EQ(r["fits"].get<std::string>().size(), 79u);
    EXPECT_EQ(r["long"], "");
}

TEST(SnapdumpData, PiecesEmptySnapdumpsAndDuplicateIds)
{
    // The two snapdumps with id 4 differ in time, 500 and 502, so their files end in 0x1f4 and
    // 0x1f6 and do not overwrite each other.
    const auto edit = [](njson& s) {
        snapdumps(s, {{{"id", 4}, {"timeMs", 500}, {"size", 70000}},
                      {{"id", 8}, {"timeMs", 501}, {"size", 0}},
                      {{"id", 4}, {"timeMs", 502}, {"size", 10}}});
    };
    dmtest::EmuRun run = dmtest::runWithEmulator("maintenance.json", edit, [](CtrlDataManager* m, njson& out) {
        json::Array rows;
        out["all"] = m->getAllSnapdumps(rows, nullptr);
        out["rows"] = dmtest::printed(rows);
        // The size is taken here, before the file is removed below.
        out["big"] = vttest::readFile("snapdump_0X500062B2012A4C00_id4_0x1f4.zip").size();
        out["emptyFile"] = access("snapdump_0X500062B2012A4C00_id8_0x1f5.zip", F_OK) == 0;
        // Both files of id 4 go away first, so that a file found after the next call can only come
        // from that call.
        std::remove("snapdump_0X500062B2012A4C00_id4_0x1f4.zip");
        std::remove("snapdump_0X500062B2012A4C00_id4_0x1f6.zip");
        json::Array byId;
        // 260 is cut to 4. Of the two snapdumps with that id only the first in the list is
        // fetched, so 0x1f4 exists afterwards and 0x1f6 does not.
        out["byId"] = m->getSnapdumpById(4 + 256, byId);   // the low 8 bits name the snapdump
        out["first"] = access("snapdump_0X500062B2012A4C00_id4_0x1f4.zip", F_OK) == 0;
        out["second"] = access("snapdump_0X500062B2012A4C00_id4_0x1f6.zip", F_OK) == 0;
        // A message the caller gave stays on success.
        std::string message = "kept", type = "kept";
        // A size of 0 is a success that asks the controller for no data.
        out["data"] = m->getSnapdumpData(8, 0, 501, message, type, nullptr);
        out["message"] = message;
    });
    const njson& r = run.results;
    EXPECT_EQ(r["all"], 0);
    // The empty snapdump gets its row too, marked as a success, although no file is made for it.
    ASSERT_EQ(r["rows"].size(), 3u);
    for (const njson& row : r["rows"])
        EXPECT_EQ(row[1], njson::parse(R"J(["Status","Success"])J"));
    // The pieces must add up to the whole size in one file.
    EXPECT_EQ(r["big"], 70000);
    EXPECT_EQ(r["emptyFile"], false);
    EXPECT_EQ(r["byId"], 0);
    EXPECT_EQ(r["first"], true);
    EXPECT_EQ(r["second"], false);
    EXPECT_EQ(r["data"], 0);
    EXPECT_EQ(r["message"], "kept");
    // 70000 bytes in three pieces and 10 in one; none for the empty one.
    EXPECT_EQ(dmtest::countDcmd(run, "0x010E0400"), 3u + 1u + 3u);
}

TEST(SnapdumpData, PowerCycleRowOnlyWhenPopulated)
{
    for (bool populated : {true, false}) {
        dmtest::EmuRun run = dmtest::runWithEmulator(
            "maintenance.json",
            [&](njson& s) {
                // Leaving the value unpopulated must give an empty list with status 0, not an
                // error and not a row with 0.
                if (!populated)
                    s["controllers"][0]["snapdump"]["unpopulated"] = {"saveCountAcrossPowerCycle"};
            },
            [](CtrlDataManager* m, njson& out) {
                json::Array rows;
                out["rc"] = m->readSnapdumpProp(rows);
                out["rows"] = dmtest::printed(rows);
                // Starts as false, so that the true checked below must have been set by the call.
                // It does not depend on the power-cycle value.
                bool clearAll = false;
                out["clear"] = m->isClearAllSnapdumpSupported(clearAll);
                out["clearAll"] = clearAll;
            });
        EXPECT_EQ(run.results["rc"], 0);
        EXPECT_EQ(run.results["rows"], populated ? njson::parse(R"J([[["Property","Save Count across power cycle"],
                                                                      ["Value",2]]])J")
                                                 : njson::array());
        EXPECT_EQ(run.results["clearAll"], true);
        // The properties are read once for every question.
        EXPECT_EQ(dmtest::countDcmd(run, "0x010E0100"), 1u);
    }
}

}  // namespace
