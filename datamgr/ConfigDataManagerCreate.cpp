// The creation part of the configuration cache: building the
// add-configuration request for a virtual drive on new drives, in the free
// space of a drive group, or one RAID 0 virtual drive per drive; sending it;
// and the checks asked before a creation.
#include <cstring>
#include <memory>

#include "datamgr/ConfigDataManager.h"
#include "datamgr/CtrlDataManager.h"
#include "datamgr/DriveDataManager.h"
#include "datamgr/NewVd.h"
#include "datamgr/VolumeDataManager.h"
#include "facade/VantorumFacade.h"
#include "facade/VantorumFacadeKV.h"
#include "model/Array.h"
#include "model/DiskGroup.h"
#include "model/PhysicalDevice.h"
#include "model/RaidElementId.h"
#include "model/VirtualDisk.h"
#include "output/DebugLog.h"
#include "storagelib/abi/Kv8Structs.h"

namespace {

// Entries follow the order of the enum below. initBuffer sizes a buffer by this table while
// putRecord steps by the size of the record type, so the two must agree: three array records take
// 8 + 3 * 32 = 104 bytes, and record 2 starts at 8 + 2 * 32 = 72. A struct that outgrew its entry
// would be written past the end of its buffer.
constexpr uint16_t kRecordSize[6] = {32, 16, 24, 40, 64, 8};
enum { kArrays, kPdMap, kLds, kLdProps, kLdParams, kSpans };

void put16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }

// Zeroed buffer of count records with its array header.
void initBuffer(CfgRequest& r, int which, uint32_t count)
{
    // assign replaces whatever the buffer held, so a field that a builder leaves out goes to the
    // controller as 0. The 8-byte header takes the count twice and then the record size, each in
    // 16 bits, so count has to stay below 65536.
    std::vector<uint8_t>& b = r.buffers[which];
    b.assign(8u + count * kRecordSize[which], 0);
    b[0] = 2;
    put16(b.data() + 2, static_cast<uint16_t>(count));
    put16(b.data() + 4, static_cast<uint16_t>(count));
    put16(b.data() + 6, kRecordSize[which]);
}

// A virtual drive's name into its record: at most 15 characters, the rest
// of the field zero, so that the field always ends in its terminator
// whatever the record held before.
void putName(KV8_CFG_LD_PROP& prop, const char* name)
{
    std::memset(prop.name, 0, sizeof prop.name);
    if (name != nullptr)
        std::memcpy(prop.name, name, strnlen(name, sizeof prop.name - 1));
}

// initBuffer must have run for this buffer with a count above index, because the copy relies on
// that size. The 8 skips the array header.
template <typename T>
void putRecord(CfgRequest& r, int which, uint32_t index, const T& rec)
{
    std::memcpy(r.buffers[which].data() + 8 + index * sizeof(T), &rec, sizeof(T));
}

// Writes byte 0 and bytes 4 to 7 of the record, the latter with the size of the whole record
// including this header. It expects a zeroed record and runs before the fields are filled in.
template <typename T>
void singleHeader(T& rec)
{
    uint8_t* p = reinterpret_cast<uint8_t*>(&rec);
    p[0] = 1;
    uint32_t size = sizeof(T);
    std::memcpy(p + 4, &size, 4);
}

// The request's one virtual drive: its three buffers and its record of the
// size in 4 KiB blocks.
void putSingleLd(CfgRequest& r, uint64_t sizeInBlocks)
{
    // Three one-record buffers are made here but only the first record is written. The caller
    // still has to put the properties and the parameters, which would otherwise be sent as zeros.
    initBuffer(r, kLds, 1);
    initBuffer(r, kLdProps, 1);
    initBuffer(r, kLdParams, 1);
    KV8_CFG_LD ld{};
    singleHeader(ld);
    // The virtual drive is sized in 4 KiB blocks whatever the block size of its drives. The block
    // counts in the parameters record are in drive blocks instead, hence the factors of 8 in the
    // builders.
    ld.blockSize = 4096;
    ld.sizeInBlocks = sizeInBlocks;
    putRecord(r, kLds, 0, ld);
}

// The configuration the request is built on must be in the cache: read
// once for the command (and again after each change), never twice.
int checkConfigReadable(ConfigDataManager* cfg)
{
    // A status from the read is handed back unchanged, and the builders stop on it before they
    // fill any buffer.
    if (cfg->getisConfigAlreadyUpdated())
        return 0;
    return static_cast<int>(cfg->updateConfig(cfg->getController(), true, false, false, false, false));
}

// Rounds down to a multiple of step: 1000 with a step of 64 gives 15 * 64 = 960. A step of 0
// leaves the value as it is instead of dividing by zero.
uint64_t alignDown(uint64_t value, uint64_t step) { return step ? value / step * step : value; }

