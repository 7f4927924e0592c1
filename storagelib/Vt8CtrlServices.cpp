// Controller-level services: serial number from the manufacturing pages,
// IOC change count, cache refresh and the host diagnostic buffers, with the
// driver commands (no MPI request) they and start-up use.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "storagelib/Vt8Devices.h"

namespace {

// Uses the lookup that takes no mutex. An unknown id leaves the pointer null, and that is what
// callers test.
VT8_CTRL_T* lookup(uint32_t id)
{
    VT8_CTRL_T* c = nullptr;
    getSystemCtrlWithoutMutex(id, &c);
    return c;
}

uint32_t rd32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Keeps the top two bits of the first header byte and replaces the low six: a byte of 0x85
// contributes 0x80 before the filled mark is added.
void markFilled(uint8_t* header) { header[0] = static_cast<uint8_t>((header[0] & 0xC0) | VT8_HEADER_FILLED_SINGLE); }

// Common checks of the five diagnostic-buffer commands.
uint32_t diagCommonChecks(LibCmdParam* plcp, uint32_t minBuffers, uint32_t flag0)
{
    // The commands share this name in the log, so a message from here does not tell which of them
    // failed.
    const char* me = "SendDiagBuffer";
    // The checks run controller, count, buffer, flag, and the first failure decides the code.
    // Nothing is written to the packet; each caller stores the code in VTStatus itself.
    if (lookup(plcp->ctrlId) == nullptr) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: No controller with this ctrlId 0x%x", me, plcp->ctrlId);
        return VT8_STATUS_INVALID_CTRL_ID;
    }
    // Must come before databuf[0] is looked at. Callers pass at least 1, so a packet without
    // buffers never gets past this test.
    if (plcp->numDataBufElements < minBuffers) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: Exit, plcp->cmdRsp.VTStatus=0x%x", me, VT8_STATUS_DATA_BUF_COUNT_ZERO);
        return VT8_STATUS_DATA_BUF_COUNT_ZERO;
    }
    const VT8_DATA_BUF_T& b = plcp->databuf[0];
    // Eight bytes is the least that holds a header, whose first byte most callers overwrite on
    // success.
    if (vt8BufPtr(b) == nullptr || b.length < 8) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: Buffer too short, plcp->databuf[0].length=0x%x, status=0x%x", me, b.length,
                    VT8_STATUS_BUFFER_TOO_SHORT);
        return VT8_STATUS_BUFFER_TOO_SHORT;
    }
    if (b.flags != flag0) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: Invalid databuf[0] flag , plcp->cmdRsp.VTStatus=0x%x", me,
                    VT8_STATUS_INVALID_DATA_BUF_FLAG);
        return VT8_STATUS_INVALID_DATA_BUF_FLAG;
    }
    return 0;
}

}  // namespace

// --- driver commands -------------------------------------------------------

uint32_t getIOCChangeCountFunc(uint32_t ctrlId, uint16_t* changeCount)
{
    // The driver delivers a 32-bit word of which the low half is kept: 0x00010005 becomes 5. On
    // failure *changeCount is left alone.
    uint32_t word = 0;
    uint32_t status = 0;
    uint32_t rc = driverPassThru(ctrlId, VT8_DRV_CMD_CHANGE_COUNT, &word, sizeof word, nullptr, 0, &status, nullptr,
                                 VT8_DRV_DIR_IN);
    if (rc == 0) {
        *changeCount = static_cast<uint16_t>(word & 0xFFFF);
        vt8DebugLog(VT8_DBG_DETAIL, "%s: ChangeCount 0x%x", __func__, *changeCount);
    }
    return rc;
}

uint32_t registerDiagBuff(uint32_t ctrlId, uint8_t type, uint32_t* errnoOut)
{
    // The driver takes a four-byte payload with the type first and the rest zero.
    uint8_t payload[4] = {type, 0, 0, 0};
    uint32_t status = 0;
    uint32_t rc = driverPassThru(ctrlId, VT8_DRV_CMD_REGISTER_HDB, nullptr, 0, payload, sizeof payload, &status,
                                 errnoOut, VT8_DRV_DIR_OUT);
    vt8DebugLog(VT8_DBG_DETAIL, "%s: retVal=0x%x pComStatus 0x%x", __func__, rc, errnoOut ? *errnoOut : 0);
    return rc;
}

// Works as registerDiagBuff does, with the same payload and direction and a different driver
// command.
uint32_t refreshDiagBuff(uint32_t ctrlId, uint8_t type, uint32_t* errnoOut)
{
    uint8_t payload[4] = {type, 0, 0, 0};
    uint32_t status = 0;
    uint32_t rc = driverPassThru(ctrlId, VT8_DRV_CMD_REFRESH_HDB, nullptr, 0, payload, sizeof payload, &status,
                                 errnoOut, VT8_DRV_DIR_OUT);
    vt8DebugLog(VT8_DBG_DETAIL, "%s: retVal=0x%x pComStatus 0x%x", __func__, rc, errnoOut ? *errnoOut : 0);
    return rc;
}

