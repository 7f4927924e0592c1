// Expander memory through the SES device (vendor READ / WRITE BUFFER of
// buffer 0xC2 with a 32-bit address and a 16-bit length), the chip's
// component id over SMP or memory, the decision which chip family an
// enclosure carries, flash region sizes and reads, and chip configuration
// pages (buffer 0xE6).
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>

#include "datamgr/DriveDataManager.h"
#include "datamgr/ExpanderChip.h"
#include "datamgr/ExpanderText.h"
#include "facade/VantorumFacade.h"
#include "output/DebugLog.h"
#include "output/TextFormat.h"
#include "storagelib/abi/Answer.h"
#include "storagelib/abi/ScsiDevice.h"
#include "storagelib/abi/Vt8LibTypes.h"

namespace expander {

// The arguments must match the format exactly, as with printf; the text is built in full before it
// reaches the stream.
void put(std::ostream& out, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    out << formatText(format, args);
    va_end(args);
}

}  // namespace expander

namespace {

constexpr uint8_t kReadBuffer = 0x3C;
constexpr uint8_t kWriteBuffer = 0x3B;
constexpr uint8_t kModeVendor = 0x01;
// The data and descriptor modes are the standard READ BUFFER ones, with 24-bit offset and length
// fields. The vendor mode above is laid out differently, see memoryCdb.
constexpr uint8_t kModeData = 0x02;
constexpr uint8_t kModeDescriptor = 0x03;
constexpr uint8_t kMemoryBuffer = 0xC2;
constexpr uint8_t kPageBuffer = 0xE6;
constexpr uint32_t kTarvelDeviceId = 0x4340002C;
constexpr uint32_t kRyxDeviceId = 0xC380002C;
constexpr uint32_t kEccSense = 0x44200000;
// Regions are read in pieces of 256 KiB, well inside the 24-bit length field.
constexpr uint32_t kRegionChunk = 0x40000;
// The most a region holds: the data mode addresses it with 24-bit offsets.
constexpr uint32_t kRegionLimit = 0x1000000;

// The 32-bit address takes bytes 3 to 6, which leaves two bytes for the length. Both are
// big-endian: address 0x44200000 with length 4 gives 44 20 00 00 00 04. A length above 0xFFFF
// would lose its high bits, so the callers refuse it first.
void memoryCdb(uint8_t cdb[10], uint8_t opcode, uint8_t bufferId, uint32_t address, uint32_t length)
{
    cdb[0] = opcode;
    cdb[1] = kModeVendor;
    cdb[2] = bufferId;
    cdb[3] = static_cast<uint8_t>(address >> 24);
    cdb[4] = static_cast<uint8_t>(address >> 16);
    cdb[5] = static_cast<uint8_t>(address >> 8);
    cdb[6] = static_cast<uint8_t>(address);
    cdb[7] = static_cast<uint8_t>(length >> 8);
    cdb[8] = static_cast<uint8_t>(length);
    cdb[9] = 0;
}

// Bits above 23 are dropped; readChunked keeps its offsets and lengths below that by checking the
// region limit first.
void put24(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v >> 16);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v);
}

// Shared end for accesses that are not whole dwords: it logs the name of the width asked for and
// returns -1 without touching the device.
int refuseWidth(const char* name)
{
    debugLog(3, "\n\n !! DriveDataManager::%s This is not supported and call should not come here !! \n", name);
    return -1;
}

}  // namespace

ExpanderChip::ExpanderChip(DriveDataManager& manager, const ExpanderTarget& target)
    : m_manager(manager), m_target(target)
{
}

// The family decides whether getRegionSize applies the ECC correction, so it has to be set before
// a region's size is asked for. isEnclSupported does this when it recognises a chip.
void ExpanderChip::setFamily(uint8_t isTarvel, uint8_t ryxLayout)
{
    m_isTarvel = isTarvel;
    m_ryxLayout = ryxLayout;
}

// Common path for both directions, with a timeout of 10 seconds. A status of 0 says nothing about
// how much data came; scsiIn adds that check for reads.
int ExpanderChip::scsi(const uint8_t* cdb, uint8_t cdbLength, void* data, uint32_t length, uint32_t direction,
                       uint32_t* arrived)
{
    return static_cast<int>(
        m_manager.sesRequest(m_target.sesPersistentId, cdb, cdbLength, data, length, direction, 10, arrived));
}

