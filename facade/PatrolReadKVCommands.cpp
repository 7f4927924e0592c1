// Patrol read and consistency check: property reads and writes, status
// reads. The property read is shared with the base facade's patrol-read read.
#include <algorithm>
#include <cstring>

#include "output/DebugLog.h"
#include "facade/FacadeCmd.h"
#include "facade/UnfitAnswer.h"
#include "facade/VantorumFacadeKV.h"

namespace facade {

namespace {
// The buffers of the answer, in descriptor order from 2: the current
// record, the three maps, the populated and modifiable masks and the
// defaults; their names when one cannot be read.
constexpr const char* kMapNames[3] = {"excluded virtual drive map", "current drive map", "last drive map"};
constexpr const char* kRecordNames[4] = {"current properties record", "populated mask", "modifiable mask",
                                         "default properties record"};
// These are indexes for FacadeCmd::arrived, counted from 0 in the order addBuffers attaches the
// buffers: the current record is 0, the maps 1 to 3 and the other three records 4 to 6. Changing
// the order there means changing both tables here, or a buffer is judged by another one's arrived
// length.
constexpr size_t kRecordSlot[4] = {0, 4, 5, 6};
constexpr size_t kMapSlot[3] = {1, 2, 3};

// Why the answer of the last issue cannot be read (empty when it can): a
// record that did not arrive whole, or a map whose count reaches past what
// arrived of it or past its buffer (a first read's 8-byte maps need only
// their count: the second read is sized from it).
std::string unreadable(const FacadeCmd& c, uint8_t* const* records, uint8_t* const* maps, const uint32_t* mapSizes,
                       bool sized)
{
    // A record is measured by what arrived and not by its allocation. The buffers start zeroed, so
    // a short answer would otherwise pass for properties that are set to 0.
    auto record = [&](unsigned i) {
        return fw::RecordView(fw::Answer(records[i], c.arrived(kRecordSlot[i])), KV8_PR_CC_PROPERTIES_SIZE)
            .unfitWords(kRecordNames[i]);
    };
    // The checks run in descriptor order and stop at the first failure, so the reason names the
    // earliest bad buffer.
    std::string why = record(0);
    for (unsigned m = 0; m < 3 && why.empty(); ++m) {
        const fw::BitmapShape shape =
            fw::readBitmapShape(fw::Answer(maps[m], c.arrived(kMapSlot[m])), sized ? mapSizes[m] : 0);
        if (sized ? shape.unfit != fw::BitmapUnfit::None : shape.unfit == fw::BitmapUnfit::NoCount)
            why = fw::bitmapUnfitWords(shape, kMapNames[m]);
    }
    for (unsigned i = 1; i < 4 && why.empty(); ++i)
        why = record(i);
    return why;
}
}  // namespace

// Reads the properties in up to two passes. The first goes into temporaries with 8-byte maps, to
// learn how many bits each map has. If any count is nonzero, maps of the right size are allocated
// and the same command is issued again, this time into the caller's records. An answer that
// arrives but does not hold what it claims is turned into a failure in either pass.
uint32_t readCheckProperties(VantorumFacade* f, uint32_t ctrlId, uint32_t opcode,
                             const CheckPropertiesLog& log, uint8_t** current, fw::HeldAnswer* excludedLdMap,
                             fw::HeldAnswer* currentPdMap, fw::HeldAnswer* lastPdMap, uint8_t** populated,
                             uint8_t** modifiable, uint8_t** defaults)
{
    const char* name = log.name;
    debugLog(3, "%s", log.entry);
    // Index i means the same record here, in tmpRecords, in kRecordNames and in kRecordSlot; keep
    // the four in step.
    uint8_t** callerRecords[4] = {current, populated, modifiable, defaults};
    fw::HeldAnswer* callerMaps[3] = {excludedLdMap, currentPdMap, lastPdMap};
    uint8_t* tmpRecords[4];
    uint8_t* tmpMaps[3];
    for (uint8_t*& r : tmpRecords)
        r = static_cast<uint8_t*>(newZeroedRecord(KV8_PR_CC_PROPERTIES_SIZE));
    for (uint8_t*& m : tmpMaps)
        m = newZeroed(8);
    // The two kinds of temporary are allocated differently, so records go back through operator
    // delete and maps through delete[]. The path where all maps are empty does not call this,
    // because it passes the records on and frees the maps itself.
    auto releaseTemporaries = [&]() {
        for (uint8_t* r : tmpRecords)
            ::operator delete(r);
        for (uint8_t* m : tmpMaps)
            delete[] m;
    };
    // An answer that arrived but cannot be read fails as the read of the
    // properties, naming what could not be read.
    auto failUnreadable = [&](const std::string& why) {
        debugLog(4, "%s - %s", name, why.c_str());
        return failUnfitAnswer(VT8_STATUS_DATA_BUF_LENGTH, why);
    };

    FacadeCmd c(f, opcode);
    // Clearing first lets the second pass start its descriptors over instead of adding seven more
    // behind the first ones.
    auto addBuffers = [&](uint8_t* const* records, uint8_t* const* maps, const uint32_t* mapSizes) {
        c.clearBuffers();
        c.from(records[0], KV8_PR_CC_PROPERTIES_SIZE);
        for (unsigned i = 0; i < 3; ++i)
            c.from(maps[i], mapSizes[i]);
        for (unsigned i = 1; i < 4; ++i)
            c.from(records[i], KV8_PR_CC_PROPERTIES_SIZE);
    };
    const uint32_t firstSizes[3] = {8, 8, 8};
    debugLog(3, "%s DCMD OpCode: 0x%X", name, c.opcode());
    addBuffers(tmpRecords, tmpMaps, firstSizes);
    uint32_t status = c.issue(ctrlId);
    // The status formats are optional: a null one leaves its log line out.
    if (log.firstStatus)
        debugLog(4, log.firstStatus, status);
    if (status == 0) {
        const std::string why = unreadable(c, tmpRecords, tmpMaps, firstSizes, false);
        if (!why.empty())
            status = failUnreadable(why);
    }
    // A failed command and an unreadable answer both end here. Nothing of the caller's has been
    // written yet, so its records and maps are as they were on entry.
    if (status != 0) {
        releaseTemporaries();
        debugLog(3, log.exit, status);
        return status;
    }
    // What arrived of a map holds its count (a map that answered nothing
    // counts no bits).
    uint16_t bits[3];
    for (unsigned i = 0; i < 3; ++i)
        bits[i] = fw::readBitmapShape(fw::Answer(tmpMaps[i], c.arrived(kMapSlot[i]))).bits;
    debugLog(4, "%s - numberOfValidExcludedLdBits:%d\n", name, bits[0]);
    debugLog(4, "%s - numberOfValidCurrentPdBits:%d\n", name, bits[1]);
    debugLog(4, "%s - numberOfValidLastPdBits:%d\n", name, bits[2]);
    // With no bits in any map, the first pass already brought the whole answer. One nonzero count
    // is enough to ask again for all seven buffers.
    if (bits[0] == 0 && bits[1] == 0 && bits[2] == 0) {
        for (unsigned i = 0; i < 4; ++i)
            *callerRecords[i] = tmpRecords[i];
        for (unsigned i = 0; i < 3; ++i) {
            callerMaps[i]->reset();
            delete[] tmpMaps[i];
        }
        debugLog(3, log.exit, status);
        return 0;
    }
    // A map whose count was 0 still gets one word and its header, so that
    // the write, which always sends at least 8 bytes, never reads past it.
    uint32_t sizes[3];
    uint8_t* maps[3];
    for (unsigned i = 0; i < 3; ++i) {
        sizes[i] = std::max<uint32_t>(8u, bitmapBytes(bits[i]));
        maps[i] = newZeroed(sizes[i]);
    }
    // The word counts in the log round up: 33 bits give (33 + 31) / 32 = 2 words. A count of 0
    // logs 0 words, although its buffer still has one.
    debugLog(4, "%s - numberOfExcludedLdBitmapArrays :%d\n", name, (bits[0] + 31) / 32);
    debugLog(4, "%s - numberOfCurrrentPdBitmapArrays :%d\n", name, (bits[1] + 31) / 32);
    debugLog(4, "%s - numberOfLastPdBitmapArrays :%d\n", name, (bits[2] + 31) / 32);
    c.refreshFrame();
    debugLog(3, "%s DCMD OpCode: 0x%X", name, c.opcode());
    // The second pass fills the caller's own records, so on entry each of the four pointers must
    // already lead to KV8_PR_CC_PROPERTIES_SIZE bytes.
    uint8_t* records[4] = {*current, *populated, *modifiable, *defaults};
    addBuffers(records, maps, sizes);
    status = c.issue(ctrlId);
    if (log.secondStatus)
        debugLog(4, log.secondStatus, status);
    // The counts are checked again because they can change between the two commands: a map sized
    // for 40 bits that now counts 80 reaches past its buffer and fails the read.
    if (status == 0) {
        const std::string why = unreadable(c, records, maps, sizes, true);
        if (!why.empty())
            status = failUnreadable(why);
    }
    releaseTemporaries();
    if (status == 0) {
        // The holders take over the new maps along with both lengths, allocated and arrived, so
        // later readers can tell what the controller really sent.
        for (unsigned i = 0; i < 3; ++i)
            callerMaps[i]->take(maps[i], sizes[i], c.arrived(kMapSlot[i]));
    } else {
        // On failure the caller's map holders keep what they had, but its records may already have
        // been overwritten by the second pass.
        for (uint8_t* m : maps)
            delete[] m;
    }
    debugLog(3, log.exit, status);
    return status;
}

// Sends the properties and the excluded drive map, whose own bit count decides how many of its
// bytes go out. props must hold KV8_PR_CC_PROPERTIES_SIZE bytes. A map that claims more than
// mapBuffer is refused before a command is built, and the details are logged ahead of that check
// so a refused call can still be traced.
uint32_t writeCheckProperties(VantorumFacade* f, uint32_t ctrlId, uint32_t opcode,
                              const CheckPropertiesLog& log, uint8_t* props, const uint8_t* excludedLdMap,
                              size_t mapBuffer)
{
    const char* name = log.name;
    debugLog(3, "%s", log.entry);
    const fw::BitmapView map(fw::Answer(excludedLdMap, mapBuffer), mapBuffer);
    const uint16_t bits = map.bits();
    // A count of 0 still sends 8 bytes, the same minimum the read allocates, so a mapBuffer below
    // 8 is always refused.
    uint32_t mapSize = bits == 0 ? 8u : bitmapBytes(bits);
    debugLog(4, "%s - Mode:%d \n", name, props[12]);
    debugLog(4, "%s - Excluded LDMap count:%d \n", name, bits);
    // The word at offset 4 is the first one after the map's header; it is read if the buffer
    // reaches that far, else 0 is logged.
    if (bits != 0 || log.allDetails)
        debugLog(4, "%s - Excluded LDMap data:%d \n", name, mapBuffer >= 8 ? u32At(excludedLdMap, 4) : 0u);
    if (log.allDetails)
        debugLog(4, "%s - bitmapSize:%d \n", name, mapSize);
    // The map goes out as long as its count says: never past its buffer.
    if (!map.fits() || mapSize > mapBuffer) {
        debugLog(3, log.exit, VT8_STATUS_INVALID_PARAMETER);
        return VT8_STATUS_INVALID_PARAMETER;
    }
    FacadeCmd c(f, opcode);
    c.record(props, KV8_PR_CC_PROPERTIES_SIZE);
    c.to(excludedLdMap, mapSize);
    debugLog(3, "%s DCMD OpCode: 0x%X", name, c.opcode());
    uint32_t status = c.issue(ctrlId);
    debugLog(3, log.exit, status);
    return status;
}

}  // namespace facade

