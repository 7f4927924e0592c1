// The host's disks behind the emulated controllers (/dev/sd*).
#pragma once

#include "emulator/EmuDevices.h"

#include <string>
#include <vector>

namespace vt8emu {

struct OsDisk {
    std::string name;          // "sda"
    size_t ctrl = 0;
    uint16_t id = 0;           // the device's persistent id
    DeviceKind kind = DeviceKind::Sas;
    unsigned lun = 0;
    bool partitioned = false;  // a partition "<name>1" shows too
};

// Every disk, in the order the host names them.
const std::vector<OsDisk>& osDisks();
// Names under /dev (disks and partitions).
std::vector<std::string> osDiskNames();
// The disk (or its partition) with this name under /dev.
bool findOsDisk(const std::string& name, OsDisk& out, bool* partition);
// An ioctl on an open disk: 0 or the errno.
int osDiskIoctl(const OsDisk& disk, bool partition, unsigned long request, void* arg);

}  // namespace vt8emu