// Reads the type at byte 8, the start offset at 16 and the length at 20 of the request, which must
// therefore have 24 bytes; SendDiagBufferUpload makes sure of that. The first 8 bytes of output
// are kept free for the header.
uint32_t uploadDiagBuff(uint32_t ctrlId, const uint8_t* request, uint8_t* output, uint32_t outputLength,
                        uint32_t* errnoOut)
{
    Vt8HdbUpload payload;
    std::memset(&payload, 0, sizeof payload);
    payload.bufType = request[8];
    payload.startOffset = rd32(request + 16);
    // The length is the requester's choice, so it is compared with outputLength - 8. Adding 8 to
    // it instead could wrap: 0xFFFFFFFC + 8 is 4 in 32 bits. A 4096-byte output accepts up to
    // 4088.
    payload.length = rd32(request + 20);
    // The driver writes length bytes from byte 8 of the output buffer on.
    if (outputLength < 8 || payload.length > outputLength - 8)
        return VT8_STATUS_DATA_BUF_LENGTH;
    uint32_t status = 0;
    return driverPassThru(ctrlId, VT8_DRV_CMD_UPLOAD_HDB, output + 8, payload.length, &payload, sizeof payload,
                          &status, errnoOut, VT8_DRV_DIR_BOTH);
}

// Lays out result as 8 bytes it does not touch, an array header at 8 and 24-byte entries from 16.
// The caller must supply 16 bytes plus 24 for each entry asked for, up to two. After a driver
// error the header is still written, with both counts at zero.
uint32_t queryDiagBuff(uint32_t ctrlId, uint8_t* result, uint32_t* errnoOut, uint32_t entries, uint32_t* placedOut)
{
    Vt8HdbStatus hdb;
    std::memset(&hdb, 0, sizeof hdb);
    uint32_t status = 0;
    uint32_t rc = driverPassThru(ctrlId, VT8_DRV_CMD_QUERY_HDB, &hdb, sizeof hdb, nullptr, 0, &status, errnoOut,
                                 VT8_DRV_DIR_IN);
    // A failed call counts as no types, so the reply's contents are not used.
    uint8_t types = rc == 0 ? hdb.num_hdb_types : 0;
    // The driver's reply holds two entries: the answer places those asked
    // for of them and says so, whatever number of types the driver names.
    uint32_t copy = 0;
    if (rc == 0) {
        // The smallest of three numbers wins: entries asked for, the two the reply holds, and the
        // types named. Asking for 5 when one type exists places 1.
        copy = entries < 2 ? entries : 2;
        if (copy > types)
            copy = types;
    }
    VT8_API_HEADER_ARRAY h;
    std::memset(&h, 0, sizeof h);
    h.info = VT8_HEADER_FILLED_ARRAY;
    // This count may be larger than the number placed, which tells a caller that asked for one
    // entry that there are more.
    h.availableNumberOfElements = types;
    h.numberOfArrayElements = static_cast<uint16_t>(copy);
    h.sizeOfEachElementInBytes = sizeof(VT8_DIAG_BUFFER_ENTRY_T);
    std::memcpy(result + 8, &h, sizeof h);
    for (uint32_t i = 0; i < copy; ++i) {
        // Entry 0 covers bytes 16 to 39 and entry 1 starts at 40. Bytes 5 to 7 and 16 to 23 of an
        // entry are not written and keep what the caller's buffer held.
        uint8_t* e = result + 16 + 24 * i;
        std::memcpy(e, &hdb.entry[i].size, 2);
        e[2] = hdb.entry[i].buf_type;
        e[3] = hdb.entry[i].status;
        e[4] = hdb.entry[i].trigger_type;
        std::memcpy(e + 8, &hdb.entry[i].trigger_data, 8);
    }
    if (placedOut)
        *placedOut = copy;
    return rc;
}

// The second parameter is unnamed and ignored. Controllers on the NVMe driver are turned away
// before any command is sent.
uint32_t enableEventPEL(uint32_t ctrlId, uint32_t, uint8_t eventClass, uint16_t localeMask, uint32_t* errnoOut)
{
    VT8_CTRL_T* c = lookup(ctrlId);
    if (c == nullptr) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: pCtrl is NULL for ctrlId 0x%x", __func__, ctrlId);
        return VT8_STATUS_INVALID_CTRL_ID;
    }
    if (c->driverType == VT8_DRIVER_TYPE_NVME)
        return VT8_STATUS_NOT_FOR_NVME_DRIVER;
    Vt8PelEnable payload{localeMask, eventClass, 0};
    uint32_t status = 0;
    uint32_t rc = driverPassThru(ctrlId, VT8_DRV_CMD_PEL_ENABLE, nullptr, 0, &payload, sizeof payload, &status,
                                 errnoOut, VT8_DRV_DIR_OUT);
    if (rc != 0)
        vt8DebugLog(VT8_DBG_ERROR, "%s: pel enable failed", __func__);
    return rc;
}

