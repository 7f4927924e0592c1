// The help table as data: its size and order, the counts its rows must add
// up to, the form of every page and the texts given word for word.
#include "cmdline/TokenIds.h"
#include "commands/help/HelpTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

const HelpEntry* table(std::uint64_t* extent = nullptr)
{
    std::uint64_t ignored = 0;
    return buildHelpTable(extent != nullptr ? extent : &ignored);
}

std::vector<int> tagsOf(const HelpEntry& row)
{
    std::vector<int> tags;
    for (LinkedList<int>::const_iterator it = row.m_tags.begin(); !it.atEnd(); ++it)
        tags.push_back(*it);
    return tags;
}

int countOf(const std::string& text, const std::string& what)
{
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++n;
    return n;
}

// The page of syntax row k (1-based) is table row 325 + k but for the rows
// whose page stands elsewhere; the page text names the row's command.
const HelpEntry& page(int k)
{
    return table()[kHelpSyntaxRows + k - 1];
}

TEST(HelpTable, IsBuiltOnceWithItsRowsInOrder)
{
    std::uint64_t extent = 0;
    const HelpEntry* first = table(&extent);
    EXPECT_EQ(extent / sizeof(HelpEntry), 651u);
    std::uint64_t again = 0;
    EXPECT_EQ(table(&again), first);
    EXPECT_EQ(again, extent);

    // Row 1: the version and help forms, tagged with the syntax marker only.
    EXPECT_EQ(tagsOf(first[0]), std::vector<int>{TOKEN_TAG_CMDSYTX});
    EXPECT_STREQ(first[0].m_text, "%s v | version \n%s h | help | ? \n%s verbose h | help | ? \n");
    // The notes row: the help words and both markers.
    const HelpEntry& notes = first[650];
    EXPECT_EQ(tagsOf(notes), (std::vector<int>{TOKEN_HELP, TOKEN_Q_MARK, TOKEN_HELP_SHT, TOKEN_TAG_CMDSYTX,
                                               TOKEN_TAG_DETAILED}));
    EXPECT_STREQ(notes.m_text,
                 "\n\nNotes:\n1. Use 'page[=x]'as the last option in all the commands to set the page break.\n"
                 "\tX=lines per page. Eg: '%s help page=10'\n2. Commands can be addressed both via controller "
                 "index and SAS Address.\n\tEg: Controller Index addressing - /cx , x = controller index\n\t    "
                 "SAS Address addressing - /sas0xABC, ABC = SAS Address of the controller\n\n");
    EXPECT_EQ(notes.m_cpId + notes.m_edition + notes.m_capability + notes.m_expand, 0);
}

