// What the access-unit answer needs of one logical unit, read from the
// drive: capacity and protection (READ CAPACITY), the write-cache bit of the
// caching page in its current, default and changeable values, the unit's
// identification data (INQUIRY, ATA IDENTIFY or NVMe Identify, VPD page
// 0x83), the reduced answer for functions that may not ask the firmware,
// and a drive's interface type from Device Page 0.
#include <algorithm>
#include <cstring>
#include <vector>

#include "storagelib/Vt8Devices.h"
#include "storagelib/abi/Answer.h"
#include "storagelib/abi/Kv8Structs.h"
#include "storagelib/abi/Mpi3Internal.h"

namespace {

// Places in the 88-byte information record (and its twins).
constexpr size_t kRef = 8;
constexpr size_t kCache = 24;           // bit 0 write cache changeable
constexpr size_t kBlockLength = 44;
constexpr size_t kExponent = 46;
constexpr size_t kReducedInfoType = 47;
constexpr size_t kSecurity = 50;        // bit 0
constexpr size_t kPi = 52;              // bits 0-2 type, 3 enabled, 4 WCE current, 5 WCE default
constexpr size_t kSize = 56;
constexpr size_t kState = 72;
constexpr size_t kUsability = 74;
constexpr size_t kInterface = 75;
constexpr size_t kUnitIndex = 81;

// The capacity read chooses between two of these: zero blocks give kUnitEmpty, anything else
// kUnitGood. kUnitUnusable is set without looking at the capacity.
constexpr uint16_t kUnitGood = 3;
constexpr uint16_t kUnitEmpty = 4;
constexpr uint16_t kUnitUnusable = 1;

uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
// The fields are read at byte offsets inside plain byte arrays, so the value is copied out instead
// of being read through a cast pointer, which would demand alignment.
uint64_t le64(const uint8_t* p)
{
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}
void put16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }
void put32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
void put64(uint8_t* p, uint64_t v) { std::memcpy(p, &v, 8); }

// In a unit reference the persistent id takes bytes 0-1, and the 8-byte LUN starts at byte 8.
// Bytes 4-7 carry the namespace for interface type 3.
uint16_t refPid(const uint8_t* ref) { return le16(ref); }
uint64_t refLun(const uint8_t* ref) { return le64(ref + 8); }

// Passes on only codes that vt8IsOutcomeCode accepts. For any other code the caller's status stays
// as it was.
void recordOutcome(uint32_t rc, Vt8ScsiCmdStat* stat)
{
    if (vt8IsOutcomeCode(rc))
        setSCSICmdStat(rc, stat);
}

// Starts as all zeros. protectionUnknown must be looked at before exponent, protectionType or
// protectionEnabled: when it is set, their zeros mean "not told", not "none".
struct Capacity {
    uint64_t blocks = 0;
    uint32_t blockLength = 0;
    uint32_t exponent = 0;
    uint8_t protectionType = 0;
    uint8_t protectionEnabled = 0;
    uint8_t protectionUnknown = 0;   // only READ CAPACITY (10) answered
};

// One capacity read for one unit. The response goes into a local scratch, so a failure reaches the
// caller through the return code, u.stat and the read-failed byte of u.populated. The fields of c
// may be stored in the record only when 0 comes back.
uint32_t readCapacity(Vt8Unit& u, Capacity& c, const char* who)
{
    VT8_CMD_RSP_T scratch;
    std::memset(&scratch, 0, sizeof scratch);
    uint32_t rc = fireReadCapacity(u.ctrlId, refPid(u.ref), &c.blocks, &c.blockLength, &c.exponent, &c.protectionType,
                                   &c.protectionEnabled, refLun(u.ref), u.context, &scratch, &c.protectionUnknown);
    // Checked apart from rc, because a read can succeed and still leave protection unknown. The
    // size and block length are then stored, while this bit explains why the protection fields are
    // missing.
    if (c.protectionUnknown)
        u.populated[KV8_PD_AU_READ_FAILED] |= KV8_PD_READ_FAILED_PROTECTION;
    if (rc == 0) {
        vt8DebugLog(VT8_DBG_DETAIL,
                    "%s: persistentId 0x%x, statRawSize 0x%llx, statUserDataBlockSize 0x%x, statEmulatedBlockSize "
                    "0x%x, pLocalPDAUInfo->ref.lun 0x%llx",
                    who, refPid(u.ref), static_cast<unsigned long long>(c.blocks), c.blockLength, c.exponent,
                    static_cast<unsigned long long>(refLun(u.ref)));
    } else {
        if (vt8IsOutcomeCode(rc)) {
            vt8DebugLog(VT8_DBG_ERROR, "%s: fireReadCapacity failed retVal 0x%x", who, rc);
            recordOutcome(rc, u.stat);
        }
        // A drive's unit always has a capacity: whatever the failure, it is
        // unknown, and so is the status it would give.
        u.populated[KV8_PD_AU_READ_FAILED] |= KV8_PD_READ_FAILED_CAPACITY;
        vt8RecordDeviceReadFailure(rc, u.stat);
    }
    return rc;
}

