// Platform security commands answered by the emulated firmware.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "tests/emu_ctrl_features/FeatureRun.h"

namespace {

using feat::json;

// Two groups of four slots make eight, of which two hold a chain: a write-once one at group 0 slot
// 0, and group 1 slot 3. Chains are stored as hex text, so "AABBCC" is three bytes, one more than
// the "record too small" case has room for.
void spdm(json& c)
{
    c["platformSecurity"] = json::parse(R"({
      "protocol": 2, "slotGroupCount": 2, "slotCount": 4, "maxDataSize": 64, "provisioningMode": 1,
      "versions": ["1.0.0", "1.2.3"],
      "certAlgorithms": [{"slotGroup": 0, "baseAsymAlgo": 529, "baseHashAlgo": 65}],
      "measAlgorithms": [{"measurementSpec": 1, "measurementHashAlgo": 2}],
      "slots": [{"slotGroup": 0, "slot": 0, "writeOnce": true, "chain": "0102"},
                {"slotGroup": 1, "slot": 3, "chain": "AABBCC"}]
    })");
}

// A platform-security data record of `capacity` data bytes holding `data`.
std::vector<uint8_t> record(uint32_t capacity, const std::string& data = "", uint8_t info = 0)
{
    // Info byte at 0, length at 4, data from 8. The 12 extra bytes cover that 8-byte header and
    // leave four zero bytes behind the data, so &r[8] is valid even for an empty record.
    std::vector<uint8_t> r(std::max<size_t>(capacity, data.size()) + 12, 0);
    r[0] = info;
    // With no data the length field announces the room available: record(64) says 64, while
    // record(0, "CHAIN-1-2") says 9.
    uint32_t n = data.empty() ? capacity : static_cast<uint32_t>(data.size());
    std::memcpy(&r[4], &n, 4);
    std::memcpy(&r[8], data.data(), data.size());
    return r;
}

// Takes the length from the record itself, as the answered command left it. That length must not
// exceed r.size() - 8.
std::string dataOf(const std::vector<uint8_t>& r)
{
    return std::string(reinterpret_cast<const char*>(&r[8]), feat::u32(&r[4]));
}

// Slot commands address their target in the first two mailbox bytes. The third has to be 1 for an
// invalidate; with 0 it is refused.
KV8_DCMD_MBOX slotBox(uint8_t group, uint8_t slot, uint8_t third = 0)
{
    KV8_DCMD_MBOX m{};
    m.b[0] = group;
    m.b[1] = slot;
    m.b[2] = third;
    return m;
}

// One facade call fills the summary and four lists, in the order slot status, versions,
// certificate algorithms, measurement algorithms.
TEST(EmuPlatformSecurity, InformationAndLists)
{
    auto run = feat::run(spdm, [](uint32_t id, json& out) {
        KV8_PSEC_SUMMARY s{};
        fw::HeldAnswer lists[4];
        out["rc"] = VantorumFacade::getInstance()->getSPDMPsecInfo(id, reinterpret_cast<uint8_t*>(&s), &lists[0],
                                                                    &lists[1], &lists[2], &lists[3]);
        out["summary"] = {s.header.info, s.slotGroupCount, s.slotCount, s.maxDataSize, s.protocol, s.provisioningMode};
        for (const fw::HeldAnswer& l : lists) {
            const fw::ReplyArrayView view(l, 1);
            // The elements start after the list's 8-byte header. Count and element size are
            // reported too, so the test can work out offsets from the raw bytes.
            out["lists"].push_back({view.count(), view.elementSize(), feat::bytes(l.bytes() + 8, view.count() * view.elementSize())});
        }
    });
    const json& r = run.results;
    EXPECT_EQ(r["rc"], 0);
    EXPECT_EQ(r["summary"], json::parse("[57,2,4,64,2,1]"));
    // Slot status: every slot of every group, in use where a chain is held.
    const json& slots = r["lists"][0];
    // Two groups times four slots, although just two slots are seeded.
    EXPECT_EQ(slots[0], 8);
    std::vector<uint8_t> sb = slots[2];
    EXPECT_EQ(sb[0], KV8_PSEC_SLOT_IN_USE | KV8_PSEC_SLOT_WRITE_ONCE);
    // Entries are 8 bytes and ordered by group, then slot: group 1 slot 3 is entry 1 * 4 + 3 = 7,
    // at byte 56. Its group and slot numbers follow at +4 and +5.
    EXPECT_EQ(sb[8 * 7], KV8_PSEC_SLOT_IN_USE);
    EXPECT_EQ(sb[8 * 7 + 4], 1);
    EXPECT_EQ(sb[8 * 7 + 5], 3);
    EXPECT_EQ(sb[8 * 1], 0);
    // Versions 1.0.0 and 1.2.3 as nibbles; one certificate and one
    // measurement algorithm record.
    std::vector<uint8_t> vb = r["lists"][1][2];
    // The major number is the low nibble of the first byte and the minor the high one, so 1.2.3
    // gives 0x21, then 0x03 for the last number. The second version starts at byte 8.
    EXPECT_EQ(vb[0], 0x01);
    EXPECT_EQ(vb[8], 0x21);
    EXPECT_EQ(vb[9], 0x03);
    std::vector<uint8_t> cb = r["lists"][2][2];
    EXPECT_EQ(r["lists"][2][1], 16);
    EXPECT_EQ(feat::u32(&cb[4]), 529u);
    EXPECT_EQ(feat::u32(&cb[8]), 65u);
    std::vector<uint8_t> mb = r["lists"][3][2];
    EXPECT_EQ(mb[0], 1);
    EXPECT_EQ(feat::u32(&mb[4]), 2u);
}

