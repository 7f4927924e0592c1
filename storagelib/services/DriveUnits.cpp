// The access-unit command (RAID-management opcode 0x02020000) answered by
// the library: every logical unit of a drive, from the firmware where it
// fills the records (RAID mode) and from the drive for what the firmware's
// unit contract leaves out or when it fills nothing (HBA mode), with the
// per-unit identification data read from the drive.
#include <algorithm>
#include <cstring>
#include <vector>

#include "storagelib/Vt8Devices.h"
#include "storagelib/abi/Answer.h"
#include "storagelib/abi/Kv8Structs.h"

namespace {

// The work packet in getPdAUInfo always has this many entries, whatever the caller sent: 0 the
// command frame, 1 the caller's second buffer, 2 the unit references, 3 the unit records, 4 the
// element sizes, 5 to 7 identification data, 8 the bitmap that goes with the records.
constexpr uint32_t kBuffers = 9;
constexpr uint16_t kSupervisorOnly = 0x34;
constexpr uint16_t kFwPdUnsupported = 0x0B;
constexpr size_t R = VT8_AU_REF_SIZE;
constexpr size_t A = VT8_AU_INFO_SIZE;

// Reads byte by byte, so the field may sit at any address. put16 and put32 copy the host's byte
// order, so the two directions agree on a little-endian host.
uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
void put16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }
void put32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// The drive's unit list could not be read: the units given may not be all
// of them (unit 0's populated record says so).
void markUnitListFailed(uint8_t* populatedUnit0) { populatedUnit0[KV8_PD_AU_READ_FAILED] |= KV8_PD_READ_FAILED_UNIT_LIST; }

// The index is tested first, so an entry past the caller's count is not read. getPdAUInfo accepts
// requests with as few as four entries, which means buffers 4 to 8 may not exist: ask here before
// touching one.
bool given(const LibCmdParam* plcp, uint32_t i)
{
    return i < plcp->numDataBufElements && vt8BufPtr(plcp->databuf[i]) && plcp->databuf[i].length;
}

// Indexed by buffer number without looking at the caller's count, because a buffer the caller left
// out still gets a status here.
VT8_DATA_BUF_RESULT_T* entryOf(LibCmdParam* plcp, uint32_t i) { return &plcp->cmdRsp.dataBufStatus.dataBuffer[i]; }

// Tells a refusal that the limited fill can answer from one that must be reported. The firmware
// status, the utility type and one of the two extended status words must all match; just the low
// 16 bits of each word count, so 0x00010034 matches as well as 0x34.
bool supervisorOnly(const VT8_CMD_RSP_T& r)
{
    const VT8_DCMD_STAT_T& d = r.fwStatus.extStatus.dcmdStat;
    return d.fwStatus == kFwPdUnsupported && gVT8System.m_utilityType == 2 &&
           ((d.fwExtStatus[0] & 0xFFFF) == kSupervisorOnly || (d.fwExtStatus[1] & 0xFFFF) == kSupervisorOnly);
}

// The size the caller asked for buffer 5, 6 or 7 (element 0, 1 or 2 of its
// size array), 0 when the array does not hold it.
uint32_t elementSizeFor(const LibCmdParam* plcp, uint32_t buffer)
{
    // Without the size array no element size is known, and callers treat 5 to 7 as not answerable.
    if (!given(plcp, 4))
        return 0;
    const uint8_t* sizes = vt8BufPtr(plcp->databuf[4]);
    // The sizes follow an 8-byte header, four bytes each. For buffer 6 the offset is 8 + 4 * 1 =
    // 12, so the array must be at least 16 bytes long to hold it.
    size_t at = 8 + 4 * size_t(buffer - 5);
    if (at + 4 > plcp->databuf[4].length)
        return 0;
    // Copied rather than dereferenced, since the caller's buffer need not be aligned for a 32-bit
    // read.
    uint32_t v;
    std::memcpy(&v, sizes + at, 4);
    return v;
}

// Work arrays of one request.
struct Arrays {
    // Number of records each array has room for, not how many were filled. It must change together
    // with the vector sizes, as getPdAUInfo does when it shrinks them.
    size_t n;
    // Each vector is an 8-byte array header followed by the records. `info` holds unit data and
    // `populated` marks with set bits which of its fields were filled; `legacy` and `contract`
    // receive buffers 3 and 8 of a contract read.
    std::vector<uint8_t> ref, info, legacy, populated, contract;
    explicit Arrays(size_t units)
        : n(units), ref(R * units + 8, 0), info(A * units + 8, 0), legacy(A * units + 8, 0),
          populated(A * units + 8, 0), contract(A * units + 8, 0)
    {
    }
    // Record i starts after the header at 8 + R * i. The index is not checked: it must be below n.
    uint8_t* refAt(size_t i) { return ref.data() + 8 + R * i; }
    uint8_t* rec(std::vector<uint8_t>& v, size_t i) { return v.data() + 8 + A * i; }
};

// Logs only; the caller still has to put the failure into the response.
void logFailure(const char* who, uint32_t rc, const VT8_CMD_RSP_T& r)
{
    const VT8_DCMD_STAT_T& d = r.fwStatus.extStatus.dcmdStat;
    vt8DebugLog(VT8_DBG_ERROR,
                "%s: sendDCMD failed with retVal 0x%x, VtStatus=0x%x VTExtStat=0x%x ComStatus=0x%x IOCLoginfo=0x%x, "
                "IOCStatus=0x%x, fwStatus=0x%x, fwExtStat[0]=0x%x, fwExtStat[1]=0x%x ",
                who, rc, r.VTStatus, r.VTExtStat, r.comStatus, r.fwStatus.IOCLogInfo, r.fwStatus.IOCStatus,
                d.fwStatus, d.fwExtStatus[0], d.fwExtStatus[1]);
}

// A unit list the firmware answered, read within what arrived and the
// buffer it was asked into.
fw::ArrayShape unitListShape(const VT8_CMD_RSP_T& r, uint32_t k, const std::vector<uint8_t>& list, size_t record)
{
    // The length in the response is capped by the vector's size, so a reply that claims more than
    // it was given room for is not read past the end.
    const size_t arrived = std::min<size_t>(r.dataBufStatus.dataBuffer[k].length, list.size());
    return fw::readArrayShape(fw::Answer(list.data(), arrived), record, list.size());
}

// Whether each unit list the firmware filled is a whole list within what
// arrived (one it left unfilled is the library's to fill), the lists of
// identification data in the caller's buffers 5 to 7 (`work`) included,
// which the library fills itself afterwards.
bool unitListsFit(const VT8_CMD_RSP_T& r, const Arrays& a, const LibCmdParam* work)
{
    // A list of which nothing arrived passes; one that arrived in part or with a header that does
    // not match it fails.
    auto fits = [&r](uint32_t k, const std::vector<uint8_t>& list, size_t record) {
        const fw::ArrayShape shape = unitListShape(r, k, list, record);
        return shape.arrived == 0 || shape.unfit == fw::ArrayUnfit::None;
    };
    // These elements have the size the caller asked for, not a fixed record size, so the shape is
    // read with a single element header as the record size.
    for (uint32_t k = 5; k <= 7 && k < work->numDataBufElements; ++k) {
        // An entry without address or length was not offered to the firmware, so there is nothing
        // of it to check.
        const VT8_DATA_BUF_T& b = work->databuf[k];
        if (!vt8BufPtr(b) || b.length == 0)
            continue;
        const size_t arrived = std::min<size_t>(r.dataBufStatus.dataBuffer[k].length, b.length);
        const fw::ArrayShape shape =
            fw::readArrayShape(fw::Answer(vt8BufPtr(b), arrived), sizeof(VT8_API_HEADER_SINGLE), b.length);
        if (shape.arrived != 0 && shape.unfit != fw::ArrayUnfit::None)
            return false;
    }
    // Buffers 3 and 8 are `info` and `populated` only when units are asked for. A contract request
    // sends them into `legacy` and `contract`, so this check does not apply to it.
    return fits(2, a.ref, R) && fits(3, a.info, A) && fits(8, a.populated, A);
}