// The LD-properties fields every builder sets the same way.
int fillProps(ConfigDataManager* cfg, NewVd* vd, KV8_CFG_LD_PROP& prop)
{
    singleHeader(prop);
    // Each value starts at 0, which is what goes into the record when a getter leaves its argument
    // alone. A failure of the cache policy is the one that ends the build. The power-save policy
    // is left to the callers, which choose it differently.
    uint8_t cbSize = 0, cbMode = 0, unmap = 0, wsUnmap = 0, cache = 0, pdCache = 0, noBgi = 0;
    vd->getCacheBypass(&cbSize, &cbMode);
    vd->getUnmap(&unmap);
    vd->getWSUnmap(&wsUnmap);
    int rc = cfg->getCachePolicyByte(vd, &cache);
    if (rc != 0)
        return rc;
    vd->getPdCachePolicy(&pdCache);
    vd->getNoAutoBgi(&noBgi);
    char* name = nullptr;
    vd->getName(&name);
    putName(prop, name);
    prop.cachePolicy = cache;
    prop.diskCachePolicy = pdCache;
    prop.noAutoBgi = noBgi;
    // Bit 0 is unmap, bit 1 the write-same unmap, bits 3 to 6 the bypass size and bits 7 to 10 the
    // bypass mode; bit 2 stays 0. With unmap 1, size 2 and mode 1 this gives 1 + 16 + 128 = 145.
    // The masks keep a larger value from spilling into its neighbour. commitR0EachConfig packs the
    // same layout, so a change belongs in both places.
    prop.flags = static_cast<uint16_t>((unmap & 1) | ((wsUnmap & 1) << 1) | ((cbSize & 0x0F) << 3) |
                                       ((cbMode & 0x0F) << 7));
    return 0;
}

void fillParamsCommon(NewVd* vd, KV8_CFG_LD_PARAM& param)
{
    singleHeader(param);
    // Sets what does not depend on the layout. The RAID level, the span shape, the start block and
    // the block count are the caller's to add before the record is put.
    uint8_t init = 0, secure = 0, strip = 0;
    vd->getInitState(&init);
    vd->getSecure(&secure);
    vd->getStripSizeExp(&strip);
    param.state = 3;
    param.flags = static_cast<uint8_t>(init & 3);
    param.secured = secure;
    param.srl = 0;
    param.stripSize = strip;
}

// Sends a built request and stores the created virtual drive's id. A notice
// from the firmware's extended status on the request itself (the
// configuration was made, a reboot or reset is asked for) is kept on the
// virtual drive, and the request counts as done.
int sendRequest(ConfigDataManager* cfg, NewVd* vd, CfgRequest& r)
{
    VantorumFacadeKV* facade = VantorumFacadeKV::getInstance();
    if (!facade)
        return -1;
    // The whole mailbox is cleared because only byte 0 is set; it carries the wish to reuse a
    // persistent id from the builder.
    KV8_DCMD_MBOX mbox;
    std::memset(&mbox, 0, sizeof mbox);
    mbox.b[0] = r.mbox0;
    debugLog(4, "ConfigDataManager::commitConfig mbox.b[0]:%d", mbox.b[0]);
    fw::HeldAnswer result;
    uint32_t status = facade->createVirtualDisk(cfg->getCtrlId(), r.buffers[kArrays].data(), r.buffers[kPdMap].data(),
                                                r.buffers[kLds].data(), r.buffers[kLdProps].data(),
                                                r.buffers[kLdParams].data(), r.buffers[kSpans].data(), &result, mbox);
    debugLog(3, "ConfigDataManager::commitConfig createVirtualDisk status:0x%x", status);
    // Cleared before the status is judged, so that a notice from an earlier commit of the same
    // record cannot pass for one of this request.
    vd->setCommitNotice(0);
    if (status != 0 && !VantorumFacade::lastStatusIsNotice(static_cast<int>(status), KV8_DCMD_CFG_ADD))
        return static_cast<int>(status);
    if (status != 0)
        vd->setCommitNotice(static_cast<int>(status));
    uint32_t count = 0;
    VolumeDataManager* volumes = VolumeDataManager::getInstance(cfg->getController());
    if (volumes)
        volumes->getVDCount(&count);
    // Success that names no virtual drive is no creation.
    const fw::ReplyArrayView created = ConfigDataManager::createdList(result);
    if (created.empty())
        return 2316;
    // The request carried one virtual drive, so the first element is the one made: target id in
    // bytes 0 and 1, sequence number in bytes 2 and 3.
    const uint16_t targetId = fw::u16(created.at(0), 0), seqNum = fw::u16(created.at(0), 2);
    debugLog(3, "ConfigDataManager::commitConfig created targetId:%d seqNum:%d", targetId, seqNum);
    vd->setCreatedVdId(new FirmwareVdId(0, targetId, seqNum));
    return 0;
}

// PRL and RLQ of a RAID level code; false for a code the request cannot carry.
bool primaryLevel(uint8_t code, bool moreThanTwo, uint8_t* prl, uint8_t* rlq)
{
    *rlq = 0;
    // Codes 32, 33, 34 and 36 give the same primary level as 1, 5, 6 and 0; what sets them apart
    // is the span depth the caller stores. moreThanTwo matters for 1 and 32 alone, turning level 1
    // into 17. For an unknown code *prl is left untouched, so callers must check the result.
    switch (code) {
    case 0:
    case 36:
        *prl = 0;
        return true;
    case 1:
    case 32:
        *prl = moreThanTwo ? 17 : 1;
        return true;
    case 17:
        *prl = 17;
        return true;
    case 5:
    case 33:
        *prl = 5;
        *rlq = 3;
        return true;
    case 6:
    case 34:
        *prl = 6;
        *rlq = 3;
        return true;
    default:
        return false;
    }
}

