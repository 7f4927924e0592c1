// The edition of this executable, in one place: the build-time record of the
// OEM ids it serves (each executable links exactly one record, app/), the
// edition flags derived from it, the program's name and version.
#pragma once

#include <cstdint>

struct OemListRecord {
    char head[32];          // fixed marker, never read
    std::uint8_t mode;      // 1 every id, 2 only the listed ids, 3 every id but the listed ones
    std::uint8_t ids[24];   // 0xFF ends a shorter list; blanks follow it
    char tail[32];          // same marker as head
    std::uint8_t end;       // 0
};
static_assert(sizeof(OemListRecord) == 90, "the OEM list record is 90 bytes");

enum : std::uint8_t {
    OEM_MODE_ALL = 1,
    OEM_MODE_LISTED = 2,
    OEM_MODE_ALL_BUT_LISTED = 3,
    OEM_LIST_END = 0xFF,
};

// The record of this executable. The program's edition source provides it;
// the front-end library carries a weak fallback (the OEM edition's record)
// so that test programs link without one.
extern const OemListRecord oemListRecord;

// The acceptance rule applied to a given record.
bool acceptsOemIn(const OemListRecord& record, std::uint8_t oemId);

// The acceptance rule applied to this executable's record.
bool acceptsOem(std::uint8_t oemId);

// No third-edition record exists; always false.
bool isThirdEdition();

// Set once at start-up by initEdition: 1 in the OEM edition, 1 in a third
// edition (never built).
extern unsigned char oemEditionMode;
extern unsigned char thirdEditionMode;

// Derives the edition flags from this executable's record.
void initEdition();

// The version text of this build.
extern const char* const kCliVersion;

// The program name of the running edition: mixed case for form 1
// ("MarnExa2", "TovRise2"), lower case for any other form.
const char* programName(int form);