// The store helpers work in pairs: the value goes into info, and ones go into the same place of
// populated. A reader can so tell a real zero from a field nobody filled, and a new field needs
// both writes.
void storeSize(Vt8Unit& u, const Capacity& c)
{
    put64(u.info + kSize, c.blocks);
    put64(u.populated + kSize, ~uint64_t(0));
}
void storeBlockLength(Vt8Unit& u, const Capacity& c)
{
    // The record keeps 16 bits for the block length, enough for the usual 512 and 4096.
    put16(u.info + kBlockLength, static_cast<uint16_t>(c.blockLength));
    put16(u.populated + kBlockLength, 0xFFFF);
}
void storeExponent(Vt8Unit& u, const Capacity& c)
{
    // Leaves the populated byte clear too, so the exponent shows as not known instead of as a real
    // 0.
    if (c.protectionUnknown)
        return;
    u.info[kExponent] = static_cast<uint8_t>(c.exponent);
    u.populated[kExponent] = 0xFF;
}
void storeProtectionType(Vt8Unit& u, const Capacity& c)
{
    if (c.protectionUnknown)
        return;
    // This byte is shared with the protection-enabled and write-cache bits, so only bits 0-2 are
    // replaced. With 0x30 already there, type 2 gives 0x32.
    u.info[kPi] = static_cast<uint8_t>((u.info[kPi] & ~0x07) | (c.protectionType & 0x07));
    u.populated[kPi] |= 0x07;
}
void storeProtectionEnabled(Vt8Unit& u, const Capacity& c)
{
    if (c.protectionUnknown)
        return;
    // Changes bit 3 alone. Going on from 0x32, enabled protection gives 0x3A, and disabled
    // protection leaves 0x32.
    u.info[kPi] = static_cast<uint8_t>((u.info[kPi] & ~0x08) | (c.protectionEnabled ? 0x08 : 0));
    u.populated[kPi] |= 0x08;
}
void storeState(Vt8Unit& u, uint16_t state)
{
    put16(u.info + kState, state);
    put16(u.populated + kState, 0xFFFF);
}

// The WCE bit of the caching page in the given page control.
uint32_t wceBit(Vt8Unit& u, uint8_t pageControl, uint8_t* recordByte, uint8_t* populatedByte, uint8_t bit,
                uint8_t failedRead, const char* dumpName)
{
    // 255 is the most that the one-byte allocation length of a six-byte MODE SENSE can ask for.
    uint8_t data[255] = {0};
    VT8_CMD_RSP_T scratch;
    std::memset(&scratch, 0, sizeof scratch);
    uint32_t arrived = 0;
    uint32_t rc = fireSCSIModeSense(u.ctrlId, refPid(u.ref), SCSI_MODE_PAGE_CACHING, pageControl, 0, data,
                                    sizeof data, refLun(u.ref), u.context, &scratch, &arrived);
    // The page follows the header and the block descriptors; its byte 2
    // (WCE) must lie within what the drive returned.
    const fw::DeviceAnswerView header(fw::Answer(data, arrived), sizeof(ScsiModeHeader6), fw::DeviceLength::Mode6,
                                      sizeof data);
    // Byte 3 of the mode header is the length of the block descriptors. With one 8-byte descriptor
    // the page starts at 4 + 8 = 12, its WCE byte is at 14, and at least 15 bytes must have
    // arrived.
    const size_t start = sizeof(ScsiModeHeader6) + header.u8(3);
    const fw::DeviceAnswerView page = header.reading(start + 3, sizeof data);
    // An answer that stops before the WCE byte is turned into a failed command here, so the reads
    // of the page below are reached only when those bytes really came from the drive.
    if (rc == 0 && !page.fits()) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: %s", dumpName, fw::deviceUnfitWords(page).c_str());
        rc = VT8_STATUS_FW_SCSI_IO;
    }
    if (rc != 0) {
        if (vt8IsOutcomeCode(rc)) {
            vt8DebugLog(VT8_DBG_ERROR, "%s: fireSCSIModeSense failed retVal 0x%x", "fillWCE", rc);
            recordOutcome(rc, u.stat);
        }
        // Not every non-zero code counts as a failed read. Only when vt8DeviceReadFailed says so
        // is the caller's failedRead bit set; otherwise the value is just left unpopulated.
        if (vt8DeviceReadFailed(rc, &scratch)) {
            u.populated[KV8_PD_AU_READ_FAILED] |= failedRead;
            vt8RecordDeviceReadFailure(rc, u.stat);
        }
        return rc;
    }
    // The low six bits of a mode page's first byte are its page code; the upper two are flags and
    // must be masked off before comparing. A different page leaves both the record and its
    // populated bit alone.
    if ((page.u8(start) & 0x3F) != SCSI_MODE_PAGE_CACHING) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: no caching page in %zu bytes", dumpName, page.held());
        return VT8_STATUS_INVALID_PARAMETER;
    }
    vt8DebugHexDump(VT8_DBG_DUMP, dumpName, data + start, std::min<size_t>(20, page.held() - start));
    // The bit is cleared as well as set, because the record byte may hold an earlier value. The
    // populated bit is set in both cases, so "off" is reported as a known answer.
    if (page.u8(start + 2) & SCSI_CACHING_WCE)
        *recordByte |= bit;
    else
        *recordByte &= static_cast<uint8_t>(~bit);
    *populatedByte |= bit;
    return 0;
}

// Last step for a record built here. Both fields are written as zero and marked populated, so a
// reader takes them as known zeros and not as gaps.
void finishRecord(Vt8Unit& u)
{
    u.info[kSecurity] &= static_cast<uint8_t>(~0x01);
    u.populated[kSecurity] |= 0x01;
    // A unit the library could build from the drive is usable: no reason is
    // given (the drive views print any non-zero value as the reason it is not).
    u.info[kUsability] = 0;
    u.populated[kUsability] = 0xFF;
}

// A drive's unit references as they arrived (the library's reduced answer
// leaves the header untyped).
fw::ReplyArrayView refsOf(const uint8_t* refArray, size_t bytes)
{
    return fw::ReplyArrayView::untyped(fw::Answer(refArray, bytes), VT8_AU_REF_SIZE);
}

size_t refCountOf(const uint8_t* refArray, size_t bytes) { return refsOf(refArray, bytes).count(); }

