// Snapdumps: the property records (read once per run), the list of stored
// snapdumps (read on every call), copying them into zip files 32 KiB at a
// time, on-demand and enhanced snapdumps, and deleting them.
#include "datamgr/CtrlDataManager.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

#include "base/AnswerClaim.h"
#include "cmdline/CmdObject.h"
#include "cmdline/TokenIds.h"
#include "datamgr/sections/CtrlSections.h"
#include "datamgr/sections/FeatureRows.h"
#include "facade/UnfitAnswer.h"
#include "facade/VantorumFacade.h"
#include "output/DebugLog.h"
#include "output/ResultCatalogue.h"
#include "output/os/FileIO.h"
#include "output/os/WholeFile.h"
#include "storagelib/abi/Kv8Structs.h"

namespace {

constexpr uint32_t kPieceLength = 0x8000;
// Each answer puts an 8-byte header before its data, so a full piece of 32768 bytes needs a buffer
// of 32776.
constexpr uint32_t kPieceBuffer = kPieceLength + 8;
// The limit covers the prefix and the name together: 79 characters pass and 80 are refused.
constexpr size_t kFileNameLimit = 79;
constexpr int kMsgReadingFileFailed = 0x906;
constexpr int kMsgEmptyFile = 0x907;

// A little-endian field of a record.
uint64_t at(const uint8_t* record, uint16_t offset, uint8_t width) { return kv8Value(record, kv8Num(offset, width)); }
// The offset is fixed at 0, so callers move the pointer to the field they want, such as data() + 4
// for a record's length.
void put32(uint8_t* p, uint32_t v) { kv8Store(p, kv8Num(0, 4), v); }

// A stored snapdump as the list and the on-demand reply give it.
struct SnapdumpEntry {
    uint8_t id;
    uint32_t size;
    uint64_t timeStamp;
    uint8_t triggerType;
};

// The caller must supply at least a whole KV8_SNAPDUMP_INFO. The fields are copied out by offset,
// so the entry stays valid after the reply buffer is gone.
SnapdumpEntry entryAt(const uint8_t* e)
{
    return SnapdumpEntry{e[offsetof(KV8_SNAPDUMP_INFO, snapdumpId)],
                         static_cast<uint32_t>(at(e, offsetof(KV8_SNAPDUMP_INFO, sizeInBytes), 4)),
                         at(e, offsetof(KV8_SNAPDUMP_INFO, timeStampMs), 8), e[offsetof(KV8_SNAPDUMP_INFO, triggerType)]};
}

// The stored snapdumps (the list is read anew on every call) and their
// count: the entries of the list as it arrived.
uint32_t readSnapdumpList(CtrlDataManager* m, std::vector<SnapdumpEntry>& entries, int* count)
{
    uint32_t status = m->getKvCtrlInfo(false);
    if (status != 0)
        return status;
    fw::HeldAnswer read;
    status = VantorumFacade::getInstance()->getSnapdumpInfo(m->getCtrlId(), &read);
    if (status != 0)
        return status;
    const fw::ReplyArrayView list(read, sizeof(KV8_SNAPDUMP_INFO));
    // The shape is checked before the count or any entry is used, so a refused list leaves both
    // outputs untouched.
    if (!list.fits())
        return failUnfitAnswer(VT8_STATUS_DATA_BUF_LENGTH, fw::unfitWords(list.shape()));
    if (count)
        *count = static_cast<int>(list.count());
    // Entries are appended without clearing the vector, so callers pass an empty one. They hold
    // copies, which outlive the local answer they were read from.
    for (size_t i = 0; i < list.count(); ++i)
        entries.push_back(entryAt(list.at(i)));
    return 0;
}

// A debug data file read whole into the record the enhanced snapdump
// commands send: header (status bits set, length = size + 8) and the bytes.
struct DebugRecord {
    int status = 0;            // 0, or -1 with message
    std::string message;
    // Filled only when status is 0; each failure path returns it empty.
    std::vector<uint8_t> record;
};

DebugRecord readDebugFile(const std::string& path)
{
    DebugRecord r;
    // The record's length travels as 16 bits: a larger file would reach the
    // controller cut short under a header claiming all of it.
    const unsigned long limit = CtrlDataManager::kMaxDebugFileSize;
    NamedFileStatus read = NamedFileStatus::Ok;
    unsigned long size = 0;
    FileIO* io = FileIO::getInstance();
    FileHandle* f = FileIO::openNamed(path.c_str(), limit, &read, &size);
    if (f == nullptr) {
        r.status = -1;
        // The refusal text depends on why the open failed. Where it comes back empty, the
        // catalogue's general read message stands in, so that the row still has something to say.
        r.message = FileIO::namedFileRefusal(read, path, limit);
        if (r.message.empty())
            r.message = ResultCatalogue::getInstance()->getMessage(kMsgReadingFileFailed);
        return r;
    }
    // An empty file is refused before a record is built; otherwise the controller would be sent a
    // header with no data behind it.
    if (size == 0) {
        io->close(f);
        r.status = -1;
        r.message = ResultCatalogue::getInstance()->getMessage(kMsgEmptyFile);
        return r;
    }
    // The file's bytes start at offset 8, after the header: a 100-byte file makes a 108-byte
    // record. The zero fill leaves the header fields that are not set below at 0.
    r.record.assign(size + 8, 0);
    const bool ok = io->read(r.record.data() + 8, static_cast<int>(size), 1, f) == 1;
    // The handle is closed before the result is examined, so both outcomes release it.
    io->close(f);
    if (!ok) {
        r.status = -1;
        r.message = ResultCatalogue::getInstance()->getMessage(kMsgReadingFileFailed);
        r.record.clear();
        return r;
    }
    r.record[0] = 0x38;
    // The length counts the header as well as the data, so it equals the size of the record
    // vector.
    put32(r.record.data() + 4, static_cast<uint32_t>(size + 8));
    return r;
}

// The snapdump a controller just took, as its 24-byte reply names it.
uint32_t takeOndemand(uint32_t ctrlId, uint8_t* reply, uint8_t* debugRecord, uint8_t* functions, uint8_t** results,
                      uint8_t mailboxByte4)
{
    KV8_DCMD_MBOX mbox;
    std::memset(&mbox, 0, sizeof mbox);
    // This byte selects the kind of snapdump: callers pass 0 for a plain one, 2 when the TTY
    // option was given and 1 when a debug file goes along.
    mbox.b[4] = mailboxByte4;
    // The facade gets the address of this function's own copy of the reply pointer. Callers read
    // the answer from the array they passed in, so it has to be filled in place.
    return VantorumFacade::getInstance()->getOndemandSnapdumpInfo(ctrlId, &reply, debugRecord, functions, results,
                                                                  mbox);
}

}  // namespace

