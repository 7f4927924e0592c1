// The result-reporting base of command processors, controller objects and
// data managers: access to the shared result objects, the "Detailed Status"
// row builders, error descriptions from the last library command, and the
// "Command Status" block that ends every command.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "output/json/Json.h"

class Controller;
class ControllerId;

// What the result reporting needs to know of the last library command. The
// controller layer registers its implementation at start-up; without one,
// reporting behaves as if no library command had run.
class LastCommandOutcome {
public:
    virtual ~LastCommandOutcome() {}
    // When the last command failed: its message (object tokens already
    // replaced), error type and code. Nothing is written when it succeeded.
    virtual void getLastFailure(std::string& message, std::string& errorType, int& errorCode) = 0;
    // The description of why a drive's SCSI command failed; nothing is
    // written when there is none.
    virtual void getScsiReasonDescription(std::string& reason) = 0;
};

// A field that the program reads from a drive itself (identity, capacity,
// log pages) and whose read failed is shown as failed ("Unknown"); the
// view that shows it notes that here, and the command's status then says
// that a drive command failed, and it exits non-zero (the extended status
// of a drive answer that lacks properties because a drive command failed).
void noteFailedDeviceRead();
// How many such fields were noted in this run (a view tells its objects'
// failures apart by it), and the text and status that report them.
unsigned failedDeviceReads();
extern const char kDeviceReadFailedText[];
constexpr int kDeviceReadFailedStatus = 0x35;
void setLastCommandOutcome(LastCommandOutcome* provider);
LastCommandOutcome* getLastCommandOutcome();

// Re-reads a controller's safe-mode bit; 0 on success with the bit in
// safeMode, nonzero when the read failed. Registered by the controller
// data manager; without it no controller is taken to be in safe mode.
typedef int (*SafeModeQuery)(Controller* controller, std::uint8_t* safeMode);
void setSafeModeQuery(SafeModeQuery query);

class ResultReporter {
public:
    // Character classes of firmware texts.
    enum { CHARS_PRINTABLE = 0, CHARS_ABOVE_BLANK = 1, CHARS_FROM_BLANK = 2 };

    ResultReporter();
    virtual ~ResultReporter();

    // ---- result output ----
    // Builds and emits the command's document; returns rc unchanged. Only
    // the first call of a command emits.
    int handleOutput(int rc, const std::string& description);
    void handleOutputWithStatus(const json::Object& status, const json::Object& response);
    // A step that the command depends on failed with status (a read before
    // the action, say): the command fails with that status, described by the
    // last failure's decoded text (its error type kept), or by the step's own
    // sentence where the decoding gives none. A view that gives no sentence
    // leaves the naming to its failed reads. Returns the status.
    int reportFailedStep(int status, const std::string& stepSentence);
    void emitDocument(const json::Object& document);
    void resetOutput();

