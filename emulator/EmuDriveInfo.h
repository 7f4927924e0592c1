// What the emulated firmware fills of a drive's information and of its
// logical units, and what it leaves to the host (its contract): answered
// for the drive-information command (0x02010000) and the access-unit
// command (0x02020000).
#pragma once

#include "emulator/EmuDcmd.h"
#include "emulator/EmuDriveMembers.h"
#include "storagelib/abi/Kv8Structs.h"

namespace vt8emu {

// The drive-information fields a controller's firmware leaves out of its
// contract ("driveContract" in the state file).
struct DriveContract {
    bool sed = false, sedType = false, t10PowerMode = false, scsiDevType = false, mediaType = false,
         auCount = false, temperature = false;
    bool legacyOnly = false;   // the contract is answered "not supplied"
};
DriveContract driveContractOf(const json& ctrl, const std::string& where);

// Clears the withheld fields from a drive's records and their populated
// masks.
void withholdDriveFields(const DriveContract& c, KV8_PD_STATIC_INFO& s, KV8_PD_STATIC_INFO& sm, KV8_PD_DYNAMIC_INFO& d,
                         KV8_PD_DYNAMIC_INFO& dm);

// The answer to a contract request (device id 0xFFFF): `staticMask` and
// `dynamicMask` mark every field the firmware can fill.
void answerDriveContract(DcmdContext& ctx, KV8_PD_STATIC_INFO staticMask, KV8_PD_DYNAMIC_INFO dynamicMask);

// The logical-unit status the firmware reports for a drive's state.
uint16_t luStatusOf(const DriveMembers& drive, const std::string& where);

// 0x02020000: a drive's logical units.
void driveUnitInfo(DcmdContext& ctx);

// Checks "driveContract" and "unitContract" of one controller.
void checkDriveContracts(const json& ctrl, const std::string& where);

}  // namespace vt8emu
