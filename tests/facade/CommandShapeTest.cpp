// What every facade method sends: command type and command, opcode, the 32
// mailbox bytes, and the data buffers with their lengths and directions.
// One row per method (and per variant that changes the shape).
#include <deque>
#include <string>

#include "FacadeFixture.h"

namespace ftest {
namespace {

// Expected mailbox, built field by field; all other bytes must be 0.
struct M {
    // Starts as zeros, so a byte that a row doesn't name is still an expectation. Stray caller
    // bytes that reach the mailbox make the row fail.
    std::array<uint8_t, 32> bytes{};
    M& b(int i, uint8_t v)
    {
        // The index counts units of the setter's own width: b(4, v) is byte 4, s(2, v) is bytes 4
        // and 5, w(1, v) is bytes 4 to 7. There is no range check, so the largest indexes are 31,
        // 15 and 7 in turn. A later call overwrites what an earlier one put in the same bytes.
        bytes[i] = v;
        return *this;
    }
    M& s(int i, uint16_t v)
    {
        // The copy keeps the host's byte order, the same order the caller gets when it fills the
        // mailbox through its own 16-bit fields. On a little-endian host s(2, 0x0203) puts 03 in
        // byte 4 and 02 in byte 5.
        std::memcpy(&bytes[2 * i], &v, 2);
        return *this;
    }
    M& w(int i, uint32_t v)
    {
        std::memcpy(&bytes[4 * i], &v, 4);
        return *this;
    }
    // Used where a method passes on caller bytes that the row left unset. junk(4, 8) expects 0xEE
    // in bytes 4 to 7 and leaves byte 8 as it was, because the end is exclusive.
    M& junk(int from, int to)   // bytes [from, to) copied from a 0xEE mailbox
    {
        for (int i = from; i < to; ++i)
            bytes[i] = 0xEE;
        return *this;
    }
};

// One expected data buffer. Null is recorded apart from length so that a zero-length entry holding
// an address, or a null entry with a length, is told from a real placeholder.
struct B {
    uint32_t length;
    uint32_t direction;
    bool null;
};
B to(uint32_t n) { return {n, VT8_DATA_FLAG_IN_TO_LIB, false}; }
B from(uint32_t n) { return {n, VT8_DATA_FLAG_OUT_OF_LIB, false}; }
// A null buffer that still takes up a position in the list. The direction is compared for null
// entries too, so rows whose placeholder carries a direction other than the default pass it
// explicitly.
B none(uint32_t direction = VT8_DATA_FLAG_OUT_OF_LIB) { return {0, direction, true}; }

// Caller memory for one row: records, and the pointers the facade fills.
struct Scratch {
    // These are deques because push_back at the end of a deque leaves references to earlier
    // elements valid. The helpers hand out addresses of elements, and one call often takes several
    // of them. With a vector, the second s.rec() could move the pointer whose address the first
    // one returned.
    std::deque<std::vector<uint8_t>> mem;
    // These pointers are not freed in the destructor, since they start out aimed at blocks owned
    // by mem. The facade gets the address of the pointer and can read the record through it.
    std::deque<uint8_t*> ptrs;
    std::deque<uint8_t*> arrays;    // facade allocations, array form
    std::deque<void*> singles;      // facade allocations, single-object form
    std::deque<fw::HeldAnswer> answers;   // facade answers handed over
    std::deque<ConfigLists> configs;      // configuration reads handed over

