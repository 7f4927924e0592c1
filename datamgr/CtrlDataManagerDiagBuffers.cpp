// Host diagnostic buffers (register, list, read, manage, refresh, upload)
// and the diagnostic triggers of driver page 2 (show, delete, add). Nothing
// is cached: every call asks the driver or reads the page afresh.
#include "datamgr/CtrlDataManager.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "base/AnswerClaim.h"
#include "cmdline/CmdObject.h"
#include "cmdline/TokenIds.h"
#include "facade/VantorumFacade.h"
#include "output/Conversions.h"
#include "output/DebugLog.h"
#include "output/os/FileIO.h"
#include "output/os/WholeFile.h"
#include "storagelib/abi/Mpi3.h"

namespace {

constexpr uint8_t kActionReadCurrent = 2;
constexpr uint8_t kActionWriteCurrent = 3;
constexpr uint8_t kDriverPageType = 3;
constexpr uint8_t kTriggerPage = 2;
// Driver page 2: global trigger at 8, element count at 28, elements from 32.
constexpr size_t kGlobalTrigger = 8;
// A single byte holds the count; it is clamped on reading and rewritten by delete and add.
constexpr size_t kTriggerCount = 28;
constexpr size_t kFirstTrigger = 32;
constexpr size_t kTriggerSize = 16;
// The value in byte 0 of an element. It decides how bytes 2 to 7 are read: an event code at 3,
// ASCQ, ASC and sense key at 4 to 6, or an IOC status at 2 with log info at 4.
enum : uint8_t { kEventTrigger = 0, kScsiTrigger = 1, kMpiTrigger = 2 };

constexpr uint32_t kUploadRequest = 48;
// The upload loop reads fields up to byte 27 of the reply, so it must not become smaller than
// that.
constexpr uint32_t kUploadReply = 32;
constexpr uint32_t kUploadChunk = 4096;

// A little-endian field of a record.
uint64_t at(const uint8_t* record, size_t offset, uint8_t width)
{
    return kv8Value(record, kv8Num(static_cast<uint16_t>(offset), width));
}

// The 32 bytes ahead of the elements take the room of two, hence the subtraction: a page of 352
// bytes gives 22 - 2 = 20. The page must have at least 32 bytes or the unsigned result wraps;
// readTriggerPage checks this before it calls.
size_t triggerCapacity(uint16_t pageBytes) { return pageBytes / kTriggerSize - 2; }

// Which trigger kinds the options name ("all" names every kind).
struct TriggerKinds {
    bool global, event, scsi, mpi;
};

// Used by show and delete. addDiagTriggerElement looks at the options itself, so "all" has no
// meaning there.
TriggerKinds namedKinds(const KeyValueFinder& options)
{
    const bool all = options.find(TOKEN_ALL) != nullptr;
    return TriggerKinds{all || options.find(TOKEN_MASTER) != nullptr, all || options.find(TOKEN_EVENT) != nullptr,
                        all || options.find(TOKEN_SCSI) != nullptr, all || options.find(TOKEN_TYPE_MPI) != nullptr};
}

// A kind outside the three known ones matches nothing, so a delete keeps such elements even when
// "all" is given.
bool kindNamed(const TriggerKinds& k, uint8_t kind)
{
    return (kind == kEventTrigger && k.event) || (kind == kScsiTrigger && k.scsi) || (kind == kMpiTrigger && k.mpi);
}

// An option that was not given yields an empty text, so callers can pass the result straight to a
// parser without a null test.
std::string valueOf(const KeyValueFinder& options, unsigned short key)
{
    KeyValue* v = options.find(key);
    return v ? v->getValue() : std::string();
}

}  // namespace

