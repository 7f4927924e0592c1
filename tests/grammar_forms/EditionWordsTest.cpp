// Words bound to one edition: accepted there with the shared option key,
// refused in the other edition with "Invalid command option ".
#include <string>
#include <vector>

#include "tests/grammar_forms/CaseTable.h"
#include "tests/support/TestSupport.h"

namespace {

using formstest::Edition;
using formstest::form;

// Each row names the edition that accepts its line; the loop works out the refusing one. A word
// that both editions accept cannot be a row here, because the second check would then fail; such
// words get a separate check after the loop.
struct EditionCase {
    const char* line;
    Edition accepting;
    const char* accepted;  // description in the accepting edition
};

// Compared as a whole string, so the blank at the end counts. form() writes "error: " before the
// parser's message, and the message itself ends in that blank without naming the refused word.
const char* const kRefused = "error: Invalid command option ";

TEST(EditionWords, AcceptedInOneEditionRefusedInTheOther) {
    // The expected text follows the order of the parsed key list, which may differ from the order
    // typed: "set jbod force" gives FORCE= before JBOD=, while "securitykey=K1 passphrase=P1"
    // keeps its order. Paired words share the option key but not a typed value: both pdtype rows
    // give PD_TYPE, one with jbod and the other with nonraid.
    const EditionCase cases[] = {
        // Drive states.
        {"/c0/e252/s0 set jbod force", Edition::Default, "SET SET_DRV_STATE: OBJ_ENCLOSURE=252 OBJ_SLOT=0 FORCE= JBOD="},
        {"/c0/e252/s0 set nonraid", Edition::Oem, "SET SET_DRV_STATE: OBJ_ENCLOSURE=252 OBJ_SLOT=0 JBOD="},
        {"/c0/e252/s0 set jbod security=on cryptoerase", Edition::Default,
         "SET SET_DRV_STATE: OBJ_ENCLOSURE=252 OBJ_SLOT=0 CRYPTOERASE= SECURITY=510 JBOD="},
        {"/c0/e252/s0 set nonraid security=on", Edition::Oem,
         "SET SET_DRV_STATE: OBJ_ENCLOSURE=252 OBJ_SLOT=0 SECURITY=510 JBOD="},
        // Controller properties and their views.
        {"/c0 set jbodsesmgmt=on", Edition::Default, "SET SET_CTRL_PROPS: JBODLEDMGMT=on"},
        {"/c0 set nonraidsesmgmt=on", Edition::Oem, "SET SET_CTRL_PROPS: JBODLEDMGMT=on"},
        {"/c0 set maintainjbodfailhistory=off", Edition::Default, "SET SET_CTRL_PROPS: MAINTAINJBODDFAILHISTORY=off"},
        {"/c0 set maintainnonraidfailhistory=off", Edition::Oem, "SET SET_CTRL_PROPS: MAINTAINJBODDFAILHISTORY=off"},
        {"/c0 set fwjbodsecurity=on", Edition::Default, "SET SET_CTRL_PROPS: SECURITY_JBOD=on"},
        {"/c0 set fwnonraidsecurity=on", Edition::Oem, "SET SET_CTRL_PROPS: SECURITY_JBOD=on"},
        {"/c0 set hostjbodsecurity=on", Edition::Default, "SET SET_CTRL_PROPS: HOST_SECURITY_JBOD=on"},
        {"/c0 set hostnonraidsecurity=on", Edition::Oem, "SET SET_CTRL_PROPS: HOST_SECURITY_JBOD=on"},
        {"/c0 set smartpoll=on pdtype=jbod", Edition::Default, "SET SET_CTRL_PROPS: SMART_POLL=on PD_TYPE=jbod"},
        {"/c0 set smartpoll=on pdtype=nonraid", Edition::Oem, "SET SET_CTRL_PROPS: SMART_POLL=on PD_TYPE=nonraid"},
        {"/c0 set pdtemppoll state=off pdtype=jbod", Edition::Default, "SET SET_CTRL_PROPS: JBOD= PDTEMPPOLLADV=off"},
        {"/c0 show jbodsesmgmt", Edition::Default, "SHOW CTRL_INFO: JBODLEDMGMT="},
        {"/c0 show nonraidsesmgmt", Edition::Oem, "SHOW CTRL_INFO: JBODLEDMGMT="},
        {"/c0 show hostnonraidsecurity", Edition::Oem, "SHOW CTRL_INFO: HOST_SECURITY_JBOD="},
        // Key management.
        {"/c0 set security useekms", Edition::Default, "SET CTRL_SCRTY: USEEKMS="},
        {"/c0 set security rekey useekms", Edition::Default, "SET CTRL_SCRTY: USEEKMS= REKEY="},
        {"/c0 set security securitykey=K1 passphrase=P1", Edition::Default,
         "SET CTRL_SCRTY: SECURITYKEY=K1 PASSPHRASE=P1"},
        // Auto-configuration and reconfiguration.
        {"/c0 set autoconfig primary option=jbod", Edition::Default, "SET CTRL_AUTOCFG: JBOD= AUTOCONFIG= PRIMARY="},
        {"/c0 set autoconfig primary option=nonraid", Edition::Oem, "SET CTRL_AUTOCFG: JBOD= AUTOCONFIG= PRIMARY="},
        {"/c0 set autoconfig immediate option=securenonraid drives=all", Edition::Oem,
         "SET CTRL_AUTOCFG: SEC_JBOD= OBJ_PD=571 DG=0 AUTOCONFIG= IMMEDIATE="},
        {"/c0/e1/s2 show reconfiginfo type=nonraid", Edition::Oem,
         "SHOW DRIVE_RECONFIG: OBJ_ENCLOSURE=1 OBJ_SLOT=2 JBOD= RECONFIGINFO="},
        // Help words.
        {"jbod help", Edition::Default, "HELP_MWCLI HELP: HELP_TAG=758 HELP_TAG=611"},
        {"nonraid help", Edition::Oem, "HELP_MWCLI HELP: HELP_TAG=816 HELP_TAG=611"},
        {"passphrase help", Edition::Default, "HELP_MWCLI HELP: HELP_TAG=315 HELP_TAG=611"},
        {"useekms help", Edition::Default, "HELP_MWCLI HELP: HELP_TAG=295 HELP_TAG=611"},
        {"help hostnonraidsecurity", Edition::Oem, "HELP_MWCLI HELP: HELP_TAG=821 HELP_TAG=611"},
    };
    for (const EditionCase& c : cases) {
        // Relies on Edition having exactly two values; with a third one, this would check only one
        // of the refusing editions.
        Edition other = c.accepting == Edition::Default ? Edition::Oem : Edition::Default;
        EXPECT_EQ(form(c.line, c.accepting), c.accepted) << c.line;
        // One bound word is enough to refuse the whole line: "/c0 set security rekey useekms"
        // fails in the OEM edition, although "/c0 set security" with securitykey and keyid passes
        // there.
        EXPECT_EQ(form(c.line, other), kRefused) << c.line;
    }
    // Words of no edition bond stay accepted in both.
    EXPECT_EQ(form("/c0 set security securitykey=K1 keyid=I1", Edition::Oem), "SET CTRL_SCRTY: SECURITYKEY=K1 KEYID=I1");
}

// The two executables: the edition's words reach the dispatcher, the other
// edition's words stop at the parser with its one message and exit status 1.
TEST(EditionWords, BothExecutablesEndToEnd) {
    struct Run {
        std::vector<std::string> args;
        const char* refusingProgram;
        const char* acceptingProgram;
    };
    // The first two rows mirror each other, so a program that accepted or refused everything would
    // fail one of them.
    const Run runs[] = {
        {{"/c0", "show", "jbodsesmgmt"}, "tovrise2", "marnexa2"},
        {{"/c0", "show", "nonraidsesmgmt"}, "marnexa2", "tovrise2"},
        {{"/c0/e252/s0", "set", "jbod"}, "tovrise2", "marnexa2"},
    };
    for (const Run& r : runs) {
        vttest::TempDir dir;
        vttest::RunOptions options;
        options.cwd = dir.path();
        // Both programs get the same arguments and working directory, so the differing results
        // come from the programs themselves.
        vttest::RunResult refused = vttest::run(vttest::program(r.refusingProgram), r.args, options);
        EXPECT_EQ(refused.exitCode, 1) << refused.out << refused.err;
        // The message is looked for in standard output, not in standard error, and as a part of
        // the text, so other output around it does no harm.
        EXPECT_NE(refused.out.find("Invalid command option"), std::string::npos) << refused.out;
        vttest::RunResult accepted = vttest::run(vttest::program(r.acceptingProgram), r.args, options);
        // The exit status of the accepted run is left unchecked, so the row passes whatever the
        // command does once it is parsed.
        EXPECT_EQ(accepted.out.find("Invalid command option"), std::string::npos) << accepted.out;
        // The parser has two ways to refuse a line, a word it does not take and a form the grammar
        // lacks; both messages must be absent.
        EXPECT_EQ(accepted.out.find("syntax error"), std::string::npos) << accepted.out;
    }
}

}  // namespace