// One command fills a record of fixed size, so no sizing pass is needed. *status must already
// point to KV8_PR_CC_STATUS_SIZE bytes.
uint32_t VantorumFacadeKV::getPrStatus(uint32_t ctrlId, uint8_t** status)
{
    debugLog(3, "VantorumFacadeKV::getPrStatus Entering");
    FacadeCmd c(this, KV8_DCMD_PR_STATUS_GET);
    c.fromRecord(*status, KV8_PR_CC_STATUS_SIZE, "status record");
    return c.run(ctrlId, "VantorumFacadeKV::getPrStatus", kLogExitCode);
}

// Uses the same record size as the patrol read status; the opcode and the exit log format are what
// differ.
uint32_t VantorumFacadeKV::getCcStatus(uint32_t ctrlId, uint8_t** status)
{
    debugLog(3, "VantorumFacadeKV::getCcStatus - Entering \n");
    FacadeCmd c(this, KV8_DCMD_CC_STATUS_GET);
    c.fromRecord(*status, KV8_PR_CC_STATUS_SIZE, "status record");
    return c.run(ctrlId, "VantorumFacadeKV::getCcStatus", {"%s - Exiting - retCode:0x%x", 4, true, false});
}

// The final true in the log table asks for all details, so the first map word and the map size are
// logged even when the map counts no bits.
uint32_t VantorumFacadeKV::setPrProperties(uint32_t ctrlId, uint8_t* props, const uint8_t* excludedLdMap,
                                           size_t mapBuffer)
{
    static const facade::CheckPropertiesLog log = {
        "VantorumFacadeKV::setPrProperties", "VantorumFacadeKV::setPrProperties - Entering \n", nullptr,
        nullptr, "CLI8 : VantorumFacadeKV::setPrProperties Exiting with retCode:0x%x\n", true};
    return facade::writeCheckProperties(this, ctrlId, KV8_DCMD_PR_PROPERTIES_SET, log, props,
                                        excludedLdMap, mapBuffer);
}

