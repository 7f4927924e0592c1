// Snapdump, energy pack, PHY and lane, platform security and drive
// performance monitoring records of the firmware management commands.
//
// All integers are little-endian; structures are packed and their offsets
// are pinned below.
#pragma once

#include <cstddef>
#include <cstdint>

#include "storagelib/abi/Kv8Opcodes.h"

// ---------------------------------------------------------------------------
// Snapdumps, energy pack, PHYs and lanes, platform security, drive
// performance monitoring: the records the firmware fills for them.
// ---------------------------------------------------------------------------
#pragma pack(push, 1)

// Snapdump properties (current values, populated and modifiable masks).
struct KV8_SNAPDUMP_PROPERTIES {
    VT8_API_HEADER_SINGLE header;
    uint8_t reserved[5];
    uint8_t saveCountAcrossPowerCycle;
    uint8_t capabilities;            // KV8_SNAPDUMP_CAP_* (current record only)
    uint8_t reserved2;
};
constexpr uint8_t KV8_SNAPDUMP_CAP_FW_TRIGGERED = 0x01;
constexpr uint8_t KV8_SNAPDUMP_CAP_ONDEMAND = 0x02;
constexpr uint8_t KV8_SNAPDUMP_CAP_CLEAR_ALL = 0x04;
constexpr uint8_t KV8_SNAPDUMP_CAP_ENHANCED_DEBUG = 0x08;
constexpr uint8_t KV8_SNAPDUMP_CAP_FUNC_SPECIFIC = 0x10;
constexpr uint8_t KV8_SNAPDUMP_CAP_EXT_TTY = 0x20;

// One stored snapdump: an element of the list and the on-demand reply.
struct KV8_SNAPDUMP_INFO {
    VT8_API_HEADER_SINGLE header;
    uint64_t timeStampMs;            // since 1970, or since boot when small
    uint32_t sizeInBytes;
    uint8_t snapdumpId;
    uint8_t triggerType;             // 0 unknown, 1 firmware, 2 on demand, 3 host diagnostics
    uint8_t reserved[2];
};

// Energy pack status (no mask).
struct KV8_EPACK_STATUS {
    VT8_API_HEADER_SINGLE header;
    uint8_t packType;                // 1 supercap, 2 battery
    uint8_t packSubType;
    uint8_t reserved[2];
    uint8_t learnCapabilities;       // bit 0 manual, bit 1 scheduled
    uint8_t reserved2[3];
    uint16_t voltage;                // mV; 255 not available
    uint16_t temperature;            // signed degrees C; 255 not available
    uint32_t statusConditions;       // bit n: condition text 0x1030 + n
    uint32_t errorMask;
    uint32_t warningMask;
};
constexpr uint32_t KV8_EPACK_LEARN_CYCLE_ACTIVE = 1u << 7;

// Energy pack detailed status (values and populated mask).
struct KV8_EPACK_DETAILED_STATUS {
    VT8_API_HEADER_SINGLE header;
    uint8_t packType;
    uint8_t packSubType;
    uint8_t reserved[2];
    uint16_t chargerStatus;          // low byte: 0 off, 1 complete, 2 charging
    uint8_t chargePercent;
    uint8_t reserved2;
    uint16_t remainingCapacity;      // mAh
    uint16_t fullCapacity;           // mAh
    uint8_t reserved3[4];
    uint16_t timeToFullMinutes;
    uint16_t chargeCycleCount;
    uint16_t marginOfErrorPercent;
    uint16_t remainingCapacityAlarm; // mAh
    uint16_t remainingTimeAlarm;     // minutes
    int16_t currentMa;
    uint8_t reserved4[4];
};

// Energy pack learn-cycle properties (current, populated, modifiable).
struct KV8_EPACK_PROPERTIES {
    VT8_API_HEADER_SINGLE header;
    uint8_t reserved[2];
    uint8_t bbuMode;
    uint8_t autoLearnMode;           // 0 auto, 1 disabled, 2 warning
    uint8_t learnDelayHours;
    uint8_t reserved2[9];
    uint16_t executionFrequency;     // seconds
    uint64_t nextLearnTimeMs;
    uint64_t lastLearnTimeMs;
};