// Asks for the page's length first and then reads that many 4-byte words. A length of zero is a
// success with a null page and 0 bytes, so callers must test the pointer as well as the status. If
// the length query fails, the outputs are not touched. The caller owns the returned page.
uint32_t CtrlDataManager::GetConfigPageByPagenum(uint8_t pageNumber, uint8_t action, uint8_t pageType, uint8_t** page,
                                                 uint16_t* pageBytes, uint32_t pageAddress)
{
    uint16_t words = 0;
    uint32_t status = getManufacturingPageLength(pageNumber, pageType, &words, pageAddress);
    if (status != 0)
        return status;
    *page = nullptr;
    *pageBytes = 0;
    if (words == 0)
        return 0;
    status = readMfgPageData(pageNumber, action, pageType, words, page, pageAddress);
    if (status == 0)
        *pageBytes = static_cast<uint16_t>(words * 4u);
    return status;
}

// Common entry for show, delete and add. On success the page is at least 32 bytes long and its
// element count fits it, so the callers can walk the elements without further checks. message is
// set only when the page is missing or too short.
uint32_t CtrlDataManager::readTriggerPage(std::unique_ptr<uint8_t[]>& page, uint16_t& pageBytes, std::string& message)
{
    uint8_t* read = nullptr;
    uint16_t bytes = 0;
    const uint32_t status =
        GetConfigPageByPagenum(kTriggerPage, kActionReadCurrent, kDriverPageType, &read, &bytes, 0);
    if (status != 0)
        return status;
    // Takes ownership before the checks, so a page that is refused as too short is freed as well.
    page.reset(read);
    if (!read || bytes < kFirstTrigger) {
        message = "Diagnostic trigger page is not available.";
        return static_cast<uint32_t>(-1);
    }
    // The element count comes from the controller: never past the page.
    if (read[kTriggerCount] > triggerCapacity(bytes))
        read[kTriggerCount] = static_cast<uint8_t>(triggerCapacity(bytes));
    pageBytes = bytes;
    return 0;
}

uint32_t CtrlDataManager::issueDiagBufferRegister(uint8_t bufferType)
{
    return VantorumFacade::getInstance()->issueDiagBufferRegister(m_ctrlId, bufferType);
}

uint32_t CtrlDataManager::issueDiagBufferRefresh(uint8_t region)
{
    return VantorumFacade::getInstance()->issueDiagBufferRefresh(m_ctrlId, region);
}

namespace {

// The entries of a host diagnostic buffer list: a list under the header at
// byte 8, read only within what arrived.
fw::ReplyArrayView diagBufferEntries(const fw::HeldAnswer& list)
{
    return fw::ReplyArrayView(list.answer().part(8), sizeof(VT8_DIAG_BUFFER_ENTRY_T));
}

// The first entry of the controller's buffer list that the test accepts, or
// the query's status.
uint32_t findDiagBuffer(uint32_t ctrlId, const std::function<bool(const uint8_t* entry)>& accept,
                        std::function<void(const uint8_t* entry)> found)
{
    // Owns the bytes the entries point into, so an entry is valid only during the accept and found
    // calls and must not be kept.
    fw::HeldAnswer list;
    const uint32_t status = VantorumFacade::getInstance()->getDiagBufferQuery(ctrlId, &list);
    if (status != 0)
        return status;
    const fw::ReplyArrayView entries = diagBufferEntries(list);
    for (size_t i = 0; i < entries.count(); ++i) {
        const uint8_t* e = entries.at(i);
        // With no match found() is not called and the status is still 0, so callers have to preset
        // their result.
        if (accept(e)) {
            found(e);
            break;
        }
    }
    return 0;
}

}  // namespace

// A buffer counts as allocated when the first entry of its type has a state byte other than 1. A
// failed query also gives false; pass readStatus to tell the two cases apart.
bool CtrlDataManager::isDiagBufferAllocated(uint8_t bufferType, uint32_t* readStatus)
{
    bool allocated = false;
    const uint32_t status = findDiagBuffer(
        m_ctrlId, [&](const uint8_t* e) { return e[2] == bufferType && e[3] != 1; },
        [&](const uint8_t*) { allocated = true; });
    if (readStatus)
        *readStatus = status;
    return status == 0 && allocated;
}