// The frame of an identification buffer: its element size and its walk.
// Returns false when the library does not fill it (the firmware did).
bool idBufferStart(Vt8IdBuffer& out, const uint8_t* refArray, size_t refArrayBytes, const char* who, size_t* units)
{
    // Eight bytes is the array header itself. With less room there is nowhere to put even a
    // status, so the buffer is left untouched.
    if (out.data == nullptr || out.length < 8)
        return false;
    if (vt8HeaderStatus(out.data[0]) != VT8_BUF_STATUS_EMPTY)
        return false;
    const uint16_t available = refsOf(refArray, refArrayBytes).available();
    *units = refCountOf(refArray, refArrayBytes);
    vt8DebugLog(VT8_DBG_DETAIL, "%s: [sizeOfEachElementInBytes:genDataArraySize:requiredDataSize] [%d:%d:%d]", who,
                static_cast<int>(out.elementSize), static_cast<int>(out.length),
                static_cast<int>(out.elementSize * *units + 8));
    // An element must at least hold its own 8-byte header. Here the array header is completed at
    // once, as pending with a count of 0, so a caller that gets false must return without calling
    // idBufferEnd.
    if (*units == 0 || out.elementSize < 8) {
        setApiArrayHeader(out.data, VT8_BUF_STATUS_PENDING, available, 0, static_cast<uint16_t>(out.elementSize));
        setBufferStatus(out.entry, VT8_BUF_STATUS_PENDING, 8);
        return false;
    }
    return true;
}

// Writes one element (header and data) at position i; false when there is
// no room for it.
bool putElement(Vt8IdBuffer& out, size_t i, uint8_t status, uint32_t size, const uint8_t* data, size_t dataLength)
{
    // Elements have a fixed stride after the 8-byte array header. With elements of 264 bytes,
    // element 2 starts at 8 + 2 * 264 = 536.
    size_t at = 8 + i * size_t(out.elementSize);
    // Only the element's header has to fit; its data may be cut short. This check also keeps the
    // subtraction of at + 8 from out.length below from wrapping around.
    if (at + 8 > out.length) {
        vt8DebugLog(VT8_DBG_DETAIL, "%s: No more buffer available", "fillIdentification");
        return false;
    }
    uint8_t* e = out.data + at;
    // setApiHeader keeps the top two bits of the first byte, so the header is zeroed first to stop
    // old buffer contents from surviving there.
    std::memset(e, 0, 8);
    setApiHeader(e, status, size);
    // Data are cut to the element and to the end of the buffer, but the header keeps the full
    // size. With 64-byte elements and 96 bytes of data, 56 are copied while the size still says
    // 104, which shows the reader that something is missing.
    size_t room = std::min<size_t>(out.elementSize - 8, out.length - at - 8);
    size_t n = std::min(room, dataLength);
    if (data && n)
        std::memcpy(e + 8, data, n);
    return true;
}

// Closes the buffer after the walk. The header gives both how many units there are and how many
// elements were written, so a buffer that was too small shows as count below available. The entry
// reports the whole buffer length, not the bytes used.
void idBufferEnd(Vt8IdBuffer& out, const uint8_t* refArray, size_t refArrayBytes, size_t written, const char* dump)
{
    const uint16_t available = refsOf(refArray, refArrayBytes).available();
    setApiArrayHeader(out.data, 7, available, static_cast<uint16_t>(written), static_cast<uint16_t>(out.elementSize));
    setBufferStatus(out.entry, VT8_BUF_STATUS_FILLED, out.length);
    vt8DebugHexDump(VT8_DBG_DUMP, dump, out.entry, sizeof *out.entry);
}

// The status of an element whose read returned rc: filled, absent (the
// device has no such data) or pending (the read failed: unknown).
uint8_t readStatus(uint32_t rc, const VT8_CMD_RSP_T& rsp)
{
    if (rc == 0)
        return 7;
    // The verdict rests on the response as well as on rc. That is why callers clear the response
    // when they turn a short answer into an error themselves.
    return vt8DeviceReadFailed(rc, &rsp) ? VT8_BUF_STATUS_PENDING : VT8_BUF_STATUS_EMPTY;
}

// The first failed read of a walk (0 when none failed).
void keepFailure(uint32_t rc, const VT8_CMD_RSP_T& rsp, uint32_t* first)
{
    // Later failures do not replace the first. The walks carry on after a failed unit, and this is
    // the code they return at the end.
    if (*first == 0 && vt8DeviceReadFailed(rc, &rsp))
        *first = rc;
}

