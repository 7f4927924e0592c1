// "/cx set security ...", "/cx show security keyid" and "/cx delete security
// securitykey|escrowkey": the controller's security key (local or external
// key management), its boot-time passphrase, key id, and key and escrow key
// deletion. Keys come from options or from a security token file; no key
// text is logged, echoed or kept past its use.
#include <cstdio>
#include <string>

#include "base/SecretText.h"
#include "cmdline/TokenIds.h"
#include "commands/ProcessorBase.h"
#include "commands/security/KeyLimits.h"
#include "commands/security/TokenFile.h"
#include "datamgr/CtrlDataManager.h"
#include "facade/VantorumFacade.h"
#include "output/DebugLog.h"
#include "output/ResultCatalogue.h"
#include "storagelib/abi/Kv8Structs.h"

namespace {

using keylimits::fieldLimit;
using keylimits::withLimit;

// Titles that fill the "Operation" field of a result row. kTitlePassphrase is used just when a
// passphrase comes alone; a bad passphrase sent along with a security key is reported under
// kTitleSet.
const char kTitleSet[] = "Set Security";
const char kTitlePassphrase[] = "Set Passphrase";
const char kTitleDelete[] = "Delete security key";
const char kTitleEscrow[] = "Clear Escrow key";

const char kMsgNoFileName[] = "File name is missing.";
const char kMsgSourceNotFound[] = "Source file not found";
const char kMsgInvalidInput[] = "Invalid input";
const char kMsgBadFileOptions[] = "Invalid options present in the file";
// The bracketed placeholder is filled in by catalogueSubstitute, which refuse calls on its
// message. A row built without refuse has to make that call itself if its text holds the
// placeholder.
const char kMsgNoSecurity[] = "Security is not enabled on [STR_CTRL_OBJ]";
const char kMsgUnexpectedOld[] = "Unexpected oldSecurityKey";
const char kMsgPassphraseFailed[] = "Failed to set passphrase";
const char kMsgNoLkm[] = "[STR_CTRL_OBJ] does not support LKM.";
const char kMsgNoEkm[] = "[STR_CTRL_OBJ] does not support EKM.";
const char kMsgNoEkmToLkm[] = "[STR_CTRL_OBJ] does not support EKM to LKM switch.";
const char kMsgNoLkmToEkm[] = "[STR_CTRL_OBJ] does not support LKM to EKM switch.";
// Texts with %d go through withLimit, whose buffer holds 95 characters and the terminator; a
// longer result is cut off there.
const char kMsgOldKeyLength[] = "Maximum old security key length is %d";
const char kMsgOldKeyChars[] = "Invalid characters present in the old security key.";
const char kMsgSameKeys[] = "Existing and new security keys are same";
const char kMsgKeyIdLength[] = "Maximum keyid length is %d.";
const char kMsgKeyIdChars[] = "Invalid characters present in the key id.";
const char kMsgNoBootPassphrase[] = "[STR_CTRL_OBJ] does not support boot time passphrase.";
const char kMsgPassphraseLength[] = "Maximum passphrase length is %d.";
const char kMsgPassphraseChars[] = "Invalid characters present in the passphrase.";
const char kMsgPassphraseWeak[] = "Passphrase strength is weak.";
const char kMsgKeyLength[] = "Maximum security key length is %d.";
const char kMsgKeyChars[] = "Invalid characters present in the security key.";
const char kMsgKeyWeak[] = "Security key strength is weak.";
const char kMsgSecurityDisabled[] = "Security is disabled.";
const char kMsgSecurityNotEnabled[] = "Security Not Enabled";
const char kMsgDeleteFailed[] = "Delete security key failed";

// Characters examined by the class tests.
constexpr size_t kClassChecked = 32;

// The command's key state for the whole run: each controller's pass
// applies the same options again. Texts are wiped when replaced and at exit.
struct SecurityKeyOptions {
    // An empty text means "not given": runSet and processTokenFile choose their case by which of
    // these four are empty, not by separate flags.
    SecretText securityKey, oldSecurityKey, passphrase, keyId;
    bool rekey = false;
    bool useEkms = false;
};

// The static is built at the first call and lives until the program exits, so processTokenFile,
// the validators and runSet work on the same object in each controller's pass.
SecurityKeyOptions& keyOptions()
{
    static SecurityKeyOptions options;
    return options;
}

// Tests that the examined bytes are printable ASCII. The upper bound is 0x7E in both classes; just
// the lower one differs, so "my key" passes CHARS_FROM_BLANK but fails CHARS_ABOVE_BLANK at the
// blank, 0x20. An empty text passes.
bool classOk(const SecretText& text, uint8_t charClass)
{
    const size_t n = text.size() < kClassChecked ? text.size() : kClassChecked;
    for (size_t i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(text.data()[i]);
        const unsigned char low = charClass == ResultReporter::CHARS_ABOVE_BLANK ? 0x21 : 0x20;
        if (c < low || c > 0x7E)
            return false;
    }
    return true;
}

// One pass handles one controller: run reads the limits and gathers the options, then hands over
// to runSet, runShow or runDelete. Refusals found before a request is sent leave through refuse; a
// request's answer goes through outcome, which sorts its row into successes_ or failures_, and
// then finishRows, which puts both lists out.
class SecurityKeyCp : public Processor<SecurityKeyCp> {
public:
    static constexpr const char* kLogName = "ScrtyCp";
    static constexpr unsigned short kCpIds[] = {TOKEN_CPID_CTRL_SCRTY};
    static constexpr unsigned short kTypes[] = {CTRL_TYPE_RAID, CTRL_TYPE_HBA};

