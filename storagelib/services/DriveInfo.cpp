// The drive-information command (RAID-management opcode 0x02010000)
// answered by the library: the firmware's records, completed with what the
// drive itself says about the fields the firmware's contract leaves out
// (self-encryption, T10 power conditions, SCSI device type, media type,
// logical-unit count, temperature).
#include <algorithm>
#include <cstring>
#include <vector>

#include "storagelib/Vt8Devices.h"
#include "storagelib/abi/Answer.h"
#include "storagelib/abi/Kv8Structs.h"

namespace {

// The working command is built with this many data buffers whatever count the caller passed.
// getPDInfo uses places 2, 4, 7 and 8 for its own records and bitmaps, and hands 3, 5, 6 and 9
// through from the caller.
constexpr uint32_t kBuffers = 10;
// A bit of the firmware's drive state. While it is set, fillPDStaticInfoBufferValues answers the
// self-encryption fields itself and sends no discovery to the drive.
constexpr uint16_t kSanitize = 0x2000;
constexpr size_t S = KV8_PD_STATIC_INFO_SIZE;
constexpr size_t D = KV8_PD_DYNAMIC_INFO_SIZE;

// Field places of the two records (and of their bitmaps).
constexpr size_t kDeviceId = 8;
constexpr size_t kSedByte = offsetof(KV8_PD_STATIC_INFO, secFlags);       // bit 0
constexpr size_t kT10Byte = offsetof(KV8_PD_STATIC_INFO, capFlags);       // bit 4
constexpr size_t kScsiDevType = offsetof(KV8_PD_STATIC_INFO, deviceType);
constexpr size_t kMediaType = offsetof(KV8_PD_STATIC_INFO, mediaType);
constexpr size_t kSedType = offsetof(KV8_PD_STATIC_INFO, sedType);
constexpr size_t kSlot = offsetof(KV8_PD_STATIC_INFO, slotNumber);
constexpr size_t kState = offsetof(KV8_PD_DYNAMIC_INFO, fwState);
constexpr size_t kPowerState = offsetof(KV8_PD_DYNAMIC_INFO, powerState);
constexpr size_t kReducedInfoType = offsetof(KV8_PD_DYNAMIC_INFO, reducedInfoType);
constexpr size_t kAuCount = offsetof(KV8_PD_DYNAMIC_INFO, auCount);
constexpr size_t kUnusableReason = offsetof(KV8_PD_DYNAMIC_INFO, unusableReason);
constexpr size_t kTemperature = offsetof(KV8_PD_DYNAMIC_INFO, temperature);
constexpr uint8_t kSedBit = 0x01;
constexpr uint8_t kT10Bit = KV8_PD_CAP_T10_POWER;

// Reads two bytes with the low one first, so the bytes 0x34 0x12 give 0x1234. Working byte by byte
// lets it read at any offset of a raw record without an alignment requirement.
uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
void put16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

// One record, its populated bitmap and its contract, with the drive the
// fills address.
struct Fill {
    uint32_t ctrlId;
    uint16_t persistentId;
    // The record and its bitmap are written by the fills. A fill stores a value in the record and
    // sets the matching bits at the same offset in the bitmap, so the two must have the same
    // layout.
    uint8_t* record;
    uint8_t* populated;
    // Read only here: a clear bit means that the firmware does not supply the field, which is what
    // makes the buffer functions ask the drive.
    const uint8_t* contract;
    // Shared by the static and the dynamic pass of one getPDInfo call, so the response carries one
    // failure for both.
    Vt8ScsiCmdStat* stat;
    uint64_t context;
};

// Overwrites whatever the status record holds, so the latest outcome code wins. The fills call it
// before markFailed, whose own entry is made only when the record is still empty and therefore
// does not replace this one.
void record(uint32_t rc, Fill& f)
{
    if (vt8IsOutcomeCode(rc))
        setSCSICmdStat(rc, f.stat);
}

// A read of the drive that failed leaves its fields unknown: the twin names
// the read, and the response tells that a drive command failed.
void markFailed(uint32_t rc, const VT8_CMD_RSP_T& rsp, Fill& f, size_t at, uint8_t read)
{
    if (!vt8DeviceReadFailed(rc, &rsp))
        return;
    // The place is an index into the bitmap, not the record. Each kind of read has its own mark in
    // that byte, and the OR keeps the marks that earlier reads left there.
    f.populated[at] |= read;
    vt8RecordDeviceReadFailure(rc, f.stat);
}

// An answer that does not hold what its reader reads: the drive's failed
// read, as any other.
uint32_t shortRead(const char* who, const fw::DeviceAnswerView& answer, Fill& f, size_t at, uint8_t read)
{
    vt8DebugLog(VT8_DBG_ERROR, "%s: %s", who, fw::deviceUnfitWords(answer).c_str());
    // The command itself succeeded, so there is no failing response to pass on. A zeroed one goes
    // with the I/O status, and the caller returns that status as the result of its fill.
    VT8_CMD_RSP_T none;
    std::memset(&none, 0, sizeof none);
    markFailed(VT8_STATUS_FW_SCSI_IO, none, f, at, read);
    return VT8_STATUS_FW_SCSI_IO;
}

// Asks the drive for its Level 0 discovery and derives two fields from it: the self-encryption
// flag and the type. A drive that is not self-encrypting is a known answer and fills both fields,
// although the return code is then nonzero. Other failures leave both fields as they were and only
// mark the read as failed.
uint32_t fillSed(Fill& f)
{
    static const char* const me = "fillSed";
    std::vector<uint8_t> discovery(512, 0);
    VT8_CMD_RSP_T scratch;
    std::memset(&scratch, 0, sizeof scratch);
    uint8_t notSed = 0;
    uint32_t arrived = 0;
    uint32_t rc =
        isSedDrive(f.ctrlId, f.persistentId, discovery.data(), 512, f.context, &scratch, &notSed, &arrived);
    if (rc != 0) {
        // Tested before the error handling because this answer also comes with a nonzero code.
        // Both fields become zero and are marked populated, which tells "known to be none" apart
        // from "unknown".
        if (notSed) {
            vt8DebugLog(VT8_DBG_DETAIL, "%s: Not an SED Drive", me);
            // The flag shares its byte with other bits of the record, so it is cleared and marked
            // through a mask. The type has a byte of its own and is written whole.
            f.record[kSedByte] &= static_cast<uint8_t>(~kSedBit);
            f.record[kSedType] = 0;
            f.populated[kSedByte] |= kSedBit;
            f.populated[kSedType] = 0xFF;
        } else {
            if (vt8IsOutcomeCode(rc)) {
                vt8DebugLog(VT8_DBG_ERROR, "%s: isSedDrive failed retVal 0x%x", me, rc);
                record(rc, f);
            }
            markFailed(rc, scratch, f, KV8_PD_STATIC_READ_FAILED, KV8_PD_READ_FAILED_SED);
        }
        return rc;
    }
    // The Level 0 header and the locking flags of the second descriptor,
    // within what the drive claims and what arrived.
    const fw::DeviceAnswerView level0(fw::Answer(discovery.data(), arrived), TCG_LEVEL0_LOCKING_FLAGS + 1,
                                      fw::DeviceLength::Level0, discovery.size());
    if (!level0.fits())
        return shortRead(me, level0, f, KV8_PD_STATIC_READ_FAILED, KV8_PD_READ_FAILED_SED);
    // Without the locking-supported flag the function ends with 0 and changes neither the record
    // nor the bitmap.
    if (!(level0.u8(TCG_LEVEL0_LOCKING_FLAGS) & TCG_LOCKING_SUPPORTED))
        return rc;
    f.record[kSedByte] |= kSedBit;
    f.populated[kSedByte] |= kSedBit;
    // The feature descriptors after the first, as far as the parameter data
    // the drive returned, the buffer and what arrived reach.
    size_t at = sizeof(TcgLevel0Header);
    // A descriptor has four header bytes, and its byte 3 counts the bytes that follow them. With
    // 12 in that byte the next descriptor starts 16 bytes further on.
    if (level0.holds(at, 4))
        at += 4 + level0.u8(at + 3);
    // Each pass moves on by at least four bytes, even for a length byte of 0, so the walk ends.
    // The test covers the four header bytes, which are all that is read from a descriptor here.
    while (level0.holds(at, 4)) {
        uint16_t code = level0.be16(at);
        if (code == 0)
            break;
        // The order of the descriptors does not matter, because a stronger type is never replaced
        // by a weaker one: Ruby (3) over Opal 2 (2) over Enterprise (1). Enterprise followed by
        // Opal 2 goes from 1 to 2, and Opal 2 followed by Enterprise stays at 2. The comparison
        // starts from the value already in the record.
        uint8_t& type = f.record[kSedType];
        if (code == TCG_FEATURE_RUBY)
            type = 3;
        else if (code == TCG_FEATURE_OPAL2 && type != 3)
            type = 2;
        else if (code == TCG_FEATURE_ENTERPRISE && type != 2 && type != 3)
            type = 1;
        // Other feature codes are passed over and must not mark the type as populated, since they
        // say nothing about it.
        if (code == TCG_FEATURE_RUBY || code == TCG_FEATURE_OPAL2 || code == TCG_FEATURE_ENTERPRISE)
            f.populated[kSedType] = 0xFF;
        at += 4 + level0.u8(at + 3);
    }
    return rc;
}

// Reads the changeable values of the power condition page. In that form a set bit means that the
// drive lets the setting be changed, so the answer shows what the drive supports and not what is
// switched on at the moment.
uint32_t fillT10PowerMode(Fill& f)
{
    uint8_t page[255] = {0};
    VT8_CMD_RSP_T scratch;
    std::memset(&scratch, 0, sizeof scratch);
    uint32_t arrived = 0;
    uint32_t rc = fireSCSIModeSense(f.ctrlId, f.persistentId, SCSI_MODE_PAGE_POWER_CONDITION, SCSI_PC_CHANGEABLE, 0,
                                    page, sizeof page, 0, f.context, &scratch, &arrived);
    if (rc != 0) {
        if (vt8IsOutcomeCode(rc)) {
            vt8DebugLog(VT8_DBG_ERROR, "%s: fireSCSIModeSense failed retVal 0x%x", __func__, rc);
            record(rc, f);
        }
        markFailed(rc, scratch, f, KV8_PD_STATIC_READ_FAILED, KV8_PD_READ_FAILED_T10_POWER);
        return rc;
    }
    // The page starts after the header and the block descriptors; its
    // byte 3 must lie within what the drive returned.
    const fw::DeviceAnswerView header(fw::Answer(page, arrived), sizeof(ScsiModeHeader6), fw::DeviceLength::Mode6,
                                      sizeof page);
    // Byte 3 of the mode header is the length of the block descriptors, which lie between header
    // and page. With a four-byte header and one descriptor of 8 bytes the page starts at 12, and
    // the view must then reach 16 bytes to include the page's byte 3.
    const size_t start = sizeof(ScsiModeHeader6) + header.u8(3);
    const fw::DeviceAnswerView data = header.reading(start + 4, sizeof page);
    if (!data.fits())
        return shortRead(__func__, data, f, KV8_PD_STATIC_READ_FAILED, KV8_PD_READ_FAILED_T10_POWER);
    // The page code is the low six bits; the upper two are flags and are masked off. A different
    // page ends the fill with an error code, but sets neither the field nor the read-failed mark.
    if ((data.u8(start) & 0x3F) != SCSI_MODE_PAGE_POWER_CONDITION) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: no power condition page in %zu bytes", __func__, data.held());
        return VT8_STATUS_INVALID_PARAMETER;
    }
    vt8DebugHexDump(VT8_DBG_DUMP, "pagePowerCondition", page + start, std::min<size_t>(40, data.held() - start));
    // One set bit among bits 1 to 3 is enough: 0x0A masked with 0x0E stays 0x0A and sets the
    // capability, while 0x01 gives 0 and clears it. Both results count as populated, since the
    // drive did answer.
    if (data.u8(start + 3) & 0x0E)
        f.record[kT10Byte] |= kT10Bit;
    else
        f.record[kT10Byte] &= static_cast<uint8_t>(~kT10Bit);
    f.populated[kT10Byte] |= kT10Bit;
    return 0;
}

