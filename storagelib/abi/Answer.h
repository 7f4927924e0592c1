// What arrived of an answer, and the one way the program reads it.
//
// A controller, a driver or a device answers into a buffer the program
// gave; how much of that buffer the answer filled is the transfer the
// driver and the controller report, never the buffer's size. An answer is
// its bytes with that count (`Answer`); the facade hands the answers it
// allocated over as `HeldAnswer`s, which own their bytes.
//
// A library array (8-byte header, then elements one element size apart) is
// read only through `ReplyArrayView`, built from an answer and the bytes the
// reader needs of each element. It is a list only under an array's header
// type, with an element size no smaller than the reader's record and every
// element it places within what arrived; anything else is no list, and the
// view says why (`unfit()`), so that the read fails naming it. The header
// arithmetic lives here and nowhere else.
//
// A device's answer (SCSI data, ATA data through ATA PASS-THROUGH, NVMe
// data) is read only through `DeviceAnswerView` (the section "Device
// answers" below).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "storagelib/abi/ScsiDevice.h"
#include "storagelib/abi/Vt8LibTypes.h"

namespace fw {

inline uint16_t u16(const uint8_t* p, size_t off)
{
    uint16_t v;
    std::memcpy(&v, p + off, sizeof v);
    return v;
}

inline uint32_t u32(const uint8_t* p, size_t off)
{
    uint32_t v;
    std::memcpy(&v, p + off, sizeof v);
    return v;
}

inline uint64_t u64(const uint8_t* p, size_t off)
{
    uint64_t v;
    std::memcpy(&v, p + off, sizeof v);
    return v;
}

inline void put16(uint8_t* p, size_t off, uint16_t v) { std::memcpy(p + off, &v, sizeof v); }
inline void put32(uint8_t* p, size_t off, uint32_t v) { std::memcpy(p + off, &v, sizeof v); }

// The bytes of one answer and how many of them arrived.
class Answer {
public:
    Answer() = default;
    Answer(const uint8_t* bytes, size_t arrived) : bytes_(arrived ? bytes : nullptr), arrived_(bytes ? arrived : 0) {}
    Answer(const void* bytes, size_t arrived) : Answer(static_cast<const uint8_t*>(bytes), arrived) {}

    const uint8_t* bytes() const { return bytes_; }
    size_t arrived() const { return arrived_; }
    bool empty() const { return arrived_ == 0; }
    // Whether `size` bytes from `offset` on arrived.
    bool holds(size_t offset, size_t size) const { return offset <= arrived_ && size <= arrived_ - offset; }
    // The part from `offset` on, at most `size` bytes of it; nothing past
    // what arrived.
    Answer part(size_t offset, size_t size = SIZE_MAX) const
    {
        if (offset >= arrived_)
            return Answer();
        size_t rest = arrived_ - offset;
        return Answer(bytes_ + offset, size < rest ? size : rest);
    }

private:
    const uint8_t* bytes_ = nullptr;
    size_t arrived_ = 0;
};

// An answer in a buffer from the array form of new, handed over with the
// count of its bytes that arrived; it frees the buffer.
class HeldAnswer {
public:
    HeldAnswer() = default;
    ~HeldAnswer() { delete[] bytes_; }
    HeldAnswer(const HeldAnswer&) = delete;
    HeldAnswer& operator=(const HeldAnswer&) = delete;
    HeldAnswer(HeldAnswer&& other) noexcept : bytes_(other.bytes_), size_(other.size_), arrived_(other.arrived_)
    {
        other.bytes_ = nullptr;
        other.size_ = other.arrived_ = 0;
    }
    HeldAnswer& operator=(HeldAnswer&& other) noexcept
    {
        if (this != &other) {
            take(other.bytes_, other.size_, other.arrived_);
            other.bytes_ = nullptr;
            other.size_ = other.arrived_ = 0;
        }
        return *this;
    }

    // Takes a buffer of `size` bytes (array form of new) of which `arrived`
    // arrived, freeing the one held before.
    void take(uint8_t* bytes, size_t size, size_t arrived)
    {
        if (bytes_ != bytes)
            delete[] bytes_;
        bytes_ = bytes;
        size_ = bytes ? size : 0;
        arrived_ = arrived < size_ ? arrived : size_;
    }
    // The count of bytes that arrived in the buffer held (never more than it).
    void setArrived(size_t arrived) { arrived_ = arrived < size_ ? arrived : size_; }
    void reset() { take(nullptr, 0, 0); }