// Energy pack vital product data: one layout per pack type.
struct KV8_EPACK_VPD_SUPERCAP {
    VT8_API_HEADER_SINGLE header;
    uint8_t reserved[2];
    char pcbVersion[2];
    char packVersion[2];
    uint8_t serialNumberBE[2];       // big-endian
    uint16_t manufactureDate;        // day bits 0-4, month 5-8, year code 9-15
    uint16_t designCapacity;         // mF
    char manufacturer[11];
    uint8_t reserved2;
    char capAssembler[2];
    char chemistry[5];
    char pcbAssembly[11];
    char packAssembly[11];
    uint8_t reserved3;
    int16_t criticalTemperature;
    int16_t maxTemperature;
    uint16_t designVoltage;          // mV
    char deviceName[8];
    char moduleVersion[8];
    uint8_t reserved4[4];
};
struct KV8_EPACK_VPD_BATTERY {
    VT8_API_HEADER_SINGLE header;
    uint8_t reserved[2];
    uint16_t manufactureDate;
    uint16_t designCapacity;         // mAh (the screen's label says mF, as a supercap's)
    uint16_t designVoltage;          // mV
    uint16_t specInfo;
    uint16_t serialNumber;
    uint16_t packStatConfiguration;
    char manufacturer[10];
    char deviceName[8];
    char chemistry[5];
    uint8_t manufacturingDataLength;
    uint8_t manufacturingData[7];
    uint8_t transparentLearns;
    char moduleVersion[8];
    uint8_t appData;
    uint8_t reserved2[25];
};
union KV8_EPACK_VPD {
    KV8_EPACK_VPD_SUPERCAP supercap;
    KV8_EPACK_VPD_BATTERY battery;
};

// Element of the SAS PHY connection list.
struct KV8_SAS_PHY_CONNECTION {
    uint8_t phy;
    uint8_t negotiatedLinkSpeed;     // codes: 1 6G, 2 12G, 4 22.5G
    uint8_t minLinkSpeed;
    uint8_t maxLinkSpeed;
    uint8_t receptacleIndex;
    uint8_t reserved;
    uint8_t flags;                   // bit 0 disabled, bit 1 port number valid
    uint8_t reserved2;
    uint64_t attachedSasAddress;
    uint8_t attachedDeviceInfo;      // bits 0-3 type; 4 SATA; 5 SMP, 6 STP, 7 SSP initiator
    uint8_t attachedTargets;         // bit 0 SMP, 1 STP, 2 SSP target
    uint8_t reserved3[6];
    uint16_t supportedLinkSpeeds;    // one bit per speed code
    uint8_t portNumber;
    uint8_t reserved4[5];
};
constexpr uint8_t KV8_PHY_FLAG_DISABLED = 0x01;
constexpr uint8_t KV8_PHY_FLAG_PORT_VALID = 0x02;

// Element of the PCIe lane connection list.
struct KV8_PCIE_LANE_CONNECTION {
    uint8_t phy;
    uint8_t negotiatedLaneSpeed;     // codes: 1 2.5GT, 2 5GT, 4 8GT, 8 16GT, 16 32GT
    uint8_t reserved;
    uint8_t maxLaneSpeed;
    uint8_t receptacleIndex;
    uint8_t reserved2;
    uint8_t flags;                   // bit 0 disabled, bits 1-3 clock mode
    uint8_t reserved3;
    uint64_t attachedWwid;
    uint8_t attachedDeviceType;      // bits 0-3
    uint8_t reserved4[7];
    uint16_t supportedLaneSpeeds;
    uint8_t linkNumber;
    uint8_t reserved5[5];
};