// The most units the firmware's unit lists claim; with `outgrown`, only
// those of lists that outgrew the arrays they were asked into (a drive with
// more units than its count said), which are read again with room for that
// many (0 when none outgrew).
size_t unitsClaimed(const VT8_CMD_RSP_T& r, const Arrays& a, bool outgrown)
{
    // The largest claim wins, because all lists share one unit count. If the arrays had room for 2
    // units and the lists claim 5, 5 and 2, the result is 5, with or without `outgrown` as long as
    // the longer lists are the outgrown ones.
    size_t claimed = 0;
    auto claim = [&](uint32_t k, const std::vector<uint8_t>& list, size_t record) {
        const fw::ArrayShape shape = unitListShape(r, k, list, record);
        if (!outgrown || shape.unfit == fw::ArrayUnfit::Outgrown)
            claimed = std::max<size_t>(claimed, shape.available);
    };
    claim(2, a.ref, R);
    claim(3, a.info, A);
    claim(8, a.populated, A);
    return claimed;
}

// Bounds the loop in getPdAUInfo: a drive whose claimed count grows with each answer costs at most
// one send and three repeats.
constexpr unsigned kUnitListRereads = 3;

// Completes the units after the firmware answered. `k` is how many records the firmware placed:
// those are completed in place, and the units from k up to a.n are found through the drive's own
// LUN list. With a.n = 4 and k = 2, units 0 and 1 take the first loop, 2 and 3 the second. The
// array headers are written last, when the final count and status are known.
uint32_t fillPDAUInfoArray(uint32_t ctrlId, uint16_t pid, uint8_t interfaceType, Arrays& a, Vt8ScsiCmdStat* stat,
                           uint64_t context, size_t k)
{
    static const char* const me = "fillPDAUInfoArray";
    vt8DebugLog(VT8_DBG_DETAIL, "%s: fwSupportedLunCount=%d", me, static_cast<int>(k));
    // Never more records than the arrays were sized for.
    size_t supported = std::min(std::max<size_t>(k, 1), a.n);
    // Holds the result of the latest step; it decides below whether further units are read and
    // which status the headers get.
    uint32_t last = 0;
    for (size_t i = 0; i < supported; ++i) {
        Vt8Unit u{ctrlId, interfaceType, a.refAt(i), a.rec(a.info, i), a.rec(a.populated, i), a.rec(a.contract, i),
                  stat, context};
        last = fillPDAUInfoUptoFWSupportedLuns(u);
        vt8DebugLog(VT8_DBG_DETAIL, "%s: index %d", me, static_cast<int>(i));
    }
    // When the firmware placed a record for each unit, the drive is not asked for its list and
    // this count stands.
    size_t reported = a.n;
    if (k < a.n) {
        // Room for the 8-byte list header and one 8-byte LUN per unit.
        std::vector<uint8_t> luns(8 * a.n + 8, 0);
        uint16_t count = 0;
        uint32_t held = 0;
        // The list command gets a response of its own, so the response of the caller's request is
        // left alone.
        VT8_CMD_RSP_T scratch;
        std::memset(&scratch, 0, sizeof scratch);
        uint32_t lr = reportLunsScsiCmd(ctrlId, pid, static_cast<uint32_t>(luns.size()), luns.data(), &count, context,
                                        &scratch, &held);
        // The view covers the bytes that really came back (`held`), so entries the drive announced
        // but did not deliver are not taken for LUNs.
        const fw::DeviceAnswerView list = vt8LunList(luns, held);
        if (vt8IsOutcomeCode(lr)) {
            vt8DebugLog(VT8_DBG_ERROR, "%s: reportLunsScsiCmd failed retVal 0x%x", me, lr);
            setSCSICmdStat(lr, stat);
        }
        // The failure is noted twice: in unit 0's populated record for whoever reads the units,
        // and in `stat` for the response as a whole.
        if (vt8DeviceReadFailed(lr, &scratch)) {
            markUnitListFailed(a.rec(a.populated, 0));
            vt8RecordDeviceReadFailure(lr, stat);
        }
        // From here `last` starts with the list's result, so after a failed list the loop marks
        // units pending and sends the drive nothing more.
        last = lr;
        // The smallest of what the drive counts, what the arrays hold and what arrived. A count of
        // 6 with room for 4 and 3 entries received gives 3.
        reported = std::min<size_t>({count, a.n, vt8LunEntries(list)});
        for (size_t i = std::max<size_t>(k, 1); i < reported; ++i) {
            // After the first failing unit the rest are only marked pending; their headers must
            // still be set because the array count includes them.
            if (last == 0) {
                Vt8Unit u{ctrlId, interfaceType, a.refAt(i), a.rec(a.info, i), a.rec(a.populated, i),
                          a.rec(a.contract, i), stat, context};
                // The firmware placed no reference for this unit, so the drive's id has to be
                // written before the unit is filled.
                put16(u.ref, pid);
                last = fillPDAUInfoForUnusableLuns(u, static_cast<uint8_t>(i), vt8LunValue(list, i));
            } else {
                setApiHeader(a.rec(a.info, i), VT8_BUF_STATUS_PENDING, A);
                setApiHeader(a.rec(a.populated, i), VT8_BUF_STATUS_PENDING, A);
                setApiHeader(a.rec(a.contract, i), VT8_BUF_STATUS_PENDING, A);
            }
            vt8DebugLog(VT8_DBG_ERROR, "%s: index %d", me, static_cast<int>(i));
        }
        // A list shorter than the units already completed above must not hide them: 1 listed and 2
        // completed gives 2.
        reported = std::max(reported, supported);
    }
    // All four headers share one status and one count, so the arrays stay parallel: record i of
    // each describes the same unit.
    uint8_t status = last == 0 ? 7 : VT8_BUF_STATUS_PENDING;
    uint16_t c = static_cast<uint16_t>(reported);
    setApiArrayHeader(a.ref.data(), status, c, c, R);
    setApiArrayHeader(a.info.data(), status, c, c, A);
    setApiArrayHeader(a.populated.data(), status, c, c, A);
    setApiArrayHeader(a.contract.data(), status, c, c, A);
    return last;
}