// The size is the first two bytes of the matching entry. A controller without such a buffer gives
// 0 with a good status, so 0 does not mean that the query failed.
uint32_t CtrlDataManager::getDiagBufferSizeKiB(uint8_t bufferType, uint32_t& sizeKiB)
{
    sizeKiB = 0;
    return findDiagBuffer(
        m_ctrlId, [&](const uint8_t* e) { return e[2] == bufferType; },
        [&](const uint8_t* e) { sizeKiB = static_cast<uint32_t>(at(e, 0, 2)); });
}

uint32_t CtrlDataManager::getDiagBufferQuery(json::Object& responseData, std::string& message)
{
    debugLog(3, "CtrlDataManager::getDiagBufferQuery Entering");
    fw::HeldAnswer list;
    const uint32_t status = VantorumFacade::getInstance()->getDiagBufferQuery(m_ctrlId, &list);
    if (status != 0)
        return status;
    const fw::ReplyArrayView entries = diagBufferEntries(list);
    json::Array rows;
    json::Object row;
    for (size_t i = 0; i < entries.count(); ++i) {
        const uint8_t* e = entries.at(i);
        uint8_t data[16];
        // Copies the 16 type-specific bytes at offset 8 into an array of their own. Each row also
        // gets the first byte of the list header, which is the same for the whole list.
        std::memcpy(data, e + 8, sizeof data);
        formDiagBufferQueryObject(row, e[2], e[3], e[4], static_cast<uint16_t>(at(e, 0, 2)), list.bytes()[0], data);
        rows.pushBack(row);
    }
    // An empty list is not an error: the status stays 0 and only the message tells the caller that
    // there was nothing to show.
    if (entries.count() > 0)
        responseData["Diagnostic Buffer Query Status"] = rows;
    else
        message = "Diagnostic Buffers are not present.";
    return 0;
}

// Sends a manage request that carries no data: the buffer type goes in byte 12 and the action in
// byte 13. The first two bytes of the reply are only logged; the caller gets the status of the
// call itself.
uint32_t CtrlDataManager::setDiagBufferManage(uint8_t bufferType, uint8_t action, std::string&)
{
    uint8_t request[16] = {};
    uint8_t reply[16] = {};
    request[3] = MPI3_FUNCTION_DIAG_BUFFER_MANAGE;
    request[12] = bufferType;
    request[13] = action;
    const uint32_t status = VantorumFacade::getInstance()->issueMPIMessagePassthru(
        m_ctrlId, request, reply, MPI3_FUNCTION_DIAG_BUFFER_MANAGE, 1, nullptr, 0);
    debugLog(4, "CtrlDataManager::setDiagBufferManage type:0x%x action:%d IOCStatus:0x%x status:0x%x", bufferType,
             action, static_cast<unsigned>(at(reply, 0, 2)), status);
    return status;
}

// Reads length bytes from offset into bytes, which is replaced only on success. A length above the
// limit is refused with a message before anything is sent.
uint32_t CtrlDataManager::readDiagBuffer(uint8_t bufferType, uint32_t offset, uint32_t length,
                                         std::vector<uint8_t>& bytes, std::string& message)
{
    debugLog(3, "CtrlDataManager::readDiagBuffer Entering");
    // The library is told length + 11 in 32 bits: the length stays far
    // below anything that could wrap.
    if (length > kMaxDiagBufferRead) {
        message = "Size provided by user is too large.";
        return static_cast<uint32_t>(-1);
    }
    std::vector<uint8_t> request(24, 0);
    // Room for the 8-byte header and the data, and more than the length + 11 the library is told.
    // The cast widens the sum to size_t before 16 is added.
    std::vector<uint8_t> data(static_cast<size_t>(length) + 16, 0);
    // The request is 24 bytes long: type at 8, offset at 16, length at 20.
    request[8] = bufferType;
    std::memcpy(&request[16], &offset, 4);
    std::memcpy(&request[20], &length, 4);
    uint8_t* requestPtr = request.data();
    uint8_t* dataPtr = data.data();
    const uint32_t status = VantorumFacade::getInstance()->getDiagBufferRead(m_ctrlId, &requestPtr, &dataPtr);
    if (status != 0)
        return status;
    // The buffer's bytes follow an 8-byte header.
    data.erase(data.begin(), data.begin() + 8);
    // Drops the spare tail. For a length of 100 the buffer starts at 116 bytes, has 108 after the
    // header is removed and ends at exactly 100, which getDiagBufferRead relies on when it writes
    // length bytes.
    data.resize(length);
    bytes.swap(data);
    return 0;
}

