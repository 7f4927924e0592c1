// Configuration changes, virtual-drive operations and foreign configurations
// of the derived facade.
#include <cstring>

#include "output/DebugLog.h"
#include "facade/FacadeCmd.h"
#include "facade/UnfitAnswer.h"
#include "facade/VantorumFacadeKV.h"

namespace {
// Sets an array record's type and returns count × element + 8.
uint32_t sendArrayLength(uint8_t* record, uint32_t element)
{
    // The type is written into the caller's own record, so the record has to be writable and its
    // count already filled in.
    facade::setHeaderType(record, VT8_HEADER_TYPE_ARRAY);
    // The count is widened to 32 bits before it is multiplied. Three 32-byte arrays give 3 × 32 +
    // 8 = 104 bytes, and an empty list still gives 8, its bare header.
    return static_cast<uint32_t>(facade::arrayCount(record)) * element + 8u;
}

// A list the firmware filled under a status that keeps it (its reason for
// the command, a notice on a change it made): held to what arrived and
// checked as an issue checks a list on success (FacadeCmd::issue). 0, or
// the failed read of a list that does not fit.
uint32_t keptUnderStatus(FacadeCmd& c, size_t index, fw::HeldAnswer* list, size_t record)
{
    // The arrived length has to be set before the shape is read, because the checks below judge
    // the list by it. The index is the buffer's place in the order the command's buffers were
    // added.
    list->setArrived(c.arrived(index));
    const fw::ArrayShape shape = fw::readArrayShape(*list, record, list->size());
    if (shape.unfit == fw::ArrayUnfit::None)
        return 0;
    // This value takes the place of the firmware's status in both callers, so a list that does not
    // fit hides the reason or notice it came with.
    return failUnfitAnswer(VT8_STATUS_DATA_BUF_LENGTH, fw::unfitWords(shape));
}

// The scan's lists after an issue that answered status: the firmware's
// "locked foreign configuration present" keeps them too.
uint32_t keptScanLists(FacadeCmd& c, uint32_t status, fw::HeldAnswer* unlocked, fw::HeldAnswer* locked)
{
    // A success needs no second check here, since the issue already checked its lists. Any other
    // failure has no lists worth keeping, so its status passes through as it is.
    if (status == 0 || !VantorumFacade::lastIsExtendedStatus(KV8_DCMD_FOREIGN_SCAN, KV8_FOREIGN_LOCKED_PRESENT))
        return status;
    // The order has to match the one in which scanForeignConfig adds its arrays: unlocked is
    // buffer 0 and locked is buffer 1.
    fw::HeldAnswer* lists[2] = {unlocked, locked};
    for (size_t i = 0; i < 2; ++i)
        if (uint32_t unfit = keptUnderStatus(c, i, lists[i], sizeof(KV8_CFG_LD_REF)))
            return unfit;
    // The locked status itself is returned, not 0, so the caller learns the reason and has the
    // lists too.
    return status;
}

}  // namespace

