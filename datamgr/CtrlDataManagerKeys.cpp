// Controller lock keys (create, rekey, destroy, unlock, key id, foreign
// unlock) and component-image download and activation.
#include "datamgr/CtrlDataManager.h"

#include <algorithm>
#include <initializer_list>
#include <cstring>
#include <vector>

#include "base/SecretText.h"
#include "output/DebugLog.h"
#include "output/ResultReporter.h"
#include "storagelib/abi/FirmwareImage.h"
#include "storagelib/abi/Kv8Structs.h"
#include "facade/VantorumFacade.h"
#include "facade/VantorumFacadeKV.h"

namespace {

// Sent without an image by isDownloadInProgress and isActivationRequired, which read their answers
// from byte 24 of the response.
constexpr uint8_t kActionStatus = 4;
// downloadComponentImage still hands out the image status with this code, though it returns the
// code as a failure.
constexpr uint32_t kFmcVersionMismatch = 0x10000028u;

// Whether every text fits the key field it goes into; a longer one is
// refused, never cut (a cut key would lock drives with another key).
bool fitKeyFields(std::initializer_list<const std::string*> texts)
{
    // A text of exactly KV8_KEY_TEXT_MAX bytes passes, and putKey then writes a terminator after
    // it. Callers check all their texts before they build a record, so a refusal (-1) sends
    // nothing.
    for (const std::string* t : texts)
        if (t->size() > KV8_KEY_TEXT_MAX)
            return false;
    return true;
}

// Lays a text into a key string (the caller made sure it fits); the
// length field tells what was laid in.
uint16_t putKey(KV8_KEY_STRING& field, const std::string& text)
{
    // Counts bytes without the terminator. The return value is 0 for an empty text, which
    // putLockKeys takes as nothing laid in.
    field.length = static_cast<uint16_t>(text.size());
    std::memcpy(field.text, text.data(), text.size());
    field.text[text.size()] = '\0';
    return field.length;
}

// Lays the texts that were given into a lock-key request, each marked
// valid when it went in.
void putLockKeys(KV8_CTRL_LOCK_KEY& request, const std::string& lockKey, const std::string& passphrase,
                 const std::string& keyId)
{
    // An empty text leaves both its field and its valid bit alone, so the request must start out
    // zeroed; bits are only ever added to validValues.
    if (!lockKey.empty() && putKey(request.lockKey, lockKey))
        request.validValues |= KV8_LOCK_KEY_VALID_LOCK_KEY;
    if (!passphrase.empty() && putKey(request.secretKey, passphrase))
        request.validValues |= KV8_LOCK_KEY_VALID_SECRET_KEY;
    if (!keyId.empty() && putKey(request.keyId, keyId))
        request.validValues |= KV8_LOCK_KEY_VALID_KEY_ID;
}

uint8_t keyManagementMode(bool ekm, bool lockKey, bool passphrase, bool rekey)
{
    // The order of the tests decides. External management gives 3 whatever keys are present. A
    // rekey gives 2 with a passphrase and 1 without, even when no new lock key is given. A create
    // gives 2 for key and passphrase, 1 for the key alone, and 0 for a passphrase alone, since
    // that has no key to go with.
    if (ekm)
        return 3;
    if (rekey)
        return passphrase ? 2 : 1;
    if (lockKey && passphrase)
        return 2;
    return lockKey ? 1 : 0;
}

// A key record that is wiped before its memory goes.
template <typename T>
struct WipedRecord {
    // Value-initialised, so fields that a caller doesn't fill in hold no leftovers from the heap.
    T* record = new T();
    ~WipedRecord()
    {
        // Must come before the delete, after which the memory may not be touched. Being in the
        // destructor, it also covers the early returns that follow the record's creation.
        secureWipe(record, sizeof(T));
        delete record;
    }
};

}  // namespace

uint32_t CtrlDataManager::getlockKeyBinding(uint8_t* binding)
{
    uint32_t status = getKvCtrlInfo(false);
    // On failure *binding keeps what the caller put there, which is why rekeyLock sets its own to
    // 0 first.
    if (status == 0)
        *binding = static_cast<uint8_t>(kv8Value(m_kvDynamicCtrlInfo_, kv8di::securityType));
    return status;
}

