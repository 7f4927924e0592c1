// Help forms and help words: one tag per word in the order typed, then the
// kind-of-help tag.
#include "tests/grammar_forms/CaseTable.h"

namespace {

using formstest::Case;
using formstest::expectForms;

// An object path can give one tag for the whole path: "/cx/vx help" gives 643 alone, without the
// 639 of /cx. Without a controller, "/ex/sx help" gives 641 and 642. Some words also absorb the
// verb: "set mfg help" gives 469 and no 616, while "show mfg help" keeps 615 before 469. "verbose"
// and "detailed" add no tag of their own but turn the closing 611 into 610.
TEST(HelpForms, ShapesAndTags) {
    // Options count as such only after something that already makes a request. A lone "j" gives
    // HELP_HELP and no json; in "j j" the second one switches json on. "nolog" alone gives
    // HELP_HELP too, but after "help" it gives NOLOG=. "page" without a number means 20, and when
    // it is repeated the last one wins, so page=10 page=30 ends as 30.
    const Case cases[] = {
        {"show help", "HELP_MWCLI HELP: HELP_TAG=615 HELP_TAG=611"},
        {"help show", "HELP_MWCLI HELP: HELP_TAG=615 HELP_TAG=611"},
        {"help", "HELP_MWCLI HELP: HELP_TAG=611"},
        {"help verbose", "HELP_MWCLI HELP: HELP_TAG=610"},
        {"detailed ?", "HELP_MWCLI HELP: HELP_TAG=610"},
        {"verbose h", "HELP_MWCLI HELP: HELP_TAG=610"},
        {"/cx/vx set help", "HELP_MWCLI HELP: HELP_TAG=643 HELP_TAG=616 HELP_TAG=611"},
        {"/cx show detailed help", "HELP_MWCLI HELP: HELP_TAG=639 HELP_TAG=615 HELP_TAG=610"},
        {"help add detailed", "HELP_MWCLI HELP: HELP_TAG=613 HELP_TAG=610"},
        {"/cx/vx help", "HELP_MWCLI HELP: HELP_TAG=643 HELP_TAG=611"},
        {"/sasx/ex/sx help", "HELP_MWCLI HELP: HELP_TAG=642 HELP_TAG=611"},
        {"/cx/mx show help", "HELP_MWCLI HELP: HELP_TAG=94 HELP_TAG=611"},
        {"/mx show help", "HELP_MWCLI HELP: HELP_TAG=645 HELP_TAG=615 HELP_TAG=611"},
        {"/ex/sx help", "HELP_MWCLI HELP: HELP_TAG=641 HELP_TAG=642 HELP_TAG=611"},
        {"/cx/ep help", "HELP_MWCLI HELP: HELP_TAG=661 HELP_TAG=611"},
        {"/lane help", "HELP_MWCLI HELP: HELP_TAG=211 HELP_TAG=611"},
        {"/cx/dall /fall help", "HELP_MWCLI HELP: HELP_TAG=572 HELP_TAG=587 HELP_TAG=611"},
        {"delete help", "HELP_MWCLI HELP: HELP_TAG=614 HELP_TAG=611"},
        {"del help", "HELP_MWCLI HELP: HELP_TAG=614 HELP_TAG=611"},
        {"freespace help", "HELP_MWCLI HELP: HELP_TAG=647 HELP_TAG=611"},
        {"vd help", "HELP_MWCLI HELP: HELP_TAG=458 HELP_TAG=611"},
        {"/vd help", "HELP_MWCLI HELP: HELP_TAG=643 HELP_TAG=611"},
        {"/cx/vd help", "HELP_MWCLI HELP: HELP_TAG=643 HELP_TAG=611"},
        {"set mfg help", "HELP_MWCLI HELP: HELP_TAG=469 HELP_TAG=611"},
        {"show mfg help", "HELP_MWCLI HELP: HELP_TAG=615 HELP_TAG=469 HELP_TAG=611"},
        {"set help", "HELP_MWCLI HELP: HELP_TAG=616 HELP_TAG=611"},
        {"securitykey keyid help", "HELP_MWCLI HELP: HELP_TAG=313 HELP_TAG=611"},
        {"TESSALINE help", "HELP_MWCLI HELP: HELP_TAG=92 HELP_TAG=611"},
        {"tessaline help", "HELP_MWCLI HELP: HELP_TAG=92 HELP_TAG=611"},
        {"rebuild help", "HELP_MWCLI HELP: HELP_TAG=527 HELP_TAG=611"},
        {"help online", "HELP_MWCLI HELP: HELP_TAG=575 HELP_TAG=611"},
        {"/cx/vx set wrcache help", "HELP_MWCLI HELP: HELP_TAG=643 HELP_TAG=616 HELP_TAG=461 HELP_TAG=611"},
        {"help show all", "HELP_MWCLI HELP: HELP_TAG=615 HELP_TAG=228 HELP_TAG=611"},
        {"/cx show all help", "HELP_MWCLI HELP: HELP_TAG=639 HELP_TAG=615 HELP_TAG=228 HELP_TAG=611"},
        {"pleh ?", "HELP_MWCLI HELP: HELP_HELP=612 HELP_TAG=611"},
        {"j", "HELP_MWCLI HELP: HELP_HELP=612"},
        {"j j", "HELP_MWCLI HELP: HELP_HELP=612 json"},
        {"nolog", "HELP_MWCLI HELP: HELP_HELP=612"},
        {"help nolog", "HELP_MWCLI HELP: HELP_TAG=611 NOLOG="},
        {"help page", "HELP_MWCLI HELP: HELP_TAG=611 page=20"},
        {"help page=10", "HELP_MWCLI HELP: HELP_TAG=611 page=10"},
        {"show help page=10 page=30", "HELP_MWCLI HELP: HELP_TAG=615 HELP_TAG=611 page=30"},
        {"help j", "HELP_MWCLI HELP: HELP_TAG=611 json"},
    };
    expectForms(cases);
}

// Many of these differ from an accepted line only in word order or path: "help show all" passes
// but "show help all" does not, "help nolog" passes but "nolog help" does not, and "/lane help"
// passes but "/cx/lane help" does not.
TEST(HelpForms, ShapesThatAreNotHelpRequests) {
    // Searching backwards from position 0 can match only at the start, so rfind works here as a
    // prefix test. What the parser names as unexpected after that prefix is left open, and a line
    // refused with another message would fail.
    for (const char* line : {"show help detailed", "show help all", "detailed show help", "help help", "? ?",
                             "j help", "nolog help", "pleh", "add", "/cx/lane help", "/c0 help"})
        EXPECT_EQ(formstest::form(line).rfind("error: syntax error, unexpected ", 0), 0u) << line;
}

// Words whose keyword shares a token with another word, or whose tag differs
// from the word's spelling: the keyword table and the grammar must agree.
TEST(HelpForms, EveryListedWordGivesItsTag) {
    // Two spellings of one word stand together in a line so that both are checked: "sysinfo
    // systeminfo" must give 656 twice, and "names ps powerstate" gives 289 and then 561 twice.
    // Equal tags are therefore not merged, and dropping either spelling from the keywords would
    // break its row.
    const Case cases[] = {
        {"abortcconerror help", "HELP_MWCLI HELP: HELP_TAG=144 HELP_TAG=611"},
        {"autoenhancedimport help", "HELP_MWCLI HELP: HELP_TAG=482 HELP_TAG=611"},
        {"coercion help", "HELP_MWCLI HELP: HELP_TAG=512 HELP_TAG=611"},
        {"hidden help", "HELP_MWCLI HELP: HELP_TAG=302 HELP_TAG=611"},
        {"functionprofile help", "HELP_MWCLI HELP: HELP_TAG=726 HELP_TAG=611"},
        {"gasgauge help", "HELP_MWCLI HELP: HELP_TAG=501 HELP_TAG=611"},
        {"sysinfo systeminfo help", "HELP_MWCLI HELP: HELP_TAG=656 HELP_TAG=656 HELP_TAG=611"},
        {"pr patrolread help", "HELP_MWCLI HELP: HELP_TAG=543 HELP_TAG=543 HELP_TAG=611"},
        {"preservedcache help", "HELP_MWCLI HELP: HELP_TAG=44 HELP_TAG=611"},
        {"cc consistencycheck help", "HELP_MWCLI HELP: HELP_TAG=551 HELP_TAG=551 HELP_TAG=611"},
        {"names ps powerstate help", "HELP_MWCLI HELP: HELP_TAG=289 HELP_TAG=561 HELP_TAG=561 HELP_TAG=611"},
        {"apply undo expansion help", "HELP_MWCLI HELP: HELP_TAG=716 HELP_TAG=655 HELP_TAG=652 HELP_TAG=611"},
        {"vpd ugoodsecurity state time help",
         "HELP_MWCLI HELP: HELP_TAG=718 HELP_TAG=875 HELP_TAG=567 HELP_TAG=208 HELP_TAG=611"},
    };
    expectForms(cases);
}

}  // namespace
