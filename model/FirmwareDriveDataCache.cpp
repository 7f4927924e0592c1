// The drive data cache: the drive's library records, fetched once, and the
// getters that answer from them.
#include <algorithm>

#include "output/DebugLog.h"
#include "output/ResultCatalogue.h"
#include "output/ResultReporter.h"
#include "storagelib/abi/Kv8DriveRecords.h"
#include "storagelib/abi/Vt8LibTypes.h"
#include "facade/UnfitAnswer.h"
#include "facade/VantorumFacade.h"
#include "transport/ReadNames.h"
#include "model/DriveRecords.h"
#include "model/FirmwareDriveData.h"

using namespace drv;

namespace {
// Loads a drive's library records through the facade and answers field questions from the held
// copies. Most getters first call getKvPdInfo, which reads what is not yet held, and then consult
// the record's populated twin before using a value. Drive information, unit lists and inquiry
// lists are cached separately, so a question about a slot does not cost a unit read. Unit sizes
// are condensed into a summary after each successful unit read, and inquiry data is reached
// through pointers into the held lists. A few helpers, such as the unit count and size list, load
// nothing and depend on an earlier read.
void release(uint8_t*& buffer)
{
    delete[] buffer;
    buffer = nullptr;
}
// The trailing parentheses zero the array, so bytes a read leaves unwritten are 0 and not leftover
// memory. The array form of new matches the delete[] in release.
uint8_t* zeroed(size_t size) { return new uint8_t[size](); }

// Why a drive's information is no answer: the paths it lists name no
// enclosure on a primary path, where every drive a list names has one.
constexpr char kNoEnclosurePath[] = "no path of its answer names the drive's enclosure";

// Bytes of the dynamic information read here.
constexpr size_t kDynSupport = 16, kDynFwState = 24, kDynSecurity = 28, kDynWidthCapable = 30,
                 kDynWidthNegotiated = 31, kDynLuCount = 33;
// Bytes of the static information.
constexpr size_t kStaticRef = 8, kStaticSeq = 10, kStaticCaps = 13, kStaticRecording = 17, kStaticMedia = 18,
                 kStaticSlot = 20, kStaticInterface = 24;
}  // namespace

FirmwareDriveData::FirmwareDriveData(Controller* controller, FirmwareDriveId* id) : DriveData(controller, id), pdId_(id) {}

// The allowed operations and the unit summary are freed here because releaseDriveInfo leaves them
// alone. The HeldAnswer members clean up through their own destructors, and pdId_ is not deleted
// since it belongs to the base.
FirmwareDriveData::~FirmwareDriveData()
{
    releaseDriveInfo();
    release(kvPdAllowedOps_);
    delete luSummary_;
}

// Puts the object back to "drive information not loaded", which also makes infoCached false. The
// unit lists, inquiry lists, summary and allowed operations survive, so a forced refresh does not
// discard them. Calling it twice is harmless: release leaves each pointer null.
void FirmwareDriveData::releaseDriveInfo()
{
    for (uint8_t** p : {&staticInfo_, &staticTwin_, &kvPdDynamicInfoPtr_, &dynamicTwin_, &kvPdDdfType_,
                        &certification_, &compliance_})
        release(*p);
    pathInfo_.reset();
    vpdPages_.clear();
    vpdPagesRead_ = false;
    vpdPagesFailed_ = false;
}

// One absent record makes the whole set count as not cached, so getters that pass this check can
// use the records without testing each pointer.
bool FirmwareDriveData::infoCached() const
{
    return staticInfo_ && staticTwin_ && kvPdDynamicInfoPtr_ && dynamicTwin_ && kvPdDdfType_ && certification_ &&
           pathInfo_ && compliance_;
}

// The summary is part of the test because the size getters read it and not the lists; it exists
// only after a unit read succeeded.
bool FirmwareDriveData::auCached() const { return auRefs_ && auInfo_ && auTwin_ && luSummary_; }
bool FirmwareDriveData::namedAsDrive() const { return (pdId_ && pdId_->isNamedByList()) || auCached(); }
bool FirmwareDriveData::inquiryCached() const { return scsiInquiry_ && identify_ && vpd83_; }

