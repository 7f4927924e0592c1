// Controller views, events, security, operations, schedules, firmware,
// energy pack and the system commands.
#include "tests/grammar_forms/CaseTable.h"

namespace {

using formstest::Case;
using formstest::expectForms;

// Each expected text gives the verb, the command id, a colon and then the properties in order.
// Words that choose a view may change the id, as all does, or only add a property, as powerstate
// does.
TEST(ControllerForms, ShowViews) {
    // The property value can keep the typed spelling, so powerstate and PS both fill PS but with
    // different text, whereas name and names both end up as an empty NAME. Only one topic is
    // allowed: after rebuildrate the line must end, so bgirate is the word reported.
    const Case cases[] = {
        {"/c0 show", "SHOW CTRL_INFO:"},
        {"/c0 show all", "SHOW CTRL_SWALL:"},
        {"/c0 show zeredi", "SHOW CTRL_ZEREDI: ZEREDI="},
        {"/c0 show powerstate", "SHOW CTRL_INFO: PS=powerstate"},
        {"/c0 show PS", "SHOW CTRL_INFO: PS=PS"},
        {"/c0 show names", "SHOW CTRL_INFO: NAME="},
        {"/c0 show name", "SHOW CTRL_INFO: NAME="},
        {"/c0 show failonsmarterror", "SHOW CTRL_INFO: SMARTERROR="},
        {"/c0 show securebootinfo", "SHOW CTRL_INFO: SECUREINFO="},
        {"/c0 show rebuildrate bgirate", "error: syntax error, unexpected TOKEN_BGIRATE, expecting $end"},
        {"/c0 compare factory defaults", "COMPARE CTRL_COMPARE:"},
    };
    expectForms(cases);
}

TEST(ControllerForms, Events) {
    // Property order is part of the comparison and does not follow the typing order: EVENTS comes
    // last in the show rows but before SEQNUM in the ack row. A nested value such as type=latest=5
    // becomes LATEST=5 followed by CLI_TYPE=latest. The list vd=1,2 becomes one OBJ_VD entry per
    // number and then VD with the typed word.
    const Case cases[] = {
        {"/c0 show events type=latest=5 filter=fatal file=ev.txt",
         "SHOW CTRL_EVNT_INFO: LATEST=5 CLI_TYPE=latest EVENT_FATAL= FILTER=fatal FILEPATH=ev.txt EVENTS="},
        {"/c0 show events type=SinceReboot", "SHOW CTRL_EVNT_INFO: CLI_TYPE=SinceReboot EVENTS="},
        {"/c0 show events type=ccincon vd=1,2",
         "SHOW CTRL_EVNT_INFO: OBJ_VD=1 OBJ_VD=2 VD=vd CLI_TYPE=ccincon EVENTS="},
        {"/c0 show events", "SHOW CTRL_EVNT_INFO: EVENTS="},
        {"/c0 show eventseqinfo", "SHOW CTRL_EVNT_INFO: EVENTLOG_INFO="},
        {"/c0 delete events", "DELETE CTRL_EVNT_INFO: EVENTS="},
        {"/c0 ack events seqnum=42", "ACK CTRL_EVNT_INFO: EVENTS= SEQNUM=42"},
    };
    expectForms(cases);
    // The type has to come before the filter, so the swapped order is rejected. Only the start of
    // the message is compared, which leaves the reported token and the list of expected ones open.
    EXPECT_EQ(formstest::form("/c0 show events filter=info type=sincereboot").rfind("error: syntax error", 0), 0u);
}

TEST(ControllerForms, Security) {
    // Set, delete and show share the id CTRL_SCRTY, so code that handles it has to look at the
    // verb and the properties. SECURITYKEY carries a value when set and is empty when deleted.
    // REKEY is added after its options although the word is typed before them, while USEEKMS keeps
    // its place in front.
    const Case cases[] = {
        {"/c0 set security securitykey=Ab#1 passphrase=Pw1 keyid=K9",
         "SET CTRL_SCRTY: SECURITYKEY=Ab#1 PASSPHRASE=Pw1 KEYID=K9"},
        {"/c0 set security rekey oldsecuritykey=Old1", "SET CTRL_SCRTY: OLDSECURITYKEY=Old1 REKEY="},
        {"/c0 set security rekey oldsecuritykey=Old1 securitykey=New1 keyid=K",
         "SET CTRL_SCRTY: OLDSECURITYKEY=Old1 SECURITYKEY=New1 KEYID=K REKEY="},
        {"/c0 set security passphrase=Pw1", "SET CTRL_SCRTY: PASSPHRASE=Pw1"},
        {"/c0 set security rekey useekms oldsecuritykey=Old1", "SET CTRL_SCRTY: USEEKMS= OLDSECURITYKEY=Old1 REKEY="},
        {"/c0 set security rekey useekms file=/k/f", "SET CTRL_SCRTY: USEEKMS= FILEPATH=/k/f REKEY="},
        {"/c0 set security file=/k/f", "SET CTRL_SCRTY: FILEPATH=/k/f"},
        {"/c0 delete security securitykey", "DELETE CTRL_SCRTY: SECURITYKEY="},
        {"/c0 delete security escrowkey", "DELETE CTRL_SCRTY: ESCROWKEY="},
        {"/c0 show security keyid", "SHOW CTRL_SCRTY: SECURITY= KEYID="},
    };
    expectForms(cases);
}

TEST(ControllerForms, OperationsAndSchedules) {
    // The chosen state is in MODE and not in the property named after the operation: pr=off gives
    // PATROLREAD=510 with MODE=511, cc=on gives CC=510 with MODE=510. When no state is typed, MODE
    // is missing but PATROLREAD or CC is still 510. A start time is split into four STARTTIME
    // entries in typed order, so 2025/12/31 23 gives 2025, 12, 31 and 23. Repeated options are
    // kept, as includessds shows.
    const Case cases[] = {
        {"/c0 start pr", "START CTRL_START: PATROLREAD="},
        {"/c0 stop patrolread", "STOP CTRL_STOP: PATROLREAD="},
        {"/c0 suspend pr", "SUSPEND CTRL_SUSPEND: PATROLREAD="},
        {"/c0 resume pr", "RESUME CTRL_RESUME: PATROLREAD="},
        {"/c0 start nvcacheerase", "FLASHERASE CTRL_FLASHERASE: FLASHERASE="},
        {"/c0 set nvcacherekey", "FLASHREKEY CTRL_FLASHERASE: FLASHREKEY="},
        {"/c0 start diag duration=30", "START CTRL_START_DIAG: DIAG=diag DURATION=30"},
        {"/c0 show pr", "SHOW CTRL_PR_PROP: PATROLREAD="},
        {"/c0 show cc", "SHOW CTRL_CC_PROP: CC="},
        {"/c0 set pr=off", "SET CTRL_PR_PROP: PATROLREAD=510 MODE=511"},
        {"/c0 set cc=on", "SET CTRL_CC_PROP: MODE=510 CC=510"},
        {"/c0 set cc=on starttime=2025/12/31 23 execfrequency weeks=2",
         "SET CTRL_CC_PROP: MODE=510 STARTTIME=2025 STARTTIME=12 STARTTIME=31 STARTTIME=23 EXEC_FREQUENCY= "
         "WEEKS=2 CC=510"},
        {"/c0 set pr starttime=2025/12/31 23 maxconcurrentpd=4",
         "SET CTRL_PR_PROP: STARTTIME=2025 STARTTIME=12 STARTTIME=31 STARTTIME=23 MAXCONCURRENT_PD=4 PATROLREAD=510"},
        {"/c0 set cc maxvd=2 excludevd=1,3", "SET CTRL_CC_PROP: MAX_VD=2 OBJ_VD=1 OBJ_VD=3 EXCLUDE_VD=excludevd CC=510"},
        {"/c0 set pr excludevd=none", "SET CTRL_PR_PROP: EXCLUDE_VD=none PATROLREAD=510"},
        {"/c0 set pr includessds=on includessds=off", "SET CTRL_PR_PROP: INCLUDESSDS=on INCLUDESSDS=off PATROLREAD=510"},
        {"/c0 set cc factory", "SET CTRL_CC_PROP: CC=510 FACTORY="},
    };
    expectForms(cases);
    // The options of the two schedules are not interchangeable: maxvd belongs to cc,
    // maxconcurrentpd and includessds to pr. A start time for cc=on also needs the execfrequency
    // part, which the accepted row above has, while pr takes a start time without it.
    for (const char* line : {"/c0 set cc=on starttime=2025/12/31 23", "/c0 set pr maxvd=2",
                             "/c0 set cc maxconcurrentpd=2", "/c0 set cc includessds=on"})
        EXPECT_EQ(formstest::form(line).rfind("error: syntax error, unexpected ", 0), 0u) << line;
}

TEST(ControllerForms, FirmwareEnergyPackRestart) {
    // Leaving out fwtype still records FWTYPE=0, so a handler always finds a value in these
    // download rows. The number can also change the command id: 2 leads to GG_FLASH, while 0 and 3
    // stay with CTRL_FWFLASH.
    const Case cases[] = {
        {"/c0/ep show", "SHOW CTRL_EPACKINFO: OBJ_EPACK= SHOW="},
        {"/c0/ep show all", "SHOW CTRL_EPACKINFO: OBJ_EPACK= SHOW= ALL="},
        {"/c0/ep set autolearnmode=1", "SET CTRL_EPACK_SET: OBJ_EPACK= BBUAUTOLEARNMODE=1"},
        {"/c0/ep start learn", "START CTRL_EPACK_SET: OBJ_EPACK= LEARNJOB="},
        {"/c0 download file=/fw/pkg.rom", "DOWNLOAD CTRL_FWFLASH: FILEPATH=/fw/pkg.rom FWTYPE=0"},
        {"/c0 download file=a.rom fwtype=2", "DOWNLOAD GG_FLASH: FILEPATH=a.rom FWTYPE=2"},
        {"/c0 download file=a.rom fwtype=3", "DOWNLOAD CTRL_FWFLASH: FILEPATH=a.rom FWTYPE=3"},
        {"/c0 download file=a.rom activationtype=offline noverchk",
         "DOWNLOAD CTRL_FWFLASH: FILEPATH=a.rom FWTYPE=0 ACTIVATION_TYPE=offline NOVERCHK=noverchk"},
        {"/c0 get activation status", "GET CTRL_GET_STATUS:"},
        {"/c0 delete activation offline", "DELETE CTRL_DELETE_OFFLINE_ACTIVATION: ACTIVATION= OFFLINE="},
        {"/c0 reset", "RESET CTRL_RESTART:"},
        {"/c0 set pcilinkspeed=3", "SET FACTORY_SET_PCILINKSPPED: PCI_SET_LINKSPEED=3"},
    };
    expectForms(cases);
    // The activation type must stand before noverchk, and download on a controller cannot do
    // without its file.
    for (const char* line : {"/c0 download file=a.rom noverchk activationtype=offline", "/c0 download"})
        EXPECT_EQ(formstest::form(line).rfind("error: syntax error, unexpected ", 0), 0u) << line;
}

TEST(ControllerForms, SystemCommands) {
    // Help requests turn each recognised word into a HELP_TAG number: 615 goes with show, 617 with
    // get and 838 with verify. Adding verbose or detailed gives 610 in place of 611. The order of
    // the tags varies, as show file help gives 553, 615, 611 but show file detailed help gives
    // 615, 553, 610, so a consumer should not rely on position. Outside help, verify shares
    // SYSTEM_SHOW with show and is told apart by its verb and the VERIFY property.
    const Case cases[] = {
        {"show", "SHOW SYSTEM_SHOW: SHOW="},
        {"show all", "SHOW SYSTEM_SHOW: SHOW= ALL="},
        {"show ctrlcount", "SHOW SYSTEM_SHOW: CTRL_CNT="},
        {"show file=sys.txt", "SHOW SYSTEM_SHOW: FILEPATH=sys.txt"},
        {"get rttdump", "GET SYSTEM_GET: RTTDUMP="},
        {"get otc", "GET SYSTEM_GET: OTC="},
        {"get otc folder=logs", "GET SYSTEM_GET: FOLDER=logs OTC="},
        {"verify file=img.bin key=k.pem", "VERIFY SYSTEM_SHOW: FILEPATH=img.bin KEY=k.pem VERIFY="},
        {"get rttdump verbose ?", "HELP_MWCLI HELP: HELP_TAG=617 HELP_TAG=610 HELP_TAG=767"},
        {"get otc help", "HELP_MWCLI HELP: HELP_TAG=617 HELP_TAG=840 HELP_TAG=611"},
        {"show file help", "HELP_MWCLI HELP: HELP_TAG=553 HELP_TAG=615 HELP_TAG=611"},
        {"show file detailed help", "HELP_MWCLI HELP: HELP_TAG=615 HELP_TAG=553 HELP_TAG=610"},
        {"show all help", "HELP_MWCLI HELP: HELP_TAG=228 HELP_TAG=615 HELP_TAG=611"},
        {"show ctrlcount detailed h", "HELP_MWCLI HELP: HELP_TAG=519 HELP_TAG=615 HELP_TAG=610"},
        {"verify help", "HELP_MWCLI HELP: HELP_TAG=838 HELP_TAG=611"},
        {"verify verbose help", "HELP_MWCLI HELP: HELP_TAG=838 HELP_TAG=610"},
    };
    expectForms(cases);
}

}  // namespace
