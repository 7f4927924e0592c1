// The virtual-drive data class: records, fetches, getters, buffered setters
// and the commit; the LD's operations; size and geometry; creation time and
// unit serial number.
#include "model/FirmwareVdData.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

#include "facade/VantorumFacade.h"
#include "base/Edition.h"
#include "model/Array.h"
#include "model/ReplyArray.h"
#include "model/ModelLinks.h"
#include "model/PhysicalDevice.h"
#include "model/Spare.h"
#include "output/DebugLog.h"
#include "storagelib/abi/Answer.h"
#include "storagelib/abi/ScsiDevice.h"
#include "transport/ScsiSense.h"

namespace {

// The link used until another one is set. It is a static object, so vdDataLink() can hand out a
// reference at any time without an ownership question.
VdDataLink defaultLink;
VdDataLink* currentLink = nullptr;

// Offsets in the LD properties record.
constexpr size_t kPropName = 12;
// The offsets from here on apply to three records of the same layout: the values, the populated
// marks and the modifiable marks. A getter reads one offset in each of them. The name before this
// field takes bytes 12 to 27, so a write past its 16 bytes would land in the cache policy.
constexpr size_t kPropCache = 28;
constexpr size_t kPropDiskCache = 29;
constexpr size_t kPropPowerSave = 30;
constexpr size_t kPropNoBgi = 31;
// The flags word is packed: bit 0 is unmap, bit 1 is write-same unmap, bits 3-6 are the
// cache-bypass size and bits 7-10 its mode. The mode spills into byte 37, so code that touches it
// must read or write 16 bits.
constexpr size_t kPropFlags = 36;

// The empty parentheses zero the array, so a field that nobody fills reads as 0. The caller owns
// the result and must pass it to own() or free it with delete[].
uint8_t* newRecord(size_t bytes) { return new uint8_t[bytes](); }

bool thirdEditionTerms() { return thirdEditionMode != 0; }

// Callers fill only the mailbox fields a command needs. Clearing the whole union first keeps stack
// contents out of the fields they leave alone.
KV8_DCMD_MBOX zeroMailbox()
{
    KV8_DCMD_MBOX m;
    std::memset(&m, 0, sizeof m);
    return m;
}

}  // namespace

// The pointer is kept, not the object, so a link set here must outlive its use. Passing null goes
// back to the default link.
void setVdDataLink(VdDataLink* link) { currentLink = link; }
VdDataLink& vdDataLink() { return currentLink ? *currentLink : defaultLink; }

// ---- construction -------------------------------------------------------------

FirmwareVdData::FirmwareVdData(Controller* controller, FirmwareVdId* id) : VdData(controller, id) {}

// Builds a drive that is still to be created. Both records start zeroed and receive the chosen
// values at the offsets the getters read, for example the RAID level at params byte 12. With
// creating_ set, the setters write straight into props_ and take no hold on the controller. The
// last argument is ignored.
FirmwareVdData::FirmwareVdData(Controller* controller, FirmwareVdId* id, uint8_t primaryRaidLevel, uint8_t stripSizeCode,
                     uint8_t currentCachePolicy, uint8_t cachePolicy, uint8_t secured, uint8_t)
    : VdData(controller, id), creating_(true)
{
    params_ = own(newRecord(kParamsBytes));
    params_[12] = primaryRaidLevel;
    params_[15] = stripSizeCode;
    params_[39] = currentCachePolicy;
    params_[36] = secured;
    props_ = own(newRecord(kPropsBytes));
    props_[kPropCache] = cachePolicy;
}

// Spans handed to addSpan are deleted here together with their list. Records are freed through
// owned_ and not through props_, params_ or the like, because those pointers can also point into
// answers kept in held_, which must not be deleted by hand.
FirmwareVdData::~FirmwareVdData()
{
    if (spanList_) {
        for (unsigned short i = 0; i < spanList_->getCount(); ++i)
            delete spanList_->get(i);
        delete spanList_;
    }
    for (uint8_t* r : owned_)
        delete[] r;
}

// Registers a record for deletion in the destructor and returns it, so that it can be assigned in
// one step. A record replaced later stays in owned_ until the object dies; pointers into it do not
// dangle meanwhile. Null is passed through and not registered.
uint8_t* FirmwareVdData::own(uint8_t* record)
{
    if (record)
        owned_.push_back(record);
    return record;
}

// Gives null when there is no id or when it is of another class. Callers have to test the result
// before they ask for a target id.
FirmwareVdId* FirmwareVdData::vdId() const { return dynamic_cast<FirmwareVdId*>(id_); }

// Fills all six answers with one facade call. Without a facade it returns 0xFFFFFFFF, which
// becomes -1 once a caller casts it to int.
uint32_t LdInfoRead::read(uint32_t ctrlId, uint16_t targetId)
{
    VantorumFacadeKV* facade = VantorumFacadeKV::getInstance();
    return facade ? facade->getVolumeInfo(ctrlId, targetId, &entry, &props, &params, &spans, &luRefs, &vpd)
                  : 0xFFFFFFFFu;
}

// Takes over the answers of one read. entry_, props_ and params_ become pointers into buffers kept
// in held_, and a short answer leaves its pointer null, so getters never index past what arrived.
// populated_ and modifiable_ are not part of this read and stay as they were.
void FirmwareVdData::installLdInfo(LdInfoRead&& read)
{
    // A record that arrived whole, or none.
    auto record = [this](fw::HeldAnswer& answer, size_t bytes) -> uint8_t* {
        if (!fw::RecordView(answer, bytes).fits())
            return nullptr;
        // The answer is moved into held_ first and its buffer asked for afterwards, so the pointer
        // comes from the object that will keep the memory.
        held_.push_back(std::move(answer));
        return held_.back().buffer();
    };
    entry_ = record(read.entry, kEntryBytes);
    props_ = record(read.props, kPropsBytes);
    params_ = record(read.params, kParamsBytes);
    held_.push_back(std::move(read.luRefs));
    luRefs_ = held_.back();
    held_.push_back(std::move(read.vpd));
    vpd_ = held_.back();
    ldInfoHeld_ = true;
    ldInfoFresh_ = entry_ && props_ && params_;
}

fw::Answer FirmwareVdData::ldVpdData() const
{
    return fw::ClaimedRecordView(vpd_, 4, 8).data();
}

// ---- fetches -----------------------------------------------------------------

int FirmwareVdData::loadLdProperties()
{
    // A foreign drive keeps the properties it already has and is not looked up on the controller.
    if (props_ && foreign_)
        return 0;
    // All three records are needed for a hit. After getKvLdInfo alone props_ can be set while the
    // other two are null, and then the full fetch still runs.
    if (props_ && populated_ && modifiable_)
        return 0;
    FirmwareVdId* id = vdId();
    // Without an id the call reports 0 but loads nothing. flaggedReady therefore tests the
    // pointers again after this call and turns a missing record into -1.
    if (!id)
        return 0;
    uint8_t* records[3] = {newRecord(kPropsBytes), newRecord(kPropsBytes), newRecord(kPropsBytes)};
    KV8_DCMD_MBOX mbox = zeroMailbox();
    mbox.s[0] = id->getTargetId();
    VantorumFacadeKV* facade = VantorumFacadeKV::getInstance();
    uint32_t status = facade ? facade->getKVLdProperties(getLibCtrlId(), &records[0], &records[1], &records[2], mbox)
                             : 0xFFFFFFFFu;
    if (status != 0) {
        // The new records have not been given to own() yet, so they must be freed here.
        for (uint8_t* r : records)
            delete[] r;
        // The members are cleared so that values from an earlier read cannot pass for current
        // ones. The old memory is not lost by this, since owned_ or held_ still has it.
        props_ = populated_ = modifiable_ = nullptr;
        return static_cast<int>(status);
    }
    props_ = own(records[0]);
    populated_ = own(records[1]);
    modifiable_ = own(records[2]);
    return 0;
}

