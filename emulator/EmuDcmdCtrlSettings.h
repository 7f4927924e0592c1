// Shared pieces of the controller-settings handlers (settings, schedules,
// diagnostics, auto-configuration, controller functions).
#pragma once

#include "emulator/EmuDcmd.h"
#include "storagelib/abi/Kv8Structs.h"

#include <cstring>
#include <string>
#include <vector>

namespace vt8emu {
namespace ctrlset {

// Firmware statuses these handlers answer besides those of EmuDcmd.h.
enum : uint16_t {
    kDcmdCompletedWithInfo = 0x01,
    kDcmdInvalidSeqNum = 0x09,
    kDcmdCtrlUnsupported = 0x0D,
    kDcmdNeedsForce = 0x11,
};

// Operation types of a refused controller command (third byte of the second
// extended status word).
enum : uint8_t {
    kOpNone = 0,
    kOpPatrolRead = 1,
};

// Location of an invalid parameter: mailbox parameter n, or data buffer k of
// the facade's list (k >= 2; the firmware counts from the frame's successor).
inline uint8_t mboxAt(uint8_t n) { return n; }
inline uint8_t bufferAt(size_t k) { return static_cast<uint8_t>(32 + (k - 1)); }

// A controller command that the firmware does not do now.
void rejectCtrl(DcmdContext& ctx, uint8_t operation, uint16_t reason = 0);

// The controller reference of the static information.
uint32_t ctrlRef(DcmdContext& ctx);
// Set commands carry the reference in mailbox word 0; a stale one is
// refused with its sequence number. True when it matches.
bool checkRef(DcmdContext& ctx, uint32_t sent);

// A member object of a state section, or an empty object.
const json& section(const json& obj, const char* key, const std::string& where);
// Ids of a configuration array ("drives" → "id", "virtualDrives" → "id").
std::vector<uint32_t> idsIn(const json& ctrl, const char* key, const std::string& where);
// The state value of a number given as a number, a numeric text or one of
// the named texts (index = value); fatal otherwise.
uint64_t codeOf(const json& obj, const char* key, uint64_t def, const std::vector<std::pair<const char*, uint64_t>>& names,
                const std::string& where);

template <typename T>
Bytes bytesOf(const T& record)
{
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&record);
    return Bytes(p, p + sizeof record);
}

template <typename T>
void append(Bytes& out, const T& element)
{
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&element);
    out.insert(out.end(), p, p + sizeof element);
}

inline void putName(char* field, size_t width, const std::string& text)
{
    std::memset(field, 0, width);
    std::memcpy(field, text.data(), text.size() < width - 1 ? text.size() : width - 1);
}

// The bits of a header-less bitmap sent by the host, checked against the
// length that carried it; false (and the command refused) when it is short.
bool readBitmap(DcmdContext& ctx, size_t k, std::vector<uint32_t>& bits, uint32_t& validBits);

// Of a list of choices ("personalities", "functionProfiles"), the one a
// request marked becomes the current one at a restart, and the one it
// replaces may be chosen again (`choosable` set when neither flag was). False
// when nothing was requested; `id` is the new current one's.
bool promoteRequested(json& list, const char* choosable, const char* choosableWithForce, const std::string& where,
                      uint64_t& id);
// The function profile requested takes effect (at a restart).
void applyRequestedProfile(json& ctrl, const std::string& where);

void addScheduleDcmds(DcmdTable& table);
void addAutoConfigDcmds(DcmdTable& table);
void addFunctionSettingDcmds(DcmdTable& table);

}  // namespace ctrlset

// What a firmware restart (the controller reset) applies of the requests
// that wait for it: the personality and the function profile.
void applyRequestsAtRestart(json& ctrl, const std::string& where);

}  // namespace vt8emu
