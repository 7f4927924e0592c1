// Platform-security algorithm names, the short form of the summary, the
// protocol text's bound, and the driver trace dump, which the library
// refuses (no command offers it).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "datamgr/CtrlDataManager.h"
#include "output/ResultReporter.h"
#include "tests/datamgr/EmulatorRun.h"

using njson = nlohmann::json;

namespace {

using dmtest::EmuRun;
using dmtest::runWithEmulator;

// Checks the security texts at two levels. The name decoders are static and are called directly
// with bit masks. The summary and the trace dump run through a data manager on an emulated
// controller; the callback stores what it sees as JSON, and the checks are made on that after the
// run.
TEST(PlatformSecurityNames, DecodersJoinTheNamesOfTheSetBitsInOrder)
{
    // A bit can have a name, read as Unknown, or add nothing. For base algorithms 0x211 is bits 0,
    // 4 and 9, of which bit 9 gives Unknown, while bit 10 (0x400) leaves the text empty.
    struct Case {
        int which;   // 0 base, 1 hash, 2 measurement
        uint32_t mask;
        const char* names;
    } cases[] = {
        {0, 0x211, "TPM_ALG_RSASSA_2048, TPM_ALG_ECDSA_ECC_NIST_P256, Unknown"},
        {0, 0x400, ""},
        {1, 0x41, "TPM_ALG_SHA_256, Unknown"},
        {1, 0x100, ""},
        {2, 0x81, "Raw Bit Stream, Unknown"},
        {2, 0x0C, "TPM_ALG_SHA_384, TPM_ALG_SHA_512"},
    };
    for (const Case& c : cases) {
        std::string names;
        if (c.which == 0)
            CtrlDataManager::getPSecBaseAlgoNames(c.mask, names);
        else if (c.which == 1)
            CtrlDataManager::getPSecHashAlgoNames(c.mask, names);
        else
            CtrlDataManager::getPSecMeasAlgoNames(static_cast<uint8_t>(c.mask), names);
        EXPECT_EQ(names, c.names) << c.which << " " << c.mask;
    }
}

// Rows the data manager left in the shared "Detailed Status".
class SharedRows : public ResultReporter {
public:
    json::Array& rows() { return *m_detailedRows; }
};

TEST(PlatformSecurityEmulated, ShortFormAndABoundedProtocolText)
{
    EmuRun run = runWithEmulator(
        "functions.json",
        [](njson& s) {
            // Eighty versions joined by commas behind "SPDM-" would need 5 + 400 + 79 = 484
            // characters, well past the 299 at which the text is cut.
            njson versions = njson::array();
            for (int i = 0; i < 80; ++i)
                versions.push_back("1.2.3");
            s["controllers"][0]["platformSecurity"]["versions"] = versions;
        },
        [](CtrlDataManager* m, njson& out) {
            json::Object brief;
            // Passing false asks for the short form, which here is just two rows.
            out["status"] = m->getPlatformSecurityInfo(brief, false);
            out["brief"] = dmtest::printed(brief);
        });
    EXPECT_EQ(run.results["status"], 0);
    const njson& brief = run.results["brief"];
    ASSERT_EQ(brief.size(), 2u);
    EXPECT_EQ(brief[0][0], "Security Protocol");
    const std::string text = brief[0][1];
    EXPECT_EQ(text.size(), 299u);
    EXPECT_EQ(text.substr(0, 16), "SPDM-1.2.3,1.2.3");
    EXPECT_EQ(brief[1], njson::parse(R"(["Certificate provisioning mode","Not Fully configured"])"));
}

TEST(PlatformSecurityEmulated, TraceDumpStopsAtTheRefusedHeaderRead)
{
    // The null second argument leaves the scenario as its file describes it.
    EmuRun run = runWithEmulator("functions.json", nullptr, [](CtrlDataManager* m, njson& out) {
        out["rc"] = m->getRTTDump("prefix_");
        SharedRows shared;
        out["rows"] = dmtest::printed(shared.rows());
    });
    EXPECT_NE(run.results["rc"], 0);
    // A single row means that the dump gave up after the header and reported nothing further.
    ASSERT_EQ(run.results["rows"].size(), 1u);
    const njson& row = run.results["rows"][0];
    EXPECT_EQ(row[0], njson::parse(R"(["CtrlID",0])"));
    EXPECT_EQ(row[2], njson::parse(R"(["ErrType","CLI"])"));
    EXPECT_EQ(row[4], njson::parse(R"(["ErrMsg","Failed to read RTT Dump Header."])"));
}

}  // namespace