// Must succeed before getLogData is used: the entry count the driver returns here is stored in the
// controller and sizes that later read. A failure leaves the earlier count in place.
uint32_t enableLogData(uint32_t ctrlId, uint32_t, uint32_t* errnoOut)
{
    VT8_CTRL_T* c = lookup(ctrlId);
    if (c == nullptr) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: pCtrl is NULL for ctrlId 0x%x", __func__, ctrlId);
        return VT8_STATUS_INVALID_CTRL_ID;
    }
    if (c->driverType == VT8_DRIVER_TYPE_NVME)
        return VT8_STATUS_NOT_FOR_NVME_DRIVER;
    uint32_t word = 0;
    uint32_t status = 0;
    uint32_t rc = driverPassThru(ctrlId, VT8_DRV_CMD_LOG_DATA_ENABLE, &word, sizeof word, nullptr, 0, &status,
                                 errnoOut, VT8_DRV_DIR_IN);
    if (rc == 0)
        c->logDataEntryCount = static_cast<uint16_t>(word & 0xFFFF);
    else
        vt8DebugLog(VT8_DBG_ERROR, "%s: logData enable failed", __func__);
    return rc;
}

// The caller gets no length to check: buffer must hold 108 bytes for each entry counted by
// enableLogData, so a count of 10 needs 1080.
uint32_t getLogData(uint32_t ctrlId, void* buffer, uint32_t* errnoOut)
{
    VT8_CTRL_T* c = lookup(ctrlId);
    if (c == nullptr) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: pCtrl is NULL for ctrlId 0x%x", __func__, ctrlId);
        return VT8_STATUS_INVALID_CTRL_ID;
    }
    if (c->driverType == VT8_DRIVER_TYPE_NVME)
        return VT8_STATUS_NOT_FOR_NVME_DRIVER;
    uint32_t status = 0;
    // The count is widened before the multiplication; even 65535 entries give 7077780 bytes, well
    // within 32 bits.
    uint32_t rc = driverPassThru(ctrlId, VT8_DRV_CMD_LOG_DATA, buffer, uint32_t(c->logDataEntryCount) * 108, nullptr,
                                 0, &status, errnoOut, VT8_DRV_DIR_IN);
    if (rc != 0)
        vt8DebugLog(VT8_DBG_ERROR, "%s: logData get failed", __func__);
    return rc;
}

// --- serial number ---------------------------------------------------------

bool vt8FindVpdSerial(const uint8_t* vpd, size_t vpdLength, const uint8_t** serial, size_t* serialLength)
{
    // PCI vital product data opens with the identifier string, tag 0x82, followed by a two-byte
    // length, low byte first. Anything else at the start is treated as having no serial number.
    if (vpdLength < 3 || vpd[0] != 0x82)
        return false;
    // Skips the identifier string: a length of 10 puts the next tag at 13.
    size_t index = size_t(vpd[1] | (vpd[2] << 8)) + 3;
    while (index < vpdLength) {
        uint8_t tag = vpd[index];
        // Large resources have the top bit set, so a small one such as the end tag 0x78 stops the
        // search here.
        if (tag <= 0x80) {
            vt8DebugLog(VT8_DBG_DETAIL, "%s: currentByte=0x%x less than VT8_VPD_DATA_RESOURCE_TAG(0x80)",
                        "getControllerSerialNumber", tag);
            return false;
        }
        if (index + 3 > vpdLength)
            return false;
        size_t dataLength = size_t(vpd[index + 1] | (vpd[index + 2] << 8));
        size_t data = index + 3;
        // Only the keyword walk uses the clipped end. The step to the next resource uses the
        // claimed length, so an overlong claim ends the outer loop.
        size_t end = data + dataLength;
        if (end > vpdLength)
            end = vpdLength;   // every keyword must lie inside the VPD read
        size_t k = data;
        while (k + 2 <= end) {
            // The length byte itself may lie past the end, when just the two letters fit; it then
            // counts as 0 and is not read.
            size_t kwLength = k + 2 < end ? vpd[k + 2] : 0;
            size_t kwData = k + 3;
            // Either SN or S2 is accepted, and whichever comes first in the data wins.
            if ((vpd[k] == 'S' && vpd[k + 1] == 'N') || (vpd[k] == 'S' && vpd[k + 1] == '2')) {
                // True when the letters were the last two bytes: the value would start one past
                // the end, and the subtraction below would wrap.
                if (kwData > end)
                    return false;
                // A keyword that claims 20 bytes with 12 left yields 12.
                size_t avail = end - kwData;
                *serial = vpd + kwData;
                *serialLength = kwLength < avail ? kwLength : avail;
                // *serial points into vpd and is not terminated, so the caller must copy it before
                // releasing that memory.
                return true;
            }
            // Moves at least 3 bytes even for an empty keyword, so the walk always ends.
            k += 3 + kwLength;
        }
        index = data + dataLength;
    }
    return false;
}

