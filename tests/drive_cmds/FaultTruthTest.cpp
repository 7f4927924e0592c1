// Drive commands that take more than one request tell what they did when a
// request fails: a read before the action fails the drive and changes
// nothing; a failure after the action leaves the action reported as done,
// with the failure in a row of its own and in the exit status. Every case
// is proved on the state file the emulator leaves.
#include "tests/drive_cmds/DriveTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using drivetest::Rig;
using drivetest::details;
using nlohmann::json;

// The answers a fault can give a request: the driver's errno, an IOC
// status, and (management commands only) firmware statuses.
struct Kind {
    const char* name;
    json answer;
};

const std::vector<Kind>& mpiKinds()
{
    static const std::vector<Kind> kinds = {{"errno", {{"errno", "EIO"}}}, {"ioc", {{"iocStatus", "0x0004"}}}};
    return kinds;
}

const std::vector<Kind>& firmwareKinds()
{
    static const std::vector<Kind> kinds = {
        {"errno", {{"errno", "EIO"}}},  {"ioc", {{"iocStatus", "0x0004"}}}, {"fw2", {{"fwStatus", 2}}},
        {"fw3", {{"fwStatus", 3}}},     {"fw0C", {{"fwStatus", "0x0C"}}},
    };
    return kinds;
}

// The SCSI requests (MPI function 0x20) a clean run of the line sends, in
// order, with their CDBs and whether each changed the saved state.
std::vector<json> scsiRequests(const json& state, const std::string& line)
{
    e2e::System sys(state);
    const std::string log = sys.dir().file("requests.jsonl");
    sys.run("marnexa2", drivetest::words(line + " J"), {{"VT8_EMULATOR_LOG", log}});
    std::vector<json> out;
    for (const json& e : e2e::requestLog(log))
        if (e.value("kind", "") == "scsi")
            out.push_back(e);
    return out;
}

json faultOf(json target, const json& answer)
{
    target.update(answer);
    target["once"] = true;
    return target;
}

json withFault(json state, json fault)
{
    drivetest::firstController(state)["faults"] = json::array({fault});
    return state;
}

bool selfTestRunning(const Rig& rig, int id)
{
    const json d = rig.drive(id);
    return d.value("selfTestInProgress", false);
}

TEST(DriveFaultTruth, SelfTestStartTellsWhetherTheTestRuns)
{
    // 252:0 is a SAS drive (SEND DIAGNOSTIC), 252:3 a SATA one (SMART
    // EXECUTE OFF-LINE IMMEDIATE through the translation).
    const json base = e2e::fixture("raid.json");
    for (const int slot : {0, 3}) {
        const std::string line = "/c0/e252/s" + std::to_string(slot) + " start smartselftest";
        const int id = 10 + slot;
        const std::vector<json> scsi = scsiRequests(base, line);
        size_t action = scsi.size();
        for (size_t i = 0; i < scsi.size(); ++i)
            if (scsi[i].value("changed", false))
                action = i;
        ASSERT_LT(action, scsi.size()) << line;
        ASSERT_GT(action, 0u) << line;
        ASSERT_LT(action + 1, scsi.size()) << line;

        // position of the failing request, whether the test then runs, and
        // the rows the drive gets
        const struct {
            const char* what;
            size_t position;
            bool runs;
            std::vector<const char*> rows;
        } cases[] = {
            {"the SMART state read before", action - 1, false, {"Failed"}},
            {"the start itself", action, false, {"Failed"}},
            {"the duration read after", action + 1, true, {"Success", "Failed"}},
        };
        for (const auto& c : cases) {
            for (const Kind& k : mpiKinds()) {
                json fault = {{"mpiFunction", "0x20"}, {"once", true}};
                if (c.position > 0)
                    fault["skip"] = c.position;
                fault.update(k.answer);
                Rig rig(withFault(base, fault));
                int rc = -1;
                const json doc = rig.doc(line, &rc);
                const std::string label = line + ", " + c.what + ", " + k.name;
                EXPECT_NE(rc, 0) << label;
                EXPECT_EQ(doc["Command Status"]["Status"], "Failure") << label;
                const json rows = details(doc);
                ASSERT_EQ(rows.size(), c.rows.size()) << label << doc.dump();
                for (size_t r = 0; r < rows.size(); ++r) {
                    EXPECT_EQ(rows[r]["Status"], c.rows[r]) << label;
                    EXPECT_EQ(rows[r]["EID:Slt"], "252:" + std::to_string(slot)) << label;
                }
                if (c.runs) {
                    EXPECT_NE(rows[1]["ErrMsg"].get<std::string>().find("Self-test started"), std::string::npos)
                        << label;
                }
                EXPECT_EQ(selfTestRunning(rig, id), c.runs) << label;
            }
        }
    }
}

