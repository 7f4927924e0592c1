// Drive operations: each loads the drive information, builds its mailbox
// with the drive reference and sends one firmware command through the
// facade, returning the facade's status unchanged. Also the allowed-operation
// and security tests, the key id with its process-wide cache, the hot-spare
// request and two text utilities.
#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

#include "model/Array.h"
#include "model/DriveRecords.h"
#include "model/FirmwareDriveData.h"
#include "model/PhysicalDevice.h"
#include "facade/VantorumFacade.h"
#include "output/ResultReporter.h"
#include "transport/ReadNames.h"

using namespace drv;

namespace {
// A local mailbox starts with indeterminate bytes, so it is cleared here. The callers fill in only
// the fields their command uses, and the rest must go out as zero.
KV8_DCMD_MBOX zeroMailbox()
{
    KV8_DCMD_MBOX mbox;
    std::memset(&mbox, 0, sizeof mbox);
    return mbox;
}
VantorumFacadeKV* facadeKV() { return VantorumFacadeKV::getInstance(); }

// The key-sharing lists the firmware returned this run, with the key id text
// made with each (same positions); they live as long as the process.
struct KeyIdCache {
    // Entry i of lists belongs to entry i of texts. The two are pushed together and cleared
    // together, and changing one alone would pair a drive with another list's key text.
    std::vector<fw::HeldAnswer> lists;
    std::vector<std::string> texts;
};
// A drive of a key-sharing list: its reference (the device id in its low half).
constexpr size_t kSharingEntryBytes = sizeof(uint32_t);
// The cache is built on the first call, and later calls get the same object, so every drive in the
// process shares it.
KeyIdCache& keyIdCache()
{
    static KeyIdCache cache;
    return cache;
}
}  // namespace

// The information is loaded first because the reference is read from it. A failed load returns its
// own code and nothing is sent. dynamicRef picks which of the two loaded blocks supplies w[0].
int FirmwareDriveData::driveOperation(uint32_t opcode, bool dynamicRef)
{
    int rc = getKvPdInfo(false, false, false);
    if (rc != 0)
        return rc;
    KV8_DCMD_MBOX mbox = zeroMailbox();
    mbox.w[0] = dynamicRef ? this->dynamicRef() : staticRef();
    return static_cast<int>(facadeKV()->issueDriveOperation(getLibCtrlId(), opcode, nullptr, mbox));
}

int FirmwareDriveData::startRebuild() { return driveOperation(KV8_DCMD_PD_REBUILD_START, false); }
int FirmwareDriveData::abortRebuild() { return driveOperation(KV8_DCMD_PD_REBUILD_ABORT, false); }
int FirmwareDriveData::startClear() { return driveOperation(KV8_DCMD_PD_CLEAR_START, false); }
int FirmwareDriveData::abortClear() { return driveOperation(KV8_DCMD_PD_CLEAR_ABORT, false); }
int FirmwareDriveData::markMissing() { return driveOperation(KV8_DCMD_PD_MARK_MISSING, false); }
int FirmwareDriveData::prepareForRemoval() { return driveOperation(KV8_DCMD_PD_PREPARE_REMOVAL, false); }
int FirmwareDriveData::undoPrepareForRemoval() { return driveOperation(KV8_DCMD_PD_UNDO_PREPARE_REMOVAL, false); }
int FirmwareDriveData::abortCopyBack() { return driveOperation(KV8_DCMD_PD_COPYBACK_ABORT, false); }
// The one operation in this group that is addressed by the reference from the dynamic information;
// the others use the static one.
int FirmwareDriveData::setJBODSecure() { return driveOperation(KV8_DCMD_PD_JBOD_SECURE, true); }
int FirmwareDriveData::startDriveRecovery() { return driveOperation(KV8_DCMD_PD_RECOVERY_START, false); }
int FirmwareDriveData::stopDriveRecovery() { return driveOperation(KV8_DCMD_PD_RECOVERY_STOP, false); }
int FirmwareDriveData::stopDriveReconfig() { return driveOperation(KV8_DCMD_PD_RECONFIG_STOP, false); }

