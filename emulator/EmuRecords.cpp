#include "emulator/EmuRecords.h"

#include "emulator/EmuFaults.h"
#include "storagelib/abi/Vt8LibTypes.h"

#include <cstring>

namespace vt8emu {

namespace {

enum class Rec { Static, Dynamic, Properties };

// One named field: byte offset, width in bytes, and for flags and codes the
// first bit and the number of bits (0 bits: a whole number or a text).
struct Field {
    Rec rec;
    const char* name;
    uint16_t offset;
    uint16_t width;
    uint8_t bit;
    uint8_t bits;
};

const Field kFields[] = {
    {Rec::Static, "ctrlRef", 8, 4, 0, 0},
    {Rec::Static, "pciVendorId", 12, 2, 0, 0},
    {Rec::Static, "pciDeviceId", 14, 2, 0, 0},
    {Rec::Static, "pciSubVendorId", 16, 2, 0, 0},
    {Rec::Static, "pciSubDeviceId", 18, 2, 0, 0},
    {Rec::Static, "pcieInfoValid", 44, 1, 0, 1},
    {Rec::Static, "maxPcieLinkRate", 45, 1, 0, 0},
    {Rec::Static, "maxPciePortWidth", 46, 1, 0, 0},
    {Rec::Static, "pcieSpeeds", 56, 2, 0, 0},
    {Rec::Static, "sasSpeeds", 58, 2, 0, 0},
    {Rec::Static, "maxPersistentId", 72, 4, 0, 0},
    {Rec::Static, "maxKeyIdLength", 76, 2, 0, 0},
    {Rec::Static, "maxLockKeyLength", 78, 2, 0, 0},
    {Rec::Static, "maxSecretKeyLength", 80, 2, 0, 0},
    {Rec::Static, "maxEscrowKeys", 82, 1, 0, 0},
    {Rec::Static, "supportNonPrintableKeyId", 83, 1, 0, 1},
    {Rec::Static, "supportNonPrintableLockKey", 83, 1, 1, 1},
    {Rec::Static, "supportNonPrintableSecretKey", 83, 1, 2, 1},
    {Rec::Static, "energyPack", 88, 1, 0, 1},
    {Rec::Static, "nvram", 88, 1, 1, 1},
    {Rec::Static, "serialDebugger", 88, 1, 2, 1},
    {Rec::Static, "ocmMemory", 88, 1, 3, 1},
    {Rec::Static, "flash", 88, 1, 4, 1},
    {Rec::Static, "onBoardExpander", 88, 1, 5, 1},
    {Rec::Static, "tempSensorChip", 89, 1, 0, 1},
    {Rec::Static, "tempSensorBoard", 89, 1, 1, 1},
    {Rec::Static, "upgradableBoardLogic", 89, 1, 2, 1},
    {Rec::Static, "pciSwitch", 89, 1, 3, 1},
    {Rec::Static, "controllerFan", 89, 1, 4, 1},
    {Rec::Static, "maxDataTransferSize", 92, 4, 0, 0},
    {Rec::Static, "maxParallelCommands", 96, 2, 0, 0},
    {Rec::Static, "nvramSize", 98, 2, 0, 0},
    {Rec::Static, "memorySize", 100, 4, 0, 0},
    {Rec::Static, "memoryWidth", 104, 2, 0, 0},
    {Rec::Static, "flashSize", 106, 2, 0, 0},
    {Rec::Static, "backupFlashSize", 108, 4, 0, 0},
    {Rec::Static, "ocmMemorySize", 112, 1, 0, 0},
    {Rec::Static, "maxLdsPerArrayInConfig", 113, 1, 0, 0},
    {Rec::Static, "raid0", 116, 1, 0, 1},
    {Rec::Static, "raid1", 116, 1, 1, 1},
    {Rec::Static, "raid5", 116, 1, 2, 1},
    {Rec::Static, "raid6", 116, 1, 4, 1},
    {Rec::Static, "raid10", 116, 1, 5, 1},
    {Rec::Static, "raid50", 116, 1, 6, 1},
    {Rec::Static, "raid60", 116, 1, 7, 1},
    {Rec::Static, "srl03Supported", 117, 1, 0, 1},
    {Rec::Static, "supportEnclosureAffinity", 124, 1, 0, 1},
    {Rec::Static, "supportForeignCfgImport", 124, 1, 1, 1},
    {Rec::Static, "supportForeignCfgClear", 124, 1, 2, 1},
    {Rec::Static, "supportSelfDiagCheck", 124, 1, 3, 1},
    {Rec::Static, "supportDiagRetentionTest", 124, 1, 4, 1},
    {Rec::Static, "supportCacheOffloadInfo", 124, 1, 5, 1},
    {Rec::Static, "supportAbortCcOnError", 124, 1, 6, 1},
    {Rec::Static, "supportMultipath", 124, 1, 7, 1},
    {Rec::Static, "supportSecurity", 125, 1, 0, 1},
    {Rec::Static, "supportSecuritySuggest", 125, 1, 1, 1},
    {Rec::Static, "supportSecurityKeyPerPd", 125, 1, 2, 1},
    {Rec::Static, "supportPortableSecurityKey", 125, 1, 3, 1},
    {Rec::Static, "supportPersistentIdReuse", 125, 1, 4, 1},
    {Rec::Static, "supportReprovisionWithPsid", 125, 1, 5, 1},
    {Rec::Static, "supportLkm", 125, 1, 6, 2},
    {Rec::Static, "supportEkm", 126, 1, 0, 2},
    {Rec::Static, "supportLkmToEkm", 126, 1, 2, 1},
    {Rec::Static, "supportEkmToLkm", 126, 1, 3, 1},
    {Rec::Static, "adapterOperations.supportLdbbm", 126, 1, 6, 1},
    {Rec::Static, "supportShieldState", 126, 1, 7, 1},
    {Rec::Static, "supportSsdLdDiskCacheChange", 127, 1, 0, 1},
    {Rec::Static, "supportOperationSuspendResume", 127, 1, 1, 1},
    {Rec::Static, "supportEmergencySpares", 127, 1, 2, 1},
    {Rec::Static, "supportDeviceMgmtPel", 127, 1, 3, 1},
    {Rec::Static, "supportPlatformSecurity", 127, 1, 4, 1},
    {Rec::Static, "supportCcSchedule", 127, 1, 5, 1},
    {Rec::Static, "supportPatrolRead", 127, 1, 6, 1},
    {Rec::Static, "supportSsdPatrolRead", 127, 1, 7, 1},
    {Rec::Static, "supportResizeArray", 128, 1, 0, 1},
    {Rec::Static, "supportEmulatedDrives", 128, 1, 1, 1},
    {Rec::Static, "supportLimitedDedicatedHsps", 128, 1, 2, 1},
    {Rec::Static, "supportFactoryDefaultsSet", 128, 1, 3, 1},
    {Rec::Static, "supportPersonality", 128, 1, 4, 1},
    {Rec::Static, "supportNvCacheInfoGet", 128, 1, 5, 1},
    {Rec::Static, "supportNvCacheErase", 128, 1, 6, 1},
    {Rec::Static, "cacheOffloadEncryptionValid", 128, 1, 7, 1},
    {Rec::Static, "supportCacheBypassModes", 129, 1, 0, 1},
    {Rec::Static, "supportPurgeCacheOnLdDelete", 129, 1, 1, 1},
    {Rec::Static, "supportBoardLogicUpdate", 129, 1, 2, 1},
    {Rec::Static, "supportIbuttonless", 129, 1, 3, 1},
    {Rec::Static, "supportR6PdSuspendResume", 129, 1, 4, 1},
    {Rec::Static, "supportSesCtrlInMultipath", 129, 1, 5, 1},
    {Rec::Static, "supportDualFwUpdate", 129, 1, 6, 1},
    {Rec::Static, "supportHostInfo", 129, 1, 7, 1},
    {Rec::Static, "supportBackupHealthInfo", 130, 1, 0, 1},
    {Rec::Static, "supportPcieDevices", 130, 1, 1, 1},
    {Rec::Static, "supportExtendedMpbVpdPages", 130, 1, 2, 1},
    {Rec::Static, "supportSnapdump", 130, 1, 3, 1},
    {Rec::Static, "supportEnergyPack", 130, 1, 5, 1},
    {Rec::Static, "supportEnergyPackVpd", 130, 1, 6, 1},
    {Rec::Static, "supportSasConfig", 130, 1, 7, 1},
    {Rec::Static, "supportSasLinkSpeedLimit", 131, 1, 0, 2},
    {Rec::Static, "supportPcieConfig", 131, 1, 2, 1},
    {Rec::Static, "supportPcieLinkSpeedLimit", 131, 1, 3, 1},
    {Rec::Static, "supportPcieLaneMapping", 131, 1, 4, 1},
    {Rec::Static, "supportSasLinkSpeedPerPhy", 131, 1, 5, 1},
    {Rec::Static, "supportPcieLinkSpeedPerLink", 131, 1, 6, 1},
    {Rec::Static, "supportEnhancedScheduling", 131, 1, 7, 1},
    {Rec::Static, "supportImmediateAutoConfig", 132, 1, 0, 1},
    {Rec::Static, "supportNvmeRecover", 132, 1, 1, 1},
    {Rec::Static, "supportPcieClockMode", 132, 1, 3, 1},
    {Rec::Static, "supportDpm", 133, 1, 1, 1},
    {Rec::Static, "supportParallelPdFwDownload", 133, 1, 3, 1},
    {Rec::Static, "supportReplicateIo", 133, 1, 4, 1},
    {Rec::Static, "supportDriveMakersAuthority", 133, 1, 5, 1},
    {Rec::Static, "supportDriveFwDownloadMgmt", 133, 1, 6, 1},
    {Rec::Static, "supportKekHmacSaltMgmt", 133, 1, 7, 1},
    {Rec::Static, "supportDebugStateSettings", 134, 1, 0, 1},
    {Rec::Static, "supportMultiFunction", 134, 1, 1, 1},
    {Rec::Static, "profilesSupported", 134, 1, 2, 1},
    {Rec::Static, "supportEscrowClear", 134, 1, 3, 1},
    {Rec::Static, "supportSidOwnership", 134, 1, 4, 1},
    {Rec::Static, "supportReadPolicyChange", 144, 1, 0, 1},
    {Rec::Static, "supportWritePolicyChange", 144, 1, 1, 1},
    {Rec::Static, "supportDiskCachePolicyChange", 144, 1, 3, 1},
    {Rec::Static, "supportOce", 144, 1, 4, 2},
    {Rec::Static, "ldOperations.supportLdbbm", 144, 1, 6, 1},
    {Rec::Static, "supportUnmapSingleDriveRaid0", 144, 1, 7, 1},
    {Rec::Static, "supportUnmapRaid0", 145, 1, 0, 1},
    {Rec::Static, "supportUnmapRaid1", 145, 1, 1, 1},
    {Rec::Static, "supportUnmapRaid5", 145, 1, 2, 1},
    {Rec::Static, "supportWsUnmapSingleDriveRaid0", 145, 1, 3, 1},
    {Rec::Static, "supportWsUnmapRaid0", 145, 1, 4, 1},
    {Rec::Static, "supportWsUnmapRaid1", 145, 1, 5, 1},
    {Rec::Static, "supportWsUnmapRaid5", 145, 1, 6, 1},
    {Rec::Static, "supportT10Atomicity", 145, 1, 7, 1},
    {Rec::Static, "ldOperations.supportSecureErase", 146, 1, 0, 1},
    {Rec::Static, "supportForceOnline", 152, 4, 0, 1},
    {Rec::Static, "supportMakeOffline", 152, 4, 1, 1},
    {Rec::Static, "supportMakeFailed", 152, 4, 2, 1},
    {Rec::Static, "supportSpinDownUnconfigured", 152, 4, 3, 1},
    {Rec::Static, "supportSpinDownHotSpare", 152, 4, 4, 1},
    {Rec::Static, "supportSpinDownConfigured", 152, 4, 5, 1},
    {Rec::Static, "supportT10PowerState", 152, 4, 6, 1},
    {Rec::Static, "supportTemperatureMonitoring", 152, 4, 7, 1},
    {Rec::Static, "supportWce", 152, 4, 8, 1},
    {Rec::Static, "supportDegradedMediaDetection", 152, 4, 9, 1},
    {Rec::Static, "pdOperations.supportSecureErase", 152, 4, 10, 1},
    {Rec::Static, "supportMarkMissing", 152, 4, 11, 1},
    {Rec::Static, "supportReplaceMissing", 152, 4, 12, 1},
    {Rec::Static, "supportPrepareForRemoval", 152, 4, 13, 1},
    {Rec::Static, "supportSsdWearGauge", 152, 4, 14, 1},
    {Rec::Static, "supportPowerStateChange", 152, 4, 15, 2},
    {Rec::Static, "supportNvmeReconfigure", 152, 4, 17, 1},
    {Rec::Static, "supportPdFIPSComplianceDescriptor", 152, 4, 18, 1},
    {Rec::Static, "ekmKeyProvider", 177, 1, 0, 3},
    {Rec::Static, "bootTimeKeyProvider", 177, 1, 3, 3},
    {Rec::Static, "sataSupported", 180, 1, 1, 1},
    {Rec::Static, "nvmeSupported", 180, 1, 2, 1},
    {Rec::Static, "maxLds", 218, 2, 0, 0},
    {Rec::Static, "maxPds", 220, 2, 0, 0},
    {Rec::Static, "maxSasSataPds", 222, 2, 0, 0},
    {Rec::Static, "maxNvmePds", 224, 2, 0, 0},
    {Rec::Static, "maxArrays", 226, 2, 0, 0},
    {Rec::Static, "maxPdsPerArray", 228, 2, 0, 0},
    {Rec::Static, "maxSpansPerLd", 230, 2, 0, 0},
    {Rec::Static, "maxDedicatedHsps", 232, 2, 0, 0},
    {Rec::Static, "maxGlobalHsps", 234, 2, 0, 0},
    {Rec::Static, "maxLdsPerArray", 236, 2, 0, 0},
    {Rec::Static, "maxPhys", 238, 1, 0, 0},
    {Rec::Static, "maxArraysPerDedicatedHsp", 239, 1, 0, 0},
    {Rec::Static, "maxHostPds", 240, 2, 0, 0},
    {Rec::Static, "maxAdvHostPds", 242, 2, 0, 0},
    {Rec::Static, "maxRaidConfigurablePds", 244, 2, 0, 0},
    {Rec::Static, "maxComplexRaidLds", 246, 2, 0, 0},
    {Rec::Static, "maxNsLuPerHostPd", 248, 1, 0, 0},
    {Rec::Static, "maxNsLuPerRaidPd", 249, 1, 0, 0},
    {Rec::Static, "maxSasLunsPerPd", 250, 2, 0, 0},
    {Rec::Static, "maxNamespaces", 252, 1, 0, 0},
    {Rec::Static, "maxParallelFwDwlndDrives", 254, 2, 0, 0},
    {Rec::Static, "maxReplicateIOPDs", 256, 2, 0, 0},
    {Rec::Static, "maxReplicateIODataLength", 258, 2, 0, 0},
    {Rec::Static, "cacheOffloadEncryptType", 296, 1, 0, 0},
    {Rec::Static, "nvmeReconfigureTypes", 297, 1, 0, 0},
    {Rec::Dynamic, "currentFwCacheSize", 12, 2, 0, 0},
    {Rec::Dynamic, "chipTemperature", 14, 2, 0, 0},
    {Rec::Dynamic, "boardTemperature", 16, 2, 0, 0},
    {Rec::Dynamic, "securityType", 18, 1, 0, 0},
    {Rec::Dynamic, "vdCount", 22, 2, 0, 0},
    {Rec::Dynamic, "vdDegradedCount", 24, 2, 0, 0},
    {Rec::Dynamic, "vdOfflineCount", 26, 2, 0, 0},
    {Rec::Dynamic, "pdCount", 28, 2, 0, 0},
    {Rec::Dynamic, "pdDriveCount", 30, 2, 0, 0},
    {Rec::Dynamic, "pdCriticalPredictiveFailureCount", 32, 2, 0, 0},
    {Rec::Dynamic, "pdFailedCount", 34, 2, 0, 0},
    {Rec::Dynamic, "memCorrectableErrorCount", 38, 2, 0, 0},
    {Rec::Dynamic, "memUnCorrectableErrorCount", 40, 2, 0, 0},
    {Rec::Dynamic, "eccBucketCount", 42, 2, 0, 0},
    {Rec::Dynamic, "packageVersion", 44, 128, 0, 0},
    {Rec::Dynamic, "securityKeyAssigned", 172, 1, 0, 1},
    {Rec::Dynamic, "securityKeyFailedOnBoot", 172, 1, 1, 1},
    {Rec::Dynamic, "biosNotDetected", 172, 1, 2, 1},
    {Rec::Dynamic, "preservedCachePresent", 172, 1, 3, 1},
    {Rec::Dynamic, "securityOpRebootRequired", 172, 1, 4, 1},
    {Rec::Dynamic, "safeModeBoot", 172, 1, 5, 1},
    {Rec::Dynamic, "systemRebootRequired", 173, 1, 0, 1},
    {Rec::Dynamic, "systemShutdownRequired", 173, 1, 1, 1},
    {Rec::Dynamic, "personalityChangePending", 173, 1, 3, 1},
    {Rec::Dynamic, "lockKeyRekeyPending", 173, 1, 4, 1},
    {Rec::Dynamic, "ctrlResetRequired", 173, 1, 5, 1},
    {Rec::Dynamic, "profileChangePending", 173, 1, 7, 1},
    {Rec::Dynamic, "currentPciLinkSpeed", 176, 1, 0, 0},
    {Rec::Dynamic, "currentPciLinkWidth", 177, 1, 0, 0},
    {Rec::Dynamic, "escrowKeyCount", 208, 1, 0, 0},
    {Rec::Dynamic, "functionDeviceAssignmentUnsupported", 215, 1, 0, 1},
    {Rec::Properties, "autoRebuild", 12, 1, 0, 1},
    {Rec::Properties, "energyPackWarning", 12, 1, 1, 1},
    {Rec::Properties, "exposeEnclDevices", 12, 1, 2, 1},
    {Rec::Properties, "maintainPdFailHistory", 12, 1, 3, 1},
    {Rec::Properties, "maintainJbodFailHistory", 12, 1, 4, 1},
    {Rec::Properties, "abortCcOnError", 12, 1, 5, 1},
    {Rec::Properties, "replaceDrive", 12, 1, 6, 1},
    {Rec::Properties, "hddSmarterEnabled", 12, 1, 7, 1},
    {Rec::Properties, "ssdSmarterEnabled", 13, 1, 0, 1},
    {Rec::Properties, "prCorrectUnconfiguredAreas", 13, 1, 1, 1},
    {Rec::Properties, "ssdPatrolRead", 13, 1, 2, 1},
    {Rec::Properties, "spinDownUnconfigured", 13, 1, 3, 1},
    {Rec::Properties, "disableAutoOcr", 13, 1, 4, 1},
    {Rec::Properties, "disableOcr", 13, 1, 5, 1},
    {Rec::Properties, "bootWithPreservedCache", 13, 1, 6, 1},
    {Rec::Properties, "spinDownHotSpare", 13, 1, 7, 1},
    {Rec::Properties, "emergencyGhs", 14, 1, 1, 1},
    {Rec::Properties, "emergencyUg", 14, 1, 2, 1},
    {Rec::Properties, "emergencySmarter", 14, 1, 3, 1},
    {Rec::Properties, "failOnSmarter", 14, 1, 4, 1},
    {Rec::Properties, "ledManagementJbod", 14, 1, 6, 1},
    {Rec::Properties, "sesVpdAssociationLun", 14, 1, 7, 1},
    {Rec::Properties, "baseEnclLevelOne", 15, 1, 0, 1},
    {Rec::Properties, "smartPollRaidPd", 15, 1, 1, 1},
    {Rec::Properties, "smartPollJbod", 15, 1, 2, 1},
    {Rec::Properties, "pdTempPoll", 15, 1, 3, 1},
    {Rec::Properties, "orvantineOnJbod", 15, 1, 4, 1},
    {Rec::Properties, "hostSecurityOnJbod", 15, 1, 5, 1},
    {Rec::Properties, "dataLossWarning", 15, 1, 6, 1},
    {Rec::Properties, "ldReportedFirst", 16, 1, 0, 1},
    {Rec::Properties, "ataSecurityOnJbod", 16, 1, 1, 1},
    {Rec::Properties, "securityOnUnconfigured", 16, 1, 2, 1},
    {Rec::Properties, "pdTempPollRaid", 16, 1, 3, 1},
    {Rec::Properties, "pdTempPollJbod", 16, 1, 4, 1},
    {Rec::Properties, "smartPollIntervalExternal", 24, 2, 0, 0},
    {Rec::Properties, "smartPollIntervalInternal", 26, 2, 0, 0},
    {Rec::Properties, "rebuildRate", 28, 1, 0, 0},
    {Rec::Properties, "patrolReadRate", 29, 1, 0, 0},
    {Rec::Properties, "bgiRate", 30, 1, 0, 0},
    {Rec::Properties, "ccRate", 31, 1, 0, 0},
    {Rec::Properties, "oceRate", 32, 1, 0, 0},
    {Rec::Properties, "coercionMode", 33, 1, 0, 0},
    {Rec::Properties, "eccBucketLeakRate", 34, 2, 0, 0},
    {Rec::Properties, "eccBucketSize", 36, 1, 0, 0},
    {Rec::Properties, "rebuildOperatingMode", 37, 1, 0, 0},
    {Rec::Properties, "spinDownTime", 38, 2, 0, 0},
    {Rec::Properties, "spinUpDriveCount", 40, 1, 0, 0},
    {Rec::Properties, "spinUpDelay", 41, 1, 0, 0},
    {Rec::Properties, "spinUpEnclDriveCount", 42, 1, 0, 0},
    {Rec::Properties, "spinUpEnclDelay", 43, 1, 0, 0},
    {Rec::Properties, "driveDetectionType", 92, 1, 0, 2},
    {Rec::Properties, "driveCorrectiveAction", 92, 1, 2, 1},
    {Rec::Properties, "driveErrorThreshold", 92, 1, 4, 2},
    {Rec::Properties, "bootMode", 93, 1, 0, 0},
    {Rec::Properties, "name", 94, 32, 0, 0},
    {Rec::Properties, "cacheOffloadEncryptionType", 126, 1, 0, 0},
    {Rec::Properties, "firstDevicePersistentId", 128, 2, 0, 0},
    {Rec::Properties, "pcieRefClockOverride", 130, 1, 0, 0},
    {Rec::Properties, "perstOverride", 131, 1, 0, 0},
    {Rec::Static, "pciBus", 22, 1, 0, 0},
    {Rec::Static, "pciDeviceFunction", 23, 1, 0, 0},
    {Rec::Static, "sasAddress", 64, 8, 0, 0},
    {Rec::Static, "fwEventTimeInGmt", 120, 1, 0, 1},
    {Rec::Static, "supportCMDTimeoutInfo", 133, 1, 2, 1},
    {Rec::Static, "oemId", 282, 1, 0, 0},
    {Rec::Static, "subOemId", 283, 1, 0, 0},
    {Rec::Static, "serialNumber", 298, 32, 0, 0},
};

bool isText(const Field& f) { return f.bits == 0 && f.width > 8; }

uint64_t readField(const uint8_t* rec, const Field& f)
{
    uint64_t v = 0;
    for (int i = f.width - 1; i >= 0; --i) v = (v << 8) | rec[f.offset + i];
    return v;
}

void writeField(uint8_t* rec, const Field& f, uint64_t value)
{
    if (f.bits == 0) {
        for (unsigned i = 0; i < f.width; ++i) rec[f.offset + i] = static_cast<uint8_t>(value >> (8 * i));
        return;
    }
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
        writeField(mask, f, 1);
    } else {
        writeField(mask, f, (uint64_t(1) << f.bits) - 1);
    }
}

const Field* findField(Rec rec, const std::string& name)
{
    for (const Field& f : kFields)
        if (f.rec == rec && name == f.name) return &f;
    return nullptr;
}

uint64_t fieldValue(const json& v, const Field& f, const std::string& where)
{
    if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
    uint64_t value = toU64(v, where);
    if (f.bits != 0 && value >= (uint64_t(1) << f.bits))
        fatal(where + ": " + std::to_string(value) + " does not fit in " + std::to_string(f.bits) + " bit(s)");
    if (f.bits == 0 && f.width < 8 && value >= (uint64_t(1) << (8 * f.width)))
        fatal(where + ": " + std::to_string(value) + " does not fit in " + std::to_string(f.width) + " byte(s)");
    return value;
}

void setNamed(uint8_t* rec, const Field& f, const json& v, const std::string& where)
{
    if (isText(f)) {
        if (!v.is_string()) fatal(where + ": expected a text, found " + std::string(v.type_name()));
        const std::string& s = v.get_ref<const std::string&>();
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
    if (fields) {
        for (auto it = fields->begin(); it != fields->end(); ++it) {
            if (it.key() == "raw") continue;
            const Field* f = findField(kind, it.key());
            if (!f) fatal(where + ": unknown field \"" + it.key() + "\"");
            setNamed(rec, *f, it.value(), where + "." + it.key());
        }
    }
    if (mask) {
        for (const Field& f : kFields)
            if (f.rec == kind) markField(mask, f);
        if (unpopulated) {
            if (!unpopulated->is_array()) fatal(where + "Unpopulated must be an array of field names");
            for (const json& n : *unpopulated) {
                if (!n.is_string()) fatal(where + "Unpopulated must hold field names");
                const Field* f = findField(kind, n.get<std::string>());
                if (!f) fatal(where + "Unpopulated: unknown field \"" + n.get<std::string>() + "\"");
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
        uint64_t off = toU64(json(r.key()), where + ".raw key");
        if (!r.value().is_string()) fatal(where + ".raw." + r.key() + " must be a hex text");
        Bytes b = fromHex(r.value().get<std::string>(), where + ".raw." + r.key());
        if (off + b.size() > size) fatal(where + ".raw." + r.key() + ": bytes run past the record");
        std::memcpy(rec + off, b.data(), b.size());
    }
}

const json* member(const json& obj, const char* key)
{
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) return nullptr;
    return &*it;
}

void setDefault(Rec kind, uint8_t* rec, const char* name, uint64_t value)
{
    const Field* f = findField(kind, name);
    if (f) writeField(rec, *f, value);
}

void setDefaultText(Rec kind, uint8_t* rec, const char* name, const std::string& text)
{
    const Field* f = findField(kind, name);
    if (!f) return;
    std::memset(rec + f->offset, 0, f->width);
    std::memcpy(rec + f->offset, text.data(), text.size() < f->width ? text.size() : f->width);
}

size_t arraySize(const json& ctrl, const char* key)
{
    auto it = ctrl.find(key);
    return (it != ctrl.end() && it->is_array()) ? it->size() : 0;
}

}  // namespace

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
uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t get32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
uint64_t get64(const uint8_t* p) { return uint64_t(get32(p)) | (uint64_t(get32(p + 4)) << 32); }

void putSingleHeader(uint8_t* p, uint32_t size)
{
    std::memset(p, 0, sizeof(VT8_API_HEADER_SINGLE));
    auto* h = reinterpret_cast<VT8_API_HEADER_SINGLE*>(p);
    h->info = VT8_HEADER_FILLED_SINGLE;
    h->availableSizeInBytes = size;
}

void putArrayHeader(uint8_t* p, uint16_t available, uint16_t placed, uint16_t elementSize)
{
    std::memset(p, 0, sizeof(VT8_API_HEADER_ARRAY));
    auto* h = reinterpret_cast<VT8_API_HEADER_ARRAY*>(p);
    h->info = VT8_HEADER_FILLED_ARRAY;
    h->availableNumberOfElements = available;
    h->numberOfArrayElements = placed;
    h->sizeOfEachElementInBytes = elementSize;
}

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

Bytes fromHex(const std::string& text, const std::string& where)
{
    Bytes out;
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
    if (half >= 0) fatal(where + ": odd number of hex digits");
    return out;
}

bool isRaid(const json& ctrl, const std::string& where)
{
    const json* facts = member(ctrl, "iocFacts");
    uint64_t personality = facts ? getU64(*facts, "personality", 2, where + ".iocFacts") : 2;
    return personality == 2;
}

RecordPair buildStaticInfo(const json& ctrl, const std::string& where)
{
    RecordPair out{Bytes(kStaticInfoSize, 0), Bytes(kStaticInfoSize, 0)};
    uint8_t* rec = out.record.data();
    uint8_t* mask = out.mask.data();
    const std::string w = where + ".staticInfo";

    // Values other sections of the file already say.
    static const json empty = json::object();
    const json& pci = member(ctrl, "pci") ? ctrl["pci"] : empty;
    const json& id = member(ctrl, "identity") ? ctrl["identity"] : empty;
    const std::string wp = where + ".pci";
    const std::string wi = where + ".identity";
    setDefault(Rec::Static, rec, "ctrlRef", getU64(ctrl, "ctrlRef", 0x00010000 + getU64(ctrl, "bsgNode", 0, where), where));
    setDefault(Rec::Static, rec, "pciVendorId", getU64(pci, "vendorId", 0x1000, wp));
    setDefault(Rec::Static, rec, "pciDeviceId", getU64(pci, "deviceId", 0xA5, wp));
    setDefault(Rec::Static, rec, "pciSubVendorId", getU64(pci, "subVendorId", 0x1000, wp));
    setDefault(Rec::Static, rec, "pciSubDeviceId", getU64(pci, "subDeviceId", 0x4620, wp));
    setDefault(Rec::Static, rec, "pciBus", getU64(pci, "bus", 0, wp));
    setDefault(Rec::Static, rec, "pciDeviceFunction",
               (getU64(pci, "device", 0, wp) & 0x1F) | ((getU64(pci, "function", 0, wp) & 7) << 5));
    setDefault(Rec::Static, rec, "pcieInfoValid", 1);
    setDefault(Rec::Static, rec, "maxPcieLinkRate", 1u << ((getU64(pci, "maxLinkGen", 4, wp) - 1) & 7));
    setDefault(Rec::Static, rec, "maxPciePortWidth", getU64(pci, "maxLinkWidth", 8, wp));
    setDefault(Rec::Static, rec, "sasAddress", getU64(id, "sasAddress", 0, wi));
    setDefault(Rec::Static, rec, "oemId", getU64(id, "oemId", 1, wi));
    setDefault(Rec::Static, rec, "subOemId", getU64(id, "subOemId", 0, wi));
    setDefault(Rec::Static, rec, "supportCMDTimeoutInfo", member(ctrl, "timeouts") ? 1 : 0);
    setDefault(Rec::Static, rec, "maxPersistentId", 1023);
    std::string serial = getString(id, "serial", "", wi);
    setDefaultText(Rec::Static, rec, "serialNumber", serial);

    const json* named = member(ctrl, "staticInfo");
    applyNamed(Rec::Static, rec, mask, named, member(ctrl, "staticInfoUnpopulated"), w);
    // The firmware leaves the serial number unmarked when it does not know
    // it, and the library then asks the manufacturing pages.
    if (serial.empty() || !getBool(id, "serialInControllerInfo", true, wi)) {
        std::memset(mask + 298, 0, 32);
        if (!serial.empty()) std::memset(rec + 298, 0, 32);
    }
    applyRaw(rec, kStaticInfoSize, named, w);
    putSingleHeader(rec, kStaticInfoSize);
    putSingleHeader(mask, kStaticInfoSize);
    return out;
}

RecordPair buildDynamicInfo(const json& ctrl, const std::string& where)
{
    RecordPair out{Bytes(kDynamicInfoSize, 0), Bytes(kDynamicInfoSize, 0)};
    uint8_t* rec = out.record.data();
    static const json empty = json::object();
    const json& pci = member(ctrl, "pci") ? ctrl["pci"] : empty;
    const json& id = member(ctrl, "identity") ? ctrl["identity"] : empty;
    setDefaultText(Rec::Dynamic, rec, "packageVersion", getString(id, "packageVersion", "", where + ".identity"));
    setDefault(Rec::Dynamic, rec, "currentPciLinkSpeed", 1u << ((getU64(pci, "linkGen", 4, where + ".pci") - 1) & 7));
    setDefault(Rec::Dynamic, rec, "currentPciLinkWidth", getU64(pci, "linkWidth", 8, where + ".pci"));
    setDefault(Rec::Dynamic, rec, "vdCount", arraySize(ctrl, "virtualDrives"));
    setDefault(Rec::Dynamic, rec, "pdCount", arraySize(ctrl, "drives") + arraySize(ctrl, "enclosures"));
    setDefault(Rec::Dynamic, rec, "pdDriveCount", arraySize(ctrl, "drives"));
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
        std::memcpy(out.current.data(), b.data(), b.size() < kPropertiesSize ? b.size() : kPropertiesSize);
    }
    const json* current = member(props, "current");
    const json* defaults = member(props, "defaults");
    if (current && !current->is_object()) fatal(w + ".current must be an object");
    if (defaults && !defaults->is_object()) fatal(w + ".defaults must be an object");
    applyNamed(Rec::Properties, out.defaults.data(), nullptr, defaults ? defaults : current, nullptr,
               w + (defaults ? ".defaults" : ".current"));
    applyNamed(Rec::Properties, out.current.data(), out.populated.data(), current,
               member(props, "unpopulated"), w + ".current");
    applyNamed(Rec::Properties, out.modifiable.data(), out.modifiable.data(), nullptr,
               member(props, "readOnly"), w + ".readOnly");
    applyRaw(out.current.data(), kPropertiesSize, current, w + ".current");
    putSingleHeader(out.current.data(), kPropertiesSize);
    putSingleHeader(out.populated.data(), kPropertiesSize);
    putSingleHeader(out.modifiable.data(), kPropertiesSize);
    putSingleHeader(out.defaults.data(), kPropertiesSize);
    return out;
}

bool storeProperties(json& ctrl, const uint8_t* record, size_t length)
{
    Bytes rec(kPropertiesSize, 0);
    std::memcpy(rec.data(), record, length < kPropertiesSize ? length : kPropertiesSize);
    putSingleHeader(rec.data(), kPropertiesSize);
    json& props = ctrl["properties"];
    if (!props.is_object()) props = json::object();
    json current = json::object();
    if (props.contains("current") && props["current"].is_object()) current = props["current"];
    for (const Field& f : kFields) {
        if (f.rec != Rec::Properties) continue;
        if (isText(f)) {
            const char* p = reinterpret_cast<const char*>(rec.data() + f.offset);
            current[f.name] = std::string(p, strnlen(p, f.width));
        } else if (f.bits == 1) {
            current[f.name] = ((readField(rec.data(), f) >> f.bit) & 1) != 0;
        } else {
            uint64_t word = readField(rec.data(), f);
            current[f.name] = f.bits ? (word >> f.bit) & ((uint64_t(1) << f.bits) - 1) : word;
        }
    }
    std::string hex = toHex(rec.data(), rec.size());
    bool changed = !props.contains("record") || props["record"] != hex || props["current"] != current;
    props["record"] = hex;
    props["current"] = current;
    return changed;
}

void checkControllerRecords(const json& ctrl, const std::string& where)
{
    buildStaticInfo(ctrl, where);
    buildDynamicInfo(ctrl, where);
    buildProperties(ctrl, where);
    isRaid(ctrl, where);
    checkFaults(ctrl, where);
}

}  // namespace vt8emu