// Sends six caller records and receives one list of references in a single command. Each record
// must be non-null with its count set, as every count is read and every header type rewritten
// before the command is built. Of the mailbox, only b[0] is passed on.
uint32_t VantorumFacadeKV::createVirtualDisk(uint32_t ctrlId, uint8_t* arrays, uint8_t* arrayDriveMap,
                                             uint8_t* lds, uint8_t* ldProps, uint8_t* ldParams,
                                             uint8_t* spans, fw::HeldAnswer* result, KV8_DCMD_MBOX mbox)
{
    debugLog(3, "VantorumFacadeKV::createVirtualDisk Entering");
    // The two tables run in parallel: records[i] holds entries of element[i] bytes. Swapping an
    // entry in one without the other would send a wrong length, for example 64 bytes per entry for
    // the spans instead of 8.
    uint8_t* records[6] = {arrays, arrayDriveMap, lds, ldProps, ldParams, spans};
    const uint32_t element[6] = {32, 16, 24, 40, 64, 8};
    uint32_t length[6];
    for (unsigned i = 0; i < 6; ++i)
        length[i] = sendArrayLength(records[i], element[i]);
    debugLog(4, "VantorumFacadeKV::createVirtualDisk - Array count:%d\n", facade::arrayCount(arrays));
    debugLog(4, "VantorumFacadeKV::createVirtualDisk - PD Map Array Count:%d\n",
           facade::arrayCount(arrayDriveMap));
    debugLog(4, "VantorumFacadeKV::createVirtualDisk - ldPropCount:%d\n", facade::arrayCount(ldProps));
    debugLog(4, "VantorumFacadeKV::createVirtualDisk - ldParamsCount:%d\n", facade::arrayCount(ldParams));
    debugLog(4, "VantorumFacadeKV::createVirtualDisk - spanCount:%d\n", facade::arrayCount(spans));
    FacadeCmd c(this, KV8_DCMD_CFG_ADD);
    c.frame.mbox.b[0] = mbox.b[0];
    debugLog(3, "VantorumFacadeKV::createVirtualDisk reusetargetid dcmdPassthru->mbox.b[0]: %d",
           c.frame.mbox.b[0]);
    // The order is that of the command's buffers. The records take places 0 to 5, so the result
    // list lands at 6, the index given to keptUnderStatus below.
    for (unsigned i = 0; i < 6; ++i)
        c.to(records[i], length[i]);
    // The virtual drives made, one reference each; the caller's whatever
    // the status.
    c.array(result, sizeof(KV8_CFG_LD_REF), KV8_CFG_CREATE_RESULT_SIZE);
    // Has to come before run. A repeated creation is not a harmless second read, as a repeated
    // scan is.
    c.sendOnce();
    uint32_t status = c.run(ctrlId, "VantorumFacadeKV::createVirtualDisk");
    // A notice on the creation: the virtual drives were made, and the list
    // tells which.
    if (status != 0 && lastStatusIsNotice(static_cast<int>(status), KV8_DCMD_CFG_ADD))
        if (uint32_t unfit = keptUnderStatus(c, 6, result, sizeof(KV8_CFG_LD_REF)))
            status = unfit;
    // A notice comes back as a non-zero status although the virtual drives exist, so a caller must
    // not take every non-zero value to mean that nothing was made.
    return status;
}

// Carries its whole request in the mailbox and attaches no data buffer. Just w[0] and b[4] are
// copied; anything else the caller set in mbox is dropped.
uint32_t VantorumFacadeKV::deleteLD(uint32_t ctrlId, KV8_DCMD_MBOX mbox)
{
    debugLog(3, "VantorumFacadeKV::deleteLD Entering");
    FacadeCmd c(this, KV8_DCMD_LD_DELETE);
    c.frame.mbox.w[0] = mbox.w[0];
    c.frame.mbox.b[4] = mbox.b[4];
    return c.run(ctrlId, "VantorumFacadeKV::deleteLD");
}

// Takes b[4] alone from the caller's mailbox and goes through runWithRef instead of run, as the
// import and the clearing of foreign configurations below also do.
uint32_t VantorumFacadeKV::clearConfiguration(uint32_t ctrlId, KV8_DCMD_MBOX mbox)
{
    debugLog(3, "VantorumFacadeKV::clearConfiguration Entering");
    FacadeCmd c(this, KV8_DCMD_CFG_CLEAR);
    c.frame.mbox.b[4] = mbox.b[4];
    return c.runWithRef(ctrlId, "VantorumFacadeKV::clearConfiguration");
}

// Sends the spare record and, when it has entries, the map that goes with it. spareMap may be
// null, but spare may not: a field at offset 8 is read from it for the log.
uint32_t VantorumFacadeKV::createHotSpare(uint32_t ctrlId, uint8_t* spare, uint8_t* spareMap)
{
    debugLog(3, "VantorumFacadeKV::createHotSpare Entering");
    FacadeCmd c(this, KV8_DCMD_CFG_SPARE_ADD);
    uint16_t count = spareMap ? facade::arrayCount(spareMap) : 0;
    // The header is counted as one more element, so a map of 3 entries is sent as 4 element sizes.
    // For a count of 0 the length is still one element, but it is only logged.
    uint32_t mapLength = (static_cast<uint32_t>(count) + 1u) * KV8_SPARE_MAP_ELEMENT_SIZE;
    debugLog(4, "VantorumFacadeKV::createHotSpare - arrayCount:%d", count);
    debugLog(4, "VantorumFacadeKV::createHotSpare - SpareArrayMap size:%d", mapLength);
    debugLog(4, "VantorumFacadeKV::createHotSpare - Creating hotspare for drive:%d",
           facade::u16At(spare, 8));
    c.record(spare, KV8_SPARE_RECORD_SIZE);
    // A count of at least 1 also proves that spareMap is not null, since a null map was counted as
    // 0. An empty map is left out of the command altogether.
    if (count >= 1) {
        facade::setHeaderType(spareMap, VT8_HEADER_TYPE_ARRAY);
        c.to(spareMap, mapLength);
    }
    return c.run(ctrlId, "VantorumFacadeKV::createHotSpare");
}