// The two INQUIRY commands of a unit's standard data; the data and their
// length (additional length + 5) come back, with the element's status.
uint32_t standardInquiry(uint32_t ctrlId, uint16_t pid, uint64_t lun, uint64_t context, std::vector<uint8_t>& data,
                         uint8_t* status, uint32_t* size, VT8_CMD_RSP_T& scratch)
{
    // The first command only has to bring the length byte at offset 4, so five of these ten bytes
    // are enough for the check below.
    uint8_t head[10] = {0};
    std::memset(&scratch, 0, sizeof scratch);
    uint32_t arrived = 0;
    uint32_t rc = fireSCSIInquiry(ctrlId, pid, sizeof head, head, 0, lun, context, &scratch, &arrived);
    // Its additional length (byte 4), and then all it claims.
    const fw::DeviceAnswerView header(fw::Answer(head, arrived), 5, fw::DeviceLength::Inquiry, sizeof head);
    if (rc == 0 && !header.fits()) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: pid=0x%x %s", __func__, pid, fw::deviceUnfitWords(header).c_str());
        // The command itself ended well and only its answer was too short. Its response is cleared
        // so that it does not get mixed into the status derived from the error set here.
        std::memset(&scratch, 0, sizeof scratch);
        rc = VT8_STATUS_FW_SCSI_IO;
    }
    if (rc != 0) {
        *status = readStatus(rc, scratch);
        *size = 8;
        return rc;
    }
    // A device that claims nothing further gives a filled element of size 8, just the header. data
    // stays empty, and no second command is sent.
    if (header.u8(4) == 0) {
        *status = 7;
        *size = 8;
        return 0;
    }
    // The additional length does not count the first five bytes. A value of 91 gives n = 96 and an
    // element size of 104. The largest possible n is 255 + 5 = 260, which fits the 512 bytes a
    // saved entry can hold.
    uint32_t n = header.u8(4) + 5u;
    data.assign(n, 0);
    std::memset(&scratch, 0, sizeof scratch);
    // On failure data still holds n bytes, so its size does not prove success. Callers must go by
    // the status and pass the data on only when it is 7.
    rc = fireSCSIInquiry(ctrlId, pid, static_cast<uint16_t>(n), data.data(), 0, lun, context, &scratch, &arrived);
    const fw::DeviceAnswerView whole(fw::Answer(data.data(), arrived), n, fw::DeviceLength::Inquiry, n);
    if (rc == 0 && !whole.fits()) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: pid=0x%x %s", __func__, pid, fw::deviceUnfitWords(whole).c_str());
        std::memset(&scratch, 0, sizeof scratch);
        rc = VT8_STATUS_FW_SCSI_IO;
    }
    *size = n + 8;
    *status = rc != 0 ? readStatus(rc, scratch) : 7;
    return rc;
}

}  // namespace

// The top two bits of the first byte are kept, so the buffer must hold defined contents before the
// call. available is the number of units that exist; count is the number of elements present.
void setApiArrayHeader(uint8_t* header, uint8_t status, uint16_t available, uint16_t count, uint16_t elementSize)
{
    header[0] = static_cast<uint8_t>((header[0] & 0xC0) | vt8HeaderInfo(VT8_HEADER_TYPE_ARRAY, status));
    put16(header + 2, available);
    put16(header + 4, count);
    put16(header + 6, elementSize);
}

// size counts the 8-byte header too: callers pass the data length plus 8, or 8 alone when there
// are no data.
void setApiHeader(uint8_t* header, uint8_t status, uint32_t size)
{
    header[0] = static_cast<uint8_t>((header[0] & 0xC0) | vt8HeaderInfo(VT8_HEADER_TYPE_SINGLE, status));
    put32(header + 4, size);
}

// Namespace ids start at 1 while LUN numbers start at 0, so LUN number 0 is namespace 1.
uint32_t vt8NamespaceOfLun(uint64_t lunValue) { return vt8LunNumber(lunValue) + 1; }

// Current setting of the write cache, kept in bit 4 of the protection byte. It can be called in
// any order with the two functions below, since each changes only its own bit.
uint32_t fillWCE(Vt8Unit& u)
{
    return wceBit(u, SCSI_PC_CURRENT, &u.info[kPi], &u.populated[kPi], 0x10, KV8_PD_READ_FAILED_WCE, "mpCaching1");
}

// Default setting, kept in bit 5. For interface type 2 it returns 0 without a command and leaves
// the bit unpopulated, so success does not mean that a value was stored.
uint32_t fillWCEUnchanged(Vt8Unit& u)
{
    if (u.interfaceType == 2)
        return 0;   // a SATA drive has no default values of its own
    return wceBit(u, SCSI_PC_DEFAULT, &u.info[kPi], &u.populated[kPi], 0x20, KV8_PD_READ_FAILED_WCE_DEFAULT,
                  "mpCaching7");
}

// For changeable values a drive answers with a mask: a one in the WCE position means that the bit
// may be changed, not that the cache is on. It therefore goes into another byte than the two
// settings.
uint32_t fillWCEChangeable(Vt8Unit& u)
{
    return wceBit(u, SCSI_PC_CHANGEABLE, &u.info[kCache], &u.populated[kCache], 0x01,
                  KV8_PD_READ_FAILED_WCE_CHANGEABLE, "mpCaching5");
}

// Builds a whole record from the drive, with no regard to what the contract already has. Each read
// stands alone: one that fails leaves its fields unpopulated and the next still runs. Only the
// result of the changeable read is returned.
uint32_t fillAllPDAUInfo(Vt8Unit& u, uint8_t unitIndex)
{
    static const char* const me = "fillAllPDAUInfo";
    vt8DebugLog(VT8_DBG_DETAIL, "%s: Inside for loop to fill the remaining AU details", me);
    // Bytes 2-3 are cleared before the copy because the whole reference, those bytes included, is
    // then marked as populated.
    put16(u.ref + 2, 0);
    std::memcpy(u.info + kRef, u.ref, VT8_AU_REF_SIZE);
    std::memset(u.populated + kRef, 0xFF, VT8_AU_REF_SIZE);
    u.info[kUnitIndex] = unitIndex;
    u.populated[kUnitIndex] = 0xFF;
    u.info[kInterface] = u.interfaceType;
    u.populated[kInterface] = 0xFF;
    u.info[kReducedInfoType] = 1;
    u.populated[kReducedInfoType] = 0xFF;

    Capacity c;
    // When the read fails the state is left out as well, since good or empty can only be told from
    // the block count.
    if (readCapacity(u, c, me) == 0) {
        storeSize(u, c);
        storeBlockLength(u, c);
        storeExponent(u, c);
        storeProtectionType(u, c);
        storeProtectionEnabled(u, c);
        storeState(u, c.blocks == 0 ? kUnitEmpty : kUnitGood);
    }
    fillWCE(u);
    fillWCEUnchanged(u);
    uint32_t rc = fillWCEChangeable(u);
    finishRecord(u);
    setApiHeader(u.info, 7, VT8_AU_INFO_SIZE);
    setApiHeader(u.populated, 7, VT8_AU_INFO_SIZE);
    return rc;
}

