// Basics, version and schedule rows of the data manager against the
// emulated controller's pages, clock and component versions.
#include <gtest/gtest.h>

#include "tests/datamgr/EmulatorRun.h"

using namespace dmtest;
using njson = nlohmann::json;

namespace {

// Keeps the first element of every row, in row order, so comparing the result checks which rows
// exist and where they stand, whatever their values. A row must have at least one element, because
// r[0] on a const value does not create one.
njson names(const njson& rows)
{
    // Starts as an array so that a section without rows gives [] and not null, which would compare
    // differently.
    njson out = njson::array();
    for (const auto& r : rows)
        out.push_back(r[0]);
    return out;
}

}  // namespace

TEST(CtrlDataManagerEmulated, BasicsRows)
{
    // The first callback edits the controller state before the run and the second questions the
    // manager. What it puts into out comes back as run.results, and the expectations read it from
    // there.
    EmuRun run = runWithEmulator(
        "raid.json",
        [](njson& s) {
            njson& c = s["controllers"][0];
            // The first clock value that is shown as a date. One millisecond less, as in the next
            // test, gives a row with another name that counts from boot.
            c["firmwareTimeMs"] = 946080000000ull;  // 1999-12-25 00:00:00 UTC
            c["staticInfo"]["oemId"] = 1;
            c["staticInfo"]["subOemId"] = 0;
            c.erase("hostInfo");
        },
        [](CtrlDataManager* m, njson& out) {
            // Every section fills its own object, so rows of one cannot turn up in the list of
            // another.
            json::Object basics, summary, version;
            out["basics"] = m->getBasics(basics);
            out["basicRows"] = rowsJson(basics);
            out["summary"] = m->readBasicCtrlInfo(summary);
            out["summaryRows"] = rowsJson(summary);
            out["version"] = m->getVersion(version);
            out["versionRows"] = rowsJson(version);
        });
    const njson& o = run.results;
    // The host-information read is not answered by this controller: its
    // status is the result and the slot row reads "Unknown", never the
    // embedded controller that its zeroed record would give.
    EXPECT_EQ(o["basics"], 6);
    // Compares the full list, so a row added, dropped or moved fails here even if its value is
    // right. The slot row is still last although the host-information read failed.
    EXPECT_EQ(names(o["basicRows"]),
              njson({"Product Name", "Board Name", "Board Assembly", "Board Tracer Number", "Board Revision",
                     "Chip Name", "Chip Revision", "Board Mfg Date(yyyy/mm/dd)", "Board Rework Date(yyyy/mm/dd)",
                     "Custom Serial Number", "SAS Address", "Serial Number",
                     "Controller Time(LocalTime yyyy/mm/dd hh:mm:sec)", "System Time(LocalTime yyyy/mm/dd hh:mm:sec)",
                     "OEM", "SubOEMID", "PCI Slot Number"}));
    // valueIn puts the kind of value in front: "S:" for a text, "N:" for a number. SubOEMID below
    // is therefore "N:0", while the OEM id 1 has already been turned into a name.
    EXPECT_EQ(valueIn(o["basicRows"], "Controller Time(LocalTime yyyy/mm/dd hh:mm:sec)"), "S:1999/12/25 00:00:00");
    EXPECT_EQ(valueIn(o["basicRows"], "Board Mfg Date(yyyy/mm/dd)"), "S:2025/03/14");
    // The fixture's board tracer is left as it is here. The next test sets oemBoardTracer and gets
    // that text in this row.
    EXPECT_EQ(valueIn(o["basicRows"], "Custom Serial Number"), "S:Unavailable");
    EXPECT_EQ(valueIn(o["basicRows"], "SAS Address"), "S:0x500062b2012a4c00");
    EXPECT_EQ(valueIn(o["basicRows"], "OEM"), "S:Quorvane");
    EXPECT_EQ(valueIn(o["basicRows"], "SubOEMID"), "N:0");
    EXPECT_EQ(valueIn(o["basicRows"], "PCI Slot Number"), "S:Unknown");

    // The summary has its own order: the manufacturing date follows the two clock rows here but
    // precedes them in the basics, and the slot row again closes the list.
    EXPECT_EQ(names(o["summaryRows"]),
              njson({"Product Name", "Board Name", "Board Assembly", "Board Tracer Number", "Board Revision",
                     "Chip Name", "Chip Revision", "Package Version", "Firmware Version",
                     "Firmware Security Version Number", "NVDATA Version", "Driver Name", "Driver Version",
                     "SAS Address", "Serial Number",
                     "Controller Time(LocalTime yyyy/mm/dd hh:mm:sec)", "System Time(LocalTime yyyy/mm/dd hh:mm:sec)",
                     "Board Mfg Date(yyyy/mm/dd)", "Controller Personality", "Max PCIe Link Rate",
                     "Max PCIe Port Width", "PCI Address", "PCIe Link Width", "Current Max PCI Link Speed",
                     "Current PCIe Port Width", "SAS/SATA", "PCIe", "PCI Vendor ID", "PCI Device ID",
                     "PCI Subsystem Vendor ID", "PCI Subsystem ID", "Security Protocol", "PCI Slot Number"}));
    EXPECT_EQ(valueIn(o["summaryRows"], "Controller Personality"), "S:RAID");
    // The platform-security summary: no protocol configured on this one.
    EXPECT_EQ(valueIn(o["summaryRows"], "Security Protocol"), "S:None");
    EXPECT_EQ(valueIn(o["summaryRows"], "NVDATA Version"), "S:0C.01.00.04");

    EXPECT_EQ(o["version"], 0);
    // The driver and library rows follow the firmware component rows in the same section, so their
    // place is part of what is compared.
    EXPECT_EQ(names(o["versionRows"]),
              njson({"Package Version", "Firmware Version", "Firmware Security Version Number", "FMC Version",
                     "FMC Security Version Number", "BSP Version", "BSP Security Version Number", "BIOS Version",
                     "BIOS Security Version Number", "NVDATA Version", "Driver Name", "Driver Version",
                     "VT8 Library Version"}));
}