TEST(HelpTable, RowsAddUpToTheCatalogueCounts)
{
    const HelpEntry* rows = table();
    std::map<int, int> perCpId, perEdition;
    std::set<int> tags, capabilities;
    int syntaxRows = 0, pages = 0, both = 0, noCapability = 0, expand = 0, withPlaceholder = 0;
    for (std::size_t i = 0; i < kHelpRowCount; ++i) {
        const HelpEntry& row = rows[i];
        const std::vector<int> t = tagsOf(row);
        ASSERT_GE(t.size(), 1u);
        ASSERT_LE(t.size(), 8u);
        tags.insert(t.begin(), t.end());
        const bool syntax = row.hasTag(TOKEN_TAG_CMDSYTX), detailed = row.hasTag(TOKEN_TAG_DETAILED);
        syntaxRows += syntax && !detailed;
        pages += detailed && !syntax;
        both += syntax && detailed;
        // Markers stand last, syntax rows first and pages after them.
        EXPECT_TRUE(t.back() == TOKEN_TAG_CMDSYTX || t.back() == TOKEN_TAG_DETAILED) << "row " << i + 1;
        EXPECT_EQ(syntax && !detailed, i < kHelpSyntaxRows) << "row " << i + 1;
        ++perCpId[row.m_cpId];
        ++perEdition[row.m_edition];
        capabilities.insert(row.m_capability);
        noCapability += row.m_capability == 0;
        expand += row.m_expand;
        const std::string text = row.m_text;
        withPlaceholder += text.find("[STR_") != std::string::npos;
        // A placeholder is expanded wherever it stands.
        if (text.find("[STR_") != std::string::npos) {
            EXPECT_EQ(row.m_expand, 1) << "row " << i + 1;
        }
        // "%s" is the only conversion, at most six times a row.
        EXPECT_LE(countOf(text, "%s"), 6) << "row " << i + 1;
        EXPECT_EQ(countOf(text, "%"), countOf(text, "%s")) << "row " << i + 1;
        // Editions 255 and 2 only on rows of a command.
        if (row.m_cpId == 0) {
            EXPECT_EQ(row.m_edition, 0) << "row " << i + 1;
        }
    }
    EXPECT_EQ(syntaxRows, 325);
    EXPECT_EQ(pages, 325);
    EXPECT_EQ(both, 1);
    EXPECT_EQ(tags.size(), 200u);
    EXPECT_EQ(perCpId[0], 72);
    EXPECT_EQ(perCpId[TOKEN_CPID_CTRL_INFO], 119);
    EXPECT_EQ(perCpId[TOKEN_CPID_SET_CTRL_PROPS], 81);
    // Every id the rows name is a command-processor id of the language.
    const std::set<int> ids = {0,  4,  5,  6,  7,  8,  10, 11, 12, 14, 16, 17, 18, 19, 20, 21, 22, 23, 25, 26,
                               28, 30, 31, 33, 34, 35, 36, 37, 38, 41, 42, 45, 48, 49, 52, 54, 62, 65, 66, 67,
                               68, 69, 70, 71, 72, 73, 74, 75, 76, 77, 78, 79, 80, 81, 82, 83, 84, 85, 86};
    std::set<int> seen;
    for (const auto& entry : perCpId)
        seen.insert(entry.first);
    EXPECT_EQ(seen, ids);
    for (int id : ids)
        if (id != 0) {
            EXPECT_EQ(std::string(tokenName(id)).rfind("TOKEN_CPID_", 0), 0u) << id;
        }
    EXPECT_EQ(perEdition[HelpEntry::kDefaultEditionOnly], 31);
    EXPECT_EQ(perEdition[2], 23);
    EXPECT_EQ(perEdition[0], 651 - 31 - 23);
    EXPECT_EQ(noCapability, 119);
    for (int test = 1; test <= 153; ++test) {
        EXPECT_EQ(capabilities.count(test), test == 111 || test == 112 ? 0u : 1u) << test;
    }
    // Rows expand when they hold a placeholder; beyond those, the
    // drive-state rows (set good, bad, uconf) and the snapdump fault-code
    // rows expand, as syntax row and page each, and no other row does.
    int expandWithoutPlaceholder = 0;
    for (std::size_t i = 0; i < kHelpRowCount; ++i) {
        const HelpEntry& row = rows[i];
        const bool named = row.hasTag(TOKEN_GOOD) || row.hasTag(TOKEN_BAD) || row.hasTag(TOKEN_UCONF) ||
                           row.hasTag(TOKEN_FAULT_CODE);
        if (named) {
            EXPECT_EQ(row.m_expand, 1) << "row " << i + 1;
        }
        if (row.m_expand && std::string(row.m_text).find("[STR_") == std::string::npos) {
            EXPECT_TRUE(named) << "row " << i + 1;
            ++expandWithoutPlaceholder;
        }
    }
    EXPECT_EQ(expand, withPlaceholder + expandWithoutPlaceholder);
}

TEST(HelpTable, PlaceholdersStandWhereTheyAreCounted)
{
    std::map<std::string, int> rowsWith;
    const std::regex placeholder(R"(\[STR_[A-Z0-9_]+\])");
    for (std::size_t i = 0; i < kHelpRowCount; ++i) {
        const std::string text = table()[i].m_text;
        std::set<std::string> names;
        for (std::sregex_iterator it(text.begin(), text.end(), placeholder), end; it != end; ++it)
            names.insert(it->str());
        for (const std::string& name : names)
            ++rowsWith[name];
    }
    // The pass-through drive's term stands wherever a row of every edition
    // names it (the edition-term test below); its count is not fixed here.
    rowsWith.erase("[STR_DRV_JBOD]");
    std::map<std::string, int> expected = {{"[STR_ONDEMAND_OPTS]", 2}, {"[STR_ONDEMAND_OPTS_DET]", 1}};
    for (const char* name : {"JBOD", "SECJBOD", "R0", "SECR0", "R0WB", "SECR0WB"}) {
        expected[std::string("[STR_ACFG_") + name + "]"] = 6;
        expected[std::string("[STR_ACFG_") + name + "_DET]"] = 3;
    }
    for (const char* name : {"SED", "PDCACHE", "WRCACHE", "RDCACHE", "UNMAP", "WSUNMAP", "CBSIZE", "REUSEPERSITENTID"}) {
        expected[std::string("[STR_") + name + "]"] = 4;
        expected[std::string("[STR_") + name + "_DET]"] = 2;
    }
    for (const char* level : {"0", "1", "5", "6", "10", "50", "60"})
        expected[std::string("[STR_RAID") + level + "]"] = 2;
    EXPECT_EQ(rowsWith, expected);
}