// Builds the units when the firmware filled nothing: each reference is made from the drive's LUN
// list, then fillAllPDAUInfo fills the records that belong to it. The result is that of the last
// unit.
uint32_t fillAllPDAUInfoArray(uint32_t ctrlId, uint16_t pid, uint8_t interfaceType, const fw::DeviceAnswerView& luns,
                              uint16_t lunCount, Arrays& a, Vt8ScsiCmdStat* stat, uint64_t context)
{
    vt8DebugLog(VT8_DBG_DETAIL, "%s: FW is not filling the Buffer1 and Buffer2 so VT8 is filling those Buffers",
                "fillAllPDAUInfoArray");
    // At least one unit, even for a list that is empty or failed, and no more than the arrays
    // hold.
    size_t units = std::min(std::max<size_t>(lunCount, 1), a.n);
    uint32_t last = 0;
    for (size_t i = 0; i < units; ++i) {
        uint8_t* ref = a.refAt(i);
        // The reference is cleared and then rebuilt: drive id at byte 0, namespace at byte 4, LUN
        // at byte 8.
        std::memset(ref, 0, R);
        put16(ref, pid);
        // A unit beyond the entries received gets LUN 0, which is how the single unit of an unread
        // list is addressed.
        uint64_t lun = i < vt8LunEntries(luns) ? vt8LunValue(luns, i) : 0;
        // The namespace is derived from the LUN for interface type 3; the other types carry 0
        // there.
        put32(ref + 4, interfaceType == 3 ? vt8NamespaceOfLun(lun) : 0);
        std::memcpy(ref + 8, &lun, 8);
        Vt8Unit u{ctrlId, interfaceType, ref, a.rec(a.info, i), a.rec(a.populated, i), a.rec(a.contract, i), stat,
                  context};
        last = fillAllPDAUInfo(u, static_cast<uint8_t>(i));
    }
    // The count is what was filled, which can be below a.n. The contract array gets no header
    // here, as it is not copied out for a unit request.
    uint16_t c = static_cast<uint16_t>(units);
    setApiArrayHeader(a.ref.data(), 7, c, c, R);
    setApiArrayHeader(a.info.data(), 7, c, c, A);
    setApiArrayHeader(a.populated.data(), 7, c, c, A);
    return last;
}

// Marks, for a firmware that filled nothing, the fields the library fills by itself. The offsets
// are those of a unit record, so a byte of 0xFF here stands for a whole byte of data there. Bytes
// 24, 50 and 52 hold single flags and are OR-ed, which keeps bits already set.
void markAllUnitFields(uint8_t* contract)
{
    put16(contract + 8, 0xFFFF);
    put16(contract + 10, 0xFFFF);
    put32(contract + 12, 0xFFFFFFFF);
    std::memset(contract + 16, 0xFF, 8);
    contract[81] = 0xFF;
    contract[75] = 0xFF;
    put16(contract + 72, 0xFFFF);
    std::memset(contract + 56, 0xFF, 8);
    put16(contract + 44, 0xFFFF);
    contract[24] |= 0x01;
    contract[46] = 0xFF;
    contract[47] = 0xFF;
    contract[50] |= 0x01;
    // 0x3F takes in the 0x07, 0x10 and 0x20 that fillPDAUInfoBitmap handles one at a time, and
    // 0x08 besides.
    contract[52] |= 0x3F;
    contract[74] = 0xFF;
}

// Extends the firmware's contract with fields the library adds. A field that is zero in `legacy`
// is one the firmware does not promise, so its bits are set in `contract`; a field the firmware
// covers is left as it answered. Apart from its header, `legacy` is only read.
void fillPDAUInfoBitmap(uint8_t* contract, uint8_t* legacy)
{
    if (le16(legacy + 72) == 0)
        put16(contract + 72, 0xFFFF);
    // The flags of byte 52 are judged in separate groups. With legacy[52] = 0x11 the low three
    // bits and 0x10 count as covered, and only 0x20 is added to the contract.
    if ((legacy[52] & 0x07) == 0)
        contract[52] |= 0x07;
    // The eight bytes are tested together: one set bit anywhere in them means the firmware covers
    // the field.
    uint64_t size;
    std::memcpy(&size, legacy + 56, 8);
    if (size == 0)
        std::memset(contract + 56, 0xFF, 8);
    if (le16(legacy + 44) == 0)
        put16(contract + 44, 0xFFFF);
    if (legacy[46] == 0)
        contract[46] = 0xFF;
    if (!(legacy[52] & 0x10))
        contract[52] |= 0x10;
    if (!(legacy[52] & 0x20))
        contract[52] |= 0x20;
    if (!(legacy[24] & 0x01))
        contract[24] |= 0x01;
    // Both records end with a valid header, whichever fields were added above.
    setApiHeader(contract, 7, A);
    setApiHeader(legacy, 7, A);
}

// Finishes the answer to a contract request. `all` says that the firmware left the legacy list
// empty: then the library's full set of fields is marked, otherwise just the ones the firmware
// leaves out.
void fillBitmaps(Arrays& a, bool all)
{
    if (all)
        vt8DebugLog(VT8_DBG_DETAIL, "%s: FW is not filling the Buffer1 and Buffer2 so VT8 is filling those Buffers",
                    "fillAllPDAUInfoArrayBitmap");
    // The contract request describes one information type: one record.
    uint8_t* contract = a.rec(a.contract, 0);
    uint8_t* legacy = a.rec(a.legacy, 0);
    if (all) {
        markAllUnitFields(contract);
        setApiHeader(contract, 7, A);
        setApiHeader(legacy, 7, A);
    } else {
        fillPDAUInfoBitmap(contract, legacy);
    }
    // A contract request sizes its arrays for one unit, so a.n is 1 and the header matches the one
    // record filled above.
    setApiArrayHeader(a.contract.data(), 7, static_cast<uint16_t>(a.n), static_cast<uint16_t>(a.n), A);
}

// Answers a drive that has no units: the buffers the caller gave become valid arrays with zero
// elements, and the ones left out are reported as empty. No record is written.
void fillPDAUInfoActualBuffersForLUNZero(LibCmdParam* plcp)
{
    auto emptyArray = [&](uint32_t i, uint16_t elementSize) {
        if (!given(plcp, i)) {
            setBufferStatus(entryOf(plcp, i), VT8_BUF_STATUS_EMPTY, 0);
            return;
        }
        // A buffer shorter than the 8-byte header gets a status but no header, as writing one
        // would run past its end.
        if (plcp->databuf[i].length >= 8)
            setApiArrayHeader(vt8BufPtr(plcp->databuf[i]), 7, 0, 0, elementSize);
        setBufferStatus(entryOf(plcp, i), 7, 0);
    };
    emptyArray(2, A);
    emptyArray(3, A);
    emptyArray(8, A);
    // The size array turns into an empty array too. Its header is written first, and the sizes
    // behind it, from byte 8 on, are still there when elementSizeFor reads them for buffers 5 to
    // 7.
    if (given(plcp, 4)) {
        emptyArray(4, 4);
        for (uint32_t i = 5; i <= 7; ++i)
            emptyArray(i, static_cast<uint16_t>(elementSizeFor(plcp, i)));
    } else {
        // Without element sizes, buffers 5 to 7 are reported empty even when the caller supplied
        // them.
        setBufferStatus(entryOf(plcp, 4), VT8_BUF_STATUS_EMPTY, 0);
        for (uint32_t i = 5; i <= 7; ++i)
            setBufferStatus(entryOf(plcp, i), VT8_BUF_STATUS_EMPTY, 0);
    }
}

}  // namespace