int CtrlDataManager::unlockController(const std::string& securityKey)
{
    debugLog(3, "CtrlDataManager unlockController Entering");
    // This call reads no controller info first; the length check is the only thing that can stop
    // it before the facade. An empty key passes and goes out with length 0.
    if (!fitKeyFields({&securityKey}))
        return -1;
    WipedRecord<KV8_KEY_STRING> key;
    putKey(*key.record, securityKey);
    KV8_DCMD_MBOX mbox;
    std::memset(&mbox, 0, sizeof(mbox));
    // The facade puts the current controller reference into the mailbox.
    return static_cast<int>(VantorumFacadeKV::getInstance()->setControllerSecretKey(m_ctrlId, key.record, mbox));
}

int CtrlDataManager::rekeyLock(const std::string& existingKey, const std::string& passphrase,
                               const std::string& newKey, const std::string& keyId, bool useEkm)
{
    debugLog(3, "CtrlDataManager rekeyLock Entering");
    uint32_t status = getKvCtrlInfo(false);
    if (status != 0)
        return static_cast<int>(status);
    if (!fitKeyFields({&existingKey, &passphrase, &newKey, &keyId}))
        return -1;
    uint8_t binding = 0;
    getlockKeyBinding(&binding);
    WipedRecord<KV8_CTRL_EXISTING_KEY> existing;
    WipedRecord<KV8_CTRL_LOCK_KEY> request;
    // The existing key travels with the binding now in force, read from the dynamic info, while
    // the request below describes the new state. The two can differ, for example when going from
    // binding 1 to external management (3).
    existing.record->lockKeyBinding = binding;
    if (!existingKey.empty())
        putKey(existing.record->existingKey, existingKey);
    request.record->ctrlRef = static_cast<uint32_t>(kv8Value(m_kvStaticCtrlInfo_, kv8si::ctrlRef));
    // putLockKeys takes the lock key before the passphrase, the reverse of this method's own
    // parameters; swapping them would put each text into the other's field.
    putLockKeys(*request.record, newKey, passphrase, keyId);
    request.record->keyManagementMode = keyManagementMode(useEkm, !newKey.empty(), !passphrase.empty(), true);
    return static_cast<int>(
        VantorumFacadeKV::getInstance()->rekeyController(m_ctrlId, existing.record, request.record));
}

int CtrlDataManager::createLockKey(const std::string& securityKey, const std::string& passphrase,
                                   const std::string& keyId, bool useEkm)
{
    debugLog(3, "CtrlDataManager createLockKey Entering");
    uint32_t status = getKvCtrlInfo(false);
    if (status != 0)
        return static_cast<int>(status);
    if (!fitKeyFields({&securityKey, &passphrase, &keyId}))
        return -1;
    WipedRecord<KV8_CTRL_LOCK_KEY> request;
    request.record->ctrlRef = static_cast<uint32_t>(kv8Value(m_kvStaticCtrlInfo_, kv8si::ctrlRef));
    putLockKeys(*request.record, securityKey, passphrase, keyId);
    // The mode comes from which texts were given, not from what they hold: a key alone gives 1, a
    // key with a passphrase gives 2.
    request.record->keyManagementMode =
        keyManagementMode(useEkm, !securityKey.empty(), !passphrase.empty(), false);
    return static_cast<int>(VantorumFacadeKV::getInstance()->createCtrlLockKey(m_ctrlId, request.record));
}

int CtrlDataManager::destroyLockKey()
{
    debugLog(3, "CtrlDataManager destroyLockKey Entering");
    uint32_t status = getKvCtrlInfo(false);
    if (status != 0)
        return static_cast<int>(status);
    KV8_DCMD_MBOX mbox;
    std::memset(&mbox, 0, sizeof(mbox));
    return static_cast<int>(VantorumFacadeKV::getInstance()->destroyCtrlLockKey(m_ctrlId, mbox));
}

