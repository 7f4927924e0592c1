// Library command 3/0x302: a controller's events from a sequence number on,
// filtered by class and locale, read from the firmware's persistent event
// log (up to 60 entries a command) and from the events the driver holds,
// decoded into the caller's four lists and merged in sequence-number order.
//
// Everything read from the firmware or the driver is bounded by the buffer it
// arrived in: a data size or a string that reaches past its buffer is cut
// there; a persistent list whose entry count claims more than arrived is a
// failed read.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "storagelib/Vt8Internal.h"
#include "storagelib/abi/Answer.h"

namespace {

// Room given to each asked list while the driver's events are decoded. It bounds what getEventList
// collects; the caller's real list lengths are applied afterwards, in mergeInto.
constexpr uint32_t kDriverListBytes = 8192;
constexpr size_t kDescriptionMax = 1023;   // characters of one description
constexpr uint32_t kFixedFormatMax = 252;  // the fixed-format entry's size is one byte

// The values index entry, room, used and the caller's lists alike, and pelGetLog finds list k in
// databuf[k + 1], so kDetail (2) lives in databuf[3]. Reordering them changes which buffer gets
// which list.
enum { kInfo = 0, kDesc = 1, kDetail = 2, kFixed = 3, kLists = 4 };

// One event as the four lists hold it.
struct EventEntries {
    _VT8_EVENT_INFO info;
    std::vector<uint8_t> entry[kLists];   // [kInfo] unused
};

// The events of one source in order, and whether a list ran out of room.
struct Source {
    // Must stand in ascending sequence order, because mergeInto walks two sources side by side and
    // does not sort them.
    std::vector<EventEntries> events;
    uint32_t room[kLists] = {0, 0, 0, 0};   // the lists' lengths; 0: not asked
    // Starts past the list head so that room can be compared with the caller's whole buffer
    // length. It grows for lists that were not asked for too, but only lists with a nonzero room
    // can set full.
    uint32_t used[kLists] = {VT8_EVENT_LIST_HEAD, VT8_EVENT_LIST_HEAD, VT8_EVENT_LIST_HEAD, VT8_EVENT_LIST_HEAD};
    bool full = false;
};

// Copies the bytes instead of casting the pointer, so p needs no alignment. The caller must make
// sure that four bytes are there.
uint32_t le32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Builds one description entry: a 16-bit length, two zero bytes, then the text with its
// terminator. data must hold argSize bytes of arguments followed directly by ffSize bytes of
// fixed-format strings. Without a string table, or without a format for the code, the text stays
// empty and the entry is just the four head bytes.
std::vector<uint8_t> descriptionEntry(VT8_CTRL_T* ctrl, uint16_t code, const std::vector<uint8_t>& data,
                                      uint32_t argSize, uint32_t ffSize)
{
    vt8DebugLog(VT8_DBG_DETAIL, "%s: EventCodeKey = 0x%x", "fillEventDescription", code);
    std::string text;
    if (ctrl->printStringTree == nullptr) {
        vt8DebugLog(VT8_DBG_DETAIL, "%s: No print string table to give events, Exit retVal 0x%x",
                    "fillEventDescription", 0);
    } else {
        uint16_t length = 0;
        uint8_t numArgs = 0;
        Mpi3PrintStringArg* maps = nullptr;
        char* format = nullptr;
        findPrintStringNode(ctrl, code, &length, &numArgs, &maps, &format);
        // Both the pointer and the length keep their zero start values unless the lookup sets
        // them, so an unknown code falls through to an empty description.
        if (format != nullptr && length != 0) {
            std::vector<Vt8EventArg> args =
                vt8ExtractEventArgs(maps, numArgs, data.data(), argSize, data.data() + argSize, ffSize);
            text = vt8EventDescription(format, length, args);
        }
    }
    // Cut before the length is computed, so that length and terminator match the shortened text:
    // at the limit the length is 1024 and the entry takes 1028 bytes.
    if (text.size() > kDescriptionMax)
        text.resize(kDescriptionMax);
    // An event without a description still has its entry (length 0), so
    // that the list keeps one entry per event.
    uint16_t length = text.empty() ? 0 : static_cast<uint16_t>(text.size() + 1);
    std::vector<uint8_t> e(4 + length, 0);
    std::memcpy(e.data(), &length, 2);
    if (length)
        std::memcpy(e.data() + 4, text.c_str(), text.size() + 1);
    return e;
}

// Appends one decoded event to the source when every asked list has room
// for it; false (the source is full) otherwise.
bool fillEventBuffers(VT8_CTRL_T* ctrl, Source& src, const _VT8_EVENT_INFO& info, const std::vector<uint8_t>& data,
                      uint32_t argSize, uint32_t ffSize)
{
    // The event is built whole before any counter moves. Entry sizes depend on the decoded text,
    // so whether it fits is known only afterwards.
    EventEntries ev;
    ev.info = info;
    // The description gets the uncut ffSize; the limit of the fixed-format entry further down does
    // not shorten the strings used in the text.
    ev.entry[kDesc] = descriptionEntry(ctrl, info.eventCode, data, argSize, ffSize);
    ev.entry[kDetail].assign(8 + argSize, 0);
    ev.entry[kDetail][0] = VT8_HEADER_FILLED_SINGLE;
    // The size includes the 8 bytes in front of the arguments: 12 bytes of argument data give an
    // entry of 20 bytes.
    uint32_t detailSize = argSize + 8;
    std::memcpy(ev.entry[kDetail].data() + 4, &detailSize, 4);
    if (argSize != 0)
        std::memcpy(ev.entry[kDetail].data() + 8, data.data(), argSize);
    // Cut before the size is narrowed to one byte. With 300 bytes, 252 are stored and the entry
    // takes 256; uncut, the size byte would wrap to 44 and no longer match the data behind it.
    uint32_t ff = std::min(ffSize, kFixedFormatMax);
    ev.entry[kFixed].assign(4 + ff, 0);
    ev.entry[kFixed][0] = static_cast<uint8_t>(ff);
    if (ff != 0)
        std::memcpy(ev.entry[kFixed].data() + 4, data.data() + argSize, ff);
    uint32_t need[kLists] = {static_cast<uint32_t>(sizeof(_VT8_EVENT_INFO)),
                             static_cast<uint32_t>(ev.entry[kDesc].size()),
                             static_cast<uint32_t>(ev.entry[kDetail].size()),
                             static_cast<uint32_t>(ev.entry[kFixed].size())};
    // Check every asked list first and add to the counters only after the loop. If one list is too
    // short, the event enters none of them, and the lists keep describing the same events.
    for (int k = 0; k < kLists; ++k) {
        if (src.room[k] != 0 && src.used[k] + need[k] > src.room[k]) {
            vt8DebugLog(VT8_DBG_DETAIL, "%s: Return retVal 0x%x", "fillEventBuffers", VT8_STATUS_BUFFER_TOO_SHORT);
            src.full = true;
            return false;
        }
    }
    for (int k = 0; k < kLists; ++k)
        src.used[k] += need[k];
    src.events.push_back(std::move(ev));
    vt8DebugLog(VT8_DBG_DETAIL, "logsReadSoFar = 0x%x", static_cast<unsigned>(src.events.size()));
    return true;
}

// Decodes an MPI 3 event list of `entries` 128-byte entries (already bounded
// by the buffer they came in).
void getData(VT8_CTRL_T* ctrl, Source& src, const uint8_t* list, uint32_t entries, bool nonPersistent)
{
    vt8DebugLog(VT8_DBG_DETAIL, "%s: pPELList->LogCount = 0x%x", __func__, entries);
    bool pending = false;
    _VT8_EVENT_INFO info;
    std::vector<uint8_t> data;
    uint32_t argSize = 0, ffSize = 0, have = 0;
    for (uint32_t i = 0; i < entries && !src.full; ++i) {
        Mpi3PELEntry e;
        std::memcpy(&e, list + MPI3_PEL_LIST_HEAD + size_t(i) * MPI3_PEL_ENTRY_SIZE, sizeof e);
        vt8DebugHexDump(VT8_DBG_DUMP, "getData: pPelEntry", &e, sizeof e);
        // A first entry resets the collecting state, so an earlier event still waiting for data is
        // dropped here rather than mixed with the new one.
        if (e.ExtensionNumber == 0) {
            std::memset(&info, 0, sizeof info);
            info.timeStampUTC = e.TimeStamp;
            info.seqNumber = e.SequenceNumber;
            info.eventCode = e.LogCode;
            info.eventArgType = e.ArgType;
            info.eventLocale = e.Locale;
            info.eventClass = e.Class;
            info.eventFlags = e.Flags;
            info.sourceFlags = nonPersistent ? VT8_EVENT_NON_PERSISTENT : 0;
            // The entry gives both sizes in units of four bytes; from here on they are in bytes.
            // Arguments come first in data, the fixed-format strings directly behind them.
            argSize = 4u * e.ArgDataSize;
            ffSize = 4u * e.FixedFormatStringsSize;
            data.assign(argSize + ffSize, 0);
            have = 0;
            pending = true;
        } else if (!pending) {
            vt8DebugLog(VT8_DBG_DETAIL, "Extra PELEntry? remBufSize is zero, no data");
            continue;
        }
        // have never exceeds the total, so the subtraction cannot wrap. Example: 80 bytes of
        // arguments and 40 of strings make 120; the first entry supplies 96, its extension the
        // other 24. An event without data takes 0 bytes and is complete at once.
        uint32_t take = std::min<uint32_t>(static_cast<uint32_t>(MPI3_PEL_ENTRY_DATA), argSize + ffSize - have);
        if (take != 0)
            std::memcpy(data.data() + have, e.Data, take);
        have += take;
        if (have == argSize + ffSize) {
            pending = false;
            // fillEventBuffers has set src.full when it returns false. Stopping here keeps the
            // source a gapless run from the start instead of skipping one large event and taking
            // later, smaller ones.
            if (!fillEventBuffers(ctrl, src, info, data, argSize, ffSize))
                break;
        }
    }
}

// Decodes the answer of one read of the persistent log, held to the bytes
// that arrived of it: the head with the firmware's entry count (never more
// than the 60 a read returns) and every entry that count claims must have
// arrived whole. A list that claims more is a failed read (false, *why
// telling what arrived), never entries read from the zeroed rest.
bool decodePersistent(VT8_CTRL_T* ctrl, Source& src, const uint8_t* answer, size_t arrived, std::string* why)
{
    const fw::Answer list(answer, arrived);
    // The head has to be checked on its own first, since the entry count used for the second check
    // is read from it.
    const fw::RecordView head(list, MPI3_PEL_LIST_HEAD);
    if (!head.fits()) {
        *why = head.unfitWords("event log list");
        return false;
    }
    // The count is capped before it is multiplied: a count of 100 becomes 60, and then the head
    // plus 60 * 128 = 7680 bytes must have arrived. A count of 0 needs the head alone and yields
    // no events.
    const uint32_t logs = std::min<uint32_t>(head.u32At(0), MPI3_PEL_MAX_ENTRIES_PER_READ);
    const fw::RecordView entries(list, MPI3_PEL_LIST_HEAD + size_t(logs) * MPI3_PEL_ENTRY_SIZE);
    if (!entries.fits()) {
        *why = entries.unfitWords("event log list");
        return false;
    }
    vt8DebugLog(VT8_DBG_DETAIL, "%s: pPELList->LogCount = 0x%x", "pelGetLog", logs);
    getData(ctrl, src, entries.bytes(), logs, false);
    return true;
}

// Sequence number and class are lower bounds; the locales need one bit in common. With a request
// of number 0x100, class 1 and locale 0x2, an event 0x105 of class 2 and locale 0x3 passes, while
// locale 0x4 fails. A requested locale of 0 matches nothing. This filter runs on the driver's
// events; for the persistent log the request itself goes to pelGetLogAction.
bool passes(const VT8_EVENT_IN& in, const Mpi3PELEntry& e)
{
    vt8DebugLog(VT8_DBG_DETAIL,
                "%s: Entry pelEntry [seqNum:Class:Locale] [0x%x:0x%x:0x%x] pEventIn [seqNum:Class:Locale] "
                "[0x%x:0x%x:0x%x]",
                "filterEvent", e.SequenceNumber, e.Class, e.Locale, in.seqNum, in.eventClass, in.locale);
    return e.SequenceNumber >= in.seqNum && e.Class >= in.eventClass && (e.Locale & in.locale) != 0;
}

// The events the driver holds for the controller, filtered and decoded.
uint32_t getEventList(VT8_CTRL_T* ctrl, Source& src, const VT8_EVENT_IN& in)
{
    // Read once, so that the buffer size and the loop over the records use the same count.
    uint32_t n = ctrl->logDataEntryCount;
    if (n == 0)
        return 0;
    std::vector<uint8_t> raw(size_t(n) * sizeof(Vt8LogDataEntry), 0);
    uint32_t err = 0;
    uint32_t rc = getLogData(ctrl->m_id, raw.data(), &err);
    if (rc != 0) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: getLogData failed with 0x%x", __func__, rc);
        return rc;
    }
    // A PEL list of the valid entries that pass the filter, in sequence order.
    std::vector<Mpi3PELEntry> kept;
    for (uint32_t i = 0; i < n; ++i) {
        Vt8LogDataEntry d;
        std::memcpy(&d, raw.data() + size_t(i) * sizeof d, sizeof d);
        if (d.valid != 1)
            continue;
        Mpi3PELEntry e;
        // A driver record is shorter than a full entry; clearing first leaves zeroes in the part
        // of the data the record does not fill.
        std::memset(&e, 0, sizeof e);
        std::memcpy(&e, d.event, sizeof d.event);   // head and at most 72 bytes of data
        vt8DebugLog(VT8_DBG_DETAIL,
                    "%s: [seqNum:logCode:argType:argDataSize:ffDataSize:class:locale] "
                    "[0x%x:0x%x:0x%x:0x%x:0x%x:0x%x:0x%x]",
                    __func__, e.SequenceNumber, e.LogCode, e.ArgType, e.ArgDataSize, e.FixedFormatStringsSize, e.Class,
                    e.Locale);
        // The driver keeps no extension entries.
        if (e.ExtensionNumber != 0 || passes(in, e) == false)
            continue;
        // The extension entries are not there, so the entry must not announce them.
        e.NumberOfExtensions = 0;
        kept.push_back(e);
    }
    // mergeInto relies on this order. The sort is stable, so events with equal numbers stay in the
    // order in which the driver returned them.
    std::stable_sort(kept.begin(), kept.end(),
                     [](const Mpi3PELEntry& a, const Mpi3PELEntry& b) { return a.SequenceNumber < b.SequenceNumber; });
    // The head stays zero: getData takes the entry count as an argument and does not read it from
    // the list.
    std::vector<uint8_t> list(MPI3_PEL_LIST_HEAD + kept.size() * MPI3_PEL_ENTRY_SIZE, 0);
    for (size_t i = 0; i < kept.size(); ++i) {
        Mpi3PELEntry& e = kept[i];
        // Data the entry claims beyond the 96 bytes of one entry never comes.
        if (4u * (e.ArgDataSize + e.FixedFormatStringsSize) > MPI3_PEL_ENTRY_DATA)
            continue;
        std::memcpy(list.data() + MPI3_PEL_LIST_HEAD + i * MPI3_PEL_ENTRY_SIZE, &e, sizeof e);
    }
    getData(ctrl, src, list.data(), static_cast<uint32_t>(kept.size()), true);
    return 0;
}