// Tries the product data in page 1 first and falls back to the serial field of page 0. staticInfo
// and the optional bitmap share one layout, so the same offset marks the field as valid. After the
// fallback the result is that of the page 0 read, which can be 0 with the field left unchanged
// because the page had no serial.
uint32_t getControllerSerialNumber(uint32_t ctrlId, uint8_t* staticInfo, uint8_t* bitmap, uint64_t context)
{
    auto* page1 = static_cast<uint8_t*>(std::calloc(1, sizeof(Mpi3ManPage1)));
    if (page1 == nullptr) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: [pMpiManPage1] memory allocation failed", __func__);
        return VT8_STATUS_NO_MEMORY;
    }
    VT8_CMD_RSP_T scratch;
    std::memset(&scratch, 0, sizeof scratch);
    uint32_t rc = getManPage1(ctrlId, page1, context, &scratch);
    if (rc == 0) {
        // Bytes 4 and 5 give the page length in four-byte words, low byte first.
        uint16_t words = static_cast<uint16_t>(page1[4] | (page1[5] << 8));
        // The walk never leaves the 512 VPD bytes read.
        size_t vpdLength = size_t(words) * 4;
        // Takes off the 16 bytes ahead of the product data: 132 words are 528 bytes and leave 512.
        // A page of four words or fewer leaves 0, and the search then finds nothing.
        vpdLength = vpdLength > 16 ? vpdLength - 16 : 0;
        if (vpdLength > 512)
            vpdLength = 512;
        const uint8_t* serial = nullptr;
        size_t serialLength = 0;
        if (vt8FindVpdSerial(page1 + offsetof(Mpi3ManPage1, VPD), vpdLength, &serial, &serialLength)) {
            size_t n = serialLength < 32 ? serialLength : 32;
            // Clearing the field first leaves zeros behind a serial shorter than 32 bytes. One of
            // 32 or more fills the field with no terminator.
            std::memset(staticInfo + kv8si::serialNumberOffset, 0, 32);
            std::memcpy(staticInfo + kv8si::serialNumberOffset, serial, n);
            if (bitmap)
                std::memset(bitmap + kv8si::serialNumberOffset, 0x01, 32);
            // Freed only after the copy, because serial points into this page.
            std::free(page1);
            return 0;
        }
    }
    // Reached both when page 1 could not be read and when it held no serial; a page 1 error is
    // then replaced by the result of page 0.
    std::free(page1);
    auto* page0 = static_cast<uint8_t*>(std::calloc(1, sizeof(Mpi3ManPage0)));
    if (page0 == nullptr) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: [pManPage0] memory allocation failed", __func__);
        return VT8_STATUS_NO_MEMORY;
    }
    std::memset(&scratch, 0, sizeof scratch);
    rc = getManPage0(ctrlId, page0, context, &scratch);
    // A zero first byte means an empty serial, and neither the field nor the bitmap is touched.
    if (rc == 0 && page0[offsetof(Mpi3ManPage0, serialNumber)] != 0) {
        std::memcpy(staticInfo + kv8si::serialNumberOffset, page0 + offsetof(Mpi3ManPage0, serialNumber), 32);
        if (bitmap)
            std::memset(bitmap + kv8si::serialNumberOffset, 0x01, 32);
        // The precision of 32 keeps the log inside the field, which may have no terminator.
        vt8DebugLog(VT8_DBG_DETAIL, "%s: (MANPAGE_0)SerialNum: %.32s", __func__,
                    reinterpret_cast<const char*>(page0 + offsetof(Mpi3ManPage0, serialNumber)));
    }
    std::free(page0);
    return rc;
}

// --- 1/0x10D, 1/0x10E ------------------------------------------------------