// Reads entry, properties, parameters and VPD data in one go and then serves them from memory
// until ldInfoFresh_ is dropped. A commit through endUpdate, a started operation and
// getUpdatedCurrentWritePolicy drop it, which makes the next call read again.
int FirmwareVdData::getKvLdInfo()
{
    if (entry_ && props_ && params_ && ldInfoHeld_ && foreign_)
        return 0;
    // Read once while nothing was changed through this object since.
    if (ldInfoFresh_ && entry_ && props_ && params_)
        return 0;
    FirmwareVdId* id = vdId();
    if (!id) {
        debugLog(1, "VdDataKfi::getKvLdInfo vdIdKfiPtr_ is NULL. Exiting");
        return -1;
    }
    LdInfoRead read;
    uint32_t status = read.read(getLibCtrlId(), id->getTargetId());
    debugLog(3, "VdDataKf::getKvLdInfo - getVolumeInfo retCode:%d", static_cast<int>(status));
    if (status == 0) {
        installLdInfo(std::move(read));
        ldInfoFresh_ = true;
        return 0;
    }
    // For a foreign drive a failed read is not an error: whatever records it had stay in place and
    // the caller sees success.
    if (foreign_)
        return 0;
    // Any other drive loses its three records on failure, so later getters cannot answer from
    // stale data.
    entry_ = props_ = params_ = nullptr;
    return static_cast<int>(status);
}

// Fetches the same three records as loadLdProperties but stores nothing in the object. On success
// the caller owns the three arrays and must free them with delete[]; on failure they are freed
// here and the output pointers are left untouched.
int FirmwareVdData::issueGetLDProperties(uint8_t** props, uint8_t** populated, uint8_t** modifiable)
{
    debugLog(3, "VdDataKfi::issueGetLDProperties Entering");
    FirmwareVdId* id = vdId();
    if (!id) {
        debugLog(1, "VdDataKfi::issueGetLDProperties vdIdKfiPtr_ is NULL. Exiting");
        return -1;
    }
    uint8_t* records[3] = {newRecord(kPropsBytes), newRecord(kPropsBytes), newRecord(kPropsBytes)};
    KV8_DCMD_MBOX mbox = zeroMailbox();
    mbox.s[0] = id->getTargetId();
    VantorumFacadeKV* facade = VantorumFacadeKV::getInstance();
    uint32_t status = facade ? facade->getKVLdProperties(getLibCtrlId(), &records[0], &records[1], &records[2], mbox)
                             : 0xFFFFFFFFu;
    if (status == 0) {
        *props = records[0];
        *populated = records[1];
        *modifiable = records[2];
    } else {
        for (uint8_t* r : records)
            delete[] r;
    }
    debugLog(3, "VdDataKfi::issueGetLDProperties Exiting retCode:%d", static_cast<int>(status));
    return static_cast<int>(status);
}

// ---- getters -------------------------------------------------------------------

bool FirmwareVdData::flaggedReady(int& status)
{
    // Decides whether a flagged getter may read. True means that all three records are there.
    // False with status 0 is possible too, for a foreign drive that has properties: the getter
    // then returns 0 without writing its outputs, so callers should initialise them beforehand.
    status = 0;
    if (!props_ || !populated_ || !modifiable_) {
        status = loadLdProperties();
        if (status != 0)
            return false;
    }
    if (props_ && foreign_)
        return false;
    if (!props_ || !populated_ || !modifiable_) {
        status = -1;
        return false;
    }
    return true;
}

bool FirmwareVdData::paramsReady(int& status)
{
    // Loads the parameters on first use and judges by the pointer, not by the load's own result.
    // Any reason for still having no record becomes -1.
    status = 0;
    if (!params_)
        loadLdParams();
    if (!params_) {
        status = -1;
        return false;
    }
    return true;
}

// Generates a getter for a one-byte property. The same offset is used in all three records:
// getCachePolicy takes the value from byte 28 of props_, and a nonzero byte 28 in populated_ or
// modifiable_ sets the matching flag. Outputs are written only when flaggedReady says yes.
#define VD_FLAGGED_BYTE(method, offset)                                          \
    int FirmwareVdData::method(uint8_t* value, bool* populated, bool* changeable)    \
    {                                                                            \
        int status;                                                              \
        if (!flaggedReady(status))                                               \
            return status;                                                       \
        *value = props_[offset];                                                 \
        *populated = populated_[offset] != 0;                                    \
        *changeable = modifiable_[offset] != 0;                                  \
        return 0;                                                                \
    }
VD_FLAGGED_BYTE(getCachePolicy, kPropCache)
VD_FLAGGED_BYTE(getDiskCachePolicy, kPropDiskCache)
VD_FLAGGED_BYTE(getNoBgi, kPropNoBgi)
VD_FLAGGED_BYTE(getPowerSavePolicy, kPropPowerSave)
#undef VD_FLAGGED_BYTE

int FirmwareVdData::getName(const char** name, bool* populated, bool* changeable)
{
    // The name is returned as a pointer into props_, not as a copy, so a later setName on the same
    // record changes the text the caller sees. The flags are judged by the first byte of the name
    // field alone.
    int status;
    if (!flaggedReady(status))
        return status;
    *name = reinterpret_cast<const char*>(props_ + kPropName);
    *populated = populated_[kPropName] != 0;
    *changeable = modifiable_[kPropName] != 0;
    return 0;
}

int FirmwareVdData::getUnmap(uint8_t* value, bool* populated, bool* changeable)
{
    // Unmap is bit 0 of the flags byte, and the same bit in the other two records tells whether it
    // is populated and changeable.
    int status;
    if (!flaggedReady(status))
        return status;
    *value = props_[kPropFlags] & 0x01;
    *populated = (populated_[kPropFlags] & 0x01) != 0;
    *changeable = (modifiable_[kPropFlags] & 0x01) != 0;
    return 0;
}

int FirmwareVdData::getWSUnmap(uint8_t* value, bool* populated, bool* changeable)
{
    int status;
    if (!flaggedReady(status))
        return status;
    *value = (props_[kPropFlags] >> 1) & 0x01;
    *populated = (populated_[kPropFlags] & 0x02) != 0;
    *changeable = (modifiable_[kPropFlags] & 0x02) != 0;
    return 0;
}

