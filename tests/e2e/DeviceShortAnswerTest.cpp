// A drive's answer that holds less than its reader reads (the data did not
// all arrive, whatever the status says; or its own length field claims
// more than arrived) is that drive's failed read: the fields it feeds read
// "Unknown", never a health state, a blank, a missing unit or a zero, and
// the view fails with the device-read status. An answer that holds every
// field its reader reads is read as usual.
#include "tests/e2e/E2eSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using nlohmann::json;
using e2e::Shown;
using e2e::show;
using e2e::withFaults;

constexpr int kDeviceReadFailed = 53;
const char kReadFailedText[] = "Some drive properties might not be available because a SCSI command has failed.";

// Every value a member of that name takes anywhere in a document.
void valuesOf(const json& value, const std::string& name, std::vector<json>& found)
{
    if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (it.key() == name)
                found.push_back(it.value());
            valuesOf(it.value(), name, found);
        }
    } else if (value.is_array()) {
        for (const json& element : value)
            valuesOf(element, name, found);
    }
}

// A run's document without its status block.
json dataOf(const Shown& s) { return e2e::dataOf(s.doc); }

TEST(DeviceShortAnswers, AnAnswerShortOfItsFieldsIsTheDrivesFailedRead)
{
    const json hba = e2e::fixture("hba.json");
    const json reads = e2e::fixture("raid-reads.json");
    const struct {
        const char* name;
        const json* state;
        json fault;
        std::vector<std::string> args;
        std::vector<std::string> unknown;   // members that read "Unknown" (each at least once)
    } cases[] = {
        // READ CAPACITY (16) of 1 byte with GOOD status: no size, and no
        // health state made of a size of 0.
        {"READ CAPACITY (16) answering 1 byte", &hba,
         {{"device", 20}, {"scsiOpcode", 158}, {"data", "00"}, {"once", true}}, {"/c0/e200/s0", "show"},
         {"Status", "Size", "SeSz"}},
        {"READ CAPACITY (16) one byte short of its exponent", &hba, {{"device", 20}, {"scsiOpcode", 158}, {"arrive", 13}},
         {"/c0/e200/s0", "show", "all"}, {"Size", "Physical Sector Size", "PI type"}},
        // REPORT LUNS of 1 byte: the unit count is unknown, never 0; LUN 0
        // keeps its row.
        {"REPORT LUNS answering 1 byte", &hba, {{"device", 20}, {"scsiOpcode", 160}, {"data", "00"}, {"once", true}},
         {"/c0/e200/s0", "show", "all"}, {"LU/NS Count"}},
        {"the LUN list length claiming more than arrived", &hba,
         {{"device", 20}, {"scsiOpcode", 160}, {"shortBy", 1}}, {"/c0/e200/s0", "show", "all"}, {"LU/NS Count"}},
        {"SECURITY PROTOCOL IN answering 1 byte", &hba,
         {{"device", 20}, {"scsiOpcode", 162}, {"data", "00"}, {"once", true}}, {"/c0/e200/s0", "show", "all"},
         {"SED Capable", "SED_Type"}},
        {"MODE SENSE (6) of the caching page answering 1 byte", &hba,
         {{"device", 20}, {"scsiOpcode", 26}, {"page", 8}, {"data", "00"}}, {"/c0/e200/s0", "show", "all"},
         {"Current Write Cache", "Default Write Cache", "Write Cache Changeable"}},
        {"VPD page 0x83 claiming more than arrived", &hba,
         {{"device", 20}, {"scsiOpcode", 18}, {"page", 0x83}, {"shortBy", 1}}, {"/c0/e200/s0", "show", "all"},
         {"WWN"}},
        {"ATA IDENTIFY through SAT answering 1 byte", &hba,
         {{"device", 22}, {"scsiOpcode", 133}, {"data", "00"}, {"once", true}}, {"/c0/e200/s2", "show", "all"},
         {"Model", "Firmware Revision Level", "Inquiry Data"}},
        {"ATA IDENTIFY one byte short of its 512", &hba, {{"device", 22}, {"scsiOpcode", 133}, {"shortBy", 1}},
         {"/c0/e200/s2", "show", "all"}, {"Model", "Firmware Revision Level"}},
        // NVMe Identify answering nothing: no blank model, serial or firmware.
        {"NVMe Identify answering nothing", &reads, {{"device", 13}, {"nvmeOpcode", 6}, {"data", ""}},
         {"/c0/e252/s3", "show", "all"}, {"Serial Number", "Model", "Firmware Revision Level"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Shown clean = show(*c.state, "marnexa2", c.args);
        ASSERT_EQ(clean.exitCode, 0);
        const Shown s = show(withFaults(*c.state, json::array({c.fault})), "marnexa2", c.args);
        EXPECT_EQ(s.exitCode, kDeviceReadFailed);
        EXPECT_EQ(s.status.value("Status", ""), "Failure");
        EXPECT_EQ(s.status.value("Description", ""), kReadFailedText);
        std::vector<std::string> errors;
        EXPECT_TRUE(e2e::keptOrUnknown(dataOf(clean), dataOf(s), errors));
        EXPECT_TRUE(errors.empty()) << ::testing::PrintToString(errors);
        for (const std::string& member : c.unknown) {
            std::vector<json> found;
            valuesOf(s.doc, member, found);
            bool unknown = false;
            for (const json& v : found)
                unknown = unknown || v == "Unknown";
            EXPECT_TRUE(unknown) << member << " in " << s.doc.dump();
        }
        EXPECT_FALSE(e2e::showsValue(s.doc, "Bad")) << s.doc.dump();
    }
}

// An enclosure's standard INQUIRY answered GOOD with none of its data, or
// short of the fields that name the device, is that device's failed read:
// its inquiry data read "Unknown", never a section left out.
TEST(DeviceShortAnswers, AnEnclosuresShortInquiryIsItsFailedRead)
{
    const json raid = e2e::fixture("raid.json");
    const std::vector<std::string> args = {"/c0/eall", "show", "all"};
    const Shown clean = show(raid, "marnexa2", args);
    ASSERT_EQ(clean.exitCode, 0);
    const struct {
        int arrive;
        const char* why;
    } cases[] = {{0, "nothing of it arrived"}, {10, "it claims 36 bytes and 10 arrived"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arrive);
        const Shown s = show(
            withFaults(raid, json::array({{{"device", 252}, {"scsiOpcode", 18}, {"cdbPrefix", "120000"},
                                           {"arrive", c.arrive}}})),
            "marnexa2", args);
        EXPECT_EQ(s.exitCode, kDeviceReadFailed);
        EXPECT_EQ(s.status.value("Description", ""),
                  std::string("Could not read the inquiry data of SES device 252: ") + c.why + ".");
        std::vector<json> found;
        valuesOf(s.doc, "Inquiry Data", found);
        ASSERT_EQ(found.size(), 1u) << s.doc.dump();
        EXPECT_EQ(found[0], "Unknown");
    }
}

// An answer that holds every field its reader reads is read as usual, though
// the command asked for more (READ CAPACITY (16): 14 of its 32 bytes).
TEST(DeviceShortAnswers, AnAnswerHoldingItsFieldsIsRead)
{
    const json hba = e2e::fixture("hba.json");
    const std::vector<std::string> args = {"/c0/e200/s0", "show", "all"};
    const Shown clean = show(hba, "marnexa2", args);
    const Shown s = show(withFaults(hba, json::array({{{"device", 20}, {"scsiOpcode", 158}, {"arrive", 14}}})),
                         "marnexa2", args);
    EXPECT_EQ(s.exitCode, 0);
    EXPECT_EQ(dataOf(s), dataOf(clean));
}

// A page that claims fewer bytes than arrived is read within its claim:
// the unit serial number page of an enclosure and of a drive, claiming 4
// bytes and carrying 10, names the device "ABCD", never with the bytes past
// its claim.
TEST(DeviceShortAnswers, APageIsReadWithinTheLengthItClaims)
{
    const json raid = e2e::fixture("raid.json");
    const struct {
        const char* what;
        int device;
        std::vector<std::string> args;
        const char* member;
    } cases[] = {
        {"enclosure", 252, {"/c0/e252", "show", "all"}, "Enclosure Serial Number"},
        {"drive", 10, {"/c0/e252/s0", "show", "all"}, "Serial Number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const json fault = {
            {"device", c.device}, {"scsiOpcode", 18}, {"page", 0x80}, {"data", "0080000441424344454647484950"}};
        const Shown s = show(withFaults(raid, json::array({fault})), "marnexa2", c.args);
        EXPECT_EQ(s.exitCode, 0) << s.status.dump();
        std::vector<json> found;
        valuesOf(s.doc, c.member, found);
        EXPECT_EQ(found, std::vector<json>{"ABCD"}) << s.doc.dump();
    }
}

}  // namespace