// Takes the device type from standard inquiry data. An answer gives the type, an outcome code
// gives 0x1F marked as populated, and other failures give 0 with the bitmap left alone, so a
// reader must look at the bitmap before trusting a 0.
uint32_t fillScsiDevType(Fill& f)
{
    uint8_t inquiry[64] = {0};
    VT8_CMD_RSP_T scratch;
    std::memset(&scratch, 0, sizeof scratch);
    uint32_t arrived = 0;
    uint32_t rc =
        fireSCSIInquiry(f.ctrlId, f.persistentId, sizeof inquiry, inquiry, 0, 0, f.context, &scratch, &arrived);
    const fw::DeviceAnswerView data(fw::Answer(inquiry, arrived), 1, fw::DeviceLength::Inquiry, sizeof inquiry);
    if (rc == 0 && !data.fits())
        return shortRead(__func__, data, f, KV8_PD_STATIC_READ_FAILED, KV8_PD_READ_FAILED_DEVICE_TYPE);
    if (rc == 0) {
        // The type is the low five bits of byte 0; the upper three are a separate qualifier. A
        // byte of 0x2D gives type 0x0D.
        f.record[kScsiDevType] = data.u8(0) & 0x1F;
        f.populated[kScsiDevType] = 0xFF;
    } else if (vt8IsOutcomeCode(rc)) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: fireSCSIInquiry failed with retVal 0x%x", __func__, rc);
        record(rc, f);
        // In SCSI 0x1F stands for an unknown device type or none, so it cannot be mistaken for a
        // disk, whose type is 0.
        f.record[kScsiDevType] = 0x1F;
        f.populated[kScsiDevType] = 0xFF;
    } else {
        f.record[kScsiDevType] = 0;
    }
    markFailed(rc, scratch, f, KV8_PD_STATIC_READ_FAILED, KV8_PD_READ_FAILED_DEVICE_TYPE);
    return rc;
}