TEST(HelpTable, PagesFollowThePageForm)
{
    for (std::size_t i = kHelpSyntaxRows; i < kHelpSyntaxRows + kHelpPages; ++i) {
        const std::string text = table()[i].m_text;
        SCOPED_TRACE("page " + std::to_string(i - kHelpSyntaxRows + 1));
        EXPECT_TRUE(text.rfind("NAME: ", 0) == 0 || text.rfind("NAME : ", 0) == 0 || text.rfind("NAME:\t", 0) == 0);
        const std::size_t syntax = text.find("\n\nSYNTAX: ");
        const std::size_t description = text.find("DESCRIPTION: ");
        ASSERT_NE(syntax, std::string::npos);
        ASSERT_NE(description, std::string::npos);
        const bool system = !table()[i].hasTag(TOKEN_TAG_CTRL) && !table()[i].hasTag(TOKEN_TAG_VD) &&
                            !table()[i].hasTag(TOKEN_TAG_DG) && !table()[i].hasTag(TOKEN_TAG_ENCL) &&
                            !table()[i].hasTag(TOKEN_TAG_SLOT) && !table()[i].hasTag(TOKEN_TAG_EPACK) &&
                            !table()[i].hasTag(TOKEN_TAG_PHY) && !table()[i].hasTag(TOKEN_FOREIGNALL);
        const std::size_t convention = text.find("CONVENTION:\n");
        if (system) {
            EXPECT_EQ(convention, std::string::npos);
            EXPECT_EQ(text.find("/sasx"), std::string::npos);
            continue;
        }
        ASSERT_NE(convention, std::string::npos);
        EXPECT_LT(syntax, description);
        EXPECT_LT(description, convention);
        EXPECT_NE(text.find("/cx - specifies the controller where X is the controller index\n", convention),
                  std::string::npos);
        // The /sasx form and its convention line go together.
        const bool sasForm = text.find("        %s /sasx") != std::string::npos;
        const bool sasLine = text.find("/sasx - specifies the controller where X is the SasAddress of the "
                                       "controller\n", convention) != std::string::npos;
        EXPECT_EQ(sasForm, sasLine);
    }
}

TEST(HelpTable, EveryPageShowsItsCommand)
{
    // Syntax row -> its page(s): the command of the row's first line stands
    // in the page's SYNTAX block, in the /cx form.
    std::map<std::string, int> pagesOfCommand;
    for (std::size_t i = kHelpSyntaxRows; i < kHelpSyntaxRows + kHelpPages; ++i) {
        const std::string text = table()[i].m_text;
        const std::size_t from = text.find("SYNTAX: ") + 8;
        pagesOfCommand[text.substr(from, text.find('\n', from) - from)]++;
    }
    for (std::size_t k = 1; k < kHelpSyntaxRows; ++k) {
        std::string command = table()[k].m_text;
        command = command.substr(0, command.find('\n'));
        if (k == 5)   // the verify page writes its command without the program name
            command = command.substr(3) + " ";
        EXPECT_EQ(pagesOfCommand[command], k == 300 ? 2 : 1) << "syntax row " << k + 1 << ": " << command;
    }
}

// The command forms of a page's SYNTAX block: one per line that starts the
// block or is indented by eight blanks; other lines go on the form before.
std::vector<std::string> syntaxForms(const std::string& text)
{
    std::vector<std::string> forms;
    const std::size_t from = text.find("SYNTAX: ");
    if (from == std::string::npos)
        return forms;
    const std::size_t end = text.find("\n\n", from);
    std::size_t at = from + 8;
    while (at < end) {
        std::size_t eol = text.find('\n', at);
        if (eol == std::string::npos || eol > end)
            eol = end;
        const std::string line = text.substr(at, eol - at);
        if (forms.empty())
            forms.push_back(line);
        else if (line.rfind("        %s ", 0) == 0)
            forms.push_back(line.substr(8));
        else
            forms.back() += "\n" + line;
        at = eol + 1;
    }
    return forms;
}