uint32_t CtrlDataManager::getDiagBufferRead(uint8_t bufferType, uint32_t offset, uint32_t length,
                                            const std::string& file, std::string& message)
{
    debugLog(3, "CtrlDataManager::getDiagBufferRead Entering");
    std::vector<uint8_t> bytes;
    // The read comes before the file is opened, so a controller error never creates or replaces a
    // file.
    const uint32_t status = readDiagBuffer(bufferType, offset, length, bytes, message);
    if (status != 0)
        return status;
    WholeFile out(FileIO::kWorkingFolder, file, WholeFile::Name::User);
    if (!out.open()) {
        message = "Cannot open file to write Daignostic buffer. " + out.failureText(file) + ".";
        return static_cast<uint32_t>(-1);
    }
    // The file counts as written only after commit; a failure in either step is reported with the
    // file's own error text.
    if (!out.write(bytes.data(), length) || !out.commit()) {
        message = out.failureText(file) + ".";
        return static_cast<uint32_t>(-1);
    }
    return 0;
}

namespace {
// 16,777,216 bytes, or 4096 full pieces. A log of exactly this size is still accepted, as the
// check in the upload loop uses a greater-than.
constexpr size_t kMaxTermLog = 16u << 20;
}  // namespace

// Fetches the log piece by piece. Each request carries a context, 0 for the first, and each reply
// names the next one, with 0 for the end. A log of 4196 bytes takes two rounds: 4096 bytes with
// next 4096, then 100 bytes with next 0. Each piece is checked before it is written.
uint32_t CtrlDataManager::issueDiagBufferUpload(uint8_t bufferType, const std::string& file, std::string& message)
{
    debugLog(3, "CtrlDataManager::issueDiagBufferUpload Entering type:0x%x", bufferType);
    std::vector<uint8_t> chunk(kUploadChunk);
    uint8_t request[kUploadRequest] = {};
    uint8_t reply[kUploadReply] = {};
    uint8_t statusArea[16] = {};
    request[3] = MPI3_FUNCTION_DIAG_BUFFER_UPLOAD;
    request[12] = bufferType;
    // The log is appended to what the file holds only once every piece
    // arrived: a failed read leaves the file as it was, and makes none.
    WholeFile out(FileIO::kWorkingFolder, file, WholeFile::Name::User, WholeFile::Content::Append);
    if (!out.open()) {
        message = "Cannot open file to write the termLog. " + out.failureText(file) + ".";
        return static_cast<uint32_t>(-1);
    }
    uint64_t collected = 0;
    uint32_t status = 0;
    uint64_t context = 0;
    do {
        // Chunk and reply are cleared for each round, so nothing from the previous piece can be
        // taken for part of this one.
        std::fill(chunk.begin(), chunk.end(), 0);
        // Only the context changes between rounds; the function code and buffer type set above
        // stay in the request.
        std::memcpy(request + 16, &context, 8);
        std::memset(reply, 0, sizeof reply);
        uint32_t arrived = 0;
        status = VantorumFacade::getInstance()->issueMPIMessagePassthruDiagBufferUpload(
            m_ctrlId, request, reply, statusArea, chunk.data(), kUploadChunk, &arrived);
        if (status != 0)
            break;
        // The bytes the reply says it returned arrived: exactly those where
        // the driver told a short piece (its residual), at most the piece
        // otherwise. None are returned only by the first reply of an empty
        // log.
        const uint32_t returned = static_cast<uint32_t>(at(reply, 24, 4));
        const uint64_t next = at(reply, 16, 8);
        const bool emptyLog = returned == 0 && next == 0 && context == 0;
        // With 100 bytes arrived, a reply that claims 100 passes and one that claims 80 or 120 is
        // refused. With a full piece arrived, a smaller claim can be genuine, so it is only
        // checked against the number that arrived.
        const bool held = arrived < kUploadChunk ? returned == arrived && (returned != 0 || emptyLog)
                                                 : emptyLog || answerClaimHeld(returned, 0, arrived);
        if (!held) {
            message = "The firmware's answer did not carry the data asked for.";
            status = static_cast<uint32_t>(-1);
            break;
        }
        // The next piece follows the bytes just returned: a reply that names
        // another place would leave a gap in the log, repeat part of it, or
        // repeat the upload without end.
        if (next != 0 && next != context + returned) {
            message = "Cannot read the termLog from the controller.";
            status = static_cast<uint32_t>(-1);
            break;
        }
        // A terminal log is a controller's text ring: one that claims more
        // than 16 MiB is no terminal log.
        collected += returned;
        if (collected > kMaxTermLog) {
            message = "Cannot read the termLog from the controller.";
            status = static_cast<uint32_t>(-1);
            break;
        }
        if (!out.write(chunk.data(), returned)) {
            message = out.failureText(file) + ".";
            status = static_cast<uint32_t>(-1);
            break;
        }
        // Moves on only after the piece is written; every failure above leaves the loop with a
        // nonzero status.
        context = next;
    } while (context != 0);
    // Skipped after a failure, which is what keeps a partial log out of the user's file.
    if (status == 0 && !out.commit()) {
        message = out.failureText(file) + ".";
        status = static_cast<uint32_t>(-1);
    }
    debugLog(3, "CtrlDataManager::issueDiagBufferUpload Exiting retCode:0x%x", status);
    return status;
}