// Works in two stages: the drive information first, then the unit and inquiry lists if asked for
// and the drive has units. Returns 0 on success, -1 without an identifier, or the status of the
// failing read. Success does not promise unit data: a drive without units also gives 0, so callers
// must still check the summary or the elements.
int FirmwareDriveData::getKvPdInfo(bool getAUInfo, bool getAUInquiryBuffers, bool forceRefresh)
{
    if (!pdId_)
        return -1;
    bool cached = infoCached() && !forceRefresh;
    // The common path of the plain getters: with the records held and no lists wanted, no command
    // is sent.
    if (cached && !getAUInfo && !getAUInquiryBuffers)
        return 0;
    VantorumFacade* facade = VantorumFacade::getInstance();
    uint32_t ctrlId = getLibCtrlId();
    uint16_t pid = pdId_->getPersistentId();

    uint32_t status = 0;
    if (!cached) {
        releaseDriveInfo();
        staticInfo_ = zeroed(kStaticInfoSize);
        staticTwin_ = zeroed(kStaticInfoSize);
        kvPdDynamicInfoPtr_ = zeroed(kDynamicInfoSize);
        dynamicTwin_ = zeroed(kDynamicInfoSize);
        kvPdDdfType_ = zeroed(kDdfTypeSize);
        certification_ = zeroed(kCertificationSize);
        compliance_ = zeroed(kComplianceSize);
        KV8_DCMD_MBOX mbox;
        std::memset(&mbox, 0, sizeof mbox);
        mbox.s[0] = pid;
        // A named local on purpose: it must stay alive until the read below and its outcome have
        // been dealt with. An unnamed temporary would be gone at the end of this statement.
        const UnlistedDeviceReads unlisted(!namedAsDrive());
        status = facade->getDriveInfo(ctrlId, &staticInfo_, &kvPdDdfType_,
                                      &kvPdDynamicInfoPtr_, &certification_, mbox, &pathInfo_, &staticTwin_,
                                      &dynamicTwin_, &compliance_);
        // An answer that arrived with status 0 is still turned into a failure when no primary path
        // names an enclosure, so such records are not cached.
        if (status == 0 && !primaryEnclosurePath())
            status = failUnfitAnswer(VT8_STATUS_DATA_BUF_LENGTH, kNoEnclosurePath);
        if (status != 0) {
            // Dropping the zeroed or partly filled buffers keeps infoCached false. Otherwise the
            // next getter would take them for a valid answer; this way it tries the read again.
            releaseDriveInfo();
            readNotHere_ = VantorumFacade::lastOutcome().notHere;
            return static_cast<int>(status);
        }
    }

    // hasUnits is asked here, after the drive information is in place, because it depends on the
    // unit count in that information.
    if (!(hasUnits() && (getAUInfo || getAUInquiryBuffers)))
        return 0;

    bool auHeld = auCached();
    bool inquiryHeld = inquiryCached();
    if (getAUInfo && !getAUInquiryBuffers && auHeld)
        return 0;
    if (getAUInquiryBuffers && !getAUInfo && inquiryHeld)
        return 0;
    // When both kinds are wanted, the one already held is struck from the request. With inquiry
    // data held and units not, just the unit lists are read. With units held and inquiry data not,
    // getAUInfo is cleared here but set again below, so the units are read anew along with the
    // inquiry data.
    if (getAUInfo && getAUInquiryBuffers) {
        if (auHeld && inquiryHeld)
            return 0;
        if (auHeld)
            getAUInfo = false;
        if (inquiryHeld)
            getAUInquiryBuffers = false;
    }

    // The size request of the inquiry buffers: an array of three 256-byte
    // allocation lengths (its header is complete: the library refuses an
    // untyped one).
    uint8_t sizeRequest[20] = {};
    if (getAUInquiryBuffers) {
        sizeRequest[0] = 2;
        put16(sizeRequest, 2, 3);
        put16(sizeRequest, 4, 3);
        put16(sizeRequest, 6, 4);
        // The three lengths land at offsets 8, 12 and 16, which fills the 20-byte request exactly.
        for (int k = 0; k < 3; ++k)
            put32(sizeRequest, 8 + 4 * k, 256);
        getAUInfo = true;   // inquiry data always comes with the AU data
    }
    KV8_DCMD_MBOX mbox;
    std::memset(&mbox, 0, sizeof mbox);
    mbox.s[0] = pid;
    const UnlistedDeviceReads unlisted(!namedAsDrive());
    // The answers held so far stay until a read replaces them.
    status = facade->getDriveAUInfo(ctrlId, &auRefs_, &auInfo_, getAUInquiryBuffers ? sizeRequest : nullptr,
                                    &scsiInquiry_, mbox, &identify_, &vpd83_, &auTwin_, getAUInfo ? 1 : 0,
                                    getAUInquiryBuffers ? 1 : 0);
    if (status != 0)
        readNotHere_ = VantorumFacade::lastOutcome().notHere;
    // The summary and element pointers are derived from the lists, so they are renewed only after
    // a successful read and only for the kinds requested.
    if (status == 0) {
        if (getAUInfo)
            buildLuSummary();
        if (getAUInquiryBuffers) {
            auto first = [](const fw::HeldAnswer& list) -> const uint8_t* {
                const ReplyArrayView view(list, kInquiryElementMin);
                return view.count() ? view.at(0) : nullptr;
            };
            // These point into the held lists and own nothing. Any code that replaces a list must
            // take its pointer again, or it would refer to storage that is gone. An empty list
            // gives null, which elementData accepts.
            scsiInquiryElement_ = first(scsiInquiry_);
            identifyElement_ = first(identify_);
            vpd83Element_ = first(vpd83_);
        }
    }
    return static_cast<int>(status);
}

