// Configuration and virtual-drive reads of the derived facade.
#include <cstring>
#include <string>

#include "output/DebugLog.h"
#include "facade/FacadeCmd.h"
#include "facade/UnfitAnswer.h"
#include "facade/VantorumFacadeKV.h"

namespace {
// Element sizes of the configuration buffers, in descriptor order from 2.
constexpr unsigned kCfgArrays = ConfigLists::kCount;
// Indexed by the enum below, so the two have to change together: entry kArrays is 32 bytes, kLds
// 24 and kLdParams 64. The first six sizes are those createVirtualDisk uses when it sends the same
// lists.
constexpr uint32_t kCfgElement[kCfgArrays] = {32, 16, 24, 40, 64, 8, 16, 8, 24, 24, 12};
// The values serve as indexes into the size table, into ConfigLists and into the command's
// buffers. kLdVpd has to stay last, because getConfigInfo adds kArrays to kSpareAuMap in a loop
// and treats the VPD on its own.
enum { kArrays, kDriveMap, kLds, kLdProps, kLdParams, kSpans, kSpares, kSpareMap, kPdAuMap,
       kSpareAuMap, kLdVpd };

// An LD's VPD record (a single header claiming the bytes of data after it)
// is read only within what arrived: one that claims more is a failed read.
// Nothing arrived at all is no VPD, which the firmware may leave out.
uint32_t checkVpdRecord(const uint8_t* record, uint32_t arrived)
{
    if (arrived == 0)
        return 0;
    // The claimed length sits at offset 4, so all 8 header bytes must have arrived before it is
    // read.
    if (arrived < 8)
        return failUnfitAnswer(VT8_STATUS_DATA_BUF_LENGTH, "only " + std::to_string(arrived) +
                                                                " bytes of its VPD record arrived, less than its header");
    const uint32_t claimed = facade::u32At(record, 4);
    // The header is taken off arrived, which is at least 8 here, so the subtraction cannot wrap;
    // adding 8 to a huge claim could. With 40 bytes arrived, a claim of 32 passes and a claim of
    // 33 fails.
    if (claimed <= arrived - 8)
        return 0;
    return failUnfitAnswer(VT8_STATUS_DATA_BUF_LENGTH, "its VPD record claims " + std::to_string(claimed) +
                                                           " bytes, but " + std::to_string(arrived - 8) + " arrived");
}

// Sets each pointer to null after deleting it, so a second call does no harm, and neither does a
// set that was never allocated.
void freeAll(uint8_t* (&bufs)[kCfgArrays])
{
    for (uint8_t*& b : bufs) {
        delete[] b;
        b = nullptr;
    }
}

}  // namespace

