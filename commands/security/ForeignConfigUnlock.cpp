// Before every foreign-configuration verb: the key options and token file
// checked, support and the foreign drives found, and locked foreign drives
// unlocked with the key they were locked with.
#include <cstdio>
#include <string>

#include "base/SecretText.h"
#include "commands/security/ForeignConfigCp.h"
#include "commands/security/KeyLimits.h"
#include "commands/security/TokenFile.h"
#include "datamgr/ConfigDataManager.h"
#include "datamgr/CtrlDataManager.h"
#include "model/ReplyArray.h"
#include "model/PhysicalDevice.h"
#include "output/DebugLog.h"
#include "output/ResultCatalogue.h"
#include "storagelib/abi/Kv8Structs.h"
#include "storagelib/abi/Vt8LibTypes.h"

namespace {

using keylimits::fieldLimit;
using keylimits::withLimit;

// Texts with %d get their number from withLimit. Those with a bracketed name hold a placeholder
// for catalogueSubstitute, which refuseDrive applies by itself to the message it is handed.
const char kMsgKeyIdLength[] = "Maximum keyid length is %d.";
const char kMsgKeyIdChars[] = "Invalid characters present in the key id.";
const char kMsgNoFileName[] = "File name is missing.";
const char kMsgNoForeignSupport[] = "[STR_CTRL_OBJ] does not support Foreign Configuration.";
const char kMsgManyKeyIds[] =
    "Multiple different keyid present. Cannot unlock the [STR_PD_OBJ] without 'keyid' option. ";
const char kMsgKeyLength[] = "Maximum key length is %d.";
const char kMsgKeyChars[] = "Invalid characters present in the security key.";
const char kMsgInvalidInput[] = "Invalid input";
const char kMsgNoLockedDrives[] = "No locked drives present";
const char kMsgNoSecurity[] = "Security is not enabled on [STR_CTRL_OBJ]";
const char kMsgNoMatchingKeyId[] = "Could not find [STR_PD_OBJ] with matching keyid";
const char kMsgUnlockFailed[] = "Could not set [STR_PD_OBJ] lock key";
const char kMsgSourceNotFound[] = "Source file not found";
const char kMsgBadFileOptions[] = "Invalid options present in the file";

// Key id texts recorded per locked drive hold at most this many characters.
constexpr size_t kRecordedKeyIdMax = 511;
// A drive of a key-sharing list: its reference, the device id in its low half.
constexpr size_t kSharingEntryBytes = sizeof(uint32_t);

// The security key and key id of the foreign commands: kept for the whole
// run of the program, wiped when replaced and at exit.
SecretText& storedSecurityKey()
{
    // One object per program, built on first use. The token file reader writes into it by address
    // and unlock reads it later, so both must go through this accessor.
    static SecretText text;
    return text;
}

SecretText& storedKeyId()
{
    static SecretText text;
    return text;
}

// A text's characters all in the class (it is no longer than its limit).
bool inClass(const std::string& text, uint8_t charClass)
{
    return ResultReporter::isValidCharArrayRange(text.data(), static_cast<int>(text.size()), charClass);
}

}  // namespace

// A refusal does not travel through a return value: verifySettings and unlock still return 0 after
// one. partialErr carries it, and the later checks in verifySettings are skipped once it is set.
void ForeignConfigCp::refuse(int status, const std::string& errorType, const std::string& message)
{
    resultRow("Unlock drive status", "Unlock Drive", status, message, errorType);
    partialErr = true;
}

// The place is appended to the substituted message, giving for instance "... Enclosure Persistent
// Id:252, Slot Number:3". A null drive, or one without an id, still gets its row, only with no
// place named.
void ForeignConfigCp::refuseDrive(PhysicalDevice* pd, int status, const std::string& errorType, const std::string& message)
{
    std::string text = catalogueSubstitute(message);
    // Adds the blank between message and place, unless the message already ends in one, as some
    // firmware or catalogue texts may.
    if (!text.empty() && text.back() != ' ')
        text += ' ';
    FirmwareDriveId* id = pd ? pd->getPdId() : nullptr;
    char place[64] = "";
    if (id)
        std::snprintf(place, sizeof place, "Enclosure Persistent Id:%d, Slot Number:%d", id->getEnclId(),
                      id->getSlotNumber());
    json::Object row;
    fillPropResultRow(status, "Unlock Drive", text + place, row, errorType);
    // The row is appended through a reference into response_, so several refused drives pile up in
    // one array instead of replacing each other.
    json::Array& rows = response_["Unlock drive status"];
    rows.pushBack(row);
    partialErr = true;
}