int FirmwareDriveData::startLocate(uint16_t parameter)
{
    int rc = getKvPdInfo(false, false, false);
    if (rc != 0)
        return rc;
    KV8_DCMD_MBOX mbox = zeroMailbox();
    // Locate is addressed by the 16-bit device id, not the 32-bit reference. Both start at byte 8
    // of the static information and the id is the low half, so a reference of 0x0003000A gives
    // 0x000A here.
    mbox.s[0] = u16(staticInfo_, 8);
    mbox.s[1] = parameter;
    return static_cast<int>(facadeKV()->issueDriveOperation(getLibCtrlId(), KV8_DCMD_PD_LOCATE_START, nullptr, mbox));
}

int FirmwareDriveData::stopLocate()
{
    int rc = getKvPdInfo(false, false, false);
    if (rc != 0)
        return rc;
    KV8_DCMD_MBOX mbox = zeroMailbox();
    mbox.s[0] = u16(staticInfo_, 8);
    return static_cast<int>(facadeKV()->issueDriveOperation(getLibCtrlId(), KV8_DCMD_PD_LOCATE_STOP, nullptr, mbox));
}

int FirmwareDriveData::startCopyBack(PhysicalDevice* destination)
{
    // The destination is resolved before this drive is read. A null destination gives -1, and one
    // whose reference cannot be read returns that error; in both cases nothing is sent.
    uint32_t destinationRef = 0;
    int rc = destination ? destination->getPdRef(&destinationRef) : -1;
    if (rc != 0)
        return rc;
    rc = getKvPdInfo(false, false, false);
    if (rc != 0)
        return rc;
    KV8_DCMD_MBOX mbox = zeroMailbox();
    // The order matters: w[0] names the drive that receives the data and w[1] this drive, the
    // source.
    mbox.w[0] = destinationRef;
    mbox.w[1] = staticRef();
    return static_cast<int>(facadeKV()->issueDriveOperation(getLibCtrlId(), KV8_DCMD_PD_COPYBACK_START, nullptr, mbox));
}

int FirmwareDriveData::pdReprovision(const std::string* psid)
{
    // A PSID that does not fit the block is refused before anything is
    // built or sent; the PSID itself never reaches a log.
    if (psid && psid->size() > kMaxPsidLength)
        return -1;
    int rc = getKvPdInfo(false, false, false);
    if (rc != 0)
        return rc;
    KV8_KEY_STRING block;
    // With a null or empty PSID the block stays all zero and is still sent, with length 0.
    std::memset(&block, 0, sizeof block);
    if (psid && !psid->empty()) {
        // The length leaves out the terminator but the copy takes it along: a 32-character PSID
        // gives length 32 and copies 33 bytes. The text field therefore needs one byte more than
        // kMaxPsidLength.
        block.length = static_cast<uint16_t>(psid->size());
        std::memcpy(block.text, psid->c_str(), psid->size() + 1);
    }
    KV8_DCMD_MBOX mbox = zeroMailbox();
    mbox.w[0] = staticRef();
    int status = static_cast<int>(facadeKV()->issueDriveOperation(getLibCtrlId(), KV8_DCMD_PD_REPROVISION, &block, mbox));
    std::memset(&block, 0, sizeof block);
    return status;
}

int FirmwareDriveData::setUGoodSecure(uint8_t optCrypto)
{
    int rc = getKvPdInfo(false, false, false);
    if (rc != 0)
        return rc;
    KV8_DCMD_MBOX mbox = zeroMailbox();
    mbox.w[0] = dynamicRef();
    mbox.b[4] = optCrypto;
    return static_cast<int>(facadeKV()->issueDriveOperation(getLibCtrlId(), KV8_DCMD_PD_UGOOD_SECURE, nullptr, mbox));
}

// The opcode says suspend or resume, and which selects the work it applies to: the wrappers below
// pass 0 for the current operation, 1 for a rebuild and 2 for a copyback. Each suspend and its
// resume must pass the same value.
int FirmwareDriveData::suspendResume(uint32_t opcode, uint8_t which)
{
    int rc = getKvPdInfo(false, false, false);
    if (rc != 0)
        return rc;
    KV8_DCMD_MBOX mbox = zeroMailbox();
    mbox.w[0] = staticRef();
    mbox.b[4] = which;
    return static_cast<int>(facadeKV()->suspendResumePdOps(getLibCtrlId(), opcode, mbox));
}

