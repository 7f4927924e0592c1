// The result rows of the PHY commands: one PHY, one link or all PHYs, with
// the state or speed the command asked for.
#include "output/ResultReporter.h"

namespace {

// An empty text turns into a dash, so ErrType and ErrMsg show something even when the caller has
// nothing to say.
std::string orDash(const std::string& text) { return text.empty() ? std::string("-") : text; }

// An 8-bit number, or the text standing for 255.
json::UnknownElement numberOr(std::uint8_t value, const char* for255)
{
    // 255 is the one value that never appears as a number here; 254 is still written as 254.
    if (value == 255)
        return json::String(for255);
    return json::Number(value);
}

// "Status", the detail member, "ErrType", "ErrCd", "ErrMsg".
void resultMembers(int status, const char* successText, const char* detailKey, const std::string& detail,
                   const std::string& message, const std::string& errorType, json::Object& row)
{
    row["Status"] = json::String(status != 0 ? "Failed" : successText);
    // Rows without a detail column pass a null key and get no member for it. With a key, the
    // detail goes in as given, so an empty state stays empty and does not turn into a dash.
    if (detailKey)
        row[detailKey] = json::String(detail);
    if (status != 0) {
        row["ErrType"] = json::String(orDash(errorType));
        row["ErrCd"] = json::Number(status, 1);
    } else {
        // Both error members are written on success too, so this helper adds the same members
        // whatever the status. ErrCd is then a string, not a number.
        row["ErrType"] = json::String("-");
        row["ErrCd"] = json::String("-");
    }
    row["ErrMsg"] = json::String(orDash(message));
}

}  // namespace

void ResultReporter::formPhyStatusObject(int status, std::uint8_t phyNum, const std::string& msg, json::Object& row,
                                    const std::string& errorType)
{
    row["PhyNum"] = json::Number(phyNum);
    // A success row carries no message.
    resultMembers(status, "Succeeded", nullptr, std::string(), status != 0 ? msg : std::string(), errorType, row);
}

void ResultReporter::formPhyLinkStateObject(int status, std::uint8_t linkNum, std::uint16_t phyNum,
                                       const std::string& state, const std::string& msg, json::Object& row,
                                       const std::string& errorType)
{
    row["PhyNum"] = json::Number(phyNum);
    // Link 255 is written as the text PALL, while phyNum is 16 bits wide and stays a number even
    // at 255.
    row["LinkNum"] = numberOr(linkNum, "PALL");
    resultMembers(status, "Success", "State", state, msg, errorType, row);
}

void ResultReporter::formPhyStateObject(int status, std::uint8_t phyNum, const std::string& state,
                                   const std::string& msg, json::Object& row, const std::string& errorType)
{
    // The member name depends on the outcome: phyNum 3 is written as PortNum 3 when status is 0
    // and as PhyNum 3 otherwise, so code that reads the row has to expect both.
    row[status != 0 ? "PhyNum" : "PortNum"] = numberOr(phyNum, "PALL");
    resultMembers(status, "Success", "State", state, msg, errorType, row);
}

void ResultReporter::formSASPhyLinkSpeedObject(int status, std::uint8_t phyNum, const std::string& speed,
                                          const std::string& msg, json::Object& row, const std::string& errorType)
{
    row["PhyNum"] = numberOr(phyNum, "PALL");
    resultMembers(status, "Succeeded", "Speed", speed, msg, errorType, row);
}

void ResultReporter::formPCIeLinkSpeedObject(int status, std::uint8_t linkNum, const std::string& speed,
                                        const std::string& msg, json::Object& row, const std::string& errorType)
{
    row["LinkNum"] = numberOr(linkNum, "PALL");
    resultMembers(status, "Succeeded", "Speed", speed, msg, errorType, row);
}

void ResultReporter::formPhyPortStateObject(int status, std::uint8_t portNum, std::uint16_t phyNum,
                                       const std::string& state, const std::string& msg, json::Object& row,
                                       const std::string& errorType)
{
    row["PhyNum"] = json::Number(phyNum);
    // Here 255 is shown as a dash, not as PALL as in the other rows.
    row["PortNum"] = numberOr(portNum, "-");
    resultMembers(status, "Success", "State", state, msg, errorType, row);
}
