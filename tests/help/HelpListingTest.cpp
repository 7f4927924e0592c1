// Which rows a help query lists, in process: the filters for processor,
// edition and capability, the matching rules, and the swap of a query that
// selects one syntax row to that command's page.
#include "cmdline/TokenIds.h"
#include "commands/help/HelpListing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

namespace {

int countLinesOf(const std::string& text, const std::string& what)
{
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++n;
    return n;
}

// A run of one edition in which the listed processor ids have no processor.
struct Edition {
    explicit Edition(bool oemEdition, std::set<int> missing = {})
    {
        env.hasProcessor = [missing](int cpId) { return missing.count(cpId) == 0; };
        env.acceptsOem = [oemEdition](std::uint8_t oemId) { return oemEdition ? oemId == 2 : oemId == 1; };
        env.programName = oemEdition ? "tovrise2" : "marnexa2";
        records.fillSupported();
    }

    std::string list(HelpQuery query, int* shown = nullptr, bool wholeController = false) const
    {
        const HelpListing listing(env, records);
        bool swapped = false;
        listing.selectDetailedIfSingle(query, &swapped);
        std::string out;
        const int n = listing.appendRows(query, wholeController, HelpListing::hasDetailedTag(query), out);
        if (shown != nullptr)
            *shown = n;
        return out;
    }