    Answer answer() const { return Answer(bytes_, arrived_); }
    operator Answer() const { return answer(); }
    const uint8_t* bytes() const { return bytes_; }
    uint8_t* buffer() { return bytes_; }
    size_t size() const { return size_; }
    size_t arrived() const { return arrived_; }
    explicit operator bool() const { return bytes_ != nullptr; }

private:
    uint8_t* bytes_ = nullptr;
    size_t size_ = 0;
    size_t arrived_ = 0;
};

// Why an answer is no list a reader may walk.
enum class ArrayUnfit : uint8_t {
    None,
    NoHeader,          // less than the 8-byte header arrived
    NotArray,          // another header type
    NoElementSize,     // elements claimed with an element size of 0
    ElementTooSmall,   // elements smaller than the reader's record
    PastArrived,       // the elements placed lie past what arrived
    PlacedPastCount,   // more placed than the count it claims to have
    Withheld,          // fewer placed than it claims, with room for all
    Outgrown,          // more claimed than its buffer holds: read it again with room for all
};

// An array answer as read from its header: the elements a reader may walk,
// or why there are none.
struct ArrayShape {
    ArrayUnfit unfit = ArrayUnfit::None;
    uint8_t type = 0;
    uint16_t available = 0;   // the elements it claims to have
    uint16_t placed = 0;      // the elements it placed in this buffer
    uint16_t element = 0;     // bytes each element takes
    size_t count = 0;         // the elements that may be walked
    size_t arrived = 0;
    size_t buffer = 0;        // the buffer it was asked into (0: not told)
};

// The most bytes a list's answer may claim (count × element size + 8): a
// list larger than this is no list a controller keeps, and nothing is
// allocated for it.
constexpr uint32_t kMaxListAnswer = 16u << 20;

// Reads an array answer's header against what arrived and the `record`
// bytes its reader needs of each element. `bufferSize`, when not 0, is the
// buffer the answer was asked into: an answer that had room there for every
// element it claims but placed fewer withheld some; one without that room
// outgrew it, and is whole only when read again into a buffer with room for
// all it claims. Nothing arrived at all is an empty list (a buffer the
// firmware left unfilled, which the library tells apart from a failed read).
inline ArrayShape readArrayShape(Answer answer, size_t record, size_t bufferSize = 0, bool typed = true)
{
    ArrayShape s;
    s.arrived = answer.arrived();
    s.buffer = bufferSize;
    if (answer.empty())
        return s;
    if (answer.arrived() < 8) {
        s.unfit = ArrayUnfit::NoHeader;
        return s;
    }
    const uint8_t* b = answer.bytes();
    s.type = vt8HeaderType(b[0]);
    s.available = u16(b, 2);
    s.placed = u16(b, 4);
    s.element = u16(b, 6);
    if (typed && s.type != VT8_HEADER_TYPE_ARRAY)
        s.unfit = ArrayUnfit::NotArray;
    else if (s.element == 0 && (s.placed != 0 || s.available != 0))
        s.unfit = ArrayUnfit::NoElementSize;
    else if (s.element != 0 && s.element < record)
        s.unfit = ArrayUnfit::ElementTooSmall;
    else if (static_cast<size_t>(s.placed) * s.element > answer.arrived() - 8)
        s.unfit = ArrayUnfit::PastArrived;
    else if (s.placed > s.available)
        s.unfit = ArrayUnfit::PlacedPastCount;
    else if (bufferSize != 0 && s.placed < s.available)
        s.unfit = static_cast<size_t>(s.available) * s.element + 8 <= bufferSize ? ArrayUnfit::Withheld
                                                                                 : ArrayUnfit::Outgrown;
    if (s.unfit == ArrayUnfit::None)
        s.count = s.placed;
    return s;
}

// Why the list could not be read, in words (after the status's own text);
// `what` names the list among the buffers of its answer ("event list").
inline std::string unfitWords(const ArrayShape& s, const std::string& what = "answer")
{
    const std::string its = "its " + what;
    auto n = [](size_t v) { return std::to_string(v); };
    auto elements = [&n](size_t v) { return n(v) + (v == 1 ? " element" : " elements"); };
    switch (s.unfit) {
    case ArrayUnfit::None:
        return std::string();
    case ArrayUnfit::NoHeader:
        return "only " + n(s.arrived) + " bytes of " + its + " arrived, less than a list's header";
    case ArrayUnfit::NotArray:
        return its + " is no list (header type " + n(s.type) + ")";
    case ArrayUnfit::NoElementSize:
        return its + " claims " + elements(s.available) + " of no size";
    case ArrayUnfit::ElementTooSmall:
        return its + "'s elements of " + n(s.element) + " bytes are smaller than a record";
    case ArrayUnfit::PastArrived:
        return its + " claims " + elements(s.placed) + " of " + n(s.element) + " bytes, but " + n(s.arrived) +
               " bytes arrived";
    case ArrayUnfit::PlacedPastCount:
        return its + " placed " + elements(s.placed) + " but claims " + n(s.available);
    case ArrayUnfit::Withheld:
        return its + " claims " + elements(s.available) + " but placed " + n(s.placed);
    case ArrayUnfit::Outgrown:
        return its + " claims " + elements(s.available) + " of " + n(s.element) +
               " bytes, more than its buffer of " + n(s.buffer) + " bytes holds";
    }
    return std::string();
}

// The elements of a library array answer that its reader may walk.
class ReplyArrayView {
public:
    ReplyArrayView() = default;
    // record: the bytes each element must hold for the reader's fields.
    ReplyArrayView(Answer answer, size_t record) : shape_(readArrayShape(answer, record)), base_(answer.bytes()) {}
    // A list whose header gives no type, only its counts and element size
    // (the library's reduced answer of a drive's units).
    static ReplyArrayView untyped(Answer answer, size_t record)
    {
        return ReplyArrayView(readArrayShape(answer, record, 0, false), answer.bytes());
    }