uint32_t getIOCChangeCount(LibCmdParam* plcp)
{
    VT8_CMD_RSP_T& rsp = plcp->cmdRsp;
    // Stores and returns the same code, so the packet and the return value cannot differ on the
    // early exits.
    auto fail = [&](uint32_t rc) {
        rsp.VTStatus = rc;
        return rc;
    };
    // Comes first because databuf[0] may be used only when the packet has an element.
    if (plcp->numDataBufElements == 0) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: Invalid numDataBufElements %d, plcp->cmdRsp.VTStatus=0x%x", __func__, 0,
                    VT8_STATUS_DATA_BUF_COUNT_INVALID);
        return fail(VT8_STATUS_DATA_BUF_COUNT_INVALID);
    }
    VT8_DATA_BUF_T& b = plcp->databuf[0];
    if (vt8BufPtr(b) == nullptr || b.length == 0)
        return fail(VT8_STATUS_INVALID_DATA_BUF);
    if (b.flags != VT8_DATA_FLAG_OUT_OF_LIB)
        return fail(VT8_STATUS_INVALID_DATA_BUF_FLAG);
    if (lookup(plcp->ctrlId) == nullptr)
        return fail(VT8_STATUS_INVALID_CTRL_ID);
    uint16_t count = 0;
    uint32_t rc = getIOCChangeCountFunc(plcp->ctrlId, &count);
    if (rc != 0) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: getIOCChangeCountFunc Failed , status=0x%x", __func__, rc);
        vt8SetBufResult(rsp, 0, 0, VT8_BUF_STATUS_PENDING);
        // The driver's own code goes to the log; the caller gets one general code for each failure
        // of the driver call.
        rc = VT8_STATUS_CHANGE_COUNT_FAILED;
    } else {
        // A one-byte buffer gets the first byte of the count as stored in memory, and the reported
        // length says 1.
        uint32_t n = b.length < 2 ? b.length : 2;
        std::memcpy(vt8BufPtr(b), &count, n);
        vt8SetBufResult(rsp, 0, n, VT8_BUF_STATUS_FILLED);
    }
    rsp.dataBufStatus.numberOfElements = plcp->numDataBufElements;
    for (uint32_t i = 1; i < plcp->numDataBufElements && i < VT8_MAX_DATA_BUFS; ++i)
        vt8SetBufResult(rsp, i, 0, VT8_BUF_STATUS_UNTOUCHED);
    rsp.VTStatus = rc;
    return rc;
}

// Reads the IOC facts, the time-outs and, if switched on, the print strings again. A failed step
// does not stop the later ones, and the first failure decides the result: if facts and time-outs
// both fail, the facts code is returned.
uint32_t refreshCtrlCache(LibCmdParam* plcp)
{
    std::vector<uint8_t> facts(sizeof(Mpi3IOCFactsData), 0);
    VT8_CTRL_T* c = lookup(plcp->ctrlId);
    if (c == nullptr) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: Invalid Controller ctrlID=0x%x", __func__, plcp->ctrlId);
        plcp->cmdRsp.VTStatus = VT8_STATUS_INVALID_CTRL_ID;
        return VT8_STATUS_INVALID_CTRL_ID;
    }
    vt8ForgetContracts();
    uint32_t result = 0;
    VT8_CMD_RSP_T scratch;
    std::memset(&scratch, 0, sizeof scratch);
    // Inner commands answer into scratch, which keeps their status out of the caller's response.
    uint32_t rc = getIOCFacts(plcp->ctrlId, facts.data(), plcp->context, &scratch);
    if (rc != 0) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: getIOCFacts failed retVal=0x%x", __func__, rc);
        result = VT8_STATUS_IOC_FACTS_FAILED;
    } else {
        // The byte buffer is copied into a typed structure before its fields are read. The
        // controller's three values change only after a good read, so a failure keeps the old
        // ones.
        Mpi3IOCFactsData f;
        std::memcpy(&f, facts.data(), sizeof f);
        c->replyFrameSize = f.ReplyFrameSize;
        c->iocRequestFrameSize = f.IOCRequestFrameSize;
        c->personality = f.Flags & MPI3_IOCFACTS_FLAGS_PERSONALITY_MASK;
    }
    // This is non-zero only when memory ran out. A time-out read the firmware refused returns 0
    // and does not show up as a failed refresh.
    rc = updateCommandResponseTimeouts(c);
    if (rc != 0) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: updateCommandResponseTimeouts failed retVal=0x%x", __func__, rc);
        if (result == 0)
            result = VT8_STATUS_TIMEOUT_REFRESH_FAILED;
    }
    if (gVT8Debug.printStringSwitch) {
        rc = refreshPrintStringsTable(plcp);
        if (rc != 0) {
            vt8DebugLog(VT8_DBG_ERROR, "%s: refreshPrintStringsTable failed retVal=0x%x", __func__, rc);
            if (result == 0)
                result = VT8_STATUS_PRINT_STRING_REFRESH_FAILED;
        }
    }
    // refreshPrintStringsTable was handed the caller's own packet, so the response is cleared
    // after it and before the final status goes in.
    std::memset(&plcp->cmdRsp, 0, sizeof plcp->cmdRsp);
    plcp->cmdRsp.VTStatus = result;
    return result;
}

