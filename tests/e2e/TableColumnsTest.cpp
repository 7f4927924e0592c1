// Tables whose rows would lack a value: every row carries every column, a
// value the firmware does not give shows "-", and the text listing prints
// each value under its own heading.
#include "tests/e2e/E2eSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using nlohmann::json;
using ordered = nlohmann::ordered_json;

// The printed table under a section heading: from the heading's line to the
// table's closing rule (a table has three rules), or "" when it is missing.
std::string tableUnder(const std::string& out, const std::string& heading)
{
    size_t at = out.find("\n" + heading + " :\n");
    if (at == std::string::npos)
        return "";
    const size_t start = at + 1;
    for (int rules = 0; rules < 3;) {
        at = out.find('\n', at + 1);
        if (at == std::string::npos)
            return "";
        if (out.compare(at + 1, 2, "--") == 0)
            ++rules;
    }
    const size_t end = out.find('\n', at + 1);
    return out.substr(start, end == std::string::npos ? std::string::npos : end + 1 - start);
}

json& drive(json& state, int id)
{
    for (json& d : state["controllers"][0]["drives"])
        if (d["id"] == id)
            return d;
    ADD_FAILURE() << "no drive " << id;
    static json none;
    return none;
}

// The member names of every row of a table, which must all be the same.
std::vector<std::string> sameMembers(const ordered& rows)
{
    std::vector<std::string> first = e2e::memberNames(rows.at(0));
    for (const ordered& row : rows)
        EXPECT_EQ(e2e::memberNames(row), first) << row.dump();
    return first;
}

}  // namespace

TEST(TableColumns, PathRowsWithoutConnectorOrWidth)
{
    // The primary path runs through no controller connector; the other path
    // reports no link width.
    json state = e2e::fixture("drives.json");
    json& paths = drive(state, 40)["paths"];
    paths[0]["receptacle"] = 255;
    paths[1]["width"] = 0;
    e2e::System sys(state);

    vttest::RunResult t = sys.run("marnexa2", {"/c0/e252/s0", "show", "all"});
    EXPECT_EQ(t.exitCode, 0) << t.out;
    const std::string rule(92, '-');
    EXPECT_EQ(tableUnder(t.out, "Path Information"),
              "Path Information :\n================\n\n" + rule + "\n" +
                  "SASAddress         DevicePID Path        ConnectorIndex NegotiatedSpeed NegotiatedLinkWidth \n" +
                  rule + "\n" +
                  "0x5000c500e00000a0        40 Primary     -              12.0Gb/s                          1 \n" +
                  "0x5000c500e00000a1         - Non-Primary 1              12.0Gb/s                    Unknown \n" +
                  rule + "\n");

    vttest::RunResult j = sys.run("marnexa2", {"/c0/e252/s0", "show", "all", "j"});
    EXPECT_EQ(j.exitCode, 0);
    const ordered doc = e2e::onlyDocument(j);
    const ordered& rows = doc["Response Data"]["Drives List"][0]["Drive Detailed Information"]["Path Information"];
    ASSERT_EQ(rows.size(), 2u) << j.out;
    EXPECT_EQ(sameMembers(rows), (std::vector<std::string>{"SASAddress", "DevicePID", "Path", "ConnectorIndex",
                                                           "NegotiatedSpeed", "NegotiatedLinkWidth"}));
    EXPECT_EQ(rows[0]["ConnectorIndex"], "-");
    EXPECT_EQ(rows[0]["NegotiatedLinkWidth"], 1);
    EXPECT_EQ(rows[1]["ConnectorIndex"], 1);
    EXPECT_EQ(rows[1]["NegotiatedLinkWidth"], "Unknown");
}

