// Result rows of a multi-function controller: function results, the
// function-to-virtual-drive and function-to-drive maps, rejected map
// members and the function profiles.
#include <cstdint>

#include "output/ResultReporter.h"
#include "output/ResultCatalogue.h"

namespace {

// The value stands for the whole set of functions, so no single function can be shown under id
// 255. The row builders below test for it before they print an id or a mapping.
constexpr std::uint8_t kAllFunctions = 255;

const char* yesNo(bool on) { return on ? "Yes" : "No"; }

// The return type is the general element because the result differs in kind: id 3 gives the number
// 3, while 255 gives the string "-". A reader of "FuncID" must accept both.
json::UnknownElement functionIdValue(std::uint8_t id)
{
    if (id == kAllFunctions)
        return json::String("-");
    return json::Number(id);
}

// "VD-ID" with the current virtual-drive term.
std::string vdIdKey() { return catalogueTerm("[STR_VD_OBJ]") + "-ID"; }

}  // namespace

// Fills one result row, with code 0 as the only success. Keys of the other branch are not removed,
// so a reused row could hold both "ErrMsg" and "Description"; pass a fresh one.
void ResultReporter::formFunctionStatusObject(std::uint16_t functionId, int code, const std::string& prop,
                                         const std::string& message, json::Object& row, const std::string& errorType)
{
    // For 255 the key is left out altogether, unlike the map rows, which keep "FuncID" and show
    // "-".
    if (functionId != kAllFunctions)
        row["FunctionID"] = json::Number(functionId);
    row["Prop"] = json::String(prop);
    if (code != 0) {
        // Output.cpp's failedRowCode looks for a numeric "ErrCd" in a row whose "Status" is not
        // "Success", so these key names and words also affect the exit status of a document that
        // reads Failure.
        row["Status"] = json::String("Failed");
        // The type matters beyond display: with code 5, "CLI" marks a refusal that yields no row
        // status, while "-" lets 5 count as one.
        row["ErrType"] = json::String(errorType.empty() ? "-" : errorType);
        row["ErrCd"] = json::Number(code, 1);
        row["ErrMsg"] = json::String(message);
    } else {
        row["Status"] = json::String("Success");
        row["Description"] = json::String(message);
    }
}

void ResultReporter::formFuncLdMapObject(json::Object& row, std::uint8_t functionId, bool enabled, std::uint16_t ldId,
                                    const std::string& state, bool hidden)
{
    row["FuncID"] = functionIdValue(functionId);
    row["FuncState"] = json::String(enabled ? "Enabled" : "Disabled");
    // The key is built at run time from the catalogue term, so it follows that term instead of
    // being a fixed name.
    row[vdIdKey()] = json::Number(ldId);
    row["State"] = json::String(state);
    // The test for 255 comes first and overrides hidden: function 3 with hidden set gives "No",
    // but 255 gives "-" either way.
    row["Mapped"] = json::String(functionId == kAllFunctions ? "-" : hidden ? "No" : "Yes");
}

void ResultReporter::formLdMapEntryObject(json::Object& row, std::uint16_t ldId, const std::string& state)
{
    row[vdIdKey()] = json::Number(ldId);
    row["State"] = json::String(state);
}

void ResultReporter::formFuncPdMapObject(json::Object& row, std::uint8_t functionId, bool enabled,
                                    const std::string& eidSlt, std::uint16_t deviceId, const std::string& state,
                                    bool hidden)
{
    row["FuncID"] = functionIdValue(functionId);
    row["FuncState"] = json::String(enabled ? "Enabled" : "Disabled");
    row["EID:Slt"] = json::String(eidSlt);
    row["PID"] = json::Number(deviceId);
    row["State"] = json::String(state);
    row["Mapped"] = json::String(functionId == kAllFunctions ? "-" : hidden ? "No" : "Yes");
}

void ResultReporter::formPdMapEntryObject(json::Object& row, const std::string& eidSlt, std::uint16_t deviceId,
                                     const std::string& state)
{
    row["EID:Slt"] = json::String(eidSlt);
    row["PID"] = json::Number(deviceId);
    row["State"] = json::String(state);
}

// Has no success branch: the row reads "Failed" even for code 0, so call it only for a rejected
// member.
void ResultReporter::formFuncMapSetStatusObject(int code, const std::string& prop, const std::string& message,
                                           json::Object& row, const std::string& errorType,
                                           const std::string& eidSlt, std::uint16_t vdNumber)
{
    row["Prop"] = json::String(prop);
    // An empty eidSlt is what selects a virtual drive; vdNumber is ignored whenever eidSlt has
    // text.
    if (!eidSlt.empty())
        row["EID:Slt"] = json::String(eidSlt);
    else
        row[catalogueTerm("[STR_VD_OBJ]")] = json::Number(vdNumber);
    row["Status"] = json::String("Failed");
    row["ErrType"] = json::String(errorType.empty() ? "-" : errorType);
    row["ErrCd"] = json::Number(code, 1);
    row["ErrMsg"] = json::String(message);
}

// Neighbouring flags and small integers convert silently, so swapped arguments still compile; note
// that maxQueues comes before startFunctionId.
void ResultReporter::formFunctionProfileObject(std::uint16_t profileId, bool current, bool requested, bool selectable,
                                          bool selectableWithForce, std::uint8_t dmhi, std::uint8_t functionType,
                                          std::uint8_t minFunctions, std::uint8_t maxFunctions,
                                          std::uint16_t maxQueues, std::uint8_t startFunctionId, json::Object& row)
{
    // The key ends in a blank, as scripts reading it expect.
    row["ProfileID "] = json::Number(profileId);
    row["IsCurrent"] = json::String(yesNo(current));
    row["IsRequested"] = json::String(yesNo(requested));
    row["Selectable"] = json::String(yesNo(selectable));
    row["SelectableWithForce"] = json::String(yesNo(selectableWithForce));
    row["DMHI"] = json::Number(dmhi);
    // Types other than 1 and 2, such as 0 or 3, read "None".
    row["FuncType"] = json::String(functionType == 1 ? "MPI" : functionType == 2 ? "NVMe" : "None");
    row["MinCtrlFuncs"] = json::Number(minFunctions);
    row["MaxCtrlFuncs"] = json::Number(maxFunctions);
    row["StartFuncID"] = json::Number(startFunctionId);
    row["MaxQueues/Vector"] = json::Number(maxQueues);
}
