// "/cx/ex download": enclosure firmware through the enclosure's SES device,
// with its buffer id, one row per enclosure named.
#include <gtest/gtest.h>

#include "tests/e2e_drivefw/DriveFwRun.h"

namespace {

using drivefw::image;
using njson = drivefw::json;
using drivefw::steps;
using Result = drivefw::Run;
using Steps = std::vector<std::string>;

const njson kInProgress = {{"EID", "252"}, {"Status", "Success"}, {"ErrType", "CLI"}, {"ErrCd", "-"},
                          {"ErrMsg", "Enclosure/Expander FW update is in progress. Please wait..."}};

std::string enclosureRevision(const drivefw::System& sys)
{
    const Result r = sys.run("/c0/e252 show all");
    EXPECT_EQ(r.exitCode, 0) << r.out;
    const njson e = r.response()["Enclosures"][0]["Enclosure /c0/e252 Properties"]["Inquiry Data"];
    return e.value("Product Revision Level", std::string("?"));
}

TEST(EnclosureDownload, Mode7GoesToTheSesDeviceAndAnUnknownEnclosureGetsItsRow)
{
    drivefw::System sys(drivefw::raidWith());
    sys.put("fw.bin", image(70000, "E7B2"));
    const Result ok = sys.run("/c0/e252 download file=fw.bin mode=7");
    EXPECT_EQ(ok.exitCode, 0) << ok.out;
    EXPECT_EQ(ok.description(), "Firmware Download Succeeded.");
    EXPECT_EQ(ok.response()["Enclosure Firmware Download "], njson::array({kInProgress}));
    EXPECT_EQ(steps(ok.log),
              (Steps{"WB7 252 0+32768", "WB7 252 32768+32768", "P 252", "WB7 252 65536+4464", "C 252"}));
    EXPECT_EQ(enclosureRevision(sys), "E7B2");

    // The enclosure the controller does not know fails; the known one is
    // still updated.
    sys.put("fw2.bin", image(3000, "E7B3"));
    const Result mixed = sys.run("/c0/e7,252 download file=fw2.bin mode=5");
    EXPECT_EQ(mixed.exitCode, 255) << mixed.out;
    EXPECT_EQ(mixed.description(), "Firmware Download Failed.");
    const njson rows = mixed.rows();
    ASSERT_EQ(rows.size(), 2u) << mixed.out;
    EXPECT_EQ(rows[0], (njson{{"EID", "7"}, {"Status", "Failed"}, {"ErrType", "CLI"}, {"ErrCd", 255},
                             {"ErrMsg", "Invalid Enclosure Device ID."}}))
        << rows[0].dump();
    EXPECT_EQ(rows[1], kInProgress);
    EXPECT_EQ(steps(mixed.log), (Steps{"P 252", "WB5 252 0+3000", "C 252"}));
    EXPECT_EQ(enclosureRevision(sys), "E7B3");
}

TEST(EnclosureDownload, ModeEIsActivatedByModeFOnTheSameBuffer)
{
    drivefw::System sys(drivefw::raidWith([](njson& c) { c["enclosures"][0]["fwBufferId"] = 4; }));
    sys.put("fw.bin", image(5000, "BUF4"));
    const std::string before = enclosureRevision(sys);

    // The SES device takes microcode in its buffer 4 only.
    const Result wrong = sys.run("/c0/e252 download file=fw.bin mode=E");
    EXPECT_EQ(wrong.exitCode, 2) << wrong.out;   // the device's refusal
    ASSERT_EQ(wrong.rows().size(), 1u);
    EXPECT_EQ(wrong.rows()[0]["Status"], "Failed");

    // A buffer id beyond one byte is refused, not cut to its low byte.
    const Result wide = sys.run("/c0/e252 download file=fw.bin mode=E bufferid=260");
    EXPECT_EQ(wide.exitCode, 255);
    EXPECT_EQ(wide.description(), "Invalid buffer id: give 0 to 255.");
    EXPECT_EQ(steps(wide.log), Steps{});

    const Result deferred = sys.run("/c0/e252 download file=fw.bin mode=E bufferid=4");
    EXPECT_EQ(deferred.exitCode, 0) << deferred.out;
    EXPECT_EQ(steps(deferred.log), (Steps{"WBE 252 0+5000"}));
    EXPECT_EQ(enclosureRevision(sys), before);
    const Result activated = sys.run("/c0/e252 download mode=F bufferid=4");
    EXPECT_EQ(activated.exitCode, 0) << activated.out;
    EXPECT_EQ(steps(activated.log), (Steps{"P 252", "WBF 252 0+0", "C 252"}));
    EXPECT_EQ(enclosureRevision(sys), "BUF4");
}

TEST(EnclosureDownload, EnclosureWithoutSesDeviceIsRefusedWithoutRequests)
{
    drivefw::System sys(drivefw::raidWith([](njson& c) { 
        // An expander-attached enclosure whose SES device is gone.
        c["enclosures"][0]["sesId"] = 0xFFFF;
        c["enclosures"][0]["type"] = 2;
    }));
    sys.put("fw.bin", image(3000, "NSE1"));
    const Result r = sys.run("/c0/e252 download file=fw.bin mode=5");
    EXPECT_EQ(r.exitCode, 255) << r.out;
    ASSERT_EQ(r.rows().size(), 1u) << r.out;
    EXPECT_EQ(r.rows()[0]["ErrMsg"], "Enclosure does not have SES device");
    EXPECT_EQ(steps(r.log), Steps{});
}

}  // namespace