TEST(TableColumns, EnclosureWithAStateWithoutText)
{
    json state = e2e::fixture("expander.json");
    for (json& e : state["controllers"][0]["enclosures"])
        if (e["id"] == 21)
            e["state"] = 4;
    e2e::System sys(state);

    vttest::RunResult t = sys.run("marnexa2", {"/c0", "show"});
    EXPECT_EQ(t.exitCode, 0) << t.out;
    const std::string rule(97, '-');
    EXPECT_EQ(tableUnder(t.out, "Enclosure List"),
              "Enclosure List :\n==============\n\n" + rule + "\n" +
                  "EID State DeviceType        Slots PD Partner-EID Multipath PS Fans TSs Alms SIM ProdID           \n" +
                  rule + "\n" +
                  " 20 OK    Enclosure            12  4 -           No         2    4   3    1   2 SAS3X28 JBOD     \n" +
                  " 21 -     Enclosure            24  4 -           No         2    4   3    1   2 ENCL40 JBOD      \n" +
                  "252 OK    Logical Enclosure     8  2 -           No         -    -   -    -   - VirtualSES       \n" +
                  rule + "\n");

    vttest::RunResult j = sys.run("marnexa2", {"/c0", "show", "j"});
    EXPECT_EQ(j.exitCode, 0);
    const ordered rows = e2e::onlyDocument(j)["Response Data"]["Enclosure List"];
    ASSERT_EQ(rows.size(), 3u) << j.out;
    sameMembers(rows);
    EXPECT_EQ(rows[1]["State"], "-");
    EXPECT_EQ(rows[1]["Slots"], 24);
}

TEST(TableColumns, ReconfigurationRowsWithoutConfigOrMetadata)
{
    // The first option and format name no metadata type the program knows
    // (3), the first format no block size; the drive gives no namespace limit.
    json state = e2e::fixture("drives.json");
    json& r = drive(state, 43)["reconfiguration"];
    r.erase("maxNamespaces");
    r["options"] = json::parse(R"([{"nsid": 1, "sectors": ["512"], "metadata": 3},
                                   {"nsid": 2, "sectors": ["512", "4096"], "metadata": 4}])");
    r["formats"] = json::parse(R"([{"nsid": 1, "blocks": 1200000000, "sectors": [], "metadata": 3},
                                   {"nsid": 2, "blocks": 600000000, "sectors": ["4096"], "metadata": 1}])");
    e2e::System sys(state);

    const std::vector<std::string> command = {"/c0/e252/s3", "show", "reconfiginfo", "type=RAID"};
    vttest::RunResult t = sys.run("marnexa2", command);
    EXPECT_EQ(t.exitCode, 0) << t.out;
    const std::string summaryRule(75, '-'), formatRule(41, '-'), optionRule(38, '-');
    EXPECT_EQ(tableUnder(t.out, "Reconfiguration Information"),
              "Reconfiguration Information :\n===========================\n\n" + summaryRule + "\n" +
                  "EID:Slt PID TotalCapacity RemainingSize MgmtSupported MaxSupNS UnfrmFmtReq \n" + summaryRule +
                  "\n" + "252:3    43 572.204 GiB   0 KiB         Yes           -        No          \n" +
                  summaryRule + "\n");
    EXPECT_EQ(tableUnder(t.out, "Drive Current Format information"),
              "Drive Current Format information :\n================================\n\n" + formatRule + "\n" +
                  "PID NSID        Size Config MetaDataType \n" + formatRule + "\n" +
                  " 43    1 572.204 GiB -      -            \n" +
                  " 43    2 286.102 GiB 4096   None         \n" + formatRule + "\n");
    EXPECT_EQ(tableUnder(t.out, "Supported Reconfiguration Format Information"),
              "Supported Reconfiguration Format Information :\n============================================\n\n" +
                  optionRule + "\n" + "PID NSID ReconfigOptions MetaDataType \n" + optionRule + "\n" +
                  " 43    1 512             -            \n" + " 43    2 512,4096        PIType-2     \n" +
                  optionRule + "\n");

    std::vector<std::string> jsonCommand = command;
    jsonCommand.push_back("j");
    vttest::RunResult j = sys.run("marnexa2", jsonCommand);
    EXPECT_EQ(j.exitCode, 0);
    const ordered data = e2e::onlyDocument(j)["Response Data"];
    const ordered& formats = data["Drive Current Format information"];
    const ordered& options = data["Supported Reconfiguration Format Information"];
    ASSERT_EQ(formats.size(), 2u) << j.out;
    ASSERT_EQ(options.size(), 2u) << j.out;
    EXPECT_EQ(sameMembers(formats), (std::vector<std::string>{"PID", "NSID", "Size", "Config", "MetaDataType"}));
    EXPECT_EQ(sameMembers(options), (std::vector<std::string>{"PID", "NSID", "ReconfigOptions", "MetaDataType"}));
    EXPECT_EQ(formats[0]["Config"], "-");
    EXPECT_EQ(formats[1]["Config"], "4096");
    EXPECT_EQ(options[0]["MetaDataType"], "-");
    EXPECT_EQ(options[1]["MetaDataType"], "PIType-2");
    EXPECT_EQ(data["Reconfiguration Information"][0]["MaxSupNS"], "-");
}
