// Property accessors, capability flags and limits of the controller data
// manager: each reads one field of a cached record through its mask.
#include "datamgr/CtrlDataManager.h"

#include <algorithm>
#include <cstring>

#include "output/DebugLog.h"
#include "output/ResultReporter.h"
#include "datamgr/CtrlFields.h"

namespace si = kv8si;
namespace ao = kv8si::adapterOperations;
namespace pd = kv8si::pdOperations;
namespace cp = kv8cp;

using ctrlfields::staticField;
using ctrlfields::staticFlag;
using ctrlfields::staticNumber;

// ---------------------------------------------------------------------------
// Property getters and setters
// ---------------------------------------------------------------------------

#define VT_DEFINE_PROP_GETTER(getter, GetT, field)                                              \
    uint32_t CtrlDataManager::getter(GetT* value, uint8_t* populated, uint8_t* modifiable)      \
    {                                                                                           \
        debugLog(3, "CtrlDataManager " #getter " Entering");                                      \
        uint32_t status = ctrlfields::propField(this, field, *value, *populated, *modifiable);  \
        debugLog(3, "CtrlDataManager " #getter " Exiting with retCode:%d", static_cast<int>(status)); \
        return status;                                                                          \
    }

// A generated setter logs its entry, widens the caller's value to 64 bits and leaves the rest to
// setCtrlPropField, whose status it returns. The pointer is read without a null test, so the
// caller must pass a valid one.
#define VT_DEFINE_PROP_SETTER(setter, SetT, field)                                              \
    uint32_t CtrlDataManager::setter(const SetT* value)                                         \
    {                                                                                           \
        debugLog(3, "CtrlDataManager " #setter " Entering");                                      \
        return setCtrlPropField(field, static_cast<uint64_t>(*value));                          \
    }

// Getter and setter take separate types because some pairs differ: getDriveWCEforRebuild fills a
// uint32_t while setDriveWCEforRebuild reads a uint8_t. Both types have to match the declarations
// in the class. The uses carry no semicolon, since each expands to complete function definitions.
#define VT_DEFINE_PROP(getter, setter, GetT, SetT, field) \
    VT_DEFINE_PROP_GETTER(getter, GetT, field)            \
    VT_DEFINE_PROP_SETTER(setter, SetT, field)

// Each line ties a method pair to one field descriptor, so a wrong descriptor here reads and
// writes another property without a compile error. Three getters stand without a setter in this
// table: getOrvantinOnAdvHostPD, getHostSecurityOnAdvHostPD and getOrvantinOnUnconfiguredPD. Their
// setters are written out below because they also change a second property. The macros pass values
// on unchanged, also for cp::disableAutoOcr and cp::disableOcr, with no inversion at this level.
VT_DEFINE_PROP(getAutoRebuildState, setAutoRebuildState, uint8_t, uint8_t, cp::autoRebuild)
VT_DEFINE_PROP(getEnergyPackWarningState, setEnergyPackWarningState, uint8_t, uint8_t, cp::energyPackWarning)
VT_DEFINE_PROP(getExposeEnclDevices, setExposeEnclDevices, uint8_t, uint8_t, cp::exposeEnclDevices)
VT_DEFINE_PROP(getMaintainPdFailHistory, setMaintainPdFailHistory, uint8_t, uint8_t, cp::maintainPdFailHistory)
VT_DEFINE_PROP(getMaintainJbodFailHistory, setMaintainJbodFailHistory, uint8_t, uint8_t, cp::maintainJbodFailHistory)
VT_DEFINE_PROP(getAbortCCOnError, setAbortCCOnError, uint8_t, uint8_t, cp::abortCcOnError)
VT_DEFINE_PROP(getCopyBackState, setCopyBackState, uint32_t, uint32_t, cp::replaceDrive)
VT_DEFINE_PROP(getSMARTCopyBackState, setSMARTCopyBackState, uint32_t, uint32_t, cp::hddSmarterEnabled)
VT_DEFINE_PROP(getSSDSMARTCopyBackState, setSSDSMARTCopyBackState, uint32_t, uint32_t, cp::ssdSmarterEnabled)
VT_DEFINE_PROP(getPrCorrectUncfgdAreas, setPrCorrectUncfgdAreas, uint32_t, uint32_t, cp::prCorrectUnconfiguredAreas)
VT_DEFINE_PROP(getAutoOnlineCtrlResetState, setAutoOnlineCtrlResetState, uint32_t, uint32_t, cp::disableAutoOcr)
VT_DEFINE_PROP(getAllOnlineCtrlResetState, setAllOnlineCtrlResetState, uint32_t, uint32_t, cp::disableOcr)
VT_DEFINE_PROP(getBootWithPreservedCacheState, setBootWithPreservedCacheState, uint8_t, uint8_t,
               cp::bootWithPreservedCache)
VT_DEFINE_PROP(getDriveWCEforRebuild, setDriveWCEforRebuild, uint32_t, uint8_t, cp::driveWceForRebuild)
VT_DEFINE_PROP(getUseGlobalSparesForEmergency, setUseGlobalSparesForEmergency, uint8_t, uint8_t, cp::emergencyGhs)
VT_DEFINE_PROP(getUseUnconfGoodForEmergency, setUseUnconfGoodForEmergency, uint8_t, uint8_t, cp::emergencyUg)
VT_DEFINE_PROP(getUseEmergencySparesForSMARTer, setUseEmergencySparesForSMARTer, uint8_t, uint8_t,
               cp::emergencySmarter)
VT_DEFINE_PROP(getFailRAIDPdOnSmartError, setFailRAIDPdOnSmartError, uint8_t, uint8_t, cp::failOnSmarter)
VT_DEFINE_PROP(getFailJBODPdOnSmartError, setFailJBODPdOnSmartError, uint8_t, uint8_t, cp::failJbodOnSmarter)
VT_DEFINE_PROP(getAdvHostPdSesMgmt, setAdvHostPdSesMgmt, uint8_t, uint8_t, cp::ledManagementJbod)
VT_DEFINE_PROP(getSesMultiPathConfig, setSesMultiPathConfig, uint8_t, uint8_t, cp::sesVpdAssociationLun)
VT_DEFINE_PROP(getBaseEnclLevel, setBaseEnclLevel, uint8_t, uint8_t, cp::baseEnclLevelOne)
VT_DEFINE_PROP(getSmartPollOnRAIDDrive, setSmartPollOnRAIDDrive, uint8_t, uint8_t, cp::smartPollRaidPd)
VT_DEFINE_PROP(getSmartPollOnJBODDrive, setSmartPollOnJBODDrive, uint8_t, uint8_t, cp::smartPollJbod)
VT_DEFINE_PROP(getPdTempPoll, setPdTempPoll, uint32_t, uint8_t, cp::pdTempPoll)
VT_DEFINE_PROP_GETTER(getOrvantinOnAdvHostPD, uint32_t, cp::orvantineOnJbod)
VT_DEFINE_PROP_GETTER(getHostSecurityOnAdvHostPD, uint32_t, cp::hostSecurityOnJbod)
VT_DEFINE_PROP(getDataLossWarningState, setDataLossWarningState, uint8_t, uint8_t, cp::dataLossWarning)
VT_DEFINE_PROP_GETTER(getOrvantinOnUnconfiguredPD, uint32_t, cp::securityOnUnconfigured)
VT_DEFINE_PROP(getPdTempPollOnRAIDDrive, setPdTempPollOnRAIDDrive, uint32_t, uint8_t, cp::pdTempPollRaid)
VT_DEFINE_PROP(getPdTempPollOnJBODDrive, setPdTempPollOnJBODDrive, uint32_t, uint8_t, cp::pdTempPollJbod)
VT_DEFINE_PROP(getSmartPollIntervalExternal, setSmartPollIntervalExternal, uint16_t, uint16_t,
               cp::smartPollIntervalExternal)
VT_DEFINE_PROP(getSmartPollIntervalInternal, setSmartPollIntervalInternal, uint16_t, uint16_t,
               cp::smartPollIntervalInternal)
VT_DEFINE_PROP(getRebuildRate, setRebuildRate, uint8_t, uint8_t, cp::rebuildRate)
VT_DEFINE_PROP(getPatrolReadRate, setPatrolReadRate, uint8_t, uint8_t, cp::patrolReadRate)
VT_DEFINE_PROP(getBGIRate, setBGIRate, uint8_t, uint8_t, cp::bgiRate)
VT_DEFINE_PROP(getCCRate, setCCRate, uint8_t, uint8_t, cp::ccRate)
VT_DEFINE_PROP(getOCERate, setOCERate, uint8_t, uint8_t, cp::oceRate)
VT_DEFINE_PROP(getCoercionMode, setCoercionMode, uint8_t, uint8_t, cp::coercionMode)
VT_DEFINE_PROP(getECCBucketLeakRate, setECCBucketLeakRate, uint16_t, uint16_t, cp::eccBucketLeakRate)
VT_DEFINE_PROP(getECCBucketSize, setECCBucketSize, uint8_t, uint8_t, cp::eccBucketSize)
VT_DEFINE_PROP(getSpinupDriveCount, setSpinupDriveCount, uint8_t, uint8_t, cp::spinUpDriveCount)
VT_DEFINE_PROP(getSpinupDelay, setSpinupDelay, uint8_t, uint8_t, cp::spinUpDelay)
VT_DEFINE_PROP(getPDDgdDetectionType, setPDDgdDetectionType, uint8_t, uint8_t, cp::driveDetectionType)
VT_DEFINE_PROP(getPDDgdCorrectiveAction, setPDDgdCorrectiveAction, uint8_t, uint8_t, cp::driveCorrectiveAction)
VT_DEFINE_PROP(getPDDgdErrorThreshold, setPDDgdErrorThreshold, uint8_t, uint8_t, cp::driveErrorThreshold)
VT_DEFINE_PROP(getBootMode, setBootMode, uint8_t, uint8_t, cp::bootMode)
VT_DEFINE_PROP(getCacheOffloadEncryptionType, setCacheOffloadEncryptionType, uint8_t, uint8_t,
               cp::cacheOffloadEncryptionType)
VT_DEFINE_PROP(getPcieRefClkOverride, setPcieRefClkOverride, uint8_t, uint8_t, cp::pcieRefClockOverride)
VT_DEFINE_PROP(getpciePERSTOverride, setPciePERSTOverride, uint8_t, uint8_t, cp::perstOverride)
VT_DEFINE_PROP_SETTER(setSSDPatrolReadState, uint8_t, cp::ssdPatrolRead)

#undef VT_DEFINE_PROP
#undef VT_DEFINE_PROP_SETTER
#undef VT_DEFINE_PROP_GETTER

// The two security modes of host drives exclude each other: turning one on
// turns the other off.
uint32_t CtrlDataManager::setOrvantinOnAdvHostPD(const uint8_t* value)
{
    debugLog(3, "CtrlDataManager setOrvantinOnAdvHostPD Entering");
    // Bit 0 of the caller's byte is what reaches the field, so a value of 1 stores 1 and a value
    // of 0 stores 0.
    uint32_t status = setCtrlPropField(cp::orvantineOnJbod, *value & 1u);
    // The other mode is cleared after the requested one has been accepted. In the reverse order, a
    // refused change would leave both modes off. Turning this mode off does not turn the other one
    // on.
    if (status == 0 && *value != 0)
        setCtrlPropField(cp::hostSecurityOnJbod, 0);
    // The caller gets the status of the requested change, not of the clearing that may follow it.
    return status;
}

// Mirror image of setOrvantinOnAdvHostPD with the two fields swapped. A change to the exclusion
// rule has to be made in both methods, or the result would depend on which mode was set last.
uint32_t CtrlDataManager::setHostSecurityOnAdvHostPD(const uint8_t* value)
{
    debugLog(3, "CtrlDataManager setHostSecurityOnAdvHostPD Entering");
    uint32_t status = setCtrlPropField(cp::hostSecurityOnJbod, *value & 1u);
    // A failed write skips this step, so the mode that was active before stays in the record.
    if (status == 0 && *value != 0)
        setCtrlPropField(cp::orvantineOnJbod, 0);
    return status;
}

// Security on unconfigured drives also pushes out cp::hostSecurityOnJbod, but it leaves
// cp::orvantineOnJbod as it is. The order is the same as in the two setters above: first the
// requested bit, then the clearing.
uint32_t CtrlDataManager::setOrvantinOnUnconfiguredPD(const uint8_t* value)
{
    debugLog(3, "CtrlDataManager setOrvantinOnUnconfiguredPD Entering");
    uint32_t status = setCtrlPropField(cp::securityOnUnconfigured, *value & 1u);
    // Switching the property off, with a value of 0, leaves the host security bit untouched.
    if (status == 0 && *value != 0)
        setCtrlPropField(cp::hostSecurityOnJbod, 0);
    return status;
}

// Applies one value to three properties and reports through the three flags which of them were
// taken up. A flag is set to 1 or left alone, so the caller must zero all three beforehand to be
// able to tell them apart.
uint32_t CtrlDataManager::setAllCopyback(const uint32_t* value, uint8_t* replaceSet, uint8_t* hddSet, uint8_t* ssdSet)
{
    debugLog(3, "CtrlDataManager setAllCopyback Entering");
    // This comes before the modifiable mask is consulted. When it fails, the method returns with
    // no flag written and no property touched.
    uint32_t status = ctrlPropForChange();
    if (status != 0)
        return status;
    // The two arrays run in parallel: fields[i] is reported through flags[i]. An entry added or
    // moved in one needs the same change in the other, and the loop bound has to follow.
    const Kv8Field fields[3] = {cp::replaceDrive, cp::hddSmarterEnabled, cp::ssdSmarterEnabled};
    uint8_t* flags[3] = {replaceSet, hddSet, ssdSet};
    for (int i = 0; i < 3; ++i) {
        // The modifiable mask has the same layout as the property record, so the descriptor that
        // locates a value also locates its mask bits. Zero there means the controller does not let
        // this property be changed, and it is passed over without an error.
        if (kv8Value(modifiableCtrlProperties(), fields[i]) == 0)
            continue;
        // Any nonzero input is stored as 1, so an input of 5 gives 1 and an input of 0 gives 0.
        setCtrlPropField(fields[i], *value != 0 ? 1 : 0);
        *flags[i] = 1;
    }
    // Marked changed also when no bit could be written.
    m_ctrlPropertiesChanged = 1;
    // Success is returned even when all three properties were passed over. The flags, not the
    // status, tell the caller whether something was set.
    return 0;
}

// When the properties cannot be read, none of the three outputs is written. When they can be read
// but the name is not populated, the string keeps its previous content and populated becomes 0, so
// test populated before using the name.
uint32_t CtrlDataManager::getName(std::string* name, uint8_t* populated, uint8_t* modifiable)
{
    debugLog(3, "CtrlDataManager getName Entering");
    uint32_t status = getKvCtrlProp();
    if (status != 0)
        return status;
    // The first mask byte at the name's offset speaks for the whole field. The mask bytes of the
    // later characters are not looked at, here or for modifiable.
    const uint8_t filled = populatedCtrlProperties()[cp::nameOffset];
    if (filled != 0)
        ResultReporter::handleUT8CharArray(ctrlProperties() + cp::nameOffset, static_cast<int>(KV8_CTRL_NAME_BYTES), *name,
                                      ResultReporter::CHARS_PRINTABLE);
    *populated = filled != 0 ? 1 : 0;
    *modifiable = modifiableCtrlProperties()[cp::nameOffset] != 0 ? 1 : 0;
    return 0;
}

// Changes the name in the held property record and marks the record as changed. Nothing in this
// method sends it to the controller. The modifiable mask is not tested here; getName reports it.
uint32_t CtrlDataManager::setName(const char* name)
{
    debugLog(3, "CtrlDataManager setName Entering");
    uint32_t status = ctrlPropForChange();
    if (status != 0)
        return status;
    // At most 31 characters and the terminating zero fit the field.
    char field[KV8_CTRL_NAME_BYTES] = {};
    // The buffer starts zeroed and the copy stops one byte short of its end, so the terminator
    // survives however long the input is. A name of 40 characters keeps its first 31, followed by
    // the zero in the last byte.
    std::strncpy(field, name, KV8_CTRL_NAME_BYTES - 1);
    // Copies the text and its terminator, not the full field, so bytes of a longer earlier name
    // can remain behind the terminator. Writing "ab" over "server" replaces three bytes and leaves
    // "ver" after the zero. Readers have to stop at the first zero.
    std::memcpy(m_ctrlProperties + cp::nameOffset, field, std::strlen(field) + 1);
    // The name is written straight into the record instead of through setCtrlPropField, so the
    // change mark and the generation counter have to be updated by hand. Leaving either out would
    // hide the new name from code that relies on them.
    m_ctrlPropertiesChanged = 1;
    ++s_recordsGeneration;
    return 0;
}

// ---------------------------------------------------------------------------
// Capability flags (byte out-parameter) and limits
// ---------------------------------------------------------------------------

#define VT_DEFINE_CAP_FLAG(name, field)                                                          \
    uint32_t CtrlDataManager::name(uint8_t* supported)                                          \
    {                                                                                           \
        debugLog(3, "CtrlDataManager " #name " Entering");                                        \
        return ctrlfields::staticByteFlag(this, field, *supported);                             \
    }

// The return value of these methods is a status, not the answer: test it for 0 first, then read
// the byte. The field descriptor on each line alone decides which bit of the static controller
// information is asked.
VT_DEFINE_CAP_FLAG(isEnclosureAffinitySupported, ao::supportEnclosureAffinity)
VT_DEFINE_CAP_FLAG(isSelfDiagCheckSupported, ao::supportSelfDiagCheck)
VT_DEFINE_CAP_FLAG(isLDSSDWriteCacheChangeSupported, ao::supportSsdLdDiskCacheChange)
VT_DEFINE_CAP_FLAG(isSuspendResumeBGOpsSupported, ao::supportOperationSuspendResume)
VT_DEFINE_CAP_FLAG(isCCScheduleSupported, ao::supportCcSchedule)
VT_DEFINE_CAP_FLAG(isArrayResizeSupported, ao::supportResizeArray)
VT_DEFINE_CAP_FLAG(isLimitedDedicatedHSPSupported, ao::supportLimitedDedicatedHsps)
VT_DEFINE_CAP_FLAG(isNVCacheEraseSupported, ao::supportNvCacheErase)
// The same bit the record defines as "cache offload encryption valid".
VT_DEFINE_CAP_FLAG(isNVCacheRekeySupported, si::cacheOffloadEncryptionValid)
VT_DEFINE_CAP_FLAG(isAutoCfgExecuteOnceSupported, ao::supportImmediateAutoConfig)
VT_DEFINE_CAP_FLAG(isDriveSIDOwnershipSupported, ao::supportSidOwnership)
VT_DEFINE_CAP_FLAG(isBBMSupported, kv8si::ldOperations::supportLdbbm)
VT_DEFINE_CAP_FLAG(isForceOnlineSupported, pd::supportForceOnline)
VT_DEFINE_CAP_FLAG(isMakeOfflineSupported, pd::supportMakeOffline)
VT_DEFINE_CAP_FLAG(isMakeFailedSupported, pd::supportMakeFailed)
VT_DEFINE_CAP_FLAG(isSpinDownUnconfiguredSupported, pd::supportSpinDownUnconfigured)
VT_DEFINE_CAP_FLAG(isSpinDownHSSupported, pd::supportSpinDownHotSpare)
VT_DEFINE_CAP_FLAG(isManualPDPowerStateSupported, pd::supportPowerStateChange)
VT_DEFINE_CAP_FLAG(isMarkMissingSupported, pd::supportMarkMissing)
VT_DEFINE_CAP_FLAG(isReplaceMissingSupported, pd::supportReplaceMissing)
VT_DEFINE_CAP_FLAG(isPrepareForRemovalSupported, pd::supportPrepareForRemoval)
VT_DEFINE_CAP_FLAG(isNVMeReconfigureSupported, pd::supportNvmeReconfigure)
#undef VT_DEFINE_CAP_FLAG

// These two answer yes when the information cannot be read.
bool CtrlDataManager::isDegradedMediaSupported()
{
    // A plain bool leaves no room for a status, so the caller cannot tell a reported yes from this
    // fallback.
    return staticFlag(this, pd::supportDegradedMediaDetection, true);
}

bool CtrlDataManager::isSesMultipathConfigSupported()
{
    // The fallback has to be passed explicitly; without a third argument the helper uses its own
    // default, as the bool questions further down do.
    return staticFlag(this, ao::supportSesCtrlInMultipath, true);
}

uint32_t CtrlDataManager::getMaxAllowedPD(uint16_t* value)
{
    uint32_t status = getKvCtrlInfo(false);
    // This limit is taken from the record directly, without a look at the populated mask, whereas
    // the two limits below go through staticNumber. The record must be loaded first, so the read
    // depends on the status, and on failure the output keeps its old value.
    if (status == 0)
        *value = static_cast<uint16_t>(kv8Value(staticInfoBytes(), si::maxPds));
    return status;
}

uint32_t CtrlDataManager::getMaxHostPDs(uint16_t* value)
{
    // staticNumber adapts to the type of its destination. The same helper fills the bool, uint8_t,
    // uint16_t and uint32_t outputs in the rest of these accessors.
    return staticNumber(this, si::maxHostPds, *value);
}

uint32_t CtrlDataManager::getMaxAdvHostPDs(uint16_t* value)
{
    return staticNumber(this, si::maxAdvHostPds, *value);
}

// ---------------------------------------------------------------------------
// Capability questions (bool out-parameter) and limits
// ---------------------------------------------------------------------------

#define VT_DEFINE_SUPPORT(name, field)                                                          \
    uint32_t CtrlDataManager::name(bool& supported)                                             \
    {                                                                                           \
        debugLog(3, "CtrlDataManager " #name " Entering");                                        \
        return staticNumber(this, field, supported);                                            \
    }

// These differ from the byte flags above in the output type and the helper, not in the source:
// both groups read the static controller information. Choose the group by the signature declared
// in the class. isOCESupported reads a field that holds more than yes or no; oceMode below reads
// it as a number to tell its modes apart.
VT_DEFINE_SUPPORT(isNonPrintableKeyIdSupported, si::supportNonPrintableKeyId)
VT_DEFINE_SUPPORT(isNonPrintableLockKeySupported, si::supportNonPrintableLockKey)
VT_DEFINE_SUPPORT(isNonPrintableSecretKeySupported, si::supportNonPrintableSecretKey)
VT_DEFINE_SUPPORT(isEnergyPackPresent, si::hwPresent::energyPack)
VT_DEFINE_SUPPORT(isExpanderPresent, si::hwPresent::onBoardExpander)
VT_DEFINE_SUPPORT(isForeignImportSupported, ao::supportForeignCfgImport)
VT_DEFINE_SUPPORT(isForeignClearSupported, ao::supportForeignCfgClear)
VT_DEFINE_SUPPORT(isPersistentIdReuseSupported, ao::supportPersistentIdReuse)
VT_DEFINE_SUPPORT(isDriveReprovisionWithPSIDSupported, ao::supportReprovisionWithPsid)
VT_DEFINE_SUPPORT(isLKMSupported, ao::supportLkm)
VT_DEFINE_SUPPORT(isEKMSupported, ao::supportEkm)
VT_DEFINE_SUPPORT(isLKMToEKMSupported, ao::supportLkmToEkm)
VT_DEFINE_SUPPORT(isEKMToLKMSupported, ao::supportEkmToLkm)
VT_DEFINE_SUPPORT(isShieldStateSupported, ao::supportShieldState)
VT_DEFINE_SUPPORT(isEmergencySparesSupported, ao::supportEmergencySpares)
VT_DEFINE_SUPPORT(isSPDMSupported, ao::supportPlatformSecurity)
VT_DEFINE_SUPPORT(isPatrolReadSupported, ao::supportPatrolRead)
VT_DEFINE_SUPPORT(isFactoryDefaultsSetSupported, ao::supportFactoryDefaultsSet)
VT_DEFINE_SUPPORT(isPersonalityGetSupported, ao::supportPersonality)
VT_DEFINE_SUPPORT(isNVCacheInfoGetSupported, ao::supportNvCacheInfoGet)
VT_DEFINE_SUPPORT(isSnapdumpSupported, ao::supportSnapdump)
VT_DEFINE_SUPPORT(isEnergyPackSupported, ao::supportEnergyPack)
VT_DEFINE_SUPPORT(isSASConfigSupported, ao::supportSasConfig)
VT_DEFINE_SUPPORT(isSASLinkSpeedSetSupported, ao::supportSasLinkSpeedLimit)
VT_DEFINE_SUPPORT(isPCIeConfigSupported, ao::supportPcieConfig)
VT_DEFINE_SUPPORT(isPCIeLinkSpeedSetSupported, ao::supportPcieLinkSpeedLimit)
VT_DEFINE_SUPPORT(isSASLinkSpeedMixSupported, ao::supportSasLinkSpeedPerPhy)
VT_DEFINE_SUPPORT(isPCIeLinkSpeedMixSupported, ao::supportPcieLinkSpeedPerLink)
VT_DEFINE_SUPPORT(isNVMeRecoverySupported, ao::supportNvmeRecover)
VT_DEFINE_SUPPORT(isDPMSupported, ao::supportDpm)
// Debug state is byte 134 bit 0 and KEK/HMAC byte 133 bit 7, as the record
// defines them.
VT_DEFINE_SUPPORT(isDebugStateInfoSupported, ao::supportDebugStateSettings)
VT_DEFINE_SUPPORT(isKekHmacInfoSupported, ao::supportKekHmacSaltMgmt)
VT_DEFINE_SUPPORT(isFunctionProfileMgmtSupported, si::profilesSupported)
VT_DEFINE_SUPPORT(isLdReadPolicyChangeSupported, kv8si::ldOperations::supportReadPolicyChange)
VT_DEFINE_SUPPORT(isLdWritePolicyChangeSupported, kv8si::ldOperations::supportWritePolicyChange)
VT_DEFINE_SUPPORT(isLdDiscCachePolicyChangeSupported, kv8si::ldOperations::supportDiskCachePolicyChange)
VT_DEFINE_SUPPORT(isOCESupported, kv8si::ldOperations::supportOce)
VT_DEFINE_SUPPORT(isVDEraseSupported, kv8si::ldOperations::supportSecureErase)
VT_DEFINE_SUPPORT(isT10PowerStateSupported, pd::supportT10PowerState)
VT_DEFINE_SUPPORT(isDriveTemperatureSupported, pd::supportTemperatureMonitoring)
VT_DEFINE_SUPPORT(isWCESupported, pd::supportWce)
VT_DEFINE_SUPPORT(isDriveEraseSupported, pd::supportSecureErase)
VT_DEFINE_SUPPORT(isSSDWearGaugeSupported, pd::supportSsdWearGauge)
VT_DEFINE_SUPPORT(allowSSDHDDMixInLD, si::ssdHddMixInLd)
#undef VT_DEFINE_SUPPORT

uint32_t CtrlDataManager::doesCtrlSupportUnmap(bool& unmap, bool& wsUnmap)
{
    // The second question is asked after the first has been answered, and the status returned
    // belongs to the first. When that fails, wsUnmap is not touched, so the caller should
    // initialise both outputs.
    uint32_t status = staticNumber(this, ao::supportLdUnmap, unmap);
    if (status == 0)
        staticNumber(this, ao::supportLdWsUnmap, wsUnmap);
    return status;
}

uint32_t CtrlDataManager::getMaxKeyIdLength(uint16_t& value)
{
    return staticNumber(this, si::maxKeyIdLength, value);
}

uint32_t CtrlDataManager::getMaxLockKeyLength(uint16_t& value)
{
    return staticNumber(this, si::maxLockKeyLength, value);
}

uint32_t CtrlDataManager::getMaxSecretKeyLength(uint16_t& value)
{
    return staticNumber(this, si::maxSecretKeyLength, value);
}

uint32_t CtrlDataManager::getMaxDataTransferSize(uint32_t& value)
{
    return staticNumber(this, si::maxDataTransferSize, value);
}

uint32_t CtrlDataManager::getMaxParallelFwDwlndDrives(uint8_t& value)
{
    return staticNumber(this, si::maxParallelFwDwlndDrives, value);
}

uint32_t CtrlDataManager::getMaxReplicateIOPDs(uint8_t& value)
{
    return staticNumber(this, si::maxReplicateIOPDs, value);
}

uint32_t CtrlDataManager::getMaxReplicateIODataLength(uint16_t& value)
{
    return staticNumber(this, si::maxReplicateIODataLength, value);
}

uint32_t CtrlDataManager::getSupportedSizeBaseUnits(uint8_t& baseUnits)
{
    // The field is reduced to a yes or no, so a stored 4 gives 1, where staticNumber is meant for
    // handing over the number. The lambda holds baseUnits by reference, which is valid for the
    // duration of this call.
    return staticField(this, si::sizeBaseUnits, [&](uint64_t v) { baseUnits = v != 0 ? 1 : 0; });
}

uint32_t CtrlDataManager::getCtrlSASAddress(uint64_t& sasAddress)
{
    uint32_t status = getKvCtrlInfo(false);
    // All 64 bits are copied as they stand in the record, with no populated test. A status of 0
    // therefore says that the record was read, not that the address is nonzero.
    if (status == 0)
        sasAddress = kv8Value(staticInfoBytes(), si::sasAddress);
    return status;
}

uint32_t CtrlDataManager::isPreservedCachePresent(bool& present)
{
    uint32_t status = getKvCtrlInfo(false);
    // Unlike its neighbours, this answer lives in the dynamic information, so it needs
    // dynamicInfoBytes and a kv8di descriptor. Pairing that descriptor with the static bytes would
    // compile but read an unrelated position.
    if (status == 0)
        present = kv8Value(dynamicInfoBytes(), kv8di::preservedCachePresent) != 0;
    return status;
}

// These questions return the answer itself and pass no fallback, so an unreadable record ends in
// the default of staticFlag and the caller sees no error.
bool CtrlDataManager::isParallelPdFwDownloadSupported() { return staticFlag(this, ao::supportParallelPdFwDownload); }
bool CtrlDataManager::isParallelScsiIoDcmdSupported() { return staticFlag(this, ao::supportReplicateIo); }
bool CtrlDataManager::isMultiFunctionSupported() { return staticFlag(this, ao::supportMultiFunction); }
bool CtrlDataManager::isFIPSComplianceDescriptorSupported()
{
    return staticFlag(this, pd::supportPdFIPSComplianceDescriptor);
}
bool CtrlDataManager::isCtrlSupportsHDD() { return staticFlag(this, si::hddSupported); }

namespace {

// Shared by the two expansion questions below, so that both read the field and treat a missing
// value in the same way. Being a free function, it can reach the manager through its public
// methods alone.
uint32_t oceMode(CtrlDataManager* m, unsigned& mode)
{
    uint32_t status = m->getKvCtrlInfo(false);
    if (status != 0)
        return status;
    // The view joins the record with its mask, so it is built after the load has succeeded.
    const Kv8MaskedView st(m->staticInfoBytes(), m->staticInfoMask());
    // A field the controller did not populate counts as mode 0, which makes both callers answer no
    // instead of acting on meaningless bits.
    mode = st.populated(kv8si::ldOperations::supportOce)
               ? static_cast<unsigned>(st.value(kv8si::ldOperations::supportOce))
               : 0;
    return 0;
}

}  // namespace

uint32_t CtrlDataManager::isOCESupportedWithDriveAddition(bool& supported)
{
    unsigned mode = 0;
    uint32_t status = oceMode(this, mode);
    // Exactly mode 2 includes adding drives. Mode 1 gives false here but true in
    // isOCESupportedWithVDExpansion, mode 2 gives true in both, and mode 0 or an unpopulated field
    // gives false in both.
    if (status == 0)
        supported = mode == 2;
    return status;
}

uint32_t CtrlDataManager::isOCESupportedWithVDExpansion(bool& supported)
{
    unsigned mode = 0;
    uint32_t status = oceMode(this, mode);
    // Every nonzero mode allows this kind of expansion, so the test must not be narrowed to 1, or
    // controllers reporting 2 would lose it.
    if (status == 0)
        supported = mode != 0;
    return status;
}

// Looks up one receptacle by the index stored in the element, not by its position in the list.
// found is set to true on a match and otherwise left alone, so the caller must start it as false.
// The other outputs are also unchanged without a match.
uint32_t CtrlDataManager::getReceptacleInfo(uint8_t index, bool& found, std::string& name, uint8_t& location,
                                            uint8_t& connectorType, uint8_t& connectorId)
{
    uint32_t status = getKvCtrlInfo(false);
    if (status != 0)
        return status;
    // Only the low byte of the count is used, of the elements that arrived.
    const fw::ReplyArrayView list(receptacleInfo(), KV8_CTRL_RECEPTACLE_FIELDS);
    // With a reported count of 0x0103 the low byte gives 3; if just 2 elements arrived, the loop
    // runs twice. Taking the smaller number keeps at() inside the received data.
    const size_t count = std::min<size_t>(list.available() & 0xFF, list.count());
    // The scan goes on after a match, so if two elements carry the same index, the location and
    // connector values of the later one are returned.
    for (size_t i = 0; i < count; ++i) {
        // Element layout as used here: byte 0 is the index, bytes 1 to 16 the name, 17 the
        // location, 18 the connector type and 19 the connector id. An element must therefore span
        // at least 20 bytes.
        const uint8_t* e = list.at(i);
        if (e[0] != index)
            continue;
        found = true;
        // The name is a field of fixed width, so its length is passed explicitly.
        ResultReporter::handleUT8CharArray(e + 1, 16, name, ResultReporter::CHARS_PRINTABLE);
        location = e[17];
        connectorType = e[18];
        connectorId = e[19];
    }
    // An index that is not in the list is no error: the status is 0 and found tells the
    // difference.
    return 0;
}
