// The controller's persistent event log for the event commands: the six
// sequence numbers, clearing, counting, the listings (from a sequence
// number, the latest n, the consistency-check inconsistencies of chosen
// virtual drives) on the console or appended to a file, and acknowledging
// boot events.
//
// Events arrive in batches of at most 128 in four lists (library command
// 3/0x302); the three cursors that walk a batch are checked against each
// list's used size, which arrived whole (the facade fails a batch that
// claims past what arrived), so a wrong length in a list ends that list's
// walk instead of reading past it.
#include "datamgr/CtrlDataManager.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "cmdline/CmdObject.h"
#include "cmdline/TokenIds.h"
#include "controller/Controller.h"
#include "controller/ControllerId.h"
#include "datamgr/ConfigDataManager.h"
#include "datamgr/VolumeDataManager.h"
#include "facade/VantorumFacade.h"
#include "model/RaidElement.h"
#include "model/RaidElementId.h"
#include "model/VirtualDisk.h"
#include "output/ConsoleSink.h"
#include "output/ConsoleCatalogue.h"
#include "output/DebugLog.h"
#include "output/FailedReads.h"
#include "output/ResultCatalogue.h"
#include "output/os/FileIO.h"
#include "output/os/WholeFile.h"
#include "output/os/System.h"

namespace {

// Used both for the size of the event buffer and for the element count in its header, so the two
// cannot drift apart.
constexpr uint16_t kBatchEvents = 128;
// Room for the three text lists, not counting the 8-byte header in front of each.
constexpr uint32_t kDescriptionBytes = 0x20000;
constexpr uint32_t kDetailBytes = 0xB000;
constexpr uint32_t kFixedFormatBytes = 0x10000;
constexpr uint16_t kAllLocales = 0xFFFF;
// ackEvent() compares an event's locale with these two values for equality, not bit by bit.
constexpr uint16_t kBootBlocking = 0x0100;
constexpr uint16_t kBootNonBlocking = 0x0200;
constexpr uint16_t kCcInconsistency = 0x0128;
constexpr uint16_t kArgTypeLd = 18;
constexpr int kMsgAckNotAbove = 20612;
constexpr int kMsgAckNotFound = 20613;
constexpr int kLineAdapterCount = 0x34002;
constexpr int kLineNoEvents = 0x34041;
constexpr int kLineFeed = 0x2;
constexpr uint8_t kAdapterStateFailed = 2;

// Copies the bytes because list entries have variable length and the cursor may point to an
// unaligned address.
uint32_t u32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Tells the library how many bytes it may write. The size must match the room allocated for the
// list, without its header.
void putHeader(uint8_t* p, uint32_t size)
{
    VT8_API_HEADER_SINGLE h{};
    h.info = VT8_HEADER_TYPE_SINGLE;
    h.availableSizeInBytes = size;
    std::memcpy(p, &h, sizeof h);
}

// The four lists of one batch and their walk.
class EventBatch {
public:
    // info is a copy, but description and detail point into the lists of the batch, so use them
    // before the next read(). They are null, with a size of 0, when the list had no usable entry
    // for this event. The sizes include the entry's own head.
    struct Event {
        _VT8_EVENT_INFO info;
        const uint8_t* description = nullptr;
        size_t descriptionBytes = 0;
        const uint8_t* detail = nullptr;
        size_t detailBytes = 0;
    };

    // Every buffer gets 8 extra bytes for its header. They are allocated once and reused by each
    // read().
    EventBatch()
        : info_(8 + size_t(kBatchEvents) * sizeof(_VT8_EVENT_INFO)),
          description_(8 + kDescriptionBytes),
          detail_(8 + kDetailBytes),
          fixed_(8 + kFixedFormatBytes)
    {
    }