    // Returns zero-filled memory that lives as long as the Scratch. A size of 0 still allocates
    // one byte, so the result is a usable non-null pointer and cannot be mistaken for an absent
    // buffer.
    uint8_t* buf(size_t n)
    {
        mem.emplace_back(n ? n : 1, 0);
        return mem.back().data();
    }
    uint8_t** rec(size_t n)   // address of a pointer to a caller record
    {
        ptrs.push_back(buf(n));
        return &ptrs.back();
    }
    // The slot starts as null, so freeing it is harmless when the method fails before it
    // allocates. Use this only for results allocated with new[]; the single-object form goes
    // through single().
    uint8_t** out()
    {
        arrays.push_back(nullptr);
        return &arrays.back();
    }
    fw::HeldAnswer* answer()
    {
        answers.emplace_back();
        return &answers.back();
    }
    ConfigLists* lists()
    {
        configs.emplace_back();
        return &configs.back();
    }
    // Same pattern as out(), but the result is released with ::operator delete. The choice between
    // the two must match how the method allocates, because mixing the forms is undefined
    // behaviour.
    void** single()
    {
        singles.push_back(nullptr);
        return &singles.back();
    }
    uint8_t** singleAsBytes() { return reinterpret_cast<uint8_t**>(single()); }
    // Runs before the members are destroyed, so the arrays and singles lists are still whole here.
    // A Scratch is passed by reference throughout: a copy would hold the same raw pointers and
    // free them a second time.
    ~Scratch()
    {
        for (uint8_t* a : arrays)
            delete[] a;
        for (void* s : singles)
            ::operator delete(s);
    }
};

// Builds a record with an 8-byte header followed by its elements. The caller gives n as 8 + count
// * element, for example 8 + 3 * 4 = 20. The pointer carries no size, so a method that sends the
// right length must take it from these header fields, and the count is written to both count
// positions so that they agree.
uint8_t* arrayRecord(Scratch& s, size_t n, uint16_t count, uint16_t element)
{
    uint8_t* p = s.buf(n);
    put16(p, 2, count);
    put16(p, 4, count);
    put16(p, 6, element);
    return p;
}

// A check-properties read: the method may hand its own records back in
// place of the caller's, which the caller then owns.
uint32_t readCheck(Scratch& s, const std::function<uint32_t(uint8_t**, fw::HeldAnswer**)>& call)
{
    uint8_t* records[4] = {s.buf(40), s.buf(40), s.buf(40), s.buf(40)};
    // A second copy of the pointers, because the call can overwrite those in records. Comparing
    // the two afterwards shows which ones were replaced.
    uint8_t* given[4] = {records[0], records[1], records[2], records[3]};
    fw::HeldAnswer* maps[3] = {s.answer(), s.answer(), s.answer()};
    uint32_t status = call(records, maps);
    // A replaced pointer was allocated by the method, so it goes to singles and is freed with the
    // Scratch. An unchanged one still belongs to mem and must not be added, or it would be freed
    // twice.
    for (int i = 0; i < 4; ++i)
        if (records[i] != given[i])
            s.singles.push_back(records[i]);
    return status;
}

// The helpers dcmd() and lib() fill this by position, so a field that is added or moved here must
// be moved in both of them as well.
struct Row {
    std::string name;
    std::function<uint32_t(VantorumFacadeKV*, Scratch&)> call;
    uint8_t cmdType;
    uint16_t cmd;
    // Also the switch between the two kinds of row: a non-zero value makes the tests check the
    // frame and mailbox and skip two leading buffers. With 0 the mbox field is ignored.
    uint32_t opcode;       // 0: not a DCMD
    M mbox;
    std::vector<B> bufs;   // after the frame and the placeholder of a DCMD
    // True when the method has to fetch the controller reference before it can build the mailbox.
    // The first test expects exactly one such read then, and none otherwise, so an unneeded read
    // fails too.
    bool refRead = false;
    // Compared with smallParams of the sent command. DCMD rows leave it at 0, so they also check
    // that nothing is placed there.
    uint64_t small = 0;
    uint32_t ctrlId = kCtrl;
};

// A firmware command row. The type and command are fixed here because a DCMD travels through one
// pass-through command and differs only by opcode, mailbox and buffers.
Row dcmd(std::string name, std::function<uint32_t(VantorumFacadeKV*, Scratch&)> call, uint32_t opcode,
         M mbox, std::vector<B> bufs, bool refRead = false)
{
    return {std::move(name), std::move(call), VT8_CMD_TYPE_MPI, VT8_DCMD_PASSTHRU, opcode, mbox,
            std::move(bufs), refRead};
}
// A row for a command that the library handles itself. Its buffers are listed from position 0,
// since no frame or placeholder comes first.
Row lib(std::string name, std::function<uint32_t(VantorumFacadeKV*, Scratch&)> call, uint8_t type,
        uint16_t cmd, std::vector<B> bufs, uint64_t small = 0, uint32_t ctrlId = kCtrl)
{
    return {std::move(name), std::move(call), type, cmd, 0, M(), std::move(bufs), false, small, ctrlId};
}

// Builds the caller's mailbox on a background of 0xEE instead of zeros. A row then shows which
// bytes the method copies: with only s[0] set to 7 and M().s(0, 7) expected, a method that copied
// four bytes would send 0xEE in bytes 2 and 3 and fail.
KV8_DCMD_MBOX mb(std::function<void(KV8_DCMD_MBOX&)> fill)
{
    KV8_DCMD_MBOX m = junkMbox();
    fill(m);
    return m;
}

// The mailbox of methods that send the controller reference in bytes 0 to 3 and nothing else. Rows
// that use it set refRead, since the reference has to be read first.
const M kRef = M().w(0, kCtrlRef);

// Builds the table that both tests run over. The lambdas capture nothing from this function and
// allocate only when called, so each test run gets fresh memory from the Scratch it passes. To
// cover a new method, add a row with a name of its own; a method whose shape depends on its
// arguments needs one row for each shape.
std::vector<Row> rows()
{
    using F = VantorumFacadeKV;
    using S = Scratch;
    std::vector<Row> r;
    // ---- controller settings and maintenance
    r.push_back(dcmd("getControllerPersonality", [](F* f, S& s) { return f->getControllerPersonality(kCtrl, s.answer()); },
                     0x010A0100, M(), {from(1024)}));
    // The caller fills bytes 4 to 6 and leaves the rest as 0xEE. Bytes 0 to 3 must become the
    // controller reference and bytes 7 to 31 must be cleared.
    r.push_back(dcmd("setControllerPersonality",
                     [](F* f, S&) { return f->setControllerPersonality(kCtrl, mb([](KV8_DCMD_MBOX& m) { m.s[2] = 0x0203; m.b[6] = 1; })); },
                     0x010A0200, M().w(0, kCtrlRef).s(2, 0x0203).b(6, 1), {}, true));
    r.push_back(dcmd("setFactoryDefaultSettings", [](F* f, S&) { return f->setFactoryDefaultSettings(kCtrl); },
                     0x01050000, kRef, {}, true));
    r.push_back(dcmd("getNVCacheInfo", [](F* f, S& s) { return f->getNVCacheInfo(kCtrl, s.buf(40)); }, 0x01070000, M(),
                     {from(40)}));
    // Changes the controller and also returns data, so it needs both the reference in the mailbox
    // and an output buffer.
    r.push_back(dcmd("issueFlashEraseOperation", [](F* f, S& s) { return f->issueFlashEraseOperation(kCtrl, s.buf(40)); },
                     0x01070100, kRef, {from(40)}, true));
    r.push_back(dcmd("getCtrlDebugPortInformation",
                     [](F* f, S& s) { return f->getCtrlDebugPortInformation(kCtrl, s.rec(16), s.rec(16), s.rec(16), s.rec(16)); },
                     0x010F0200, M(), {from(16), from(16), from(16), from(16)}));
    // Mixes the two ownership forms: the 56-byte record is the caller's, while the 1024-byte
    // buffer is allocated by the method and released through out().
    r.push_back(dcmd("getHostInformation", [](F* f, S& s) { return f->getHostInformation(kCtrl, s.rec(56), s.out()); },
                     0x010D0100, M(), {from(56), from(1024)}));
    r.push_back(lib("issueCtrlRestart", [](F* f, S&) { return f->issueCtrlRestart(kCtrl); }, 1, 0x107, {}));
    // The final 1 is the small parameter. No argument of the call supplies it, so the method must
    // set it itself.
    r.push_back(lib("getBootDeviceInfo", [](F* f, S& s) { return f->getBootDeviceInfo(kCtrl, s.rec(24), s.rec(24)); }, 1,
                    0x104, {to(24), from(24)}, 1));
    // The second argument travels as the small parameter, not in a data buffer.
    r.push_back(lib("getOSDeviceNameList", [](F* f, S& s) { return f->getOSDeviceNameList(kCtrl, 0xFFFF, s.answer()); }, 1,
                    0x103, {from(1024)}, 0xFFFF));
    r.push_back(lib("getPCIInfo", [](F* f, S& s) { return f->getPCIInfo(kCtrl, s.rec(120)); }, 1, 0x102, {from(120)}));
    // ---- component images, topology, trace dump
    r.push_back(lib("downloadComponentImage(download)",
                    [](F* f, S& s) { return f->downloadComponentImage(kCtrl, 1, s.buf(100), 100, 3, s.buf(1328)); }, 1,
                    0x100, {to(16), to(100)}));
    // With a null image the image buffer is left out altogether, leaving the 16-byte record alone.
    // The 1328-byte caller buffer is in neither variant's list, so it must not be attached to the
    // command.
    r.push_back(lib("downloadComponentImage(status)",
                    [](F* f, S& s) { return f->downloadComponentImage(kCtrl, 4, nullptr, 0, 3, s.buf(1328)); }, 1, 0x100,
                    {to(16)}));
    // The answer object carries no size, so 1884 is the length that the method itself has to
    // choose for the first buffer.
    r.push_back(lib("readFlashComponentVersionInfo",
                    [](F* f, S& s) { return f->readFlashComponentVersionInfo(kCtrl, s.answer(), s.rec(72), s.rec(20), false); },
                    1, 0x109, {from(1884), from(72), from(20)}));
    // Outputs that were not asked for stay in the list as null entries, which keeps the 20-byte
    // record at position 2. Dropping them would move it to position 0.
    r.push_back(lib("readFlashComponentVersionInfo(library only)",
                    [](F* f, S& s) { return f->readFlashComponentVersionInfo(0xFFFFFFFF, nullptr, nullptr, s.rec(20), true); },
                    1, 0x109, {none(), none(), from(20)}, 0, 0xFFFFFFFF));
    // The call takes no controller number, so the command must carry 0xFFFFFFFF as its controller
    // id instead of kCtrl.
    r.push_back(lib("readFileComponentImageDetails",
                    [](F* f, S& s) { return f->readFileComponentImageDetails(s.buf(200), 200, s.answer(), s.answer()); }, 1,
                    0x10B, {to(200), from(1024), from(1024)}, 0, 0xFFFFFFFF));
    r.push_back(lib("uploadComponentImage", [](F* f, S& s) { return f->uploadComponentImage(kCtrl, s.buf(16), s.out()); },
                    1, 0x105, {to(16), from(256)}));
    // Only the first command sent is compared, and that one offers 8 bytes. A later command with a
    // larger buffer would not be checked by this row.
    r.push_back(lib("getTopology", [](F* f, S& s) { return f->getTopology(kCtrl, s.out()); }, 1, 0x101, {from(8)}));
    // The action value decides the direction of the buffer: 2 sends the record to the library, 4
    // in the next row reads it back. The same value must also appear as the small parameter.
    r.push_back(lib("issueRTTDumpRequest(to controller)",
                    [](F* f, S& s) { return f->issueRTTDumpRequest(kCtrl, 2, s.rec(64), 64); }, 1, 0x10A, {to(64)}, 2));
    r.push_back(lib("issueRTTDumpRequest(header)",
                    [](F* f, S& s) { return f->issueRTTDumpRequest(kCtrl, 4, s.rec(136), 136); }, 1, 0x10A, {from(136)}, 4));
    // ---- pass-through
    r.push_back(lib("issueSCSIPassthru",
                    [](F* f, S& s) {
                        // The request is a zeroed record, which is enough because the tests look
                        // at the length and direction of a buffer and not at its contents.
                        auto* rq = reinterpret_cast<VT8_SCSI_PASSTHRU_T*>(s.buf(56));
                        return f->issueSCSIPassthru(kCtrl, rq, f->makeDataBuf(s.buf(512), 512, 2));
                    },
                    2, 0x200, {to(56), from(512)}));
    // A request without data still sends two buffers. The second is null and keeps the direction 0
    // given to makeDataBuf, hence none(0) and not the default.
    r.push_back(lib("issueSCSIPassthru(no data)",
                    [](F* f, S& s) {
                        auto* rq = reinterpret_cast<VT8_SCSI_PASSTHRU_T*>(s.buf(56));
                        return f->issueSCSIPassthru(kCtrl, rq, f->makeDataBuf(nullptr, 0, 0));
                    },
                    2, 0x200, {to(56), none(0)}));
    r.push_back(lib("issueNVMEPassthru",
                    [](F* f, S& s) {
                        auto* rq = reinterpret_cast<VT8_NVME_PASSTHRU_T*>(s.buf(160));
                        return f->issueNVMEPassthru(kCtrl, rq, f->makeDataBuf(s.buf(4096), 4096, 2));
                    },
                    2, 0x203, {to(160), from(4096)}));
    // Both message buffers are 64 bytes in memory, yet 32 and 16 are expected. The method gets no
    // length for them, so it must work out both from the message function it is given.
    r.push_back(lib("issueMPIMessagePassthru(IOC facts)",
                    [](F* f, S& s) { return f->issueMPIMessagePassthru(kCtrl, s.buf(64), s.buf(64), 0x01, 2, s.buf(112), 112); },
                    2, 0x205, {to(32), from(16), from(112)}));
    // This function sends both messages at 64 bytes, and the second one changes direction compared
    // with the row above. The null data adds no entry at all, unlike the SCSI row without data,
    // where the place is kept.
    r.push_back(lib("issueMPIMessagePassthru(IO unit control)",
                    [](F* f, S& s) { return f->issueMPIMessagePassthru(kCtrl, s.buf(64), s.buf(64), 0x08, 1, nullptr, 0); },
                    2, 0x205, {to(64), to(64)}));
    r.push_back(lib("issueMPIMessagePassthruDiagBufferUpload",
                    [](F* f, S& s) {
                        // Four caller buffers go in but three are sent: the 16-byte one is not
                        // part of the command.
                        return f->issueMPIMessagePassthruDiagBufferUpload(kCtrl, s.buf(48), s.buf(32), s.buf(16), s.buf(4096), 4096);
                    },
                    2, 0x205, {to(48), from(32), from(4096)}));
    r.push_back(lib("issueMPIConfigPagePassthru",
                    [](F* f, S& s) {
                        auto* rq = reinterpret_cast<VT8_CONFIG_PAGE_INFO*>(s.buf(24));
                        return f->issueMPIConfigPagePassthru(kCtrl, rq, s.buf(40), 40, 2);
                    },
                    2, 0x204, {to(24), from(40)}));
    r.push_back(lib("issueSMPPassthru",
                    [](F* f, S& s) {
                        auto* rq = reinterpret_cast<VT8_SMP_PASSTHRU_T*>(s.buf(24));
                        return f->issueSMPPassthru(kCtrl, rq, s.buf(40), 40, s.buf(1032), 1032);
                    },
                    2, 0x201, {to(24), from(40), from(1032)}));
    // ---- diagnostic buffers and event log
    r.push_back(lib("issueDiagBufferRegister", [](F* f, S&) { return f->issueDiagBufferRegister(kCtrl, 3); }, 1, 0x10F,
                    {to(16)}));
    r.push_back(lib("getDiagBufferQuery", [](F* f, S& s) { return f->getDiagBufferQuery(kCtrl, s.answer()); }, 1, 0x110,
                    {from(40)}));
    // The caller passes only a number, so the 16-byte input record has to be built by the method.
    r.push_back(lib("issueDiagBufferRefresh", [](F* f, S&) { return f->issueDiagBufferRefresh(kCtrl, 3); }, 1, 0x111,
                    {to(16)}));
    r.push_back(lib("getDiagBufferRead",
                    [](F* f, S& s) {
                        uint8_t** rq = s.rec(24);
                        // The method receives no size for the output record, so it must derive one
                        // from this request field: 4096 + 11 = 4107, which is both the memory
                        // provided and the length expected. Changing one of these numbers means
                        // changing all three.
                        put32(*rq, 20, 4096);
                        return f->getDiagBufferRead(kCtrl, rq, s.rec(4107));
                    },
                    1, 0x112, {to(24), from(4107)}));
    r.push_back(lib("getEventSeqInfo", [](F* f, S& s) { return f->getEventSeqInfo(kCtrl, s.buf(32)); }, 3, 0x300,
                    {from(32)}));
    r.push_back(lib("getEventCount", [](F* f, S& s) { return f->getEventCount(kCtrl, s.buf(16), s.buf(16)); }, 3, 0x301,
                    {to(16), from(16)}));
    r.push_back(lib("getEventLog",
                    [](F* f, S& s) {
                        // The expected length comes from the array header: 8 + 128 * 24 = 3080.
                        uint8_t* events = arrayRecord(s, 3080, 128, 24);
                        uint8_t* text = s.buf(0x20008);
                        uint8_t* details = s.buf(0xB008);
                        uint8_t* fixed = s.buf(0x10008);
                        // These three records state their payload size at offset 4, and the method
                        // must add the 8-byte header: 0x20000 becomes 0x20008, 0xB000 becomes
                        // 0xB008 and 0x10000 becomes 0x10008. The blocks above are allocated with
                        // the header included, so the announced length fits the memory.
                        put32(text, 4, 0x20000);
                        put32(details, 4, 0xB000);
                        put32(fixed, 4, 0x10000);
                        VantorumFacade::EventLogAnswer answer;
                        return f->getEventLog(kCtrl, s.buf(16), events, text, details, fixed, &answer);
                    },
                    3, 0x302, {to(16), from(3080), from(0x20008), from(0xB008), from(0x10008)}));
    r.push_back(lib("clearEventLog", [](F* f, S&) { return f->clearEventLog(kCtrl); }, 3, 0x304, {}));
    r.push_back(lib("ackEventSeqNum", [](F* f, S& s) { return f->ackEventSeqNum(kCtrl, s.buf(16)); }, 3, 0x305, {to(16)}));
    // ---- drives and enclosures
    r.push_back(dcmd("getEnclInfo",
                     [](F* f, S& s) {
                         // Only the first 16 bits of the mailbox are forwarded. The remaining 30
                         // bytes arrive here as 0xEE and must leave as 0.
                         return f->getEnclInfo(kCtrl, s.answer(), s.answer(), s.answer(), s.answer(), mb([](KV8_DCMD_MBOX& m) { m.s[0] = 0xFFFF; }), s.answer());
                     },
                     0x05010000, M().s(0, 0xFFFF), {from(1024), from(1024), from(1024), from(1024), from(1024)}));
    r.push_back(dcmd("getDriveInfo",
                     [](F* f, S& s) {
                         // The buffers follow the order of the arguments with the mailbox skipped,
                         // so the answer object after it lands fifth, between the 16-byte and the
                         // 56-byte record.
                         return f->getDriveInfo(kCtrl, s.rec(56), s.rec(16), s.rec(64), s.rec(16),
                                                mb([](KV8_DCMD_MBOX& m) { m.s[0] = 0x12; m.b[2] = 0; }), s.answer(), s.rec(56),
                                                s.rec(64), s.rec(544));
                     },
                     0x02010000, M().s(0, 0x12),
                     {from(56), from(16), from(64), from(16), from(1024), from(56), from(64), from(544)}));
    // Asking for the paths alone must not shift them: seven null entries surround the answer,
    // which stays at the same fifth position as in the full request.
    r.push_back(dcmd("getDriveInfo(paths only)",
                     [](F* f, S& s) {
                         return f->getDriveInfo(kCtrl, nullptr, nullptr, nullptr, nullptr,
                                                mb([](KV8_DCMD_MBOX& m) { m.s[0] = 0x12; m.b[2] = 0; }), s.answer(), nullptr,
                                                nullptr, nullptr);
                     },
                     0x02010000, M().s(0, 0x12), {none(), none(), none(), none(), from(1024), none(), none(), none()}));
    r.push_back(dcmd("getDriveAUInfo",
                     [](F* f, S& s) {
                         // The list of sizes is the one input among outputs, so the third buffer
                         // runs the other way. Its length is 8 + 3 * 4 = 20.
                         uint8_t* sizes = arrayRecord(s, 20, 3, 4);
                         return f->getDriveAUInfo(kCtrl, s.answer(), s.answer(), sizes, s.answer(), mb([](KV8_DCMD_MBOX& m) { m.s[0] = 9; }),
                                                  s.answer(), s.answer(), s.answer(), 1, 1);
                     },
                     0x02020000, M().s(0, 9),
                     {from(1024), from(1024), to(20), from(1024), from(1024), from(1024), from(1024)}));
    // The last two arguments are 0 here, and all seven buffers become null even though answer
    // objects were passed. The third entry then has the output direction too, unlike the row
    // above, where it is an input.
    r.push_back(dcmd("getDriveAUInfo(nothing asked)",
                     [](F* f, S& s) {
                         return f->getDriveAUInfo(kCtrl, s.answer(), s.answer(), nullptr, s.answer(), mb([](KV8_DCMD_MBOX& m) { m.s[0] = 9; }),
                                                  s.answer(), s.answer(), s.answer(), 0, 0);
                     },
                     0x02020000, M().s(0, 9), {none(), none(), none(), none(), none(), none(), none()}));
    r.push_back(dcmd("getDriveProgress", [](F* f, S& s) { return f->getDriveProgress(kCtrl, 7, s.answer()); }, 0x02060100,
                     M().s(0, 7), {from(1024)}));
    r.push_back(dcmd("getPDAllowedOps",
                     [](F* f, S& s) { return f->getPDAllowedOps(kCtrl, s.rec(24), mb([](KV8_DCMD_MBOX& m) { m.s[0] = 7; })); },
                     0x020A0100, M().s(0, 7), {from(24)}));
    // ---- drive operations
    r.push_back(dcmd("issueDriveOperation(rebuild)",
                     [](F* f, S&) { return f->issueDriveOperation(kCtrl, 0x02040100, nullptr, mb([](KV8_DCMD_MBOX& m) { m.w[0] = 0x00010012; })); },
                     0x02040100, M().w(0, 0x00010012).junk(4, 8), {}));
    // The number of bytes taken from the mailbox depends on the opcode. The rebuild row lets bytes
    // 4 to 7 through as 0xEE, while here the caller's 0xEE in the same bytes must be cleared, so
    // only the first four bytes are copied.
    r.push_back(dcmd("issueDriveOperation(locate)",
                     [](F* f, S&) { return f->issueDriveOperation(kCtrl, 0x02070100, nullptr, mb([](KV8_DCMD_MBOX& m) { m.s[0] = 0x12; m.s[1] = 2; })); },
                     0x02070100, M().s(0, 0x12).s(1, 2), {}));
    r.push_back(dcmd("issueDriveOperation(reprovision with PSID)",
                     [](F* f, S& s) {
                         // The key record is sent at its full 512 bytes although its text is 8
                         // long. The length field must be set, since the next row leaves it at 0
                         // and expects no buffer.
                         auto* psid = reinterpret_cast<KV8_KEY_STRING*>(s.buf(512));
                         psid->length = 8;
                         std::memcpy(psid->text, "ABCDEFGH", 8);
                         return f->issueDriveOperation(kCtrl, 0x020D0300, psid, mb([](KV8_DCMD_MBOX& m) { m.w[0] = 0x12; m.w[1] = 0; }));
                     },
                     0x020D0300, M().w(0, 0x12), {to(512)}));
    // A key of length 0 counts as no key: the buffer is dropped from the list, not replaced by a
    // null entry, even though the pointer is valid.
    r.push_back(dcmd("issueDriveOperation(empty PSID)",
                     [](F* f, S& s) {
                         auto* psid = reinterpret_cast<KV8_KEY_STRING*>(s.buf(512));
                         return f->issueDriveOperation(kCtrl, 0x020D0300, psid, mb([](KV8_DCMD_MBOX& m) { m.w[0] = 0x12; m.w[1] = 0; }));
                     },
                     0x020D0300, M().w(0, 0x12), {}));
    // The whole mailbox is passed on unchanged, so all 32 junk bytes are expected to arrive. The
    // caller of such a method has to clear the bytes it doesn't use.
    r.push_back(dcmd("setDriveState", [](F* f, S&) { return f->setDriveState(kCtrl, junkMbox()); }, 0x02030100,
                     M().junk(0, 32), {}));
    // The opcode comes from the caller. Of the mailbox, bytes 0 to 4 survive and the 0xEE from
    // byte 5 onwards is cleared.
    r.push_back(dcmd("suspendResumePdOps",
                     [](F* f, S&) { return f->suspendResumePdOps(kCtrl, 0x020C0100, mb([](KV8_DCMD_MBOX& m) { m.w[0] = 0x12; m.b[4] = 1; })); },
                     0x020C0100, M().w(0, 0x12).b(4, 1), {}));
    r.push_back(dcmd("issueReplaceMissingDrive",
                     [](F* f, S&) {
                         return f->issueReplaceMissingDrive(kCtrl, mb([](KV8_DCMD_MBOX& m) { m.w[0] = 0x12; m.w[1] = 0x30002; m.b[8] = 1; }));
                     },
                     0x02080200, M().w(0, 0x12).w(1, 0x30002).b(8, 1), {}));
    // Only the low byte of the state is sent: 0x102 becomes 2 in byte 0, and the 1 must not spill
    // into byte 1. The last argument, 12, is the length of the output buffer.
    r.push_back(dcmd("setDrivePowerState",
                     [](F* f, S& s) { return f->setDrivePowerState(kCtrl, 0x102, s.buf(12), s.answer(), 12); }, 0x02130000,
                     M().b(0, 2), {to(12), from(12)}));
    r.push_back(dcmd("startDriveSecureErase", [](F* f, S& s) { return f->startDriveSecureErase(kCtrl, s.buf(24)); },
                     0x020E0200, M(), {to(24)}));
    r.push_back(dcmd("getDriveSecureEraseInfo", [](F* f, S& s) { return f->getDriveSecureEraseInfo(kCtrl, 7, s.answer()); },
                     0x020E0100, M().s(0, 7), {from(1024)}));
    r.push_back(dcmd("abortDriveSecureErase",
                     [](F* f, S&) { return f->abortDriveSecureErase(kCtrl, mb([](KV8_DCMD_MBOX& m) { m.w[0] = 0x12; })); },
                     0x020E0300, M().w(0, 0x12), {}));
    // The two fixed 32-byte records sit at the ends and the two answers between them, in argument
    // order.
    r.push_back(dcmd("getReconfigurInfo",
                     [](F* f, S& s) {
                         return f->getReconfigurInfo(kCtrl, s.buf(32), s.answer(), s.answer(), s.buf(32), mb([](KV8_DCMD_MBOX& m) { m.w[0] = 0x12; }));
                     },
                     0x02120100, M().w(0, 0x12), {from(32), from(1024), from(1024), from(32)}));
    r.push_back(dcmd("issueDriveReconfigure",
                     [](F* f, S& s) {
                         return f->issueDriveReconfigure(kCtrl, s.buf(32), mb([](KV8_DCMD_MBOX& m) { m.w[0] = 0x12; m.w[1] = 1; }));
                     },
                     0x02120200, M().w(0, 0x12).w(1, 1), {to(32)}));
    // ---- parallel drive firmware download
    r.push_back(dcmd("sendDriveFWDownloadPrepare",
                     [](F* f, S& s) {
                         // Two elements of 4 bytes give the expected length, 8 + 2 * 4 = 16.
                         return f->sendDriveFWDownloadPrepare(kCtrl, 0x020F0100, arrayRecord(s, 16, 2, 4),
                                                              mb([](KV8_DCMD_MBOX& m) { m.w[0] = 0xFFFFFFFF; m.b[4] = 0; }));
                     },
                     0x020F0100, M().w(0, 0xFFFFFFFF), {to(16)}));
    // A null drive list means no data buffer at all, which leaves just the frame and its
    // placeholder.
    r.push_back(dcmd("sendDriveFWDownloadPrepare(no drives)",
                     [](F* f, S&) {
                         return f->sendDriveFWDownloadPrepare(kCtrl, 0x020F0200, nullptr, mb([](KV8_DCMD_MBOX& m) { m.w[0] = 0x12; m.b[4] = 1; }));
                     },
                     0x020F0200, M().w(0, 0x12).b(4, 1), {}));
    r.push_back(dcmd("sendDriveMirrorIO",
                     [](F* f, S& s) {
                         uint8_t* req = s.buf(136);
                         // The request gives its payload size here and is sent with an 8-byte
                         // header added: 128 + 8 = 136.
                         put32(req, 4, 128);
                         // The order of the buffers differs from that of the arguments: the image
                         // is passed after the output pointer but is sent before the 72-byte
                         // answer. Its length, 512, comes from the last argument.
                         return f->sendDriveMirrorIO(kCtrl, arrayRecord(s, 24, 4, 4), req, s.out(), s.buf(512),
                                                     mb([](KV8_DCMD_MBOX& m) { m.w[0] = 0xFFFFFFFF; m.b[4] = 1; }), 512);
                     },
                     0x020F0300, M().w(0, 0xFFFFFFFF).b(4, 1), {to(24), to(136), to(512), from(72)}));
    // Without an image the third place is held by a null entry that keeps the image's direction,
    // so the answer remains the fourth buffer.
    r.push_back(dcmd("sendDriveMirrorIO(no image)",
                     [](F* f, S& s) {
                         uint8_t* req = s.buf(136);
                         put32(req, 4, 128);
                         return f->sendDriveMirrorIO(kCtrl, arrayRecord(s, 24, 4, 4), req, s.out(), nullptr,
                                                     mb([](KV8_DCMD_MBOX& m) { m.w[0] = 0xFFFFFFFF; m.b[4] = 0; }), 0);
                     },
                     0x020F0300, M().w(0, 0xFFFFFFFF), {to(24), to(136), none(1), from(72)}));
    // ---- configuration and virtual-drive information
    r.push_back(dcmd("getConfigInfo",
                     [](F* f, S& s) {
                         // The twelve entries have fixed positions. The last one belongs to the
                         // bitmap of the foreign variant and is null here.
                         return f->getConfigInfo(kCtrl, s.lists(), nullptr, 0);
                     },
                     0x04010000, M(),
                     {from(40), from(24), from(32), from(48), from(72), from(16), from(24), from(16), from(32), from(32),
                      from(20), none()}));
    // The last argument switches the opcode as well as the tail of the list: the eleventh buffer
    // becomes null and the twelfth carries the bitmap. The first ten are the same as in the plain
    // read.
    r.push_back(dcmd("getConfigInfo(foreign)",
                     [](F* f, S& s) {
                         uint8_t** bitmap = s.rec(36);
                         // This field holds the total size of the record, so 36 is sent as 36 with
                         // nothing added. The event log and mirror records differ: they state only
                         // the payload.
                         put32(*bitmap, 4, 36);
                         return f->getConfigInfo(kCtrl, s.lists(), bitmap, 1);
                     },
                     0x04090200, M(),
                     {from(40), from(24), from(32), from(48), from(72), from(16), from(24), from(16), from(32), from(32),
                      none(), from(36)}));
    // Uses the opcode of the plain configuration read but asks for less. The first two entries are
    // null so that the 32, 48 and 72-byte buffers stay third to fifth, as in the full list.
    r.push_back(dcmd("getVDConfigInfo", [](F* f, S& s) { return f->getVDConfigInfo(kCtrl, s.answer(), s.answer(), s.answer(), 0); },
                     0x04010000, M(), {none(), none(), from(32), from(48), from(72)}));
    // Answer objects do not imply a 1024-byte buffer. Five of these six have fixed sizes of their
    // own and only the fifth gets 1024.
    r.push_back(dcmd("getVolumeInfo",
                     [](F* f, S& s) { return f->getVolumeInfo(kCtrl, 3, s.answer(), s.answer(), s.answer(), s.answer(), s.answer(), s.answer()); },
                     0x03020000, M().s(0, 3), {from(24), from(40), from(64), from(16), from(1024), from(12)}));
    r.push_back(dcmd("getKVLdProperties",
                     [](F* f, S& s) {
                         return f->getKVLdProperties(kCtrl, s.rec(40), s.rec(40), s.rec(40), mb([](KV8_DCMD_MBOX& m) { m.s[0] = 3; }));
                     },
                     0x03030000, M().s(0, 3), {from(40), from(40), from(40)}));
    // The number is cut to 16 bits: 0x10003 is sent as 3, and bytes 2 and 3 must be 0.
    r.push_back(dcmd("getKVLdProgress", [](F* f, S& s) { return f->getKVLdProgress(kCtrl, 0x10003, s.answer()); }, 0x03080100,
                     M().s(0, 3), {from(1024)}));
    // Here s[1] is bytes 2 and 3, directly after the two single bytes, so the first four bytes are
    // all set by the caller and the rest must be cleared.
    r.push_back(dcmd("getLDSpanList",
                     [](F* f, S& s) {
                         return f->getLDSpanList(kCtrl, s.rec(16), mb([](KV8_DCMD_MBOX& m) { m.b[0] = 1; m.b[1] = 0; m.s[1] = 8; }));
                     },
                     0x04060000, M().b(0, 1).s(1, 8), {from(16)}));
    r.push_back(dcmd("getLDAllowedOps",
                     [](F* f, S& s) { return f->getLDAllowedOps(kCtrl, s.rec(16), mb([](KV8_DCMD_MBOX& m) { m.s[0] = 3; })); },
                     0x030B0100, M().s(0, 3), {from(16)}));
    r.push_back(dcmd("getOCEInformation",
                     [](F* f, S& s) { return f->getOCEInformation(kCtrl, s.buf(16), s.answer(), mb([](KV8_DCMD_MBOX& m) { m.s[0] = 3; })); },
                     0x03070200, M().s(0, 3), {from(16), from(1024)}));
    r.push_back(dcmd("getLdBBMLog",
                     [](F* f, S& s) { return f->getLdBBMLog(kCtrl, s.rec(32), mb([](KV8_DCMD_MBOX& m) { m.s[0] = 3; })); },
                     0x030E0200, M().s(0, 3), {from(32)}));
    r.push_back(dcmd("getLdBBMLogAll", [](F* f, S& s) { return f->getLdBBMLogAll(kCtrl, s.answer()); }, 0x030E0300, M(),
                     {from(1024)}));
    // ---- configuration changes and virtual-drive operations
    r.push_back(dcmd("createVirtualDisk",
                     [](F* f, S& s) {
                         // Six arrays whose lengths must all come from their headers: 8 + 1 * 32 =
                         // 40, 8 + 2 * 16 = 40, then 32, 48, 72 and 16 in the same way. They are
                         // given different sizes, apart from the first two, so that most swaps of
                         // two buffers show up as a wrong length.
                         return f->createVirtualDisk(kCtrl, arrayRecord(s, 40, 1, 32), arrayRecord(s, 40, 2, 16),
                                                     arrayRecord(s, 32, 1, 24), arrayRecord(s, 48, 1, 40),
                                                     arrayRecord(s, 72, 1, 64), arrayRecord(s, 16, 1, 8), s.answer(),
                                                     mb([](KV8_DCMD_MBOX& m) { m.b[0] = 1; }));
                     },
                     0x04020000, M().b(0, 1), {to(40), to(40), to(32), to(48), to(72), to(16), from(1024)}));
    r.push_back(dcmd("deleteLD",
                     [](F* f, S&) { return f->deleteLD(kCtrl, mb([](KV8_DCMD_MBOX& m) { m.w[0] = 0x50003; m.b[4] = 1; })); },
                     0x03090000, M().w(0, 0x50003).b(4, 1), {}));
    // The caller's 77 in the first word must be replaced by the controller reference, while its
    // byte 4 is kept. A method that trusted the caller's word would send 77 and fail.
    r.push_back(dcmd("clearConfiguration",
                     [](F* f, S&) { return f->clearConfiguration(kCtrl, mb([](KV8_DCMD_MBOX& m) { m.w[0] = 77; m.b[4] = 1; })); },
                     0x04030000, M().w(0, kCtrlRef).b(4, 1), {}, true));
    // An empty array, with count 0, is left out of the command although its pointer is valid. This
    // is what separates a global spare from the dedicated one below.
    r.push_back(dcmd("createHotSpare(global)",
                     [](F* f, S& s) { return f->createHotSpare(kCtrl, s.buf(16), arrayRecord(s, 8, 0, 8)); }, 0x04040000, M(),
                     {to(16)}));
    // With two elements of 8 bytes the array is sent as a second buffer of 8 + 2 * 8 = 24 bytes.
    r.push_back(dcmd("createHotSpare(dedicated)",
                     [](F* f, S& s) { return f->createHotSpare(kCtrl, s.buf(16), arrayRecord(s, 24, 2, 8)); }, 0x04040000, M(),
                     {to(16), to(24)}));
    // The full 32-bit value is sent, so the upper half of 0x00020012 must survive, in contrast to
    // the progress calls, which keep 16 bits.
    r.push_back(dcmd("removeHotSpare", [](F* f, S&) { return f->removeHotSpare(kCtrl, 0x00020012); }, 0x04050000,
                     M().w(0, 0x00020012), {}));
    r.push_back(dcmd("reSizeArray",
                     [](F* f, S& s) { return f->reSizeArray(kCtrl, s.buf(32), mb([](KV8_DCMD_MBOX& m) { m.w[0] = 0x10001; })); },
                     0x04090000, M().w(0, 0x10001), {to(32)}));
    r.push_back(dcmd("issueStartOCE", [](F* f, S& s) { return f->issueStartOCE(kCtrl, s.buf(16), arrayRecord(s, 20, 3, 4)); },
                     0x03070100, M(), {to(16), to(20)}));
    // A null drive list is dropped and leaves no null entry behind.
    r.push_back(dcmd("issueStartOCE(no drives)", [](F* f, S& s) { return f->issueStartOCE(kCtrl, s.buf(16), nullptr); },
                     0x03070100, M(), {to(16)}));
    r.push_back(dcmd("setLDProperties", [](F* f, S& s) { return f->setLDProperties(kCtrl, s.buf(40)); }, 0x03040000, M(),
                     {to(40)}));
    // Forwards both the opcode and the whole mailbox as given, including bytes the caller never
    // set.
    r.push_back(dcmd("issueVirtualDiskOperation",
                     [](F* f, S&) { return f->issueVirtualDiskOperation(kCtrl, 0x030F0100, junkMbox()); }, 0x030F0100,
                     M().junk(0, 32), {}));
    r.push_back(dcmd("clearPinnedCache", [](F* f, S& s) { return f->clearPinnedCache(kCtrl, arrayRecord(s, 12, 1, 4)); },
                     0x030D0000, M(), {to(12)}));
    r.push_back(dcmd("clearLdBBMT",
                     [](F* f, S&) { return f->clearLdBBMT(kCtrl, mb([](KV8_DCMD_MBOX& m) { m.w[0] = 0x50003; })); }, 0x030E0100,
                     M().w(0, 0x50003), {}));
    r.push_back(dcmd("getVDSecureEraseInfo", [](F* f, S& s) { return f->getVDSecureEraseInfo(kCtrl, 3, s.answer()); },
                     0x03100100, M().s(0, 3), {from(1024)}));
    r.push_back(dcmd("startLDSecureErase", [](F* f, S& s) { return f->startLDSecureErase(kCtrl, s.buf(24)); }, 0x03100200,
                     M(), {to(24)}));
    r.push_back(dcmd("abortLDSecureErase",
                     [](F* f, S&) { return f->abortLDSecureErase(kCtrl, mb([](KV8_DCMD_MBOX& m) { m.w[0] = 0x50003; })); },
                     0x03100300, M().w(0, 0x50003), {}));
    // ---- foreign configuration
    r.push_back(dcmd("scanForeignConfig", [](F* f, S& s) { return f->scanForeignConfig(kCtrl, s.answer(), s.answer()); },
                     0x04090100, M(), {from(1024), from(1024)}));
    r.push_back(dcmd("importForeignConfig", [](F* f, S&) { return f->importForeignConfig(kCtrl); }, 0x04090300, kRef, {},
                     true));
    r.push_back(dcmd("clearForeignConfig", [](F* f, S&) { return f->clearForeignConfig(kCtrl); }, 0x04090400, kRef, {},
                     true));
    // ---- patrol read and consistency check
    r.push_back(dcmd("getPrProperties",
                     [](F* f, S& s) { return readCheck(s, [f](uint8_t** r, fw::HeldAnswer** m) {
                         // The first record precedes the three maps and the other three follow
                         // them, so the 40-byte and 8-byte buffers must come in this mixed order.
                         // The first command offers 8 bytes for each map.
                         return f->getPrProperties(kCtrl, &r[0], m[0], m[1], m[2], &r[1], &r[2], &r[3]); }); },
                     0x01040200, M(), {from(40), from(8), from(8), from(8), from(40), from(40), from(40)}));
    r.push_back(dcmd("getCcProperties",
                     [](F* f, S& s) { return readCheck(s, [f](uint8_t** r, fw::HeldAnswer** m) {
                         return f->getCcProperties(kCtrl, &r[0], m[0], m[1], m[2], &r[1], &r[2], &r[3]); }); },
                     0x01080200, M(), {from(40), from(8), from(8), from(8), from(40), from(40), from(40)}));
    r.push_back(dcmd("getPrStatus", [](F* f, S& s) { return f->getPrStatus(kCtrl, s.rec(24)); }, 0x01040100, M(),
                     {from(24)}));
    r.push_back(dcmd("getCcStatus", [](F* f, S& s) { return f->getCcStatus(kCtrl, s.rec(24)); }, 0x01080100, M(),
                     {from(24)}));
    r.push_back(dcmd("setPrProperties(240 bits)",
                     [](F* f, S& s) {
                         // The map says how many bits it holds, while its byte length is passed
                         // separately as the last argument and is what the buffer must carry.
                         uint8_t* map = s.buf(36);
                         put16(map, 0, 240);
                         return f->setPrProperties(kCtrl, s.buf(40), map, 36);
                     },
                     0x01040300, M(), {to(40), to(36)}));
    r.push_back(dcmd("setCcProperties(no bits)",
                     [](F* f, S& s) { return f->setCcProperties(kCtrl, s.buf(40), s.buf(8), 8); }, 0x01080300, M(),
                     {to(40), to(8)}));
    // The caller's first word, 77, gives way to the controller reference and byte 4 is kept. The
    // next row has the same form with another opcode and a 0 in byte 4, so the byte is shown to be
    // copied and not fixed.
    r.push_back(dcmd("issuePROperation(suspend)",
                     [](F* f, S&) { return f->issuePROperation(kCtrl, 0x01030100, mb([](KV8_DCMD_MBOX& m) { m.w[0] = 77; m.b[4] = 1; })); },
                     0x01030100, M().w(0, kCtrlRef).b(4, 1), {}, true));
    r.push_back(dcmd("issuePROperation(NV cache rekey)",
                     [](F* f, S&) { return f->issuePROperation(kCtrl, 0x01070200, mb([](KV8_DCMD_MBOX& m) { m.w[0] = 77; m.b[4] = 0; })); },
                     0x01070200, kRef, {}, true));
    // ---- keys
    r.push_back(dcmd("createCtrlLockKey",
                     [](F* f, S& s) { return f->createCtrlLockKey(kCtrl, reinterpret_cast<KV8_CTRL_LOCK_KEY*>(s.buf(1568))); },
                     0x01090100, M(), {to(1568)}));
    // The keys are sent in the reverse of the argument order: the existing key is the first
    // argument but the second buffer. The different sizes, 1568 and 520, make a swap visible.
    r.push_back(dcmd("rekeyController",
                     [](F* f, S& s) {
                         return f->rekeyController(kCtrl, reinterpret_cast<KV8_CTRL_EXISTING_KEY*>(s.buf(520)),
                                                   reinterpret_cast<KV8_CTRL_LOCK_KEY*>(s.buf(1568)));
                     },
                     0x01090400, M(), {to(1568), to(520)}));
    // The mailbox argument is ignored: the caller passes 0xEE throughout, and only the controller
    // reference may be sent.
    r.push_back(dcmd("setControllerSecretKey",
                     [](F* f, S& s) { return f->setControllerSecretKey(kCtrl, reinterpret_cast<KV8_KEY_STRING*>(s.buf(512)), junkMbox()); },
                     0x01090500, kRef, {to(512)}, true));
    r.push_back(dcmd("destroyCtrlLockKey", [](F* f, S&) { return f->destroyCtrlLockKey(kCtrl, junkMbox()); }, 0x01090600,
                     kRef, {}, true));
    r.push_back(dcmd("clearCtrlEscrowKey", [](F* f, S&) { return f->clearCtrlEscrowKey(kCtrl, junkMbox()); }, 0x01090700,
                     kRef, {}, true));
    // The method allocates the 512-byte result in single-object form, so it is collected through
    // single() and not out().
    r.push_back(dcmd("getControllerKeyId", [](F* f, S& s) { return f->getControllerKeyId(kCtrl, s.single()); }, 0x01090301,
                     M(), {from(512)}));
    // Nothing in the mailbox is replaced or cleared, so all the junk is expected and no reference
    // is read.
    r.push_back(dcmd("getDriveKeyID",
                     [](F* f, S& s) {
                         return f->getDriveKeyID(kCtrl, s.single(), s.answer(), junkMbox());
                     },
                     0x020D0100, M().junk(0, 32), {from(512), from(1024)}));
    r.push_back(dcmd("setDriveLockKey",
                     [](F* f, S& s) {
                         // The null fourth argument keeps its place as an input entry, hence
                         // none(1), and the answer after it stays fourth. The answer's length is
                         // the final argument, 12.
                         return f->setDriveLockKey(kCtrl, arrayRecord(s, 20, 3, 4), reinterpret_cast<KV8_PD_LOCK_KEY*>(s.buf(1040)),
                                                   nullptr, s.answer(), 12);
                     },
                     0x020D0400, M(), {to(20), to(1040), none(1), from(12)}));
    r.push_back(dcmd("getCtrlKekHmacKeyInformation",
                     [](F* f, S& s) { return f->getCtrlKekHmacKeyInformation(kCtrl, s.rec(16)); }, 0x01100100, M(),
                     {from(16)}));
    r.push_back(dcmd("setKekHmacRekey", [](F* f, S&) { return f->setKekHmacRekey(kCtrl); }, 0x01100200, kRef, {}, true));
    // ---- controller diagnostics
    r.push_back(dcmd("startAdapterDiag",
                     [](F* f, S& s) { return f->startAdapterDiag(kCtrl, s.answer(), s.answer(), mb([](KV8_DCMD_MBOX& m) { m.w[0] = 77; m.w[1] = 20; })); },
                     0x010B0100, M().w(0, kCtrlRef).w(1, 20), {to(204800), from(1024), from(1024)}, true));
    // ---- snapdump
    r.push_back(dcmd("getSnapdumPropInfo",
                     [](F* f, S& s) { return f->getSnapdumPropInfo(kCtrl, s.rec(16), s.rec(16), s.rec(16)); }, 0x010E0100,
                     M(), {from(16), from(16), from(16)}));
    // The first command offers 32 bytes for this answer, not the 1024 that many other answers get.
    r.push_back(dcmd("getSnapdumpInfo", [](F* f, S& s) { return f->getSnapdumpInfo(kCtrl, s.answer()); }, 0x010E0300, M(),
                     {from(32)}));
    r.push_back(dcmd("clearSnapdump", [](F* f, S&) { return f->clearSnapdump(kCtrl); }, 0x010E0500, kRef, {}, true));
    r.push_back(dcmd("setSnapdumpProp", [](F* f, S& s) { return f->setSnapdumpProp(kCtrl, s.buf(16)); }, 0x010E0200, M(),
                     {to(16)}));
    // Three different rules apply within one mailbox: bytes 0 to 3 are replaced by the reference,
    // bytes 4 to 7 come from the caller, and bytes 8 to 31 are forwarded untouched, junk included.
    r.push_back(dcmd("setEnhancedSnapdumpInfo",
                     [](F* f, S& s) {
                         uint8_t* rec = s.buf(108);
                         // The field gives the size of the whole record, so 108 is sent without
                         // adding a header.
                         put32(rec, 4, 108);
                         return f->setEnhancedSnapdumpInfo(kCtrl, rec, mb([](KV8_DCMD_MBOX& m) { m.w[0] = 77; m.w[1] = 0x1234; }));
                     },
                     0x010E0700, M().w(0, kCtrlRef).w(1, 0x1234).junk(8, 32), {to(108)}, true));
    // Byte 4 of the caller's mailbox is kept when there is no input record. The three null
    // arguments lie at the end of the list, so they add no entries.
    r.push_back(dcmd("getOndemandSnapdumpInfo(plain)",
                     [](F* f, S& s) { return f->getOndemandSnapdumpInfo(kCtrl, s.rec(24), nullptr, nullptr, nullptr, mb([](KV8_DCMD_MBOX& m) { m.b[4] = 2; })); },
                     0x010E0600, M().w(0, kCtrlRef).b(4, 2), {from(24)}, true));
    // Passing an input record makes the method set byte 4 to 1 itself: the caller gives 0 and 1 is
    // expected.
    r.push_back(dcmd("getOndemandSnapdumpInfo(input)",
                     [](F* f, S& s) {
                         uint8_t* in = s.buf(60);
                         put32(in, 4, 60);
                         return f->getOndemandSnapdumpInfo(kCtrl, s.rec(24), in, nullptr, nullptr, mb([](KV8_DCMD_MBOX& m) { m.b[4] = 0; }));
                     },
                     0x010E0600, M().w(0, kCtrlRef).b(4, 1), {from(24), to(60)}, true));
    // With functions but no input record, a null entry holds the second place so that the function
    // list stays third. Byte 4 remains at the caller's 0, since it is the input record that turns
    // it to 1.
    r.push_back(dcmd("getOndemandSnapdumpInfo(functions)",
                     [](F* f, S& s) {
                         return f->getOndemandSnapdumpInfo(kCtrl, s.rec(24), nullptr, arrayRecord(s, 20, 3, 4), s.rec(20),
                                                           mb([](KV8_DCMD_MBOX& m) { m.b[4] = 0; }));
                     },
                     0x010E0600, kRef, {from(24), none(), to(20), from(20)}, true));
    r.push_back(dcmd("clearEnhancedDebugSnapdump", [](F* f, S&) { return f->clearEnhancedDebugSnapdump(kCtrl, junkMbox()); },
                     0x010E0800, kRef, {}, true));
    // ---- energy pack
    r.push_back(dcmd("getEnergyPackStatus",
                     [](F* f, S& s) { return f->getEnergyPackStatus(kCtrl, s.rec(32), s.rec(40), s.rec(40)); }, 0x07010000,
                     M(), {from(32), from(40), from(40)}));
    r.push_back(dcmd("getEnergyPackVPDInfo", [](F* f, S& s) { return f->getEnergyPackVPDInfo(kCtrl, s.rec(88), s.rec(88)); },
                     0x07020000, M(), {from(88), from(88)}));
    r.push_back(dcmd("getEnergyPackProperties",
                     [](F* f, S& s) { return f->getEnergyPackProperties(kCtrl, s.rec(40), s.rec(40), s.rec(40)); },
                     0x07040100, M(), {from(40), from(40), from(40)}));
    r.push_back(dcmd("startEPackLearn", [](F* f, S&) { return f->startEPackLearn(kCtrl, junkMbox()); }, 0x07030000, kRef, {},
                     true));
    r.push_back(dcmd("setEnergyPackProperties", [](F* f, S& s) { return f->setEnergyPackProperties(kCtrl, s.buf(40)); },
                     0x07040200, M(), {to(40)}));
    // ---- SAS PHYs and PCIe lanes
    r.push_back(dcmd("getSASPhyConnectionsInfo", [](F* f, S& s) { return f->getSASPhyConnectionsInfo(kCtrl, s.answer()); },
                     0x08010000, M(), {from(1024)}));
    r.push_back(dcmd("getPCIeLaneConnectionsInfo", [](F* f, S& s) { return f->getPCIeLaneConnectionsInfo(kCtrl, s.answer()); },
                     0x09010000, M(), {from(1024)}));
    // The reference replaces the start of the mailbox and the junk argument is discarded. The
    // array is sent at 8 + 1 * 8 = 16 bytes.
    r.push_back(dcmd("setSASPhyLinkspeedControl",
                     [](F* f, S& s) { return f->setSASPhyLinkspeedControl(kCtrl, arrayRecord(s, 16, 1, 8), junkMbox()); },
                     0x08020000, kRef, {to(16)}, true));
    // The caller's array takes 8 + 3 * 12 = 44 bytes, but 8 + 3 * 8 = 32 are expected. The method
    // must therefore send elements of 8 bytes and cannot hand the caller's record on as it is.
    r.push_back(dcmd("setPCIeLanespeedControl(12-byte elements)",
                     [](F* f, S& s) { return f->setPCIeLanespeedControl(kCtrl, arrayRecord(s, 44, 3, 12), junkMbox()); },
                     0x09020000, kRef, {to(32)}, true));
    // ---- platform security
    r.push_back(dcmd("getSPDMPsecInfo",
                     [](F* f, S& s) { return f->getSPDMPsecInfo(kCtrl, s.buf(24), s.answer(), s.answer(), s.answer(), s.answer()); },
                     0x01060100, M(), {from(24), from(1024), from(1024), from(1024), from(1024)}));
    r.push_back(dcmd("readSlotPsecCSR",
                     [](F* f, S& s) {
                         uint8_t** rec = s.rec(4108);
                         // These records have a 12-byte header, so the length sent is the stated
                         // payload plus 12: 4096 + 12 = 4108.
                         put32(*rec, 4, 4096);
                         return f->readSlotPsecCSR(kCtrl, rec, mb([](KV8_DCMD_MBOX& m) { m.b[0] = 1; m.b[1] = 2; }));
                     },
                     0x01060400, M().b(0, 1).b(1, 2), {from(4108)}));
    r.push_back(dcmd("exportPsecCSR",
                     [](F* f, S& s) {
                         uint8_t* subject = s.buf(112);
                         // Both records follow the 12-byte header rule: 100 + 12 = 112 for the
                         // subject and 2048 + 12 = 2060 for the output. The 4-byte buffer that
                         // comes first in the list has no matching argument, so the method
                         // supplies it.
                         put32(subject, 4, 100);
                         uint8_t** csr = s.rec(2060);
                         put32(*csr, 4, 2048);
                         return f->exportPsecCSR(kCtrl, subject, csr, mb([](KV8_DCMD_MBOX& m) { m.b[0] = 1; m.b[1] = 2; }));
                     },
                     0x01060200, M().b(0, 1).b(1, 2), {from(4), to(112), from(2060)}));
    // The caller's two bytes occupy the start of the mailbox, so the reference goes into bytes 4
    // to 7 instead of 0 to 3. Bytes 2 and 3 must be cleared. The chain is sent at 300 + 12 = 312
    // bytes.
    r.push_back(dcmd("importPsecCSR",
                     [](F* f, S& s) {
                         uint8_t* chain = s.buf(312);
                         put32(chain, 4, 300);
                         return f->importPsecCSR(kCtrl, chain, mb([](KV8_DCMD_MBOX& m) { m.b[0] = 1; m.b[1] = 2; }));
                     },
                     0x01060300, M().b(0, 1).b(1, 2).w(1, kCtrlRef), {to(312)}, true));
    // Like the import, but byte 2 is also taken from the caller. Byte 3, still 0xEE in the
    // argument, must be 0.
    r.push_back(dcmd("invalidatePsecSlot",
                     [](F* f, S&) { return f->invalidatePsecSlot(kCtrl, mb([](KV8_DCMD_MBOX& m) { m.b[0] = 1; m.b[1] = 2; m.b[2] = 1; })); },
                     0x01060500, M().b(0, 1).b(1, 2).b(2, 1).w(1, kCtrlRef), {}, true));
    // ---- drive performance monitoring
    r.push_back(dcmd("stopDPM", [](F* f, S&) { return f->stopDPM(kCtrl); }, 0x0B060000, M(), {}));
    // Takes only the controller number and yet sends an empty mailbox: the reference must not be
    // read or sent, unlike in other calls of this form such as clearSnapdump.
    r.push_back(dcmd("deleteDPM", [](F* f, S&) { return f->deleteDPM(kCtrl); }, 0x0B070000, M(), {}));
    r.push_back(dcmd("startDPM",
                     [](F* f, S& s) { return f->startDPM(kCtrl, arrayRecord(s, 16, 2, 4), mb([](KV8_DCMD_MBOX& m) { m.s[0] = 30; m.s[1] = 4; })); },
                     0x0B050000, M().s(0, 30).s(1, 4), {to(16)}));
    // Here a missing list does leave a null entry, with the input direction. Other methods, such
    // as issueStartOCE, drop the buffer, so the two cases can't share one rule.
    r.push_back(dcmd("startDPM(no list)",
                     [](F* f, S&) { return f->startDPM(kCtrl, nullptr, mb([](KV8_DCMD_MBOX& m) { m.s[0] = 30; m.s[1] = 4; })); },
                     0x0B050000, M().s(0, 30).s(1, 4), {none(1)}));
    // The first result is allocated in single-object form but typed as bytes, which is why
    // singleAsBytes() is used: it has to be released with ::operator delete and not delete[].
    r.push_back(dcmd("getDPMStatus",
                     [](F* f, S& s) { return f->getDPMStatus(kCtrl, s.singleAsBytes(), s.answer(), s.answer(), s.answer(), s.answer()); },
                     0x0B010000, M(), {from(16), from(1024), from(1024), from(1024), from(1024)}));
    r.push_back(dcmd("setDPMProperties", [](F* f, S& s) { return f->setDPMProperties(kCtrl, s.buf(32)); }, 0x0B030000, M(),
                     {to(32)}));
    r.push_back(dcmd("getDPMProperties",
                     [](F* f, S& s) { return f->getDPMProperties(kCtrl, s.singleAsBytes(), s.singleAsBytes(), s.singleAsBytes(), s.answer()); },
                     0x0B020000, M(), {from(32), from(32), from(32), from(1024)}));
    r.push_back(dcmd("getDpmData",
                     [](F* f, S& s) {
                         // The mailbox stands between the last two outputs in the argument list
                         // but takes no buffer position, so the 64-byte buffer follows the 48-byte
                         // one directly.
                         return f->getDpmData(kCtrl, s.answer(), s.answer(), s.answer(), s.singleAsBytes(),
                                              mb([](KV8_DCMD_MBOX& m) { m.w[0] = 0x12; }), s.singleAsBytes());
                     },
                     0x0B040000, M().w(0, 0x12), {from(1024), from(1024), from(1024), from(48), from(64)}));
    // ---- controller functions
    r.push_back(dcmd("getControllerFunctionInfo",
                     [](F* f, S& s) { return f->getControllerFunctionInfo(kCtrl, s.answer(), s.answer()); }, 0x06010000, M(),
                     {from(1024), from(1024)}));
    r.push_back(dcmd("getControllerFuncProperties",
                     [](F* f, S& s) {
                         // The caller sets s[1] to 9 and the method must drop it: just the first
                         // 16 bits are forwarded when reading.
                         return f->getControllerFuncProperties(kCtrl, s.rec(56), s.rec(56), s.rec(56),
                                                               mb([](KV8_DCMD_MBOX& m) { m.s[0] = 2; m.s[1] = 9; }));
                     },
                     0x06020100, M().s(0, 2), {from(56), from(56), from(56)}));
    r.push_back(dcmd("getControllerFuncLDMapInfo",
                     [](F* f, S& s) { return f->getControllerFuncLDMapInfo(kCtrl, 2, s.answer(), s.answer()); }, 0x06030300,
                     M().s(0, 2), {from(1024), from(1024)}));
    r.push_back(dcmd("getControllerFuncPDMapInfo",
                     [](F* f, S& s) { return f->getControllerFuncPDMapInfo(kCtrl, 2, s.answer(), s.answer()); }, 0x06030100,
                     M().s(0, 2), {from(1024), from(1024)}));
    // When writing, the full word is kept, so 0x90002 arrives with both halves, 2 and 9. The read
    // above sends only the 2.
    r.push_back(dcmd("setControllerFuncProperties",
                     [](F* f, S& s) { return f->setControllerFuncProperties(kCtrl, s.buf(56), mb([](KV8_DCMD_MBOX& m) { m.w[0] = 0x90002; })); },
                     0x06020200, M().w(0, 0x90002), {to(56)}));
    r.push_back(dcmd("setControllerFuncPDMap",
                     [](F* f, S& s) {
                         // The length is 8 + 3 * 16 = 56. Both words of the mailbox are forwarded
                         // and everything from byte 8 on is cleared.
                         return f->setControllerFuncPDMap(kCtrl, arrayRecord(s, 56, 3, 16), mb([](KV8_DCMD_MBOX& m) { m.w[0] = 0x90002; m.w[1] = 1; }));
                     },
                     0x06030200, M().w(0, 0x90002).w(1, 1), {to(56)}));
    r.push_back(dcmd("setControllerFuncLDMap",
                     [](F* f, S& s) {
                         return f->setControllerFuncLDMap(kCtrl, arrayRecord(s, 20, 3, 4), mb([](KV8_DCMD_MBOX& m) { m.w[0] = 0x90002; m.w[1] = 0; }));
                     },
                     0x06030400, M().w(0, 0x90002), {to(20)}));
    r.push_back(dcmd("getControllerFuncProfileInfo",
                     [](F* f, S& s) { return f->getControllerFuncProfileInfo(kCtrl, s.answer()); }, 0x06040100, M(),
                     {from(1024)}));
    // The two small arguments are packed into bytes 4 and 5, right after the controller reference.
    r.push_back(dcmd("setControllerFuncProfileInfo", [](F* f, S&) { return f->setControllerFuncProfileInfo(kCtrl, 3, 1); },
                     0x06040200, M().w(0, kCtrlRef).b(4, 3).b(5, 1), {}, true));
    // ---- auto-configuration
    r.push_back(dcmd("getAutoConfigurationInfo",
                     [](F* f, S& s) {
                         // The mailbox stays empty and the last 24-byte record comes after the two
                         // answers, as in the argument list.
                         return f->getAutoConfigurationInfo(kCtrl, s.buf(24), s.buf(24), s.buf(24), s.answer(), s.answer(), s.buf(24));
                     },
                     0x04080100, M(), {from(24), from(24), from(24), from(1024), from(1024), from(24)}));
    // The value 2 is sent as 1 in byte 0, so it is treated as a yes or no and not copied. Without
    // the immediate flag the 12-byte record and the answer are left out, although both were
    // passed.
    r.push_back(dcmd("setAutoConfigurationInfo",
                     [](F* f, S& s) { return f->setAutoConfigurationInfo(kCtrl, 2, 0, s.buf(24), s.buf(12), s.answer(), 12); },
                     0x04080200, M().b(0, 1), {to(24)}));
    // The second flag selects another opcode and adds two buffers: the 12-byte input record and an
    // answer whose length is the last argument.
    r.push_back(dcmd("setAutoConfigurationInfo(immediate)",
                     [](F* f, S& s) { return f->setAutoConfigurationInfo(kCtrl, 0, 1, s.buf(24), s.buf(12), s.answer(), 12); },
                     0x04080300, M(), {to(24), to(12), from(12)}));
    return r;
}

// Joins the fixture, with its facade and its record of sent commands, to the table, so that each
// row runs as a separate test case in both tests below.
class CommandShape : public FacadeTest, public ::testing::WithParamInterface<Row> {};

TEST_P(CommandShape, SendsItsOpcodeMailboxAndBuffers)
{
    const Row& row = GetParam();
    Scratch scratch;
    // The returned status is deliberately left to the second test. What counts here is what the
    // call put into sent.
    row.call(f(), scratch);

    EXPECT_EQ(refReads, row.refRead ? 1u : 0u);
    // Must stop the test when nothing was sent, because front() on an empty container is
    // undefined.
    ASSERT_FALSE(sent.empty());
    // Only the first command is compared. A method that asks again with larger buffers would add
    // further entries, and those are not covered by the row.
    const Sent& s = sent.front();
    EXPECT_EQ(s.cmdType, row.cmdType);
    EXPECT_EQ(s.cmd, row.cmd);
    EXPECT_EQ(s.ctrlId, row.ctrlId);
    EXPECT_EQ(s.smallParams, row.small);
    // Index of the first buffer that belongs to the row. It moves to 2 for a DCMD, whose list
    // starts with the frame and an empty placeholder.
    size_t first = 0;
    if (row.opcode) {
        // Has to hold before the frame bytes below are indexed, so a short frame ends the test
        // here.
        ASSERT_EQ(s.frame.size(), VT8_DCMD_FRAME_SIZE);
        EXPECT_EQ(s.opcode(), row.opcode);
        // The header type is in the low three bits of the first byte, so the mask keeps the other
        // bits from affecting the comparison.
        EXPECT_EQ(s.frame[0] & 7, VT8_HEADER_TYPE_SINGLE);
        EXPECT_EQ(Sent::u32(s.frame, 4), VT8_DCMD_FRAME_SIZE);
        EXPECT_EQ(s.frame[12] | (s.frame[13] << 8), 0) << "timeout";
        // All 32 bytes are compared one by one, including those expected to be 0. The message
        // names the byte, which shows whether a field is wrong or caller junk has slipped through.
        for (int i = 0; i < 32; ++i)
            EXPECT_EQ(s.mbox()[i], row.mbox.bytes[i]) << "mailbox byte " << i;
        // Guards the access to the two leading buffers below.
        ASSERT_GE(s.bufs.size(), 2u);
        EXPECT_EQ(s.bufs[0].length, VT8_DCMD_FRAME_SIZE);
        EXPECT_EQ(s.bufs[0].flags, VT8_DATA_FLAG_IN_TO_LIB);
        EXPECT_EQ(s.bufs[1].u.address, 0u);
        EXPECT_EQ(s.bufs[1].length, 0u);
        first = 2;
    }
    // The count must match exactly. This catches a dropped or added null entry, and it keeps the
    // loop below from indexing past the end.
    ASSERT_EQ(s.bufs.size(), first + row.bufs.size());
    for (size_t i = 0; i < row.bufs.size(); ++i) {
        const _VT8_DATA_BUF_T& d = s.bufs[first + i];
        EXPECT_EQ(d.length, row.bufs[i].length) << "buffer " << first + i;
        EXPECT_EQ(d.flags, row.bufs[i].direction) << "buffer " << first + i;
        // Compares whether an address is present and not which one it is, since the addresses
        // differ from run to run.
        EXPECT_EQ(d.u.address == 0, row.bufs[i].null) << "buffer " << first + i;
    }
}

// Checks the failure path of each method: the status must come back unchanged in meaning, and the
// method must give up after one command even if it would normally follow up with a second.
TEST_P(CommandShape, ReturnsTheStatusOfARefusedCommand)
{
    const Row& row = GetParam();
    // A DCMD refused by the firmware, a library command refused by the library.
    answer = [](LibCmdParam* p, unsigned) -> uint32_t {
        // The two kinds are refused at different levels. For a DCMD the failure is written into
        // the command by dcmdFailure with status 3, which the method must return as 3. For a
        // library command the refusal is the return value of the call itself.
        if (p->cmdType == VT8_CMD_TYPE_MPI && p->cmd == VT8_DCMD_PASSTHRU) {
            const uint8_t ext[8] = {};
            return fake::dcmdFailure(p, 3, ext);
        }
        return VT8_STATUS_INVALID_PARAMETER;
    };
    uint32_t expected = 3;
    if (!row.opcode) {
        // The facade may translate a library status into a value of its own, so the expected
        // result is not written down here. It is obtained by sending a plain command through
        // issueVantorumCmd under the same refusal and keeping what comes back.
        ArrayList<_VT8_DATA_BUF_T> none(4);
        uint8_t rsp[VT8_CMD_RSP_SIZE];
        expected = f()->issueVantorumCmd(kCtrl, 0, VT8_CMD_TYPE_CTRL, VT8_GET_PCI_INFO, rsp, &none, 0, nullptr, 0);
        // If the refusal came back as 0, the comparison below would accept methods that report
        // success, so the test stops here.
        ASSERT_NE(expected, 0u);
        // Removes the probe command from the record. Without this the count at the end would be 2
        // for each library row.
        sent.clear();
    }
    Scratch scratch;   // frees what the facade left in the caller's pointers
    EXPECT_EQ(row.call(f(), scratch), expected);
    // Holds for rows that read the controller reference too, so this relies on the fixture
    // counting those reads in refReads and not in sent.
    EXPECT_EQ(sent.size(), 1u) << "a refused command is not repeated";
}

// The names become part of the test names and must be unique, also after the replacement done
// below.
INSTANTIATE_TEST_SUITE_P(EveryMethod, CommandShape, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<Row>& info) {
                             std::string n;
                             // Test names may hold only letters, digits and underscores, so
                             // "getConfigInfo(foreign)" becomes "getConfigInfo_foreign_". Two
                             // names that differ only in punctuation would collide. The cast is
                             // needed because isalnum is undefined for negative char values.
                             for (char c : info.param.name)
                                 n += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return n;
                         });

}  // namespace
}  // namespace ftest