// Nothing is shown yet. getLockedDriveRefList stores the result for drives that may never be
// needed, and unlock turns it into a row only if the drive matters for the way the key was given.
ForeignConfigCp::DriveReadFailure ForeignConfigCp::readFailure(PhysicalDevice* pd, int status)
{
    DriveReadFailure failure;
    failure.pd = pd;
    failure.status = status;
    getfwerrordescription(status, failure.message, failure.errorType);
    return failure;
}

void ForeignConfigCp::refuseDrive(const DriveReadFailure& failure)
{
    refuseDrive(failure.pd, failure.status, failure.errorType, failure.message);
}

// The reader fills the stored key and key id directly. Failures go out through handleOutput and
// leave partialErr alone, so the caller has to test the result. Controller limits and character
// classes are checked later, in verifySettings.
int ForeignConfigCp::processTokenFile(const std::string& path)
{
    const tokenfile::Limits limits{256, 99, 229};
    const tokenfile::Field fields[] = {{"SECURITYKEY", &storedSecurityKey()}, {"KEYID", &storedKeyId()}};
    std::string refusal;
    switch (tokenfile::read(path, limits, fields, sizeof fields / sizeof fields[0], refusal)) {
    case tokenfile::Result::NotFound:
        return handleOutput(-1, kMsgSourceNotFound);
    case tokenfile::Result::Refused:
        return handleOutput(-1, refusal);
    case tokenfile::Result::InvalidInput:
        return handleOutput(-1, kMsgInvalidInput);
    case tokenfile::Result::Read:
        break;
    }
    // The stored texts are tested, not the file itself: a key id that the keyid option stored
    // beforehand can count here too. A key without a key id passes, since unlock can take the id
    // from the drives.
    if (!storedKeyId().empty() && storedSecurityKey().empty())
        return handleOutput(-1, kMsgBadFileOptions);
    return 0;
}