// Reads the lists into buffers for one element each, then, if there is more to fetch, again into
// buffers sized from the first answer. The caller's lists are filled at the very end, so every
// failure leaves them as they were. The bitmap matters only for a foreign read, and its memory
// stays the caller's.
uint32_t VantorumFacadeKV::getConfigInfo(uint32_t ctrlId, ConfigLists* lists, uint8_t** foreignBitmap,
                                         uint8_t foreign)
{
    debugLog(3, "VantorumFacadeKV::getConfigInfo Entering");
    uint8_t* first[kCfgArrays] = {};
    uint8_t* second[kCfgArrays] = {};
    uint32_t size[kCfgArrays];
    for (unsigned i = 0; i < kCfgArrays; ++i) {
        // Room for the 8-byte header and one element: 40 bytes for the arrays, 72 for the LD
        // parameters.
        size[i] = kCfgElement[i] + 8;
        first[i] = facade::newZeroed(size[i]);
    }
    FacadeCmd c(this, foreign ? KV8_DCMD_FOREIGN_CFG_GET : KV8_DCMD_CFG_GET);
    debugLog(3, "VantorumFacadeKV::getConfigInfo DCMD OpCode: 0x%X", c.opcode());

    uint8_t* bitmap = nullptr;
    uint32_t bitmapLength = 0;
    if (foreign && foreignBitmap && *foreignBitmap) {
        bitmap = *foreignBitmap;
        // On entry the word at offset 4 is the bitmap's length, which the caller must have set. It
        // is saved first, because the next line clears it in the caller's buffer.
        bitmapLength = facade::u32At(bitmap, 4);
        facade::putU32(bitmap, 4, 0);
    }
    // Each list is checked after every issue against the record its readers
    // need (FacadeCmd::issue): one that is no list fails the read.
    auto addBuffers = [&](uint8_t* (&bufs)[kCfgArrays], bool withBitmap) {
        // Starting from no buffers keeps buffer i equal to list i when the set is attached again
        // for another issue.
        c.clearBuffers();
        for (unsigned i = kArrays; i <= kSpareAuMap; ++i)
            c.fromArray(bufs[i], size[i], ConfigLists::kRecord[i]);
        if (!foreign) {
            c.fromArray(bufs[kLdVpd], size[kLdVpd], ConfigLists::kRecord[kLdVpd]);
            // Keeps the place after the VPD, where a foreign read puts its bitmap.
            c.empty();
        } else {
            // The VPD array is never sent for a foreign configuration.
            c.empty();
            // The bitmap goes with the first issue alone. Later ones leave it off, so the caller
            // keeps the first answer.
            if (withBitmap)
                c.from(bitmap, bitmapLength);
        }
    };
    addBuffers(first, true);
    uint32_t status = c.issue(ctrlId);
    debugLog(4, "VantorumFacadeKV::getConfigInfo - VT return code:0x%x", status);
    // The second set does not exist yet, so the first is all there is to free.
    if (status != 0) {
        freeAll(first);
        debugLog(3, "VantorumFacadeKV::getConfigInfo Exiting with retCode:0x%x", status);
        return status;
    }
    debugLog(4,
           "VantorumFacadeKV::getConfigInfo - ArrayCount:%d PDMapArrayCount:%d LDCount:%d "
           "LDPropCount:%d LDParamCount:%d SpanCount:%d SpareCount:%d SpareMapCount:%d "
           "LDVPDArrayCount:%d PDAUArrayMapCount:%d SpareAUArrayMapCount:%d\n",
           facade::arrayCount(first[kArrays]), facade::arrayCount(first[kDriveMap]),
           facade::arrayCount(first[kLds]), facade::arrayCount(first[kLdProps]),
           facade::arrayCount(first[kLdParams]), facade::arrayCount(first[kSpans]),
           facade::arrayCount(first[kSpares]), facade::arrayCount(first[kSpareMap]),
           facade::arrayCount(first[kLdVpd]), facade::arrayCount(first[kPdAuMap]),
           facade::arrayCount(first[kSpareAuMap]));

    // Points at whichever set ends up with the caller: the first when one read was enough, the
    // second otherwise.
    uint8_t** handed = first;
    // Read again when there are virtual drives or spares, and whenever a
    // list claims more than its first buffer holds: a list is whole only
    // after a read whose buffer held all it claims.
    bool held = true;
    // The VPD of a foreign read is skipped because it was not asked for, so its untouched buffer
    // says nothing.
    for (unsigned i = 0; i < kCfgArrays; ++i)
        if ((!foreign || i != kLdVpd) && !facade::arrayHeld(first[i], size[i]))
            held = false;
    if (facade::arrayCount(first[kLds]) != 0 || facade::arrayCount(first[kSpares]) != 0 || !held) {
        for (unsigned i = 0; i < kCfgArrays; ++i) {
            // The sizes now follow the counts the first answer claims. They no longer describe the
            // first set, which must not be handed over from here on.
            size[i] = facade::arrayNeed(first[i]);
            // Every size is checked before any buffer of the second set is allocated, so a single
            // oversized claim ends the read with just the first set to free.
            if (facade::claimPastLimit(size[i])) {
                status = c.failPastLimit(ctrlId);
                freeAll(first);
                debugLog(3, "VantorumFacadeKV::getConfigInfo Exiting with retCode:0x%x", status);
                return status;
            }
        }
        for (unsigned i = 0; i < kCfgArrays; ++i)
            second[i] = facade::newZeroed(size[i]);
        // The same command object is used again, so its frame is refreshed and its buffers are
        // replaced before the next issue.
        c.refreshFrame();
        addBuffers(second, false);
        status = c.issue(ctrlId);
        debugLog(4, "VantorumFacadeKV::getConfigInfo - VT return code:0x%x", status);
        // Covers lists that grew between the two reads. The last callback attaches the buffers
        // anew each time, since it reads second and size by reference and so uses what they hold
        // at that moment. The VPD is left out for a foreign read, as it is above.
        status = facade::rereadOwnBuffers(
            c, ctrlId, status, second, size, [&](size_t i) { return !foreign || i != kLdVpd; },
            [&] {
                addBuffers(second, false);
                return c.issue(ctrlId);
            });
        // The first set is no longer needed whether the later reads worked or not; its counts have
        // already been turned into sizes.
        freeAll(first);
        if (status != 0) {
            freeAll(second);
            debugLog(3, "VantorumFacadeKV::getConfigInfo Exiting with retCode:0x%x", status);
            return status;
        }
        // These buffers pass to the caller's lists below, so they are not freed here.
        handed = second;
    }
    // Buffer i of the last issue is list i; the foreign read's VPD array
    // was not sent, and nothing arrived in it.
    for (unsigned i = 0; i < kCfgArrays; ++i)
        lists->list[i].take(handed[i], size[i], foreign && i == kLdVpd ? 0 : c.arrived(i));
    debugLog(3, "VantorumFacadeKV::getConfigInfo Exiting with retCode:0x%x", status);
    return status;
}

