// Configuration and virtual-drive reads answered by the emulated firmware,
// end to end from the facade through the storage library.
#include <gtest/gtest.h>

#include "tests/emu_config/ConfigSupport.h"

using namespace cfgtest;

namespace {

// The fixture's two drive groups (RAID 5 on drives 10-13, RAID 1 on 14-15),
// three LDs and a global spare, as the configuration read gives them.
TEST(EmuConfigRead, ConfigurationRecordsFollowTheStateFile)
{
    auto run = dmtest::runWithEmulator("raid.json", nullptr, [](CtrlDataManager* m, njson& r) {
        r["cfg"] = readConfig(m->getCtrlId());
        fw::HeldAnswer lds, props, params;
        // The same LDs through a second call, which returns the LD, property and parameter arrays
        // without the rest of the configuration. A count of -1 would mean that no answer was held.
        r["vdStatus"] = kv()->getVDConfigInfo(m->getCtrlId(), &lds, &props, &params, 0);
        r["vdCount"] = lds ? count<KV8_CFG_LD>(lds) : -1;
        r["paramsCount"] = params ? count<KV8_CFG_LD_PARAM>(params) : -1;
    });
    const njson& cfg = run.results["cfg"];
    ASSERT_EQ(cfg["status"], 0);
    EXPECT_EQ(cfg["header"], 0x3A);
    // In order: 2 arrays, 6 drive map entries (4 for the RAID 5 group and 2 for the mirror), then
    // 3 each of LDs, properties, parameters and spans, and 1 spare.
    EXPECT_EQ(cfg["counts"], njson({2, 6, 3, 3, 3, 3, 1, 0, 0, 0, 0}));
    EXPECT_EQ(cfg["arrays"][0], njson({{"ref", 0}, {"seq", 1}, {"blockSize", 512}, {"size", 7814037168ull}}));
    EXPECT_EQ(cfg["arrays"][1]["size"], 1875385008ull);
    EXPECT_EQ(cfg["map"][0], njson({0, 10, 252, 0}));
    // The map lists the drives of array 0 first, at entries 0 to 3, so entry 5 is the second drive
    // of array 1.
    EXPECT_EQ(cfg["map"][5], njson({1, 15, 252, 5}));
    // Pairs of array and LD: LDs 0 and 1 share array 0, LD 2 is on array 1.
    EXPECT_EQ(cfg["spans"], njson({{0, 0}, {0, 1}, {1, 2}}));
    EXPECT_EQ(cfg["spares"], njson({{18, 0}}));

    // Expected values for one LD, listed in target id order because the loop below also uses the
    // index as the id. The start of "logs" equals the blocks of "data0", as the two lie one after
    // the other on the same drives: 6666666667 + 666666667 = 7333333334, within the array's
    // 7814037168.
    struct Ld {
        const char* name;
        int prl, rlq, strip, perSpan, cache;
        uint64_t start, blocks;
    };
    // Per-drive blocks hold the size (512-byte units) on the data drives.
    const Ld want[] = {{"data0", 5, 3, 9, 4, 0x05, 0, 6666666667ull},
                       {"logs", 5, 3, 9, 4, 0x00, 6666666667ull, 666666667ull},
                       {"boot", 1, 0, 7, 2, 0x05, 0, 1875000000ull}};
    for (size_t i = 0; i < 3; ++i) {
        const njson& ld = cfg["lds"][i];
        SCOPED_TRACE(want[i].name);
        EXPECT_EQ(ld["id"], i);
        EXPECT_EQ(ld["seq"], 1);
        EXPECT_EQ(ld["name"], want[i].name);
        EXPECT_EQ(ld["prl"], want[i].prl);
        EXPECT_EQ(ld["rlq"], want[i].rlq);
        EXPECT_EQ(ld["strip"], want[i].strip);
        EXPECT_EQ(ld["perSpan"], want[i].perSpan);
        EXPECT_EQ(ld["depth"], 1);
        EXPECT_EQ(ld["state"], 3);
        EXPECT_EQ(ld["cache"], want[i].cache);
        EXPECT_EQ(ld["start"], want[i].start);
        EXPECT_EQ(ld["blocks"], want[i].blocks);
    }
    EXPECT_EQ(run.results["vdStatus"], 0);
    EXPECT_EQ(run.results["vdCount"], 3);
    EXPECT_EQ(run.results["paramsCount"], 3);
}

// An empty configuration comes back from the first, one-element issue.
TEST(EmuConfigRead, EmptyConfigurationNeedsOneIssue)
{
    auto run = dmtest::runWithEmulator(
        "hba.json",
        [](njson& s) {
            s["controllers"][0]["iocFacts"]["personality"] = 2;
        },
        [](CtrlDataManager* m, njson& r) { r["cfg"] = readConfig(m->getCtrlId()); });
    EXPECT_EQ(run.results["cfg"]["status"], 0);
    EXPECT_EQ(run.results["cfg"]["counts"], njson({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(dmtest::countDcmd(run, "0x04010000"), 1u);
}

// A large configuration: the first issue sizes the second, which carries
// every element.
TEST(EmuConfigRead, LargeConfigurationInTwoIssues)
{
    auto run = dmtest::runWithEmulator("large.json", nullptr,
                                       [](CtrlDataManager* m, njson& r) { r["cfg"] = readConfig(m->getCtrlId()); });
    const njson& cfg = run.results["cfg"];
    ASSERT_EQ(cfg["status"], 0);
    // 56 arrays of 4 drives make the 224 map entries; the 64 LDs have one span each, and there are
    // 8 spares.
    EXPECT_EQ(cfg["counts"], njson({56, 224, 64, 64, 64, 64, 8, 0, 0, 0, 0}));
    // The last element is looked at because it would be missing if the second issue were sized too
    // small.
    EXPECT_EQ(cfg["lds"][63]["id"], 63);
    EXPECT_EQ(dmtest::countDcmd(run, "0x04010000"), 2u);
}

// One LD: its records, spans, logical-unit references, properties with
// their masks, progress, allowed operations, logs and erase types.
TEST(EmuConfigRead, SingleLdRecords)
{
    auto run = dmtest::runWithEmulator("raid.json", nullptr, [](CtrlDataManager* m, njson& r) {
        uint32_t id = m->getCtrlId();
        fw::HeldAnswer entry, props, params, spans, refs, vpd;
        r["info"] = kv()->getVolumeInfo(id, 1, &entry, &props, &params, &spans, &refs, &vpd);
        // The records are read just when an answer came back, as the code below takes pointers
        // into them.
        if (entry) {
            uint16_t target;
            // The entry is a bare record, not an array: its own header fills the first 8 bytes and
            // the target id follows. The parameters are likewise read from byte 0, whereas spans
            // and references are arrays and go through count and element.
            std::memcpy(&target, entry.bytes() + 8, 2);
            r["entryId"] = target;
            r["start"] = reinterpret_cast<const KV8_CFG_LD_PARAM*>(params.bytes())->startBlock;
            r["spans"] = count<KV8_CFG_SPAN>(spans);
            r["refs"] = count<KV8_PD_AU_REF>(refs);
            r["firstRef"] = element<KV8_PD_AU_REF>(refs, 0).persistentId;
        }
        fw::HeldAnswer none[6];
        // An LD that does not exist gets its own set of holders, so the answers for LD 1 are not
        // touched.
        r["missing"] = kv()->getVolumeInfo(id, 7, &none[0], &none[1], &none[2], &none[3], &none[4], &none[5]);

        std::vector<uint8_t> cur(40), pop(40), mod(40);
        uint8_t *c = cur.data(), *p = pop.data(), *o = mod.data();
        // Fills three buffers of the same layout: the values, a mask of the fields that are filled
        // in and a mask of those that may be changed. The LD reference is at byte 8 and the name
        // at byte 12, which is why the masks are checked there: the name may be changed, the
        // reference may not.
        r["props"] = kv()->getKVLdProperties(id, &c, &p, &o, ldRef(2, 0));
        auto* cp = reinterpret_cast<KV8_CFG_LD_PROP*>(c);
        r["name"] = std::string(cp->name);
        r["diskCache"] = cp->diskCachePolicy;
        r["popName"] = p[12];
        r["modRef"] = o[8];
        r["modName"] = o[12];

        fw::HeldAnswer progress;
        r["progress"] = VantorumFacade::getInstance()->getKVLdProgress(id, 0, &progress);
        // Tells an empty progress list (0) from no answer at all (-1). LD 0 has no operation
        // running, and 0 is expected.
        r["progressCount"] = progress ? count<KV8_LD_PROGRESS>(progress) : -1;

        std::vector<uint8_t> ops(16);
        uint8_t* opsPtr = ops.data();
        r["ops"] = kv()->getLDAllowedOps(id, &opsPtr, ldRef(0, 0));
        // Each allowed operation is one bit of the 16-byte record: deletion is bit 1 of byte 13,
        // and the "oce" flag is bit 0 of byte 14.
        r["delete"] = (ops[13] & 0x02) != 0;
        r["oce"] = (ops[14] & 0x01) != 0;

        fw::HeldAnswer logs;
        r["bbmAll"] = kv()->getLdBBMLogAll(id, &logs);
        // The log records are counted with an explicit element size instead of a record type. The
        // expected 3 is one log for each LD of the fixture.
        r["bbmCount"] = logs ? fw::ReplyArrayView(logs, KV8_LD_BBM_LOG_SIZE).available() : -1;
        fw::HeldAnswer erase;
        r["erase"] = kv()->getVDSecureEraseInfo(id, 0, &erase);
        r["eraseTypes"] = erase ? count<KV8_LD_ERASE_INFO>(erase) : -1;
        std::vector<uint8_t> oce(16);
        fw::HeldAnswer oceDrives;
        r["oceInfo"] = kv()->getOCEInformation(id, oce.data(), &oceDrives, ldRef(0, 0));
    });
    const njson& r = run.results;
    EXPECT_EQ(r["info"], 0);
    EXPECT_EQ(r["entryId"], 1);
    EXPECT_EQ(r["start"], 6666666667ull);
    EXPECT_EQ(r["spans"], 1);
    EXPECT_EQ(r["refs"], 4);
    EXPECT_EQ(r["firstRef"], 10);
    // LD 1 twice (its VPD data asks for a second read), LD 7 once.
    EXPECT_EQ(dmtest::countDcmd(run, "0x03020000"), 3u);
    EXPECT_NE(r["missing"], 0);
    EXPECT_EQ(r["props"], 0);
    EXPECT_EQ(r["name"], "boot");
    EXPECT_EQ(r["diskCache"], 1);
    EXPECT_EQ(r["popName"], 1);
    EXPECT_EQ(r["modRef"], 0);
    EXPECT_EQ(r["modName"], 1);
    EXPECT_EQ(r["progress"], 0);
    EXPECT_EQ(r["progressCount"], 0);
    EXPECT_EQ(r["ops"], 0);
    EXPECT_TRUE(r["delete"]);
    EXPECT_TRUE(r["oce"]);
    EXPECT_EQ(r["bbmAll"], 0);
    EXPECT_EQ(r["bbmCount"], 3);
    EXPECT_EQ(r["erase"], 0);
    EXPECT_EQ(r["eraseTypes"], 3);
    EXPECT_EQ(r["oceInfo"], 0);
}

// Span layouts proposed for new spanned LDs: {kind, drives} -> spans, or a
// refusal (-1).
TEST(EmuConfigRead, SpanLayouts)
{
    struct Case {
        uint8_t kind;
        uint16_t drives;
        int spans;
    };
    // Spans times drives per span must use up all drives: 8 drives of kind 1 give 4 spans of 2,
    // and 40 give 5 spans of 8. Five drives of kind 1 cannot be split into even spans, and two
    // would make a single span, so both are refused.
    static const Case cases[] = {{1, 8, 4}, {1, 4, 2}, {1, 40, 5}, {2, 3, 3}, {2, 16, 8}, {0, 5, 1}, {1, 5, -1}, {1, 2, -1}};
    auto run = dmtest::runWithEmulator("raid.json", nullptr, [](CtrlDataManager* m, njson& r) {
        // One run answers all cases, and the results are appended in the order of the table so
        // that the loop below can match them by index.
        for (const Case& c : cases) {
            std::vector<uint8_t> rec(16);
            uint8_t* p = rec.data();
            KV8_DCMD_MBOX mb = mbox();
            mb.b[0] = c.kind;
            // The drive count is the second 16-bit field, bytes 2 and 3 of the mailbox, clear of
            // the kind in byte 0.
            mb.s[1] = c.drives;
            uint32_t status = kv()->getLDSpanList(m->getCtrlId(), &p, mb);
            uint16_t spans;
            // The span count follows the 8-byte header of the record. It is copied out before the
            // status is looked at, but a refused request is stored as -1 whatever the buffer
            // holds.
            std::memcpy(&spans, p + 8, 2);
            r.push_back(status == 0 ? int(spans) : -1);
        }
    });
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i)
        EXPECT_EQ(run.results[i], cases[i].spans) << "kind " << int(cases[i].kind) << " drives " << cases[i].drives;
}

}  // namespace