fw::ReplyArrayView FirmwareDriveData::pathList() const { return ReplyArrayView(pathInfo_, kPathElementMin); }
fw::ReplyArrayView FirmwareDriveData::auRefList() const { return ReplyArrayView(auRefs_, kAuRefElementMin); }
fw::ReplyArrayView FirmwareDriveData::auInfoList() const { return ReplyArrayView(auInfo_, kAuInfoElementMin); }
fw::ReplyArrayView FirmwareDriveData::auTwinList() const { return ReplyArrayView(auTwin_, kAuInfoElementMin); }
size_t FirmwareDriveData::inquiryElementSize(const fw::HeldAnswer& list)
{
    return ReplyArrayView(list, kInquiryElementMin).elementSize();
}

// An absent, too small or failed element becomes an empty view, so callers can ask holds() without
// a null check.
fw::DeviceAnswerView FirmwareDriveData::elementAnswer(const uint8_t* element, size_t elementSize)
{
    uint32_t length = 0;
    const uint8_t* data = elementData(element, elementSize, &length);
    if (!data)
        return fw::DeviceAnswerView();
    return fw::DeviceAnswerView(fw::Answer(data, length), 0);
}

fw::DeviceAnswerView FirmwareDriveData::scsiInquiryAnswer() const
{
    return elementAnswer(scsiInquiryElement_, inquiryElementSize(scsiInquiry_));
}

fw::DeviceAnswerView FirmwareDriveData::identifyAnswer() const
{
    return elementAnswer(identifyElement_, inquiryElementSize(identify_));
}

fw::DeviceAnswerView FirmwareDriveData::vpd83Answer() const
{
    return elementAnswer(vpd83Element_, inquiryElementSize(vpd83_));
}

// Taking the smallest of the three counts lets every walker index the information and its twin
// with the same i. An available count of 0x0102 gives 2 after the mask; if the twin list held one
// element, the result would be 1.
size_t FirmwareDriveData::luCount() const
{
    const ReplyArrayView info = auInfoList();
    size_t n = info.available() & 0xFF;
    return std::min({n, info.count(), auTwinList().count()});
}

const uint8_t* FirmwareDriveData::auInfoAt(size_t i) const { return auInfoList().at(i); }
const uint8_t* FirmwareDriveData::auTwinAt(size_t i) const { return auTwinList().at(i); }

// Condenses all units into one summary, replacing the former one. Raw sizes are added up, while
// block size and emulation are ORed, which leaves the common value when units agree: 512 | 512 is
// 512. A field the twin does not mark contributes nothing, and its Filled flag is set as soon as
// one unit supplied it, so a raw size may cover just some of the units.
void FirmwareDriveData::buildLuSummary()
{
    delete luSummary_;
    luSummary_ = new LuSummary();
    size_t n = luCount();
    for (size_t i = 0; i < n; ++i) {
        const uint8_t* au = auInfoAt(i);
        const uint8_t* tw = auTwinAt(i);
        if (filled(tw, 56, 8)) {
            luSummary_->rawSize += u64(au, 56);
            luSummary_->rawSizeFilled = true;
        }
        if (filled(tw, 44, 2)) {
            luSummary_->blockSize |= u16(au, 44);
            luSummary_->blockSizeFilled = true;
        }
        if (filled(tw, 46, 1)) {
            luSummary_->emulation |= au[46];
            luSummary_->emulationFilled = true;
        }
    }
    computeCoercedSizeFromLun();
}

