// Drive performance monitoring: start, stop, delete, status with its four
// drive bitmaps, properties with the histogram bins, and one drive's data.
#include <algorithm>
#include <cstring>
#include <string>

#include "output/DebugLog.h"
#include "facade/FacadeCmd.h"
#include "facade/UnfitAnswer.h"
#include "facade/VantorumFacade.h"

// Needs neither a buffer nor a mailbox value: the opcode and the controller id are the whole
// request, and the status of run goes back unchanged.
uint32_t VantorumFacade::stopDPM(uint32_t ctrlId)
{
    debugLog(3, "VantorumFacade::stopDPM Entering");
    FacadeCmd c(this, KV8_DCMD_DPM_STOP);
    return c.run(ctrlId, "VantorumFacade::stopDPM", kLogDash);
}

uint32_t VantorumFacade::deleteDPM(uint32_t ctrlId)
{
    debugLog(3, "VantorumFacade::deleteDPM Entering");
    FacadeCmd c(this, KV8_DCMD_DPM_DELETE);
    return c.run(ctrlId, "VantorumFacade::deleteDPM", kLogDash);
}

// Starts monitoring for the drives listed in the array, which may be null. The caller keeps the
// array, but its header type is rewritten in place before it is sent.
uint32_t VantorumFacade::startDPM(uint32_t ctrlId, uint8_t* drives, KV8_DCMD_MBOX mbox)
{
    debugLog(3, "VantorumFacade::startDPM Entering");
    FacadeCmd c(this, KV8_DCMD_DPM_START);
    uint16_t count = 0;
    uint32_t length = 0;
    if (drives) {
        count = facade::arrayCount(drives);
        // Eight header bytes count as two more 4-byte entries: 3 drives give (3 + 2) * 4 = 20
        // bytes. The count is widened first so that the sum and product are formed in 32 bits.
        length = (static_cast<uint32_t>(count) + 2u) * 4u;
        facade::setHeaderType(drives, VT8_HEADER_TYPE_ARRAY);
    }
    debugLog(4, "VantorumFacade::startDPM - numDrives:%d Array size:%d", count, length);
    debugLog(3, "VantorumFacade::startDPM DCMD OpCode: 0x%X", c.opcode());
    c.frame.mbox.s[0] = mbox.s[0];
    c.frame.mbox.s[1] = mbox.s[1];
    debugLog(3, "VantorumFacade::startDPM dcmdPassthru->mbox.s[0] : %d, dcmdPassthru->mbox.s[1] : %d",
           c.frame.mbox.s[0], c.frame.mbox.s[1]);
    // Added even without a drive array; count and length then stay 0, and the command carries a
    // null buffer of length 0.
    c.add(drives, length, VT8_DATA_FLAG_IN_TO_LIB);
    return c.run(ctrlId, "VantorumFacade::startDPM", kLogDashNoOpcode);
}

namespace {
// Why a drive map cannot be read from what arrived of it within its buffer;
// empty when it can. Nothing arrived at all is a map without drives.
std::string unfitDriveMap(const fw::HeldAnswer& map, const char* which)
{
    // The label makes the failure text name its map, such as "pending drive map", since the four
    // maps share this check.
    return fw::BitmapView(map, map.size()).unfitWords(std::string(which) + " drive map", "drives");
}
}  // namespace