TEST(DriveFaultTruth, SelfTestRunsUntilStopped)
{
    Rig rig("raid.json");
    for (const char* drive : {"/c0/e252/s0", "/c0/e252/s3"}) {
        const int id = drive[10] == '0' ? 10 : 13;
        int rc = -1;
        rig.doc(std::string(drive) + " start smartselftest", &rc);
        EXPECT_EQ(rc, 0) << drive;
        EXPECT_TRUE(selfTestRunning(rig, id)) << drive;
        rig.doc(std::string(drive) + " stop smartselftest", &rc);
        EXPECT_EQ(rc, 0) << drive;
        EXPECT_FALSE(selfTestRunning(rig, id)) << drive;
    }
}

TEST(DriveFaultTruth, SecureJbodReportsTheSecuringWhenTheStateChangeFails)
{
    // 252:12 of foreign.json is an unconfigured self-encrypting drive; the
    // controller needs its key first.
    Rig setup("foreign.json");
    ASSERT_EQ(setup.text("/c0 set security securitykey=Abcdefgh#1234").exitCode, 0);
    const json keyed = setup.state();
    const char line[] = "/c0/e252/s12 set jbod security=on";

    // The clean run secures the drive and makes it a JBOD drive.
    {
        Rig rig(keyed);
        int rc = -1;
        const json doc = rig.doc(line, &rc);
        EXPECT_EQ(rc, 0) << doc.dump();
        EXPECT_EQ(rig.drive(22)["state"], "JBOD");
        EXPECT_EQ(rig.drive(22)["secured"], true);
    }
    for (const Kind& k : firmwareKinds()) {
        // The state change fails after the drive was secured.
        {
            Rig rig(withFault(keyed, faultOf({{"dcmd", "0x02030100"}}, k.answer)));
            int rc = -1;
            const json doc = rig.doc(line, &rc);
            const std::string label = std::string("state change, ") + k.name;
            EXPECT_NE(rc, 0) << label;
            const json rows = details(doc);
            ASSERT_EQ(rows.size(), 2u) << label << doc.dump();
            EXPECT_EQ(rows[0]["Status"], "Success") << label;
            EXPECT_EQ(rows[1]["Status"], "Failed") << label;
            EXPECT_NE(rows[1]["ErrMsg"].get<std::string>().find("Security set on"), std::string::npos) << label;
            EXPECT_EQ(rig.drive(22)["secured"], true) << label;
            EXPECT_EQ(rig.drive(22)["state"], "UGood") << label;
            const json shown = rig.doc("/c0/e252/s12 show");
            EXPECT_EQ(shown["Response Data"]["Drive Information"][0]["State"], "UConf") << label;
        }
        // The securing itself fails: nothing changes.
        {
            Rig rig(withFault(keyed, faultOf({{"dcmd", "0x020D0600"}}, k.answer)));
            int rc = -1;
            const json doc = rig.doc(line, &rc);
            const std::string label = std::string("securing, ") + k.name;
            EXPECT_NE(rc, 0) << label;
            const json rows = details(doc);
            ASSERT_EQ(rows.size(), 1u) << label << doc.dump();
            EXPECT_EQ(rows[0]["Status"], "Failed") << label;
            EXPECT_EQ(rig.drive(22).value("secured", false), false) << label;
            EXPECT_EQ(rig.drive(22)["state"], "UGood") << label;
        }
    }
}

}  // namespace