// Releases the three property records as a set and nulls them, so repeated calls do no harm. It
// also empties the cache: the next getSnapdumpProp reads from the controller again.
void CtrlDataManager::freeSnapdumpProperties()
{
    for (uint8_t** r : {&m_snapdumpProperties, &m_snapdumpPopulated, &m_snapdumpModifiable}) {
        delete[] *r;
        *r = nullptr;
    }
}

// Reads the values, the populated mask and the modifiable mask once and keeps them in members.
// Later calls return 0 from the cache until freeSnapdumpProperties drops it. The other property
// methods call this first and use the members only when it returned 0.
uint32_t CtrlDataManager::getSnapdumpProp()
{
    debugLog(3, "CtrlDataManager::getSnapdumpProp Entering");
    uint32_t status = getKvCtrlInfo(false);
    if (status != 0)
        return status;
    if (m_snapdumpProperties && m_snapdumpPopulated && m_snapdumpModifiable)
        return 0;
    // Reached when at least one of the three is missing; the ones that do exist are released so
    // that the new allocations do not leak them.
    freeSnapdumpProperties();
    m_snapdumpProperties = new uint8_t[KV8_SNAPDUMP_PROP_SIZE]();
    m_snapdumpPopulated = new uint8_t[KV8_SNAPDUMP_PROP_SIZE]();
    m_snapdumpModifiable = new uint8_t[KV8_SNAPDUMP_PROP_SIZE]();
    status = VantorumFacade::getInstance()->getSnapdumPropInfo(m_ctrlId, &m_snapdumpProperties, &m_snapdumpPopulated,
                                                               &m_snapdumpModifiable);
    // The buffers exist before the read. Left in place after a failure, they would pass the cache
    // check above and their contents would be taken for the controller's answer on the next call.
    if (status != 0)
        freeSnapdumpProperties();
    debugLog(3, "CtrlDataManager::getSnapdumpProp Exiting retCode:%d", static_cast<int>(status));
    return status;
}