// Derives the media type from the rotation rate in the block characteristics page. On an outcome
// code the field is set to 0 and marked populated; on other failures neither the field nor its
// bitmap byte is touched.
uint32_t fillMediaType(Fill& f)
{
    uint8_t page[64] = {0};
    VT8_CMD_RSP_T scratch;
    std::memset(&scratch, 0, sizeof scratch);
    uint32_t arrived = 0;
    uint32_t rc = fireSCSIInquiry(f.ctrlId, f.persistentId, sizeof page, page, SCSI_VPD_BLOCK_CHARACTERISTICS, 0,
                                  f.context, &scratch, &arrived);
    if (rc == 0) {
        // The rotation rate (bytes 4-5) of a page of that code.
        const fw::DeviceAnswerView data(fw::Answer(page, arrived), 6, fw::DeviceLength::Page, sizeof page);
        if (!data.fits())
            return shortRead(__func__, data, f, KV8_PD_STATIC_READ_FAILED, KV8_PD_READ_FAILED_MEDIA);
        // The page code is checked because bytes 4 and 5 are a rotation rate in this page alone.
        // Another page would yield a plausible but meaningless media type.
        if (data.u8(1) != SCSI_VPD_BLOCK_CHARACTERISTICS) {
            vt8DebugLog(VT8_DBG_ERROR, "%s: page 0x%x has no rotation rate", __func__, data.u8(1));
            return VT8_STATUS_INVALID_PARAMETER;
        }
        uint16_t rate = data.be16(4);
        vt8DebugLog(VT8_DBG_DETAIL, "%s: slVpdPageB1.mediumRotationRate 0x%x", __func__, rate);
        // A rate of 1 is the standard's value for a medium that does not rotate and gives 2.
        // Everything else gives 1: a real speed such as 7200 (0x1C20), and also 0, with which a
        // drive reports no rate.
        f.record[kMediaType] = rate == 1 ? 2 : 1;
        f.populated[kMediaType] = 0xFF;
    } else if (vt8IsOutcomeCode(rc)) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: fireSCSIInquiry failed with retVal 0x%x", __func__, rc);
        record(rc, f);
        f.record[kMediaType] = 0;
        f.populated[kMediaType] = 0xFF;
    }
    markFailed(rc, scratch, f, KV8_PD_STATIC_READ_FAILED, KV8_PD_READ_FAILED_MEDIA);
    return rc;
}

// Unlike the inquiry fills, this one gets a finished count from its helper and does not look at
// the returned list itself. On failure the field and its bitmap byte stay as they were.
uint32_t fillAuCount(Fill& f)
{
    uint8_t luns[16] = {0};
    uint16_t count = 0;
    VT8_CMD_RSP_T scratch;
    std::memset(&scratch, 0, sizeof scratch);
    uint32_t rc = reportLunsScsiCmd(f.ctrlId, f.persistentId, sizeof luns, luns, &count, f.context, &scratch);
    if (rc == 0) {
        f.record[kAuCount] = static_cast<uint8_t>(count);
        f.populated[kAuCount] = 0xFF;
        vt8DebugLog(VT8_DBG_DETAIL, "%s: lunCount=0x%x", __func__, count);
    } else if (vt8IsOutcomeCode(rc)) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: reportLunsScsiCmd failed with retVal 0x%x", __func__, rc);
        record(rc, f);
    }
    markFailed(rc, scratch, f, KV8_PD_DYNAMIC_READ_FAILED, KV8_PD_READ_FAILED_UNIT_COUNT);
    return rc;
}

