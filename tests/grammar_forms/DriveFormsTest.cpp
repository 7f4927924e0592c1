// Enclosure and drive paths and their forms.
#include "tests/grammar_forms/CaseTable.h"

namespace {

using formstest::Case;
using formstest::expectForms;

TEST(DriveForms, PathsAndShowTopics) {
    // Plain show and show all use SHOW_DRIVE_INFO, while topics such as rebuild, poh or pr switch
    // to SHOW_DRV_OPER_STAT. A reversed range is put in rising order, so s3-1 gives 1, 2, 3. The
    // two all words differ in kind: eall is stored as typed, sall as the number 571.
    const Case cases[] = {
        {"/c0/e252/s3-1 show", "SHOW SHOW_DRIVE_INFO: OBJ_ENCLOSURE=252 OBJ_SLOT=1 OBJ_SLOT=2 OBJ_SLOT=3"},
        {"/c0/e252/s1 show rebuild", "SHOW SHOW_DRV_OPER_STAT: OBJ_ENCLOSURE=252 OBJ_SLOT=1 REBUILD="},
        {"/c0/e252/s1 show all", "SHOW SHOW_DRIVE_INFO: OBJ_ENCLOSURE=252 OBJ_SLOT=1 ALL="},
        {"/c0/e252/s1 show security keyid", "SHOW SHOW_DRV_OPER_STAT: OBJ_ENCLOSURE=252 OBJ_SLOT=1 KEYID="},
        {"/c0/e252/s1 show poh ignoreselftest",
         "SHOW SHOW_DRV_OPER_STAT: OBJ_ENCLOSURE=252 OBJ_SLOT=1 POH= IGNORESELFTEST="},
        {"/c0/e252/s1 show pr", "SHOW SHOW_DRV_OPER_STAT: OBJ_ENCLOSURE=252 OBJ_SLOT=1 PATROLREAD="},
        {"/c0/e252/s65535 show", "SHOW SHOW_DRIVE_INFO: OBJ_ENCLOSURE=252 OBJ_SLOT=65535"},
        {"/c0/eall/sall show", "SHOW SHOW_DRIVE_INFO: OBJ_ENCLOSURE=eall OBJ_SLOT=571"},
        {"/c0/e252 show status", "SHOW SHOW_ENCL_INFO: OBJ_ENCLOSURE=252 STATUS="},
        {"/c0/e252 set time=systemtime", "SET SET_ENCL_INFO: OBJ_ENCLOSURE=252 TIME=systemtime"},
    };
    expectForms(cases);
}

TEST(DriveForms, SlotAndDriveGroupLimits) {
    // A single slot may be 65535, but a range that ends there is refused, and 65536 is refused in
    // any position. The range message has no trailing blank while the other range errors do, and
    // the exact comparison depends on that. The list dgs=0-2,5 becomes four ARRAYS entries, and
    // 65535 is out of range for drive groups.
    const Case cases[] = {
        {"/c0/e252/s65536 show", "error: Invalid object range or count "},
        {"/c0/e252/s1,65536 show", "error: Invalid object range or count "},
        {"/c0/e252/s65530-65535 show", "error: Invalid object range or count"},
        {"/c0/e252/s0 add hotspare dgs=0-2,5",
         "ADD ADD_HSP_DRIVE: OBJ_ENCLOSURE=252 OBJ_SLOT=0 ARRAYS=0 ARRAYS=1 ARRAYS=2 ARRAYS=5 DG="},
        {"/c0/e252/s0 add hotspare dgs=65535", "error: Invalid object range or count "},
        {"/c0/e252/s0 add hotspare dgs=1-65535", "error: Invalid object range or count "},
        {"/c0/e252/s0 add hotspare enclaffinity",
         "ADD ADD_HSP_DRIVE: OBJ_ENCLOSURE=252 OBJ_SLOT=0 ENCL_AFFINITY="},
        // The error texts of the path's worked examples.
        {"/c0/e252", "error: syntax error, unexpected $end, expecting TOKEN_SHOW or TOKEN_SET or TOKEN_SLASH"},
        {"/c0/s1 show", "error: syntax error, unexpected TOKEN_OBJ_SLOT"},
    };
    expectForms(cases);
}

TEST(DriveForms, Operations) {
    // A replacement target without an enclosure, as in :7, is recorded as ENCDEVID=65535, so that
    // number means none given there. States are stored as numbers for smartstate and security, 511
    // for off and 510 for on. A download mode given as a letter adds an empty MODE plus MODE_E or
    // MODE_F, while mode=5 stores the number in MODE itself. ERASE is added last, after the type
    // and its options.
    const Case cases[] = {
        {"/c0/e252/s0 delete hotspare", "DELETE DELETE_HSP_DRIVE: OBJ_ENCLOSURE=252 OBJ_SLOT=0"},
        {"/c0/e252/s0 start rebuild", "START START_DRV_OPERATION: OBJ_ENCLOSURE=252 OBJ_SLOT=0 REBUILD="},
        {"/c0/e252/s0 start replacedrive target=:7",
         "START START_DRV_OPERATION: OBJ_ENCLOSURE=252 OBJ_SLOT=0 REPLACE_DRIVE= ENCDEVID=65535 PD=7"},
        {"/c0/e252/s0 start replacedrive target=251:7",
         "START START_DRV_OPERATION: OBJ_ENCLOSURE=252 OBJ_SLOT=0 REPLACE_DRIVE= ENCDEVID=251 PD=7"},
        {"/c0/e252/s0 start erase type=sanitize mode=2 aue=1 force",
         "START START_DRV_OPERATION: OBJ_ENCLOSURE=252 OBJ_SLOT=0 AUE=1 FORCE= CLI_TYPE=sanitize MODE=2 ERASE="},
        {"/c0/e252/s0 start erase type=Simple patterna=1 patternb=2",
         "START START_DRV_OPERATION: OBJ_ENCLOSURE=252 OBJ_SLOT=0 CLI_TYPE=Simple ERASEPATTERN_A=1 "
         "ERASEPATTERN_B=2 ERASE="},
        {"/c0/e252/s0 start erase type=reprovision psid=ABC123 force",
         "START START_DRV_OPERATION: OBJ_ENCLOSURE=252 OBJ_SLOT=0 FORCE= CLI_TYPE=reprovision PSID=ABC123 ERASE="},
        {"/c0/e252/s0 start prepforrmvl", "START START_DRV_OPERATION: OBJ_ENCLOSURE=252 OBJ_SLOT=0 PREP_FOR_REMOVAL="},
        {"/c0/e252/s0 undo prepforrmvl", "UNDO START_DRV_OPERATION: OBJ_ENCLOSURE=252 OBJ_SLOT=0 UNDO="},
        {"/c0/e252/s0 stop smartselftest", "STOP STOP_DRV_OPERATION: OBJ_ENCLOSURE=252 OBJ_SLOT=0 SMART_SELF_TEST="},
        {"/c0/e252/s0 suspend current", "SUSPEND PAUSE_DRV_OPERATION: OBJ_ENCLOSURE=252 OBJ_SLOT=0 CURRENT="},
        {"/c0/e252/s0 resume rebuild", "RESUME RESUME_DRV_OPERATION: OBJ_ENCLOSURE=252 OBJ_SLOT=0 REBUILD="},
        {"/c0/e252/s0 reset phyerrorcounters",
         "RESET CTRL_RESET_PHY_ERROR: OBJ_ENCLOSURE=252 OBJ_SLOT=0 PHY_ERROR_COUNTERS="},
        {"/c0/e252/s0 insert dg=1 span=2 row=3",
         "INSERT REPLACE_MISSING_DRV: OBJ_ENCLOSURE=252 OBJ_SLOT=0 DG=1 SPAN=2 ROWNUM=3"},
        {"/c0/e252/s0 set smartstate=off", "SET SET_DRV_STATE: OBJ_ENCLOSURE=252 OBJ_SLOT=0 SMART_STATE=511"},
        {"/c0/e252/s0 set online force", "SET SET_DRV_STATE: OBJ_ENCLOSURE=252 OBJ_SLOT=0 FORCE= ONLINE="},
        {"/c0/e252/s0 set security=on", "SET SET_DRV_STATE: OBJ_ENCLOSURE=252 OBJ_SLOT=0 SECURITY=510"},
        {"/c0/e252/s0 download file=fw.bin mode=e activatenow chunksize=4 parallel noprepare",
         "DOWNLOAD PD_FW_DOWNLOAD: OBJ_ENCLOSURE=252 OBJ_SLOT=0 FILEPATH=fw.bin ACTIVATENOW= MODE= MODE_E= "
         "CHUNK_SIZE=4 PARALLEL= NOPREPARE="},
        {"/c0/e252/s0 download mode=f", "DOWNLOAD PD_FW_DOWNLOAD: OBJ_ENCLOSURE=252 OBJ_SLOT=0 MODE= MODE_F="},
        {"/c0/e5,65535 download file=e.bin mode=5 bufferid=2",
         "DOWNLOAD PD_FW_DOWNLOAD: OBJ_ENCLOSURE=5 OBJ_ENCLOSURE=65535 FILEPATH=e.bin MODE=5 BUFFERID=2"},
        {"/c0/e65535 show", "error: Invalid object range or count "},
    };
    expectForms(cases);
    // The two patterns have a fixed order, erase needs a type, and the mode=f download that a
    // drive accepts without a file is refused for enclosures.
    for (const char* line : {"/c0/e252/s0 start erase type=simple patternb=1 patterna=2",
                             "/c0/e252/s0 start erase", "/c0/eall download mode=f"})
        EXPECT_EQ(formstest::form(line).rfind("error: syntax error, unexpected ", 0), 0u) << line;
}

}  // namespace
