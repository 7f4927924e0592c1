// Virtual-drive deletion and expansion, drive groups, free space and foreign
// configurations.
#include "tests/grammar_forms/CaseTable.h"

namespace {

using formstest::Case;
using formstest::expectForms;

TEST(DeleteExpandForeign, Forms) {
    // Numbers are expanded in rising order, so v1,3-4 gives 1, 3, 4 and d5-3 gives 3, 4, 5. With
    // vall or dall the typed word itself is stored, and in the rows with options it mostly comes
    // after them. Each drive adds a pair of OBJ_PD and OBJ_ENCLOSURE, followed by DG, which equals
    // the number of drives in both rows: 2 for 252:4-5 and 1 for 252:4.
    const Case cases[] = {
        {"/c0/v1,3-4 del force", "DEL DEL_VD: OBJ_VD=1 OBJ_VD=3 OBJ_VD=4 FORCE=force"},
        {"/c0/v1 delete discardcache force", "DEL DEL_VD: OBJ_VD=1 DISCARDCACHE=discardcache FORCE=force"},
        {"/c0/vall del discardcache", "DEL DEL_VD: DISCARDCACHE=discardcache OBJ_VD=vall"},
        {"/c0/VALL delete force", "DEL DEL_VD: FORCE=force OBJ_VD=VALL"},
        {"/c0 delete config force", "DELETE DEL_VD: FORCE=force CONFIG="},
        {"/c0 delete config", "DELETE DEL_VD: CONFIG="},
        {"/c0/v2 expand percent=20", "ADD VD_EXPANSION: OBJ_VD=2 PERCENT=20"},
        {"/c0/vall expand percent=50 expandvdandarray",
         "ADD VD_EXPANSION: EXPANDVDANDARRAY=607 OBJ_VD=vall PERCENT=50"},
        {"/c0/v2 expand expandvdandarray", "ADD VD_EXPANSION: OBJ_VD=2 EXPANDVDANDARRAY=607 EXPAND=expand"},
        {"/c0/vall expand", "ADD VD_EXPANSION: OBJ_VD=vall EXPAND=expand"},
        {"/c0/v2 expand drives=252:4-5",
         "ADD VD_EXPANSION: OBJ_VD=2 OBJ_PD=4 OBJ_ENCLOSURE=252 OBJ_PD=5 OBJ_ENCLOSURE=252 DG=2"},
        {"/c0/vall expand drives=252:4", "ADD VD_EXPANSION: OBJ_PD=4 OBJ_ENCLOSURE=252 DG=1 OBJ_VD=vall"},
        {"/c0/d1,2 expand", "EXPAND EXPAND_DG: OBJ_DG=1 OBJ_DG=2"},
        {"/c0/dall expand", "EXPAND EXPAND_DG: OBJ_DG=dall"},
        {"/c0/d5-3 show all", "SHOW SHOW_DG: OBJ_DG=3 OBJ_DG=4 OBJ_DG=5 ALL=228"},
        {"/c0/d65534 show", "SHOW SHOW_DG: OBJ_DG=65534"},
        {"/c0/dall show all", "SHOW SHOW_DG: ALL=228 OBJ_DG=dall"},
        {"/c0 show freespace", "SHOW SHOW_FREESPACE:"},
        {"/c0/fall show", "SHOW FOREIGN: OBJ_FOREIGN=571 SHOW=show"},
        {"/c0/fall show all", "SHOW FOREIGN: OBJ_FOREIGN=571 SHOW=show ALL=all"},
        {"/c0/fall show securitykey=Abc#12 keyid=k1",
         "SHOW FOREIGN: OBJ_FOREIGN=571 KEY=Abc#12 KEYID=k1 SHOW=show"},
        {"/c0/fall del file=/tmp/key.txt", "DEL FOREIGN: OBJ_FOREIGN=571 FILEPATH=/tmp/key.txt DEL=del"},
        {"/c0/fall delete", "DEL FOREIGN: OBJ_FOREIGN=571 DEL=delete"},
        {"/c0/fall import preview securitykey=Secret1",
         "IMPORT FOREIGN: OBJ_FOREIGN=571 PREVIEW=preview KEY=Secret1 IMPORT=import"},
    };
    expectForms(cases);
}

TEST(DeleteExpandForeign, Rejections) {
    // For drive groups 65534 is the last number accepted above, and 65535 is refused both alone
    // and within a range. Virtual drives refuse 65535 in the same way. When both delete options
    // are given, discardcache has to come before force.
    const Case cases[] = {
        {"/c0/d65535 show", "error: Invalid object range or count "},
        {"/c0/d65530-65540 show", "error: Invalid object range or count "},
        {"/c0/v65535 del", "error: Invalid object range or count "},
        {"/c0/v1-65535 del", "error: Invalid object range or count "},
        {"/c0/v1 del force discardcache", "error: syntax error, unexpected TOKEN_DISCARDCACHE, expecting $end"},
    };
    expectForms(cases);
    // The short form del works on virtual drives but not for the controller's configuration, and
    // an expansion takes a single drives list.
    for (const char* line : {"/c0 del config", "/c0/v1 expand drives=252:1 drives=252:2"})
        EXPECT_EQ(formstest::form(line).rfind("error: syntax error, unexpected ", 0), 0u) << line;
}

}  // namespace
