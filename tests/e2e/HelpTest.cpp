// The help command end to end on both executables: without a controller,
// and on emulated controllers addressed by index, by SAS address and all at
// once.
#include "cmdline/CpRegistry.h"
#include "cmdline/TokenIds.h"
#include "commands/Processors.h"
#include "commands/help/HelpListing.h"
#include "output/ResultCatalogue.h"
#include "tests/e2e/E2eSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace {

using e2e::System;

class Help : public ::testing::TestWithParam<std::string> {
protected:
    bool oem() const { return GetParam() == "tovrise2"; }
    std::string name() const { return GetParam(); }

    std::string banner() const
    {
        return std::string("\n      ") + (oem() ? "TovRise2" : "MarnExa2") +
               " SAS Customization Utility Ver " + vttest::kCliVersion + "\n\n    All rights reserved.\n";
    }

    // The general list as the program prints it for this edition.
    std::string generalList() const
    {
        std::string text = kHelpGeneralList;
        for (std::size_t at = text.find("%s"); at != std::string::npos; at = text.find("%s"))
            text.replace(at, 2, name());
        return text;
    }

    // The rows a query lists with no controller addressed, in the program's
    // edition with the processors the program has.
    std::string rows(const HelpQuery& query) const
    {
        registerCommandProcessors();
        HelpEnvironment env;
        env.hasProcessor = [](int id) { return !CpRegistry::getInstance()->isEmpty(static_cast<unsigned short>(id)); };
        const bool oemEdition = oem();
        env.acceptsOem = [oemEdition](std::uint8_t id) { return id == (oemEdition ? 2 : 1); };
        env.programName = name();
        HelpCtrlRecords records;
        records.fillSupported();
        std::string out;
        HelpListing(env, records).appendRows(query, false, HelpListing::hasDetailedTag(query), out);
        return out;
    }

    vttest::RunResult run(const std::vector<std::string>& args) const
    {
        vttest::RunOptions options;
        options.cwd = dir_.path();
        options.unsetEnv = {"VT8_EMULATOR"};
        return vttest::run(vttest::program(name()), args, options);
    }

    std::string notes() const
    {
        return "\n\nNotes:\n1. Use 'page[=x]'as the last option in all the commands to set the page break.\n"
               "\tX=lines per page. Eg: '" + name() + " help page=10'\n2. Commands can be addressed both via "
               "controller index and SAS Address.\n\tEg: Controller Index addressing - /cx , x = controller index\n"
               "\t    SAS Address addressing - /sas0xABC, ABC = SAS Address of the controller\n\n";
    }

    vttest::TempDir dir_;
};

TEST_P(Help, ListsTheSyntaxOfEveryCommand)
{
    const std::string n = name();
    for (const std::vector<std::string>& args : {std::vector<std::string>{"help"}, {"h"}, {"?"}, {"help", "j"}}) {
        vttest::RunResult r = run(args);
        EXPECT_EQ(r.exitCode, 0) << args[0];
        // Banner, the empty header of a help without controller, the rows,
        // the notes, and the line that ends every command.
        EXPECT_EQ(r.out, banner() + "\n\n" + rows({TOKEN_TAG_CMDSYTX}) + "\n") << args[0];
        EXPECT_EQ(r.out.rfind(banner() + "\n\n" + n + " v | version \n" + n + " h | help | ? \n" + n +
                              " verbose h | help | ? \n" + n + " show \n" + n + " show all\n",
                              0),
                  0u);
        EXPECT_EQ(r.out.substr(r.out.size() - notes().size() - 1), notes() + "\n");
        EXPECT_EQ(r.out.find("%s"), std::string::npos);
        EXPECT_EQ(r.out.find("[STR_"), std::string::npos);
    }
}

TEST_P(Help, VerboseListsThePages)
{
    vttest::RunResult r = run({"help", "verbose"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, banner() + "\n\n" + rows({TOKEN_TAG_DETAILED}) + "\n");
    EXPECT_EQ(r.out.rfind(banner() + "\n\nNAME: Show system summary\n\nSYNTAX: " + name() + " show \n\n", 0), 0u);
    EXPECT_EQ(r.out.substr(r.out.size() - notes().size() - 3), notes() + "\n\n\n");
}

TEST_P(Help, GeneralListFailsWithItsOwnWords)
{
    // No argument, and the one-word forms j and nolog.
    for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"nolog"}, {"j"}, {"NOLOG"}}) {
        vttest::RunResult r = run(args);
        EXPECT_EQ(r.exitCode, 255) << (args.empty() ? "" : args[0]);
        EXPECT_EQ(r.out, banner() + "\n\n" + generalList() + "\n");
    }
    // A query that matches nothing says so before the list.
    vttest::RunResult r = run({"/cx/ep", "show", "bgi", "help"});
    EXPECT_EQ(r.exitCode, 255);
    EXPECT_EQ(r.out, banner() + "\n\n\nCould not find help for the given combination of commands\n\n" + generalList() +
                         "\n");
}

