/*
 * Collects the failed reads and device refusals of a command that only reads, and words them for
 * its status block. Each note goes to a process-wide ledger and to every living StepReads, reached
 * from the innermost outwards; finishing a step takes its entries out of the ledger and settles
 * its status. Until setCommandOnlyReads(true) is called, failed reads and refusals are dropped.
 * The scope objects form counters and linked stacks, so they must end in the reverse order of
 * their creation. Nothing is locked, so calls must not overlap between threads.
 */
#include "output/FailedReads.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <utility>

namespace {

struct Ledger {
    bool onlyReads = false;
    // Counters rather than flags, so that the end of a nested scope does not switch off the one
    // around it.
    unsigned toldElsewhere = 0;
    unsigned viewRunning = 0;
    std::vector<FailedRead> pending;
    std::vector<FailedRead> refused;   // optional device requests refused
    // The requests that devices without records answered in this command.
    std::set<std::uint64_t> answeredDeviceRequests;
};

Ledger& ledger()
{
    // Built on first use, so a call during static initialisation already finds a constructed
    // ledger.
    static Ledger l;
    return l;
}

// The reads a description names one by one; more are counted.
constexpr std::size_t kNamedReads = 3;

std::string trimmed(const std::string& text)
{
    // Only the end is trimmed; sentencesWithoutSuccess skips leading blanks itself.
    std::size_t end = text.find_last_not_of(" \t\r\n");
    return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

// A failure's reason as a failed read's sentence carries it: without the
// blanks and the final "." of the decoded text.
std::string reasonText(const std::string& reason)
{
    // The whole trailing run goes, so "Timed out. ." becomes "Timed out". failedReadsText relies
    // on this to treat reasons that differ only in their closing punctuation as the same.
    std::size_t end = reason.find_last_not_of(" .\t\r\n");
    return end == std::string::npos ? std::string() : reason.substr(0, end + 1);
}

// Whether a sentence of a description reports a success ("... Succeeded.",
// "... successful"; not "unsuccessful").
bool reportsSuccess(const std::string& sentence)
{
    std::string lower(sentence);
    // The lambda takes an unsigned char because tolower is undefined for negative values other
    // than EOF.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    // The stem "succe" covers both "succeeded" and "successful". The test at < 2 comes first
    // because at - 2 would wrap around. After an "unsuccessful" the search goes on, so a later
    // "succeeded" in the same sentence still counts.
    for (std::size_t at = lower.find("succe"); at != std::string::npos; at = lower.find("succe", at + 1))
        if (at < 2 || lower.compare(at - 2, 2, "un") != 0)
            return true;
    return false;
}

// The sentences of a description that report no success, each trimmed and
// joined by one blank; dropped tells whether a sentence was left out.
std::string sentencesWithoutSuccess(const std::string& description, bool& dropped)
{
    std::string kept;
    dropped = false;
    // Sentences end with ". "; the last one ends the text.
    for (std::size_t start = description.find_first_not_of(' '); start != std::string::npos;) {
        std::size_t end = description.find(". ", start);
        // Keeps the period with its sentence and leaves the blank out: in "Read ok. Done." the
        // match is at 7, end becomes 8 and the next sentence starts at 9.
        end = end == std::string::npos ? description.size() : end + 1;
        const std::string sentence = trimmed(description.substr(start, end - start));
        if (reportsSuccess(sentence))
            dropped = true;
        else if (!sentence.empty())
            kept += (kept.empty() ? "" : " ") + sentence;
        start = description.find_first_not_of(' ', end);
    }
    return kept;
}

}  // namespace

std::string withoutSuccessSentences(const std::string& description)
{
    bool dropped = false;
    const std::string kept = sentencesWithoutSuccess(description, dropped);
    // Without a dropped sentence the text is returned untouched, its spacing included; when every
    // sentence reported a success the result is empty.
    return dropped ? kept : description;
}

void setCommandOnlyReads(bool onlyReads)
{
    ledger().onlyReads = onlyReads;
    ledger().answeredDeviceRequests.clear();
    ledger().refused.clear();
    // A view keeps reads that are still pending from before this call; a command that changes
    // something starts with none, and noteFailedRead adds none while it runs.
    if (!onlyReads)
        ledger().pending.clear();
}

bool commandOnlyReads() { return ledger().onlyReads; }

std::string unreadText(const std::string& what, const std::string& reason)
{
    const std::string why = reasonText(reason);
    // rfind from position 0 is a prefix test. It keeps a reason that is already such a sentence
    // from being wrapped in a second "Could not read".
    if (why.rfind("Could not read ", 0) == 0)
        return why + ".";
    return "Could not read " + what + (why.empty() ? "." : ": " + why + ".");
}

namespace {
struct FailedRecord {
    int status = 0;
    std::string what;
    std::string reason;
};
FailedRecord& failedRecord()
{
    static FailedRecord record;
    return record;
}
}  // namespace

void noteFailedRecord(int status, const std::string& what, const std::string& reason)
{
    // Kept whatever commandOnlyReads says, since changes use it too. A status of 0 or empty words
    // leave the earlier record in place.
    if (status != 0 && !what.empty())
        failedRecord() = {status, what, reason};
}

bool lastFailedRecord(int status, std::string* what)
{
    const FailedRecord& record = failedRecord();
    // The status must match, so that a failure with another code is not blamed on this record.
    if (status == 0 || record.status != status || record.what.empty())
        return false;
    if (what)
        *what = record.what;
    return true;
}

std::string lastFailedRecordText(int status)
{
    if (!lastFailedRecord(status, nullptr))
        return std::string();
    return unreadText(failedRecord().what, failedRecord().reason);
}

namespace {
StepReads* innermostStep = nullptr;

// Notes a read in a list that keeps each request once (its latest answer).
void keepOnce(std::vector<FailedRead>& reads, const FailedRead& read)
{
    // A repeated request keeps its place in the list and its first wording; only the status,
    // reason and viewsOwn follow the latest answer.
    for (FailedRead& kept : reads) {
        if (kept.request == read.request) {
            kept.status = read.status;
            kept.reason = read.reason;
            kept.viewsOwn = read.viewsOwn;
            return;
        }
    }
    reads.push_back(read);
}

// Takes the requests of reads out of list.
void takeOut(std::vector<FailedRead>& list, const std::vector<FailedRead>& reads)
{
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&reads](const FailedRead& entry) {
                                  // Entries match by request alone, so one whose status has
                                  // changed since is removed too.
                                  for (const FailedRead& read : reads)
                                      if (read.request == entry.request)
                                          return true;
                                  return false;
                              }),
               list.end());
}
}  // namespace

