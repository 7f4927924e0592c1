// A message the program prints is found, in one search of the message index
// (commands/MESSAGES.md), on a row that names the file that prints it:
// refusals, failures under a fault and successes of more than ten commands,
// the texts the code composes among them (a failed read by its read name, a
// row label filled with a term, a drive's CHECK CONDITION with its sense, a
// file that could not be opened with its name and the reason).
#include "tests/e2e/E2eSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using nlohmann::json;

std::vector<std::string> indexRows()
{
    std::ifstream in(vttest::sourcePath("commands/MESSAGES.md"));
    std::vector<std::string> rows;
    for (std::string line; std::getline(in, line);)
        if (line.rfind("| ", 0) == 0)
            rows.push_back(line);
    return rows;
}

TEST(MessageIndex, APrintedMessageReachesItsFileInOneSearch)
{
    struct Case {
        const char* fixture;
        const char* fault;  // a fault of controller 0, or empty
        std::vector<std::string> args;
        int exitCode;  // -1: any
        const char* printed;  // as printed, a row label without its value
        const char* file;     // the file the index row names
        bool whole = false;   // printed is the whole text (searched up to its closing quote)
    };
    const Case cases[] = {
        {"fresh.json", "", {"/c0", "add", "vd", "r10", "drives=252:0-4"}, 10,
         "Invalid parameter  Total PD count", "InvalidParamNames.cpp"},
        {"raid.json", "", {"/c0", "set", "personality", "id=1", "force"}, 0,
         "Please reset the Controller for the changes to take effect.A Controller reset is required",
         "ResultReporter.cpp"},
        {"foreign.json", "", {"/c0/fall", "import"}, -1, "Total remaining foreign PDs", "ForeignConfigCp.cpp"},
        // The drives locked by another key remain: the command fails.
        {"foreign.json", "", {"/c0/fall", "del"}, 255, "Delete foreign configuration successful",
         "ForeignConfigCp.cpp"},
        {"raid.json", "", {"/c0/e252/s2", "start", "locate"}, 0, "Start PD Locate Succeeded.", "DriveOpStartCp.cpp"},
        {"raid.json", R"({"dcmd": "0x01020200", "fwStatus": 3})", {"/c0", "set", "rebuildrate=50"}, 3,
         "Failed to set Controller properties.", "CtrlPropertiesSetCp.cpp"},
        {"raid.json", "", {"/c0/v0", "expand"}, 41,
         "The requested operation is not possible because there is no configurable free space within the Drive "
         "Group.",
         "StatusTables.cpp"},
        {"fresh.json", "", {"/c0", "add", "vd", "r5", "drives=252:0-3"}, 0, "Add VD succeeded.", "VdAddCp.cpp"},
        {"raid.json", "", {"/c0/e252/s6,0", "set", "jbod"}, 9, "Set PD JBOD Failed.", "DriveStateSetCp.cpp"},
        {"raid.json", "", {"/c0", "ack", "events", "seqnum=1002"}, 255, "Could not find the sequence number",
         "EventLogCp.cpp"},
        {"raid.json", "", {"/c0", "start", "diag", "duration=1"}, 0, "Diagnostic Completed on Controller.",
         "DiagStartCp.cpp"},
        {"fresh.json", "", {"/c0/e252/s4", "add", "hotspare"}, 0, "Add Hot Spare Succeeded.", "HotSpareAddCp.cpp"},
        {"fresh.json", R"({"dcmd": "0x04080100", "fwStatus": 3})", {"/c0", "show", "autoconfig"}, 3,
         "Could not read the auto-configuration settings (0x04080100)", "ReadNames.cpp"},
        {"raid.json", R"({"dcmd": "0x01040100", "fwStatus": 3})", {"/c0", "show", "pr"}, 3,
         "Could not read the patrol read status (0x01040100)", "ReadNames.cpp"},
        {"raid.json", "", {"/c0", "show", "cc"}, 0, "Max VDs", "ConsistencyCheckScheduleCp.cpp", true},
        {"raid.json", "", {"/c0", "show", "cc"}, 0, "Excluded VDs", "ConsistencyCheckScheduleCp.cpp", true},
        {"raid.json", "", {"/c0", "show", "pr"}, 0, "PR Cycle completed PDs before the last clear",
         "PatrolReadScheduleCp.cpp", true},
        {"raid.json", "", {"/c0", "show", "smartpoll"}, 0, "SmartPoll-RAID PDs", "CtrlShowCp.cpp", true},
        {"raid.json", "", {"/c0", "show", "pdtemppoll"}, 0, "PD Temperature Poll", "CtrlShowCp.cpp", true},
        {"raid.json", R"({"device": 11, "scsiOpcode": 59, "sense": {"key": 5, "asc": 38, "ascq": 0}})",
         {"/c0/e252/s1", "download", "file=fw.bin", "mode=7"}, 2, "SCSI Status: Check Condition (Key/ASC/ASCQ:",
         "FirmwareFailuresParser.cpp"},
        // A message that carries a value: the file that could not be opened.
        {"maintenance.json", "", {"/c0", "show", "termlog", "file=gone/t.log"}, -1,
         "Cannot open file to write the termLog. Could not write ", "CtrlDataManagerDiagBuffers.cpp"},
    };
    const std::vector<std::string> rows = indexRows();
    ASSERT_FALSE(rows.empty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.printed);
        json state = e2e::fixture(c.fixture);
        if (*c.fault)
            state["controllers"][0]["faults"] = json::array({json::parse(c.fault)});
        e2e::System sys(state);
        sys.dir().write("fw.bin", std::string(5000, 'x'));
        const vttest::RunResult r = sys.run("marnexa2", c.args);
        if (c.exitCode >= 0) {
            EXPECT_EQ(r.exitCode, c.exitCode) << r.out;
        }
        EXPECT_NE(r.out.find(c.printed), std::string::npos) << r.out;
        // The index quotes a printed text from its first character.
        const std::string needle = std::string("\"") + c.printed + (c.whole ? "\"" : "");
        int found = 0;
        for (const std::string& row : rows) {
            const std::size_t at = row.find(needle);
            // The row's first column, the printed text, holds it.
            if (at != std::string::npos && at < row.find(" | ")) {
                ++found;
                EXPECT_NE(row.find(c.file), std::string::npos) << row;
            }
        }
        EXPECT_EQ(found, 1);
    }
}

}  // namespace