// The drive reference fills w[0] and is the whole request; no record is attached.
uint32_t VantorumFacadeKV::removeHotSpare(uint32_t ctrlId, uint32_t driveRef)
{
    debugLog(3, "VantorumFacadeKV::removeHotSpare Entering");
    FacadeCmd c(this, KV8_DCMD_CFG_SPARE_REMOVE);
    c.frame.mbox.w[0] = driveRef;
    return c.run(ctrlId, "VantorumFacadeKV::removeHotSpare");
}

uint32_t VantorumFacadeKV::reSizeArray(uint32_t ctrlId, uint8_t* arrayRecord, KV8_DCMD_MBOX mbox)
{
    debugLog(3, "VantorumFacadeKV::reSizeArray Entering");
    FacadeCmd c(this, KV8_DCMD_ARRAY_RESIZE);
    c.frame.mbox.w[0] = mbox.w[0];
    debugLog(3, "VantorumFacadeKV::reSizeArray DCMD OpCode: 0x%X, dcmdPassthru->mbox.w[0]= %d",
           c.opcode(), c.frame.mbox.w[0]);
    // The record is sent at a fixed size, so the caller's buffer must hold KV8_ARRAY_RECORD_SIZE
    // bytes whatever the array contains.
    c.record(arrayRecord, KV8_ARRAY_RECORD_SIZE);
    return c.run(ctrlId, "VantorumFacadeKV::reSizeArray", kLogNoOpcode);
}

// Sends the parameters as the first buffer and the drive list, if there is one, as the second.
// drives may be null, and then the command carries the parameters alone.
uint32_t VantorumFacadeKV::issueStartOCE(uint32_t ctrlId, uint8_t* params, uint8_t* drives)
{
    debugLog(3, "VantorumFacadeKV::issueStartOCE Entering");
    FacadeCmd c(this, KV8_DCMD_LD_OCE_START);
    uint16_t count = 0;
    uint32_t length = 0;
    if (drives) {
        count = facade::arrayCount(drives);
        // Two drives give 2 × 4 + 8 = 16 bytes. A list that is present but empty is still sent as
        // its 8-byte header, unlike the empty spare map in createHotSpare.
        length = sendArrayLength(drives, 4);
    }
    debugLog(4, "VantorumFacadeKV::issueStartOCE - numDrives:%d Array size:%d", count, length);
    c.record(params, KV8_LD_OCE_RECORD_SIZE);
    if (drives)
        c.to(drives, length);
    return c.run(ctrlId, "VantorumFacadeKV::issueStartOCE");
}

uint32_t VantorumFacadeKV::setLDProperties(uint32_t ctrlId, uint8_t* props)
{
    debugLog(3, "VantorumFacadeKV::setLDProperties Entering");
    FacadeCmd c(this, KV8_DCMD_LD_PROPERTIES_SET);
    c.record(props, KV8_LD_PROPERTIES_SIZE);
    return c.run(ctrlId, "VantorumFacadeKV::setLDProperties");
}