// The class by which the controller's default policies are looked up. Interface 3 decides by
// itself, before the medium is looked at; medium 2 counts only together with interface 1 or 2, and
// any other pairing falls to 0.
uint8_t driveTypeOf(PhysicalDevice* pd)
{
    uint8_t media = 0, iface = 0;
    pd->getMediaType(&media);
    pd->getInterfaceType(&iface);
    if (iface == 3)
        return 2;
    if (media == 2 && (iface == 1 || iface == 2))
        return 1;
    return 0;
}

}  // namespace

// Rounds up, the opposite of alignDown: with a strip of 64 blocks, 1000 becomes (15 + 1) * 64 =
// 1024, while 960 is already whole and stays. A strip of 0 returns the size unchanged.
uint64_t ConfigDataManager::getStripeAlignedSize(uint16_t blockSize, uint8_t stripExp, uint64_t size)
{
    uint64_t strip = NewVd::stripBlocks(blockSize, stripExp);
    if (strip == 0 || size % strip == 0)
        return size;
    return (size / strip + 1) * strip;
}

// Builds the byte from the policies stored on the record, so they must be set before the call. On
// failure *policy is not written.
int ConfigDataManager::getCachePolicyByte(NewVd* vd, uint8_t* policy)
{
    CtrlDataManager* ctrl = CtrlDataManager::getInstance(m_controller);
    if (!ctrl)
        return -1;
    bool ocm = false;
    uint32_t status = ctrl->isOCMMemoryPresent(&ocm);
    if (status != 0)
        return static_cast<int>(status);
    uint8_t read = 0, write = 0, byte = 0;
    vd->getReadPolicy(&read);
    vd->getWritePolicy(&write);
    // Bit 2 stands for the read policy, bits 0 and 1 for the write policy. Read 0 with write 3
    // gives 0x07; read 0 with write 0 gives 0x05 when the controller reports OCM memory and 0x04
    // when it does not. The byte starts at 0, so a policy value not listed here leaves its bits
    // clear.
    if (read == 0)
        byte |= 0x04;
    else if (read == 2)
        byte &= static_cast<uint8_t>(~0x04);
    if (write == 0)
        byte = ocm ? (byte | 0x01) : (byte & static_cast<uint8_t>(~0x01));
    else if (write == 1)
        byte &= static_cast<uint8_t>(~0x03);
    else if (write == 3)
        byte |= 0x03;
    *policy = byte;
    return 0;
}

