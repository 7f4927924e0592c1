// "/cx set <property>=<value> ...": each property is checked and written
// into the controller's cached property record, the record goes to the
// firmware in one command after the last option, and every property gets
// a result row (successes under "Controller Properties", failures under
// "Detailed Status"). The controller time alone ("/cx set time=systemtime")
// is set at once.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>

#include "cmdline/NameText.h"
#include "cmdline/TokenIds.h"
#include "commands/ProcessorBase.h"
#include "commands/controller/CtrlPropTexts.h"
#include "controller/Controller.h"
#include "datamgr/ConfigDataManager.h"
#include "datamgr/CtrlDataManager.h"
#include "datamgr/VolumeDataManager.h"
#include "facade/VantorumFacade.h"
#include "output/DebugLog.h"
#include "output/ResultCatalogue.h"

namespace {

using ctrlprop::driveTerm;
using ctrlprop::format;
using ctrlprop::jbodTerm;
using ctrlprop::onOff;
using M = CtrlDataManager;

constexpr int kMsgConfigInstance = 2315;
constexpr int kMsgDataManager = 2317;
constexpr int kMsgNonModifiable = 2319;
constexpr int kMsgEmergencySpare = 20551;
constexpr int kMsgSesMultipath = 20557;
constexpr int kMsgMaintainJbodHistory = 20558;
constexpr int kMsgFailJbodOnSmartError = 20559;
constexpr int kMsgSmartPollJbod = 20560;
constexpr int kMsgFwJbodSecurity = 20561;
constexpr int kMsgHostJbodSecurity = 20562;
constexpr int kMsgJbodSesManagement = 20563;
constexpr int kMsgRebuildRate = 20574;
constexpr int kMsgPatrolReadRate = 20575;
constexpr int kMsgBgiRate = 20576;
constexpr int kMsgCcRate = 20577;
constexpr int kMsgOceRate = 20578;
constexpr int kMsgSpinupCount = 20579;
constexpr int kMsgSpinupDelay = 20580;
constexpr int kMsgCoercion = 20581;
constexpr int kMsgEccSize = 20583;
constexpr int kMsgEccLeakRate = 20584;
constexpr int kMsgZeroToThree = 20592;
constexpr int kMsgFailureEventOptions = 20596;
constexpr int kMsgDetectionType = 20597;
constexpr int kMsgCorrectiveAction = 20598;
constexpr int kMsgErrorThreshold = 20599;
constexpr int kMsgPollInterval = 20600;
constexpr int kMsgReplaceDisabled = 20601;
constexpr int kMsgSetFailed = 20603;
constexpr int kMsgBaseEnclLevel = 20605;
constexpr int kMsgNameLength = 20607;
// The one rejection text here that is not a catalogue number; controllerName() passes it through
// catalogueSubstitute() instead of message().
const char kMsgNameChars[] = "Invalid characters present in the [STR_CTRL_OBJ] name.";
constexpr int kMsgCacheOffload = 20608;
constexpr int kMsgYear = 20640;
constexpr int kMsgZeroOrOne = 20824;
constexpr int kMsgOneOrTwo = 20825;

std::string upper(std::string text)
{
    // The lambda takes unsigned char because std::toupper is undefined for negative values, which
    // a plain char can give for bytes above 127.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

std::string message(int code)
{
    return catalogueMessage(static_cast<uint32_t>(code));
}

// The modifiable flag through a property getter; false when the records
// cannot be read.
template <typename T>
bool modifiable(M* m, uint32_t (M::*getter)(T*, uint8_t*, uint8_t*))
{
    // A getter that fails counts as not modifiable, whatever flag it left behind, so the property
    // gets a refusal row and no write is tried. The value and the populated flag are thrown away.
    T value{};
    uint8_t populated = 0, changeable = 0;
    return (m->*getter)(&value, &populated, &changeable) == 0 && changeable != 0;
}

// The same test for getters that report through references and bool flags instead of pointers and
// bytes.
template <typename T>
bool modifiableRef(M* m, uint32_t (M::*getter)(T&, bool&, bool&))
{
    T value{};
    bool populated = false, changeable = false;
    return (m->*getter)(value, populated, changeable) == 0 && changeable;
}

// One option of the command as the property cases read it.
struct OptionValue {
    unsigned short key = 0;
    long long number = 0;   // the whole value, for range checks
    int value32 = 0;        // atoi of the text
    uint8_t value8 = 0;
    uint16_t value16 = 0;
    std::string text;       // as typed
    std::string word;       // upper-cased
};

// A null option gives the default record, with key 0 and empty texts, so the callers need no null
// test of their own.
OptionValue optionValue(const KeyValue* option)
{
    OptionValue v;
    if (option == nullptr)
        return v;
    v.key = option->getKey();
    v.text = option->getString();
    v.word = upper(v.text);
    v.number = option->getLongLong();
    v.value32 = option->getInt();
    // The narrowed copies keep only the low bits, so a case must test number before it writes one
    // of them. For 256 value8 is 0, which would look like a valid code.
    v.value8 = static_cast<uint8_t>(v.value32);
    v.value16 = static_cast<uint16_t>(v.value32);
    return v;
}

// Handles one set command. run() loads the cached record, hands each option to handleOption(),
// then commits. A case reads its option from v_, writes through m_ and appends to one of the two
// row arrays. Rows are only collected on the way; run() decides after the commit which of them are
// printed.
class CtrlPropertiesSetCp : public Processor<CtrlPropertiesSetCp> {
public:
    static constexpr const char* kLogName = "StCtPrCp";
    static constexpr unsigned short kCpIds[] = {TOKEN_CPID_SET_CTRL_PROPS};
    static constexpr unsigned short kTypes[] = {CTRL_TYPE_RAID, CTRL_TYPE_HBA};

protected:
    int run(CpController* controller, CmdObject* cmd) override;

private:
    // ---- rows ----
    // A failure row (status nonzero) or a text success row, and a number row.
    static void fillCtrlPropResultRow(int status, const std::string& name, const std::string& text, json::Object& row,
                                      const std::string& errorType)
    {
        // The flag asks for "-" in place of an empty message, so a failure row always has visible
        // text.
        ctrlprop::fillCtrlPropRow(status, name, text, row, errorType, true);
    }
    static void fillCtrlPropValueRow(const std::string& name, long value, json::Object& row)
    {
        ctrlprop::fillCtrlPropNumberRow(name, value, row);
    }
    void failRow(int status, const std::string& name, const std::string& text, const std::string& errorType);
    void setterFailRow(uint32_t status, const std::string& name);
    void nonModifiableRow(const std::string& name);
    // The drive type after a per-type property is none the property knows.
    void invalidDriveType(const std::string& name);
    void textRow(const std::string& name, const std::string& text);
    void numberRow(const std::string& name, long value);

    // The common shape of a property case: the modifiable test, the value
    // check (an empty rejection passes), the write and the success row.
    // True when the property was written.
    bool apply(const std::string& name, bool canModify, const std::string& rejection,
               const std::function<uint32_t()>& write, const std::function<void()>& success);
    // An on/off property: "ON" gives 1, any other word 0.
    template <typename T, typename S>
    void onOffCase(const std::string& name, uint32_t (M::*getter)(T*, uint8_t*, uint8_t*),
                   uint32_t (M::*setter)(const S*));
    // A number in [lo, hi] written as its low 8 bits, shown as a number.
    template <typename T>
    void rateCase(const std::string& name, uint32_t (M::*getter)(T*, uint8_t*, uint8_t*),
                  uint32_t (M::*setter)(const uint8_t*), long long lo, long long hi, const std::string& rejection);
    // A code in [lo, hi] shown by its text.
    template <typename T>
    void codeCase(const std::string& name, uint32_t (M::*getter)(T*, uint8_t*, uint8_t*),
                  uint32_t (M::*setter)(const uint8_t*), long long lo, long long hi, const std::string& rejection,
                  const std::function<std::string(unsigned)>& text);

    // The loop index goes by reference because cases with a companion option move it forward past
    // the option they have read.
    void handleOption(KeyValueFinder& finder, int& i, int count);
    void pdTempPollByType(KeyValueFinder& finder);
    void smartPoll(KeyValueFinder& finder, int& i, int count);
    void emergencySpares(KeyValueFinder& finder, int& i, int count);
    void replaceDrive(KeyValueFinder& finder, int& i, int count);
    void pollInterval(KeyValueFinder& finder, int& i, int count);
    void failOnSmartError(KeyValueFinder& finder, int& i, int count);
    void onlineCtrlReset(KeyValueFinder& finder, int& i, int count);
    // The row of a word the property does not take: refused, never dropped.
    void unsupportedWord(const std::string& name);
    void failureEventOptions(KeyValueFinder& finder);
    void controllerTime();
    void controllerName(KeyValueFinder& finder);
    int handleSetPSCommand(KeyValueFinder& finder);
    // The upper-cased text of the option after position i, which the case
    // consumes; empty when there is none.
    static std::string companion(KeyValueFinder& finder, int& i, int count);

    // Set by run() before the first option is handled; the cases use it without a null test.
    M* m_ = nullptr;
    // The option being handled, replaced on each turn of the loop in run(). companion() leaves it
    // alone, so it still holds the property's own value after the next option was consumed.
    OptionValue v_;
    // Status of the latest step only. The cases overwrite it and run() finally replaces it with
    // the commit status, so earlier failures must be remembered in anyFailure_.
    int status_ = 0;
    // The property handled last. A failed commit is reported under this name, so a case that
    // bypasses apply() has to set it itself.
    std::string name_;
    // Once true it stays true for the rest of the command and makes the exit code 1, even if later
    // options and the commit succeed.
    bool anyFailure_ = false;
    json::Array successes_;
    json::Array failures_;
};

// ---------------------------------------------------------------------------
// Rows
// ---------------------------------------------------------------------------

void CtrlPropertiesSetCp::invalidDriveType(const std::string& name)
{
    // The name is stored here because the callers reject the drive type before they reach apply(),
    // which would otherwise store it. unsupportedWord() differs: its callers have set name_
    // already.
    name_ = name;
    status_ = -1;
    failRow(-1, name, "Invalid Drive Type", "CLI");
}

void CtrlPropertiesSetCp::unsupportedWord(const std::string& name)
{
    status_ = -1;
    failRow(-1, name, "unsupported option", "CLI");
}

void CtrlPropertiesSetCp::failRow(int status, const std::string& name, const std::string& text, const std::string& errorType)
{
    json::Object row;
    // The status must not be 0: the row builder would then make a plain value row, and it would
    // end up among the failures.
    fillCtrlPropResultRow(status, name, text, row, errorType);
    failures_.pushBack(row);
    anyFailure_ = true;
}

void CtrlPropertiesSetCp::setterFailRow(uint32_t status, const std::string& name)
{
    std::string description, errorType;
    // The lookup supplies both the message and the error type for a status that came back from a
    // setter, whereas refusals decided in this class carry the fixed type "CLI".
    getfwerrordescription(static_cast<int>(status), description, errorType);
    failRow(static_cast<int>(status), name, description, errorType);
}

void CtrlPropertiesSetCp::nonModifiableRow(const std::string& name)
{
    // status_ stays as it was; the refusal reaches the exit code through anyFailure_, which
    // failRow() sets.
    failRow(-1, name, message(kMsgNonModifiable), "CLI");
}

void CtrlPropertiesSetCp::textRow(const std::string& name, const std::string& text)
{
    json::Object row;
    // With status 0 the builder returns before it writes an error type, so the "-" never shows.
    fillCtrlPropResultRow(0, name, text, row, "-");
    successes_.pushBack(row);
}

void CtrlPropertiesSetCp::numberRow(const std::string& name, long value)
{
    json::Object row;
    fillCtrlPropValueRow(name, value, row);
    successes_.pushBack(row);
}

// The order of the tests decides which message the user sees: a property that cannot be changed
// says so even when the value is wrong too. Both callbacks capture the caller's locals by
// reference, which holds because they run before this returns. For a rebuild rate of 150 on a
// modifiable controller the rejection text is not empty, so a failure row is added and the write
// never runs.
bool CtrlPropertiesSetCp::apply(const std::string& name, bool canModify, const std::string& rejection,
                     const std::function<uint32_t()>& write, const std::function<void()>& success)
{
    name_ = name;
    if (!canModify) {
        nonModifiableRow(name);
        return false;
    }
    if (!rejection.empty()) {
        status_ = -1;
        failRow(-1, name, rejection, "CLI");
        return false;
    }
    const uint32_t status = write();
    status_ = static_cast<int>(status);
    if (status != 0) {
        setterFailRow(status, name);
        return false;
    }
    // The success row is queued as soon as the cached record took the value. The firmware has not
    // seen it yet, which is why run() holds the rows back until the commit status is known.
    success();
    return true;
}

template <typename T, typename S>
void CtrlPropertiesSetCp::onOffCase(const std::string& name, uint32_t (M::*getter)(T*, uint8_t*, uint8_t*),
                         uint32_t (M::*setter)(const S*))
{
    // S is deduced from the setter, so the state passed by address has exactly the width that the
    // setter reads. The getter's value type T may differ from it.
    const S state = v_.word == "ON" ? 1 : 0;
    apply(name, modifiable(m_, getter), std::string(), [&] { return (m_->*setter)(&state); },
          [&] { textRow(name, onOff(state != 0)); });
}

template <typename T>
void CtrlPropertiesSetCp::rateCase(const std::string& name, uint32_t (M::*getter)(T*, uint8_t*, uint8_t*),
                        uint32_t (M::*setter)(const uint8_t*), long long lo, long long hi, const std::string& rejection)
{
    // The test uses the whole number, not the byte. For a range of 1 to 100, an input of 300 is
    // refused, although its low 8 bits are 44 and would pass. The callers keep hi at 255 or below,
    // so an accepted value loses nothing in the byte.
    const bool inRange = v_.number >= lo && v_.number <= hi;
    const uint8_t value = v_.value8;
    apply(name, modifiable(m_, getter), inRange ? std::string() : rejection, [&] { return (m_->*setter)(&value); },
          [&] { numberRow(name, value); });
}

// Works as rateCase() does, but the row shows words. The text parameter takes functions that
// return const char* as well as std::string, since std::function converts the result.
template <typename T>
void CtrlPropertiesSetCp::codeCase(const std::string& name, uint32_t (M::*getter)(T*, uint8_t*, uint8_t*),
                        uint32_t (M::*setter)(const uint8_t*), long long lo, long long hi,
                        const std::string& rejection, const std::function<std::string(unsigned)>& text)
{
    const bool inRange = v_.number >= lo && v_.number <= hi;
    const uint8_t value = v_.value8;
    apply(name, modifiable(m_, getter), inRange ? std::string() : rejection, [&] { return (m_->*setter)(&value); },
          [&] { textRow(name, text(value)); });
}

std::string CtrlPropertiesSetCp::companion(KeyValueFinder& finder, int& i, int count)
{
    // As i is the index of the loop in run(), an option consumed here is not handled again as a
    // property. With 4 options and i at 2, i becomes 3 and the loop ends after it; with i at 3
    // there is nothing left, i stays and the result is empty. A null entry is consumed too and
    // also reads as empty.
    if (i + 1 >= count)
        return std::string();
    ++i;
    KeyValue* next = finder.getAt(i);
    return next != nullptr ? upper(next->getString()) : std::string();
}

// ---------------------------------------------------------------------------
// The command
// ---------------------------------------------------------------------------

int CtrlPropertiesSetCp::run(CpController* controller, CmdObject* cmd)
{
    debugLog(3, "StCtPrCp::Process Enterinig");
    Controller* ctrl = controller != nullptr ? controller->getController() : nullptr;
    KeyValueFinder finder(cmd->getKeyValueList());
    // A missing CpController, a missing Controller and a missing manager all end as a null m_, so
    // the one test below covers the three cases.
    m_ = ctrl != nullptr ? CtrlDataManager::getInstance(ctrl) : nullptr;
    if (m_ == nullptr) {
        debugLog(3, "StCtPrCp::process CtrlDataManager instance failed");
        return -1;
    }
    // This manager and the volume manager below are only asked for and not used further here, but
    // the command stops before it opens the update if either cannot be had.
    if (ConfigDataManager::getInstance(ctrl) == nullptr) {
        debugLog(3, "StCtPrCp::process ConfigDataManager instance failed");
        return handleOutput(-1, message(kMsgConfigInstance));
    }
    if (VolumeDataManager::getInstance(ctrl) == nullptr) {
        debugLog(3, "StCtPrCp::process DriveDataManager instance failed");
        return handleOutput(-1, message(kMsgDataManager));
    }
    // The record is read with the controller held, up to the commit.
    const uint32_t load = m_->beginCtrlPropUpdate();
    if (load != 0) {
        std::string description;
        getfwerrordescription(static_cast<int>(load), description, *m_errorType);
        // Only the error type from the lookup above is kept; its description is replaced by the
        // wording of readWords().
        description = readWords(static_cast<int>(load));
        // The update is closed on a failed load as well, so that each begin has its end, and its
        // result is dropped in favour of the load status. In the return below, a load status of
        // 0x0100 has a low byte of 0 and becomes 255, while 0x0105 is passed on unchanged.
        m_->endCtrlPropUpdate();
        // A status whose low byte is 0 must not read as success.
        return handleOutput((load & 0xFFu) != 0 ? static_cast<int>(load) : 255, description);
    }

    const int count = finder.getCount();
    // A failing option does not end the loop: the ones after it are still tried, and each gets its
    // own row. handleOption() may raise i, so one turn can use up two options.
    for (int i = 0; i < count; ++i) {
        v_ = optionValue(finder.getAt(i));
        handleOption(finder, i, count);
    }

    // One commit for every property the options changed.
    std::string description;
    // Reached even when every option was refused, because the update opened above has to be closed
    // in any case.
    uint32_t commit = m_->endCtrlPropUpdate();
    // From here on status_ speaks for the commit alone, so one refused option does not hide the
    // success rows of the others.
    status_ = static_cast<int>(commit);
    if (commit != 0) {
        std::string text;
        getfwerrordescription(static_cast<int>(commit), text, *m_errorType);
        // Some non-zero statuses of this command are notices and not errors. status_ goes back to
        // 0 so that the success rows are still printed, and the text is handed to the output as
        // the description.
        if (VantorumFacade::lastStatusIsNotice(static_cast<int>(commit), KV8_DCMD_CTRL_PROP_SET)) {
            status_ = 0;
            description = text;
        } else {
            text = failureWords(static_cast<int>(commit), message(kMsgSetFailed), *m_errorType);
            description = text;
            // One row stands for the whole commit and carries the name of the property handled
            // last, since the record goes out in a single command and the status does not tell the
            // properties apart.
            failRow(static_cast<int>(commit), name_, text, *m_errorType);
        }
    }

    if (failures_.size() > 0)
        *m_detailedRows = failures_;
    // A queued success row only says that the cached record was changed. If the commit failed none
    // of them is shown, because the controller did not confirm the new values.
    if (successes_.size() > 0 && status_ == 0)
        (*m_responseObject)["Controller Properties"] = successes_;
    debugLog(3, "StCtPrCp::Process Exiting - retCode:%d", status_);
    // A property that failed or was refused fails the command with 1; a
    // failed row that carries the firmware's status decides the exit.
    return handleOutput(anyFailure_ ? 1 : 0, description);
}

// One property option. To find a property's code: the option word of the
// command line is a keyword (grammar/KeywordTable.cpp: "REBUILDRATE" is
// TOKEN_REBUILDRATE), and its case below names the property as its row
// shows it ("Rebuild Rate(%)"). The cases come in the order the options are
// checked: single values, then the options that take companions (their
// own functions below), then the controller time and power save. The
// helpers onOffCase, rateCase and codeCase serve the properties of one
// on/off, percentage or coded value; apply() the rest.
void CtrlPropertiesSetCp::handleOption(KeyValueFinder& finder, int& i, int count)
{
    const std::string pd = driveTerm();
    switch (v_.key) {
    // ---- first group: single values ----
    case TOKEN_PERST:
        // The range matches the four entries of the text table, so "Unknown" cannot appear in a
        // success row. The same holds for the reference clock below.
        codeCase("PERST", &M::getpciePERSTOverride, &M::setPciePERSTOverride, 0, 3, message(kMsgZeroToThree),
                 ctrlprop::perstText);
        break;
    case TOKEN_REFCLK:
        codeCase("PCIe Reference Clock", &M::getPcieRefClkOverride, &M::setPcieRefClkOverride, 0, 3,
                 message(kMsgZeroToThree), ctrlprop::refClkText);
        break;
    case TOKEN_REBUILDOPERATINGMODE: {
        const bool ok = v_.number >= 1 && v_.number <= 2;
        const uint8_t mode = v_.value8;
        // Goes through apply() directly because this getter reports through references and the
        // setter takes its value directly, neither of which fits codeCase(). The next two
        // properties are handled this way for the same reason.
        apply("Rebuild Operating Mode Priority", modifiableRef(m_, &M::getRebuildOperatingMode),
              ok ? std::string() : message(kMsgOneOrTwo), [&] { return m_->setRebuildOperatingMode(mode); },
              [&] { textRow("Rebuild Operating Mode Priority", ctrlprop::rebuildModeText(mode)); });
        break;
    }
    case TOKEN_FIRSTDEVICEID: {
        const bool ok = v_.number >= 0 && v_.number <= 65535;
        // The conversion comes before the range test takes effect: -1 turns into 4294967295 here,
        // but ok is then false and apply() never calls the write.
        const uint32_t id = static_cast<uint32_t>(v_.value32);
        apply("First Reporting Device Persistent Id", modifiableRef(m_, &M::getFirstDevicePersistentId),
              ok ? std::string() : "Valid range is from 0 to 65535.",
              [&] { return m_->setFirstDevicePersistentId(id); },
              [&] { textRow("First Reporting Device Persistent Id", format("%d", v_.value32)); });
        break;
    }
    case TOKEN_DEVCEREPORTINGORDER: {
        const bool ok = v_.number >= 0 && v_.number <= 1;
        const uint8_t order = v_.value8;
        apply("Device Reporting Order", modifiableRef(m_, &M::getDeviceReportingOrder),
              ok ? std::string() : message(kMsgZeroOrOne), [&] { return m_->setDeviceReportingOrder(order); },
              [&] { textRow("Device Reporting Order", ctrlprop::reportingOrderText(order)); });
        break;
    }
    case TOKEN_DATA_LOSS_WARNING:
        onOffCase("Data Loss Warning", &M::getDataLossWarningState, &M::setDataLossWarningState);
        break;
    case TOKEN_HOST_SECURITY_JBOD:
        onOffCase(message(kMsgHostJbodSecurity), &M::getHostSecurityOnAdvHostPD, &M::setHostSecurityOnAdvHostPD);
        break;
    case TOKEN_SECURITY_JBOD:
        onOffCase(message(kMsgFwJbodSecurity), &M::getOrvantinOnAdvHostPD, &M::setOrvantinOnAdvHostPD);
        break;
    case TOKEN_PDTEMPPOLL:
        onOffCase(format("%s Temperature Poll", pd.c_str()), &M::getPdTempPoll, &M::setPdTempPoll);
        break;
    case TOKEN_DRIVEWCEFOREBUILD:
        onOffCase("Drive WCE For Rebuild", &M::getDriveWCEforRebuild, &M::setDriveWCEforRebuild);
        break;
    case TOKEN_CACHEOFFLOADENCTYPE:
        codeCase("Cache Offload Encryption Type", &M::getCacheOffloadEncryptionType, &M::setCacheOffloadEncryptionType,
                 0, 1, message(kMsgCacheOffload), ctrlprop::cacheOffloadText);
        break;
    case TOKEN_BASEENCLLEVEL:
        codeCase("Base Enclosure Level", &M::getBaseEnclLevel, &M::setBaseEnclLevel, 0, 1, message(kMsgBaseEnclLevel),
                 ctrlprop::baseEnclLevelText);
        break;
    case TOKEN_MAINTAINJBODDFAILHISTORY:
        onOffCase(message(kMsgMaintainJbodHistory), &M::getMaintainJbodFailHistory, &M::setMaintainJbodFailHistory);
        break;
    case TOKEN_JBODLEDMGMT:
        onOffCase(message(kMsgJbodSesManagement), &M::getAdvHostPdSesMgmt, &M::setAdvHostPdSesMgmt);
        break;
    case TOKEN_SESVPDASSOCIATION: {
        const std::string name = "SES VPD Association";
        // Does the steps of apply() by hand, with a support test in front, so a controller without
        // the feature reports that and not a property that cannot be modified. name_ has to be set
        // here for the same reason.
        name_ = name;
        if (!m_->isSesMultipathConfigSupported()) {
            status_ = -1;
            failRow(-1, name, message(kMsgSesMultipath), "CLI");
            break;
        }
        if (!modifiable(m_, &M::getSesMultiPathConfig)) {
            nonModifiableRow(name);
            break;
        }
        const uint8_t state = v_.word == "LUN" ? 1 : 0;
        const uint32_t status = m_->setSesMultiPathConfig(&state);
        status_ = static_cast<int>(status);
        if (status != 0) {
            std::string description, errorType;
            getfwerrordescription(static_cast<int>(status), description, errorType);
            failRow(static_cast<int>(status), name, description, errorType);
        } else {
            textRow(name, v_.word);
        }
        break;
    }
    case TOKEN_OCERATE:
        rateCase("OCE Rate(%)", &M::getOCERate, &M::setOCERate, 1, 100, message(kMsgOceRate));
        break;
    case TOKEN_BOOTMODE: {
        // The word decides before anything is read.
        if (v_.word != "COE" && v_.word != "SMOE") {
            name_ = "Boot Mode";
            unsupportedWord(name_);
            break;
        }
        // The test above leaves only two words, so whatever is not COE must be SMOE. The codes
        // agree with bootModeText(): 0 is COE and 1 is SMOE.
        const uint8_t mode = v_.word == "COE" ? 0 : 1;
        apply("Boot Mode", modifiable(m_, &M::getBootMode), std::string(), [&] { return m_->setBootMode(&mode); },
              [&] { textRow("Boot Mode", v_.word); });
        break;
    }

    // ---- first group: companion options ----
    case TOKEN_PDTEMPPOLLADV: pdTempPollByType(finder); break;
    case TOKEN_SMART_POLL: smartPoll(finder, i, count); break;
    case TOKEN_EMERGENCY: emergencySpares(finder, i, count); break;
    case TOKEN_REPLACE_DRIVE: replaceDrive(finder, i, count); break;

    // ---- second group: single values ----
    case TOKEN_REBUILDRATE:
        rateCase("Rebuild Rate(%)", &M::getRebuildRate, &M::setRebuildRate, 1, 100, message(kMsgRebuildRate));
        break;
    case TOKEN_PATROLREADRATE:
        rateCase("Patrol Read Rate(%)", &M::getPatrolReadRate, &M::setPatrolReadRate, 1, 100,
                 message(kMsgPatrolReadRate));
        break;
    case TOKEN_BGIRATE:
        rateCase("BGI Rate(%)", &M::getBGIRate, &M::setBGIRate, 1, 100, message(kMsgBgiRate));
        break;
    case TOKEN_CCRATE:
        rateCase("Consistency Check Rate(%)", &M::getCCRate, &M::setCCRate, 1, 100, message(kMsgCcRate));
        break;
    case TOKEN_SPINUPDRVCNT: {
        // Bound by the controller's drive count and by the 8-bit field.
        uint16_t maximum = 0;
        m_->getMaxAllowedPD(&maximum);
        // With a limit of 240 drives the bound is 240; with 1024 it is 255, the most the byte
        // written by rateCase() can hold. The maximum starts at 0, so if the query leaves it
        // untouched only a count of 0 is accepted.
        const int bound = std::min<int>(maximum, 255);
        // The catalogue text serves as the printf format and is filled with the bound, so a change
        // to that message must keep its one integer field.
        rateCase("Spinup Drive Count", &M::getSpinupDriveCount, &M::setSpinupDriveCount, 0, bound,
                 format(message(kMsgSpinupCount).c_str(), bound));
        break;
    }
    case TOKEN_SPINUPDELAY:
        rateCase("Spinup Delay(second(s))", &M::getSpinupDelay, &M::setSpinupDelay, 0, 255, message(kMsgSpinupDelay));
        break;
    case TOKEN_COERCIONMODE:
        // Only 0 to 2 pass, so the row shows one of the three known sizes, for example "1 (128
        // MiB)".
        codeCase("Drive Coercion Mode", &M::getCoercionMode, &M::setCoercionMode, 0, 2, message(kMsgCoercion),
                 ctrlprop::coercionText);
        break;
    case TOKEN_ECCBUCKETSIZE:
        rateCase("Ecc Bucket Size(Entries)", &M::getECCBucketSize, &M::setECCBucketSize, 0, 255, message(kMsgEccSize));
        break;
    case TOKEN_ECCBUCKETLEAKRATE: {
        // The range needs 16 bits, so rateCase() with its single byte cannot serve it. An input of
        // 65536 would be 0 in value16, but the test on the whole number refuses it first.
        const bool ok = v_.number >= 0 && v_.number <= 65535;
        const uint16_t rate = v_.value16;
        apply("Ecc Bucket Leak Rate(minute(s))", modifiable(m_, &M::getECCBucketLeakRate),
              ok ? std::string() : message(kMsgEccLeakRate), [&] { return m_->setECCBucketLeakRate(&rate); },
              [&] { textRow("Ecc Bucket Leak Rate(minute(s))", format("%d", rate)); });
        break;
    }
    case TOKEN_EPACKWARNING:
        onOffCase("Energy Pack Warning", &M::getEnergyPackWarningState, &M::setEnergyPackWarningState);
        break;
    case TOKEN_MAINTAINPDFAILHISTORY:
        onOffCase("Maintain Drive Fail History", &M::getMaintainPdFailHistory, &M::setMaintainPdFailHistory);
        break;
    case TOKEN_PRCORRECTCONFGUREDAREAS:
        onOffCase("Patrol Read Correct UnConfigured Areas", &M::getPrCorrectUncfgdAreas, &M::setPrCorrectUncfgdAreas);
        break;
    case TOKEN_EXPOSEENCLOSUREDEVICES:
        onOffCase("Expose Enclosure Device", &M::getExposeEnclDevices, &M::setExposeEnclDevices);
        break;
    case TOKEN_AUTOREBUILD:
        onOffCase("Auto Rebuild", &M::getAutoRebuildState, &M::setAutoRebuildState);
        break;
    case TOKEN_SUPPORTSSDPATROLREAD:
        onOffCase("Support SSD Patrol Read", &M::getSSDPatrolReadState, &M::setSSDPatrolReadState);
        break;
    case TOKEN_ALLOWBOOTWITHPRESERVEDCACHE:
        onOffCase("Boot With Preserved Cache", &M::getBootWithPreservedCacheState, &M::setBootWithPreservedCacheState);
        break;
    case TOKEN_ABORTCCONERROR:
        onOffCase("Abort CC On Error", &M::getAbortCCOnError, &M::setAbortCCOnError);
        break;
    case TOKEN_ENBL_SMARTER: {
        name_ = "Emergency SMARTer";
        bool supported = false;
        // The flag starts as false, so a query that fails without filling it counts as no support,
        // and the status it returned is then replaced by -1.
        status_ = static_cast<int>(m_->isEmergencySparesSupported(supported));
        if (!supported) {
            status_ = -1;
            failRow(-1, name_, message(kMsgEmergencySpare), "CLI");
            break;
        }
        onOffCase("Emergency SMARTer", &M::getUseEmergencySparesForSMARTer, &M::setUseEmergencySparesForSMARTer);
        break;
    }
    case TOKEN_NAME: controllerName(finder); break;

    // ---- second group: companions, time and power save ----
    case TOKEN_SMARTPOLLINTERVAL: pollInterval(finder, i, count); break;
    case TOKEN_SMARTERROR: failOnSmartError(finder, i, count); break;
    case TOKEN_OCR: onlineCtrlReset(finder, i, count); break;
    case TOKEN_PDFAILEVENT_OPT: failureEventOptions(finder); break;
    case TOKEN_TIME: controllerTime(); break;
    case TOKEN_PS:
        // processSetPSCmd() is given the row arrays itself and does not go through failRow(), so a
        // failure has to be noted here or the command would still exit with 0.
        if (handleSetPSCommand(finder) != 0)
            anyFailure_ = true;
        break;
    // Sub-options that a case finds by key, such as the three read by failureEventOptions(), also
    // arrive here on their own turn and need no action.
    default:
        // The controller selection and the words that accompany a property.
        break;
    }
}

// ---------------------------------------------------------------------------
// Properties with companion options
// ---------------------------------------------------------------------------

void CtrlPropertiesSetCp::pdTempPollByType(KeyValueFinder& finder)
{
    KeyValue* option = finder.find(TOKEN_PDTEMPPOLLADV);
    const std::string word = option != nullptr ? upper(option->getString()) : std::string();
    const uint8_t state = word == "ON" ? 1 : 0;
    debugLog(3, "StCtPrCp::process - PD Temp Poll RAID/JBOD stateStr=%s, tempValue8=%d", word.c_str(), state);
    const std::string pd = driveTerm();
    // One drive type is written per call, and RAID is tested first, so it wins if both keys are
    // present.
    if (finder.countKey(TOKEN_RAID_STR) > 0) {
        const std::string name = format("%s Temperature Poll - RAID", pd.c_str());
        apply(name, modifiable(m_, &M::getPdTempPollOnRAIDDrive), std::string(),
              [&] { return m_->setPdTempPollOnRAIDDrive(&state); }, [&] { textRow(name, onOff(state)); });
    } else if (finder.countKey(TOKEN_JBOD) > 0) {
        const std::string name = format("%s Temperature Poll - %s", pd.c_str(), jbodTerm().c_str());
        apply(name, modifiable(m_, &M::getPdTempPollOnJBODDrive), std::string(),
              [&] { return m_->setPdTempPollOnJBODDrive(&state); }, [&] { textRow(name, onOff(state)); });
    }
}

void CtrlPropertiesSetCp::smartPoll(KeyValueFinder& finder, int& i, int count)
{
    debugLog(3, "StCtPrCp::process - Smart Poll");
    // The on/off word is still in v_ after this call, so for an option ON followed by RAID, type
    // is "RAID" while onOffCase() reads "ON".
    const std::string type = companion(finder, i, count);
    // Both JBOD and NONRAID are taken for pass-through drives, whichever of the two terms the
    // catalogue currently shows. An empty text, as when no option follows, ends as an invalid
    // drive type.
    if (type == "RAID")
        onOffCase(format("SmartPoll-RAID %ss", driveTerm().c_str()), &M::getSmartPollOnRAIDDrive,
                  &M::setSmartPollOnRAIDDrive);
    else if (type == "JBOD" || type == "NONRAID")
        onOffCase(message(kMsgSmartPollJbod), &M::getSmartPollOnJBODDrive, &M::setSmartPollOnJBODDrive);
    else
        invalidDriveType("SmartPoll");
}

void CtrlPropertiesSetCp::emergencySpares(KeyValueFinder& finder, int& i, int count)
{
    name_ = "Emergency";
    bool supported = false;
    // The return value is not looked at; supported starts as false, so only a query that sets it
    // lets the option continue.
    m_->isEmergencySparesSupported(supported);
    if (!supported) {
        status_ = -1;
        failRow(-1, "Emergency", message(kMsgEmergencySpare), "CLI");
        return;
    }
    const uint8_t state = v_.word == "ON" ? 1 : 0;
    // Called only to step past the next option, so its text is dropped. Which spare kind is meant
    // comes from the keys present anywhere in the command, with TOKEN_ENBL_GHSP tested first.
    companion(finder, i, count);
    if (finder.countKey(TOKEN_ENBL_GHSP) > 0) {
        apply("Emergency GHS", modifiable(m_, &M::getUseGlobalSparesForEmergency), std::string(),
              [&] { return m_->setUseGlobalSparesForEmergency(&state); },
              [&] { textRow("Emergency GHS", onOff(state)); });
    } else if (finder.countKey(TOKEN_ENBL_UG) > 0) {
        apply("Emergency UG", modifiable(m_, &M::getUseUnconfGoodForEmergency), std::string(),
              [&] { return m_->setUseUnconfGoodForEmergency(&state); },
              [&] { textRow("Emergency UG", onOff(state)); });
    } else {
        unsupportedWord(name_);
    }
}

void CtrlPropertiesSetCp::replaceDrive(KeyValueFinder& finder, int& i, int count)
{
    const std::string name = "Replace Drive";
    name_ = name;
    const uint32_t state = v_.word == "ON" ? 1 : 0;
    const std::string type = companion(finder, i, count);
    uint32_t copyback = 0;
    uint8_t populated = 0, canModify = 0;
    m_->getCopyBackState(&copyback, &populated, &canModify);
    // canModify starts at 0, so if the read above does not fill it, the property counts as fixed.
    // The two SMART types are left out here because they are checked with their own getters
    // further down.
    if ((type == "ALL" || type == "CTRL") && !canModify) {
        nonModifiableRow(name);
        return;
    }
    if (type == "ALL") {
        // The setter reports through these flags which of the three settings it wrote, and each
        // flag that is set gets its own row. One ALL option can therefore add up to three success
        // rows.
        uint8_t replaceSet = 0, hddSet = 0, ssdSet = 0;
        const uint32_t status = m_->setAllCopyback(&state, &replaceSet, &hddSet, &ssdSet);
        status_ = static_cast<int>(status);
        if (status != 0) {
            setterFailRow(status, name);
            return;
        }
        if (replaceSet)
            textRow(name, onOff(state));
        if (ssdSet)
            textRow("SSD SMARTer Enabled", onOff(state));
        if (hddSet)
            textRow("HDD SMARTer Enabled", onOff(state));
        return;
    }
    if (type == "SMARTSSD" || type == "SMARTHDD") {
        const bool ssd = type == "SMARTSSD";
        // The SSD and HDD members share their signatures, so a pair of member pointers selects the
        // setting and the checks and the write below are written once for both.
        auto getter = ssd ? &M::getSSDSMARTCopyBackState : &M::getSMARTCopyBackState;
        auto setter = ssd ? &M::setSSDSMARTCopyBackState : &M::setSMARTCopyBackState;
        if (!modifiable(m_, getter)) {
            nonModifiableRow(name);
            return;
        }
        // The copyback state as the cached record holds it now.
        uint32_t current = 0;
        m_->getCopyBackState(&current, &populated, &canModify);
        // Copyback on a SMART error can be turned on only while copyback itself is on; turning it
        // off is allowed in either state. As the cached record is asked, an earlier option of the
        // same command that turned copyback on is enough.
        if (current == 0 && state == 1) {
            status_ = -1;
            failRow(-1, name, message(kMsgReplaceDisabled), "CLI");
            return;
        }
        const uint32_t status = (m_->*setter)(&state);
        status_ = static_cast<int>(status);
        if (status != 0)
            setterFailRow(status, name);
        else
            textRow(name, type);
        return;
    }
    if (type == "CTRL") {
        const uint32_t on = state != 0 ? 1 : 0;
        const uint32_t status = m_->setCopyBackState(&on);
        status_ = static_cast<int>(status);
        if (status != 0)
            setterFailRow(status, name);
        else
            textRow(name, type);
        return;
    }
    // Also reached with an empty type, when the property is the last option and companion() found
    // nothing after it.
    unsupportedWord(name);
}

void CtrlPropertiesSetCp::pollInterval(KeyValueFinder& finder, int& i, int count)
{
    debugLog(3, "StCtPrCp::process - Smart Poll Interval");
    const OptionValue interval = v_;
    const std::string type = companion(finder, i, count);
    const std::string pd = driveTerm();
    const bool internal = type == "INTERNAL";
    // The drive type is settled before the number, because it selects both the row name and the
    // setter. A wrong type together with a wrong interval therefore reports only the type.
    if (!internal && type != "EXTERNAL") {
        invalidDriveType("SmartPollInterval");
        return;
    }
    const std::string name = format(internal ? "SMART/Temperature Poll Interval-For Internal %ss only(second(s))"
                                             : "SMART/Temperature Poll Interval-For External %ss only(second(s))",
                                    pd.c_str());
    const bool canModify = internal ? modifiable(m_, &M::getSmartPollIntervalInternal)
                                    : modifiable(m_, &M::getSmartPollIntervalExternal);
    // The upper limit fits 16 bits, so the narrowed seconds equal the number for every accepted
    // value. An input of 65546 would narrow to 10, but it is refused here by its full value.
    const bool ok = interval.number >= 5 && interval.number <= 1800;
    const uint16_t seconds = interval.value16;
    apply(name, canModify, ok ? std::string() : message(kMsgPollInterval),
          [&] {
              return internal ? m_->setSmartPollIntervalInternal(&seconds) : m_->setSmartPollIntervalExternal(&seconds);
          },
          [&] { numberRow(name, seconds); });
}

void CtrlPropertiesSetCp::failOnSmartError(KeyValueFinder& finder, int& i, int count)
{
    debugLog(3, "StCtPrCp::process - Smart Error");
    // Follows smartPoll(): the next option names the drive type, while the on/off word stays in v_
    // for onOffCase().
    const std::string type = companion(finder, i, count);
    if (type == "RAID")
        onOffCase(format("Fail On Smart Error-RAID %ss", driveTerm().c_str()), &M::getFailRAIDPdOnSmartError,
                  &M::setFailRAIDPdOnSmartError);
    else if (type == "JBOD" || type == "NONRAID")
        onOffCase(message(kMsgFailJbodOnSmartError), &M::getFailJBODPdOnSmartError, &M::setFailJBODPdOnSmartError);
    else
        invalidDriveType("Fail On Smart Error");
}

void CtrlPropertiesSetCp::onlineCtrlReset(KeyValueFinder& finder, int& i, int count)
{
    name_ = "Online Controller Reset";
    // A set bit disables that kind of online controller reset.
    const uint32_t disable = v_.word == "ON" ? 0 : 1;
    const std::string type = companion(finder, i, count);
    const bool all = type == "ALL";
    // The type is checked before any getter is called, so an unknown or absent type costs no read
    // and writes nothing.
    if (!all && type != "AUTO") {
        unsupportedWord(name_);
        return;
    }
    const std::string rowName = all ? "All Online Controller Reset" : "Auto Online Controller Reset";
    const bool canModify =
        all ? modifiable(m_, &M::getAllOnlineCtrlResetState) : modifiable(m_, &M::getAutoOnlineCtrlResetState);
    if (!canModify) {
        nonModifiableRow("Online Controller Reset");
        return;
    }
    const uint32_t status = all ? m_->setAllOnlineCtrlResetState(&disable) : m_->setAutoOnlineCtrlResetState(&disable);
    status_ = static_cast<int>(status);
    // The row shows the opposite of the stored flag: the word ON gives disable 0, and the row then
    // reads "On".
    if (status != 0)
        setterFailRow(status, rowName);
    else
        textRow(rowName, onOff(disable == 0));
}

void CtrlPropertiesSetCp::failureEventOptions(KeyValueFinder& finder)
{
    name_ = "Drive Failure Event Options";
    // Support is tested once for the whole group, so a controller without it gives a single
    // failure row however many sub-options were typed.
    if (!m_->isDegradedMediaSupported()) {
        status_ = -1;
        failRow(-1, name_, message(kMsgFailureEventOptions), "CLI");
        return;
    }
    // One table entry for each sub-option, so that a single loop can do the lookup, the checks,
    // the write and the row for all of them.
    struct SubOption {
        unsigned short key;
        uint32_t (M::*getter)(uint8_t*, uint8_t*, uint8_t*);
        uint32_t (M::*setter)(const uint8_t*);
        long long bound;
        int rejection;
        const char* name;
        std::function<std::string(unsigned)> text;
    };
    // The table order is the order of processing, whatever the order on the command line. It
    // matters because an entry that cannot be modified ends the loop, while those before it have
    // already been written to the record.
    const SubOption subOptions[] = {
        {TOKEN_DETECTION_TYPE, &M::getPDDgdDetectionType, &M::setPDDgdDetectionType, 3, kMsgDetectionType,
         "Drive Detection Type", [](unsigned x) { return std::string(ctrlprop::detectionTypeText(x)); }},
        {TOKEN_CORRECTIVE_ACTION, &M::getPDDgdCorrectiveAction, &M::setPDDgdCorrectiveAction, 1,
         kMsgCorrectiveAction, "Drive Corrective Action", [](unsigned x) { return format("%d", x); }},
        {TOKEN_ERROR_THRESOLD, &M::getPDDgdErrorThreshold, &M::setPDDgdErrorThreshold, 3, kMsgErrorThreshold,
         "Drive Error Threshold", [](unsigned x) { return format("%d", x); }},
    };
    for (const SubOption& sub : subOptions) {
        // A sub-option that was not typed is skipped without a row, so its current setting stays
        // as it is.
        KeyValue* option = finder.find(sub.key);
        if (option == nullptr)
            continue;
        if (!modifiable(m_, sub.getter)) {
            // The options after a fixed one are not looked at.
            nonModifiableRow(name_);
            return;
        }
        // The whole value is checked: 256 is out of range, not 0.
        const long long number = option->getLongLong();
        // A value out of range refuses this sub-option only, and the loop goes on with the next
        // one. The bounds are 3 or 1, so the later cast to a byte loses nothing.
        if (number < 0 || number > sub.bound) {
            status_ = -1;
            failRow(-1, name_, message(sub.rejection), "CLI");
            continue;
        }
        name_ = sub.name;
        const uint8_t value = static_cast<uint8_t>(number);
        const uint32_t status = (m_->*sub.setter)(&value);
        status_ = static_cast<int>(status);
        if (status != 0)
            setterFailRow(status, name_);
        else
            textRow(name_, sub.text(value));
    }
}

// ---------------------------------------------------------------------------
// Controller time, name and power save
// ---------------------------------------------------------------------------

void CtrlPropertiesSetCp::controllerTime()
{
    debugLog(4, "StCtPrCp::Process - Set IOC Timestamp");
    const std::string name = "System Time(Local Time yyyy/mm/dd hh:mm:sec)";
    name_ = name;
    // The time comes from the host clock and not from the option's text. localtime_r fills the
    // caller's struct in the host's time zone and uses no shared static buffer, unlike localtime.
    const time_t now = time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 stand for January 2024. The sums
    // serve the log, the year test and the row, while the setter gets the struct with its raw
    // fields.
    const int year = local.tm_year + 1900, month = local.tm_mon + 1;
    debugLog(3, "StCtPrCp::process - Year:%d Month:%d Day:%d Hour:%d Minutes:%d Seconds:%d", year, month,
             local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    // Catches a host clock that was never set: at the start of the Unix epoch tm_year is 70, which
    // gives 1970 and is refused.
    if (year <= 1999) {
        status_ = -1;
        failRow(-1, name, message(kMsgYear), "CLI");
        return;
    }
    const int status = m_->setIOCTimestamp(&local);
    status_ = status;
    if (status != 0)
        setterFailRow(static_cast<uint32_t>(status), name);
    else
        textRow(name, format("%02d/%02d/%02d %02d:%02d:%02d", year, month, local.tm_mday, local.tm_hour, local.tm_min,
                             local.tm_sec));
}

void CtrlPropertiesSetCp::controllerName(KeyValueFinder& finder)
{
    name_ = "Name";
    KeyValue* option = finder.find(TOKEN_NAME, 0);
    // The name is taken as typed and not from the upper-cased word, so its letter case is kept.
    const std::string text = option != nullptr ? option->getString() : std::string();
    // The length counts bytes, not characters: 31 bytes pass and 32 are refused, and a name in a
    // multi-byte encoding reaches the limit sooner.
    if (text.size() > 31) {
        status_ = -1;
        failRow(-1, "Name", message(kMsgNameLength), "CLI");
        return;
    }
    if (!isStorableName(text, NameChars::Text)) {
        status_ = -1;
        failRow(-1, "Name", catalogueSubstitute(kMsgNameChars), "CLI");
        return;
    }
    std::string current;
    uint8_t populated = 0, canModify = 0;
    // This getter is called directly because the name needs a string and a failed read should
    // leave its status in status_. canModify starts at 0, so a read that does not fill it leads to
    // the refusal in apply().
    status_ = static_cast<int>(m_->getName(&current, &populated, &canModify));
    apply("Name", canModify != 0, std::string(), [&] { return m_->setName(text.c_str()); },
          [&] { textRow("Name", text); });
}

// Collects the word, the drive kind and the numbers from the whole command into one request,
// because they are applied together and not option by option. The result goes back to
// handleOption(), which turns a non-zero value into a failed command.
int CtrlPropertiesSetCp::handleSetPSCommand(KeyValueFinder& finder)
{
    debugLog(3, "StCtPrCp::handleSetPSCommand Entering");
    CtrlDataManager::PowerSaveRequest request;
    if (KeyValue* ps = finder.find(TOKEN_PS)) {
        const std::string word = upper(ps->getString());
        // Here a word other than ON or OFF is kept apart as -1, whereas the plain on/off
        // properties read any word but ON as off.
        request.ds_on = word == "ON" ? 1 : word == "OFF" ? 0 : -1;
    }
    // The first key present wins, so one request carries one type. With none of the three the type
    // keeps its initial value from PowerSaveRequest.
    if (finder.countKey(TOKEN_ENBL_UG) > 0)
        request.type = 1;
    else if (finder.countKey(TOKEN_PS_HOTSPARE) > 0)
        request.type = 2;
    else if (finder.countKey(TOKEN_ALL) > 0)
        request.type = 3;
    // Values that do not fit 32 bits stay out of every range.
    auto number = [&](unsigned short key, int32_t& field) {
        if (KeyValue* option = finder.find(key)) {
            const long long n = option->getLongLong();
            // The test comes before the cast, since 4294967296 would narrow to 0 and look like a
            // real value. It becomes INT32_MAX instead, and so does a negative number. An absent
            // key leaves the field at its initial value.
            field = n >= 0 && n <= INT32_MAX ? static_cast<int32_t>(n) : INT32_MAX;
        }
    };
    number(TOKEN_SPINDOWNTIME, request.spinDownTime);
    number(TOKEN_SPINUPENCDRVCNT, request.spinUpEncDrvCnt);
    number(TOKEN_SPINUPENCDELAY, request.spinUpEncDelay);
    debugLog(4,
             "StCtPrCp::handleSetPSCommand dsCmdFull.ds_on=%d, dsCmdFull.spinDownTime=%d, dsCmdFull.spinUpEncDelay=%d, "
             "dsCmdFull.spinUpEncDrvCnt=%d",
             request.ds_on, request.spinDownTime, request.spinUpEncDelay, request.spinUpEncDrvCnt);
    // The rows for this request are added by the callee to the same two arrays as the other
    // properties, so they are printed under the same rules in run().
    const int status = m_->processSetPSCmd(request, successes_, failures_);
    debugLog(4, "StCtPrCp::handleSetPSCommand - processSetPSCmd - retCode:%d", status);
    return status;
}

}  // namespace

// The class lives in an unnamed namespace and cannot be named from another source file, so this
// line has to stay in this one.
VT_PROCESSOR(CtrlPropertiesSetCp)