int FirmwareVdData::getCbSize(uint8_t* value, bool* populated, bool* changeable)
{
    // The size sits in bits 3-6, all within the first flags byte. A byte of 0x28 gives 0x28 >> 3 =
    // 5. One set bit under the mask 0x78 is enough to call the field populated or changeable.
    int status;
    if (!flaggedReady(status))
        return status;
    *value = (props_[kPropFlags] >> 3) & 0x0F;
    *populated = (populated_[kPropFlags] & 0x78) != 0;
    *changeable = (modifiable_[kPropFlags] & 0x78) != 0;
    return 0;
}

int FirmwareVdData::getCbMode(uint8_t* value, bool* populated, bool* changeable)
{
    // The mode lies across the two flags bytes, so a 16-bit read is needed. A word of 0x0180 gives
    // 0x0180 >> 7 = 3; the first byte alone would lose the upper three bits of the field.
    int status;
    if (!flaggedReady(status))
        return status;
    *value = static_cast<uint8_t>((fw::u16(props_, kPropFlags) >> 7) & 0x0F);
    *populated = (fw::u16(populated_, kPropFlags) & 0x780) != 0;
    *changeable = (fw::u16(modifiable_, kPropFlags) & 0x780) != 0;
    return 0;
}

// Generates a getter for one field of the parameters record. The expression is evaluated only
// after paramsReady has confirmed params_, and on failure the output keeps the caller's value.
#define VD_PARAM(method, type, expression)     \
    int FirmwareVdData::method(type* out)           \
    {                                          \
        int status;                            \
        if (!paramsReady(status))              \
            return status;                     \
        *out = (expression);                   \
        return 0;                              \
    }
// These offsets must agree with the ones the creating constructor writes: 12 for the RAID level,
// 15 for the strip size, 36 for secured and 39 for the current policy. Byte 44 is a set of bits,
// of which 0x04 and 0x20 are read here. 16-bit fields are cut down to their low byte.
VD_PARAM(getCurrentWritePolicy, uint8_t, params_[39])
VD_PARAM(getPrimaryRaidLevel, uint8_t, params_[12])
VD_PARAM(getRaidLevelQualifier, uint8_t, params_[13])
VD_PARAM(getSecondaryRaidLevel, uint8_t, params_[14])
VD_PARAM(getStripSize, uint8_t, params_[15])
VD_PARAM(getNumDrivesPerSpan, uint8_t, static_cast<uint8_t>(fw::u16(params_, 32)))
VD_PARAM(getSpanDepth, uint8_t, params_[34])
VD_PARAM(getState, uint8_t, params_[35])
VD_PARAM(isConsistent, bool, (params_[44] & 0x04) != 0)
VD_PARAM(isSecured, bool, params_[36] != 0)
VD_PARAM(hasBadBlocks, bool, (params_[44] & 0x20) != 0)
VD_PARAM(getAccessPolicy, uint8_t, params_[41])
VD_PARAM(getLdParamWord42, uint8_t, static_cast<uint8_t>(fw::u16(params_, 42)))
VD_PARAM(getLdParamByte37, uint8_t, params_[37])
#undef VD_PARAM

int FirmwareVdData::getStartBlock(uint64_t* block)
{
    int status;
    if (!paramsReady(status))
        return status;
    *block = fw::u64(params_, 16);
    debugLog(4, "VdDataKfi::getStartBlock - startBlock:%llu", static_cast<unsigned long long>(*block));
    return 0;
}

int FirmwareVdData::getNumOfBlocks(uint64_t* blocks, uint16_t)
{
    // The span index in the second argument is ignored: the parameters record has a single block
    // count, so getSize gets the same number for each span it asks about.
    int status;
    if (!paramsReady(status))
        return status;
    *blocks = fw::u64(params_, 24);
    debugLog(4, "VdDataKfi::getNumOfBlocks - NumBlocks:%llu", static_cast<unsigned long long>(*blocks));
    return 0;
}

int FirmwareVdData::getSpanList(ArrayList<Span*>** spans)
{
    // No list exists until the first addSpan, and that case is -1 rather than an empty list. The
    // list handed out stays the property of this object.
    if (!spanList_)
        return -1;
    *spans = spanList_;
    return 0;
}

int FirmwareVdData::addSpan(Span* span)
{
    // The list is created on the first span. From here on the span belongs to this object, whose
    // destructor deletes it, so the caller must not delete it.
    if (!spanList_)
        spanList_ = new ArrayList<Span*>(4);
    spanList_->add(span);
    return 0;
}

std::string FirmwareVdData::getLegend(int)
{
    std::string legend =
        "Rec=Recovery|OfLn=OffLine|Pdgd=Partially Degraded|Dgrd=Degraded\n"
        "Optl=Optimal|RO=Read Only|RW=Read Write|CurrentCache-Current Cache Status\n"
        "R=Read Ahead Always|NR=No Read Ahead|WB=WriteBack|\n"
        "AWB=Always WriteBack|WT=WriteThrough|Access-Access Policy\n";
    // The volume and drive terms go in front without a line break of their own, so they share the
    // first line with the recovery states.
    if (thirdEditionTerms())
        legend = "VD-Volume|Virtual Drive-Volume|PD-Drive|" + legend;
    return legend;
}

int FirmwareVdData::getUpdatedCurrentWritePolicy(uint8_t* value)
{
    // Dropping the mark forces getKvLdInfo past its cache, since the controller can change the
    // current policy by itself. A foreign drive with held records is still answered from them. If
    // the parameters came back short, value is left as it was.
    ldInfoFresh_ = false;
    int status = getKvLdInfo();
    if (status != 0)
        return status;
    debugLog(3, "VdDataKfi::getUpdatedCurrentWritePolicy Entering");
    if (params_)
        *value = params_[39];
    debugLog(3, "VdDataKfi::getUpdatedCurrentWritePolicy Exiting retCode:%d", 0);
    return 0;
}

// ---- buffered setters and the commit -----------------------------------------

int FirmwareVdData::beginUpdate()
{
    // The hold comes first and the properties are read after it, so the values being edited are
    // those read once the hold is in place.
    const int held = holdForChange();
    return held != 0 ? held : loadLdProperties();
}

// Called at the start of each setter. Zero means the change may go on; any other value is the
// reason it may not, and the setters return it before touching props_. takeForChange is told
// whether changes are already buffered or no properties are loaded, and answers through reread
// whether the records must be fetched anew.
int FirmwareVdData::holdForChange()
{
    // A virtual drive made of records given by hand has no controller.
    if (creating_ || foreign_ || !controller_)
        return 0;
    bool reread = false;
    if (const uint32_t held = hold_.takeForChange(controller_, dirty_ || !props_, reread))
        return static_cast<int>(held);
    if (!reread)
        return 0;
    // loadLdProperties returns early while all three pointers are set, so they have to be cleared
    // to make it really read.
    props_ = populated_ = modifiable_ = nullptr;
    return loadLdProperties();
}

int FirmwareVdData::setName(const char* name)
{
    const int held = holdForChange();
    if (held != 0)
        return held;
    if (!props_)
        return -1;
    // The name field holds 15 characters and its terminator.
    std::memset(props_ + kPropName, 0, 16);
    // Together with the clearing above, this copies at most 15 characters and leaves byte 27 as
    // the terminator. A name of 20 characters loses its last five, and a shorter name leaves no
    // tail of the old one behind.
    std::strncpy(reinterpret_cast<char*>(props_ + kPropName), name, 15);
    dirty_ = true;
    return 0;
}