    // Fetches up to 128 events from the sequence number start on. The headers are rewritten every
    // time, because the buffers still hold the previous reply.
    uint32_t read(uint32_t ctrlId, uint32_t start, uint16_t locale, uint8_t eventClass)
    {
        VT8_API_HEADER_ARRAY h{};
        h.info = VT8_HEADER_TYPE_ARRAY;
        h.availableNumberOfElements = kBatchEvents;
        h.numberOfArrayElements = kBatchEvents;
        h.sizeOfEachElementInBytes = sizeof(_VT8_EVENT_INFO);
        std::memcpy(info_.data(), &h, sizeof h);
        putHeader(description_.data(), kDescriptionBytes);
        putHeader(detail_.data(), kDetailBytes);
        putHeader(fixed_.data(), kFixedFormatBytes);
        VT8_EVENT_IN in{};
        in.seqNum = start;
        in.locale = locale;
        in.eventClass = eventClass;
        VantorumFacade::EventLogAnswer answer;
        uint32_t status = VantorumFacade::getInstance()->getEventLog(
            ctrlId, reinterpret_cast<uint8_t*>(&in), info_.data(), description_.data(), detail_.data(), fixed_.data(),
            &answer);
        // On failure the walk starts on an empty answer, so next() returns false at once instead
        // of going through events of an earlier batch.
        begin(status == 0 ? answer : VantorumFacade::EventLogAnswer());
        return status;
    }

    // Returns the next event together with its two texts. The event list decides when the batch
    // ends; each call moves the text cursors by one entry, so the entries must be taken for every
    // event to stay in step, even for one that is not shown.
    bool next(Event& e)
    {
        if (index_ >= events_.count())
            return false;
        std::memcpy(&e.info, events_.at(index_), sizeof e.info);
        ++index_;
        e.description = take(descriptions_, descCursor_, false, &e.descriptionBytes);
        e.detail = take(details_, detailCursor_, true, &e.detailBytes);
        return true;
    }

private:
    // The batch as the facade handed it over: the events placed, and the
    // text lists within the bytes their headers say they used, all of which
    // arrived.
    void begin(const VantorumFacade::EventLogAnswer& answer)
    {
        events_ = fw::ReplyArrayView::batch(answer.events, sizeof(_VT8_EVENT_INFO));
        descriptions_ = answer.descriptions;
        details_ = answer.details;
        index_ = 0;
        // Both text walks start behind the 8-byte list header.
        descCursor_ = detailCursor_ = 8;
    }

    // The entry at the cursor when it lies whole inside the list's used
    // bytes; otherwise none, and the walk of this list ends.
    static const uint8_t* take(fw::Answer list, size_t& cursor, bool detail, size_t* bytes)
    {
        *bytes = 0;
        const size_t used = list.arrived();
        // A detail entry has an 8-byte head with a 32-bit size at offset 4 that already counts the
        // head. A description has a 4-byte head whose first two bytes give the size without it, so
        // 4 is added: 0x20 0x00 means 36 bytes.
        size_t head = detail ? 8 : 4;
        if (cursor + head > used)
            return nullptr;
        const uint8_t* p = list.bytes() + cursor;
        size_t size = detail ? u32(p + 4) : size_t(p[0] | (p[1] << 8)) + 4;
        // A size smaller than the head, such as 0 in a detail entry, would leave the cursor
        // standing still or inside the head. The upper bound is compared with the bytes left
        // rather than by adding to the cursor. Setting the cursor to the end makes later calls
        // fail at the first test.
        if (size < head || size > used - cursor) {
            cursor = used;
            return nullptr;
        }
        cursor += size;
        *bytes = size;
        return p;
    }

    std::vector<uint8_t> info_, description_, detail_, fixed_;
    fw::ReplyArrayView events_;
    fw::Answer descriptions_, details_;
    size_t index_ = 0;
    size_t descCursor_ = 8, detailCursor_ = 8;
};

// The file a listing appends its events to: what the listing writes is
// gathered beside it and added to it, header and events together, only by
// commit() once every batch was read; on any other way out the file stays
// as it was (and none is made).
class EventFile {
public:
    explicit EventFile(const std::string& name)
        : name_(name), file_(FileIO::kWorkingFolder, name, WholeFile::Name::User, WholeFile::Content::Append)
    {
        // Without a name nothing is opened. The listings then pass on the handle from get(), and
        // renderEvent() prints to the console when it is null.
        if (!name.empty())
            file_.open();
    }
    FileHandle* get() const { return file_.handle(); }
    // The listing's own words for a file problem followed by the write that
    // failed and why ("Could not write <file>: <reason>.").
    std::string failure(const char* words) const
    {
        return std::string(words) + " " + file_.failureText(name_) + ".";
    }
    // The write that failed alone.
    std::string failure() const { return file_.failureText(name_); }
    // false when the events read could not be added. A listing that went
    // on past a read it could not make (the events' descriptions) reads
    // Failure for that read: its events are not added either.
    bool commit()
    {
        // Returning true means that there is no write problem to report here; the failed read is
        // reported through the pending list instead.
        if (!pendingFailedReads().empty()) {
            file_.discard();
            return true;
        }
        return file_.commit();
    }

private:
    std::string name_;
    WholeFile file_;
};

void consoleText(const char* text) { ConsoleSink::getInstance()->print(text, false); }

}  // namespace

