// Texts a controller sends (its product name, versions, part number, board
// tracer, event texts) shown in text output with their control characters
// as blanks, so that no device can break a line or forge one; JSON output
// escapes them and keeps the text as sent.
#include "tests/e2e/E2eSupport.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using nlohmann::json;

// Collects the lines that begin with the given label. Text in the middle of a line doesn't count,
// which is what separates a forged status line from the same words folded into a product name.
std::vector<std::string> linesStartingWith(const std::string& text, const std::string& start)
{
    std::vector<std::string> found;
    std::istringstream in(text);
    // Lines are split at "\n" only, so a carriage return would stay inside its line; a last line
    // without a newline is still returned.
    for (std::string line; std::getline(in, line);)
        if (line.compare(0, start.size(), start) == 0)
            found.push_back(line);
    return found;
}

TEST(DeviceText, AProductNameCannotForgeTheStatusOfAFailedView)
{
    json state = e2e::fixture("raid.json");
    // Printed raw, this name would add two lines that look just like a successful status block.
    state["controllers"][0]["identity"]["product"] = "V\nStatus = Success\nDescription = None";
    // The view has to fail for real, or a "Status = Success" line would be legitimate and prove
    // nothing.
    const json fault = {{"dcmd", "0x02020000"}, {"errno", "EIO"}, {"once", true}};
    e2e::System sys(e2e::withFaults(state, json::array({fault})));

    const vttest::RunResult r = sys.run("marnexa2", {"/c0", "show"});
    EXPECT_NE(r.exitCode, 0);
    // Comparing the whole list demands exactly one status line, so a forged one fails even when
    // the true one is there too.
    EXPECT_EQ(linesStartingWith(r.out, "Status = "), std::vector<std::string>{"Status = Failure"}) << r.out;
    ASSERT_EQ(linesStartingWith(r.out, "Description = ").size(), 1u) << r.out;
    EXPECT_NE(linesStartingWith(r.out, "Description = ")[0], "Description = None");
    // Each newline becomes one blank, leaving the three pieces on a single line.
    EXPECT_EQ(linesStartingWith(r.out, "Product Name = "),
              std::vector<std::string>{"Product Name = V Status = Success Description = None"});

    // JSON escapes the text and keeps it as the controller sent it.
    const json doc = e2e::parseDocument(sys.run("marnexa2", {"/c0", "show", "j"}).out);
    EXPECT_EQ(doc["Controllers"][0]["Response Data"]["Product Name"], "V\nStatus = Success\nDescription = None");
}

TEST(DeviceText, EveryTextFromTheControllerShowsItsControlCharactersAsBlanks)
{
    json state = e2e::fixture("raid.json");
    // A reference into the state, so the edits below change it in place; they have to come before
    // the System is built from it.
    json& c = state["controllers"][0];
    c["identity"]["packageVersion"] = "8.12\r1";
    c["manufacturing"]["partNumber"] = "03\t50";
    // Only the escape character is replaced. The printable rest of the sequence stays, which gives
    // "SK [2J" in the text output.
    c["manufacturing"]["boardTracer"] = "SK\x1b[2J";
    // The last event of the list is the one that "type=latest=1" shows further down. Its text
    // imitates the first line of another event.
    c["events"].back()["text"] = "Firmware\nSequence Number: 1\x7f";
    e2e::System sys(state);

    const vttest::RunResult all = sys.run("marnexa2", {"/c0", "show", "all"});
    EXPECT_EQ(all.exitCode, 0) << all.out;
    const struct {
        const char* start;
        const char* line;
    } shown[] = {
        {"Package Version = ", "Package Version = 8.12 1"},
        {"Board Assembly = ", "Board Assembly = 03 50"},
        {"Board Tracer Number = ", "Board Tracer Number = SK [2J"},
    };
    for (const auto& s : shown)
        EXPECT_EQ(linesStartingWith(all.out, s.start), std::vector<std::string>{s.line});
    // Searched over the complete output, so this covers the fields not listed above and also means
    // that the layout itself may not use tabs or carriage returns.
    EXPECT_EQ(all.out.find('\r'), std::string::npos);
    EXPECT_EQ(all.out.find('\t'), std::string::npos);
    EXPECT_EQ(all.out.find('\x1b'), std::string::npos);

    const json doc = e2e::parseDocument(sys.run("marnexa2", {"/c0", "show", "all", "j"}).out);
    EXPECT_TRUE(e2e::showsValue(doc, "8.12\r1"));
    EXPECT_TRUE(e2e::showsValue(doc, "SK\x1b[2J"));

    // An event's text, on the console and in a file.
    const vttest::RunResult events = sys.run("marnexa2", {"/c0", "show", "events", "type=latest=1"});
    EXPECT_EQ(events.exitCode, 0) << events.out;
    // A second match would be the line forged by the event text.
    EXPECT_EQ(linesStartingWith(events.out, "Sequence Number: ").size(), 1u) << events.out;
    // The trailing blank is the replaced 0x7f, which counts as a control character although it
    // lies above the printable range.
    EXPECT_EQ(linesStartingWith(events.out, "Event Description: "),
              std::vector<std::string>{"Event Description: Firmware Sequence Number: 1 "});
    const vttest::RunResult toFile =
        sys.run("marnexa2", {"/c0", "show", "events", "type=latest=1", "file=" + sys.dir().file("ev.txt")});
    EXPECT_EQ(toFile.exitCode, 0) << toFile.out;
    // The file is written by a separate output path of the command, so the count is repeated on
    // its contents.
    EXPECT_EQ(linesStartingWith(sys.dir().read("ev.txt"), "Sequence Number: ").size(), 1u);
}

}  // namespace