// Fills only the gaps. A non-zero field in the contract means the value is already there and must
// not be replaced by one read from the drive.
uint32_t fillPDAUInfoUptoFWSupportedLuns(Vt8Unit& u)
{
    static const char* const me = "fillPDAUInfoUptoFWSupportedLuns";
    const uint8_t* k = u.contract;
    bool haveState = le16(k + kState) != 0;
    bool haveProtection = (k[kPi] & 0x07) != 0;
    bool haveSize = le64(k + kSize) != 0;
    bool haveBlockLength = le16(k + kBlockLength) != 0;
    bool haveExponent = k[kExponent] != 0;
    // One capacity read serves all five fields, so it is sent if even one is missing and skipped
    // when all are present. Each store below is tested again, so fields already supplied keep
    // their values.
    if (!(haveState && haveProtection && haveSize && haveBlockLength && haveExponent)) {
        Capacity c;
        if (readCapacity(u, c, me) == 0) {
            if (!haveState)
                storeState(u, c.blocks == 0 ? kUnitEmpty : kUnitGood);
            if (!haveProtection)
                storeProtectionType(u, c);
            if (!haveSize)
                storeSize(u, c);
            if (!haveBlockLength)
                storeBlockLength(u, c);
            if (!haveExponent)
                storeExponent(u, c);
        }
    }
    // The three write-cache bits are looked up one by one, each costing its own command. Their
    // results are only logged: the function returns 0 on every path.
    if (!(k[kPi] & 0x10)) {
        const uint32_t r = fillWCE(u);
        vt8DebugLog(VT8_DBG_WARN, "%s: fillWCE returned 0x%x", me, r);
    }
    if (!(k[kPi] & 0x20)) {
        const uint32_t r = fillWCEUnchanged(u);
        vt8DebugLog(VT8_DBG_WARN, "%s: fillWCEUnchanged returned 0x%x", me, r);
    }
    if (!(k[kCache] & 0x01)) {
        const uint32_t r = fillWCEChangeable(u);
        vt8DebugLog(VT8_DBG_WARN, "%s: fillWCEChangeable returned 0x%x", me, r);
    }
    vt8DebugLog(VT8_DBG_ENTRY_EXIT, "%s: Exit", me);
    return 0;
}

// Builds a record for a LUN given by number: the reference is first completed from lun, and the
// commands that follow use it. The id in its first two bytes must already be set.
uint32_t fillPDAUInfoForUnusableLuns(Vt8Unit& u, uint8_t unitIndex, uint64_t lun)
{
    static const char* const me = "fillPDAUInfoForUnusableLuns";
    // Only interface type 3 has namespaces: LUN number 4 becomes namespace 5 there, and 0 is
    // stored for the other types.
    put32(u.ref + 4, u.interfaceType == 3 ? vt8NamespaceOfLun(lun) : 0);
    put64(u.ref + 8, lun);
    vt8DebugLog(VT8_DBG_DETAIL, "%s: Inside for loop to fill the remaining AU details", me);
    // The reference is copied field by field, not as a block as in fillAllPDAUInfo, so its bytes
    // 2-3 are neither written nor marked as populated.
    put16(u.info + kRef, refPid(u.ref));
    put16(u.populated + kRef, 0xFFFF);
    put64(u.info + kRef + 8, lun);
    put64(u.populated + kRef + 8, ~uint64_t(0));
    std::memcpy(u.info + kRef + 4, u.ref + 4, 4);
    put32(u.populated + kRef + 4, 0xFFFFFFFF);
    u.info[kUnitIndex] = unitIndex;
    u.populated[kUnitIndex] = 0xFF;
    u.info[kInterface] = u.interfaceType;
    u.populated[kInterface] = 0xFF;
    // Set before the capacity is read and not touched afterwards: a unit that reports a good
    // capacity stays unusable here.
    storeState(u, kUnitUnusable);

    Capacity c;
    if (readCapacity(u, c, me) == 0) {
        storeSize(u, c);
        storeBlockLength(u, c);
        storeExponent(u, c);
        storeProtectionType(u, c);
        storeProtectionEnabled(u, c);
    }
    uint32_t r = fillWCE(u);
    if (r)
        vt8DebugLog(VT8_DBG_ERROR, "%s: fillWCE failed retVal 0x%x", me, r);
    r = fillWCEUnchanged(u);
    if (r)
        vt8DebugLog(VT8_DBG_ERROR, "%s: fillWCEUnchanged failed retVal 0x%x", me, r);
    uint32_t rc = fillWCEChangeable(u);
    if (rc)
        vt8DebugLog(VT8_DBG_ERROR, "%s: fillWCEChangeable failed retVal 0x%x", me, rc);
    u.info[kReducedInfoType] = 0;
    u.populated[kReducedInfoType] = 0xFF;
    finishRecord(u);
    setApiHeader(u.info, 7, VT8_AU_INFO_SIZE);
    // Here the contract gets a header too, so all three twins of the record carry the same status
    // and size.
    setApiHeader(u.contract, 7, VT8_AU_INFO_SIZE);
    setApiHeader(u.populated, 7, VT8_AU_INFO_SIZE);
    return rc;
}

