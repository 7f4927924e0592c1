/*
 * Builds the binary static info, dynamic info and property records of a controller from its JSON
 * state, and takes an incoming property record back into that state. One table, kFields, ties each
 * name to its record, offset, width and bits; parsing, the populated masks and storeProperties all
 * work from it. The info records are built in layers, with later ones winning: defaults drawn from
 * other sections, then named fields, then raw bytes, then the header. Wrong input ends in fatal,
 * and the code relies on that call not returning.
 */
#include "emulator/EmuRecords.h"

#include "emulator/EmuFaults.h"
#include "emulator/EmuPel.h"
#include "storagelib/abi/Kv8CtrlRecords.h"
#include "storagelib/abi/Vt8LibTypes.h"

#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <unordered_map>
#include <vector>

namespace vt8emu {

namespace {

// The values index the array of maps in findField, so they have to run from 0 without gaps, and a
// further record kind needs a larger array there.
enum class Rec { Static, Dynamic, Properties };

// One named field of a record, named as the firmware names it: its place
// comes from the shared record layout. Texts have no descriptor there and
// are given by offset and length (bits 0, width above 8).
// The name is held in the field rather than pointed to, so that the table
// holds no address for the loader to fix up at every start of the program.
struct Field {
    // "functionDeviceAssignmentUnsupported" has 35 characters and fills the room exactly with its
    // NUL. A longer name needs a larger value here, which makes each entry of the table larger
    // too.
    static constexpr size_t kNameRoom = 36;   // the longest name and its NUL