// Needs a finished scan, because it starts from lockedForeignInfo. It resolves the scanned ids to
// drives, picks those whose key is managed locally, compares their key ids, then records the key
// id of each locked drive. The flag is only ever raised, so the caller must pass it in as false.
void ForeignConfigCp::getLockedDriveRefList(ArrayList<PhysicalDevice*>* drives, bool* multipleDiffKeyIdPresent)
{
    lockedPdList.clear();
    lkmLockedPdList.clear();
    lockedDriveKeyIds.clear();
    uncheckedLockedDrives.clear();
    const fw::ReplyArrayView locked = ConfigDataManager::scanList(lockedForeignInfo);
    for (size_t e = 0; e < locked.count(); ++e) {
        const uint16_t pid = fw::u16(locked.at(e), 0);
        // A null drive list matches nothing and leaves the lists empty. A scanned id without a
        // drive in the list is passed over, so lockedPdList can be shorter than
        // lockedForeignDriveCount.
        for (unsigned short i = 0; drives && i < drives->getCount(); ++i) {
            FirmwareDriveId* id = drives->get(i)->getPdId();
            if (id && id->getPersistentId() == pid) {
                lockedPdList.push_back(drives->get(i));
                break;
            }
        }
    }
    for (PhysicalDevice* pd : lockedPdList) {
        // The two EKM flags start as true, so a drive joins lkmLockedPdList only when the reads
        // turned both to false. Each read runs only if the one before succeeded, which keeps the
        // first failure in status.
        bool managed = false, ekm = true, securedByEkm = true, foreign = false;
        int status = pd->isDrvfwManaged(&managed);
        if (status == 0)
            status = pd->isEKMDrive(&ekm);
        if (status == 0)
            status = pd->isSecuredByEKM(&securedByEkm);
        if (status == 0)
            status = pd->isForeign(&foreign);
        if (status != 0) {
            // Whose key it is cannot be told: an unlock reports the drive.
            uncheckedLockedDrives.push_back(readFailure(pd, status));
            continue;
        }
        // These are the drives unlock sends when no keyid option was given.
        if (managed && !ekm && !securedByEkm)
            lkmLockedPdList.push_back(pd);
    }
    if (!lkmLockedPdList.empty()) {
        fw::Answer sharing;
        std::string keyId;
        bool read = false;
        // One answer is enough: the first drive that can be read supplies the list of drives
        // sharing its key id. If none can be read, the flag stays as it came in.
        for (PhysicalDevice* pd : lkmLockedPdList)
            if ((read = pd->getKeyId(keyId, &sharing) == 0))
                break;
        // Only the sharing list is wanted from this read, so the key id text is wiped at once.
        // Taking &keyId[0] is valid for an empty string too, where the size is 0.
        secureWipe(&keyId[0], keyId.size());
        if (read) {
            // The drives sharing the key id, as far as the list arrived (its
            // read fails when it claims more).
            const fw::ReplyArrayView members(sharing, kSharingEntryBytes);
            const size_t n = members.count(), m = lkmLockedPdList.size();
            auto listed = [&](uint16_t pid) {
                for (size_t k = 0; k < n; ++k)
                    if (fw::u16(members.at(k), 0) == pid)
                        return true;
                return false;
            };
            // Fewer sharers than locked drives means some locked drive has another key id: 2
            // sharers against 3 locked drives leave at least one over.
            if (n < m) {
                *multipleDiffKeyIdPresent = true;
            } else if (n == m) {
                // With equal counts, each sharer must be one of the locked drives, and the first
                // that is not ends the loop. Sharers 5 and 9 against locked drives 5 and 7: 9
                // finds no match, so the key ids differ.
                for (size_t k = 0; k < n && !*multipleDiffKeyIdPresent; ++k) {
                    bool matched = false;
                    for (PhysicalDevice* pd : lkmLockedPdList) {
                        uint16_t id = 0xFFFF;
                        if (pd->getDeviceId(&id) == 0 && id == fw::u16(members.at(k), 0))
                            matched = true;
                    }
                    *multipleDiffKeyIdPresent = !matched;
                }
            } else {
                // With more sharers than locked drives the test is turned round, since the list
                // may name drives that are not in lkmLockedPdList. Sharers 5, 9 and 12 against
                // locked drives 5 and 7: 7 is not listed, so the flag is raised.
                for (PhysicalDevice* pd : lkmLockedPdList) {
                    uint16_t id = 0xFFFF;
                    if (pd->getDeviceId(&id) == 0 && !listed(id))
                        *multipleDiffKeyIdPresent = true;
                }
            }
        }
    }
    // This pass covers all locked drives, not just the locally managed ones, because a given keyid
    // is compared with each record. A failed key id read is stored with its reason; a failed
    // device id read leaves the key id empty with status 0.
    for (PhysicalDevice* pd : lockedPdList) {
        LockedDrive record;
        fw::Answer sharing;
        std::string keyId;
        uint16_t id = 0;
        record.pd = pd;
        const int status = pd->getKeyId(keyId, &sharing);
        if (status != 0)
            record.keyIdRead = readFailure(pd, status);
        else if (pd->getDeviceId(&id) == 0)
            record.keyId = keyId.substr(0, kRecordedKeyIdMax);
        lockedDriveKeyIds.push_back(record);
    }
}