// One output buffer of the caller, who owns the memory. present is set only after pelGetLog has
// checked pointer, length and flags, and base and length mean something only then.
struct CallerList {
    uint8_t* base = nullptr;
    uint32_t length = 0;
    bool present = false;
};

// Fills the caller's lists from the two sources in ascending sequence
// order (the driver's event first on equal numbers); each list takes whole
// entries while they fit; the count is the fewest any list took.
uint32_t mergeInto(CallerList* lists, const Source& persistent, const Source& driver)
{
    // The merged order, once.
    std::vector<const EventEntries*> order;
    size_t p = 0, d = 0;
    while (p < persistent.events.size() || d < driver.events.size()) {
        // The driver's event is taken when the persistent ones are used up or its number is not
        // higher. Persistent 5, 7 and driver 5, 6 give driver 5, persistent 5, driver 6,
        // persistent 7.
        bool takeDriver = p >= persistent.events.size() ||
                          (d < driver.events.size() &&
                           driver.events[d].info.seqNumber <= persistent.events[p].info.seqNumber);
        order.push_back(takeDriver ? &driver.events[d++] : &persistent.events[p++]);
    }
    uint32_t count = static_cast<uint32_t>(order.size());
    for (int k = 0; k < kLists; ++k) {
        if (!lists[k].present)
            continue;
        uint32_t used = VT8_EVENT_LIST_HEAD;
        uint32_t took = 0;
        for (const EventEntries* e : order) {
            uint32_t need = k == kInfo ? static_cast<uint32_t>(sizeof(_VT8_EVENT_INFO))
                                       : static_cast<uint32_t>(e->entry[k].size());
            // Stops at the first entry that does not fit, even if a later one would, since a gap
            // would shift the entries against those of the other lists.
            if (used + need > lists[k].length)
                break;
            used += need;
            ++took;
        }
        // The tightest list decides for all: if 10 events fit the info list but only 7
        // descriptions fit, each list gets 7. Lists the caller left out do not limit the count.
        count = std::min(count, took);
    }
    for (int k = 0; k < kLists; ++k) {
        if (!lists[k].present)
            continue;
        uint32_t used = VT8_EVENT_LIST_HEAD;
        for (uint32_t i = 0; i < count; ++i) {
            const EventEntries* e = order[i];
            if (k == kInfo) {
                std::memcpy(lists[k].base + used, &e->info, sizeof e->info);
                used += sizeof e->info;
            } else {
                std::memcpy(lists[k].base + used, e->entry[k].data(), e->entry[k].size());
                used += static_cast<uint32_t>(e->entry[k].size());
            }
        }
        // The info list has an array head, which pelGetLog fills from the returned count. The
        // others get their size here, head included, while the top two bits of info and the
        // remaining head fields stay as the caller set them.
        if (k != kInfo) {
            VT8_API_HEADER_SINGLE h;
            std::memcpy(&h, lists[k].base, sizeof h);
            h.info = static_cast<uint8_t>((h.info & 0xC0) | VT8_HEADER_FILLED_SINGLE);
            h.availableSizeInBytes = used;
            std::memcpy(lists[k].base, &h, sizeof h);
        }
    }
    return count;
}