uint32_t CtrlDataManager::readEventSeqInfo(VT8_EVENT_SEQ_NUM* seq)
{
    // Cleared first, so the caller does not work with leftover stack contents.
    std::memset(seq, 0, sizeof *seq);
    return VantorumFacade::getInstance()->getEventSeqInfo(m_ctrlId, reinterpret_cast<uint8_t*>(seq));
}

int CtrlDataManager::getEventSeqInfo(json::Object& out)
{
    debugLog(3, "CtrlDataManager getEventSeqInfo Entering");
    uint32_t status = getKvCtrlInfo(false);
    if (status != 0)
        return static_cast<int>(status);
    VT8_EVENT_SEQ_NUM seq;
    status = readEventSeqInfo(&seq);
    if (status != 0)
        return static_cast<int>(status);
    // Shown as decimal text in this order, which is not the order of the log: the newest number
    // comes first.
    const std::pair<const char*, uint32_t> rows[] = {
        {"Newest Sequence Number", seq.newest},     {"Oldest Sequence Number", seq.oldest},
        {"Clear Sequence Number", seq.clear},       {"Shutdown Sequence Number", seq.shutdown},
        {"Reboot Sequence Number", seq.boot},       {"Last Acknowledged Sequence Number", seq.lastAcknowledged}};
    for (const auto& r : rows) {
        char text[32];
        std::snprintf(text, sizeof text, "%lu", static_cast<unsigned long>(r.second));
        out[r.first] = json::String(text);
    }
    return 0;
}

int CtrlDataManager::clearEventLog()
{
    debugLog(3, "CtrlDataManager clearEventLog Entering");
    return static_cast<int>(VantorumFacade::getInstance()->clearEventLog(m_ctrlId));
}

// Translates an event selector into one of the six sequence numbers. On failure seqNumber is not
// written.
int CtrlDataManager::getSpecificEventSeqInfo(uint16_t selector, uint64_t* seqNumber)
{
    uint32_t status = getKvCtrlInfo(false);
    if (status != 0)
        return static_cast<int>(status);
    VT8_EVENT_SEQ_NUM seq;
    status = readEventSeqInfo(&seq);
    if (status != 0)
        return static_cast<int>(status);
    switch (selector) {
    case 1:
    case 65:
    case 66: *seqNumber = seq.boot; break;
    case 2: *seqNumber = seq.shutdown; break;
    case 4: *seqNumber = seq.clear; break;
    case 6: *seqNumber = seq.newest; break;
    case 9: *seqNumber = seq.lastAcknowledged; break;
    // Every selector not listed gives the oldest number. getLatestEvents() relies on this when it
    // passes 5.
    default: *seqNumber = seq.oldest; break;
    }
    return 0;
}

// Asks how many events from start onward match the locale and class. The listings use the result
// to decide when they have seen everything; count is written only on success.
int CtrlDataManager::getEventCount(uint32_t start, uint16_t locale, uint8_t eventClass, uint64_t* count)
{
    VT8_EVENT_IN in{};
    in.seqNum = start;
    in.locale = locale;
    in.eventClass = eventClass;
    VT8_EVENT_COUNT reply{};
    uint32_t status = VantorumFacade::getInstance()->getEventCount(m_ctrlId, reinterpret_cast<uint8_t*>(&in),
                                                                  reinterpret_cast<uint8_t*>(&reply));
    if (status == 0)
        *count = reply.count;
    return static_cast<int>(status);
}