// Generates a buffered setter: it changes props_ in memory only, and endUpdate sends the record.
// dirty_ is set before props_ is tested, so a change that had no record to go into also makes the
// following endUpdate fail with -1.
#define VD_SETTER(method, statement)           \
    int FirmwareVdData::method                      \
    {                                          \
        const int held = holdForChange();      \
        if (held != 0)                         \
            return held;                       \
        dirty_ = true;                         \
        if (!props_)                           \
            return -1;                         \
        statement;                             \
        return 0;                              \
    }
// The two flag setters clear their own bit and then put in the new one, leaving the rest of the
// byte alone. With flags 0x2B, setUnmap(false) gives 0x2A and the size bits survive.
VD_SETTER(setUnmap(bool v), props_[kPropFlags] = static_cast<uint8_t>((props_[kPropFlags] & ~0x01) | (v ? 1 : 0)))
VD_SETTER(setWSUnmap(bool v), props_[kPropFlags] = static_cast<uint8_t>((props_[kPropFlags] & ~0x02) | (v ? 2 : 0)))
VD_SETTER(setCachePolicy(uint8_t v), props_[kPropCache] = v)
VD_SETTER(setDiskCachePolicy(uint8_t v), props_[kPropDiskCache] = v)
VD_SETTER(setNoBgi(uint8_t v), props_[kPropNoBgi] = v)
VD_SETTER(setPowerSavePolicy(uint8_t v), props_[kPropPowerSave] = v)
#undef VD_SETTER

int FirmwareVdData::setCurrentCachePolicy(uint8_t value)
{
    // This writes the same properties byte as setCachePolicy. The current policy in params_[39] is
    // not touched, so getCurrentWritePolicy goes on giving the old value until the parameters are
    // read again.
    const int held = holdForChange();
    if (held != 0)
        return held;
    dirty_ = true;
    if (!props_)
        return -1;
    props_[kPropCache] = value;
    debugLog(4, "VdDataKfi - setCurrentCachePolicy:%d", value);
    return 0;
}

int FirmwareVdData::setCbbypass(uint8_t size, uint8_t mode)
{
    const int held = holdForChange();
    if (held != 0)
        return held;
    dirty_ = true;
    if (!props_)
        return -1;
    // Both fields are replaced in one 16-bit word, and bits 0-2 and 11-15 are preserved. With
    // flags 0x0003, size 5 and mode 3, the first step gives 0x002B and the second 0x01AB, from
    // which getCbSize and getCbMode read 5 and 3 back. Only the low four bits of each argument
    // count.
    uint16_t flags = fw::u16(props_, kPropFlags);
    flags = static_cast<uint16_t>((flags & ~0x0078) | ((size & 0x0F) << 3));
    flags = static_cast<uint16_t>((flags & ~0x0780) | ((mode & 0x0F) << 7));
    fw::put16(props_, kPropFlags, flags);
    debugLog(4, "VdDataKfi::setCbbypass - cbSize:%d cbmode:%d", size, mode);
    return 0;
}

// Sends the whole properties record in one command if a setter changed something, and otherwise
// succeeds without contacting the controller. There is no early return, because the hold taken by
// the setters must be released on every path.
int FirmwareVdData::endUpdate()
{
    debugLog(3, "VdDataKfi::endUpdate - endUpdate");
    int status = 0;
    if (!dirty_) {
        debugLog(3, "VdDataKfi::endUpdate - LD Properties not changed - Not updating");
    } else if (!props_) {
        // A change buffered without a properties record has nothing to send.
        status = -1;
    } else {
        VantorumFacadeKV* facade = VantorumFacadeKV::getInstance();
        status = facade ? static_cast<int>(facade->setLDProperties(getLibCtrlId(), props_)) : -1;
    }
    // The mark is cleared whether or not the send worked, so calling endUpdate again does not
    // repeat it. The cached drive information is dropped as well, and the next getKvLdInfo reads
    // what the controller holds now.
    if (dirty_) {
        dirty_ = false;
        ldInfoFresh_ = false;
        debugLog(3, "VdDataKfi::endUpdate - Exiting with retCode:%d", status);
    }
    hold_.release();
    return status;
}

// ---- operations ------------------------------------------------------------------

int FirmwareVdData::startVdOperations(uint32_t opcode, uint8_t selector)
{
    // Common path of the operations below. The mailbox carries the target id in bytes 0-1, the
    // sequence number in bytes 2-3 and the selector in byte 4.
    debugLog(3, "VdDataKf::startVdOperations - Entering");
    debugLog(4, "VdDataKf::startVdOperations - DCMD:0x%x Param:%d", opcode, selector);
    // Dropped before the command goes out, so the information is read again even when the command
    // fails or is never sent.
    ldInfoFresh_ = false;
    FirmwareVdId* id = vdId();
    VantorumFacadeKV* facade = VantorumFacadeKV::getInstance();
    if (!id || !facade)
        return -1;
    KV8_DCMD_MBOX mbox = zeroMailbox();
    mbox.s[0] = id->getTargetId();
    mbox.s[1] = id->getSeqNum();
    mbox.b[4] = selector;
    return static_cast<int>(facade->issueVirtualDiskOperation(getLibCtrlId(), opcode, mbox));
}

int FirmwareVdData::startCC() { return startVdOperations(KV8_DCMD_LD_CC_START, 0); }
int FirmwareVdData::abortCC() { return startVdOperations(KV8_DCMD_LD_CC_STOP, 0); }
int FirmwareVdData::abortBgi() { return startVdOperations(KV8_DCMD_LD_BGI_STOP, 0); }
// Fast and full initialisation share one opcode; only the selector differs, 0 for fast and 1 for
// full.
int FirmwareVdData::startFastInit() { return startVdOperations(KV8_DCMD_LD_INIT_START, 0); }
int FirmwareVdData::startFullInit() { return startVdOperations(KV8_DCMD_LD_INIT_START, 1); }
int FirmwareVdData::abortInit() { return startVdOperations(KV8_DCMD_LD_INIT_STOP, 0); }
int FirmwareVdData::secureVd() { return startVdOperations(KV8_DCMD_LD_SECURE, 1); }
// Suspend and resume also share their opcodes among the operations. The selector picks the target:
// 0 for whichever is current, 1 for the consistency check, 2 for background initialisation and 3
// for initialisation. The last three match the codes isOperationInProgress compares with.
int FirmwareVdData::suspendCC() { return startVdOperations(KV8_DCMD_LD_OPS_SUSPEND, 1); }
int FirmwareVdData::resumeCC() { return startVdOperations(KV8_DCMD_LD_OPS_RESUME, 1); }
int FirmwareVdData::suspendCurrent() { return startVdOperations(KV8_DCMD_LD_OPS_SUSPEND, 0); }
int FirmwareVdData::resumeCurrent() { return startVdOperations(KV8_DCMD_LD_OPS_RESUME, 0); }
int FirmwareVdData::suspendBgi() { return startVdOperations(KV8_DCMD_LD_OPS_SUSPEND, 2); }
int FirmwareVdData::resumeBgi() { return startVdOperations(KV8_DCMD_LD_OPS_RESUME, 2); }
int FirmwareVdData::suspendInit() { return startVdOperations(KV8_DCMD_LD_OPS_SUSPEND, 3); }
int FirmwareVdData::resumeInit() { return startVdOperations(KV8_DCMD_LD_OPS_RESUME, 3); }

