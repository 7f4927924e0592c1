// Firmware management commands (DCMDs) as the emulated firmware answers
// them: each opcode has one handler in a table; an opcode without a handler
// is refused with the firmware's unknown-command status.
#pragma once

#include "emulator/EmuRecords.h"
#include "emulator/EmuState.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace vt8emu {

// Firmware statuses of a management command (fwStatus).
enum : uint16_t {
    kDcmdOk = 0x00,
    kDcmdInvalidId = 0x07,
    kDcmdUnknownCommand = 0x06,
    kDcmdDeviceNotFound = 0x08,
    kDcmdInvalidParameter = 0x0A,
    kDcmdUnsupportedQueryType = 0x86,
};

// One data buffer of a command: databuf[k] of the library's packet.
struct DcmdBuffer {
    uint8_t type = 0;          // 3 data in, 4 data out, else empty
    uint32_t length = 0;
    uint8_t* data = nullptr;   // in: the area to fill; out: the bytes sent
    uint32_t transferred = 0;  // reported back in the response
};

class DcmdContext {
public:
    size_t index = 0;          // controller (file order)
    std::string where;         // "<file>: controllers[i]" for messages
    uint32_t opcode = 0;
    const uint8_t* mbox = nullptr;
    std::vector<DcmdBuffer> buffers;   // [0] is databuf[1]

    // A fault that lets the command run but changes its answer (null when
    // none applies).
    json fault;

    // The request's log line, for what a handler adds to it (null when
    // requests are not logged).
    json* log = nullptr;

    uint16_t fwStatus = kDcmdOk;
    uint32_t fwExt0 = 0;
    uint32_t fwExt1 = 0;

    json& ctrl();
    uint8_t mb8(size_t i) const { return mbox[i]; }
    uint16_t mb16(size_t i) const { return get16(mbox + 2 * i); }
    uint32_t mb32(size_t i) const { return get32(mbox + 4 * i); }

    // databuf[k] when it exists with a nonzero length, else null.
    DcmdBuffer* in(size_t k);
    DcmdBuffer* out(size_t k);

    // Fills data-in buffer k with a record (as much as fits).
    void fill(size_t k, const Bytes& record);
    // Fills data-in buffer k with an array: header (available = all,
    // placed = what fits) and as many whole elements as fit.
    void fillArray(size_t k, size_t count, size_t elementSize, const Bytes& elements);
    // Fills a header-less bitmap: 16-bit number of valid bits, 2 reserved
    // bytes, then 32-bit words holding the bits set.
    void fillBitmap(size_t k, uint32_t validBits, const std::vector<uint32_t>& bitsSet);

    void reject(uint16_t status, uint32_t ext0 = 0, uint32_t ext1 = 0);

    // Invalid parameter (status 10), saying where the bad value sits as the
    // host decodes it: the offset and length in bytes, and the location —
    // mailbox parameter `mboxByte`, or the data buffer of library index k.
    void rejectInvalidMailbox(unsigned mboxByte, uint32_t offset, uint32_t length);
    void rejectInvalidBuffer(size_t k, uint32_t offset, uint32_t length);
};

using DcmdHandler = void (*)(DcmdContext&);
using DcmdTable = std::map<uint32_t, DcmdHandler>;

// Each group of handlers adds its opcodes to the table.
void addControllerDcmds(DcmdTable& table);
void addFunctionDcmds(DcmdTable& table);
void addCtrlSettingsDcmds(DcmdTable& table);
void addCtrlFeatureDcmds(DcmdTable& table);
// Builds the records of the controller features (energy pack, snapdump and
// drive performance monitoring properties) from the state once, at load.
void checkControllerFeatures(const json& ctrl, const std::string& where);
void addDriveDcmds(DcmdTable& table);
void addConfigDcmds(DcmdTable& table);
void addSecurityDcmds(DcmdTable& table);

// The controller holds a security key, its own or an external key
// manager's: what securing a virtual drive needs.
bool securityKeyInForce(const json& ctrl, const std::string& where);
constexpr uint16_t kDcmdSecurityKeyAbsent = 0x82;

// A drive free to be configured: unconfigured good, carrying no foreign
// configuration and not locked by a key the controller does not hold.
bool configurableDrive(const json& ctrl, const json& drive, const std::string& where);
// Auto-configuration of one such drive: a drive group of the drive alone and
// a RAID 0 virtual drive over all of it (in whole MiB), with the
// controller's default strip, cache and drive-cache policies for the
// drive's type, write back when asked, secured when asked; the lowest free
// ids. False, and nothing changed, when the drive cannot be configured or
// the controller holds its most virtual drives.
bool addSingleDriveRaid0(json& ctrl, uint64_t driveId, bool writeBack, bool secured, const std::string& where);

// Answers one command: runs its handler, or refuses it as unknown.
void runDcmd(DcmdContext& ctx);

// The byte at `offset` of the stored snapdump `id`: what the firmware
// keeps is an archive, and it answers every piece from these bytes.
uint8_t snapdumpByte(uint8_t id, uint32_t offset);

// What a fault may be narrowed to for this command (the snapdump a piece
// request reads).
json dcmdFaultFacts(DcmdContext& ctx);

}  // namespace vt8emu