// Selects the drives, sends them in one request, reports each that stayed locked and rescans if
// something was unlocked. A nonzero return means a rescan failed; refusals return 0 with
// partialErr set. The key must be stored and getLockedDriveRefList must have run on the current
// scan.
int ForeignConfigCp::unlock(Controller* controller, ConfigDataManager* config, bool keyIdGiven, bool display)
{
    CtrlDataManager* ctrl = CtrlDataManager::getInstance(controller);
    ArrayList<unsigned int> refs(4);
    // The drives sent, for the answer's check; a drive that cannot be
    // checked or named is reported, never passed over.
    std::vector<PhysicalDevice*> sent;
    // The reference getter is a parameter because the two selections below name drives
    // differently: getPdRef with a keyid, getDeviceRef without. refs and sent grow together, so
    // sent holds exactly the drives in the request.
    auto add = [&](PhysicalDevice* pd, int (PhysicalDevice::*reference)(uint32_t*)) {
        uint32_t ref = 0;
        const int status = (pd->*reference)(&ref);
        if (status != 0) {
            refuseDrive(readFailure(pd, status));
            return;
        }
        refs.add(ref);
        sent.push_back(pd);
    };
    if (keyIdGiven) {
        // Drives recorded with a different key id are left out without a row. One whose key id
        // could not be read might have matched, so it is reported.
        for (const LockedDrive& record : lockedDriveKeyIds) {
            if (record.keyIdRead.status != 0)
                refuseDrive(record.keyIdRead);
            else if (record.keyId == storedKeyId().str())
                add(record.pd, &PhysicalDevice::getPdRef);
        }
    } else {
        for (const DriveReadFailure& failure : uncheckedLockedDrives)
            refuseDrive(failure);
        for (PhysicalDevice* pd : lkmLockedPdList) {
            // The request carries a single key id, so each drive's recorded one overwrites the
            // last and the final drive's is sent.
            for (const LockedDrive& record : lockedDriveKeyIds)
                if (record.pd == pd)
                    storedKeyId().assign(record.keyId);
            add(pd, &PhysicalDevice::getDeviceRef);
        }
    }
    // No request goes out with an empty list. verifySettings calls in only while partialErr is
    // false, so if it is set here, a drive row was written above.
    if (refs.getCount() == 0) {
        // Drives that could not be checked have their rows already.
        if (!partialErr)
            refuse(-1, "CLI", kMsgNoMatchingKeyId);
        return 0;
    }
    fw::HeldAnswer unlockedMap;
    const int status = ctrl->unlockForeignDrives(storedSecurityKey().str(), storedKeyId().str(), &refs, &unlockedMap);
    if (status != 0) {
        std::string description;
        getfwerrordescription(status, description, *m_errorType);
        // Copied before the rescan, so that the row keeps the error type of this status whatever
        // later calls do to the shared member.
        const std::string errorType = *m_errorType;
        if (description.empty())
            description = kMsgUnlockFailed;
        // An answer that could not be read may come from an unlock the
        // firmware carried out: a rescan tells whether drives were unlocked.
        if (status == VT8_STATUS_DATA_BUF_LENGTH) {
            // Must be saved before the scan, which renews the count. With 3 locked before and 2
            // after, a drive was unlocked despite the error, and the message is changed to say so.
            const uint16_t lockedBefore = lockedForeignDriveCount;
            const uint32_t rescan = scanForeignConfiguration(controller);
            if (!scanRead(rescan)) {
                // Two failures are reported here: the unlock's own, then the rescan that should
                // have settled its outcome.
                refuse(status, errorType, description);
                readFailed(static_cast<int>(rescan));
                return static_cast<int>(rescan);
            }
            if (lockedForeignDriveCount < lockedBefore) {
                drivesUnlocked = true;
                description = unlockedNote(description);
            }
        }
        refuse(status, errorType, description);
        return 0;
    }
    // Bits beyond the map the request handed over are not read.
    const fw::BitmapView map = fw::BitmapView::within(unlockedMap, unlockedMap.size());
    const uint32_t bits = map.bits();
    // Bit n stands for the drive with persistent id n, so bits 5 and 9 set mean that drives 5 and
    // 9 were unlocked.
    auto unlocked = [&map](uint32_t n) { return map.test(n); };
    // A drive sent that the answer does not name stays locked.
    for (PhysicalDevice* pd : sent) {
        FirmwareDriveId* id = pd->getPdId();
        if (!id || !unlocked(id->getPersistentId()))
            refuseDrive(pd, -1, "CLI", kMsgUnlockFailed);
    }
    json::Array rows;
    // Walks the map rather than sent, so the rows follow what the answer names. A bit for which no
    // drive is found gives no row and does not set drivesUnlocked.
    for (uint32_t n = 0; n < bits; ++n) {
        if (!unlocked(n))
            continue;
        PhysicalDevice* pd = config->searchPd(static_cast<uint16_t>(n), 0xFFFF);
        if (!pd)
            continue;
        pd->getKvPdInfo(false, false, true);
        uint16_t encl = 0, slot = 0, pid = 0;
        pd->getEnclDeviceId(&encl);
        pd->getSlotNumber(&slot);
        pd->getDeviceId(&pid);
        std::string keyId;
        fw::Answer sharing;
        // Cleared on failure so that the row shows an empty key id, not whatever the failed read
        // left behind.
        if (pd->getKeyId(keyId, &sharing) != 0)
            keyId.clear();
        // Large enough for two 16-bit numbers: the longest text, "65535:65535", takes 12 bytes
        // with its terminator.
        char place[16];
        std::snprintf(place, sizeof place, "%d:%d", encl, slot);
        json::Object row;
        row["EID:Slot"] = json::String(place);
        row["PID"] = json::Number(pid);
        row["KeyId"] = json::String(keyId);
        row["State"] = json::String("Unlocked");
        rows.pushBack(row);
        drivesUnlocked = true;
    }
    // With nothing unlocked the earlier scan still stands, so no rescan is made.
    if (!drivesUnlocked)
        return 0;
    // Kept for every verb, while the response gets the rows here only for a display; import and
    // del leave them in the member.
    unlockedRows = rows;
    if (display && !rows.empty())
        response_["Unlocked Drive Information"] = rows;
    // The lists and counts date from before the unlock, and the verb that follows works from them,
    // so they have to be renewed.
    const uint32_t rescan = scanForeignConfiguration(controller);
    if (scanRead(rescan))
        return 0;
    readFailed(static_cast<int>(rescan), true);
    return static_cast<int>(rescan);
}

