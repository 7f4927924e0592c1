// The shape every facade method shares: the DCMD frame (or none, for the
// library's own commands), the data buffers in their fixed order, one issue
// through the transport per call, and the arrays whose size only the reply
// tells. Each facade method describes its buffers here and keeps only what
// is particular to it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "storagelib/abi/Answer.h"
#include "storagelib/abi/Kv8Structs.h"
#include "facade/VantorumFacade.h"

// How run() logs around its one issue: the exit line (formatted with the
// method's name and the status) at its level, the opcode line before the
// issue (DCMD only), and the "VT return code" detail line after it.
struct RunLog {
    const char* exit;
    int exitLevel;
    bool opcode;
    bool vtCode;
};
// The log sets the facade's methods share ("NoOpcode": methods that log
// their own, fuller opcode line earlier, or none).
constexpr RunLog kLogUsual = {"%s Exiting with retCode:0x%x", 3, true, false};
constexpr RunLog kLogNoOpcode = {"%s Exiting with retCode:0x%x", 3, false, false};
constexpr RunLog kLogDash = {"%s - Exiting with retCode:0x%x", 3, true, false};
constexpr RunLog kLogDashNoOpcode = {"%s - Exiting with retCode:0x%x", 3, false, false};
constexpr RunLog kLogBreakNoOpcode = {"%s Exiting with retCode:0x%x\n", 3, false, false};
constexpr RunLog kLogRetCode = {"%s Exiting retCode:0x%x", 3, false, false};
constexpr RunLog kLogDashRetCode = {"%s Exiting - retCode:0x%x", 3, false, false};
// Reads whose exit line is a detail (level 4).
constexpr RunLog kLogExitCode = {"%s - Exit code:0x%x", 4, true, false};
// Library services whose exit line is a detail (level 4).
constexpr RunLog kLogReturnCode = {"%s Exiting with return code:%d", 4, false, false};
// "VT return code" at level 4, then the exit line with the status in decimal.
constexpr RunLog kLogReported = {"%s Exiting with retCode : %d", 3, true, true};
constexpr RunLog kLogReportedBreak = {"%s Exiting with retCode : %d\n", 3, true, true};

class FacadeCmd {
public:
    // A firmware management command (2/0x202) with this opcode: frame and
    // empty placeholder come first.
    FacadeCmd(VantorumFacade* facade, uint32_t opcode);
    // A library command of another type: its first buffer is descriptor 0.
    FacadeCmd(VantorumFacade* facade, uint8_t cmdType, uint16_t cmd);
    ~FacadeCmd();
    FacadeCmd(const FacadeCmd&) = delete;
    FacadeCmd& operator=(const FacadeCmd&) = delete;

    VT8_DCMD_PASSTHRU_T frame;
    uint64_t smallParams = 0;
    uint8_t rsp[VT8_CMD_RSP_SIZE];
    // A caller's 1328-byte response area used in place of rsp when set.
    uint8_t* response = nullptr;

    // Buffers in descriptor order.
    void to(const void* buffer, uint32_t length);   // to the controller
    void from(void* buffer, uint32_t length);       // from the controller
    // A library array from the controller in a buffer the caller sized,
    // each element at least `record` bytes.
    void fromArray(void* buffer, uint32_t length, size_t record);
    void empty(uint32_t direction = VT8_DATA_FLAG_OUT_OF_LIB);
    // A buffer with the caller's own direction (as a descriptor gives it).
    void add(void* buffer, uint32_t length, uint32_t direction);
    // A single record to the controller, its header completed first
    // (type 1 and availableSizeInBytes = length).
    void record(void* buffer, uint32_t length);
    // An array from the controller whose size the reply tells: allocated
    // zeroed with the array form of new into the answer at once, handed
    // over knowing what arrived; each element must hold `record` bytes for
    // its reader. A non-zero fixedElement replaces the header's element
    // size when re-sizing.
    void array(fw::HeldAnswer* answer, size_t record, uint32_t firstSize = VT8_TWO_CALL_FIRST_SIZE,
               uint16_t fixedElement = 0);
    // Forget every buffer (a rebuilt list follows); allocations stay.
    void clearBuffers();