// The argument must point to an EventBatch::Event. It is passed as void pointer because that type
// lives in this file's unnamed namespace and cannot be named in the class declaration.
int CtrlDataManager::renderEvent(const void* batchEvent, FileHandle* file)
{
    const auto& e = *static_cast<const EventBatch::Event*>(batchEvent);
    if (file)
        return logEventDetailToFile(e.info, e.description, e.descriptionBytes, e.detail, e.detailBytes, file);
    return logEventDetail(e.info, e.description, e.descriptionBytes, e.detail, e.detailBytes);
}

// Lists the events from start up to the newest number read at the beginning, so events logged
// meanwhile do not extend the loop bound. Output goes to the console or, with a file name, to a
// file that is changed only by the final commit.
int CtrlDataManager::getEventDetail(uint64_t start, uint16_t locale, uint8_t eventClass, const std::string& fileName,
                                    std::string& error)
{
    debugLog(3, "CtrlDataManager getEventDetail Entering");
    VT8_EVENT_SEQ_NUM seq;
    uint32_t status = readEventSeqInfo(&seq);
    if (status != 0)
        return static_cast<int>(status);
    // Sequence numbers in the log have 32 bits, so the upper half of start is dropped.
    uint32_t seqNumber = static_cast<uint32_t>(start);
    uint64_t count = 0;
    int rc = getEventCount(seqNumber, locale, eventClass, &count);
    if (rc != 0)
        return rc;
    EventFile file(fileName);
    // Sets the message, marks the error as one of the command line and supplies the -1 to return.
    auto failFile = [&](const char* text) {
        error = file.failure(text);
        *m_errorType = "CLI";
        return -1;
    };
    if (!fileName.empty()) {
        if (!file.get())
            return failFile("File open failed.");
        // The heading, with controller number and event count, is written before the loop and
        // therefore also appears when there are no events.
        if (ConsoleCatalogue::printToFile(file.get(), kLineFeed) != 0 ||
            ConsoleCatalogue::printToFile(file.get(), kLineAdapterCount, static_cast<int>(m_ctrlId),
                                   static_cast<unsigned long>(count)) != 0)
            return failFile("File write failed.");
    }
    EventBatch batch;
    uint64_t examined = 0;
    while (seqNumber <= seq.newest && count != 0) {
        status = batch.read(m_ctrlId, seqNumber, locale, eventClass);
        if (status != 0)
            return static_cast<int>(status);
        const uint32_t batchStart = seqNumber;
        bool any = false;
        EventBatch::Event e;
        while (batch.next(e)) {
            any = true;
            ++examined;
            seqNumber = e.info.seqNumber;
            // The class is tested again on each event; class 0 accepts every event. A nonzero
            // result from renderEvent() is treated as a failed write.
            if ((eventClass == 0 || e.info.eventClass == eventClass) && renderEvent(&e, file.get()) != 0)
                return failFile("File write failed.");
        }
        // examined counts each event received, shown or not, because count refers to the whole
        // selection: 300 events arrive as 128, 128 and 44, and the loop stops at 300. The other
        // tests end it when the batch began at the newest event or brought nothing, where another
        // read would not advance.
        if (examined == count || batchStart == seq.newest || !any)
            break;
        seqNumber = seqNumber + 1;   // 32-bit: 0xFFFFFFFF is followed by 0
    }
    if (fileName.empty())
        consoleText("\n\n");
    else if (!file.commit())
        return failFile("File write failed.");
    return 0;
}