// Uses the same command as getConfigInfo but asks for three of its lists. With no virtual drives,
// only lds is filled, with its empty list, and ldProps and ldParams stay as the caller passed
// them. After a failure all three do.
uint32_t VantorumFacadeKV::getVDConfigInfo(uint32_t ctrlId, fw::HeldAnswer* lds, fw::HeldAnswer* ldProps,
                                           fw::HeldAnswer* ldParams, uint8_t foreign)
{
    debugLog(3, "VantorumFacadeKV::getVDConfigInfo Entering");
    fw::HeldAnswer* out[3] = {lds, ldProps, ldParams};
    // Maps this method's index to the full list order. Index 0 is kLds, so its first buffer has 24
    // + 8 = 32 bytes; the other two get 48 and 72.
    const unsigned list[3] = {kLds, kLdProps, kLdParams};
    uint8_t* first[3];
    uint8_t* second[3] = {};
    uint32_t size[3];
    for (unsigned i = 0; i < 3; ++i) {
        size[i] = kCfgElement[list[i]] + 8;
        first[i] = facade::newZeroed(size[i]);
    }
    FacadeCmd c(this, foreign ? KV8_DCMD_FOREIGN_CFG_GET : KV8_DCMD_CFG_GET);
    debugLog(3, "VantorumFacadeKV::getVDConfigInfo DCMD OpCode: 0x%X", c.opcode());
    auto addBuffers = [&](uint8_t* (&bufs)[3]) {
        c.clearBuffers();
        // Two placeholders stand where the arrays and the drive map would be, so the three lists
        // keep the places 2, 3 and 4 they have in the full read.
        c.empty();
        c.empty();
        for (unsigned i = 0; i < 3; ++i)
            c.fromArray(bufs[i], size[i], ConfigLists::kRecord[list[i]]);
    };
    auto release = [](uint8_t* (&bufs)[3]) {
        for (uint8_t*& b : bufs) {
            delete[] b;
            b = nullptr;
        }
    };
    // The three lists follow the two placeholders.
    auto handOver = [&](uint8_t* (&bufs)[3], unsigned n) {
        // Each pointer is cleared once its list has taken the buffer, so the release that follows
        // frees only what was not handed over. With n = 1, that is the other two.
        for (unsigned i = 0; i < n; ++i) {
            out[i]->take(bufs[i], size[i], c.arrived(2 + i));
            bufs[i] = nullptr;
        }
    };
    addBuffers(first);
    uint32_t status = c.issue(ctrlId);
    if (status == 0) {
        uint16_t ldCount = facade::arrayCount(first[0]);
        debugLog(4, "VantorumFacadeKV::getVDConfigInfo - LDCount:%d", ldCount);
        // The first answer is already complete for an empty configuration, so the second read is
        // skipped.
        if (ldCount == 0) {
            handOver(first, 1);
            release(first);
        } else {
            // From here size describes the second set, which is why only that set is handed over
            // on this branch.
            for (unsigned i = 0; i < 3; ++i)
                size[i] = facade::arrayNeed(first[i]);
            if (facade::claimPastLimit(size[0]) || facade::claimPastLimit(size[1]) ||
                facade::claimPastLimit(size[2])) {
                // Nothing has been allocated for the second set at this point, so the release at
                // the end finds null pointers.
                status = c.failPastLimit(ctrlId);
            } else {
                for (unsigned i = 0; i < 3; ++i)
                    second[i] = facade::newZeroed(size[i]);
                c.refreshFrame();
                addBuffers(second);
                status = c.issue(ctrlId);
            }
            // All three lists were sent, so the filter accepts every index.
            status = facade::rereadOwnBuffers(c, ctrlId, status, second, size, [](size_t) { return true; }, [&] {
                addBuffers(second);
                return c.issue(ctrlId);
            });
            release(first);
            // A failed read skips this step, and the release below then frees the second set in
            // full.
            if (status == 0)
                handOver(second, 3);
            release(second);
        }
    } else {
        release(first);
    }
    debugLog(3, "VantorumFacadeKV::getVDConfigInfo Exiting with retCode:0x%x", status);
    return status;
}