uint32_t CtrlDataManager::clearEscrowKey()
{
    debugLog(3, "CtrlDataManager clearEscrowKey Entering");
    uint32_t status = getKvCtrlInfo(false);
    if (status != 0)
        return status;
    KV8_DCMD_MBOX mbox;
    std::memset(&mbox, 0, sizeof(mbox));
    // Here the controller reference is put into the mailbox by this method, whereas destroyLockKey
    // passes its mailbox on zeroed.
    mbox.w[0] = static_cast<uint32_t>(kv8Value(staticInfoBytes(), kv8si::ctrlRef));
    return VantorumFacadeKV::getInstance()->clearCtrlEscrowKey(m_ctrlId, mbox);
}

int CtrlDataManager::getKeyId(std::string& keyId)
{
    debugLog(3, "CtrlDataManager getKeyId Entering");
    void* reply = nullptr;
    uint32_t status = VantorumFacadeKV::getInstance()->getControllerKeyId(m_ctrlId, &reply);
    if (status == 0 && reply) {
        const KV8_KEY_STRING* k = static_cast<const KV8_KEY_STRING*>(reply);
        // With length 0, as after a failed call, keyId keeps what the caller had in it, so an
        // empty answer can't be told from the status alone.
        if (k->length != 0) {
            keyId.clear();
            ResultReporter::handleUT8CharArray(k->text, 510, keyId, ResultReporter::CHARS_ABOVE_BLANK);
        }
    }
    ::operator delete(reply);
    return static_cast<int>(status);
}

int CtrlDataManager::unlockForeignDrives(const std::string& passphrase, const std::string& keyId,
                                         ArrayList<unsigned int>* drives, fw::HeldAnswer* unlocked)
{
    debugLog(3, "CtrlDataManager unlockForeignDrives Entering");
    uint32_t status = getKvCtrlInfo(false);
    if (status != 0)
        return static_cast<int>(status);
    if (!fitKeyFields({&passphrase, &keyId}))
        return -1;
    uint16_t maxPid = 0;
    getMaxPersistentId(&maxPid);
    // One bit per persistent id rounded up to whole 32-bit words, plus one more word: maxPid 240
    // gives (271 / 32 + 1) * 4 = 36 bytes. If the limit could not be read, maxPid is still 0 and
    // the size is 4.
    const uint32_t statusBytes = ((maxPid + 31u) / 32u + 1u) * 4u;

    WipedRecord<KV8_PD_LOCK_KEY> key;
    putKey(key.record->keyId, keyId);
    // Fixed at the mode that stands for a lock key alone in keyManagementMode; the passphrase
    // given here goes into the lockKey field.
    key.record->keyManagementMode = 1;
    putKey(key.record->lockKey, passphrase);

    // No list counts as an empty one: the request then holds just the 8-byte header with a count
    // of 0.
    const uint16_t n = drives ? drives->getCount() : 0;
    // Two header words, then one 32-bit reference per drive from byte 8 on: three drives take 20
    // bytes. The count stands twice in the header, low byte first, so 300 drives give 0x2C, 0x01
    // in bytes 2 and 3 and again in 4 and 5.
    std::vector<uint8_t> refs((size_t(n) + 2) * 4, 0);
    refs[2] = refs[4] = static_cast<uint8_t>(n);
    refs[3] = refs[5] = static_cast<uint8_t>(n >> 8);
    refs[6] = 4;
    for (uint16_t i = 0; i < n; ++i) {
        const uint32_t ref = drives->get(i);
        std::memcpy(&refs[8 + size_t(i) * 4], &ref, sizeof(ref));
    }
    return static_cast<int>(VantorumFacadeKV::getInstance()->setDriveLockKey(m_ctrlId, refs.data(), key.record,
                                                                               nullptr, unlocked, statusBytes));
}

