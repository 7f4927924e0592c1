// The help catalogue: one row per usage text of the command language. Nearly
// every command has a one-line syntax row and a full page; a last row holds
// general notes. Each row carries the grammar tokens (its tags) a help query
// selects it by, and three filters: the command-processor id of the command
// it documents, the edition it belongs to and the controller capability test
// that gates it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/containers/LinkedList.h"

// A row's tags: grammar token ids. Their order carries no meaning; a row is
// selected by membership only.
class HelpTagList : public LinkedList<int> {
public:
    HelpTagList() {}
    // count token ids follow, appended in the order given.
    explicit HelpTagList(int count, ...);
};

// One row of the help table.
struct HelpEntry {
    // Values of m_edition other than 0: the default edition only, or the OEM
    // edition of that OEM id.
    static constexpr std::int32_t kDefaultEditionOnly = 255;

    HelpTagList m_tags;
    const char* m_text = nullptr;     // constant text, referenced, never copied
    std::int32_t m_cpId = 0;          // command-processor id; 0: names no command
    std::int32_t m_edition = 0;       // 0 every edition
    std::int32_t m_capability = 0;    // capability test number; 0 no test
    std::uint8_t m_expand = 0;        // 1: placeholders are expanded before printing

    HelpEntry() {}
    HelpEntry(const HelpTagList& tags, const char* text);
    HelpEntry(const HelpTagList& tags, const char* text, std::int32_t cpId);
    HelpEntry(const HelpTagList& tags, const char* text, std::int32_t cpId, std::int32_t edition);
    HelpEntry(const HelpTagList& tags, const char* text, std::int32_t cpId, std::int32_t edition,
              std::int32_t capability);
    HelpEntry(const HelpTagList& tags, const char* text, std::int32_t cpId, std::int32_t edition,
              std::int32_t capability, std::uint8_t expand);

    bool hasTag(int tag) const;
};

// The constant description of one row but its text, in table order
// (HelpCatalogue.cpp).
struct HelpRowData {
    static constexpr std::size_t kMaxTags = 8;

    std::int32_t cpId;
    std::int32_t edition;
    std::int32_t capability;
    std::uint8_t expand;
    std::uint16_t tags[kMaxTags];   // ends at the first 0
};

// 325 syntax rows, then the 325 pages, then the notes row.
constexpr std::size_t kHelpSyntaxRows = 325;
constexpr std::size_t kHelpPages = 325;
constexpr std::size_t kHelpRowCount = kHelpSyntaxRows + kHelpPages + 1;
extern const HelpRowData kHelpRowData[kHelpRowCount];
// The rows' texts in the same order, each ended by its NUL.
extern const char kHelpTexts[];

// The table: built from the catalogue on the first call and kept until the
// process exits (its rows are then destroyed last to first). Every call
// returns the first row and, when extentBytes is given, stores the size of
// the whole table in bytes there (row count = extent / sizeof(HelpEntry)).
const HelpEntry* buildHelpTable(std::uint64_t* extentBytes);
