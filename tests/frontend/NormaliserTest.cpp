/*
 * Feeds command lines to normaliseCommandLine() and compares the rewritten text, first outside
 * help mode and then in it. In help mode the function also records which controller was asked for
 * in global variables, so resetHelpState() has to run before a line whose records are checked.
 */
#include "cmdline/RunMode.h"
#include "frontend/CommandDriver.h"
#include "frontend/ProgramEntry.h"
#include "frontend/Normaliser.h"

#include <gtest/gtest.h>

namespace {

// Puts back the globals that normalising a line can change. 255 stands for no controller number
// recorded.
void resetHelpState(unsigned char help)
{
    helpMode = help;
    helpControllerNumber = 255;
    helpSasAddress.clear();
    allControllersMode = 0;
    sasAddressMode = 0;
}

std::string normalised(const char* line)
{
    std::string out;
    EXPECT_EQ(normaliseCommandLine(line, out), 0);
    return out;
}

// A slash or backslash gets a blank on both sides, so "/c0" becomes " / c0". After the first
// equals sign the text is left alone, which keeps a path such as /tmp/fw.rom in one piece.
TEST(Normaliser, SeparatorsStandApartBeforeTheFirstEquals)
{
    resetHelpState(0);
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"/c0 show ", " / c0 show "},
        {"/c0/v0 set name=abc ", " / c0 / v0 set name=abc "},
        {"/c0 download file=/tmp/fw.rom ", " / c0 download file=/tmp/fw.rom "},
        {"\\c0\\e1 show ", " \\ c0 \\ e1 show "},
        {"/c0 show help ", " / c0 show help "},  // not in help mode
        {"/c0 -f x/y ", "/c0 -f x/y "},             // " -f " keeps the line whole
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(normalised(c.in), c.out) << c.in;
    EXPECT_EQ(helpControllerNumber, 255);
}

TEST(Normaliser, HelpModeNamesObjectsByPlaceholders)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"/c0/v1 show help ", "/ cx / vx show help "},
        {"/c2/e252/s3 show help ", "/ cx / ex / sx show help "},
        {"/c0/dall show help ", "/ cx / dx show help "},
        {"/c0/p4 show help ", "/ cx / px show help "},
        {"/c0/pf1 show help ", "/ cx / pfx show help "},
        {"/c0/pfall show help ", "/ cx / pfx show help "},
        {"/c0/vall show help ", "/ cx / vx show help "},
        {"show all help ", "show all help "},
        {"/c0/v1 set name=/x/v2 help ", "/ cx / vx set name=/x/v2 help "},
    };
    for (const auto& c : cases) {
        // Needed for each row, since the line before it has recorded its own controller.
        resetHelpState(1);
        EXPECT_EQ(normalised(c.in), c.out) << c.in;
    }
}

// A number is stored as such, "call" sets only the all mode and leaves 255, and "sasall" sets both
// modes. An address is stored without its 0x.
TEST(Normaliser, HelpModeRecordsTheControllerAskedFor)
{
    resetHelpState(1);
    EXPECT_EQ(normalised("/c12 show help "), "/ cx show help ");
    EXPECT_EQ(helpControllerNumber, 12);
    EXPECT_EQ(allControllersMode, 0);

    resetHelpState(1);
    EXPECT_EQ(normalised("/CALL show help "), "/ cx show help ");
    EXPECT_EQ(allControllersMode, 1);
    EXPECT_EQ(sasAddressMode, 0);
    EXPECT_EQ(helpControllerNumber, 255);

    resetHelpState(1);
    EXPECT_EQ(normalised("/sasall show help "), "/ cx show help ");
    EXPECT_EQ(allControllersMode, 1);
    EXPECT_EQ(sasAddressMode, 1);

    resetHelpState(1);
    EXPECT_EQ(normalised("/sas0x500605B0000272A0 show help "), "/ sasx show help ");
    EXPECT_EQ(sasAddressMode, 1);
    EXPECT_EQ(helpSasAddress, "500605B0000272A0");

    // A list keeps its first controller and does not run into the next word.
    resetHelpState(1);
    EXPECT_EQ(normalised("/c0,1 show help "), "/ cx show help ");
    EXPECT_EQ(helpControllerNumber, 0);
    resetHelpState(0);
}

}  // namespace
