/*
 * Runs one management command and gives handlers the means to answer it. runDcmd looks the opcode
 * up in a table built on first use and calls the handler, which reads the mailbox and writes its
 * answer into the same DcmdContext: data through the fill methods, a refusal through reject.
 * Nothing is returned, so the status and the transferred counts left in the context are the
 * result, and a handler that sets no status has succeeded.
 */
#include "emulator/EmuDcmd.h"

#include <cstring>

namespace vt8emu {

namespace {

const DcmdTable& table()
{
    // Built once and then only read. The alias has to follow the groups, because it copies a
    // handler one of them must already have added.
    static const DcmdTable t = [] {
        DcmdTable m;
        addControllerDcmds(m);
        addFunctionDcmds(m);
        addCtrlSettingsDcmds(m);
        addCtrlFeatureDcmds(m);
        addDriveDcmds(m);
        addConfigDcmds(m);
        addSecurityDcmds(m);
        // The library's own reader of the function list asks under this
        // opcode; the firmware answers it as the function list.
        if (m.count(0x06010000)) m[0x06010100] = m[0x06010000];
        return m;
    }();
    return t;
}

}  // namespace

json& DcmdContext::ctrl() { return State::instance().controller(index); }

// k is the library's index and starts at 1, so k = 2 is buffers[1]. Null covers an index out of
// range, the wrong direction, no length and no memory, so callers need a single test.
DcmdBuffer* DcmdContext::in(size_t k)
{
    if (k == 0 || k > buffers.size()) return nullptr;
    DcmdBuffer& b = buffers[k - 1];
    return (b.type == 3 && b.length > 0 && b.data) ? &b : nullptr;
}

DcmdBuffer* DcmdContext::out(size_t k)
{
    if (k == 0 || k > buffers.size()) return nullptr;
    DcmdBuffer& b = buffers[k - 1];
    return (b.type == 4 && b.length > 0 && b.data) ? &b : nullptr;
}

void DcmdContext::fill(size_t k, const Bytes& record)
{
    DcmdBuffer* b = in(k);
    if (!b) return;
    // A short buffer cuts the record, and a longer one keeps its remaining bytes as they were.
    size_t n = record.size() < b->length ? record.size() : b->length;
    std::memcpy(b->data, record.data(), n);
    b->transferred = static_cast<uint32_t>(n);
}

void DcmdContext::fillArray(size_t k, size_t count, size_t elementSize, const Bytes& elements)
{
    DcmdBuffer* b = in(k);
    if (!b || b->length < 8) return;
    // Only whole elements are placed. With 100 bytes and 24-byte elements, (100 - 8) / 24 gives
    // room for 3; of 5 elements the header reports 5 available and 3 placed, and 80 bytes are
    // transferred.
    size_t room = elementSize ? (b->length - 8) / elementSize : 0;
    size_t placed = count < room ? count : room;
    putArrayHeader(b->data, static_cast<uint16_t>(count), static_cast<uint16_t>(placed),
                   static_cast<uint16_t>(elementSize));
    if (placed) std::memcpy(b->data + 8, elements.data(), placed * elementSize);
    b->transferred = static_cast<uint32_t>(8 + placed * elementSize);
}

void DcmdContext::fillBitmap(size_t k, uint32_t validBits, const std::vector<uint32_t>& bitsSet)
{
    DcmdBuffer* b = in(k);
    if (!b || b->length < 4) return;
    // 40 valid bits need 2 words, 12 bytes in all. Bit 9 then lands in byte 5 with mask 0x02.
    size_t words = (validBits + 31) / 32;
    Bytes bytes(4 + 4 * words, 0);
    put16(bytes.data(), validBits);
    for (uint32_t bit : bitsSet) {
        if (bit >= validBits) continue;
        bytes[4 + bit / 8] |= static_cast<uint8_t>(1u << (bit % 8));
    }
    fill(k, bytes);
    b->bitmap = true;
}

void DcmdContext::reject(uint16_t status, uint32_t ext0, uint32_t ext1)
{
    fwStatus = status;
    fwExt0 = ext0;
    fwExt1 = ext1;
    // A refused command transfers nothing.
    for (DcmdBuffer& b : buffers) {
        // A handler may refuse after it has filled a buffer, so data-in areas are wiped. Data-out
        // buffers hold the host's bytes and only lose their count.
        if (b.type == 3 && b.data) std::memset(b.data, 0, b.length);
        b.transferred = 0;
    }
}

namespace {

// Second extended word of an invalid-parameter answer: the length, then the
// location L shifted left by one over the unit bit (0: bytes). L below 32 is
// a mailbox parameter, 32 + n data buffer n (library index n + 1).
uint32_t invalidParameterWhere(uint32_t location, uint32_t length)
{
    // Mailbox byte 4 with length 2 gives 0x00080002; data buffer 1 (library index 2) with length 8
    // gives 0x00420008.
    return (length & 0xFFFF) | ((location << 1) << 16);
}

}  // namespace

void DcmdContext::rejectInvalidMailbox(unsigned mboxByte, uint32_t offset, uint32_t length)
{
    reject(kDcmdInvalidParameter, offset, invalidParameterWhere(mboxByte, length));
}

void DcmdContext::rejectInvalidBuffer(size_t k, uint32_t offset, uint32_t length)
{
    reject(kDcmdInvalidParameter, offset, invalidParameterWhere(static_cast<uint32_t>(32 + (k - 1)), length));
}

void runDcmd(DcmdContext& ctx)
{
    auto it = table().find(ctx.opcode);
    if (it == table().end()) {
        // The refusal carries the opcode back in the first extended word.
        ctx.reject(kDcmdUnknownCommand, ctx.opcode);
        return;
    }
    it->second(ctx);
}

}  // namespace vt8emu