    // One issue with the current frame and buffers. The status unchanged,
    // unless the command succeeded and an array of its answer is no list
    // its reader may walk (fw::readArrayShape): then that is a failed read
    // of the list, with the status of a list that does not fit.
    uint32_t issue(uint32_t ctrlId);
    // The last answer taken for a success although its status was not 0 (a
    // partial drive answer): what arrived handed over and the lists checked
    // as after a successful issue; 0, or the failed read of a list.
    uint32_t acceptAnswer() { return checkArrays(0); }
    // Every array of the last issue fits its buffer (the shared rule).
    bool fits();
    // Every array of the last answer holds all the elements it claims
    // (count × element size + 8 within its buffer; for an array sized here,
    // with the element size it is sized by).
    bool holdsAll() const;
    // The command changes the controller: it goes out once, and a list of
    // its answer that outgrew its buffer is a failed read of that list.
    void sendOnce() { sendOnce_ = true; }
    // A list is whole only after a read whose buffer held all it claims,
    // and it may grow between two reads (a snapdump taken, a function
    // enabled): after a successful answer whose arrays outgrew their
    // buffers, the arrays grow to what that answer claims and the command
    // goes again, at most kOutgrownRereads times; a list still too large
    // then fails as a failed read of it. A list that cannot be read again
    // here (in the caller's buffer, or of a command sent once) fails at
    // once, naming it. The status, unchanged when all fit. after (status
    // in, status out), when given, follows each issue.
    static constexpr unsigned kOutgrownRereads = 3;
    template <typename After>
    uint32_t rereadWhileOutgrown(uint32_t ctrlId, uint32_t status, After after)
    {
        if (status == 0 && !holdsAll() && !canReadAgain())
            return failUnreadList();
        for (unsigned n = 0; status == 0 && !holdsAll() && n < kOutgrownRereads; ++n) {
            logOutgrown();
            growArrays();
            status = after(issue(ctrlId));
        }
        if (status == 0 && !holdsAll())
            status = failOutgrown(ctrlId);
        return status;
    }
    uint32_t rereadWhileOutgrown(uint32_t ctrlId, uint32_t status)
    {
        return rereadWhileOutgrown(ctrlId, status, [](uint32_t s) { return s; });
    }
    // One read of a command's answer: one issue, then its lists made whole
    // (rereadWhileOutgrown). The status.
    uint32_t read(uint32_t ctrlId) { return rereadWhileOutgrown(ctrlId, issue(ctrlId)); }
    // The last issue's list outgrew its buffers at every read: a failed
    // read of it (see VantorumFacade::failOutgrownList); its status.
    uint32_t failOutgrown(uint32_t ctrlId);
    // An answer claims an array past facade::kMaxArrayAnswer: a failed read
    // of that list, with nothing allocated for it; its status.
    uint32_t failPastLimit(uint32_t ctrlId);
    // The debug line before each read again.
    void logOutgrown() const;
    // Second issue of the shared two-call rule: every array re-sized to
    // availableNumberOfElements × element size + 8 (old one freed), every
    // other buffer from the controller zeroed, the frame rebuilt with the
    // same opcode and mailbox. An array claiming past kMaxArrayAnswer keeps
    // its buffer, and the next issue() sends nothing and fails the read.
    void growArrays();
    // The shared two-call rule around the issue: when the first answer
    // succeeded but an array did not fit, beforeGrow (if any) runs, the
    // arrays grow and the command goes once more; on failure every array is
    // freed. firstLine (one %x, at firstLevel), when given, logs the first
    // status.
    template <typename BeforeGrow>
    uint32_t issueTwoCall(uint32_t ctrlId, BeforeGrow beforeGrow, const char* firstLine = nullptr,
                          int firstLevel = 3)
    {
        uint32_t status = issue(ctrlId);
        if (firstLine)
            logFirstStatus(firstLine, status, firstLevel);
        if (status == 0 && !fits()) {
            beforeGrow();
            growArrays();
            status = issue(ctrlId);
        }
        status = rereadWhileOutgrown(ctrlId, status);
        if (status != 0)
            freeArrays();
        return status;
    }
    uint32_t issueTwoCall(uint32_t ctrlId)
    {
        return issueTwoCall(ctrlId, [] {});
    }
    // The same rule for the list reads that go again only when the list has
    // entries, after a first issue that gave status: again() logs the counts
    // and decides; a second issue is followed by "<name> - VT return code".
    template <typename Again>
    uint32_t reissueIfShort(uint32_t ctrlId, uint32_t status, const char* name, Again again)
    {
        if (status == 0 && !fits() && again()) {
            growArrays();
            status = issue(ctrlId);
            logVtCode(name, status);
        }
        status = rereadWhileOutgrown(ctrlId, status);
        if (status != 0)
            freeArrays();
        return status;
    }
    // Frees every array buffer (its answer then holds none).
    void freeArrays();
    // Zeroes the frame and sets header and opcode again; mailbox kept.
    void refreshFrame();
    // The usual log set around one issue: "<name> DCMD OpCode: 0x%X" before,
    // "<name> Exiting with retCode:0x%x" after (name: "Class::method").
    // exitLine, when given, replaces the exit line's format (name, status).
    uint32_t run(uint32_t ctrlId, const char* name, const char* exitLine = nullptr);
    // One issue with the given log set.
    uint32_t run(uint32_t ctrlId, const char* name, const RunLog& log);
    // The same after the fresh controller reference went into mbox.w[word];
    // when that read fails nothing is sent or logged and its status returned.
    uint32_t runWithRef(uint32_t ctrlId, const char* name, const char* exitLine = nullptr,
                        unsigned word = 0);
    uint32_t runWithRef(uint32_t ctrlId, const char* name, const RunLog& log, unsigned word = 0);
    // Reads the fresh controller reference into mbox.w[word]; the read's status.
    uint32_t loadCtrlRef(uint32_t ctrlId, unsigned word = 0);