// --- host diagnostic buffers -----------------------------------------------

uint32_t isDiagBufferTypeSupported(uint32_t ctrlId, uint8_t type)
{
    // The 16 leading bytes plus one 24-byte entry, which matches the single entry asked for below.
    std::vector<uint8_t> q(40, 0);
    uint32_t err = 0;
    uint32_t placed = 0;
    // A failed query gives the same 0 as an unsupported type, so callers report both as an invalid
    // buffer type.
    if (queryDiagBuff(ctrlId, q.data(), &err, 1, &placed) != 0)
        return 0;
    uint16_t count;
    // Offset 10 lies in the array header queryDiagBuff writes at 8 and holds the number of types
    // the driver named, not the number placed.
    std::memcpy(&count, q.data() + 10, 2);
    int supported = 0;
    // Only the entries the query placed are looked at.
    auto entryOk = [&](const uint8_t* e) { return e[2] == type && e[3] != 1; };
    // One query is enough when there is at most one type or the first entry already matches. A
    // matching first entry with status 1 gives 0 without a second query.
    if (placed != 0 && (count <= 1 || q[16 + 2] == type)) {
        supported = entryOk(q.data() + 16) ? 1 : 0;
    } else if (count > 1) {
        // Two types need 24 + 40 = 64 bytes, which is 16 plus two entries.
        size_t size = size_t(count - 1) * 24 + 40;
        vt8DebugLog(VT8_DBG_DETAIL, "%s: nArraySize=%d", __func__, static_cast<int>(size));
        std::vector<uint8_t> all(size, 0);
        if (queryDiagBuff(ctrlId, all.data(), &err, count, &placed) == 0) {
            // Bounded by placed and not by count: the driver may name more types than the two
            // entries queryDiagBuff can deliver.
            for (uint32_t i = 0; i < placed; ++i) {
                const uint8_t* e = all.data() + 16 + 24 * i;
                vt8DebugLog(VT8_DBG_DETAIL, "%s: diagBuff->buffers[index].bufferType=%d", __func__, e[2]);
                vt8DebugLog(VT8_DBG_DETAIL, "%s: diagBuff->buffers[index].bufferStatus=%d", __func__, e[3]);
                if (entryOk(e)) {
                    supported = 1;
                    break;
                }
            }
        }
    }
    vt8DebugLog(VT8_DBG_DETAIL, "%s: Exit nDiagBufferTypeSupported=%d", __func__, supported);
    return static_cast<uint32_t>(supported);
}

// Checks the packet, asks the driver whether the type exists, and only then registers it.
uint32_t SendDiagBufferRegister(LibCmdParam* plcp)
{
    uint32_t rc = diagCommonChecks(plcp, 1, VT8_DATA_FLAG_IN_TO_LIB);
    if (rc != 0) {
        plcp->cmdRsp.VTStatus = rc;
        return rc;
    }
    // Cleared after the common checks, so a packet they refuse keeps its earlier response apart
    // from VTStatus.
    std::memset(&plcp->cmdRsp, 0, sizeof plcp->cmdRsp);
    VT8_DATA_BUF_T& b = plcp->databuf[0];
    // The type sits at byte 13. A buffer of 13 bytes or fewer is taken as type 0, which must still
    // pass the support test.
    uint8_t type = b.length > 13 ? vt8BufPtr(b)[13] : 0;
    vt8DebugLog(VT8_DBG_DETAIL, "%s: diagBuffer->BufferType=%d", __func__, type);
    if (isDiagBufferTypeSupported(plcp->ctrlId, type) != 1) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: Error: Invalid Diag Buffer Type 0x%x", __func__, type);
        rc = VT8_STATUS_INVALID_DIAG_BUFFER_TYPE;
    } else {
        uint32_t err = 0;
        rc = registerDiagBuff(plcp->ctrlId, type, &err);
        // Stored before rc is tested, so the caller also gets the driver's error number on
        // failure.
        plcp->cmdRsp.comStatus = err;
        if (rc == 0) {
            markFilled(vt8BufPtr(b));
            vt8SetBufResult(plcp->cmdRsp, 0, b.length, VT8_BUF_STATUS_FILLED);
        }
    }
    plcp->cmdRsp.VTStatus = rc;
    return rc;
}