    // One batch of a longer list read from a start onward (the events of a
    // log, batch after batch): its count tells what lies from that start on
    // as the answerer saw it, not what the batch holds, so only the
    // elements it placed are read, each within what arrived.
    static ReplyArrayView batch(Answer answer, size_t record)
    {
        ArrayShape shape = readArrayShape(answer, record);
        if (shape.unfit == ArrayUnfit::PlacedPastCount) {
            shape.unfit = ArrayUnfit::None;
            shape.count = shape.placed;
        }
        return ReplyArrayView(shape, answer.bytes());
    }

    // Whether the answer is a list the reader may walk (no answer at all is
    // an empty one).
    bool fits() const { return shape_.unfit == ArrayUnfit::None; }
    ArrayUnfit unfit() const { return shape_.unfit; }
    const ArrayShape& shape() const { return shape_; }
    size_t count() const { return shape_.count; }
    bool empty() const { return shape_.count == 0; }
    // Bytes each element takes (0 when the answer is no list).
    uint16_t elementSize() const { return fits() ? shape_.element : 0; }
    // Element i < count().
    const uint8_t* at(size_t i) const { return base_ + 8 + i * shape_.element; }
    Answer element(size_t i) const { return i < count() ? Answer(at(i), shape_.element) : Answer(); }
    // The count of elements the answer claims to have (0 when it is no list).
    uint16_t available() const { return fits() ? shape_.available : 0; }

private:
    ReplyArrayView(const ArrayShape& shape, const uint8_t* base) : shape_(shape), base_(base) {}
    ArrayShape shape_;
    const uint8_t* base_ = nullptr;
};

// Records chained by their own sizes after an array header (each starts
// with a single record's header whose availableSizeInBytes is its size):
// fn(record) for each record the header places, while fn returns true.
// False when the answer is no list, or a record announces less than
// `record` bytes or reaches past what arrived.
template <typename Fn>
bool forEachChainedRecord(Answer answer, size_t record, Fn fn)
{
    const ReplyArrayView list(answer, record);
    if (!list.fits())
        return false;
    size_t offset = 8;
    for (size_t i = 0; i < list.count(); ++i) {
        if (!answer.holds(offset, record))
            return false;
        const uint32_t size = u32(answer.bytes(), offset + 4);
        if (size < record || !answer.holds(offset, size))
            return false;
        if (!fn(answer.part(offset, size)))
            return true;
        offset += size;
    }
    return true;
}


// ===========================================================================
// Bitmaps and single records: the answers that are no library array.
// ===========================================================================
//
// A bitmap (KV8_BITMAP) has no library header: a 16-bit count of valid
// bits, 2 reserved bytes, then a 32-bit word for every 32 bits begun; bit k
// is bit k % 32 of word k / 32. It is read only through `BitmapView` and
// changed only through `BitmapEdit`, which hold the count it claims to the
// words that arrived and to the buffer it was asked into. A single record
// is read only through `RecordView`, held to the bytes its reader reads; a
// record whose header claims the bytes of data after it (a VPD record, a
// certificate) through `ClaimedRecordView`. Anything shorter is no record,
// and the view says why, so that the read fails naming it.

// Bytes a bitmap of `bits` valid bits takes: its 4-byte head and its words.
constexpr size_t bitmapBytes(size_t bits) { return 4 * ((bits + 31) / 32 + 1); }
// The valid bits a buffer of `size` bytes has words for.
constexpr size_t bitmapRoom(size_t size) { return size < 4 ? 0 : (size - 4) / 4 * 32; }

// Why an answer is no bitmap a reader may read.
enum class BitmapUnfit : uint8_t {
    None,
    NoCount,      // less than its 4-byte head arrived
    PastBuffer,   // its count claims more words than its buffer holds
    PastArrived,  // its count claims words that did not arrive
};

// A bitmap answer as read from its count: the bits that may be read, or
// why there are none.
struct BitmapShape {
    BitmapUnfit unfit = BitmapUnfit::None;
    uint16_t bits = 0;     // the valid bits it claims
    size_t arrived = 0;
    size_t buffer = 0;     // the buffer it was asked into (0: what arrived)
};

// Reads a bitmap's count against what arrived and, when `bufferSize` is not
// 0, the buffer the answer was asked into. Nothing arrived at all is a map
// of no bits (a buffer the firmware left unfilled).
inline BitmapShape readBitmapShape(Answer answer, size_t bufferSize = 0)
{
    BitmapShape s;
    s.arrived = answer.arrived();
    s.buffer = bufferSize;
    if (answer.empty())
        return s;
    if (!answer.holds(0, 4)) {
        s.unfit = BitmapUnfit::NoCount;
        return s;
    }
    s.bits = u16(answer.bytes(), 0);
    if (bufferSize != 0 && bitmapBytes(s.bits) > bufferSize)
        s.unfit = BitmapUnfit::PastBuffer;
    else if (!answer.holds(0, bitmapBytes(s.bits)))
        s.unfit = BitmapUnfit::PastArrived;
    return s;
}

// A map the firmware fills for a request whose buffer of `bufferSize` bytes
// has a bit for everything the request may name: a count past that buffer
// is read as the bits the buffer has words for (the bits past it name
// nothing the request asked about), and those words must have arrived.
inline BitmapShape readBitmapShapeWithin(Answer answer, size_t bufferSize)
{
    BitmapShape s = readBitmapShape(answer, bufferSize);
    if (s.unfit != BitmapUnfit::PastBuffer)
        return s;
    const size_t room = bitmapRoom(bufferSize);
    if (answer.holds(0, bitmapBytes(room))) {
        s.bits = static_cast<uint16_t>(room);
        s.unfit = BitmapUnfit::None;
    } else {
        s.unfit = BitmapUnfit::PastArrived;
    }
    return s;
}

// Why the bitmap could not be read, in words: `what` names it ("excluded
// virtual drive map"), `unit` what its bits stand for ("bits", "drives").
inline std::string bitmapUnfitWords(const BitmapShape& s, const std::string& what, const char* unit = "bits")
{
    const std::string n = std::to_string(s.bits) + " " + unit;
    switch (s.unfit) {
    case BitmapUnfit::None:
        return std::string();
    case BitmapUnfit::NoCount:
        return "only " + std::to_string(s.arrived) + " bytes of its " + what + " arrived";
    case BitmapUnfit::PastBuffer:
        return "its " + what + " claims " + n + ", more than its buffer of " + std::to_string(s.buffer) +
               " bytes holds";
    case BitmapUnfit::PastArrived:
        return "its " + what + " claims " + n + ", but " + std::to_string(s.arrived) + " bytes arrived";
    }
    return std::string();
}

// The bits of a bitmap answer that its reader may read.
class BitmapView {
public:
    BitmapView() = default;
    explicit BitmapView(Answer answer, size_t bufferSize = 0)
        : shape_(readBitmapShape(answer, bufferSize)), base_(answer.bytes())
    {
    }
    // A map read within the buffer it was asked into (readBitmapShapeWithin).
    static BitmapView within(Answer answer, size_t bufferSize)
    {
        return BitmapView(answer, readBitmapShapeWithin(answer, bufferSize));
    }

