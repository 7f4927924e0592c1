// The component records the storage library returns for a firmware image
// (its component list and its package details) and for the controller's
// flash: bounded readers of their entries, and the version comparison.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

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

    // Takes the array (delete[]) of bytes bytes.
    void reset(uint8_t* owned, uint32_t bytes, Kind kind);
    bool valid() const { return data_ != nullptr; }
    // The entries that lie wholly in the record, at most as many as it says.
    size_t count() const;
    Entry entry(size_t i) const;
    // Package details only.
    uint32_t packageFlag() const;
    std::string packageVersionText() const;
    const uint8_t* packageVersion() const;

private:
    size_t head() const { return kind_ == kList ? 8 : 148; }
    size_t elementSize() const;

    std::unique_ptr<uint8_t[]> data_;
    uint32_t bytes_ = 0;
    Kind kind_ = kList;
};

// Compares two versions in numbers (GenMajor, GenMinor, PhaseMajor,
// PhaseMinor, then the build number): <0, 0 or >0.
int compareVersions(const uint8_t* a, const uint8_t* b);
// A NUL-terminated text of at most max bytes.
std::string text(const uint8_t* p, size_t max);
std::string securityVersionText(const uint8_t* fourBytes);

}  // namespace fwrecords