// Counterpart of the test above with the opposite choices: a clock just under the limit, a custom
// serial number, an OEM id without a name and no host information offered.
TEST(CtrlDataManagerEmulated, ClockBeforeThresholdAndCustomSerial)
{
    EmuRun run = runWithEmulator(
        "raid.json",
        [](njson& s) {
            njson& c = s["controllers"][0];
            // One below 946080000000, so the value is taken as time since boot and printed in hex:
            // 946079999999 is 0xdc46c327ff.
            c["firmwareTimeMs"] = 946079999999ull;
            c["manufacturing"]["oemBoardTracer"] = "OEM-TRACER-7";
            c["staticInfo"]["oemId"] = 11;
            // With the capability off, the basics return 0 and have no slot row at all. In the
            // first test the read is tried and fails, which gives status 6 and a row reading
            // "Unknown".
            c["staticInfo"]["supportHostInfo"] = false;
        },
        [](CtrlDataManager* m, njson& out) {
            json::Object basics;
            out["basics"] = m->getBasics(basics);
            out["rows"] = rowsJson(basics);
        });
    const njson& o = run.results;
    EXPECT_EQ(o["basics"], 0);
    EXPECT_EQ(valueIn(o["rows"], "Controller Time(Milliseconds after boot)"), "S:0xdc46c327ff");
    EXPECT_EQ(valueIn(o["rows"], "Custom Serial Number"), "S:OEM-TRACER-7");
    EXPECT_EQ(valueIn(o["rows"], "OEM"), "S:Unknown");
    // "<missing>" is what valueIn gives for a row that is not there, as distinct from a row with
    // an empty text, which reads "S:".
    EXPECT_EQ(valueIn(o["rows"], "PCI Slot Number"), "<missing>");
}