// Reads six answers about one virtual drive: three fixed records, the span list, the LU/NS
// references and the VPD. The first read is enough for a small drive; otherwise all six are read
// again into larger buffers. The outputs are filled together after the last check, so a failure
// leaves them all untouched.
uint32_t VantorumFacadeKV::getVolumeInfo(uint32_t ctrlId, uint16_t ldId, fw::HeldAnswer* entry,
                                         fw::HeldAnswer* props, fw::HeldAnswer* params, fw::HeldAnswer* spans,
                                         fw::HeldAnswer* pdAuRefs, fw::HeldAnswer* vpd)
{
    debugLog(3, "VantorumFacadeKV::getVolumeInfo Entering - Volume PID:%d", ldId);
    enum { kEntry, kProps, kParams, kSpanList, kPdAu, kVpd, kCount };
    fw::HeldAnswer* out[kCount] = {entry, props, params, spans, pdAuRefs, vpd};
    // In the order of the enum above. The span list starts with its header and 8 bytes for one
    // span, the VPD with its header and 4 bytes of data.
    uint32_t size[kCount] = {KV8_LD_ENTRY_SIZE, KV8_LD_PROPERTIES_SIZE, KV8_LD_PARAMETERS_SIZE, 16,
                             VT8_TWO_CALL_FIRST_SIZE, 12};
    // A zero marks a buffer that is not attached as an array, which addBuffers passes on without a
    // record size. The VPD is one of these because its header claims bytes, not elements;
    // checkVpdRecord measures it instead.
    const size_t record[kCount] = {0, 0, 0, sizeof(KV8_CFG_SPAN), KV8_PD_AU_REF_SIZE, 0};
    uint8_t* first[kCount];
    uint8_t* second[kCount] = {};
    for (unsigned i = 0; i < kCount; ++i)
        first[i] = facade::newZeroed(size[i]);
    auto release = [](uint8_t* (&bufs)[kCount]) {
        for (uint8_t*& b : bufs) {
            delete[] b;
            b = nullptr;
        }
    };
    auto handOver = [&](uint8_t* (&bufs)[kCount], FacadeCmd& c) {
        for (unsigned i = 0; i < kCount; ++i) {
            // c.arrived speaks of the last issue, so the set passed in has to be the one that
            // issue filled.
            out[i]->take(bufs[i], size[i], c.arrived(i));
            bufs[i] = nullptr;
        }
    };

    FacadeCmd c(this, KV8_DCMD_LD_INFO_GET);
    c.frame.mbox.s[0] = ldId;
    debugLog(3, "VantorumFacadeKV::getVolumeInfo DCMD OpCode: 0x%X", c.opcode());
    // The span list and the LU/NS references are checked after every issue
    // against the records their readers need (FacadeCmd::issue).
    auto addBuffers = [&](uint8_t* (&bufs)[kCount]) {
        c.clearBuffers();
        for (unsigned i = 0; i < kCount; ++i) {
            if (record[i])
                c.fromArray(bufs[i], size[i], record[i]);
            else
                c.from(bufs[i], size[i]);
        }
    };
    addBuffers(first);
    uint32_t status = c.issue(ctrlId);
    if (status != 0) {
        release(first);
        debugLog(3, "VantorumFacadeKV::getVolumeInfo Exiting with retCode:0x%x", status);
        return status;
    }
    // Asked while the first buffers are still attached, because addBuffers replaces them further
    // down.
    bool fitted = c.fits();
    uint16_t spanCount = facade::arrayCount(first[kSpanList]);
    uint32_t vpdSize = facade::u32At(first[kVpd], 4);
    debugLog(4, "VantorumFacadeKV::getVolumeInfo - Span count:%d ldVpdInfoSize:%d pdAUCount:%d",
           spanCount, vpdSize, facade::arrayCount(first[kPdAu]));
    // One span fills its 16 bytes exactly, while two would need 24 and lead to the second read. A
    // VPD claim above 1 byte also leads there.
    if (spanCount <= 1 && vpdSize <= 1 && fitted) {
        status = checkVpdRecord(first[kVpd], c.arrived(kVpd));
        if (status == 0)
            handOver(first, c);
        // After a hand-over the pointers are null and nothing is deleted; after a failed VPD check
        // this frees all six.
        release(first);
        debugLog(3, "VantorumFacadeKV::getVolumeInfo Exiting with retCode:0x%x", status);
        return status;
    }
    // The element size comes from the list itself. Four spans of 8 bytes need 4 × 8 + 8 = 40.
    size[kSpanList] = static_cast<uint32_t>(spanCount) * facade::arrayElement(first[kSpanList]) + 8;
    size[kPdAu] = facade::arrayNeed(first[kPdAu]);
    size[kVpd] = vpdSize + 8;
    // The VPD limit is tested on vpdSize, not on the size with the header added, since that sum
    // can wrap: a claim of 0xFFFFFFFF plus 8 would come out as 7 and look small.
    if (facade::claimPastLimit(size[kSpanList]) || facade::claimPastLimit(size[kPdAu]) ||
        vpdSize > facade::kMaxArrayAnswer) {
        status = c.failPastLimit(ctrlId);
        release(first);
        debugLog(3, "VantorumFacadeKV::getVolumeInfo Exiting with retCode:0x%x", status);
        return status;
    }
    // The fixed records are read again too, at their old sizes, so that all six answers handed
    // over come from the same issue.
    for (unsigned i = 0; i < kCount; ++i)
        second[i] = facade::newZeroed(size[i]);
    c.refreshFrame();
    addBuffers(second);
    status = c.issue(ctrlId);
    debugLog(4, "VantorumFacadeKV::getVolumeInfo - VT return code:0x%x", status);
    // Only the two arrays are read again when they outgrow their buffers. A VPD that has grown is
    // caught by checkVpdRecord below and fails the read.
    status = facade::rereadOwnBuffers(
        c, ctrlId, status, second, size, [](size_t i) { return i == kSpanList || i == kPdAu; }, [&] {
            addBuffers(second);
            return c.issue(ctrlId);
        });
    release(first);
    if (status == 0)
        status = checkVpdRecord(second[kVpd], c.arrived(kVpd));
    if (status == 0)
        handOver(second, c);
    release(second);
    debugLog(3, "VantorumFacadeKV::getVolumeInfo Exiting with retCode:0x%x", status);
    return status;
}