// The drive's coerced size is the unit count times the smallest unit, not the sum: units of 1000
// and 900 blocks give 2 * 900 = 1800. If one of several units lacks its size, the result is 0 and
// marked unfilled, because the smallest would be uncertain. Needs luSummary_ to exist, so
// buildLuSummary calls it last.
void FirmwareDriveData::computeCoercedSizeFromLun()
{
    size_t n = luCount();
    uint64_t smallest = 0;
    size_t found = 0;
    for (size_t i = 0; i < n; ++i) {
        if (!filled(auTwinAt(i), 64, 8))
            continue;
        uint64_t size = u64(auInfoAt(i), 64);
        // The found == 0 test seeds the minimum with the first size. Without it, the initial 0
        // would stay, as no unsigned size is below it.
        if (found == 0 || size < smallest)
            smallest = size;
        ++found;
    }
    luSummary_->coercedSizeFilled = found > 0;
    if (n == 0) {
        luSummary_->coercedSize = 0;
        luSummary_->coercedSizeFilled = false;
    } else if (n == 1) {
        luSummary_->coercedSize = found ? smallest : 0;
    } else if (found == n) {
        luSummary_->coercedSize = n * smallest;
    } else {
        luSummary_->coercedSize = 0;
        luSummary_->coercedSizeFilled = false;
    }
}

// Despite its name it passes forceRefresh as false: records already held stay as they are, and a
// read happens only when they are missing.
int FirmwareDriveData::refreshPdInfo() { return getKvPdInfo(false, false, false); }

// Records the index and also that a foreign read placed the drive, since the index alone starts at
// -1 and says nothing about its source.
void FirmwareDriveData::setForeignMapIndex(int16_t index)
{
    foreignMapIndex_ = index;
    placedByForeignRead_ = true;
}
void FirmwareDriveData::setForeignMapFlag() { foreignMapFlag_ = 1; }

// Answers from the object without any read; -1 means no index has been set.
int FirmwareDriveData::getForeignMapIndex(int16_t* index)
{
    *index = foreignMapIndex_;
    return 0;
}

int FirmwareDriveData::isMissing(bool* missing)
{
    // The placeholder of a configuration row without a drive (device id
    // 0xFFFF) is missing as it stands; any other drive is there, the drive
    // list or the configuration names it. A failure to read its information
    // is returned beside that answer (a caller that needs the information
    // stops there), but never makes the drive missing.
    if (pdId_ && pdId_->getPersistentId() == kNoId16) {
        *missing = true;
        return 0;
    }
    *missing = false;
    return getKvPdInfo(false, false, false);
}

int FirmwareDriveData::getAlwaysZero(uint32_t* value)
{
    int rc = getKvPdInfo(false, false, false);
    if (rc == 0)
        *value = 0;
    return rc;
}

// The slot is set to kNoId16 before the load, so the caller finds "no slot" after a failure as
// well as when the field is unpopulated. The return value tells the two apart.
int FirmwareDriveData::getSlotNumber(uint16_t* slot)
{
    *slot = kNoId16;
    int rc = getKvPdInfo(false, false, false);
    if (rc != 0)
        return rc;
    if (filled(staticTwin_, kStaticSlot, 2))
        *slot = u16(staticInfo_, kStaticSlot);
    return 0;
}

// Unlike getSlotNumber, a failed load leaves the caller's variable untouched; kNoId16 stands for
// an unpopulated id after a successful load.
int FirmwareDriveData::getDeviceId(uint16_t* deviceId)
{
    int rc = getKvPdInfo(false, false, false);
    if (rc != 0)
        return rc;
    *deviceId = filled(staticTwin_, kStaticRef, 2) ? u16(staticInfo_, kStaticRef) : kNoId16;
    return 0;
}

// Returns 0 without writing *blocks when the drive has no units or a unit's size is unpopulated,
// so the caller must initialise the variable first.
int FirmwareDriveData::getCoercedSize(uint64_t* blocks)
{
    int rc = getKvPdInfo(true, false, false);
    if (rc != 0)
        return rc;
    if (luSummary_ && luSummary_->coercedSizeFilled)
        *blocks = luSummary_->coercedSize;
    return 0;
}