// Lists the triggers of the named kinds in the response object. Elements of other kinds are passed
// over, and a kind without elements adds no row.
uint32_t CtrlDataManager::getDiagTriggerElementInfo(KeyValueFinder& options, std::string& message)
{
    std::unique_ptr<uint8_t[]> page;
    uint16_t bytes = 0;
    const uint32_t status = readTriggerPage(page, bytes, message);
    if (status != 0)
        return status;
    uint8_t* read = page.get();
    const TriggerKinds named = namedKinds(options);
    if (named.global) {
        // "0x", 16 hex digits and the terminator need 19 bytes, so the largest mask fits.
        char text[24];
        std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(at(read, kGlobalTrigger, 8)));
        (*m_responseObject)["Diagnostic Global Trigger Info"] = json::String(text);
    }
    json::Array events, scsi, mpi;
    for (size_t i = 0; i < read[kTriggerCount]; ++i) {
        const uint8_t* e = read + kFirstTrigger + kTriggerSize * i;
        json::Object row;
        if (e[0] == kEventTrigger && named.event) {
            // The number shown is the position among elements of the same kind, not the slot in
            // the page: for event, SCSI, event the rows are event 0, SCSI 0 and event 1.
            formEventTriggerObject(row, static_cast<int>(events.size()), e[1], e[3]);
            events.pushBack(row);
        } else if (e[0] == kScsiTrigger && named.scsi) {
            // The sense key, ASC and ASCQ are handed over in that order, while the element stores
            // them the other way round, from byte 6 down to byte 4.
            formScsiTriggerObject(row, static_cast<int>(scsi.size()), e[1], e[6], e[5], e[4]);
            scsi.pushBack(row);
        } else if (e[0] == kMpiTrigger && named.mpi) {
            formMpiTriggerObject(row, static_cast<int>(mpi.size()), e[1], static_cast<uint32_t>(at(e, 4, 4)),
                                 static_cast<uint16_t>(at(e, 2, 2)));
            mpi.pushBack(row);
        }
    }
    if (!events.empty())
        (*m_responseObject)["Diagnostic Event Trigger Info"] = events;
    if (!scsi.empty())
        (*m_responseObject)["Diagnostic SCSI Trigger Info"] = scsi;
    if (!mpi.empty())
        (*m_responseObject)["Diagnostic MPI Trigger Info"] = mpi;
    // The global trigger is shown whatever its value, so the message appears only when it was not
    // asked for and no element matched.
    if (!named.global && events.empty() && scsi.empty() && mpi.empty())
        message = "No Triggers are set";
    return 0;
}