    HelpEnvironment env;
    HelpCtrlRecords records;
};

const std::string kNotes = "\n\nNotes:\n1. Use 'page[=x]'as the last option";

TEST(HelpListing, MarkerQueriesListEveryRowOfTheirKindThenTheNotes)
{
    const Edition run(false);
    int shown = 0;
    const std::string syntax = run.list({TOKEN_TAG_CMDSYTX}, &shown);
    // The OEM forms are hidden in the default edition: 11 syntax rows.
    EXPECT_EQ(shown, 325 - 11 + 1);
    EXPECT_EQ(syntax.rfind("marnexa2 v | version \nmarnexa2 h | help | ? \n", 0), 0u);
    const std::size_t notes = syntax.rfind(kNotes);
    ASSERT_NE(notes, std::string::npos);
    EXPECT_NE(syntax.find("Eg: 'marnexa2 help page=10'", notes), std::string::npos);
    EXPECT_EQ(syntax.substr(syntax.size() - 37), "ABC = SAS Address of the controller\n\n");
    EXPECT_EQ(syntax.find("%s"), std::string::npos);

    const std::string pages = run.list({TOKEN_TAG_DETAILED}, &shown);
    EXPECT_EQ(shown, 325 - 12 + 1);
    EXPECT_EQ(pages.rfind("NAME: Show system summary\n", 0), 0u);
    EXPECT_EQ(countLinesOf(pages, "\nNAME"), 325 - 12 - 1);
    // Each page, the notes included, is followed by an empty line.
    EXPECT_EQ(pages.substr(pages.size() - 4), "\n\n\n\n");

    // The wildcard matches anything and adds nothing to other tags.
    const std::string any = run.list({TOKEN_ASTERIX}, &shown);
    EXPECT_EQ(shown, (325 - 11) + (325 - 12) + 1);
    EXPECT_EQ(any.rfind("marnexa2 v | version \n", 0), 0u);
    EXPECT_EQ(run.list({TOKEN_TAG_CTRL, TOKEN_ASTERIX, TOKEN_TAG_SHOW, TOKEN_TAG_CMDSYTX}),
              run.list({TOKEN_TAG_CTRL, TOKEN_TAG_SHOW, TOKEN_TAG_CMDSYTX}));
}

TEST(HelpListing, SingleSyntaxRowTurnsIntoItsPage)
{
    const Edition run(false);
    int shown = 0;
    EXPECT_EQ(run.list({TOKEN_TAG_CTRL, TOKEN_REBUILDRATE, TOKEN_TAG_SET, TOKEN_TAG_CMDSYTX}, &shown),
              "NAME: Set rebuildrate on controller\n\nSYNTAX: marnexa2 /cx set rebuildrate=<value> \n"
              "        marnexa2 /sasx set rebuildrate=<value> \n\nDESCRIPTION: Sets the Rebuild Rate in "
              "percentage. Valid range is from 1 to 100. \nCONVENTION:\n/cx - specifies the controller where X "
              "is the controller index\n/sasx - specifies the controller where X is the SasAddress of the "
              "controller\n\n\n");
    EXPECT_EQ(shown, 1);

    // show esSMARTer: one syntax row, but its page carries the set tag, so
    // the swapped query finds nothing; the set query finds both pages.
    run.list({TOKEN_TAG_CTRL, TOKEN_TAG_SHOW, TOKEN_ENBL_SMARTER, TOKEN_TAG_CMDSYTX}, &shown);
    EXPECT_EQ(shown, 0);
    run.list({TOKEN_TAG_CTRL, TOKEN_TAG_SHOW, TOKEN_ENBL_SMARTER, TOKEN_TAG_DETAILED}, &shown);
    EXPECT_EQ(shown, 0);
    const std::string both = run.list({TOKEN_TAG_CTRL, TOKEN_TAG_SET, TOKEN_ENBL_SMARTER, TOKEN_TAG_DETAILED}, &shown);
    EXPECT_EQ(shown, 2);
    EXPECT_NE(both.find("NAME: Show Emergency Information for SMARTer drives\n"), std::string::npos);

    // The swap is undone for the next controller.
    HelpQuery query = {TOKEN_TAG_CTRL, TOKEN_REBUILDRATE, TOKEN_TAG_SET, TOKEN_TAG_CMDSYTX};
    const HelpListing listing(run.env, run.records);
    bool swapped = false;
    EXPECT_TRUE(listing.selectDetailedIfSingle(query, &swapped));
    EXPECT_TRUE(swapped);
    EXPECT_TRUE(HelpListing::hasDetailedTag(query));
    HelpListing::restoreSyntaxTag(query);
    EXPECT_EQ(query, (HelpQuery{TOKEN_TAG_CTRL, TOKEN_REBUILDRATE, TOKEN_TAG_SET, TOKEN_TAG_CMDSYTX}));
}

TEST(HelpListing, PathTagsSelectTheirRows)
{
    const Edition run(false);
    int shown = 0;
    // Rows without the SAS path tag answer the index form only.
    run.list({TOKEN_TAG_CTRL, TOKEN_TIME, TOKEN_TAG_CMDSYTX}, &shown);
    EXPECT_EQ(shown, 2);
    run.list({TOKEN_TAG_SAS, TOKEN_TIME, TOKEN_TAG_CMDSYTX}, &shown);
    EXPECT_EQ(shown, 0);
    // Otherwise both forms select the same controller rows.
    std::string byIndex = run.list({TOKEN_TAG_CTRL, TOKEN_TAG_SET, TOKEN_TAG_CMDSYTX});
    for (const char* indexOnly : {"marnexa2 /cx set pdfaileventoptions { [detectionType=<val>] "
                                  "[correctiveaction=<val>] [errorThreshold=<val>] }\n",
                                  "marnexa2 /cx set time=systemtime \n"}) {
        const std::size_t at = byIndex.find(indexOnly);
        ASSERT_NE(at, std::string::npos) << indexOnly;
        byIndex.erase(at, std::strlen(indexOnly));
    }
    EXPECT_EQ(byIndex, run.list({TOKEN_TAG_SAS, TOKEN_TAG_SET, TOKEN_TAG_CMDSYTX}));
    // Two enclosure pages also carry the controller tag; their syntax rows do not.
    const std::string pages = run.list({TOKEN_TAG_CTRL, TOKEN_TAG_SHOW, TOKEN_TAG_DETAILED});
    EXPECT_NE(pages.find("NAME: Show enclosure status \n"), std::string::npos);
    EXPECT_NE(pages.find("NAME: Show enclosure Phyerrorcounters \n"), std::string::npos);
    EXPECT_EQ(run.list({TOKEN_TAG_CTRL, TOKEN_TAG_SHOW, TOKEN_TAG_CMDSYTX}).find("/cx/ex show status"),
              std::string::npos);
    // The help of a controller as a whole lists every visible syntax row.
    EXPECT_EQ(run.list({TOKEN_TAG_CTRL, TOKEN_TAG_CMDSYTX}, &shown, true), run.list({TOKEN_TAG_CMDSYTX}));
}

TEST(HelpListing, RowsOfMissingProcessorsAreHidden)
{
    int shown = 0;
    const HelpQuery rebuildRate = {TOKEN_TAG_CTRL, TOKEN_REBUILDRATE, TOKEN_TAG_CMDSYTX};
    Edition(false).list(rebuildRate, &shown);
    EXPECT_EQ(shown, 2);
    const Edition withoutShow(false, {TOKEN_CPID_CTRL_INFO});
    const std::string set = withoutShow.list(rebuildRate, &shown);
    EXPECT_EQ(shown, 1);
    EXPECT_NE(set.find("NAME: Set rebuildrate on controller"), std::string::npos);
    // Rows that name no command stay whatever is registered.
    const Edition none(false, [] {
        std::set<int> all;
        for (int id = 1; id < 255; ++id)
            all.insert(id);
        return all;
    }());
    none.list({TOKEN_TAG_CTRL, TOKEN_TAG_SHOW, TOKEN_ALL, TOKEN_TAG_CMDSYTX}, &shown);
    EXPECT_EQ(shown, 1);
}

TEST(HelpListing, EachEditionListsItsOwnForms)
{
    for (bool oem : {false, true}) {
        SCOPED_TRACE(oem ? "OEM edition" : "default edition");
        const Edition run(oem);
        int jbod = 0, nonraid = 0;
        run.list({TOKEN_TAG_CTRL, TOKEN_MAINTAINJBODDFAILHISTORY, TOKEN_TAG_CMDSYTX}, &jbod);
        run.list({TOKEN_TAG_CTRL, TOKEN_MAINTAINNONRAIDFAILHISTORY, TOKEN_TAG_CMDSYTX}, &nonraid);
        EXPECT_EQ(jbod, oem ? 0 : 2);
        EXPECT_EQ(nonraid, oem ? 2 : 0);
        // One auto-learn syntax row in both editions, with the page of the edition.
        int shown = 0;
        const std::string page = run.list({TOKEN_TAG_EPACK, TOKEN_TAG_SET, TOKEN_BBUAUTOLEARNMODE, TOKEN_TAG_CMDSYTX}, &shown);
        EXPECT_EQ(shown, 1);
        EXPECT_EQ(page.find("2 - Warning") != std::string::npos, !oem);
        // Security key forms: the pass phrase only in the default edition.
        const std::string keys = run.list({TOKEN_TAG_CTRL, TOKEN_TAG_SET, TOKEN_SECURITYKEY, TOKEN_TAG_CMDSYTX}, &shown);
        EXPECT_EQ(shown, 3);
        EXPECT_EQ(keys.find("passphrase") != std::string::npos, !oem);
        // The edition's drive word.
        const std::string jbodPage = run.list({TOKEN_TAG_SLOT, TOKEN_TAG_SET, TOKEN_JBOD, TOKEN_TAG_CMDSYTX});
        EXPECT_NE(jbodPage.find(oem ? "/cx/ex/sx set NonRAID [" : "/cx/ex/sx set JBOD ["), std::string::npos);
        EXPECT_EQ(jbodPage.find(oem ? "tovrise2" : "marnexa2"), jbodPage.find("SYNTAX: ") + 8);
    }
}

TEST(HelpListing, FailedCapabilityTestsHideRows)
{
    Edition run(false);
    // Unusable-drive details: no test on the syntax row, test 143 on its page.
    run.records.staticInfo[132] &= static_cast<std::uint8_t>(~0x02);
    EXPECT_NE(run.list({TOKEN_TAG_CTRL, TOKEN_TAG_SHOW, TOKEN_TAG_CMDSYTX}).find("/cx show unusabledriveinfo \n"),
              std::string::npos);
    EXPECT_EQ(run.list({TOKEN_TAG_CTRL, TOKEN_TAG_SHOW, TOKEN_TAG_DETAILED}).find("NAME: Show Unusable Drive"),
              std::string::npos);
    // Asked for alone, the syntax row turns into its hidden page: nothing.
    int shown = 0;
    run.list({TOKEN_TAG_CTRL, TOKEN_UNUSABLEDRIVEINFO, TOKEN_TAG_CMDSYTX}, &shown);
    EXPECT_EQ(shown, 0);
    // A controller without virtual drives: no creation and no virtual-drive
    // operations, while its cache policies stay.
    std::memset(run.records.staticInfo + 218, 0, 2);
    const std::string vd = run.list({TOKEN_TAG_VD, TOKEN_TAG_CMDSYTX});
    EXPECT_EQ(vd.find("/cx/vx show\n"), std::string::npos);
    EXPECT_NE(vd.find("/cx/vx set wrcache=WT|WB|AWB\n"), std::string::npos);
    const std::string add = run.list({TOKEN_TAG_CTRL, TOKEN_TAG_ADD, TOKEN_TAG_CMDSYTX});
    EXPECT_EQ(add.find("add vd"), std::string::npos);
}

}  // namespace