int FirmwareDriveData::getBlockSize(uint16_t* bytes)
{
    int rc = getKvPdInfo(true, false, false);
    if (rc != 0)
        return rc;
    // No summary after a successful load means the drive has no units to take a block size from.
    // With a summary, an unpopulated or zero size falls back to 512, so callers can divide or
    // multiply by the result.
    if (!luSummary_)
        return -1;
    *bytes = luSummary_->blockSizeFilled && luSummary_->blockSize != 0 ? luSummary_->blockSize : 512;
    return 0;
}

int FirmwareDriveData::getEmulatedBlockSize(uint16_t* exponent)
{
    int rc = getKvPdInfo(true, false, false);
    if (rc != 0)
        return rc;
    if (luSummary_ && luSummary_->emulationFilled)
        *exponent = luSummary_->emulation;
    return 0;
}

int FirmwareDriveData::isForeign(bool* foreign)
{
    int rc = getKvPdInfo(false, false, false);
    if (rc != 0)
        return rc;
    *foreign = bit(kvPdDdfType_, 12, 4);
    return 0;
}

// Copies bytes 8 to 15 of the identify answer and ends them with a NUL, so text needs room for 9
// characters. An answer shorter than 16 bytes leaves text untouched while the return is still 0.
int FirmwareDriveData::getVendorId(char* text)
{
    int rc = getKvPdInfo(false, true, false);
    if (rc != 0)
        return rc;
    const fw::DeviceAnswerView data = identifyAnswer();
    if (data.holds(8, 8)) {
        std::memcpy(text, data.part(8, 8).bytes(), 8);
        text[8] = '\0';
    }
    return 0;
}

int FirmwareDriveData::getSequenceNumber(uint16_t* seqNum)
{
    int rc = getKvPdInfo(false, false, false);
    if (rc != 0)
        return rc;
    if (filled(staticTwin_, kStaticSeq, 2))
        *seqNum = u16(staticInfo_, kStaticSeq);
    return 0;
}

int FirmwareDriveData::isPiCapable(bool*) { return 0; }

int FirmwareDriveData::getInterfaceType(uint8_t* type)
{
    int rc = getKvPdInfo(false, false, false);
    if (rc != 0)
        return rc;
    *type = filled(staticTwin_, kStaticInterface, 1) ? staticInfo_[kStaticInterface] : 0;
    return 0;
}

int FirmwareDriveData::getMediaType(uint8_t* type)
{
    int rc = getKvPdInfo(false, false, false);
    if (rc != 0)
        return rc;
    *type = filled(staticTwin_, kStaticMedia, 1) ? staticInfo_[kStaticMedia] : 0;
    return 0;
}

// Reports a failed load as 1 and not as the library status, so callers cannot learn the cause from
// the return value. The flag keeps the caller's value when the bit is unpopulated.
int FirmwareDriveData::getDynFlag28Bit0(bool* flag)
{
    int rc = getKvPdInfo(false, false, false);
    if (rc != 0)
        return 1;   // true: the load failed
    if (bitFilled(dynamicTwin_, kDynSecurity, 0))
        *flag = bit(kvPdDynamicInfoPtr_, kDynSecurity, 0);
    return 0;
}

// A unit counts against the answer only if its bit is populated and clear. Bits set, unpopulated
// and clear on three units give false at the third; without the third the answer is true, as it is
// for a drive with no units.
int FirmwareDriveData::areAllLunsFlagged(bool* flagged)
{
    int rc = getKvPdInfo(true, false, false);
    if (rc != 0)
        return 1;   // true: the load failed
    bool all = true;
    size_t n = auInfo_ ? luCount() : 0;
    for (size_t i = 0; i < n && all; ++i)
        if (bitFilled(auTwinAt(i), 50, 2) && !bit(auInfoAt(i), 50, 2))
            all = false;
    *flagged = all;
    return 0;
}

// An unpopulated state reads as 0, which isConfigurable does not accept since it asks for state 1.
int FirmwareDriveData::getFwState(uint16_t* state)
{
    int rc = getKvPdInfo(false, false, false);
    if (rc != 0)
        return rc;
    *state = filled(dynamicTwin_, kDynFwState, 2) ? u16(kvPdDynamicInfoPtr_, kDynFwState) : 0;
    return 0;
}