int FirmwareDriveData::suspendRebuild() { return suspendResume(KV8_DCMD_PD_OPS_SUSPEND, 1); }
int FirmwareDriveData::resumeRebuild() { return suspendResume(KV8_DCMD_PD_OPS_RESUME, 1); }
int FirmwareDriveData::suspendCopyback() { return suspendResume(KV8_DCMD_PD_OPS_SUSPEND, 2); }
int FirmwareDriveData::resumeCopyback() { return suspendResume(KV8_DCMD_PD_OPS_RESUME, 2); }
int FirmwareDriveData::suspendCurrent() { return suspendResume(KV8_DCMD_PD_OPS_SUSPEND, 0); }
int FirmwareDriveData::resumeCurrent() { return suspendResume(KV8_DCMD_PD_OPS_RESUME, 0); }

int FirmwareDriveData::setDriveState(uint8_t newState, uint8_t newLuStatus, bool force)
{
    int rc = getKvPdInfo(false, false, false);
    if (rc != 0)
        return rc;
    KV8_DCMD_MBOX mbox = zeroMailbox();
    mbox.w[0] = dynamicRef();
    mbox.s[2] = newState;
    mbox.s[3] = newLuStatus;
    mbox.b[8] = force ? 1 : 0;
    uint32_t status = facadeKV()->setDriveState(getLibCtrlId(), mbox);
    // The loaded information is corrected only once the firmware has accepted the change, so later
    // readers of this object see the new state without another read. After a failure the old state
    // stays.
    if (status == 0)
        put16(kvPdDynamicInfoPtr_, 24, newState);
    return static_cast<int>(status);
}

int FirmwareDriveData::replaceMissingDrive(uint32_t arrayRef, uint8_t row)
{
    // The id itself is not used afterwards; only the result of the call matters. The mailbox names
    // the drive by its static reference.
    uint16_t pid = kNoId16;
    int rc = getDeviceId(&pid);
    if (rc != 0)
        return rc;
    KV8_DCMD_MBOX mbox = zeroMailbox();
    mbox.w[0] = staticRef();
    mbox.w[1] = arrayRef;
    mbox.b[8] = row;
    return static_cast<int>(facadeKV()->issueReplaceMissingDrive(getLibCtrlId(), mbox));
}

int FirmwareDriveData::startDriveReconfig(uint8_t* block)
{
    int rc = getKvPdInfo(false, false, false);
    if (rc != 0)
        return rc;
    if (!block)
        return -1;
    // The block goes as a single structure of 32 bytes (the library refuses
    // an untyped header); the caller's fields are sent as they are.
    uint8_t params[KV8_PD_RECONFIG_RECORD_SIZE];
    // The caller must supply at least KV8_PD_RECONFIG_RECORD_SIZE readable bytes. The header is
    // changed in the copy, so the caller's block stays as it was.
    std::memcpy(params, block, sizeof params);
    // Only the low three bits are replaced, with 1, and the upper five are kept: 0xFA becomes
    // 0xF9. The record's size then goes in at byte 4, whatever the caller had there.
    params[0] = static_cast<uint8_t>((params[0] & ~0x07) | 1);
    put32(params, 4, KV8_PD_RECONFIG_RECORD_SIZE);
    KV8_DCMD_MBOX mbox = zeroMailbox();
    mbox.w[0] = staticRef();
    mbox.b[4] = 1;
    return static_cast<int>(VantorumFacade::getInstance()->issueDriveReconfigure(getLibCtrlId(), params, mbox));
}

int FirmwareDriveData::startSecureErase(KV8_PD_ERASE_PARAMS** request)
{
    int rc = getKvPdInfo(false, false, false);
    if (rc != 0)
        return rc;
    // This test comes after the load, so a drive that cannot be read reports that error even when
    // the request is null.
    if (!request || !*request)
        return -1;
    uint8_t* record = reinterpret_cast<uint8_t*>(*request);
    // The reference is written into the caller's own record, at bytes 8 to 11, so the record must
    // be writable and its earlier content there is lost. No mailbox is built for this command.
    put32(record, 8, dynamicRef());
    return static_cast<int>(facadeKV()->startDriveSecureErase(getLibCtrlId(), record));
}

int FirmwareDriveData::stopSecureErase()
{
    int rc = getKvPdInfo(false, false, false);
    if (rc != 0)
        return rc;
    KV8_DCMD_MBOX mbox = zeroMailbox();
    mbox.w[0] = dynamicRef();
    return static_cast<int>(facadeKV()->abortDriveSecureErase(getLibCtrlId(), mbox));
}