// Reads the temperature log page into 12 bytes. The view asks for 10, because the last byte used
// is number 9.
uint32_t fillTemperature(Fill& f)
{
    uint8_t page[12] = {0};
    VT8_CMD_RSP_T scratch;
    std::memset(&scratch, 0, sizeof scratch);
    uint32_t arrived = 0;
    uint32_t rc = fireSCSILogSense(f.ctrlId, f.persistentId, &scratch, page, sizeof page, 0, f.context, &arrived);
    if (rc == 0) {
        // The TEMPERATURE field (byte 9) of parameter 0000h of a page of that
        // code.
        const fw::DeviceAnswerView data(fw::Answer(page, arrived), 10, fw::DeviceLength::Page, sizeof page);
        if (!data.fits())
            return shortRead(__func__, data, f, KV8_PD_DYNAMIC_READ_FAILED, KV8_PD_READ_FAILED_TEMPERATURE);
        // Two things must match before byte 9 is taken as a temperature: the page code in the low
        // six bits of byte 0, and parameter code 0 in bytes 4 and 5. Otherwise the field stays
        // unpopulated.
        if ((data.u8(0) & 0x3F) != SCSI_LOG_TEMPERATURE || data.be16(4) != 0) {
            vt8DebugLog(VT8_DBG_ERROR, "%s: page 0x%x has no temperature", __func__, data.u8(0) & 0x3F);
            return VT8_STATUS_INVALID_PARAMETER;
        }
        f.record[kTemperature] = data.u8(9);
        // The field is two bytes wide in the bitmap, where it is tested with le16, so both bytes
        // are marked. In the record the drive's single byte goes into the low half.
        put16(f.populated + kTemperature, 0xFFFF);
    } else if (vt8IsOutcomeCode(rc)) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: fireSCSILogSense failed with retVal 0x%x", __func__, rc);
        record(rc, f);
    }
    markFailed(rc, scratch, f, KV8_PD_DYNAMIC_READ_FAILED, KV8_PD_READ_FAILED_TEMPERATURE);
    return rc;
}

void logField(const char* who, const char* field, uint32_t contract, uint32_t populated, uint32_t value)
{
    vt8DebugLog(VT8_DBG_DETAIL, "%s: %s [contract:populated:value] [0x%x:0x%x:0x%x] ", who, field, contract, populated,
                value);
}

// Asks the drive for each static field that the contract leaves out, one command per missing
// group. The fills run independently, so a failing one does not stop the next. The returned code
// is that of the last fill that ran, so success here does not mean that all of them succeeded.
uint32_t fillPDStaticInfoBufferValues(Fill& f, uint16_t pdState)
{
    static const char* const me = "fillPDStaticInfoBufferValues";
    uint32_t rc = 0;
    // The flag and the type come from the same discovery, so one of them missing from the contract
    // is enough to fetch both.
    if (!(f.contract[kSedByte] & kSedBit) || f.contract[kSedType] == 0) {
        if (pdState & kSanitize) {
            // A drive in this state is reported as not self-encrypting, with both fields marked
            // populated, and gets no command for it.
            f.record[kSedByte] &= static_cast<uint8_t>(~kSedBit);
            f.record[kSedType] = 0;
            f.populated[kSedByte] |= kSedBit;
            f.populated[kSedType] = 0xFF;
        } else {
            rc = fillSed(f);
            vt8DebugLog(VT8_DBG_WARN, "%s: fillSed returned 0x%x", me, rc);
        }
        logField(me, "sed", f.contract[kSedByte] & kSedBit, f.populated[kSedByte] & kSedBit,
                 f.record[kSedByte] & kSedBit);
        logField(me, "sedType", f.contract[kSedType], f.populated[kSedType], f.record[kSedType]);
    }
    if (!(f.contract[kT10Byte] & kT10Bit)) {
        rc = fillT10PowerMode(f);
        vt8DebugLog(VT8_DBG_WARN, "%s: fillT10PowerMode returned 0x%x", me, rc);
        logField(me, "T10PowerMode", f.contract[kT10Byte] & kT10Bit, f.populated[kT10Byte] & kT10Bit,
                 f.record[kT10Byte] & kT10Bit);
    }
    if (f.contract[kScsiDevType] == 0) {
        rc = fillScsiDevType(f);
        vt8DebugLog(VT8_DBG_WARN, "%s: fillScsiDevType returned 0x%x", me, rc);
        logField(me, "scsiDevType", f.contract[kScsiDevType], f.populated[kScsiDevType], f.record[kScsiDevType]);
    }
    if (f.contract[kMediaType] == 0) {
        rc = fillMediaType(f);
        vt8DebugLog(VT8_DBG_WARN, "%s: fillMediaType returned 0x%x", me, rc);
        logField(me, "mediaType", f.contract[kMediaType], f.populated[kMediaType], f.record[kMediaType]);
    }
    return rc;
}

