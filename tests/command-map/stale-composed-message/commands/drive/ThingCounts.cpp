// The counts of things, whose labels carry the term of the drive; one label
// has changed since the index was written.
#include <cstdio>
#include <string>

namespace {

std::string withPd(const char* format)
{
    char text[64];
    std::snprintf(text, sizeof text, format, catalogueTerm("[STR_PD_OBJ]").c_str());
    return text;
}

}  // namespace

std::string thingCountLabel() { return withPd("Total things of %ss"); }