int FirmwareDriveData::getDriveSecureEraseInfo(fw::HeldAnswer* info)
{
    int rc = getKvPdInfo(false, false, false);
    if (rc != 0)
        return rc;
    // The query takes the 16-bit device id from the dynamic information, not the full reference.
    return static_cast<int>(facadeKV()->getDriveSecureEraseInfo(getLibCtrlId(), u16(kvPdDynamicInfoPtr_, 8), info));
}

int FirmwareDriveData::makeSpare(ArrayList<Array*>* dedicatedArrays, bool enclAffinity)
{
    int rc = getKvPdInfo(false, false, false);
    if (rc != 0)
        return rc;
    const uint32_t ref = dynamicRef();
    uint8_t spare[16] = {};
    put32(spare, 8, ref);
    // Bit 0 marks a dedicated spare and bit 1 enclosure affinity, so both together give 3. The
    // pointer decides the first: an empty list still asks for a dedicated spare, with no arrays,
    // while a null one leaves the bit clear.
    spare[12] = static_cast<uint8_t>((dedicatedArrays ? 0x01 : 0) | (enclAffinity ? 0x02 : 0));
    const uint16_t n = dedicatedArrays ? dedicatedArrays->getCount() : 0;
    // The map is an 8-byte header followed by 8 bytes for each array: three arrays make 32 bytes,
    // with entries at 8, 16 and 24. Without arrays only the header is sent.
    std::vector<uint8_t> map(8 + 8 * static_cast<size_t>(n), 0);
    put16(map.data(), 2, n);
    put16(map.data(), 4, n);
    put16(map.data(), 6, 8);
    for (uint16_t i = 0; i < n; ++i) {
        Array* array = dedicatedArrays->get(i);
        // A null array in the list still takes its entry, with this drive's reference and zeros
        // for the array reference and sequence number, so the entries match the count in the
        // header.
        uint16_t arrayRef = 0, seqNum = 0;
        if (array) {
            // An array whose presence cannot be told fails the request
            // before it is sent.
            bool missing = false;
            rc = array->isArrMissing(&missing);
            if (rc != 0)
                return rc;
            array->getArrayRef(&arrayRef);
            array->getSeqNum(&seqNum);
        }
        uint8_t* e = map.data() + 8 + 8 * i;
        put32(e, 0, ref);
        put16(e, 4, arrayRef);
        put16(e, 6, seqNum);
    }
    return static_cast<int>(facadeKV()->createHotSpare(getLibCtrlId(), spare, map.data()));
}

int FirmwareDriveData::removeHotSpare()
{
    int rc = getKvPdInfo(false, false, false);
    if (rc != 0)
        return rc;
    return static_cast<int>(facadeKV()->removeHotSpare(getLibCtrlId(), dynamicRef()));
}

// ---- tests and references ------------------------------------------------------------

int FirmwareDriveData::getKvPdAllowedOps()
{
    int rc = getKvPdInfo(false, false, false);
    if (rc != 0)
        return rc;
    return readAllowedOps(u16(staticInfo_, 8));
}

// Takes the device id as an argument so that isForeignImportAllowed can ask even when the drive's
// information could not be loaded.
int FirmwareDriveData::readAllowedOps(uint16_t deviceId)
{
    delete[] kvPdAllowedOps_;
    // Each query starts from a new zeroed block, so permissions from an earlier answer cannot be
    // mistaken for this one's.
    kvPdAllowedOps_ = new uint8_t[kAllowedOpsSize]();
    KV8_DCMD_MBOX mbox = zeroMailbox();
    mbox.s[0] = deviceId;
    // This has to be a named object: it lasts until the function returns and so covers the command
    // below, where a temporary would be gone before the send.
    const UnlistedDeviceReads unlisted(!namedAsDrive());
    return static_cast<int>(facadeKV()->getPDAllowedOps(getLibCtrlId(), &kvPdAllowedOps_, mbox));
}

// The answer is written only when the query succeeds; after an error the caller's variable keeps
// its old value. The two tests that follow do the same.
int FirmwareDriveData::isReprovisionAllowed(bool* allowed)
{
    int rc = getKvPdAllowedOps();
    if (rc == 0)
        *allowed = bit(kvPdAllowedOps_, 15, 5);
    return rc;
}