namespace {
// Unlike startVdOperations this sends the target id alone, with the sequence number left 0, and it
// keeps the cached drive information, which locating does not alter here.
int locate(FirmwareVdData* vd, uint16_t targetId, uint32_t ctrlId, uint32_t opcode, const char* name)
{
    debugLog(3, "VdDataKf::%s - Entering", name);
    VantorumFacadeKV* facade = VantorumFacadeKV::getInstance();
    if (!facade)
        return -1;
    KV8_DCMD_MBOX mbox = zeroMailbox();
    mbox.s[0] = targetId;
    int status = static_cast<int>(facade->issueVirtualDiskOperation(ctrlId, opcode, mbox));
    debugLog(3, "VdDataKf::%s - exiting - retCode:%d", name, status);
    (void)vd;
    return status;
}
}  // namespace

int FirmwareVdData::startLocate()
{
    FirmwareVdId* id = vdId();
    return id ? locate(this, id->getTargetId(), getLibCtrlId(), KV8_DCMD_LD_LOCATE_START, "startLocate") : -1;
}

int FirmwareVdData::abortLocate()
{
    FirmwareVdId* id = vdId();
    return id ? locate(this, id->getTargetId(), getLibCtrlId(), KV8_DCMD_LD_LOCATE_STOP, "abortLocate") : -1;
}

int FirmwareVdData::getKvLdAllowedOps()
{
    debugLog(3, "VdDataKfi::getKvLdAllowedOps Entering");
    FirmwareVdId* id = vdId();
    if (!id) {
        debugLog(1, "VdDataKfi::getKvLdAllowedOps - vdIdKfiPtr_ is NULL. Exiting.");
        return -1;
    }
    // Each call starts from a new zeroed record, so permissions from an earlier answer cannot show
    // through. The earlier records remain in owned_ until the object is destroyed.
    allowedOps_ = own(newRecord(KV8_LD_ALLOWED_OPS_SIZE));
    KV8_DCMD_MBOX mbox = zeroMailbox();
    mbox.s[0] = id->getTargetId();
    debugLog(4, "VdDataKfi::getKvLdAllowedOps - LD PID:%d", id->getTargetId());
    VantorumFacadeKV* facade = VantorumFacadeKV::getInstance();
    int status = facade ? static_cast<int>(facade->getLDAllowedOps(getLibCtrlId(), &allowedOps_, mbox)) : -1;
    debugLog(3, "VdDataKfi::getKvPdAllowedOps - retCode:%d", status);
    return status;
}

int FirmwareVdData::isVdValidToStartOCE(bool* valid)
{
    debugLog(3, "VdDataKfi::isVdValidToStartOCE - Entering");
    int status = getKvLdAllowedOps();
    // valid is only ever set to true. A denied operation and a failed read both leave it alone, so
    // the caller has to start it at false.
    if (status == 0 && (allowedOps_[14] & 0x01))
        *valid = true;
    debugLog(3, "VdDataKfi::isVdValidToStartOCE - Exiting retCode:%d", status);
    return status;
}

int FirmwareVdData::isVdValidToDelete(bool* valid)
{
    debugLog(3, "VdDataKfi::isVdValidToDelete - Entering");
    int status = getKvLdAllowedOps();
    // The delete permission is bit 1 of byte 13. As with the check for OCE, valid must be false on
    // entry, because a refusal does not write it.
    if (status == 0 && (allowedOps_[13] & 0x02))
        *valid = true;
    debugLog(3, "VdDataKfi::isVdValidToDelete - Exiting retCode:%d", status);
    return status;
}

int FirmwareVdData::getProgress(uint8_t** progress)
{
    debugLog(3, "VdDataKfi::getProgress - Entering");
    FirmwareVdId* id = vdId();
    if (!id) {
        debugLog(1, "VdDataKfi::getProgress - vdIdKfiPtr_ is NULL. Exiting.");
        return -1;
    }
    // A foreign virtual drive runs no operation on this controller: its id
    // names no virtual drive here, or another one of this controller's.
    if (foreign_) {
        *progress = nullptr;
        // Success with a null element is how "nothing is running" is reported, and callers must
        // test the pointer before reading from it.
        return 0;
    }
    // One read serves every view of this process (the topology, the
    // progress listing, the detail).
    int status = 0;
    // progress_ is filled only by a successful read, so after a failure the next call tries again.
    // Once it is filled, this object goes on answering from it and does not notice later progress.
    if (!progress_) {
        fw::HeldAnswer read;
        VantorumFacade* facade = VantorumFacade::getInstance();
        status = facade ? static_cast<int>(facade->getKVLdProgress(getLibCtrlId(), id->getTargetId(), &read)) : -1;
        if (status == 0)
            progress_ = std::move(read);
    }
    if (status == 0) {
        // The first operation, when the list has one.
        const fw::ReplyArrayView elements(progress_, sizeof(KV8_LD_PROGRESS));
        // The element returned lies inside progress_, so the caller must not free it. Only the
        // first entry is given out even if the list has more, and an empty list gives null.
        if (!elements.empty()) {
            debugLog(3, "VdDataKfi::getProgress - availableNumberOfElements:%d", elements.available());
            *progress = const_cast<uint8_t*>(elements.at(0));
        } else {
            *progress = nullptr;
        }
    }
    debugLog(3, "VdDataKfi::getProgress - Exiting with retCode:%d", status);
    return status;
}

int FirmwareVdData::isOperationInProgress(uint8_t code, bool* running)
{
    uint8_t* element = nullptr;
    int status = getProgress(&element);
    if (status != 0)
        return status;
    if (!element) {
        *running = false;
        return 0;
    }
    // The operation counts as running when its code at byte 12 matches and bit 2 of the word at
    // byte 16 is clear. With code 1, a first entry of 1 and a word of 0x04, the answer is false.
    uint64_t word = fw::u64(element, 16);
    *running = !(word & 0x04) && element[12] == code;
    return 0;
}

// The codes are 1 for the consistency check, 2 for background initialisation, 3 for
// initialisation, 4 for OCE and 5 for erase. Because getProgress gives the first entry only, at
// most one of these five can answer true for the same progress data.
int FirmwareVdData::isCCInProgress(bool* running) { return isOperationInProgress(1, running); }
int FirmwareVdData::isBgiInProgress(bool* running) { return isOperationInProgress(2, running); }
int FirmwareVdData::isInitInProgress(bool* running) { return isOperationInProgress(3, running); }
int FirmwareVdData::isOceInProgress(bool* running) { return isOperationInProgress(4, running); }
int FirmwareVdData::isEraseInProgress(bool* running) { return isOperationInProgress(5, running); }