// Adds one row when the controller populated the save count. An unpopulated count gives no row but
// still returns 0, so callers cannot take success to mean that a row was added.
uint32_t CtrlDataManager::readSnapdumpProp(json::Array& rows)
{
    const uint32_t status = getSnapdumpProp();
    constexpr size_t at = offsetof(KV8_SNAPDUMP_PROPERTIES, saveCountAcrossPowerCycle);
    if (status == 0 && m_snapdumpPopulated[at] != 0) {
        json::Object row;
        row["Property"] = json::String("Save Count across power cycle");
        row["Value"] = json::Number(m_snapdumpProperties[at]);
        rows.pushBack(row);
    }
    return status;
}

// Each use defines a method that tests one bit of the capabilities byte. When the properties
// cannot be read, the caller's flag is left as it was, so the returned status has to be checked
// before the flag is trusted.
#define VT_SNAPDUMP_CAPABILITY(name, bit)                                                                   \
    uint32_t CtrlDataManager::name(bool& supported)                                                       \
    {                                                                                                      \
        const uint32_t status = getSnapdumpProp();                                                         \
        if (status == 0)                                                                                   \
            supported = (m_snapdumpProperties[offsetof(KV8_SNAPDUMP_PROPERTIES, capabilities)] & (bit)) != 0; \
        return status;                                                                                     \
    }
VT_SNAPDUMP_CAPABILITY(isFWTriggeredSnapdumpSupported, KV8_SNAPDUMP_CAP_FW_TRIGGERED)
VT_SNAPDUMP_CAPABILITY(isOndemandSnapdumpSupported, KV8_SNAPDUMP_CAP_ONDEMAND)
VT_SNAPDUMP_CAPABILITY(isClearAllSnapdumpSupported, KV8_SNAPDUMP_CAP_CLEAR_ALL)
VT_SNAPDUMP_CAPABILITY(isEnhanceDebugSnapdumpSupported, KV8_SNAPDUMP_CAP_ENHANCED_DEBUG)
VT_SNAPDUMP_CAPABILITY(isFuncSpecificSnapdumpSupported, KV8_SNAPDUMP_CAP_FUNC_SPECIFIC)
VT_SNAPDUMP_CAPABILITY(isExtTTYSnapdumpSupported, KV8_SNAPDUMP_CAP_EXT_TTY)
#undef VT_SNAPDUMP_CAPABILITY

uint32_t CtrlDataManager::getSnapdumpInfo(json::Array& rows, int& count)
{
    debugLog(3, "CtrlDataManager::getSnapdumpInfo Entering");
    std::vector<SnapdumpEntry> entries;
    // The count is set as soon as the list has been accepted, so an empty list reports 0 with
    // status 0. On failure it is not written.
    const uint32_t status = readSnapdumpList(this, entries, &count);
    if (status != 0)
        return status;
    for (const SnapdumpEntry& e : entries) {
        bool bootRelative = false;
        // The formatter also reports whether the time counts from boot. That flag travels with the
        // text into the row, since the two forms belong under different headings.
        const std::string text = featurerows::millisecondTimeText(e.timeStamp, bootRelative);
        json::Object row;
        formSnapdumpInfoObject(text.c_str(), e.size, e.id, e.triggerType, row, bootRelative);
        rows.pushBack(row);
    }
    // Done once over the complete array, after each snapdump has its row.
    featurerows::alignTimeColumns(rows, "Timestamp(Localtime yyyy/mm/dd hh:mm:sec)",
                                  "Timestamp(Milliseconds after boot)");
    debugLog(3, "CtrlDataManager::getSnapdumpInfo Exiting retCode:0");
    return 0;
}