uint32_t fillPDDynamicInfoBufferValues(Fill& f)
{
    static const char* const me = "fillPDDynamicInfoBufferValues";
    // A failed unit count does not keep the temperature from being read:
    // each field shows what its own read gave. The first failure is
    // returned.
    uint32_t first = 0;
    if (f.contract[kAuCount] == 0) {
        uint32_t rc = fillAuCount(f);
        vt8DebugLog(VT8_DBG_WARN, "%s: fillAuCount returned 0x%x", me, rc);
        logField(me, "auCount", f.contract[kAuCount], f.populated[kAuCount], f.record[kAuCount]);
        first = rc;
    }
    // The firmware supplies the field as soon as either of its two contract bytes is nonzero; the
    // drive is asked only when both are zero.
    if (le16(f.contract + kTemperature) == 0) {
        uint32_t rc = fillTemperature(f);
        vt8DebugLog(VT8_DBG_WARN, "%s: fillTemperature returned 0x%x", me, rc);
        logField(me, "temperature", le16(f.contract + kTemperature), le16(f.populated + kTemperature),
                 le16(f.record + kTemperature));
        if (first == 0)
            first = rc;
    }
    return first;
}

void addToContract(uint8_t* contract, size_t at, uint8_t mark, const char* field)
{
    // The OR matters for the flag bytes, where one byte holds several fields: marks that the
    // firmware's contract already has must survive.
    contract[at] |= mark;
    vt8DebugLog(VT8_DBG_DETAIL, "%s: %s [contract:populated] [0x%x:0x%x] ", "fillPDInfoContractBitmap", field,
                contract[at], mark);
}

// Adds to the contract the static fields that the library gets from the drive. Its conditions
// mirror those of fillPDStaticInfoBufferValues and must change together with them, or the contract
// would promise a field that is not filled or hide one that is. It tests the legacy contract and
// writes to the other, so a mark added here does not affect a later test.
uint32_t fillPDStaticInfoContractBitmap(uint8_t* contract, const uint8_t* legacy)
{
    if (!(legacy[kSedByte] & kSedBit) || legacy[kSedType] == 0) {
        addToContract(contract, kSedByte, kSedBit, "sed");
        addToContract(contract, kSedType, 0xFF, "sedType");
    }
    if (!(legacy[kT10Byte] & kT10Bit))
        addToContract(contract, kT10Byte, kT10Bit, "T10PowerMode");
    if (legacy[kScsiDevType] == 0)
        addToContract(contract, kScsiDevType, 0xFF, "scsiDevType");
    if (legacy[kMediaType] == 0)
        addToContract(contract, kMediaType, 0xFF, "mediaType");
    return 0;
}

// The dynamic counterpart, tied in the same way to the conditions in
// fillPDDynamicInfoBufferValues. The temperature is written with put16 because its mark covers two
// bytes.
uint32_t fillPDDynamicInfoContractBitmap(uint8_t* contract, const uint8_t* legacy)
{
    if (legacy[kAuCount] == 0)
        addToContract(contract, kAuCount, 0xFF, "auCount");
    if (le16(legacy + kTemperature) == 0) {
        put16(contract + kTemperature, 0xFFFF);
        vt8DebugLog(VT8_DBG_DETAIL, "%s: temperature [contract:populated] [0x%x:0x%x] ", "fillPDInfoContractBitmap",
                    0xFFFF, 0xFFFF);
    }
    return 0;
}

void logResponse(const char* who, const VT8_CMD_RSP_T& r, uint32_t rc, bool failed)
{
    const VT8_DCMD_STAT_T& d = r.fwStatus.extStatus.dcmdStat;
    // One argument list serves both formats, so their conversions must stay the same in number,
    // type and order.
    vt8DebugLog(failed ? VT8_DBG_ERROR : VT8_DBG_DETAIL,
                failed ? "%s: sendDCMD failed with retVal 0x%x, VtStatus=0x%x VTExtStat=0x%x ComStatus=0x%x "
                         "IOCLoginfo=0x%x, IOCStatus=0x%x, fwStatus=0x%x, fwExtStat[0]=0x%x, fwExtStat[1]=0x%x "
                       : "%s: Returned: retVal=0x%x VtStatus=0x%x VTExtStat=0x%x ComStatus=0x%x IOCLoginfo=0x%x, "
                         "IOCStatus=0x%x, fwStatus=0x%x, fwExtStat[0]=0x%x, fwExtStat[1]=0x%x ",
                who, rc, r.VTStatus, r.VTExtStat, r.comStatus, r.fwStatus.IOCLogInfo, r.fwStatus.IOCStatus,
                d.fwStatus, d.fwExtStatus[0], d.fwExtStatus[1]);
}

}  // namespace

// Turns an outcome code into the status record that vt8ReportScsiCmdStat later puts into the
// response. A nonzero scsiStatus is also the sign that the record is in use.
void setSCSICmdStat(uint32_t outcome, Vt8ScsiCmdStat* rec)
{
    rec->scsiStatus = outcome;
    rec->fwStatus = 1;
    rec->cmdExtStatus = VT8_EXT_STATUS_LIB_DRIVE_CMD;
    switch (outcome) {
    case VT8_STATUS_SENSE_RETRY: rec->reasonCode = 8; break;
    case VT8_STATUS_SENSE_ABORTED: rec->reasonCode = 9; break;
    case VT8_STATUS_SENSE_NOT_READY: rec->reasonCode = 10; break;
    case VT8_STATUS_SENSE_FAILED: rec->reasonCode = 11; break;
    // Failures without a sense category, such as the I/O status of a short answer, are recorded
    // with reason 0.
    default: rec->reasonCode = 0; break;
    }
    vt8DebugLog(VT8_DBG_ERROR, "%s: [scsiStatus:cmdExtStatus:reasonCode] [0x%x:0x%x:0x%x]", __func__, rec->scsiStatus,
                rec->cmdExtStatus, rec->reasonCode);
}

void vt8RecordDeviceReadFailure(uint32_t rc, Vt8ScsiCmdStat* rec)
{
    // Keeps the first failure: once the record is in use, later ones are not entered through this
    // path.
    if (rc != 0 && rec->scsiStatus == 0)
        setSCSICmdStat(rc, rec);
}