// Needs 40 bytes, enough for the leading 16 and one entry. queryDiagBuff writes straight into the
// caller's buffer.
uint32_t SendDiagBufferQuery(LibCmdParam* plcp)
{
    uint32_t rc = diagCommonChecks(plcp, 1, VT8_DATA_FLAG_OUT_OF_LIB);
    VT8_DATA_BUF_T& b = plcp->databuf[0];
    if (rc == 0 && b.length < 40) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: Buffer too short, plcp->databuf[0].length=0x%x, status=0x%x", __func__,
                    b.length, VT8_STATUS_DATA_BUF_LENGTH);
        rc = VT8_STATUS_DATA_BUF_LENGTH;
    }
    if (rc != 0) {
        plcp->cmdRsp.VTStatus = rc;
        return rc;
    }
    std::memset(&plcp->cmdRsp, 0, sizeof plcp->cmdRsp);
    // The request is counted from byte 8 and the room from byte 16, and the smaller number is
    // passed on. A 56-byte buffer asks for 2 but has room for 1; with 64 bytes both are 2.
    uint32_t entries = (b.length - 8) / 24;
    vt8DebugLog(VT8_DBG_DETAIL, "%s: nReqArrayElements=%d", __func__, static_cast<int>(entries));
    vt8DebugLog(VT8_DBG_DETAIL, "%s: nBufferReqLength=%d", __func__, static_cast<int>(b.length));
    uint32_t err = 0;
    // The reply's entries start at 16, so only as many as fit are copied.
    uint32_t fit = (b.length - 16) / 24;
    uint32_t placed = 0;
    rc = queryDiagBuff(plcp->ctrlId, vt8BufPtr(b), &err, entries < fit ? entries : fit, &placed);
    plcp->cmdRsp.comStatus = err;
    if (rc == 0) {
        vt8BufPtr(b)[8] = VT8_HEADER_FILLED_ARRAY;
        plcp->cmdRsp.dataBufStatus.numberOfElements = plcp->numDataBufElements;
        // What arrived: the head and the entries placed, not the whole buffer.
        vt8SetBufResult(plcp->cmdRsp, 0, 16 + 24 * placed, VT8_BUF_STATUS_FILLED);
    }
    plcp->cmdRsp.VTStatus = rc;
    return rc;
}

// Sends the type to the driver without the support query that register and upload make, so an
// unknown type is left to the driver to judge.
uint32_t SendDiagBufferRefresh(LibCmdParam* plcp)
{
    uint32_t rc = diagCommonChecks(plcp, 1, VT8_DATA_FLAG_IN_TO_LIB);
    if (rc != 0) {
        plcp->cmdRsp.VTStatus = rc;
        return rc;
    }
    std::memset(&plcp->cmdRsp, 0, sizeof plcp->cmdRsp);
    VT8_DATA_BUF_T& b = plcp->databuf[0];
    // A buffer of exactly 8 bytes has no byte 8, so the index falls back to 0 and the read stays
    // inside.
    uint8_t type = vt8BufPtr(b)[b.length > 8 ? 8 : 0];
    vt8DebugLog(VT8_DBG_DETAIL, "%s: diagBuffer->PageType=%d", __func__, type);
    uint32_t err = 0;
    rc = refreshDiagBuff(plcp->ctrlId, type, &err);
    plcp->cmdRsp.comStatus = err;
    if (rc == 0) {
        markFilled(vt8BufPtr(b));
        vt8SetBufResult(plcp->cmdRsp, 0, b.length, VT8_BUF_STATUS_FILLED);
    }
    plcp->cmdRsp.VTStatus = rc;
    return rc;
}

