// Security key commands: the controller's lock key (create, rekey, destroy),
// its boot-time secret key, escrow keys, key ids of the controller and of
// drives, unlocking locked drives, and the KEK/HMAC key slots.
//
// The firmware keeps a key only as a salted SHA-256 digest in the state file
// (never the key or pass phrase itself); a key the host sends is compared by
// digest. Key ids are identifiers, not secrets, and are kept as text. Key
// bytes are never logged: the request log holds the mailbox (only
// references and persistent ids here) and buffer lengths.
#include "emulator/EmuConfigState.h"
#include "emulator/EmuDcmd.h"

#include "storagelib/abi/Kv8Structs.h"
#include "storagelib/platform/Vt8LibCrypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstring>
#include <string.h>

namespace vt8emu {

namespace {

// Clears key material in a way the compiler does not drop.
void wipe(void* bytes, size_t n) { explicit_bzero(bytes, n); }

// Firmware statuses of the security commands.
enum : uint16_t {
    kDcmdFwError = 0x04,
    kDcmdInvalidSeqNum = 0x09,
    kDcmdLockKeyPresent = 0x81,
    kDcmdLockKeyAbsent = kDcmdSecurityKeyAbsent,
    kDcmdInvalidLockKey = 0x83,
    kDcmdInvalidSecretKey = 0x84,
    kDcmdNoKekSlot = 0x93,
    kDcmdNoEscrowKey = 0x95,
};

// Element types of an invalid sequence number.
constexpr uint32_t kSeqController = 0;
constexpr uint32_t kSeqDrive = 2;

// Key management modes (the controller's key type in its dynamic information).
constexpr uint64_t kModeNone = 0;
constexpr uint64_t kModeKey = 1;
constexpr uint64_t kModeKeyAndPassphrase = 2;
constexpr uint64_t kModeExternal = 3;

constexpr size_t kKeyTextBytes = sizeof(KV8_KEY_STRING::text);
constexpr size_t kSaltBytes = 16;

// Default KEK/HMAC key slots of a controller whose state names none.
constexpr uint64_t kDefaultKekSlots = 4;
constexpr uint64_t kDefaultKekSlotsUsed = 1;

// A reference whose sequence number is not the element's current one.
void invalidSeqNum(DcmdContext& ctx, uint32_t ref, uint32_t id, uint32_t elementType)
{
    ctx.reject(kDcmdInvalidSeqNum, (ref >> 16) | (id << 16), elementType);
}

uint32_t ctrlRefOf(DcmdContext& ctx)
{
    RecordPair st = buildStaticInfo(ctx.ctrl(), ctx.where);
    return static_cast<uint32_t>(kv8Value(st.record.data(), kv8si::ctrlRef));
}

// The controller reference the command carries must be the current one.
bool refMatches(DcmdContext& ctx, uint32_t ref)
{
    uint32_t current = ctrlRefOf(ctx);
    if (ref == current) return true;
    invalidSeqNum(ctx, ref, 0xFFFF, kSeqController);
    return false;
}

// ---------------------------------------------------------------------------
// Key texts and their digests
// ---------------------------------------------------------------------------

// A key text taken from a KV8_KEY_STRING; wiped when it goes.
struct KeyText {
    Bytes bytes;
    KeyText() = default;
    KeyText(const KeyText&) = delete;
    KeyText& operator=(const KeyText&) = delete;
    ~KeyText()
    {
        if (!bytes.empty()) wipe(bytes.data(), bytes.size());
    }
    void take(const KV8_KEY_STRING& s)
    {
        size_t n = s.length < kKeyTextBytes ? s.length : kKeyTextBytes;
        bytes.assign(reinterpret_cast<const uint8_t*>(s.text), reinterpret_cast<const uint8_t*>(s.text) + n);
    }
};

bool sha256(const Bytes& salt, const Bytes& text, Bytes& out)
{
    out.assign(32, 0);
    const auto mdNew = VT8_LIBCRYPTO(EVP_MD_CTX_new);
    const auto mdFree = VT8_LIBCRYPTO(EVP_MD_CTX_free);
    const auto sha = VT8_LIBCRYPTO(EVP_sha256);
    const auto init = VT8_LIBCRYPTO(EVP_DigestInit_ex);
    const auto update = VT8_LIBCRYPTO(EVP_DigestUpdate);
    const auto final = VT8_LIBCRYPTO(EVP_DigestFinal_ex);
    if (!mdNew || !mdFree || !sha || !init || !update || !final) return false;
    EVP_MD_CTX* md = mdNew();
    unsigned int n = 0;
    bool ok = md && init(md, sha(), nullptr) == 1 && update(md, salt.data(), salt.size()) == 1 &&
              update(md, text.data(), text.size()) == 1 && final(md, out.data(), &n) == 1 && n == out.size();
    mdFree(md);
    return ok;
}

// {"salt": hex, "sha256": hex} of a key under a fresh salt.
bool digestOf(const Bytes& text, json& out)
{
    Bytes salt(kSaltBytes), digest;
    const auto randomBytes = VT8_LIBCRYPTO(RAND_bytes);
    if (!randomBytes || randomBytes(salt.data(), static_cast<int>(salt.size())) != 1) return false;
    if (!sha256(salt, text, digest)) return false;
    out = json{{"salt", toHex(salt.data(), salt.size())}, {"sha256", toHex(digest.data(), digest.size())}};
    return true;
}

// Whether a key matches a stored digest (none stored: no key matches).
bool keyMatches(const json& holder, const char* member, const Bytes& text, const std::string& where)
{
    auto it = holder.find(member);
    if (it == holder.end() || it->is_null()) return false;
    std::string w = where + "." + member;
    if (!it->is_object()) fatal(w + " must be an object with salt and sha256");
    Bytes salt = fromHex(getString(*it, "salt", "", w), w + ".salt");
    Bytes stored = fromHex(getString(*it, "sha256", "", w), w + ".sha256");
    Bytes digest;
    if (!sha256(salt, text, digest)) return false;
    const auto sameBytes = VT8_LIBCRYPTO(CRYPTO_memcmp);
    return sameBytes && stored.size() == digest.size() && sameBytes(stored.data(), digest.data(), digest.size()) == 0;
}

// ---------------------------------------------------------------------------
// The controller's key state
// ---------------------------------------------------------------------------

// The controller's security section (an empty one when absent).
const json& securityView(const json& ctrl, const std::string& where)
{
    static const json empty = json::object();
    auto it = ctrl.find("security");
    if (it == ctrl.end() || it->is_null()) return empty;
    if (!it->is_object()) fatal(where + ".security must be an object");
    return *it;
}

// The same, to change (made when absent).
json& securityOf(json& ctrl, const std::string& where)
{
    securityView(ctrl, where);
    if (!ctrl.contains("security") || ctrl["security"].is_null()) ctrl["security"] = json::object();
    return ctrl["security"];
}

const json& dynamicOf(const json& ctrl)
{
    static const json empty = json::object();
    auto it = ctrl.find("dynamicInfo");
    return (it != ctrl.end() && it->is_object()) ? *it : empty;
}

// The key management mode in force: the security section's, else what the
// dynamic information reports.
uint64_t modeOf(const json& ctrl, const std::string& where)
{
    uint64_t def = getU64(dynamicOf(ctrl), "securityType", kModeNone, where + ".dynamicInfo");
    uint64_t mode = getU64(securityView(ctrl, where), "keyMode", def, where + ".security");
    if (mode > kModeExternal) fatal(where + ".security.keyMode must be 0 to 3");
    return mode;
}

uint64_t escrowKeysOf(const json& ctrl, const std::string& where)
{
    uint64_t def = getU64(dynamicOf(ctrl), "escrowKeyCount", 0, where + ".dynamicInfo");
    return getU64(securityView(ctrl, where), "escrowKeys", def, where + ".security");
}

bool bootLockedOf(const json& ctrl, const std::string& where)
{
    bool def = getBool(dynamicOf(ctrl), "securityKeyFailedOnBoot", false, where + ".dynamicInfo");
    return getBool(securityView(ctrl, where), "bootLocked", def, where + ".security");
}

// Keeps the dynamic information telling what the key state is.
void syncDynamicInfo(json& ctrl, const std::string& where)
{
    uint64_t mode = modeOf(ctrl, where);
    uint64_t escrow = escrowKeysOf(ctrl, where);
    bool locked = bootLockedOf(ctrl, where);
    if (!ctrl.contains("dynamicInfo") || !ctrl["dynamicInfo"].is_object()) ctrl["dynamicInfo"] = json::object();
    json& d = ctrl["dynamicInfo"];
    d["securityType"] = mode;
    d["securityKeyAssigned"] = mode != kModeNone;
    d["escrowKeyCount"] = escrow;
    d["securityKeyFailedOnBoot"] = locked;
}

// Longest text of each key string the controller accepts (static info).
struct KeyLimits {
    uint64_t keyId = 0, lockKey = 0, secretKey = 0;
};

KeyLimits limitsOf(DcmdContext& ctx)
{
    RecordPair st = buildStaticInfo(ctx.ctrl(), ctx.where);
    KeyLimits l;
    l.keyId = kv8Value(st.record.data(), kv8si::maxKeyIdLength);
    l.lockKey = kv8Value(st.record.data(), kv8si::maxLockKeyLength);
    l.secretKey = kv8Value(st.record.data(), kv8si::maxSecretKeyLength);
    return l;
}

// A key string of a record: 1 to the controller's limit bytes.
bool lengthFits(const KV8_KEY_STRING& s, uint64_t limit)
{
    return s.length > 0 && s.length <= kKeyTextBytes && s.length <= limit;
}

// A lock-key record (create, and the new key of a rekey) as it arrived.
struct LockKeyRequest {
    uint64_t mode = 0;
    bool hasKeyId = false, hasLockKey = false, hasSecretKey = false;
    std::string keyId;
    KeyText lockKey, secretKey;
};

// A key record from buffer k, copied so that its bytes are read aligned and
// wiped when it goes. `ok` is false (and the command refused) when the
// buffer is short or does not hold one whole record of this kind.
template <class Record>
struct WipedRecord {
    Record r{};
    bool ok = false;