void setBufferStatus(VT8_DATA_BUF_RESULT_T* entry, uint32_t status, uint32_t length)
{
    // The status occupies the low three bits and the rest of the word is kept: 0x1C with status 1
    // becomes 0x18, then 0x19.
    entry->status = (entry->status & ~7u) | (status & 7u);
    entry->length = length;
    vt8DebugLog(VT8_DBG_DETAIL, "%s: status 0x%x, bufferLength 0x%x", __func__, status, length);
}

void vt8ReportScsiCmdStat(const Vt8ScsiCmdStat& record, VT8_CMD_RSP_T* rsp)
{
    // An empty record leaves the response as the firmware gave it. Otherwise the drive's failure
    // replaces the firmware status, while VTStatus is not touched, so a call can succeed and still
    // report that a drive command failed.
    if (record.scsiStatus == 0)
        return;
    rsp->VTExtStat = VT8_EXT_STAT_RAID_MGMT;
    rsp->fwStatus.extStatus.dcmdStat.fwStatus = static_cast<uint16_t>(record.fwStatus);
    // The reason sits above the low 16 bits: reason 10 contributes 0x000A0000.
    rsp->fwStatus.extStatus.dcmdStat.fwExtStatus[0] = record.cmdExtStatus | (uint32_t(record.reasonCode) << 16);
    rsp->fwStatus.extStatus.dcmdStat.fwExtStatus[1] = 0;
}