// Reads the status record and four drive bitmaps in one command, and repeats it at most once when
// a bitmap needs more than the first buffer size. On failure the four maps are emptied, but the
// record stays allocated in *status on each return, so freeing it falls to the caller in both
// cases.
uint32_t VantorumFacade::getDPMStatus(uint32_t ctrlId, uint8_t** status, fw::HeldAnswer* ongoing,
                                      fw::HeldAnswer* completed, fw::HeldAnswer* pending, fw::HeldAnswer* failed)
{
    debugLog(3, "VantorumFacade::getDPMStatus - Entering");
    // This order is shared by the label tables below and by the command's buffers: maps[i] is
    // buffer 1 + i, so reordering one means reordering them all.
    fw::HeldAnswer* maps[4] = {ongoing, completed, pending, failed};
    static const char* const kWhich[4] = {"ongoing", "completed", "pending", "failed"};
    static const char* const kBitsLine[4] = {
        "VantorumFacade::getDPMStatus - numOfValidOngPdBits:%d\n",
        "VantorumFacade::getDPMStatus - numOfValidComplPdBits:%d\n",
        "VantorumFacade::getDPMStatus - numOfValidPendPdBits:%d\n",
        "VantorumFacade::getDPMStatus - numOfValidFailPdBits:%d\n"};
    static const char* const kSizeLine[4] = {
        "VantorumFacade::getDPMStatus - ongPdBitmapSize :%d\n",
        "VantorumFacade::getDPMStatus - compPdBitmapSize :%d\n",
        "VantorumFacade::getDPMStatus - pendPdBitmapSize :%d\n",
        "VantorumFacade::getDPMStatus - failPdBitmapSize :%d\n"};
    static const char* const kLabel[4] = {"VantorumFacade::getDPMStatus - ongoingDpmPdMap :  ",
                                          "VantorumFacade::getDPMStatus - CompletedPdMap :  ",
                                          "VantorumFacade::getDPMStatus - PendingDpmPdMap :  ",
                                          "VantorumFacade::getDPMStatus - failedDpmPdMap : "};
    FacadeCmd c(this, KV8_DCMD_DPM_STATUS_GET);
    // The lambda prepare reads these by reference, so changing them before its second call is what
    // enlarges the buffers.
    uint32_t sizes[4] = {VT8_TWO_CALL_FIRST_SIZE, VT8_TWO_CALL_FIRST_SIZE, VT8_TWO_CALL_FIRST_SIZE,
                         VT8_TWO_CALL_FIRST_SIZE};
    // Allocates a fresh record and four map buffers and lists them for the command. It overwrites
    // *status without freeing it, so the earlier record has to be deleted before a second call.
    auto prepare = [&]() {
        *status = static_cast<uint8_t*>(facade::newZeroedRecord(KV8_DPM_STATUS_SIZE));
        c.clearBuffers();
        c.fromRecord(*status, KV8_DPM_STATUS_SIZE, "status record");
        for (unsigned i = 0; i < 4; ++i) {
            // The holder owns the buffer from here on. It starts with 0 bytes arrived, so nothing
            // in it counts as an answer until takeArrived has run.
            maps[i]->take(facade::newZeroed(sizes[i]), sizes[i], 0);
            c.from(maps[i]->buffer(), sizes[i]);
        }
        debugLog(3, "VantorumFacade::getDPMStatus DCMD OpCode: 0x%X", c.opcode());
    };
    auto freeMaps = [&]() {
        for (fw::HeldAnswer* m : maps)
            m->reset();
    };
    // What arrived of each map; a map is read only within it, and one that
    // claims more drives than arrived (more than its buffer holds after the
    // second read) fails the read naming it.
    auto takeArrived = [&]() {
        // Buffer 0 is the status record, hence the offset of one.
        for (unsigned i = 0; i < 4; ++i)
            maps[i]->setArrived(c.arrived(1 + i));
    };
    auto checkMaps = [&](uint32_t rc) {
        // A status that is already non-zero skips the loop and is returned as it is, so a failed
        // command keeps its own error. Otherwise the first unfit map decides the result and later
        // ones are not looked at.
        for (unsigned i = 0; rc == 0 && i < 4; ++i) {
            const std::string words = unfitDriveMap(*maps[i], kWhich[i]);
            if (!words.empty()) {
                debugLog(4, "VantorumFacade::getDPMStatus - %s", words.c_str());
                rc = failUnfitAnswer(VT8_STATUS_DATA_BUF_LENGTH, words);
            }
        }
        return rc;
    };
    prepare();
    uint32_t rc = c.issue(ctrlId);
    debugLog(3, "VantorumFacade::getDPMStatus - VT return code:0x%x", rc);
    if (rc != 0) {
        freeMaps();
        debugLog(3, "CLI8 : VantorumFacade::getDPMStatus Exiting with retCode:0x%x", rc);
        return rc;
    }
    takeArrived();
    uint16_t bits[4];
    bool anyBits = false;
    bool grow = false;
    for (unsigned i = 0; i < 4; ++i) {
        // The bit count is taken from the header only to size a possible second read; whether the
        // map can be read is decided by checkMaps at the end.
        bits[i] = fw::readBitmapShape(*maps[i]).bits;
        anyBits = anyBits || bits[i] != 0;
        debugLog(4, kBitsLine[i], bits[i]);
    }
    // When all four maps report zero bits there is nothing to size or dump, and the method goes
    // straight to the final check.
    if (anyBits) {
        uint32_t need[4];
        for (unsigned i = 0; i < 4; ++i) {
            need[i] = facade::bitmapBytes(bits[i]);
            // One map that is too large is enough to repeat the command for all four, because they
            // come back in the same answer.
            grow = grow || need[i] > VT8_TWO_CALL_FIRST_SIZE;
            debugLog(4, kSizeLine[i], need[i]);
        }
        for (unsigned i = 0; i < 4; ++i) {
            debugLog(3, "%s", kLabel[i]);
            // The need may exceed what was allocated for the first read, so the dump is cut to
            // that buffer's length.
            logHexDump(3, maps[i]->bytes(), static_cast<int>(std::min<uint32_t>(need[i], VT8_TWO_CALL_FIRST_SIZE)));
        }
        if (grow) {
            debugLog(3, "VantorumFacade::getDPMStatus bufferlength was not enough, Fire\t again ");
            ::operator delete(*status);
            freeMaps();
            // All four sizes are replaced, also for maps that did fit, so each new buffer matches
            // the bit count just read.
            std::copy(need, need + 4, sizes);
            c.refreshFrame();
            prepare();
            rc = c.issue(ctrlId);
            debugLog(4, "VantorumFacade::getDPMStatus - return code:0x%x", rc);
            // If the second command fails, the maps keep the 0 bytes arrived that prepare gave
            // them.
            if (rc == 0)
                takeArrived();
        }
    }
    // Runs once for both paths. After a second read, a map that has grown again is caught here and
    // fails; there is no third attempt.
    rc = checkMaps(rc);
    if (rc != 0)
        freeMaps();
    debugLog(3, "CLI8 : VantorumFacade::getDPMStatus Exiting with retCode:0x%x", rc);
    return rc;
}