    bool fits() const { return shape_.unfit == BitmapUnfit::None; }
    BitmapUnfit unfit() const { return shape_.unfit; }
    const BitmapShape& shape() const { return shape_; }
    std::string unfitWords(const std::string& what, const char* unit = "bits") const
    {
        return bitmapUnfitWords(shape_, what, unit);
    }
    // The valid bits (0 when the answer is no bitmap).
    uint16_t bits() const { return fits() ? shape_.bits : 0; }
    // Whether bit k is set; a bit at or past the count is not.
    bool test(size_t k) const { return k < bits() && (base_[4 + k / 8] & (1u << (k % 8))) != 0; }
    // fn(k) for each bit set below the count, ascending.
    template <typename Fn>
    void forEach(Fn fn) const
    {
        const size_t n = bits();
        for (size_t k = 0; k < n; ++k)
            if (base_[4 + k / 8] & (1u << (k % 8)))
                fn(static_cast<uint32_t>(k));
    }
    // The bytes of the words its count claims (all arrived; nothing when the
    // answer is no bitmap), for a reader that looks at whole words.
    Answer words() const
    {
        return fits() && shape_.bits != 0 ? Answer(base_ + 4, bitmapBytes(shape_.bits) - 4) : Answer();
    }
    // The bits set below the count.
    size_t countSet() const
    {
        size_t n = 0;
        forEach([&n](uint32_t) { ++n; });
        return n;
    }

private:
    BitmapView(Answer answer, const BitmapShape& shape) : shape_(shape), base_(answer.bytes()) {}
    BitmapShape shape_;
    const uint8_t* base_ = nullptr;
};

// A bitmap the program sends back (a schedule's excluded virtual drives),
// changed in the buffer it was read into: only a map whose count its buffer
// holds is changed, and never past its count.
class BitmapEdit {
public:
    BitmapEdit(uint8_t* buffer, size_t size, size_t arrived)
        : shape_(readBitmapShape(Answer(buffer, arrived), size)), buffer_(buffer)
    {
    }
    explicit BitmapEdit(HeldAnswer& held) : BitmapEdit(held.buffer(), held.size(), held.arrived()) {}