// Answers the request from the drive alone, for a firmware that refuses its own commands with the
// supervisor-only status. It reads the LUN list, then the capacity of each unit, and then the
// identification data for buffers 5 and 6. If `failedRead` is not null, it receives the response
// of the first drive read that failed. The return value is the capacity result of the last unit,
// unless the list is empty or memory runs out.
uint32_t fillLimitedPDAUInfoForNSPF(LibCmdParam* plcp, uint32_t ctrlId, uint16_t pid, VT8_CMD_RSP_T* failedRead)
{
    // Makes the first failure the one that is kept; later ones do not overwrite it.
    bool failureKept = false;
    auto keepFailure = [&](uint32_t rc, const VT8_CMD_RSP_T& rsp) {
        if (failedRead && !failureKept && vt8DeviceReadFailed(rc, &rsp)) {
            std::memcpy(failedRead, &rsp, sizeof rsp);
            failureKept = true;
        }
    };
    static const char* const me = "fillLimitedPDAUInfoForNSPF";
    uint8_t interfaceType = 0;
    // A failure here is logged and the work goes on with the interface type as it then stands, 0
    // if it was not set.
    uint32_t it = getDriveInterfaceType(ctrlId, pid, &plcp->cmdRsp, plcp->context, &interfaceType);
    if (it != 0)
        vt8DebugLog(VT8_DBG_ERROR, "%s: getDriveInterfaceType failed 0x%x", me, it);
    vt8DebugLog(VT8_DBG_DETAIL, "%s: Interface type:%d", me, interfaceType);

    // 16 bytes hold the list header and one LUN. That is enough for a drive with a single unit,
    // and for the others it yields the count that sizes the second read.
    std::vector<uint8_t> luns(16, 0);
    uint16_t count = 0;
    uint32_t held = 0;
    VT8_CMD_RSP_T scratch;
    std::memset(&scratch, 0, sizeof scratch);
    uint32_t rc = reportLunsScsiCmd(ctrlId, pid, 16, luns.data(), &count, plcp->context, &scratch, &held);
    if (rc == 0 && count > 1) {
        // A count of 4, for example, asks for 8 * 4 + 8 = 40 bytes.
        luns.assign(8 * size_t(count) + 8, 0);
        uint16_t again = 0;
        std::memset(&scratch, 0, sizeof scratch);
        rc = reportLunsScsiCmd(ctrlId, pid, static_cast<uint32_t>(luns.size()), luns.data(), &again, plcp->context,
                               &scratch, &held);
        // The drive may answer differently the second time. The smaller count is used, since the
        // buffer was sized by the first.
        count = std::min(count, again);
    }
    bool listFailed = false;
    if (rc != 0) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: reportLunsScsiCmd failed 0x%x", me, rc);
        keepFailure(rc, scratch);
        // With a count of 0 the request ends below with empty arrays and this error; only a failed
        // drive read is turned into a single unit instead.
        count = 0;
        // Every target answers LUN 0: it is read as usual, and the list is
        // said to be incomplete.
        if (vt8DeviceReadFailed(rc, &scratch)) {
            listFailed = true;
            luns.assign(16, 0);
            held = 16;
            count = 1;
        }
    }
    // LUN 0 stands for a list that could not be read.
    const fw::DeviceAnswerView list = listFailed ? fw::DeviceAnswerView() : vt8LunList(luns, held);
    // Not applied after a failed list: the view is empty then, and the limit would take away the
    // one unit just put in.
    if (!listFailed)
        count = static_cast<uint16_t>(std::min<size_t>(count, vt8LunEntries(list)));
    vt8DebugLog(VT8_DBG_DETAIL, "%s: final lunCount=%d", me, count);
    // `rc` is 0 for a drive that truly lists no units and the list's error otherwise, so the
    // caller can tell the two apart.
    if (count == 0) {
        fillPDAUInfoActualBuffersForLUNZero(plcp);
        return rc;
    }
    size_t n = count;
    // Laid out like the arrays of the normal path: an 8-byte header, then one record per unit, all
    // zero until filled.
    std::vector<uint8_t> refs(R * n + 8, 0), info(A * n + 8, 0), populated(A * n + 8, 0);
    uint32_t last = 0;
    for (size_t i = 0; i < n; ++i) {
        uint8_t* ref = refs.data() + 8 + R * i;
        uint64_t lun = vt8LunValue(list, i);
        put16(ref, pid);
        put32(ref + 4, interfaceType == 3 ? vt8NamespaceOfLun(lun) : 0);
        std::memcpy(ref + 8, &lun, 8);
        uint8_t* rec = info.data() + 8 + A * i;
        uint8_t* pop = populated.data() + 8 + A * i;
        // The interface type is known without asking the unit, so it is marked as populated even
        // if the capacity read below fails.
        rec[75] = interfaceType;
        pop[75] = 0xFF;
        uint64_t blocks = 0;
        uint32_t blockLength = 0, exponent = 0;
        uint8_t pt = 0, pe = 0;
        std::memset(&scratch, 0, sizeof scratch);
        uint8_t protectionUnknown = 0;
        last = fireReadCapacity(ctrlId, pid, &blocks, &blockLength, &exponent, &pt, &pe, lun, plcp->context, &scratch,
                                &protectionUnknown);
        // Tells a size of zero that was never read from one the drive reported.
        if (last != 0 && vt8DeviceReadFailed(last, &scratch))
            pop[KV8_PD_AU_READ_FAILED] |= KV8_PD_READ_FAILED_CAPACITY;
        keepFailure(last, scratch);
        // Value and populated bits are set together. On failure both stay zero, so the reader sees
        // these fields as not filled.
        if (last == 0) {
            std::memcpy(rec + 56, &blocks, 8);
            std::memset(pop + 56, 0xFF, 8);
            put16(rec + 44, static_cast<uint16_t>(blockLength));
            put16(pop + 44, 0xFFFF);
            vt8DebugLog(VT8_DBG_DETAIL,
                        "%s: nPersistentId 0x%x, statRawSize 0x%llx, statUserDataBlockSize 0x%x, "
                        "statEmulatedBlockSize 0x%x, pTempPDAURef->lun 0x%llx",
                        me, pid, static_cast<unsigned long long>(blocks), blockLength, exponent,
                        static_cast<unsigned long long>(lun));
        } else {
            vt8DebugLog(VT8_DBG_ERROR, "%s: fireReadCapacity failed 0x%x", me, last);
        }
    }
    // Copies as much as the caller's buffer takes and then corrects the header to match. With 4
    // units and room for 2 whole records, the header says 4 at byte 2 and 2 at byte 4, so the
    // caller learns how many more there are.
    auto copyArray = [&](uint32_t i, const std::vector<uint8_t>& from, size_t element, const char* dump) {
        if (!given(plcp, i)) {
            setBufferStatus(entryOf(plcp, i), VT8_BUF_STATUS_EMPTY, 0);
            return;
        }
        VT8_DATA_BUF_T& b = plcp->databuf[i];
        uint32_t bytes = static_cast<uint32_t>(std::min<size_t>(from.size(), b.length));
        std::memcpy(vt8BufPtr(b), from.data(), bytes);
        // Guards the header writes and the subtraction, which would wrap around for a buffer
        // shorter than 8 bytes.
        if (b.length >= 8) {
            uint8_t* h = vt8BufPtr(b);
            size_t whole = (b.length - 8) / element;
            put16(h + 2, static_cast<uint16_t>(n));
            put16(h + 4, static_cast<uint16_t>(std::min(n, whole)));
            put16(h + 6, static_cast<uint16_t>(element));
        }
        if (dump)
            vt8DebugHexDump(VT8_DBG_DUMP, dump, vt8BufPtr(b), bytes);
        setBufferStatus(entryOf(plcp, i), 7, bytes);
    };
    // The reference array holds its own counts (its type and status stay 0):
    // the identification fills below walk it.
    put16(refs.data() + 2, static_cast<uint16_t>(n));
    put16(refs.data() + 4, static_cast<uint16_t>(n));
    put16(refs.data() + 6, static_cast<uint16_t>(R));
    // Must come before the copies below, or the mark would not reach the caller's buffer 8.
    if (listFailed)
        markUnitListFailed(populated.data() + 8);
    copyArray(2, refs, R, "ReducedInfo: pActualPDAURefArray");
    copyArray(3, info, A, nullptr);
    copyArray(8, populated, A, nullptr);

    // One entry per unit, handed to both identification fills.
    std::vector<uint8_t> scsiData(VT8_SCSI_DATA_ENTRY_SIZE * n, 0);
    bool inquiryFilled = false;
    // Buffer 5 comes first because the fill for buffer 6 is told whether the inquiry data was
    // obtained.
    for (uint32_t i : {5u, 6u}) {
        if (!given(plcp, i))
            continue;
        if (!given(plcp, 4)) {
            setBufferStatus(entryOf(plcp, i), VT8_BUF_STATUS_EMPTY, 0);
            continue;
        }
        Vt8IdBuffer out{vt8BufPtr(plcp->databuf[i]), plcp->databuf[i].length, elementSizeFor(plcp, i),
                        entryOf(plcp, i)};
        // Gives the buffer an empty header before the fill starts, so it does not keep the
        // caller's old bytes there if the fill stops early.
        if (out.length >= 8)
            setApiArrayHeader(out.data, VT8_BUF_STATUS_EMPTY, 0, 0, 0);
        uint32_t r = i == 5 ? fillSCSIInquiry(ctrlId, interfaceType, refs.data(), refs.size(), out, scsiData.data(),
                                              plcp->context)
                            : fillGenDataByInterfaceType(ctrlId, false, interfaceType, inquiryFilled, refs.data(),
                                                         refs.size(), out, scsiData.data(), plcp->context);
        // Stays false when buffer 5 was not given or its fill failed.
        if (i == 5)
            inquiryFilled = r == 0;
        // Running out of memory ends the request; other results of these fills do not change the
        // return value.
        if (r == VT8_STATUS_NO_MEMORY)
            return r;
    }
    return last;
}

