// The controller's key and debug details as rows (external key management,
// KEK/HMAC key slots, debug state and ports) and the KEK/HMAC rekey, read
// from emulated controllers.
#include <gtest/gtest.h>

#include <functional>

#include <string>
#include <utility>
#include <vector>

#include "datamgr/CtrlDataManager.h"
#include "tests/datamgr/EmulatorRun.h"

namespace {

using nlohmann::json;
using Rows = std::vector<std::pair<std::string, json>>;

// Rows as the document prints them: [name, value] pairs in order.
json pairs(const Rows& rows)
{
    // Starts as an empty array rather than null, so that a case without rows compares equal to a
    // printed object without members.
    json out = json::array();
    for (const auto& row : rows)
        out.push_back({row.first, row.second});
    return out;
}

// The leading :: picks the program's own json namespace; a bare json here is nlohmann's type.
// Wrapping the object as an element and printing it gives the same [name, value] pairs that
// pairs() builds.
json printedRows(const ::json::Object& object) { return dmtest::printed(::json::UnknownElement(object)); }

struct EkmCase {
    const char* what;
    std::function<void(json&)> edit;
    Rows rows;
    uint32_t status;
};

// Each case edits the fixture, reads the rows once and compares status and rows. Status bits 1 and
// 5 each suffice for an available boot agent: 0x02 and 0x20 give it, while 0x05 (bits 0 and 2)
// does not. With EKM unsupported a single row is left, with security unsupported none, and both
// still return 0.
TEST(KeyDetails, ExternalKeyManagementRows)
{
    // The explicit json& return type matters: with a deduced type the lambda would return a copy
    // and the edits would never reach the state.
    auto ctrl = [](json& s) -> json& { return s["controllers"][0]; };
    const EkmCase cases[] = {
        {"boot agent bit 1, EKM configured",
         [&](json& s) {
             ctrl(s)["hostInfo"] = {{"ekmStatus", 0x02}};
             ctrl(s)["dynamicInfo"]["securityType"] = 3;
         },
         {{"Capability", "Supported"}, {"Boot Agent Status", "Available"}, {"Configured", "Yes"}}, 0},
        {"boot agent bit 5", [&](json& s) { ctrl(s)["hostInfo"] = {{"ekmStatus", 0x20}}; },
         {{"Capability", "Supported"}, {"Boot Agent Status", "Available"}, {"Configured", "No"}}, 0},
        {"other status bits", [&](json& s) { ctrl(s)["hostInfo"] = {{"ekmStatus", 0x05}}; },
         {{"Capability", "Supported"}, {"Boot Agent Status", "Not Available"}, {"Configured", "No"}}, 0},
        // No host information: the read fails, Capability and Configured stay.
        {"host information unreadable", [&](json& s) { ctrl(s).erase("hostInfo"); },
         {{"Capability", "Supported"}, {"Configured", "No"}}, 6},
        {"EKM not supported", [&](json& s) { ctrl(s)["staticInfo"]["supportEkm"] = 0; },
         {{"Capability", json("Not Supported")}}, 0},
        {"security not supported", [&](json& s) { ctrl(s)["staticInfo"]["supportSecurity"] = false; }, {},
         0},
    };
    for (const EkmCase& c : cases) {
        auto run = dmtest::runWithEmulator("raid.json", c.edit, [](CtrlDataManager* m, json& r) {
            ::json::Object out;
            // The rows are recorded whatever the status, because the unreadable case expects
            // status 6 together with two rows.
            r["status"] = m->getSecureEKMSDetails(out);
            r["rows"] = printedRows(out);
        });
        EXPECT_EQ(run.results["status"], c.status) << c.what;
        EXPECT_EQ(run.results["rows"], pairs(c.rows)) << c.what;
    }
}

// A value bit counts only where its mask bit is set. In the first case info 0x1100 under mask
// 0x3f00 has bits 8 and 12, so method n sits at bit 8 + n: methods 0 and 4. In the last case info
// also holds 0x03000000 but the mask lacks it, so no history rows appear, and bit 14 lies past
// method 5, hence Unknown.
TEST(KeyDetails, DebugStateRowsFollowTheirMasks)
{
    struct Case {
        const char* what;
        // Replaces the controller's whole debugPort section; info and port state each come with a
        // mask of their own.
        json debugPort;
        Rows rows;
    } cases[] = {
        {"history, methods 0 and 4, two ports",
         {{"info", "0000000003001100"}, {"infoMask", "0000000003003f00"},
          {"portState", "0000000001000000"}, {"portStateMask", "0000000003400000"}},
         {{"Debug Status", "Enabled"},
          {"Debug enabled since last reset", "Yes"},
          {"Debug enabled in this device lifetime", "Yes"},
          {"Debug authorization method", "Disabled, SPDM encrypted session"},
          {"Hardware Debug Port States",
           pairs({{"MDIO Port", "Enabled"}, {"SRK JTAG Port", "Disabled"}, {"Global PTRACE Buffer Read", "Disabled"}})}}},
        {"methods 1 and 2, no port named",
         {{"info", "0000000000000600"}, {"infoMask", "0000000000000600"},
          {"portState", "0000000000000000"}, {"portStateMask", "0000000000000100"}},
         {{"Debug Status", "Disabled"}, {"Debug authorization method", "Configurable secure, Secure debug"}}},
        {"no method bit from 0 to 5; an empty info mask hides the values",
         {{"info", "0000000003004000"}, {"infoMask", "0000000000004000"},
          {"portState", "0000000000000000"}, {"portStateMask", "0000000000000000"}},
         {{"Debug authorization method", json("Unknown")}}},
    };
    for (const Case& c : cases) {
        auto run = dmtest::runWithEmulator(
            "raid.json", [&](json& s) { s["controllers"][0]["debugPort"] = c.debugPort; },
            [](CtrlDataManager* m, json& r) {
                ::json::Object out;
                r["status"] = m->getDebugPortStateDetails(out);
                r["rows"] = printedRows(out);
            });
        EXPECT_EQ(run.results["status"], 0) << c.what;
        EXPECT_EQ(run.results["rows"], pairs(c.rows)) << c.what;
    }
}

TEST(KeyDetails, KeySlotsAndRekey)
{
    // One of two slots is used, so exactly one rekey can succeed: the first takes the count to 2,
    // the second must be refused.
    auto run = dmtest::runWithEmulator(
        "raid.json", [](json& s) { s["controllers"][0]["security"] = {{"kekSlots", 2}, {"kekSlotsUsed", 1}}; },
        [](CtrlDataManager* m, json& r) {
            ::json::Object before, after, full;
            r["before"] = m->getKekHmacDetails(before);
            r["rowsBefore"] = printedRows(before);
            r["rekey"] = m->setHmacRekey();
            r["after"] = m->getKekHmacDetails(after);
            r["rowsAfter"] = printedRows(after);
            r["rekeyFull"] = m->setHmacRekey();
            // Only the rows of this third read are checked; they show that the refused rekey left
            // the count at 2.
            m->getKekHmacDetails(full);
            r["rowsFull"] = printedRows(full);
        });
    const json& r = run.results;
    EXPECT_EQ(r["before"], 0);
    EXPECT_EQ(r["rowsBefore"], pairs({{"Total Number of Key Slots", 2}, {"Number of Key Slots Used", 1}}));
    EXPECT_EQ(r["rekey"], 0);
    // Every read goes to the firmware again: the rekey took a slot.
    EXPECT_EQ(r["rowsAfter"], pairs({{"Total Number of Key Slots", 2}, {"Number of Key Slots Used", 2}}));
    EXPECT_EQ(r["rekeyFull"], 0x93);
    EXPECT_EQ(r["rowsFull"], pairs({{"Total Number of Key Slots", 2}, {"Number of Key Slots Used", 2}}));
    EXPECT_EQ(run.state["controllers"][0]["security"]["kekSlotsUsed"], 2);
}

}  // namespace