void noteFailedRead(std::uint64_t request, int status, const std::string& what, const std::string& reason,
                    bool refusedForState)
{
    Ledger& l = ledger();
    if (!l.onlyReads || l.toldElsewhere != 0)
        return;
    const bool viewsOwn = l.viewRunning != 0 && !refusedForState;
    // The steps are served before the pending list, because the loop below returns early for a
    // request already pending and the steps would miss it.
    for (StepReads* step = innermostStep; step != nullptr; step = step->m_outer)
        keepOnce(step->m_failed, {request, status, what, reason, viewsOwn});
    for (FailedRead& read : l.pending) {
        if (read.request == request) {
            read.status = status;
            read.reason = reason;
            read.viewsOwn = viewsOwn;
            return;
        }
    }
    l.pending.push_back({request, status, what, reason, viewsOwn});
}

ViewRunning::ViewRunning() { ++ledger().viewRunning; }
ViewRunning::~ViewRunning() { --ledger().viewRunning; }

int firstOwnReadStatus(const std::vector<FailedRead>& reads)
{
    for (const FailedRead& read : reads)
        if (read.viewsOwn)
            return read.status;
    return 0;
}

FailedReadsToldElsewhere::FailedReadsToldElsewhere() { ++ledger().toldElsewhere; }
FailedReadsToldElsewhere::~FailedReadsToldElsewhere() { --ledger().toldElsewhere; }

namespace {
const DeviceRequestsNamed* innermostDeviceRequests = nullptr;
}