// Handles the whole command. A zero selector byte in the mailbox asks for the drive's units; any
// other value asks for the contract, the bitmap of fields that get filled. The drive's data is
// read first to learn the unit count, the command is sent into work arrays, their headers are
// checked, the library fills in the rest, and the result is copied to the caller. Each return goes
// through the `exit` lambda, which completes the response.
uint32_t getPdAUInfo(LibCmdParam* plcp)
{
    static const char* const me = "getPdAUInfo";
    vt8DebugLog(VT8_DBG_ENTRY_EXIT, "%s: Entry", me);
    VT8_CMD_RSP_T& rsp = plcp->cmdRsp;
    std::memset(&rsp, 0, sizeof rsp);
    // Gathers the failures of drive commands over the whole request; `exit` puts them into the
    // response.
    Vt8ScsiCmdStat stat;
    std::memset(&stat, 0, sizeof stat);
    uint32_t count = plcp->numDataBufElements;
    vt8DebugLog(VT8_DBG_DETAIL, "%s: numDataBufElements=0x%x", me, count);
    // Result of the unit fill. Of its values only "no memory" replaces the status of the request;
    // other failures show through `stat` and the marks in the records.
    uint32_t lastFill = 0;
    // The status is stored before the drive-command failures are reported, and the value returned
    // is read back from the response afterwards, so both agree.
    auto exit = [&](uint32_t rc) {
        rsp.VTStatus = lastFill == VT8_STATUS_NO_MEMORY ? VT8_STATUS_NO_MEMORY : rc;
        vt8ReportScsiCmdStat(stat, &rsp);
        rsp.dataBufStatus.numberOfElements = count;
        if (count > 0)
            setBufferStatus(entryOf(plcp, 0), 7, plcp->databuf[0].length);
        if (count > 1)
            setBufferStatus(entryOf(plcp, 1), VT8_BUF_STATUS_EMPTY, plcp->databuf[1].length);
        vt8DebugLog(VT8_DBG_DETAIL, "getPDAUInfo: dataBuffer[%d] status: 0x%x", 0, entryOf(plcp, 0)->status & 7);
        vt8DebugLog(VT8_DBG_ENTRY_EXIT, "%s: Exit 0x%x", me, rsp.VTStatus);
        return rsp.VTStatus;
    };
    if (count == 0) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: numDataBufElements is zero", me);
        return exit(VT8_STATUS_INVALID_PARAMETER);
    }
    setBufferStatus(entryOf(plcp, 0), 0, 0);
    // The frame, the second buffer, the references and the records are required; entries 4 to 8
    // are optional and tested with `given`.
    if (count < 4) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: Exit, retVal=0x%x plcp->numDataBufElements=0x%x", me,
                    VT8_STATUS_DATA_BUF_COUNT_INVALID, count);
        return exit(VT8_STATUS_DATA_BUF_COUNT_INVALID);
    }
    // Points into the caller's own buffer, and the same frame is sent to the firmware. Changes to
    // its mailbox must therefore be undone before returning.
    auto* frame = reinterpret_cast<VT8_DCMD_PASSTHRU_T*>(vt8BufPtr(plcp->databuf[0]));
    if (frame == nullptr || plcp->databuf[0].length == 0) {
        vt8DebugLog(VT8_DBG_DETAIL, "%s: Either VT8_DCMD_PASSTHRU_T buffer is NULL or length is zero", me);
        return exit(VT8_STATUS_INVALID_DATA_BUF);
    }
    uint16_t pid = frame->mbox.s[0];
    uint8_t selector = frame->mbox.b[2];
    vt8DebugLog(VT8_DBG_DETAIL, "%s: persistentId %d", me, pid);
    vt8DebugLog(VT8_DBG_DETAIL, "%s: mbox.b[2]=%d, mbox.s[0]=%d", me, selector, pid);
    bool contractRequest = selector != 0;

    uint8_t staticInfo[KV8_PD_STATIC_INFO_SIZE] = {0}, dynamicInfo[KV8_PD_DYNAMIC_INFO_SIZE] = {0};
    uint8_t staticBitmap[KV8_PD_STATIC_INFO_SIZE] = {0}, dynamicBitmap[KV8_PD_DYNAMIC_INFO_SIZE] = {0};
    uint8_t ses = 0;
    // A contract request is about an information type and not about a drive, so it keeps this
    // count of one record and skips the drive read below.
    uint16_t lunCount = 1;
    uint8_t interfaceType = 0;
    uint32_t step4 = 0;
    uint8_t countFailed = 0;
    if (!contractRequest) {
        lunCount = 0;
        step4 = getPdStaticDynamicInfo(plcp->ctrlId, pid, staticInfo, dynamicInfo, staticBitmap, dynamicBitmap, &ses,
                                       &lunCount, plcp->context, &rsp, &countFailed);
        // A read the firmware refused, or whose records did not arrive (the
        // library's own result), is the drive's failed read: nothing of it
        // is used.
        if (step4 != 0 || !vt8FirmwareCarriedOut(rsp.fwStatus.extStatus.dcmdStat.fwStatus)) {
            if (supervisorOnly(rsp)) {
                // The refused command's response and failures are cleared, so that the answer
                // carries only what the limited fill finds.
                std::memset(&rsp, 0, sizeof rsp);
                std::memset(&stat, 0, sizeof stat);
                return exit(fillLimitedPDAUInfoForNSPF(plcp, plcp->ctrlId, pid));
            }
            vt8DebugLog(VT8_DBG_ERROR, "%s: getPdStaticDynamicInformation failed status=0x%x", me, step4);
            return exit(step4);
        }
        interfaceType = staticInfo[offsetof(KV8_PD_STATIC_INFO, interfaceType)];
        // Every target answers LUN 0: a drive whose unit list could not be
        // read is shown with that unit, and its list is said to be
        // incomplete.
        if (countFailed && lunCount == 0)
            lunCount = 1;
        else
            countFailed = 0;
    }
    vt8DebugLog(VT8_DBG_DETAIL, "%s: lunCount %d", me, lunCount);
    // Only a unit request can get here, and no further command is sent for it.
    if (lunCount == 0) {
        fillPDAUInfoActualBuffersForLUNZero(plcp);
        return exit(step4);
    }

    size_t n = lunCount;
    Arrays a(n);
    vt8DebugLog(VT8_DBG_DETAIL, "%s: [lunCount:auRefArrayBufSize:auInfoArrayBufSize] [%d:%d:%d]", me,
                static_cast<int>(n), static_cast<int>(a.ref.size()), static_cast<int>(a.info.size()));
    // The packet ends in a variable number of buffer entries, so its storage is sized for nine of
    // them and must live as long as `work` is used.
    std::vector<uint8_t> packet(vt8LibCmdParamSize(kBuffers), 0);
    auto* work = reinterpret_cast<LibCmdParam*>(packet.data());
    work->ctrlId = plcp->ctrlId;
    work->numDataBufElements = kBuffers;
    work->cmdType = VT8_CMD_TYPE_MPI;
    work->cmd = VT8_DCMD_PASSTHRU;
    work->context = plcp->context;
    work->databuf[0] = plcp->databuf[0];
    work->databuf[1] = plcp->databuf[1];
    // Points one entry of the work packet at a buffer. A null pointer forces the length to 0,
    // which takes the entry out of the request.
    auto use = [&](uint32_t i, uint8_t* p, size_t length, uint32_t flags) {
        work->databuf[i].u.address = vt8BufAddr(p);
        work->databuf[i].length = p ? static_cast<uint32_t>(length) : 0;
        work->databuf[i].flags = flags;
    };
    for (uint32_t i = 2; i < kBuffers; ++i)
        use(i, nullptr, 0, VT8_DATA_FLAG_OUT_OF_LIB);
    use(2, a.ref.data(), a.ref.size(), VT8_DATA_FLAG_OUT_OF_LIB);
    // `legacy` and `info` have the same size, so one length serves for both; the same holds for
    // `contract` and `populated` in buffer 8.
    use(3, contractRequest ? a.legacy.data() : a.info.data(), a.info.size(), VT8_DATA_FLAG_OUT_OF_LIB);
    std::vector<uint8_t> sizes;
    if (given(plcp, 4)) {
        const VT8_DATA_BUF_T& b = plcp->databuf[4];
        // The command gets a copy of the size array, while elementSizeFor goes on reading the
        // caller's own.
        sizes.assign(vt8BufPtr(b), vt8BufPtr(b) + b.length);
        vt8DebugHexDump(VT8_DBG_DUMP, "pActualGenNumberArray", sizes.data(), static_cast<uint32_t>(sizes.size()));
        use(4, sizes.data(), sizes.size(), VT8_DATA_FLAG_IN_TO_LIB);
        // Unlike the unit lists, these go straight into the caller's buffers, and they are offered
        // only when the element sizes came along.
        for (uint32_t i = 5; i <= 7; ++i)
            if (given(plcp, i))
                use(i, vt8BufPtr(plcp->databuf[i]), plcp->databuf[i].length, VT8_DATA_FLAG_OUT_OF_LIB);
    }
    use(8, contractRequest ? a.contract.data() : a.populated.data(), a.info.size(), VT8_DATA_FLAG_OUT_OF_LIB);
    uint32_t rc = sendDCMD(work);
    // Unit lists that outgrew the arrays sized by the drive's unit count
    // are read again with room for every unit they claim.
    bool resized = false;
    for (unsigned again = 0; !contractRequest && again < kUnitListRereads && rc == 0 &&
                             vt8FirmwareCarriedOut(work->cmdRsp.fwStatus.extStatus.dcmdStat.fwStatus);
         ++again) {
        // 0 means that no list outgrew its array, and the answer can be used as it is.
        const size_t claimed = unitsClaimed(work->cmdRsp, a, true);
        if (claimed == 0)
            break;
        vt8DebugLog(VT8_DBG_DETAIL, "%s: the unit lists claim %d units, read again", me, static_cast<int>(claimed));
        n = claimed;
        // The new arrays have new storage, so entries 2, 3 and 8 must be pointed at them again
        // before the next send.
        a = Arrays(n);
        resized = true;
        use(2, a.ref.data(), a.ref.size(), VT8_DATA_FLAG_OUT_OF_LIB);
        use(3, a.info.data(), a.info.size(), VT8_DATA_FLAG_OUT_OF_LIB);
        use(8, a.populated.data(), a.info.size(), VT8_DATA_FLAG_OUT_OF_LIB);
        // Lengths and status of the previous answer must not be mistaken for those of the next
        // one.
        std::memset(&work->cmdRsp, 0, sizeof work->cmdRsp);
        rc = sendDCMD(work);
    }
    // Read again, the drive has the units of its count or of the lists'
    // last answer, whichever is more: the arrays keep room for those only.
    if (resized && rc == 0) {
        // With a drive count of 2, arrays enlarged for 5 and a last answer that claims 3 units, 3
        // are kept.
        const size_t whole = std::max<size_t>(lunCount, unitsClaimed(work->cmdRsp, a, false));
        if (whole < n) {
            n = a.n = whole;
            // Shrinking a vector does not move its storage, so the addresses in the work packet
            // stay valid.
            for (std::vector<uint8_t>* v : {&a.info, &a.legacy, &a.populated, &a.contract})
                v->resize(A * n + 8);
            a.ref.resize(R * n + 8);
        }
    }
    // Covers both a command that could not be sent and one the firmware turned down. The response
    // is copied first, because the test for the limited fill, the log and `exit` all look at it.
    if (rc != 0 || !vt8FirmwareCarriedOut(work->cmdRsp.fwStatus.extStatus.dcmdStat.fwStatus)) {
        std::memcpy(&rsp, &work->cmdRsp, sizeof rsp);
        if (supervisorOnly(rsp)) {
            std::memset(&rsp, 0, sizeof rsp);
            std::memset(&stat, 0, sizeof stat);
            return exit(fillLimitedPDAUInfoForNSPF(plcp, plcp->ctrlId, pid));
        }
        if (rsp.fwStatus.extStatus.dcmdStat.fwStatus != 0)
            rsp.VTExtStat = VT8_EXT_STAT_RAID_MGMT;
        logFailure(me, rc, rsp);
        return exit(rc);
    }
    std::memcpy(&rsp, &work->cmdRsp, sizeof rsp);
    if (!contractRequest && !unitListsFit(work->cmdRsp, a, work)) {
        // A list the firmware answered whose header does not fit what
        // arrived is no answer: the units are not read from it.
        vt8DebugLog(VT8_DBG_ERROR, "%s: the firmware's unit lists do not fit what arrived", me);
        // The caller's unit buffers are marked pending with zero bytes, so nothing in them is
        // taken for an answer.
        for (uint32_t k : {2u, 3u, 8u})
            if (given(plcp, k))
                vt8SetBufResult(rsp, k, 0, VT8_BUF_STATUS_PENDING);
        rsp.VTExtStat = VT8_EXT_STAT_RAID_MGMT;
        return exit(VT8_STATUS_FW_RAID_MGMT);
    }
    // The units whose records the firmware placed (the library reads the rest).
    const size_t firmwareUnits = unitListShape(work->cmdRsp, 3, a.info, A).count;

    bool hba = false;
    if (!contractRequest) {
        // The header status picks the source of the data: an empty list leaves all units to the
        // library, while status 7 means the firmware filled records and its contract is needed to
        // know which fields. With any other status neither step is taken.
        uint8_t infoStatus = vt8HeaderStatus(a.info[0]);
        if (infoStatus == VT8_BUF_STATUS_EMPTY) {
            vt8DebugLog(VT8_DBG_DETAIL, "%s: Card in HBA mode, VT8 fills all data", me);
            hba = true;
        } else if (infoStatus == 7) {
            uint8_t type = a.rec(a.info, 0)[offsetof(KV8_PD_AU_INFO, reducedInfoType)];
            vt8DebugLog(VT8_DBG_DETAIL, "%s: Card in RAID/ADV Host mode, firmware fills most of the data", me);
            vt8DebugLog(VT8_DBG_DETAIL, "%s: pTempPDAUInfoArray->_pdAuInfoArray.reducedInfoType=%d", me, type);
            // Takes the unit lists and the caller's buffers out of the packet, so that the
            // contract read cannot overwrite what the first command delivered.
            for (uint32_t i = 2; i < kBuffers; ++i)
                use(i, nullptr, 0, VT8_DATA_FLAG_OUT_OF_LIB);
            use(3, a.legacy.data(), a.legacy.size(), VT8_DATA_FLAG_OUT_OF_LIB);
            use(8, a.contract.data(), a.contract.size(), VT8_DATA_FLAG_OUT_OF_LIB);
            std::vector<std::vector<uint8_t>> known;
            const size_t first = 8 + A;   // header and the one contract record
            // The contract depends on the controller, the command and the information type, not on
            // the drive, so one read serves later requests. The two stored blobs are the legacy
            // record and the contract record, in that order.
            if (vt8CachedContract(plcp->ctrlId, KV8_DCMD_PD_AU_INFO_GET, type, &known) && known.size() == 2) {
                std::memcpy(a.legacy.data(), known[0].data(), std::min(first, a.legacy.size()));
                std::memcpy(a.contract.data(), known[1].data(), std::min(first, a.contract.size()));
            } else {
                // Borrows the caller's frame for the contract read. Both fields are put back right
                // after the send, before any return; the selector was 0, or this branch would not
                // have been reached.
                frame->mbox.b[2] = type;
                frame->mbox.s[0] = 0xFFFF;
                std::memset(&work->cmdRsp, 0, sizeof work->cmdRsp);
                uint32_t rc2 = sendDCMD(work);
                frame->mbox.b[2] = 0;
                frame->mbox.s[0] = pid;
                if (rc2 != 0 || !vt8FirmwareCarriedOut(work->cmdRsp.fwStatus.extStatus.dcmdStat.fwStatus)) {
                    // The failed contract read replaces the good response of the first command, so
                    // the caller sees what went wrong.
                    std::memcpy(&rsp, &work->cmdRsp, sizeof rsp);
                    if (rsp.fwStatus.extStatus.dcmdStat.fwStatus != 0)
                        rsp.VTExtStat = VT8_EXT_STAT_RAID_MGMT;
                    logFailure(me, rc2, rsp);
                    return exit(rc2);
                }
                // Stored only after a successful read, so a failure is asked for again next time.
                vt8RememberContract(plcp->ctrlId, KV8_DCMD_PD_AU_INFO_GET, type,
                                    {std::vector<uint8_t>(a.legacy.begin(), a.legacy.begin() + first),
                                     std::vector<uint8_t>(a.contract.begin(), a.contract.begin() + first)});
            }
            // When nothing came in buffer 8, the record from buffer 3 serves as the contract.
            if (vt8HeaderStatus(a.contract[0]) == VT8_BUF_STATUS_EMPTY)
                a.contract = a.legacy;
            // The firmware describes the type once, but the fills take a contract record per unit,
            // so the first is repeated for all.
            for (size_t i = 1; i < n; ++i)
                std::memcpy(a.rec(a.contract, i), a.rec(a.contract, 0), A);
            setApiArrayHeader(a.contract.data(), 7, static_cast<uint16_t>(n), static_cast<uint16_t>(n), A);
            vt8DebugHexDump(VT8_DBG_DUMP, "pTempContractBmpPDAUInfoArray", a.contract.data(),
                            static_cast<uint32_t>(a.contract.size()));
            // Without a bitmap from the firmware, the fields of the contract are taken as the ones
            // it populated.
            if (vt8HeaderStatus(a.populated[0]) == VT8_BUF_STATUS_EMPTY)
                a.populated = a.contract;
        }
    }

    if (contractRequest) {
        if (vt8HeaderStatus(a.contract[0]) == VT8_BUF_STATUS_EMPTY)
            a.contract = a.legacy;
        // Judged on `legacy`, which the assignment above does not change. If it is empty, the
        // contract may be empty as well, and fillBitmaps then marks the library's full set.
        bool all = vt8HeaderStatus(a.legacy[0]) == VT8_BUF_STATUS_EMPTY;
        fillBitmaps(a, all);
        vt8DebugLog(VT8_DBG_WARN, "%s: fill%sPDAUInfoArrayBitmap returned 0x%x", me, all ? "All" : "", 0);
    } else {
        uint16_t state = le16(dynamicInfo + offsetof(KV8_PD_DYNAMIC_INFO, fwState));
        uint8_t reason = dynamicInfo[offsetof(KV8_PD_DYNAMIC_INFO, unusableReason)];
        bool skip = false;
        if (state == KV8_PD_STATE_UNUSABLE) {
            vt8DebugLog(VT8_DBG_DETAIL, "%s: pdDynamicInfo.unusableReason initFail%d, unsupported=%d", me, reason & 1,
                        (reason >> 1) & 1);
            // Skips when bit 0 is set and bit 1 is clear: a reason of 1 skips the fill, while 2
            // and 3 do not.
            skip = (reason & 1) && !(reason & 2);
            vt8DebugLog(VT8_DBG_DETAIL, "%s: skipPopulation %d", me, skip);
        }
        vt8DebugLog(VT8_DBG_DETAIL, "%s: powerState %d", me, dynamicInfo[offsetof(KV8_PD_DYNAMIC_INFO, powerState)]);
        // The unit records stay as the firmware left them, with no fill from the drive; the
        // identification data further down is still handled.
        if (ses || skip) {
            if (skip)
                vt8DebugLog(VT8_DBG_DETAIL, "%s: pdDynamicInfo.unusableReason initFail%d, unsupported=%d", me,
                            reason & 1, (reason >> 1) & 1);
        } else if (hba) {
            std::vector<uint8_t> luns(8 * n + 8, 0);
            uint16_t reported = 0;
            uint32_t held = 0;
            VT8_CMD_RSP_T scratch;
            std::memset(&scratch, 0, sizeof scratch);
            uint32_t lr = reportLunsScsiCmd(plcp->ctrlId, pid, static_cast<uint32_t>(luns.size()), luns.data(),
                                            &reported, plcp->context, &scratch, &held);
            if (vt8IsOutcomeCode(lr)) {
                vt8DebugLog(VT8_DBG_ERROR, "%s: reportLunsScsiCmd failed retVal 0x%x", me, lr);
                setSCSICmdStat(lr, &stat);
            }
            const bool listFailed = vt8DeviceReadFailed(lr, &scratch);
            // A count left over from a failed command is dropped. With 0, fillAllPDAUInfoArray
            // still shows one unit.
            if (lr != 0)
                reported = 0;
            lastFill = fillAllPDAUInfoArray(plcp->ctrlId, pid, interfaceType, vt8LunList(luns, held), reported, a,
                                            &stat, plcp->context);
            // Marked after the fill, when the work on unit 0's record is done.
            if (listFailed) {
                markUnitListFailed(a.rec(a.populated, 0));
                vt8RecordDeviceReadFailure(lr, &stat);
            }
            if (lastFill)
                vt8DebugLog(VT8_DBG_WARN, "%s: fillAllPDAUInfoArray failed status 0x%x", me, lastFill);
        } else {
            // The firmware's own record count decides which units are merely completed and which
            // are read from the drive.
            lastFill = fillPDAUInfoArray(plcp->ctrlId, pid, interfaceType, a, &stat, plcp->context, firmwareUnits);
            vt8DebugLog(VT8_DBG_WARN, "%s: fillPDAUInfoArray returned 0x%x", me, lastFill);
        }
    }

    // Identification data of every unit.
    std::vector<uint8_t> scsiData(VT8_SCSI_DATA_ENTRY_SIZE * std::max<size_t>(n, 1), 0);
    vt8DebugHexDump(VT8_DBG_DUMP, "pTempPDAURefArray", a.ref.data(), static_cast<uint32_t>(a.ref.size()));
    bool inquiryFilled = false;
    // The order matters: the fill for buffer 6 uses `scsiData` and `inquiryFilled`, which the one
    // for buffer 5 sets.
    for (uint32_t i = 5; i <= 7; ++i) {
        if (!given(plcp, i))
            continue;
        // A contract describes no unit, so there is nothing to identify, and the size array is
        // reported empty along with these buffers.
        if (contractRequest || !given(plcp, 4)) {
            setBufferStatus(entryOf(plcp, i), VT8_BUF_STATUS_EMPTY, 0);
            if (contractRequest && given(plcp, 4))
                setBufferStatus(entryOf(plcp, 4), VT8_BUF_STATUS_EMPTY, 0);
            continue;
        }
        Vt8IdBuffer out{vt8BufPtr(plcp->databuf[i]), plcp->databuf[i].length, elementSizeFor(plcp, i),
                        entryOf(plcp, i)};
        uint32_t r = 0;
        if (i == 5) {
            r = fillSCSIInquiry(plcp->ctrlId, interfaceType, a.ref.data(), a.ref.size(), out, scsiData.data(),
                                plcp->context);
            inquiryFilled = r == 0;
            if (r)
                vt8DebugLog(VT8_DBG_WARN, "%s: fillSCSIInquiry failed status 0x%x", me, r);
        } else if (i == 6) {
            r = fillGenDataByInterfaceType(plcp->ctrlId, ses != 0, interfaceType, inquiryFilled, a.ref.data(),
                                           a.ref.size(), out, scsiData.data(), plcp->context);
            if (r)
                vt8DebugLog(VT8_DBG_WARN, "%s: fillGenDataByInterfaceType failed status 0x%x", me, r);
        } else {
            r = fillVPDPage83(plcp->ctrlId, interfaceType, a.ref.data(), a.ref.size(), out, plcp->context);
            if (r)
                vt8DebugLog(VT8_DBG_WARN, "%s: fillVPDPage83 failed status 0x%x", me, r);
        }
        // The elements say which unit's read failed; the buffer stays
        // whole, and the response says that a drive command failed.
        vt8RecordDeviceReadFailure(r, &stat);
        // Passed on through `lastFill`, which `exit` turns into the status of the request. Other
        // failures leave the loop running, so the remaining buffers are still filled.
        if (r == VT8_STATUS_NO_MEMORY)
            lastFill = r;
    }

    // Copies no more than the caller's buffer holds; the status entry reports the number of bytes
    // copied.
    auto copyOut = [&](uint32_t i, const std::vector<uint8_t>& from, const char* dump) {
        if (!given(plcp, i)) {
            setBufferStatus(entryOf(plcp, i), VT8_BUF_STATUS_EMPTY, 0);
            return;
        }
        uint32_t bytes = static_cast<uint32_t>(std::min<size_t>(from.size(), plcp->databuf[i].length));
        std::memcpy(vt8BufPtr(plcp->databuf[i]), from.data(), bytes);
        if (dump)
            vt8DebugHexDump(VT8_DBG_DUMP, dump, from.data(), bytes);
        setBufferStatus(entryOf(plcp, i), 7, bytes);
    };
    // Set only for a drive shown with LUN 0 because its unit count could not be read. It comes
    // after the steps that can replace `populated` as a whole and before the copy to the caller.
    if (countFailed)
        markUnitListFailed(a.rec(a.populated, 0));
    copyOut(2, a.ref, contractRequest ? "ReducedInfo: pActualPDAURefArray" : "ActualInfo: pActualPDAURefArray");
    // The same two caller buffers serve both kinds of request: records and their bitmap for units,
    // the legacy and contract records for a contract.
    copyOut(3, contractRequest ? a.legacy : a.info, nullptr);
    copyOut(8, contractRequest ? a.contract : a.populated, nullptr);
    vt8DebugHexDump(VT8_DBG_DUMP, "getPDAUInfo: plcp->databuf.address", frame, plcp->databuf[0].length);
    return exit(rc);
}
