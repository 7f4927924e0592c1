// Comparison of the current controller properties with their defaults.
#include <gtest/gtest.h>

#include "output/ResultCatalogue.h"
#include "tests/datamgr/SectionFixtures.h"

using namespace dmtest;
namespace cp = kv8cp;

namespace {

// Three property images of the same size, all zero at the start. A field takes part in the
// comparison once its bits are marked in populated, so a test that writes to current directly,
// without set, leaves that field out.
struct Records {
    uint8_t current[KV8_CTRL_PROP_BYTES] = {};
    uint8_t populated[KV8_CTRL_PROP_BYTES] = {};
    uint8_t defaults[KV8_CTRL_PROP_BYTES] = {};

    // The parameter current hides the member of the same name, hence this-> in the first store.
    // Marking the field is what lets a difference show as a row.
    void set(Kv8Field f, uint64_t current, uint64_t def)
    {
        kv8Store(this->current, f, current);
        kv8Store(defaults, f, def);
        markField(populated, f);
    }
    json::Object render(int units = 0) const
    {
        json::Object out;
        ctrlsections::renderDefaultsComparison({current, populated, defaults, units}, out);
        return out;
    }
};

// Rows of one group as "prop|current|default".
std::vector<std::string> group(const json::Object& out, const std::string& key)
{
    // A group that was not rendered gives an empty list, so a missing group shows up as a plain
    // mismatch in the comparison.
    std::vector<std::string> rows;
    if (!hasRow(out, key))
        return rows;
    const json::Array& array = out[key];
    for (json::Array::const_iterator it = array.begin(); it != array.end(); ++it) {
        const Rows r = rowsOf(*it);
        // substr(2) drops the two leading characters of each value, which the expected strings
        // leave out. at() throws if a row has fewer than three members.
        rows.push_back(r.at(0).second.substr(2) + "|" + r.at(1).second.substr(2) + "|" + r.at(2).second.substr(2));
    }
    return rows;
}

}  // namespace

TEST(DefaultsComparison, EqualOrUnpopulatedAddsNothing)
{
    Records r;
    r.set(cp::rebuildRate, 30, 30);
    r.set(cp::autoRebuild, 1, 1);
    kv8Store(r.current, cp::bgiRate, 50);  // differs but not populated
    EXPECT_TRUE(r.render().empty());
}

TEST(DefaultsComparison, ControllerRowsInTableOrder)
{
    Records r;
    // The fields are set in an order unlike the expected one: PERST comes first here and last in
    // the output, so the rows cannot simply follow the calls.
    r.set(cp::perstOverride, 3, 0);
    r.set(cp::pcieRefClockOverride, 0, 1);
    // The default 0xFFFF reads "None", while the current value 5 is printed as a number.
    r.set(cp::firstDevicePersistentId, 5, 0xFFFF);
    // The value 3 has no text and leaves its column empty; 1 reads "128 MiB".
    r.set(cp::coercionMode, 3, 1);
    r.set(cp::eccBucketLeakRate, 60, 1440);
    // The property is a disable flag but the row states the feature, so the sense turns round: 1
    // reads "No" and 0 reads "Yes".
    r.set(cp::disableOcr, 1, 0);
    r.set(cp::baseEnclLevelOne, 1, 0);
    r.set(cp::failJbodOnSmarter, 1, 0);
    r.set(cp::smartPollIntervalExternal, 300, 60);
    // The nine bytes are four letters, the control byte 0x01 and four letters; the control byte is
    // shown as a blank. The zeroed record ends the text.
    std::memcpy(r.current + cp::nameOffset, "Ctrl\x01Name", 9);
    std::memcpy(r.defaults + cp::nameOffset, "Default", 7);
    // Marking the first byte of the name is enough for its row to appear.
    r.populated[cp::nameOffset] = 1;
    const json::Object out = r.render();
    EXPECT_EQ(namesOf(out), std::vector<std::string>{"Controller properties"});
    const std::vector<std::string> expected = {
        "SmartPollInterval-For External PDs only(second(s))|300|60",
        "Drive Coercion Mode||128 MiB",
        "ECC Bucket Leak Rate (minute(s))|60|1440",
        "All Online Controller Reset|No|Yes",
        "Fail On Smart Error-JBOD PDs|Yes|No",
        "Base Enclosure Level|Enclosure level enumeration start with One|Enclosure level enumeration starts with Zero",
        "Name|Ctrl Name|Default",
        "First Reporting Device Persistent Id|5|None",
        "PCIe Reference Clock|Default (No Override)|Enable",
        "PERST|Deasserted upon Backplane Failure.|Default (No Override)",
    };
    EXPECT_EQ(group(out, "Controller properties"), expected);

    Records zero;
    zero.set(cp::pcieRefClockOverride, 2, 0);  // 0 reads "Default" in the default column
    EXPECT_EQ(group(zero.render(), "Controller properties"),
              std::vector<std::string>{"PCIe Reference Clock|Disable|Default"});
}