// Runs whatever opcode the caller chooses, with no data buffer, so it suits operations whose
// arguments all fit in the mailbox.
uint32_t VantorumFacadeKV::issueVirtualDiskOperation(uint32_t ctrlId, uint32_t opcode,
                                                     KV8_DCMD_MBOX mbox)
{
    debugLog(3, "VantorumFacadeKV::issueVirtualDiskOperation - Issuing DCMD opCode:0x%x\n", opcode);
    debugLog(3, "VantorumFacadeKV::issueVirtualDiskOperation - Issuing DCMD mbox.w[0]:0x%x\n", mbox.w[0]);
    debugLog(3, "VantorumFacadeKV::issueVirtualDiskOperation - Issuing DCMD mbox.b[4]:0x%x\n", mbox.b[4]);
    FacadeCmd c(this, opcode);
    // The whole mailbox is copied, not chosen fields, because this method cannot know which of
    // them the given opcode reads.
    std::memcpy(&c.frame.mbox, &mbox, sizeof(mbox));
    return c.run(ctrlId, "VantorumFacadeKV::issueVirtualDiskOperation");
}

uint32_t VantorumFacadeKV::clearPinnedCache(uint32_t ctrlId, uint8_t* ldRefs)
{
    debugLog(3, "VantorumFacadeKV::clearPinnedCache Entering");
    FacadeCmd c(this, KV8_DCMD_LD_PINNED_CACHE_CLEAR);
    debugLog(4, "VantorumFacadeKV::clearPinnedCache - ldCount:%d", facade::arrayCount(ldRefs));
    // The helper sets the header type in the caller's list before the list is attached. Five
    // references make 5 × 4 + 8 = 28 bytes.
    c.to(ldRefs, sendArrayLength(ldRefs, 4));
    return c.run(ctrlId, "VantorumFacadeKV::clearPinnedCache");
}

uint32_t VantorumFacadeKV::clearLdBBMT(uint32_t ctrlId, KV8_DCMD_MBOX mbox)
{
    debugLog(3, "VantorumFacadeKV::clearLdBBMT Entering");
    FacadeCmd c(this, KV8_DCMD_LD_BBMT_CLEAR);
    c.frame.mbox.w[0] = mbox.w[0];
    return c.run(ctrlId, "VantorumFacadeKV::clearLdBBMT");
}

uint32_t VantorumFacadeKV::getVDSecureEraseInfo(uint32_t ctrlId, uint16_t ldId, fw::HeldAnswer* info)
{
    debugLog(3, "VantorumFacadeKV::getVDSecureEraseInfo Entering");
    FacadeCmd c(this, KV8_DCMD_LD_ERASE_INFO_GET);
    c.frame.mbox.s[0] = ldId;
    debugLog(3, "VantorumFacadeKV::getVDSecureEraseInfo PersistentId: %d, DCMD OpCode: 0x%X", ldId,
           c.opcode());
    c.array(info, sizeof(KV8_LD_ERASE_INFO));
    // The count is read inside the callback, from the bytes info holds when issueTwoCall runs it,
    // not from those it held when the lambda was made.
    uint32_t status = c.issueTwoCall(ctrlId, [&] {
        debugLog(4, "VantorumFacadeKV::getVDSecureEraseInfo - availableNumElement:%d", facade::arrayCount(info->bytes()));
    });
    debugLog(4, "VantorumFacadeKV::getVDSecureEraseInfo - VT return code:0x%x", status);
    return status;
}

uint32_t VantorumFacadeKV::startLDSecureErase(uint32_t ctrlId, uint8_t* params)
{
    debugLog(3, "VantorumFacadeKV::startLDSecureErase Entering");
    FacadeCmd c(this, KV8_DCMD_LD_ERASE_START);
    // The log reads byte 12 of params before the record is attached, so params must be non-null
    // here.
    debugLog(4, "VantorumFacadeKV::startLDSecureErase - Erase type:%d", params[12]);
    c.record(params, KV8_LD_ERASE_PARAMS_SIZE);
    return c.run(ctrlId, "VantorumFacadeKV::startLDSecureErase");
}

uint32_t VantorumFacadeKV::abortLDSecureErase(uint32_t ctrlId, KV8_DCMD_MBOX mbox)
{
    debugLog(3, "VantorumFacadeKV::abortLDSecureErase Entering");
    FacadeCmd c(this, KV8_DCMD_LD_ERASE_ABORT);
    c.frame.mbox.w[0] = mbox.w[0];
    return c.run(ctrlId, "VantorumFacadeKV::abortLDSecureErase");
}

// ---- foreign configuration -------------------------------------------------

