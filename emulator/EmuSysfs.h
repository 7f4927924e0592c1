// The file-system view of the emulated controllers: /dev/bsg nodes and the
// sysfs files the library reads (SCSI host attributes, PCI devices with
// their configuration space, the driver's event counter), kept consistent
// with the state file.
#pragma once

#include <string>
#include <vector>

namespace vt8emu {

enum class NodeType { Missing, Dir, File, Link, BsgDevice, LegacyDevice, Disk };

struct VNode {
    NodeType type = NodeType::Missing;
    std::vector<std::string> entries;   // Dir
    std::string content;                // File
    std::string link;                   // Link (relative target)
    int controller = -1;                // BsgDevice: file index
    std::string disk;                   // Disk: its name under /dev
};

// Whether a path lies in the emulated part of the file system (/dev, /sys
// and the sysfs mount named by SYSFS_PATH); other paths are the real ones.
bool isEmulatedPath(const std::string& path);

// The emulated node at `path` (symbolic links inside the path are followed,
// a link at the end is returned as the link).
VNode lookupPath(const std::string& path);

// 256 bytes of PCI configuration space of a controller.
std::string pciConfigSpace(size_t index);

}  // namespace vt8emu
