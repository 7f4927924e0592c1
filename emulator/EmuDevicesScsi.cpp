// The SCSI command set of the emulated devices: what a SAS drive, a SATA
// drive behind the SCSI/ATA translation, an NVMe drive behind the SCSI
// translation, a virtual drive and an enclosure processor answer.
#include "emulator/EmuDevices.h"

#include "storagelib/abi/ScsiDevice.h"

#include <algorithm>
#include <cstring>

namespace vt8emu {

namespace {

// Physical drives only. Virtual drives and enclosures yield false, which keeps the Block
// Characteristics page from them and makes poweredDown answer false for them.
bool isDrive(const Device& d)
{
    return d.kind == DeviceKind::Sas || d.kind == DeviceKind::Sata || d.kind == DeviceKind::Nvme;
}

// An empty vendor is left out together with the joining space, so the model never begins with a
// stray blank for that reason.
std::string modelOf(const Device& d) { return d.vendor.empty() ? d.product : d.vendor + " " + d.product; }

// ---------------------------------------------------------------------------
// INQUIRY
// ---------------------------------------------------------------------------
Bytes standardInquiry(const Device& d)
{
    // The buffer starts zeroed, so a field not set below reads as 0, meaning the feature is not
    // claimed.
    Bytes q(sizeof(ScsiStandardInquiry), 0);
    auto* s = reinterpret_cast<ScsiStandardInquiry*>(q.data());
    s->peripheral = d.kind == DeviceKind::Enclosure ? SCSI_TYPE_ENCLOSURE : SCSI_TYPE_DISK;
    s->version = 0x07;
    s->responseFormat = 0x02;
    // ADDITIONAL LENGTH counts the bytes after byte 4, hence the 5: a 36-byte reply would carry
    // 31.
    s->additionalLength = static_cast<uint8_t>(q.size() - 5);
    // PROTECT: the unit supports protection information; one formatted with
    // it (READ CAPACITY (16) PROT_EN) does.
    s->flags[0] = d.protectionType ? 0x01 : 0x00;
    s->flags[1] = d.kind == DeviceKind::Enclosure ? 0x40 : 0x00;   // ENCSERV
    s->flags[2] = 0x02;                                             // CMDQUE
    // These are copies because the SATA and NVMe branches replace the identity the host sees while
    // the device keeps its own.
    std::string vendor = d.vendor, product = d.product, revision = d.revision;
    // SCSI/ATA translation puts "ATA" in the vendor field, so the real vendor moves into the
    // product text. The revision field holds four characters and the last four of the firmware
    // text are kept: "ABCD1234" becomes "1234".
    if (d.kind == DeviceKind::Sata) {
        vendor = "ATA";
        product = modelOf(d);
        revision = d.revision.size() > 4 ? d.revision.substr(d.revision.size() - 4) : d.revision;
    } else if (d.kind == DeviceKind::Nvme) {
        vendor = "NVMe";
        product = modelOf(d);
    }
    // Fixed INQUIRY layout: vendor at bytes 8-15, product at 16-31, revision at 32-35.
    putAscii(q.data() + 8, 8, vendor);
    putAscii(q.data() + 16, 16, product);
    putAscii(q.data() + 32, 4, revision);
    return q;
}

// Puts the 4-byte VPD header in front of a body. The length in bytes 2-3 counts the body alone, so
// body offsets used by the callers are page offsets minus 4.
Bytes vpdPage(uint8_t page, const Bytes& body, uint8_t peripheral = SCSI_TYPE_DISK)
{
    Bytes p(4 + body.size(), 0);
    p[0] = peripheral;
    p[1] = page;
    scsiPutBe16(p.data() + 2, static_cast<uint16_t>(body.size()));
    std::copy(body.begin(), body.end(), p.begin() + 4);
    return p;
}

// Appends one designation descriptor: protocol identifier and code set share the first byte, PIV,
// association and type the second, then a reserved byte and the length of the data that follows.
void addDesignator(Bytes& b, uint8_t protocolCodeSet, uint8_t pivAssocType, const uint8_t* data, uint8_t length)
{
    b.push_back(protocolCodeSet);
    b.push_back(pivAssocType);
    b.push_back(0);
    b.push_back(length);
    b.insert(b.end(), data, data + length);
}

// Builds the Device Identification page: first the name of the logical unit, then, for SAS and
// SATA drives with an address, two designators for the target port.
Bytes deviceIdentification(const Device& d, unsigned lun)
{
    Bytes body;
    uint8_t naa[8];
    scsiPutBe64(naa, unitWwn(d, lun));
    // The second byte is the bare NAA type, so PIV and association stay 0 and the name belongs to
    // the logical unit, not to a port.
    addDesignator(body, SCSI_CODESET_BINARY, SCSI_DESIGNATOR_NAA, naa, 8);
    // A zero SAS address counts as not having one; without this test the page would offer a port
    // name of all zeros.
    if ((d.kind == DeviceKind::Sas || d.kind == DeviceKind::Sata) && d.sasAddress) {
        uint8_t port[8];
        scsiPutBe64(port, d.sasAddress);
        // PIV, association 1 (target port), NAA; protocol SAS.
        addDesignator(body, static_cast<uint8_t>((SCSI_PROTOCOL_SAS << 4) | SCSI_CODESET_BINARY),
                      0x80 | 0x10 | SCSI_DESIGNATOR_NAA, port, 8);
        // Relative target port identifier 1 in big-endian form. Its second byte becomes 94h: PIV,
        // association 1 (target port), type 4.
        uint8_t relative[4] = {0, 0, 0, 1};
        addDesignator(body, static_cast<uint8_t>((SCSI_PROTOCOL_SAS << 4) | SCSI_CODESET_BINARY), 0x80 | 0x10 | 0x04,
                      relative, 4);
    }
    return vpdPage(SCSI_VPD_DEVICE_ID, body,
                   d.kind == DeviceKind::Enclosure ? SCSI_TYPE_ENCLOSURE : SCSI_TYPE_DISK);
}

// Must stay in step with the switch in inquiry: a page listed here has to be answered there under
// the same condition on the kind of device. The codes are added in ascending order.
Bytes supportedPages(const Device& d)
{
    Bytes body = {SCSI_VPD_SUPPORTED_PAGES, SCSI_VPD_UNIT_SERIAL, SCSI_VPD_DEVICE_ID};
    if (d.kind == DeviceKind::Sata) body.push_back(SCSI_VPD_ATA_INFORMATION);
    if (isDrive(d)) body.push_back(SCSI_VPD_BLOCK_CHARACTERISTICS);
    return vpdPage(SCSI_VPD_SUPPORTED_PAGES, body,
                   d.kind == DeviceKind::Enclosure ? SCSI_TYPE_ENCLOSURE : SCSI_TYPE_DISK);
}

Bytes ataInformation(const Device& d)
{
    // Page length 568 (238h) is the fixed size of the ATA Information page: 56 bytes of translator
    // data and signature, then 512 bytes of IDENTIFY data.
    Bytes body(568, 0);
    putAscii(body.data() + 4, 8, "VANTORUM");     // translating layer
    putAscii(body.data() + 12, 16, "SATL");
    putAscii(body.data() + 28, 4, "1.00");
    body[32] = 0x34;                                // device signature: register FIS
    // Names the ATA command that produced the identify data copied in below.
    body[52] = ATA_CMD_IDENTIFY_DEVICE;
    Bytes id = ataIdentify(d);
    // Body offset 56 is page byte 60. Only 512 bytes remain from there, so ataIdentify must not
    // return more than that or the copy runs past the body.
    std::copy(id.begin(), id.end(), body.begin() + 56);
    return vpdPage(SCSI_VPD_ATA_INFORMATION, body);
}

Bytes blockCharacteristics(const Device& d)
{
    // The structure includes the 4-byte page header, which vpdPage adds itself, so it is
    // subtracted here.
    Bytes body(sizeof(ScsiBlockCharacteristicsVpd) - 4, 0);
    scsiPutBe16(body.data(), d.rotationRate);
    body[3] = d.ssd ? 0x03 : 0x02;   // nominal form factor 2.5" / 3.5"
    return vpdPage(SCSI_VPD_BLOCK_CHARACTERISTICS, body);
}

// Runs for absent logical units too, since a host probes with INQUIRY to find out what exists.
// Cases that break out of the page switch end in the check condition at the bottom.
void inquiry(const Device& d, ScsiIo& io, bool lunOk, unsigned lun)
{
    size_t allocation = scsiBe16(io.cdb + 3);
    bool evpd = io.cdb[1] & 1;
    uint8_t page = io.cdb[2];
    // Standard INQUIRY to an absent unit still gets data, with the peripheral byte marking it
    // absent. A VPD request has no such form, so it gets an empty answer followed by a check
    // condition.
    if (!lunOk) {
        Bytes q(sizeof(ScsiStandardInquiry), 0);
        q[0] = 0x7F;   // no logical unit here
        answer(io, evpd ? Bytes() : q, allocation);
        if (evpd) checkCondition(io, SCSI_SENSE_ILLEGAL_REQUEST, SCSI_ASC_LUN_NOT_SUPPORTED, 0);
        return;
    }
    if (!evpd) {
        // A page code has a meaning only with EVPD set, so a nonzero one without it is an invalid
        // CDB.
        if (page != 0) return checkCondition(io, SCSI_SENSE_ILLEGAL_REQUEST, SCSI_ASC_INVALID_FIELD_IN_CDB, 0);
        return answer(io, standardInquiry(d), allocation);
    }
    switch (page) {
    case SCSI_VPD_SUPPORTED_PAGES: return answer(io, supportedPages(d), allocation);
    case SCSI_VPD_UNIT_SERIAL: {
        Bytes body(d.serial.begin(), d.serial.end());
        return answer(io, vpdPage(SCSI_VPD_UNIT_SERIAL, body), allocation);
    }
    case SCSI_VPD_DEVICE_ID: return answer(io, deviceIdentification(d, lun), allocation);
    // The same condition as in supportedPages; on other kinds the page is refused like an unknown
    // one.
    case SCSI_VPD_ATA_INFORMATION:
        if (d.kind == DeviceKind::Sata) return answer(io, ataInformation(d), allocation);
        break;
    case SCSI_VPD_BLOCK_CHARACTERISTICS:
        if (isDrive(d)) return answer(io, blockCharacteristics(d), allocation);
        break;
    default:
        break;
    }
    checkCondition(io, SCSI_SENSE_ILLEGAL_REQUEST, SCSI_ASC_INVALID_FIELD_IN_CDB, 0);
}

// ---------------------------------------------------------------------------
// Capacity, LUNs, blocks
// ---------------------------------------------------------------------------
void readCapacity10(const Device& d, ScsiIo& io, unsigned lun)
{
    Bytes data(sizeof(ScsiReadCapacity10Data), 0);
    const uint64_t blocks = unitBlocks(d, lun);
    // The reply holds the last block address, not the count. An empty unit reports 0, because 0 -
    // 1 would wrap to the largest 64-bit value.
    uint64_t last = blocks ? blocks - 1 : 0;
    // A last address beyond 32 bits is reported as FFFFFFFFh, which tells the host to use READ
    // CAPACITY (16) instead.
    scsiPutBe32(data.data(), last > 0xFFFFFFFFULL ? 0xFFFFFFFFu : static_cast<uint32_t>(last));
    scsiPutBe32(data.data() + 4, d.sectorSize);
    // This CDB has no allocation length field, so the full size of the data is passed as the
    // limit.
    answer(io, data, data.size());
}

void readCapacity16(const Device& d, ScsiIo& io, unsigned lun)
{
    // The opcode is shared by several service actions, told apart by the low five bits of byte 1;
    // only READ CAPACITY (16) is taken.
    if ((io.cdb[1] & 0x1F) != SCSI_SAI_READ_CAPACITY16)
        return checkCondition(io, SCSI_SENSE_ILLEGAL_REQUEST, SCSI_ASC_INVALID_FIELD_IN_CDB, 0);
    Bytes data(sizeof(ScsiReadCapacity16Data), 0);
    auto* c = reinterpret_cast<ScsiReadCapacity16Data*>(data.data());
    const uint64_t blocks = unitBlocks(d, lun);
    scsiPutBe64(c->lastLba, blocks ? blocks - 1 : 0);
    scsiPutBe32(c->blockLength, d.sectorSize);
    // PROT_EN is bit 0 and P_TYPE, one less than the type number, starts at bit 1: type 1 gives
    // 01h, type 2 gives 03h, type 3 gives 05h.
    if (d.protectionType) c->protection = static_cast<uint8_t>(((d.protectionType - 1) << 1) | 1);
    // The exponent is the power of two of logical blocks per physical block: 4096 / 512 = 8 halves
    // three times to 1, giving 3. A zero sector size would divide by zero and is treated as a
    // ratio of 1.
    uint32_t ratio = d.sectorSize ? d.physicalSectorSize / d.sectorSize : 1;
    uint8_t exponent = 0;
    while (ratio > 1) {
        ratio >>= 1;
        ++exponent;
    }
    c->exponent = exponent;
    answer(io, data, scsiBe32(io.cdb + 10));
}

void reportLuns(const Device& d, ScsiIo& io)
{
    uint32_t allocation = scsiBe32(io.cdb + 6);
    uint8_t select = io.cdb[2];
    // An allocation length under 16 has no room for the header and one LUN entry. SELECT REPORT
    // values above 2 are not supported.
    if (allocation < 16 || select > 2)
        return checkCondition(io, SCSI_SENSE_ILLEGAL_REQUEST, SCSI_ASC_INVALID_FIELD_IN_CDB, 0);
    // SELECT REPORT 1 asks for well-known logical units only. None are offered, so the list is
    // empty but the command succeeds.
    unsigned count = select == 1 ? 0 : d.luns;
    Bytes data(8 + 8 * size_t(count), 0);
    // LUN LIST LENGTH is in bytes and leaves out the 8-byte header: 3 units give 24.
    scsiPutBe32(data.data(), 8 * count);
    for (unsigned k = 0; k < count; ++k) {
        uint8_t* e = data.data() + 8 + 8 * k;
        // Units below 256 use the simple form with the number in byte 1. Higher ones use flat
        // space addressing, marked by 40h, with the upper bits in byte 0: unit 300 (12Ch) becomes
        // 41h 2Ch.
        if (k < 256) {
            e[1] = static_cast<uint8_t>(k);
        } else {
            e[0] = static_cast<uint8_t>(0x40 | (k >> 8));
            e[1] = static_cast<uint8_t>(k);
        }
    }
    answer(io, data, allocation);
}

void readBlocks(const Device& d, ScsiIo& io, unsigned lun, uint64_t lba, uint64_t count)
{
    const uint64_t blocks = unitBlocks(d, lun);
    // Written as a subtraction so that a huge lba plus count cannot wrap round and pass. With 100
    // blocks, lba 90 and count 20 fail because 20 > 10. A count of 0 at lba 100 is still accepted.
    if (lba > blocks || count > blocks - lba)
        return checkCondition(io, SCSI_SENSE_ILLEGAL_REQUEST, SCSI_ASC_LBA_OUT_OF_RANGE, 0);
    size_t bs = d.sectorSize ? d.sectorSize : 512;
    // Without a data buffer the room is 0, so the loop does not run and the read ends with nothing
    // transferred.
    size_t room = io.in ? io.inLength : 0;
    size_t done = 0;
    // Stops at the requested count or when the buffer is full, whichever comes first. The last
    // block may be cut: with room for 1000 bytes and 512-byte blocks, 512 and then 488 bytes are
    // copied.
    for (uint64_t k = 0; k < count && done < room; ++k) {
        Bytes b = unitBlock(d, lun, lba + k);
        size_t n = std::min(room - done, std::min(bs, b.size()));
        std::memcpy(io.in + done, b.data(), n);
        done += n;
    }
    // Reports the bytes really copied, which may be fewer than count times the block size.
    io.transferred = done;
}

// ---------------------------------------------------------------------------
// Mode pages
// ---------------------------------------------------------------------------
struct WriteCache {
    // The three views of the write cache bit that MODE SENSE can ask for. `changeable` also
    // decides whether modeSelect accepts a new value.
    bool current, defaults, changeable;
};

// Reads the cache settings from the device's JSON entry. A missing entry, object or key counts as
// true: cache on, on by default, and changeable.
WriteCache writeCacheOf(const Device& d)
{
    WriteCache w{true, true, true};
    if (!d.j || !d.j->contains("writeCache")) return w;
    const json& c = (*d.j)["writeCache"];
    std::string where = d.where + ".writeCache";
    w.current = getBool(c, "current", true, where);
    w.defaults = getBool(c, "default", true, where);
    w.changeable = getBool(c, "changeable", true, where);
    return w;
}

// Which set of values a mode page shows. For Changeable the page is a mask, in which a 1 bit marks
// a bit the host may alter.
enum class PageControl { Current, Changeable, Default };

}  // namespace

// Reporting counts as on when the device has no JSON entry or the entry lacks the key.
bool smartEnabledOf(const Device& d)
{
    return !d.j || getBool(*d.j, "smartEnabled", true, d.where);
}

void setSelfTestRunning(const Device& d, bool on)
{
    // Leaves the entry alone when the flag already has the wanted value; a missing key counts as
    // false, so stopping a test that was never started changes nothing.
    if (d.j && getBool(*d.j, "selfTestInProgress", false, d.where) == on)
        return;
    changeDevice(d, [&](json& entry) {
        entry["selfTestInProgress"] = on;
        return true;
    });
}

void setSmartEnabled(const Device& d, bool on)
{
    // Skips the change when the effective state already matches, so switching on a device that is
    // on only by default writes no key.
    if (smartEnabledOf(d) == on)
        return;
    changeDevice(d, [&](json& entry) {
        entry["smartEnabled"] = on;
        return true;
    });
}

namespace {

// Builds one mode page, header included, for the requested set of values; an unknown page yields
// an empty result. The 80h in byte 0 is the PS bit, and byte 1 counts the bytes after itself,
// hence size minus 2.
Bytes modePage(const Device& d, uint8_t page, PageControl pc)
{
    Bytes p;
    switch (page) {
    case SCSI_MODE_PAGE_CACHING: {
        p.assign(sizeof(ScsiCachingModePage), 0);
        p[0] = SCSI_MODE_PAGE_CACHING | 0x80;
        p[1] = static_cast<uint8_t>(p.size() - 2);
        WriteCache w = writeCacheOf(d);
        // In the Changeable view the WCE bit says whether the host may alter the cache setting,
        // not whether the cache is on.
        bool wce = pc == PageControl::Current ? w.current : pc == PageControl::Default ? w.defaults : w.changeable;
        p[2] = wce ? SCSI_CACHING_WCE : 0;
        break;
    }
    case SCSI_MODE_PAGE_CONTROL:
        p.assign(12, 0);
        p[0] = SCSI_MODE_PAGE_CONTROL | 0x80;
        p[1] = 10;
        // The Changeable view leaves the body zero: nothing in this page can be altered. Otherwise
        // the self-test minutes are turned into seconds, so 90 gives 5400, and anything from 1093
        // minutes up is held at FFFFh to fit 16 bits.
        if (pc != PageControl::Changeable) {
            p[2] = 0x02;   // GLTSD
            // Extended self-test completion time in seconds.
            scsiPutBe16(p.data() + 10, static_cast<uint16_t>(std::min<uint64_t>(
                            (d.j ? getU64(*d.j, "selfTestMinutes", 90, d.where) : 90) * 60, 0xFFFF)));
        }
        break;
    case SCSI_MODE_PAGE_POWER_CONDITION:
        p.assign(sizeof(ScsiPowerConditionModePage), 0);
        p[0] = SCSI_MODE_PAGE_POWER_CONDITION | 0x80;
        p[1] = static_cast<uint8_t>(p.size() - 2);
        if (d.t10Power && pc == PageControl::Changeable) p[3] = 0x0F;   // IDLE_A/B/C and STANDBY_Z
        break;
    case SCSI_MODE_PAGE_INFO_EXCEPTIONS:
        p.assign(12, 0);
        p[0] = SCSI_MODE_PAGE_INFO_EXCEPTIONS | 0x80;
        p[1] = 10;
        // A mask, not values: the two flag bits in byte 2 and the four-bit MRIE field in byte 3
        // are marked as changeable.
        if (pc == PageControl::Changeable) {
            p[2] = 0x18;   // EWASC, DEXCPT
            p[3] = 0x0F;
        } else {
            // The drive's SMART reporting: EWASC while on, DEXCPT while off.
            const bool on = pc == PageControl::Default || smartEnabledOf(d);
            p[2] = on ? 0x10 : 0x08;
            p[3] = 0x04;   // MRIE: unconditional report on request
        }
        break;
    default:
        break;
    }
    return p;
}

// Shared by modeSense and modeSelect, so a page can be written only if it can also be read.
// modePage has to build each page accepted here.
bool pageKnown(const Device& d, uint8_t page)
{
    if (d.kind == DeviceKind::Enclosure) return page == SCSI_MODE_PAGE_CONTROL;
    return page == SCSI_MODE_PAGE_CACHING || page == SCSI_MODE_PAGE_CONTROL ||
           page == SCSI_MODE_PAGE_POWER_CONDITION || page == SCSI_MODE_PAGE_INFO_EXCEPTIONS;
}

// Answers both MODE SENSE forms. The reply is header, optional block descriptor, then pages, and
// the length in the header is filled in last, when the total is known.
void modeSense(const Device& d, ScsiIo& io, bool ten, unsigned lun)
{
    bool dbd = io.cdb[1] & 0x08;
    uint8_t page = io.cdb[2] & 0x3F;
    uint8_t pcBits = io.cdb[2] >> 6;
    uint8_t subpage = io.cdb[3];
    size_t allocation = ten ? scsiBe16(io.cdb + 7) : io.cdb[4];
    // Subpages are refused altogether, even together with the all-pages code.
    if (subpage != 0 || (page != SCSI_MODE_PAGE_ALL && !pageKnown(d, page)))
        return checkCondition(io, SCSI_SENSE_ILLEGAL_REQUEST, SCSI_ASC_INVALID_FIELD_IN_CDB, 0);
    // Page control 3, the saved values, has no set of its own here and is answered with the
    // current ones.
    PageControl pc = pcBits == 1 ? PageControl::Changeable : pcBits == 2 ? PageControl::Default : PageControl::Current;
    Bytes pages;
    // The order of this list is the order of pages in the reply. The all-pages code takes each
    // page the device knows; a single page code picks out just one.
    for (uint8_t p : {SCSI_MODE_PAGE_CACHING, SCSI_MODE_PAGE_CONTROL, SCSI_MODE_PAGE_POWER_CONDITION,
                      SCSI_MODE_PAGE_INFO_EXCEPTIONS}) {
        if (page != SCSI_MODE_PAGE_ALL && page != p) continue;
        if (!pageKnown(d, p)) continue;
        Bytes b = modePage(d, p, pc);
        pages.insert(pages.end(), b.begin(), b.end());
    }
    Bytes descriptor;
    // The DBD bit lets the host suppress the block descriptor. Enclosures have no blocks and so do
    // not send one.
    if (!dbd && d.kind != DeviceKind::Enclosure) {
        descriptor.assign(8, 0);
        const uint64_t blocks = unitBlocks(d, lun);
        scsiPutBe32(descriptor.data(), blocks > 0xFFFFFFFFULL ? 0xFFFFFFFFu : static_cast<uint32_t>(blocks));
        // The block length is a 24-bit big-endian field in bytes 5-7: 4096 is stored as 00h 10h
        // 00h.
        descriptor[5] = static_cast<uint8_t>(d.sectorSize >> 16);
        descriptor[6] = static_cast<uint8_t>(d.sectorSize >> 8);
        descriptor[7] = static_cast<uint8_t>(d.sectorSize);
    }
    // The header bytes not filled in stay 0, among them the device-specific byte, so the unit does
    // not show as write protected.
    Bytes data(ten ? 8 : 4, 0);
    if (ten) {
        scsiPutBe16(data.data() + 6, static_cast<uint16_t>(descriptor.size()));
    } else {
        data[3] = static_cast<uint8_t>(descriptor.size());
    }
    data.insert(data.end(), descriptor.begin(), descriptor.end());
    data.insert(data.end(), pages.begin(), pages.end());
    if (ten)
        scsiPutBe16(data.data(), static_cast<uint16_t>(data.size() - 2));
    else
        data[0] = static_cast<uint8_t>(std::min<size_t>(data.size() - 1, 0xFF));
    answer(io, data, allocation);
}

// Walks the whole parameter list first and only notes the wanted settings; changes are made after
// the loop, so a malformed page further on leaves the device as it was.
void modeSelect(const Device& d, ScsiIo& io, bool ten)
{
    size_t length = ten ? scsiBe16(io.cdb + 7) : io.cdb[4];
    // An empty parameter list is legal and means that nothing is to be changed.
    if (length == 0) return;
    if (!io.out || io.outLength < length)
        return checkCondition(io, SCSI_SENSE_ILLEGAL_REQUEST, SCSI_ASC_PARAMETER_LIST_LENGTH, 0);
    const uint8_t* p = io.out;
    size_t header = ten ? 8 : 4;
    if (length < header) return checkCondition(io, SCSI_SENSE_ILLEGAL_REQUEST, SCSI_ASC_PARAMETER_LIST_LENGTH, 0);
    // Block descriptors are stepped over and their contents ignored; the block size cannot be
    // changed this way.
    size_t descriptors = ten ? scsiBe16(p + 6) : p[3];
    size_t at = header + descriptors;
    // The "given" flags separate a page that was absent from one that asked for off, so a list
    // without the page leaves that setting alone.
    bool wceGiven = false, wce = false;
    bool smartGiven = false, smart = true;
    while (at < length) {
        if (at + 2 > length) return checkCondition(io, SCSI_SENSE_ILLEGAL_REQUEST, SCSI_ASC_PARAMETER_LIST_LENGTH, 0);
        uint8_t code = p[at] & 0x3F;
        bool subpageFormat = p[at] & 0x40;
        // Subpage format has a 4-byte header with a 16-bit length, the normal format a 2-byte
        // header with an 8-bit one. If the longer header does not fit, length + 1 is used so that
        // the check below fails.
        size_t pageLength = subpageFormat ? (at + 4 <= length ? scsiBe16(p + at + 2) + 4 : length + 1)
                                          : size_t(p[at + 1]) + 2;
        if (at + pageLength > length)
            return checkCondition(io, SCSI_SENSE_ILLEGAL_REQUEST, SCSI_ASC_PARAMETER_LIST_LENGTH, 0);
        // Checked after the length, so a truncated page is reported as a length error even when
        // its code is unknown too.
        if (subpageFormat || !pageKnown(d, code))
            return checkCondition(io, SCSI_SENSE_ILLEGAL_REQUEST, SCSI_ASC_INVALID_FIELD_IN_PARAMETERS, 0);
        if (code == SCSI_MODE_PAGE_CACHING && pageLength >= 3) {
            wceGiven = true;
            wce = p[at + 2] & SCSI_CACHING_WCE;
        }
        if (code == SCSI_MODE_PAGE_INFO_EXCEPTIONS && pageLength >= 3)
            smartGiven = true, smart = !(p[at + 2] & 0x08);   // DEXCPT off: reporting on
        // pageLength includes the page header and is therefore at least 2, so the loop always
        // moves forward.
        at += pageLength;
    }
    if (smartGiven)
        setSmartEnabled(d, smart);
    if (!wceGiven) return;
    WriteCache w = writeCacheOf(d);
    // Tested before `changeable`, so sending back the value already in force succeeds even on a
    // drive whose cache setting is fixed.
    if (wce == w.current) return;
    if (!w.changeable) return checkCondition(io, SCSI_SENSE_ILLEGAL_REQUEST, SCSI_ASC_INVALID_FIELD_IN_PARAMETERS, 0);
    changeDevice(d, [&](json& entry) {
        // Indexing creates a null value when the key is missing. It is turned into an object
        // before use, and other keys of an existing object are kept.
        json& c = entry["writeCache"];
        if (!c.is_object()) c = json::object();
        c["current"] = wce;
        return true;
    });
}

// ---------------------------------------------------------------------------
// Log pages
// ---------------------------------------------------------------------------
struct LogParameter {
    // One parameter of a log page before it is serialised. logSense writes the size of `data` into
    // a single byte, so it must not exceed 255 bytes.
    uint16_t code;
    uint8_t control;
    Bytes data;
};

// Larger values are held at FFFFFFFFh instead of losing their upper bits, so a counter does not
// appear to start again.
Bytes be32Bytes(uint64_t v)
{
    Bytes b(4);
    scsiPutBe32(b.data(), static_cast<uint32_t>(std::min<uint64_t>(v, 0xFFFFFFFFu)));
    return b;
}

// Reads a counter from the device's JSON entry, or gives `def` when the device has no entry or the
// key is missing.
uint64_t numberOf(const Device& d, const char* key, uint64_t def)
{
    return d.j ? getU64(*d.j, key, def, d.where) : def;
}

// The default depends on the device id so that drives differ: id 5 gives 1000 + 185 = 1185 hours.
// The NVMe health log uses the same formula, so both routes report the same value.
uint64_t powerOnHours(const Device& d) { return numberOf(d, "powerOnHours", 1000 + 37ULL * d.id); }

// Decides which log pages a device has. It serves as the body of the supported pages list and as
// the gate in logSense, so logParameters needs no check of the device kind for whole pages.
std::vector<uint8_t> logPagesOf(const Device& d)
{
    switch (d.kind) {
    case DeviceKind::Sas: {
        std::vector<uint8_t> p = {SCSI_LOG_SUPPORTED_PAGES, SCSI_LOG_WRITE_ERRORS,   SCSI_LOG_READ_ERRORS,
                                  SCSI_LOG_VERIFY_ERRORS,   SCSI_LOG_NON_MEDIUM_ERRORS, SCSI_LOG_TEMPERATURE,
                                  SCSI_LOG_START_STOP,      SCSI_LOG_SELF_TEST};
        // Inserted here, not at the end, to keep the page codes in ascending order.
        if (d.ssd) p.push_back(SCSI_LOG_SOLID_STATE);
        p.push_back(SCSI_LOG_BACKGROUND_SCAN);
        p.push_back(SCSI_LOG_PROTOCOL_PORT);
        p.push_back(SCSI_LOG_INFO_EXCEPTIONS);
        return p;
    }
    case DeviceKind::Sata: {
        std::vector<uint8_t> p = {SCSI_LOG_SUPPORTED_PAGES, SCSI_LOG_TEMPERATURE, SCSI_LOG_SELF_TEST};
        if (d.ssd) p.push_back(SCSI_LOG_SOLID_STATE);
        p.push_back(SCSI_LOG_INFO_EXCEPTIONS);
        return p;
    }
    case DeviceKind::Nvme:
        return {SCSI_LOG_SUPPORTED_PAGES, SCSI_LOG_TEMPERATURE, SCSI_LOG_SOLID_STATE, SCSI_LOG_INFO_EXCEPTIONS};
    // Virtual drives and enclosures offer nothing but the list of pages itself.
    default:
        return {SCSI_LOG_SUPPORTED_PAGES};
    }
}

std::vector<LogParameter> logParameters(const Device& d, uint8_t page)
{
    std::vector<LogParameter> ps;
    // The three error counter pages share one layout: codes 0 to 4 are zero, 5 is the total of
    // bytes processed and 6 the uncorrected errors.
    auto counters = [&](uint64_t uncorrected) {
        for (uint16_t c = 0; c <= 4; ++c) ps.push_back({c, 0x02, be32Bytes(0)});
        Bytes processed(8);
        // A steady made-up total of one sixteenth of the capacity: 1,000,000 blocks of 512 bytes
        // give 32,000,000.
        scsiPutBe64(processed.data(), d.blocks * d.sectorSize / 16);
        ps.push_back({0x0005, 0x02, processed});
        ps.push_back({0x0006, 0x02, be32Bytes(uncorrected)});
    };
    switch (page) {
    case SCSI_LOG_WRITE_ERRORS: counters(numberOf(d, "writeErrors", 0)); break;
    case SCSI_LOG_READ_ERRORS: counters(numberOf(d, "readErrors", 0)); break;
    case SCSI_LOG_VERIFY_ERRORS: counters(numberOf(d, "verifyErrors", 0)); break;
    case SCSI_LOG_NON_MEDIUM_ERRORS: ps.push_back({0x0000, 0x02, be32Bytes(numberOf(d, "nonMediumErrors", 0))}); break;
    case SCSI_LOG_TEMPERATURE:
        ps.push_back({0x0000, 0x03, {0, static_cast<uint8_t>(std::min(d.temperature, 255))}});
        ps.push_back({0x0001, 0x03, {0, 60}});   // reference temperature
        break;
    case SCSI_LOG_START_STOP:
        // Codes 1 and 2 are dates as text, a four-digit year and a two-digit week; blanks mean
        // that no accounting date was set.
        ps.push_back({0x0001, 0x01, {'2', '0', '2', '4', '1', '2'}});
        ps.push_back({0x0002, 0x01, {' ', ' ', ' ', ' ', ' ', ' '}});
        ps.push_back({0x0003, 0x03, be32Bytes(50000)});
        ps.push_back({0x0004, 0x03, be32Bytes(numberOf(d, "powerCycles", 100 + d.id))});
        ps.push_back({0x0005, 0x03, be32Bytes(600000)});
        // The load and unload count is derived as three times the power cycles: device id 5
        // without a configured value has 105 cycles and 315 loads.
        ps.push_back({0x0006, 0x03, be32Bytes(numberOf(d, "powerCycles", 100 + d.id) * 3)});
        break;
    case SCSI_LOG_SELF_TEST:
        // The page has a fixed 20 entries, newest first. Only the first is filled; the zeroed ones
        // read as unused.
        for (uint16_t k = 1; k <= 20; ++k) {
            Bytes e(16, 0);
            if (k == 1) {
                // The upper three bits are the self-test code and the low four the result: 20h is
                // a background short test that ended without error.
                e[0] = static_cast<uint8_t>(numberOf(d, "selfTestResult", 0x20));
                e[1] = 1;
                // The time stamp field has only 16 bits, so longer running times are held at
                // FFFFh.
                scsiPutBe16(e.data() + 2, static_cast<uint16_t>(std::min<uint64_t>(powerOnHours(d), 0xFFFF)));
                std::memset(e.data() + 4, 0xFF, 8);   // no failing address
            }
            ps.push_back({k, 0x03, e});
        }
        break;
    case SCSI_LOG_SOLID_STATE: {
        Bytes used = {0, 0, 0, static_cast<uint8_t>(std::min<uint64_t>(numberOf(d, "enduranceUsed", 3), 255))};
        ps.push_back({0x0001, 0x03, used});
        break;
    }
    case SCSI_LOG_BACKGROUND_SCAN: {
        Bytes s(12, 0);
        // This field is in minutes, so the hours are multiplied: 1000 hours become 60000.
        scsiPutBe32(s.data(), static_cast<uint32_t>(std::min<uint64_t>(powerOnHours(d) * 60, 0xFFFFFFFFu)));
        s[5] = 0x01;                     // scan active
        scsiPutBe16(s.data() + 6, 12);   // scans performed
        ps.push_back({0x0000, 0x03, s});
        break;
    }
    case SCSI_LOG_PROTOCOL_PORT: {
        // A 4-byte port header followed by one 48-byte phy descriptor.
        Bytes p(4 + 48, 0);
        p[0] = SCSI_PROTOCOL_SAS;
        p[3] = 1;                        // one phy
        uint8_t* phy = p.data() + 4;
        // Length of the rest of the descriptor after this byte: 48 - 4 = 44, or 2Ch.
        phy[3] = 0x2C;
        phy[4] = 0x10;                   // attached: end device... reported by the initiator
        phy[5] = 0x0B;                   // negotiated 12 Gb/s
        phy[6] = 0x08;                   // attached SSP initiator
        phy[7] = 0x08;                   // SSP target
        scsiPutBe64(phy + 8, d.sasAddress);
        // The four link error counters, read from the same keys that logSelect sets to 0.
        scsiPutBe32(phy + 32, static_cast<uint32_t>(numberOf(d, "invalidDwords", 0)));
        scsiPutBe32(phy + 36, static_cast<uint32_t>(numberOf(d, "disparityErrors", 0)));
        scsiPutBe32(phy + 40, static_cast<uint32_t>(numberOf(d, "syncLosses", 0)));
        scsiPutBe32(phy + 44, static_cast<uint32_t>(numberOf(d, "phyResetProblems", 0)));
        ps.push_back({0x0001, 0x03, p});
        break;
    }
    case SCSI_LOG_INFO_EXCEPTIONS: {
        // The drive's own health: failure prediction threshold exceeded
        // (5Dh/00h), as the translation reports SMART RETURN STATUS of a
        // SATA drive (5Dh/10h) or the critical warning of an NVMe drive.
        uint8_t asc = 0, ascq = 0;
        if (d.failurePredicted) {
            asc = 0x5D;
            ascq = d.kind == DeviceKind::Sata ? 0x10 : 0x00;
        }
        ps.push_back({0x0000, 0x03, {asc, ascq, static_cast<uint8_t>(std::min(d.temperature, 255))}});
        break;
    }
    default:
        break;
    }
    return ps;
}

// LOG SELECT with PCR: the drive's counters start again from 0.
void logSelect(const Device& d, ScsiIo& io)
{
    // Without the PCR bit the command succeeds and changes nothing.
    if (!(io.cdb[1] & 0x02)) return;
    // Only error counters are reset. Power-on hours, power cycles and endurance are left out of
    // the list because they describe the drive's whole life.
    changeDevice(d, [](json& entry) {
        for (const char* counter : {"invalidDwords", "disparityErrors", "syncLosses", "phyResetProblems", "readErrors",
                                    "writeErrors", "verifyErrors", "nonMediumErrors"})
            entry[counter] = 0;
        return true;
    });
}

void logSense(const Device& d, ScsiIo& io)
{
    uint8_t page = io.cdb[2] & 0x3F;
    uint8_t subpage = io.cdb[3];
    // The parameter pointer is the lowest code wanted: 3 on the start-stop page returns codes 3 to
    // 6. If it lies above the last code, the reply is a header with length 0.
    uint16_t pointer = scsiBe16(io.cdb + 5);
    size_t allocation = scsiBe16(io.cdb + 7);
    std::vector<uint8_t> pages = logPagesOf(d);
    if (subpage != 0 || std::find(pages.begin(), pages.end(), page) == pages.end())
        return checkCondition(io, SCSI_SENSE_ILLEGAL_REQUEST, SCSI_ASC_INVALID_FIELD_IN_CDB, 0);
    Bytes data(4, 0);
    data[0] = page;
    // This page is a bare list of page codes without parameter headers, and the parameter pointer
    // does not apply to it.
    if (page == SCSI_LOG_SUPPORTED_PAGES) {
        data.insert(data.end(), pages.begin(), pages.end());
    } else {
        for (const LogParameter& p : logParameters(d, page)) {
            if (p.code < pointer) continue;
            data.push_back(static_cast<uint8_t>(p.code >> 8));
            data.push_back(static_cast<uint8_t>(p.code));
            data.push_back(p.control);
            data.push_back(static_cast<uint8_t>(p.data.size()));
            data.insert(data.end(), p.data.begin(), p.data.end());
        }
    }
    // PAGE LENGTH leaves out the 4-byte header and can be written only once the parameters are in
    // place.
    scsiPutBe16(data.data() + 2, static_cast<uint16_t>(data.size() - 4));
    answer(io, data, allocation);
}

// ---------------------------------------------------------------------------
// Security protocol (TCG Level 0 discovery)
// ---------------------------------------------------------------------------
std::vector<uint16_t> tcgFeatures(const Device& d)
{
    std::vector<uint16_t> f;
    // A configured list replaces the default completely, so an empty array means that no such
    // feature is reported.
    if (d.j && d.j->contains("tcgFeatures")) {
        for (const json& x : (*d.j)["tcgFeatures"]) f.push_back(static_cast<uint16_t>(toU64(x, d.where)));
        return f;
    }
    // Without a configured list one feature is chosen by `sedType`; values other than 1 and 3 fall
    // back to Opal 2.
    switch (d.sedType) {
    case 1: f.push_back(TCG_FEATURE_ENTERPRISE); break;
    case 3: f.push_back(TCG_FEATURE_RUBY); break;
    default: f.push_back(TCG_FEATURE_OPAL2); break;
    }
    return f;
}

void securityProtocolIn(const Device& d, ScsiIo& io)
{
    // A drive without self-encryption refuses the command, but the sense differs: NVMe drives
    // object to a CDB field, the others to the opcode.
    if (!d.sed) {
        return checkCondition(io, SCSI_SENSE_ILLEGAL_REQUEST,
                              d.kind == DeviceKind::Nvme ? SCSI_ASC_INVALID_FIELD_IN_CDB : SCSI_ASC_INVALID_OPCODE, 0);
    }
    uint8_t protocol = io.cdb[1];
    uint16_t specific = scsiBe16(io.cdb + 2);
    uint64_t allocation = scsiBe32(io.cdb + 6);
    // The INC_512 bit makes the allocation length count 512-byte units. It is held in 64 bits
    // because a 32-bit length times 512 can overflow 32 bits.
    if (io.cdb[4] & 0x80) allocation *= 512;
    Bytes data;
    if (protocol == 0x00 && specific == 0) {
        // Eight header bytes ending in the list length 3, then the three protocol numbers.
        data = {0, 0, 0, 0, 0, 0, 0, 3, 0x00, 0x01, 0x02};
    } else if (protocol == 0x01 && specific == 0x0001) {
        // The discovery reply is the header followed by feature descriptors. `data` grows with
        // each one, so pointers into it must not be kept across calls of `feature`.
        data.assign(sizeof(TcgLevel0Header), 0);
        data[7] = 1;   // version 0x00000001
        // Writes a 4-byte descriptor header and the body. The version sits in the upper half of
        // its byte, and the length counts only the body.
        auto feature = [&](uint16_t code, uint8_t version, const Bytes& body) {
            data.push_back(static_cast<uint8_t>(code >> 8));
            data.push_back(static_cast<uint8_t>(code));
            data.push_back(static_cast<uint8_t>(version << 4));
            data.push_back(static_cast<uint8_t>(body.size()));
            data.insert(data.end(), body.begin(), body.end());
        };
        Bytes tper(12, 0);
        tper[0] = 0x11;   // sync, ComID management
        feature(TCG_FEATURE_TPER, 1, tper);
        Bytes locking(12, 0);
        bool secured = d.j && getBool(*d.j, "secured", false, d.where);
        // Bit 1 is the locking-enabled flag and follows the drive's `secured` setting.
        locking[0] = static_cast<uint8_t>(TCG_LOCKING_SUPPORTED | (secured ? 0x02 : 0));
        feature(TCG_FEATURE_LOCKING, 1, locking);
        for (uint16_t code : tcgFeatures(d)) feature(code, 1, Bytes(16, 0));
        // The length field leaves out its own four bytes and is written last because the number of
        // features varies.
        scsiPutBe32(data.data(), static_cast<uint32_t>(data.size() - 4));
    } else {
        return checkCondition(io, SCSI_SENSE_ILLEGAL_REQUEST, SCSI_ASC_INVALID_FIELD_IN_CDB, 0);
    }
    answer(io, data, allocation);
}

// A missing power state counts as "On". Only TEST UNIT READY asks this here; the other commands
// are answered in any power state.
bool poweredDown(const Device& d)
{
    if (!d.j || !isDrive(d)) return false;
    std::string p = getString(*d.j, "powerState", "On", d.where);
    return p == "PowerSave" || p == "Off" || p == "Down";
}

}  // namespace

// Runs one command in stages: those valid without a logical unit, then the LUN check, commands
// shared by the kinds of device, the enclosure services handler, and last the block and
// pass-through commands. A `break` in a switch hands the command on to the next stage.
void runScsi(const Device& d, ScsiIo& io)
{
    // The result is reset first, so a handler that just returns has succeeded with no data, and
    // nothing of an earlier command in the same ScsiIo remains.
    io.status = SCSI_STATUS_GOOD;
    io.sense.clear();
    io.transferred = 0;
    int lunNumber = lunOf(io.lunField);
    bool lunOk = lunNumber >= 0 && static_cast<unsigned>(lunNumber) < d.luns;
    // For a bad LUN this 0 is only a placeholder; INQUIRY is the one handler that can receive it,
    // and it checks lunOk first.
    unsigned lun = lunOk ? static_cast<unsigned>(lunNumber) : 0;
    uint8_t op = io.cdb[0];
    // INQUIRY, REPORT LUNS and REQUEST SENSE come before the LUN check because SCSI hosts may send
    // them to a unit that does not exist.
    if (op == SCSI_OP_INQUIRY) return inquiry(d, io, lunOk, lun);
    if (op == SCSI_OP_REPORT_LUNS) return reportLuns(d, io);
    if (op == SCSI_OP_REQUEST_SENSE) {
        bool desc = io.cdb[1] & 1;
        // A self-test running in the background shows as NOT READY, 04h/09h.
        bool testing = d.j && getBool(*d.j, "selfTestInProgress", false, d.where);
        uint8_t key = testing ? SCSI_SENSE_NOT_READY : 0, asc = testing ? 0x04 : 0, ascq = testing ? 0x09 : 0;
        // An absent unit gets its error as sense data under good status, in fixed format even if
        // descriptor format was asked for.
        Bytes s = !lunOk  ? fixedSense(SCSI_SENSE_ILLEGAL_REQUEST, SCSI_ASC_LUN_NOT_SUPPORTED, 0)
                  : desc ? descriptorSense(key, asc, ascq)
                         : fixedSense(key, asc, ascq);
        return answer(io, s, io.cdb[4]);
    }
    // Past this point `lun` is a real unit of the device, and the handlers below do not check it
    // again.
    if (!lunOk) return checkCondition(io, SCSI_SENSE_ILLEGAL_REQUEST, SCSI_ASC_LUN_NOT_SUPPORTED, 0);
    switch (op) {
    case SCSI_OP_TEST_UNIT_READY:
        // Sense 02h/04h/02h means that the unit needs a start command before it is ready.
        if (poweredDown(d)) checkCondition(io, SCSI_SENSE_NOT_READY, 0x04, 0x02);
        return;
    // Accepted without effect; the configured power state stays as it is.
    case SCSI_OP_START_STOP_UNIT: return;
    case 0x3B:   // WRITE BUFFER: microcode here, the other modes are the SES device's
        // A false result means the mode is not a microcode download, and the command goes on to
        // the enclosure services handler.
        if (runMicrocodeDownload(d, io)) return;
        break;
    case SCSI_OP_SEND_DIAGNOSTIC:
        // Self-tests (code in bits 5-7) and the default self-test are taken;
        // the result shows in the self-test log page. A background extended
        // test (2) runs on until it is aborted (4); a background short test
        // (1) ends within the first pause of whoever waits for it, and pauses
        // are instant here.
        if (d.kind == DeviceKind::Enclosure || d.kind == DeviceKind::VirtualDrive) break;
        switch (io.cdb[1] >> 5) {
        case 2: setSelfTestRunning(d, true); break;
        case 4: setSelfTestRunning(d, false); break;
        default: break;
        }
        return;
    case SCSI_OP_MODE_SENSE6: return modeSense(d, io, false, lun);
    case SCSI_OP_MODE_SENSE10: return modeSense(d, io, true, lun);
    case SCSI_OP_MODE_SELECT6: return modeSelect(d, io, false);
    case SCSI_OP_MODE_SELECT10: return modeSelect(d, io, true);
    case SCSI_OP_LOG_SENSE: return logSense(d, io);
    case 0x4C: return logSelect(d, io);   // LOG SELECT
    default: break;
    }
    // Must come before the enclosure check below, or an enclosure would refuse its own diagnostic
    // pages as unknown commands.
    if (runSesCommand(d, io))
        return;
    if (d.kind == DeviceKind::Enclosure)
        return checkCondition(io, SCSI_SENSE_ILLEGAL_REQUEST, SCSI_ASC_INVALID_OPCODE, 0);
    switch (op) {
    case SCSI_OP_READ_CAPACITY10: return readCapacity10(d, io, lun);
    case SCSI_OP_SERVICE_ACTION_IN16: return readCapacity16(d, io, lun);
    // READ (10) has a 32-bit address and a 16-bit count, READ (16) a 64-bit address and a 32-bit
    // count; both are widened for readBlocks.
    case SCSI_OP_READ10: return readBlocks(d, io, lun, scsiBe32(io.cdb + 2), scsiBe16(io.cdb + 7));
    case SCSI_OP_READ16: return readBlocks(d, io, lun, scsiBe64(io.cdb + 2), scsiBe32(io.cdb + 10));
    case SCSI_OP_SECURITY_PROTOCOL_IN:
        // A virtual drive does not take security commands and ends in the invalid opcode answer
        // below, as ATA pass-through does on devices other than SATA.
        if (d.kind == DeviceKind::VirtualDrive) break;
        return securityProtocolIn(d, io);
    case SCSI_OP_ATA_PASSTHROUGH16:
        if (d.kind != DeviceKind::Sata) break;
        return runAtaPassthrough(d, io);
    default: break;
    }
    checkCondition(io, SCSI_SENSE_ILLEGAL_REQUEST, SCSI_ASC_INVALID_OPCODE, 0);
}

}  // namespace vt8emu