    static bool validatePasswordStrength(const SecretText& text);

protected:
    int run(CpController* controller, CmdObject* cmd) override;

private:
    int processTokenFile(const std::string& path);
    int validateKeyId(std::string& message, bool nonPrintableAllowed);
    int validatePassphrase(std::string& message, bool nonPrintableAllowed);
    int validateSecurityKey(std::string& message, bool nonPrintableAllowed);
    void fillOperationRow(int rc, const std::string& title, const std::string& message, json::Object& row,
                          const std::string& errorType);
    // A refusal: its row becomes the "Detailed Status" and the command ends.
    int refuse(int rc, const std::string& title, const std::string& message, const std::string& errorType = "CLI");
    // Records a changing request's outcome; returns the status the command ends with.
    // The row of the action `opcode` answered with status; a notice it
    // answered itself counts as done.
    int outcome(int status, uint32_t opcode, const std::string& title, const std::string& description);
    int finishRows(int status);
    int runSet(CtrlDataManager* ctrl);
    int runShow(CtrlDataManager* ctrl);
    int runDelete(CtrlDataManager* ctrl, KeyValueFinder& finder);

    // The three limits are fetched by run before any validator is called. They start at 0, and a
    // limit that stays 0 refuses any non-empty key id or security key, since its length is then
    // above the limit.
    uint16_t m_maxKeyIdLength = 0;
    // Bounds the passphrase, not the security key. Zero means that the controller has no boot-time
    // passphrase, see validatePassphrase.
    uint16_t m_maxSecretKeyLength = 0;
    // Bounds the security key, and the old security key in runSet as well.
    uint16_t m_maxLockKeyLength = 0;
    // Filled by outcome and runShow, read by finishRows. Rows made by refuse skip both lists and
    // go straight to m_detailedRows.
    json::Array successes_, failures_;
};

// Wants at least 8 bytes with a digit, a lower case letter, an upper case letter and a special
// character among them. "Abcdef1!" has 8 and passes, "Abcde1!" has 7 and fails, "abcdef1!" fails
// for want of an upper case letter.
bool SecurityKeyCp::validatePasswordStrength(const SecretText& text)
{
    if (text.size() <= 7)
        return false;
    bool digit = false, lower = false, upper = false, special = false;
    for (size_t i = 0; i < text.size(); ++i) {
        // The cast matters: where char is signed, bytes from 0x80 up would be negative and never
        // reach the 0x80 to 0xFE range that counts as special. A blank, a control byte, 0x7F and
        // 0xFF add to the length but belong to no class.
        const unsigned char c = static_cast<unsigned char>(text.data()[i]);
        if (c >= '0' && c <= '9')
            digit = true;
        else if (c >= 'a' && c <= 'z')
            lower = true;
        else if (c >= 'A' && c <= 'Z')
            upper = true;
        else if ((c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
                 (c >= 0x7B && c <= 0x7E) || (c >= 0x80 && c <= 0xFE))
            special = true;
    }
    return digit && lower && upper && special;
}

// Returns 0, or -1 with every complaint joined into one message, so the user sees a bad length and
// bad characters together. message is left alone on success. The key id is the one text here that
// may not hold blanks, and it has no strength test.
int SecurityKeyCp::validateKeyId(std::string& message, bool nonPrintableAllowed)
{
    const SecurityKeyOptions& o = keyOptions();
    std::string joined;
    const uint16_t limit = fieldLimit(m_maxKeyIdLength);
    if (o.keyId.size() > limit)
        joined += withLimit(kMsgKeyIdLength, limit);
    // The character test is left out when the controller takes non-printable bytes or when
    // external key management is asked for.
    if (!nonPrintableAllowed && !o.useEkms && !classOk(o.keyId, ResultReporter::CHARS_ABOVE_BLANK))
        joined += kMsgKeyIdChars;
    if (joined.empty())
        return 0;
    message = joined;
    return -1;
}

// Checks length, characters and strength like validateSecurityKey, but first whether the
// controller has a passphrase at all. Without that early return a limit of 0 would show up as
// "Maximum passphrase length is 0." instead of the real cause.
int SecurityKeyCp::validatePassphrase(std::string& message, bool nonPrintableAllowed)
{
    const SecurityKeyOptions& o = keyOptions();
    if (m_maxSecretKeyLength == 0) {
        message = catalogueSubstitute(kMsgNoBootPassphrase);
        return -1;
    }
    std::string joined;
    const uint16_t limit = fieldLimit(m_maxSecretKeyLength);
    if (o.passphrase.size() > limit)
        joined += withLimit(kMsgPassphraseLength, limit);
    if (!nonPrintableAllowed && !o.useEkms && !classOk(o.passphrase, ResultReporter::CHARS_FROM_BLANK))
        joined += kMsgPassphraseChars;
    // Strength is tested in every case, also where external key management or non-printable
    // support skips the character test.
    if (!validatePasswordStrength(o.passphrase))
        joined += kMsgPassphraseWeak;
    if (joined.empty())
        return 0;
    message = joined;
    return -1;
}

// Call it only with a key given: an empty text has no strength and would be refused as weak.
// runSet checks for that first, as it does for the passphrase.
int SecurityKeyCp::validateSecurityKey(std::string& message, bool nonPrintableAllowed)
{
    const SecurityKeyOptions& o = keyOptions();
    std::string joined;
    const uint16_t limit = fieldLimit(m_maxLockKeyLength);
    if (o.securityKey.size() > limit)
        joined += withLimit(kMsgKeyLength, limit);
    if (!nonPrintableAllowed && !o.useEkms && !classOk(o.securityKey, ResultReporter::CHARS_FROM_BLANK))
        joined += kMsgKeyChars;
    if (!validatePasswordStrength(o.securityKey))
        joined += kMsgKeyWeak;
    if (joined.empty())
        return 0;
    message = joined;
    return -1;
}

// With rc 0 the message itself is the "Result" and no error fields are written. Otherwise "Result"
// is "Failure" and the message moves to "ErrMsg": a refusal with -1 and kMsgNoEkm gives ErrType
// "CLI", ErrCd -1 and that text.
void SecurityKeyCp::fillOperationRow(int rc, const std::string& title, const std::string& message, json::Object& row,
                               const std::string& errorType)
{
    row["Operation"] = json::String(title);
    if (rc == 0) {
        row["Result"] = json::String(message);
        return;
    }
    row["Result"] = json::String("Failure");
    row["ErrType"] = json::String(errorType.empty() ? "-" : errorType);
    row["ErrCd"] = json::Number(rc, 1);
    row["ErrMsg"] = json::String(message);
}

int SecurityKeyCp::refuse(int rc, const std::string& title, const std::string& message, const std::string& errorType)
{
    json::Object row;
    fillOperationRow(rc, title, catalogueSubstitute(message), row, errorType);
    m_detailedRows->pushBack(row);
    return handleOutput(rc, std::string());
}

// Turns the status of a sent request into a row. A notice is recorded as a success with its
// description as the result, and its status becomes 0, so the caller ends as if the request had
// answered 0. opcode must be that of the request just sent, because the notice is recognised by
// both values.
int SecurityKeyCp::outcome(int status, uint32_t opcode, const std::string& title, const std::string& description)
{
    json::Object row;
    if (status == 0) {
        fillOperationRow(0, title, "Success", row, "");
        successes_.pushBack(row);
    } else if (VantorumFacade::lastStatusIsNotice(status, opcode)) {
        fillOperationRow(0, title, description, row, "");
        successes_.pushBack(row);
        status = 0;
    } else {
        fillOperationRow(status, title, description, row, *m_errorType);
        failures_.pushBack(row);
    }
    return status;
}

// Failures go to the detailed rows, successes to "Security Operation" in the response. The output
// gets just 0 or 1, while the caller gets the status itself: a failure with status 50 is put out
// with 1 but returned as 50.
int SecurityKeyCp::finishRows(int status)
{
    for (size_t i = 0; i < failures_.size(); ++i)
        m_detailedRows->pushBack(failures_[i]);
    if (!successes_.empty()) {
        (*m_responseObject)["Security Operation"] = successes_;
    }
    handleOutput(failures_.empty() ? 0 : 1, std::string());
    return status;
}

// Reads the token file straight into the shared options, so a value from the file replaces one set
// by an earlier option. A failure has already been put out when this returns.
int SecurityKeyCp::processTokenFile(const std::string& path)
{
    SecurityKeyOptions& o = keyOptions();
    // A line buffer of 320 takes 319 characters at a time. The longest key, OLDSECURITYKEY, with a
    // blank, a value of 299 and the line feed makes 14 + 1 + 299 + 1 = 315, so a value at its
    // limit still fits in one piece. The controller's own limits are applied later, in runSet.
    const tokenfile::Limits limits{320, 99, 299};
    const tokenfile::Field fields[] = {{"SECURITYKEY", &o.securityKey},
                                       {"OLDSECURITYKEY", &o.oldSecurityKey},
                                       {"PASSPHRASE", &o.passphrase},
                                       {"KEYID", &o.keyId}};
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
    // Judged on the merged options, not on the file alone. Refused are an old key by itself
    // without external key management, a passphrase and key id with neither key, and all four
    // texts together with external key management.
    const bool key = !o.securityKey.empty(), old = !o.oldSecurityKey.empty(), pass = !o.passphrase.empty(),
               id = !o.keyId.empty();
    if ((old && !key && !pass && !id && !o.useEkms) || (pass && id && !key && !old) ||
        (key && old && pass && id && o.useEkms))
        return handleOutput(-1, kMsgBadFileOptions);
    return 0;
}

// Works in a fixed order: security state, the passphrase-only case, supported key management
// modes, the texts themselves, and last the one request that changes the controller. Each refusal
// returns before anything is sent.
int SecurityKeyCp::runSet(CtrlDataManager* ctrl)
{
    SecurityKeyOptions& o = keyOptions();
    uint8_t enabled = 0;
    if (ctrl->isSecurityEnabled(&enabled) != 0 || !enabled)
        return refuse(-1, kTitleSet, kMsgNoSecurity);
    // An old key has a meaning only when rekeying. Past this point a non-empty old key therefore
    // implies rekey, which the mode tests below rely on.
    if (!o.oldSecurityKey.empty() && !o.rekey)
        return refuse(-1, kTitleSet, kMsgUnexpectedOld);

    std::string message;
    // A passphrase with no other text unlocks the controller and ends here; no key is created or
    // changed.
    if (!o.passphrase.empty() && o.securityKey.empty() && o.oldSecurityKey.empty() && o.keyId.empty()) {
        bool nonPrintable = false;
        uint32_t status = ctrl->isNonPrintableSecretKeySupported(nonPrintable);
        if (status != 0)
            return refuse(static_cast<int>(status), kTitlePassphrase, "");
        if (validatePassphrase(message, nonPrintable) != 0)
            return refuse(-1, kTitlePassphrase, message);
        int rc = ctrl->unlockController(o.passphrase.str());
        std::string description;
        if (rc != 0) {
            getfwerrordescription(rc, description, *m_errorType);
            if (description.empty())
                description = kMsgPassphraseFailed;
            // A notice goes on to outcome, which records it as done. Any other failure is refused
            // here with the firmware's status and error type.
            if (!VantorumFacade::lastStatusIsNotice(rc, KV8_DCMD_SECRET_KEY_SET))
                return refuse(rc, kTitlePassphrase, description, *m_errorType);
        }
        return finishRows(outcome(rc, KV8_DCMD_SECRET_KEY_SET, kTitlePassphrase, description));
    }

    // The four queries run as a chain: the first that fails stops the rest, and the command is
    // refused with its status rather than judged on half-read flags.
    bool ekm = false, lkm = false, lkmToEkm = false, ekmToLkm = false;
    uint32_t status = ctrl->isEKMSupported(ekm);
    if (status == 0)
        status = ctrl->isLKMSupported(lkm);
    if (status == 0)
        status = ctrl->isLKMToEKMSupported(lkmToEkm);
    if (status == 0)
        status = ctrl->isEKMToLKMSupported(ekmToLkm);
    if (status != 0)
        return refuse(static_cast<int>(status), kTitleSet, "");
    if (!o.useEkms && !o.rekey && !lkm)
        return refuse(-1, kTitleSet, kMsgNoLkm);
    // The mode change is read from the options. Rekeying to a local key without an old key means
    // leaving external key management, so that switch must be supported; with an old key it is a
    // local key replaced by another and needs no switch.
    if (!o.useEkms && o.rekey && o.oldSecurityKey.empty() && !ekmToLkm)
        return refuse(-1, kTitleSet, kMsgNoEkmToLkm);
    if (o.useEkms && !ekm)
        return refuse(-1, kTitleSet, kMsgNoEkm);
    // The opposite switch: an old local key given together with external key management.
    if (o.useEkms && !o.oldSecurityKey.empty() && !lkmToEkm)
        return refuse(-1, kTitleSet, kMsgNoLkmToEkm);

    // Just the texts that were given are validated, each after asking whether the controller takes
    // non-printable bytes in it. Unlike in the passphrase-only case, a failed query or check is
    // reported under "Set Security".
    if (!o.keyId.empty()) {
        bool nonPrintable = false;
        if ((status = ctrl->isNonPrintableKeyIdSupported(nonPrintable)) != 0)
            return refuse(static_cast<int>(status), kTitleSet, "");
        if (validateKeyId(message, nonPrintable) != 0)
            return refuse(-1, kTitleSet, message);
    }
    if (!o.securityKey.empty()) {
        bool nonPrintable = true;
        if ((status = ctrl->isNonPrintableLockKeySupported(nonPrintable)) != 0)
            return refuse(static_cast<int>(status), kTitleSet, "");
        if (validateSecurityKey(message, nonPrintable) != 0)
            return refuse(-1, kTitleSet, message);
    }
    if (!o.passphrase.empty()) {
        bool nonPrintable = true;
        if ((status = ctrl->isNonPrintableSecretKeySupported(nonPrintable)) != 0)
            return refuse(static_cast<int>(status), kTitleSet, "");
        if (validatePassphrase(message, nonPrintable) != 0)
            return refuse(-1, kTitleSet, message);
    }
    // The old key is tested for length and characters but not for strength. If the non-printable
    // query fails, the character test is left out and the command goes on.
    if (!o.oldSecurityKey.empty()) {
        const uint16_t limit = fieldLimit(m_maxLockKeyLength);
        if (o.oldSecurityKey.size() > limit)
            return refuse(-1, kTitleSet, withLimit(kMsgOldKeyLength, limit));
        bool nonPrintable = true;
        if (ctrl->isNonPrintableLockKeySupported(nonPrintable) == 0 && !nonPrintable &&
            !classOk(o.oldSecurityKey, ResultReporter::CHARS_FROM_BLANK))
            return refuse(-1, kTitleSet, kMsgOldKeyChars);
    }
    // The test for a non-empty old key keeps two absent keys from counting as the same key, which
    // would refuse a rekey that gives neither.
    if (!o.oldSecurityKey.empty() && o.oldSecurityKey == o.securityKey) {
        // Binding 1 refuses the same key; any other binding, or none read,
        // leaves the decision to the firmware.
        uint8_t binding = 0;
        if (ctrl->getlockKeyBinding(&binding) == 0 && binding == 1)
            return refuse(-1, kTitleSet, kMsgSameKeys);
    }

    int rc;
    std::string description;
    if (o.rekey) {
        rc = ctrl->rekeyLock(o.oldSecurityKey.str(), o.passphrase.str(), o.securityKey.str(), o.keyId.str(),
                             o.useEkms);
        if (rc != 0)
            getfwerrordescription(rc, description, *m_errorType);
    } else {
        rc = ctrl->createLockKey(o.securityKey.str(), o.passphrase.str(), o.keyId.str(), o.useEkms);
        if (rc != 0)
            getFWErrorMsg(rc, description, *m_errorType);
    }
    // The opcode must follow the same choice as the request above, or outcome would look for the
    // notice of another request. outcome runs first, as the argument, so the row is in its list
    // when finishRows reads it.
    return finishRows(outcome(rc, o.rekey ? KV8_DCMD_REKEY : KV8_DCMD_LOCK_KEY_CREATE, kTitleSet, description));
}

int SecurityKeyCp::runShow(CtrlDataManager* ctrl)
{
    uint8_t enabled = 0;
    ctrl->isSecurityEnabled(&enabled);
    json::Object row;
    // Disabled security is an error row for "KeyID" and ends the command with -1 before the key id
    // is asked for.
    if (!enabled) {
        fillPropResultRow(-1, "KeyID", kMsgSecurityDisabled, row, "CLI");
        m_detailedRows->pushBack(row);
        return handleOutput(-1, std::string());
    }
    std::string keyId;
    const int status = ctrl->getKeyId(keyId);
    if (status == 0) {
        fillPropResultRow(0, "KeyID", keyId, row, "");
        successes_.pushBack(row);
    } else {
        std::string description;
        getfwerrordescription(status, description, *m_errorType);
        fillPropResultRow(status, "KeyID", description, row, *m_errorType);
        failures_.pushBack(row);
    }
    return finishRows(status);
}

int SecurityKeyCp::runDelete(CtrlDataManager* ctrl, KeyValueFinder& finder)
{
    uint8_t enabled = 0;
    ctrl->isSecurityEnabled(&enabled);
    if (!enabled)
        return refuse(-1, kTitleDelete, kMsgSecurityNotEnabled);
    // The mere presence of the escrow key option selects the escrow key; without it the security
    // key is destroyed. Title, request and opcode all follow this one flag and must stay in step.
    const bool escrow = finder.countKey(TOKEN_ESCROWKEY) > 0;
    const char* title = escrow ? kTitleEscrow : kTitleDelete;
    const int rc = escrow ? static_cast<int>(ctrl->clearEscrowKey()) : ctrl->destroyLockKey();
    const uint32_t action = escrow ? KV8_DCMD_ESCROW_KEY_CLEAR : KV8_DCMD_LOCK_KEY_DESTROY;
    std::string description;
    if (rc != 0) {
        getfwerrordescription(rc, description, *m_errorType);
        // The default text is for real failures only. outcome shows a notice's description as the
        // result of a success, so without the second test a notice without a text would be listed
        // as done with "Delete security key failed".
        if (description.empty() && !VantorumFacade::lastStatusIsNotice(rc, action))
            description = kMsgDeleteFailed;
    }
    return finishRows(outcome(rc, action, title, description));
}

int SecurityKeyCp::run(CpController* cpController, CmdObject* cmd)
{
    KeyValueFinder finder(cmd->getKeyValueList());
    CtrlDataManager* ctrl = CtrlDataManager::getInstance(cpController->getController());
    if (!ctrl)
        return -1;
    ctrl->getMaxKeyIdLength(m_maxKeyIdLength);
    ctrl->getMaxSecretKeyLength(m_maxSecretKeyLength);
    ctrl->getMaxLockKeyLength(m_maxLockKeyLength);

    SecurityKeyOptions& o = keyOptions();
    bool fileRead = false;
    // Options are applied in list order, so a later one replaces an earlier value, including
    // values the token file has set by then.
    for (int i = 0; i < finder.getCount(); ++i) {
        KeyValue* option = finder.getAt(i);
        if (!option)
            continue;
        switch (option->getKey()) {
        case TOKEN_REKEY: o.rekey = true; break;
        case TOKEN_USEEKMS: o.useEkms = true; break;
        // The key and the key id are taken as values for set only. In "show security keyid" and
        // "delete security securitykey" the same words just name what to act on.
        case TOKEN_SECURITYKEY: if (cmd->getType() == TOKEN_SET) o.securityKey.assign(option->getValue()); break;
        case TOKEN_OLDSECURITYKEY: o.oldSecurityKey.assign(option->getValue()); break;
        case TOKEN_PASSPHRASE: o.passphrase.assign(option->getValue()); break;
        case TOKEN_KEYID: if (cmd->getType() == TOKEN_SET) o.keyId.assign(option->getValue()); break;
        case TOKEN_FILEPATH:
            // A repeated file option is passed over, so the token file is read at most once in
            // each controller's pass.
            if (fileRead)
                break;
            fileRead = true;
            if (finder.find(TOKEN_FILEPATH)->getValue().empty())
                return handleOutput(-1, kMsgNoFileName);
            // processTokenFile has put out its own message, so only the status is returned here.
            if (processTokenFile(finder.find(TOKEN_FILEPATH)->getValue()) != 0)
                return -1;
            break;
        default: break;
        }
    }
    switch (cmd->getType()) {
    case TOKEN_SET: return runSet(ctrl);
    case TOKEN_SHOW: return runShow(ctrl);
    case TOKEN_DELETE: return runDelete(ctrl, finder);
    default: return -1;
    }
}

}  // namespace

VT_PROCESSOR(SecurityKeyCp)