    bool fits() const { return shape_.unfit == BitmapUnfit::None && buffer_ != nullptr; }
    uint16_t bits() const { return fits() ? shape_.bits : 0; }
    // Sets bit k; false (nothing written) when k is at or past the count.
    bool set(size_t k)
    {
        if (k >= bits())
            return false;
        buffer_[4 + k / 8] |= static_cast<uint8_t>(1u << (k % 8));
        return true;
    }
    // Clears every word of the count.
    void clear()
    {
        if (fits() && shape_.arrived != 0)
            std::memset(buffer_ + 4, 0, bitmapBytes(shape_.bits) - 4);
    }

private:
    BitmapShape shape_;
    uint8_t* buffer_ = nullptr;
};

// A single record of an answer, held to the `need` bytes its reader reads.
class RecordView {
public:
    RecordView() = default;
    RecordView(Answer answer, size_t need) : answer_(answer), need_(need) {}

    // Whether every byte the reader reads arrived.
    bool fits() const { return need_ != 0 && answer_.holds(0, need_); }
    // The record (null when it did not arrive whole).
    const uint8_t* bytes() const { return fits() ? answer_.bytes() : nullptr; }
    size_t need() const { return need_; }
    size_t arrived() const { return answer_.arrived(); }
    // Fields within the bytes the reader reads (0 when the record is unfit
    // or the field lies past them).
    uint8_t u8(size_t off) const { return within(off, 1) ? answer_.bytes()[off] : 0; }
    uint16_t u16At(size_t off) const { return within(off, 2) ? u16(answer_.bytes(), off) : 0; }
    uint32_t u32At(size_t off) const { return within(off, 4) ? u32(answer_.bytes(), off) : 0; }
    uint64_t u64At(size_t off) const { return within(off, 8) ? u64(answer_.bytes(), off) : 0; }
    // Why the record could not be read, `what` naming it ("LD parameters
    // record"); empty when it fits.
    std::string unfitWords(const std::string& what) const
    {
        if (fits())
            return std::string();
        if (answer_.empty())
            return "its " + what + " did not arrive";
        return "only " + std::to_string(answer_.arrived()) + " bytes of its " + what + " arrived, of the " +
               std::to_string(need_) + " it is read from";
    }

private:
    bool within(size_t off, size_t size) const { return fits() && off <= need_ && size <= need_ - off; }
    Answer answer_;
    size_t need_ = 0;
};

// A record that claims the bytes of its data itself: a 32-bit count at
// `sizeOffset` of the bytes that follow its `frame` bytes (header and spare
// words). The data is read only when the count, framed, lies within what
// arrived.
class ClaimedRecordView {
public:
    ClaimedRecordView() = default;
    ClaimedRecordView(Answer answer, size_t sizeOffset, size_t frame)
        : answer_(answer), frame_(frame), headed_(answer.holds(sizeOffset, 4) && answer.holds(0, frame))
    {
        if (headed_)
            claimed_ = u32(answer.bytes(), sizeOffset);
    }