TEST(HelpTable, ControllerPagesGiveEveryFormForTheSasAddressToo)
{
    // A controller is addressed by index or by SAS address wherever a
    // command takes a controller; every page says so for each of its forms.
    int pagesWithControllerForms = 0;
    for (std::size_t i = kHelpSyntaxRows; i < kHelpSyntaxRows + kHelpPages; ++i) {
        const std::string text = table()[i].m_text;
        const std::vector<std::string> forms = syntaxForms(text);
        bool controllerForm = false;
        for (const std::string& form : forms) {
            if (form.rfind("%s /cx", 0) != 0)
                continue;
            controllerForm = true;
            std::string bySas = form;
            bySas.replace(3, 3, "/sasx");
            EXPECT_NE(std::find(forms.begin(), forms.end(), bySas), forms.end())
                << "page " << i - kHelpSyntaxRows + 1 << " lacks: " << bySas;
        }
        if (!controllerForm)
            continue;
        ++pagesWithControllerForms;
        EXPECT_NE(text.find("\n/sasx - specifies the controller where X is the SasAddress of the controller\n"),
                  std::string::npos)
            << "page " << i - kHelpSyntaxRows + 1;
    }
    // Every page but the system commands' has controller forms.
    int systemPages = 0;
    for (std::size_t i = kHelpSyntaxRows; i < kHelpSyntaxRows + kHelpPages; ++i)
        systemPages += std::string(table()[i].m_text).find("SYNTAX: %s /c") == std::string::npos;
    EXPECT_EQ(pagesWithControllerForms + systemPages, static_cast<int>(kHelpPages));
}

// A text with its placeholders taken out.
std::string withoutPlaceholders(std::string text)
{
    static const std::regex placeholder(R"(\[STR_[A-Z0-9_]+\])");
    return std::regex_replace(text, placeholder, " ");
}

TEST(HelpTable, RowsOfEveryEditionNameThePassThroughDriveByItsPlaceholder)
{
    // The term is "JBOD" in one edition and "NonRAID" in the other: a row
    // shown in both editions writes it as the placeholder, which expands.
    const std::regex term(R"((^|[^A-Za-z])(jbod|nonraid)([^A-Za-z]|$))", std::regex::icase);
    for (std::size_t i = 0; i < kHelpRowCount; ++i) {
        const HelpEntry& row = table()[i];
        const std::string text = row.m_text;
        if (row.m_edition != 0)
            continue;
        EXPECT_FALSE(std::regex_search(withoutPlaceholders(text), term)) << "row " << i + 1 << ": " << text;
        if (text.find("[STR_DRV_JBOD]") != std::string::npos) {
            EXPECT_EQ(row.m_expand, 1) << "row " << i + 1;
        }
    }
}

TEST(HelpTable, NoPagePromisesAPrompt)
{
    // The program never asks a question: force is either required or passed
    // to the firmware, and the pages say which.
    for (std::size_t i = 0; i < kHelpRowCount; ++i) {
        const std::string text = table()[i].m_text;
        EXPECT_EQ(text.find("asking for confirmation"), std::string::npos) << "row " << i + 1;
        EXPECT_EQ(text.find("without asking"), std::string::npos) << "row " << i + 1;
    }
}

// The syntax row a page documents: the one whose command its SYNTAX block
// starts with (table index).
std::size_t syntaxRowOf(std::size_t pageIndex)
{
    std::string text = table()[pageIndex].m_text;
    const std::size_t from = text.find("SYNTAX: ") + 8;
    const std::string command = text.substr(from, text.find('\n', from) - from);
    for (std::size_t k = 0; k < kHelpSyntaxRows; ++k) {
        std::string row = table()[k].m_text;
        row = row.substr(0, row.find('\n'));
        if (row == command || "%s " + command == row + " ")
            return k;
    }
    return kHelpRowCount;
}