// Walks one empty slot, group 1 slot 2, through its required order: the import is refused, a
// signing request is exported, the same import succeeds and the chain reads back. The other seeded
// slot of that group is then invalidated.
TEST(EmuPlatformSecurity, ExportImportReadInvalidate)
{
    auto run = feat::run(spdm, [](uint32_t id, json& out) {
        VantorumFacade* f = VantorumFacade::getInstance();
        std::vector<uint8_t> chain = record(0, "CHAIN-1-2");
        out["importFirst"] = f->importPsecCSR(id, chain.data(), slotBox(1, 2));

        std::vector<uint8_t> subject = record(0, std::string("CN=host") + '\0');
        // record counted the terminator and wrote 8. Setting the length to 7 leaves the zero byte
        // in the buffer but outside the subject, so the request text ends in "CN=host".
        std::memcpy(&subject[4], "\x07\0\0\0", 4);
        std::vector<uint8_t> csr = record(64);
        uint8_t* csrp = csr.data();
        out["export"] = f->exportPsecCSR(id, subject.data(), &csrp, slotBox(1, 2));
        out["csr"] = dataOf(csr);

        // Built afresh so that the second import sends the same bytes as the refused one; only the
        // export in between differs.
        chain = record(0, "CHAIN-1-2");
        out["import"] = f->importPsecCSR(id, chain.data(), slotBox(1, 2));
        std::vector<uint8_t> back = record(64);
        uint8_t* backp = back.data();
        out["read"] = f->readSlotPsecCSR(id, &backp, slotBox(1, 2));
        out["readBack"] = dataOf(back);
        out["invalidate"] = f->invalidatePsecSlot(id, slotBox(1, 3, 1));
    });
    const json& r = run.results;
    // Importing without a signing request exported first is refused.
    EXPECT_NE(r["importFirst"], 0);
    // front() is the early import; the accepted one is logged after it under the same opcode.
    EXPECT_EQ(feat::fwStatuses(run, "0x01060300").front(), 0x88);
    EXPECT_EQ(r["export"], 0);
    EXPECT_EQ(r["csr"], "CSR slotgroup=1 slot=2 subject=CN=host");
    EXPECT_EQ(r["import"], 0);
    EXPECT_EQ(r["read"], 0);
    EXPECT_EQ(r["readBack"], "CHAIN-1-2");
    EXPECT_EQ(r["invalidate"], 0);
    const json& slots = feat::ctrl(run.state)["platformSecurity"]["slots"];
    // Invalidating drops the chain but keeps the slot's entry in place, and the imported slot is
    // appended behind it. Its chain is the hex of the ASCII text, 43 48 41 for "CHA" and so on.
    EXPECT_EQ(slots[1], json::parse(R"({"slotGroup":1,"slot":3})"));
    EXPECT_EQ(slots[2], json::parse(R"({"slotGroup":1,"slot":2,"chain":"434841494e2d312d32"})"));
}

// Sends raw commands so that the status and both extended words can be checked against the byte
// that caused the refusal.
TEST(EmuPlatformSecurity, Refusals)
{
    struct Case {
        const char* name;
        uint32_t opcode;
        KV8_DCMD_MBOX mbox;
        uint32_t capacity;  // of the record read back (read only)
        int fw;
        uint32_t ext0, ext1;
    };
    // Mailbox faults are located by ext1 alone and leave ext0 at 0. The short record is blamed on
    // its 4-byte length field at offset 4. The write-once refusal concerns the slot's state, so it
    // names no location.
    const std::vector<Case> cases = {
        {"slot group out of range", KV8_DCMD_PSEC_SLOT_READ, slotBox(2, 0), 64, 0x0A, 0, feat::mailboxLocation(0, 1)},
        {"slot out of range", KV8_DCMD_PSEC_SLOT_READ, slotBox(0, 4), 64, 0x0A, 0, feat::mailboxLocation(1, 1)},
        {"record too small", KV8_DCMD_PSEC_SLOT_READ, slotBox(1, 3), 2, 0x0A, 4, feat::bufferLocation(2, 4)},
        {"write-once slot", KV8_DCMD_PSEC_SLOT_INVALIDATE, slotBox(0, 0, 1), 0, 0x90, 0, 0},
        {"third byte not 1", KV8_DCMD_PSEC_SLOT_INVALIDATE, slotBox(1, 3, 0), 0, 0x0A, 0, feat::mailboxLocation(2, 1)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        auto run = feat::run(spdm, [&](uint32_t id, json& out) {
            std::vector<uint8_t> rec = record(k.capacity);
            out["answer"] = feat::toJson(feat::send(id, k.opcode, [&](FacadeCmd& c) {
                // The mailbox is copied before the reference is added below, because the copy
                // would otherwise overwrite w[1]. An invalidate carries the reference there since
                // the first word is taken by group, slot and third byte.
                std::memcpy(&c.frame.mbox, &k.mbox, sizeof k.mbox);
                if (k.opcode == KV8_DCMD_PSEC_SLOT_READ)
                    c.from(rec.data(), static_cast<uint32_t>(rec.size()));
                else
                    c.frame.mbox.w[1] = feat::ctrlRef(id);
            }));
        });
        EXPECT_EQ(run.results["answer"]["fw"], k.fw);
        EXPECT_EQ(run.results["answer"]["ext0"], k.ext0);
        EXPECT_EQ(run.results["answer"]["ext1"], k.ext1);
        // Slot 0 is the write-once one, so its chain must survive the refused invalidate as well
        // as the failed reads.
        EXPECT_EQ(feat::ctrl(run.state)["platformSecurity"]["slots"][0]["chain"], "0102");
    }
}

}  // namespace
