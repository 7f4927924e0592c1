// Lock-key requests and component-image status of the data manager, sent
// to a recording library entry that plays the firmware.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "../controller/FakeLibrary.h"
#include "controller/Controller.h"
#include "controller/TriModeControllerExplorer.h"
#include "datamgr/CtrlDataManager.h"
#include "storagelib/abi/Kv8Structs.h"
#include "output/DebugLog.h"

namespace {

// One request as the library entry saw it. The buffers are copied, so tests can look at them after
// the call has returned and the manager has let go of its own.
struct Sent {
    uint16_t cmd = 0;
    // Stays 0 for a request that is not a DCMD, so such requests are not found by a search for an
    // opcode.
    uint32_t opcode = 0;
    std::vector<std::vector<uint8_t>> data;  // buffers from index 2 (DCMD) or 0
};

// What the tests preset for the replies, together with the record of what was sent. Replies are
// built from it at the time of the request, so a change takes effect with the next request, unless
// the manager still holds an earlier answer.
struct FakeFirmware {
    std::vector<Sent> sent;
    uint32_t ctrlRef = 0x00010203;
    uint32_t maxPersistentId = 64;
    uint8_t binding = 2;
    // While empty, the key-id request gets status 0 and no data.
    std::vector<uint8_t> keyIdReply;
    uint8_t imageStatusByte = 0;
    // Returned as the status of component-image requests only; the other requests are answered
    // with 0.
    uint32_t componentStatus = 0;
    std::vector<uint8_t> excludedMap;  // the consistency-check schedule's excluded-drive map
};
// The library entry is a plain function without a context argument, so it reaches the current
// test's firmware through this pointer.
FakeFirmware* g_fw = nullptr;

using fake::buffer;
using fake::markFilled;

// Records the request first and fills in the reply afterwards, so the stored buffers hold what the
// manager sent and not what is answered here.
uint32_t entry(LibCmdParam* p)
{
    Sent s;
    s.cmd = p->cmd;
    // The command number alone does not identify a DCMD, so the type is tested as well. Buffer 0
    // is read as a passthrough block only when both match.
    const bool dcmd = p->cmdType == VT8_CMD_TYPE_MPI && p->cmd == VT8_DCMD_PASSTHRU;
    if (dcmd)
        s.opcode = reinterpret_cast<VT8_DCMD_PASSTHRU_T*>(buffer(p, 0))->opcode;
    for (uint32_t i = dcmd ? 2 : 0; i < p->numDataBufElements; ++i) {
        const uint8_t* b = buffer(p, i);
        // A missing buffer is stored as an empty vector, not skipped, so positions in data still
        // match the request: data[1] of a DCMD is its buffer 3.
        s.data.emplace_back(b, b + (b ? p->databuf[i].length : 0));
    }
    if (s.opcode == 0x01010000) {
        uint8_t* st = buffer(p, 2);
        st[0] = 0x39;
        // memcpy puts the 32-bit values at their byte offsets without asking for alignment.
        std::memcpy(st + 8, &g_fw->ctrlRef, 4);
        std::memcpy(st + 72, &g_fw->maxPersistentId, 4);
        markFilled(p, 2);
        // Shorter forms of this request have no buffers 3 to 7, so those records are filled only
        // when at least eight buffers came along.
        if (p->numDataBufElements >= 8) {
            uint8_t* dyn = buffer(p, 3);
            dyn[0] = 0x39;
            dyn[18] = g_fw->binding;
            uint8_t* mask = buffer(p, 6);
            mask[0] = 0x39;
            // The same offset as maxPersistentId in buffer 2: this is the mask byte that belongs
            // to that field.
            mask[72] = 1;
            for (unsigned i : {3u, 6u, 7u})
                markFilled(p, i);
        }
    } else if (s.opcode == 0x01080200) {
        // Records at 2 and 6-8; maps at 3-5, as large as the caller offered.
        for (unsigned i = 2; i < p->numDataBufElements; ++i)
            markFilled(p, i);
        // Copies no more than the caller's buffer holds. A map too large for the first request
        // thus arrives cut, but with the bit count at its start, from which the caller can see the
        // size it needs.
        std::memcpy(buffer(p, 3), g_fw->excludedMap.data(), std::min<size_t>(g_fw->excludedMap.size(), p->databuf[3].length));
        buffer(p, 2)[12] = 1;
    } else if (s.opcode == 0x01090301 && !g_fw->keyIdReply.empty()) {
        // Copied whole, so a preset reply has to fit the buffer the manager offers.
        std::memcpy(buffer(p, 2), g_fw->keyIdReply.data(), g_fw->keyIdReply.size());
        markFilled(p, 2);
    } else if (p->cmdType == VT8_CMD_TYPE_CTRL && p->cmd == VT8_DOWNLOAD_CI) {
        // Placed in the command response, not in a data buffer. This branch stores the request and
        // returns by itself, because its status is preset and the common end answers 0.
        reinterpret_cast<uint8_t*>(&p->cmdRsp)[24] = g_fw->imageStatusByte;
        g_fw->sent.push_back(s);
        return fake::answer(p, g_fw->componentStatus);
    }
    g_fw->sent.push_back(s);
    return fake::answer(p, 0);
}

// Builds a controller and its manager on top of the recording entry for each test and takes both
// down again, so no kept record passes from one test to the next.
class KeysTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        debugLevel = 0;
        // Has to come before the override is installed and the controller is made, because the
        // entry uses this pointer on every request.
        g_fw = &fw;
        TriModeControllerExplorer::getInstance()->resetForTests();
        TriModeControllerExplorer::setLibraryEntryOverride(&entry);
        controller = TriModeController::create(&id);
        m = CtrlDataManager::getInstance(controller);
    }
    void TearDown() override
    {
        // The managers go first, while the controller they were made for still exists. The
        // firmware pointer is cleared last, after the override has been removed.
        CtrlDataManager::freeAll();
        controller->release();
        TriModeControllerExplorer::setLibraryEntryOverride(nullptr);
        TriModeControllerExplorer::getInstance()->resetForTests();
        g_fw = nullptr;
    }
    // Searches from the newest request back, so a test that repeats an operation sees its latest
    // form. The reference points into fw.sent, and a further request may move that vector, so use
    // it before sending again.
    const Sent& last(uint32_t opcode) const
    {
        for (auto it = fw.sent.rbegin(); it != fw.sent.rend(); ++it)
            if (it->opcode == opcode)
                return *it;
        // Gives the caller something valid to refer to after the failure is reported. It has no
        // buffers, so a later data.at() throws instead of reading past the end.
        static Sent none;
        ADD_FAILURE() << "opcode " << std::hex << opcode << " not sent";
        return none;
    }

    FakeFirmware fw;
    TriModeCtrlId id{4, 0, 0, 0, 2, 1, 0, "", 0, 0, 0, 255, 0, ""};
    Controller* controller = nullptr;
    CtrlDataManager* m = nullptr;
};