TEST_P(Help, QueryOfOneCommandShowsItsPage)
{
    const std::string n = name();
    vttest::RunResult r = run({"/c0/e252", "show", "status", "help"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, banner() + "\n\nNAME: Show enclosure status \n\nSYNTAX: " + n + " /cx/ex show status\n        " + n +
                         " /sasx/ex show status\n\nDESCRIPTION: Displays the status of the elements of the "
                         "enclosure: fans, power supplies,\n           temperature sensors, voltage sensors and "
                         "alarms.\nCONVENTION:\n/cx - specifies the controller where X is the controller index\n"
                         "/sasx - specifies the controller where X is the SasAddress of the controller\n/ex - "
                         "specifies an enclosure where X is the enclosure device ID.\n\n\n\n");
    // The same page asked for verbosely; a system command's page has no
    // convention block.
    EXPECT_EQ(run({"/cx/ex", "show", "status", "verbose", "help"}).out, r.out);
    r = run({"show", "ctrlcount", "help"});
    EXPECT_EQ(r.out, banner() + "\n\nNAME: Show controller count\n\nSYNTAX: " + n + " show ctrlcount\n\n"
                                "DESCRIPTION: This command displays the number of controllers that the program "
                                "manages.\n\n\n\n\n");
}

TEST_P(Help, FirmwareDownloadPagesShowEachFormTheCommandTakes)
{
    // A file with mode 5, 7 or E (activatenow with E only), or mode F alone
    // to activate what was downloaded before: each a form of its own.
    const std::string n = name();
    const struct {
        std::vector<std::string> query;
        std::string path;
        std::string tail;
    } pages[] = {
        {{"/c0/e252/s0", "download", "help"}, "/ex/sx", " [parallel] [noprepare]"},
        {{"/c0/e252", "download", "help"}, "/ex", " [bufferid=<val>]"},
    };
    for (const auto& page : pages) {
        vttest::RunResult r = run(page.query);
        EXPECT_EQ(r.exitCode, 0);
        std::string forms;
        for (const char* controller : {"/cx", "/sasx"})
            forms += std::string(forms.empty() ? "SYNTAX: " : "        ") + n + " " + controller + page.path +
                     " download file=<filepath> mode=5|7 [chunksize=<val>]" + page.tail + "\n        " + n + " " +
                     controller + page.path + " download file=<filepath> mode=E [activatenow] [chunksize=<val>]" +
                     page.tail + "\n        " + n + " " + controller + page.path + " download mode=F" + page.tail +
                     "\n";
        EXPECT_NE(r.out.find("\n\n" + forms + "\nDESCRIPTION: "), std::string::npos) << r.out;
    }
}

TEST_P(Help, EditionWordsOfTheOtherEditionAreRefused)
{
    vttest::RunResult r = run({oem() ? "jbod" : "nonraid", "help"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, e2e::statusBlock("Failure", "Invalid command option "));
    r = run({oem() ? "hostjbodsecurity" : "hostnonraidsecurity", "help"});
    EXPECT_EQ(r.exitCode, 1);
}

TEST_P(Help, PagesUseTheTermsOfTheirEdition)
{
    // The edition's own terms, and those of the other vocabularies that
    // differ from them: the latter must not appear in any listing.
    ResultCatalogue own;
    own.setOemTerms(oem() ? 2 : 1);
    std::vector<std::string> foreign;
    for (int code : {1, 2, 3}) {
        ResultCatalogue other;
        other.setOemTerms(code);
        for (ResultCatalogue::Term term : {ResultCatalogue::TERM_JBOD, ResultCatalogue::TERM_VD_DET, ResultCatalogue::TERM_VDS_DET}) {
            const std::string word = other.getTerm(term);
            if (word != own.getTerm(term) && std::find(foreign.begin(), foreign.end(), word) == foreign.end())
                foreign.push_back(word);
        }
    }
    ASSERT_FALSE(foreign.empty());
    const std::regex ownJbod(std::string("(^|[^A-Za-z])") + own.getTerm(ResultCatalogue::TERM_JBOD) + "([^A-Za-z]|$)");
    for (const std::vector<std::string>& args : {std::vector<std::string>{"help"}, {"help", "verbose"}}) {
        vttest::RunResult r = run(args);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_TRUE(std::regex_search(r.out, ownJbod)) << args.size();
        for (const std::string& word : foreign) {
            const std::regex whole("(^|[^A-Za-z])" + word + "([^A-Za-z]|$)", std::regex::icase);
            std::smatch m;
            EXPECT_FALSE(std::regex_search(r.out, m, whole))
                << "\"" << word << "\" in " << name() << " " << args.back() << ": ..."
                << r.out.substr(m.position(0) > 60 ? m.position(0) - 60 : 0, 120) << "...";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(BothEditions, Help, ::testing::Values("marnexa2", "tovrise2"));

// ---- on emulated controllers ----

std::string headerless(const std::string& out, const std::string& banner)
{
    return out.rfind(banner, 0) == 0 ? out.substr(banner.size()) : "no banner: " + out;
}

TEST_P(Help, EveryControllerGetsItsOwnBlock)
{
    nlohmann::json state = e2e::fixture("two-raid.json");
    for (auto& c : state["controllers"]) {
        if (oem())
            c["identity"]["oemId"] = 2;
        // Controllers that offer every feature the listing tests, as the
        // expected rows assume: also multiple functions and their profiles,
        // KEK/HMAC salt and debug state.
        for (const char* flag : {"supportMultiFunction", "profilesSupported", "supportKekHmacSaltMgmt",
                                 "supportDebugStateSettings"})
            c["staticInfo"][flag] = true;
    }
    System system(state);
    vttest::RunResult all = system.run(name(), {"/call", "show", "help"});
    EXPECT_EQ(all.exitCode, 0);
    const std::string rowsOfOne = rows({TOKEN_TAG_CTRL, TOKEN_TAG_SHOW, TOKEN_TAG_CMDSYTX});
    EXPECT_EQ(headerless(all.out, banner()),
              "\n\nController : 0\n" + rowsOfOne + "\n\nController : 1\n" + rowsOfOne + "\n");

    // By index the same rows follow; by SAS address (in any case) those of
    // the commands that take the SAS address form.
    vttest::RunResult one = system.run(name(), {"/c1", "show", "help"});
    EXPECT_EQ(one.exitCode, 0);
    EXPECT_EQ(headerless(one.out, banner()), "\n\nController : 1\n" + rowsOfOne + "\n");
    vttest::RunResult bySas = system.run(name(), {"/sas0x500062b2012a4c00", "show", "help"});
    EXPECT_EQ(bySas.exitCode, 0);
    EXPECT_EQ(headerless(bySas.out, banner()), "\n\nController : 0X500062B2012A4C00\n\n\n" +
                                                   rows({TOKEN_TAG_SAS, TOKEN_TAG_SHOW, TOKEN_TAG_CMDSYTX}) + "\n");
}

TEST_P(Help, MissingControllerIsNamedBeforeTheBanner)
{
    System system(e2e::fixture(oem() ? "raid-oem.json" : "raid.json"));
    // One controller: /c1 is the first number past it.
    for (const char* n : {"1", "5"}) {
        vttest::RunResult r = system.run(name(), {std::string("/c") + n, "show", "help"});
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.out, std::string("Controller-") + n + " not found\n" + banner() + "\n\n" +
                             rows({TOKEN_TAG_CTRL, TOKEN_TAG_SHOW, TOKEN_TAG_CMDSYTX}) + "\n");
    }
    vttest::RunResult r = system.run(name(), {"/sas0x1234abc", "show", "help"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out.rfind("Controller-1234abc not found\n" + banner() + "\n\n", 0), 0u);
}

TEST_P(Help, GeneralListNamesTheFileLogfileWrites)
{
    // The general list says where `logfile` without a name writes ...
    vttest::RunResult list = run({});
    std::smatch named;
    const std::regex line("\nlogfile\tLogs the output to user given file\\. If file name is not specified it logs "
                          "to (\\S+)\n");
    ASSERT_TRUE(std::regex_search(list.out, named, line)) << list.out;
    const std::string file = named[1];
    EXPECT_EQ(file, "MarnSAS2.log");

    // ... and that is the file the command's output goes to, in either edition.
    System system(e2e::fixture(oem() ? "raid-oem.json" : "raid.json"));
    vttest::RunResult r = system.run(name(), {"/c0", "show", "logfile"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out.find("Status = "), std::string::npos) << r.out;
    ASSERT_TRUE(system.dir().exists(file));
    EXPECT_NE(system.dir().read(file).find("Status = Success"), std::string::npos);
}

TEST(HelpRequests, EachControllerRecordIsReadOnce)
{
    System system(e2e::fixture("raid.json"));
    const std::string log = system.dir().file("requests.log");
    vttest::RunResult r = system.run("marnexa2", {"/c0", "show", "help"}, {{"VT8_EMULATOR_LOG", log}});
    EXPECT_EQ(r.exitCode, 0);
    std::map<std::string, int> dcmds;
    int pageReads = 0;
    for (const nlohmann::json& line : e2e::requestLog(log)) {
        if (line.value("kind", "") == "dcmd")
            ++dcmds[line.value("opcode", "")];
        if (line.contains("page") && line["page"].value("action", -1) == 2)
            ++pageReads;
    }
    // Properties, auto-configuration, snapdump and platform-security records,
    // and manufacturing page 5, once each.
    for (const char* opcode : {"0x01020100", "0x04080100", "0x010E0100", "0x01060100"})
        EXPECT_EQ(dcmds[opcode], 1) << opcode;
    EXPECT_EQ(pageReads, 1);

    // A help that addresses no controller asks nothing of them.
    vttest::RunResult none = system.run("marnexa2", {"help"}, {{"VT8_EMULATOR_LOG", log + ".none"}});
    EXPECT_EQ(none.exitCode, 0);
    EXPECT_TRUE(e2e::requestLog(log + ".none").empty());
}

}  // namespace