// Bytes in use in a finished list, read back from its head. Call it only after mergeInto has
// written the sizes and pelGetLog has stored the element count; before that the head still holds
// the caller's values.
uint32_t listUsed(const CallerList& l, bool info)
{
    if (info) {
        VT8_API_HEADER_ARRAY h;
        std::memcpy(&h, l.base, sizeof h);
        return VT8_EVENT_LIST_HEAD + uint32_t(h.numberOfArrayElements) * sizeof(_VT8_EVENT_INFO);
    }
    return le32(l.base + 4);
}

}  // namespace

// Checks the request and the output buffers first, then asks for the sequence numbers, reads the
// persistent log, adds the driver's events and merges both into the caller's lists. Statuses go
// into plcp->cmdRsp and the result is also returned. A failure before the merge leaves the
// caller's lists unwritten.
uint32_t pelGetLog(LibCmdParam* plcp)
{
    const char* who = __func__;
    VT8_CMD_RSP_T& rsp = plcp->cmdRsp;
    std::memset(&rsp, 0, sizeof rsp);
    auto fail = [&](uint32_t rc) {
        rsp.VTStatus = rc;
        return rc;
    };
    VT8_CTRL_T* ctrl = nullptr;
    getSystemCtrlWithoutMutex(plcp->ctrlId, &ctrl);
    if (ctrl == nullptr) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: No controller with this ctrlId 0x%x", who, plcp->ctrlId);
        return fail(VT8_STATUS_INVALID_CTRL_ID);
    }
    uint32_t bufs = plcp->numDataBufElements;
    rsp.dataBufStatus.numberOfElements = bufs;
    // Set before the further checks, so that an early return reports the buffers as pending. The
    // second bound keeps the loop within the entries the response has.
    for (uint32_t i = 0; i < bufs && i < VT8_MAX_DATA_BUFS; ++i)
        vt8SetBufResult(rsp, i, 0, VT8_BUF_STATUS_PENDING);
    // Two buffers are the least that works: the request in databuf[0] and the required info list
    // in databuf[1].
    if (bufs < 2) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: numDataBufElements is 0", who);
        return fail(VT8_STATUS_DATA_BUF_COUNT_INVALID);
    }
    // The request.
    const VT8_DATA_BUF_T& b0 = plcp->databuf[0];
    if (vt8BufPtr(b0) == nullptr || b0.length == 0)
        return fail(VT8_STATUS_INVALID_DATA_BUF);
    VT8_API_HEADER_SINGLE h0;
    if (uint32_t rc = readInputHeader(b0, h0))
        return fail(rc);
    // The whole request is copied out below, so the buffer must be at least that long whatever its
    // own head claims.
    if (b0.length < sizeof(VT8_EVENT_IN)) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: Insufficient length [eventInSize:actualSize] [%u:%lu]", who, b0.length,
                    static_cast<unsigned long>(sizeof(VT8_EVENT_IN)));
        return fail(VT8_STATUS_DATA_BUF_LENGTH);
    }
    if (b0.length < h0.availableSizeInBytes) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: Incorrect length [eventInSize: availableSizeInBytes] [%u:%u]", who, b0.length,
                    h0.availableSizeInBytes);
        return fail(VT8_STATUS_INVALID_PARAMETER);
    }
    if (b0.flags != VT8_DATA_FLAG_IN_TO_LIB) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: buffer[0] data flag is invalid", who);
        return fail(VT8_STATUS_INVALID_DATA_BUF_FLAG);
    }
    VT8_EVENT_IN in;
    std::memcpy(&in, vt8BufPtr(b0), sizeof in);
    if (!isEvtMasksValid(in.locale, in.eventClass)) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: Event Masks are not valid", who);
        return fail(VT8_STATUS_INVALID_PARAMETER);
    }
    // The four lists: the info list is required, the others optional.
    CallerList lists[kLists];
    const VT8_DATA_BUF_T& b1 = plcp->databuf[1];
    if (vt8BufPtr(b1) == nullptr || b1.length == 0) {
        vt8DebugLog(VT8_DBG_DETAIL, "%s: Either VT8_EVENT_INFO_LIST buffer is NULL or length is zero", who);
        return fail(VT8_STATUS_INVALID_DATA_BUF);
    }
    vt8DebugLog(VT8_DBG_DETAIL, "%s: [numEvents:pelBufSize] = [0x%x:0x%x]", who, MPI3_PEL_MAX_ENTRIES_PER_READ,
                MPI3_PEL_LOG_BUFFER_SIZE);
    static const uint32_t minimum[kLists] = {32, 16, 20, 16};
    static const char* const names[kLists] = {"actualEvtInfoSize", "actualEvtDescSize", "actualEvtArgDetailSize",
                                              "actualEvtFixedFormatSize"};
    for (int k = 0; k < kLists; ++k) {
        uint32_t index = uint32_t(k) + 1;
        // A list the caller leaves out is no error: it stays not present, and its buffer, if one
        // was passed, is reported as empty. For the info list this cannot happen, as it was
        // checked above.
        if (index >= bufs || vt8BufPtr(plcp->databuf[index]) == nullptr || plcp->databuf[index].length == 0) {
            if (index < bufs)
                vt8SetBufResult(rsp, index, 0, VT8_BUF_STATUS_EMPTY);
            continue;
        }
        const VT8_DATA_BUF_T& b = plcp->databuf[index];
        // The minimum for the list in question, in the order of the enum. It makes sure that the
        // list head can be read and written later even when no event fits.
        if (b.length < minimum[k]) {
            vt8DebugLog(VT8_DBG_ERROR, "%s: Insufficient length [%s:actualSize] [%u:%lu]", who, names[k], b.length,
                        static_cast<unsigned long>(minimum[k]));
            return fail(VT8_STATUS_DATA_BUF_LENGTH);
        }
        if (b.flags != VT8_DATA_FLAG_OUT_OF_LIB) {
            vt8DebugLog(VT8_DBG_ERROR, "%s: buffer[0] data flag is invalid", who);
            return fail(VT8_STATUS_INVALID_DATA_BUF_FLAG);
        }
        lists[k].base = vt8BufPtr(b);
        lists[k].length = b.length;
        lists[k].present = true;
    }

    // The sequence numbers.
    uint8_t reply[sizeof(Mpi3PELReply)] = {};
    Mpi3PELSeq seq;
    std::memset(&seq, 0, sizeof seq);
    uint32_t com = 0;
    uint32_t rc = pelGetSequenceNumberAction(plcp->ctrlId, reinterpret_cast<uint8_t*>(&seq), reply, plcp->context,
                                             &com);
    if (rc != 0) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: pelGetSequenceNumberAction failed with status 0x%x", who, rc);
        rsp.comStatus = com;
        return fail(rc);
    }
    Mpi3PELReply r;
    std::memcpy(&r, reply, sizeof r);
    // Passes the firmware's own statuses on to the caller beside the library's status, for
    // failures where the command itself went through but the controller answered with an error.
    auto firmwareFailure = [&](const Mpi3PELReply& rep) {
        rsp.VTExtStat = VT8_EXT_STAT_PEL;
        rsp.fwStatus.IOCStatus = rep.header.IOCStatus;
        rsp.fwStatus.IOCLogInfo = rep.header.IOCLogInfo;
        rsp.fwStatus.extStatus.PELogStatus = rep.PELogStatus;
        return fail(VT8_STATUS_FW_PEL);
    };
    if (r.header.IOCStatus != 0 || r.header.IOCLogInfo != 0 || r.PELogStatus != 0) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: pelGetSequenceNumberAction failed with pPELRep->IOCStatus 0x%x", who,
                    r.header.IOCStatus);
        return firmwareFailure(r);
    }
    vt8DebugLog(VT8_DBG_DETAIL, "%s: [Newest:Oldest:Clear:Shutdown:Boot:LastAckd] [0x%x:0x%x:0x%x:0x%x:0x%x:0x%x]",
                who, seq.Newest, seq.Oldest, seq.Clear, seq.Shutdown, seq.Boot, seq.LastAcknowledged);
    vt8DebugLog(VT8_DBG_DETAIL, "%s: Starting sequence number 0x%x", who, in.seqNum);
    // Only logged. The read goes ahead, and the firmware's answer decides whether there is
    // anything at that number.
    if (in.seqNum < seq.Oldest || in.seqNum > seq.Newest)
        vt8DebugLog(VT8_DBG_ERROR, "%s: 0x%x sequence number is out of old and new range", who, in.seqNum);

    // Up to 60 persistent entries.
    std::vector<uint8_t> pel(MPI3_PEL_LOG_BUFFER_SIZE, 0);
    // The same reply buffer served the sequence number command; clearing it keeps those values
    // from being taken for the answer to this read.
    std::memset(reply, 0, sizeof reply);
    uint32_t arrived = 0;
    rc = pelGetLogAction(plcp->ctrlId, &in, pel.data(), static_cast<uint32_t>(pel.size()), reply, plcp->context, &com,
                         &arrived);
    if (rc != 0) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: pelGetLogAction failed with status 0x%x", who, rc);
        rsp.comStatus = com;
        return fail(rc);
    }
    std::memcpy(&r, reply, sizeof r);
    // PELogStatus is left out here, unlike after the first command, because one of its nonzero
    // values is a normal outcome of this read and is sorted out next.
    if (r.header.IOCStatus != 0 || r.header.IOCLogInfo != 0) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: pelGetLogAction failed with pPELRep->IOCStatus 0x%x", who, r.header.IOCStatus);
        return firmwareFailure(r);
    }
    // The log refused the read (aborted, not ready): a failed read, never
    // an empty log. Only "no event at that number" finds none there.
    if (r.PELogStatus != 0 && !pelNoEventThere(reply)) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: pelGetLogAction failed with PELogStatus 0x%x", who, r.PELogStatus);
        return firmwareFailure(r);
    }
    // Two sources, each with its own counters. The persistent one is held to the caller's list
    // lengths, so decoding stops once the caller could take no more of it.
    Source persistent, driver;
    for (int k = 0; k < kLists; ++k)
        persistent.room[k] = lists[k].present ? lists[k].length : 0;
    // After the check above, a nonzero status can only mean that there is no event at that number.
    // The buffer is then not decoded, and the driver's events may still fill the lists.
    if (r.PELogStatus != 0) {
        vt8DebugLog(VT8_DBG_DETAIL, "%s: PEL events failed with 0x%x", who, r.PELogStatus);
    } else {
        std::string why;
        if (!decodePersistent(ctrl, persistent, pel.data(), arrived, &why)) {
            vt8DebugLog(VT8_DBG_ERROR, "%s: Could not read the event log (MPI function 0x%x, get log): %s", who,
                        MPI3_FUNCTION_PERSISTENT_EVENT_LOG, why.c_str());
            return fail(VT8_STATUS_DATA_BUF_LENGTH);
        }
    }
    // When the persistent events alone have filled a list, the driver is not asked, and the result
    // holds persistent events only.
    if (!persistent.full) {
        for (int k = 0; k < kLists; ++k)
            driver.room[k] = lists[k].present ? kDriverListBytes : 0;
        uint32_t rc2 = getEventList(ctrl, driver, in);
        // Failing to get the driver's events does not fail the command; the persistent events are
        // still returned.
        if (rc2 != 0) {
            vt8DebugLog(VT8_DBG_ERROR, "%s: getEventList failed with status2 0x%x", who, rc2);
            driver.events.clear();
        }
    }
    vt8DebugLog(VT8_DBG_DETAIL, "%s: [numMPI:numPEL] [%d:%d]", who, static_cast<int>(driver.events.size()),
                static_cast<int>(persistent.events.size()));

    uint32_t count = mergeInto(lists, persistent, driver);
    // Tests what was found, not what fitted: count can be 0 although events exist, when the first
    // one is too large for a list.
    bool none = persistent.events.empty() && driver.events.empty();
    VT8_API_HEADER_ARRAY info;
    std::memcpy(&info, lists[kInfo].base, sizeof info);
    // Pending is kept for the case that the firmware had no event at that number and the driver
    // had none either. An empty result with status 0 counts as filled.
    uint8_t status = none && r.PELogStatus != 0 ? VT8_BUF_STATUS_PENDING : VT8_BUF_STATUS_FILLED;
    info.info = static_cast<uint8_t>((info.info & 0xC0) | vt8HeaderInfo(VT8_HEADER_TYPE_ARRAY, status));
    info.numberOfArrayElements = static_cast<uint16_t>(count);
    // The span from the requested number to the newest, both included: request 0x100 with newest
    // 0x120 gives 33. It is not reduced by the class and locale filter, so it can exceed the
    // number of events returned.
    info.availableNumberOfElements = none ? 0 : static_cast<uint16_t>(seq.Newest - in.seqNum + 1);
    info.sizeOfEachElementInBytes = sizeof(_VT8_EVENT_INFO);
    std::memcpy(lists[kInfo].base, &info, sizeof info);
    // Has to follow mergeInto, which marks these heads as filled; this puts the final status over
    // it and again keeps the top two bits.
    for (int k = kDesc; k < kLists; ++k) {
        if (!lists[k].present)
            continue;
        lists[k].base[0] = static_cast<uint8_t>((lists[k].base[0] & 0xC0) | vt8HeaderInfo(VT8_HEADER_TYPE_SINGLE, status));
    }
    vt8DebugLog(VT8_DBG_DETAIL, "%s: count:numEventInfo:numEventArgData:numEventDesc:numEventFmt = 0x%x:0x%x:0x%x:0x%x:0x%x",
                who, count, count, count, count, count);

    rsp.VTStatus = 0;
    rsp.dataBufStatus.numberOfElements = bufs;
    vt8SetBufResult(rsp, 0, b0.length, VT8_BUF_STATUS_FILLED);
    // The heads are complete by now, which listUsed depends on.
    for (int k = 0; k < kLists; ++k)
        if (lists[k].present)
            vt8SetBufResult(rsp, uint32_t(k) + 1, listUsed(lists[k], k == kInfo), VT8_BUF_STATUS_FILLED);
    // Descriptions missing because the event texts could not be read: the
    // list stands as filled, but not wholly.
    if (lists[kDesc].present && ctrl->printStringsUnread)
        vt8SetBufUnread(rsp, uint32_t(kDesc) + 1, listUsed(lists[kDesc], false), ctrl->printStringsWhy);
    // r holds the reply of the log read, the second command. PELogStatus can thus be nonzero
    // beside a VTStatus of 0 when there was no event at the requested number.
    rsp.fwStatus.IOCLogInfo = r.header.IOCLogInfo;
    rsp.fwStatus.IOCStatus = r.header.IOCStatus;
    rsp.fwStatus.extStatus.PELogStatus = r.PELogStatus;
    rsp.comStatus = com;
    vt8DebugLog(VT8_DBG_DETAIL,
                "%s: Returned: VTStatus=0x%x VTExtStat=0x%x ComStatus=0x%x IOCLoginfo=0x%x, IOCStatus=0x%x, "
                "PELogStatus=0x%x",
                who, rsp.VTStatus, rsp.VTExtStat, rsp.comStatus, r.header.IOCLogInfo, r.header.IOCStatus,
                r.PELogStatus);
    return 0;
}

