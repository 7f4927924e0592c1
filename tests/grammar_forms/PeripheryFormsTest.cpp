// Auto-configuration, personality, SPDM, drive recovery and reconfiguration,
// DPM, diagnostic buffers, PCIe functions, spin-up and the terminal log.
#include "tests/grammar_forms/CaseTable.h"

namespace {

using formstest::Case;
using formstest::expectForms;

// Checks which command lines for controller, drive and function features the grammar accepts, and
// what it makes of them. Each table pairs a line with its expected rendering: a verb, an object,
// then the keys and values in the order they come out, or text starting with "error: " for a
// refused line. The tables go to expectForms; lines that need only the kind of refusal checked go
// straight to formstest::form, where the start of the result is compared. Each test builds its own
// table, so they can run in any order.
TEST(PeripheryForms, AutoConfigPersonalitySpdm) {
    // Keys need not follow typing order: file= is typed last in the SPDM export, yet FILEPATH=
    // comes out before SLOTGROUP=. An empty option= is accepted and adds no key of its own. An
    // option value outside the known RAID words, such as r1 or securer2wb, ends in "Invalid type"
    // and not in a syntax error. With drives=252:1 DG= is 1, while drives=all gives DG=0 and no
    // enclosure.
    const Case cases[] = {
        {"/c0 show autoconfig", "SHOW CTRL_AUTOCFG: AUTOCONFIG="},
        {"/c0 set autoconfig factory", "SET CTRL_AUTOCFG: AUTOCONFIG= FACTORY="},
        {"/c0 set autoconfig primary option=r0wb", "SET CTRL_AUTOCFG: WBR= AUTOCONFIG= PRIMARY="},
        {"/c0 set autoconfig primary option=securer00", "SET CTRL_AUTOCFG: SEC_RAID= AUTOCONFIG= PRIMARY="},
        {"/c0 set autoconfig secondary option=", "SET CTRL_AUTOCFG: AUTOCONFIG= SECONDARY="},
        {"/c0 set autoconfig secondary option=ugood", "SET CTRL_AUTOCFG: UGOOD= AUTOCONFIG= SECONDARY="},
        {"/c0 set autoconfig immediate option=r0 drives=252:1",
         "SET CTRL_AUTOCFG: RAID= OBJ_PD=1 OBJ_ENCLOSURE=252 DG=1 AUTOCONFIG= IMMEDIATE="},
        {"/c0 set autoconfig immediate option= drives=all",
         "SET CTRL_AUTOCFG: OBJ_PD=571 DG=0 AUTOCONFIG= IMMEDIATE="},
        {"/c0 set autoconfig primary option=r1", "error: Invalid type"},
        {"/c0 set autoconfig primary option=securer2wb", "error: Invalid type"},
        {"/c0 set personality id=3 force", "SET CTRL_PERSONALITY: FORCE=force PERSONALITY= ID=3"},
        {"/c0 show personality", "SHOW CTRL_PERSONALITY: PERSONALITY="},
        {"/c0 show security spdm", "SHOW SPDM_SECURITY:"},
        {"/c0 show security spdm slotgroup=0 slot=1", "SHOW SPDM_SECURITY: SLOTGROUP=0 SLOT=1"},
        {"/c0 export security spdm slotgroup=1 slot=2 subject=s.bin file=out.bin",
         "EXPORT SPDM_SECURITY: FILEPATH=out.bin SLOTGROUP=1 SLOT=2 SUBJECT=s.bin"},
        {"/c0 import security spdm slotgroup=1 slot=2 file=in.bin",
         "IMPORT SPDM_SECURITY: FILEPATH=in.bin SLOTGROUP=1 SLOT=2"},
        {"/c0 set security spdm slotgroup=1 slot=2 invalidate force",
         "SET SPDM_SECURITY: FORCE= SLOTGROUP=1 SLOT=2 INVALIDATE="},
        {"/c0 get security spdm slotgroup=1 slot=2 file=c.der", "GET SPDM_SECURITY: FILEPATH=c.der SLOTGROUP=1 SLOT=2"},
    };
    expectForms(cases);
    // ugood is accepted after secondary but not after immediate. Calling rfind with position 0
    // tests only the start of the text, so the token named in the message is left open.
    EXPECT_EQ(formstest::form("/c0 set autoconfig immediate option=ugood drives=252:1").rfind("error: syntax error", 0), 0u);
}

TEST(PeripheryForms, RecoveryReconfigDpm) {
    // The same word can come out differently by command: type=raid becomes the bare key RAID_STR=,
    // while type=lct keeps its value as CLI_TYPE=lct. The place of DPM= varies too: first for
    // start, last for set.
    const Case cases[] = {
        {"/c0 show unusabledriveinfo", "SHOW DRIVE_RECOVERY: UNUSABLEDRIVEINFO="},
        {"/c0/e1/s2 start recovery force", "START DRIVE_RECOVERY: OBJ_ENCLOSURE=1 OBJ_SLOT=2 FORCE= RECOVERY="},
        {"/c0/e1/s2 stop recovery", "STOP DRIVE_RECOVERY: OBJ_ENCLOSURE=1 OBJ_SLOT=2 RECOVERY="},
        {"/c0/e1/s2 show reconfiginfo type=raid",
         "SHOW DRIVE_RECONFIG: OBJ_ENCLOSURE=1 OBJ_SLOT=2 RAID_STR= RECONFIGINFO="},
        {"/c0/e1/s2 start reconfig ns=1 option=2 metadatatype=3",
         "START DRIVE_RECONFIG: OBJ_ENCLOSURE=1 OBJ_SLOT=2 NS=1 OPTION=2 METADATATYPE=3 RECONFIG="},
        {"/c0 start dpm delay=10 maxconcurrentpd=2 drives=252:1",
         "START DPM: DPM= DELAY=10 MAXCONCURRENT_PD=2 OBJ_PD=1 OBJ_ENCLOSURE=252 DG=1"},
        {"/c0 stop dpm", "STOP DPM: DPM="},
        {"/c0 delete dpm", "DELETE DPM: DPM="},
        {"/c0 get dpm status", "GET DPM: STATUS="},
        {"/c0 get dpm config", "GET DPM: CONFIG="},
        {"/c0 set dpm rafactor=2", "SET DPM: RAFACTOR=2 DPM="},
        {"/c0 set dpm duration=60 rafactor=2", "SET DPM: DURATION=60 RAFACTOR=2 DPM="},
        {"/c0/e1/s2 show dpm type=lct", "SHOW DPM: OBJ_ENCLOSURE=1 OBJ_SLOT=2 CLI_TYPE=lct DPM="},
    };
    expectForms(cases);
    // Order and completeness both count: delay= goes before maxconcurrentpd=, duration= before
    // rafactor=, set dpm needs at least one value, and ns= alone does not make a reconfig. The
    // prefix includes "unexpected ", so a refusal such as "Invalid type" would fail here.
    for (const char* line : {"/c0 start dpm maxconcurrentpd=4 delay=10 drives=252:1", "/c0 set dpm rafactor=2 duration=60",
                             "/c0 start dpm delay=10 drives=all", "/c0 set dpm", "/c0/e1/s2 start reconfig ns=1"})
        EXPECT_EQ(formstest::form(line).rfind("error: syntax error, unexpected ", 0), 0u) << line;
}

TEST(PeripheryForms, DiagnosticBuffersAndTriggers) {
    // The db and trigger commands share the object DIAG_BUFF, so the closing keys tell them apart.
    // The word global comes out as MASTER=, bare in a type list and with its value in global=0x1F.
    // Hex values keep the spelling they were typed with.
    const Case cases[] = {
        {"/c0 db register type=trace", "DB DIAG_BUFF: TRACE= DB_REGISTER="},
        {"/c0 db query", "DB DIAG_BUFF: DB_QUERY="},
        {"/c0 db get type=fw offset=0x0 size=4096 file=fw.bin",
         "DB DIAG_BUFF: FW= OFFSET=0x0 SIZE=4096 FILEPATH=fw.bin GET="},
        {"/c0 db manage type=fw action=pause", "DB DIAG_BUFF: FW= PAUSE= DB_MANAGE="},
        {"/c0 db refresh region=nvsram", "DB DIAG_BUFF: NVSRAM= DB_REFRESH="},
        {"/c0 trigger get type=global,mpi", "DB DIAG_BUFF: MASTER= TYPE_MPI= GET= TRIGGER="},
        {"/c0 trigger delete type=all", "DB DIAG_BUFF: ALL= DELETE= TRIGGER="},
        {"/c0 trigger get type=global,event,mpi,scsi",
         "DB DIAG_BUFF: MASTER= EVENT= TYPE_MPI= SCSI= GET= TRIGGER="},
        {"/c0 trigger set scsi sensekey=0x5 asc=0x24 ascq=0x0",
         "DB DIAG_BUFF: SCSI= SENSEKEY=0x5 ASC=0x24 ASCQ=0x0 SET= TRIGGER="},
        {"/c0 trigger set global=0x1F", "DB DIAG_BUFF: MASTER=0x1F SET= TRIGGER="},
        {"/c0 trigger set mpi iocloginfo=0x3 iocstatus=0x4",
         "DB DIAG_BUFF: TYPE_MPI= IOCLOGINFO=0x3 IOCSTATUS=0x4 SET= TRIGGER="},
    };
    expectForms(cases);
    // Trigger types are not a free list: global,mpi and global,event,mpi,scsi pass, but swapping
    // the first pair or dropping mpi from the second fails. A size must be decimal: 0x1000 is the
    // same number as the accepted 4096 and is still refused.
    for (const char* line : {"/c0 trigger get type=mpi,global", "/c0 trigger get type=global,event,scsi",
                             "/c0 db get type=fw offset=0x0 size=0x1000 file=fw.bin", "/c0 db get type=fw offset=0 size=1"})
        EXPECT_EQ(formstest::form(line).rfind("error: syntax error, unexpected ", 0), 0u) << line;
}

TEST(PeripheryForms, FunctionsSpinupTermlog) {
    // A function list expands to one key per number, so 1,3-5 gives 1, 3, 4 and 5. For show, 254
    // is accepted and 255 is not, and a range that crosses the limit, 250-260, is refused whole;
    // add map takes 300, so that limit does not hold for every command. On and off come out as 510
    // and 511. In spinup, DG= counts the drives: 252:0-1 gives 2.
    const Case cases[] = {
        {"/c0/pf1,3-5 show map", "SHOW CTRL_FUNC: OBJ_FUNC=1 OBJ_FUNC=3 OBJ_FUNC=4 OBJ_FUNC=5 MAP="},
        {"/c0/pf254 show", "SHOW CTRL_FUNC: OBJ_FUNC=254"},
        {"/c0/pf255 show", "error: Invalid object range or count "},
        {"/c0/pf250-260 show", "error: Invalid object range or count "},
        {"/c0/pfall show", "SHOW CTRL_FUNC: OBJ_FUNC_ALL="},
        {"/c0/pf2 set iocapable=off", "SET CTRL_FUNC: OBJ_FUNC=2 IO_CAPABLE=511"},
        {"/c0/pfall set state=on", "SET CTRL_FUNC: STATE=510 OBJ_FUNC_ALL="},
        {"/c0/pf2 set name=f2", "SET CTRL_FUNC: OBJ_FUNC=2 NAME=f2"},
        {"/c0/pf300 add map vd=1", "ADD CTRL_FUNC: OBJ_VD=1 VD=vd OBJ_FUNC=300 ADD="},
        {"/c0/pf1 delete map drives=252:1",
         "DELETE CTRL_FUNC: OBJ_PD=1 OBJ_ENCLOSURE=252 DG=1 OBJ_FUNC=1 DELETE="},
        {"/c0 show functionprofile", "SHOW CTRL_FUNC: PROFILE="},
        {"/c0 set functionprofile profileid=4 force", "SET CTRL_FUNC: FORCE= PROFILE=4"},
        {"/c0 show kekinfo", "SHOW CTRL_FUNC: KEKINFO="},
        {"/c0 show debuginfo", "SHOW CTRL_FUNC: DEBUGINFO="},
        {"/c0 set kekrekey", "KEKREKEY CTRL_FUNC: KEKREKEY="},
        {"/c0 spinup drives=252:0-1",
         "SPINUP DRV_SPINUP: OBJ_PD=0 OBJ_ENCLOSURE=252 OBJ_PD=1 OBJ_ENCLOSURE=252 DG=2 SPINUP="},
        {"/c0 show termlog file=t.log", "- GET_TERMLOG: FILEPATH=t.log TERMLOG="},
    };
    expectForms(cases);
    // file= is required here; without it the line is a syntax error and not a request to print the
    // log.
    EXPECT_EQ(formstest::form("/c0 show termlog").rfind("error: syntax error", 0), 0u);
}

}  // namespace