// Sends the caller's record as KV8_DPM_PROPERTIES_SIZE bytes, so the buffer behind the pointer
// must be at least that long.
uint32_t VantorumFacade::setDPMProperties(uint32_t ctrlId, uint8_t* properties)
{
    debugLog(3, "VantorumFacade::setDPMProperties - Entering \n");
    FacadeCmd c(this, KV8_DCMD_DPM_PROP_SET);
    c.record(properties, KV8_DPM_PROPERTIES_SIZE);
    return c.run(ctrlId, "VantorumFacade::setDPMProperties", kExitLineBreak);
}

namespace {
// The bytes of each element the readers of the monitoring lists reach.
constexpr size_t kBinRecord = sizeof(KV8_DPM_HISTOGRAM_BIN);
constexpr size_t kDataRecord = sizeof(KV8_DPM_DATA);
constexpr size_t kGenericRecord = sizeof(KV8_GENERIC_DATA);
constexpr size_t kIoCountRecord = sizeof(uint64_t);

// What an array header in a buffer of `length` bytes claims, for the debug lines.
fw::ArrayShape claimed(const uint8_t* buffer, uint32_t length)
{
    // Record size 0 asks for the header's figures alone, so this may be used for logging before
    // the list has been checked against its real element size.
    return fw::readArrayShape(fw::Answer(buffer, length), 0);
}
uint16_t claimedCount(const uint8_t* buffer, uint32_t length) { return claimed(buffer, length).available; }

// Hands a list the method sized itself over with what arrived of it, and
// fails the read when it is no list its reader may walk; the status.
uint32_t handOverList(FacadeCmd& c, size_t index, uint8_t* buffer, uint32_t size, size_t record,
                      fw::HeldAnswer* out)
{
    // Ownership moves to the holder before the check, so the caller must not delete the buffer
    // even when this returns an error; it has to reset the holder instead. The index is the
    // buffer's position in the command, which is how the arrived length is matched to the list.
    out->take(buffer, size, c.arrived(index));
    const fw::ArrayShape shape = fw::readArrayShape(*out, record, size);
    if (shape.unfit == fw::ArrayUnfit::None)
        return 0;
    debugLog(4, "VantorumFacade - opcode 0x%X buffer %u: %s", c.opcode(), static_cast<unsigned>(index),
             fw::unfitWords(shape).c_str());
    return failUnfitAnswer(VT8_STATUS_DATA_BUF_LENGTH, fw::unfitWords(shape));
}
}  // namespace