// Runs the checks in order: key id option, token file, controller support, scan, then key and
// unlock. Nonzero means the verb cannot go on. Zero is also returned after a refusal, so a caller
// has to look at partialErr as well.
int ForeignConfigCp::verifySettings(Controller* controller, KeyValueFinder* finder)
{
    // Results of an earlier call must not linger: a leftover partialErr would end the checks
    // early, and a leftover drivesUnlocked would make unlock rescan without cause.
    isForeignImportSupported = isForeignClearSupported = suportSecurity = false;
    foreignCfgPresent = drivesUnlocked = partialErr = false;
    unlockedRows = json::Array();
    CtrlDataManager* ctrl = CtrlDataManager::getInstance(controller);
    if (!ctrl)
        return -1;
    // Both start as false, so unless the controller reports support, the stricter character check
    // applies.
    bool nonPrintableKeyId = false, nonPrintableKey = false;
    ctrl->isNonPrintableKeyIdSupported(nonPrintableKeyId);
    ctrl->isNonPrintableSecretKeySupported(nonPrintableKey);

    KeyValue* keyIdOption = finder->find(TOKEN_KEYID);
    if (keyIdOption) {
        storedKeyId().assign(keyIdOption->getValue());
        uint16_t limit = 0;
        ctrl->getMaxKeyIdLength(limit);
        limit = fieldLimit(limit);
        // A length equal to the limit passes: with a limit of 32, 33 characters are refused as
        // "Maximum keyid length is 32."
        if (storedKeyId().size() > limit)
            refuse(-1, "CLI", withLimit(kMsgKeyIdLength, limit));
        else if (!nonPrintableKeyId && !inClass(storedKeyId().str(), ResultReporter::CHARS_ABOVE_BLANK))
            refuse(-1, *m_errorType, kMsgKeyIdChars);
    }
    // A refused key id already has its row, so neither the token file nor the drives are touched.
    if (partialErr)
        return 0;
    KeyValue* fileOption = finder->find(TOKEN_FILEPATH);
    if (fileOption) {
        if (fileOption->getValue().empty())
            return handleOutput(-1, kMsgNoFileName);
        if (processTokenFile(fileOption->getValue()) != 0)
            return -1;
    }
    const bool display = finder->countKey(TOKEN_IMPORT) == 0 && finder->countKey(TOKEN_DEL) == 0;
    ConfigDataManager* config = ConfigDataManager::getInstance(controller);
    if (!config)
        return -1;
    bool supported = false;
    ctrl->isForeignImportSupported(supported);
    isForeignImportSupported = supported;
    // Only del may continue without import support; it depends on clear support, which is read
    // next and kept in a member.
    if (!supported && finder->countKey(TOKEN_DEL) == 0)
        return handleOutput(-1, catalogueSubstitute(kMsgNoForeignSupport));
    supported = false;
    ctrl->isForeignClearSupported(supported);
    isForeignClearSupported = supported;
    // Only the value 1 counts as enabled, so an unanswered query leaves security off and a later
    // unlock is refused.
    uint8_t security = 0;
    ctrl->isSecurityEnabled(&security);
    suportSecurity = security == 1;

    const uint32_t scan = scanForeignConfiguration(controller);
    // With no foreign drives at all the method ends here, before a given key is examined. A
    // partial scan does not take this exit, even with both counts at zero.
    if (scan == 0 && lockedForeignDriveCount == 0 && unlockedForeignDriveCount == 0)
        return 0;
    if (!scanRead(scan)) {
        readFailed(static_cast<int>(scan));
        return static_cast<int>(scan);
    }
    bool multipleKeyIds = false;
    if (lockedForeignDriveCount != 0) {
        ArrayList<PhysicalDevice*>* drives = config->getPdList();
        if (!drives)
            return -1;
        uint8_t binding = 0;
        ctrl->getlockKeyBinding(&binding);
        // Has to come after the scan, whose locked list it reads, and before unlock, which works
        // from the lists it builds.
        getLockedDriveRefList(drives, &multipleKeyIds);
    }
    KeyValue* keyOption = finder->find(TOKEN_KEY);
    // One key cannot be assumed to fit drives with different key ids. The refusal sets partialErr,
    // which skips the whole key block below.
    if (keyOption && !keyIdOption && multipleKeyIds)
        refuse(-1, "CLI", kMsgManyKeyIds);
    if (!partialErr && (keyOption || fileOption)) {
        // A key from the option or the file is held to the controller's
        // limits and the key field; so is a key id the file gave.
        if (keyOption)
            storedSecurityKey().assign(keyOption->getValue());
        uint16_t limit = 0;
        ctrl->getMaxLockKeyLength(limit);
        limit = fieldLimit(limit);
        if (storedSecurityKey().size() > limit)
            refuse(-1, "CLI", withLimit(kMsgKeyLength, limit));
        else if (!nonPrintableKey && !inClass(storedSecurityKey().str(), ResultReporter::CHARS_FROM_BLANK))
            refuse(-1, *m_errorType, kMsgKeyChars);
        else if (fileOption && !storedKeyId().empty()) {
            uint16_t idLimit = 0;
            ctrl->getMaxKeyIdLength(idLimit);
            idLimit = fieldLimit(idLimit);
            if (storedKeyId().size() > idLimit)
                refuse(-1, "CLI", withLimit(kMsgKeyIdLength, idLimit));
            else if (!nonPrintableKeyId && !inClass(storedKeyId().str(), ResultReporter::CHARS_ABOVE_BLANK))
                refuse(-1, *m_errorType, kMsgKeyIdChars);
        }
        if (!partialErr) {
            // Only the first failing condition is reported. The case without locked drives is
            // reached when the scan found only unlocked foreign drives, for example, since a full
            // scan without any foreign drive returned earlier.
            if (storedSecurityKey().empty())
                refuse(-1, "CLI", kMsgInvalidInput);
            else if (lockedForeignDriveCount == 0)
                refuse(-1, *m_errorType, kMsgNoLockedDrives);
            else if (!suportSecurity)
                refuse(-1, "CLI", catalogueSubstitute(kMsgNoSecurity));
            else
                return unlock(controller, config, keyIdOption != nullptr, display);
        }
    }
    // Reached without a key as well: locked drives then stay locked and the verb carries on with
    // what the scan could read.
    return 0;
}