// Fills the INQUIRY buffer and also saves each unit's data in scsiDataEntries, from which
// fillGenDataByInterfaceType can later answer without new commands. It must therefore run first.
// The return value is the first failed read, although the buffer is still completed.
uint32_t fillSCSIInquiry(uint32_t ctrlId, uint8_t interfaceType, const uint8_t* refArray, size_t refArrayBytes,
                         Vt8IdBuffer& out, uint8_t* scsiDataEntries, uint64_t context)
{
    static const char* const me = "fillSCSIInquiry";
    size_t units = 0;
    if (!idBufferStart(out, refArray, refArrayBytes, me, &units))
        return 0;
    uint32_t failed = 0;
    size_t written = 0;
    for (size_t i = 0; i < units; ++i) {
        const uint8_t* ref = refsOf(refArray, refArrayBytes).at(i);
        // Units of interface type 3 are asked at LUN 0, whatever LUN their reference holds.
        uint64_t lun = interfaceType == 3 ? 0 : refLun(ref);
        std::vector<uint8_t> data;
        uint8_t status = 0;
        uint32_t size = 0;
        VT8_CMD_RSP_T scratch;
        keepFailure(standardInquiry(ctrlId, refPid(ref), lun, context, data, &status, &size, scratch), scratch,
                    &failed);
        // A failed unit still gets an element, with a header and no data, so that element i always
        // belongs to reference i.
        if (!putElement(out, i, status, size, status == 7 ? data.data() : nullptr, data.size()))
            break;
        ++written;
        if (status == 7 && !data.empty()) {
            vt8DebugLog(VT8_DBG_DETAIL, "%s: copied %d bytes", me,
                        static_cast<int>(std::min<size_t>(data.size(), out.elementSize - 8)));
            // Each saved entry is a 4-byte length followed by up to 512 bytes of data, placed by
            // unit index. The caller must provide one entry for each unit walked.
            uint8_t* entry = scsiDataEntries + i * VT8_SCSI_DATA_ENTRY_SIZE;
            uint32_t keep = static_cast<uint32_t>(std::min<size_t>(data.size(), 512));
            put32(entry, keep);
            std::memcpy(entry + 4, data.data(), keep);
        }
        // With 100-byte elements in a 250-byte buffer, element 1 passes, as 208 is within 250.
        // Element 2 starts at 208 and gets 34 bytes of data, then 308 exceeds 250 and the walk
        // ends.
        if (8 + (i + 1) * size_t(out.elementSize) > out.length)
            break;   // that element was the last one with room
    }
    idBufferEnd(out, refArray, refArrayBytes, written, "Rsp Buf 5");
    return failed;
}

// Chooses the identification data by interface type: INQUIRY for 1, ATA IDENTIFY for 2, NVMe
// Identify for 3. An enclosure gets an empty buffer, and an unknown type a pending one.
uint32_t fillGenDataByInterfaceType(uint32_t ctrlId, bool ses, uint8_t interfaceType, bool inquiryFilled,
                                    const uint8_t* refArray, size_t refArrayBytes, Vt8IdBuffer& out,
                                    const uint8_t* scsiDataEntries, uint64_t context)
{
    static const char* const me = "fillGenDataByInterfaceType";
    vt8DebugLog(VT8_DBG_DETAIL, "%s: SCSI INQUIRY/SATA IDENTIFY/NVME IDENTIFY", me);
    if (out.data == nullptr || out.length < 8)
        return 0;
    if (ses) {
        vt8DebugLog(VT8_DBG_DETAIL, "%s: SES device skipping buffer", me);
        setApiArrayHeader(out.data, VT8_BUF_STATUS_EMPTY, 0, 0, static_cast<uint16_t>(out.elementSize));
        setBufferStatus(out.entry, VT8_BUF_STATUS_EMPTY, 0);
        return 0;
    }
    size_t units = refCountOf(refArray, refArrayBytes);
    // Type 1 would send the same INQUIRY again, so data already saved by fillSCSIInquiry are used
    // and no command goes out.
    if (interfaceType == 1 && inquiryFilled) {
        vt8DebugLog(VT8_DBG_DETAIL, "%s: Copied Genaric SCSI data from Buffer5 to Buffer6 to aviod SCSI calls", me);
        if (out.elementSize < 8)
            return 0;
        size_t written = 0;
        for (size_t i = 0; i < units; ++i) {
            const uint8_t* entry = scsiDataEntries + i * VT8_SCSI_DATA_ENTRY_SIZE;
            // The length is put together from two 16-bit halves and limited to the 512 bytes an
            // entry can hold, so the copy stays inside the entry. A saved length of 96 gives an
            // element size of 104.
            uint32_t length = std::min<uint32_t>(le16(entry) | (uint32_t(le16(entry + 2)) << 16), 512);
            if (!putElement(out, i, 7, length + 8, entry + 4, length))
                break;
            ++written;
            if (8 + (i + 1) * size_t(out.elementSize) > out.length)
                break;
        }
        idBufferEnd(out, refArray, refArrayBytes, written, "Rsp Buf 6");
        return 0;
    }
    if (!idBufferStart(out, refArray, refArrayBytes, me, &units))
        return 0;
    if (interfaceType < 1 || interfaceType > 3) {
        setApiArrayHeader(out.data, VT8_BUF_STATUS_PENDING, 0, 0, static_cast<uint16_t>(out.elementSize));
        setBufferStatus(out.entry, VT8_BUF_STATUS_PENDING, 8);
        return 0;
    }
    uint32_t rc = 0, failed = 0;
    size_t written = 0;
    for (size_t i = 0; i < units; ++i) {
        const uint8_t* ref = refsOf(refArray, refArrayBytes).at(i);
        VT8_CMD_RSP_T scratch;
        std::memset(&scratch, 0, sizeof scratch);
        std::vector<uint8_t> data;
        uint8_t status = VT8_BUF_STATUS_PENDING;
        uint32_t size = 8;
        // The identify data are kept whole for their readers: all of them
        // must arrive.
        uint32_t arrived = 0;
        // Works on the variables of the current round by reference, so it must be called after the
        // command and before readStatus: it may turn a success into the given failure, and the
        // status has to reflect that. An earlier error is kept.
        auto whole = [&](uint32_t failure) {
            const fw::DeviceAnswerView answer(fw::Answer(data.data(), arrived), data.size());
            if (rc != 0 || answer.fits())
                return;
            vt8DebugLog(VT8_DBG_ERROR, "%s: pid=0x%x %s", me, refPid(ref), fw::deviceUnfitWords(answer).c_str());
            std::memset(&scratch, 0, sizeof scratch);
            rc = failure;
        };
        // The size stays at the 8 bytes of the header unless the read succeeded; a 512-byte
        // IDENTIFY answer makes it 520.
        if (interfaceType == 2) {
            data.assign(sizeof(AtaIdentifyDevice), 0);
            rc = fireSATAPassthru(ctrlId, refPid(ref), sizeof(AtaIdentifyDevice), data.data(), ATA_CMD_IDENTIFY_DEVICE,
                                  refLun(ref), context, &scratch, &arrived);
            whole(VT8_STATUS_FW_SCSI_IO);
            status = readStatus(rc, scratch);
            if (rc == 0)
                size = sizeof(AtaIdentifyDevice) + 8;
        } else if (interfaceType == 3) {
            data.assign(NVME_IDENTIFY_SIZE, 0);
            // No LUN is passed to this command, unlike the other two branches, so the unit's
            // reference contributes only its persistent id.
            rc = fireNVMEIdentify(ctrlId, refPid(ref), NVME_IDENTIFY_SIZE, data.data(), context, &scratch, &arrived);
            whole(VT8_STATUS_FW_NVME_ENCAP);
            status = readStatus(rc, scratch);
            if (rc == 0)
                size = NVME_IDENTIFY_SIZE + 8;
        } else {
            rc = standardInquiry(ctrlId, refPid(ref), refLun(ref), context, data, &status, &size, scratch);
        }
        keepFailure(rc, scratch, &failed);
        if (!putElement(out, i, status, size, status == 7 ? data.data() : nullptr, data.size()))
            break;
        ++written;
        if (8 + (i + 1) * size_t(out.elementSize) > out.length)
            break;
    }
    idBufferEnd(out, refArray, refArrayBytes, written, "Rsp Buf 6");
    return failed;
}

