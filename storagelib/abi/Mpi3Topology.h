// Configuration pages of the SAS topology (SAS IO Unit Page 0, SAS Expander
// Pages 0 and 1, the PCIe IO Unit Page 0 phy entry and PCIe Switch Pages 0
// and 1) as the library and the emulated firmware both read and write them,
// and the topology record chain of library command 1/0x101.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)

// SAS IO Unit Page 0: a 16-byte head, then one 16-byte entry per phy.
struct Mpi3SasIOUnit0Phy {
    uint8_t IOUnitPort;
    uint8_t PortFlags;
    uint8_t PhyFlags;
    uint8_t NegotiatedLinkRate;
    uint16_t ControllerPhyDeviceInfo;
    uint8_t reserved6[2];
    uint16_t AttachedDevHandle;       // +8
    uint16_t ControllerDevHandle;
    uint32_t DiscoveryStatus;
};
struct Mpi3SasIOUnitPage0 {
    uint8_t header[8];
    uint8_t reserved8[4];
    uint8_t NumPhys;                  // byte 12
    uint8_t InitStatus;
    uint8_t reserved14[2];
    Mpi3SasIOUnit0Phy PhyData[1];     // byte 16
};

// The phy entry of PCIe IO Unit Page 0 (entries from byte 16, count at 12).
struct Mpi3PcieIOUnit0Phy {
    uint8_t Link;
    uint8_t LinkFlags;
    uint8_t PhyFlags;
    uint8_t NegotiatedLinkRate;
    uint16_t AttachedDevHandle;       // +4
    uint16_t ControllerDevHandle;
    uint32_t EnumerationStatus;
    uint8_t IOUnitPort;               // +12
    uint8_t reserved13[3];
};

// SAS Expander Page 0 (64 bytes).
struct Mpi3SasExpanderPage0 {
    uint8_t header[8];
    uint8_t IOUnitPort;               // byte 8
    uint8_t ReportGenLength;
    uint16_t EnclosureHandle;
    uint8_t reserved12[4];
    uint64_t SASAddress;              // byte 16
    uint32_t DiscoveryStatus;
    uint16_t DevHandle;               // byte 28
    uint16_t ParentDevHandle;
    uint16_t ExpanderChangeCount;
    uint16_t ExpanderRouteIndexes;
    uint8_t NumPhys;                  // byte 36
    uint8_t SASLevel;
    uint16_t Flags;
    uint8_t reserved40[24];
};

// SAS Expander Page 1, one per phy (48 bytes).
struct Mpi3SasExpanderPage1 {
    uint8_t header[8];
    uint8_t IOUnitPort;               // byte 8
    uint8_t reserved9[3];
    uint8_t NumPhys;                  // byte 12
    uint8_t Phy;
    uint16_t NumTableEntriesProgrammed;
    uint8_t ProgrammedLinkRate;       // byte 16
    uint8_t HwLinkRate;
    uint16_t AttachedDevHandle;       // byte 18
    uint32_t PhyInfo;
    uint16_t AttachedDeviceInfo;      // byte 24
    uint8_t reserved26[2];
    uint16_t ExpanderDevHandle;       // byte 28
    uint8_t ChangeCount;
    uint8_t NegotiatedLinkRate;       // byte 31: bits 4-7 logical rate (1 phy disabled)
    uint8_t PhyIdentifier;            // byte 32
    uint8_t AttachedPhyIdentifier;    // byte 33
    uint8_t reserved34;
    uint8_t DiscoveryInfo;
    uint32_t AttachedPhyInfo;
    uint8_t ZoneGroup;
    uint8_t SelfConfigStatus;
    uint8_t reserved42[2];
    uint16_t Slot;
    uint16_t SlotIndex;
};

// PCIe Switch Page 0 (32 bytes) and Page 1 (28 bytes).
struct Mpi3PcieSwitchPage0 {
    uint8_t header[8];
    uint8_t IOUnitPort;               // byte 8
    uint8_t SwitchStatus;
    uint8_t reserved10[2];
    uint16_t DevHandle;               // byte 12
    uint16_t ParentDevHandle;
    uint8_t NumPorts;                 // byte 16
    uint8_t PCIeLevel;
    uint8_t reserved18[2];
    uint64_t WWID;                    // byte 20
    uint8_t reserved28[4];
};
struct Mpi3PcieSwitchPage1 {
    uint8_t header[8];
    uint8_t IOUnitPort;
    uint8_t Flags;
    uint8_t reserved10[2];
    uint8_t NumPorts;                 // byte 12
    uint8_t PortNum;
    uint16_t AttachedDevHandle;       // byte 14
    uint16_t SwitchDevHandle;
    uint8_t NegotiatedPortWidth;
    uint8_t NegotiatedLinkRate;
    uint8_t reserved20[8];
};

#pragma pack(pop)