    WipedRecord(DcmdContext& ctx, size_t k)
    {
        DcmdBuffer* b = ctx.out(k);
        if (!b || b->length < sizeof(Record)) {
            ctx.rejectInvalidBuffer(k, 0, sizeof(Record));
            return;
        }
        std::memcpy(&r, b->data, sizeof r);
        if (vt8HeaderType(r.header.info) != VT8_HEADER_TYPE_SINGLE || r.header.availableSizeInBytes < sizeof r) {
            ctx.rejectInvalidBuffer(k, offsetof(Record, header), sizeof r.header);
            return;
        }
        ok = true;
    }
    ~WipedRecord() { wipe(&r, sizeof r); }
    WipedRecord(const WipedRecord&) = delete;
    WipedRecord& operator=(const WipedRecord&) = delete;
};

// Reads and checks the lock-key record in buffer k; refuses and returns
// false when it is not acceptable.
bool readLockKey(DcmdContext& ctx, size_t k, LockKeyRequest& req)
{
    WipedRecord<KV8_CTRL_LOCK_KEY> w(ctx, k);
    if (!w.ok) return false;
    const KV8_CTRL_LOCK_KEY& r = w.r;
    if (!refMatches(ctx, r.ctrlRef)) return false;
    if (r.keyManagementMode < kModeKey || r.keyManagementMode > kModeExternal) {
        ctx.rejectInvalidBuffer(k, offsetof(KV8_CTRL_LOCK_KEY, keyManagementMode), 1);
        return false;
    }
    KeyLimits limits = limitsOf(ctx);
    req.mode = r.keyManagementMode;
    req.hasKeyId = r.validValues & KV8_LOCK_KEY_VALID_KEY_ID;
    req.hasLockKey = r.validValues & KV8_LOCK_KEY_VALID_LOCK_KEY;
    req.hasSecretKey = r.validValues & KV8_LOCK_KEY_VALID_SECRET_KEY;
    struct Part {
        bool given;
        const KV8_KEY_STRING& s;
        uint64_t limit;
        uint32_t offset;
    };
    const Part parts[] = {{req.hasKeyId, r.keyId, limits.keyId, offsetof(KV8_CTRL_LOCK_KEY, keyId)},
                          {req.hasLockKey, r.lockKey, limits.lockKey, offsetof(KV8_CTRL_LOCK_KEY, lockKey)},
                          {req.hasSecretKey, r.secretKey, limits.secretKey, offsetof(KV8_CTRL_LOCK_KEY, secretKey)}};
    for (const Part& p : parts) {
        if (p.given && !lengthFits(p.s, p.limit)) {
            ctx.rejectInvalidBuffer(k, p.offset, sizeof p.s.length);
            return false;
        }
    }
    if (req.hasKeyId) req.keyId.assign(r.keyId.text, r.keyId.length);
    if (req.hasLockKey) req.lockKey.take(r.lockKey);
    if (req.hasSecretKey) req.secretKey.take(r.secretKey);
    return true;
}

// Applies a lock-key request to the security section: the key in force and
// the pass phrase become what the mode asks; a key or pass phrase the
// request does not carry is kept (rekey) when the mode still needs it.
// Returns the offset of the missing field, or 0 when it applied.
uint32_t applyLockKey(json& sec, const LockKeyRequest& req, bool& failed)
{
    failed = false;
    json lockKey = sec.contains("lockKey") ? sec["lockKey"] : json();
    json passphrase = sec.contains("passphrase") ? sec["passphrase"] : json();
    bool usesLocalKey = req.mode == kModeKey || req.mode == kModeKeyAndPassphrase;
    if (usesLocalKey) {
        if (req.hasLockKey) {
            if (!digestOf(req.lockKey.bytes, lockKey)) failed = true;
        } else if (lockKey.is_null()) {
            return offsetof(KV8_CTRL_LOCK_KEY, lockKey);
        }
    } else {
        lockKey = json();   // the external key manager holds the key
    }
    if (req.mode == kModeKeyAndPassphrase) {
        if (req.hasSecretKey) {
            if (!digestOf(req.secretKey.bytes, passphrase)) failed = true;
        } else if (passphrase.is_null()) {
            return offsetof(KV8_CTRL_LOCK_KEY, secretKey);
        }
    } else {
        passphrase = json();
    }
    if (failed) return 0;
    sec["keyMode"] = req.mode;
    if (lockKey.is_null()) sec.erase("lockKey");
    else sec["lockKey"] = lockKey;
    if (passphrase.is_null()) sec.erase("passphrase");
    else sec["passphrase"] = passphrase;
    if (req.hasKeyId) sec["keyId"] = req.keyId;
    sec["bootLocked"] = false;
    return 0;
}

// Outcome of a change made under the state lock.
struct Outcome {
    uint16_t status = kDcmdOk;
    uint32_t ext0 = 0, ext1 = 0;
    size_t badBuffer = 0;      // invalid parameter in this buffer (0: none)
    uint32_t badOffset = 0, badLength = 0;
};

void answer(DcmdContext& ctx, const Outcome& o)
{
    if (o.badBuffer) ctx.rejectInvalidBuffer(o.badBuffer, o.badOffset, o.badLength);
    else if (o.status != kDcmdOk) ctx.reject(o.status, o.ext0, o.ext1);
}

// ---------------------------------------------------------------------------
// Controller lock key
// ---------------------------------------------------------------------------

// 0x01090100: create the lock key (buffer 2, KV8_CTRL_LOCK_KEY).
void lockKeyCreate(DcmdContext& ctx)
{
    LockKeyRequest req;
    if (!readLockKey(ctx, 2, req)) return;
    // A new local key needs its text; a pass phrase mode needs the pass phrase.
    if ((req.mode == kModeKey || req.mode == kModeKeyAndPassphrase) && !req.hasLockKey) {
        ctx.rejectInvalidBuffer(2, offsetof(KV8_CTRL_LOCK_KEY, lockKey), sizeof(uint16_t));
        return;
    }
    if (req.mode == kModeKeyAndPassphrase && !req.hasSecretKey) {
        ctx.rejectInvalidBuffer(2, offsetof(KV8_CTRL_LOCK_KEY, secretKey), sizeof(uint16_t));
        return;
    }
    Outcome o;
    size_t index = ctx.index;
    std::string where = ctx.where;
    State::instance().update([&](json& root) {
        json& c = root["controllers"][index];
        if (modeOf(c, where) != kModeNone) {
            o.status = kDcmdLockKeyPresent;
            return false;
        }
        bool failed = false;
        applyLockKey(securityOf(c, where), req, failed);
        if (failed) {
            o.status = kDcmdFwError;
            return false;
        }
        syncDynamicInfo(c, where);
        return true;
    });
    answer(ctx, o);
}

// 0x01090400: rekey. Buffer 2 the new key (KV8_CTRL_LOCK_KEY), buffer 3 the
// key in force (KV8_CTRL_EXISTING_KEY, no header).
void lockKeyRekey(DcmdContext& ctx)
{
    LockKeyRequest req;
    if (!readLockKey(ctx, 2, req)) return;
    DcmdBuffer* eb = ctx.out(3);
    if (!eb || eb->length < sizeof(KV8_CTRL_EXISTING_KEY)) {
        ctx.rejectInvalidBuffer(3, 0, sizeof(KV8_CTRL_EXISTING_KEY));
        return;
    }
    uint8_t binding = eb->data[offsetof(KV8_CTRL_EXISTING_KEY, lockKeyBinding)];
    KeyText existing;
    {
        KV8_KEY_STRING s;
        std::memcpy(&s, eb->data + offsetof(KV8_CTRL_EXISTING_KEY, existingKey), sizeof s);
        if (s.length > kKeyTextBytes) {
            wipe(&s, sizeof s);
            ctx.rejectInvalidBuffer(3, offsetof(KV8_CTRL_EXISTING_KEY, existingKey), sizeof s.length);
            return;
        }
        existing.take(s);
        wipe(&s, sizeof s);
    }

    Outcome o;
    size_t index = ctx.index;
    std::string where = ctx.where;
    State::instance().update([&](json& root) {
        json& c = root["controllers"][index];
        uint64_t mode = modeOf(c, where);
        if (mode == kModeNone) {
            o.status = kDcmdLockKeyAbsent;
            return false;
        }
        if (binding != mode) {
            o.badBuffer = 3;
            o.badOffset = offsetof(KV8_CTRL_EXISTING_KEY, lockKeyBinding);
            o.badLength = 1;
            return false;
        }
        json& sec = securityOf(c, where);
        // A local key is changed only by who knows it; under external key
        // management the key manager holds it.
        if (mode != kModeExternal && !keyMatches(sec, "lockKey", existing.bytes, where + ".security")) {
            o.status = kDcmdInvalidLockKey;
            return false;
        }
        json before = sec;
        bool failed = false;
        uint32_t missing = applyLockKey(sec, req, failed);
        if (missing || failed) {
            sec = before;
            if (failed) {
                o.status = kDcmdFwError;
            } else {
                o.badBuffer = 2;
                o.badOffset = missing;
                o.badLength = sizeof(uint16_t);
            }
            return false;
        }
        syncDynamicInfo(c, where);
        return true;
    });
    answer(ctx, o);
}

// 0x01090500: the boot-time secret key (buffer 2, KV8_KEY_STRING), mailbox
// w[0] the controller reference. A controller waiting at boot for its key
// checks it (the pass phrase, or the security key when it has none) and
// unlocks; otherwise the text becomes the controller's pass phrase.
void secretKeySet(DcmdContext& ctx)
{
    if (!refMatches(ctx, ctx.mb32(0))) return;
    DcmdBuffer* b = ctx.out(2);
    if (!b || b->length < sizeof(KV8_KEY_STRING)) {
        ctx.rejectInvalidBuffer(2, 0, sizeof(KV8_KEY_STRING));
        return;
    }
    KeyText text;
    {
        KV8_KEY_STRING s;
        std::memcpy(&s, b->data, sizeof s);
        bool fits = lengthFits(s, limitsOf(ctx).secretKey);
        if (fits) text.take(s);
        wipe(&s, sizeof s);
        if (!fits) {
            ctx.rejectInvalidBuffer(2, offsetof(KV8_KEY_STRING, length), sizeof s.length);
            return;
        }
    }
    Outcome o;
    size_t index = ctx.index;
    std::string where = ctx.where;
    State::instance().update([&](json& root) {
        json& c = root["controllers"][index];
        uint64_t mode = modeOf(c, where);
        if (mode == kModeNone) {
            o.status = kDcmdLockKeyAbsent;
            return false;
        }
        json& sec = securityOf(c, where);
        if (bootLockedOf(c, where)) {
            const char* against = sec.contains("passphrase") ? "passphrase" : "lockKey";
            if (!keyMatches(sec, against, text.bytes, where + ".security")) {
                o.status = kDcmdInvalidSecretKey;
                return false;
            }
            sec["bootLocked"] = false;
        } else {
            json digest;
            if (!digestOf(text.bytes, digest)) {
                o.status = kDcmdFwError;
                return false;
            }
            sec["passphrase"] = digest;
            if (mode == kModeKey) sec["keyMode"] = kModeKeyAndPassphrase;
            else sec["keyMode"] = mode;
        }
        syncDynamicInfo(c, where);
        return true;
    });
    answer(ctx, o);
}

// 0x01090600: destroy the lock key; mailbox w[0] the controller reference.
void lockKeyDestroy(DcmdContext& ctx)
{
    if (!refMatches(ctx, ctx.mb32(0))) return;
    Outcome o;
    size_t index = ctx.index;
    std::string where = ctx.where;
    State::instance().update([&](json& root) {
        json& c = root["controllers"][index];
        if (modeOf(c, where) == kModeNone) {
            o.status = kDcmdLockKeyAbsent;
            return false;
        }
        json& sec = securityOf(c, where);
        sec["keyMode"] = kModeNone;
        sec.erase("lockKey");
        sec.erase("passphrase");
        sec.erase("keyId");
        sec["bootLocked"] = false;
        syncDynamicInfo(c, where);
        return true;
    });
    answer(ctx, o);
}

// 0x01090700: clear the escrow keys; mailbox w[0] the controller reference.
void escrowKeyClear(DcmdContext& ctx)
{
    if (!refMatches(ctx, ctx.mb32(0))) return;
    Outcome o;
    size_t index = ctx.index;
    std::string where = ctx.where;
    State::instance().update([&](json& root) {
        json& c = root["controllers"][index];
        if (escrowKeysOf(c, where) == 0) {
            o.status = kDcmdNoEscrowKey;
            return false;
        }
        securityOf(c, where)["escrowKeys"] = 0;
        syncDynamicInfo(c, where);
        return true;
    });
    answer(ctx, o);
}

void putKeyString(KV8_KEY_STRING& s, const std::string& text)
{
    std::memset(&s, 0, sizeof s);
    size_t n = text.size() < kKeyTextBytes ? text.size() : kKeyTextBytes;
    s.length = static_cast<uint16_t>(n);
    std::memcpy(s.text, text.data(), n);
}

// 0x01090301: the key id of the controller's lock key (buffer 2,
// KV8_KEY_STRING without header; length 0 when the key has no id).
void keyIdGet(DcmdContext& ctx)
{
    json& c = ctx.ctrl();
    if (modeOf(c, ctx.where) == kModeNone) {
        ctx.reject(kDcmdLockKeyAbsent);
        return;
    }
    KV8_KEY_STRING s;
    putKeyString(s, getString(securityView(c, ctx.where), "keyId", "", ctx.where + ".security"));
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&s);
    ctx.fill(2, Bytes(p, p + sizeof s));
}

// ---------------------------------------------------------------------------
// Drive keys
// ---------------------------------------------------------------------------

json* findDrive(json& ctrl, uint32_t id, const std::string& where)
{
    auto it = ctrl.find("drives");
    if (it == ctrl.end() || !it->is_array()) return nullptr;
    for (size_t i = 0; i < it->size(); ++i) {
        json& d = (*it)[i];
        if (getU64(d, "id", i, where + ".drives[" + std::to_string(i) + "]") == id) return &d;
    }
    return nullptr;
}

// 0x020D0100: a drive's key id (buffer 2, KV8_KEY_STRING) and the drives
// that share its key (buffer 3, array of drive references); mailbox s[0] the
// drive's persistent id.
void driveKeyIdGet(DcmdContext& ctx)
{
    json& c = ctx.ctrl();
    uint16_t id = ctx.mb16(0);
    json* drive = findDrive(c, id, ctx.where);
    if (!drive) {
        ctx.reject(kDcmdDeviceNotFound);
        return;
    }
    std::string keyId = getString(*drive, "keyId", "", ctx.where + ".drives");
    KV8_KEY_STRING s;
    putKeyString(s, keyId);
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&s);
    ctx.fill(2, Bytes(p, p + sizeof s));