int ConfigDataManager::fillConfigStructsForFreshPds(NewVdOnUnconfiguredDrives* vd, CfgRequest& r)
{
    debugLog(3, "ConfigDataManager::fillConfigStructsForFreshPds Entering");
    CtrlDataManager* ctrl = CtrlDataManager::getInstance(m_controller);
    if (!ctrl || !vd)
        return -1;
    bool srl03 = false;
    int rc = static_cast<int>(ctrl->isSRL03Supported(&srl03));
    if (rc != 0)
        return rc;
    // The configuration is brought into the cache before anything is taken from the record, so a
    // failed read ends the build with its own status.
    rc = checkConfigReadable(this);
    if (rc != 0)
        return rc;
    uint8_t reuse = 0;
    vd->getReusePersistentId(&reuse);
    if (reuse)
        r.mbox0 = 1;
    PdSpanList* spans = *vd->getSpanList();
    if (!spans || spans->getCount() == 0) {
        debugLog(1, "ConfigDataManager::fillConfigStructsForFreshPds span list missing");
        return -1;
    }
    // Each span becomes one array. This pass counts the drives for the drive-map buffer and
    // refuses a null span, which lets the later loops use the spans without testing them again.
    uint32_t arrays = spans->getCount(), total = 0;
    for (unsigned short i = 0; i < arrays; ++i) {
        if (!spans->get(i))
            return -1;
        total += spans->get(i)->getCount();
    }
    uint8_t code = 0, strip = 0;
    uint16_t bs = 0;
    uint64_t size = 0, available = 0;
    vd->getRaidLevel(&code);
    vd->getStripSizeExp(&strip);
    vd->getBlockSize(&bs);
    vd->getVdSize(&size);
    rc = vd->getAvailableVdSize(&available);
    if (rc != 0)
        return rc;
    // The wanted size is in 4 KiB blocks, so a capacity counted in 512-byte blocks is divided by 8
    // before the two are compared: 8,000,000 blocks become 1,000,000, and a wanted size of 600,000
    // is then a partial one.
    if (bs != 4096)
        available /= 8;
    bool partial = size < available;

    // The smallest drive over all spans sets one array size for the whole request, so that spans
    // of unequal drives still get equal arrays. The first span seeds the minimum.
    uint64_t minAll = 0;
    for (unsigned short i = 0; i < arrays; ++i) {
        uint64_t m = 0;
        rc = vd->getMinPdSizeInSpan(spans->get(i), &m);
        if (rc != 0)
            return rc;
        if (i == 0 || m < minAll)
            minAll = m;
    }
    // Whole strips of the smallest drive: never past its usable capacity.
    uint64_t arraySize = alignDown(minAll, NewVd::stripBlocks(bs, strip));

    initBuffer(r, kArrays, arrays);
    initBuffer(r, kPdMap, total);
    initBuffer(r, kSpans, arrays);
    // Runs on across the spans, so the drive map is one flat list; arrayRef ties a row to its
    // array. It ends at total, the count the buffer was made for.
    uint32_t row = 0;
    for (unsigned short i = 0; i < arrays; ++i) {
        KV8_CFG_ARRAY a{};
        // The arrays do not exist yet, so they are numbered by their span index. The drive-map and
        // span records below use the same number to refer to them, and their array sequence
        // numbers stay 0.
        a.arrayRef = i;
        a.state = 3;
        a.blockSize = bs;
        a.sizeInBlocks = arraySize;
        putRecord(r, kArrays, i, a);
        ArrayList<PhysicalDevice*>* span = spans->get(i);
        for (unsigned short k = 0; k < span->getCount(); ++k) {
            KV8_CFG_PD_MAP m{};
            m.arrayRef = i;
            if (!span->get(k))
                return -1;
            rc = span->get(k)->getDeviceId(&m.deviceId);
            if (rc != 0) {
                debugLog(1, "ConfigDataManager::fillConfigStructsForFreshPds getDeviceId failed");
                return rc;
            }
            // The drive is named by its device id together with its sequence number; if either
            // cannot be read the build stops, and nothing has been sent.
            rc = span->get(k)->getSequenceNumber(&m.seqNum);
            if (rc != 0)
                return rc;
            putRecord(r, kPdMap, row++, m);
        }
        KV8_CFG_SPAN s{};
        s.arrayRef = i;
        putRecord(r, kSpans, i, s);
    }

    putSingleLd(r, size);
    KV8_CFG_LD_PROP prop{};
    rc = fillProps(this, vd, prop);
    if (rc != 0)
        return rc;
    vd->getPowerSavePolicy(&prop.powerSavePolicy);
    putRecord(r, kLdProps, 0, prop);

    KV8_CFG_LD_PARAM param{};
    fillParamsCommon(vd, param);
    uint32_t n = spans->get(0)->getCount();
    // Code 1 looks at the drives of all spans, the other codes at the first span. Code 1 over two
    // spans of two drives has total 4 and becomes level 17, while code 32 over the same drives has
    // n 2 and stays level 1.
    bool moreThanTwo = code == 1 ? (total > 2 || n > 2) : n > 2;
    if (!primaryLevel(code, moreThanTwo, &param.prl, &param.rlq))
        return -1;
    param.numDrivesPerSpan = static_cast<uint16_t>(n);
    param.spanDepth = static_cast<uint8_t>(arrays);
    // From here on sizes are in drive blocks: S is the whole virtual drive, P the share of one
    // span. A size of 1000 on 512-byte drives gives S = 8000, and over two spans P = 4000.
    uint64_t S = bs == 512 ? size * 8 : size;
    uint64_t P = S / arrays;
    uint8_t n8 = static_cast<uint8_t>(n);
    uint64_t blocks = 0;
    uint64_t stripBlocks = uint64_t(1) << strip;
    // Turns the usable size into blocks per drive by dividing by the drives that hold data. With S
    // = 8000, code 5 on five drives gives 8000 / 4 = 2000, code 6 on six drives 8000 / 4 = 2000,
    // and code 1 on two drives in one span 2 * 8000 / 2 = 8000. The guards on n8 give 0 instead of
    // dividing by zero.
    switch (code) {
    case 0:
    case 17:
        blocks = n8 ? S / n8 : 0;
        break;
    case 1:
        if (arrays == 1) {
            blocks = n8 ? 2 * S / n8 : 0;
        } else {
            blocks = getStripeAlignedSize(bs, strip, 2 * S / total);
            if (blocks % stripBlocks > stripBlocks / 2)
                blocks += stripBlocks;
        }
        break;
    case 5:
        blocks = n8 > 1 ? S / (n8 - 1u) : 0;
        break;
    case 6:
        blocks = n8 > 2 ? S / (n8 - 2u) : 0;
        break;
    // The spanned codes work from one span's share: code 33 with P = 4000 and five drives per span
    // gives 1000 per drive. When the whole capacity is wanted they take the array size as it is,
    // without a division.
    case 32:
        blocks = partial ? (n8 ? 2 * P / n8 : 0) : arraySize;
        break;
    case 33:
        blocks = partial ? (n8 > 1 ? P / (n8 - 1u) : 0) : arraySize;
        break;
    case 34:
        blocks = partial ? (n8 > 2 ? P / (n8 - 2u) : 0) : arraySize;
        break;
    case 36:
        blocks = partial ? (n8 ? P / n8 : 0) : arraySize;
        break;
    default:
        return -1;
    }
    // Too few drives for the level, or a size too small to give each drive a block, ends here
    // instead of being sent.
    if (blocks == 0)
        return -1;
    param.startBlock = 0;
    param.numBlocks = blocks;
    putRecord(r, kLdParams, 0, param);
    debugLog(3, "ConfigDataManager::fillConfigStructsForFreshPds Exiting");
    return 0;
}