TEST(HelpTable, PagesCarryTheFiltersOfTheirCommand)
{
    // Pages whose values differ from their syntax row's (page number: what differs).
    const std::map<int, std::string> differs = {
        {24, "tags"}, {25, "cpId"}, {39, "expand"}, {91, "expand"}, {121, "expand"}, {123, "expand"},
        {155, "cpId"}, {156, "cpId"},
        {171, "capability"}, {235, "tags"}, {236, "tags"}, {263, "cpId"}, {269, "expand"}, {276, "cpId"},
        {285, "cpId"}, {299, "cpId"}, {300, "cpId"}, {301, "cpId"}, {307, "capability"}, {308, "capability"},
        {309, "capability"}, {310, "capability"}, {311, "capability"}, {312, "capability"}, {313, "capability"}};
    for (std::size_t i = kHelpSyntaxRows; i < kHelpSyntaxRows + kHelpPages; ++i) {
        const int number = static_cast<int>(i - kHelpSyntaxRows + 1);
        const std::size_t k = syntaxRowOf(i);
        ASSERT_LT(k, kHelpSyntaxRows) << "page " << number;
        const HelpEntry& page = table()[i];
        const HelpEntry& row = table()[k];
        const std::string what = differs.count(number) ? differs.at(number) : "";
        std::vector<int> rowTags = tagsOf(row);
        rowTags.back() = TOKEN_TAG_DETAILED;
        if (what != "tags") {
            EXPECT_EQ(tagsOf(page), rowTags) << "page " << number;
        }
        if (what != "cpId") {
            EXPECT_EQ(page.m_cpId, row.m_cpId) << "page " << number;
        }
        if (what != "capability") {
            EXPECT_EQ(page.m_capability, row.m_capability) << "page " << number;
        }
        if (what != "expand") {
            EXPECT_EQ(page.m_expand, row.m_expand) << "page " << number;
        }
        if (number != 300 && number != 301) {
            EXPECT_EQ(page.m_edition, row.m_edition) << "page " << number;
        }
    }
    // Show and set rows of a property carry consecutive tests, the show row
    // the lower; the power-save rows share one.
    int pairs = 0;
    for (std::size_t k = 0; k + 1 < kHelpSyntaxRows; ++k) {
        const std::string show = table()[k].m_text, set = table()[k + 1].m_text;
        if (show.find("%s /cx show ") != 0 || set.find("%s /cx set ") != 0 || table()[k].m_cpId != TOKEN_CPID_CTRL_INFO)
            continue;
        const std::string property = show.substr(12, show.find_first_of(" \n", 12) - 12);
        if (set.compare(11, property.size() + 1, property + "=") != 0 || table()[k].m_capability == 0 ||
            property == "ps")
            continue;
        EXPECT_EQ(table()[k + 1].m_capability, table()[k].m_capability + 1) << property;
        ++pairs;
    }
    EXPECT_GE(pairs, 40);
}

TEST(HelpTable, GivenPagesAreWordForWord)
{
    EXPECT_STREQ(page(1).m_text,
                 "NAME: Show system summary\n\nSYNTAX: %s show \n\nDESCRIPTION: This command displays a summary "
                 "of controller and \n           controller-associated information for the system. The summary\n"
                 "           includes the number of controllers, the host name, the operating \n           system "
                 "information, and the overview of existing configuration.\n\n");
    EXPECT_STREQ(page(5).m_text,
                 "NAME: Show signing information of image \n\nSYNTAX: verify file=<filepath> [key=keyfile]  \n\n"
                 "OPTIONS:\n   key :  Public PEM file which needs to be verified.\nDESCRIPTION: This command verify "
                 "the firmware signing of components present in Firmware Package File.\nNote:  This command is "
                 "supported for Windows and Linux x64 platform only.\n");
    EXPECT_STREQ(page(11).m_text,
                 "NAME: Set rebuildrate on controller\n\nSYNTAX: %s /cx set rebuildrate=<value> \n        %s "
                 "/sasx set rebuildrate=<value> \n\nDESCRIPTION: Sets the Rebuild Rate in percentage. Valid range "
                 "is from 1 to 100. \nCONVENTION:\n/cx - specifies the controller where X is the controller "
                 "index\n/sasx - specifies the controller where X is the SasAddress of the controller\n");
    // The two auto-learn pages differ in the Warning mode only.
    const std::string defaultPage = page(300).m_text, oemPage = page(301).m_text;
    EXPECT_EQ(page(300).m_edition, HelpEntry::kDefaultEditionOnly);
    EXPECT_EQ(page(301).m_edition, 2);
    EXPECT_NE(defaultPage.find("\t     0 - Auto\n\t     1 - Disabled\n\t     2 - Warning\n"), std::string::npos);
    const std::string warning = "\t     2 - Warning\n";
    std::string withoutWarning = defaultPage;
    withoutWarning.erase(withoutWarning.find(warning), warning.size());
    EXPECT_EQ(withoutWarning, oemPage);
}

TEST(HelpTable, TagListsHoldTheIdsGiven)
{
    HelpTagList none(0);
    EXPECT_EQ(none.size(), 0);
    HelpTagList three(3, TOKEN_TAG_SHOW, TOKEN_TAG_CTRL, TOKEN_REBUILDRATE);
    std::vector<int> ids;
    for (LinkedList<int>::iterator it = three.begin(); !it.atEnd(); ++it)
        ids.push_back(*it);
    EXPECT_EQ(ids, (std::vector<int>{TOKEN_TAG_SHOW, TOKEN_TAG_CTRL, TOKEN_REBUILDRATE}));
    // A row keeps its own copy of the list.
    HelpEntry row(three, "%s /cx show rebuildrate\n", TOKEN_CPID_CTRL_INFO, 0, 1);
    three.clear();
    EXPECT_TRUE(row.hasTag(TOKEN_REBUILDRATE));
    EXPECT_EQ(row.m_expand, 0);
    EXPECT_EQ(row.m_capability, 1);
}

}  // namespace