// Decodes a raw log answer without a caller's buffers and returns one description per event, an
// empty string where there is none. src keeps room 0 for each list, so no length limit applies. If
// the answer is cut short, decodePersistent fails before decoding an entry and the result is
// empty.
std::vector<std::string> vt8DecodePelAnswer(VT8_CTRL_T* ctrl, const uint8_t* answer, size_t bytes)
{
    Source src;
    std::string why;
    decodePersistent(ctrl, src, answer, bytes, &why);
    std::vector<std::string> out;
    for (const EventEntries& e : src.events) {
        // The two bytes are there even for an event without text, because descriptionEntry makes
        // each entry at least four bytes long.
        uint16_t length = 0;
        std::memcpy(&length, e.entry[kDesc].data(), 2);
        out.emplace_back(length ? reinterpret_cast<const char*>(e.entry[kDesc].data() + 4) : "");
    }
    return out;
}

// The class alone decides; the locale is logged but not checked. A locale without bits is accepted
// here and then matches none of the driver's events in passes.
bool isEvtMasksValid(uint16_t locale, uint8_t eventClass)
{
    vt8DebugLog(VT8_DBG_DETAIL, "%s: event locale 0x%X class 0x%X", __func__, locale, eventClass);
    return eventClass <= MPI3_PEL_CLASS_FAULT;
}