// Copies each listed snapdump to its own file and adds a row for each, going on after a failure.
// The return value is the last failing status: results of 0, 5 and 0 return 5. Only an unreadable
// list ends the call without rows.
uint32_t CtrlDataManager::getAllSnapdumps(json::Array& rows, const char* prefix)
{
    debugLog(3, "CtrlDataManager::getAllSnapdumps Entering");
    std::vector<SnapdumpEntry> entries;
    const uint32_t status = readSnapdumpList(this, entries, nullptr);
    if (status != 0)
        return status;
    uint32_t overall = 0;
    std::string errorType;
    json::Object row;
    for (const SnapdumpEntry& e : entries) {
        // Reset for each entry because a successful copy does not write the message, and a text
        // from an earlier failure would otherwise show up in this row.
        std::string message = "-";
        const uint32_t result = getSnapdumpData(e.id, e.size, e.timeStamp, message, errorType, prefix);
        if (result != 0)
            overall = result;
        formSnapdumpStatusObject(e.id, static_cast<int>(result), message, row, errorType);
        rows.pushBack(row);
    }
    debugLog(3, "CtrlDataManager::getAllSnapdumps Exiting retCode:%d", static_cast<int>(overall));
    return overall;
}

// Builds the file name from the SAS address, the id and the time, behind the optional prefix. An
// empty result means the name was too long, which getSnapdumpData reports as a file it could not
// create.
std::string CtrlDataManager::snapdumpFileName(uint8_t id, uint64_t timeStamp, uint64_t sasAddress,
                                              const char* prefix) const
{
    const std::string folder = prefix ? prefix : "";
    const std::string sas = ctrlsections::format("0X%llX", static_cast<unsigned long long>(sasAddress));
    bool bootRelative = false;
    // Called only for the flag; the text it returns is dropped.
    featurerows::millisecondTimeText(timeStamp, bootRelative);
    std::string name;
    if (bootRelative) {
        // The raw count is written in hex: id 3 with a boot-relative stamp of 5000 ends in
        // "_id3_0x1388.zip".
        name = folder + ctrlsections::format("snapdump_%s_id%d_0x%llx.zip", sas.c_str(), id,
                                static_cast<unsigned long long>(timeStamp));
    } else if (const struct tm* tm = featurerows::millisecondLocalTime(timeStamp)) {
        // tm_year counts from 1900 and tm_mon from 0, hence the two corrections. Zero padding
        // keeps the digits fixed in width: 5 March 2024, 07:08:09 becomes 20240305070809.
        name = folder + ctrlsections::format("snapdump_%s_id%d_%04d%02d%02d%02d%02d%02d.zip", sas.c_str(), id, tm->tm_year + 1900,
                                tm->tm_mon + 1, tm->tm_mday, tm->tm_hour, tm->tm_min, tm->tm_sec);
    } else {
        name = folder + ctrlsections::format("snapdump_%s_id%d_unknown.zip", sas.c_str(), id);
    }
    return name.size() > kFileNameLimit ? std::string() : name;
}

