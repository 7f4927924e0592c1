// Enclosures end to end: the list and detail views with a multipath
// partner, the SES element status tables, the per-enclosure failures of the
// status view (unknown id, no SES device, unsupported subtype, a failed SES
// read), and the enclosure clock set from the system time.
#include "tests/e2e_vd/VdSupport.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>

namespace {

using vdtest::Controller;
using vdtest::column;
using vdtest::json;
using vdtest::raidWith;

// raid.json's backplane (252) with SES elements, and beside it: 253 an
// expander enclosure without SES device, 254 of a subtype without a name,
// 250 a second path to 252.
json enclosures(const std::function<void(json& ctrl)>& more = nullptr)
{
    return raidWith([&](json& c) {
        json& e = c["enclosures"][0];
        e["elements"] = {
            {"powerSupplies", {{{"status", "OK"}}, {{"status", "Critical"}, {"dcFailed", true}, {"acFailed", true}}}},
            {"fans", {{{"status", "OK"}, {"speedCode", 4}, {"rpm", 8400}}, {{"status", "OK"}, {"speedCode", 3}}}},
            {"temperatureSensors", {{{"status", "OK"}, {"celsius", 25}}}},
            {"voltageSensors",
             {{{"status", "OK"}, {"millivolts", -2000}}, {{"status", "NonCritical"}, {"millivolts", 5000}, {"critOver", true}}}},
        };
        json noSes = e, subtype = e, partner = e;
        noSes.update({{"id", 253}, {"devHandle", "0x0012"}, {"sasAddress", "0x500062B2012A4C7E"}, {"type", 2},
                      {"sesId", 65535}, {"position", 1}});
        noSes.erase("elements");
        subtype.update({{"id", 254}, {"devHandle", "0x0013"}, {"sasAddress", "0x500062B2012A4C7F"}, {"subtype", 22},
                        {"position", 2}});
        partner.update({{"id", 250}, {"devHandle", "0x0014"}, {"partners", json::array({252})}});
        e["partners"] = json::array({250});
        c["enclosures"].push_back(noSes);
        c["enclosures"].push_back(subtype);
        c["enclosures"].push_back(partner);
        if (more)
            more(c);
    });
}

TEST(EnclosureStatus, ElementTablesFromTheSesPages)
{
    Controller c(enclosures());
    vdtest::Run r = c.run("/c0/e252 show status");
    ASSERT_EQ(r.exitCode, 0) << r.out;
    const json s = r.response()["Enclosure /c0/e252 "];
    EXPECT_EQ(s["Voltage Sensor Info"],
              json({{{"Voltage Sensor", 0}, {"State", "-"}, {"Status", "OK"}, {"Voltage (mV)", "-2000"}},
                    {{"Voltage Sensor", 1}, {"State", "Crit Over"}, {"Status", "Non Critical"}, {"Voltage (mV)", "5000"}}}));
    EXPECT_EQ(column(s["Power Supply Info"], "State"), json({"-", "AC Failed"}));
    EXPECT_EQ(column(s["Power Supply Info"], "Status"), json({"OK", "Critical"}));
    EXPECT_EQ(column(s["Fan Info"], "Fan Speed"), json({"Medium Speed", "-"}));
    EXPECT_EQ(s["Temperature Sensor Info"],
              json({{{"Temperature Sensor", 0}, {"Temperature(C)", 25}, {"Status", "OK"}}}));
    EXPECT_FALSE(s.contains("Door Lock Info"));

    // The text form titles each enclosure with a trailing blank.
    vdtest::Run text = c.run("/c0/e252 show status", false);
    EXPECT_NE(text.out.find("\nEnclosure /c0/e252  :\n"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("           1 AC Failed Critical \n"), std::string::npos) << text.out;
}

TEST(EnclosureStatus, EachEnclosureFailsAloneInAscendingOrder)
{
    Controller c(enclosures());
    vdtest::Run r = c.run("/c0/e254,7,253,252 show status");
    EXPECT_NE(r.exitCode, 0);
    EXPECT_EQ(r.status["Status"], "Failure");
    EXPECT_EQ(column(r.rows(), "EID"), json({7, 253, 254}));
    EXPECT_EQ(column(r.rows(), "ErrMsg"),
              json({"Enclosure not found", "Enclosure has no SES device.", "Unsupported Enclosure type"}));
    // The good one is still shown.
    EXPECT_TRUE(r.response().contains("Enclosure /c0/e252 ")) << r.out;

    // A failed status page read is reported, not shown as an empty table.
    Controller broken(enclosures([](json& ctrl) {
        ctrl["faults"] = {{{"device", 252}, {"scsiOpcode", 0x1C}, {"sense", {{"key", 4}, {"asc", 0x35}, {"ascq", 0}}}}};
    }));
    vdtest::Run failed = broken.run("/c0/e252 show status");
    EXPECT_NE(failed.exitCode, 0);
    ASSERT_EQ(failed.rows().size(), 1u) << failed.out;
    EXPECT_EQ(failed.rows()[0]["EID"], 252);
    EXPECT_EQ(failed.rows()[0]["Status"], "Failed");
    EXPECT_FALSE(failed.response().contains("Enclosure /c0/e252 "));

    // The status view is made of the enclosure's SES pages: a view that
    // fails over its configuration page names it and exits with the
    // device-read status, whether the device failed the page or refused it
    // as one it does not have.
    for (const json& sense : {json({{"key", 4}, {"asc", 0x44}, {"ascq", 0}}), json({{"key", 5}, {"asc", 0x24}, {"ascq", 0}})}) {
        SCOPED_TRACE(sense.dump());
        Controller expander(vdtest::fixtureWith("expander.json", [&](json& ctrl) {
            ctrl["faults"] = {{{"device", 21}, {"scsiOpcode", 0x1C}, {"sense", sense}, {"once", true}}};
        }));
        vdtest::Run r = expander.run("/c0/e21 show status");
        EXPECT_EQ(r.exitCode, 53);
        EXPECT_EQ(r.status["Status"], "Failure");
        EXPECT_EQ(r.status["Description"].get<std::string>().rfind(
                      "Could not read diagnostic page 0x01 of SES device 21: SCSI Status: Check Condition", 0),
                  0u)
            << r.status.dump();
        ASSERT_EQ(r.rows().size(), 1u) << r.out;
        EXPECT_EQ(r.rows()[0]["EID"], 21);
        EXPECT_FALSE(r.response().contains("Enclosure /c0/e21 "));
    }

    // A status page shorter than its elements: those past its end are
    // shown with their status and reading unknown, never read past the
    // page, and the view fails over that page.
    Controller shortPage(enclosures([](json& ctrl) {
        ctrl["enclosures"][0]["sesPages"] = {{"2", "0200000C" + std::string(24, '0')}};
    }));
    vdtest::Run cut = shortPage.run("/c0/e252 show status");
    EXPECT_EQ(cut.exitCode, 53) << cut.out;
    EXPECT_EQ(cut.status["Description"], "Could not read diagnostic page 0x02 of SES device 252: the page holds 16 "
                                         "bytes, short of 7 of its elements.");
    EXPECT_EQ(cut.response()["Enclosure /c0/e252 "]["Temperature Sensor Info"],
              json({{{"Temperature Sensor", 0}, {"Temperature(C)", "Unknown"}, {"Status", "Unknown"}}}));
    EXPECT_EQ(cut.response()["Enclosure /c0/e252 "]["Voltage Sensor Info"][1],
              json({{"Voltage Sensor", 1}, {"Status", "Unknown"}, {"Voltage (mV)", "Unknown"}}));

    // Each page is held to its own length and what arrived, the failed
    // read naming the page: a status page (the second page read) that
    // claims more than arrived, a configuration page (the first) too short
    // for the type headers it lists.
    const struct {
        const char* name;
        json fault;
        const char* told;
    } pages[] = {
        {"status page claiming more than arrived",
         {{"device", 252}, {"scsiOpcode", 0x1C}, {"skip", 1}, {"once", true}, {"data", "020000FF00000000"}},
         "Could not read diagnostic page 0x02 of SES device 252: it claims 259 bytes and 8 arrived."},
        {"configuration page short of its type headers",
         {{"device", 252},
          {"scsiOpcode", 0x1C},
          {"once", true},
          {"data", "0100002C" "00000000" "11000324" + std::string(72, '0')}},
         "Could not read diagnostic page 0x01 of SES device 252: the page holds 48 bytes, and its enclosure "
         "descriptors and type headers need 60."},
    };
    for (const auto& p : pages) {
        SCOPED_TRACE(p.name);
        Controller c(enclosures([&](json& ctrl) { ctrl["faults"] = json::array({p.fault}); }));
        vdtest::Run r = c.run("/c0/e252 show status");
        EXPECT_EQ(r.exitCode, 53) << r.out;
        EXPECT_EQ(r.status["Status"], "Failure");
        EXPECT_EQ(r.status["Description"], p.told) << r.out;
        EXPECT_FALSE(r.response().is_object() && r.response().contains("Enclosure /c0/e252 ")) << r.out;
    }

    // An enclosure without elements other than its slots has no status.
    Controller bare(raidWith());
    vdtest::Run empty = bare.run("/c0/e252 show status");
    EXPECT_NE(empty.exitCode, 0);
    EXPECT_EQ(empty.rows()[0]["ErrMsg"], "Failed to get Enclosure status information");
}

TEST(EnclosureShow, ListDetailPartnersAndUnknownIds)
{
    Controller c(enclosures());
    vdtest::Run list = c.run("/c0/eall show");
    ASSERT_EQ(list.exitCode, 0) << list.out;
    EXPECT_EQ(list.response()["Enclosure Count"], 3);
    const json props = list.response()["Properties"];
    EXPECT_EQ(column(props, "EID"), json({252, 253, 254}));
    EXPECT_EQ(props[0]["Multipath"], "Yes");
    EXPECT_EQ(props[0]["PS"], 2);
    EXPECT_EQ(props[0]["TSs"], 1);
    EXPECT_EQ(props[1]["DeviceType"], "Enclosure");

    // The detail of every enclosure shows the primary of the pair only;
    // the partner can be asked for by its id.
    vdtest::Run all = c.run("/c0/eall show all");
    ASSERT_EQ(all.exitCode, 0) << all.out;
    json eids = json::array();
    const json details = all.response()["Enclosures"];
    for (const json& e : details)
        eids.push_back(e["Properties"][0]["EID"]);
    EXPECT_EQ(eids, json({252, 253, 254})) << all.out;
    vdtest::Run partner = c.run("/c0/e250 show all");
    ASSERT_EQ(partner.exitCode, 0) << partner.out;
    EXPECT_EQ(partner.response()["Enclosures"][0]["Properties"][0]["EID"], 250);

    vdtest::Run unknown = c.run("/c0/e9 show");
    EXPECT_NE(unknown.exitCode, 0);
    EXPECT_EQ(unknown.status["Status"], "Failure");
}

TEST(EnclosureTime, SystemTimeIsStoredInEachEnclosureAndAFailureIsReported)
{
    Controller c(enclosures([](json& ctrl) {
        ctrl["faults"] = {{{"device", 254}, {"scsiOpcode", 0xA4}, {"sense", {{"key", 5}, {"asc", 0x20}, {"ascq", 0}}}}};
    }));
    const int64_t before = static_cast<int64_t>(std::time(nullptr)) * 1000;
    vdtest::Run r = c.run("/c0/eall set time=systemtime");
    const int64_t after = static_cast<int64_t>(std::time(nullptr)) * 1000;
    EXPECT_NE(r.exitCode, 0) << r.out;
    EXPECT_EQ(r.status["Status"], "Failure");
    json byId;
    ASSERT_EQ(r.rows().size(), 4u) << r.out;
    for (const json& row : r.rows())
        byId[std::to_string(row["EID"].get<int>())] = row["Status"];
    EXPECT_EQ(byId, json({{"250", "Success"}, {"252", "Success"}, {"253", "Failed"}, {"254", "Failed"}}));

    json stored;
    const json state = c.state();
    for (const json& e : state["enclosures"])
        stored[std::to_string(e["id"].get<int>())] = e.value("timestampMs", int64_t(-1));
    EXPECT_GE(stored["252"].get<int64_t>(), before);
    EXPECT_LE(stored["252"].get<int64_t>(), after);
    EXPECT_EQ(stored["254"], -1);

    // One enclosure alone succeeds with the description.
    Controller one(raidWith());
    vdtest::Run ok = one.run("/c0/e252 set time=systemtime");
    ASSERT_EQ(ok.exitCode, 0) << ok.out;
    EXPECT_EQ(ok.status["Description"], "Set enclosure time is success");
    EXPECT_TRUE(one.state()["enclosures"][0].contains("timestampMs"));
}

// The enclosure list read before the clocks are set fails: the command
// says so and exits with that read's status, and no enclosure's clock is
// set.
TEST(EnclosureTime, AnUnreadEnclosureListSetsNoClock)
{
    const struct {
        json answer;
        int exitCode;
    } failures[] = {{json{{"errno", "EIO"}}, 5}, {json{{"fwStatus", 3}}, 3}, {json{{"iocStatus", "0x0004"}}, 4}};
    for (const auto& f : failures)
        for (const char* words : {"/c0/e252 set time=systemtime", "/c0/eall set time=systemtime"}) {
            SCOPED_TRACE(f.answer.dump() + " " + words);
            json fault = {{"dcmd", "0x05010000"}, {"once", true}};
            fault.update(f.answer);
            Controller c(enclosures([&](json& ctrl) { ctrl["faults"] = json::array({fault}); }));
            vdtest::Run r = c.run(words);
            EXPECT_EQ(r.exitCode, f.exitCode) << r.out;
            EXPECT_EQ(r.status["Status"], "Failure");
            EXPECT_EQ(r.status["Description"], "Could not retrieve enclosure list.");
            const json state = c.state();
            for (const json& e : state["enclosures"])
                EXPECT_FALSE(e.contains("timestampMs")) << e["id"];
        }
}

}  // namespace
