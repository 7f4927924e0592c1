/*
 * Builds the "Command Status" document that ends a command, together with the result rows and
 * error texts that go into it. Each reporter object borrows the same shared rows and response from
 * outputShared(), while the controller, notices and flags live in one process-wide state.
 * Processors fill rows and state first; handleOutput then joins them into a document, passes it to
 * writeObject and flushes. It marks the command as handled, so a later call returns early while
 * the status fields are on. resetForCommand has to run before the next command to lift that mark
 * and empty the rows.
 */
#include "output/ResultReporter.h"

#include "base/Edition.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <utility>

#include "output/ConsoleSink.h"
#include "output/FailedReads.h"
#include "output/Output.h"
#include "output/ResultCatalogue.h"
#include "output/os/System.h"

namespace {

// Catalogue codes of the status block's notices.
const int kMsgSafeMode = 2312;
const int kMsgCompatibility = 20524;
const int kMsgReboot = 20544;
const int kMsgReset = 20545;
const int kMsgLogFileFailed = 4120;
const int kMsgDestinationWrong = 4121;
// Codes of the command layer's own catalogue texts.
const int kCatalogueFirst = 2304;
const int kCatalogueLast = 20930;

// One instance serves the whole process, so a value set through one reporter is seen by the
// others. The controller and provider pointers are borrowed; nothing here deletes them.
struct ReportingState {
    std::uint8_t controllerIndex = 0;
    Controller* currentController = nullptr;
    // Shown as "Controller" in the normal status block: the index as a number, or the address text
    // in SAS address mode. controllerLabel is the prefixed form, such as "c0" beside "0".
    std::string controllerText;
    std::string controllerLabel;
    std::int32_t adapterStatus = 0;
    bool anySafeMode = false;
    std::uint8_t restartRequired = 0;
    bool compatibility = false;
    bool noController = false;
    bool errorHandled = false;
    bool statusFieldsOff = false;
    int statusCode = 0;
    bool sasAddressMode = false;
    bool deviceReadFailed = false;   // since the last document
    // Not cleared by handleOutput, unlike deviceReadFailed, so a caller can compare two readings
    // of it.
    unsigned failedDeviceReads = 0;
    LastCommandOutcome* outcome = nullptr;
    SafeModeQuery safeModeQuery = nullptr;
};

// A function-local static is built on first use, so the state is ready even for a setter that runs
// during another file's static initialisation.
ReportingState& state() {
    static ReportingState s;
    return s;
}

// The text of a row member, empty when it is not a text.
std::string rowText(const json::Object& row, const char* name) {
    const json::Object::const_iterator found = row.find(name);
    if (found == row.end() || !found->element.isString()) return std::string();
    // The cast holds only because isString() was tested above.
    return static_cast<const json::String&>(found->element).value();
}

// What the first row that a library, driver, firmware or device step failed
// (not a refusal of the program's own) says: its message or, where it has
// none, the record whose read failed with its code; empty when neither.
std::string firstFailedStep(const json::Array& rows) {
    for (const json::UnknownElement& element : rows) {
        if (!element.isObject()) continue;
        const json::Object& row = element;
        const std::string type = rowText(row, "ErrType");
        // rowText gives an empty text for a missing member, so a row without "Status" is passed
        // over here too.
        if (rowText(row, "Status") != "Failed" || type == "CLI") continue;
        const std::string text = rowText(row, "ErrMsg");
        // A text of blanks and dashes counts as no text, since "-" is the rows' placeholder. A row
        // with a real error type and message wins at once, without a look at its code.
        if (!type.empty() && type != "-" && text.find_first_not_of(" -") != std::string::npos) return text;
        // errorCodeValue stores code 0 as the text "-", so the number test must come before the
        // cast below.
        const json::Object::const_iterator code = row.find("ErrCd");
        if (code == row.end() || !code->element.isNumber()) continue;
        const int status = static_cast<int>(static_cast<const json::Number&>(code->element).value());
        // These three codes are not used to describe a failure; the search moves on to the next
        // row.
        if (status == 0 || status == -1 || status == 255) continue;
        if (text.find_first_not_of(" -") != std::string::npos) return text;
        const std::string unread = lastFailedRecordText(status);
        if (!unread.empty()) return unread;
        // A status without words: the step the row names failed.
        for (const char* name : {"Prop", "Property", "PR Property", "CC Property", "Ctrl_Prop", "Operation"}) {
            // The first listed name with a real value wins: a row with "Prop" set to "Rate" gives
            // "Rate failed". If none has one, the outer loop goes on to the next row.
            const std::string step = rowText(row, name);
            if (step.find_first_not_of(" -") != std::string::npos) return step + " failed";
        }
    }
    return std::string();
}

// getMessage's result is valid only until its next call. Returning a std::string copies it, so
// handleOutput can hold several messages at once and join them.
std::string message(int code) { return ResultCatalogue::getInstance()->getMessage(code); }

// Cuts the text to fit and still ends it with a NUL: "abcdef" into 4 bytes gives "abc". A null
// buffer or size 0 is left alone.
void copyToBuffer(const std::string& text, char* buffer, size_t size) {
    if (!buffer || size == 0) return;
    std::snprintf(buffer, size, "%s", text.c_str());
}

// A blank passes classes 0 and 2 but fails class 1; 0x7F and control characters such as a tab fail
// all three. A class outside the three accepts every byte, so callers test the class first.
bool inClass(char c, std::uint8_t charClass) {
    // Bytes are taken as signed: from 0x80 up they fail classes 1 and 2.
    const signed char s = static_cast<signed char>(c);
    switch (charClass) {
        case ResultReporter::CHARS_PRINTABLE: {
            const unsigned char u = static_cast<unsigned char>(c);
            return u >= 0x20 && u < 0x7F;  // isprint of the C locale
        }
        case ResultReporter::CHARS_ABOVE_BLANK: return s > 0x20 && s != 0x7F;
        case ResultReporter::CHARS_FROM_BLANK: return s >= 0x20 && s != 0x7F;
        default: return true;
    }
}

// The firmware text: at most maxBytes bytes, up to the first NUL, never
// more than the 1023 characters the work area holds.
std::string firmwareText(const void* array, int maxBytes) {
    // The sign is tested before the cast below, where a negative count would turn into a huge
    // size.
    if (!array || maxBytes <= 0) return std::string();
    size_t limit = static_cast<size_t>(maxBytes);
    if (limit > 1023) limit = 1023;
    const char* bytes = static_cast<const char*>(array);
    size_t n = 0;
    while (n < limit && bytes[n] != '\0') ++n;
    // The length is passed explicitly because the array need not hold a NUL; the loop tests the
    // limit before it reads a byte.
    return std::string(bytes, n);
}

}  // namespace

