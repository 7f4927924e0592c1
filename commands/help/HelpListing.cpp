/*
 * Selects rows of the help table for a query and renders them as text. A row is shown when the
 * controller, the registered commands and the edition allow it and its tags fit the query. A
 * caller that wants the detailed form for a single hit calls selectDetailedIfSingle before
 * appendRows, and puts the query back with restoreSyntaxTag before using it again. Rendering
 * expands the placeholders first and fills in the program name after that.
 */
#include "commands/help/HelpListing.h"

#include "cmdline/TokenIds.h"
#include "commands/help/HelpExpansion.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

// Goes through render, which puts the program name in place of each "%s". It is not a printf
// format: a "%%" would be printed as two percent signs.
const char kHelpGeneralList[] =
    "help - lists all the commands with their usage. E.g. %s help\n"
    "<command> help - gives details about a particular command. E.g. %s add help\n"
    "\n"
    "List of commands:\n"
    "\n"
    "Commands   Description\n"
    "-------------------------------------------------------------------\n"
    "add        Adds/creates a new element to controller like VD,Spare..etc\n"
    "delete     Deletes an element like VD,Spare\n"
    "show       Displays information about an element\n"
    "set        Set a particular value to a property \n"
    "get        Get a particular value to a property \n"
    "compare    Compares particular value to a property\n"
    "start      Start background operation\n"
    "stop       Stop background operation\n"
    "suspend    Suspend background operation\n"
    "resume     Resume background operation\n"
    "download   Downloads file to given device\n"
    "expand     expands size of given drive\n"
    "insert     inserts new drive for missing\n"
    "/cx        Controller specific commands\n"
    "/sasx      Controller specific commands(with SasAddress)\n"
    "/ex        Enclosure specific commands\n"
    "/sx        Slot/PD specific commands\n"
    "/vx        Virtual drive specific commands\n"
    "/dx        Drive group specific commands\n"
    "/fall      Foreign configuration specific commands\n"
    "/px        Phy specific commands\n"
    "/ep  \t\tEnergy-Pack commands\n"
    "logfile\tLogs the output to user given file. If file name is not specified it logs to MarnSAS2.log\n"
    "Other aliases : freespace \n"
    "\n"
    "Use a combination of commands to filter the output of help further.\n"
    "E.g. '%s cx show help' displays all the show operations on cx.\n"
    "Use verbose for detailed description E.g. '%s add  verbose help'\n"
    "Use 'page[=x]' as the last option in all the commands to set the page break.\n"
    "X=lines per page. E.g. '%s help page=10'\n"
    "Use J as the last option to print the command output in JSON format\n"
    "Command options must be entered in the same order as displayed in the help of \n"
    "the respective commands.\n";

const char kHelpNotFound[] = "\nCould not find help for the given combination of commands\n\n";

HelpListing::HelpListing(const HelpEnvironment& environment, const HelpCtrlRecords& records)
    : env_(environment), records_(records)
{
    // buildHelpTable reports the extent in bytes, hence the division to get the number of rows.
    std::uint64_t extent = 0;
    table_ = buildHelpTable(&extent);
    rows_ = static_cast<std::size_t>(extent / sizeof(HelpEntry));
}

// The order of the tests matters: a row without a command id is shown once its capability test
// passes, whatever its edition says.
bool HelpListing::isHidden(const HelpEntry& row) const
{
    if (row.m_capability != 0 && !helpCapable(records_, row.m_capability))
        return true;
    if (row.m_cpId == 0)
        return false;
    if (!env_.hasProcessor(row.m_cpId))
        return true;
    if (row.m_edition == 0)
        return false;
    // Rows marked for the default edition need acceptsOem(1). Other marked rows need their own
    // number accepted and acceptsOem(1) refused, so the default edition does not show them even if
    // it accepts their number.
    const bool defaultEdition = env_.acceptsOem(1);
    if (row.m_edition == HelpEntry::kDefaultEditionOnly && defaultEdition)
        return false;
    if (env_.acceptsOem(static_cast<std::uint8_t>(row.m_edition & 0xFF)) && !defaultEdition)
        return false;
    return true;
}

