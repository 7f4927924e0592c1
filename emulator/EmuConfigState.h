// How the emulated controller keeps its configuration in step with its
// drives: the states of drive groups and virtual drives follow from their
// members, a failed member is replaced by a hot spare that fits, and drives
// of different kinds never share a drive group. Every handler that changes
// a member settles the controller through here, within the same update.
#pragma once

#include "emulator/EmuState.h"

#include <cstdint>
#include <string>

namespace vt8emu {

// Why two drives may not share a drive group, as the firmware names it in
// its "drive mix not allowed" status (status 16, mix type in the second
// extended word): 0 they may, 1 hard disk with SSD (unless the controller
// allows that mix), 2 NVMe with SAS or SATA.
enum DriveMix : uint8_t { kMixAllowed = 0, kMixHddSsd = 1, kMixNvme = 2 };
constexpr uint16_t kDcmdPdMixNotAllowed = 16;
// The first extended word of that refusal: no drive named (0xFFFF, none, in
// both halves; the host takes the first half for an extended reason too, so
// a drive id there would read as an unrelated reason). The mix type says
// what is refused.
constexpr uint32_t kMixNamesNoDrive = 0xFFFFFFFF;

// The mix two drives of the "drives" section make.
DriveMix driveMix(const json& a, const json& b, bool hddSsdAllowed);
// Whether the controller lets hard disks and SSDs share a drive group.
bool hddSsdMixAllowed(const json& ctrl, const std::string& where);

// Whether a drive may take the place of the member in row `row` of a drive
// group: the mix it makes with the group's other members (the group is of
// one kind) and whether it holds what the row's array keeps on each drive
// (its per-drive size in the array's blocks).
struct PlaceFit {
    DriveMix mix = kMixAllowed;
    bool holdsArray = true;
};
PlaceFit fitForPlace(json& ctrl, const json& group, size_t row, const json& drive, const std::string& where);

// A drive operation as the firmware starts it: at 0 %, not suspended.
json startedDriveOperation(const char* type);

// The generic status's reason for a drive locked by a key this controller
// does not hold: the drive's self-encrypting state does not allow it to join
// a configuration, become a spare or be overwritten.
constexpr uint32_t kReasonPdSedState = 36;

// Whether a drive is locked by a key this controller does not hold: by its
// own "locked", or as one of the foreign configuration's "lockedDrives".
bool driveLocked(const json& ctrl, const json& drive, const std::string& where);

// A drive whose data is gone (an erase that ended, or a revert to its
// factory state) holds no configuration any more: it leaves the foreign
// configuration (its rows there are empty places, a foreign drive group or
// spare with nothing left goes, and so does a foreign configuration with
// nothing left). With `newKey` (a cryptographic erase or a revert) its media
// key is new as well: it is neither locked nor secured and has no key id.
void driveContentsGone(json& ctrl, json& drive, bool newKey, const std::string& where);

// After a change of drive states or of the configuration: each failed
// member of a group that can still be rebuilt is replaced by a hot spare
// (one dedicated to the group first, then a global one) of the group's kind,
// the failed drive's media class, the array's block size and capacity, when
// the controller rebuilds automatically; the
// spare starts rebuilding and the failed drive leaves the group as bad.
// Then every drive group and its virtual drives take the state their members
// give: optimal; degraded (partially, for RAID 6 and 60 with one member of a
// span lost); offline once a span lost more members than its level carries.
// Returns whether anything changed.
bool settleConfiguration(json& ctrl, const std::string& where);

// A member marked missing (offline or failed) leaves its drive group: its
// row stays as an empty place (id 0xFFFF), which the configuration reports
// as a missing drive until a drive is put in its place; the group keeps the
// block size and per-drive size of its arrays. The drive itself is
// unconfigured: good when it was offline, bad when it had failed. Returns
// whether the drive was a member.
bool leaveMissingPlace(json& ctrl, uint64_t driveId, const std::string& where);

// After a progress read of a drive (and, for a recovery, a read of its
// information): its running operation (and the same operation of its
// copyback partner) advances by its step, and one that had reached 100 %
// ends with its effect: a rebuilt drive is online, a copyback puts the
// destination in the source's place (the source unconfigured), an erase
// leaves the drive unsecured and without a foreign configuration (a
// cryptographic one also unlocked), a recovery makes it an unconfigured
// good drive that no longer needs recovery. The configuration then settles.
void advanceDriveOperation(size_t ctrlIndex, uint32_t pid, const std::string& where);

}  // namespace vt8emu