bool ResultReporter::showDetailsAlways = false;

// The header's extern declaration gives this const external linkage; without it the name would be
// local to this file. handleOutput also searches a description for this exact text, to avoid
// adding it twice.
const char kDeviceReadFailedText[] =
    "Some drive properties might not be available because a SCSI command has failed.";

// The flag makes the next handleOutput report the failure, then is cleared; the count goes on
// rising.
void noteFailedDeviceRead() {
    state().deviceReadFailed = true;
    ++state().failedDeviceReads;
}

unsigned failedDeviceReads() { return state().failedDeviceReads; }

// The provider is not owned and must outlive its registration. Null is allowed: error texts then
// come out as if no library command had failed.
void setLastCommandOutcome(LastCommandOutcome* provider) { state().outcome = provider; }
LastCommandOutcome* getLastCommandOutcome() { return state().outcome; }
void setSafeModeQuery(SafeModeQuery query) { state().safeModeQuery = query; }

ResultReporter::ResultReporter() {
    // The shared pointers are fetched only after this call, here as in resetForCommand and
    // setStatus. They stay borrowed, which is why the destructor frees nothing.
    initOutputLayer();
    const OutputShared& shared = outputShared();
    m_description = shared.description;
    m_operationName = shared.operationName;
    m_errorType = shared.errorType;
    m_extraDescription = shared.extraDescription;
    m_detailedRows = shared.detailedStatus;
    m_responseArray = shared.responseArray;
    m_responseObject = shared.responseObject;
}

