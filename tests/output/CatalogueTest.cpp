/*
 * Checks the two message catalogues, one that returns texts for result codes and one that prints
 * console texts. The result texts carry tokens such as [STR_PD_OBJ], which are replaced by the
 * terms of the set chosen with setOemTerms; the tests compare the finished strings. The console
 * texts are format strings, followed through the shared console sink to standard output and a log
 * file, or written straight to an open file. The sink is shared by the whole process, so the test
 * that uses it resets the output layer before and after.
 */
#include <gtest/gtest.h>

#include <string>

#include "output/ConsoleCatalogue.h"
#include "output/ConsoleSink.h"
#include "output/ResultCatalogue.h"
#include "output/os/FileIO.h"
#include "tests/output/OutputTestSupport.h"
#include "tests/support/TestSupport.h"

TEST(ResultCatalogue, LookupByCode) {
    // Lookups are binary searches: both tables must stay in code order.
    EXPECT_TRUE(ResultCatalogue::catalogueIsSorted());
    EXPECT_TRUE(ConsoleCatalogue::catalogueIsSorted());
    ResultCatalogue r;
    struct Case {
        int code;
        const char* text;
    };
    const Case cases[] = {
        {0x901, "OK"},
        {0x902, "Un-supported command."},
        {0x1018, "Could not generate log file."},
        {0x1019, "Destination Path given is wrong."},
        {0x5040, "Please reboot the system for the changes to take effect. "},
        {0x503C, "Format "},
        {0x51B2, "Security"},
        {0x501D, ""},
        {0x900, ""},
        {0x910, ""},
        {0x51C3, ""},
        {-1, ""},
    };
    // EXPECT_STREQ treats a null pointer and an empty string as different, so a lookup that
    // returned null would fail the case and not slip through. The code is printed in hex to match
    // the table.
    for (const Case& c : cases) EXPECT_STREQ(r.getMessage(c.code), c.text) << std::hex << c.code;
}

TEST(ResultCatalogue, TokensTakeTheTermsOfEachSet) {
    const std::string all =
        "[STR_CTRL_OBJ]|[STR_VD_OBJ]|[STR_VD_DET_OBJ]|[STR_VDS_DET_OBJ]|[STR_DG_OBJ]|[STR_DGS_OBJ]|"
        "[STR_DRIVEGROUP_OBJ]|[STR_PD_OBJ]|[STR_RECON_OBJ]|[STR_OBJ_SPARE]|[STR_OBJ_HOTSPARE]|[STR_JBOD_OBJ]|"
        "[STR_OBJ_PI]|[STR_OBJ_BBU]|[STR_OBJ_MIGRATE]";
    struct Case {
        std::vector<int> codes;  // setOemTerms calls on a fresh catalogue
        const char* expected;
    };
    // The calls run in order on one catalogue. {3, 1} gives the same terms as {3}, so 1 leaves the
    // chosen set in place, while {3, 2} ends up exactly like {2}, with nothing left over from set
    // 3.
    const Case cases[] = {
        {{},
         "Controller|VD|Virtual Drive|Virtual Drives|Drive Group|drive groups|DriveGroup|PD|Reconstruction|"
         "Hot Spare|HotSpare|JBOD|Data Protection|BBU|Migrate"},
        {{2},
         "Controller|VD|Virtual Drive|Virtual Drives|Drive Group|drive groups|DriveGroup|PD|Reconstruction|"
         "Hot Spare|HotSpare|NonRAID|Data Protection|BBU|Migrate"},
        {{3},
         "Adapter|Volume|Volume|Volumes|Array|Arrays|Array|Drive|Transformation|Spare|Spare|JBOD|Data Integrity|"
         "Energy Pack|Transformation"},
        {{3, 1}, "Adapter|Volume|Volume|Volumes|Array|Arrays|Array|Drive|Transformation|Spare|Spare|JBOD|"
                 "Data Integrity|Energy Pack|Transformation"},
        {{3, 2},
         "Controller|VD|Virtual Drive|Virtual Drives|Drive Group|drive groups|DriveGroup|PD|Reconstruction|"
         "Hot Spare|HotSpare|NonRAID|Data Protection|BBU|Migrate"},
    };
    for (const Case& c : cases) {
        ResultCatalogue r;
        for (int code : c.codes) r.setOemTerms(code);
        // A text passed as second argument is used in place of a catalogue text, so one string can
        // cover all the tokens at once.
        EXPECT_STREQ(r.getMessage(0, all.c_str()), c.expected);
    }
}