int ConfigDataManager::fillConfigStructsForFreeSpaceOnDrives(NewVdInFreeSpace* vd, CfgRequest& r)
{
    debugLog(3, "ConfigDataManager::fillConfigStructsForFreeSpaceOnDrives Entering");
    DiskGroup* group = nullptr;
    if (!vd || vd->getDiskGroup(&group) != 0 || !group)
        return -1;
    ArrayList<Array*>* arrays = nullptr;
    int rc = group->getArrayList(&arrays);
    if (rc != 0)
        return rc;
    if (!arrays || arrays->getCount() == 0)
        return -1;
    if (!CtrlDataManager::getInstance(m_controller))
        return -1;
    rc = checkConfigReadable(this);
    if (rc != 0)
        return rc;
    uint32_t A = arrays->getCount();
    uint16_t bs = 0;
    vd->getBlockSize(&bs);
    uint8_t reuse = 0;
    vd->getReusePersistentId(&reuse);
    if (reuse)
        r.mbox0 = 1;
    // This first pass also proves that each array and its drive list exist, which the second loop
    // relies on when it uses them without a test.
    uint32_t T = 0;
    for (unsigned short j = 0; j < A; ++j) {
        ArrayList<PhysicalDevice*>* pds = nullptr;
        if (!arrays->get(j))
            return -1;
        rc = arrays->get(j)->getPdList(&pds);
        if (rc != 0)
            return rc;
        if (!pds)
            return -1;
        T += pds->getCount();
    }
    initBuffer(r, kArrays, A);
    initBuffer(r, kPdMap, T);
    initBuffer(r, kSpans, A);
    bool uneven = false;
    uint32_t row = 0, firstCount = 0;
    for (unsigned short j = 0; j < A; ++j) {
        Array* array = arrays->get(j);
        KV8_CFG_ARRAY a{};
        // These arrays exist already, so the request names them by their own reference and
        // sequence number rather than by position. The drive-map and span records repeat both.
        rc = array->getArrayRef(&a.arrayRef);
        if (rc == 0)
            rc = array->getSeqNum(&a.seqNum);
        if (rc != 0)
            return rc;
        ArrayList<VirtualDisk*>* vds = nullptr;
        // Free space is taken only on arrays that already carry a virtual drive; an array without
        // one ends the build.
        if (array->getVdList(&vds) != 0 || !vds || vds->getCount() == 0)
            return -1;
        ArrayList<PhysicalDevice*>* pds = nullptr;
        rc = array->getPdList(&pds);
        if (rc != 0)
            return rc;
        a.state = 3;
        a.blockSize = bs;
        rc = array->getSize(&a.sizeInBlocks);
        if (rc != 0)
            return rc;
        putRecord(r, kArrays, j, a);
        if (j == 0)
            firstCount = pds->getCount();
        else if (j == 1 && firstCount != pds->getCount())
            uneven = true;
        for (unsigned short k = 0; k < pds->getCount(); ++k) {
            PhysicalDevice* pd = pds->get(k);
            if (!pd)
                return -1;
            KV8_CFG_PD_MAP m{};
            m.arrayRef = a.arrayRef;
            m.arraySeqNum = a.seqNum;
            // The current firmware state of the drive goes along here; the builder for new drives
            // leaves that field 0.
            rc = pd->getFwState(&m.fwState);
            if (rc == 0)
                rc = pd->getDeviceId(&m.deviceId);
            if (rc == 0)
                rc = pd->getSequenceNumber(&m.seqNum);
            if (rc != 0)
                return rc;
            putRecord(r, kPdMap, row++, m);
        }
        KV8_CFG_SPAN s{};
        s.arrayRef = a.arrayRef;
        s.arraySeqNum = a.seqNum;
        putRecord(r, kSpans, j, s);
    }
    if (!getVdList())
        return -1;
    uint64_t size = 0;
    vd->getVdSize(&size);
    putSingleLd(r, size);
    KV8_CFG_LD_PROP prop{};
    rc = fillProps(this, vd, prop);
    if (rc != 0)
        return rc;
    // Fixed here, whereas the builder for new drives asks the record for its power-save policy.
    prop.powerSavePolicy = 2;
    putRecord(r, kLdProps, 0, prop);

    KV8_CFG_LD_PARAM param{};
    fillParamsCommon(vd, param);
    ArrayList<PhysicalDevice*>* first = nullptr;
    arrays->get(0)->getPdList(&first);
    uint32_t n = first ? first->getCount() : 0;
    uint16_t firstBs = 0;
    if (n > 0 && first->get(0))
        first->get(0)->getBlockSize(&firstBs);
    uint8_t code = 0;
    vd->getRaidLevel(&code);
    // A mirror is RAID 1 over more than two drives when its arrays hold more
    // than two drives each; a RAID 10 of two-drive arrays stays level 1 over
    // its spans, as on new drives.
    if (code == 17 || !primaryLevel(code, n > 2, &param.prl, &param.rlq))
        return -1;
    // Level 17 over arrays of unequal drive counts is sent with 0 drives per span. Arrays of four
    // and six drives with code 32 end up so. The 0 never reaches a division: level 17 comes only
    // from codes 1 and 32, and with more than one array they divide by T, here 10, and not by n8.
    param.numDrivesPerSpan = static_cast<uint16_t>((param.prl == 17 && uneven) ? 0 : n);
    param.spanDepth = static_cast<uint8_t>(A);
    ArraySpaceInfo* slot = nullptr;
    if (vd->getFreeSlot(&slot) != 0 || !slot)
        return -1;
    uint64_t start = slot->getStartBlock();
    uint64_t S = size;
    // The first drive's block size decides the unit. Start and size are scaled together, so a slot
    // at block 1000 becomes 8000 on 512-byte drives; scaling only one would place the virtual
    // drive wrongly.
    if (firstBs == 512) {
        start *= 8;
        S *= 8;
    }
    uint64_t P = S / A;
    uint8_t n8 = static_cast<uint8_t>(param.numDrivesPerSpan);
    uint8_t e = 0;
    vd->getStripSizeExp(&e);
    uint64_t mask = 0;
    vd->getPdBlkSzMask(&mask);
    uint64_t strip = uint64_t(1) << e;
    uint64_t blocks = 0;
    switch (code) {
    case 0:
    case 36:
        blocks = n8 ? P / n8 : 0;
        break;
    case 1:
    case 32:
        if (A == 1) {
            blocks = n8 ? 2 * P / n8 : 0;
        } else {
            // Mirrored data takes twice the size spread over the T drives, then goes to the
            // nearest strip, a remainder of exactly half going down. With a strip of 128 and a
            // mask that clears the bits below it, 1000 leaves 104 and becomes 896 + 128 = 1024,
            // while 930 leaves 34 and becomes 896.
            uint64_t B = T ? 2 * S / T : 0;
            blocks = (B % strip > strip / 2) ? (B & mask) + strip : (B & mask);
        }
        break;
    case 5:
    case 33:
        // P covers the plain and the spanned code alike, since with one array it equals S. S =
        // 6000 over two arrays of four drives gives P = 3000 and 1000 blocks per drive here, 1500
        // for the two codes below.
        blocks = n8 > 1 ? P / (n8 - 1u) : 0;
        break;
    case 6:
    case 34:
        blocks = n8 > 2 ? P / (n8 - 2u) : 0;
        break;
    default:
        return -1;
    }
    if (blocks == 0)
        return -1;
    param.startBlock = start;
    param.numBlocks = blocks;
    putRecord(r, kLdParams, 0, param);
    debugLog(3, "ConfigDataManager::fillConfigStructsForFreeSpaceOnDrives Exiting");
    return 0;
}