uint32_t SendDiagBufferUpload(LibCmdParam* plcp)
{
    // Asks for two buffers: the request in databuf[0] and the output in databuf[1]. The second is
    // looked at only once this has succeeded.
    uint32_t rc = diagCommonChecks(plcp, 2, VT8_DATA_FLAG_IN_TO_LIB);
    if (rc == 0) {
        VT8_DATA_BUF_T& d = plcp->databuf[1];
        if (vt8BufPtr(d) == nullptr || d.length < 8) {
            vt8DebugLog(VT8_DBG_ERROR, "%s: Buffer too short, plcp->databuf[1].length=0x%x, status=0x%x", __func__,
                        d.length, VT8_STATUS_BUFFER_TOO_SHORT);
            rc = VT8_STATUS_BUFFER_TOO_SHORT;
        } else if (d.flags != VT8_DATA_FLAG_OUT_OF_LIB) {
            vt8DebugLog(VT8_DBG_ERROR, "%s: Invalid databuf[1] flag , plcp->cmdRsp.VTStatus=0x%x", __func__,
                        VT8_STATUS_INVALID_DATA_BUF_FLAG);
            rc = VT8_STATUS_INVALID_DATA_BUF_FLAG;
        } else if (plcp->databuf[0].length < 24) {
            // uploadDiagBuff reads the request up to byte 23, so a shorter one must stop here.
            rc = VT8_STATUS_BUFFER_TOO_SHORT;
        }
    }
    if (rc != 0) {
        plcp->cmdRsp.VTStatus = rc;
        return rc;
    }
    std::memset(&plcp->cmdRsp, 0, sizeof plcp->cmdRsp);
    VT8_DATA_BUF_T& req = plcp->databuf[0];
    VT8_DATA_BUF_T& data = plcp->databuf[1];
    uint8_t type = vt8BufPtr(req)[8];
    if (isDiagBufferTypeSupported(plcp->ctrlId, type) != 1) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: Error: Invalid Diag Buffer Type 0x%x", __func__, type);
        plcp->cmdRsp.VTStatus = VT8_STATUS_INVALID_DIAG_BUFFER_TYPE;
        return VT8_STATUS_INVALID_DIAG_BUFFER_TYPE;
    }
    vt8DebugLog(VT8_DBG_DETAIL, "%s: repostDiagBuffer.BufferType=%d", __func__, type);
    vt8DebugLog(VT8_DBG_DETAIL, "%s: nLength=%d", __func__, static_cast<int>(rd32(vt8BufPtr(req) + 20)));
    uint32_t err = 0;
    rc = uploadDiagBuff(plcp->ctrlId, vt8BufPtr(req), vt8BufPtr(data), data.length, &err);
    plcp->cmdRsp.comStatus = err;
    if (rc == 0) {
        // The header byte is set after the upload; the driver's data starts at byte 8, so the mark
        // does not disturb it.
        markFilled(vt8BufPtr(data));
        vt8SetBufResult(plcp->cmdRsp, 0, req.length, VT8_BUF_STATUS_FILLED);
        vt8SetBufResult(plcp->cmdRsp, 1, data.length, VT8_BUF_STATUS_FILLED);
    }
    plcp->cmdRsp.VTStatus = rc;
    return rc;
}

// Unlike its siblings it builds an MPI request and sends it through mpiMessagePassthru in a packet
// of its own. It also clears the response before the common checks, so a refused packet carries
// nothing but the new VTStatus.
uint32_t SendDiagBufferManage(LibCmdParam* plcp)
{
    std::memset(&plcp->cmdRsp, 0, sizeof plcp->cmdRsp);
    uint32_t rc = diagCommonChecks(plcp, 1, VT8_DATA_FLAG_IN_TO_LIB);
    if (rc != 0) {
        plcp->cmdRsp.VTStatus = rc;
        return rc;
    }
    VT8_DATA_BUF_T& b = plcp->databuf[0];
    uint8_t type = vt8BufPtr(b)[b.length > 8 ? 8 : 0];
    // A buffer without a byte 9 gives action 0.
    uint8_t action = b.length > 9 ? vt8BufPtr(b)[9] : 0;
    vt8DebugLog(VT8_DBG_DETAIL, "%s: diagBufferManage.BufferType=%d", __func__, type);
    Mpi3DiagBufferManageRequest req;
    std::memset(&req, 0, sizeof req);
    req.header.function = MPI3_FUNCTION_DIAG_BUFFER_MANAGE;
    req.BufferType = type;
    req.Action = action;
    uint8_t reply[16] = {0};
    // The work packet points at req and reply on this stack frame, so it must not be used after
    // this function returns.
    LibCmdParam* work = vt8AllocPacket(3);
    if (work == nullptr) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: Exit pLibCmdParam Memory allocation failed", __func__);
        plcp->cmdRsp.VTStatus = VT8_STATUS_NO_MEMORY;
        return VT8_STATUS_NO_MEMORY;
    }
    work->ctrlId = plcp->ctrlId;
    work->cmdType = VT8_CMD_TYPE_MPI;
    work->cmd = VT8_MPI_MESSAGE_PASSTHRU;
    work->numDataBufElements = 3;
    work->context = plcp->context;
    work->databuf[0].u.address = vt8BufAddr(&req);
    work->databuf[0].length = sizeof req;
    work->databuf[0].flags = VT8_DATA_FLAG_IN_TO_LIB;
    work->databuf[1].u.address = vt8BufAddr(reply);
    work->databuf[1].length = sizeof reply;
    work->databuf[1].flags = VT8_DATA_FLAG_OUT_OF_LIB;
    // Only the direction is set for the third buffer, as this message moves no data beyond request
    // and reply.
    work->databuf[2].flags = VT8_DATA_FLAG_OUT_OF_LIB;
    rc = mpiMessagePassthru(work);
    // Freed before rc is examined, so success and failure both release the packet.
    vt8FreePacket(work);
    vt8DebugLog(VT8_DBG_DETAIL, "%s: retVal=0x%x", __func__, rc);
    if (rc == 0) {
        markFilled(vt8BufPtr(b));
        vt8SetBufResult(plcp->cmdRsp, 0, b.length, VT8_BUF_STATUS_FILLED);
    }
    plcp->cmdRsp.VTStatus = rc;
    return rc;
}