    // Nothing arrived at all (a record the firmware may leave out).
    bool empty() const { return answer_.empty(); }
    // Whether the header and every byte it claims arrived.
    bool fits() const { return headed_ && answer_.holds(frame_, claimed_); }
    uint32_t claimed() const { return claimed_; }
    // The data it claims (nothing when it does not fit).
    Answer data() const { return fits() ? answer_.part(frame_, claimed_) : Answer(); }
    // Why the record could not be read, `what` naming it; empty when it fits.
    std::string unfitWords(const std::string& what) const
    {
        if (fits())
            return std::string();
        if (!headed_)
            return "only " + std::to_string(answer_.arrived()) + " bytes of its " + what +
                   " arrived, less than its header";
        return "its " + what + " claims " + std::to_string(claimed_) + " bytes, but " +
               std::to_string(answer_.arrived() - frame_) + " arrived";
    }

private:
    Answer answer_;
    size_t frame_ = 0;
    bool headed_ = false;
    uint32_t claimed_ = 0;
};

// ===========================================================================
// Device answers
// ===========================================================================
// What a drive, an enclosure or an NVMe device answers to one command: SCSI
// data-in, the ATA data that ATA PASS-THROUGH carries, the data of an NVMe
// admin command. Such an answer is read only through `DeviceAnswerView`,
// built from the answer (its bytes and the count that arrived) and the
// bytes its reader reads from the start (`need`: the end of the last field
// it takes). An answer that gives its own length (`DeviceLength`: a VPD,
// log or diagnostic page, the standard INQUIRY data, the mode data, the LUN
// list, the TCG Level 0 discovery) is also held to it: it is read only
// within what it claims, what was asked and what arrived, and one that
// claims more than arrived within what was asked, or less than its reader
// reads, is no answer. Whatever is short is that device's failed read,
// never a record of zeros; the view says why (`deviceUnfitWords`).

// The length an answer gives of itself.
enum class DeviceLength : uint8_t {
    None,        // a fixed layout (READ CAPACITY, ATA data, NVMe data)
    Page,        // VPD, log and diagnostic pages: bytes 2-3, after a 4-byte header
    Inquiry,     // the standard INQUIRY data: byte 4, after 5 bytes
    Mode6,       // MODE SENSE (6): byte 0, after itself (a 4-byte header)
    Mode10,      // MODE SENSE (10): bytes 0-1, after themselves (an 8-byte header)
    LunList,     // REPORT LUNS: bytes 0-3, after the 8-byte header
    Level0,      // TCG Level 0 discovery: bytes 0-3, after themselves (a 48-byte header)
};

// The bytes of an answer's header: its length field and what stands with it.
inline size_t deviceLengthHeader(DeviceLength form)
{
    switch (form) {
    case DeviceLength::Page: return 4;
    case DeviceLength::Inquiry: return 5;
    case DeviceLength::Mode6: return 4;
    case DeviceLength::Mode10: return 8;
    case DeviceLength::LunList: return 8;
    case DeviceLength::Level0: return 48;
    case DeviceLength::None: break;
    }
    return 0;
}

// The bytes an answer of that form claims (its header included), read from
// what arrived; 0 when its length field did not arrive or it gives none.
inline size_t deviceClaim(DeviceLength form, Answer answer)
{
    const uint8_t* b = answer.bytes();
    switch (form) {
    case DeviceLength::Page: return answer.holds(0, 4) ? 4u + scsiBe16(b + 2) : 0;
    case DeviceLength::Inquiry: return answer.holds(0, 5) ? 5u + b[4] : 0;
    case DeviceLength::Mode6: return answer.holds(0, 1) ? 1u + b[0] : 0;
    case DeviceLength::Mode10: return answer.holds(0, 2) ? 2u + scsiBe16(b) : 0;
    case DeviceLength::LunList: return answer.holds(0, 4) ? 8u + size_t(scsiBe32(b)) : 0;
    case DeviceLength::Level0: return answer.holds(0, 4) ? 4u + size_t(scsiBe32(b)) : 0;
    case DeviceLength::None: break;
    }
    return 0;
}

// A SCSI command's answer: the length it gives of itself and the most the
// command asks for (its allocation length; SIZE_MAX where it names none).
struct ScsiAnswerForm {
    DeviceLength length = DeviceLength::None;
    size_t allocation = SIZE_MAX;
};

// `length`: the bytes of the command descriptor block (the fields of a
// command they do not reach are not read).
inline ScsiAnswerForm scsiAnswerForm(const uint8_t* cdb, size_t length = 16)
{
    ScsiAnswerForm f;
    uint8_t block[16] = {0};
    for (size_t i = 0; i < sizeof block && i < length; ++i)
        block[i] = cdb[i];
    cdb = block;
    switch (cdb[0]) {
    case SCSI_OP_INQUIRY:
        f.length = (cdb[1] & 0x01) ? DeviceLength::Page : DeviceLength::Inquiry;
        f.allocation = scsiBe16(cdb + 3);
        break;
    case SCSI_OP_LOG_SENSE:
        f.length = DeviceLength::Page;
        f.allocation = scsiBe16(cdb + 7);
        break;
    case SCSI_OP_RECEIVE_DIAGNOSTIC:
        // Without PCV the answer is no page of a given code.
        f.length = (cdb[1] & 0x01) ? DeviceLength::Page : DeviceLength::None;
        f.allocation = scsiBe16(cdb + 3);
        break;
    case SCSI_OP_MODE_SENSE6:
        f.length = DeviceLength::Mode6;
        f.allocation = cdb[4];
        break;
    case SCSI_OP_MODE_SENSE10:
        f.length = DeviceLength::Mode10;
        f.allocation = scsiBe16(cdb + 7);
        break;
    case SCSI_OP_REPORT_LUNS:
        f.length = DeviceLength::LunList;
        f.allocation = scsiBe32(cdb + 6);
        break;
    case SCSI_OP_SECURITY_PROTOCOL_IN:
        // Security protocol 1, ComID 0x0001: the TCG Level 0 discovery.
        if (cdb[1] == 0x01 && scsiBe16(cdb + 2) == 0x0001)
            f.length = DeviceLength::Level0;
        f.allocation = size_t(scsiBe32(cdb + 6)) * ((cdb[4] & 0x80) ? 512u : 1u);
        break;
    default: break;
    }
    return f;
}

// Why a device's answer is no answer its reader may read.
enum class DeviceUnfit : uint8_t {
    None,
    Nothing,           // nothing arrived
    NoLength,          // its length field (its header) did not arrive
    ClaimPastArrived,  // it claims more than arrived, within what was asked
    ClaimShort,        // it claims less than its reader reads
    Short,             // fewer bytes arrived than its reader reads
};

// A device's answer as its reader may read it.
class DeviceAnswerView {
public:
    DeviceAnswerView() = default;
    // need: the bytes from the start that the reader reads; form: the length
    // the answer gives of itself; asked: the most the command could bring
    // (its buffer, its allocation length), past which a claim is cut.
    DeviceAnswerView(Answer answer, size_t need, DeviceLength form = DeviceLength::None, size_t asked = SIZE_MAX)
        : answer_(answer), need_(need), form_(form)
    {
        const size_t arrived = answer.arrived();
        held_ = arrived < asked ? arrived : asked;
        if (form != DeviceLength::None) {
            claimed_ = deviceClaim(form, answer);
            size_t header = deviceLengthHeader(form);
            if (header > asked)
                header = asked;
            size_t expected = claimed_ > header ? claimed_ : header;
            if (expected > asked)
                expected = asked;
            if (arrived == 0 && expected > 0)
                unfit_ = DeviceUnfit::Nothing;
            else if (claimed_ == 0 || arrived < header)
                unfit_ = DeviceUnfit::NoLength;
            else if (arrived < expected)
                unfit_ = DeviceUnfit::ClaimPastArrived;
            if (claimed_ < held_)
                held_ = claimed_;
        }
        if (unfit_ == DeviceUnfit::None && need > held_) {
            if (arrived == 0)
                unfit_ = DeviceUnfit::Nothing;
            else if (form != DeviceLength::None && need > claimed_)
                unfit_ = DeviceUnfit::ClaimShort;
            else
                unfit_ = DeviceUnfit::Short;
        }
        if (unfit_ != DeviceUnfit::None)
            held_ = 0;
    }