// Unlike the patrol read write, this one logs the map word just for a nonzero count and never logs
// the map size.
uint32_t VantorumFacadeKV::setCcProperties(uint32_t ctrlId, uint8_t* props, const uint8_t* excludedLdMap,
                                           size_t mapBuffer)
{
    static const facade::CheckPropertiesLog log = {
        "VantorumFacadeKV::setCcProperties", "VantorumFacadeKV::setCcProperties - Entering \n", nullptr,
        nullptr, "VantorumFacadeKV::setCcProperties Exiting with retCode:0x%x\n", false};
    return facade::writeCheckProperties(this, ctrlId, KV8_DCMD_CC_PROPERTIES_SET, log, props,
                                        excludedLdMap, mapBuffer);
}

uint32_t VantorumFacadeKV::getCcProperties(uint32_t ctrlId, uint8_t** current, fw::HeldAnswer* excludedLdMap,
                                           fw::HeldAnswer* currentPdMap, fw::HeldAnswer* lastPdMap,
                                           uint8_t** populated, uint8_t** modifiable,
                                           uint8_t** defaults)
{
    static const facade::CheckPropertiesLog log = {
        "VantorumFacadeKV::getCcProperties", "VantorumFacadeKV::getCcProperties - Entering \n", nullptr,
        "VantorumFacadeKV::getCcProperties - VT return code:0x%x",
        "VantorumFacadeKV::getCcProperties Exiting with retCode:0x%x\n", false};
    return facade::readCheckProperties(this, ctrlId, KV8_DCMD_CC_PROPERTIES_GET, log, current,
                                       excludedLdMap,
                                       currentPdMap, lastPdMap, populated, modifiable, defaults);
}
