// The result rows of enclosure operations, trace-dump fetches and the
// auto-configuration behaviours.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "output/ResultReporter.h"
#include "output/Output.h"
#include "tests/datamgr/EmulatorRun.h"

namespace {

using njson = nlohmann::json;

// Checks the result rows that ResultReporter builds for enclosures, trace dumps and
// auto-configuration. One table of outcomes serves the first two, with the expected row put
// together from a key and the outcome's members. Trace-dump rows go into a list shared by all
// reporters, which has to be reset before use, while the other builders fill an object given by
// the caller.
struct RowsBuilder : ResultReporter {
    json::Array& detailed() { return *m_detailedRows; }
};

// The display flag of a failure row's "ErrCd" number.
int errCdFormat(const json::Object& row)
{
    // The cast is unchecked. On success "ErrCd" is the string "-", so this may be called only for
    // a row with a failed status.
    return static_cast<const json::Number&>(row["ErrCd"]).getFormat();
}

struct OutcomeCase {
    int status;
    const char* message;
    const char* errorType;
    njson outcome;   // the members after the object's key
};

// The code is shown as its low eight bits: -1 becomes 255, and 0x3B becomes 59.
const OutcomeCase kOutcomes[] = {
    // Success ignores the message and the error type.
    {0, "should not show", "Firmware",
     njson::parse(R"J([["Status","Success"],["ErrType","-"],["ErrCd","-"],["ErrMsg","-"]])J")},
    // A refusal of the command layer without an error type.
    {-1, "Enclosure not found.", "",
     njson::parse(R"J([["Status","Failed"],["ErrType","-"],["ErrCd",255],["ErrMsg","Enclosure not found."]])J")},
    {0x3B, "Device busy", "DCMD",
     njson::parse(R"J([["Status","Failed"],["ErrType","DCMD"],["ErrCd",59],["ErrMsg","Device busy"]])J")},
};

njson withKey(const char* key, const njson& value, const njson& outcome)
{
    // The array is asked for by name because a plain brace list of string-led pairs would become a
    // JSON object, which could not match the printed form.
    njson row = njson::array({{key, value}});
    for (const njson& m : outcome)
        row.push_back(m);
    return row;
}

TEST(ResultRows, EnclosureRows)
{
    // 65535, the largest 16-bit id, must be printed as a plain number like any other.
    for (uint16_t id : {uint16_t(2), uint16_t(65535)}) {
        for (const OutcomeCase& c : kOutcomes) {
            SCOPED_TRACE(std::to_string(id) + " " + std::to_string(c.status));
            RowsBuilder b;
            json::Object row;
            b.formEnclStatusObject(id, c.status, c.message, row, c.errorType);
            EXPECT_EQ(dmtest::printed(row), withKey("EID", id, c.outcome));
            if (c.status != 0) {
                EXPECT_EQ(errCdFormat(row), 1);
            }
        }
    }
}

TEST(ResultRows, TraceDumpRowsAppendThemselvesAndReturnTheirResult)
{
    // The reset is static and prepares the shared list that detailed() dereferences, so it comes
    // before the first row is added.
    ResultReporter::resetForCommand();
    RowsBuilder b;
    njson expected = njson::array();
    for (const OutcomeCase& c : kOutcomes) {
        EXPECT_EQ(b.formRttDumpStatusObject(3, c.status, c.message, c.errorType), c.status);
        expected.push_back(withKey("CtrlID", 3, c.outcome));
    }
    // Every call adds its own row, none replaces an earlier one.
    EXPECT_EQ(dmtest::printed(b.detailed()), expected);
    // Index 2 is the 0x3B case, a failure, so its "ErrCd" is a number.
    EXPECT_EQ(errCdFormat(b.detailed()[2]), 1);
    // Empties the shared list again so that no rows are left for a later test.
    ResultReporter::resetForCommand();
}

TEST(ResultRows, AutoConfigRowsReplaceTheirOwnMembersOnly)
{
    RowsBuilder b;
    json::Object row;
    b.formAutoConfigObject("Primary Auto-configure behavior", "JBOD", row);
    EXPECT_EQ(dmtest::printed(row),
              njson::parse(R"J([["Auto-config property","Primary Auto-configure behavior"],["Value","JBOD"]])J"));

    json::Object used;
    used["Note"] = json::String("kept");
    b.formAutoConfigObject("Secondary Auto-configure behavior", "None", used);
    // The second call on the same object overwrites both members in place, so one pair is left and
    // "Note" stays first.
    b.formAutoConfigObject("Supported Primary Auto-configure behavior", "None, JBOD", used);
    EXPECT_EQ(dmtest::printed(used),
              njson::parse(R"J([["Note","kept"],["Auto-config property","Supported Primary Auto-configure behavior"],
                               ["Value","None, JBOD"]])J"));
}

}  // namespace