ResultReporter::~ResultReporter() {}

const char* ResultReporter::versionText() { return kCliVersion; }

ResultReporter* ResultReporter::getTempHelper() {
    // Constructing the helper runs initOutputLayer(), whose effect can outlast the object.
    ResultReporter helper;
    (void)helper;
    return nullptr;
}

// ---- result output ----

int ResultReporter::handleOutput(int rc, const std::string& description) {
    // The value returned can differ from the rc passed in: 0 becomes kDeviceReadFailedStatus after
    // a noted drive read failure, or -1 when the log file failed. A nonzero rc is kept.
    ReportingState& st = state();
    // A field shown as failed fails the view that shows it.
    const bool readFailed = st.deviceReadFailed && !st.errorHandled;
    // Cleared even when this call returns early below, so an old read failure cannot fail a later
    // command.
    st.deviceReadFailed = false;
    if (readFailed && rc == 0) rc = kDeviceReadFailedStatus;
    ConsoleSink::getInstance()->print("", true);

    std::string buffer;
    // "Unknown" stands if getOSName leaves the buffer alone. The last byte is forced to NUL
    // because the buffer is read as a C string.
    char osText[256] = "Unknown";
    System::getInstance()->getOSName(osText);
    osText[sizeof osText - 1] = '\0';
    json::Object status;
    json::Object document;
    bool logFileFailure = false;

    if (!st.statusFieldsOff) {
        status["CLI Version"] = json::String(versionText());
        status["Operating system"] = json::String(osText);
        // A document has already gone out for this command, so the status begun here is dropped.
        // rc is still as passed, since readFailed is false whenever errorHandled is set.
        if (st.errorHandled) return rc;
        if (!st.noController) status["Controller"] = json::String(st.controllerText);
        bool safe = false, compat = false;
        // With a nonzero adapter status the controller is not queried, and neither the safe-mode
        // nor the compatibility notice is shown.
        if (st.adapterStatus == 0) {
            safe = isInSafeMode();
            compat = st.compatibility;
        }
        std::string restartText;
        if (st.restartRequired == 3) restartText = message(kMsgReset);
        else if (st.restartRequired == 2) restartText = message(kMsgReboot);
        const std::string safeText = safe ? message(kMsgSafeMode) : std::string();
        const std::string compatText = compat ? message(kMsgCompatibility) : std::string();

        // Handles a log file failure known before anything is written; one that arises during
        // writing is caught after emitDocument. File output is turned off first, the caller's
        // description is not used, and the status reads "Failure" even for rc 0.
        if (logFileFailed) {
            logFileFailure = true;
            logFileFailed = 0;
            outputToFile = 0;
            status["Status"] = json::String("Failure");
            buffer = safeText + compatText;
            if (st.restartRequired == 3) buffer += message(kMsgReset);
            if (st.restartRequired == 2) buffer += message(kMsgReboot);
            buffer += message(kMsgLogFileFailed);
            status["Description"] = json::String(buffer);
            document["Command Status"] = status;
        } else {
            status["Status"] = json::String(rc != 0 ? "Failure" : "Success");
            if (!description.empty()) {
                buffer = safeText + restartText + compatText + description;
                status["Description"] = json::String(buffer);
            } else if (!m_operationName->empty()) {
                // Used only without a description from the caller: operation "Set Rate" gives "Set
                // Rate Succeeded." for rc 0 and "Set Rate Failed." otherwise.
                std::string op = *m_operationName + (rc != 0 ? " Failed." : " Succeeded.");
                buffer = safeText + restartText + compatText + op;
                status["Description"] = json::String(buffer);
            }
            if (!m_extraDescription->empty()) {
                // Joined without a separator, so the extra text has to bring its own leading
                // blank.
                buffer += *m_extraDescription;
                status["Description"] = json::String(buffer);
            }
            // A Failure never says that all went well (a view whose drive
            // read failed after it described its success, say).
            if (rc != 0) {
                buffer = withoutSuccessSentences(buffer);
                status["Description"] = json::String(buffer);
            }
            if (readFailed && buffer.find(kDeviceReadFailedText) == std::string::npos) {
                buffer += (buffer.empty() ? "" : " ") + std::string(kDeviceReadFailedText);
                status["Description"] = json::String(buffer);
            }
            if (buffer.empty()) {
                buffer = safeText + restartText;
                status["Description"] = json::String(buffer);
            }
            // A change that fails without naming a step is told by the first
            // step that failed, as its row gives it (a view's failed reads
            // are named where its document is written).
            if (buffer.empty() && rc != 0 && !commandOnlyReads()) {
                // The sources are tried in order until one gives a text: the detailed rows, each
                // array in the response object, then the last failed record for rc. If none does,
                // the description becomes "None".
                buffer = firstFailedStep(*m_detailedRows);
                for (const json::Object::Member& member : *m_responseObject)
                    if (buffer.empty() && member.element.isArray()) buffer = firstFailedStep(member.element);
                if (buffer.empty()) buffer = lastFailedRecordText(rc);
                if (!buffer.empty()) status["Description"] = json::String(buffer);
            }
            if (buffer.empty()) status["Description"] = json::String("None");
        }
    }

    if (!m_detailedRows->empty() && (rc != 0 || showDetailsAlways)) status["Detailed Status"] = *m_detailedRows;
    document["Command Status"] = std::move(status);
    // The response is lent to the document while it is written, not copied
    // (it can hold thousands of members), and stays the command's after.
    const bool lendObject = !m_responseObject->empty();
    // The object takes precedence: the array is written only when the object is empty.
    const bool lendArray = !lendObject && !m_responseArray->empty();
    if (lendObject) document["Response Data"] = std::move(*m_responseObject);
    else if (lendArray) document["Response Data"] = std::move(*m_responseArray);
    // Must come before emitDocument, because it sets the status for the document about to be
    // written. A log file failure with rc 0 is passed as -1, matching the value returned at the
    // end.
    setNextDocumentStatus(logFileFailure && rc == 0 ? -1 : rc);
    emitDocument(document);
    // Takes the lent response back. This must happen before document.clear() below, which would
    // otherwise destroy the command's data.
    if (lendObject) *m_responseObject = std::move(static_cast<json::Object&>(document["Response Data"]));
    else if (lendArray) *m_responseArray = std::move(static_cast<json::Array&>(document["Response Data"]));

    // Tested again because writing the document can itself fail the file. A second, short document
    // then reports that, with file output turned off first. It uses the stored safe-mode flag
    // instead of querying the controller again.
    if (logFileFailed) {
        logFileFailure = true;
        logFileFailed = 0;
        outputToFile = 0;
        // status was moved into the document above; clearing gives it a known empty state before
        // it is filled again.
        status.clear();
        document.clear();
        if (!st.noController) status["Controller"] = json::String(st.controllerLabel);
        status["Status"] = json::String("Failure");
        std::string text = message(kMsgDestinationWrong);
        if (st.anySafeMode) text = message(kMsgSafeMode) + " " + text;
        status["Description"] = json::String(text);
        document["Command Status"] = status;
        emitDocument(document);
    }

    st.errorHandled = true;
    // The restart notice belongs to one command, so it is dropped once it has been shown.
    st.restartRequired = 0;
    // A status that reads "Failure" never exits with 0.
    if (logFileFailure && rc == 0) return -1;
    return rc;
}