    Rec rec;
    char name[kNameRoom] = {};
    uint16_t offset;
    // Bytes the field occupies in the record. For a bit field this is the word around it, which is
    // read and written back as a whole; for a text it is the full length of the text area.
    uint16_t width;
    // Lowest bit of the field, counted within the word of width bytes and not within a single
    // byte.
    uint8_t bit;
    // 0 means the field takes whole bytes, as a number or a text; otherwise the number of bits it
    // has in the word.
    uint8_t bits;
    constexpr Field(Rec r, const char* n, Kv8Field f)
        : rec(r), offset(f.offset), width(f.width), bit(f.shift), bits(f.bits)
    {
        setName(n);
    }
    constexpr Field(Rec r, const char* n, uint16_t textOffset, uint16_t textLength)
        : rec(r), offset(textOffset), width(textLength), bit(0), bits(0)
    {
        setName(n);
    }
    // A longer name fails the table's constant evaluation.
    constexpr void setName(const char* n)
    {
        size_t i = 0;
        for (; n[i] != '\0'; ++i) name[i] = n[i];
        name[i] = '\0';
    }
};

// An entry here makes a name known to the whole file: applyNamed accepts it and marks it as
// populated even when the state gives no value for it, and storeProperties writes it out if it is
// a property. Names must be unique within one record; the group prefix keeps
// "adapterOperations.supportLdbbm" and "ldOperations.supportLdbbm" apart.
constexpr Field kFields[] = {
    {Rec::Static, "ctrlRef", kv8si::ctrlRef},
    {Rec::Static, "pciVendorId", kv8si::pciVendorId},
    {Rec::Static, "pciDeviceId", kv8si::pciDeviceId},
    {Rec::Static, "pciSubVendorId", kv8si::pciSubVendorId},
    {Rec::Static, "pciSubDeviceId", kv8si::pciSubDeviceId},
    {Rec::Static, "pcieInfoValid", kv8si::hostInterface::pcieInfoValid},
    {Rec::Static, "maxPcieLinkRate", kv8si::hostInterface::maxPcieLinkRate},
    {Rec::Static, "maxPciePortWidth", kv8si::hostInterface::maxPciePortWidth},
    {Rec::Static, "pcieSpeeds", kv8si::deviceInterface::pcieSpeeds},
    {Rec::Static, "sasSpeeds", kv8si::deviceInterface::sasSpeeds},
    {Rec::Static, "sasAddress", kv8si::sasAddress},
    {Rec::Static, "maxPersistentId", kv8si::maxPersistentId},
    {Rec::Static, "maxKeyIdLength", kv8si::maxKeyIdLength},
    {Rec::Static, "maxLockKeyLength", kv8si::maxLockKeyLength},
    {Rec::Static, "maxSecretKeyLength", kv8si::maxSecretKeyLength},
    {Rec::Static, "maxEscrowKeys", kv8si::maxEscrowKeys},
    {Rec::Static, "supportNonPrintableKeyId", kv8si::supportNonPrintableKeyId},
    {Rec::Static, "supportNonPrintableLockKey", kv8si::supportNonPrintableLockKey},
    {Rec::Static, "supportNonPrintableSecretKey", kv8si::supportNonPrintableSecretKey},
    {Rec::Static, "energyPack", kv8si::hwPresent::energyPack},
    {Rec::Static, "nvram", kv8si::hwPresent::nvram},
    {Rec::Static, "serialDebugger", kv8si::hwPresent::serialDebugger},
    {Rec::Static, "ocmMemory", kv8si::hwPresent::ocmMemory},
    {Rec::Static, "flash", kv8si::hwPresent::flash},
    {Rec::Static, "onBoardExpander", kv8si::hwPresent::onBoardExpander},
    {Rec::Static, "tempSensorChip", kv8si::hwPresent::tempSensorChip},
    {Rec::Static, "tempSensorBoard", kv8si::hwPresent::tempSensorBoard},
    {Rec::Static, "upgradableBoardLogic", kv8si::hwPresent::upgradableBoardLogic},
    {Rec::Static, "pciSwitch", kv8si::hwPresent::pciSwitch},
    {Rec::Static, "controllerFan", kv8si::hwPresent::controllerFan},
    {Rec::Static, "maxDataTransferSize", kv8si::maxDataTransferSize},
    {Rec::Static, "maxParallelCommands", kv8si::maxParallelCommands},
    {Rec::Static, "nvramSize", kv8si::nvramSize},
    {Rec::Static, "memorySize", kv8si::memorySize},
    {Rec::Static, "memoryWidth", kv8si::memoryWidth},
    {Rec::Static, "flashSize", kv8si::flashSize},
    {Rec::Static, "backupFlashSize", kv8si::backupFlashSize},
    {Rec::Static, "ocmMemorySize", kv8si::ocmMemorySize},
    {Rec::Static, "maxLdsPerArrayInConfig", kv8si::maxLdsPerArrayInConfig},
    {Rec::Static, "raid0", kv8si::raidLevels::raid0},
    {Rec::Static, "raid1", kv8si::raidLevels::raid1},
    {Rec::Static, "raid5", kv8si::raidLevels::raid5},
    {Rec::Static, "raid1E", kv8si::raidLevels::raid1E},
    {Rec::Static, "raid6", kv8si::raidLevels::raid6},
    {Rec::Static, "raid10", kv8si::raidLevels::raid10},
    {Rec::Static, "raid50", kv8si::raidLevels::raid50},
    {Rec::Static, "raid60", kv8si::raidLevels::raid60},
    {Rec::Static, "raid00", kv8si::raidLevels::raid00},
    {Rec::Static, "r1E", kv8si::raidLevels::r1E},
    {Rec::Static, "r1E0", kv8si::raidLevels::r1E0},
    {Rec::Static, "srl03Supported", kv8si::srl03Supported},
    {Rec::Static, "fwEventTimeInGmt", kv8si::fwEventTimeInGmt},
    {Rec::Static, "sizeBaseUnits", kv8si::sizeBaseUnits},
    {Rec::Static, "supportEnclosureAffinity", kv8si::adapterOperations::supportEnclosureAffinity},
    {Rec::Static, "supportForeignCfgImport", kv8si::adapterOperations::supportForeignCfgImport},
    {Rec::Static, "supportForeignCfgClear", kv8si::adapterOperations::supportForeignCfgClear},
    {Rec::Static, "supportSelfDiagCheck", kv8si::adapterOperations::supportSelfDiagCheck},
    {Rec::Static, "supportDiagRetentionTest", kv8si::adapterOperations::supportDiagRetentionTest},
    {Rec::Static, "supportCacheOffloadInfo", kv8si::adapterOperations::supportCacheOffloadInfo},
    {Rec::Static, "supportAbortCcOnError", kv8si::adapterOperations::supportAbortCcOnError},
    {Rec::Static, "supportMultipath", kv8si::adapterOperations::supportMultipath},
    {Rec::Static, "supportSecurity", kv8si::adapterOperations::supportSecurity},
    {Rec::Static, "supportSecuritySuggest", kv8si::adapterOperations::supportSecuritySuggest},
    {Rec::Static, "supportSecurityKeyPerPd", kv8si::adapterOperations::supportSecurityKeyPerPd},
    {Rec::Static, "supportPortableSecurityKey", kv8si::adapterOperations::supportPortableSecurityKey},
    {Rec::Static, "supportPersistentIdReuse", kv8si::adapterOperations::supportPersistentIdReuse},
    {Rec::Static, "supportReprovisionWithPsid", kv8si::adapterOperations::supportReprovisionWithPsid},
    {Rec::Static, "supportLkm", kv8si::adapterOperations::supportLkm},
    {Rec::Static, "supportEkm", kv8si::adapterOperations::supportEkm},
    {Rec::Static, "supportLkmToEkm", kv8si::adapterOperations::supportLkmToEkm},
    {Rec::Static, "supportEkmToLkm", kv8si::adapterOperations::supportEkmToLkm},
    {Rec::Static, "adapterOperations.supportLdbbm", kv8si::adapterOperations::supportLdbbm},
    {Rec::Static, "supportShieldState", kv8si::adapterOperations::supportShieldState},
    {Rec::Static, "supportSsdLdDiskCacheChange", kv8si::adapterOperations::supportSsdLdDiskCacheChange},
    {Rec::Static, "supportOperationSuspendResume", kv8si::adapterOperations::supportOperationSuspendResume},
    {Rec::Static, "supportEmergencySpares", kv8si::adapterOperations::supportEmergencySpares},
    {Rec::Static, "supportDeviceMgmtPel", kv8si::adapterOperations::supportDeviceMgmtPel},
    {Rec::Static, "supportPlatformSecurity", kv8si::adapterOperations::supportPlatformSecurity},
    {Rec::Static, "supportCcSchedule", kv8si::adapterOperations::supportCcSchedule},
    {Rec::Static, "supportPatrolRead", kv8si::adapterOperations::supportPatrolRead},
    {Rec::Static, "supportSsdPatrolRead", kv8si::adapterOperations::supportSsdPatrolRead},
    {Rec::Static, "supportResizeArray", kv8si::adapterOperations::supportResizeArray},
    {Rec::Static, "supportEmulatedDrives", kv8si::adapterOperations::supportEmulatedDrives},
    {Rec::Static, "supportLimitedDedicatedHsps", kv8si::adapterOperations::supportLimitedDedicatedHsps},
    {Rec::Static, "supportFactoryDefaultsSet", kv8si::adapterOperations::supportFactoryDefaultsSet},
    {Rec::Static, "supportPersonality", kv8si::adapterOperations::supportPersonality},
    {Rec::Static, "supportNvCacheInfoGet", kv8si::adapterOperations::supportNvCacheInfoGet},
    {Rec::Static, "supportNvCacheErase", kv8si::adapterOperations::supportNvCacheErase},
    {Rec::Static, "supportCacheBypassModes", kv8si::adapterOperations::supportCacheBypassModes},
    {Rec::Static, "supportPurgeCacheOnLdDelete", kv8si::adapterOperations::supportPurgeCacheOnLdDelete},
    {Rec::Static, "supportBoardLogicUpdate", kv8si::adapterOperations::supportBoardLogicUpdate},
    {Rec::Static, "supportIbuttonless", kv8si::adapterOperations::supportIbuttonless},
    {Rec::Static, "supportR6PdSuspendResume", kv8si::adapterOperations::supportR6PdSuspendResume},
    {Rec::Static, "supportSesCtrlInMultipath", kv8si::adapterOperations::supportSesCtrlInMultipath},
    {Rec::Static, "supportDualFwUpdate", kv8si::adapterOperations::supportDualFwUpdate},
    {Rec::Static, "supportHostInfo", kv8si::adapterOperations::supportHostInfo},
    {Rec::Static, "supportBackupHealthInfo", kv8si::adapterOperations::supportBackupHealthInfo},
    {Rec::Static, "supportPcieDevices", kv8si::adapterOperations::supportPcieDevices},
    {Rec::Static, "supportExtendedMpbVpdPages", kv8si::adapterOperations::supportExtendedMpbVpdPages},
    {Rec::Static, "supportSnapdump", kv8si::adapterOperations::supportSnapdump},
    {Rec::Static, "supportEnergyPack", kv8si::adapterOperations::supportEnergyPack},
    {Rec::Static, "supportEnergyPackVpd", kv8si::adapterOperations::supportEnergyPackVpd},
    {Rec::Static, "supportSasConfig", kv8si::adapterOperations::supportSasConfig},
    {Rec::Static, "supportSasLinkSpeedLimit", kv8si::adapterOperations::supportSasLinkSpeedLimit},
    {Rec::Static, "supportPcieConfig", kv8si::adapterOperations::supportPcieConfig},
    {Rec::Static, "supportPcieLinkSpeedLimit", kv8si::adapterOperations::supportPcieLinkSpeedLimit},
    {Rec::Static, "supportPcieLaneMapping", kv8si::adapterOperations::supportPcieLaneMapping},
    {Rec::Static, "supportSasLinkSpeedPerPhy", kv8si::adapterOperations::supportSasLinkSpeedPerPhy},
    {Rec::Static, "supportPcieLinkSpeedPerLink", kv8si::adapterOperations::supportPcieLinkSpeedPerLink},
    {Rec::Static, "supportEnhancedScheduling", kv8si::adapterOperations::supportEnhancedScheduling},
    {Rec::Static, "supportImmediateAutoConfig", kv8si::adapterOperations::supportImmediateAutoConfig},
    {Rec::Static, "supportNvmeRecover", kv8si::adapterOperations::supportNvmeRecover},
    {Rec::Static, "supportPcieClockMode", kv8si::adapterOperations::supportPcieClockMode},
    {Rec::Static, "supportLdUnmap", kv8si::adapterOperations::supportLdUnmap},
    {Rec::Static, "supportLdWsUnmap", kv8si::adapterOperations::supportLdWsUnmap},
    {Rec::Static, "supportDpm", kv8si::adapterOperations::supportDpm},
    {Rec::Static, "supportCMDTimeoutInfo", kv8si::adapterOperations::supportCmdTimeoutInfo},
    {Rec::Static, "supportParallelPdFwDownload", kv8si::adapterOperations::supportParallelPdFwDownload},
    {Rec::Static, "supportReplicateIo", kv8si::adapterOperations::supportReplicateIo},
    {Rec::Static, "supportDriveMakersAuthority", kv8si::adapterOperations::supportDriveMakersAuthority},
    {Rec::Static, "supportDriveFwDownloadMgmt", kv8si::adapterOperations::supportDriveFwDownloadMgmt},
    {Rec::Static, "supportKekHmacSaltMgmt", kv8si::adapterOperations::supportKekHmacSaltMgmt},
    {Rec::Static, "supportDebugStateSettings", kv8si::adapterOperations::supportDebugStateSettings},
    {Rec::Static, "supportMultiFunction", kv8si::adapterOperations::supportMultiFunction},
    {Rec::Static, "supportEscrowClear", kv8si::adapterOperations::supportEscrowClear},
    {Rec::Static, "supportSidOwnership", kv8si::adapterOperations::supportSidOwnership},
    {Rec::Static, "cacheOffloadEncryptionValid", kv8si::cacheOffloadEncryptionValid},
    {Rec::Static, "profilesSupported", kv8si::profilesSupported},
    {Rec::Static, "supportReadPolicyChange", kv8si::ldOperations::supportReadPolicyChange},
    {Rec::Static, "supportWritePolicyChange", kv8si::ldOperations::supportWritePolicyChange},
    {Rec::Static, "supportDiskCachePolicyChange", kv8si::ldOperations::supportDiskCachePolicyChange},
    {Rec::Static, "supportOce", kv8si::ldOperations::supportOce},
    {Rec::Static, "ldOperations.supportLdbbm", kv8si::ldOperations::supportLdbbm},
    {Rec::Static, "supportUnmapSingleDriveRaid0", kv8si::ldOperations::supportUnmapSingleDriveRaid0},
    {Rec::Static, "supportUnmapRaid0", kv8si::ldOperations::supportUnmapRaid0},
    {Rec::Static, "supportUnmapRaid1", kv8si::ldOperations::supportUnmapRaid1},
    {Rec::Static, "supportUnmapRaid5", kv8si::ldOperations::supportUnmapRaid5},
    {Rec::Static, "supportWsUnmapSingleDriveRaid0", kv8si::ldOperations::supportWsUnmapSingleDriveRaid0},
    {Rec::Static, "supportWsUnmapRaid0", kv8si::ldOperations::supportWsUnmapRaid0},
    {Rec::Static, "supportWsUnmapRaid1", kv8si::ldOperations::supportWsUnmapRaid1},
    {Rec::Static, "supportWsUnmapRaid5", kv8si::ldOperations::supportWsUnmapRaid5},
    {Rec::Static, "supportT10Atomicity", kv8si::ldOperations::supportT10Atomicity},
    {Rec::Static, "ldOperations.supportSecureErase", kv8si::ldOperations::supportSecureErase},
    {Rec::Static, "supportForceOnline", kv8si::pdOperations::supportForceOnline},
    {Rec::Static, "supportMakeOffline", kv8si::pdOperations::supportMakeOffline},
    {Rec::Static, "supportMakeFailed", kv8si::pdOperations::supportMakeFailed},
    {Rec::Static, "supportSpinDownUnconfigured", kv8si::pdOperations::supportSpinDownUnconfigured},
    {Rec::Static, "supportSpinDownHotSpare", kv8si::pdOperations::supportSpinDownHotSpare},
    {Rec::Static, "supportSpinDownConfigured", kv8si::pdOperations::supportSpinDownConfigured},
    {Rec::Static, "supportT10PowerState", kv8si::pdOperations::supportT10PowerState},
    {Rec::Static, "supportTemperatureMonitoring", kv8si::pdOperations::supportTemperatureMonitoring},
    {Rec::Static, "supportWce", kv8si::pdOperations::supportWce},
    {Rec::Static, "supportDegradedMediaDetection", kv8si::pdOperations::supportDegradedMediaDetection},
    {Rec::Static, "pdOperations.supportSecureErase", kv8si::pdOperations::supportSecureErase},
    {Rec::Static, "supportMarkMissing", kv8si::pdOperations::supportMarkMissing},
    {Rec::Static, "supportReplaceMissing", kv8si::pdOperations::supportReplaceMissing},
    {Rec::Static, "supportPrepareForRemoval", kv8si::pdOperations::supportPrepareForRemoval},
    {Rec::Static, "supportSsdWearGauge", kv8si::pdOperations::supportSsdWearGauge},
    {Rec::Static, "supportPowerStateChange", kv8si::pdOperations::supportPowerStateChange},
    {Rec::Static, "supportNvmeReconfigure", kv8si::pdOperations::supportNvmeReconfigure},
    {Rec::Static, "supportPdFIPSComplianceDescriptor", kv8si::pdOperations::supportPdFIPSComplianceDescriptor},
    {Rec::Static, "ekmKeyProvider", kv8si::ekmKeyProvider},
    {Rec::Static, "bootTimeKeyProvider", kv8si::bootTimeKeyProvider},
    {Rec::Static, "sasSupported", kv8si::sasSupported},
    {Rec::Static, "sataSupported", kv8si::sataSupported},
    {Rec::Static, "nvmeSupported", kv8si::nvmeSupported},
    {Rec::Static, "ssdHddMixInLd", kv8si::ssdHddMixInLd},
    {Rec::Static, "hddSupported", kv8si::hddSupported},
    {Rec::Static, "ssdSupported", kv8si::ssdSupported},
    {Rec::Static, "maxLds", kv8si::maxLds},
    {Rec::Static, "maxPds", kv8si::maxPds},
    {Rec::Static, "maxSasSataPds", kv8si::maxSasSataPds},
    {Rec::Static, "maxNvmePds", kv8si::maxNvmePds},
    {Rec::Static, "maxArrays", kv8si::maxArrays},
    // Drive counts per RAID level: minimum in bits 0-3, maximum from bit 4
    // (RAID 00: minimum in bits 0-5, maximum from bit 6).
    {Rec::Static, "raid0DriveCounts", kv8Num(184, 2)},
    {Rec::Static, "raid1DriveCounts", kv8Num(186, 2)},
    {Rec::Static, "raid5DriveCounts", kv8Num(188, 2)},
    {Rec::Static, "raid6DriveCounts", kv8Num(192, 2)},
    {Rec::Static, "raid10DriveCounts", kv8Num(194, 2)},
    {Rec::Static, "raid50DriveCounts", kv8Num(196, 2)},
    {Rec::Static, "raid60DriveCounts", kv8Num(198, 2)},
    {Rec::Static, "r1EDriveCounts", kv8Num(200, 2)},
    {Rec::Static, "r1E0DriveCounts", kv8Num(202, 2)},
    {Rec::Static, "raid00DriveCounts", kv8Num(204, 2)},
    {Rec::Static, "maxPdsPerArray", kv8si::maxPdsPerArray},
    {Rec::Static, "maxSpansPerLd", kv8si::maxSpansPerLd},
    {Rec::Static, "maxDedicatedHsps", kv8si::maxDedicatedHsps},
    {Rec::Static, "maxGlobalHsps", kv8si::maxGlobalHsps},
    {Rec::Static, "maxLdsPerArray", kv8si::maxLdsPerArray},
    {Rec::Static, "maxPhys", kv8si::maxPhys},
    {Rec::Static, "maxArraysPerDedicatedHsp", kv8si::maxArraysPerDedicatedHsp},
    {Rec::Static, "maxHostPds", kv8si::maxHostPds},
    {Rec::Static, "maxAdvHostPds", kv8si::maxAdvHostPds},
    {Rec::Static, "maxRaidConfigurablePds", kv8si::maxRaidConfigurablePds},
    {Rec::Static, "maxComplexRaidLds", kv8si::maxComplexRaidLds},
    {Rec::Static, "maxNsLuPerHostPd", kv8si::maxNsLuPerHostPd},
    {Rec::Static, "maxNsLuPerRaidPd", kv8si::maxNsLuPerRaidPd},
    {Rec::Static, "maxSasLunsPerPd", kv8si::maxSasLunsPerPd},
    {Rec::Static, "maxNamespaces", kv8si::maxNamespaces},
    {Rec::Static, "maxParallelFwDwlndDrives", kv8si::maxParallelFwDwlndDrives},
    {Rec::Static, "maxReplicateIOPDs", kv8si::maxReplicateIOPDs},
    {Rec::Static, "maxReplicateIODataLength", kv8si::maxReplicateIODataLength},
    {Rec::Static, "oemId", kv8si::oemId},
    {Rec::Static, "subOemId", kv8si::subOemId},
    {Rec::Static, "cacheOffloadEncryptType", kv8si::cacheOffloadEncryptType},
    {Rec::Static, "nvmeReconfigureTypes", kv8si::nvmeReconfigureTypes},
    {Rec::Dynamic, "reference", kv8di::reference},
    {Rec::Dynamic, "currentFwCacheSize", kv8di::currentFwCacheSize},
    {Rec::Dynamic, "chipTemperature", kv8di::chipTemperature},
    {Rec::Dynamic, "boardTemperature", kv8di::boardTemperature},
    {Rec::Dynamic, "securityType", kv8di::securityType},
    {Rec::Dynamic, "vdCount", kv8di::vdCount},
    {Rec::Dynamic, "vdDegradedCount", kv8di::vdDegradedCount},
    {Rec::Dynamic, "vdOfflineCount", kv8di::vdOfflineCount},
    {Rec::Dynamic, "pdCount", kv8di::pdCount},
    {Rec::Dynamic, "pdDriveCount", kv8di::pdDriveCount},
    {Rec::Dynamic, "pdCriticalPredictiveFailureCount", kv8di::pdCriticalPredictiveFailureCount},
    {Rec::Dynamic, "pdFailedCount", kv8di::pdFailedCount},
    {Rec::Dynamic, "memCorrectableErrorCount", kv8di::memCorrectableErrorCount},
    {Rec::Dynamic, "memUnCorrectableErrorCount", kv8di::memUnCorrectableErrorCount},
    {Rec::Dynamic, "eccBucketCount", kv8di::eccBucketCount},
    {Rec::Dynamic, "securityKeyAssigned", kv8di::securityKeyAssigned},
    {Rec::Dynamic, "securityKeyFailedOnBoot", kv8di::securityKeyFailedOnBoot},
    {Rec::Dynamic, "biosNotDetected", kv8di::biosNotDetected},
    {Rec::Dynamic, "preservedCachePresent", kv8di::preservedCachePresent},
    {Rec::Dynamic, "securityOpRebootRequired", kv8di::securityOpRebootRequired},
    {Rec::Dynamic, "safeModeBoot", kv8di::safeModeBoot},
    {Rec::Dynamic, "systemRebootRequired", kv8di::systemRebootRequired},
    {Rec::Dynamic, "systemShutdownRequired", kv8di::systemShutdownRequired},
    {Rec::Dynamic, "personalityChangePending", kv8di::personalityChangePending},
    {Rec::Dynamic, "lockKeyRekeyPending", kv8di::lockKeyRekeyPending},
    {Rec::Dynamic, "ctrlResetRequired", kv8di::ctrlResetRequired},
    {Rec::Dynamic, "profileChangePending", kv8di::profileChangePending},
    {Rec::Dynamic, "currentPciLinkSpeed", kv8di::hostInterface::currentPciLinkSpeed},
    {Rec::Dynamic, "currentPciLinkWidth", kv8di::hostInterface::currentPciLinkWidth},
    {Rec::Dynamic, "escrowKeyCount", kv8di::escrowKeyCount},
    {Rec::Dynamic, "functionDeviceAssignmentUnsupported", kv8di::functionDeviceAssignmentUnsupported},
    {Rec::Properties, "autoRebuild", kv8cp::autoRebuild},
    {Rec::Properties, "energyPackWarning", kv8cp::energyPackWarning},
    {Rec::Properties, "exposeEnclDevices", kv8cp::exposeEnclDevices},
    {Rec::Properties, "maintainPdFailHistory", kv8cp::maintainPdFailHistory},
    {Rec::Properties, "maintainJbodFailHistory", kv8cp::maintainJbodFailHistory},
    {Rec::Properties, "abortCcOnError", kv8cp::abortCcOnError},
    {Rec::Properties, "replaceDrive", kv8cp::replaceDrive},
    {Rec::Properties, "hddSmarterEnabled", kv8cp::hddSmarterEnabled},
    {Rec::Properties, "ssdSmarterEnabled", kv8cp::ssdSmarterEnabled},
    {Rec::Properties, "prCorrectUnconfiguredAreas", kv8cp::prCorrectUnconfiguredAreas},
    {Rec::Properties, "ssdPatrolRead", kv8cp::ssdPatrolRead},
    {Rec::Properties, "spinDownUnconfigured", kv8cp::spinDownUnconfigured},
    {Rec::Properties, "disableAutoOcr", kv8cp::disableAutoOcr},
    {Rec::Properties, "disableOcr", kv8cp::disableOcr},
    {Rec::Properties, "bootWithPreservedCache", kv8cp::bootWithPreservedCache},
    {Rec::Properties, "spinDownHotSpare", kv8cp::spinDownHotSpare},
    {Rec::Properties, "emergencyGhs", kv8cp::emergencyGhs},
    {Rec::Properties, "emergencyUg", kv8cp::emergencyUg},
    {Rec::Properties, "emergencySmarter", kv8cp::emergencySmarter},
    {Rec::Properties, "failOnSmarter", kv8cp::failOnSmarter},
    {Rec::Properties, "failJbodOnSmarter", kv8cp::failJbodOnSmarter},
    {Rec::Properties, "driveWceForRebuild", kv8cp::driveWceForRebuild},
    {Rec::Properties, "ledManagementJbod", kv8cp::ledManagementJbod},
    {Rec::Properties, "sesVpdAssociationLun", kv8cp::sesVpdAssociationLun},
    {Rec::Properties, "baseEnclLevelOne", kv8cp::baseEnclLevelOne},
    {Rec::Properties, "smartPollRaidPd", kv8cp::smartPollRaidPd},
    {Rec::Properties, "smartPollJbod", kv8cp::smartPollJbod},
    {Rec::Properties, "pdTempPoll", kv8cp::pdTempPoll},
    {Rec::Properties, "orvantineOnJbod", kv8cp::orvantineOnJbod},
    {Rec::Properties, "hostSecurityOnJbod", kv8cp::hostSecurityOnJbod},
    {Rec::Properties, "dataLossWarning", kv8cp::dataLossWarning},
    {Rec::Properties, "ldReportedFirst", kv8cp::ldReportedFirst},
    {Rec::Properties, "ataSecurityOnJbod", kv8cp::ataSecurityOnJbod},
    {Rec::Properties, "securityOnUnconfigured", kv8cp::securityOnUnconfigured},
    {Rec::Properties, "pdTempPollRaid", kv8cp::pdTempPollRaid},
    {Rec::Properties, "pdTempPollJbod", kv8cp::pdTempPollJbod},
    {Rec::Properties, "smartPollIntervalExternal", kv8cp::smartPollIntervalExternal},
    {Rec::Properties, "smartPollIntervalInternal", kv8cp::smartPollIntervalInternal},
    {Rec::Properties, "rebuildRate", kv8cp::rebuildRate},
    {Rec::Properties, "patrolReadRate", kv8cp::patrolReadRate},
    {Rec::Properties, "bgiRate", kv8cp::bgiRate},
    {Rec::Properties, "ccRate", kv8cp::ccRate},
    {Rec::Properties, "oceRate", kv8cp::oceRate},
    {Rec::Properties, "coercionMode", kv8cp::coercionMode},
    {Rec::Properties, "eccBucketLeakRate", kv8cp::eccBucketLeakRate},
    {Rec::Properties, "eccBucketSize", kv8cp::eccBucketSize},
    {Rec::Properties, "rebuildOperatingMode", kv8cp::rebuildOperatingMode},
    {Rec::Properties, "spinDownTime", kv8cp::spinDownTime},
    {Rec::Properties, "spinUpDriveCount", kv8cp::spinUpDriveCount},
    {Rec::Properties, "spinUpDelay", kv8cp::spinUpDelay},
    {Rec::Properties, "spinUpEnclDriveCount", kv8cp::spinUpEnclDriveCount},
    {Rec::Properties, "spinUpEnclDelay", kv8cp::spinUpEnclDelay},
    {Rec::Properties, "driveDetectionType", kv8cp::driveDetectionType},
    {Rec::Properties, "driveCorrectiveAction", kv8cp::driveCorrectiveAction},
    {Rec::Properties, "driveErrorThreshold", kv8cp::driveErrorThreshold},
    {Rec::Properties, "bootMode", kv8cp::bootMode},
    {Rec::Properties, "cacheOffloadEncryptionType", kv8cp::cacheOffloadEncryptionType},
    {Rec::Properties, "firstDevicePersistentId", kv8cp::firstDevicePersistentId},
    {Rec::Properties, "pcieRefClockOverride", kv8cp::pcieRefClockOverride},
    {Rec::Properties, "perstOverride", kv8cp::perstOverride},
    {Rec::Properties, "hddDefaultStripSize", kv8cp::ldDefaultStripSize(0)},
    {Rec::Properties, "hddDefaultDiskCache", kv8cp::ldDefaultDiskCache(0)},
    {Rec::Properties, "hddDefaultCacheFlags", kv8cp::ldDefaultCacheFlags(0)},
    {Rec::Properties, "hddDefaultCacheBypassSize", kv8cp::ldDefaultCacheBypassSize(0)},
    {Rec::Properties, "hddDefaultCacheBypassMode", kv8cp::ldDefaultCacheBypassMode(0)},
    {Rec::Properties, "ssdDefaultStripSize", kv8cp::ldDefaultStripSize(1)},
    {Rec::Properties, "ssdDefaultDiskCache", kv8cp::ldDefaultDiskCache(1)},
    {Rec::Properties, "ssdDefaultCacheFlags", kv8cp::ldDefaultCacheFlags(1)},
    {Rec::Properties, "ssdDefaultCacheBypassSize", kv8cp::ldDefaultCacheBypassSize(1)},
    {Rec::Properties, "ssdDefaultCacheBypassMode", kv8cp::ldDefaultCacheBypassMode(1)},
    {Rec::Properties, "nvmeDefaultStripSize", kv8cp::ldDefaultStripSize(2)},
    {Rec::Properties, "nvmeDefaultDiskCache", kv8cp::ldDefaultDiskCache(2)},
    {Rec::Properties, "nvmeDefaultCacheFlags", kv8cp::ldDefaultCacheFlags(2)},
    {Rec::Properties, "nvmeDefaultCacheBypassSize", kv8cp::ldDefaultCacheBypassSize(2)},
    {Rec::Properties, "nvmeDefaultCacheBypassMode", kv8cp::ldDefaultCacheBypassMode(2)},
    {Rec::Static, "pciBus", kv8Num(offsetof(KV8_CTRL_STATIC_INFO, pciBus), 1)},
    {Rec::Static, "pciDeviceFunction", kv8Num(offsetof(KV8_CTRL_STATIC_INFO, pciDeviceFunction), 1)},
    {Rec::Static, "serialNumber", kv8si::serialNumberOffset, KV8_CTRL_SERIAL_BYTES},
    {Rec::Dynamic, "packageVersion", kv8di::packageVersionOffset, KV8_CTRL_PACKAGE_VERSION_BYTES},
    {Rec::Properties, "name", kv8cp::nameOffset, KV8_CTRL_NAME_BYTES},
};

// Tells texts from numbers by width alone, so a text area of 8 bytes or less would be treated as a
// number. Callers test this first, because readField and writeField handle at most 8 bytes.
bool isText(const Field& f) { return f.bits == 0 && f.width > 8; }

// Puts the word together with the lowest address as the least significant byte, whatever the
// host's byte order: the bytes 34 12 with width 2 give 0x1234. For a bit field the result is the
// whole word, neighbours included, and the caller has to shift and mask.
uint64_t readField(const uint8_t* rec, const Field& f)
{
    uint64_t v = 0;
    for (int i = f.width - 1; i >= 0; --i) v = (v << 8) | rec[f.offset + i];
    return v;
}

// Cuts a value that is too large instead of refusing it; the range check for values from the state
// is made earlier, in fieldValue. Defaults and mask values come here without that check.
void writeField(uint8_t* rec, const Field& f, uint64_t value)
{
    if (f.bits == 0) {
        for (unsigned i = 0; i < f.width; ++i) rec[f.offset + i] = static_cast<uint8_t>(value >> (8 * i));
        return;
    }
    // Other fields can share the word, so it is read, changed in place and written back. With bit
    // 4, bits 2 and a word of 0xFF, writing 1 gives a mask of 0x30, leaves 0xCF after clearing,
    // and stores 0xDF.
    uint64_t word = readField(rec, f);
    uint64_t fieldMask = ((uint64_t(1) << f.bits) - 1) << f.bit;
    word = (word & ~fieldMask) | ((value << f.bit) & fieldMask);
    for (unsigned i = 0; i < f.width; ++i) rec[f.offset + i] = static_cast<uint8_t>(word >> (8 * i));
}

// Marks a field in a populated mask: the field's bits for flags and codes,
// the value 1 for numbers, 0x01 in every byte of a text.
void markField(uint8_t* mask, const Field& f)
{
    if (isText(f)) {
        std::memset(mask + f.offset, 1, f.width);
    } else if (f.bits == 0) {
        // This is 1 in the field's own width: a 4-byte number gets the bytes 01 00 00 00, not 01
        // in each byte as a text does.
        writeField(mask, f, 1);
    } else {
        // Three bits give the value 7. writeField touches just these bits, so the marks of fields
        // in the same word stay as they are.
        writeField(mask, f, (uint64_t(1) << f.bits) - 1);
    }
}

// The table by record and name, built on first use: every named field of a
// state is looked up here. It lives as long as the process: exit does not
// tear it down node by node.
const Field* findField(Rec rec, const std::string& name)
{
    using Index = std::unordered_map<std::string, const Field*>;
    static const Index* const byName = [] {
        // One map for each Rec value. The maps hold pointers into kFields, which has static
        // storage, so a pointer handed out stays good for the life of the process.
        auto* index = new Index[3];
        // emplace keeps the entry already there: with two equal names in one record, the later one
        // could not be reached by name, though loops over the table would still see it.
        for (const Field& f : kFields) index[static_cast<int>(f.rec)].emplace(f.name, &f);
        return index;
    }();
    const Index& names = byName[static_cast<size_t>(rec)];
    auto it = names.find(name);
    // What a miss means is left to the caller: applyNamed stops with an error, while setDefault
    // and setDefaultText skip the value.
    return it == names.end() ? nullptr : it->second;
}

// Gives the number to store for a JSON value and refuses what writeField would cut. True and false
// are taken as 1 and 0 for codes and numbers as well as for flags.
uint64_t fieldValue(const json& v, const Field& f, const std::string& where)
{
    if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
    uint64_t value = toU64(v, where);
    // A field of 3 bits takes 0 to 7; 8 equals 1 << 3 and is refused.
    if (f.bits != 0 && value >= (uint64_t(1) << f.bits))
        fatal(where + ": " + std::to_string(value) + " does not fit in " + std::to_string(f.bits) + " bit(s)");
    // A 2-byte number takes up to 65535. Eight-byte numbers skip the test: a 64-bit value always
    // fits, and shifting by 64 would be undefined.
    if (f.bits == 0 && f.width < 8 && value >= (uint64_t(1) << (8 * f.width)))
        fatal(where + ": " + std::to_string(value) + " does not fit in " + std::to_string(f.width) + " byte(s)");
    return value;
}

// Stores one value from the state in the record, replacing a default already there. Texts are
// copied as bytes; the rest goes through the range check of fieldValue.
void setNamed(uint8_t* rec, const Field& f, const json& v, const std::string& where)
{
    if (isText(f)) {
        if (!v.is_string()) fatal(where + ": expected a text, found " + std::string(v.type_name()));
        const std::string& s = v.get_ref<const std::string&>();
        // Cleared first so that nothing of an earlier, longer text remains: "AB" over "WXYZ" must
        // not leave "ABYZ". A text as long as the field or longer fills it to the end, with no NUL
        // behind it, so readers have to stop at the width.
        std::memset(rec + f.offset, 0, f.width);
        std::memcpy(rec + f.offset, s.data(), s.size() < f.width ? s.size() : f.width);
        return;
    }
    writeField(rec, f, fieldValue(v, f, where));
}

// Fills `rec` and `mask` from the named fields of `fields` (an object);
// every table field of the record is marked populated except the names in
// `unpopulated`.
void applyNamed(Rec kind, uint8_t* rec, uint8_t* mask, const json* fields, const json* unpopulated,
                const std::string& where)
{
    // Both halves are optional. Without fields the record is left alone and only the mask is
    // built; without a mask only values are written. buildProperties uses each of these forms.
    if (fields) {
        for (auto it = fields->begin(); it != fields->end(); ++it) {
            // Not a field name: applyRaw reads this member later, once the named fields are in
            // place.
            if (it.key() == "raw") continue;
            // Looked up within this record kind only, so a property name under "staticInfo" is
            // unknown. Stopping here keeps a misspelt name from being ignored.
            const Field* f = findField(kind, it.key());
            if (!f) fatal(where + ": unknown field \"" + it.key() + "\"");
            setNamed(rec, *f, it.value(), where + "." + it.key());
        }
    }
    // The marks follow the table, not the names the state gives: a field left out of the state
    // still counts as populated, with its default or zero. All marks are set first and then taken
    // away by name, so the second step must not move ahead of the first.
    if (mask) {
        for (const Field& f : kFields)
            if (f.rec == kind) markField(mask, f);
        if (unpopulated) {
            // For the static and dynamic info the path plus "Unpopulated" spells the real member,
            // such as "staticInfoUnpopulated".
            if (!unpopulated->is_array()) fatal(where + "Unpopulated must be an array of field names");
            for (const json& n : *unpopulated) {
                if (!n.is_string()) fatal(where + "Unpopulated must hold field names");
                const Field* f = findField(kind, n.get<std::string>());
                if (!f) fatal(where + "Unpopulated: unknown field \"" + n.get<std::string>() + "\"");
                // Numbers and texts own their bytes, so these are cleared whole. A bit field
                // clears its own bits only, since zeroing its bytes would also unmark the fields
                // that share the word.
                if (f->bits == 0) {
                    std::memset(mask + f->offset, 0, f->width);
                } else {
                    writeField(mask, *f, 0);
                }
            }
        }
    }
}

// Raw byte overrides ("raw": {"offset": "hex"}) go last: they are for bytes
// without a name and win over everything else.
void applyRaw(uint8_t* rec, size_t size, const json* fields, const std::string& where)
{
    if (!fields) return;
    auto raw = fields->find("raw");
    if (raw == fields->end()) return;
    if (!raw->is_object()) fatal(where + ".raw must be an object of offset: hex bytes");
    for (auto r = raw->begin(); r != raw->end(); ++r) {
        // JSON keys are texts, so the offset is wrapped in a json value for toU64 to convert. It
        // counts from the start of the record, header included.
        uint64_t off = toU64(json(r.key()), where + ".raw key");
        if (!r.value().is_string()) fatal(where + ".raw." + r.key() + " must be a hex text");
        Bytes b = fromHex(r.value().get<std::string>(), where + ".raw." + r.key());
        if (off + b.size() > size) fatal(where + ".raw." + r.key() + ": bytes run past the record");
        // Only the record changes here. The populated mask gets no mark for these bytes, so a raw
        // value in an unmarked place stays unmarked.
        std::memcpy(rec + off, b.data(), b.size());
    }
}

// A member set to null counts as absent, so a state can keep a key and still get the default. It
// also lets callers test one pointer instead of both cases.
const json* member(const json& obj, const char* key)
{
    const json* it = memberOf(obj, key);
    return it && !it->is_null() ? it : nullptr;
}

// Has to run before applyNamed, so that a value named in the state can replace it. A name the
// table does not hold is skipped silently, so a renamed table entry needs its setDefault calls
// changed as well.
void setDefault(Rec kind, uint8_t* rec, const char* name, uint64_t value)
{
    const Field* f = findField(kind, name);
    if (f) writeField(rec, *f, value);
}

// Follows the text rules of setNamed: the field is zero-filled, a long text is cut at the width,
// and a full field has no NUL. An empty text leaves the field zero.
void setDefaultText(Rec kind, uint8_t* rec, const char* name, const std::string& text)
{
    const Field* f = findField(kind, name);
    if (!f) return;
    std::memset(rec + f->offset, 0, f->width);
    std::memcpy(rec + f->offset, text.data(), text.size() < f->width ? text.size() : f->width);
}

size_t arraySize(const json& ctrl, const char* key) { return arrayMember(ctrl, key).size(); }

// Whether an entry of the array `key` is marked "requested".
bool anyRequested(const json& ctrl, const char* key)
{
    // Only a boolean true counts; a "requested" member of another type is taken as not requested
    // rather than as an error. One such entry is enough to end the search.
    for (const json& e : arrayMember(ctrl, key))
        if (const json* r = memberOf(e, "requested"))
            if (r->is_boolean() && r->get<bool>()) return true;
    return false;
}

// Members of the array `key` whose "state" is one of `states`.
size_t countInState(const json& ctrl, const char* key, std::initializer_list<const char*> states)
{
    size_t n = 0;
    for (const json& e : arrayMember(ctrl, key)) {
        const json* s = memberOf(e, "state");
        // An entry without a text state is left out of the count, not reported.
        if (!s || !s->is_string()) continue;
        const std::string& state = s->get_ref<const std::string&>();
        // States are compared as exact texts, upper and lower case included. The break leaves only
        // the loop over the states, so an entry adds one at most even if a state were given twice.
        for (const char* st : states)
            if (state == st) { ++n; break; }
    }
    return n;
}

}  // namespace

// The put functions store the low bytes of v, least significant first, at any alignment and on any
// host. Bits that do not fit are dropped: put16 of 0x12345 stores the bytes 45 23.
void put8(uint8_t* p, uint64_t v) { p[0] = static_cast<uint8_t>(v); }
void put16(uint8_t* p, uint64_t v)
{
    for (int i = 0; i < 2; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void put32(uint8_t* p, uint64_t v)
{
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void put64(uint8_t* p, uint64_t v)
{
    for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
// Reads back what put16 stored: the bytes 34 12 give 0x1234. The bytes are promoted to int, where
// a shift by 8 cannot overflow.
uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t get32(const uint8_t* p)
{
    // Each byte is widened to unsigned before its shift; as a plain int, a top byte of 0x80 or
    // more shifted by 24 would not fit.
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
// The first four bytes are the low half. The upper half is widened before the shift, since
// shifting a 32-bit value by 32 is undefined.
uint64_t get64(const uint8_t* p) { return uint64_t(get32(p)) | (uint64_t(get32(p + 4)) << 32); }

// The size is that of the whole record with its header, as the builders here pass it. The header
// bytes are cleared before they are filled, so whatever a caller put there earlier is lost.
void putSingleHeader(uint8_t* p, uint32_t size)
{
    std::memset(p, 0, sizeof(VT8_API_HEADER_SINGLE));
    auto* h = reinterpret_cast<VT8_API_HEADER_SINGLE*>(p);
    h->info = VT8_HEADER_FILLED_SINGLE;
    h->availableSizeInBytes = size;
}

// The two counts go into separate fields and may differ; keeping them consistent with the elements
// behind the header is the caller's part. Only the header bytes are cleared, so elements already
// placed stay.
void putArrayHeader(uint8_t* p, uint16_t available, uint16_t placed, uint16_t elementSize)
{
    std::memset(p, 0, sizeof(VT8_API_HEADER_ARRAY));
    auto* h = reinterpret_cast<VT8_API_HEADER_ARRAY*>(p);
    h->info = VT8_HEADER_FILLED_ARRAY;
    h->availableNumberOfElements = available;
    h->numberOfArrayElements = placed;
    h->sizeOfEachElementInBytes = elementSize;
}

// Writes two lower-case digits a byte without separators, high half first: the bytes 0A 1F give
// "0a1f". storeProperties compares its stored text with this form, so another form would make an
// unchanged record look changed.
std::string toHex(const uint8_t* p, size_t n)
{
    static const char digits[] = "0123456789abcdef";
    std::string s;
    s.reserve(2 * n);
    for (size_t i = 0; i < n; ++i) {
        s.push_back(digits[p[i] >> 4]);
        s.push_back(digits[p[i] & 15]);
    }
    return s;
}

// Collects digits in pairs, so "0A:1f" gives the bytes 0A and 1F. Separators are skipped wherever
// they stand, even between the two digits of one byte, and an empty text gives no bytes. Both
// cases of letters are accepted, unlike in the output of toHex.
Bytes fromHex(const std::string& text, const std::string& where)
{
    Bytes out;
    // The first digit of a pair while it waits for the second. -1 stands for none, because 0 is
    // itself the value of a digit.
    int half = -1;
    for (char c : text) {
        int v;
        if (c >= '0' && c <= '9') v = c - '0';
        else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
        else if (c == ' ' || c == ':' || c == '-') continue;
        else fatal(where + ": \"" + text + "\" is not hex bytes");
        if (half < 0) {
            half = v;
        } else {
            out.push_back(static_cast<uint8_t>(half * 16 + v));
            half = -1;
        }
    }
    // A first digit still waiting has no partner: "abc" gives the byte AB and leaves c over.
    if (half >= 0) fatal(where + ": odd number of hex digits");
    return out;
}

// A controller that gives no personality counts as RAID: a missing "iocFacts" section and a
// missing member both fall back to 2.
bool isRaid(const json& ctrl, const std::string& where)
{
    const json* facts = member(ctrl, "iocFacts");
    uint64_t personality = facts ? getU64(*facts, "personality", 2, where + ".iocFacts") : 2;
    return personality == 2;
}

// The order of the steps decides which value wins: defaults, then the names in "staticInfo", then
// the serial number rule, then raw bytes, then the headers. The mask has the same size and layout
// as the record, so one offset serves both.
RecordPair buildStaticInfo(const json& ctrl, const std::string& where)
{
    RecordPair out{Bytes(kStaticInfoSize, 0), Bytes(kStaticInfoSize, 0)};
    uint8_t* rec = out.record.data();
    uint8_t* mask = out.mask.data();
    const std::string w = where + ".staticInfo";

    // Values other sections of the file already say.
    static const json empty = json::object();
    // The test comes first because [] on a const object needs the key to exist, and member turns
    // away null as well. The result is a reference, so nothing is copied and the fallback object
    // has to be static.
    const json& pci = member(ctrl, "pci") ? ctrl["pci"] : empty;
    const json& id = member(ctrl, "identity") ? ctrl["identity"] : empty;
    const std::string wp = where + ".pci";
    const std::string wi = where + ".identity";
    // Without a "ctrlRef" the value is made from the bsg node, which keeps controllers with
    // different nodes apart: node 2 gives 0x00010002.
    setDefault(Rec::Static, rec, "ctrlRef", getU64(ctrl, "ctrlRef", 0x00010000 + getU64(ctrl, "bsgNode", 0, where), where));
    setDefault(Rec::Static, rec, "pciVendorId", getU64(pci, "vendorId", 0x1000, wp));
    setDefault(Rec::Static, rec, "pciDeviceId", getU64(pci, "deviceId", 0xA5, wp));
    setDefault(Rec::Static, rec, "pciSubVendorId", getU64(pci, "subVendorId", 0x1000, wp));
    setDefault(Rec::Static, rec, "pciSubDeviceId", getU64(pci, "subDeviceId", 0x4620, wp));
    setDefault(Rec::Static, rec, "pciBus", getU64(pci, "bus", 0, wp));
    // The device number takes bits 0 to 4 and the function bits 5 to 7: device 3 with function 1
    // gives 0x03 | 0x20 = 0x23. The masks keep a larger number from spilling into the other part.
    setDefault(Rec::Static, rec, "pciDeviceFunction",
               (getU64(pci, "device", 0, wp) & 0x1F) | ((getU64(pci, "function", 0, wp) & 7) << 5));
    setDefault(Rec::Static, rec, "pcieInfoValid", 1);
    // One bit stands for each generation: 4 gives 1 << 3 = 0x08 and 5 gives 0x10. The & 7 keeps
    // the shift within the low eight bits.
    setDefault(Rec::Static, rec, "maxPcieLinkRate", 1u << ((getU64(pci, "maxLinkGen", 4, wp) - 1) & 7));
    setDefault(Rec::Static, rec, "maxPciePortWidth", getU64(pci, "maxLinkWidth", 8, wp));
    setDefault(Rec::Static, rec, "sasAddress", getU64(id, "sasAddress", 0, wi));
    setDefault(Rec::Static, rec, "oemId", getU64(id, "oemId", 1, wi));
    setDefault(Rec::Static, rec, "subOemId", getU64(id, "subOemId", 0, wi));
    // The presence of the "timeouts" section decides, not its content. A value in "staticInfo"
    // still replaces this one, as with the other defaults.
    setDefault(Rec::Static, rec, "supportCMDTimeoutInfo", member(ctrl, "timeouts") ? 1 : 0);
    setDefault(Rec::Static, rec, "maxPersistentId", 1023);
    std::string serial = getString(id, "serial", "", wi);
    setDefaultText(Rec::Static, rec, "serialNumber", serial);

    const json* named = member(ctrl, "staticInfo");
    // Runs after the defaults so that the state's own names win, and before the serial number
    // rule, since it marks the whole table, serial number included.
    applyNamed(Rec::Static, rec, mask, named, member(ctrl, "staticInfoUnpopulated"), w);
    // The firmware leaves the serial number unmarked when it does not know
    // it, and the library then asks the manufacturing pages.
    if (serial.empty() || !getBool(id, "serialInControllerInfo", true, wi)) {
        std::memset(mask + kv8si::serialNumberOffset, 0, KV8_CTRL_SERIAL_BYTES);
        // A serial number that is known but withheld also loses its bytes, even if "staticInfo"
        // named it, so that the record does not show what its mask denies.
        if (!serial.empty()) std::memset(rec + kv8si::serialNumberOffset, 0, KV8_CTRL_SERIAL_BYTES);
    }
    applyRaw(rec, kStaticInfoSize, named, w);
    // The headers go on last: this clears the header area of the record, so raw bytes aimed there
    // do not survive, and gives the mask a header of its own.
    putSingleHeader(rec, kStaticInfoSize);
    putSingleHeader(mask, kStaticInfoSize);
    return out;
}

// Uses the same layers as buildStaticInfo, without a serial number rule. Counts and pending flags
// are worked out from the state on each call, so a change to a drive shows in the next record
// unless "dynamicInfo" names the field and so fixes its value.
RecordPair buildDynamicInfo(const json& ctrl, const std::string& where)
{
    RecordPair out{Bytes(kDynamicInfoSize, 0), Bytes(kDynamicInfoSize, 0)};
    uint8_t* rec = out.record.data();
    static const json empty = json::object();
    const json& pci = member(ctrl, "pci") ? ctrl["pci"] : empty;
    const json& id = member(ctrl, "identity") ? ctrl["identity"] : empty;
    setDefaultText(Rec::Dynamic, rec, "packageVersion", getString(id, "packageVersion", "", where + ".identity"));
    // The same one-bit coding as maxPcieLinkRate in buildStaticInfo, but taken from "linkGen":
    // generation 3 gives 1 << 2 = 0x04. The two members are independent, so a link can run below
    // its maximum.
    setDefault(Rec::Dynamic, rec, "currentPciLinkSpeed", 1u << ((getU64(pci, "linkGen", 4, where + ".pci") - 1) & 7));
    setDefault(Rec::Dynamic, rec, "currentPciLinkWidth", getU64(pci, "linkWidth", 8, where + ".pci"));
    setDefault(Rec::Dynamic, rec, "vdCount", arraySize(ctrl, "virtualDrives"));
    // The health counts follow the configuration (a failed member degrades
    // its virtual drive), unless the file gives them.
    setDefault(Rec::Dynamic, rec, "vdDegradedCount", countInState(ctrl, "virtualDrives", {"Dgrd", "Pdgd"}));
    setDefault(Rec::Dynamic, rec, "vdOfflineCount", countInState(ctrl, "virtualDrives", {"OfLn"}));
    setDefault(Rec::Dynamic, rec, "pdFailedCount", countInState(ctrl, "drives", {"Failed"}));
    // Enclosures count as devices here but not in pdDriveCount: 8 drives and 1 enclosure give 9
    // and 8.
    setDefault(Rec::Dynamic, rec, "pdCount", arraySize(ctrl, "drives") + arraySize(ctrl, "enclosures"));
    setDefault(Rec::Dynamic, rec, "pdDriveCount", arraySize(ctrl, "drives"));
    // The controller holds preserved cache while a virtual drive has pinned
    // data or a missing one left its cache behind.
    bool preserved = false;
    // One virtual drive with a boolean true is enough. Entries of another shape are passed over
    // without an error.
    if (const json* vds = member(ctrl, "virtualDrives"))
        if (vds->is_array())
            for (const json& v : *vds)
                if (v.is_object() && v.contains("preservedCache") && v["preservedCache"].is_boolean() &&
                    v["preservedCache"].get<bool>())
                    preserved = true;
    // Here the array only has to hold something; what its entries say is not looked at.
    if (const json* missing = member(ctrl, "missingPreservedCache"))
        if (missing->is_array() && !missing->empty()) preserved = true;
    setDefault(Rec::Dynamic, rec, "preservedCachePresent", preserved ? 1 : 0);
    // A personality or function profile asked for waits for the restart.
    setDefault(Rec::Dynamic, rec, "personalityChangePending", anyRequested(ctrl, "personalities") ? 1 : 0);
    setDefault(Rec::Dynamic, rec, "profileChangePending", anyRequested(ctrl, "functionProfiles") ? 1 : 0);
    // Fixed readings for a state that names none; "dynamicInfo" can replace them.
    setDefault(Rec::Dynamic, rec, "chipTemperature", 52);
    setDefault(Rec::Dynamic, rec, "boardTemperature", 38);
    const json* named = member(ctrl, "dynamicInfo");
    applyNamed(Rec::Dynamic, rec, out.mask.data(), named, member(ctrl, "dynamicInfoUnpopulated"),
               where + ".dynamicInfo");
    applyRaw(rec, kDynamicInfoSize, named, where + ".dynamicInfo");
    putSingleHeader(rec, kDynamicInfoSize);
    putSingleHeader(out.mask.data(), kDynamicInfoSize);
    return out;
}

// Returns the values in force, the defaults and two masks in one layout, so an offset means the
// same in all four. The values in force are layered: the bytes of "record", then the names in
// "current", then raw bytes, then the header. Because "record" comes first, bytes without a name
// in the table survive a round trip through storeProperties.
PropertyCopies buildProperties(const json& ctrl, const std::string& where)
{
    PropertyCopies out{Bytes(kPropertiesSize, 0), Bytes(kPropertiesSize, 0), Bytes(kPropertiesSize, 0),
                       Bytes(kPropertiesSize, 0)};
    static const json empty = json::object();
    const json& props = member(ctrl, "properties") ? ctrl["properties"] : empty;
    const std::string w = where + ".properties";
    if (const json* rec = member(props, "record")) {
        if (!rec->is_string()) fatal(w + ".record must be a hex text");
        Bytes b = fromHex(rec->get<std::string>(), w + ".record");
        // A shorter text leaves the rest of the record zero and a longer one is cut at the record
        // size, so the length of the text is not checked.
        std::memcpy(out.current.data(), b.data(), b.size() < kPropertiesSize ? b.size() : kPropertiesSize);
    }
    const json* current = member(props, "current");
    const json* defaults = member(props, "defaults");
    if (current && !current->is_object()) fatal(w + ".current must be an object");
    if (defaults && !defaults->is_object()) fatal(w + ".defaults must be an object");
    // No mask goes with the defaults, hence the nullptr. Without a "defaults" section the names in
    // "current" stand in, and the path in an error message follows that choice.
    applyNamed(Rec::Properties, out.defaults.data(), nullptr, defaults ? defaults : current, nullptr,
               w + (defaults ? ".defaults" : ".current"));
    applyNamed(Rec::Properties, out.current.data(), out.populated.data(), current,
               member(props, "unpopulated"), w + ".current");
    // Without fields this only builds a mask, so the record argument goes unused and the same
    // buffer can be passed twice. Each property counts as modifiable unless "readOnly" names it.
    applyNamed(Rec::Properties, out.modifiable.data(), out.modifiable.data(), nullptr,
               member(props, "readOnly"), w + ".readOnly");
    applyRaw(out.current.data(), kPropertiesSize, current, w + ".current");
    putSingleHeader(out.current.data(), kPropertiesSize);
    putSingleHeader(out.populated.data(), kPropertiesSize);
    putSingleHeader(out.modifiable.data(), kPropertiesSize);
    putSingleHeader(out.defaults.data(), kPropertiesSize);
    return out;
}

// Takes a property record into the state and tells whether the stored values changed. "record" and
// "current" have to be renewed together: buildProperties lays the names over the bytes, so a stale
// "current" would hide the new record.
bool storeProperties(json& ctrl, const uint8_t* record, size_t length)
{
    Bytes rec(kPropertiesSize, 0);
    // A shorter record is filled up with zeros, and those zeros are then stored as the values of
    // the fields they cover. Bytes past the record size are ignored.
    std::memcpy(rec.data(), record, length < kPropertiesSize ? length : kPropertiesSize);
    // Replaces the header the record came with, so that a different header alone does not count as
    // a change.
    putSingleHeader(rec.data(), kPropertiesSize);
    json& props = ctrl["properties"];
    // On a controller without properties, [] has just inserted a null member; it has to become an
    // object before keys are added to it.
    if (!props.is_object()) props = json::object();
    json current = json::object();
    // Starting from the old object keeps members the table does not know, such as "raw". The
    // table's own fields are all overwritten in the loop below.
    if (props.contains("current") && props["current"].is_object()) current = props["current"];
    // A controller whose state names no factory defaults left the factory
    // with the properties it holds before its first change: they stay its
    // defaults.
    if (!props.contains("defaults")) props["defaults"] = current;
    // Has to come after the defaults are saved, because from here on current takes the new values.
    // Each property of the table is written out, including those the state had never named.
    for (const Field& f : kFields) {
        if (f.rec != Rec::Properties) continue;
        if (isText(f)) {
            const char* p = reinterpret_cast<const char*>(rec.data() + f.offset);
            // A text that fills its field has no NUL, so the search for the end stops at the
            // width. The rest after a NUL stays out of "current" but is kept in "record".
            current[f.name] = std::string(p, strnlen(p, f.width));
        } else if (f.bits == 1) {
            // Single bits are kept as true or false; fieldValue turns them back into 1 and 0 when
            // the record is built again.
            current[f.name] = ((readField(rec.data(), f) >> f.bit) & 1) != 0;
        } else {
            uint64_t word = readField(rec.data(), f);
            // For a 2-bit code at bit 3, a word of 0x38 gives 0x38 >> 3 = 7, and the mask 3
            // removes the neighbour's bit and leaves 3. A number owns its whole word and needs
            // neither step.
            current[f.name] = f.bits ? (word >> f.bit) & ((uint64_t(1) << f.bits) - 1) : word;
        }
    }
    std::string hex = toHex(rec.data(), rec.size());
    // Must be worked out before the two assignments below replace the old values. "current" is
    // compared as well, because its names may differ from a "record" whose bytes are the same.
    bool changed = !props.contains("record") || props["record"] != hex || props["current"] != current;
    props["record"] = hex;
    props["current"] = current;
    return changed;
}

// Builds the records and drops the results: building is what checks the names, types and sizes in
// the state, so a section that could not be turned into a record ends in fatal here. isRaid is
// called for the same reason, to have the personality read once.
void checkControllerRecords(const json& ctrl, const std::string& where)
{
    buildStaticInfo(ctrl, where);
    buildDynamicInfo(ctrl, where);
    buildProperties(ctrl, where);
    isRaid(ctrl, where);
    checkFaults(ctrl, where);
    checkEventLog(ctrl, where);
}

}  // namespace vt8emu
