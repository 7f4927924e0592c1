// Renderers of the controller summary sections: each turns cached firmware
// records (with their populated masks) into the rows of one section, added
// to the caller's object in a fixed order. They read nothing themselves and
// send no command; CtrlDataManager loads the records and calls them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "output/json/Json.h"
#include "storagelib/abi/Answer.h"
#include "storagelib/abi/Kv8CtrlRecords.h"
#include "storagelib/abi/Vt8LibTypes.h"

namespace ctrlsections {

// The controller information as cached: static and dynamic records and the
// populated mask of each (all four present).
struct CtrlInfoRecords {
    const uint8_t* staticInfo;
    const uint8_t* staticMask;
    const uint8_t* dynamicInfo;
    const uint8_t* dynamicMask;

    Kv8MaskedView st() const { return Kv8MaskedView(staticInfo, staticMask); }
    Kv8MaskedView dyn() const { return Kv8MaskedView(dynamicInfo, dynamicMask); }
};

// The property record with its populated mask.
struct CtrlPropRecords {
    const uint8_t* current;
    const uint8_t* populated;

    Kv8MaskedView view() const { return Kv8MaskedView(current, populated); }
};

// ---- shared value texts ----
const char* yesNo(bool value);
// "2.5GT/s" ... "32GT/s", else "Unrecognized Link Rate".
const char* linkRateText(unsigned code);
// A fixed-size firmware text up to its first NUL or its size.
std::string boundedText(const void* data, size_t maxBytes);
// printf into a std::string.
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// A label template with one or two catalogue terms.
std::string label(const char* fmt, const char* term);
std::string label(const char* fmt, const char* term1, const char* term2);

// Current catalogue terms.
const char* termVd();
const char* termPd();
const char* termJbod();
const char* termHotSpare();

// One row of a section's table: the field it shows and its name, a label
// template taking up to two catalogue terms when term1 is given.
struct FieldRow {
    const char* name;
    Kv8Field field;
    const char* (*term1)() = nullptr;
    const char* (*term2)() = nullptr;

    std::string text() const;
};

// ---- supported operations ----
void renderSupportedCtrlOps(const CtrlInfoRecords& info, json::Object& out);
void renderSupportedPdOps(const CtrlInfoRecords& info, json::Object& out);
void renderSupportedVdOps(const CtrlInfoRecords& info, json::Object& out);

// ---- hardware configuration and limits ----
void renderHwCfg(const CtrlInfoRecords& info, json::Object& out);
void renderMaxSupportedConfig(const CtrlInfoRecords& info, json::Object& out);

// ---- properties ----
void renderProperties(const CtrlPropRecords& prop, json::Object& out);

// ---- properties against their defaults ----
struct DefaultsRecords {
    const uint8_t* current;
    const uint8_t* populated;
    const uint8_t* defaults;
    int sizeBaseUnits;  // 1 units of 1000, 0 units of 1024
};
// Adds up to five groups of comparison rows; a group without rows adds no key.
void renderDefaultsComparison(const DefaultsRecords& records, json::Object& out);

// ---- host and device interface ----
// pciInfo is null when the PCI information could not be read (the two PCI
// rows are then left out). host and device may be the same object.
void renderHostInterface(const CtrlInfoRecords& info, const VT8_PCI_INFO_T* pciInfo, json::Object& host);
void renderDeviceInterface(const CtrlInfoRecords& info, json::Object& device);
// "%02x:%02x:%02x:%0x" of segment, bus, device, function.
std::string pciAddressText(const VT8_PCI_INFO_T& pciInfo);
// "%.2d%.2d.%.2d%.2d.%.2d-%.4d" of a 64-bit version value.
std::string versionValueText(uint64_t version);

// ---- versions ----
// Everything the version section shows besides the package version; an
// absent source leaves its rows out.
struct VersionSources {
    fw::Answer componentList;                   // VT8_FLASH_COMPONENT_INFO_T layout, as it arrived
    const uint8_t* page10 = nullptr;            // IO unit page 10
    size_t page10Bytes = 0;
    const uint8_t* page0 = nullptr;             // IO unit page 0
    size_t page0Bytes = 0;
    const VT8_DRIVER_VERSION_T* driver = nullptr;
    const VT8_LIB_VERSION_T* library = nullptr;
};
void renderVersion(const CtrlInfoRecords& info, const VersionSources& sources, json::Object& out);
// The two rows of each flash component, or only of those whose name starts
// with onlyPrefix.
void renderComponentRows(const VersionSources& sources, json::Object& out, const char* onlyPrefix = nullptr);
// Row names of a flash component ("Firmware Version", ...).
void componentRowNames(const std::string& name, std::string& versionRow, std::string& svnRow);

// ---- secure boot (IO unit page 8) ----
void renderSecureBoot(const uint8_t* page, size_t pageBytes, bool detailed, json::Object& out);
std::string secureBootStateText(uint8_t sbState);
std::string secureBootModeText(uint8_t sbMode);
std::string slotStatusText(uint8_t status);

// ---- patrol-read schedule (40-byte patrol-read property record) ----
// toLocal converts to local time (the manager's conversion); null uses
// localtime.
void renderNextSchdTask(const uint8_t* current, const uint8_t* populated, json::Object& out,
                        struct tm* (*toLocal)(const time_t*) = nullptr);

// ---- status ----
struct StatusInputs {
    bool healthValid = false;              // the health evaluation succeeded
    uint8_t healthCode = 255;              // 0 critical, 1 needs attention, 2 optimal
    bool levelKnown = true;                // no check the level depends on was missed
    bool reasonsComplete = true;           // no check that adds a sentence was missed
    std::vector<std::string> reasons;
    bool personalityValid = false;
    std::string personalityName;
};
void renderStatus(const CtrlInfoRecords& info, const StatusInputs& inputs, json::Object& out);
std::string keyProviderText(unsigned value);
std::string reconfigureTypesText(unsigned types);
const char* securityTypeText(unsigned type);

}  // namespace ctrlsections
