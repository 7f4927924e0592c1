// Result rows of controller-level operations: the outcome members every
// result row ends with, enclosure and trace-dump results, and the
// auto-configuration behaviours.
#include <string>

#include "output/ResultReporter.h"

// Builds result rows as ordered JSON objects: a caller's identifying member goes in first and
// fillOutcomeMembers then appends the outcome. A status of 0 means success and puts "-" in the
// three error members, ignoring the message and error type. Auto-configuration rows hold only a
// property and its value, without an outcome.
void ResultReporter::fillOutcomeMembers(int status, const std::string& message, json::Object& row,
                                   const std::string& errorType)
{
    row["Status"] = json::String(status != 0 ? "Failed" : "Success");
    if (status == 0) {
        row["ErrType"] = json::String("-");
        row["ErrCd"] = json::String("-");
        row["ErrMsg"] = json::String("-");
        return;
    }
    row["ErrType"] = json::String(errorType.empty() ? std::string("-") : errorType);
    row["ErrCd"] = json::Number(status, 1);
    row["ErrMsg"] = json::String(message);
}

void ResultReporter::formEnclStatusObject(std::uint16_t enclId, int status, const std::string& message, json::Object& row,
                                     const std::string& errorType)
{
    row["EID"] = json::Number(enclId);
    fillOutcomeMembers(status, message, row, errorType);
}

// Needs m_detailedRows to point at a row list already. The status comes back unchanged, so a
// caller can report and return in one statement.
int ResultReporter::formRttDumpStatusObject(int ctrlIndex, int status, const std::string& message,
                                       const std::string& errorType)
{
    json::Object row;
    row["CtrlID"] = json::Number(ctrlIndex);
    fillOutcomeMembers(status, message, row, errorType);
    m_detailedRows->pushBack(row);
    return status;
}

void ResultReporter::formAutoConfigObject(const std::string& property, const std::string& value, json::Object& row)
{
    row["Auto-config property"] = json::String(property);
    row["Value"] = json::String(value);
}