// Views the recorded bytes as the request structure without copying, so the result lives as long
// as the Sent it came from. at() throws if that buffer was not sent.
const KV8_CTRL_LOCK_KEY& lockKey(const Sent& s, size_t index = 0)
{
    return *reinterpret_cast<const KV8_CTRL_LOCK_KEY*>(s.data.at(index).data());
}

TEST_F(KeysTest, CreateLockKeyModes)
{
    struct Case {
        const char* key;
        const char* passphrase;
        bool ekm;
        uint8_t mode, valid;
    };
    // External key management gives mode 3 whatever texts are passed. Otherwise a key with a
    // passphrase gives 2, a key alone 1 and neither 0. In validValues the key counts 0x02 and the
    // passphrase 0x04, so both together make 0x06.
    const Case cases[] = {
        {"Key-1234", "", false, 1, 0x02},
        {"Key-1234", "Pass-5678", false, 2, 0x06},
        {"", "", false, 0, 0x00},
        {"", "", true, 3, 0x00},
        {"Key-1234", "Pass-5678", true, 3, 0x06},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(m->createLockKey(c.key, c.passphrase, "", c.ekm), 0);
        const KV8_CTRL_LOCK_KEY& k = lockKey(last(0x01090100));
        EXPECT_EQ(k.keyManagementMode, c.mode) << c.key << "/" << c.passphrase << "/" << c.ekm;
        EXPECT_EQ(k.validValues, c.valid);
        // The reference comes from the controller information that the entry fills at offset 8, so
        // the manager must have read that record before it builds the request.
        EXPECT_EQ(k.ctrlRef, fw.ctrlRef);
        EXPECT_EQ(k.keyId.length, 0);
        // The length counts the characters without the terminator.
        EXPECT_EQ(k.lockKey.length, std::strlen(c.key));
        EXPECT_STREQ(k.lockKey.text, c.key);
    }
}