// Hands out a pointer into the held inquiry list, just past the element's 8-byte header. The
// caller must not free it or keep it across a new inquiry read. It is null when the element
// carries no data, still with return 0.
int FirmwareDriveData::getScsiInquiryData(uint8_t** data)
{
    int rc = getKvPdInfo(false, true, false);
    if (rc != 0)
        return rc;
    uint32_t length = 0;
    const uint8_t* bytes =
        elementData(scsiInquiryElement_, inquiryElementSize(scsiInquiry_), &length);
    *data = length ? const_cast<uint8_t*>(bytes) : nullptr;
    return 0;
}

// An unpopulated bit leaves *supported as the caller set it, so the caller's initial value serves
// as the default.
int FirmwareDriveData::isSupported(bool* supported)
{
    int rc = getKvPdInfo(false, false, false);
    if (rc != 0)
        return rc;
    if (bitFilled(dynamicTwin_, kDynSupport, 0))
        *supported = bit(kvPdDynamicInfoPtr_, kDynSupport, 0);
    return 0;
}

int FirmwareDriveData::isISECapable(bool* capable)
{
    int rc = getKvPdInfo(false, false, false);
    if (rc != 0)
        return rc;
    if (bitFilled(staticTwin_, kStaticCaps, 3))
        *capable = bit(staticInfo_, kStaticCaps, 3);
    return 0;
}

int FirmwareDriveData::isMultiLun(bool* multiLun)
{
    int rc = getKvPdInfo(false, false, false);
    if (rc != 0)
        return rc;
    *multiLun = filled(dynamicTwin_, kDynLuCount, 1) && kvPdDynamicInfoPtr_[kDynLuCount] > 1;
    return 0;
}

int FirmwareDriveData::getDynByte30(uint8_t* value)
{
    int rc = getKvPdInfo(false, false, false);
    if (rc != 0)
        return rc;
    if (filled(dynamicTwin_, kDynWidthCapable, 1))
        *value = kvPdDynamicInfoPtr_[kDynWidthCapable];
    return 0;
}

int FirmwareDriveData::getDynByte31(uint8_t* value)
{
    int rc = getKvPdInfo(false, false, false);
    if (rc != 0)
        return rc;
    if (filled(dynamicTwin_, kDynWidthNegotiated, 1))
        *value = kvPdDynamicInfoPtr_[kDynWidthNegotiated];
    return 0;
}

// The drive is configurable when its state is 1, bits 1 to 4 of the type byte are clear, its
// recording code is absent or 0, and the blocking support bit is not set. A type byte of 0x01
// passes the 0x1E mask, while 0x02 fails it and also reports membership. inVd may be null and is
// only ever set to true, so the caller starts it at false.
int FirmwareDriveData::isConfigurable(bool* configurable, bool* inVd)
{
    int rc = getKvPdInfo(false, false, false);
    if (rc != 0)
        return rc;
    uint16_t fwState = 0;
    // The return value can be ignored because the load above succeeded, so this call answers from
    // the cache.
    getFwState(&fwState);
    uint8_t ddf = kvPdDdfType_[12];
    if (inVd && (ddf & 0x02))
        *inVd = true;
    bool smrOrOther = filled(staticTwin_, kStaticRecording, 1) && staticInfo_[kStaticRecording] != 0;
    bool notConfigurable = bitFilled(dynamicTwin_, kDynSupport, 1) && bit(kvPdDynamicInfoPtr_, kDynSupport, 1);
    *configurable = fwState == 1 && (ddf & 0x1E) == 0 && !smrOrOther && !notConfigurable;
    return 0;
}

// Loads nothing: without an earlier unit read the list stays as passed in. Units with no populated
// size are skipped, so a position in the list need not equal the unit's number.
int FirmwareDriveData::getDriveLunCoercedSizeList(ArrayList<unsigned long long>* sizes)
{
    size_t n = auInfo_ ? luCount() : 0;
    for (size_t i = 0; i < n; ++i)
        if (filled(auTwinAt(i), 64, 8))
            sizes->add(u64(auInfoAt(i), 64));
    return 0;
}