int FirmwareVdData::startOCE(uint8_t, uint8_t option, ArrayList<PhysicalDevice*>* drives, uint8_t percentage)
{
    debugLog(3, "VdDataKfi::startOCE Entering");
    // The LD reference comes from the parameters record; without one there
    // is no LD to address.
    if (!params_)
        return -1;
    // The request block starts zeroed; the option goes to byte 12 and the 4-byte LD reference to
    // bytes 8-11, the same place it has in the parameters record.
    uint8_t block[KV8_LD_OCE_RECORD_SIZE] = {};
    debugLog(4, "VdDataKfi::startOCE - OCE option:%d", option);
    block[12] = option;
    std::memcpy(block + 8, params_ + 8, 4);
    debugLog(4, "VdDataKfi::startOCE - Percentage:%d", percentage);
    // The percentage belongs to option 0 only. With another option byte 13 stays 0, whatever the
    // caller passed.
    if (option == 0)
        block[13] = percentage;
    std::unique_ptr<uint8_t[]> array;
    if (option == 1 && drives) {
        uint16_t n = drives->getCount();
        // Eight header bytes plus four per drive: three drives need (3 + 2) * 4 = 20 bytes, and
        // the last entry fills bytes 16-19. Each entry holds the device id and then the sequence
        // number, 16 bits each.
        size_t bytes = (static_cast<size_t>(n) + 2) * 4;
        array.reset(new uint8_t[bytes]());
        fw::put16(array.get(), 2, n);
        fw::put16(array.get(), 4, n);
        fw::put16(array.get(), 6, 4);
        debugLog(4, "VdDataKfi::startOCE - Number of drives:%d", n);
        for (unsigned short i = 0; i < n; ++i) {
            // A drive whose identity cannot be read fails the request
            // before it is sent: it never goes out as device 0xFFFF.
            uint16_t device = 0xFFFF, seq = 0xFFFF;
            int read = drives->get(i)->getDeviceId(&device);
            if (read == 0)
                read = drives->get(i)->getSequenceNumber(&seq);
            if (read != 0)
                return read;
            fw::put16(array.get(), 8 + 4 * i, device);
            fw::put16(array.get(), 10 + 4 * i, seq);
            debugLog(4, "VdDataKfi::startOCE - DeviceId:%d SeqNumber:%d", device, seq);
        }
    }
    VantorumFacadeKV* facade = VantorumFacadeKV::getInstance();
    // Without a drive list the array pointer is null. The unique_ptr frees the list after the call
    // and also on the early return from the loop above.
    int status = facade ? static_cast<int>(facade->issueStartOCE(getLibCtrlId(), block, array.get())) : -1;
    debugLog(4, "VdDataKfi::startOCE - retCode:%d", status);
    return status;
}

int FirmwareVdData::getSecureEraseInfo(fw::HeldAnswer* info)
{
    debugLog(3, "VdDataKfi::getSecureEraseInfo Entering");
    FirmwareVdId* id = vdId();
    if (!id) {
        debugLog(1, "VdDataKfi::getVdProgInfo vdIdKfiPtr_ is NULL. Exiting");
        return -1;
    }
    VantorumFacadeKV* facade = VantorumFacadeKV::getInstance();
    // The answer goes into the caller's object and is not cached here, so unlike getProgress each
    // call asks the controller again.
    int status = facade ? static_cast<int>(facade->getVDSecureEraseInfo(getLibCtrlId(), id->getTargetId(), info))
                        : -1;
    if (status == 0)
        debugLog(4, "VdDataKfi::getSecureEraseInfo :: PtrSecureEraseInfoArray->arrayHeader.availableNumberOfElements=%d",
                 fw::ReplyArrayView(*info, sizeof(KV8_LD_ERASE_INFO)).available());
    debugLog(3, "VdDataKfi::getSecureEraseInfo Exiting retCode:%d", status);
    return status;
}

int FirmwareVdData::startSecureErase(uint8_t eraseType, uint8_t deleteAfterErase, uint8_t patternA, uint8_t patternB)
{
    debugLog(3, "VdDataKfi::startSecureErase - Entering");
    FirmwareVdId* id = vdId();
    if (!id)
        return -1;
    // Zero stands for "not given", so an all-zero pattern cannot be asked for. The defaults are
    // bitwise opposites: 0xAA is 10101010 and 0x55 is 01010101.
    if (patternA == 0) {
        debugLog(4, "VdDataKfi::startSecureErase Erase pattern A is 0.Assigning 170.");
        patternA = 0xAA;
    }
    if (patternB == 0) {
        debugLog(4, "VdDataKfi::startSecureErase Erase pattern B is 0.Assigning 85.");
        patternB = 0x55;
    }
    uint8_t block[KV8_LD_ERASE_PARAMS_SIZE] = {};
    // The erase is addressed by target id and sequence number, while stopping it uses the LD
    // reference from the parameters record.
    fw::put16(block, 8, id->getTargetId());
    fw::put16(block, 10, id->getSeqNum());
    block[12] = eraseType;
    debugLog(4, "VdDataKfi::startSecureErase Erase type:%d", eraseType);
    block[13] = patternA;
    block[14] = patternB;
    block[16] = deleteAfterErase;
    VantorumFacadeKV* facade = VantorumFacadeKV::getInstance();
    int status = facade ? static_cast<int>(facade->startLDSecureErase(getLibCtrlId(), block)) : -1;
    debugLog(4, "VdDataKfi::startSecureErase :: LD targetId=%d retCode=%d", id->getTargetId(), status);
    return status;
}

// Copies the 4-byte LD reference from bytes 8-11 of the parameters to the start of the mailbox,
// which must have room for it. It does not fetch the parameters: they must be loaded already, or
// the callers give up with -1 before sending anything.
int FirmwareVdData::ldRefMailbox(uint8_t* mbox)
{
    if (!params_)
        return -1;
    std::memcpy(mbox, params_ + 8, 4);
    return 0;
}

int FirmwareVdData::stopSecureErase()
{
    debugLog(3, "VdDataKfi::stopSecureErase Entering");
    KV8_DCMD_MBOX mbox = zeroMailbox();
    if (ldRefMailbox(mbox.b) != 0)
        return -1;
    VantorumFacadeKV* facade = VantorumFacadeKV::getInstance();
    int status = facade ? static_cast<int>(facade->abortLDSecureErase(getLibCtrlId(), mbox)) : -1;
    debugLog(4, "VdDataKfi::stopSecureErase :: LD targetId=%d retCode=%d", fw::u16(params_, 8), status);
    return status;
}

int FirmwareVdData::clearVdBadBlock()
{
    debugLog(3, "VdDataKfi::clearVdBadBlock - Entering");
    KV8_DCMD_MBOX mbox = zeroMailbox();
    if (ldRefMailbox(mbox.b) != 0)
        return -1;
    debugLog(4, "VdDataKfi::clearVdBadBlock ctrlId = %d, LD Refrence ID=%d ", getLibCtrlId(), mbox.w[0]);
    VantorumFacadeKV* facade = VantorumFacadeKV::getInstance();
    int status = facade ? static_cast<int>(facade->clearLdBBMT(getLibCtrlId(), mbox)) : -1;
    debugLog(4, "VdDataKfi::clearVdBadBlock :: retCode=%d", status);
    return status;
}