// Element of a SAS PHY or PCIe link speed request.
struct KV8_LINK_SPEED_CONTROL {
    uint8_t number;                  // SAS: PHY; PCIe: link
    uint8_t speed[2];                // SAS: minimum, maximum; PCIe: [0] the lane speed
    uint8_t reserved[5];
};

// Platform security summary.
struct KV8_PSEC_SUMMARY {
    VT8_API_HEADER_SINGLE header;
    uint8_t reserved[4];
    uint8_t operations;              // KV8_PSEC_OP_*: slot operations the firmware offers
    uint8_t reserved1;
    uint8_t slotGroupCount;
    uint8_t slotCount;
    uint32_t maxDataSize;            // largest chain or CSR in bytes
    uint8_t protocol;                // 1 Cerberus, 2 SPDM
    uint8_t authSessionsRequired;
    uint8_t provisioningMode;        // bits 0-1
    uint8_t reserved2;
};
constexpr uint8_t KV8_PSEC_OP_EXPORT = 0x01;      // certificate signing request export
constexpr uint8_t KV8_PSEC_OP_IMPORT = 0x02;      // certificate chain import
constexpr uint8_t KV8_PSEC_OP_READ = 0x04;        // certificate chain read
constexpr uint8_t KV8_PSEC_OP_INVALIDATE = 0x08;  // slot invalidation
// Elements of the four platform security lists.
struct KV8_PSEC_SLOT_STATUS {
    uint8_t flags;                   // bit 0 in use, bit 1 write once
    uint8_t reserved[3];
    uint8_t slotGroup;
    uint8_t slot;
    uint8_t reserved2[2];
};
struct KV8_PSEC_VERSION {
    uint8_t digits[2];               // [0] low nibble 1st, high nibble 2nd; [1] low nibble 3rd
    uint8_t reserved[6];
};
struct KV8_PSEC_CERT_ALGO {
    uint8_t slotGroup;
    uint8_t reserved[3];
    uint32_t baseAsymAlgo;
    uint32_t baseHashAlgo;
    uint8_t reserved2[4];
};
struct KV8_PSEC_MEAS_ALGO {
    uint8_t measurementSpec;         // 1 DMTF
    uint8_t reserved[3];
    uint32_t measurementHashAlgo;
};
constexpr uint8_t KV8_PSEC_SLOT_IN_USE = 0x01;
constexpr uint8_t KV8_PSEC_SLOT_WRITE_ONCE = 0x02;

// Drive performance monitoring records.
struct KV8_DPM_STATUS {
    VT8_API_HEADER_SINGLE header;
    uint8_t state;                   // 0 ready, 1 active, 2 stopped
    uint8_t reserved[7];
};
struct KV8_DPM_HISTOGRAM_BIN {
    uint8_t reserved[8];
    uint8_t unit;                    // 1 ns, 2 us, 3 ms, 4 s
    uint8_t reserved2[3];
    uint32_t value;
};
struct KV8_DPM_DATA {
    uint8_t reserved[16];
    uint64_t startTimeMs;
    uint64_t tStart;
    uint64_t tEnd;
};
struct KV8_GENERIC_DATA {
    uint8_t reserved[8];
    uint8_t data[16];                // CDB or ATA task file
};
struct KV8_DPM_RUNNING_AVERAGE {
    VT8_API_HEADER_SINGLE header;
    uint32_t iops;
    uint32_t xferRateKBs;
    uint32_t totalResponseUs;
    uint32_t queueDepth;
    uint8_t reserved[16];
    uint32_t readResponseUs;
    uint32_t writeResponseUs;
};
struct KV8_DPM_TOTAL {
    VT8_API_HEADER_SINGLE header;
    uint64_t sectorsRead;
    uint64_t sectorsWritten;
    uint64_t sectorsWrittenFua;
    uint64_t readCommands;
    uint64_t writeCommands;
    uint64_t writeCommandsFua;
    uint64_t flushCommands;
};

#pragma pack(pop)