int ConfigDataManager::commitConfig(NewVdOnUnconfiguredDrives* vd)
{
    CfgRequest r;
    // A null record is caught inside the builder, which returns before sendRequest would use it.
    int rc = fillConfigStructsForFreshPds(vd, r);
    if (rc != 0)
        return rc;
    return sendRequest(this, vd, r);
}

int ConfigDataManager::commitConfig(NewVdInFreeSpace* vd)
{
    // Tested here because the size check uses the record before the builder gets to look at it.
    if (!vd)
        return -1;
    bool valid = true;
    int rc = vd->isSizeValid(&valid);
    if (rc != 0)
        return rc;
    // A size the record itself calls invalid is refused before a request is built.
    if (!valid)
        return -1;
    CfgRequest r;
    rc = fillConfigStructsForFreeSpaceOnDrives(vd, r);
    if (rc != 0)
        return rc;
    return sendRequest(this, vd, r);
}

fw::ReplyArrayView ConfigDataManager::createdList(const fw::HeldAnswer& result)
{
    return fw::ReplyArrayView(result, sizeof(KV8_CFG_LD_REF));
}

int ConfigDataManager::commitR0EachConfig(NewVdOnUnconfiguredDrives* vd, const R0EachPolicies& given,
                                          fw::HeldAnswer* result)
{
    debugLog(3, "ConfigDataManager::commitR0EachConfig Entering");
    CtrlDataManager* ctrl = CtrlDataManager::getInstance(m_controller);
    VantorumFacadeKV* facade = VantorumFacadeKV::getInstance();
    if (!ctrl || !facade || !vd)
        return -1;
    PdSpanList* spans = *vd->getSpanList();
    if (!spans || spans->getCount() == 0 || !spans->get(0)) {
        debugLog(1, "ConfigDataManager::commitR0EachConfig span list missing");
        return -1;
    }
    ArrayList<PhysicalDevice*>* drives = spans->get(0);
    uint32_t n = drives->getCount();
    CfgRequest r;
    uint8_t init = 0, noBgi = 0, unmap = 0, wsUnmap = 0, secure = 0, ps = 2, reuse = 0;
    vd->getInitState(&init);
    vd->getNoAutoBgi(&noBgi);
    vd->getUnmap(&unmap);
    vd->getWSUnmap(&wsUnmap);
    vd->getSecure(&secure);
    vd->getPowerSavePolicy(&ps);
    ArrayList<char*>* names = vd->getNameList();
    vd->getReusePersistentId(&reuse);
    r.mbox0 = reuse ? 1 : 0;
    // One drive makes one array, one virtual drive and one span, so all six buffers hold n records
    // and share the index i.
    for (int b = 0; b < 6; ++b)
        initBuffer(r, b, n);
    R0EachPolicies pol = given;
    for (unsigned short i = 0; i < n; ++i) {
        PhysicalDevice* pd = drives->get(i);
        if (!pd)
            return -1;
        uint16_t deviceId = 0, seqNum = 0, bs = 0;
        uint64_t coerced = 0;
        int rc = pd->getDeviceId(&deviceId);
        if (rc == 0)
            rc = pd->getSequenceNumber(&seqNum);
        if (rc == 0)
            rc = pd->getCoercedSize(&coerced);
        if (rc == 0)
            rc = pd->getBlockSize(&bs);
        if (rc != 0)
            return rc;
        uint8_t type = driveTypeOf(pd);
        uint8_t write = pol.writePolicy, read = pol.readPolicy;
        // A policy the caller did not give is looked up by drive type for each drive, so a span of
        // mixed drives can get different settings within one request.
        if (!given.writeGiven)
            ctrl->getDefaultWriteCachePol(type, &write);
        // getCachePolicyByte reads the policies from the record, so they are stored there first,
        // again for each drive. After the call the record holds those of the last drive.
        vd->setWritePolicy(write);
        if (!given.readGiven)
            ctrl->getDefaultReadCachePol(type, &read);
        vd->setReadPolicy(read);
        uint8_t cache = 0;
        // Unlike fillProps, a failure here does not end the request: the drive goes on with a
        // cache policy byte of 0.
        if (getCachePolicyByte(vd, &cache) != 0)
            cache = 0;
        uint8_t strip = given.stripGiven ? given.stripExp : 9;
        if (!given.stripGiven)
            ctrl->getDefaultStripSize(type, &strip);
        // Whole strips of the drive: never past its usable capacity.
        uint64_t B = alignDown(coerced, NewVd::stripBlocks(bs, strip));
        uint8_t pdCache = given.pdCacheGiven ? given.pdCachePolicy : 0;
        if (!given.pdCacheGiven)
            ctrl->getDefaultPDCache(type, &pdCache);
        uint8_t cbSize = given.cbGiven ? given.cbSize : 0, cbMode = given.cbGiven ? given.cbMode : 0;
        if (!given.cbGiven) {
            ctrl->getDefaultCacheBypassSize(type, &cbSize);
            ctrl->getDefaultCacheBypassMode(type, &cbMode);
        }
        KV8_CFG_ARRAY a{};
        a.arrayRef = i;
        a.state = 3;
        a.blockSize = bs;
        a.sizeInBlocks = B;
        putRecord(r, kArrays, i, a);
        KV8_CFG_PD_MAP m{};
        m.arrayRef = i;
        m.deviceId = deviceId;
        m.seqNum = seqNum;
        putRecord(r, kPdMap, i, m);
        KV8_CFG_LD ld{};
        singleHeader(ld);
        // The loop index serves as target id and array reference alike, which is what joins the
        // records of one drive across the buffers. The ids actually given come back in *result.
        ld.targetId = i;
        ld.blockSize = 4096;
        // B counts drive blocks, so on 512-byte drives it is divided by 8 here: 8,000,000 become
        // 1,000,000. The parameters record below takes B as it is.
        ld.sizeInBlocks = bs == 4096 ? B : B / 8;
        putRecord(r, kLds, i, ld);
        KV8_CFG_LD_PROP prop{};
        singleHeader(prop);
        prop.targetId = i;
        prop.flags = static_cast<uint16_t>((unmap & 1) | ((wsUnmap & 1) << 1) | ((cbSize & 0x0F) << 3) |
                                           ((cbMode & 0x0F) << 7));
        prop.noAutoBgi = noBgi;
        prop.powerSavePolicy = ps;
        prop.cachePolicy = cache;
        prop.diskCachePolicy = pdCache;
        // The name list may be missing or shorter than the drive list; the drives beyond its end
        // keep an empty name.
        if (names && i < names->getCount())
            putName(prop, names->get(i));
        putRecord(r, kLdProps, i, prop);
        KV8_CFG_LD_PARAM param{};
        singleHeader(param);
        param.targetId = i;
        param.state = 3;
        param.flags = static_cast<uint8_t>(init & 3);
        // One drive in one span. Level, qualifier and start block keep their 0 from the
        // initialisation, the same level that primaryLevel gives for code 0.
        param.numDrivesPerSpan = 1;
        param.spanDepth = 1;
        param.secured = secure;
        param.stripSize = strip;
        param.numBlocks = B;
        putRecord(r, kLdParams, i, param);
        KV8_CFG_SPAN s{};
        s.arrayRef = i;
        s.targetId = i;
        putRecord(r, kSpans, i, s);
    }
    KV8_DCMD_MBOX mbox;
    std::memset(&mbox, 0, sizeof mbox);
    mbox.b[0] = r.mbox0;
    uint32_t status = facade->createVirtualDisk(m_ctrlId, r.buffers[kArrays].data(), r.buffers[kPdMap].data(),
                                                r.buffers[kLds].data(), r.buffers[kLdProps].data(),
                                                r.buffers[kLdParams].data(), r.buffers[kSpans].data(), result, mbox);
    // The status goes back as received: a notice is not sorted out here as sendRequest does, and
    // no created id is stored on the record. The caller reads the ids from *result.
    debugLog(3, "ConfigDataManager::commitR0EachConfig Exiting status:0x%x", status);
    return static_cast<int>(status);
}