int CtrlDataManager::getLatestEvents(int eventClass, int numEvents, const std::string& fileName, std::string& error)
{
    debugLog(3, "CtrlDataManager getLatestEvents Entering");
    uint64_t oldest64 = 0, newest64 = 0, count = 0;
    // Selector 5 falls through to the default case and yields the oldest sequence number; 6 yields
    // the newest.
    int rc = getSpecificEventSeqInfo(5, &oldest64);
    if (rc == 0)
        rc = getSpecificEventSeqInfo(6, &newest64);
    const uint32_t oldest = static_cast<uint32_t>(oldest64), newest = static_cast<uint32_t>(newest64);
    if (rc == 0)
        rc = getEventCount(oldest, kAllLocales, static_cast<uint8_t>(eventClass), &count);
    if (rc != 0)
        return rc;
    EventFile file(fileName);
    auto failFile = [&]() {
        error = file.failure();
        return -1;
    };
    if (!fileName.empty()) {
        if (!file.get())
            return failFile();
        if (ConsoleCatalogue::printToFile(file.get(), kLineFeed) != 0 ||
            ConsoleCatalogue::printToFile(file.get(), kLineAdapterCount, static_cast<int>(m_ctrlId),
                                   static_cast<unsigned long>(count)) != 0)
            return failFile();
    }
    // The window holds the latest n events of the log, the oldest one
    // included when n covers the whole log.
    uint64_t span = newest >= oldest ? uint64_t(newest - oldest) + 1 : 0;
    // Limits the request to the length of the log, and a negative number means the whole of it.
    // With oldest 100 and newest 149 the span is 50: a request for 10 starts at 140, one for 500
    // becomes 50 and starts at 100.
    uint64_t n = numEvents < 0 || uint64_t(numEvents) > span ? span : uint64_t(numEvents);
    uint32_t start = static_cast<uint32_t>(newest - n + 1);
    // With n equal to 0 the subtraction gives newest + 1, so the start is put back to the oldest
    // event; the loop then does not run. The comparisons also catch a start that falls before the
    // log.
    if (n == 0 || int32_t(start) < int32_t(oldest) || start < oldest)
        start = oldest;
    uint64_t shown = 0, examined = 0;
    EventBatch batch;
    while (shown < n && shown < count) {
        if (start < oldest || start > newest)
            break;
        uint32_t status = batch.read(m_ctrlId, start, kAllLocales, static_cast<uint8_t>(eventClass));
        if (status != 0)
            return static_cast<int>(status);
        bool any = false;
        uint32_t last = start;
        EventBatch::Event e;
        // The limit is tested before next(), so no event is taken from the batch once enough have
        // been shown.
        while (shown < n && batch.next(e)) {
            any = true;
            ++examined;
            last = e.info.seqNumber;
            if (eventClass == 0 || e.info.eventClass == eventClass) {
                if (renderEvent(&e, file.get()) != 0)
                    return failFile();
                ++shown;
            }
        }
        // Stops once n events were examined, even if the class test kept some of them from being
        // shown.
        if (examined == n || examined == count || !any)
            break;
        // Continues behind the last event of this batch; the test at the top of the loop ends the
        // walk if that is past the newest one.
        start = last + 1;
    }
    if (fileName.empty())
        consoleText("\n \n");
    else if (!file.commit())
        return failFile();
    return 0;
}