    bool fits() const { return unfit_ == DeviceUnfit::None; }
    DeviceUnfit unfit() const { return unfit_; }
    size_t arrived() const { return answer_.arrived(); }
    size_t need() const { return need_; }
    // The bytes the answer claims (0 when it gives no length of its own).
    size_t claimed() const { return claimed_; }
    // The bytes a reader may read (0 when the answer does not fit): every
    // byte its reader reads, and for a walk, all it claims within what was
    // asked and arrived.
    size_t held() const { return held_; }
    // The same answer held to a reader that reads more (`need` bytes).
    DeviceAnswerView reading(size_t need, size_t asked = SIZE_MAX) const
    {
        return DeviceAnswerView(answer_, need, form_, asked);
    }
    // Whether `size` bytes from `offset` on may be read.
    bool holds(size_t offset, size_t size) const { return offset <= held_ && size <= held_ - offset; }
    // The whole entries of `size` bytes held from `offset` on (a list's).
    size_t entries(size_t offset, size_t size) const { return size && offset < held_ ? (held_ - offset) / size : 0; }
    // The bytes held; fields within held().
    const uint8_t* bytes() const { return held_ ? answer_.bytes() : nullptr; }
    Answer part(size_t offset, size_t size = SIZE_MAX) const { return Answer(bytes(), held_).part(offset, size); }
    uint8_t u8(size_t offset) const { return holds(offset, 1) ? answer_.bytes()[offset] : 0; }
    uint16_t be16(size_t offset) const { return holds(offset, 2) ? scsiBe16(answer_.bytes() + offset) : 0; }
    uint32_t be32(size_t offset) const { return holds(offset, 4) ? scsiBe32(answer_.bytes() + offset) : 0; }
    uint64_t be64(size_t offset) const { return holds(offset, 8) ? scsiBe64(answer_.bytes() + offset) : 0; }
    uint16_t le16(size_t offset) const { return holds(offset, 2) ? u16(answer_.bytes(), offset) : 0; }
    uint32_t le32(size_t offset) const { return holds(offset, 4) ? u32(answer_.bytes(), offset) : 0; }
    uint64_t le64(size_t offset) const { return holds(offset, 8) ? u64(answer_.bytes(), offset) : 0; }

private:
    Answer answer_;
    size_t need_ = 0;
    DeviceLength form_ = DeviceLength::None;
    DeviceUnfit unfit_ = DeviceUnfit::None;
    size_t claimed_ = 0;
    size_t held_ = 0;
};

// A SCSI command's answer held to its reader: the command's own length
// field and allocation length, and the buffer of `length` bytes it came in
// (the command descriptor block of `cdbLength` bytes).
inline DeviceAnswerView scsiAnswerView(const uint8_t* cdb, Answer answer, size_t need, size_t length = SIZE_MAX,
                                       size_t cdbLength = 16)
{
    const ScsiAnswerForm form = scsiAnswerForm(cdb, cdbLength);
    return DeviceAnswerView(answer, need, form.length, form.allocation < length ? form.allocation : length);
}

// The bytes of a page that gives its own length (VPD, log, diagnostic
// page) that may be read from a buffer of `length` bytes of which all that
// the page claims arrived (its command fails a page that claims more than
// arrived): its header and what it claims, within the buffer; 0 without a
// header.
inline size_t pageHeld(const uint8_t* page, size_t length)
{
    return DeviceAnswerView(Answer(page, length), 0, DeviceLength::Page, length).held();
}

// Why a device's answer could not be read, in words.
inline std::string deviceUnfitWords(const DeviceAnswerView& v)
{
    auto n = [](size_t value) { return std::to_string(value); };
    auto bytes = [&n](size_t value) { return n(value) + (value == 1 ? " byte" : " bytes"); };
    switch (v.unfit()) {
    case DeviceUnfit::None: return std::string();
    case DeviceUnfit::Nothing: return "nothing of it arrived";
    case DeviceUnfit::NoLength: return "its header did not arrive (" + bytes(v.arrived()) + " arrived)";
    case DeviceUnfit::ClaimPastArrived: return "it claims " + bytes(v.claimed()) + " and " + n(v.arrived()) + " arrived";
    case DeviceUnfit::ClaimShort: return "it claims " + bytes(v.claimed()) + ", short of the " + n(v.need()) + " read";
    case DeviceUnfit::Short: return "it holds " + bytes(v.arrived()) + ", short of the " + n(v.need()) + " read";
    }
    return std::string();
}

}  // namespace fw