// The second attempt is made only while no information is cached, the drive is not flagged by
// readNotHere_ and the list gave it a real id. With information cached, the first attempt already
// asked by the drive's own id.
int FirmwareDriveData::isForeignImportAllowed(bool* allowed)
{
    int rc = getKvPdAllowedOps();
    // A drive whose information cannot be read is still the drive the list
    // names: its allowed operations are asked by the id the list gave it,
    // so that it is classified (its row shows what was not read).
    if (rc != 0 && !infoCached() && !readNotHere_ && pdId_ && pdId_->getPersistentId() != kNoId16)
        rc = readAllowedOps(pdId_->getPersistentId());
    if (rc == 0)
        *allowed = bit(kvPdAllowedOps_, 15, 2);
    return rc;
}

int FirmwareDriveData::isPdFwDownloadNotAllowed(bool* notAllowed)
{
    int rc = getKvPdAllowedOps();
    if (rc == 0)
        *notAllowed = bit(kvPdAllowedOps_, 15, 3);
    return rc;
}

int FirmwareDriveData::isDriveRecoverRequired(bool* required)
{
    int rc = getKvPdInfo(false, false, false);
    if (rc != 0)
        return rc;
    // If the drive did not report this bit, the caller's variable is left alone and the call still
    // returns 0, so callers should set a default first. getDriveFormatCorruptStatus works the same
    // way.
    if (bitFilled(dynamicTwin_, 34, 0))
        *required = bit(kvPdDynamicInfoPtr_, 34, 0);
    return 0;
}

int FirmwareDriveData::getDriveFormatCorruptStatus(bool* corrupt)
{
    int rc = getKvPdInfo(false, false, false);
    if (rc != 0)
        return rc;
    if (bitFilled(dynamicTwin_, 17, 3))
        *corrupt = bit(kvPdDynamicInfoPtr_, 17, 3);
    return 0;
}

// Unlike the two tests above, this one and isSecuredByEKM write false when the bit was not
// reported, so a return of 0 means the output was set.
int FirmwareDriveData::isEKMDrive(bool* ekm)
{
    int rc = getKvPdInfo(false, false, false);
    if (rc != 0)
        return rc;
    *ekm = bitFilled(dynamicTwin_, 28, 1) && bit(kvPdDynamicInfoPtr_, 28, 1);
    return 0;
}

int FirmwareDriveData::isSecuredByEKM(bool* secured)
{
    int rc = getKvPdInfo(false, false, false);
    if (rc != 0)
        return rc;
    *secured = bitFilled(dynamicTwin_, 28, 2) && bit(kvPdDynamicInfoPtr_, 28, 2);
    return 0;
}

int FirmwareDriveData::isDrivePartofVD(bool* inVd)
{
    int rc = getKvPdInfo(false, false, false);
    if (rc != 0)
        return rc;
    *inVd = bit(kvPdDdfType_, 12, 1);
    return 0;
}

// These two have no way to return an error: a drive that cannot be read also gives false, so false
// alone does not prove that the drive is not a spare.
bool FirmwareDriveData::isGlobalSpare() { return getKvPdInfo(false, false, false) == 0 && bit(kvPdDdfType_, 12, 2); }
bool FirmwareDriveData::isDedicatedSpare() { return getKvPdInfo(false, false, false) == 0 && bit(kvPdDdfType_, 12, 3); }

int FirmwareDriveData::getPDSecuredState(uint16_t* state)
{
    int rc = getKvPdInfo(true, false, false);
    if (rc != 0)
        return rc;
    // The drive counts as secured until a logical unit reports its bit as clear. Units that did
    // not report the bit are passed over: set, unreported, clear gives 0, but set, unreported
    // gives 1. With no logical unit information the result is also 1.
    uint16_t secured = 1;
    for (size_t i = 0, n = auInfo_ ? luCount() : 0; i < n; ++i) {
        if (bitFilled(auTwinAt(i), 50, 1) && !bit(auInfoAt(i), 50, 1)) {
            secured = 0;
            break;
        }
    }
    *state = secured;
    return 0;
}

int FirmwareDriveData::isDrvfwManaged(bool* managed)
{
    int rc = getKvPdInfo(true, false, false);
    if (rc != 0)
        return rc;
    // Success without an answer: with no logical unit information the output is not written, so
    // callers should start it at a known value, as getKeyId does with false.
    if (!auInfo_)
        return 0;
    // One logical unit that reports the bit as set is enough, and the loop stops there. Unreported
    // bits count as clear.
    bool any = false;
    for (size_t i = 0, n = luCount(); i < n && !any; ++i)
        any = bitFilled(auTwinAt(i), 50, 0) && bit(auInfoAt(i), 50, 0);
    *managed = any;
    return 0;
}

