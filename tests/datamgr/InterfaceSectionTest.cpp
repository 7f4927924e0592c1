// Host interface, device interface and version sections.
#include <gtest/gtest.h>

#include <vector>

#include "tests/datamgr/SectionFixtures.h"

using namespace dmtest;
namespace si = kv8si;

namespace {

// Builds a PCI record from the five values the tests vary.
VT8_PCI_INFO_T pciInfo(uint32_t segment, uint32_t bus, uint8_t device, uint8_t function, uint32_t linkStatus)
{
    VT8_PCI_INFO_T pci;
    // Clears the fields that are not set below, so that they do not hold stack contents.
    std::memset(&pci, 0, sizeof(pci));
    pci.segment = segment;
    pci.bus = bus;
    pci.device = device;
    pci.function = function;
    pci.pcieCap12 = linkStatus;
    return pci;
}

}  // namespace

TEST(HostInterfaceSection, RowsAndConditions)
{
    InfoFixture f;
    // This bit governs the two maximum rows; the current speed and width are shown without it.
    f.setStatic(si::hostInterface::pcieInfoValid, 1);
    // The rate is a code and not a speed: 8 is shown as 16GT/s, and 4 in the current link speed as
    // 8GT/s.
    f.setStatic(si::hostInterface::maxPcieLinkRate, 8);
    f.setStatic(si::hostInterface::maxPciePortWidth, 16);
    f.setDynamic(kv8di::hostInterface::currentPciLinkSpeed, 4);
    f.setDynamic(kv8di::hostInterface::currentPciLinkWidth, 8);
    // The address row prints segment, bus, device and function in hex, giving 00:65:00:0. The link
    // width comes from bits 4 to 9 of the status: 0x1083 shifted right by 4 is 0x108, and its low
    // six bits are 8.
    const VT8_PCI_INFO_T pci = pciInfo(0, 0x65, 0, 0, 0x1083);
    json::Object out;
    ctrlsections::renderHostInterface(f.records(), &pci, out);
    const Rows expected = {
        {"Max PCIe Link Rate", "S:0x08 (16GT/s)"},
        {"Max PCIe Port Width", "N:16"},
        {"PCI Address", "S:00:65:00:0"},
        {"PCIe Link Width", "S:X8 Lane(s)"},
        {"Current Max PCI Link Speed", "S:8GT/s"},
        {"Current PCIe Port Width", "N:8"},
    };
    EXPECT_EQ(rowsOf(out), expected);

    // Unknown code; without the valid bit neither maximum row; no PCI
    // information drops the two PCI rows only.
    f.setStatic(si::hostInterface::maxPcieLinkRate, 3);
    // A new object for each rendering, so that rows of an earlier one cannot hide a missing row.
    json::Object odd;
    ctrlsections::renderHostInterface(f.records(), nullptr, odd);
    EXPECT_EQ(valueOf(odd, "Max PCIe Link Rate"), "S:0x03 (Unrecognized Link Rate)");
    EXPECT_FALSE(hasRow(odd, "PCI Address"));
    // Six rows less the PCI address and the PCIe link width.
    EXPECT_EQ(odd.size(), 4u);

    // Both maximum values stay marked in the record, so only the cleared valid bit can remove
    // their rows.
    f.setStatic(si::hostInterface::pcieInfoValid, 0);
    json::Object invalid;
    ctrlsections::renderHostInterface(f.records(), nullptr, invalid);
    EXPECT_EQ(namesOf(invalid), (std::vector<std::string>{"Current Max PCI Link Speed", "Current PCIe Port Width"}));
}