// Fetches three property records and the histogram list, with a second command when the list does
// not fit. Success hands the caller ownership of the three records, to be released with operator
// delete. Failures before the second read leave the three out pointers unwritten, while a failed
// second read sets them to null.
uint32_t VantorumFacade::getDPMProperties(uint32_t ctrlId, uint8_t** current, uint8_t** populated,
                                          uint8_t** modifiable, fw::HeldAnswer* histogram)
{
    debugLog(3, "VantorumFacade::getDPMProperties Entering\n");
    uint8_t** out[3] = {current, populated, modifiable};
    // The first read goes into private records, so the caller's pointers are not touched until its
    // outcome is known.
    uint8_t* own[3];
    for (uint8_t*& r : own)
        r = static_cast<uint8_t*>(facade::newZeroedRecord(KV8_DPM_PROPERTIES_SIZE));
    uint8_t* bins = facade::newZeroed(VT8_TWO_CALL_FIRST_SIZE);
    auto releaseOwn = [&]() {
        for (uint8_t* r : own)
            ::operator delete(r);
    };
    FacadeCmd c(this, KV8_DCMD_DPM_PROP_GET);
    auto addBuffers = [&](uint8_t* const* records, uint8_t* array, uint32_t arraySize) {
        // The list is rebuilt from scratch for each command. The records take buffers 0 to 2 and
        // the histogram buffer 3, the index passed to handOverList.
        c.clearBuffers();
        for (unsigned i = 0; i < 3; ++i)
            c.fromRecord(records[i], KV8_DPM_PROPERTIES_SIZE, "properties record");
        c.from(array, arraySize);
        debugLog(3, "VantorumFacade::getDPMProperties DCMD OpCode: 0x%X", c.opcode());
    };
    addBuffers(own, bins, VT8_TWO_CALL_FIRST_SIZE);
    uint32_t status = c.issue(ctrlId);
    debugLog(4, "VantorumFacade::getDPMProperties - VT return code:0x%x", status);
    debugLog(4, "VantorumFacade::getDPMProperties - tmpHistBinArray->arrayHeader.availableNumberOfElements:%d",
           claimedCount(bins, VT8_TWO_CALL_FIRST_SIZE));
    debugLog(4, "VantorumFacade::getDPMProperties - tmpHistBinArray->arrayHeader.sizeOfEachElementInBytes:%d",
           claimed(bins, VT8_TWO_CALL_FIRST_SIZE).element);
    // The elements start after the 8-byte header, so index 16 is byte 8 of the first bin.
    debugLog(4, "VantorumFacade::getDPMProperties - tmpHistBinArray->.unit:%d", bins[8 + 8]);
    if (status != 0) {
        releaseOwn();
        delete[] bins;
        debugLog(3, "VantorumFacade::getDPMProperties Exiting with retCode : %d\n", status);
        return status;
    }
    bool fitted = c.fits();
    debugLog(3, "VantorumFacade::getDPMProperties Exiting with isBufferLengthEnough:%d, retCode : %d\n",
           fitted ? 1 : 0, status);
    if (fitted) {
        status = handOverList(c, 3, bins, VT8_TWO_CALL_FIRST_SIZE, kBinRecord, histogram);
        // The histogram holder already owns bins at this point, so resetting it takes the place of
        // a delete[] here.
        if (status != 0) {
            releaseOwn();
            histogram->reset();
            return status;
        }
        for (unsigned i = 0; i < 3; ++i)
            *out[i] = own[i];
        return 0;
    }
    // The size has to be taken from the header before bins is deleted a few lines below.
    uint32_t size = facade::arrayNeed(bins);
    debugLog(4, "VantorumFacade::getDPMProperties - histArrCount:%d\n", claimedCount(bins, VT8_TWO_CALL_FIRST_SIZE));
    // The two constants agree with each other: an array with one bin is the 8-byte header plus 16
    // bytes, 24 in all.
    debugLog(4, "VantorumFacade::getDPMProperties - size KV8_DPM_HISTOGRAM_BIN_ARRAY:%d\n", 24);
    debugLog(4, "VantorumFacade::getDPMProperties - size KV8_DPM_HISTOGRAM_BIN:%d\n", 16);
    debugLog(4, "VantorumFacade::getDPMProperties - histArrSize:%d\n", size);
    delete[] bins;
    // The claim is tested before anything is allocated from it, so an absurd count in the header
    // cannot turn into a huge allocation.
    if (facade::claimPastLimit(size)) {
        releaseOwn();
        status = c.failPastLimit(ctrlId);
        debugLog(3, "VantorumFacade::getDPMProperties Exiting with retCode : %d\n", status);
        return status;
    }
    uint8_t* records[3];
    // The second read gets its own zeroed records, so nothing from the first answer can show
    // through. The first set is released once the command is over.
    for (unsigned i = 0; i < 3; ++i) {
        records[i] = static_cast<uint8_t*>(facade::newZeroedRecord(KV8_DPM_PROPERTIES_SIZE));
        *out[i] = records[i];
    }
    uint8_t* grown = facade::newZeroed(size);
    c.refreshFrame();
    addBuffers(records, grown, size);
    status = c.issue(ctrlId);
    debugLog(3, "VantorumFacade::getDPMProperties - histBinArray : %d ", claimedCount(grown, size));
    logHexDump(3, grown, static_cast<int>(size));
    // The histogram may have grown between the two reads: never walked past
    // what its buffer holds.
    if (status == 0 && !facade::arrayHeld(grown, size))
        status = c.failOutgrown(ctrlId);
    // After the hand-over grown belongs to the histogram holder. It is deleted here only if the
    // command failed or the list outgrew it, as neither case reaches the holder.
    if (status == 0)
        status = handOverList(c, 3, grown, size, kBinRecord, histogram);
    else
        delete[] grown;
    releaseOwn();
    // A failed read hands nothing on.
    if (status != 0) {
        // The out pointers were set before the command ran, so they are cleared along with the
        // memory; otherwise the caller would be left with dangling pointers.
        for (unsigned i = 0; i < 3; ++i) {
            ::operator delete(records[i]);
            *out[i] = nullptr;
        }
        // If handOverList took the list and then refused it, the holder still has the buffer, and
        // this lets it go.
        histogram->reset();
    }
    debugLog(3, "VantorumFacade::getDPMProperties Exiting with retCode : %d\n", status);
    return status;
}