// Copies one snapdump from the controller to a file, asking for a piece, checking its length and
// writing it until size bytes are reached. On success message and errorType are not touched, so
// callers preset the message they want to show.
uint32_t CtrlDataManager::getSnapdumpData(uint8_t id, uint32_t size, uint64_t timeStamp, std::string& message,
                                          std::string& errorType, const char* prefix)
{
    debugLog(3, "CtrlDataManager::getSnapdumpData Entering id:%d size:%u", id, size);
    uint32_t status = getKvCtrlInfo(false);
    if (status != 0)
        return status;
    uint64_t sasAddress = 0;
    getCtrlSASAddress(sasAddress);
    const std::string name = snapdumpFileName(id, timeStamp, sasAddress, prefix);

    // One piece buffer serves the whole snapdump, whatever its size. The
    // file takes its name only when every piece arrived: a copy that fails
    // leaves no file, and the one of an earlier copy as it was.
    std::vector<uint8_t> request(KV8_SNAPDUMP_DATA_REQUEST_SIZE);
    std::unique_ptr<uint8_t[]> piece(new uint8_t[kPieceBuffer]);
    // The name is the program's own: a link planted under it is not
    // followed.
    WholeFile file(FileIO::kWorkingFolder, name, WholeFile::Name::Own);
    // Exits from here on that report an error go through this, so the unfinished file is dropped
    // and both texts are filled before the code is returned.
    auto fail = [&](uint32_t code, const std::string& text, const std::string& type) {
        file.discard();
        message = text;
        errorType = type;
        debugLog(3, "CtrlDataManager::getSnapdumpData Exiting retCode:%d", static_cast<int>(code));
        return code;
    };

    uint32_t offset = 0;
    // A listed size of 0 skips the loop, so no file is opened and the call returns 0.
    while (offset < size) {
        std::fill(request.begin(), request.end(), 0);
        // The buffer is reused, so it is cleared first: a length or data left by the previous
        // piece must not be taken for this answer.
        std::memset(piece.get(), 0, kPieceBuffer);
        KV8_SNAPDUMP_DATA_REQUEST r;
        std::memset(&r, 0, sizeof r);
        r.header.info = 0x38;
        r.pieceOffset = offset;
        // The full length is requested even for the last piece; any surplus is cut off before the
        // write.
        r.pieceLength = kPieceLength;
        r.snapdumpId = id;
        std::memcpy(request.data(), &r, sizeof r);
        // Set after the copy, because the copy writes the whole structure, header included, over
        // the start of the request.
        put32(request.data() + 4, KV8_SNAPDUMP_DATA_REQUEST_SIZE);
        uint8_t* data = piece.get();
        status = VantorumFacade::getInstance()->getSnapdumpData(m_ctrlId, request.data(), &data);
        // The length word at offset 4 includes the 8-byte header, so a full piece answers 32776.
        // It is read only after a successful command; a length of 8 or less is passed to the check
        // as no data.
        const uint32_t answered = status == 0 ? static_cast<uint32_t>(at(piece.get(), 4, 4)) : 0;
        // A piece must carry data and no more than was asked for: anything
        // else would stall the copy or read past the piece buffer.
        if (status == 0 && !answerClaimHeld(answered > 8 ? answered - 8 : 0, 8, kPieceBuffer))
            status = VT8_STATUS_DATA_BUF_LENGTH;
        if (status != 0) {
            // A piece that does not fit (here or in the facade) says so in
            // its own words rather than as the library's status.
            std::string text = kSnapdumpPieceUnfit, type = "CLI";
            // The description lookup is left out for a length mismatch, so the text set above
            // stands. For other statuses the lookup may replace both text and type.
            if (status != VT8_STATUS_DATA_BUF_LENGTH)
                getfwerrordescription(static_cast<int>(status), text, type);
            // A status without a description would leave the row blank, so the general wording is
            // put back together with its type.
            if (text.empty()) {
                text = kSnapdumpPieceUnfit;
                type = "CLI";
            }
            return fail(status, text, type);
        }
        // A file that cannot be made or written is told as a write, with
        // the system's reason.
        if (name.empty())
            return fail(static_cast<uint32_t>(-1), "Could not create snapdump file.", "CLI");
        // Opened when the first acceptable piece is in hand, so a snapdump whose first read fails
        // never gets as far as creating a file.
        if (!file.isOpen() && !file.open())
            return fail(static_cast<uint32_t>(-1), file.failureText(name), "CLI");
        // Never more than the listed size: the file holds the snapdump.
        uint32_t n = answered - 8;
        // For a listed size of 70000 the full pieces bring 32768 and 32768 bytes. The third is cut
        // to the remaining 4464.
        if (n > size - offset)
            n = size - offset;
        if (!file.write(piece.get() + 8, n))
            return fail(static_cast<uint32_t>(-1), file.failureText(name), "CLI");
        // The offset moves by what was written, not by what was asked for, so after a short piece
        // the next request starts right behind it.
        offset += n;
    }
    // The file is open only if at least one piece was written; with nothing copied there is
    // nothing to commit.
    if (file.isOpen() && !file.commit())
        return fail(static_cast<uint32_t>(-1), file.failureText(name), "CLI");
    debugLog(3, "CtrlDataManager::getSnapdumpData Exiting retCode:0");
    return 0;
}