bool ConfigDataManager::isTargetIdAlreadyUsed(uint8_t targetId, uint8_t)
{
    // Without a virtual drive list no id counts as used, so the configuration has to be cached for
    // the answer to mean anything.
    if (!m_vdList)
        return false;
    for (unsigned short i = 0; i < m_vdList->getCount(); ++i) {
        VirtualDisk* vd = m_vdList->get(i);
        // An entry that is null, or whose id is not a VdId, is passed over and blocks no target
        // id.
        VdId* id = vd ? dynamic_cast<VdId*>(vd->getId()) : nullptr;
        if (id && id->getTargetId() == targetId)
            return true;
    }
    return false;
}

int ConfigDataManager::getAvailableTargetId(uint8_t* targetId)
{
    // Takes the lowest free id from 0 to 239: with 0, 1 and 3 in use the answer is 2. When none is
    // free the caller gets 240 together with -1.
    for (unsigned id = 0; id < 240; ++id)
        if (!isTargetIdAlreadyUsed(static_cast<uint8_t>(id), 0)) {
            *targetId = static_cast<uint8_t>(id);
            return 0;
        }
    *targetId = 240;
    return -1;
}

// Every array that has a drive list must pass, and the first that does not ends the check. Several
// failures return without writing *allowed, so it has a meaning only after the return code was
// looked at.
int ConfigDataManager::configAllowedOnDg(DiskGroup* group, bool* allowed)
{
    if (!group) {
        *allowed = false;
        return -1;
    }
    ArrayList<Array*>* arrays = nullptr;
    int rc = group->getArrayList(&arrays);
    if (rc != 0)
        return rc;
    if (!arrays)
        return -1;
    for (unsigned short i = 0; i < arrays->getCount(); ++i) {
        Array* a = arrays->get(i);
        ArrayList<PhysicalDevice*>* pds = nullptr;
        if (!a || a->getPdList(&pds) != 0 || !pds)
            continue;
        // A member whose information cannot be read ends the check with that
        // failure: its state is not known.
        for (unsigned short k = 0; k < pds->getCount(); ++k) {
            PhysicalDevice* pd = pds->get(k);
            if (!pd)
                continue;
            bool missing = false;
            rc = pd->isMissing(&missing);
            if (rc != 0)
                return rc;
            // A missing member is skipped before its state is read, so it does not by itself rule
            // out the drive group.
            if (missing)
                continue;
            uint16_t state = 0;
            rc = pd->getFwState(&state);
            if (rc != 0)
                return rc;
            if (state == 20)
                return -1;
        }
        ArrayList<VirtualDisk*>* vds = nullptr;
        if (a->getVdList(&vds) != 0 || !vds) {
            *allowed = false;
            return -1;
        }
        ArrayList<ArraySpaceInfo*>* free = nullptr;
        rc = a->getFreeSpaceList(&free);
        // An array without free space is an expected answer here, not a read failure: -1 and
        // kArrayNoFreeSpace pass this line and become 8230 below, while another code is returned
        // as it came.
        if (rc != 0 && rc != -1 && rc != kArrayNoFreeSpace)
            return rc;
        if (rc != 0 || !free)
            return 8230;
        // Only the existence of the list was of interest; it is deleted here for each array before
        // the next one is looked at.
        deleteSpaceList(free);
    }
    *allowed = true;
    return 0;
}