TEST(DefaultsComparison, EventOptionsAndPolicies)
{
    Records r;
    // The threshold is shown as an interval: 2 reads "Every 15 minutes" and 0 reads "Every 8
    // Hours".
    r.set(cp::driveErrorThreshold, 2, 0);
    r.current[92] |= 0x01;  // detection type differs but its bits are not marked
    // The strip size is an exponent over 512 bytes: 0 gives 512 bytes, and 7 gives 512 * 128 = 64
    // KiB.
    r.set(kv8Num(44, 1), 0, 7);                // HDD strip size
    // One byte feeds two rows. 0x05 and 0x01 differ in bit 0x04 alone, which is read ahead, yet
    // the write cache row appears too, with "WriteBack" on both sides.
    r.set(kv8Num(62, 1), 0x05, 0x01);          // SSD cache policy: read ahead differs
    r.set(kv8Num(61, 1), 0, 2);                // SSD drive cache
    r.set(kv8Num(80, 1), 1, 9);                // NVMe bypass mode
    const json::Object out = r.render(0);
    EXPECT_EQ(namesOf(out), (std::vector<std::string>{"Drive Failure event options", "HDD Policies", "SSD Policies",
                                                      "NVMe Policies"}));
    EXPECT_EQ(group(out, "Drive Failure event options"),
              std::vector<std::string>{"Drive Error Threshold|Every 15 minutes|Every 8 Hours"});
    EXPECT_EQ(group(out, "HDD Policies"), std::vector<std::string>{"Strip Size|512Bytes|64 KiB"});
    EXPECT_EQ(group(out, "SSD Policies"), (std::vector<std::string>{
                                              "Drive Write Cache Policy|Disk's Default|Disabled",
                                              "Write Cache Policy|WriteBack|WriteBack",
                                              "Read Cache Policy|Read Ahead|No Read Ahead",
                                          }));
    EXPECT_EQ(group(out, "NVMe Policies"),
              std::vector<std::string>{"Cache Bypass Mode|Cachebypass Based on Cachebypass size|None"});
}

TEST(DefaultsComparison, OemTermsInNames)
{
    Records r;
    r.set(cp::ldReportedFirst, 1, 0);
    r.set(cp::maintainJbodFailHistory, 1, 0);
    ResultCatalogue::getInstance()->setOemTerms(2);  // JBOD reads "NonRAID"
    // Rendered while the terms are in force. The catalogue is one shared object, so it is set back
    // right afterwards; otherwise later tests in this process would read the changed words.
    const json::Object out = r.render();
    *ResultCatalogue::getInstance() = ResultCatalogue();
    // The replaced term appears in a property name as well as in the value texts, and the rows
    // again keep the table's order, not the order of the set calls.
    EXPECT_EQ(group(out, "Controller properties"),
              (std::vector<std::string>{"Maintain Drive Fail History-NonRAID|Yes|No",
                                        "Device Reporting Order|Logical drives are reported prior to NonRAID "
                                        "devices.|Logical drives are reported after NonRAID devices"}));
}
