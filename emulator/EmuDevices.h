// The devices behind an emulated controller: every drive, virtual drive and
// enclosure processor of the state file answers the SCSI commands a real one
// would (SATA drives through the SCSI/ATA translation, NVMe drives through
// the SCSI translation and NVMe admin commands), and each expander answers
// SMP. What a device says is derived from its entry in the state file.
#pragma once

#include "emulator/EmuMpi.h"
#include "emulator/EmuRecords.h"
#include "emulator/EmuState.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vt8emu {

enum class DeviceKind { Sas, Sata, Nvme, VirtualDrive, Enclosure };

// A device as its commands see it.
struct Device {
    DeviceKind kind = DeviceKind::Sas;
    size_t ctrl = 0;               // controller (file order)
    int entry = -1;                // position in drives / virtualDrives / enclosures
    const json* j = nullptr;
    std::string where;             // for messages
    uint16_t id = 0;               // persistent id (target id of a virtual drive)
    uint16_t handle = 0;
    uint32_t targetId = 0;
    uint8_t bus = 0;
    std::string vendor, product, revision, serial;
    uint64_t blocks = 0;           // per logical unit (`units[k].blocks` where given: unitBlocks)
    uint32_t sectorSize = 512;
    uint32_t physicalSectorSize = 512;
    uint8_t protectionType = 0;    // 0 none, 1 to 3
    unsigned luns = 1;             // logical units (NVMe: namespaces)
    uint64_t wwn = 0;              // NAA designator of logical unit 0
    uint64_t sasAddress = 0;       // target port (SAS and SATA drives)
    bool ssd = false;
    uint16_t rotationRate = 0;     // 1 non-rotating
    int temperature = 0;
    bool sed = false;
    uint8_t sedType = 0;
    bool t10Power = false;
    bool exposed = false;          // seen by the host as a disk
    bool failurePredicted = false; // the drive's own health report says it will fail
};

// The device with this device handle / persistent id, false when none.
bool findDeviceByHandle(size_t ctrl, uint16_t handle, Device& out);
bool findDeviceById(size_t ctrl, uint16_t id, Device& out);
// The same without a copy, or null: the device stays until the state
// changes, so an answer that may change it keeps a copy instead.
const Device* deviceByHandle(size_t ctrl, uint16_t handle);
const Device* deviceById(size_t ctrl, uint16_t id);
// Every device of a controller that the driver reports as a target.
const std::vector<Device>& targetDevices(size_t ctrl);
// The NAA designator of one logical unit of a device.
uint64_t unitWwn(const Device& d, unsigned lun);
// The size in blocks of one logical unit (namespace) of a device.
uint64_t unitBlocks(const Device& d, unsigned lun);

// One SCSI command to one logical unit.
struct ScsiIo {
    const uint8_t* cdb = nullptr;
    size_t cdbLength = 0;
    uint8_t lunField[8] = {0};
    uint8_t* in = nullptr;         // data from the device
    size_t inLength = 0;
    const uint8_t* out = nullptr;  // data to the device
    size_t outLength = 0;
    // Results.
    uint8_t status = 0;
    Bytes sense;
    size_t transferred = 0;
};

// Runs a SCSI command on a device (the device's own answer, no faults).
void runScsi(const Device& d, ScsiIo& io);
// The host's SCSI generic request to unit `lun` of a device's disk: the
// device's answer, or what a device fault with "hostDisk" gives instead; 0
// or the errno the request fails with.
int runHostDiskScsi(const Device& d, unsigned lun, ScsiIo& io);
// The enclosure services commands of an enclosure processor; false when the
// command is not one of them.
bool runSesCommand(const Device& d, ScsiIo& io);

// WRITE BUFFER of microcode (modes 05h, 07h, 0Eh, 0Fh) to a drive or an
// enclosure processor; false when the command is none of them.
bool runMicrocodeDownload(const Device& d, ScsiIo& io);
// The end of a device's download (the controller's complete request, or a
// failed piece): drops an image it has not received whole. `entry` is the
// device's place in the controller's drives, or in its enclosures.
void endMicrocodeDownload(size_t ctrl, bool enclosure, int entry);

// The decoded logical unit number of an 8-byte LUN field, or -1 when the
// addressing method is not one a device understands.
int lunOf(const uint8_t* lunField);

// Helpers of the device answers.
Bytes fixedSense(uint8_t key, uint8_t asc, uint8_t ascq);
Bytes descriptorSense(uint8_t key, uint8_t asc, uint8_t ascq);
void checkCondition(ScsiIo& io, uint8_t key, uint8_t asc, uint8_t ascq);
// Copies an answer into the data-in area, as much as the allocation allows.
void answer(ScsiIo& io, const Bytes& data, size_t allocation);
void putAscii(uint8_t* p, size_t width, const std::string& text, char pad = ' ');

// ATA through the SCSI/ATA translation of SATA drives.
Bytes ataIdentify(const Device& d);
void runAtaPassthrough(const Device& d, ScsiIo& io);

// NVMe admin commands of NVMe drives: the completion status field (0
// success) and the data.
uint16_t runNvmeAdmin(const Device& d, const uint8_t* command64, uint8_t* in, size_t inLength, size_t* transferred);

// MPI functions 0x20, 0x22, 0x24. Each returns 0, or the errno the
// request fails with.
int answerScsiIo(MpiRequest& req, json& log);
int answerSmp(MpiRequest& req, json& log);
int answerNvmeEncapsulated(MpiRequest& req, json& log);

// The first blocks of a logical unit (partition tables), block by block.
Bytes unitBlock(const Device& d, unsigned lun, uint64_t block);

// Changes a drive's entry under the state lock (writes the state file).
void changeDevice(const Device& d, const std::function<bool(json& entry)>& change);

// A drive's own SMART reporting (member `smartEnabled`, on by default), as
// the informational exceptions page and IDENTIFY DEVICE show it.
bool smartEnabledOf(const Device& d);
void setSmartEnabled(const Device& d, bool on);
// A background self-test starts or ends (the drive member
// "selfTestInProgress").
void setSelfTestRunning(const Device& d, bool on);

// MPI 3 Device Page 0 (page address: form and handle), false when there is
// no such page.
bool buildDevicePage0(size_t ctrl, uint8_t number, uint32_t address, Bytes& page);

// Checks the device members of one controller (fatal on error).
void checkDevices(const json& ctrl, const std::string& where);

}  // namespace vt8emu