// Reads three lists and two fixed-size records for the drive chosen by mailbox word 0. A first
// command with standard buffers either fits or supplies the sizes for a second one. The out
// pointers for the average and the total are written only on success, and the caller then owns
// both records.
uint32_t VantorumFacade::getDpmData(uint32_t ctrlId, fw::HeldAnswer* data, fw::HeldAnswer* generic,
                                    fw::HeldAnswer* ioCounts, uint8_t** average, KV8_DCMD_MBOX mbox,
                                    uint8_t** total)
{
    debugLog(3, "VantorumFacade::getDpmData Entering");
    fw::HeldAnswer* outArrays[3] = {data, generic, ioCounts};
    // Runs parallel to outArrays and to command buffers 0 to 2: the i-th size is the element
    // length that the reader of the i-th list needs.
    static const size_t kRecord[3] = {kDataRecord, kGenericRecord, kIoCountRecord};
    uint8_t* arrays[3];
    uint32_t sizes[3] = {VT8_TWO_CALL_FIRST_SIZE, VT8_TWO_CALL_FIRST_SIZE, VT8_TWO_CALL_FIRST_SIZE};
    for (uint8_t*& a : arrays)
        a = facade::newZeroed(VT8_TWO_CALL_FIRST_SIZE);
    // Unlike the lists, these two records have a fixed size and serve both commands. They are
    // freed only when the method fails.
    uint8_t* runAvg = static_cast<uint8_t*>(facade::newZeroedRecord(KV8_DPM_RUNNING_AVERAGE_SIZE));
    uint8_t* dpmTotal = static_cast<uint8_t*>(facade::newZeroedRecord(KV8_DPM_TOTAL_SIZE));
    // Taking the array by reference keeps its length of 3 in the type, which the range loop needs.
    auto releaseArrays = [](uint8_t* (&a)[3]) {
        for (uint8_t* p : a)
            delete[] p;
    };
    auto releaseRecords = [&]() {
        ::operator delete(runAvg);
        ::operator delete(dpmTotal);
    };
    FacadeCmd c(this, KV8_DCMD_DPM_DATA_GET);
    c.frame.mbox.w[0] = mbox.w[0];
    // The lists handed over with what arrived of them, each checked as its
    // reader needs it; on failure nothing is handed on.
    auto handOver = [&](uint8_t* (&a)[3]) {
        uint32_t rc = 0;
        for (unsigned i = 0; i < 3; ++i) {
            // Once a list has failed, the remaining ones are not given to a holder and must be
            // deleted here. If list 1 is unfit, lists 0 and 1 are already held and go with the
            // reset below, while list 2 is deleted in this loop.
            if (rc == 0)
                rc = handOverList(c, i, a[i], sizes[i], kRecord[i], outArrays[i]);
            else
                delete[] a[i];
        }
        if (rc != 0) {
            for (fw::HeldAnswer* o : outArrays)
                o->reset();
            releaseRecords();
            return rc;
        }
        *average = runAvg;
        *total = dpmTotal;
        return 0u;
    };

    // The lists must come first, since handOver uses the loop index as the buffer index. Lengths
    // come from sizes as it stands at the call, so sizes has to be updated before the larger
    // buffers are added.
    auto addBuffers = [&](uint8_t* (&a)[3]) {
        c.clearBuffers();
        for (unsigned i = 0; i < 3; ++i)
            c.from(a[i], sizes[i]);
        c.fromRecord(runAvg, KV8_DPM_RUNNING_AVERAGE_SIZE, "running average record");
        c.fromRecord(dpmTotal, KV8_DPM_TOTAL_SIZE, "total record");
        debugLog(4, "VantorumFacade::getDpmData - dcmdPassthru->mbox.w[0]:%d", c.frame.mbox.w[0]);
        debugLog(3, "VantorumFacade::getDpmData DCMD OpCode: 0x%X", c.opcode());
    };
    auto logCounts = [&](uint8_t* (&a)[3], const uint32_t* need) {
        debugLog(4, "VantorumFacade::getDpmData - dpmDataArrCount:%d\n", claimedCount(a[0], sizes[0]));
        debugLog(4, "VantorumFacade::getDpmData - genDataArrCount:%d\n", claimedCount(a[1], sizes[1]));
        debugLog(4, "VantorumFacade::getDpmData - histArrCount:%d\n", claimedCount(a[2], sizes[2]));
        debugLog(4, "VantorumFacade::getDpmData - dpmDataArrSize:%d\n", need[0]);
        debugLog(4, "VantorumFacade::getDpmData - genDataArrSize:%d\n", need[1]);
        debugLog(4, "VantorumFacade::getDpmData - histArrSize:%d\n", need[2]);
    };
    addBuffers(arrays);
    uint32_t status = c.issue(ctrlId);
    if (status != 0) {
        releaseArrays(arrays);
        releaseRecords();
        debugLog(3, "VantorumFacade::getDpmData - Exiting with retCode:0x%x", status);
        return status;
    }
    // Worked out even when the answer fits, because the log prints it; the second read is then
    // sized from the same values.
    uint32_t need[3];
    for (unsigned i = 0; i < 3; ++i)
        need[i] = facade::arrayNeed(arrays[i]);
    logCounts(arrays, need);
    debugLog(4, "VantorumFacade::getDpmData - tmpHistArr->arrayHeader.sizeOfEachElementInBytes:%d\n",
           claimed(arrays[2], sizes[2]).element);
    bool fitted = c.fits();
    if (fitted) {
        debugLog(3, "VantorumFacade::dpmDataArr - tmpDpmDataArr : %d ", claimedCount(arrays[0], sizes[0]));
        logHexDump(3, arrays[0], static_cast<int>(VT8_TWO_CALL_FIRST_SIZE));
        debugLog(3, "VantorumFacade::genDataArr - histGenArr / IO Count : %d ", claimedCount(arrays[1], sizes[1]));
        logHexDump(3, arrays[1], static_cast<int>(VT8_TWO_CALL_FIRST_SIZE));
        debugLog(3, "VantorumFacade::getDpmData - tmpHistArr : %d ", claimedCount(arrays[2], sizes[2]));
        logHexDump(3, arrays[2], static_cast<int>(VT8_TWO_CALL_FIRST_SIZE));
        debugLog(3, "VantorumFacade::runAvg - ");
        logHexDump(3, runAvg, static_cast<int>(KV8_DPM_RUNNING_AVERAGE_SIZE));
        debugLog(3, "VantorumFacade::dpmTotal - ");
        logHexDump(3, dpmTotal, static_cast<int>(KV8_DPM_TOTAL_SIZE));
        debugLog(4, "VantorumFacade::getDpmData isBufferLengthEnough: %d", 1);
        // From here handOver is responsible for the three lists and both records, on success and
        // on failure, so no release follows.
        status = handOver(arrays);
        debugLog(3, "VantorumFacade::getDpmData - Exiting with retCode:0x%x", status);
        return status;
    }
    debugLog(4, "VantorumFacade::getDpmData isBufferLengthEnough: %d", 0);
    logCounts(arrays, need);
    // Nothing is allocated for a list no controller keeps.
    for (unsigned i = 0; i < 3; ++i) {
        // All three claims pass this test before the first allocation, so a bad third list leaves
        // no half-built second set to free.
        if (facade::claimPastLimit(need[i])) {
            releaseArrays(arrays);
            releaseRecords();
            status = c.failPastLimit(ctrlId);
            debugLog(3, "VantorumFacade::getDpmData - Exiting with retCode:0x%x", status);
            return status;
        }
    }
    uint8_t* second[3];
    for (unsigned i = 0; i < 3; ++i) {
        // handOver and addBuffers both read sizes, so it must describe the second set from now on.
        sizes[i] = need[i];
        second[i] = facade::newZeroed(need[i]);
    }
    c.refreshFrame();
    addBuffers(second);
    status = c.issue(ctrlId);
    debugLog(4, "VantorumFacade::getDpmData retCode: %d", status);
    // The predicate accepts each of the lists. The last lambda builds the buffer list from second
    // and sizes as they are when it is called, so a repeat uses any pointers or lengths changed in
    // the meantime.
    status = facade::rereadOwnBuffers(c, ctrlId, status, second, sizes, [](size_t) { return true; }, [&] {
        addBuffers(second);
        return c.issue(ctrlId);
    });
    releaseArrays(arrays);
    // On failure no holder has taken a list yet, so the second set is freed here. On success
    // handOver does its own cleaning up if a list turns out to be unfit.
    if (status != 0) {
        releaseArrays(second);
        releaseRecords();
    } else {
        debugLog(3, "VantorumFacade::dpmDataArr - dpmDataArray :  ");
        logHexDump(3, second[0], static_cast<int>(sizes[0]));
        debugLog(3, "VantorumFacade::genDataArr - lctGenDataArray :  ");
        logHexDump(3, second[1], static_cast<int>(sizes[1]));
        debugLog(3, "VantorumFacade::getDpmData - histogramArray : KV8_GENERIC_BIGNUMBER_ARRAY / IO Count");
        logHexDump(3, second[2], static_cast<int>(sizes[2]));
        status = handOver(second);
    }
    debugLog(3, "VantorumFacade::getDpmData - Exiting with retCode:0x%x", status);
    return status;
}
