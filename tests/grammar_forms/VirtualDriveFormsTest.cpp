// Virtual-drive show, set and operations; drive-group security; bad-block table;
// preserved cache.
#include "tests/grammar_forms/CaseTable.h"

namespace {

using formstest::Case;
using formstest::expectForms;

// Checks the lines that show, change and operate on existing virtual drives, along with
// drive-group security, the bbmt commands and preserved cache. Accepted lines are compared with
// their full rendering, where the object chosen by the path becomes OBJ_VD= or OBJ_DG= keys among
// the others. The last test covers near misses of those lines, so the two sides together mark
// where each command's word list ends.
TEST(VirtualDriveForms, ShowAndSet) {
    // The verb in the result is not always the one typed: show expansion and show ocedriveinfo
    // come out as ADD on VD_EXPANSION. A list such as v1,2 gives one key per drive, while vall
    // stays a single word. Key order differs by command: OBJ_DG= follows SECURITY= for dall but
    // precedes it for d0,1.
    const Case cases[] = {
        {"/c0/v0 show", "SHOW SHOW_VD_INFO: OBJ_VD=0"},
        {"/c0/vall show all", "SHOW SHOW_VD_INFO: OBJ_VD=vall ALL="},
        {"/c0/v1,2 show bgi", "SHOW SHOW_VD_INFO: OBJ_VD=1 OBJ_VD=2 BGI="},
        {"/c0/v1 show expansion", "ADD VD_EXPANSION: OBJ_VD=1 SHOW=94"},
        {"/c0/vall show ocedriveinfo", "ADD VD_EXPANSION: OBJ_VD=vall OCE_DRIVE_INFO=822"},
        {"/c0/v1 show bbmt", "SHOW BBMT: OBJ_VD=1 BBMT="},
        {"/c0/vall delete bbmt", "DELETE BBMT: OBJ_VD=vall BBMT="},
        {"/c0/v1 set wrcache=awb", "SET SET_VD_PROPERTY: OBJ_VD=1 WRITE_CACHE=592"},
        {"/c0/v1 set rdcache=nora", "SET SET_VD_PROPERTY: OBJ_VD=1 RC=294"},
        {"/c0/v1 set pdcache=default", "SET SET_VD_PROPERTY: OBJ_VD=1 PDCACHE=337"},
        {"/c0/v1 set name=a,b", "SET SET_VD_PROPERTY: OBJ_VD=1 NAME=a NAME=b"},
        {"/c0/vall set ps=none", "SET SET_VD_PROPERTY: OBJ_VD=vall PS=345"},
        {"/c0/v1 set autobgi=off", "SET SET_VD_PROPERTY: OBJ_VD=1 AUTOBGI=511"},
        {"/c0/v1 set unmap=on wsunmap=off", "SET SET_VD_PROPERTY: OBJ_VD=1 UNMAP=510 WSUNMAP=511"},
        {"/c0/v1 set cachebypass=x64", "SET SET_VD_PROPERTY: OBJ_VD=1 CACHEBYPASS=x64"},
        {"/c0/d0,1 set security=on", "SET SET_DG_PROPERTY: OBJ_DG=0 OBJ_DG=1 SECURITY=510"},
        {"/c0/dall set security=on", "SET SET_DG_PROPERTY: SECURITY=510 OBJ_DG=dall"},
        {"/c0 show preservedcache", "SHOW PRESERVED_CACHE: PRESERVED_CACHE="},
        {"/c0/v1 delete preservedcache", "DELETE PRESERVED_CACHE: OBJ_VD=1 PRESERVED_CACHE="},
        {"/c0/vall delete preservedcache force", "DELETE PRESERVED_CACHE: FORCE= OBJ_VD=vall PRESERVED_CACHE="},
    };
    expectForms(cases);
}

TEST(VirtualDriveForms, Operations) {
    // Long and short words meet in one key: consistencycheck gives the same CC= as cc. ERASE=
    // comes after its options, while INIT= comes before FULL= and FORCE=.
    const Case cases[] = {
        {"/c0/v1 start init full force", "START START_VD_OPERATION: OBJ_VD=1 INIT= FULL= FORCE="},
        {"/c0/v1 start cc force", "START START_VD_OPERATION: OBJ_VD=1 CC= FORCE="},
        {"/c0/vall start locate", "START START_VD_OPERATION: OBJ_VD=vall LOCATE="},
        {"/c0/v1 start erase type=normal patterna=5 deletevd force",
         "START START_VD_OPERATION: OBJ_VD=1 CLI_TYPE=normal ERASEPATTERN_A=5 DELETELD= FORCE= ERASE="},
        {"/c0/v1 stop bgi", "STOP STOP_VD_OPERATION: OBJ_VD=1 BGI="},
        {"/c0/vall stop erase", "STOP STOP_VD_OPERATION: OBJ_VD=vall ERASE="},
        {"/c0/vall suspend current", "SUSPEND SUSPEND_VD_OPERATION: OBJ_VD=vall CURRENT="},
        {"/c0/v1 resume consistencycheck", "RESUME RESUME_VD_OPERATION: OBJ_VD=1 CC="},
    };
    expectForms(cases);
}

TEST(VirtualDriveForms, OnePropertyAndFixedWordOrder) {
    // One set takes one property; unmap= followed by wsunmap= is the pair that passes, and only in
    // that order. full goes before force, and erase needs more than the bare word. Each operation
    // has its own word list: current can be suspended but not stopped, and erase the other way
    // round.
    for (const char* line : {"/c0/v1 set wrcache=wt rdcache=ra", "/c0/v1 set wsunmap=off unmap=on",
                             "/c0/v1 start init force full", "/c0/v1 start erase", "/c0/v1 stop current",
                             "/c0/v1 suspend erase", "/c0/v1 suspend locate", "/c0/d0 set security=off"})
        EXPECT_EQ(formstest::form(line).rfind("error: syntax error, unexpected ", 0), 0u) << line;
}

}  // namespace