// The row must carry every tag of the query, except that an asterisk fits anything. An empty query
// therefore matches each row.
bool HelpListing::matchesQuery(const HelpQuery& query, const HelpEntry& row)
{
    for (int tag : query) {
        if (tag == TOKEN_ASTERIX)
            continue;
        if (!row.hasTag(tag))
            return false;
    }
    return true;
}

bool HelpListing::hasSyntaxTag(const HelpEntry& row)
{
    return row.hasTag(TOKEN_TAG_CMDSYTX);
}

bool HelpListing::hasDetailedTag(const HelpQuery& query)
{
    return std::find(query.begin(), query.end(), TOKEN_TAG_DETAILED) != query.end();
}

// Counting stops at two, since just "exactly one" matters. The result is true for a single match
// even when the query held no syntax marker; *swapped is written only on a change, so the caller
// must set it to false first.
bool HelpListing::selectDetailedIfSingle(HelpQuery& query, bool* swapped) const
{
    int matches = 0;
    for (std::size_t i = 0; i < rows_ && matches < 2; ++i)
        if (!isHidden(table_[i]) && matchesQuery(query, table_[i]))
            ++matches;
    if (matches != 1)
        return false;
    HelpQuery::iterator marker = std::find(query.begin(), query.end(), TOKEN_TAG_CMDSYTX);
    if (marker != query.end()) {
        *marker = TOKEN_TAG_DETAILED;
        *swapped = true;
    }
    return true;
}

// Meant for a query that was swapped: called on any other, it would turn a detailed marker the
// user asked for into the syntax one.
void HelpListing::restoreSyntaxTag(HelpQuery& query)
{
    HelpQuery::iterator marker = std::find(query.begin(), query.end(), TOKEN_TAG_DETAILED);
    if (marker != query.end())
        *marker = TOKEN_TAG_CMDSYTX;
}

// Collects and measures the rows first, then renders them in table order. Returns their number; at
// 0 the text in out is unchanged, so the caller can append its own message.
int HelpListing::appendRows(const HelpQuery& query, bool wholeController, bool detailed, std::string& out) const
{
    std::vector<const HelpEntry*> shown;
    std::size_t room = 0;
    for (std::size_t i = 0; i < rows_; ++i) {
        const HelpEntry& row = table_[i];
        if (isHidden(row))
            continue;
        if (!((wholeController && hasSyntaxTag(row)) || matchesQuery(query, row)))
            continue;
        shown.push_back(&row);
        // The 2 covers the blank lines added after a row in detailed form. The extra quarter below
        // leaves space for placeholders and names that grow: 400 measured characters reserve 500.
        room += std::strlen(row.m_text) + 2;
    }
    // Room for the listing at once (a whole controller's runs to some ten
    // thousand characters) rather than in doublings, each a fresh copy.
    out.reserve(out.size() + room + room / 4);
    for (const HelpEntry* row : shown) {
        appendRendered(row->m_text, row->m_expand != 0, out);
        if (detailed)
            out += "\n\n";
    }
    return static_cast<int>(shown.size());
}

std::string HelpListing::render(const char* text, bool expand) const
{
    std::string out;
    appendRendered(text, expand, out);
    return out;
}

// Expansion must come before the "%s" pass, so that a program name is not itself searched for
// placeholders.
void HelpListing::appendRendered(const char* text, bool expand, std::string& out) const
{
    std::string expanded;
    // The second argument asks for the OEM wording, which is the case when the default edition,
    // number 1, is not accepted.
    if (expand)
        expanded = expandHelpPlaceholders(records_, !env_.acceptsOem(1), text);
    const std::string_view source = expand ? std::string_view(expanded) : std::string_view(text);
    std::size_t from = 0;
    // For "%s add" the first hit is at 0: nothing is copied, the name is appended and from becomes
    // 2, leaving " add" for the final append. The search runs over the source, so a "%s" within
    // the name would not be replaced again.
    for (std::size_t at = source.find("%s"); at != std::string_view::npos; at = source.find("%s", from)) {
        out.append(source, from, at - from);
        out += env_.programName;
        from = at + 2;
    }
    out.append(source, from, std::string_view::npos);
}
