// The reads of a command line that the controller's side failed: a firmware
// command, a library command, a configuration page, an MPI request or a
// driver command answered with a failure (a drive's own answer to a SCSI
// or NVMe command is told by the drive records' marks instead; a device
// without records notes its own, see DeviceRequestsNamed).
//
// A view (a command line that only reads) prints what it read and nothing it
// could not read as fact: every document it prints after such a read reads
// Failure and names the read, and the run exits with the read's status,
// whatever the view itself made of the failure. This is settled where every
// document passes (writeObject), so no view can forget it.
//
// A read that a retry loop sends again until it is answered leaves no trace
// (the loop takes its failures back). Any other failed read stays failed
// for the rest of the command line, whatever reads the same record later:
// what it failed to give may have been shown. An answer that the program
// reads as "not supported here" is no failed read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct FailedRead {
    std::uint64_t request;   // what was asked (the same request, the same value)
    int status;              // the decoded status the read failed with
    std::string what;        // the record in words ("the drive information (0x02010000)")
    std::string reason;      // the decoded failure text, may be empty
    bool viewsOwn = false;   // failed while the view itself ran (ViewRunning), not
                             // refused for the controller's working state
};

// Set by the front end for each command: whether it only reads (a view).
void setCommandOnlyReads(bool onlyReads);
bool commandOnlyReads();

// The transport tells each failed read (kept only while the command only
// reads). A read that the controller refused for its working state (faulted,
// resetting, not recoverable) fails the view like any other, but it is the
// state's refusal that a view tells in words, never the read's.
void noteFailedRead(std::uint64_t request, int status, const std::string& what, const std::string& reason,
                    bool refusedForState = false);

// The one wording of a failed read, in views and changes alike: "Could not
// read <what>: <reason>." (the reason trimmed, one final "."), or "Could not
// read <what>." without a reason; a reason that names the read itself
// ("Could not read ...") is said as it is, with one final ".".
std::string unreadText(const std::string& what, const std::string& reason);

// The last firmware record whose read failed in this command line, any
// command (a change's status block names it where nothing else says what
// failed). found: whether one failed with status; what: the record in words;
// reason: the decoded failure, may be empty.
void noteFailedRecord(int status, const std::string& what, const std::string& reason = std::string());
bool lastFailedRecord(int status, std::string* what);
// The last failed record's read as unreadText words it, when it failed with
// status; empty otherwise.
std::string lastFailedRecordText(int status);

// While one lives, failed reads are not noted: the controllers' discovery
// tells a controller it could not read by rules of its own (shown with its
// failure, counted, failing every listing), and a controller of the other
// edition is none of this edition's business.
class FailedReadsToldElsewhere {
public:
    FailedReadsToldElsewhere();
    ~FailedReadsToldElsewhere();
    FailedReadsToldElsewhere(const FailedReadsToldElsewhere&) = delete;
    FailedReadsToldElsewhere& operator=(const FailedReadsToldElsewhere&) = delete;
};

// While one lives, the view itself runs (its processor): a read that fails
// now is one of the view's own, one that a Failure the view prints in its own
// words may report. The reads made before it (the controllers' discovery,
// the working-state checks that refuse a controller) fail the view all the
// same, but a refusal printed for them keeps its own words and code.
class ViewRunning {
public:
    ViewRunning();
    ~ViewRunning();
    ViewRunning(const ViewRunning&) = delete;
    ViewRunning& operator=(const ViewRunning&) = delete;
};

// The status of the first of the view's own failed reads among these, or 0.
int firstOwnReadStatus(const std::vector<FailedRead>& reads);

// While one lives, the requests sent go to a device that keeps no failure
// marks of its own (an enclosure's or an expander's SES device): a failed
// read among them is named by these words, and the device's own failed
// answer (a SCSI status) is a failed read too, with the device-read status.
// A drive's own answers are told by its records' marks instead.
//
// asked tells what is asked of which device (the same request, the same
// value); optional, that the device may lack it (a VPD or diagnostic page,
// a buffer, a command of another chip family; never the standard INQUIRY,
// which every SCSI device answers). A device that refuses an optional
// request as illegal lacks it, unless it answered the same request earlier
// in the command: then the refusal is a failed read like any other.
class DeviceRequestsNamed {
public:
    DeviceRequestsNamed(std::string words, std::uint64_t asked, bool optional);
    ~DeviceRequestsNamed();
    DeviceRequestsNamed(const DeviceRequestsNamed&) = delete;
    DeviceRequestsNamed& operator=(const DeviceRequestsNamed&) = delete;

private:
    std::string m_words;
    std::uint64_t m_asked;
    bool m_optional;
    const DeviceRequestsNamed* m_outer;
    friend const std::string* deviceRequestWords();
    friend void noteDeviceRequestAnswered();
    friend bool deviceMayLackRequest();
};