// Fetches the drive's records into local buffers, then the contract for that type of record, lets
// the fills complete what the contract leaves out, and copies the results to the caller. A nonzero
// selector in the mailbox asks for the contract itself; then one command is sent, no drive is
// asked, and the contract is extended with the fields the library fills.
uint32_t getPDInfo(LibCmdParam* plcp)
{
    static const char* const me = "getPDInfo";
    vt8DebugLog(VT8_DBG_ENTRY_EXIT, "%s: Entry", me);
    VT8_CMD_RSP_T& rsp = plcp->cmdRsp;
    std::memset(&rsp, 0, sizeof rsp);
    Vt8ScsiCmdStat stat;
    std::memset(&stat, 0, sizeof stat);
    uint32_t count = plcp->numDataBufElements;
    vt8DebugLog(VT8_DBG_DETAIL, "%s: numDataBufElements=0x%x", me, count);
    auto entry = [&](uint32_t i) { return &rsp.dataBufStatus.dataBuffer[i]; };
    // Every return goes through here. It must run after the last copy into the response, because
    // such a copy brings the working command's buffer list with it: the caller's own count and
    // entry 0 are restored, and a recorded drive failure is laid over the firmware status.
    auto exit = [&](uint32_t rc) {
        rsp.dataBufStatus.numberOfElements = count;
        if (count > 0)
            setBufferStatus(entry(0), VT8_BUF_STATUS_FILLED, plcp->databuf[0].length);
        rsp.VTStatus = rc;
        vt8ReportScsiCmdStat(stat, &rsp);
        logResponse(me, rsp, rc, false);
        for (uint32_t i = 0; i < count && i < VT8_MAX_DATA_BUFS; ++i)
            vt8DebugLog(VT8_DBG_DETAIL, "%s: dataBuffer[%u] status: 0x%x length 0x%x", me, i,
                        entry(i)->status & 7, entry(i)->length);
        vt8DebugLog(VT8_DBG_ENTRY_EXIT, "%s: Exit retVal=0x%x", me, rc);
        return rc;
    };
    if (count == 0) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: numDataBufElements is zero", me);
        return exit(VT8_STATUS_INVALID_PARAMETER);
    }
    for (uint32_t i = 0; i < count && i < VT8_MAX_DATA_BUFS; ++i)
        setBufferStatus(entry(i), 0, 0);
    VT8_DATA_BUF_T& b0 = plcp->databuf[0];
    auto* frame = reinterpret_cast<VT8_DCMD_PASSTHRU_T*>(vt8BufPtr(b0));
    if (frame == nullptr || b0.length == 0) {
        vt8DebugLog(VT8_DBG_DETAIL, "%s: Either VT8_DCMD_PASSTHRU_T buffer is NULL or length is zero", me);
        return exit(VT8_STATUS_INVALID_DATA_BUF);
    }
    // Both values are saved because the frame is the caller's and is rewritten for the contract
    // command; they are needed later to address the drive and to put the frame back.
    uint16_t pid = frame->mbox.s[0];
    uint8_t selector = frame->mbox.b[2];
    vt8DebugLog(VT8_DBG_DETAIL, "%s: persistentId %d", me, pid);
    if (count < 2) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: Exit, retVal=0x%x plcp->numDataBufElements=0x%x", me,
                    VT8_STATUS_DATA_BUF_COUNT_INVALID, count);
        return exit(VT8_STATUS_DATA_BUF_COUNT_INVALID);
    }
    // The caller's buffers 2 to 9 (absent beyond the count or without room).
    VT8_DATA_BUF_T callers[kBuffers];
    std::memset(callers, 0, sizeof callers);
    auto given = [&](uint32_t i) { return i < count && vt8BufPtr(plcp->databuf[i]) && plcp->databuf[i].length; };
    for (uint32_t i = 2; i < kBuffers; ++i)
        if (given(i))
            callers[i] = plcp->databuf[i];

    // The parameter block ends in a variable number of buffers, so it is sized for ten and zeroed.
    // The vector owns the memory behind the work pointer until the function returns.
    std::vector<uint8_t> packet(vt8LibCmdParamSize(kBuffers), 0);
    auto* work = reinterpret_cast<LibCmdParam*>(packet.data());
    work->ctrlId = plcp->ctrlId;
    work->numDataBufElements = kBuffers;
    work->cmdType = VT8_CMD_TYPE_MPI;
    work->cmd = VT8_DCMD_PASSTHRU;
    work->context = plcp->context;
    work->databuf[0] = plcp->databuf[0];
    work->databuf[1] = plcp->databuf[1];
    for (uint32_t i = 2; i < kBuffers; ++i) {
        work->databuf[i] = callers[i];
        work->databuf[i].flags = VT8_DATA_FLAG_OUT_OF_LIB;
    }
    // Redirects one buffer of the working command to local memory and leaves its flags alone.
    auto use = [&](uint32_t i, uint8_t* p, size_t length) {
        work->databuf[i].u.address = vt8BufAddr(p);
        work->databuf[i].length = static_cast<uint32_t>(length);
    };
    auto absent = [&](uint32_t i) {
        work->databuf[i].u.address = 0;
        work->databuf[i].length = 0;
    };

    // Work records: information and populated bitmaps, or (contract request)
    // the legacy contract and the contract.
    uint8_t workStatic[S] = {0}, workDynamic[D] = {0}, popStatic[S] = {0}, popDynamic[D] = {0};
    uint8_t legacyStatic[S] = {0}, legacyDynamic[D] = {0}, contractStatic[S] = {0}, contractDynamic[D] = {0};
    // Selects the layout of the four local buffers. For a contract request places 2 and 4 receive
    // the legacy contract and 7 and 8 the contract; otherwise they receive the records and their
    // populated bitmaps. Full-size local buffers are used even if the caller passed small ones or
    // none, since later steps read fields from them.
    bool contractRequest = selector != 0;
    if (contractRequest) {
        use(2, legacyStatic, S);
        use(4, legacyDynamic, D);
        use(7, contractStatic, S);
        use(8, contractDynamic, D);
    } else {
        use(2, workStatic, S);
        use(4, workDynamic, D);
        use(7, popStatic, S);
        use(8, popDynamic, D);
    }
    vt8DebugLog(VT8_DBG_DETAIL, "%s: mbox.b[2]=%d, mbox.s[0]=%d", me, selector, pid);
    uint32_t rc = sendDCMD(work);
    frame->mbox.s[0] = pid;
    // A sent command is not yet a successful one, so the firmware's own status is tested too. The
    // return code can therefore be 0 on this path, with the failure told by the copied response.
    if (rc != 0 || !vt8FirmwareCarriedOut(work->cmdRsp.fwStatus.extStatus.dcmdStat.fwStatus)) {
        std::memcpy(&rsp, &work->cmdRsp, sizeof rsp);
        if (rsp.fwStatus.extStatus.dcmdStat.fwStatus != 0)
            rsp.VTExtStat = VT8_EXT_STAT_RAID_MGMT;
        logResponse(me, rsp, rc, true);
        return exit(rc);
    }
    // Has to happen before the contract command, which clears and reuses the working response.
    std::memcpy(&rsp, &work->cmdRsp, sizeof rsp);
    // Keeps the records as the firmware delivered them, before the fills and the fallback bitmaps
    // below change them.
    if (!contractRequest)
        vt8KeepDriveRecords(plcp->ctrlId, pid,
                            {std::vector<uint8_t>(workStatic, workStatic + S), std::vector<uint8_t>(workDynamic, workDynamic + D),
                             std::vector<uint8_t>(popStatic, popStatic + S), std::vector<uint8_t>(popDynamic, popDynamic + D)});

    bool ses = false, skip = false;
    uint16_t pdState = le16(workDynamic + kState);
    if (!contractRequest) {
        uint8_t type = workDynamic[kReducedInfoType];
        vt8DebugLog(VT8_DBG_DETAIL, "%s: pTempPDDynamicInfo->reducedInfoType %d", me, type);
        vt8DebugLog(VT8_DBG_DETAIL, "%s: pdState %d", me, pdState);
        uint8_t reason = workDynamic[kUnusableReason];
        if (pdState == KV8_PD_STATE_UNUSABLE) {
            vt8DebugLog(VT8_DBG_DETAIL,
                        "%s: SKIP population, UNUSABLE Drive, unsuable reason initFail= 0x%x, unsupported= 0x%x ", me,
                        reason & 1, (reason >> 1) & 1);
            // Bit 0 of the reason asks to skip the fills and bit 1 overrides it: reason 1 skips,
            // while 0, 2 and 3 do not.
            skip = reason & 1;
            vt8DebugLog(VT8_DBG_DETAIL, "%s: skipPopulation %d", me, skip);
            if (reason & 2)
                skip = false;
            vt8DebugLog(VT8_DBG_DETAIL, "%s: skipPopulation %d", me, skip);
        }
        vt8DebugLog(VT8_DBG_DETAIL, "%s: powerState %d", me, workDynamic[kPowerState]);

        // The contract of this drive's information type.
        frame->mbox.s[0] = 0xFFFF;
        frame->mbox.b[2] = type;
        // These places still point at the caller's buffers, which the first command has filled.
        // Without this the contract command could write over that data.
        for (uint32_t i : {3u, 5u, 6u, 9u})
            absent(i);
        use(2, legacyStatic, S);
        use(4, legacyDynamic, D);
        use(7, contractStatic, S);
        use(8, contractDynamic, D);
        std::memset(&work->cmdRsp, 0, sizeof work->cmdRsp);
        std::vector<std::vector<uint8_t>> known;
        if (vt8CachedContract(plcp->ctrlId, KV8_DCMD_PD_INFO_GET, type, &known) && known.size() == 4) {
            // Read already in this run: the same for every drive of the type.
            std::memcpy(legacyStatic, known[0].data(), S);
            std::memcpy(legacyDynamic, known[1].data(), D);
            std::memcpy(contractStatic, known[2].data(), S);
            std::memcpy(contractDynamic, known[3].data(), D);
        } else {
            vt8DebugLog(VT8_DBG_DETAIL, "%s: mbox.b[2]=%d, mbox.s[0]=%d", me, type, 0xFFFF);
            uint32_t rc2 = sendDCMD(work);
            if (rc2 != 0 || !vt8FirmwareCarriedOut(work->cmdRsp.fwStatus.extStatus.dcmdStat.fwStatus)) {
                // The frame is restored on the failing path as well. The selector goes back to 0
                // because this branch runs only when it was 0.
                frame->mbox.b[2] = 0;
                frame->mbox.s[0] = pid;
                std::memcpy(&rsp, &work->cmdRsp, sizeof rsp);
                if (rsp.fwStatus.extStatus.dcmdStat.fwStatus != 0)
                    rsp.VTExtStat = VT8_EXT_STAT_RAID_MGMT;
                logResponse(me, rsp, rc2, true);
                return exit(rc2);
            }
            // Stored before the empty-status fallback below, so the cache holds what the firmware
            // sent, and a cached contract passes through the same steps as a fresh one.
            vt8RememberContract(plcp->ctrlId, KV8_DCMD_PD_INFO_GET, type,
                                {std::vector<uint8_t>(legacyStatic, legacyStatic + S),
                                 std::vector<uint8_t>(legacyDynamic, legacyDynamic + D),
                                 std::vector<uint8_t>(contractStatic, contractStatic + S),
                                 std::vector<uint8_t>(contractDynamic, contractDynamic + D)});
        }
        frame->mbox.b[2] = 0;
        frame->mbox.s[0] = pid;
        // The first byte of a bitmap carries its status. An empty one was not filled by the
        // firmware, so the legacy contract takes its place as the best statement of which fields
        // are populated.
        if (vt8HeaderStatus(popStatic[0]) == VT8_BUF_STATUS_EMPTY)
            std::memcpy(popStatic, legacyStatic, S);
        if (vt8HeaderStatus(popDynamic[0]) == VT8_BUF_STATUS_EMPTY)
            std::memcpy(popDynamic, legacyDynamic, D);
        if (le16(workStatic + kSlot) == 0xFFFF) {
            vt8DebugLog(VT8_DBG_ENTRY_EXIT, "%s: SES Device", me);
            ses = true;
        }
    }
    // Applies to both kinds of request and must come before the steps below: the fills decide by
    // this contract, and copying the legacy one in later would erase the marks added for a
    // contract request.
    if (vt8HeaderStatus(contractStatic[0]) == VT8_BUF_STATUS_EMPTY)
        std::memcpy(contractStatic, legacyStatic, S);
    if (vt8HeaderStatus(contractDynamic[0]) == VT8_BUF_STATUS_EMPTY)
        std::memcpy(contractDynamic, legacyDynamic, D);

    if (ses) {
        // Nothing of an enclosure processor is asked here.
    } else if (skip) {
        uint8_t reason = workDynamic[kUnusableReason];
        vt8DebugLog(VT8_DBG_DETAIL, "%s: pTempPDDynamicInfo->unusableReason initFail%d, unsupported=%d", me,
                    reason & 1, (reason >> 1) & 1);
    } else if (contractRequest) {
        const uint32_t staticRc = fillPDStaticInfoContractBitmap(contractStatic, legacyStatic);
        vt8DebugLog(VT8_DBG_WARN, "%s:fillPDStaticInfoContractBitmap returned 0x%x", me, staticRc);
        const uint32_t dynamicRc = fillPDDynamicInfoContractBitmap(contractDynamic, legacyDynamic);
        vt8DebugLog(VT8_DBG_WARN, "%s:fillPDDynamicInfoContractBitmap returned 0x%x", me, dynamicRc);
    } else {
        // The drive the commands go to: the records' own device id where the
        // firmware gave one, else the id asked for; never an id that was not
        // read.
        auto target = [&](const uint8_t* rec, const uint8_t* pop) {
            return le16(pop + kDeviceId) ? le16(rec + kDeviceId) : pid;
        };
        // Drive commands are sent for a record only if the caller gave room for it, so a caller
        // that wants one record does not pay for the other's reads.
        if (given(2)) {
            Fill f{plcp->ctrlId, target(workStatic, popStatic), workStatic, popStatic, contractStatic, &stat,
                   plcp->context};
            // This return code is only logged. A drive that fails to answer does not fail the
            // call; it shows through the bitmap and the shared status record.
            const uint32_t rc = fillPDStaticInfoBufferValues(f, pdState);
            vt8DebugLog(VT8_DBG_WARN, "%s: fillPDStaticInfoBufferValues returned 0x%x", me, rc);
        }
        if (given(4)) {
            Fill f{plcp->ctrlId, target(workDynamic, popDynamic), workDynamic, popDynamic, contractDynamic, &stat,
                   plcp->context};
            const uint32_t rc = fillPDDynamicInfoBufferValues(f);
            vt8DebugLog(VT8_DBG_WARN, "%s: fillPDDynamicInfoBufferValues returned 0x%x", me, rc);
        }
    }

    auto copyOut = [&](uint32_t i, const uint8_t* from, size_t size) {
        if (!given(i))
            return;
        // A smaller buffer gets the beginning of the record, and the entry reports the bytes
        // copied: room for 64 bytes yields 64, not the full size.
        uint32_t n = static_cast<uint32_t>(std::min<size_t>(size, plcp->databuf[i].length));
        std::memcpy(vt8BufPtr(plcp->databuf[i]), from, n);
        setBufferStatus(entry(i), VT8_BUF_STATUS_FILLED, n);
    };
    // Reached by enclosure and skipped drives too, which get the firmware's records without
    // additions.
    copyOut(2, contractRequest ? legacyStatic : workStatic, S);
    copyOut(4, contractRequest ? legacyDynamic : workDynamic, D);
    copyOut(7, contractRequest ? contractStatic : popStatic, S);
    copyOut(8, contractRequest ? contractDynamic : popDynamic, D);
    return exit(rc);
}