int ResultReporter::reportFailedStep(int status, const std::string& stepSentence) {
    std::string description;
    // Also overwrites the shared error type, which all reporters see.
    getfwerrordescription(status, description, *m_errorType);
    // A text of blanks alone counts as no description. If the step's sentence is empty too,
    // handleOutput falls back to the operation name.
    if (description.find_first_not_of(' ') == std::string::npos) description = stepSentence;
    return handleOutput(status, description);
}

void ResultReporter::handleOutputWithStatus(const json::Object& status, const json::Object& response) {
    // The caller's status is written as given, without notices, version or controller, and without
    // testing whether a document has already gone out. The response is copied here, not lent.
    json::Object document;
    document["Command Status"] = status;
    if (!response.empty()) document["Response Data"] = response;
    emitDocument(document);
    state().errorHandled = true;
}

void ResultReporter::emitDocument(const json::Object& document) {
    // handleOutput tests logFileFailed right after this returns, so both the write and the flush
    // have to be done by then.
    writeObject(document);
    flushOutputFile();
}

// Narrower than resetForCommand: the status code, description and response array stay as they are.
// It does forget the output file name, which resetForCommand keeps.
void ResultReporter::resetOutput() {
    m_responseObject->clear();
    m_detailedRows->clear();
    state().errorHandled = false;
    showDetailsAlways = false;
    outputFileName.clear();
}