// Reads page 0x83 for each unit in two steps, first its length and then the whole page. A failure
// affects only that unit's element, and the first one is returned after the walk.
uint32_t fillVPDPage83(uint32_t ctrlId, uint8_t interfaceType, const uint8_t* refArray, size_t refArrayBytes,
                       Vt8IdBuffer& out, uint64_t context)
{
    static const char* const me = "fillVPDPage83";
    vt8DebugLog(VT8_DBG_DETAIL, "%s: VPD PAGE 0x83", me);
    size_t units = 0;
    if (!idBufferStart(out, refArray, refArrayBytes, me, &units))
        return 0;
    uint32_t rc = 0, failed = 0;
    size_t written = 0;
    for (size_t i = 0; i < units; ++i) {
        const uint8_t* ref = refsOf(refArray, refArrayBytes).at(i);
        uint64_t lun = interfaceType == 3 ? 0 : refLun(ref);
        uint8_t head[10] = {0};
        VT8_CMD_RSP_T scratch;
        std::memset(&scratch, 0, sizeof scratch);
        uint32_t arrived = 0;
        rc = fireSCSIInquiry(ctrlId, refPid(ref), sizeof head, head, SCSI_VPD_DEVICE_ID, lun, context, &scratch,
                             &arrived);
        // Its page length (bytes 2-3), and then all it claims.
        const fw::DeviceAnswerView header(fw::Answer(head, arrived), sizeof(ScsiVpdHeader), fw::DeviceLength::Page,
                                          sizeof head);
        if (rc == 0 && !header.fits()) {
            vt8DebugLog(VT8_DBG_ERROR, "%s: pid=0x%x %s", me, refPid(ref), fw::deviceUnfitWords(header).c_str());
            std::memset(&scratch, 0, sizeof scratch);
            rc = VT8_STATUS_FW_SCSI_IO;
        }
        bool ok;
        if (rc != 0) {
            ok = putElement(out, i, readStatus(rc, scratch), 8, nullptr, 0);
        } else {
            // The page is read whole, as long as an allocation length can say.
            uint32_t pageLength = header.be16(2);
            // The allocation length has 16 bits. The largest page length, 65535, would need 65539
            // bytes and is limited to 65535, so the cast below loses nothing.
            uint32_t allocation = std::min<uint32_t>(pageLength + 4, 0xFFFF);
            std::vector<uint8_t> page(allocation, 0);
            std::memset(&scratch, 0, sizeof scratch);
            rc = fireSCSIInquiry(ctrlId, refPid(ref), static_cast<uint16_t>(allocation), page.data(),
                                 SCSI_VPD_DEVICE_ID, lun, context, &scratch, &arrived);
            const fw::DeviceAnswerView whole(fw::Answer(page.data(), arrived), allocation, fw::DeviceLength::Page,
                                             allocation);
            if (rc == 0 && !whole.fits()) {
                vt8DebugLog(VT8_DBG_ERROR, "%s: pid=0x%x %s", me, refPid(ref), fw::deviceUnfitWords(whole).c_str());
                std::memset(&scratch, 0, sizeof scratch);
                rc = VT8_STATUS_FW_SCSI_IO;
            }
            // A page that arrives with length 0 names nothing. Its element is marked as pending,
            // not filled, and carries no data, yet it is not counted as a failed read.
            bool good = rc == 0 && pageLength != 0;
            ok = putElement(out, i, rc != 0 ? readStatus(rc, scratch) : good ? 7 : VT8_BUF_STATUS_PENDING,
                            pageLength + 12, good ? whole.bytes() : nullptr, whole.held());
        }
        keepFailure(rc, scratch, &failed);
        if (!ok)
            break;
        ++written;
        if (8 + (i + 1) * size_t(out.elementSize) > out.length)
            break;
    }
    idBufferEnd(out, refArray, refArrayBytes, written, "Rsp Buf 7");
    return failed;
}

