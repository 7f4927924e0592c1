// The host interface, device interface and version sections.
#include "datamgr/sections/CtrlSections.h"

#include <algorithm>
#include <cstring>

#include "output/DebugLog.h"

namespace ctrlsections {

namespace si = kv8si;
namespace di = kv8di;

// Each part is printed in hex with at least two digits, except the function, which has no minimum
// width. Segment 0, bus 0x3b, device 0, function 1 gives "00:3b:00:1".
std::string pciAddressText(const VT8_PCI_INFO_T& pci)
{
    return format("%02x:%02x:%02x:%0x", pci.segment, pci.bus, pci.device, pci.function);
}

// The top four bytes print as two-digit decimals, high byte first. The low 16 bits then come
// before bits 16 to 31, so the last two parts are swapped against their place in the word:
// 0x0801020300050007 gives "0801.0203.07-0005".
std::string versionValueText(uint64_t v)
{
    return format("%.2d%.2d.%.2d%.2d.%.2d-%.4d", static_cast<int>((v >> 56) & 0xFF), static_cast<int>((v >> 48) & 0xFF),
                  static_cast<int>((v >> 40) & 0xFF), static_cast<int>((v >> 32) & 0xFF),
                  static_cast<int>(v & 0xFFFF), static_cast<int>((v >> 16) & 0xFFFF));
}

// Three independent sources feed this object: the static record, the optional PCI info and the
// dynamic record. Each row is left out when its source does not have it, so a reader must not
// expect a fixed set of keys.
void renderHostInterface(const CtrlInfoRecords& info, const VT8_PCI_INFO_T* pciInfo, json::Object& host)
{
    const Kv8MaskedView st = info.st();
    const Kv8MaskedView dyn = info.dyn();
    // This flag gates the two maximum rows alone; the current speed and width further down depend
    // on their own mask fields in the dynamic record.
    const bool pcieValid = st.flag(si::hostInterface::pcieInfoValid);

    if (pcieValid && st.populated(si::hostInterface::maxPcieLinkRate)) {
        // The raw code is printed beside its text, so a code that has no good text can still be
        // told from the output.
        const unsigned code = static_cast<unsigned>(st.value(si::hostInterface::maxPcieLinkRate));
        host["Max PCIe Link Rate"] = json::String(format("0x%02x (%s)", code, linkRateText(code)));
    }
    if (pcieValid && st.populated(si::hostInterface::maxPciePortWidth))
        host["Max PCIe Port Width"] = json::Number(static_cast<long>(st.value(si::hostInterface::maxPciePortWidth)));
    // A null pointer means no PCI information was obtained, and both rows are then skipped.
    if (pciInfo) {
        host["PCI Address"] = json::String(pciAddressText(*pciInfo));
        // The width is in bits 4 to 9. For 0x1083 the shift gives 0x108 and the mask leaves 8,
        // printed as "X8 Lane(s)".
        const unsigned width = (pciInfo->pcieCap12 >> 4) & 0x3F;
        host["PCIe Link Width"] = json::String(format("X%u Lane(s)", width));
    }
    // The logged number is the mask field and not the speed itself. It is written even when the
    // row below is skipped, which shows why a row is absent.
    debugLog(3, "CtrlDataManager::readCtrlBus - m_kvPopulatedDynamicCtrlInfo_->hostInterface.currentPciLinkSpeed:%d",
             static_cast<int>(dyn.maskValue(di::hostInterface::currentPciLinkSpeed)));
    if (dyn.populated(di::hostInterface::currentPciLinkSpeed))
        host["Current Max PCI Link Speed"] =
            json::String(linkRateText(static_cast<unsigned>(dyn.value(di::hostInterface::currentPciLinkSpeed))));
    if (dyn.populated(di::hostInterface::currentPciLinkWidth))
        host["Current PCIe Port Width"] =
            json::Number(static_cast<long>(dyn.value(di::hostInterface::currentPciLinkWidth)));
}

namespace {

// Texts of the set bits among the first `count`, joined with ", ".
std::string joinBits(unsigned mask, const char* const* texts, unsigned count)
{
    std::string out;
    // Bits at or above count are dropped without a trace, and texts must hold at least count
    // entries. With three texts, mask 0x5 joins the first and third; mask 0 gives an empty string.
    for (unsigned bit = 0; bit < count; ++bit) {
        if (!(mask & (1u << bit)))
            continue;
        if (!out.empty())
            out += ", ";
        out += texts[bit];
    }
    return out;
}

}  // namespace

// Every row depends on its own populated mask. A speed field that is populated but has no known
// bit set still gives its row, with an empty text.
void renderDeviceInterface(const CtrlInfoRecords& info, json::Object& device)
{
    const Kv8MaskedView st = info.st();
    if (st.populated(si::deviceInterface::sasSpeeds)) {
        // The first text depends on this controller's SATA flag, so the array is built on each
        // call and cannot be static like the PCIe one below. Its order is the bit order of the
        // speed field.
        const char* sas[] = {st.flag(si::sataSupported) ? "SAS/SATA-6G" : "SAS-6G", "SAS-12G", "SAS-22.5G"};
        device["SAS/SATA"] = json::String(joinBits(static_cast<unsigned>(st.value(si::deviceInterface::sasSpeeds)), sas, 3));
    }
    if (st.populated(si::deviceInterface::pcieSpeeds)) {
        // The index is the bit number, so a new speed goes at the end and the count passed to
        // joinBits must grow with it. Mask 0x0F lists the first four.
        static const char* const pcie[] = {"PCIE-2.5GT", "PCIE-5GT", "PCIE-8GT", "PCIE-16GT", "PCIE-32GT"};
        device["PCIe"] = json::String(joinBits(static_cast<unsigned>(st.value(si::deviceInterface::pcieSpeeds)), pcie, 5));
    }
    if (st.populated(si::pciVendorId))
        device["PCI Vendor ID"] = json::String(format("0x%X", static_cast<unsigned>(st.value(si::pciVendorId))));
    // The device ID is padded to four digits, unlike the other three IDs: 0x97 prints as "0x0097"
    // here and would be "0x97" there.
    if (st.populated(si::pciDeviceId))
        device["PCI Device ID"] = json::String(format("0x%04X", static_cast<unsigned>(st.value(si::pciDeviceId))));
    if (st.populated(si::pciSubVendorId))
        device["PCI Subsystem Vendor ID"] = json::String(format("0x%X", static_cast<unsigned>(st.value(si::pciSubVendorId))));
    if (st.populated(si::pciSubDeviceId))
        device["PCI Subsystem ID"] = json::String(format("0x%X", static_cast<unsigned>(st.value(si::pciSubDeviceId))));
}

// Both names come from one lookup, so a component's version row and security row keep matching
// labels.
void componentRowNames(const std::string& name, std::string& versionRow, std::string& svnRow)
{
    struct Label {
        const char* prefix;
        const char* version;
        const char* svn;
    };
    // The first matching prefix wins. No prefix here begins another, so the order does not matter
    // now; a longer variant of an existing prefix would have to stand before it.
    static const Label kLabels[] = {
        {"APP", "Firmware Version", "Firmware Security Version Number"},
        {"FMC", "FMC Version", "FMC Security Version Number"},
        {"BSP", "BSP Version", "BSP Security Version Number"},
        {"BIOS", "BIOS Version", "BIOS Security Version Number"},
        {"HIIM", "HIIM Version", "HIIM Security Version Number"},
        {"HIIA", "HIIA Version", "HIIA Security Version Number"},
        {"CPLD", "CPLD Version", "CPLD Security Version Number"},
        {"SPD", "SPD Version", "SPD Security Version Number"},
        {"GAS", "GAS Gauge Version", "GAS Gauge Security Version Number"},
        {"PBLP", "PBLP Version", "PBLP Security Version Number"},
        {"OEM", "OEM Version", "OEM Security Version Number"},
    };
    for (const Label& l : kLabels) {
        // The comparison is case-sensitive and covers the start of the name, so "GAS1" takes the
        // "GAS" labels. A name shorter than the prefix simply does not match.
        if (name.compare(0, std::strlen(l.prefix), l.prefix) == 0) {
            versionRow = l.version;
            svnRow = l.svn;
            return;
        }
    }
    // An unlisted component still gets its rows, labelled with its own name: "XYZ" becomes "XYZ
    // Version".
    versionRow = name + " Version";
    svnRow = name + " Security Version Number";
}

namespace {

std::string svnText(uint32_t svn)
{
    return format("%02d.%02d.%02d.%02d", static_cast<int>((svn >> 24) & 0xFF), static_cast<int>((svn >> 16) & 0xFF),
                  static_cast<int>((svn >> 8) & 0xFF), static_cast<int>(svn & 0xFF));
}

// Reading byte by byte works at any alignment and on hosts of either byte order. The casts keep a
// top byte of 0x80 or more from being shifted into the sign bit of an int.
uint32_t le32(const uint8_t* p)
{
    return p[0] | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// Field places inside a flash component entry and the list head.
constexpr size_t kListHeaderOffset = offsetof(VT8_FLASH_COMPONENT_INFO_T, arrayHeader);
constexpr size_t kEntryName = offsetof(VT8_FLASH_COMPONENT_T, name);
constexpr size_t kEntryVersionText = offsetof(VT8_FLASH_COMPONENT_T, versionText);
constexpr size_t kEntrySvn = offsetof(VT8_FLASH_COMPONENT_T, securityVersion);
// Entries are read through raw byte offsets, so a change of the structure that moves one of these
// fields must stop the build.
static_assert(kEntryName == 8 && kEntryVersionText == 112 && kEntrySvn == 244, "flash component entry layout");

}  // namespace

// A null onlyPrefix renders every component; otherwise the others are skipped. renderVersion uses
// the unfiltered form.
void renderComponentRows(const VersionSources& src, json::Object& out, const char* onlyPrefix)
{
    // The components are a list under the header at byte 140, read only
    // within what arrived (the facade failed a list that does not fit).
    const fw::ReplyArrayView list(src.componentList.part(kListHeaderOffset), sizeof(VT8_FLASH_COMPONENT_T));
    debugLog(3, "CtrlDataManager::getVersion - FlashComponentCount:%d", static_cast<int>(list.available()));
    for (size_t i = 0; i < list.count(); ++i) {
        const uint8_t* e = list.at(i);
        const std::string name = boundedText(e + kEntryName, sizeof(VT8_FLASH_COMPONENT_T::name));
        debugLog(3, "CtrlDataManager::getVersion - FlashComponentName:%s", name.c_str());
        // The filter tests the component's own name and not the row label, so a caller passes
        // "GAS" and not "GAS Gauge".
        if (onlyPrefix && name.compare(0, std::strlen(onlyPrefix), onlyPrefix) != 0)
            continue;
        std::string versionRow, svnRow;
        componentRowNames(name, versionRow, svnRow);
        out[versionRow] = json::String(boundedText(e + kEntryVersionText, sizeof(VT8_FLASH_COMPONENT_T::versionText)));
        out[svnRow] = json::String(svnText(le32(e + kEntrySvn)));
    }
}

// The dynamic information must be loaded before this call, as the package version is read from it
// unconditionally. The other sources are optional, and a null pointer drops their rows.
void renderVersion(const CtrlInfoRecords& info, const VersionSources& src, json::Object& out)
{
    // The firmware may leave the text unterminated: never read past its field.
    out["Package Version"] =
        json::String(boundedText(info.dynamicInfo + di::packageVersionOffset, KV8_CTRL_PACKAGE_VERSION_BYTES));

    renderComponentRows(src, out);

    // The order matters: pointer and length are checked before byte 8 is read. Twenty bytes cover
    // the version bytes 16 to 19, and the rows appear only when the top bit of byte 8 is set.
    if (src.page10 && src.page10Bytes >= 20 && (src.page10[8] & 0x80)) {
        const uint8_t* p = src.page10;
        // The higher byte is the major number: 5 at byte 19 and 3 at byte 18 give "5.03".
        out["PSOC Hardware Version"] = json::String(format("%d.%02d", p[19], p[18]));
        out["PSOC Firmware Version"] = json::String(format("%d.%02d", p[17], p[16]));
        std::string part;
        // The part number may be cut short by the page's length. A 28-byte page leaves 8 of its 16
        // bytes, and a 20-byte page leaves none, which prints "Unavailable".
        if (src.page10Bytes > 20)
            part = boundedText(p + 20, std::min<size_t>(16, src.page10Bytes - 20));
        out["PSOC Part Number"] = json::String(part.empty() ? std::string("Unavailable") : part);
    }
    if (src.page0 && src.page0Bytes >= 24) {
        const uint32_t v = le32(src.page0 + 20);
        out["NVDATA Version"] = json::String(
            format("%02X.%02X.%02X.%02X", (v >> 24) & 0xFF, (v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF));
    }
    if (src.driver) {
        const std::string name = boundedText(src.driver->driverName, sizeof(src.driver->driverName));
        const std::string version = boundedText(src.driver->driverVersion, sizeof(src.driver->driverVersion));
        if (!name.empty())
            out["Driver Name"] = json::String(name);
        if (!version.empty())
            out["Driver Version"] = json::String(version);
    }
    if (src.library) {
        // The text is stored in chunks, each bounded on its own, so one that fills its field
        // without a terminator does not run into the next.
        std::string text;
        for (const auto& chunk : src.library->text)
            text += boundedText(chunk, sizeof(chunk));
        out["VT8 Library Version"] = json::String(text);
    }
}

}  // namespace ctrlsections