TEST_F(KeysTest, RekeyCarriesBindingAndExistingKey)
{
    // No existing key is passed, yet its block must be sent because it also carries the binding.
    // Its key length is then 0.
    ASSERT_EQ(m->rekeyLock("", "Pass-5678", "", "MyKeyId", false), 0);
    const Sent& s = last(0x01090400);
    ASSERT_EQ(s.data.size(), 2u);  // the request block first, then the existing key
    const KV8_CTRL_EXISTING_KEY& existing = *reinterpret_cast<const KV8_CTRL_EXISTING_KEY*>(s.data[1].data());
    // The binding preset in the fake firmware, which the manager got from byte 18 of the dynamic
    // record.
    EXPECT_EQ(existing.lockKeyBinding, 2);
    EXPECT_EQ(existing.existingKey.length, 0);
    const KV8_CTRL_LOCK_KEY& k = lockKey(s, 0);
    EXPECT_EQ(k.keyManagementMode, 2);
    // 0x04 for the passphrase plus 0x01 for the key id. There is no new key, so 0x02 is missing,
    // and the passphrase alone is enough for mode 2.
    EXPECT_EQ(k.validValues, 0x05);
    EXPECT_STREQ(k.keyId.text, "MyKeyId");

    // The first text is the existing key and the third the new one. They travel in different
    // blocks, so a mix-up shows in the checks below.
    ASSERT_EQ(m->rekeyLock("Old-Key1", "", "New-Key2", "", false), 0);
    const Sent& s2 = last(0x01090400);
    EXPECT_EQ(lockKey(s2, 0).keyManagementMode, 1);
    EXPECT_STREQ(reinterpret_cast<const KV8_CTRL_EXISTING_KEY*>(s2.data[1].data())->existingKey.text, "Old-Key1");
}

// A text longer than its field is refused before anything is sent: a cut
// key would lock drives with a key the user never gave.
TEST_F(KeysTest, OverlongTextIsRefusedNotCut)
{
    auto sentWith = [&](uint32_t opcode) {
        size_t n = 0;
        for (const Sent& s : fw.sent)
            n += s.opcode == opcode;
        return n;
    };
    // 509 characters are the longest text that fits, since one more byte is needed for the
    // terminator.
    const std::string fits(509, 'k'), longKey(510, 'k');
    ArrayList<unsigned int> drives(4);
    fw::HeldAnswer status;
    EXPECT_EQ(m->createLockKey(longKey, "", "", false), -1);
    EXPECT_EQ(m->createLockKey("Key-1", "", longKey, false), -1);
    EXPECT_EQ(m->rekeyLock(longKey, "", "Key-2", "", false), -1);
    EXPECT_EQ(m->unlockController(longKey), -1);
    EXPECT_EQ(m->unlockForeignDrives(longKey, "", &drives, &status), -1);
    // The refusal comes before an answer is made, so the caller's holder stays empty.
    EXPECT_FALSE(status);
    // One sum over the create, rekey, unlock and foreign-unlock opcodes. It is 0 only if none of
    // them was sent.
    EXPECT_EQ(sentWith(0x01090100) + sentWith(0x01090400) + sentWith(0x01090500) + sentWith(0x020D0400), 0u);

    ASSERT_EQ(m->createLockKey(fits, "", "", false), 0);
    const KV8_CTRL_LOCK_KEY& k = lockKey(last(0x01090100));
    EXPECT_EQ(k.lockKey.length, 509);
    EXPECT_EQ(k.lockKey.text[509], '\0');
    EXPECT_EQ(k.reserved3[0], 0);  // nothing spilled past the field
}

TEST_F(KeysTest, ForeignUnlockSizesAndReferences)
{
    struct Case {
        uint32_t maxPid;
        size_t statusBytes;
    };
    // The sizes agree with a 4-byte head plus 4 bytes for every 32 ids begun: 0 gives 4, 64 gives
    // 4 + 8 = 12 and 65 gives 4 + 12 = 16.
    for (const Case& c : {Case{0, 4}, Case{64, 12}, Case{65, 16}}) {
        fw.maxPersistentId = c.maxPid;
        // The limit is part of the kept controller information, so a new manager is needed to see
        // the changed value. The old m is no longer valid after this call.
        CtrlDataManager::freeAll();
        m = CtrlDataManager::getInstance(controller);
        ArrayList<unsigned int> drives(4);
        drives.add(0x00010005);
        drives.add(0x00020006);
        drives.add(0x00030007);
        fw::HeldAnswer unlockStatus;
        ASSERT_EQ(m->unlockForeignDrives("Pass-5678", "KeyId", &drives, &unlockStatus), 0);
        ASSERT_TRUE(unlockStatus);
        EXPECT_EQ(unlockStatus.size(), c.statusBytes) << c.maxPid;
        const Sent& s = last(0x020D0400);
        ASSERT_EQ(s.data.size(), 4u);
        EXPECT_EQ(s.data[3].size(), c.statusBytes) << c.maxPid;
        const std::vector<uint8_t>& refs = s.data[0];
        // An 8-byte head and three references of 4 bytes: 8 + 3 * 4 = 20. The first reference
        // therefore starts at byte 8.
        ASSERT_EQ(refs.size(), 20u);
        EXPECT_EQ(refs[2], 3);
        EXPECT_EQ(refs[4], 3);
        EXPECT_EQ(refs[6], 4);
        uint32_t first;
        std::memcpy(&first, refs.data() + 8, 4);
        EXPECT_EQ(first, 0x00010005u);
        const KV8_PD_LOCK_KEY& key = *reinterpret_cast<const KV8_PD_LOCK_KEY*>(s.data[1].data());
        EXPECT_STREQ(key.keyId.text, "KeyId");
        EXPECT_EQ(key.keyManagementMode, 1);
        EXPECT_STREQ(key.lockKey.text, "Pass-5678");
    }
}