namespace {
// A read of caller records whose mailbox carries only the LD id in s[0].
uint32_t readLdRecords(VantorumFacade* f, uint32_t ctrlId, uint32_t opcode, const char* name,
                       uint8_t* const* records, const uint32_t* sizes, unsigned count, uint16_t ldId)
{
    debugLog(3, "VantorumFacadeKV::%s Entering", name);
    FacadeCmd c(f, opcode);
    // The id is the only mailbox field set here, which is what lets the readers below share this
    // function.
    c.frame.mbox.s[0] = ldId;
    debugLog(3, "VantorumFacadeKV::%s DCMD OpCode: 0x%X", name, c.opcode());
    // The records belong to the caller and must hold sizes[i] bytes each. Their sizes are fixed,
    // so one issue is enough and nothing is grown or read again.
    for (unsigned i = 0; i < count; ++i)
        c.from(records[i], sizes[i]);
    uint32_t status = c.issue(ctrlId);
    debugLog(3, "VantorumFacadeKV::%s Exiting with retCode:0x%x", name, status);
    return status;
}
}  // namespace

uint32_t VantorumFacadeKV::getKVLdProperties(uint32_t ctrlId, uint8_t** current, uint8_t** populated,
                                             uint8_t** modifiable, KV8_DCMD_MBOX mbox)
{
    // The pointers are copied out and the caller's own are not changed; the answers go into the
    // buffers they already point to. The order here is the order of the command's buffers.
    uint8_t* records[3] = {*current, *populated, *modifiable};
    const uint32_t sizes[3] = {KV8_LD_PROPERTIES_SIZE, KV8_LD_PROPERTIES_SIZE, KV8_LD_PROPERTIES_SIZE};
    return readLdRecords(this, ctrlId, KV8_DCMD_LD_PROPERTIES_GET, "getKVLdProperties", records,
                         sizes, 3, mbox.s[0]);
}