// Reads and insists on enough data: an answer shorter than need is refused and gives -1 even when
// the command itself succeeded. need is capped at length, so a larger value asks for the whole
// buffer.
int ExpanderChip::scsiIn(const uint8_t* cdb, uint8_t cdbLength, uint8_t* data, uint32_t length, uint32_t need)
{
    uint32_t arrived = 0;
    int status = scsi(cdb, cdbLength, data, length, VT8_DATA_FLAG_OUT_OF_LIB, &arrived);
    if (status != 0)
        return status;
    const fw::DeviceAnswerView answer(fw::Answer(data, arrived), need < length ? need : length);
    if (!answer.fits()) {
        m_manager.refuseSesAnswer(m_target.sesPersistentId, cdb, cdbLength, fw::deviceUnfitWords(answer));
        return -1;
    }
    return 0;
}

// Sends an SMP frame to the target's SAS address through the facade, and returns -1 when there is
// no facade. The request is copied into a zero-filled frame, so a 4-byte request is followed by
// zeros.
int ExpanderChip::smp(const uint8_t* request, uint32_t requestLength, uint8_t* response, uint32_t responseLength)
{
    VantorumFacade* facade = VantorumFacade::getInstance();
    if (!facade)
        return -1;
    VT8_SMP_PASSTHRU_T record;
    std::memset(&record, 0, sizeof record);
    record.SASAddress = m_target.sasAddress;
    record.physicalPort = 0xFF;
    uint8_t frame[16] = {};
    std::memcpy(frame, request, requestLength < sizeof frame ? requestLength : sizeof frame);
    return static_cast<int>(
        facade->issueSMPPassthru(m_manager.getCtrlId(), &record, frame, requestLength, response, responseLength));
}

// ---- expander list ----

int ExpanderChip::getExpSasAddress(uint64_t* sasAddress) const
{
    // An address is given out only for a target found in the expander list; otherwise the caller's
    // variable stays as it was.
    if (!m_target.inExpanderList)
        return -1;
    *sasAddress = m_target.sasAddress;
    return 0;
}

int ExpanderChip::getNumberOfPhysCount(uint32_t* count) const
{
    if (!m_target.inExpanderList)
        return -1;
    *count = m_target.numPhys;
    return 0;
}

// ---- memory ----

int ExpanderChip::dwxiMemoryRead32(uint32_t address, uint8_t* out, uint32_t length)
{
    // A length beyond the CDB's 16 bits cannot be asked for.
    if (length == 0 || length > 0xFFFF)
        return -1;
    // The answer lands in a separate buffer and is copied once the read has succeeded, so a failed
    // read leaves the caller's bytes untouched.
    std::vector<uint8_t> buffer(length, 0);
    uint8_t cdb[10];
    memoryCdb(cdb, kReadBuffer, kMemoryBuffer, address, length);
    int status = scsiIn(cdb, sizeof cdb, buffer.data(), length);
    if (status == 0)
        std::memcpy(out, buffer.data(), length);
    return status;
}

int ExpanderChip::dwxiMemoryWrite32(uint32_t address, const uint8_t* in, uint32_t length)
{
    if (length == 0 || length > 0xFFFF)
        return -1;
    // Copied because scsi takes a writable pointer, while the caller's data is const. The length
    // limits are those of the read.
    std::vector<uint8_t> buffer(in, in + length);
    uint8_t cdb[10];
    memoryCdb(cdb, kWriteBuffer, kMemoryBuffer, address, length);
    return scsi(cdb, sizeof cdb, buffer.data(), length, VT8_DATA_FLAG_IN_TO_LIB);
}

// Only whole dwords are read: a length of 6 is refused as a 16-bit access, 5 as an 8-bit one. A
// length of 0 passes this test but is refused by dwxiMemoryRead32.
int ExpanderChip::quorvaneScsiMemoryRead(uint32_t address, uint8_t* out, uint32_t length)
{
    if (length % 4 == 0)
        return dwxiMemoryRead32(address, out, length);
    return refuseWidth(length % 2 ? "dwxiMemoryRead8" : "dwxiMemoryRead16");
}

int ExpanderChip::quorvaneScsiMemoryWrite(uint32_t address, const uint8_t* in, uint32_t length)
{
    if (length % 4 != 0)
        return refuseWidth(length % 2 ? "dwxiMemoryWrite8" : "dwxiMemoryWrite16");
    // Written one dword per command: 12 bytes become three writes at address, +4 and +8. A failure
    // stops the loop, and the dwords before it remain written. A length of 0 sends nothing and
    // returns 0.
    for (uint32_t i = 0; i < length; i += 4) {
        int status = dwxiMemoryWrite32(address + i, in + i, 4);
        if (status != 0)
            return status;
    }
    return 0;
}