int CtrlDataManager::downloadComponentImage(uint8_t action, const uint8_t* image, uint32_t imageSize, uint8_t flag,
                                            uint64_t* imageStatus, std::vector<uint32_t>* taken,
                                            uint32_t* failedSignature, bool* fmcLeftOut)
{
    debugLog(3, "CtrlDataManager downloadComponentImage Entering");
    uint8_t rsp[VT8_CMD_RSP_SIZE] = {};
    uint32_t status =
        VantorumFacade::getInstance()->downloadComponentImage(m_ctrlId, action, image, imageSize, flag, rsp);
    // A skipped FMC update still answers with the image status; so does a
    // failure after the controller took part of the image (the image
    // buffer then counts the bytes it took).
    VT8_CMD_RSP_T result;
    std::memcpy(&result, rsp, sizeof result);
    // The second buffer only counts when the response lists at least two elements; its length is
    // then the number of image bytes taken.
    const bool partlyTaken = result.dataBufStatus.numberOfElements > 1 && result.dataBufStatus.dataBuffer[1].length != 0;
    // On other failures *imageStatus is left as it was, so the caller must not read it without
    // looking at the returned status.
    if (status == 0 || status == kFmcVersionMismatch || partlyTaken)
        std::memcpy(imageStatus, rsp + 24, sizeof(*imageStatus));
    if (status != 0 && partlyTaken) {
        const uint8_t* list = rsp + 24;
        // The count comes from the response and is capped, so that neither the loop nor the
        // signature read after it runs past the longest list allowed.
        const size_t count = std::min<size_t>(list[fwimage::kTakenCountAt], fwimage::kMaxTakenListed);
        // Entries are appended; what the caller's vector held before stays in it.
        for (size_t i = 0; taken && i < count; ++i)
            taken->push_back(fwimage::le32(list + fwimage::kTakenListAt + 4 * i));
        // The signature follows the last listed entry directly, so its place moves with the count:
        // with two entries it is at kTakenListAt + 8.
        if (failedSignature)
            *failedSignature = fwimage::le32(list + fwimage::kTakenListAt + 4 * count);
        if (fmcLeftOut)
            *fmcLeftOut = (list[fwimage::kTakenFlagsAt] & fwimage::kTakenFmcLeftOut) != 0;
    }
    return static_cast<int>(status);
}

int CtrlDataManager::activateComponentImage(uint8_t action, uint64_t* imageStatus)
{
    debugLog(3, "CtrlDataManager activateComponentImage Entering");
    uint8_t rsp[VT8_CMD_RSP_SIZE] = {};
    // Activation uses the same facade call as the download; only the action and the missing image
    // set it apart.
    uint32_t status = VantorumFacade::getInstance()->downloadComponentImage(m_ctrlId, action, nullptr, 0, 0, rsp);
    if (status == 0)
        std::memcpy(imageStatus, rsp + 24, sizeof(*imageStatus));
    return static_cast<int>(status);
}

int CtrlDataManager::isDownloadInProgress(uint8_t* inProgress)
{
    uint8_t rsp[VT8_CMD_RSP_SIZE] = {};
    // The flag is bit 7 of byte 24, so 0x80 gives 1. A failed query also gives 1: a caller that
    // looks only at the flag then sees a download as running.
    uint32_t status =
        VantorumFacade::getInstance()->downloadComponentImage(m_ctrlId, kActionStatus, nullptr, 0, 0, rsp);
    *inProgress = status == 0 ? static_cast<uint8_t>((rsp[24] >> 7) & 1) : 1;
    return static_cast<int>(status);
}

int CtrlDataManager::isActivationRequired(uint8_t* required)
{
    uint8_t rsp[VT8_CMD_RSP_SIZE] = {};
    // Bits 1 to 3 of byte 24 come out as a number from 0 to 7, not as a plain flag: 0x06 gives 3.
    // A failed query gives 1, so it reads as required.
    uint32_t status =
        VantorumFacade::getInstance()->downloadComponentImage(m_ctrlId, kActionStatus, nullptr, 0, 0, rsp);
    *required = status == 0 ? static_cast<uint8_t>((rsp[24] >> 1) & 0x07) : 1;
    return static_cast<int>(status);
}