// Returns 0 with the size set, or -1 with it unchanged. A length of 4294967295 still fits, while
// 4294967296 is refused.
int CtrlDataManager::getFileSize(const std::string& path, uint32_t& size)
{
    long length = 0;
    // A length the 32 bits cannot hold is not measured, never wrapped.
    if (FileIO::getFileSize(path.c_str(), &length) != 0 || length < 0 ||
        static_cast<unsigned long>(length) > 0xFFFFFFFFul)
        return -1;
    size = static_cast<uint32_t>(length);
    return 0;
}

// Copies the first entry with the wanted id. Once the list has been read, exactly one row is
// added, whether the copy worked, failed or the id was not found.
uint32_t CtrlDataManager::getSnapdumpById(int id, json::Array& rows)
{
    debugLog(3, "CtrlDataManager::getSnapdumpById Entering id:%d", id);
    std::vector<SnapdumpEntry> entries;
    const uint32_t status = readSnapdumpList(this, entries, nullptr);
    if (status != 0)
        return status;
    const uint8_t wanted = static_cast<uint8_t>(id);
    json::Object row;
    for (const SnapdumpEntry& e : entries) {
        if (e.id != wanted)
            continue;
        std::string message = "-", errorType;
        // The command fails with the status of the read or write that failed.
        const uint32_t fetched = getSnapdumpData(e.id, e.size, e.timeStamp, message, errorType, nullptr);
        if (fetched != 0) {
            // Data that arrived but could not be written is told as the
            // write; a copy that failed otherwise keeps its own words.
            const bool unwritten = WholeFile::toldAsWrite(message);
            formSnapdumpStatusObject(wanted, static_cast<int>(fetched),
                                     unwritten ? message : "Could not retrieve requested snapdump data", row, "CLI");
            rows.pushBack(row);
            return fetched;
        }
        formSnapdumpStatusObject(wanted, 0, "-", row, "-");
        rows.pushBack(row);
        return 0;
    }
    // The row shows 255 for an id that is not stored, while the caller gets -1.
    formSnapdumpStatusObject(wanted, 255, "Could not find requested snapdump", row, "CLI");
    rows.pushBack(row);
    return static_cast<uint32_t>(-1);
}

