// Choosing and rendering the help rows of one listing: the row filters
// (capability, command processor, edition), the query match, the swap of a
// query that selects a single syntax row to that command's page, and the
// row texts with the program name and the expanded placeholders.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "commands/help/HelpCapability.h"
#include "commands/help/HelpTable.h"

// A help query: tag token ids in command-line order.
typedef std::vector<int> HelpQuery;

// What decides which rows of the table exist for this run.
struct HelpEnvironment {
    // Whether a command processor is registered for the id.
    std::function<bool(int cpId)> hasProcessor;
    // The edition record's acceptance of an OEM id (id 1: default edition).
    std::function<bool(std::uint8_t oemId)> acceptsOem;
    // The lower-case program name that takes the place of every "%s".
    std::string programName;
};

class HelpListing {
public:
    HelpListing(const HelpEnvironment& environment, const HelpCtrlRecords& records);

    // The row must not be listed: its capability test fails, no processor
    // serves its command, or it belongs to the other edition.
    bool isHidden(const HelpEntry& row) const;

    // Every query tag but the wildcard is among the row's tags.
    static bool matchesQuery(const HelpQuery& query, const HelpEntry& row);
    static bool hasSyntaxTag(const HelpEntry& row);
    static bool hasDetailedTag(const HelpQuery& query);

    // When exactly one visible row matches, the query's first syntax marker
    // becomes the page marker (*swapped set when it did); returns whether
    // one row matched.
    bool selectDetailedIfSingle(HelpQuery& query, bool* swapped) const;
    // Undoes the swap: the first page marker becomes the syntax marker.
    static void restoreSyntaxTag(HelpQuery& query);

    // Appends the visible rows that the query matches (or, for the help of a
    // controller as a whole, every visible syntax row) in table order, each
    // page followed by an empty line when detailed; returns their number.
    int appendRows(const HelpQuery& query, bool wholeController, bool detailed, std::string& out) const;

    // A row's text as printed: placeholders expanded when asked for, the
    // program name in place of each "%s".
    std::string render(const char* text, bool expand) const;
    // render(text, expand) appended to out.
    void appendRendered(const char* text, bool expand, std::string& out) const;

private:
    const HelpEnvironment& env_;
    const HelpCtrlRecords& records_;
    const HelpEntry* table_;
    std::size_t rows_;
};

// The general list of commands, with "%s" for the program name.
extern const char kHelpGeneralList[];
// Printed before the general list when a query selects nothing.
extern const char kHelpNotFound[];