// Only a 4-byte read is accepted. value is set on success alone, so a caller must look at the
// status first.
int ExpanderChip::getComponentId(uint32_t* value, uint32_t address, uint32_t length)
{
    uint8_t word[4] = {};
    if (length != 4)
        return -1;
    int status = dwxiMemoryRead32(address, word, 4);
    if (status == 0)
        *value = expander::le32(word);
    debugLog(3, "DriveDataManager::getComponentId address 0x%x status %d", address, status);
    return status;
}

// Reverses the byte order: 0x11223344 becomes 0x44332211.
uint32_t ExpanderChip::swapDwordBytes(uint32_t w)
{
    return (w >> 24) | ((w >> 8) & 0xFF00) | ((w << 8) & 0xFF0000) | (w << 24);
}

// Sends REPORT MANUFACTURER and takes the component id and revision from the answer. Both outputs
// are written only on success.
int ExpanderChip::getExpComponentIDonSMPInterface(uint32_t* componentId, uint8_t* revision)
{
    uint64_t sas = 0;
    if (getExpSasAddress(&sas) != 0) {
        debugLog(3, "\nERROR: Unable to get the Expander SAS Address.");
        return -1;
    }
    // The response up to the component revision (byte 50) and the CRC fit:
    // the request asks for what the buffer takes.
    uint8_t response[60] = {};
    const uint8_t request[4] = {SMP_FRAME_REQUEST, SMP_REPORT_MANUFACTURER, smpAllocatedDwords(sizeof response), 0};
    int status = smp(request, sizeof request, response, sizeof response);
    // The dwords are reversed in place before any field is read, so the indexes below are
    // positions after the swap: response[1] was byte 2 and response[2] was byte 1. The buffer's
    // size must stay a multiple of 4 for this loop.
    for (size_t i = 0; i < sizeof response; i += 4) {
        uint32_t w;
        std::memcpy(&w, response + i, 4);
        w = swapDwordBytes(w);
        std::memcpy(response + i, &w, 4);
    }
    // Tested before the status: a failed request that left the buffer zeroed ends here too,
    // because response[2] is then 0.
    if (response[1] != 0 || response[2] == 0) {
        debugLog(3, "DriveDataManager::getExpComponentIDonSMPInterface Exiting with FunctionResultFailure.");
        return -1;
    }
    // After the swap the id's two bytes sit at 50 and 51, low byte first: 02 32 at bytes 48 and 49
    // of the answer reads as 0x232. The revision from byte 50 is now at 49.
    if (status == 0) {
        *componentId = expander::le16(response + 50);
        *revision = response[49];
    }
    return status;
}

// Like the two checks below, this returns 0 for a match and -1 otherwise, so a caller must compare
// with 0 and not use the result as a truth value.
int ExpanderChip::isTarvelComponentId(uint32_t id)
{
    return id == 0x240 || id == 0x242 || id == 0x244 || id == 0x246 ? 0 : -1;
}

// 0x234 and 0x237 lie inside the range but do not belong to the family.
int ExpanderChip::isRyxComponentId(uint32_t id)
{
    return (id >= 0x230 && id <= 0x23D && id != 0x234 && id != 0x237) ? 0 : -1;
}

// Covers the upper part of the range isRyxComponentId accepts, so it is asked after that check.
int ExpanderChip::isRyxLayout1ComponentId(uint32_t id)
{
    return id >= 0x238 && id <= 0x23D ? 0 : -1;
}