// The code is written before the failure test, so a caller that gets kDeviceReadFailedStatus also
// finds 255 in the output.
int FirmwareDriveData::getRecordingTechnology(uint8_t* code)
{
    int rc = getKvPdInfo(false, false, false);
    if (rc != 0)
        return rc;
    *code = filled(staticTwin_, 17, 1) ? staticInfo_[17] : 255;
    // Not reported is 255; a read of the drive that failed is not known.
    if (!filled(staticTwin_, 17, 1) && staticReadFailed(KV8_PD_READ_FAILED_DEVICE_TYPE))
        return kDeviceReadFailedStatus;
    return 0;
}

int FirmwareDriveData::getDeviceRef(uint32_t* ref)
{
    int rc = getKvPdInfo(false, false, false);
    if (rc != 0)
        return rc;
    // The reference is handed out only if all four of its bytes were reported. getPdRef below
    // makes no such check and returns whatever the loaded block holds.
    if (!filled(staticTwin_, 8, 4))
        return -1;
    *ref = staticRef();
    return 0;
}

int FirmwareDriveData::getPdRef(uint32_t* ref)
{
    int rc = getKvPdInfo(false, false, false);
    if (rc != 0)
        return rc;
    *ref = staticRef();
    return 0;
}

// The pointer can be null, as the test in isForeignImportAllowed shows, so check it before use.
FirmwareDriveId* FirmwareDriveData::getPdId() { return pdId_; }

void FirmwareDriveData::forgetKeyIds()
{
    keyIdCache().lists.clear();
    keyIdCache().texts.clear();
}

// Looks first for a kept list that names this drive and answers from it without a command.
// Otherwise it asks the firmware, decides whether the key text may be shown, and keeps the list
// and the text for the other drives that share the key.
int FirmwareDriveData::getKeyId(std::string& keyId, fw::Answer* list)
{
    uint16_t pid = kNoId16;
    int rc = getDeviceId(&pid);
    if (rc != 0)
        return rc;
    KeyIdCache& cache = keyIdCache();
    const uint16_t staticPid = u16(staticInfo_, 8);
    bool matched = false;
    // The break leaves only the inner loop, so the remaining lists are still searched, and if two
    // name the drive the later one is returned. A list kept without entries matches nothing.
    for (size_t i = 0; i < cache.lists.size(); ++i) {
        const ReplyArrayView members(cache.lists[i], kSharingEntryBytes);
        for (size_t k = 0; k < members.count(); ++k) {
            // Reads the low half of the entry, the device id: an entry of 0x0001000C matches a
            // drive whose id is 0x000C.
            if (u16(members.at(k), 0) == staticPid) {
                *list = cache.lists[i];
                keyId = cache.texts[i];
                matched = true;
                break;
            }
        }
    }
    if (matched)
        return 0;

    KV8_DCMD_MBOX mbox = zeroMailbox();
    mbox.s[0] = staticPid;
    // The reply belongs to this function once the call returns and is released on both ways out
    // below. A new return added after the call must release it too.
    void* reply = nullptr;
    fw::HeldAnswer shared;
    uint32_t status = facadeKV()->getDriveKeyID(getLibCtrlId(), &reply, &shared, mbox);
    // This dash is what the caller sees when the command fails, when there is no key or when its
    // length is 0. None of these cases is kept in the cache.
    keyId = "-";
    const KV8_KEY_STRING* key = static_cast<const KV8_KEY_STRING*>(reply);
    if (status == 0 && key && key->length != 0) {
        bool ekm = false, managed = false, securedByEkm = false;
        int unread = isEKMDrive(&ekm);
        // All three tests run even after one has failed, because each call sits in the initialiser
        // of its if. Only the first error is kept: results of 0, 5 and 7 return 5.
        if (const int rc2 = isDrvfwManaged(&managed); unread == 0)
            unread = rc2;
        if (const int rc3 = isSecuredByEKM(&securedByEkm); unread == 0)
            unread = rc3;
        if (unread != 0) {
            // Whether the firmware manages the key is not known: neither is
            // the key id shown (nothing is kept, a later ask reads again).
            keyId = "Unknown";
            ::operator delete(reply);
            return unread;
        }
        // The key text is shown only for a key the firmware manages with no external key
        // management reported. In other cases the dash stays, and it is the dash that is cached.
        if (managed && !ekm && !securedByEkm) {
            std::string text;
            ResultReporter::handleUT8CharArray(key->text, static_cast<int>(sizeof key->text), text,
                                          ResultReporter::CHARS_PRINTABLE);
            keyId = text;
        }
        // Kept for the run.
        const bool named = ReplyArrayView(shared, kSharingEntryBytes).available() != 0;
        // named was worked out beforehand because the move below empties shared. The text is
        // stored even for a list without entries, which keeps the positions equal; in that case
        // the caller's list is not touched.
        cache.texts.push_back(keyId);
        cache.lists.push_back(std::move(shared));
        if (named)
            *list = cache.lists.back();
    }
    ::operator delete(reply);
    return static_cast<int>(status);
}

