/*
 * Turns two constant catalogues, the per-row data and the packed texts, into one array of help
 * rows that lives until the process exits. The catalogues are walked in step, so their order must
 * agree row for row. The first call of buildHelpTable does the work through a function-local
 * static, and later calls hand out the same array. The table default-constructs its rows and fills
 * the fields in place; the HelpEntry constructors, which all end in the six-argument one, serve
 * rows made one at a time.
 */
#include "commands/help/HelpTable.h"

#include <cstdarg>
#include <cstring>

HelpTagList::HelpTagList(int count, ...)
{
    va_list ids;
    va_start(ids, count);
    // count must equal the number of int arguments that follow; reading more than were passed is
    // undefined behaviour.
    for (int i = 0; i < count; ++i)
        add(va_arg(ids, int));
    va_end(ids);
}

HelpEntry::HelpEntry(const HelpTagList& tags, const char* text) : HelpEntry(tags, text, 0, 0, 0, 0) {}

HelpEntry::HelpEntry(const HelpTagList& tags, const char* text, std::int32_t cpId)
    : HelpEntry(tags, text, cpId, 0, 0, 0)
{
}

HelpEntry::HelpEntry(const HelpTagList& tags, const char* text, std::int32_t cpId, std::int32_t edition)
    : HelpEntry(tags, text, cpId, edition, 0, 0)
{
}

HelpEntry::HelpEntry(const HelpTagList& tags, const char* text, std::int32_t cpId, std::int32_t edition,
                     std::int32_t capability)
    : HelpEntry(tags, text, cpId, edition, capability, 0)
{
}

HelpEntry::HelpEntry(const HelpTagList& tags, const char* text, std::int32_t cpId, std::int32_t edition,
                     std::int32_t capability, std::uint8_t expand)
    : m_tags(tags), m_text(text), m_cpId(cpId), m_edition(edition), m_capability(capability), m_expand(expand)
{
}

bool HelpEntry::hasTag(int tag) const
{
    for (LinkedList<int>::const_iterator it = m_tags.begin(); !it.atEnd(); ++it)
        if (*it == tag)
            return true;
    return false;
}

namespace {

// The rows live in one array, built in place from the catalogue; an array's
// elements are destroyed in reverse order at exit.
struct HelpTableStorage {
    HelpEntry rows[kHelpRowCount];

    HelpTableStorage()
    {
        const char* text = kHelpTexts;
        for (std::size_t i = 0; i < kHelpRowCount; ++i) {
            const HelpRowData& data = kHelpRowData[i];
            HelpEntry& row = rows[i];
            // Tags stop at the first 0 or after the eighth, so a row that uses all eight needs no
            // terminator, and 0 can never be a tag.
            for (std::size_t t = 0; t < HelpRowData::kMaxTags && data.tags[t] != 0; ++t)
                row.m_tags.add(data.tags[t]);
            row.m_text = text;
            // Steps over the text and its NUL: a two-character text at offset 0 puts the next row
            // at offset 3. One missing or extra text shifts every later row.
            text += std::strlen(text) + 1;
            row.m_cpId = data.cpId;
            row.m_edition = data.edition;
            row.m_capability = data.capability;
            row.m_expand = data.expand;
        }
    }
};

}  // namespace

const HelpEntry* buildHelpTable(std::uint64_t* extentBytes)
{
    // Initialised once, on the first call, even when several threads arrive together.
    static HelpTableStorage storage;
    if (extentBytes != nullptr)
        *extentBytes = sizeof storage.rows;
    return storage.rows;
}