// Identifies the chip over SMP first and then through memory, and returns 0 once a known id is
// found. Both outputs are read here as well as written: a Ryx id found over SMP leaves isTarvel
// alone, and the layout is set only for some ids. The caller must therefore initialise both.
int ExpanderChip::isEnclSupported(uint8_t* isTarvel, uint8_t* ryxLayout)
{
    uint8_t type = m_target.enclType;
    // Other enclosure types are turned away before any command is sent; type 1 passes only with
    // subtype 0x17.
    if (!(type == 2 || type == 3 || (type == 1 && m_target.enclSubtype == 0x17)))
        return -1;
    uint32_t id = 0;
    uint8_t revision = 0;
    // An id that arrives but belongs to neither family does not end the search; the memory reads
    // below are still tried.
    if (getExpComponentIDonSMPInterface(&id, &revision) == 0) {
        debugLog(3, "SMP Component ID found : 0x%x", id);
        if (isTarvelComponentId(id) == 0) {
            *isTarvel = 1;
            setFamily(1, *ryxLayout);
            return 0;
        }
        if (isRyxComponentId(id) == 0) {
            if (isRyxLayout1ComponentId(id) == 0)
                *ryxLayout = 1;
            setFamily(*isTarvel, *ryxLayout);
            return 0;
        }
    }
    // Each family keeps its id word at its own address, so both are tried in turn. The component
    // id is the upper half: 0x02420000 gives 0x242, a Tarvel id.
    uint32_t word = 0;
    if (getComponentId(&word, kTarvelDeviceId) == 0) {
        debugLog(3, "Tarvel deviceID = %x.", word);
        debugLog(3, "Tarvel ComponentID = %x.", word >> 16);
        if (isTarvelComponentId(word >> 16) == 0) {
            *isTarvel = 1;
            setFamily(1, *ryxLayout);
            return 0;
        }
        debugLog(3, "DeviceID '%x' is Not in Tarvel Supported list.", word);
    }
    if (getComponentId(&word, kRyxDeviceId) == 0) {
        debugLog(3, "ryx deviceID = %x.", word);
        debugLog(3, "Ryx ComponentID = %x.", word >> 16);
        if (isRyxComponentId(word >> 16) == 0) {
            *isTarvel = 0;
            if (isRyxLayout1ComponentId(word >> 16) == 0)
                *ryxLayout = 1;
            setFamily(0, *ryxLayout);
            return 0;
        }
        *ryxLayout = 2;
        // The caller sees layout 2 together with the -1 below: the id word could be read but is
        // not a known one. setFamily is not called in this case.
        debugLog(3, "DeviceID '%x' is Not in Ryx Supported list.", word);
    }
    return -1;
}

// ---- regions ----

int ExpanderChip::tarveliPowerOnSenseIsECCEnabled()
{
    // A negative m_ecc means not read yet. Once known, the answer is kept and no further command
    // is sent.
    if (m_ecc >= 0)
        return m_ecc;
    uint8_t word[4] = {};
    // A failed read counts as ECC off for this call but is not kept, so the next call tries again.
    if (quorvaneScsiMemoryRead(kEccSense, word, 4) != 0)
        return 0;
    m_ecc = (expander::le32(word) & 0x10) ? 1 : 0;
    return m_ecc;
}

// Asks for the 4-byte descriptor of a buffer and takes it as a big-endian size. size is set on
// success only; 0 is a possible result, which ryxiGetRegion refuses itself.
int ExpanderChip::getRegionSize(uint32_t* size, uint8_t bufferId)
{
    uint8_t cdb[10] = {kReadBuffer, kModeDescriptor, bufferId, 0, 0, 0, 0, 0, 0x04, 0};
    uint8_t descriptor[4] = {};
    int status = scsiIn(cdb, sizeof cdb, descriptor, sizeof descriptor);
    if (status != 0)
        return status;
    uint32_t value = static_cast<uint32_t>(descriptor[0]) << 24 | static_cast<uint32_t>(descriptor[1]) << 16 |
                     static_cast<uint32_t>(descriptor[2]) << 8 | descriptor[3];
    if (m_isTarvel) {
        static const uint8_t halved[] = {0xE0, 0xE1, 0xE2, 0x80, 0x81, 0x82, 0x00};
        // With ECC on, these buffers hold half of what the descriptor claims: 0x80000 becomes
        // 0x40000. The buffer is looked up first, so the ECC state is read from the chip only
        // where it matters. The halving comes before the limit check, which applies to the
        // corrected size.
        if (std::memchr(halved, bufferId, sizeof halved) && tarveliPowerOnSenseIsECCEnabled() == 1)
            value >>= 1;
    }
    // Every caller reads the region whole into memory, which the data mode
    // addresses with 24-bit offsets: a larger size is no size of a region,
    // refused before anything is allocated for it.
    if (value > kRegionLimit) {
        char reason[96];
        std::snprintf(reason, sizeof reason, "it claims a region of %u bytes, over the limit of %u", value,
                      kRegionLimit);
        debugLog(3, "DriveDataManager::getRegionSize buffer 0x%x: %s", bufferId, reason);
        m_manager.refuseSesAnswer(m_target.sesPersistentId, cdb, sizeof cdb, reason);
        return -1;
    }
    *size = value;
    return 0;
}