void ResultReporter::resetForCommand() {
    initOutputLayer();
    // A static method has no member pointers, so it goes through outputShared(); live reporters
    // see the change because they point at the same objects. Controller, safe-mode and restart
    // state are left alone.
    const OutputShared& shared = outputShared();
    state().statusCode = 0;
    shared.description->clear();
    showDetailsAlways = false;
    shared.detailedStatus->clear();
    shared.responseObject->clear();
    shared.responseArray->clear();
    state().errorHandled = false;
}

// ---- rows ----

namespace {

// The value changes type: the text "-" for 0, otherwise a number with the hexadecimal display
// flag. Readers such as firstFailedStep must test the type first.
json::UnknownElement errorCodeValue(int errorCode) {
    if (errorCode == 0) return json::String("-");
    return json::Number(errorCode, 1);
}

}  // namespace

void ResultReporter::addDriveResultRow(const std::string& eidSlt, std::uint16_t deviceId, const std::string& msg,
                                  const std::string& errorType, int errorCode) {
    json::Object row;
    // 0xFFFF means no device: the location is then filed under "EID" and no "PID" is written.
    if (deviceId == 0xFFFF) {
        row["EID"] = json::String(eidSlt);
    } else {
        row["EID:Slt"] = json::String(eidSlt);
        row["PID"] = json::Number(deviceId);
    }
    row["Status"] = json::String(errorCode != 0 ? "Failed" : "Success");
    row["ErrType"] = json::String(errorType.empty() ? std::string("-") : errorType);
    row["ErrCd"] = errorCodeValue(errorCode);
    // The message is stored as given, even on success, whereas fillVdOperationRow replaces it with
    // "-".
    row["ErrMsg"] = json::String(msg);
    // The row joins the shared list, which handleOutput shows on failure or while
    // showDetailsAlways is set.
    m_detailedRows->pushBack(row);
}

void ResultReporter::fillVdOperationRow(std::uint16_t targetId, const std::string& operation, int errorCode,
                                   const std::string& msg, json::Object& row, const std::string& errorType) {
    // The key is the current virtual-drive term, so it depends on the vocabulary in force when the
    // row is built. The row is only filled; adding it to a list is left to the caller.
    row[ResultCatalogue::getInstance()->getTerm(ResultCatalogue::TERM_VD)] = json::Number(targetId);
    row["Operation"] = json::String(operation.empty() ? std::string("-") : operation);
    row["Status"] = json::String(errorCode != 0 ? "Failed" : "Success");
    row["ErrType"] = json::String(errorType.empty() ? std::string("-") : errorType);
    row["ErrCd"] = errorCodeValue(errorCode);
    row["ErrMsg"] = json::String(errorCode == 0 ? std::string("-") : msg);
}