TEST(ResultCatalogue, CatalogueTextsAndRepeatedTokens) {
    ResultCatalogue r;
    EXPECT_STREQ(r.getMessage(0x201B), "One or more PD are not Data Protection capable");
    EXPECT_STREQ(r.getMessage(0x5041), "Please reset the Controller for the changes to take effect.");
    EXPECT_STREQ(r.getMessage(0, "[STR_PD_OBJ] and [STR_PD_OBJ]"), "PD and PD");
    // Changing the set on a catalogue already in use must affect the next lookup: code 0x201B
    // turns from "PD" into "Drive".
    r.setOemTerms(3);
    EXPECT_STREQ(r.getMessage(0x201B), "One or more Drive are not Data Integrity capable");
    EXPECT_STREQ(r.getMessage(0x908),
                 "The Adapter is running in safe mode;only limited operations are supported.To exit safe "
                 "mode,Correct the problem and reboot your computer.");
    // Texts longer than the historical 349 characters come back whole.
    std::string longText(500, 'x');
    // The token sits behind 500 other characters, so the check fails if the text is cut or if
    // replacement stops early.
    longText += "[STR_CTRL_OBJ]";
    EXPECT_EQ(std::string(r.getMessage(0, longText.c_str())), std::string(500, 'x') + "Adapter");
}

TEST(ConsoleCatalogue, PrintsThroughTheConsoleSink) {
    outtest::resetOutputLayer();
    EXPECT_EQ(ConsoleCatalogue(0x80002).getText(), "\nExit Code: 0x%02x\n");
    EXPECT_EQ(ConsoleCatalogue(0x12345).getText(), "");
    EXPECT_EQ(ConsoleCatalogue(-1).getText(), "Last Message String.");

    vttest::TempDir dir;
    ConsoleSink* sink = ConsoleSink::getInstance();
    sink->setLogFileName(dir.file("console.log"));
    sink->setMode(ConsoleSink::MODE_CONSOLE | ConsoleSink::MODE_LOGFILE);
    outtest::StdoutCapture capture;
    ConsoleCatalogue::print(0x80001);
    ConsoleCatalogue::print(0x12345, 1);  // no text: nothing
    EXPECT_EQ(dir.read("console.log"), "");  // still gathered
    ConsoleCatalogue::print(0x80002, 3);  // flushes the sink
    // The second text starts with its own line break, hence the blank line, and its %02x turns the
    // argument 3 into "03".
    const std::string expected = "Failed to parse command. Use -h option for usage.\n\nExit Code: 0x03\n";
    EXPECT_EQ(capture.finish(), expected);
    EXPECT_EQ(dir.read("console.log"), expected);
    outtest::resetOutputLayer();
}

TEST(ConsoleCatalogue, PrintToFile) {
    vttest::TempDir dir;
    FileIO* io = FileIO::getInstance();
    FileHandle* f = io->open(dir.file("events.txt").c_str(), "w");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(ConsoleCatalogue::printToFile(f, 0x80002, 0x1f), 0);
    EXPECT_EQ(ConsoleCatalogue::printToFile(f, 0x12345, 1), 0);
    // Closed before reading, so that buffered output has reached the file.
    io->close(f);
    EXPECT_EQ(dir.read("events.txt"), "\nExit Code: 0x1f\n");
    // A null handle is refused with -1, whereas a code without text above counts as success.
    EXPECT_EQ(ConsoleCatalogue::printToFile(nullptr, 0x80002, 1), -1);
}
