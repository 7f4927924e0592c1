// Further drive facts the emulated firmware reports from the "drives"
// section: state modifiers, fields the firmware leaves unfilled, several
// paths, several logical units or namespaces, shield, wear, security and
// unusable-drive details, the compliance descriptor and NVMe
// reconfiguration data.
// docs/drives.md names the members.
#pragma once

#include "emulator/EmuDriveMembers.h"
#include "emulator/EmuRecords.h"
#include "storagelib/abi/Kv8Structs.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vt8emu {

// The drive facts beyond the basic ones, in the static and dynamic
// information (values and populated twins), the certification record and the
// compliance block.
void applyDriveFacts(const DriveMembers& d, const std::string& w, KV8_PD_STATIC_INFO& s, KV8_PD_STATIC_INFO& sm,
                     KV8_PD_DYNAMIC_INFO& dy, KV8_PD_DYNAMIC_INFO& dm, Bytes& certification, Bytes& compliance);

// The path elements of a drive that lists its "paths"; false for a drive
// without the list (it has the one primary path of its enclosure).
bool buildListedPaths(const DriveMembers& d, const std::string& w, Bytes& elements, size_t& count);

// Whether a self-encrypting drive's key is managed by the drive's firmware
// (`keyManagement` "drive", the default) rather than by an external key
// manager ("external"); false for a drive that is not self-encrypting.
bool driveFwManagesKey(const DriveMembers& d, const std::string& w);

// The reference of a drive's logical unit `unit` (from 0), as the
// firmware names it wherever the unit is meant (the drive's unit list, a
// virtual drive's units): the drive's persistent id, the namespace id on an
// NVMe drive (unit + 1) and the peripheral LUN (unit), or the "nsid" and
// "lun" the drive's "units" give.
KV8_PD_AU_REF unitReference(const json& d, const std::string& w, uint16_t pid, unsigned unit);

// The facts a drive gives about its logical unit `unit` in "units" (size,
// status, error counts, security, unfilled fields) over the unit record the
// firmware built.
void applyUnitFacts(const json& d, const std::string& w, unsigned unit, KV8_PD_AU_INFO& au, KV8_PD_AU_INFO& twin);

// The reconfiguration information of an NVMe drive: the 32-byte record and
// its twin, and the option (8-byte) and format (24-byte) elements.
void buildReconfiguration(const json& d, const std::string& w, Bytes& record, Bytes& twin, Bytes& options,
                          size_t& optionCount, Bytes& formats, size_t& formatCount);

}  // namespace vt8emu