// The words of the innermost DeviceRequestsNamed that lives, or null.
const std::string* deviceRequestWords();

// The device answered the innermost request (kept for the command line).
void noteDeviceRequestAnswered();

// Whether the device may lack what the innermost request asks: an optional
// request that the device has not answered earlier in the command.
bool deviceMayLackRequest();

// A device's refusal of an optional request that it may lack is no failed
// read. But a view that then prints Failure without saying why has failed
// over that refusal (it had nothing else to show, as the status of an
// enclosure without its SES pages): the refusals met while the view itself
// ran are kept until the next document, which names them and exits with
// the device-read status when it reads Failure and says nothing of its
// failure ("None"), no failed read being there to tell it.
void noteRefusedDeviceRequest(std::uint64_t request, int status, const std::string& what, const std::string& reason);
const std::vector<FailedRead>& pendingRefusedDeviceRequests();
void forgetRefusedDeviceRequests();

// One step of a command that goes on past a step that failed (the support
// bundle: each step writes its own file, and the run ends with one status
// block for all of them): the reads that fail while it lives are the
// step's. A document the step prints tells them as any view's document
// does; those that no document of the step told are taken out of the
// pending reads when the step ends, so that no later step's document tells
// them as its own, and so are the device refusals the step met. Steps
// nest: a read belongs to every step that lives.
class StepReads {
public:
    StepReads();
    ~StepReads();
    StepReads(const StepReads&) = delete;
    StepReads& operator=(const StepReads&) = delete;

    // Ends the step given its own result (0 when it did what it was for),
    // once: what no document told is taken out of the pending reads, and
    // what the step failed over is settled (see failedOver). Returns the
    // step's status: the result where it is a code of its own (not 0, -1
    // or 255), else the first code of its own among those reads' statuses,
    // else the result, or the first read's status when the result is 0.
    int finish(int result);

    // What the step failed over, once finished: every read that failed
    // while it lived, and the device refusals an inner step failed over;
    // when there are none and the step failed, the device refusals of what
    // the device may lack that it met (it had nothing else to show), whose
    // status is the device-read status.
    const std::vector<FailedRead>& failedOver() const { return m_over; }

private:
    std::vector<FailedRead> m_failed;    // failed while the step lived
    std::vector<FailedRead> m_refused;   // refusals met while it lived
    std::vector<FailedRead> m_inner;     // refusals inner steps failed over
    std::vector<FailedRead> m_over;
    StepReads* m_outer;
    bool m_finished = false;
    friend void noteFailedRead(std::uint64_t, int, const std::string&, const std::string&, bool);
    friend void noteRefusedDeviceRequest(std::uint64_t, int, const std::string&, const std::string&);
    friend void takeBackFailedReads(std::size_t mark);
};

// A retry loop: the mark before its first attempt, and, once an attempt was
// answered, the failures of the attempts before it taken back.
std::size_t failedReadMark();
void takeBackFailedReads(std::size_t mark);

// The reads noted since mark, taken out of the pending reads and handed
// back later by restoreFailedReads: the reads made for one controller before
// its turn (its working-state check in a run over every controller) are
// told by its own documents, never by those of the controllers that run
// before it.
std::vector<FailedRead> setAsideFailedReads(std::size_t mark);
void restoreFailedReads(const std::vector<FailedRead>& reads);

// The failed reads not yet told by a document, oldest first; takeFailedReads
// empties the list.
const std::vector<FailedRead>& pendingFailedReads();
std::vector<FailedRead> takeFailedReads();

// The sentence that names the failed reads in a status block's description.
std::string failedReadsText(const std::vector<FailedRead>& reads);

// A status block that reads Failure never says that all went well: the
// description less its sentences that report a success ("... Succeeded.",
// "... successful"), the rest trimmed and joined by one blank; the
// description as it is where it has none.
std::string withoutSuccessSentences(const std::string& description);

// The description of a view's document that the failed reads turn into a
// Failure: its own sentences, less those that report a success (no longer
// true), then the sentence naming the reads.
std::string failedViewDescription(const std::string& description, const std::vector<FailedRead>& reads);