TEST_F(KeysTest, KeyIdReply)
{
    std::string keyId = "preset";
    fw.keyIdReply = {0, 0};
    EXPECT_EQ(m->getKeyId(keyId), 0);
    EXPECT_EQ(keyId, "preset");  // length 0 leaves the text
    // Two length bytes, low byte first, and then the text. The tab and 0x7F each become a space,
    // so the six characters read "ab c d", and they replace the preset text instead of being added
    // to it.
    fw.keyIdReply = {6, 0, 'a', 'b', '\t', 'c', 0x7F, 'd'};
    EXPECT_EQ(m->getKeyId(keyId), 0);
    EXPECT_EQ(keyId, "ab c d");
}

TEST_F(KeysTest, ComponentImageStatus)
{
    // 0x0A has bits 1 and 3 set. Moved down by one bit that gives the 5 expected for the
    // activation state.
    fw.imageStatusByte = 0x0A;
    uint8_t required = 9;
    EXPECT_EQ(m->isActivationRequired(&required), 0);
    EXPECT_EQ(required, 5);
    // Bit 7 alone is the download flag and is delivered as 1.
    fw.imageStatusByte = 0x80;
    uint8_t inProgress = 9;
    EXPECT_EQ(m->isDownloadInProgress(&inProgress), 0);
    EXPECT_EQ(inProgress, 1);

    // This status is handed back together with the image status: the low byte of the word is the
    // preset 0x22. With 0x10000005 below, the word keeps its marker 77.
    fw.componentStatus = 0x10000028;
    fw.imageStatusByte = 0x22;
    uint64_t word = 0;
    const uint8_t image[4] = {1, 2, 3, 4};
    EXPECT_EQ(static_cast<uint32_t>(m->downloadComponentImage(1, image, 4, 0, &word)), 0x10000028u);
    EXPECT_EQ(word & 0xFF, 0x22u);
    fw.componentStatus = 0x10000005;
    word = 77;
    EXPECT_NE(m->downloadComponentImage(1, image, 4, 0, &word), 0);
    EXPECT_EQ(word, 77u);
    EXPECT_NE(m->isActivationRequired(&required), 0);
    // The output is written even though the call reports a failure. 0x22 moved down by one is
    // 0x11, so the expected 1 also shows that bit 5 is not part of the activation state.
    EXPECT_EQ(required, 1);
}

TEST_F(KeysTest, ScheduleExcludedDrives)
{
    struct Case {
        std::vector<uint8_t> map;
        std::vector<unsigned short> ids;
    };
    // The first four bytes hold the number of valid bits and the rest is the map, lowest bit
    // first. In the first case 0x05 gives 0 and 2, and 0x02 in the next byte gives 8 + 1 = 9. Bits
    // beyond the count are ignored, so 0xFF with a count of 3 gives three ids. In the last case
    // 0x80 in the fifth map byte is 4 * 8 + 7 = 39.
    const Case cases[] = {
        {{10, 0, 0, 0, 0x05, 0x02, 0, 0}, {0, 2, 9}},
        {{3, 0, 0, 0, 0xFF, 0, 0, 0}, {0, 1, 2}},
        {{0, 0, 0, 0, 0xFF, 0, 0, 0}, {}},
        // 40 valid bits need a second issue with a 12-byte map.
        {{40, 0, 0, 0, 0, 0, 0, 0, 0x80, 0, 0, 0}, {39}},
    };
    for (const Case& c : cases) {
        fw.excludedMap = c.map;
        // The schedule is kept once read, so every case needs a new manager to see its own map.
        CtrlDataManager::freeAll();
        m = CtrlDataManager::getInstance(controller);
        ArrayList<unsigned short> ids(4);
        ASSERT_EQ(m->getCcSchedExcludedLdList(ids), 0u);
        std::vector<unsigned short> got;
        for (unsigned short i = 0; i < ids.getCount(); ++i)
            got.push_back(ids.get(i));
        EXPECT_EQ(got, c.ids) << int(c.map[0]);
    }
    // Loaded once: a second list asks the firmware nothing.
    const size_t sent = fw.sent.size();
    ArrayList<unsigned short> again(4);
    EXPECT_EQ(m->getCcSchedExcludedLdList(again), 0u);
    EXPECT_EQ(fw.sent.size(), sent);
}

}  // namespace