// Removes all triggers of the named kinds; a single element cannot be picked. The page is rebuilt
// in a second buffer and written in one go.
uint32_t CtrlDataManager::deleteDiagTriggerElements(KeyValueFinder& options, std::string& message)
{
    // The page goes back whole: it is read and written while the
    // controller is held.
    ControllerHold hold;
    if (const uint32_t held = hold.take(m_controller)) {
        message = hold.failure();
        return held;
    }
    std::unique_ptr<uint8_t[]> page;
    uint16_t bytes = 0;
    const uint32_t status = readTriggerPage(page, bytes, message);
    if (status != 0)
        return status;
    uint8_t* read = page.get();
    const TriggerKinds named = namedKinds(options);
    // Same size as the page that was read and filled with zeros, so whatever is not copied below
    // goes back as zero, freed slots included. That is also how a named global trigger is cleared.
    std::vector<uint8_t> kept(bytes, 0);
    // The first 8 bytes are the page's header and go back as they were read.
    std::memcpy(kept.data(), read, 8);
    if (!named.global)
        std::memcpy(kept.data() + kGlobalTrigger, read + kGlobalTrigger, 8);
    size_t count = 0;
    for (size_t i = 0; i < read[kTriggerCount]; ++i) {
        const uint8_t* e = read + kFirstTrigger + kTriggerSize * i;
        if (kindNamed(named, e[0]))
            continue;
        // Closes the gaps: with event, SCSI, event and the events removed, the SCSI element moves
        // from slot 1 to slot 0 and the count becomes 1.
        std::memcpy(kept.data() + kFirstTrigger + kTriggerSize * count++, e, kTriggerSize);
    }
    kept[kTriggerCount] = static_cast<uint8_t>(count);
    // The length is given in 4-byte words, as GetConfigPageByPagenum got it, not in bytes.
    return writeMfgConfigPageData(kTriggerPage, kActionWriteCurrent, kDriverPageType,
                                  static_cast<uint16_t>(bytes / 4), kept.data());
}