// m_outer takes the old innermost scope before the body replaces it; the destructor puts it back.
DeviceRequestsNamed::DeviceRequestsNamed(std::string words, std::uint64_t asked, bool optional)
    : m_words(std::move(words)), m_asked(asked), m_optional(optional), m_outer(innermostDeviceRequests)
{
    innermostDeviceRequests = this;
}

DeviceRequestsNamed::~DeviceRequestsNamed() { innermostDeviceRequests = m_outer; }

const std::string* deviceRequestWords()
{
    // Points into the living scope object, so the pointer must not be kept past that object's end.
    return innermostDeviceRequests ? &innermostDeviceRequests->m_words : nullptr;
}

void noteDeviceRequestAnswered()
{
    if (innermostDeviceRequests)
        ledger().answeredDeviceRequests.insert(innermostDeviceRequests->m_asked);
}

bool deviceMayLackRequest()
{
    const DeviceRequestsNamed* request = innermostDeviceRequests;
    // One earlier answer to the same asked value is enough to make a refusal count as a failed
    // read. The answers are forgotten at the next setCommandOnlyReads.
    return request && request->m_optional && ledger().answeredDeviceRequests.count(request->m_asked) == 0;
}

void noteRefusedDeviceRequest(std::uint64_t request, int status, const std::string& what, const std::string& reason)
{
    Ledger& l = ledger();
    // Unlike a failed read, a refusal counts only while a ViewRunning lives, which is why viewsOwn
    // can be set to true below.
    if (!l.onlyReads || l.toldElsewhere != 0 || l.viewRunning == 0)
        return;
    for (StepReads* step = innermostStep; step != nullptr; step = step->m_outer)
        keepOnce(step->m_refused, {request, status, what, reason, true});
    for (const FailedRead& refusal : l.refused)
        if (refusal.request == request)
            return;
    l.refused.push_back({request, status, what, reason, true});
}

const std::vector<FailedRead>& pendingRefusedDeviceRequests() { return ledger().refused; }

void forgetRefusedDeviceRequests() { ledger().refused.clear(); }

// A mark is the list's length. New requests are appended, so the entries from that index on were
// added later; a request already pending before the mark is updated in place and is not taken
// back.
std::size_t failedReadMark() { return ledger().pending.size(); }

void takeBackFailedReads(std::size_t mark)
{
    std::vector<FailedRead>& pending = ledger().pending;
    // Nothing was added since the mark, or a document has emptied the list meanwhile.
    if (mark >= pending.size())
        return;
    // The steps that live took the same reads.
    const std::vector<FailedRead> taken(pending.begin() + static_cast<std::ptrdiff_t>(mark), pending.end());
    for (StepReads* step = innermostStep; step != nullptr; step = step->m_outer)
        takeOut(step->m_failed, taken);
    pending.resize(mark);
}

std::vector<FailedRead> setAsideFailedReads(std::size_t mark)
{
    std::vector<FailedRead>& pending = ledger().pending;
    if (mark >= pending.size())
        return {};
    // The living steps keep these reads, unlike in takeBackFailedReads: they are only told later,
    // not undone.
    std::vector<FailedRead> aside(pending.begin() + static_cast<std::ptrdiff_t>(mark), pending.end());
    pending.resize(mark);
    return aside;
}

void restoreFailedReads(const std::vector<FailedRead>& reads)
{
    std::vector<FailedRead>& pending = ledger().pending;
    // A request that failed again meanwhile stays a single entry, and takes the status and reason
    // of the restored read.
    for (const FailedRead& read : reads)
        keepOnce(pending, read);
}

StepReads::StepReads() : m_outer(innermostStep) { innermostStep = this; }

StepReads::~StepReads()
{
    // Does nothing more when finish was already called; otherwise the step's reads would stay
    // pending and be told by a later document.
    finish(0);
    innermostStep = m_outer;
}