void ResultReporter::fillPropResultRow(int errorCode, const std::string& property, const std::string& msg,
                                  json::Object& row, const std::string& errorType, const std::string& eidSlt,
                                  std::uint16_t deviceId) {
    // The row takes one of two shapes: "Prop" and "Description" on success, or "Prop" with the
    // location and error members on failure. It is not cleared first, so a reused row keeps its
    // other members.
    row["Prop"] = json::String(property);
    if (errorCode == 0) {
        row["Description"] = json::String(msg);
        return;
    }
    if (!eidSlt.empty()) row["EID:Slt"] = json::String(eidSlt);
    if (deviceId != 0xFFFF) row["PID"] = json::Number(deviceId);
    row["Status"] = json::String("Failed");
    row["ErrType"] = json::String(errorType.empty() ? std::string("-") : errorType);
    // The code is nonzero here, so the "-" case of errorCodeValue cannot arise.
    row["ErrCd"] = json::Number(errorCode, 1);
    row["ErrMsg"] = json::String(msg);
}

// ---- error descriptions ----

void ResultReporter::getFWErrorMsg(int, std::string& msg, std::string& errorType) {
    // The provider writes nothing when the last command succeeded. Going through empty locals
    // makes the caller's strings empty then, instead of keeping an older failure. The code
    // argument is ignored.
    std::string text, type;
    int code = 0;
    if (state().outcome) state().outcome->getLastFailure(text, type, code);
    msg = text;
    errorType = type;
}

void ResultReporter::getFWErrorMsg(int code, char* buffer, size_t size, std::string& errorType) {
    std::string text;
    getFWErrorMsg(code, text, errorType);
    copyToBuffer(text, buffer, size);
}

void ResultReporter::getReasonCodeMsg(std::string& reason) {
    // An empty local again, so that a missing reason clears the caller's text.
    std::string text;
    if (state().outcome) state().outcome->getScsiReasonDescription(text);
    reason = text;
}

void ResultReporter::getReasonCodeMsg(char* buffer, size_t size) {
    std::string text;
    getReasonCodeMsg(text);
    copyToBuffer(text, buffer, size);
}

void ResultReporter::getfwerrordescription(int code, std::string& description, std::string& errorType) {
    std::string text, type;
    int lastCode = 0;
    if (state().outcome) state().outcome->getLastFailure(text, type, lastCode);
    // An empty type becomes "-" here, while getFWErrorMsg passes it on empty.
    errorType = type.empty() ? std::string("-") : type;
    description = text;
    // The catalogue is asked only when the last command left no text. The lower bound is
    // exclusive: 2305 is looked up, 2304 is not. Outside the range the description stays empty.
    if (description.empty() && code > kCatalogueFirst && code <= kCatalogueLast) {
        errorType = "CLI";
        description = message(code);
    }
}

// ---- reporting state ----

const char* ResultReporter::getControllerText() { return state().controllerText.c_str(); }
// The pointer leads into the shared string and may go stale once the label is set again; the same
// holds for getControllerText.
const char* ResultReporter::getControllerLabel() { return state().controllerLabel.c_str(); }
std::uint8_t ResultReporter::getControllerIndex() { return state().controllerIndex; }

// In SAS address mode the text becomes the address and the label "sas" plus the address, with null
// taken as empty. Otherwise the argument is ignored and index 2 gives "c2". Call it after
// setControllerIndex, which supplies the index and overwrites the controller text with a number.
void ResultReporter::setControllerLabel(const char* sasAddressText) {
    ReportingState& st = state();
    if (st.sasAddressMode) {
        st.controllerText = sasAddressText ? sasAddressText : "";
        st.controllerLabel = "sas" + st.controllerText;
    } else {
        st.controllerLabel = "c" + std::to_string(st.controllerIndex);
    }
}

void ResultReporter::setControllerId(std::nullptr_t) {
    ReportingState& st = state();
    // Leaves "Controller" out of the status block until setControllerIndex is called; the previous
    // index is kept and becomes the text.
    st.noController = true;
    st.controllerText = std::to_string(st.controllerIndex);
}

void ResultReporter::setControllerIndex(std::uint8_t index) {
    ReportingState& st = state();
    st.noController = false;
    st.controllerIndex = index;
    st.controllerText = std::to_string(index);
}