// Has the controller take a snapdump, then fetches it like a stored one. If taking it fails, the
// status is returned without a row. After that point a row is added even when the copy fails,
// because the snapdump itself was taken.
uint32_t CtrlDataManager::getOndemandSnapdump(json::Array& rows, KeyValueFinder& options)
{
    debugLog(3, "CtrlDataManager::getOndemandSnapdump Entering");
    uint32_t status = getKvCtrlInfo(false);
    if (status != 0)
        return status;
    const int pfCount = options.countKey(TOKEN_OBJ_FUNC);
    std::vector<uint8_t> functions, results;
    if (pfCount > 0) {
        // Two 4-byte words of header come before one word per function, so three functions need (3
        // + 2) * 4 = 20 bytes. The result list has the same size.
        const size_t bytes = static_cast<size_t>(pfCount + 2) * 4;
        functions.assign(bytes, 0);
        results.assign(bytes, 0);
        kv8Store(functions.data(), kv8Num(2, 2), static_cast<uint16_t>(pfCount));
        kv8Store(functions.data(), kv8Num(4, 2), static_cast<uint16_t>(pfCount));
        kv8Store(functions.data(), kv8Num(6, 2), 4);
        // Function numbers follow the 8-byte header in the order given on the command line: the
        // first at offset 8, the second at 12.
        for (int i = 0; i < pfCount; ++i)
            put32(functions.data() + 8 + 4 * i, static_cast<uint32_t>(options.find(TOKEN_OBJ_FUNC, i)->getInt()));
    }
    const uint8_t kind = options.find(TOKEN_EXT_TTY) ? 2 : 0;
    uint8_t reply[KV8_SNAPDUMP_ONDEMAND_REPLY_SIZE] = {};
    // Without function options both lists go down as null pointers rather than as empty buffers.
    uint8_t* resultList = results.empty() ? nullptr : results.data();
    status = takeOndemand(m_ctrlId, reply, nullptr, functions.empty() ? nullptr : functions.data(), &resultList, kind);
    if (status != 0)
        return status;
    // The reply has the layout of a list entry, so the same reader gives the id, size and time
    // needed for the fetch.
    const SnapdumpEntry taken = entryAt(reply);
    std::string message, errorType;
    const uint32_t fetched = getSnapdumpData(taken.id, taken.size, taken.timeStamp, message, errorType, nullptr);
    std::string text;
    // The order matters: a failed copy is told first, even when functions were asked for. The
    // function results are looked at only once the file is complete.
    if (fetched != 0) {
        text = "Ondemand snapdump generation is successful but " + message;
    } else if (pfCount > 0 && (results[0] & 0x38) != 0x38) {
        text = "Ondemand snapdump generation is successful but sub options PF is not taken";
    } else if (pfCount > 0) {
        // The firmware names the functions it covered (the list was read
        // within what arrived); never more than were asked about.
        const fw::ReplyArrayView covered(fw::Answer(results.data(), results.size()), 4);
        const size_t n = std::min<size_t>(covered.count(), static_cast<size_t>(pfCount));
        text = "Success on PFs - ";
        // The separator goes before each number except the first, so functions 0 and 1 read
        // "Success on PFs - 0, 1".
        for (size_t i = 0; i < n; ++i)
            text += (i ? ", " : "") + std::to_string(fw::u32(covered.at(i), 0));
    } else {
        text = "-";
    }
    json::Object row;
    formSnapdumpStatusObject(taken.id, static_cast<int>(fetched), text, row, errorType);
    rows.pushBack(row);
    debugLog(3, "CtrlDataManager::getOndemandSnapdump Exiting retCode:%d", static_cast<int>(fetched));
    return fetched;
}

// Works like getOndemandSnapdump but sends a debug file along. The file is read before the
// controller is asked anything, so an unreadable file is reported in a row without a command being
// sent.
uint32_t CtrlDataManager::getEnhancedOndemandSnapdump(const std::string& debugFile, json::Array& rows)
{
    debugLog(3, "CtrlDataManager::getEnhancedOndemandSnapdump Entering");
    DebugRecord file = readDebugFile(debugFile);
    json::Object row;
    if (file.status != 0) {
        formSnapdumpStatusObject(0, -1, file.message, row, "CLI");
        rows.pushBack(row);
        return static_cast<uint32_t>(-1);
    }
    uint32_t status = getKvCtrlInfo(false);
    if (status != 0)
        return status;
    uint8_t reply[KV8_SNAPDUMP_ONDEMAND_REPLY_SIZE] = {};
    // Kind 1 goes with the debug record; no function lists are sent.
    status = takeOndemand(m_ctrlId, reply, file.record.data(), nullptr, nullptr, 1);
    if (status != 0)
        return status;
    const SnapdumpEntry taken = entryAt(reply);
    std::string message = "-", errorType;
    const uint32_t fetched = getSnapdumpData(taken.id, taken.size, taken.timeStamp, message, errorType, nullptr);
    // The row carries the status of the copy. The wording for a failure makes clear that the
    // snapdump was generated and that only fetching it went wrong.
    formSnapdumpStatusObject(taken.id, static_cast<int>(fetched),
                             fetched != 0 ? "Enhanced ondemand snapdump generation is successful but " + message
                                          : std::string("-"),
                             row, errorType);
    rows.pushBack(row);
    return fetched;
}