namespace {
// Whether a status is a failure's own code: none (0), the generic -1 and
// 255 (what a failure without a code exits with) are not.
bool ownCode(int status) { return status != 0 && status != -1 && status != 255; }

// A step's status: its own result where that is a code of its own (the
// status of the read it failed on), else the first own code of the reads
// it failed over, else what it has.
int stepStatus(int result, const std::vector<FailedRead>& over)
{
    // For example, result 255 over reads with statuses -1 and 7 gives 7; result 0 over a single
    // read with -1 gives -1; result 255 over no reads stays 255.
    if (ownCode(result))
        return result;
    for (const FailedRead& read : over)
        if (ownCode(read.status))
            return read.status;
    return result != 0 || over.empty() ? result : over.front().status;
}
}  // namespace

int StepReads::finish(int result)
{
    // A second call leaves the lists alone and only works out the status for the new result.
    if (m_finished)
        return stepStatus(result, m_over);
    m_finished = true;
    // What no document of the step told, and the refusals it met, are no
    // later step's.
    takeOut(ledger().pending, m_failed);
    takeOut(ledger().refused, m_refused);
    m_over = m_failed;
    for (const FailedRead& refusal : m_inner)
        keepOnce(m_over, refusal);
    // The step's own refusals count only when it failed and there is nothing else to blame; a step
    // that succeeded ignores them.
    if (m_over.empty() && result != 0)
        m_over = m_refused;
    // The refusals the step failed over are the enclosing step's too.
    if (m_outer != nullptr)
        for (const FailedRead& read : m_over)
            if (std::find_if(m_failed.begin(), m_failed.end(), [&read](const FailedRead& failed) {
                    // Reads in m_failed are not passed on, because noteFailedRead already gave
                    // them to the outer steps; only refusals are new to the enclosing step.
                    return failed.request == read.request;
                }) == m_failed.end())
                keepOnce(m_outer->m_inner, read);
    return stepStatus(result, m_over);
}

const std::vector<FailedRead>& pendingFailedReads() { return ledger().pending; }

std::vector<FailedRead> takeFailedReads()
{
    std::vector<FailedRead> taken;
    // Empties the ledger only. The steps keep their copies, so a read that a document has told
    // still counts in finish.
    taken.swap(ledger().pending);
    return taken;
}

std::string failedReadsText(const std::vector<FailedRead>& reads)
{
    // Each record once, in the order its reads failed.
    std::vector<const FailedRead*> named;
    for (const FailedRead& read : reads) {
        bool seen = false;
        // Compares the words, not the request, so two requests for the same record are named once,
        // with the reason of the first.
        for (const FailedRead* n : named)
            seen = seen || n->what == read.what;
        if (!seen)
            named.push_back(&read);
    }
    if (named.empty())
        return std::string();
    if (named.size() == 1)
        return unreadText(named.front()->what, named.front()->reason);
    // A reason shared by all is said once at the end; otherwise each named read carries its own in
    // parentheses.
    bool oneReason = true;
    for (const FailedRead* n : named)
        oneReason = oneReason && reasonText(n->reason) == reasonText(named.front()->reason);
    std::string what;
    // Three reads give "A, B and C". With five, the index never reaches the last one, so commas
    // join the three names and the text ends "A, B, C and 2 more".
    for (std::size_t i = 0; i < named.size() && i < kNamedReads; ++i) {
        if (i != 0)
            what += i + 1 == named.size() ? " and " : ", ";
        what += named[i]->what;
        if (!oneReason && !reasonText(named[i]->reason).empty())
            what += " (" + reasonText(named[i]->reason) + ")";
    }
    if (named.size() > kNamedReads)
        what += " and " + std::to_string(named.size() - kNamedReads) + " more";
    const std::string why = oneReason ? reasonText(named.front()->reason) : std::string();
    return "Could not read " + what + (why.empty() ? "." : ": " + why + ".");
}

std::string failedViewDescription(const std::string& description, const std::vector<FailedRead>& reads)
{
    const std::string text = failedReadsText(reads);
    bool dropped = false;
    // "None" stands for no description, so it is not carried into the new text.
    const std::string kept = description != "None" ? sentencesWithoutSuccess(description, dropped) : std::string();
    if (kept.empty())
        return text;
    // Avoids saying the same sentence twice. With no reads the text is empty and is found at once,
    // so no stray blank is added.
    if (kept.find(text) != std::string::npos)
        return kept;
    return kept + " " + text;
}