static_assert(sizeof(Mpi3SasIOUnit0Phy) == 16, "sas io unit 0 phy");
static_assert(offsetof(Mpi3SasIOUnitPage0, NumPhys) == 12, "sas io unit 0");
static_assert(offsetof(Mpi3SasIOUnitPage0, PhyData) == 16, "sas io unit 0");
static_assert(sizeof(Mpi3PcieIOUnit0Phy) == 16, "pcie io unit 0 phy");
static_assert(sizeof(Mpi3SasExpanderPage0) == 64, "expander page 0");
static_assert(offsetof(Mpi3SasExpanderPage0, NumPhys) == 36, "expander page 0");
static_assert(sizeof(Mpi3SasExpanderPage1) == 48, "expander page 1");
static_assert(offsetof(Mpi3SasExpanderPage1, AttachedPhyIdentifier) == 33, "expander page 1");
static_assert(sizeof(Mpi3PcieSwitchPage0) == 32, "switch page 0");
static_assert(sizeof(Mpi3PcieSwitchPage1) == 28, "switch page 1");

// Device Page 0, SAS/SATA form: the attached phy identifier follows PhyNum.
constexpr size_t MPI3_DEVICE0_SAS_ATTACHED_PHY = 49;
constexpr uint16_t MPI3_DEVICE0_FLAGS_VIRTUAL = 0x0004;
constexpr uint16_t MPI3_SAS_DEVICE_INFO_TYPE_MASK = 0x0007;
constexpr uint16_t MPI3_SAS_DEVICE_INFO_EXPANDER = 0x0002;
constexpr uint16_t MPI3_PCIE_DEVICE_INFO_SWITCH = 0x0002;
constexpr uint16_t MPI3_PCIE_DEVICE_INFO_VIRTUAL = 0x0003;
// SAS Expander Page 0 address by handle; Page 1 by phy and handle.
constexpr uint32_t MPI3_SAS_EXPAND_PGAD_FORM_HANDLE = 0x20000000;
constexpr uint32_t MPI3_SAS_EXPAND_PGAD_FORM_PHY = 0x10000000;

// ---------------------------------------------------------------------------
// The topology record chain (library command 1/0x101): little-endian, every
// offset a u16 from the start of the buffer.
// ---------------------------------------------------------------------------
namespace vt8topo {
constexpr size_t kHeaderBytes = 8;          // API header, u32 size at +4
constexpr size_t kControllerRecord = 8;     // controller device record
constexpr size_t kControllerPhyList = 24;
constexpr size_t kListHead = 8;             // array header of every list
constexpr size_t kEntryBytes = 8;           // list entries
constexpr size_t kDeviceRecord = 24;        // SAS/SATA, NVMe, expander, switch
constexpr size_t kVirtualRecord = 32;
constexpr size_t kControllerBytes = 16;
constexpr uint8_t kHeaderFilled = 0x39;     // type 1, status 7
constexpr uint8_t kHeaderShort = 0x09;      // type 1, status 1
constexpr uint8_t kListFilled = 0x3A;       // type 2, status 7

// Device types.
constexpr uint8_t kNoDevice = 0;
constexpr uint8_t kController = 1;
constexpr uint8_t kSasSata = 2;
constexpr uint8_t kExpander = 3;
constexpr uint8_t kNvme = 4;
constexpr uint8_t kSwitch = 5;
constexpr uint8_t kVirtual = 6;

// Record fields (offsets within the record).
constexpr size_t kRecSize = 4;              // u32
constexpr size_t kRecType = 8;
constexpr size_t kRecListOffset = 14;       // controller, expander, switch
constexpr size_t kSasPersistentId = 12;
constexpr size_t kSasProtocols = 14;
constexpr size_t kSasAddress = 16;
constexpr size_t kNvmePort = 9;
constexpr size_t kNvmePersistentId = 10;
constexpr size_t kNvmeWwid = 16;
constexpr size_t kVirtualPhy = 9;
constexpr size_t kVirtualPersistentId = 10;
constexpr size_t kVirtualWwid = 24;
constexpr size_t kSwitchWwid = 16;

// List header and entries.
constexpr size_t kListAvailable = 2;        // u16
constexpr size_t kListCount = 4;            // u16
constexpr size_t kListElementSize = 6;      // u16
constexpr size_t kPhyIoUnitPort = 0;
constexpr size_t kPhyNumber = 1;
constexpr size_t kPhyAttachedPhy = 2;
constexpr size_t kPhyFlags = 3;
constexpr size_t kPhyAttachedType = 4;
constexpr size_t kPhyAttachedOffset = 6;    // u16
constexpr size_t kPortAttachedType = 3;     // switch port entries
constexpr size_t kPortAttachedOffset = 4;   // u16
constexpr uint8_t kPhyDisabled = 0x01;
}  // namespace vt8topo
