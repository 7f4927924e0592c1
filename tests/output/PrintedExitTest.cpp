// The exit a run's printed Failures call for: the first failed row that
// carries a status an answer gave decides; a refusal of the program's own
// (ErrType CLI, whatever its code) and a row that reads Success (a notice
// on a change made) give none, so a later row's status, in the same
// document or a later one, is the exit; a document made of refusals alone
// calls for the command's own code.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "output/Output.h"
#include "tests/output/OutputTestSupport.h"

using json::Array;
using json::Number;
using json::Object;
using json::String;

namespace {

struct Row {
    const char* status;
    const char* type;
    int code;
};

struct Document {
    int status;   // what the command handed over with it
    std::vector<Row> rows;
};

Object failure(const std::vector<Row>& rows)
{
    Array detailed;
    for (const Row& r : rows) {
        Object row;
        row["Ctrl_Prop"] = String("Rebuild Rate(%)");
        row["Status"] = String(r.status);
        row["ErrType"] = String(r.type);
        row["ErrCd"] = Number(r.code, 1);
        row["ErrMsg"] = String("-");
        detailed.pushBack(row);
    }
    Object block;
    block["Status"] = String("Failure");
    block["Description"] = String("None");
    if (!rows.empty())
        block["Detailed Status"] = detailed;
    Object d;
    d["Command Status"] = block;
    return d;
}

}  // namespace

class PrintedExit : public outtest::LayerTest {};

TEST_F(PrintedExit, TheFirstRowWithAnAnswersStatusDecides)
{
    const struct {
        const char* what;
        std::vector<Document> documents;
        int exit;
    } cases[] = {
        {"a refusal alone: the command's code", {{1, {{"Failed", "CLI", -1}}}}, 1},
        {"a refusal with a catalogue number: the command's code", {{1, {{"Failed", "CLI", 0x505E}}}}, 1},
        {"a refusal, then the firmware's status", {{1, {{"Failed", "CLI", 0x505E}, {"Failed", "DCMD", 3}}}}, 3},
        {"a notice on a change made, then a failed row", {{-1, {{"Success", "DCMD", 2}, {"Failed", "DCMD", 3}}}},
         3},
        {"the first of two statuses", {{-1, {{"Failed", "DCMD", 12}, {"Failed", "DCMD", 3}}}}, 12},
        {"a refusing document, then one the firmware failed",
         {{1, {{"Failed", "CLI", -1}}}, {-1, {{"Failed", "DCMD", 3}}}}, 3},
        {"a refusing document, then one without a code", {{1, {{"Failed", "CLI", -1}}}, {-1, {}}}, 1},
        {"a document without rows keeps its own code", {{7, {}}}, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        forgetPrintedFailures();
        outputFormat = 3;
        for (const Document& d : c.documents) {
            setNextDocumentStatus(d.status);
            writeObject(failure(d.rows));
        }
        EXPECT_EQ(printedFailureStatus(), c.exit);
        EXPECT_EQ(settledExitStatus(c.documents.back().status), c.exit);
    }
}