    // Bytes the last issue reports as arrived in the i-th buffer added
    // (to() / from() order), never more than that buffer holds.
    uint32_t arrived(size_t i) const;

    uint32_t opcode() const { return frame.opcode; }
    uint32_t count() const { return static_cast<uint32_t>(slots_.size()) + (dcmd_ ? 2u : 0u); }

private:
    static void logFirstStatus(const char* line, uint32_t status, int level);
    static void logVtCode(const char* name, uint32_t status);
    struct Slot {
        void* buffer;
        uint32_t length;
        uint32_t direction;
        uint16_t fixedElement;
        bool isArray = false;   // a library array answer (header first)
        size_t record = 0;      // bytes each of its elements must hold (0: not yet declared)
        fw::HeldAnswer* held = nullptr;
    };
    // Whether the slot's buffer was allocated here (and grows and is freed here).
    static bool ownsBuffer(const Slot& s) { return s.held != nullptr; }
    // After an issue that succeeded: the arrived counts handed to the
    // answers, and the first array that is no list failed as a read (one
    // that outgrew its buffer is left to rereadWhileOutgrown).
    uint32_t checkArrays(uint32_t status);
    // Whether every array that outgrew its buffer may grow and the command
    // go again.
    bool canReadAgain() const;
    // The first array that outgrew its buffer, failed as a read of its list
    // that was not read again; its status.
    uint32_t failUnreadList();
    VantorumFacade* facade_;
    bool dcmd_;
    uint8_t cmdType_;
    uint16_t cmd_;
    // Room for the buffers of most commands, taken once.
    static constexpr size_t kUsualSlots = 4;
    std::vector<Slot> slots_;
    ArrayList<_VT8_DATA_BUF_T>* list_ = nullptr;
    // growArrays() met a claim past the limit: issue() fails the read.
    bool pastLimit_ = false;
    bool sendOnce_ = false;
};

// Exit line of the methods whose log line ends with a line break of its own.
constexpr const char* kExitLineBreak = "%s Exiting with retCode:0x%x\n";

