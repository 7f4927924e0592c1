// add vd: sizes, names, RAID level, drive lists, drive groups and the two
// fixed-order option sequences.
#include "tests/grammar_forms/CaseTable.h"

namespace {

using formstest::Case;
using formstest::expectForms;

// Checks how add vd lines are read: the RAID level, sizes, names, drive lists and the options
// after them. Accepted lines are compared with the keys in the order the grammar emits them, which
// mostly follows the line but not everywhere, so a change to when a key is emitted shows up here
// even if the same lines still parse. Refused lines matter as much, since they pin down the option
// order and the limits on drive numbers. The each form has a shorter option sequence of its own.
TEST(VirtualDriveCreation, OptionsComeInReductionOrder) {
    // DG= closes each drives= list with its drive count, so two lists of two drives give DG=2
    // twice and not one total of 4. A reversed range comes out ascending: 3-1,7 becomes 1, 2, 3, 7
    // and DG=4. A hotspare list is expanded in the same way but closes with HOTSPARE_DRIVE=.
    // CRYPTOERASE= precedes SECURE= although it is typed after it. pdcache= must come before ps=,
    // since after ps=max it is unexpected.
    const Case cases[] = {
        {"/c0 add vd r5 size=1gb name=db drives=252:0-2 wb ra strip=256",
         "ADD ADD_VD: CLI_TYPE=5 SZ_GB= SIZE=2000000 NAME=db OBJ_PD=0 OBJ_ENCLOSURE=252 OBJ_PD=1 "
         "OBJ_ENCLOSURE=252 OBJ_PD=2 OBJ_ENCLOSURE=252 DG=3 WB=wb RA=ra STRPSZ=256"},
        {"/c0 add vd type=raid10 drives=252:0,1 drives=252:2,3",
         "ADD ADD_VD: CLI_TYPE=10 OBJ_PD=0 OBJ_ENCLOSURE=252 OBJ_PD=1 OBJ_ENCLOSURE=252 DG=2 "
         "OBJ_PD=2 OBJ_ENCLOSURE=252 OBJ_PD=3 OBJ_ENCLOSURE=252 DG=2"},
        {"/c0 add vd type=r00 drives=252:1", "ADD ADD_VD: CLI_TYPE=00 OBJ_PD=1 OBJ_ENCLOSURE=252 DG=1"},
        {"/c0 add vd raid1 drives=252:3-1,7",
         "ADD ADD_VD: CLI_TYPE=1 OBJ_PD=1 OBJ_ENCLOSURE=252 OBJ_PD=2 OBJ_ENCLOSURE=252 OBJ_PD=3 "
         "OBJ_ENCLOSURE=252 OBJ_PD=7 OBJ_ENCLOSURE=252 DG=4"},
        // A bare range ignores a third number; the e:s item sets the enclosure.
        {"/c0 add vd r0 drives=8:1,3-10-5",
         "ADD ADD_VD: CLI_TYPE=0 OBJ_PD=1 OBJ_ENCLOSURE=8 OBJ_PD=3 OBJ_ENCLOSURE=8 OBJ_PD=4 OBJ_ENCLOSURE=8 "
         "OBJ_PD=5 OBJ_ENCLOSURE=8 OBJ_PD=6 OBJ_ENCLOSURE=8 OBJ_PD=7 OBJ_ENCLOSURE=8 OBJ_PD=8 OBJ_ENCLOSURE=8 "
         "OBJ_PD=9 OBJ_ENCLOSURE=8 OBJ_PD=10 OBJ_ENCLOSURE=8 DG=9"},
        {"/c0 add vd r0 drives=252:65534", "ADD ADD_VD: CLI_TYPE=0 OBJ_PD=65534 OBJ_ENCLOSURE=252 DG=1"},
        // Every slot of the long sequence, in order.
        {"/c0 add vd r1 drives=1:1,2 pdperarray=2 secure cryptoerase pdcache=default ps=automatic awb nora "
         "unmap wsunmap strpsz=64 aftervd=3 hotspare=1:5,6 cachebypass=on init=1 noautobgi reusepersistentid",
         "ADD ADD_VD: CLI_TYPE=1 OBJ_PD=1 OBJ_ENCLOSURE=1 OBJ_PD=2 OBJ_ENCLOSURE=1 DG=2 PD_PER_ARRAY=2 "
         "CRYPTOERASE= SECURE=secure PDCACHE=337 PS=252 AWB=awb RAN=nora UNMAP=unmap WSUNMAP=wsunmap "
         "STRPSZ=64 AFTERVD=3 OBJ_PD=5 OBJ_ENCLOSURE=1 OBJ_PD=6 OBJ_ENCLOSURE=1 HOTSPARE_DRIVE=2 "
         "CACHEBYPASS=on INIT=1 NO_AUTOBGI=noautobgi REUSEPERSISTENTID=reusepersistentid"},
        {"/c0 add vd r1 drives=1:1 ps=maxnocache", "ADD ADD_VD: CLI_TYPE=1 OBJ_PD=1 OBJ_ENCLOSURE=1 DG=1 PS=570"},
        {"/c0 add vd r1 drives=1:1 powerstate=maximumwithoutcaching",
         "ADD ADD_VD: CLI_TYPE=1 OBJ_PD=1 OBJ_ENCLOSURE=1 DG=1 PS=570"},
        {"/c0 add vd r1 drives=1:1 ps=max pdcache=on", "error: syntax error, unexpected TOKEN_PDCACHE, expecting $end"},
        {"/c0 add vd r1 drives=1:1 wt ra", "ADD ADD_VD: CLI_TYPE=1 OBJ_PD=1 OBJ_ENCLOSURE=1 DG=1 WT=wt RA=ra"},
        // the each form: TOKEN_EACH first, no sizes.
        {"/c0 add vd each r0 name=a drives=252:0-1 wb",
         "ADD ADD_VD: EACH=each CLI_TYPE=0 NAME=a OBJ_PD=0 OBJ_ENCLOSURE=252 OBJ_PD=1 OBJ_ENCLOSURE=252 "
         "DG=2 WB=wb"},
    };
    expectForms(cases);
}

TEST(VirtualDriveCreation, SizesBecomeBlockCounts) {
    // Decimal units count 2,000,000 blocks per gb, so 1.5gb is 3,000,000; binary units count
    // 2,097,152 per gib, so 10gib is 20,971,520. The fraction is a true decimal: 1.10gb equals
    // 1.1gb, 2,200,000 blocks. One tib is 2,147,483,648 blocks, already one more than a signed
    // 32-bit number holds. The refused size would need about 1.07e19 blocks, beyond a signed
    // 64-bit number. remaining has no unit key, all adds no key, and a bare number is refused
    // because its unit is missing.
    const Case cases[] = {
        {"/c0 add vd r0 size=1.5gb drives=1:1", "ADD ADD_VD: CLI_TYPE=0 SZ_GB= SIZE=3000000 OBJ_PD=1 OBJ_ENCLOSURE=1 DG=1"},
        {"/c0 add vd r0 size=1.10gb drives=1:1", "ADD ADD_VD: CLI_TYPE=0 SZ_GB= SIZE=2200000 OBJ_PD=1 OBJ_ENCLOSURE=1 DG=1"},
        {"/c0 add vd r0 size=0.5kb drives=1:1", "ADD ADD_VD: CLI_TYPE=0 SZ_KB= SIZE=1 OBJ_PD=1 OBJ_ENCLOSURE=1 DG=1"},
        {"/c0 add vd r0 size=10gib drives=1:1", "ADD ADD_VD: CLI_TYPE=0 SZ_GIB= SIZE=20971520 OBJ_PD=1 OBJ_ENCLOSURE=1 DG=1"},
        {"/c0 add vd r0 size=1tib drives=1:1", "ADD ADD_VD: CLI_TYPE=0 SZ_TIB= SIZE=2147483648 OBJ_PD=1 OBJ_ENCLOSURE=1 DG=1"},
        {"/c0 add vd r0 sz=3mib,2tb drives=1:1",
         "ADD ADD_VD: CLI_TYPE=0 SZ_MIB= SIZE=6144 SZ_TB= SIZE=4000000000 OBJ_PD=1 OBJ_ENCLOSURE=1 DG=1"},
        {"/c0 add vd r0 size=1gb,remaining drives=1:1",
         "ADD ADD_VD: CLI_TYPE=0 SZ_GB= SIZE=2000000 SIZE=REMAINING OBJ_PD=1 OBJ_ENCLOSURE=1 DG=1"},
        {"/c0 add vd r0 size=all drives=1:1", "ADD ADD_VD: CLI_TYPE=0 OBJ_PD=1 OBJ_ENCLOSURE=1 DG=1"},
        // A size whose block count does not fit is refused, never wrapped.
        {"/c0 add vd r0 size=5000000000.5tib drives=1:1", "error: Invalid object range or count "},
        {"/c0 add vd r0 size=10 drives=1:1", "error: syntax error, unexpected TOKEN_DRIVES"},
    };
    expectForms(cases);
}

TEST(VirtualDriveCreation, NamesSplitAtCommas) {
    // The empty piece between two commas is dropped, so a,,b gives two names and not three.
    const Case cases[] = {
        {"/c0 add vd r0 name=a,,b drives=1:1", "ADD ADD_VD: CLI_TYPE=0 NAME=a NAME=b OBJ_PD=1 OBJ_ENCLOSURE=1 DG=1"},
        {"/c0 add vd r0 names=Data1 drives=1:1", "ADD ADD_VD: CLI_TYPE=0 NAME=Data1 OBJ_PD=1 OBJ_ENCLOSURE=1 DG=1"},
    };
    expectForms(cases);
}

TEST(VirtualDriveCreation, DriveListRejections) {
    // After an e:s range a third number is a syntax error, unlike after a bare range later in the
    // list. A list that has not yet named an enclosure gives "Invalid Syntax", which is a
    // different message. The limit is 65534 for both enclosure and slot, and it is checked on
    // single numbers, on range ends and after a comma.
    const Case cases[] = {
        {"/c0 add vd r0 drives=252:0-33-5", "error: syntax error, unexpected TOKEN_NEGATIVE_NUMBER "},
        {"/c0 add vd r0 drives=252:1-2-3", "error: syntax error, unexpected TOKEN_NEGATIVE_NUMBER, expecting $end"},
        {"/c0 add vd r0 drives=7", "error: Invalid Syntax"},
        {"/c0 add vd r0 drives=3-4", "error: Invalid Syntax"},
        // Every list starts without an enclosure.
        {"/c0 add vd r0 drives=252:1 drives=2", "error: Invalid Syntax"},
        {"/c0 add vd r0 drives=252:65535", "error: Invalid object range or count "},
        {"/c0 add vd r0 drives=65535:1", "error: Invalid object range or count "},
        {"/c0 add vd r0 drives=252:65530-65535", "error: Invalid object range or count "},
        {"/c0 add vd r0 drives=252:1,65535", "error: Invalid object range or count "},
        {"/c0 add vd r0 drives=d:1", "error: Invalid object range or count "},
    };
    expectForms(cases);
}

TEST(VirtualDriveCreation, OptionOrderIsFixed) {
    // The write policy comes before the read policy, with one of each at most; size= comes before
    // name=; and the RAID level cannot be left out. The each form refuses size=, aftervd=,
    // pdperarray= and hotspare=, which the plain form accepts.
    const char* lines[] = {
        "/c0 add vd r1 drives=252:0,1 ra wt",
        "/c0 add vd r1 drives=252:0,1 wb wt",
        "/c0 add vd r1 drives=252:0,1 ra nora",
        "/c0 add vd each r0 drives=252:0-3 aftervd=1",
        "/c0 add vd each r0 drives=252:0-3 pdperarray=2",
        "/c0 add vd each r0 drives=252:0-3 hotspare=252:4",
        "/c0 add vd each r0 size=1gb drives=252:0-3",
        "/c0 add vd r0 name=a size=1gb drives=252:0",
        "/c0 add vd drives=252:0",
    };
    for (const char* line : lines)
        EXPECT_EQ(formstest::form(line).rfind("error: syntax error, unexpected ", 0), 0u) << line;
}

}  // namespace
