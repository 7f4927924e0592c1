// Controller health: Optimal, Need Attention or Critical, with one sentence
// per reason; the boot-device check before destructive operations; the
// firmware's feature-compatibility lists.
#include "datamgr/CtrlDataManager.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "datamgr/BootDeviceAnswer.h"
#include "datamgr/ConfigDataManager.h"
#include "datamgr/DriveDataManager.h"
#include "datamgr/VolumeDataManager.h"
#include "datamgr/sections/FeatureRows.h"
#include "facade/VantorumFacade.h"
#include "model/PhysicalDevice.h"
#include "model/VirtualDisk.h"
#include "output/DebugLog.h"
#include "output/ResultReporter.h"
#include "storagelib/abi/Mpi3.h"

namespace si = kv8si;
namespace di = kv8di;
namespace ep = featurerows::epack;

namespace {

// Lower numbers are worse here, so these values must not be compared as if a higher one meant more
// trouble.
constexpr uint8_t kCritical = 0;
constexpr uint8_t kNeedsAttention = 1;
constexpr uint8_t kOptimal = 2;

constexpr uint8_t kVdOptimal = 3;
constexpr uint8_t kEnclStatusNone = 0;
constexpr uint8_t kEnclStatusFaulty = 2;
constexpr uint8_t kEnclStatusNeedsAttention = 3;

constexpr size_t kIocFactsRequestBytes = 32;
constexpr size_t kIocFactsReplyBytes = 16;
constexpr size_t kIocFactsDataBytes = 112;
constexpr uint8_t kMpiFunctionOffset = 3;
constexpr uint8_t kDirectionFromController = 2;
constexpr uint16_t kIocExceptionPcieDisabled = 0x0080;
constexpr uint16_t kIocExceptionSecondaryImage = 0x0001;

constexpr uint8_t kIoUnitPage8 = 8;
constexpr uint8_t kActionReadCurrent = 2;
constexpr uint8_t kPageTypeIoUnit = 0;
constexpr size_t kSecureBootModeOffset = 8;
constexpr uint8_t kSecureDebug = 0x04;

constexpr uint8_t kObjVirtualDrive = 2;
constexpr uint8_t kObjDrive = 3;
// Serves twice: as the indicator byte found in a boot-device answer and as the state handed to the
// caller. The value 15 below occurs only in answers and is reported to callers as 2.
constexpr uint8_t kBootHeld = 1;
constexpr uint8_t kBootCannotTell = 15;
constexpr uint8_t kBootNone = 0;
constexpr uint8_t kBootUnknown = 2;

// Reads little-endian whatever the host's byte order or the pointer's alignment: bytes 0x34 0x12
// give 0x1234.
uint16_t u16At(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Appends a sentence once: the mark remembers that it was added.
void addOnce(ArrayList<std::string>* reasons, bool& mark, const char* sentence)
{
    if (mark)
        return;
    mark = true;
    reasons->add(sentence);
}

}  // namespace

// Works in two stages. The critical checks come first and end the call if one hits, so a critical
// controller gets no attention sentences. Otherwise the attention checks run, and any sentence
// they add lowers the health. Reads that fail on the way are noted in gaps rather than returned;
// only the two reads at the start can make the call fail, and then health and gaps are left
// unwritten.
uint32_t CtrlDataManager::getControllerStatus(uint8_t* health, ArrayList<std::string>* reasons, HealthGaps* gaps)
{
    HealthGaps missed;
    debugLog(3, "CtrlDataManager::getControllerStatus Entering");
    uint32_t status = getKvCtrlInfo(false);
    if (status != 0)
        return status;
    status = getKvCtrlProp();
    if (status != 0)
        return status;

    // The views and dyn are built from member pointers, so they come after the two reads that fill
    // those members.
    const Kv8MaskedView st(m_kvStaticCtrlInfo_, m_kvPopulatedStaticCtrlInfo_);
    const uint8_t* dyn = m_kvDynamicCtrlInfo_;
    const Kv8MaskedView prop(m_ctrlProperties, m_populatedCtrlProperties);
    auto dynFlag = [dyn](Kv8Field f) { return kv8Value(dyn, f) != 0; };
    auto add = [reasons](const char* sentence) { reasons->add(sentence); };

    *health = kOptimal;

    // ---- critical ----
    if (kv8Value(dyn, di::memUnCorrectableErrorCount) != 0) {
        *health = kCritical;
        add("One or more uncorrectable errors are detected in the DDR memory");
    }
    if (dynFlag(di::safeModeBoot)) {
        *health = kCritical;
        add("The controller is running in safe mode");
    }
    // Preserved cache gives one of three results: critical when booting with it is known to be
    // disallowed, attention when it is known to be allowed, and no sentence when the property is
    // not populated.
    const bool preservedCache = dynFlag(di::preservedCachePresent);
    const bool bootWithCacheKnown = prop.populated(kv8cp::bootWithPreservedCache);
    const bool bootWithCache = prop.value(kv8cp::bootWithPreservedCache) != 0;
    if (preservedCache && bootWithCacheKnown && !bootWithCache) {
        *health = kCritical;
        add("The preserved cache is present, and the controller does not allow booting with the preserved cache");
    }
    // Stays 0 when no energy pack is present, so the attention stage below does not take a missing
    // pack for a failed read.
    uint32_t ePackStatus = 0;
    if (st.flag(si::hwPresent::energyPack)) {
        ePackStatus = getEPackStatus();
        // A failed read leaves open whether the pack has an error, so the gap belongs to the
        // critical stage even though the checks go on.
        missed.critical = ePackStatus != 0;
        if (ePackStatus == 0 && m_ePackStatus &&
            featurerows::ePackState(m_ePackStatus) == featurerows::EPackState::Error) {
            *health = kCritical;
            add("The energy pack has one or more errors");
        }
    }
    if (*health == kCritical) {
        if (gaps)
            *gaps = missed;
        debugLog(3, "CtrlDataManager::getControllerStatus Exiting retCode:0 status:%d", *health);
        return 0;
    }

    // ---- needs attention ----
    const uint16_t before = reasons->getCount();
    if (preservedCache && bootWithCacheKnown && bootWithCache)
        add("The preserved cache is present, and the controller allows booting with the preserved cache");
    // A condition counts only if its bit is also set in the warning mask: conditions 0x06 with
    // mask 0x04 warn, with mask 0x08 they do not.
    if (ePackStatus == 0 && m_ePackStatus &&
        (kv8Value(m_ePackStatus, ep::conditions) & kv8Value(m_ePackStatus, ep::warningMask)) != 0)
        add("The energy pack has one or more warnings");

    ConfigDataManager* config = ConfigDataManager::getInstance(m_controller);
    // The drive and volume checks below rely on a fresh configuration. When the refresh fails they
    // are skipped and a gap is noted, so stale states do not produce sentences.
    const bool refreshed = config && config->updateConfig(m_controller, false, false, true, false, false) == 0;
    if (config && !refreshed)
        missed.attention = true;
    ArrayList<PhysicalDevice*>* drives = config ? config->getPdList() : nullptr;
    if (refreshed && drives) {
        // One mark per sentence. The loop goes through all drives instead of stopping at the first
        // hit, because a later drive may add a different sentence.
        bool corrupt = false, bad = false, offline = false, failed = false, unsupported = false;
        for (unsigned short i = 0; i < drives->getCount(); ++i) {
            PhysicalDevice* pd = drives->get(i);
            // Starts as true so that a drive is reported as unsupported only on an actual answer.
            bool supported = true;
            bool formatCorrupt = false;
            // A drive whose facts cannot be read is not known to be well.
            if (pd->isSupported(&supported) != 0 || pd->getDriveFormatCorruptStatus(&formatCorrupt) != 0)
                missed.attention = true;
            std::string state;
            uint8_t code = 0;
            // Without a state there is nothing to compare, so the drive is recorded as a gap and
            // the loop moves on.
            if (pd->getShortLUNStatus(state, &code) != 0) {
                missed.attention = true;
                continue;
            }
            if (formatCorrupt)
                addOnce(reasons, corrupt, "Drive media format is corrupted for one or more drives");
            if (state == "Bad")
                addOnce(reasons, bad, "One or more drives are in a bad state");
            if (state == "Offline")
                addOnce(reasons, offline, "One or more drives are in an offline state");
            if (state == "Failed")
                addOnce(reasons, failed, "One or more drives are in a failed state");
            if (!supported)
                addOnce(reasons, unsupported, "One or more unsupported drives are present");
        }
    }
    ArrayList<VirtualDisk*>* vds = config ? config->getVdList() : nullptr;
    if (refreshed && vds) {
        for (unsigned short i = 0; i < vds->getCount(); ++i) {
            uint8_t state = 0;
            if (vds->get(i)->getState(&state) != 0)
                missed.attention = true;
            if (state != kVdOptimal) {
                add("One or more virtual drives are not in an optimal state");
                // The sentence speaks of one or more, so the first hit settles it.
                break;
            }
        }
    }

    DriveDataManager* driveManager = DriveDataManager::getInstance(m_controller);
    ArrayList<EnclosureRecord*> enclosures(4);
    if (driveManager->getAllEnclosureList(&enclosures) != 0) {
        missed.attention = true;
    } else {
        for (unsigned short i = 0; i < enclosures.getCount(); ++i) {
            const EnclosureRecord* e = enclosures.get(i);
            // A fault value counts only together with state 0; states 2 and 3 count by themselves.
            // State 0 with fault 1 adds the sentence, while state 1 with fault 1 does not.
            if ((e->state == kEnclStatusNone && e->fault != 0) || e->state == kEnclStatusNeedsAttention ||
                e->state == kEnclStatusFaulty) {
                add("One or more enclosures are in a fault or needs attention state");
                break;
            }
        }
    }
    // The records in the list are owned here. The loop stands outside the branch above so that
    // records added before a failed call are freed as well.
    for (unsigned short i = 0; i < enclosures.getCount(); ++i)
        delete enclosures.get(i);

    // The drive list as it stands, also after a failed refresh.
    drives = config ? config->getPdList() : nullptr;
    if (drives) {
        for (unsigned short i = 0; i < drives->getCount(); ++i) {
            bool foreign = false;
            const int foreignStatus = drives->get(i)->isForeign(&foreign);
            // The foreign flag is used only if its read succeeded; a failure becomes a gap and the
            // search goes on with the next drive.
            if (foreignStatus != 0)
                missed.attention = true;
            if (foreignStatus == 0 && foreign) {
                add("One or more drives are in a foreign state");
                break;
            }
        }
    }

    if (dynFlag(di::systemRebootRequired))
        add("A system reboot is required");
    if (dynFlag(di::systemShutdownRequired))
        add("A system shutdown is required");
    if (dynFlag(di::lockKeyRekeyPending))
        add("The security key change (alias re-key) is pending");

    // The IOC facts are fetched with a raw MPI request: zeroed except for the function code at
    // byte 3, with the data landing in facts.
    uint8_t request[kIocFactsRequestBytes] = {};
    uint8_t reply[kIocFactsReplyBytes] = {};
    uint8_t facts[kIocFactsDataBytes] = {};
    request[kMpiFunctionOffset] = MPI3_FUNCTION_IOC_FACTS;
    const uint32_t factsStatus = VantorumFacade::getInstance()->issueMPIMessagePassthru(
        m_ctrlId, request, reply, MPI3_FUNCTION_IOC_FACTS, kDirectionFromController, facts, kIocFactsDataBytes);
    if (factsStatus != 0)
        missed.attention = true;
    if (factsStatus == 0) {
        // The exception word is a bit set, so both sentences can apply: 0x0081 carries the PCIe
        // bit and the secondary-image bit. The PCIe one matters only on a controller that supports
        // NVMe.
        const uint16_t exceptions = u16At(facts + offsetof(Mpi3IOCFactsData, IOCExceptions));
        if (kv8Value(m_kvStaticCtrlInfo_, si::nvmeSupported) && (exceptions & kIocExceptionPcieDisabled))
            add("The controller supports NVMe drives but the PCIe interface is disabled");
        if (exceptions & kIocExceptionSecondaryImage)
            add("The controller is running a secondary firmware image");
    }

    uint8_t* page = nullptr;
    uint32_t pageBytes = 0;
    const uint32_t pageStatus = getManufacturingPage(kIoUnitPage8, kActionReadCurrent, kPageTypeIoUnit, &page, 0,
                                                     &pageBytes);
    // A page the controller does not have (or one of length 0) leaves the
    // check out; it is no failed read.
    if (pageStatus != 0 && !lastPageAbsent())
        missed.attention = true;
    // Byte 8 exists only if the page has at least 9 bytes, hence the strict comparison before it
    // is read.
    if (pageStatus == 0 && page && pageBytes > kSecureBootModeOffset && (page[kSecureBootModeOffset] & kSecureDebug))
        add("The controller has booted in a secure debug mode");
    // The page buffer belongs to this method after the call. Deleting a null pointer does nothing,
    // so no test is needed when no page came back.
    delete[] page;

    if (drives) {
        bool recoverySupported = false;
        const uint32_t recoveryStatus = isNVMeRecoverySupported(recoverySupported);
        if (recoveryStatus != 0)
            missed.attention = true;
        // The drives are asked about recovery only when the controller says it supports it; a
        // failed support query is a gap, not a reason.
        if (recoveryStatus == 0 && recoverySupported) {
            for (unsigned short i = 0; i < drives->getCount(); ++i) {
                bool recover = false;
                const int recoverStatus = drives->get(i)->isDriveRecoverRequired(&recover);
                if (recoverStatus != 0)
                    missed.attention = true;
                if (recoverStatus == 0 && recover) {
                    add("One or more drives are in an unusable state");
                    break;
                }
            }
        }
    }

    // A gap alone does not change the health. The result can be Optimal while gaps says that some
    // check was not completed, so a caller that needs certainty must look at both.
    if (reasons->getCount() != before)
        *health = kNeedsAttention;
    if (gaps)
        *gaps = missed;
    debugLog(3, "CtrlDataManager::getControllerStatus Exiting retCode:0 status:%d", *health);
    return 0;
}

// Returns false only when no boot device was found. True means either that one is held or that
// this could not be settled, and bootState tells which, so a caller can refuse a destructive step
// on true alone. m_bootCheckStatus is cleared at each call and keeps a status worth reporting, if
// there is one.
bool CtrlDataManager::isOSDriveOrLD(uint16_t persistentId, uint8_t& bootState, uint8_t objType)
{
    debugLog(3, "CtrlDataManager::isOSDriveOrLD Entering");
    m_bootCheckStatus = 0;
    // Only virtual drives and drives have an exposure check; other object types go straight to the
    // boot-device query.
    if (objType == kObjVirtualDrive || objType == kObjDrive) {
        bool exposed = false;
        int status = 0;
        if (objType == kObjVirtualDrive) {
            status = VolumeDataManager::getInstance(m_controller)->isExposedToHost(persistentId, &exposed);
        } else {
            uint8_t pdExposed = 0;
            status = DriveDataManager::getInstance(m_controller)->isPDExposedToHost(persistentId, &pdExposed);
            exposed = pdExposed != 0;
        }
        // A failed lookup and an object that is not exposed to the host both end as unknown,
        // without a boot-device query.
        if (status != 0 || !exposed) {
            // A status the transport decoded (a driver errno, an IOC or
            // firmware status); the library's own codes stay the check's own
            // refusal.
            if (status > 0 && status <= 0xFF)
                m_bootCheckStatus = status;
            bootState = kBootUnknown;
            return true;
        }
    }

    // The trailing parentheses zero both buffers, so every byte of the request except the id is 0.
    std::unique_ptr<uint8_t[]> request(new uint8_t[VT8_BOOT_DEVICE_RECORD_SIZE]());
    std::unique_ptr<uint8_t[]> reply(new uint8_t[VT8_BOOT_DEVICE_RECORD_SIZE]());
    // The id goes in little-endian: 0x0123 is stored as 0x23 in byte 8 and 0x01 in byte 9.
    request[8] = static_cast<uint8_t>(persistentId);
    request[9] = static_cast<uint8_t>(persistentId >> 8);
    uint8_t* requestPtr = request.get();
    uint8_t* replyPtr = reply.get();
    const uint32_t status = VantorumFacade::getInstance()->getBootDeviceInfo(m_ctrlId, &requestPtr, &replyPtr);
    if (status != 0) {
        // The device's own failed answer to a read of its first blocks is a
        // failed device read, as in every view of a drive.
        if (VantorumFacade::lastOutcome().origin == StatusOrigin::Device)
            m_bootCheckStatus = kDeviceReadFailedStatus;
        else if (status <= 0xFF)
            m_bootCheckStatus = static_cast<int>(status);
        bootState = kBootUnknown;
        return true;
    }
    switch (bootcheck::stateOfAnswer(replyPtr, VT8_BOOT_DEVICE_RECORD_SIZE)) {
    case bootcheck::BootState::Held:
        bootState = kBootHeld;
        return true;
    case bootcheck::BootState::Unknown:
        bootState = kBootUnknown;
        return true;
    case bootcheck::BootState::None:
        break;
    }
    bootState = kBootNone;
    return false;
}

// Walks the entries of an answer: a header of 8 bytes with the entry count at byte 2 and the entry
// size at byte 6, then the entries, each with its indicator at byte 2. The first indicator of 1 or
// 15 decides; other values are passed over.
bootcheck::BootState bootcheck::stateOfAnswer(const uint8_t* answer, size_t size)
{
    if (!answer || size < 8)
        return BootState::None;
    const uint16_t count = u16At(answer + 2);
    const uint16_t step = u16At(answer + 6);
    constexpr size_t kIndicatorAt = 2;
    // A step of 0 would examine the same entry again and again, so it ends the walk at once.
    for (uint16_t i = 0; step != 0 && i < count; ++i) {
        const size_t at = 8 + size_t(i) * step;
        // The count comes from the answer and may exceed the buffer. With step 4 the indicators
        // lie at 10 and 14, so in a buffer of 14 bytes only the first is read.
        if (at + kIndicatorAt >= size)
            break;
        const uint8_t indicator = answer[at + kIndicatorAt];
        if (indicator == kBootHeld)
            return BootState::Held;
        if (indicator == kBootCannotTell)
            return BootState::Unknown;
    }
    return BootState::None;
}

namespace {

// Any bit set in the words that hold the valid bits of a query-list bit
// map, read within what arrived.
bool anyBitSet(fw::Answer bitmap)
{
    const fw::Answer words = fw::BitmapView(bitmap).words();
    for (size_t k = 0; k < words.arrived(); ++k)
        if (words.bytes()[k] != 0)
            return true;
    return false;
}

}  // namespace

// Runs three queries in order and stops at the first that fails or finds a set bit. A return of 0
// therefore does not mean compatible: the caller has to look at the flags as well.
uint32_t CtrlDataManager::isFWCompatible(bool& listRead, bool& noError, bool& noWarning)
{
    debugLog(3, "CtrlDataManager::isFWCompatible Entering");
    // All flags start as true and only the step that stops the run clears its own. If the error
    // step stops it, noWarning is still true although the warnings were never queried.
    listRead = noError = noWarning = true;
    VantorumFacade* facade = VantorumFacade::getInstance();
    struct Step {
        uint8_t type;
        bool* flag;
        bool bitmap;
    };
    // The order matters because of the early stop. The first step only proves that the query list
    // can be read, so its contents are not searched for bits.
    const Step steps[] = {
        {KV8_QUERY_TYPE_QUERY_LIST, &listRead, false},
        {KV8_QUERY_TYPE_FEATURE_COMPATIBILITY_ERROR, &noError, true},
        {KV8_QUERY_TYPE_FEATURE_COMPATIBILITY_WARNING, &noWarning, true},
    };
    for (const Step& step : steps) {
        KV8_QUERY_BLOCK query;
        std::memset(&query, 0, sizeof query);
        query.b[0] = step.type;
        fw::HeldAnswer list;
        const uint32_t status = facade->getQueryList(m_ctrlId, &list, query);
        if (status != 0) {
            *step.flag = false;
            return status;
        }
        // An error bitmap with the bytes 0x00 0x04 has a bit set, so noError becomes false and the
        // call returns 0, since the query itself worked.
        const bool flagged = step.bitmap && anyBitSet(list);
        if (flagged) {
            *step.flag = false;
            return 0;
        }
    }
    return 0;
}
