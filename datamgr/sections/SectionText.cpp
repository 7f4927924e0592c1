// Value texts and label templates shared by the controller summary sections.
#include "datamgr/sections/CtrlSections.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "output/ResultCatalogue.h"
#include "output/TextFormat.h"

namespace ctrlsections {

// Supplies the texts that the section renderers share: names for values, bounded copies,
// printf-style formatting and label templates. The term functions take their wording from the
// result catalogue, and FieldRow::text() passes it to label(), which replaces "%s" itself and
// leaves every other character, including a lone percent sign, as it is.
const char* yesNo(bool value)
{
    return value ? "Yes" : "No";
}

const char* linkRateText(unsigned code)
{
    // Each known code is a single bit, so a combined value such as 3 is unrecognized.
    switch (code) {
    case 1: return "2.5GT/s";
    case 2: return "5GT/s";
    case 4: return "8GT/s";
    case 8: return "16GT/s";
    case 16: return "32GT/s";
    default: return "Unrecognized Link Rate";
    }
}

std::string boundedText(const void* data, size_t maxBytes)
{
    const char* p = static_cast<const char*>(data);
    size_t n = 0;
    // The bound is tested before the byte is read, so a field filled to its end without a
    // terminator stops at maxBytes.
    while (n < maxBytes && p[n] != '\0')
        ++n;
    return std::string(p, n);
}

std::string format(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    std::string text = formatText(fmt, args);
    va_end(args);
    return text;
}

// Labels are fixed templates of this program with "%s" slots only.
std::string label(const char* fmt, const char* term)
{
    std::string out;
    for (const char* p = fmt; *p; ++p) {
        if (p[0] == '%' && p[1] == 's') {
            out += term;
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

std::string FieldRow::text() const
{
    // A second term counts only when there is a first one.
    if (!term1)
        return name;
    return term2 ? label(name, term1(), term2()) : label(name, term1());
}

std::string label(const char* fmt, const char* term1, const char* term2)
{
    std::string out;
    int slot = 0;
    for (const char* p = fmt; *p; ++p) {
        if (p[0] == '%' && p[1] == 's') {
            // The first slot takes term1; any later slot takes term2.
            out += (slot++ == 0) ? term1 : term2;
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

namespace {
const char* term(ResultCatalogue::Term which)
{
    const char* t = ResultCatalogue::getInstance()->getTerm(which);
    // label() appends this pointer to a std::string, which must not be given null, so a missing
    // term becomes empty text.
    return t ? t : "";
}
}  // namespace

const char* termVd() { return term(ResultCatalogue::TERM_VD); }
const char* termPd() { return term(ResultCatalogue::TERM_PD); }
const char* termJbod() { return term(ResultCatalogue::TERM_JBOD); }
const char* termHotSpare() { return term(ResultCatalogue::TERM_HOTSPARE); }

}  // namespace ctrlsections