// Goes through the events since the last boot and shows the inconsistencies that name one of the
// requested virtual drives. The log is checked for events first, and the configuration is loaded
// only if there are some.
int CtrlDataManager::getCCInconsistentEvents(CmdObject* cmd, uint8_t eventClass, uint16_t locale,
                                             const std::string& fileName, std::string& error)
{
    debugLog(3, "CtrlDataManager getCCInconsistentEvents Entering");
    const std::string vdTerm = catalogueTerm("[STR_VD_OBJ]");
    EventFile file(fileName);
    if (!fileName.empty()) {
        if (!file.get()) {
            error = file.failure("File open failed.");
            return -1;
        }
        if (ConsoleCatalogue::printToFile(file.get(), kLineFeed) != 0) {
            error = file.failure("File write failed.");
            return -1;
        }
    }
    VT8_EVENT_SEQ_NUM seq;
    uint32_t status = readEventSeqInfo(&seq);
    if (status != 0)
        return static_cast<int>(status);
    uint64_t count = 0;
    int rc = getEventCount(seq.boot, locale, eventClass, &count);
    if (rc != 0)
        return rc;
    // No events is a success, not an error: a line is printed on the console and the file, if one
    // was named, receives just the line feed written above.
    if (count == 0) {
        ControllerId* id = m_controller ? m_controller->getControllerId() : nullptr;
        ConsoleCatalogue::print(kLineNoEvents, static_cast<int>(id ? id->getDisplayId() : 0), vdTerm.c_str());
        if (!fileName.empty() && !file.commit()) {
            error = file.failure("File write failed.");
            return -1;
        }
        return 0;
    }
    ConfigDataManager* config = ConfigDataManager::getInstance(m_controller);
    VolumeDataManager* volumes = VolumeDataManager::getInstance(m_controller);
    // The drive list is refreshed first, because the list and the identifiers taken from it below
    // must reflect the current configuration.
    status = config ? config->updateConfig(m_controller, true, false, true, false, false) : static_cast<uint32_t>(-1);
    if (status != 0) {
        error = "Failed to update the configuration.";
        return static_cast<int>(status);
    }
    ArrayList<VirtualDisk*>* vds = config->getVdList();
    if (!vds || vds->getCount() == 0) {
        error = "No " + vdTerm + "'s configured.";
        return -1;
    }
    // The requested virtual drives: every configured one for "all".
    std::vector<unsigned> requested;
    KeyValueFinder finder(cmd ? cmd->getKeyValueList() : nullptr);
    int listed = finder.countKey(TOKEN_OBJ_VD);
    // The first value decides: if it is the token for "all", the drives come from the
    // configuration and any further values are ignored. The count is tested first so that find()
    // is not used without a match.
    bool all = listed > 0 && finder.find(TOKEN_OBJ_VD)->getInt() == TOKEN_OBJ_ALL;
    if (all) {
        for (int i = 0; i < vds->getCount(); ++i)
            requested.push_back(static_cast<VdId*>(vds->getAt(i)->getId())->getTargetId());
    } else {
        for (int i = 0; i < listed; ++i)
            requested.push_back(static_cast<unsigned>(finder.find(TOKEN_OBJ_VD, i)->getInt()));
    }
    fw::HeldAnswer bitmap;
    int bitmapStatus = volumes ? volumes->getLDIDBitmap(&bitmap) : -1;
    if (bitmapStatus != 0) {
        error = "Failed to get the configuration.";
        return bitmapStatus;
    }
    // The view reads from bitmap, which therefore has to stay alive for the whole walk.
    const fw::BitmapView ldIds(bitmap);
    auto inBitmap = [&](unsigned id) { return ldIds.test(id); };
    auto configured = [&](unsigned id) {
        for (int i = 0; i < vds->getCount(); ++i)
            if (static_cast<VdId*>(vds->getAt(i)->getId())->getTargetId() == id)
                return true;
        return false;
    };
    bool matched = false;
    uint32_t seqNumber = seq.boot;
    uint64_t examined = 0;
    EventBatch batch;
    while (seqNumber <= seq.newest && count != 0) {
        status = batch.read(m_ctrlId, seqNumber, locale, eventClass);
        if (status != 0)
            return static_cast<int>(status);
        const uint32_t batchStart = seqNumber;
        bool any = false;
        EventBatch::Event e;
        while (batch.next(e)) {
            any = true;
            ++examined;
            seqNumber = e.info.seqNumber;
            for (unsigned id : requested) {
                // A drive given by number must be in the controller's bitmap and in the configured
                // list. For "all" the bitmap is not consulted, since the numbers came from the
                // configured list.
                if (!all && !inBitmap(id))
                    continue;
                if (!configured(id))
                    continue;
                // Records that a requested drive exists, not that an event was found for it. A
                // drive without inconsistencies therefore ends in success with nothing listed.
                matched = true;
                // The drive number sits directly behind the 8-byte head of the detail entry, low
                // byte first, so 0x05 0x00 names drive 5. An entry shorter than 10 bytes, or a
                // missing one, gives 0xFFFF and its bytes are not touched.
                uint16_t named = e.detailBytes >= 10 ? static_cast<uint16_t>(e.detail[8] | (e.detail[9] << 8)) : 0xFFFF;
                // Event code, argument type and drive number must all match before anything is
                // rendered.
                if (e.info.eventCode == kCcInconsistency && e.info.eventArgType == kArgTypeLd && named == id &&
                    renderEvent(&e, file.get()) != 0) {
                    error = file.failure("File write failed.");
                    return -1;
                }
            }
        }
        if (examined == count || batchStart == seq.newest || !any)
            break;
        seqNumber = seqNumber + 1;
    }
    // Returns before the commit, so a request for unknown drives leaves the file unchanged.
    if (!matched) {
        error = vdTerm + " not found.";
        return -1;
    }
    if (!fileName.empty() && !file.commit()) {
        error = file.failure("File write failed.");
        return -1;
    }
    return 0;
}