// Answers from the held record without loading it, so 0 can mean either that nothing was loaded or
// that the count is unpopulated.
int FirmwareDriveData::getDriveLunCount(uint16_t* count)
{
    *count = dynamicTwin_ && filled(dynamicTwin_, kDynLuCount, 1) ? kvPdDynamicInfoPtr_[kDynLuCount] : 0;
    return 0;
}

// The four bytes from offset 8 take in both the device id at 8 and the sequence number at 10, so a
// reference from an older record carries the older sequence number.
uint32_t FirmwareDriveData::staticRef() const { return staticInfo_ ? u32(staticInfo_, kStaticRef) : 0; }
uint32_t FirmwareDriveData::dynamicRef() const { return kvPdDynamicInfoPtr_ ? u32(kvPdDynamicInfoPtr_, 8) : 0; }

// Gives the data behind an element's 8-byte header and limits the length to what the element can
// hold. A reported 264 in a 264-byte element yields 256; a reported 300 in a 104-byte element
// yields 96. A reported size of 8 or less returns a pointer with length 0, so callers must go by
// the length and not just by the pointer.
const uint8_t* FirmwareDriveData::elementData(const uint8_t* element, size_t elementSize, uint32_t* length)
{
    *length = 0;
    if (!element || elementSize < kInquiryElementMin)
        return nullptr;
    if (((element[0] >> 3) & 0x07) == VT8_BUF_STATUS_PENDING)
        return nullptr;   // its read failed: it holds no data
    // The header's size counts the header itself: 8 is an element without
    // data.
    uint32_t reported = u32(element, 4);
    *length = static_cast<uint32_t>(std::min<size_t>(reported > 8 ? reported - 8 : 0, elementSize - 8));
    return element + 8;
}

namespace {
// Tells a read that failed from data that is simply absent: a missing list or element gives false,
// though elementData returns null for both.
bool elementFailed(const fw::HeldAnswer& list, const uint8_t* element)
{
    return list && element && ((element[0] >> 3) & 0x07) == VT8_BUF_STATUS_PENDING;
}
}  // namespace

bool FirmwareDriveData::scsiInquiryFailed() const { return elementFailed(scsiInquiry_, scsiInquiryElement_); }
bool FirmwareDriveData::identifyFailed() const { return elementFailed(identify_, identifyElement_); }
bool FirmwareDriveData::vpd83Failed() const { return elementFailed(vpd83_, vpd83Element_); }

// Tests a mask against the twin's failure byte, so several reads can be asked about at once.
// Without a loaded record it answers false, which does not mean the read succeeded.
bool FirmwareDriveData::staticReadFailed(uint8_t read) const
{
    return staticTwin_ && (staticTwin_[KV8_PD_STATIC_READ_FAILED] & read);
}

bool FirmwareDriveData::dynamicReadFailed(uint8_t read) const
{
    return dynamicTwin_ && (dynamicTwin_[KV8_PD_DYNAMIC_READ_FAILED] & read);
}

bool FirmwareDriveData::unitReadFailed(size_t i, uint8_t read) const
{
    const size_t n = auTwin_ ? luCount() : 0;
    // A valid i starts the loop there and the break ends it after that one unit; any other i
    // starts at 0 and scans all. With three units, i = 1 tests unit 1, and i = 3 tests units 0, 1
    // and 2.
    for (size_t k = i < n ? i : 0; k < n; ++k) {
        if (auTwinAt(k)[KV8_PD_AU_READ_FAILED] & read)
            return true;
        if (i < n)
            break;
    }
    return false;
}

// Has a side effect beyond the text, so call it just where the field is really shown as unknown.
std::string FirmwareDriveData::failedField()
{
    noteFailedDeviceRead();
    return "Unknown";
}

// The pointer is ignored because elementData sets the length on every path; 0 covers an absent,
// failed or empty element alike.
uint32_t FirmwareDriveData::identifyLength() const
{
    uint32_t n = 0;
    elementData(identifyElement_, inquiryElementSize(identify_), &n);
    return n;
}

uint32_t FirmwareDriveData::scsiInquiryLength() const
{
    uint32_t n = 0;
    elementData(scsiInquiryElement_, inquiryElementSize(scsiInquiry_), &n);
    return n;
}

uint32_t FirmwareDriveData::vpd83Length() const
{
    uint32_t n = 0;
    elementData(vpd83Element_, inquiryElementSize(vpd83_), &n);
    return n;
}
