// /cx set <property> ..., power save, snapshot dumps and PHYs.
#include "tests/grammar_forms/CaseTable.h"

namespace {

using formstest::Case;
using formstest::expectForms;

TEST(ControllerSetOptions, PropertiesAccumulate) {
    // Several options on one line collect in one command. The words factory defaults switch the id
    // to FACTORY_DEFAULTS wherever they stand, before or after the other options. On and off keep
    // their typed case, so OFF stays OFF, but automatic and Auto both become AUTO. A name with a
    // comma is split, giving NAME=Main and NAME=Ctl. The drive type is usually stored as PD_TYPE,
    // yet pdtemppoll with raid stores RAID_STR and no PD_TYPE.
    const Case cases[] = {
        {"/c0 set es=on ghs", "SET SET_CTRL_PROPS: EMERGENCY=on ENBL_GHSP="},
        {"/c0 set es=OFF ug", "SET SET_CTRL_PROPS: EMERGENCY=OFF ENBL_UG="},
        {"/c0 set autorebuild=on ccrate=30 factory defaults",
         "SET FACTORY_DEFAULTS: AUTOREBUILD=on CCRATE=30 FACTORY= DEFAULTS="},
        {"/c0 set factory defaults rebuildrate=30", "SET FACTORY_DEFAULTS: FACTORY= DEFAULTS= REBUILDRATE=30"},
        {"/c0 set rebuildrate=30 bootwithpreservedcache=on",
         "SET SET_CTRL_PROPS: REBUILDRATE=30 ALLOWBOOTWITHPRESERVEDCACHE=on"},
        {"/c0 set sesvpdassociation=targetport", "SET SET_CTRL_PROPS: SESVPDASSOCIATION=targetport"},
        {"/c0 set time=systemtime", "SET SET_CTRL_PROPS: TIME=systemtime"},
        {"/c0 set replacedrive=on type=smartssd", "SET SET_CTRL_PROPS: REPLACE_DRIVE=on CLI_TYPE=smartssd"},
        // A value word of several spellings reaches the processor as one.
        {"/c0 set ocr=off type=automatic", "SET SET_CTRL_PROPS: OCR=off CLI_TYPE=AUTO"},
        {"/c0 set ocr=off type=Auto", "SET SET_CTRL_PROPS: OCR=off CLI_TYPE=AUTO"},
        {"/c0 set smartpollinterval=60 pdtype=internal",
         "SET SET_CTRL_PROPS: SMARTPOLLINTERVAL=60 PD_TYPE=internal"},
        {"/c0 set failonsmarterror=on pdtype=raid", "SET SET_CTRL_PROPS: SMARTERROR=on PD_TYPE=raid"},
        {"/c0 set bootmode=sme", "SET SET_CTRL_PROPS: BOOTMODE=sme"},
        {"/c0 set soe=on coe=off smoe=on",
         "SET SET_CTRL_PROPS: STOPONERROR=on HEADLESSCONTINUEONERROR=off HEADLESSAFEMODE=on"},
        {"/c0 set pdfaileventoptions errorthreshold=3 detectiontype=1",
         "SET SET_CTRL_PROPS: ERROR_THRESOLD=3 DETECTION_TYPE=1 PDFAILEVENT_OPT="},
        {"/c0 set pdfaileventoptions detectiontype=1 correctiveaction=2 errorthreshold=3",
         "SET SET_CTRL_PROPS: DETECTION_TYPE=1 CORRECTIVE_ACTION=2 ERROR_THRESOLD=3 PDFAILEVENT_OPT="},
        {"/c0 set name=Main,Ctl", "SET SET_CTRL_PROPS: NAME=Main NAME=Ctl"},
        {"/c0 set pdtemppoll state=on pdtype=raid", "SET SET_CTRL_PROPS: RAID_STR= PDTEMPPOLLADV=on"},
        {"/c0 set smartpoll=off pdtype=external perst=1", "SET SET_CTRL_PROPS: SMART_POLL=off PD_TYPE=external PERST=1"},
    };
    expectForms(cases);
    // At least one option is required and none may repeat. The threshold can come first when only
    // the detection type follows, but with all three options the accepted order is detection type,
    // corrective action, threshold.
    for (const char* line : {"/c0 set pdfaileventoptions errorthreshold=3 detectiontype=1 correctiveaction=2",
                             "/c0 set pdfaileventoptions", "/c0 set pdfaileventoptions detectiontype=1 detectiontype=2"})
        EXPECT_EQ(formstest::form(line).rfind("error: syntax error, unexpected ", 0), 0u) << line;
}

TEST(ControllerSetOptions, PowerSave) {
    // The type becomes a property of its own, ALL or PS_HOTSPARE, and not a CLI_TYPE value.
    // Spin-down times may be given twice, and both entries are kept in typed order. In the last
    // row PS holds the typed word powerstate and no on or off, so a handler must expect that as
    // well.
    const Case cases[] = {
        {"/c0 set ps=on type=all spindowntime=30 spindowntime=60",
         "SET SET_CTRL_PROPS: PS=on ALL= SPINDOWNTIME=30 SPINDOWNTIME=60"},
        {"/c0 set ps=off type=hs", "SET SET_CTRL_PROPS: PS=off PS_HOTSPARE="},
        {"/c0 set powerstate spinupencldelay=5 spinupencldrivecount=2",
         "SET SET_CTRL_PROPS: PS=powerstate SPINUPENCDELAY=5 SPINUPENCDRVCNT=2"},
    };
    expectForms(cases);
    // Switching on needs a type, switching off does not accept a spin-down time, and the bare word
    // ps is incomplete.
    for (const char* line : {"/c0 set ps=off type=ug spindowntime=30", "/c0 set ps", "/c0 set ps=on"})
        EXPECT_EQ(formstest::form(line).rfind("error: syntax error, unexpected ", 0), 0u) << line;
}

TEST(ControllerSetOptions, SnapshotDumpsAndPhys) {
    // For ondemand the marker follows force, norttdump, exttty and the functions but stands before
    // the debug file. Lists and ranges become one entry per number, so pf=1,3 gives OBJ_FUNC=1 and
    // OBJ_FUNC=3, and p1-2 gives two OBJ_PHY entries. The word pall is stored as the number 571,
    // not as text. A PHY type is placed before STATE or ALL, although it is typed after them.
    const Case cases[] = {
        {"/c0 show snapdump", "SHOW SNAPDUMP:"},
        {"/c0 get snapdump id=3 norttdump", "GET SNAPDUMP: NORTTDUMP=norttdump ID=3"},
        {"/c0 get snapdump all", "GET SNAPDUMP: ALL="},
        {"/c0 get snapdump ondemand force norttdump", "GET SNAPDUMP: FORCE= NORTTDUMP=norttdump ONDEMAND="},
        {"/c0 get snapdump ondemand pf=1,3 force",
         "GET SNAPDUMP: OBJ_FUNC=1 OBJ_FUNC=3 FORCE= ONDEMAND="},
        {"/c0 get snapdump ondemand exttty", "GET SNAPDUMP: EXT_TTY= ONDEMAND="},
        {"/c0 get snapdump ondemand debugfile=d.bin", "GET SNAPDUMP: ONDEMAND= DEBUG_FILE=d.bin"},
        {"/c0 set snapdump faultcode=0x12 debugfile=d.bin", "SET SNAPDUMP: FAULT_CODE=0x12 DEBUG_FILE=d.bin"},
        {"/c0 delete snapdump force", "DELETE SNAPDUMP: FORCE="},
        {"/c0 delete snapdump enhanced", "DELETE SNAPDUMP: ENHANCED="},
        {"/c0/p0 set saslinkspeed=22.5", "SET CTRL_PHYINFO: OBJ_PHY=0 PHY_LINK_SPEED=22.5"},
        {"/c0/pall set pcielinkspeed=16", "SET CTRL_PHYINFO: OBJ_PHY=571 PCI_LANE_SPEED=16"},
        {"/c0/p1-2 set state=off phytype=pcie",
         "SET CTRL_PHYINFO: OBJ_PHY=1 OBJ_PHY=2 PHY_TYPE=pcie STATE=off"},
        {"/c0/p3 show all phytype=sas", "SHOW CTRL_PHYINFO: OBJ_PHY=3 PHY_TYPE=sas ALL="},
    };
    expectForms(cases);
}

}  // namespace