TEST(DeviceInterfaceSection, SpeedMasksAndIds)
{
    struct Case {
        uint16_t sas;
        uint16_t pcie;
        bool sata;
        const char* sasText;
        const char* pcieText;
    };
    // Each bit adds one speed, lowest first, and unknown bits are skipped: 0x24 has bits 2 and 5,
    // and only bit 2 has a name, PCIE-8GT. With no known bit the row stays with an empty text.
    // SATA support only changes the name of the 6G entry.
    const Case cases[] = {
        {0x07, 0x24, true, "S:SAS/SATA-6G, SAS-12G, SAS-22.5G", "S:PCIE-8GT"},
        {0x01, 0x1F, false, "S:SAS-6G", "S:PCIE-2.5GT, PCIE-5GT, PCIE-8GT, PCIE-16GT, PCIE-32GT"},
        {0x08, 0xE0, true, "S:", "S:"},
        {0x106, 0x0102, false, "S:SAS-12G, SAS-22.5G", "S:PCIE-5GT"},
    };
    for (const Case& c : cases) {
        // A new fixture for each row, so that nothing marked by the row before remains.
        InfoFixture f;
        f.setStatic(si::deviceInterface::sasSpeeds, c.sas);
        f.setStatic(si::deviceInterface::pcieSpeeds, c.pcie);
        f.setStatic(si::sataSupported, c.sata);
        json::Object out;
        ctrlsections::renderDeviceInterface(f.records(), out);
        // The mask is streamed as a decimal number, so a failure in the 0x106 row reports 262.
        EXPECT_EQ(valueOf(out, "SAS/SATA"), c.sasText) << c.sas;
        EXPECT_EQ(valueOf(out, "PCIe"), c.pcieText) << c.pcie;
    }

    InfoFixture f;
    f.setStatic(si::pciVendorId, 0x1000);
    f.setStatic(si::pciDeviceId, 0xA5);
    f.setStatic(si::pciSubVendorId, 0x1D49);
    // The subsystem ID is not padded and stays 0x20C, while the device ID 0xA5 above is padded to
    // 0x00A5.
    f.setStatic(si::pciSubDeviceId, 0x20C);
    // The speeds are stored but unmarked, so the SAS/SATA row must be missing, not empty.
    f.setStatic(si::deviceInterface::sasSpeeds, 0x3, false);
    json::Object out;
    ctrlsections::renderDeviceInterface(f.records(), out);
    const Rows expected = {
        {"PCI Vendor ID", "S:0x1000"},
        {"PCI Device ID", "S:0x00A5"},
        {"PCI Subsystem Vendor ID", "S:0x1D49"},
        {"PCI Subsystem ID", "S:0x20C"},
    };
    EXPECT_EQ(rowsOf(out), expected);
}

TEST(HostInterfaceSection, OneObjectForBothGroupsKeepsTableOrder)
{
    InfoFixture f;
    f.setStatic(si::hostInterface::pcieInfoValid, 1);
    f.setStatic(si::hostInterface::maxPciePortWidth, 8);
    f.setStatic(si::pciVendorId, 0x1000);
    json::Object both;
    ctrlsections::renderHostInterface(f.records(), nullptr, both);
    // The second call adds its rows behind those already in the object and does not clear it. The
    // order of the two calls therefore decides the order of the groups.
    ctrlsections::renderDeviceInterface(f.records(), both);
    EXPECT_EQ(namesOf(both), (std::vector<std::string>{"Max PCIe Port Width", "PCI Vendor ID"}));
}

namespace {

// Builds a flash component list in a byte buffer the size of one info structure, filled with
// zeros. The count and the index given to set must stay within the component array of that
// structure.
struct ComponentList {
    std::vector<uint8_t> bytes;

    explicit ComponentList(size_t count) : bytes(sizeof(VT8_FLASH_COMPONENT_INFO_T), 0)
    {
        auto* info = reinterpret_cast<VT8_FLASH_COMPONENT_INFO_T*>(bytes.data());
        // The header has to describe the array, with its counts and element size, since the
        // renderer gets only bytes and a length.
        info->arrayHeader.info = VT8_HEADER_FILLED_ARRAY;
        info->arrayHeader.availableNumberOfElements = static_cast<uint16_t>(count);
        info->arrayHeader.numberOfArrayElements = static_cast<uint16_t>(count);
        info->arrayHeader.sizeOfEachElementInBytes = sizeof(VT8_FLASH_COMPONENT_T);
    }
    void set(size_t i, const char* name, const char* version, uint32_t svn)
    {
        auto* info = reinterpret_cast<VT8_FLASH_COMPONENT_INFO_T*>(bytes.data());
        // strncpy fills the rest of the field with zeros but adds no terminator to a name that
        // takes up the whole field.
        std::strncpy(info->component[i].name, name, sizeof(info->component[i].name));
        std::strncpy(info->component[i].versionText, version, sizeof(info->component[i].versionText));
        info->component[i].securityVersion = svn;
    }
};

}  // namespace

