// The help command on emulated controllers, run in process with a processor
// registered for every command-processor id, as the program will have once
// all its command families are present: what the controller's records
// hide and how they fill the placeholders. Test programs run as the OEM
// edition.
#include "base/Edition.h"
#include "cmdline/CommandProcessor.h"
#include "cmdline/CpRegistry.h"
#include "commands/Processors.h"
#include "frontend/ProgramEntry.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

class StubCp : public CommandProcessor {
public:
    int process(CpController*, CmdObject*) override { return 0; }
    static CommandProcessor* create(unsigned short) { return new StubCp(); }
};

struct HelpRun {
    int exitCode = -1;
    std::string out;
};

// Runs the command line with the fixture's controllers in a child process.
HelpRun runHelp(const std::string& fixture, std::vector<std::string> args)
{
    vttest::TempDir dir;
    // Controllers of the OEM edition's own OEM id.
    nlohmann::json state = nlohmann::json::parse(vttest::readFile(vttest::sourcePath("emulator/fixtures/" + fixture)));
    for (nlohmann::json& controller : state["controllers"])
        controller["identity"]["oemId"] = 2;
    dir.write("state.json", state.dump(1));
    const std::string outPath = dir.file("out.txt");
    vttest::ChildResult child = vttest::runInChild([&] {
        if (chdir(dir.path().c_str()) != 0)
            return 100;
        setenv("VT8_EMULATOR", dir.file("state.json").c_str(), 1);
        int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0 || dup2(out, 1) < 0)
            return 101;
        registerCommandProcessors();
        CpRegistry* registry = CpRegistry::getInstance();
        for (unsigned short id = 1; id < CpRegistry::MAX_FIRST_OPTION_TOKENS; ++id)
            if (registry->isEmpty(id))
                registry->add(id, makeFunctor(static_cast<CpCreator*>(nullptr), &StubCp::create));
        args.insert(args.begin(), "tovrise2");
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(&arg[0]);
        argv.push_back(nullptr);
        const int rc = ProgramEntry::main(static_cast<int>(args.size()), argv.data());
        std::fflush(stdout);
        return rc & 0xFF;
    });
    HelpRun run;
    run.exitCode = child.exitCode;
    run.out = vttest::readFile(outPath);
    return run;
}

bool lists(const HelpRun& run, const std::string& line)
{
    return run.out.find("\ntovrise2 " + line + "\n") != std::string::npos;
}

TEST(HelpOnController, RowsOfWhatTheControllerCannotDoAreHidden)
{
    ASSERT_FALSE(acceptsOem(1)) << "test programs run as the OEM edition";
    const HelpRun full = runHelp("raid.json", {"/c0", "show", "help"});
    const HelpRun limited = runHelp("raid-limited.json", {"/c0", "show", "help"});
    EXPECT_EQ(full.exitCode, 0);
    EXPECT_EQ(limited.exitCode, 0);
    // The rebuild rate is not reported, snapdumps and patrol read are not
    // offered; the consistency-check rate is still shown.
    for (const char* line : {"/cx show rebuildrate", "/cx show snapdump", "/cx show pr|patrolRead"}) {
        EXPECT_TRUE(lists(full, line)) << line;
        EXPECT_FALSE(lists(limited, line)) << line;
    }
    EXPECT_TRUE(lists(limited, "/cx show ccrate"));
    // The OEM forms of the edition, never the default ones.
    EXPECT_TRUE(lists(full, "/cx show maintainnonraidfailhistory"));
    EXPECT_FALSE(lists(full, "/cx show maintainjbodfailhistory"));

    const HelpRun fullSet = runHelp("raid.json", {"/c0", "set", "help"});
    const HelpRun limitedSet = runHelp("raid-limited.json", {"/c0", "set", "help"});
    // The rate cannot be changed; only a primary auto-configuration mode can.
    EXPECT_TRUE(lists(fullSet, "/cx set ccrate=<value> "));
    EXPECT_FALSE(lists(limitedSet, "/cx set ccrate=<value> "));
    EXPECT_TRUE(lists(fullSet, "/cx set autoconfig secondary option=UGood|NonRAID|SecureNonRAID|R0|SecureR0|R0WB|SecureR0WB "));
    EXPECT_EQ(limitedSet.out.find("set autoconfig secondary"), std::string::npos);
    // Modes without RAID 0 and self-encrypting drives.
    EXPECT_TRUE(lists(fullSet, "/cx set autoconfig primary option=UGood|NonRAID|SecureNonRAID|R0|SecureR0|R0WB|SecureR0WB "));
    EXPECT_TRUE(lists(limitedSet, "/cx set autoconfig primary option=UGood|NonRAID "));
    EXPECT_NE(limitedSet.out.find("\ntovrise2 /cx set autoconfig immediate option=NonRAID drives="), std::string::npos);
}

TEST(HelpOnController, CreationOffersTheControllersLevelsAndPolicies)
{
    const HelpRun full = runHelp("raid.json", {"/c0", "add", "vd", "help"});
    EXPECT_EQ(full.exitCode, 0);
    EXPECT_NE(full.out.find("\ntovrise2 /cx add vd r[0|1|5|6|10|50|60]\n"), std::string::npos);
    EXPECT_NE(full.out.find("[secure [cryptoerase]]"), std::string::npos);
    // Unmap is offered, write-same unmap is not.
    EXPECT_NE(full.out.find(" [unmap] \n"), std::string::npos);
    EXPECT_EQ(full.out.find("[wsunmap]"), std::string::npos);
    EXPECT_NE(full.out.find("\ntovrise2 /cx add vd each r0 "), std::string::npos);

    // Without RAID 0 the one-per-drive form is hidden, so the single form
    // left is shown as its page, with the levels and policies offered.
    const HelpRun limited = runHelp("raid-limited.json", {"/c0", "add", "vd", "help"});
    EXPECT_EQ(limited.exitCode, 0);
    EXPECT_NE(limited.out.find("NAME : ADD Virtual Drive\n\nSYNTAX: tovrise2 /cx add vd r[1|5]\n"), std::string::npos);
    EXPECT_NE(limited.out.find("        tovrise2 /sasx add vd r[1|5]\n"), std::string::npos);
    EXPECT_EQ(limited.out.find("secure"), std::string::npos);
    EXPECT_EQ(limited.out.find("unmap - Creates"), std::string::npos);
    EXPECT_NE(limited.out.find("\nWT|WB|AWB - Enables write through.\n"), std::string::npos);
    EXPECT_EQ(limited.out.find("[STR_"), std::string::npos);
}

TEST(HelpOnController, ControllerWithoutVirtualDrivesHasNoConfigurationRows)
{
    const HelpRun hba = runHelp("hba.json", {"/c0", "show", "help"});
    EXPECT_EQ(hba.exitCode, 0);
    EXPECT_FALSE(lists(hba, "/cx show freespace"));
    EXPECT_FALSE(lists(hba, "/cx show preservedcache "));
    EXPECT_TRUE(lists(hba, "/cx show all "));
}

}  // namespace