// Adds up to one element of each named kind and can set the global trigger in the same call. The
// changes are made in the local copy of the page, so an early return leaves the controller as it
// was.
uint32_t CtrlDataManager::addDiagTriggerElement(KeyValueFinder& options, std::string& message)
{
    // The page goes back whole: it is read and written while the
    // controller is held.
    ControllerHold hold;
    if (const uint32_t held = hold.take(m_controller)) {
        message = hold.failure();
        return held;
    }
    std::unique_ptr<uint8_t[]> page;
    uint16_t bytes = 0;
    const uint32_t status = readTriggerPage(page, bytes, message);
    if (status != 0)
        return status;
    uint8_t* read = page.get();
    const size_t capacity = triggerCapacity(bytes);
    size_t count = read[kTriggerCount];
    const bool global = options.find(TOKEN_MASTER) != nullptr;
    const auto full = [&]() {
        message = "Max trigger elements reached";
        return static_cast<uint32_t>(-1);
    };
    // The global trigger has its own field and takes no slot, so a full page can still have it
    // set. If elements are named as well, the check after parsing refuses the whole request.
    if (count >= capacity && !global)
        return full();

    auto refuse = [&](const char* text) {
        message = text;
        return static_cast<uint32_t>(-1);
    };
    // Every value is checked before anything is changed.
    std::vector<std::vector<uint8_t>> added;
    if (global) {
        uint64_t mask = 0;
        if (parseHex64(valueOf(options, TOKEN_MASTER).c_str(), &mask) != 0)
            return refuse("User specified Global trigger value is invalid. Should be maximum 16 digit hex value.");
        // Replaces the whole 64-bit mask; bits that were set before are not merged in.
        std::memcpy(read + kGlobalTrigger, &mask, 8);
    }
    if (options.find(TOKEN_EVENT)) {
        uint8_t event = 0;
        if (parseHex8(valueOf(options, TOKEN_EVENTVALUE).c_str(), &event) != 0)
            return refuse("User specified Event value is invalid. Should be maximum 2 digit hex value.");
        std::vector<uint8_t> e(kTriggerSize, 0);
        e[0] = kEventTrigger;
        // Byte 3 is where getDiagTriggerElementInfo looks for the event code; both places must
        // change together.
        e[3] = event;
        added.push_back(e);
    }
    if (options.find(TOKEN_SCSI)) {
        uint8_t key = 0, asc = 0, ascq = 0;
        if (parseHex8(valueOf(options, TOKEN_SENSEKEY).c_str(), &key) != 0)
            return refuse("User specified Sensekey value is invalid. Should be maximum 2 digit hex value.");
        if (parseHex8(valueOf(options, TOKEN_ASC).c_str(), &asc) != 0)
            return refuse("User specified ASC value is invalid. Should be maximum 2 digit hex value.");
        if (parseHex8(valueOf(options, TOKEN_ASCQ).c_str(), &ascq) != 0)
            return refuse("User specified ASCQ value is invalid. Should be maximum 2 digit hex value.");
        std::vector<uint8_t> e(kTriggerSize, 0);
        e[0] = kScsiTrigger;
        // Stored as ASCQ, ASC, key in bytes 4 to 6, the order the listing reads them in and the
        // copy into the slot depends on.
        e[4] = ascq;
        e[5] = asc;
        e[6] = key;
        added.push_back(e);
    }
    if (options.find(TOKEN_TYPE_MPI)) {
        uint32_t logInfo = 0;
        uint16_t iocStatus = 0;
        if (parseHex32(valueOf(options, TOKEN_IOCLOGINFO).c_str(), &logInfo) != 0)
            return refuse("User specified IOC Loginfo value is invalid. Should be maximum 8 digit hex value.");
        if (parseHex16(valueOf(options, TOKEN_IOCSTATUS).c_str(), &iocStatus) != 0)
            return refuse("User specified IOCStatus value is invalid. Should be maximum 4 digit hex value.");
        std::vector<uint8_t> e(kTriggerSize, 0);
        e[0] = kMpiTrigger;
        // The IOC status takes bytes 2 and 3 and the log info bytes 4 to 7, so the six bytes are
        // adjacent and go into the slot in one copy.
        std::memcpy(&e[2], &iocStatus, 2);
        std::memcpy(&e[4], &logInfo, 4);
        added.push_back(e);
    }
    // All the new elements must fit, or none is added.
    if (count + added.size() > capacity)
        return full();
    // New elements go behind the existing ones, so those keep their slots. With 19 elements and
    // room for 20, one new element lands in slot 19, while two would already have been refused
    // above.
    for (const std::vector<uint8_t>& e : added) {
        uint8_t* slot = read + kFirstTrigger + kTriggerSize * count++;
        // Only the bytes the kind names are written; the rest keep what the
        // page held there.
        slot[0] = e[0];
        if (e[0] == kEventTrigger) {
            slot[3] = e[3];
        } else if (e[0] == kScsiTrigger) {
            std::memcpy(slot + 4, &e[4], 3);
        } else {
            std::memcpy(slot + 2, &e[2], 6);
        }
    }
    // The count must cover the new elements before the page goes out, as readers stop at it and
    // would not see them.
    read[kTriggerCount] = static_cast<uint8_t>(count);
    return writeMfgConfigPageData(kTriggerPage, kActionWriteCurrent, kDriverPageType,
                                  static_cast<uint16_t>(bytes / 4), read);
}
