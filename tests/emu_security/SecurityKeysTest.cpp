// Security key commands end to end: facade method -> storage library ->
// emulated firmware, in a child bound to a copy of a fixture. The firmware
// keeps keys only as salted digests; no key text may reach the state file
// or the request log.
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "transport/Vt8ResponseData.h"
#include "facade/VantorumFacadeKV.h"
#include "tests/datamgr/EmulatorRun.h"
#include "tests/support/TestSupport.h"

namespace {

using nlohmann::json;

// The five texts differ from each other, so a digest check cannot pass with the wrong secret. They
// are also the needles that expectNoSecret looks for, so a new secret used in a test has to be
// added to that test's list.
const char* const kKey = "Str0ng!Key#1";
const char* const kPass = "Pa55!phrase";
const char* const kNewKey = "N3w!Key#22x";
const char* const kNewPass = "An0ther!Pass";
const char* const kDriveKey = "Dr1ve!Key#77";

// Clears the whole field first, so a shorter text leaves nothing of a longer one behind. The
// length is the full size of the text even when the copy is cut to the field, and it alone marks
// the end: no terminator is written when the text fills the field.
void setText(KV8_KEY_STRING& s, const std::string& text)
{
    std::memset(&s, 0, sizeof s);
    s.length = static_cast<uint16_t>(text.size());
    std::memcpy(s.text, text.data(), text.size() < sizeof s.text ? text.size() : sizeof s.text);
}

// A lock-key record as the data manager builds it.
KV8_CTRL_LOCK_KEY lockKey(uint32_t ref, uint8_t mode, const std::string& keyId, const std::string& key,
                          const std::string& pass)
{
    KV8_CTRL_LOCK_KEY r;
    std::memset(&r, 0, sizeof r);
    r.ctrlRef = ref;
    r.keyManagementMode = mode;
    // An empty argument means "not given": its valid bit stays clear and its field stays zero. To
    // send a field that is present but empty, the bit must be set and the text emptied afterwards,
    // as the "empty key id" row does.
    if (!keyId.empty()) {
        r.validValues |= KV8_LOCK_KEY_VALID_KEY_ID;
        setText(r.keyId, keyId);
    }
    if (!key.empty()) {
        r.validValues |= KV8_LOCK_KEY_VALID_LOCK_KEY;
        setText(r.lockKey, key);
    }
    if (!pass.empty()) {
        r.validValues |= KV8_LOCK_KEY_VALID_SECRET_KEY;
        setText(r.secretKey, pass);
    }
    return r;
}

// Two lower-case digits for each byte, high half first: 0xA5 becomes "a5". The case matters
// because digests are compared as text with what the firmware saved.
std::string hexOf(const std::vector<uint8_t>& b)
{
    static const char* d = "0123456789abcdef";
    std::string s;
    for (uint8_t c : b) {
        s += d[c >> 4];
        s += d[c & 15];
    }
    return s;
}

// The reverse of hexOf. The bound i + 1 < size keeps an empty string from wrapping below zero and
// drops an odd last digit; text that is not hex makes std::stoul throw.
std::vector<uint8_t> bytesOfHex(const std::string& h)
{
    std::vector<uint8_t> b;
    for (size_t i = 0; i + 1 < h.size(); i += 2)
        b.push_back(static_cast<uint8_t>(std::stoul(h.substr(i, 2), nullptr, 16)));
    return b;
}

// Hashes the salt first and then the text. This order has to match the firmware's, or no stored
// digest would ever compare equal in digestMatches or be accepted when planted by digestFor.
std::string sha256Hex(const std::vector<uint8_t>& salt, const std::string& text)
{
    std::vector<uint8_t> out(32);
    unsigned n = 0;
    EVP_MD_CTX* md = EVP_MD_CTX_new();
    EVP_DigestInit_ex(md, EVP_sha256(), nullptr);
    EVP_DigestUpdate(md, salt.data(), salt.size());
    EVP_DigestUpdate(md, text.data(), text.size());
    EVP_DigestFinal_ex(md, out.data(), &n);
    EVP_MD_CTX_free(md);
    return hexOf(out);
}

// A stored digest as the firmware would have written it.
json digestFor(const std::string& text)
{
    // A fixed salt makes the result repeatable, so a test can plant a digest and later compare the
    // saved entry with a second digestFor of the same text.
    std::vector<uint8_t> salt = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    return {{"salt", hexOf(salt)}, {"sha256", sha256Hex(salt, text)}};
}

// Whether a stored {salt, sha256} is the digest of text.
bool digestMatches(const json& stored, const std::string& text)
{
    // An absent or incomplete entry counts as no match, so the expectation fails normally instead
    // of indexing a const object by a key it does not have.
    if (!stored.is_object() || !stored.contains("salt") || !stored.contains("sha256"))
        return false;
    return sha256Hex(bytesOfHex(stored["salt"]), text) == stored["sha256"].get<std::string>();
}

// Status and decoded message of the last facade call.
json outcome(uint32_t status)
{
    // The response is that of the latest facade call, so outcome must wrap the call directly: the
    // argument is evaluated first, then the body decodes its response. Another facade call in
    // between would replace the message. On success the message is blanked, so that expected
    // results need not care about leftover text.
    Vt8ResponseData d;
    ResponseHandler::getVt8ResponseData(d);
    return {{"status", status}, {"message", status ? d.message : ""}};
}

// Reads the state file that VT8_EMULATOR names at this moment. Call it only from inside a run's
// callback, where the variable points to the emulated controller's file; it shows what has been
// saved so far, not what the run ends with.
json stateNow()
{
    return json::parse(vttest::readFile(std::getenv("VT8_EMULATOR")));
}

// The reference carries the controller's sequence number in its upper 16 bits. Lock-key records
// must hold the current one: a record with another number is refused with status 9.
uint32_t currentRef(uint32_t ctrlId)
{
    uint32_t ref = 0;
    EXPECT_EQ(VantorumFacade::getInstance()->getUpdatedCtrlRef(ctrlId, &ref), 0u);
    return ref;
}

// Reads the controller's key id: status and text.
json readKeyId(uint32_t ctrlId)
{
    void* record = nullptr;
    // On success the record belongs to the caller, who releases it with ::operator delete. It is
    // not touched on failure.
    uint32_t st = VantorumFacadeKV::getInstance()->getControllerKeyId(ctrlId, &record);
    json r = outcome(st);
    if (st == 0) {
        auto* s = static_cast<KV8_KEY_STRING*>(record);
        // Built from the stored length, since the text need not end in a zero.
        r["keyId"] = std::string(s->text, s->length);
        ::operator delete(record);
    }
    return r;
}

// The binding states the key mode the controller is in now, and the key the one in force; both
// must be right for a rekey.
KV8_CTRL_EXISTING_KEY existingKey(uint8_t binding, const std::string& key)
{
    KV8_CTRL_EXISTING_KEY e;
    std::memset(&e, 0, sizeof e);
    e.lockKeyBinding = binding;
    setText(e.existingKey, key);
    return e;
}

// Returns a copy, with an empty object when the section is absent. Indexing a missing name in that
// copy yields null, so a check on it fails with a readable difference rather than an exception.
json security(const json& state) { return state["controllers"][0].value("security", json::object()); }
json dynamicInfo(const json& state) { return state["controllers"][0].value("dynamicInfo", json::object()); }

// Nothing of a secret in the saved state or in the request log, neither as
// text nor in hex.
void expectNoSecret(const dmtest::EmuRun& run, const std::vector<std::string>& secrets)
{
    // One line for each logged request, so that a text cannot seem to match across two of them.
    std::string log;
    for (const json& r : run.requests)
        log += r.dump() + "\n";
    std::string state = run.state.dump();
    // The snapshots matter because a secret could have been saved midway and be gone from the
    // final state, for instance after the key is destroyed. Results without snapshots give an
    // empty array here.
    for (const json& snapshot : run.results.value("snapshots", json::array()))
        state += snapshot.dump();
    for (const std::string& s : secrets) {
        std::string hex = hexOf(std::vector<uint8_t>(s.begin(), s.end()));
        std::string upper = hex;
        for (char& c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // Each secret is sought in three spellings: as given, in lower-case hex and in upper-case
        // hex. A text "K1" would be sought as "K1" and "4b31", then "4B31".
        for (const std::string& needle : {s, hex, upper}) {
            EXPECT_EQ(state.find(needle), std::string::npos) << "state holds " << s;
            EXPECT_EQ(log.find(needle), std::string::npos) << "request log holds " << s;
        }
    }
}

// Create, read, change, set the pass phrase and destroy the controller's
// lock key; each step's status and the saved state after the changes.
TEST(SecurityKeys, ControllerLockKeyLifecycle)
{
    // The steps share one controller and build on each other, so their order is part of the test.
    // Snapshots are taken after the creation, the rekey and the pass phrase change, and are read
    // below as indexes 0, 1 and 2.
    dmtest::EmuRun run = dmtest::runWithEmulator("raid.json", nullptr, [](CtrlDataManager* dm, json& out) {
        VantorumFacadeKV* f = VantorumFacadeKV::getInstance();
        uint32_t id = dm->getCtrlId();
        uint32_t ref = currentRef(id);
        KV8_DCMD_MBOX mbox{};
        out["keyIdBefore"] = readKeyId(id);
        out["destroyBefore"] = outcome(f->destroyCtrlLockKey(id, mbox));

        // Mode 2 needs both the key and a pass phrase, so all three texts are given. The same
        // record is sent twice; the second time it is refused with 0x81 because a key exists by
        // then.
        KV8_CTRL_LOCK_KEY create = lockKey(ref, 2, "ctrl-key-1", kKey, kPass);
        out["create"] = outcome(f->createCtrlLockKey(id, &create));
        out["snapshots"].push_back(stateNow());
        out["createAgain"] = outcome(f->createCtrlLockKey(id, &create));
        out["keyId"] = readKeyId(id);

        // The new record has neither key id nor pass phrase and asks for mode 1. The same record
        // goes into all three rekey attempts, so only the existing key decides their outcome.
        KV8_CTRL_LOCK_KEY next = lockKey(ref, 1, "", kNewKey, "");
        KV8_CTRL_EXISTING_KEY wrong = existingKey(2, "Wr0ng!Key#1");
        out["rekeyWrong"] = outcome(f->rekeyController(id, &wrong, &next));
        // The key is right here but the binding says 1 while the controller is in mode 2. This
        // gives an invalid parameter (10), not the wrong-key status 0x83.
        KV8_CTRL_EXISTING_KEY staleBinding = existingKey(1, kKey);
        out["rekeyStaleBinding"] = outcome(f->rekeyController(id, &staleBinding, &next));
        // Works only because the two refused attempts before it left the key unchanged.
        KV8_CTRL_EXISTING_KEY right = existingKey(2, kKey);
        out["rekey"] = outcome(f->rekeyController(id, &right, &next));
        out["snapshots"].push_back(stateNow());
        out["keyIdAfterRekey"] = readKeyId(id);

        KV8_KEY_STRING pass;
        setText(pass, kNewPass);
        out["secret"] = outcome(f->setControllerSecretKey(id, &pass, mbox));
        out["snapshots"].push_back(stateNow());

        out["destroy"] = outcome(f->destroyCtrlLockKey(id, mbox));
        out["keyIdAfter"] = readKeyId(id);
        // Without a lock key there is nothing for a pass phrase to protect, so the command that
        // succeeded before the destruction now returns 0x82.
        out["secretAfter"] = outcome(f->setControllerSecretKey(id, &pass, mbox));
    });
    const json& r = run.results;

    // Status of each step (the key state between them shows in the statuses).
    const struct {
        // The names are the keys under which the callback stored its outcomes. A misspelt one
        // finds no status and fails the comparison.
        const char* step;
        uint32_t status;
    } steps[] = {{"keyIdBefore", 0x82}, {"destroyBefore", 0x82}, {"create", 0},
                 {"createAgain", 0x81}, {"keyId", 0},            {"rekeyWrong", 0x83},
                 {"rekeyStaleBinding", 10}, {"rekey", 0},        {"keyIdAfterRekey", 0},
                 {"secret", 0},         {"destroy", 0},          {"keyIdAfter", 0x82},
                 {"secretAfter", 0x82}};
    for (const auto& s : steps)
        EXPECT_EQ(r[s.step]["status"], s.status) << s.step << ": " << r[s.step].dump();
    EXPECT_EQ(r["createAgain"]["message"],
              "The requested operation cannot be completed because the controller already has the Security key.");
    EXPECT_EQ(r["rekeyWrong"]["message"],
              "The requested operation cannot be completed because the Security key is incorrect.");
    EXPECT_EQ(r["keyIdAfter"]["message"],
              "The requested operation cannot be completed because the Security key is not present.");
    EXPECT_EQ(r["rekeyStaleBinding"]["message"], "Invalid parameter  LockKeyBinding");
    EXPECT_EQ(r["keyId"]["keyId"], "ctrl-key-1");
    // A rekey without a key id keeps the one in force.
    EXPECT_EQ(r["keyIdAfterRekey"]["keyId"], "ctrl-key-1");

    // After the creation: key and pass phrase as digests, the dynamic
    // information telling the key type.
    json created = r["snapshots"][0];
    // The mode asked for in the record is saved as keyMode and shows again as securityType in the
    // dynamic information; later checks follow both.
    EXPECT_EQ(security(created)["keyMode"], 2);
    EXPECT_EQ(security(created)["keyId"], "ctrl-key-1");
    EXPECT_TRUE(digestMatches(security(created)["lockKey"], kKey));
    EXPECT_TRUE(digestMatches(security(created)["passphrase"], kPass));
    EXPECT_EQ(dynamicInfo(created)["securityType"], 2);
    EXPECT_EQ(dynamicInfo(created)["securityKeyAssigned"], true);
    // A later process loads the saved state and reports the key type in the
    // controller information.
    dmtest::EmuRun later = dmtest::runWithEmulator(
        "raid.json", [&](json& s) { s = created; },
        [](CtrlDataManager* dm, json& out) {
            // A value that is no expected binding, so the check for 2 cannot pass unless the call
            // really writes it.
            uint8_t binding = 0xEE;
            out["status"] = dm->getlockKeyBinding(&binding);
            out["binding"] = binding;
        });
    // The extra parentheses keep the macro from splitting the braced list at its commas.
    EXPECT_EQ(later.results, (json{{"status", 0}, {"binding", 2}}));

    // The rekey to mode 1 replaced the key and dropped the pass phrase.
    json rekeyed = r["snapshots"][1];
    EXPECT_EQ(security(rekeyed)["keyMode"], 1);
    EXPECT_TRUE(digestMatches(security(rekeyed)["lockKey"], kNewKey));
    // Mode 1 has no pass phrase, so the one from the creation must not survive the rekey.
    EXPECT_FALSE(security(rekeyed).contains("passphrase"));
    EXPECT_EQ(dynamicInfo(rekeyed)["securityType"], 1);

    // A pass phrase given to a controller that is not waiting for one
    // becomes its boot-time pass phrase.
    json withPass = r["snapshots"][2];
    // Setting the pass phrase also moved the controller from mode 1 back to mode 2.
    EXPECT_EQ(security(withPass)["keyMode"], 2);
    EXPECT_TRUE(digestMatches(security(withPass)["passphrase"], kNewPass));

    // Destroyed: nothing of the key is left.
    EXPECT_EQ(security(run.state)["keyMode"], 0);
    // The security section itself stays, with mode 0; only the entries that describe the key are
    // removed.
    EXPECT_FALSE(security(run.state).contains("lockKey"));
    EXPECT_FALSE(security(run.state).contains("passphrase"));
    EXPECT_FALSE(security(run.state).contains("keyId"));
    EXPECT_EQ(dynamicInfo(run.state)["securityType"], 0);
    EXPECT_EQ(dynamicInfo(run.state)["securityKeyAssigned"], false);

    // The wrong key is listed too: a refused attempt must not leave its text in the log either.
    expectNoSecret(run, {kKey, kPass, kNewKey, kNewPass, "Wr0ng!Key#1"});
}

// Lock-key records the firmware refuses. The decoded message names the
// field where the program's field-name table agrees with the record layout
// (key id); elsewhere only the sentence's start is checked.
TEST(SecurityKeys, LockKeyRecordRefusals)
{
    // Each edit is a plain function pointer, so its lambda cannot capture anything. A null message
    // means that only the start of the sentence is compared.
    const struct Row {
        const char* name;
        void (*edit)(KV8_CTRL_LOCK_KEY&);
        uint32_t status;
        const char* message;
    } rows[] = {
        {"mode 0", [](KV8_CTRL_LOCK_KEY& k) { k.keyManagementMode = 0; }, 10, nullptr},
        {"mode 4", [](KV8_CTRL_LOCK_KEY& k) { k.keyManagementMode = 4; }, 10, nullptr},
        {"empty key id", [](KV8_CTRL_LOCK_KEY& k) { setText(k.keyId, ""); }, 10, "Invalid parameter  KeyId"},
        {"key longer than the controller allows",
         [](KV8_CTRL_LOCK_KEY& k) { setText(k.lockKey, std::string(33, 'K')); }, 10, nullptr},
        {"length beyond the field",
         [](KV8_CTRL_LOCK_KEY& k) { k.lockKey.length = 600; }, 10, nullptr},
        {"key mode without a key",
         [](KV8_CTRL_LOCK_KEY& k) { k.validValues &= ~KV8_LOCK_KEY_VALID_LOCK_KEY; }, 10, nullptr},
        {"pass phrase mode without one",
         [](KV8_CTRL_LOCK_KEY& k) { k.validValues &= ~KV8_LOCK_KEY_VALID_SECRET_KEY; }, 10, nullptr},
        {"stale controller reference", [](KV8_CTRL_LOCK_KEY& k) { k.ctrlRef += 0x10000; }, 9,
         "Check the configuration and retry the operation. Invalid Controller sequence number:2"},
    };
    dmtest::EmuRun run = dmtest::runWithEmulator("raid.json", nullptr, [&](CtrlDataManager* dm, json& out) {
        uint32_t id = dm->getCtrlId();
        uint32_t ref = currentRef(id);
        out["ref"] = ref;
        for (const Row& row : rows) {
            // Every row starts from a fresh record that would be accepted, in mode 2 with all
            // fields valid, so the single edit is the only cause of the refusal. A row whose edit
            // had no effect would create a key and spoil the rows after it.
            KV8_CTRL_LOCK_KEY k = lockKey(ref, 2, "id-1", kKey, kPass);
            row.edit(k);
            out[row.name] = outcome(VantorumFacadeKV::getInstance()->createCtrlLockKey(id, &k));
        }
    });
    // The stale row adds 0x10000 to the reference, turning sequence number 1 into 2, and its
    // message ends in that 2. With another starting number the expected text would be wrong, so
    // the test stops here with a clear reason.
    ASSERT_EQ(run.results["ref"].get<uint32_t>() >> 16, 1u) << "the fixture's controller sequence number moved";
    for (const Row& row : rows) {
        EXPECT_EQ(run.results[row.name]["status"], row.status) << row.name;
        std::string message = run.results[row.name]["message"];
        if (row.message) {
            EXPECT_EQ(message, row.message) << row.name;
        } else {
            // Searching backwards from position 0 can match only at the start, so this is a prefix
            // test.
            EXPECT_EQ(message.rfind("Invalid parameter", 0), 0u) << row.name << ": " << message;
        }
    }
    // Nothing was created.
    EXPECT_EQ(dynamicInfo(run.state).value("securityType", 0), 0);
    EXPECT_FALSE(run.state["controllers"][0].contains("security"));
}

// A controller that failed to get its key at boot takes its pass phrase
// (or, without one, its security key) through the secret-key command.
TEST(SecurityKeys, SecretKeyUnlocksAtBoot)
{
    // The wrong text of each case is the other case's right one: a controller with a pass phrase
    // refuses even its true security key, and one without takes the key alone.
    struct Case {
        const char* name;
        bool withPass;
        const char* wrong;
        const char* right;
    } cases[] = {{"pass phrase", true, kKey, kPass}, {"security key", false, kPass, kKey}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dmtest::EmuRun run = dmtest::runWithEmulator(
            "raid.json",
            [&](json& s) {
                // Plants a controller that already has its key but is still locked from boot. Mode
                // 2 goes with a pass phrase, mode 1 with the key only.
                json sec = {{"keyMode", c.withPass ? 2 : 1}, {"lockKey", digestFor(kKey)}, {"bootLocked", true}};
                if (c.withPass)
                    sec["passphrase"] = digestFor(kPass);
                s["controllers"][0]["security"] = sec;
            },
            [&](CtrlDataManager* dm, json& out) {
                uint32_t id = dm->getCtrlId();
                KV8_DCMD_MBOX mbox{};
                KV8_KEY_STRING text;
                // 33 characters are refused for their length with status 10, apart from the 0x84
                // given for a text that is acceptable in form but wrong.
                setText(text, std::string(33, 'p'));
                out["tooLong"] = outcome(VantorumFacadeKV::getInstance()->setControllerSecretKey(id, &text, mbox));
                setText(text, c.wrong);
                out["wrong"] = outcome(VantorumFacadeKV::getInstance()->setControllerSecretKey(id, &text, mbox));
                // Read between the wrong and the right attempt, to show that neither refused text
                // unlocked the controller.
                out["locked"] = security(stateNow())["bootLocked"];
                setText(text, c.right);
                out["right"] = outcome(VantorumFacadeKV::getInstance()->setControllerSecretKey(id, &text, mbox));
            });
        EXPECT_EQ(run.results["tooLong"]["status"], 10);
        EXPECT_EQ(run.results["tooLong"]["message"], "Invalid parameter  Length");
        EXPECT_EQ(run.results["wrong"]["status"], 0x84);
        EXPECT_EQ(run.results["wrong"]["message"],
                  "The requested operation cannot be completed because the passphrase is incorrect.");
        EXPECT_EQ(run.results["locked"], true);
        EXPECT_EQ(run.results["right"]["status"], 0);
        EXPECT_EQ(security(run.state)["bootLocked"], false);
        EXPECT_EQ(dynamicInfo(run.state)["securityKeyFailedOnBoot"], false);
        // Unlocking changes no key.
        EXPECT_EQ(security(run.state)["lockKey"], digestFor(kKey));
        EXPECT_EQ(security(run.state)["keyMode"], c.withPass ? 2 : 1);
    }
}

// Escrow keys and KEK/HMAC key slots: reads, the change saved, and the
// refusal once nothing is left.
TEST(SecurityKeys, EscrowAndKekSlots)
{
    // Two escrow keys and one free slot of three: one clear removes both escrow keys, and one
    // rekey fills the slots, so the second call of each kind must be refused.
    dmtest::EmuRun run = dmtest::runWithEmulator(
        "raid.json", [](json& s) { s["controllers"][0]["security"] = {{"escrowKeys", 2}, {"kekSlots", 3}, {"kekSlotsUsed", 2}}; },
        [](CtrlDataManager* dm, json& out) {
            uint32_t id = dm->getCtrlId();
            KV8_DCMD_MBOX mbox{};
            VantorumFacade* f = VantorumFacade::getInstance();
            // Hands the facade a 16-byte buffer through a pointer to its address and then reads
            // the buffer itself, with the total at byte 14 and the used count at byte 15.
            auto kek = [&] {
                std::vector<uint8_t> info(16, 0);
                uint8_t* p = info.data();
                uint32_t st = f->getCtrlKekHmacKeyInformation(id, &p);
                json r = outcome(st);
                r["total"] = info[14];
                r["used"] = info[15];
                return r;
            };
            out["escrow"] = outcome(VantorumFacadeKV::getInstance()->clearCtrlEscrowKey(id, mbox));
            out["escrowCount"] = dynamicInfo(stateNow())["escrowKeyCount"];
            out["escrowAgain"] = outcome(VantorumFacadeKV::getInstance()->clearCtrlEscrowKey(id, mbox));
            out["kekBefore"] = kek();
            out["kekRekey"] = outcome(f->setKekHmacRekey(id));
            out["kekAfter"] = kek();
            out["kekRekeyFull"] = outcome(f->setKekHmacRekey(id));
        });
    const json& r = run.results;
    EXPECT_EQ(r["escrow"]["status"], 0);
    EXPECT_EQ(r["escrowCount"], 0);
    EXPECT_EQ(r["escrowAgain"]["status"], 0x95);
    EXPECT_EQ(r["escrowAgain"]["message"], "Controller does not have any escrow key.");
    EXPECT_EQ(r["kekBefore"], (json{{"status", 0}, {"message", ""}, {"total", 3}, {"used", 2}}));
    EXPECT_EQ(r["kekRekey"]["status"], 0);
    EXPECT_EQ(r["kekAfter"], (json{{"status", 0}, {"message", ""}, {"total", 3}, {"used", 3}}));
    EXPECT_EQ(r["kekRekeyFull"]["status"], 0x93);
    EXPECT_EQ(r["kekRekeyFull"]["message"], "KEK HMAC rekey is not possible since there is no available slot.");
    // Still 3 after the refused rekey: the count does not pass the total.
    EXPECT_EQ(security(run.state)["kekSlotsUsed"], 3);
    EXPECT_EQ(security(run.state)["escrowKeys"], 0);
}

// A controller whose state names no slots answers the defaults.
TEST(SecurityKeys, KekSlotsDefault)
{
    dmtest::EmuRun run = dmtest::runWithEmulator("hba.json", nullptr, [](CtrlDataManager* dm, json& out) {
        // Filled with 0xEE so that the defaults, 4 slots and 1 used, can only come from the
        // answer.
        std::vector<uint8_t> info(16, 0xEE);
        uint8_t* p = info.data();
        out["status"] = VantorumFacade::getInstance()->getCtrlKekHmacKeyInformation(dm->getCtrlId(), &p);
        out["total"] = info[14];
        out["used"] = info[15];
    });
    EXPECT_EQ(run.results, (json{{"status", 0}, {"total", 4}, {"used", 1}}));
}

// Drives locked by a foreign key (by their own flag, or listed as locked
// drives of the foreign configuration): their key id, the drives sharing
// it, and unlocking them with the key.
TEST(SecurityKeys, DriveKeysAndUnlock)
{
    // Sets up both ways of being locked. Drive 16 has its own flag, 17 and 18 are listed in the
    // foreign configuration; 16 and 17 share one key id and key, while 18 has another pair.
    auto lockDrives = [](json& s) {
        json& c = s["controllers"][0];
        for (json& d : c["drives"]) {
            int id = d["id"];
            if (id == 16 || id == 17) {
                d["sed"] = true;
                d["keyId"] = "foreign-1";
                d["lockKey"] = digestFor(kDriveKey);
            } else if (id == 18) {
                d["sed"] = true;
                d["keyId"] = "foreign-2";
                d["lockKey"] = digestFor("0ther!Key#2");
            }
            if (id == 16)
                d["locked"] = true;
        }
        c["foreign"] = {{"lockedDrives", {17, 18}}};
    };
    dmtest::EmuRun run = dmtest::runWithEmulator("raid.json", lockDrives, [](CtrlDataManager* dm, json& out) {
        uint32_t id = dm->getCtrlId();
        VantorumFacadeKV* f = VantorumFacadeKV::getInstance();
        auto keyIdOf = [&](uint16_t pid) {
            KV8_DCMD_MBOX mbox{};
            mbox.s[0] = pid;
            void* keyId = nullptr;
            fw::HeldAnswer refs;
            uint32_t st = f->getDriveKeyID(id, &keyId, &refs, mbox);
            json r = outcome(st);
            // Key id and drive list are read only on success, and the key id record is then
            // released by the caller as in readKeyId.
            if (st == 0) {
                auto* s = static_cast<KV8_KEY_STRING*>(keyId);
                r["keyId"] = std::string(s->text, s->length);
                const uint8_t* a = refs.bytes();
                json list = json::array();
                // The count is a little-endian 16-bit value at bytes 2 and 3; the drive references
                // follow from byte 8, four bytes each. They are copied out with memcpy because the
                // buffer promises no alignment.
                uint16_t count = static_cast<uint16_t>(a[2] | a[3] << 8);
                for (uint16_t i = 0; i < count; ++i) {
                    uint32_t ref;
                    std::memcpy(&ref, a + 8 + 4 * i, 4);
                    list.push_back(ref);
                }
                r["sharing"] = list;
                r["status7"] = (a[0] >> 3) & 7;
                ::operator delete(keyId);
            }
            return r;
        };
        out["key16"] = keyIdOf(16);
        out["key10"] = keyIdOf(10);
        out["key999"] = keyIdOf(999);

        // Builds the reference list in the same layout as the answer above: the count at bytes 2
        // and 4, the entry size 4 at byte 6, entries from byte 8. Returns the outcome together
        // with the drive ids set in the answered bitmap.
        auto unlock = [&](std::vector<uint32_t> refs, const std::string& keyId, const std::string& key) {
            std::vector<uint8_t> list(8 + 4 * refs.size(), 0);
            uint16_t n = static_cast<uint16_t>(refs.size());
            std::memcpy(&list[2], &n, 2);
            std::memcpy(&list[4], &n, 2);
            list[6] = 4;
            for (size_t i = 0; i < refs.size(); ++i)
                std::memcpy(&list[8 + 4 * i], &refs[i], 4);
            KV8_PD_LOCK_KEY k;
            std::memset(&k, 0, sizeof k);
            setText(k.keyId, keyId);
            k.keyManagementMode = 1;
            setText(k.lockKey, key);
            fw::HeldAnswer bitmap;
            uint32_t st = f->setDriveLockKey(id, list.data(), &k, nullptr, &bitmap, 12);
            json r = outcome(st);
            json set = json::array();
            fw::BitmapView::within(bitmap, bitmap.size()).forEach([&set](uint32_t b) { set.push_back(b); });
            r["unlocked"] = set;
            return r;
        };
        // A drive reference is the drive id in the lower half and its sequence number in the
        // upper: drive 16 with number 1 is 0x10010. The stale case uses number 2 for the same
        // drive and gets status 9.
        const uint32_t seq = 1u << 16;
        out["wrongKey"] = unlock({16 | seq, 17 | seq}, "foreign-1", "Wr0ng!Key#1");
        out["staleRef"] = unlock({16 | (2u << 16)}, "foreign-1", kDriveKey);
        // Drive 99 does not exist, and its entry makes the whole call fail although drive 16 is
        // valid.
        out["unknownDrive"] = unlock({16 | seq, 99 | seq}, "foreign-1", kDriveKey);
        // Runs last because it changes the state: the refusals before it need drives 16 and 17
        // still locked.
        out["unlock"] = unlock({16 | seq, 17 | seq, 18 | seq}, "foreign-1", kDriveKey);
    });
    const json& r = run.results;
    EXPECT_EQ(r["key16"]["status"], 0);
    EXPECT_EQ(r["key16"]["keyId"], "foreign-1");
    EXPECT_EQ(r["key16"]["sharing"], (json{16 | 1u << 16, 17 | 1u << 16}));
    EXPECT_EQ(r["key16"]["status7"], 7);
    // Drive 10 has no key, yet the read succeeds with an empty id and nobody sharing it; only an
    // unknown drive such as 999 is an error.
    EXPECT_EQ(r["key10"]["keyId"], "");
    EXPECT_EQ(r["key10"]["sharing"], json::array());
    EXPECT_EQ(r["key999"]["status"], 8);

    EXPECT_EQ(r["wrongKey"]["status"], 0x83);
    EXPECT_EQ(r["staleRef"]["status"], 9);
    EXPECT_EQ(r["unknownDrive"]["status"], 10);
    EXPECT_EQ(r["unknownDrive"]["message"], "Invalid parameter  PersistentId");
    // Only the drives whose key id and key match are unlocked; drive 18 has
    // another key.
    EXPECT_EQ(r["unlock"]["status"], 0);
    // The call reports success although drive 18 stayed locked, so a caller has to look at the
    // bitmap to learn which drives were unlocked.
    EXPECT_EQ(r["unlock"]["unlocked"], (json{16, 17}));
    for (const json& d : run.state["controllers"][0]["drives"]) {
        int pid = d["id"];
        if (pid == 16 || pid == 17) {
            EXPECT_EQ(d["locked"], false) << pid;
        }
    }
    // Drive 17 left the list when it was unlocked. json{18} is the array [18], not the number.
    EXPECT_EQ(run.state["controllers"][0]["foreign"]["lockedDrives"], json{18});
    expectNoSecret(run, {kDriveKey, "Wr0ng!Key#1"});
}

}  // namespace