// A return of 0 does not promise an answer: *interfaceType is written only when the page belongs
// to this drive and its form is recognised. Callers must set a starting value and be ready to find
// it unchanged.
uint32_t getDriveInterfaceType(uint32_t ctrlId, uint16_t persistentId, VT8_CMD_RSP_T* rsp, uint64_t context,
                               uint8_t* interfaceType)
{
    static const char* const me = "getDriveInterfaceType";
    vt8DebugLog(VT8_DBG_ENTRY_EXIT, "%s: Entry with nPersistentId:%d", me, persistentId);
    Vt8Target target{0, persistentId};
    uint32_t err = 0;
    uint32_t rc = callDriverforTargetDeviceInfo(ctrlId, &target, nullptr, &err);
    // The lookup can succeed without giving a usable handle. 0 and 0xFFFF are both taken as no
    // device, before the handle is used to address the page.
    if (rc == 0 && (target.devHandle == 0 || target.devHandle == 0xFFFF))
        rc = VT8_STATUS_DEVICE_NOT_FOUND;   // no handle for the id: nothing to read
    if (rc != 0) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: callDriverforTargetDeviceInfo failed retVal=0x%x", me, rc);
        rsp->VTStatus = rc;
        return rc;
    }
    Mpi3DevicePage0 page;
    std::memset(&page, 0, sizeof page);
    Mpi3StatusReplyDescriptor desc;
    std::memset(&desc, 0, sizeof desc);
    rc = getDevicePage0(ctrlId, &page, target.devHandle, 2, &desc, context, rsp);
    if (rc != 0)
        return rc;
    uint16_t ioc = desc.IOCStatus & MPI3_IOCSTATUS_STATUS_MASK;
    // This status means there is no such page, which is an ordinary outcome: 0 is returned and the
    // type stays as the caller set it.
    if (ioc == 0x22) {
        vt8DebugLog(VT8_DBG_DETAIL, "%s: No more device page 0, pStatusReplyDescriptor->IOCStatus=0x%x ", me,
                    desc.IOCStatus);
        return 0;
    }
    if (ioc != 0) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: getDevicePage0 failed, pStatusReplyDescriptor->IOCStatus=0x%x", me,
                    desc.IOCStatus);
        vt8DebugLog(VT8_DBG_ERROR, "%s: getDevicePage0 failed, IOCLogInfo=0x%x", me, desc.IOCLogInfo);
        vt8DebugLog(VT8_DBG_ERROR, "%s: getDevicePage0 failed, retVal=0x%x", me, VT8_STATUS_FW_CONFIG_PAGE);
        // getDevicePage0 returned 0 here, and the refusal is only in the reply descriptor. The
        // response is therefore filled in by hand, so that the caller sees the firmware's status
        // and which page was asked for.
        rsp->VTStatus = VT8_STATUS_FW_CONFIG_PAGE;
        rsp->VTExtStat = VT8_EXT_STAT_CONFIG_PAGE;
        rsp->fwStatus.mpiFunction = MPI3_FUNCTION_CONFIG;
        rsp->fwStatus.IOCStatus = desc.IOCStatus;
        rsp->fwStatus.IOCLogInfo = desc.IOCLogInfo;
        rsp->fwStatus.extStatus.cfgStat.pageNumber = 0;
        rsp->fwStatus.extStatus.cfgStat.pageType = MPI3_CONFIG_PAGETYPE_DEVICE;
        rsp->fwStatus.extStatus.cfgStat.action = MPI3_CONFIG_ACTION_READ_CURRENT;
        // Configuration page lengths are counted in 4-byte words, hence the division.
        rsp->fwStatus.extStatus.cfgStat.pageLength = sizeof page / 4;
        return VT8_STATUS_FW_CONFIG_PAGE;
    }
    // The page was addressed by handle, so the id inside it is compared with the one asked for. On
    // a mismatch the type of another device would be reported, and nothing is written.
    if (page.PersistentID != persistentId)
        return 0;
    if (page.DeviceForm == MPI3_DEVICE_FORM_SAS_SATA) {
        // Both bits 0x0001 and 0x0080 must be set for type 2, the one treated as SATA elsewhere
        // here. 0x0081 gives 2, while 0x0001 or 0x0080 alone gives 1.
        uint16_t info = page.form.sasSata.DeviceInfo;
        vt8DebugLog(VT8_DBG_DETAIL, "%s: SAS_SATA Device Form, pDevPage0->DeviceSpecific.SasSataFormat.DeviceInfo=0x%x",
                    me, info);
        *interfaceType = ((info & 0x0001) && (info & 0x0080)) ? 2 : 1;
    } else if (page.DeviceForm == MPI3_DEVICE_FORM_PCIE) {
        vt8DebugLog(VT8_DBG_DETAIL, "%s: PCIe device", me);
        // Only the low three bits tell the kind of PCIe device. Any kind other than NVMe leaves
        // *interfaceType as it was and still returns 0.
        if ((page.form.pcie.DeviceInfo & 0x7) == MPI3_PCIE_DEVICE_INFO_NVME) {
            vt8DebugLog(VT8_DBG_DETAIL, "%s: NVMe device nPersistentId:%d, is matching", me, persistentId);
            *interfaceType = 3;
        }
    }
    return 0;
}