    Bytes refs;
    size_t count = 0;
    if (!keyId.empty()) {
        const json& drives = c["drives"];
        for (size_t i = 0; i < drives.size(); ++i) {
            std::string w = ctx.where + ".drives[" + std::to_string(i) + "]";
            if (getString(drives[i], "keyId", "", w) != keyId) continue;
            uint8_t ref[4];
            put16(ref, getU64(drives[i], "id", i, w));
            put16(ref + 2, getU64(drives[i], "seqNum", 0, w));
            refs.insert(refs.end(), ref, ref + 4);
            ++count;
        }
    }
    ctx.fillArray(3, count, 4, refs);
}

// A drive lock key of buffer k (KV8_PD_LOCK_KEY).
struct DriveKey {
    std::string keyId;
    KeyText lockKey;
};

bool readDriveKey(DcmdContext& ctx, size_t k, DriveKey& key)
{
    WipedRecord<KV8_PD_LOCK_KEY> w(ctx, k);
    if (!w.ok) return false;
    const KV8_PD_LOCK_KEY& r = w.r;
    if (r.keyId.length > kKeyTextBytes) {
        ctx.rejectInvalidBuffer(k, offsetof(KV8_PD_LOCK_KEY, keyId), sizeof r.keyId.length);
        return false;
    }
    if (r.keyManagementMode != kModeKey) {
        ctx.rejectInvalidBuffer(k, offsetof(KV8_PD_LOCK_KEY, keyManagementMode), 1);
        return false;
    }
    if (r.lockKey.length == 0 || r.lockKey.length > kKeyTextBytes) {
        ctx.rejectInvalidBuffer(k, offsetof(KV8_PD_LOCK_KEY, lockKey), sizeof r.lockKey.length);
        return false;
    }
    key.keyId.assign(r.keyId.text, r.keyId.length);
    key.lockKey.take(r.lockKey);
    return true;
}