TEST(VersionSection, AllSourcesInOrder)
{
    InfoFixture f;
    std::memcpy(f.dyn + kv8di::packageVersionOffset, "8.12.0.0-00001", 14);
    ComponentList list(4);
    list.set(0, "APP", "8.12.0.0", 0x01020304);
    list.set(1, "OEM1", "1.0", 0);
    list.set(2, "PSW", "2.5", 0x0A000001);
    list.set(3, "OEM2", "1.1", 0x00000002);  // replaces the first OEM rows in place
    std::vector<uint8_t> page10(36, 0);
    // This bit says that a PSOC is present; the next test clears the byte and the PSOC rows
    // vanish.
    page10[8] = 0x80;
    // Versions are shown as major, a dot and a two-digit minor: 2 and 5 give 2.05, and 3 and 1
    // give 3.01.
    page10[16] = 5;   // fw minor
    page10[17] = 2;   // fw major
    page10[18] = 1;   // hw minor
    page10[19] = 3;   // hw major
    // Offset 20 plus 16 is 36, the end of the page, so a search for a terminator would run past
    // the buffer.
    std::memcpy(page10.data() + 20, "PSOC-PART-NUMBER", 16);  // exactly 16, unterminated
    std::vector<uint8_t> page0(24, 0);
    // The NVDATA version is printed in hex from the last byte to the first: 04 03 0B 0A becomes
    // 0A.0B.03.04.
    page0[20] = 0x04;
    page0[21] = 0x03;
    page0[22] = 0x0B;
    page0[23] = 0x0A;
    VT8_DRIVER_VERSION_T driver;
    std::memset(&driver, 0, sizeof(driver));
    std::strcpy(driver.driverName, "mpi3kv");
    VT8_LIB_VERSION_T lib;
    std::memset(&lib, 0, sizeof(lib));
    // Each piece brings its own dot and the pieces are simply joined. The copies leave out the
    // terminators, which the memset above provides.
    std::memcpy(lib.text[0], "08.", 3);
    std::memcpy(lib.text[1], "12.", 3);
    std::memcpy(lib.text[2], "00.", 3);
    std::memcpy(lib.text[3], "00", 2);
    std::memcpy(lib.text[4], "", 1);

    // The sources refer to the local buffers by pointer, each with its length, so those must
    // outlive the call to renderVersion.
    ctrlsections::VersionSources src;
    src.componentList = fw::Answer(list.bytes.data(), list.bytes.size());
    src.page10 = page10.data();
    src.page10Bytes = page10.size();
    src.page0 = page0.data();
    src.page0Bytes = page0.size();
    src.driver = &driver;
    src.library = &lib;
    json::Object out;
    ctrlsections::renderVersion(f.records(), src, out);
    const Rows expected = {
        {"Package Version", "S:8.12.0.0-00001"},
        {"Firmware Version", "S:8.12.0.0"},
        {"Firmware Security Version Number", "S:01.02.03.04"},
        {"OEM Version", "S:1.1"},
        {"OEM Security Version Number", "S:00.00.00.02"},
        {"PSW Version", "S:2.5"},
        {"PSW Security Version Number", "S:10.00.00.01"},
        {"PSOC Hardware Version", "S:3.01"},
        {"PSOC Firmware Version", "S:2.05"},
        {"PSOC Part Number", "S:PSOC-PART-NUMBER"},
        {"NVDATA Version", "S:0A.0B.03.04"},
        {"Driver Name", "S:mpi3kv"},
        {"VT8 Library Version", "S:08.12.00.00"},
    };
    EXPECT_EQ(rowsOf(out), expected);
}

TEST(VersionSection, MissingSourcesAndHostileLengths)
{
    InfoFixture f;
    // A package version without terminator stops at its field's end.
    std::memset(f.dyn + kv8di::packageVersionOffset, 'v', KV8_CTRL_PACKAGE_VERSION_BYTES);
    // Shows a read beyond the version field: the expected row holds only the letter v.
    f.dyn[172] = 'X';
    std::vector<uint8_t> page10(36, 0);
    page10[8] = 0x80;  // PSOC present, empty part number
    // A list that claims more entries than its buffer holds.
    ComponentList list(2);
    list.set(0, "FMC", "1", 0);
    auto* info = reinterpret_cast<VT8_FLASH_COMPONENT_INFO_T*>(list.bytes.data());
    // The claimed count is far larger than the buffer, so the walk has to be limited by the length
    // given to Answer. The one filled entry must still give its row.
    info->arrayHeader.availableNumberOfElements = 500;
    ctrlsections::VersionSources src;
    src.componentList = fw::Answer(list.bytes.data(), list.bytes.size());
    src.page10 = page10.data();
    src.page10Bytes = page10.size();
    json::Object out;
    ctrlsections::renderVersion(f.records(), src, out);
    EXPECT_EQ(valueOf(out, "Package Version"), "S:" + std::string(KV8_CTRL_PACKAGE_VERSION_BYTES, 'v'));
    EXPECT_EQ(valueOf(out, "FMC Version"), "S:1");
    // An empty part number keeps its row and reads Unavailable, whereas a clear present bit
    // removes the PSOC rows.
    EXPECT_EQ(valueOf(out, "PSOC Part Number"), "S:Unavailable");
    // Page 0, the driver and the library were not set in the sources, and each takes only its own
    // rows with it.
    EXPECT_FALSE(hasRow(out, "NVDATA Version"));
    EXPECT_FALSE(hasRow(out, "Driver Name"));
    EXPECT_FALSE(hasRow(out, "VT8 Library Version"));

    // The sources point at this vector, so the change is seen without filling them again.
    page10[8] = 0;
    json::Object noPsoc;
    ctrlsections::renderVersion(f.records(), src, noPsoc);
    EXPECT_FALSE(hasRow(noPsoc, "PSOC Hardware Version"));
}

TEST(VersionSection, VersionValueText)
{
    // The bytes are shown in decimal, so 0x08 and 0x12 give 0818. The lowest 16 bits, 0x0005, come
    // before the dash and the 0x0007 above them after it.
    EXPECT_EQ(ctrlsections::versionValueText(0x0812000000070005ull), "0818.0000.05-0007");
}