uint32_t VantorumFacadeKV::getLDAllowedOps(uint32_t ctrlId, uint8_t** allowedOps, KV8_DCMD_MBOX mbox)
{
    const uint32_t size = KV8_LD_ALLOWED_OPS_SIZE;
    // With a count of 1, the caller's pointer to its buffer already has the form of a one-entry
    // record table, so it is passed on directly.
    return readLdRecords(this, ctrlId, KV8_DCMD_LD_ALLOWED_OPS_GET, "getLDAllowedOps", allowedOps,
                         &size, 1, mbox.s[0]);
}

uint32_t VantorumFacadeKV::getLdBBMLog(uint32_t ctrlId, uint8_t** log, KV8_DCMD_MBOX mbox)
{
    // The size of one log, which is also the record size getLdBBMLogAll gives for its array.
    const uint32_t size = KV8_LD_BBM_LOG_SIZE;
    return readLdRecords(this, ctrlId, KV8_DCMD_LD_BBM_LOG_GET, "getLdBBMLog", log, &size, 1,
                         mbox.s[0]);
}

// Does not go through readLdRecords, because its mailbox needs b[0], b[1] and s[1] instead of an
// id in s[0]. The layout is a fixed-size record in the caller's buffer and is read once.
uint32_t VantorumFacadeKV::getLDSpanList(uint32_t ctrlId, uint8_t** layout, KV8_DCMD_MBOX mbox)
{
    debugLog(3, "VantorumFacadeKV::getLDSpanList Entering");
    FacadeCmd c(this, KV8_DCMD_CFG_SPAN_LIST_GET);
    c.frame.mbox.b[0] = mbox.b[0];
    c.frame.mbox.b[1] = mbox.b[1];
    c.frame.mbox.s[1] = mbox.s[1];
    debugLog(3, "VantorumFacadeKV::getLDSpanList DCMD OpCode: 0x%X", c.opcode());
    c.from(*layout, KV8_LD_SPAN_LAYOUT_SIZE);
    uint32_t status = c.issue(ctrlId);
    debugLog(3, "VantorumFacadeKV::getLDSpanList Exiting with retCode:0x%x", status);
    return status;
}

uint32_t VantorumFacadeKV::getOCEInformation(uint32_t ctrlId, uint8_t* oceInfo, fw::HeldAnswer* drives,
                                             KV8_DCMD_MBOX mbox)
{
    debugLog(3, "VantorumFacadeKV::getOCEInformation Entering");
    FacadeCmd c(this, KV8_DCMD_LD_OCE_INFO_GET);
    c.frame.mbox.s[0] = mbox.s[0];
    debugLog(3, "VantorumFacadeKV::getOCEInformation DCMD OpCode: 0x%X, dcmdPassthru->mbox.s[0]= %d",
           c.opcode(), c.frame.mbox.s[0]);
    // The fixed record is the first buffer and the drive list the second. oceInfo must hold
    // KV8_LD_OCE_RECORD_SIZE bytes.
    c.from(oceInfo, KV8_LD_OCE_RECORD_SIZE);
    // Asked into 1024 bytes first.
    c.array(drives, sizeof(KV8_CFG_LD_REF), KV8_LD_OCE_DRIVE_ARRAY_SIZE);
    uint32_t status = c.read(ctrlId);
    debugLog(3, "VantorumFacadeKV::getOCEInformation Exiting with retCode:0x%x", status);
    return status;
}

uint32_t VantorumFacadeKV::getLdBBMLogAll(uint32_t ctrlId, fw::HeldAnswer* logs)
{
    debugLog(3, "VantorumFacadeKV::getLdBBMLogAll Entering");
    FacadeCmd c(this, KV8_DCMD_LD_BBM_LOG_ALL_GET);
    debugLog(3, "VantorumFacadeKV::getLdBBMLogAll DCMD OpCode: 0x%X", c.opcode());
    // Each element is a whole log, so an array of 4 logs takes four times KV8_LD_BBM_LOG_SIZE
    // besides its header. No first size is given, unlike the drive list in getOCEInformation.
    c.array(logs, KV8_LD_BBM_LOG_SIZE);
    uint32_t status = c.issueTwoCall(ctrlId, [&] {
        debugLog(4, "VantorumFacadeKV::getLdBBMLogAll - ldBBMArrayCount :%d", facade::arrayCount(logs->bytes()));
    });
    debugLog(3, "VantorumFacadeKV::getLdBBMLogAll Exiting with retCode:0x%x", status);
    return status;
}