// 0x020D0400: unlock locked drives. Buffer 2 the drive references (array of
// 4-byte elements), buffer 3 the key, buffer 4 an optional second key,
// buffer 5 the bitmap of the drives unlocked (header-less, by persistent id).
void driveLockKeySet(DcmdContext& ctx)
{
    DcmdBuffer* list = ctx.out(2);
    if (!list || list->length < 8) {
        ctx.rejectInvalidBuffer(2, 0, 8);
        return;
    }
    if (vt8HeaderType(list->data[0]) != VT8_HEADER_TYPE_ARRAY) {
        ctx.rejectInvalidBuffer(2, 0, 1);
        return;
    }
    uint16_t count = get16(list->data + 2);
    if (get16(list->data + 6) != 4) {
        ctx.rejectInvalidBuffer(2, 6, 2);
        return;
    }
    if (8 + 4u * count > list->length) {
        ctx.rejectInvalidBuffer(2, 2, 2);
        return;
    }
    std::vector<uint32_t> refs;
    for (uint16_t i = 0; i < count; ++i) refs.push_back(get32(list->data + 8 + 4u * i));

    DriveKey keys[2];
    size_t keyCount = 1;
    if (!readDriveKey(ctx, 3, keys[0])) return;
    if (ctx.out(4)) {
        if (!readDriveKey(ctx, 4, keys[1])) return;
        keyCount = 2;
    }

    // Every reference names a drive of this controller by its current
    // sequence number.
    json& c = ctx.ctrl();
    for (uint16_t i = 0; i < count; ++i) {
        uint32_t id = refs[i] & 0xFFFF;
        json* d = findDrive(c, id, ctx.where);
        if (!d) {
            ctx.rejectInvalidBuffer(2, 8 + 4u * i, 4);
            return;
        }
        if (getU64(*d, "seqNum", 0, ctx.where + ".drives") != (refs[i] >> 16)) {
            invalidSeqNum(ctx, refs[i], id, kSeqDrive);
            return;
        }
    }

    RecordPair st = buildStaticInfo(c, ctx.where);
    uint64_t maxBits = kv8Value(st.record.data(), kv8si::maxPersistentId) + 1;

    std::vector<uint32_t> unlocked;
    bool refused = false;
    size_t index = ctx.index;
    std::string where = ctx.where;
    State::instance().update([&](json& root) {
        json& cc = root["controllers"][index];
        unlocked.clear();
        refused = false;
        json* foreignLocked = nullptr;
        auto f = cc.find("foreign");
        if (f != cc.end() && f->is_object() && f->contains("lockedDrives") && (*f)["lockedDrives"].is_array())
            foreignLocked = &(*f)["lockedDrives"];
        for (uint32_t ref : refs) {
            uint32_t id = ref & 0xFFFF;
            json* d = findDrive(cc, id, where);
            std::string w = where + ".drives";
            if (!d || !driveLocked(cc, *d, where)) continue;
            std::string driveKeyId = getString(*d, "keyId", "", w);
            bool opened = false;
            for (size_t k = 0; k < keyCount && !opened; ++k) {
                if (!keys[k].keyId.empty() && keys[k].keyId != driveKeyId) continue;
                opened = keyMatches(*d, "lockKey", keys[k].lockKey.bytes, w);
            }
            if (opened) {
                (*d)["locked"] = false;
                if (foreignLocked) {
                    json kept = json::array();
                    for (const json& x : *foreignLocked)
                        if (toU64(x, where + ".foreign.lockedDrives") != id) kept.push_back(x);
                    *foreignLocked = kept;
                }
                unlocked.push_back(id);
            } else {
                refused = true;
            }
        }
        return !unlocked.empty();
    });
    if (unlocked.empty() && refused) {
        ctx.reject(kDcmdInvalidLockKey);
        return;
    }

    // As many bits as the caller's bitmap holds, up to the largest
    // persistent id.
    DcmdBuffer* out = ctx.in(5);
    if (!out || out->length < 4) return;
    uint64_t room = (static_cast<uint64_t>(out->length) - 4) * 8;
    uint64_t bits = maxBits < room ? maxBits : room;
    if (bits > 0xFFFF) bits = 0xFFFF;
    ctx.fillBitmap(5, static_cast<uint32_t>(bits), unlocked);
}

