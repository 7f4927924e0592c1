// The controller's vital product data: manufacturing page 1 holds it in the
// PCI VPD format (an identifier string, then resources of keyword fields,
// then the end tag).
#include "datamgr/CtrlDataManager.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "output/DebugLog.h"

namespace {

constexpr uint8_t kPageTypeManufacturing = 1;
constexpr uint8_t kActionReadCurrent = 2;
constexpr size_t kVpdOffset = 16;
constexpr size_t kVpdBytes = 512;
constexpr size_t kWalkedBytes = 256;
constexpr uint8_t kTagIdentifier = 0x82;
constexpr uint8_t kTagEnd = 0x78;
const char kNotProgrammed[] = "VPD information is not programmed on this controller.";

// Text of a value up to its first zero byte.
std::string valueText(const uint8_t* data, size_t length)
{
    size_t n = 0;
    while (n < length && data[n] != 0)
        ++n;
    return std::string(reinterpret_cast<const char*>(data), n);
}

// One member per keyword field of a resource's data; a field that runs past
// the data is cut at its end.
void keywordMembers(json::Object& out, const uint8_t* data, size_t length)
{
    size_t at = 0;
    while (at + 3 <= length) {
        const std::string keyword(reinterpret_cast<const char*>(data + at), 2);
        size_t valueLength = data[at + 2];
        at += 3;
        if (valueLength > length - at)
            valueLength = length - at;
        if (keyword == "RV") {
            char text[8];
            std::snprintf(text, sizeof text, "0x%02x", valueLength > 0 ? data[at] : 0);
            out[keyword] = json::String(text);
        } else {
            out[keyword] = json::String(valueText(data + at, valueLength));
        }
        at += valueLength;
    }
}

// Parses the VPD area; programmed tells whether it starts with an
// identifier string. True when it is not programmed or malformed.
bool formatVpd(json::Object& out, const uint8_t* area, bool& programmed)
{
    programmed = area[0] == kTagIdentifier;
    if (!programmed)
        return true;
    size_t length = area[1] | (size_t(area[2]) << 8);
    if (length > kVpdBytes - 3)
        length = kVpdBytes - 3;
    out["Product Name"] = json::String(valueText(area + 3, length));
    size_t at = 3 + length;
    while (at < kWalkedBytes) {
        const uint8_t tag = area[at];
        if (tag <= 0x80)
            return tag != kTagEnd;
        if (at + 3 > kVpdBytes)
            return true;
        size_t dataLength = area[at + 1] | (size_t(area[at + 2]) << 8);
        at += 3;
        // Never past the VPD area.
        if (dataLength > kVpdBytes - at)
            dataLength = kVpdBytes - at;
        keywordMembers(out, area + at, dataLength);
        at += dataLength;
    }
    return false;
}

}  // namespace

int CtrlDataManager::getVpdInfo(json::Object& out, std::string& message)
{
    debugLog(3, "CtrlDataManager getVpdInfo Entering");
    uint8_t* page = nullptr;
    uint32_t pageBytes = 0;
    const uint32_t status = getManufacturingPage(1, kActionReadCurrent, kPageTypeManufacturing, &page, 0, &pageBytes);
    // A controller without manufacturing page 1 has no VPD: the same answer
    // as for a page whose VPD area was never programmed.
    if (status != 0 && lastPageAbsent()) {
        message = kNotProgrammed;
        return -1;
    }
    if (status != 0)
        return static_cast<int>(status);
    // The area as read; what the page does not hold counts as erased.
    uint8_t area[kVpdBytes] = {};
    if (page != nullptr && pageBytes > kVpdOffset)
        std::memcpy(area, page + kVpdOffset, std::min<size_t>(kVpdBytes, pageBytes - kVpdOffset));
    delete[] page;
    bool programmed = false;
    const bool malformed = formatVpd(out, area, programmed);
    if (!programmed) {
        message = kNotProgrammed;
        return -1;
    }
    if (malformed) {
        std::string dump;
        char pair[4];
        for (size_t i = 0; i < kVpdBytes; ++i) {
            std::snprintf(pair, sizeof pair, "%02x ", area[i]);
            dump += pair;
        }
        out["VPD Data"] = json::String(dump, 1);
    }
    return 0;
}