    // ---- rows ----
    void addDriveResultRow(const std::string& eidSlt, std::uint16_t deviceId, const std::string& message,
                           const std::string& errorType, int errorCode);
    void fillVdOperationRow(std::uint16_t targetId, const std::string& operation, int errorCode,
                            const std::string& message, json::Object& row, const std::string& errorType);
    void fillPropResultRow(int errorCode, const std::string& property, const std::string& message, json::Object& row,
                           const std::string& errorType, const std::string& eidSlt = std::string(),
                           std::uint16_t deviceId = 0xFFFF);
    // The outcome members of a result row, in this order: "Status" ("Success"
    // or "Failed"), "ErrType" (the error type, "-" when empty), "ErrCd" (the
    // status with the hexadecimal display flag) and "ErrMsg"; the last three
    // are "-" for status 0. Members already in the row keep their place.
    static void fillOutcomeMembers(int status, const std::string& message, json::Object& row,
                                   const std::string& errorType);
    // An enclosure's status row: "EID", then the outcome members.
    void formEnclStatusObject(std::uint16_t enclId, int status, const std::string& message, json::Object& row,
                              const std::string& errorType);
    // A trace-dump fetch result: "CtrlID", then the outcome members. A copy
    // is appended to "Detailed Status"; returns status unchanged.
    int formRttDumpStatusObject(int ctrlIndex, int status, const std::string& message, const std::string& errorType);
    // One auto-configuration behaviour: "Auto-config property", "Value". The
    // row is not cleared first; other members stay.
    void formAutoConfigObject(const std::string& property, const std::string& value, json::Object& row);
    // A stored snapdump's listing row ("ID", "Size(Bytes)", its time stamp
    // under the local-time or after-boot key, "Trigger Type" for the known
    // trigger types), and a snapdump fetch result ("ID", "Status", "ErrType",
    // "ErrCd", "Msg").
    void formSnapdumpInfoObject(const char* timeText, std::uint32_t size, std::uint8_t id, std::uint8_t triggerType,
                                json::Object& row, bool bootRelative);
    void formSnapdumpStatusObject(std::uint8_t id, int result, const std::string& message, json::Object& row,
                                  const std::string& errorType);
    // A host diagnostic buffer ("BufferType", "Status", "TriggerType",
    // "BufferSize", "TriggerData"); triggerData holds the entry's 16 bytes.
    void formDiagBufferQueryObject(json::Object& row, std::uint8_t bufferType, std::uint8_t status,
                                   std::uint8_t triggerType, std::uint16_t sizeKiB, std::uint8_t elementData,
                                   const std::uint8_t (&triggerData)[16]);
    // One diagnostic trigger of driver page 2, by kind.
    void formEventTriggerObject(json::Object& row, int index, std::uint8_t flags, std::uint8_t event);
    void formScsiTriggerObject(json::Object& row, int index, std::uint8_t flags, std::uint8_t senseKey,
                               std::uint8_t asc, std::uint8_t ascq);
    void formMpiTriggerObject(json::Object& row, int index, std::uint8_t flags, std::uint32_t iocLogInfo,
                              std::uint16_t iocStatus);

    // PHY and link result rows: the number keys first, then "Status", the
    // state or speed, "ErrType", "ErrCd" (the status with the hexadecimal
    // display flag on failure, "-" on success) and "ErrMsg". Where a builder
    // takes an 8-bit PHY, port or link number, 255 stands for all PHYs
    // ("PALL") or for no port ("-"). Empty texts show as "-".
    // "PhyNum", then "Succeeded" or the failure members.
    void formPhyStatusObject(int status, std::uint8_t phyNum, const std::string& message, json::Object& row,
                             const std::string& errorType);
    void formPhyLinkStateObject(int status, std::uint8_t linkNum, std::uint16_t phyNum, const std::string& state,
                                const std::string& message, json::Object& row, const std::string& errorType);
    // Failure rows name the number "PhyNum", success rows "PortNum".
    void formPhyStateObject(int status, std::uint8_t phyNum, const std::string& state, const std::string& message,
                            json::Object& row, const std::string& errorType);
    void formSASPhyLinkSpeedObject(int status, std::uint8_t phyNum, const std::string& speed,
                                   const std::string& message, json::Object& row, const std::string& errorType);
    void formPCIeLinkSpeedObject(int status, std::uint8_t linkNum, const std::string& speed,
                                 const std::string& message, json::Object& row, const std::string& errorType);
    void formPhyPortStateObject(int status, std::uint8_t portNum, std::uint16_t phyNum, const std::string& state,
                                const std::string& message, json::Object& row, const std::string& errorType);

    // Controller-function result rows (FunctionRows.cpp). "FunctionID" is
    // left out for id 255 (all functions); "FuncID" shows it as "-".
    void formFunctionStatusObject(std::uint16_t functionId, int code, const std::string& prop,
                                  const std::string& message, json::Object& row, const std::string& errorType);
    void formFuncLdMapObject(json::Object& row, std::uint8_t functionId, bool enabled, std::uint16_t ldId,
                             const std::string& state, bool hidden);
    void formLdMapEntryObject(json::Object& row, std::uint16_t ldId, const std::string& state);
    void formFuncPdMapObject(json::Object& row, std::uint8_t functionId, bool enabled, const std::string& eidSlt,
                             std::uint16_t deviceId, const std::string& state, bool hidden);
    void formPdMapEntryObject(json::Object& row, const std::string& eidSlt, std::uint16_t deviceId,
                              const std::string& state);
    // A rejected map member: its location when given, else its virtual-drive
    // number under the virtual-drive term.
    void formFuncMapSetStatusObject(int code, const std::string& prop, const std::string& message, json::Object& row,
                                    const std::string& errorType, const std::string& eidSlt, std::uint16_t vdNumber);
    void formFunctionProfileObject(std::uint16_t profileId, bool current, bool requested, bool selectable,
                                   bool selectableWithForce, std::uint8_t dmhi, std::uint8_t functionType,
                                   std::uint8_t minFunctions, std::uint8_t maxFunctions, std::uint16_t maxQueues,
                                   std::uint8_t startFunctionId, json::Object& row);