// ---------------------------------------------------------------------------
// KEK and HMAC key slots
// ---------------------------------------------------------------------------

void kekSlotsOf(const json& ctrl, const std::string& where, uint64_t& total, uint64_t& used)
{
    const json& sec = securityView(ctrl, where);
    total = getU64(sec, "kekSlots", kDefaultKekSlots, where + ".security");
    used = getU64(sec, "kekSlotsUsed", kDefaultKekSlotsUsed, where + ".security");
    if (total > 0xFF || used > total) fatal(where + ".security: kekSlotsUsed must not exceed kekSlots (at most 255)");
}

// 0x01100100: the KEK/HMAC key slots (buffer 2, 16 bytes: byte 14 the
// total, byte 15 those in use). The first eight bytes carry a header so
// that the library keeps the record.
void kekInfoGet(DcmdContext& ctx)
{
    uint64_t total = 0, used = 0;
    kekSlotsOf(ctx.ctrl(), ctx.where, total, used);
    Bytes r(sizeof(KV8_KEK_HMAC_INFO), 0);
    putSingleHeader(r.data(), static_cast<uint32_t>(r.size()));
    r[offsetof(KV8_KEK_HMAC_INFO, totalSlots)] = static_cast<uint8_t>(total);
    r[offsetof(KV8_KEK_HMAC_INFO, usedSlots)] = static_cast<uint8_t>(used);
    ctx.fill(2, r);
}