// ---- text utilities ------------------------------------------------------------------

std::string FirmwareDriveData::getWwnText()
{
    // Stays empty when the page is not held whole or has no usable name; otherwise it becomes
    // upper-case hex digits without prefix or separators.
    std::string text;
    // Only the page bytes the element holds, within the page's own length.
    const fw::DeviceAnswerView held = vpd83Answer();
    const fw::DeviceAnswerView page(held.part(0), 4, fw::DeviceLength::Page, held.held());
    if (!page.fits())
        return text;
    // The name of the logical unit itself (association 0): its NAA
    // designator, else its EUI-64 one, whatever protocol a descriptor names.
    // Target port and relative port designators name the port, not the unit.
    constexpr uint8_t kEui64 = 2, kNaa = 3;
    // Zero can stand for none because designators start after the 4-byte page header, so a real
    // name never begins at offset 0.
    size_t eui64 = 0, naa = 0;   // where each name starts (0: none)
    size_t euiLength = 0, naaLength = 0;
    // Each designator has a 4-byte header with its length in byte 3. One at offset 4 with 8 bytes
    // of name puts the next at 16. A length of 0 still moves on by 4, so the loop ends.
    for (size_t at = 4; page.holds(at, 4); at += size_t(page.u8(at + 3)) + 4) {
        const size_t length = page.u8(at + 3);
        // A designator that runs past the page ends the search, but names found before it are
        // still used.
        if (!page.holds(at + 4, length))
            break;
        // The association is in bits 4 and 5 and the type in the low four. 0x03 is an NAA name of
        // the unit itself, while 0x93 has association 1, a port, and is skipped.
        const uint8_t association = (page.u8(at + 1) >> 4) & 3, type = page.u8(at + 1) & 0x0F;
        if (association != 0 || length == 0)
            continue;
        // The first designator of each type wins; later ones of the same type are ignored.
        if (type == kNaa && !naa) {
            naa = at + 4;
            naaLength = length;
        } else if (type == kEui64 && !eui64) {
            eui64 = at + 4;
            euiLength = length;
        }
    }
    const size_t name = naa ? naa : eui64;
    const size_t length = naa ? naaLength : euiLength;
    // Room for two digits and the terminator. The %02X format keeps leading zeros, so a byte of 5
    // gives 05 and the text has two characters for each byte.
    char two[3];
    for (size_t i = 0; name && i < length; ++i) {
        std::snprintf(two, sizeof two, "%02X", page.u8(name + i));
        text += two;
    }
    return text;
}

// Does not reject input: null or empty text gives 0, and a character that is not a hex digit
// counts as its low four bits, so G (0x47) adds 7. No prefix is skipped: 1F gives 31, but 0x1F
// gives 0x081F, as the x counts as 8.
uint32_t FirmwareDriveData::hexTextToValue(const char* text)
{
    uint32_t value = 0;
    for (const char* c = text; c && *c; ++c) {
        uint32_t digit;
        if (*c >= '0' && *c <= '9')
            digit = static_cast<uint32_t>(*c - '0');
        else if (*c >= 'a' && *c <= 'f')
            digit = static_cast<uint32_t>(*c - 'a' + 10);
        else if (*c >= 'A' && *c <= 'F')
            digit = static_cast<uint32_t>(*c - 'A' + 10);
        else
            digit = static_cast<uint32_t>(*c) & 0x0F;
        // The unsigned value wraps, so of more than eight digits only the last eight remain.
        value = value * 16 + digit;
    }
    return value;
}