    // ---- error descriptions of the last library command ----
    void getFWErrorMsg(int code, std::string& message, std::string& errorType);
    void getFWErrorMsg(int code, char* buffer, size_t size, std::string& errorType);
    template <size_t N>
    void getFWErrorMsg(int code, char (&buffer)[N], std::string& errorType) {
        getFWErrorMsg(code, buffer, N, errorType);
    }
    void getReasonCodeMsg(std::string& reason);
    void getReasonCodeMsg(char* buffer, size_t size);
    template <size_t N>
    void getReasonCodeMsg(char (&buffer)[N]) {
        getReasonCodeMsg(buffer, N);
    }
    void getfwerrordescription(int code, std::string& description, std::string& errorType);

    // ---- reporting state (process-wide) ----
    static const char* getControllerText();
    static const char* getControllerLabel();
    static std::uint8_t getControllerIndex();
    static void setControllerLabel(const char* sasAddressText);
    // With an identifier: its display index becomes the controller index;
    // without one (null) "Controller" is left out of the status block.
    // Either way the index's "%d" becomes the controller text.
    template <class Id>
    static void setControllerId(const Id* id) {
        if (id) setControllerIndex(static_cast<std::uint8_t>(id->getDisplayId()));
        else setControllerId(nullptr);
    }
    static void setControllerId(std::nullptr_t);
    template <class Id>
    static void setControllerNumber(const Id* id) { setControllerId(id); }
    static void setControllerNumber(std::nullptr_t) { setControllerId(nullptr); }
    static void setControllerIndex(std::uint8_t index);
    static void setController(Controller* controller);
    static void setCurrentController(Controller* controller) { setController(controller); }
    static Controller* getController();
    static void setStatus(int code, const std::string& text);
    static int getStatusCode();
    static void setSafeMode(bool anyControllerInSafeMode);
    static bool getSafeMode();
    static void setAdapterStatus(std::int32_t status);
    static std::int32_t getAdapterStatus();
    static void setCompatibilityWarning(std::uint8_t warning);
    static std::uint8_t getCompatibilityWarning();
    // 2: the system must be rebooted; 3: the controller must be reset.
    static void setRestartRequired(std::uint8_t value);
    static std::uint8_t getRestartRequired();
    static void setSasAddressMode(bool on);
    static bool getSasAddressMode();
    static void setStatusFieldsOff(bool off);
    static bool isErrorHandled();
    static void setErrorHandled(bool handled);
    bool isInSafeMode();

    // Clears the shared output state before a command: status code 0,
    // description, always-show-details and error-handled flags, rows and
    // response data.
    static void resetForCommand();

    // "Detailed Status" is shown also on success while this is set.
    static bool showDetailsAlways;

    // The program's version text shown as "CLI Version".
    static const char* versionText();

    // Builds a helper on the stack and destroys it; returns null.
    static ResultReporter* getTempHelper();

    // ---- character checks of fixed-size firmware texts ----
    // Appends the text (up to maxBytes, up to its first NUL) to out, every
    // character outside the class replaced by a blank.
    static void handleUT8CharArray(const void* array, int maxBytes, std::string& out, std::uint8_t charClass);
    static void handleUT8CharArray(const void* array, int maxBytes, char* out, size_t outSize,
                                   std::uint8_t charClass);
    template <size_t N>
    static void handleUT8CharArray(const void* array, int maxBytes, char (&out)[N], std::uint8_t charClass) {
        handleUT8CharArray(array, maxBytes, out, N, charClass);
    }
    static bool isValidCharArrayRange(const void* array, int maxBytes, std::uint8_t charClass);

protected:
    std::string* m_description;
    std::string* m_operationName;
    std::string* m_errorType;
    std::string* m_extraDescription;
    char m_scratch[200];
    json::Array* m_detailedRows;
    json::Array* m_responseArray;
    json::Object* m_responseObject;
};

// Printable-character copy of a firmware character array (at most maxBytes,
// stops at the first NUL; a non-printable character becomes a blank).
std::string printableChars(const std::uint8_t* data, int maxBytes);
