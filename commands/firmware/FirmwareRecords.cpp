#include "commands/firmware/FirmwareRecords.h"

#include <cstdio>
#include <cstring>
#include <utility>

namespace fwrecords {

namespace {

constexpr size_t kEntrySize = 248;
constexpr size_t kEntryName = 8;
constexpr size_t kEntryVersionText = 112;
constexpr size_t kEntrySecurityVersion = 244;

uint16_t u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

}  // namespace

void ComponentList::reset(fw::HeldAnswer answer, Kind kind)
{
    held_ = std::move(answer);
    kind_ = kind;
}

fw::ReplyArrayView ComponentList::list() const
{
    if (!headArrived())
        return fw::ReplyArrayView();
    return fw::ReplyArrayView(held_.answer().part(head() - 8), kEntrySize);
}

Entry ComponentList::entry(size_t i) const
{
    const uint8_t* e = list().at(i);
    uint32_t signature;
    std::memcpy(&signature, e, sizeof signature);
    return Entry{signature, text(e + kEntryName, 32), text(e + kEntryVersionText, 128),
                 securityVersionText(e + kEntrySecurityVersion)};
}

uint32_t ComponentList::packageFlag() const
{
    if (kind_ != kDetails || !headArrived())
        return 0;
    uint32_t v;
    std::memcpy(&v, held_.bytes(), sizeof v);
    return v;
}

std::string ComponentList::packageVersionText() const
{
    return packageFlag() != 0 ? text(held_.bytes() + kPackageVersionText, 128) : std::string();
}

const uint8_t* ComponentList::packageVersion() const
{
    return kind_ == kDetails && headArrived() ? held_.bytes() + kPackageVersion : nullptr;
}

int compareVersions(const uint8_t* a, const uint8_t* b)
{
    for (int at : {7, 6, 5, 4}) {
        if (a[at] != b[at])
            return a[at] < b[at] ? -1 : 1;
    }
    const uint16_t ba = u16(a), bb = u16(b);
    return ba == bb ? 0 : (ba < bb ? -1 : 1);
}

std::string text(const uint8_t* p, size_t max)
{
    return std::string(reinterpret_cast<const char*>(p), strnlen(reinterpret_cast<const char*>(p), max));
}

std::string securityVersionText(const uint8_t* b)
{
    char out[24];
    std::snprintf(out, sizeof out, "%02d.%02d.%02d.%02d", b[3], b[2], b[1], b[0]);
    return out;
}

}  // namespace fwrecords