static_assert(sizeof(KV8_SNAPDUMP_PROPERTIES) == KV8_SNAPDUMP_PROP_SIZE, "snapdump properties");
static_assert(offsetof(KV8_SNAPDUMP_PROPERTIES, saveCountAcrossPowerCycle) == 13, "snapdump properties");
static_assert(offsetof(KV8_SNAPDUMP_PROPERTIES, capabilities) == 14, "snapdump properties");
static_assert(sizeof(KV8_SNAPDUMP_INFO) == KV8_SNAPDUMP_ONDEMAND_REPLY_SIZE, "snapdump info");
static_assert(offsetof(KV8_SNAPDUMP_INFO, sizeInBytes) == 16, "snapdump info");
static_assert(offsetof(KV8_SNAPDUMP_INFO, triggerType) == 21, "snapdump info");
static_assert(sizeof(KV8_EPACK_STATUS) == KV8_EPACK_STATUS_SIZE, "epack status");
static_assert(offsetof(KV8_EPACK_STATUS, learnCapabilities) == 12, "epack status");
static_assert(offsetof(KV8_EPACK_STATUS, voltage) == 16, "epack status");
static_assert(offsetof(KV8_EPACK_STATUS, warningMask) == 28, "epack status");
static_assert(sizeof(KV8_EPACK_DETAILED_STATUS) == KV8_EPACK_DETAILED_STATUS_SIZE, "epack detailed");
static_assert(offsetof(KV8_EPACK_DETAILED_STATUS, chargerStatus) == 12, "epack detailed");
static_assert(offsetof(KV8_EPACK_DETAILED_STATUS, remainingCapacity) == 16, "epack detailed");
static_assert(offsetof(KV8_EPACK_DETAILED_STATUS, timeToFullMinutes) == 24, "epack detailed");
static_assert(offsetof(KV8_EPACK_DETAILED_STATUS, currentMa) == 34, "epack detailed");
static_assert(sizeof(KV8_EPACK_PROPERTIES) == KV8_EPACK_PROPERTIES_SIZE, "epack properties");
static_assert(offsetof(KV8_EPACK_PROPERTIES, bbuMode) == 10, "epack properties");
static_assert(offsetof(KV8_EPACK_PROPERTIES, executionFrequency) == 22, "epack properties");
static_assert(offsetof(KV8_EPACK_PROPERTIES, lastLearnTimeMs) == 32, "epack properties");
static_assert(sizeof(KV8_EPACK_VPD_SUPERCAP) == KV8_EPACK_VPD_SIZE, "supercap vpd");
static_assert(offsetof(KV8_EPACK_VPD_SUPERCAP, serialNumberBE) == 14, "supercap vpd");
static_assert(offsetof(KV8_EPACK_VPD_SUPERCAP, manufacturer) == 20, "supercap vpd");
static_assert(offsetof(KV8_EPACK_VPD_SUPERCAP, capAssembler) == 32, "supercap vpd");
static_assert(offsetof(KV8_EPACK_VPD_SUPERCAP, packAssembly) == 50, "supercap vpd");
static_assert(offsetof(KV8_EPACK_VPD_SUPERCAP, criticalTemperature) == 62, "supercap vpd");
static_assert(offsetof(KV8_EPACK_VPD_SUPERCAP, moduleVersion) == 76, "supercap vpd");
static_assert(sizeof(KV8_EPACK_VPD_BATTERY) == KV8_EPACK_VPD_SIZE, "battery vpd");
static_assert(offsetof(KV8_EPACK_VPD_BATTERY, manufacturer) == 22, "battery vpd");
static_assert(offsetof(KV8_EPACK_VPD_BATTERY, manufacturingDataLength) == 45, "battery vpd");
static_assert(offsetof(KV8_EPACK_VPD_BATTERY, transparentLearns) == 53, "battery vpd");
static_assert(offsetof(KV8_EPACK_VPD_BATTERY, appData) == 62, "battery vpd");
static_assert(sizeof(KV8_EPACK_VPD) == KV8_EPACK_VPD_SIZE, "epack vpd");
static_assert(sizeof(KV8_SAS_PHY_CONNECTION) == 32, "sas phy");
static_assert(offsetof(KV8_SAS_PHY_CONNECTION, flags) == 6, "sas phy");
static_assert(offsetof(KV8_SAS_PHY_CONNECTION, attachedSasAddress) == 8, "sas phy");
static_assert(offsetof(KV8_SAS_PHY_CONNECTION, attachedDeviceInfo) == 16, "sas phy");
static_assert(offsetof(KV8_SAS_PHY_CONNECTION, supportedLinkSpeeds) == 24, "sas phy");
static_assert(offsetof(KV8_SAS_PHY_CONNECTION, portNumber) == 26, "sas phy");
static_assert(sizeof(KV8_PCIE_LANE_CONNECTION) == 32, "pcie lane");
static_assert(offsetof(KV8_PCIE_LANE_CONNECTION, maxLaneSpeed) == 3, "pcie lane");
static_assert(offsetof(KV8_PCIE_LANE_CONNECTION, attachedDeviceType) == 16, "pcie lane");
static_assert(offsetof(KV8_PCIE_LANE_CONNECTION, linkNumber) == 26, "pcie lane");
static_assert(sizeof(KV8_LINK_SPEED_CONTROL) == KV8_SPEED_CONTROL_ELEMENT_SIZE, "speed control");
static_assert(sizeof(KV8_PSEC_SUMMARY) == KV8_PSEC_SUMMARY_SIZE, "psec summary");
static_assert(offsetof(KV8_PSEC_SUMMARY, operations) == 12, "psec summary");
static_assert(offsetof(KV8_PSEC_SUMMARY, slotGroupCount) == 14, "psec summary");
static_assert(offsetof(KV8_PSEC_SUMMARY, maxDataSize) == 16, "psec summary");
static_assert(offsetof(KV8_PSEC_SUMMARY, provisioningMode) == 22, "psec summary");
static_assert(sizeof(KV8_PSEC_SLOT_STATUS) == 8, "psec slot");
static_assert(offsetof(KV8_PSEC_SLOT_STATUS, slot) == 5, "psec slot");
static_assert(sizeof(KV8_PSEC_VERSION) == 8, "psec version");
static_assert(sizeof(KV8_PSEC_CERT_ALGO) == 16, "psec cert algo");
static_assert(offsetof(KV8_PSEC_CERT_ALGO, baseHashAlgo) == 8, "psec cert algo");
static_assert(sizeof(KV8_PSEC_MEAS_ALGO) == 8, "psec meas algo");
static_assert(sizeof(KV8_DPM_STATUS) == KV8_DPM_STATUS_SIZE, "dpm status");
static_assert(sizeof(KV8_DPM_HISTOGRAM_BIN) == 16, "dpm bin");
static_assert(offsetof(KV8_DPM_HISTOGRAM_BIN, value) == 12, "dpm bin");
static_assert(sizeof(KV8_DPM_DATA) == 40, "dpm data");
static_assert(offsetof(KV8_DPM_DATA, tEnd) == 32, "dpm data");
static_assert(sizeof(KV8_GENERIC_DATA) == 24, "generic data");
static_assert(sizeof(KV8_DPM_RUNNING_AVERAGE) == KV8_DPM_RUNNING_AVERAGE_SIZE, "dpm average");
static_assert(offsetof(KV8_DPM_RUNNING_AVERAGE, queueDepth) == 20, "dpm average");
static_assert(offsetof(KV8_DPM_RUNNING_AVERAGE, readResponseUs) == 40, "dpm average");
static_assert(sizeof(KV8_DPM_TOTAL) == KV8_DPM_TOTAL_SIZE, "dpm total");
static_assert(offsetof(KV8_DPM_TOTAL, flushCommands) == 56, "dpm total");