// Reads size bytes in steps of chunk, the last one shorter: 0x90000 in steps of 0x40000 gives two
// full reads and one of 0x10000. chunk must not be 0, or the loop would not advance. On failure
// the pieces already read stay in the buffer.
int ExpanderChip::readChunked(uint8_t bufferId, uint8_t* buffer, uint32_t size, uint32_t chunk)
{
    // A size of exactly 0x1000000 is allowed, as its last byte has the offset 0xFFFFFF.
    if (size > kRegionLimit)
        return -1;
    for (uint32_t offset = 0; offset < size; offset += chunk) {
        uint32_t length = size - offset < chunk ? size - offset : chunk;
        uint8_t cdb[10] = {kReadBuffer, kModeData, bufferId};
        put24(cdb + 3, offset);
        put24(cdb + 6, length);
        if (scsiIn(cdb, sizeof cdb, buffer + offset, length) != 0)
            return -1;
    }
    return 0;
}

// The buffer belongs to the caller and must hold at least size bytes.
int ExpanderChip::ryxReadRegionToBuffer(uint8_t bufferId, uint8_t* buffer, uint32_t size)
{
    if (!buffer) {
        debugLog(3, "DriveDataManager::ryxReadRegionToBuffer Invalid buffer received.");
        return -1;
    }
    return readChunked(bufferId, buffer, size, kRegionChunk);
}

// Fetches the size, then the content. If the size fails or is 0, region is left as it was; if the
// read fails it is emptied, so a partly read region does not reach the caller.
int ExpanderChip::ryxiGetRegion(uint8_t bufferId, std::vector<uint8_t>& region)
{
    uint32_t size = 0;
    if (getRegionSize(&size, bufferId) != 0) {
        debugLog(3, "DriveDataManager::ryxiGetRegion Failed to read region size.");
        return -1;
    }
    if (size == 0) {
        debugLog(3, "DriveDataManager::ryxiGetRegion Invalid region sixe..");
        return -1;
    }
    region.assign(size, 0);
    debugLog(3, "DriveDataManager::ryxiGetRegion region 0x%x size %u", bufferId, size);
    if (readChunked(bufferId, region.data(), size, kRegionChunk) != 0) {
        region.clear();
        return -1;
    }
    return 0;
}

// ---- chip configuration pages ----

int ExpanderChip::ryxiGetConfigPage(uint16_t pageId, uint8_t qualifier, std::vector<uint8_t>& page)
{
    // Pages are kept by page id alone, which is why only qualifier 0 uses the store; with another
    // qualifier the device is asked each time.
    auto kept = m_pages.find(pageId);
    if (qualifier == 0 && kept != m_pages.end()) {
        page = kept->second;
        return 0;
    }
    // Bytes 3 and 4 carry the page id, 5 and 6 the length and 7 the qualifier. The first request
    // goes out with 0x0400 as length; the second puts the page's own length there.
    uint8_t cdb[10] = {kReadBuffer, kModeVendor, kPageBuffer, static_cast<uint8_t>(pageId >> 8),
                       static_cast<uint8_t>(pageId), 0x00, 0x04, qualifier, 0x04, 0x00};
    // The page's length (its first two bytes) must arrive, and then the
    // whole page it gives: a page is read within what arrived.
    uint8_t head[4] = {};
    int status = scsiIn(cdb, sizeof cdb, head, sizeof head, 2);
    if (status != 0)
        return status;
    uint16_t length = expander::le16(head);
    // page is still unchanged on this return and on the failed read above.
    if (length == 0)
        return -1;
    // The page is read again from its start, so the length covers the two length bytes too. It is
    // little-endian in the page but big-endian in the CDB: 20 01 is read as 0x0120 and sent as 01
    // 20.
    page.assign(length, 0);
    cdb[5] = static_cast<uint8_t>(length >> 8);
    cdb[6] = static_cast<uint8_t>(length);
    status = scsiIn(cdb, sizeof cdb, page.data(), length);
    // A failed read leaves page empty and stores nothing, so the next call asks the device again.
    if (status != 0)
        page.clear();
    else if (qualifier == 0)
        m_pages[pageId] = page;
    return status;
}