// Only the pointer is kept, and isInSafeMode hands it to the query, so it must be replaced or set
// to null before the controller is destroyed.
void ResultReporter::setController(Controller* controller) { state().currentController = controller; }
Controller* ResultReporter::getController() { return state().currentController; }

// An empty text keeps the description already stored. handleOutput uses neither value: it works
// from its own rc and description arguments.
void ResultReporter::setStatus(int code, const std::string& text) {
    state().statusCode = code;
    if (!text.empty()) {
        initOutputLayer();
        *outputShared().description = text;
    }
}

int ResultReporter::getStatusCode() { return state().statusCode; }
// A stored flag for any controller; isInSafeMode asks the current controller instead.
void ResultReporter::setSafeMode(bool anyControllerInSafeMode) { state().anySafeMode = anyControllerInSafeMode; }
bool ResultReporter::getSafeMode() { return state().anySafeMode; }
void ResultReporter::setAdapterStatus(std::int32_t status) { state().adapterStatus = status; }
std::int32_t ResultReporter::getAdapterStatus() { return state().adapterStatus; }
// Only zero or nonzero survives: setting 5 reads back as 1.
void ResultReporter::setCompatibilityWarning(std::uint8_t warning) { state().compatibility = warning != 0; }
std::uint8_t ResultReporter::getCompatibilityWarning() { return state().compatibility ? 1 : 0; }
void ResultReporter::setRestartRequired(std::uint8_t value) { state().restartRequired = value; }
std::uint8_t ResultReporter::getRestartRequired() { return state().restartRequired; }
void ResultReporter::setSasAddressMode(bool on) { state().sasAddressMode = on; }
bool ResultReporter::getSasAddressMode() { return state().sasAddressMode; }
// While on, handleOutput leaves out version, controller, status and description; "Detailed Status"
// and the response can still appear.
void ResultReporter::setStatusFieldsOff(bool off) { state().statusFieldsOff = off; }
bool ResultReporter::isErrorHandled() { return state().errorHandled; }
void ResultReporter::setErrorHandled(bool handled) { state().errorHandled = handled; }

bool ResultReporter::isInSafeMode() {
    ReportingState& st = state();
    // With no controller, no registered query or a failed read the answer is false, so a failed
    // query shows no safe-mode notice.
    if (!st.currentController || !st.safeModeQuery) return false;
    std::uint8_t safe = 0;
    if (st.safeModeQuery(st.currentController, &safe) != 0) return false;
    return safe != 0;
}

// ---- character checks ----

void ResultReporter::handleUT8CharArray(const void* array, int maxBytes, std::string& out, std::uint8_t charClass) {
    // An unknown class leaves out untouched; nothing is appended.
    if (charClass > CHARS_FROM_BLANK) return;
    // Appends to what out already holds, one character for each byte taken: 'A', 0x01, 'B', NUL
    // adds "A B".
    for (char c : firmwareText(array, maxBytes)) out += inClass(c, charClass) ? c : ' ';
}

void ResultReporter::handleUT8CharArray(const void* array, int maxBytes, char* out, size_t outSize,
                                   std::uint8_t charClass) {
    if (!out || outSize == 0) return;
    // The buffer's present content is kept and extended, so it must be initialised before the
    // call. With "ab" in a 5-byte buffer, adding "cdef" leaves "abcd".
    std::string text(out, strnlen(out, outSize));
    handleUT8CharArray(array, maxBytes, text, charClass);
    copyToBuffer(text, out, outSize);
}

bool ResultReporter::isValidCharArrayRange(const void* array, int maxBytes, std::uint8_t charClass) {
    // An unknown class passes, and so does a null or empty array, because the loop then has no
    // character to reject. Bytes after the first NUL are not checked.
    if (charClass > CHARS_FROM_BLANK) return true;
    for (char c : firmwareText(array, maxBytes))
        if (!inClass(c, charClass)) return false;
    return true;
}

std::string printableChars(const std::uint8_t* data, int maxBytes)
{
    std::string out;
    ResultReporter::handleUT8CharArray(data, maxBytes, out, ResultReporter::CHARS_PRINTABLE);
    return out;
}