int ConfigDataManager::configAllowed(bool* allowed, bool* piMissing)
{
    *piMissing = false;
    uint32_t count = 0;
    VolumeDataManager* volumes = VolumeDataManager::getInstance(m_controller);
    CtrlDataManager* ctrl = CtrlDataManager::getInstance(m_controller);
    if (!volumes || !ctrl)
        return -1;
    int rc = volumes->getVDCount(&count);
    if (rc != 0)
        return rc;
    uint16_t maxVds = 0;
    rc = static_cast<int>(ctrl->getMaxAllowedVd(&maxVds));
    if (rc != 0)
        return rc;
    // The limit is tested before the drives are looked at, and 15 tells the caller this reason
    // apart from the -1 for having no usable drive.
    if (count == maxVds) {
        *allowed = false;
        return 15;
    }
    ArrayList<PhysicalDevice*>* uncfg = nullptr;
    rc = DriveDataManager::getInstance(m_controller)->getUncfgPdList(&uncfg);
    if (rc != 0)
        return rc;
    // The list came from getUncfgPdList for this call, so it is held here and deleted on each
    // return below, the early ones in the loop included.
    std::unique_ptr<ArrayList<PhysicalDevice*>> owned(uncfg);
    bool found = false;
    // Stops at the first configurable drive. *piMissing therefore speaks for the drives looked at
    // up to and including that one, not for the whole list.
    for (unsigned short i = 0; uncfg && i < uncfg->getCount() && !found; ++i) {
        PhysicalDevice* pd = uncfg->get(i);
        if (!pd)
            continue;
        bool ok = false;
        rc = pd->isConfigurable(&ok, nullptr);
        if (rc != 0)
            return rc;
        bool pi = false;
        pd->isPiCapable(&pi);
        if (!pi)
            *piMissing = true;
        found = ok;
    }
    *allowed = found;
    return found ? 0 : -1;
}
