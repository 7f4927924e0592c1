// The members of a drive's entry in "drives" that the drive's answers read
// (information, logical units, the device behind it), found in one walk.
#pragma once

#include "emulator/EmuMembers.h"

namespace vt8emu {

#define VT8EMU_DRIVE_MEMBERS(X)                                                                                 \
    X(ataSecurity) X(authorityLockedOut) X(blocks) X(certified) X(commissionedSpare) X(devHandle) X(deviceType) \
    X(driveGroup) X(ekmAttention) X(emergencySpare) X(enclosure) X(enduranceUsed) X(eraseTypes)                 \
    X(failurePredicted) X(fips) X(firmwareDownloadLocked) X(firmwareLuns) X(foreign) X(formatCorrupt)           \
    X(fwDownloadPrepared) X(id) X(interface) X(keyManagement) X(lastShieldDiagnosticsMs) X(linkSpeed)           \
    X(lockForeign) X(luns) X(makersAuthority) X(media) X(operation) X(osBus) X(paths) X(physicalSectorSize)     \
    X(powerOnHours) X(powerState) X(powerStateSettable) X(product) X(protectionType) X(recoveryRequired)        \
    X(reducedInfoType) X(revision) X(rpm) X(sasAddress) X(sectorSize) X(secured) X(securedByEkm) X(sed)         \
    X(sedType) X(seqNum) X(serial) X(shieldCounter) X(slot) X(state) X(stateModifier) X(supported)              \
    X(t10PowerConditions) X(targetId) X(temperature) X(unfilled) X(units) X(unmapCapable) X(unusable)           \
    X(unusableDetails) X(vendor) X(writeCache) X(wwn)

// Keys of a drive's members: drv::seqNum reads "seqNum".
namespace drv {
#define VT8EMU_DRIVE_KEY(name) name,
enum Key : unsigned { VT8EMU_DRIVE_MEMBERS(VT8EMU_DRIVE_KEY) };
#undef VT8EMU_DRIVE_KEY
}  // namespace drv

const MemberNames& driveMemberNames();

class DriveMembers : public Members {
public:
    explicit DriveMembers(const json& drive) : Members(drive, driveMemberNames()) {}
};

// The members of a drive of the state (an element of a controller's
// "drives"), walked once per state generation and shared by every answer
// about the drive. The tables are owned here and dropped when the
// generation changes: hold one no longer than the answer, and never ask
// this for an object that is not part of the state (a copy or a local).
const DriveMembers& driveMembersOf(const json& drive);

}  // namespace vt8emu