// ---- geometry ------------------------------------------------------------------

int FirmwareVdData::getBlockSizeOfVd(uint16_t* bytes)
{
    *bytes = entry_ ? fw::u16(entry_, 14) : 4096;
    return 0;
}

int FirmwareVdData::getArrayBlockSize(uint16_t* blockSize)
{
    Controller* controller = getController();
    ArrayList<Array*>* arrays = vdDataLink().getArrayList(controller);
    if (!arrays || arrays->getCount() == 0)
        return -1;
    FirmwareVdId* id = vdId();
    if (!id) {
        debugLog(1, "VdDataKfi::getArrayBlockSize vdIdKfiPtr_ is NULL. Exiting");
        return -1;
    }
    // The block size is found in two steps. The span list maps this drive's target id, at byte 4
    // of a row, to an array reference at byte 0, and then the array with that reference is asked.
    // The first matching row decides, so further spans of the same drive are not looked at.
    uint16_t ref = 0;
    const fw::ReplyArrayView spans = vdDataLink().getSpanList(controller);
    for (size_t i = 0; i < spans.count(); ++i)
        if (fw::u16(spans.at(i), 4) == id->getTargetId()) {
            ref = fw::u16(spans.at(i), 0);
            break;
        }
    debugLog(3, "VdDataKfi::getArrayBlockSize arrayRef:%d", ref);
    for (unsigned short i = 0; i < arrays->getCount(); ++i) {
        // An array whose reference cannot be read is skipped rather than compared with a leftover
        // value.
        uint16_t arrayRef = 0xFFFF;
        if (arrays->get(i)->getArrayRef(&arrayRef) == 0 && arrayRef == ref) {
            arrays->get(i)->getArrBlockSize(blockSize);
            debugLog(3, "VdDataKfi::getArrayBlockSize blockSize:%d", *blockSize);
            return 0;
        }
    }
    // With no matching array the call still succeeds and leaves blockSize as the caller set it.
    // getSize starts it at 0 for this reason, which simply means no conversion.
    return 0;
}

int FirmwareVdData::getSize(uint64_t* blocks)
{
    uint8_t d = 0, s = 0, prl = 0;
    getNumDrivesPerSpan(&d);
    getSpanDepth(&s);
    getPrimaryRaidLevel(&prl);
    uint16_t blockSize = 0;
    // Without an array block size the call ends with 0 and leaves blocks untouched, so a caller
    // should give it a starting value.
    if (getArrayBlockSize(&blockSize) != 0)
        return 0;
    debugLog(4, "VdDataKf::getSize - arrBlockSize:%d", blockSize);
    *blocks = 0;
    for (uint8_t i = 0; i < s; ++i) {
        uint64_t n = 0;
        getNumOfBlocks(&n, i);
        // Counts in 512-byte blocks are turned into 4096-byte units, eight to one: 800 blocks
        // become 100. For other block sizes the count is used as it is.
        if (blockSize == 512)
            n /= 8;
        debugLog(4, "VdDataKf::getSize - numOfBlksPerPd:%llu", static_cast<unsigned long long>(n));
        uint64_t share;
        // Usable share of one span. With four drives of 100 blocks, level 0 gives 400, levels 1
        // and 17 give 200, level 5 gives 300 and level 6 gives 200; two spans double it. The tests
        // on d keep d - 1u and d - 2u from wrapping round to a huge unsigned number when there are
        // too few drives.
        switch (prl) {
        case 0: share = d * n; break;
        case 1:
        case 17: share = (d * n) / 2; break;
        case 5: share = d >= 1 ? (d - 1u) * n : 0; break;
        case 6: share = d >= 2 ? (d - 2u) * n : 0; break;
        default: return -1;
        }
        debugLog(4, "VdDataKf::getSize - vdSizeOnEachSpan:%llu", static_cast<unsigned long long>(share));
        *blocks += share;
    }
    debugLog(4, "VdDataKf::getSize - Size:%llu", static_cast<unsigned long long>(*blocks));
    return 0;
}

int FirmwareVdData::getDataAndParitySize(uint64_t* dataBlocks, uint64_t* parityBlocks)
{
    // Splits the space as getSize does but reports raw block counts, without converting 512-byte
    // blocks, so the two results may be in different units.
    uint8_t d = 0, s = 0, prl = 0;
    getNumDrivesPerSpan(&d);
    getSpanDepth(&s);
    getPrimaryRaidLevel(&prl);
    *dataBlocks = 0;
    *parityBlocks = 0;
    for (uint8_t i = 0; i < s; ++i) {
        uint64_t n = 0;
        getNumOfBlocks(&n, i);
        // Level 1 counts its mirrored half as parity, level 5 adds one drive per span and level 6
        // two. Six drives of 100 blocks at level 6 give 400 data and 200 parity blocks. An unknown
        // level ends with -1.
        switch (prl) {
        case 0: *dataBlocks += d * n; break;
        case 1:
            *dataBlocks += (d * n) / 2;
            *parityBlocks += (d * n) / 2;
            break;
        case 5:
            *dataBlocks += d >= 1 ? (d - 1u) * n : 0;
            *parityBlocks += n;
            break;
        case 6:
            *dataBlocks += d >= 2 ? (d - 2u) * n : 0;
            *parityBlocks += 2 * n;
            break;
        // Level 17 reports the same data size as level 1 but adds nothing to the parity count.
        case 17: *dataBlocks += (d * n) / 2; break;
        default: return -1;
        }
    }
    return 0;
}

int FirmwareVdData::getDriveCount(uint8_t* count)
{
    ArrayList<PhysicalDevice*> drives(32);
    // Target id 0xFFFF is passed when the drive has no id of the expected class. If the lookup
    // fails, count is left unwritten.
    int status = vdDataLink().getPdListInLD(getController(), &drives, vdId() ? vdId()->getTargetId() : 0xFFFF);
    if (status != 0)
        return status;
    *count = static_cast<uint8_t>(drives.getCount());
    return 0;
}

int FirmwareVdData::isVdEmulated(uint16_t* emulation)
{
    // If the configuration is not available the call returns 0 and leaves emulation unwritten, so
    // the caller must initialise it.
    if (!configDataLink().available(getController()))
        return 0;
    FirmwareVdId* id = vdId();
    if (!id) {
        debugLog(1, "VdDataKfi::isVdEmulated vdIdKfiPtr_ is NULL.Exiting");
        return -1;
    }
    ArrayList<PhysicalDevice*> drives(32);
    vdDataLink().getPdListInLD(getController(), &drives, id->getTargetId());
    uint16_t value = 0;
    // The first nonzero emulated block size among the drives present decides, and the loop stops
    // there. missing starts as true, so a drive whose state cannot be read is passed over like a
    // missing one.
    for (unsigned short i = 0; i < drives.getCount() && value == 0; ++i) {
        bool missing = true;
        drives.get(i)->isMissing(&missing);
        if (missing)
            continue;
        uint16_t e = 0;
        if (drives.get(i)->getEmulatedBlockSize(&e) == 0)
            value = e;
    }
    *emulation = value;
    return 0;
}