// 0x01100200: new KEK and HMAC salt in a free slot; mailbox w[0] the
// controller reference.
void kekRekey(DcmdContext& ctx)
{
    if (!refMatches(ctx, ctx.mb32(0))) return;
    Outcome o;
    size_t index = ctx.index;
    std::string where = ctx.where;
    State::instance().update([&](json& root) {
        json& c = root["controllers"][index];
        uint64_t total = 0, used = 0;
        kekSlotsOf(c, where, total, used);
        if (used >= total) {
            o.status = kDcmdNoKekSlot;
            return false;
        }
        json& sec = securityOf(c, where);
        sec["kekSlots"] = total;
        sec["kekSlotsUsed"] = used + 1;
        return true;
    });
    answer(ctx, o);
}

}  // namespace

bool securityKeyInForce(const json& ctrl, const std::string& where) { return modeOf(ctrl, where) != kModeNone; }

void addSecurityDcmds(DcmdTable& table)
{
    table[KV8_DCMD_LOCK_KEY_CREATE] = lockKeyCreate;
    table[KV8_DCMD_KEY_ID_GET] = keyIdGet;
    table[KV8_DCMD_REKEY] = lockKeyRekey;
    table[KV8_DCMD_SECRET_KEY_SET] = secretKeySet;
    table[KV8_DCMD_LOCK_KEY_DESTROY] = lockKeyDestroy;
    table[KV8_DCMD_ESCROW_KEY_CLEAR] = escrowKeyClear;
    table[KV8_DCMD_PD_KEY_ID_GET] = driveKeyIdGet;
    table[KV8_DCMD_PD_LOCK_KEY_SET] = driveLockKeySet;
    table[KV8_DCMD_KEK_HMAC_INFO_GET] = kekInfoGet;
    table[KV8_DCMD_KEK_HMAC_REKEY] = kekRekey;
}

}  // namespace vt8emu