// Sends a debug file together with a fault code. Rows are added only for an unusable file or a
// refused command; success returns 0 and leaves the array as it was.
uint32_t CtrlDataManager::setEnhancedSnapdump(uint32_t faultCode, const std::string& debugFile, json::Array& rows)
{
    debugLog(3, "CtrlDataManager::setEnhancedSnapdump Entering");
    uint32_t status = getKvCtrlInfo(false);
    if (status != 0)
        return status;
    json::Object row;
    DebugRecord file = readDebugFile(debugFile);
    if (file.status != 0) {
        fillPropResultRow(-1, "Enhanced Snapdump", file.message, row, "CLI");
        rows.pushBack(row);
        return static_cast<uint32_t>(-1);
    }
    KV8_DCMD_MBOX mbox;
    std::memset(&mbox, 0, sizeof mbox);
    // The controller reference comes from the static information, so the getKvCtrlInfo call above
    // has to succeed first. The fault code goes in the next word.
    mbox.w[0] = static_cast<uint32_t>(kv8Value(staticInfoBytes(), kv8si::ctrlRef));
    mbox.w[1] = faultCode;
    status = VantorumFacade::getInstance()->setEnhancedSnapdumpInfo(m_ctrlId, file.record.data(), mbox);
    if (status != 0) {
        std::string text, type;
        getfwerrordescription(static_cast<int>(status), text, type);
        fillPropResultRow(static_cast<int>(status), "Enhanced Snapdump", text, row, type);
        rows.pushBack(row);
    }
    return status;
}

uint32_t CtrlDataManager::clearAllSnapdump()
{
    const uint32_t status = getKvCtrlInfo(false);
    return status != 0 ? status : VantorumFacade::getInstance()->clearSnapdump(m_ctrlId);
}

uint32_t CtrlDataManager::clearEnhancedSnapdump()
{
    const uint32_t status = getKvCtrlInfo(false);
    if (status != 0)
        return status;
    KV8_DCMD_MBOX mbox;
    std::memset(&mbox, 0, sizeof mbox);
    // The command names its controller by this reference, which is why the controller information
    // is obtained first.
    mbox.w[0] = static_cast<uint32_t>(kv8Value(staticInfoBytes(), kv8si::ctrlRef));
    return VantorumFacade::getInstance()->clearEnhancedDebugSnapdump(m_ctrlId, mbox);
}

// The three outputs are written only when the properties could be read. The populated and
// modifiable flags come from the same offset in the two masks as the count has in the values.
uint32_t CtrlDataManager::getSnapdumpPowerCycleCount(uint8_t& count, bool& populated, bool& modifiable)
{
    const uint32_t status = getSnapdumpProp();
    if (status == 0) {
        constexpr size_t at = offsetof(KV8_SNAPDUMP_PROPERTIES, saveCountAcrossPowerCycle);
        count = m_snapdumpProperties[at];
        populated = m_snapdumpPopulated[at] != 0;
        modifiable = m_snapdumpModifiable[at] != 0;
    }
    return status;
}

uint32_t CtrlDataManager::setSnapdumpProperties(uint8_t count)
{
    // The record goes back whole: it is read again and sent while the
    // controller is held.
    ControllerHold hold;
    if (const uint32_t held = hold.take(m_controller))
        return held;
    // Dropping the cached records forces getSnapdumpProp to read from the controller. Otherwise it
    // could return an older copy, and the write would put outdated values back.
    freeSnapdumpProperties();
    const uint32_t status = getSnapdumpProp();
    if (status != 0)
        return status;
    // Only this byte changes; the other bytes go back as they were just read.
    m_snapdumpProperties[offsetof(KV8_SNAPDUMP_PROPERTIES, saveCountAcrossPowerCycle)] = count;
    return VantorumFacade::getInstance()->setSnapdumpProp(m_ctrlId, m_snapdumpProperties);
}