int FirmwareVdData::isCcScheduled(bool* scheduled)
{
    uint8_t mode = 0;
    bool populated = false, modifiable = false;
    uint32_t status = vdDataLink().getCcSchedMode(getController(), &mode, &populated, &modifiable);
    // A mode counts only if the controller marks it as populated; a nonzero value alone is not
    // enough. On failure scheduled keeps the caller's value.
    if (status == 0)
        *scheduled = populated && mode != 0;
    return static_cast<int>(status & 0xFF);
}

int FirmwareVdData::getVdCreatedDateTime(std::string& text)
{
    debugLog(3, "VdDataKfi::getVdCreatedDateTime Entering");
    int status = getKvLdInfo();
    if (status != 0)
        return status;
    // The creation time: big-endian seconds at bytes 16-19 of the VPD data,
    // none when they did not arrive.
    const fw::RecordView vpd(ldVpdData(), 20);
    // Each byte is widened before the shift so that the top one cannot overflow a signed int.
    // Bytes 00 01 51 80 give 0x00015180, which is 86400 seconds.
    uint32_t t = (static_cast<uint32_t>(vpd.u8(16)) << 24) | (static_cast<uint32_t>(vpd.u8(17)) << 16) |
                 (static_cast<uint32_t>(vpd.u8(18)) << 8) | vpd.u8(19);
    debugLog(3, "VdDataKfi::getVdCreatedDateTime time_in_sec:%lld", static_cast<long long>(t));
    // A top byte of 0xFF, as in a field filled with 0xFF, means no usable time and is reported as
    // text with success.
    if ((t >> 24) == 0xFF) {
        text = "N/A";
        return 0;
    }
    // Zero covers both an empty field and VPD data too short to hold it. It is an error, and text
    // is not changed.
    if (t == 0)
        return -1;
    struct tm local;
    if (ctrlDataLink().localTime(static_cast<time_t>(static_cast<int32_t>(t)), local)) {
        char buffer[64];
        // tm_year counts from 1900 and tm_mon from 0, hence the additions: 124 and 0 print as
        // 2024/01.
        std::snprintf(buffer, sizeof buffer, "%04d/%02d/%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                      local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
        text = buffer;
    } else {
        text = "Unknown";
    }
    debugLog(3, "VdDataKfi::getVdCreatedDateTime Exiting - dateTime:%s", text.c_str());
    return 0;
}

int FirmwareVdData::getVDSerialNo(std::string& serial)
{
    int status = getKvLdInfo();
    if (status != 0)
        return status;
    debugLog(3, "VdDataKfi::getVDSerialNo Entering");
    FirmwareVdId* id = vdId();
    VantorumFacade* facade = VantorumFacade::getInstance();
    if (!id || !facade) {
        debugLog(1, "VdDataKfi::getVDSerialNo vdIdKfiPtr_ is NULL. Exiting");
        return -1;
    }
    constexpr uint16_t kCheckCondition = 2;
    constexpr uint8_t kIllegalRequest = 5;
    // 0, or the failure; a VD that refuses the page as an illegal request
    // has none: `refused` is set.
    bool refused = false;
    // Sends one INQUIRY for the unit serial number page and asks for as much as the buffer holds,
    // so the caller chooses the length by sizing the buffer. It is used twice, first with 64 bytes
    // and then with the full page size.
    auto inquiry = [&](std::vector<uint8_t>& buffer) {
        VT8_SCSI_PASSTHRU_T request;
        std::memset(&request, 0, sizeof request);
        request.persistentId = id->getTargetId();
        request.cdbLength = 6;
        // The 16-bit allocation length goes whole into CDB bytes 3-4.
        uint32_t length = static_cast<uint32_t>(buffer.size());
        // 0x12 is INQUIRY, 0x01 asks for a vital product data page and 0x80 names the unit serial
        // number page. A 64-byte buffer puts 0x00 and 0x40 into the length bytes.
        const uint8_t cdb[6] = {0x12, 0x01, 0x80, static_cast<uint8_t>(length >> 8),
                                static_cast<uint8_t>(length & 0xFF), 0x00};
        std::memcpy(request.cdb, cdb, sizeof cdb);
        VT8_CMD_RSP_T response;
        std::memset(&response, 0, sizeof response);
        int rc = static_cast<int>(facade->issueSCSIPassthru(
            getLibCtrlId(), &request, facade->makeDataBuf(buffer.data(), length, VT8_DATA_FLAG_OUT_OF_LIB), &response));
        const VT8_SCSI_STAT_T& scsi = response.fwStatus.extStatus.scsiStat;
        // The sense data is looked at only when the response says it is a SCSI status, the status
        // is a check condition and sense bytes exist. Otherwise a key of 5 there would mean
        // nothing.
        if (response.VTExtStat == VT8_EXT_STAT_SCSI && scsi.scsiStatus == kCheckCondition &&
            scsi.senseDataLength != 0 && senseCodes(scsi).key == kIllegalRequest)
            refused = true;
        return rc;
    };
    std::vector<uint8_t> reply(64, 0);
    status = inquiry(reply);
    // The refusal is tested before the status, because a refused command may also return an error.
    // A drive without the page is a success that leaves serial as it was.
    if (refused)
        return 0;
    if (status != 0)
        return status;
    // Byte 1 of a VPD page repeats its page code. Checking it keeps the bytes of some other answer
    // from being taken for a serial number.
    if (reply[1] != 0x80) {
        char reason[64];
        std::snprintf(reason, sizeof reason, "the answer is VPD page 0x%02X, not 0x80", reply[1]);
        return static_cast<int>(VantorumFacade::failShortDeviceAnswer(reason));
    }
    // The page length is big-endian and does not count the 4-byte header, which is why 4 is added
    // below. A length of 60 just fits the first 64 bytes, while 100 needs a second read of 104.
    uint32_t length = (static_cast<uint32_t>(reply[2]) << 8) | reply[3];
    debugLog(4, "VdDataKfi::getVDSerialNo - lenCalculated:%u", length);
    // A page longer than the first reply held is read again whole (as much
    // as a 16-bit allocation length asks for).
    if (length + 4 > reply.size()) {
        // The size is capped at 0xFFFF because the CDB has two bytes for it. assign also clears
        // the first reply, so none of its bytes can be mistaken for part of the second.
        reply.assign(std::min<uint32_t>(length + 4, 0xFFFF), 0);
        status = inquiry(reply);
        if (status != 0) {
            debugLog(4, "VdDataKfi::getVDSerialNo - It's not unit serial number page.Exit");
            return refused ? 0 : status;
        }
    }
    // The serial number is what the page (as last read) holds.
    const size_t held = fw::pageHeld(reply.data(), reply.size());
    // Starts after the header and stops at what the buffer really holds, not at the length the
    // page claims. Only printable ASCII is kept, spaces included. Characters are appended, so the
    // caller should pass an empty string.
    for (size_t i = 4; i < held; ++i)
        if (reply[i] >= 0x20 && reply[i] < 0x7F)
            serial += static_cast<char>(reply[i]);
    return 0;
}
