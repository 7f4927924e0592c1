// What a library command asks for, in words and as a value: the words name
// a read that failed in a view's status block ("the drive information
// (0x02010000)"); the value tells one request from another, so that a read
// sent again and answered is known for the one that failed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "transport/Vt8ResponseData.h"

struct LibCmdParam;

std::string readName(const LibCmdParam* packet);
// The name readName gives a read of a firmware record (a firmware command
// that the names list as a record it reads); empty for any other command.
std::string firmwareRecordName(const LibCmdParam* packet);
// "<words> (0x<opcode>)" of the answer a firmware command that acts hands
// back (the drives it unlocked, the erased cache's record), for a reader
// that cannot take it; empty for any other command.
std::string firmwareAnswerName(const LibCmdParam* packet);
// "<words> (<type>/0x<command>)" of a library service's read (the controller
// commands of type 1 that read a list or record); empty for any other.
std::string libraryReadName(const LibCmdParam* packet);
std::uint64_t requestKey(const LibCmdParam* packet);

// An answer that the readers take for "not here" (no failed read): the
// library command, what it carries (a firmware command's opcode, an MPI
// request's function; 0 for none), the origin and the status; whether it
// holds only about an id that nothing names as a drive (UnlistedDeviceReads),
// only as the answer to a page's header read, and whether the library reads
// it so itself (inside a command of its own: the answer never reaches the
// program).
struct NotHereAnswer {
    std::uint16_t cmd;
    std::uint32_t carried;
    StatusOrigin origin;
    std::int32_t code;
    bool unlistedOnly;
    bool headerOnly;
    bool byLibrary;
};

// Every such answer. tests/read-sweep/allowances.json ("unsupported") lists
// the same answers, with the behaviour each follows and why; a test holds
// the two lists equal.
const std::vector<NotHereAnswer>& notHereAnswers();

// Whether a failed answer to this command means "this controller does not
// have it" to the views that read it: such an answer is no failed read.
bool answersUnsupported(const LibCmdParam* packet, StatusOrigin origin, std::int32_t code);

// The reads of a drive's records (its information, units and allowed
// operations) about an id that nothing names as a drive: the empty place of
// a missing member (0xFFFF), or a device that the enclosures list and no
// drive list names (an enclosure's own device). While one of these lives
// (and was made active), the firmware's "the id is not valid" on those
// records means "no such drive". About any other id, one that a drive list
// or the configuration names, the same answer contradicts what the firmware
// said a moment before: it is a failed read like any other.
class UnlistedDeviceReads {
public:
    explicit UnlistedDeviceReads(bool active = true);
    ~UnlistedDeviceReads();
    UnlistedDeviceReads(const UnlistedDeviceReads&) = delete;
    UnlistedDeviceReads& operator=(const UnlistedDeviceReads&) = delete;
    static bool active();

private:
    bool active_;
};

// The configuration pages of an object that a list of the controller's
// names (a SAS PHY, a PCIe link): the controller has them for that object.
// While one of these lives, the answer that the controller has no such
// page (or page type) is a failed read of that page, to its header read as
// to its data read, never "not here".
class ListedObjectPages {
public:
    ListedObjectPages();
    ~ListedObjectPages();
    ListedObjectPages(const ListedObjectPages&) = delete;
    ListedObjectPages& operator=(const ListedObjectPages&) = delete;
    static bool active();
};