// Acknowledges boot events up to userSeqNum. The number has to be above the last acknowledged one
// and must belong to a boot event logged since the last boot; both are checked before anything is
// sent.
int CtrlDataManager::ackEvent(uint32_t userSeqNum, std::string& error)
{
    debugLog(3, "CtrlDataManager ackEvent Entering");
    VT8_EVENT_SEQ_NUM seq;
    uint32_t status = readEventSeqInfo(&seq);
    if (status != 0) {
        error = "Failed to get event sequence information";
        return static_cast<int>(status);
    }
    if (userSeqNum <= seq.lastAcknowledged) {
        error = catalogueMessage(kMsgAckNotAbove);
        return -1;
    }
    uint64_t count = 0;
    // All locales and class 0 are counted, because the boot events are picked out below and the
    // end of the walk depends on the full number.
    int rc = getEventCount(seq.boot, kAllLocales, 0, &count);
    if (rc != 0) {
        error = "Failed to get event count";
        return rc;
    }
    if (count == 0) {
        error = "No blocking/non blocking boot events found";
        return -1;
    }
    std::vector<_VT8_EVENT_INFO> bootEvents;
    bool found = false;
    uint32_t seqNumber = seq.boot;
    uint64_t examined = 0;
    EventBatch batch;
    while (seqNumber <= seq.newest && count != 0) {
        status = batch.read(m_ctrlId, seqNumber, kAllLocales, 0);
        if (status != 0)
            return static_cast<int>(status);
        const uint32_t batchStart = seqNumber;
        bool any = false;
        EventBatch::Event e;
        while (batch.next(e)) {
            any = true;
            ++examined;
            seqNumber = e.info.seqNumber;
            // The locale must equal one of the two boot values; an event with both bits, 0x0300,
            // is not collected.
            if (e.info.eventLocale == kBootBlocking || e.info.eventLocale == kBootNonBlocking) {
                bootEvents.push_back(e.info);
                if (e.info.seqNumber == userSeqNum)
                    found = true;
            }
        }
        if (examined >= count || batchStart == seq.newest || !any)
            break;
        seqNumber = seqNumber + 1;
    }
    if (!found) {
        error = catalogueMessage(kMsgAckNotFound);
        return -1;
    }
    // The flag becomes 2 if any boot event up to and including the acknowledged one carries event
    // flag 2. With such an event at 10 and a plain one at 20, acknowledging 20 covers both and
    // sends 2. Boot events after the acknowledged number do not count.
    uint8_t flag = 1;
    for (const _VT8_EVENT_INFO& b : bootEvents)
        if (b.eventFlags == 2 && b.seqNumber <= userSeqNum)
            flag = 2;
    VT8_EVENT_ACK ack{};
    ack.seqNum = userSeqNum;
    ack.safeModeExit = flag;
    status = VantorumFacade::getInstance()->ackEventSeqNum(m_ctrlId, reinterpret_cast<uint8_t*>(&ack));
    if (status != 0)
        return static_cast<int>(status);
    if (flag == 2) {
        // Leaving safe mode makes the controller stop for a reboot: look for
        // its adapter state saying so.
        for (int attempt = 0; attempt < 3; ++attempt) {
            // The wait comes before each query, giving the controller time to change state. After
            // three rounds without the expected state the method ends normally, with no message.
            System::getInstance()->sleep(3);
            fw::HeldAnswer list;
            status = VantorumFacade::getInstance()->getControllerList(&list);
            // The acknowledgement has already been accepted at this point, so an error from here
            // concerns only the controller list.
            if (status != 0)
                return static_cast<int>(status);
            // Stays 0xFF when this controller is not in the list, which does not match the state
            // looked for and leads to another attempt.
            uint8_t state = 0xFF;
            const fw::ReplyArrayView entries(list, sizeof(VT8_CTRL_LIST_ENTRY_T));
            for (size_t i = 0; i < entries.count(); ++i) {
                VT8_CTRL_LIST_ENTRY_T entry;
                std::memcpy(&entry, entries.at(i), sizeof entry);
                // The list entry is compared with the low 24 bits of the controller number, so
                // 0x01000002 is looked up as 2.
                if (vt8ListEntryCtrlId(entry) == (m_ctrlId & 0xFFFFFF))
                    state = entry.adapterStat.state;
            }
            if (state == kAdapterStateFailed) {
                // The text is a notice that goes with a return value of 0, so callers need to look
                // at error even when the call succeeded.
                error = "Reboot the system to complete the requested operation.";
                break;
            }
        }
    }
    return 0;
}
