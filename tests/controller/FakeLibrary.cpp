/*
 * Answers library commands in-process: entry records a call in the current Library, then passes
 * the packet to that object's handler, or answers 0 when none is set. Firmware is such a handler
 * and writes scripted replies straight into the caller's buffers from its list of controllers.
 * Constructing a Library swaps in platform hooks and the entry override through process-wide
 * state, and destroying it puts null back, so no two may be alive at once. Reply buffers that were
 * written must also be marked filled, because the DCMD response handling zeroes the ones that are
 * not.
 */
#include "FakeLibrary.h"

#include <gtest/gtest.h>

#include "controller/TriModeControllerExplorer.h"
#include "output/DebugLog.h"
#include "storagelib/platform/Vt8Platform.h"

namespace {
// These in-process tests leave no debug log in the working directory.
class QuietLog : public ::testing::Environment {
public:
    void SetUp() override { debugLevel = 0; }
};
// GoogleTest takes ownership of a registered environment and deletes it, so this pointer must not
// be deleted. Static initialisation registers it early enough for SetUp to run ahead of the first
// test.
const ::testing::Environment* const quietLog = ::testing::AddGlobalTestEnvironment(new QuietLog);
}  // namespace

namespace fake {

unsigned Library::sleeps = 0;
Library* Library::current = nullptr;

namespace {
uint32_t entry(LibCmdParam* p)
{
    Library* lib = Library::current;
    Call call;
    call.cmdType = p->cmdType;
    call.cmd = p->cmd;
    call.ctrlId = p->ctrlId;
    call.numDataBufElements = p->numDataBufElements;
    // This copies descriptors, not the memory they point at, so an address in a recorded call may
    // be dead once the command returns.
    for (uint32_t i = 0; i < p->numDataBufElements; ++i)
        call.buffers.push_back(p->databuf[i]);
    if (p->cmdType == VT8_CMD_TYPE_MPI && p->cmd == VT8_DCMD_PASSTHRU && p->numDataBufElements > 0) {
        call.opcode = frame(p)->opcode;
        call.queryType = frame(p)->mbox.b[0];
    }
    lib->calls.push_back(call);
    if (!lib->handler)
        return answer(p, 0);
    return lib->handler(p);
}

void instantSleep(unsigned) { ++Library::sleeps; }
void instantSleepMs(unsigned) {}
Vt8Platform platform;
}  // namespace

Library::Library()
{
    current = this;
    sleeps = 0;
    platform = vt8RealPlatform();
    platform.sleepSeconds = instantSleep;
    platform.sleepMs = instantSleepMs;
    vt8SetPlatform(&platform);
    // The explorer is a singleton, so state from an earlier test is dropped before this object's
    // entry takes over.
    TriModeControllerExplorer::getInstance()->resetForTests();
    TriModeControllerExplorer::setLibraryEntryOverride(&entry);
}

Library::~Library()
{
    TriModeControllerExplorer::getInstance()->resetForTests();
    TriModeControllerExplorer::setLibraryEntryOverride(nullptr);
    vt8SetPlatform(nullptr);
    // entry dereferences current, so it is cleared after the override is gone.
    current = nullptr;
}

void markFilled(LibCmdParam* p, unsigned i)
{
    vt8SetBufResult(p->cmdRsp, i, p->databuf[i].length, VT8_BUF_STATUS_FILLED);
}

uint32_t dcmdFailure(LibCmdParam* p, uint16_t fwStatus, const uint8_t ext[8])
{
    p->cmdRsp.VTExtStat = VT8_EXT_STAT_RAID_MGMT;
    std::memcpy(p->cmdRsp.fwStatus.extStatus.dcmdStat.fwExtStatus, ext, 8);
    p->cmdRsp.fwStatus.extStatus.dcmdStat.fwStatus = fwStatus;
    return answer(p, fwStatus == 1 ? 0u : static_cast<uint32_t>(VT8_STATUS_FW_RAID_MGMT));
}

Controller* Firmware::find(uint32_t ctrlId)
{
    for (Controller& c : controllers)
        if (c.ctrlId == ctrlId)
            return &c;
    return nullptr;
}

namespace {
void put16(uint8_t* b, size_t off, uint16_t v) { std::memcpy(b + off, &v, 2); }
void put32(uint8_t* b, size_t off, uint32_t v) { std::memcpy(b + off, &v, 4); }
void put64(uint8_t* b, size_t off, uint64_t v) { std::memcpy(b + off, &v, 8); }

void putBitmap(uint8_t* out, uint32_t length, uint16_t bits, const std::vector<uint8_t>& bytes)
{
    put16(out, 0, bits);
    // The bit count is written in full even when the bytes are cut: a length of 6 leaves room for
    // two bytes after the 4-byte header.
    for (size_t k = 0; k < bytes.size() && 4 + k < length; ++k)
        out[4 + k] = bytes[k];
}
}  // namespace

uint32_t Firmware::operator()(LibCmdParam* p)
{
    if (p->cmdType == VT8_CMD_TYPE_LIB) {
        if (p->cmd == VT8_INIT_LIB) {
            if (initStatus)
                return answer(p, initStatus);
            uint8_t* list = buffer(p, 1);
            uint32_t length = p->databuf[1].length;
            unsigned announced = listEntriesAnnounced ? listEntriesAnnounced : static_cast<unsigned>(controllers.size());
            // The first init adds nothing because of the post-increment: one controller with
            // moreOnEachInit 2 is announced as 1, then 3, then 5. An init refused through
            // initStatus does not count.
            announced += moreOnEachInit * initCalls_++;
            put16(list, 2, static_cast<uint16_t>(announced));
            put16(list, 6, 32);
            // A 72-byte buffer fits (72 - 8) / 32 = 2 entries. Offset 2 keeps the announced count
            // and offset 4 the returned one, so a caller can see that its buffer was too small.
            unsigned fits = (length - 8) / 32;
            unsigned n = announced < fits ? announced : fits;
            put16(list, 4, static_cast<uint16_t>(n));
            list[0] = VT8_HEADER_FILLED_ARRAY;
            for (unsigned i = 0; i < n; ++i) {
                uint8_t* e = list + 8 + 32 * i;
                const Controller c = i < controllers.size() ? controllers[i] : Controller{};
                put32(e, 0, c.personality);
                // Announced entries past the real controllers get made-up IDs: with two
                // controllers, entry 2 is 102. Unless the script holds a controller with that ID,
                // later commands to it get VT8_STATUS_INVALID_CTRL_ID.
                put32(e, 4, i < controllers.size() ? c.ctrlId : 100 + i);
                e[8] = c.iocState;
                e[9] = c.bootMode;
                put16(e, 10, c.condition);
                put32(e, 16, c.listedStatus);
                put32(e, 20, c.listedErrno);
            }
            return answer(p, 0);
        }
        return answer(p, 0);
    }
    Controller* c = find(p->ctrlId);
    if (!c)
        return answer(p, VT8_STATUS_INVALID_CTRL_ID);
    if (p->cmdType == VT8_CMD_TYPE_CTRL && p->cmd == VT8_GET_PCI_INFO) {
        uint8_t* pci = buffer(p, 0);
        put32(pci, 8, c->pciBus);
        pci[12] = c->pciDevice;
        pci[13] = c->pciFunction;
        return answer(p, 0);
    }
    if (p->cmdType == VT8_CMD_TYPE_MPI && p->cmd == VT8_CONFIG_PAGE_PASSTHRU) {
        const VT8_CONFIG_PAGE_INFO* req = reinterpret_cast<const VT8_CONFIG_PAGE_INFO*>(buffer(p, 0));
        uint8_t page[28] = {};
        page[2] = req->pageNumber;
        put16(page, 4, 7);
        page[6] = req->pageType;
        put64(page, 16, c->sasAddress);
        uint32_t n = p->databuf[1].length < sizeof(page) ? p->databuf[1].length : sizeof(page);
        std::memcpy(buffer(p, 1), page, n);
        return answer(p, 0);
    }
    if (p->cmdType != VT8_CMD_TYPE_MPI || p->cmd != VT8_DCMD_PASSTHRU)
        return answer(p, VT8_STATUS_INVALID_COMMAND);

    uint32_t opcode = frame(p)->opcode;
    if (opcode == 0x01010000) {
        if (c->infoFailure) {
            const uint8_t ext[8] = {};
            return dcmdFailure(p, static_cast<uint16_t>(c->infoFailure), ext);
        }
        uint8_t* info = buffer(p, 2);
        put16(info, 218, c->maxLds);
        info[282] = c->oemId;
        if (!c->serial.empty())
            std::memcpy(info + 298, c->serial.data(), c->serial.size() < 32 ? c->serial.size() : 32);
        if (c->multiFunction)
            info[134] |= 0x02;
        if (c->safeMode)
            buffer(p, 3)[172] |= 0x20;
        uint8_t* receptacles = buffer(p, 4);
        receptacles[0] = VT8_HEADER_FILLED_ARRAY;
        // Marking buffers 2 to 7 means the request needs at least eight descriptors.
        for (unsigned i = 2; i < 8; ++i)
            markFilled(p, i);
        return answer(p, 0);
    }
    if (opcode == 0x00010000) {
        uint8_t type = frame(p)->mbox.b[0];
        // The default of -1 matches no type, since a mailbox byte is 0 to 255.
        if (type == c->failingQueryType) {
            const uint8_t ext[8] = {};
            return dcmdFailure(p, 8, ext);
        }
        uint8_t* out = buffer(p, 2);
        if (type == 1)
            putBitmap(out, p->databuf[2].length, c->errorBitmapBits, c->errorBitmap);
        else if (type == 2)
            putBitmap(out, p->databuf[2].length, c->warningBitmapBits, c->warningBitmap);
        markFilled(p, 2);
        return answer(p, 0);
    }
    if (opcode == 0x06010000) {
        uint8_t* list = buffer(p, 2);
        list[0] = VT8_HEADER_FILLED_ARRAY;
        put16(list, 2, 1);
        put16(list, 4, 1);
        put16(list, 6, 128);
        list[8 + 24] = 1;
        if (!c->functionSerial.empty())
            std::memcpy(list + 8 + 64, c->functionSerial.data(),
                        c->functionSerial.size() < 32 ? c->functionSerial.size() : 32);
        markFilled(p, 2);
        return answer(p, 0);
    }
    // Unscripted opcodes succeed without a filled buffer.
    return answer(p, 0);
}

}  // namespace fake