// ---- small helpers over the shared record shapes ------------------------
namespace facade {

// Zeroed buffer from the array form of new (size 0 gives a valid empty block).
uint8_t* newZeroed(uint32_t size);
// Zeroed record from the single-object form of new.
void* newZeroedRecord(uint32_t size);

inline uint16_t u16At(const void* p, uint32_t off)
{
    uint16_t v;
    __builtin_memcpy(&v, static_cast<const uint8_t*>(p) + off, sizeof v);
    return v;
}
inline uint32_t u32At(const void* p, uint32_t off)
{
    uint32_t v;
    __builtin_memcpy(&v, static_cast<const uint8_t*>(p) + off, sizeof v);
    return v;
}
inline void putU32(void* p, uint32_t off, uint32_t v)
{
    __builtin_memcpy(static_cast<uint8_t*>(p) + off, &v, sizeof v);
}

// Array header fields.
inline uint16_t arrayCount(const void* p) { return u16At(p, 2); }
inline uint16_t arrayPlaced(const void* p) { return u16At(p, 4); }
inline uint16_t arrayElement(const void* p) { return u16At(p, 6); }
// Bytes an array needs for every element the controller has.
inline uint32_t arrayNeed(const void* p)
{
    return static_cast<uint32_t>(arrayCount(p)) * arrayElement(p) + 8u;
}

// Bytes an array answer claims (count × element size + 8, the element size
// fixedElement when not 0); 0 for a buffer of `length` bytes that holds no
// array header.
inline uint32_t arrayClaim(const void* p, uint32_t length, uint16_t fixedElement = 0)
{
    const uint8_t* b = static_cast<const uint8_t*>(p);
    if (!b || length < 8 || vt8HeaderType(b[0]) != VT8_HEADER_TYPE_ARRAY)
        return 0;
    uint16_t element = fixedElement ? fixedElement : arrayElement(b);
    return static_cast<uint32_t>(arrayCount(b)) * element + 8u;
}
// The most bytes an array answer may claim: a list larger than this is no
// list a controller keeps, and nothing is allocated for it.
constexpr uint32_t kMaxArrayAnswer = fw::kMaxListAnswer;
// Whether an answer's claim (arrayClaim, arrayNeed) is past that limit.
inline bool claimPastLimit(uint32_t claim) { return claim > kMaxArrayAnswer; }
// Whether a buffer of `length` bytes holds every element its answer claims.
inline bool arrayHeld(const void* p, uint32_t length, uint16_t fixedElement = 0)
{
    return arrayClaim(p, length, fixedElement) <= length;
}

// Sets the type bits (0 to 2) of a header, keeping bits 3 to 7.
inline void setHeaderType(void* p, uint8_t type)
{
    uint8_t* b = static_cast<uint8_t*>(p);
    b[0] = static_cast<uint8_t>((b[0] & ~0x07) | (type & 0x07));
}
// Single-structure header: type 1 and availableSizeInBytes.
inline void setSingleHeader(void* p, uint32_t size)
{
    setHeaderType(p, VT8_HEADER_TYPE_SINGLE);
    putU32(p, 4, size);
}

// Bytes of a KV8_BITMAP with n valid bits: 4 × (ceil(n / 32) + 1).
inline uint32_t bitmapBytes(uint32_t validBits) { return 4u * ((validBits + 31u) / 32u + 1u); }

// Patrol-read and consistency-check properties: one opcode each, the same
// steps, log texts of their own.
struct CheckPropertiesLog {
    const char* name;          // "Class::method", prefix of the detail lines
    const char* entry;         // entry line
    const char* firstStatus;   // after the first issue (one %x), or null
    const char* secondStatus;  // after the second issue (one %x), or null
    const char* exit;          // exit line (one %x)
    bool allDetails;           // the write logs the map's first word and its size always
};
// The read, with its own two-step rule driven by the three bitmaps' bit counts.
uint32_t readCheckProperties(VantorumFacade* f, uint32_t ctrlId, uint32_t opcode,
                             const CheckPropertiesLog& log, uint8_t** current,
                             uint8_t** excludedLdMap, uint8_t** currentPdMap, uint8_t** lastPdMap,
                             uint8_t** populated, uint8_t** modifiable, uint8_t** defaults);
// The write: the record (header completed) and the excluded virtual-drive map.
uint32_t writeCheckProperties(VantorumFacade* f, uint32_t ctrlId, uint32_t opcode,
                              const CheckPropertiesLog& log, uint8_t* props, uint8_t* excludedLdMap);

// The shared rule for a list that grew between two reads, for the reads
// that size their buffers themselves: while an answer's arrays claim more
// than their buffers hold, each array (isArray(i)) is re-sized to what the
// answer claims and the command goes again through reissue(), a bounded
// number of times; then the read fails as a failed read of the list.
template <size_t N, typename IsArray, typename Reissue>
uint32_t rereadOwnBuffers(FacadeCmd& c, uint32_t ctrlId, uint32_t status, uint8_t* (&bufs)[N],
                          uint32_t (&size)[N], IsArray isArray, Reissue reissue)
{
    auto held = [&] {
        for (size_t i = 0; i < N; ++i)
            if (isArray(i) && !facade::arrayHeld(bufs[i], size[i]))
                return false;
        return true;
    };
    for (unsigned n = 0; status == 0 && !held() && n < FacadeCmd::kOutgrownRereads; ++n) {
        for (size_t i = 0; i < N; ++i)
            if (isArray(i) && facade::claimPastLimit(facade::arrayClaim(bufs[i], size[i])))
                return c.failPastLimit(ctrlId);
        c.logOutgrown();
        for (size_t i = 0; i < N; ++i) {
            uint32_t claim = isArray(i) ? facade::arrayClaim(bufs[i], size[i]) : 0;
            if (claim > size[i]) {
                delete[] bufs[i];
                size[i] = claim;
                bufs[i] = facade::newZeroed(size[i]);
            } else if (bufs[i]) {
                std::memset(bufs[i], 0, size[i]);
            }
        }
        c.refreshFrame();
        status = reissue();
    }
    if (status == 0 && !held())
        status = c.failOutgrown(ctrlId);
    return status;
}

}  // namespace facade