uint32_t VantorumFacadeKV::scanForeignConfig(uint32_t ctrlId, fw::HeldAnswer* unlocked, fw::HeldAnswer* locked)
{
    debugLog(3, "VantorumFacadeKV::scanForeignConfig Entering");
    FacadeCmd c(this, KV8_DCMD_FOREIGN_SCAN);
    debugLog(3, "VantorumFacadeKV::scanForeignConfig DCMD OpCode: 0x%X", c.opcode());
    // Unlocked first, locked second: keptScanLists picks the arrived lengths by these places.
    c.array(unlocked, sizeof(KV8_CFG_LD_REF));
    c.array(locked, sizeof(KV8_CFG_LD_REF));
    uint32_t status = c.issue(ctrlId);
    debugLog(3, "VantorumFacadeKV::scanForeignConfig Exiting with retCode:0x%x\n", status);
    // Both meanings are the firmware's reasons for this scan: the same
    // number from the driver, the IOC or the firmware's own status is a
    // failure.
    if (lastIsExtendedStatus(KV8_DCMD_FOREIGN_SCAN, KV8_FOREIGN_NONE)) {
        // Finding no foreign configuration counts as success. The arrays are freed and 0 is
        // returned, so a caller must expect a success without lists.
        c.freeArrays();
        return 0;
    }
    // The lists of a success, or of the locked reason, are whole only after
    // a read whose buffers held all they claim.
    auto answered = [](uint32_t s) {
        // The test asks about the last command as well as s, so it has to be given the status of
        // the latest issue. It is why the re-reads are written out here: the locked reason is
        // non-zero, yet its lists must be read in full.
        return s == 0 || lastIsExtendedStatus(KV8_DCMD_FOREIGN_SCAN, KV8_FOREIGN_LOCKED_PRESENT);
    };
    // The first buffers may be too small for what the firmware lists. This first growth is the
    // expected one and is not logged as outgrown.
    if (answered(status) && !c.fits()) {
        debugLog(3, "VantorumFacadeKV::scanForeignConfig DCMD OpCode: 0x%X unlockedDriveCount:%d "
                  "lockedDriveCount:%d",
               c.opcode(), facade::arrayCount(unlocked->bytes()), facade::arrayCount(locked->bytes()));
        c.growArrays();
        status = c.issue(ctrlId);
    }
    // The lists can grow between two reads, so each new answer is measured again. The number of
    // tries is capped at kOutgrownRereads, and a read that fails ends the loop at once because
    // answered is tested first.
    for (unsigned n = 0; answered(status) && !c.holdsAll() && n < FacadeCmd::kOutgrownRereads; ++n) {
        c.logOutgrown();
        c.growArrays();
        status = c.issue(ctrlId);
    }
    // The tries ran out and a list still claims more than its buffer holds; a cut-off list is
    // reported as a failure instead of being handed over as whole.
    if (answered(status) && !c.holdsAll())
        status = c.failOutgrown(ctrlId);
    // After a plain success this returns at once. It does its work for the locked reason, whose
    // lists have not been measured against what arrived.
    status = keptScanLists(c, status, unlocked, locked);
    if (status != 0 && !lastIsExtendedStatus(KV8_DCMD_FOREIGN_SCAN, KV8_FOREIGN_LOCKED_PRESENT))
        c.freeArrays();
    return status;
}

// Needs neither mailbox fields nor buffers from the caller, so the controller id is the only
// input.
uint32_t VantorumFacadeKV::importForeignConfig(uint32_t ctrlId)
{
    debugLog(3, "VantorumFacadeKV::importForeignConfig - Entering \n");
    FacadeCmd c(this, KV8_DCMD_FOREIGN_IMPORT);
    return c.runWithRef(ctrlId, "VantorumFacadeKV::importForeignConfig");
}

uint32_t VantorumFacadeKV::clearForeignConfig(uint32_t ctrlId)
{
    debugLog(3, "VantorumFacadeKV::clearForeignConfig - Entering \n");
    FacadeCmd c(this, KV8_DCMD_FOREIGN_CLEAR);
    return c.runWithRef(ctrlId, "VantorumFacadeKV::clearForeignConfig");
}
