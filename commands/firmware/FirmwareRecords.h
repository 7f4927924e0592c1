// The component records the storage library returns for a firmware image
// (its component list and its package details) and for the controller's
// flash: bounded readers of their entries, and the version comparison.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "storagelib/abi/Answer.h"

namespace fwrecords {

// The controller's flash component record and the package details share
// their head: validity flag at 0, version text at 4, version in numbers at 132.
constexpr size_t kPackageVersionText = 4;
constexpr size_t kPackageVersion = 132;

// One component of a list.
struct Entry {
    uint32_t signature = 0;        // the component's checkword (Signature1)
    std::string name;
    std::string version;
    std::string securityVersion;   // "%02d.%02d.%02d.%02d", most significant byte first
};

class ComponentList {
public:
    enum Kind { kList, kDetails };

    // Takes the answer as it arrived.
    void reset(fw::HeldAnswer answer, Kind kind);
    // Whether the library answered (an answer left empty lists nothing).
    bool valid() const { return static_cast<bool>(held_); }
    // The entries of the list, read only within what arrived.
    size_t count() const { return list().count(); }
    Entry entry(size_t i) const;
    // Package details only.
    uint32_t packageFlag() const;
    std::string packageVersionText() const;
    const uint8_t* packageVersion() const;

private:
    size_t head() const { return kind_ == kList ? 8 : 148; }
    // Whether its head (the list's header, and for the package details the
    // fields before it) arrived.
    bool headArrived() const { return held_.arrived() >= head(); }
    fw::ReplyArrayView list() const;

    fw::HeldAnswer held_;
    Kind kind_ = kList;
};

// Compares two versions in numbers (GenMajor, GenMinor, PhaseMajor,
// PhaseMinor, then the build number): <0, 0 or >0.
int compareVersions(const uint8_t* a, const uint8_t* b);
// A NUL-terminated text of at most max bytes.
std::string text(const uint8_t* p, size_t max);
std::string securityVersionText(const uint8_t* fourBytes);

}  // namespace fwrecords
