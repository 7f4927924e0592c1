/*
 * Answers lookups of paths under /dev and under the sysfs mount with virtual nodes computed from
 * the emulated state, so that device discovery finds the emulated controllers. A raw path is first
 * normalised, then cut to the part below its root and split into names, and devNode or sysfsNode
 * walks those names to a folder, link, file or device. Nodes are built afresh on each lookup from
 * State::instance(); only the bus id table is kept, until the state's generation moves. The PCI
 * files of a controller come from one built configuration space, so the separate id files agree
 * with the raw config file.
 */
#include "emulator/EmuSysfs.h"

#include "emulator/EmuDisks.h"
#include "emulator/EmuFaults.h"
#include "emulator/EmuRecords.h"
#include "emulator/EmuState.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

namespace vt8emu {

namespace {

// Collapses runs of slashes and drops trailing ones, keeping a lone "/": "//dev//bsg/" becomes
// "/dev/bsg". The prefix tests and split rely on this form. "." and ".." parts are left as they
// are.
std::string normalise(const std::string& path)
{
    std::string out;
    for (char c : path) {
        if (c == '/' && !out.empty() && out.back() == '/') continue;
        out.push_back(c);
    }
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    return out;
}

// The sysfs mount point as the library computes it: SYSFS_PATH without its
// trailing slashes, else /sys.
std::string sysfsMount()
{
    const char* env = std::getenv("SYSFS_PATH");
    if (!env) return "/sys";
    // normalise keeps a lone "/", so the loop below strips that too: SYSFS_PATH "/" gives an empty
    // mount, which belowSysfs takes as the root of the file system.
    std::string m = normalise(env);
    while (!m.empty() && m.back() == '/') m.pop_back();
    return m;
}

// Path relative to a root, or false when the path is not below it.
bool below(const std::string& path, const std::string& root, std::string& rel)
{
    if (path == root) {
        rel.clear();
        return true;
    }
    // The slash in the prefix keeps siblings out: "/device" is not below "/dev", while "/dev/bsg"
    // gives "bsg".
    std::string prefix = root + "/";
    if (path.compare(0, prefix.size(), prefix) != 0) return false;
    rel = path.substr(prefix.size());
    return true;
}

bool belowSysfs(const std::string& path, std::string& rel)
{
    std::string m = sysfsMount();
    if (m.empty()) {
        // SYSFS_PATH "/": the tree starts at the root; claim only its folders.
        for (const char* top : {"/class", "/bus", "/devices"}) {
            std::string r;
            if (below(path, top, r)) {
                // Skips the leading slash of the folder and puts the rest back, so the result
                // looks the same as under a normal mount: "/class/scsi_host" gives
                // "class/scsi_host".
                rel = std::string(top + 1) + (r.empty() ? "" : "/" + r);
                return true;
            }
        }
        return false;
    }
    if (below(path, m, rel)) return true;
    // Paths under /sys are claimed even when SYSFS_PATH names another mount.
    return below(path, "/sys", rel);
}

// Splits "bus/pci" into "bus" and "pci". An empty path gives no parts, which the node functions
// take as the root folder itself; a trailing slash would add an empty last part, so callers pass
// normalised paths.
std::vector<std::string> split(const std::string& rel)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= rel.size() && !rel.empty()) {
        size_t slash = rel.find('/', start);
        if (slash == std::string::npos) slash = rel.size();
        parts.push_back(rel.substr(start, slash - start));
        start = slash + 1;
    }
    return parts;
}

struct PciLoc {
    unsigned segment, bus, device, function;
};

// A controller without a "pci" member, or without one of its keys, gets 0 for that field. Device
// and function are cut to the 5 and 3 bits that PCI gives them; the bus is cut to 8 bits where it
// is printed.
PciLoc pciLoc(size_t index)
{
    State& s = State::instance();
    const json& c = s.controller(index);
    // Static because a reference to it stands in for the missing member; both arms of the choice
    // are const lvalues, so nothing is copied.
    static const json empty = json::object();
    const json& pci = c.contains("pci") ? c["pci"] : empty;
    std::string w = s.path() + ": controllers[" + std::to_string(index) + "].pci";
    return {static_cast<unsigned>(getU64(pci, "segment", 0, w)), static_cast<unsigned>(getU64(pci, "bus", 0, w)),
            static_cast<unsigned>(getU64(pci, "device", 0, w) & 0x1F),
            static_cast<unsigned>(getU64(pci, "function", 0, w) & 7)};
}

// Segment 0, bus 0x3b, device 0, function 0 gives "0000:3b:00.0". This text is the folder name,
// the link target's last part and the key of findByBusId, so all three must come from here.
std::string busId(size_t index)
{
    PciLoc l = pciLoc(index);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04x:%02x:%02x.%x", l.segment, l.bus & 0xFF, l.device, l.function);
    return buf;
}

// The folder under devices that holds the controller, named after its own segment and bus, such as
// "pci0000:3b". Controllers that share both share the folder.
std::string rootBus(size_t index)
{
    PciLoc l = pciLoc(index);
    char buf[32];
    std::snprintf(buf, sizeof buf, "pci%04x:%02x", l.segment, l.bus & 0xFF);
    return buf;
}

// File index of the controller at a PCI bus id, or -1; the table is built
// once per state generation rather than walking every controller per path.
int findByBusId(const std::string& id)
{
    static GenerationWatch watch;
    static std::unordered_map<std::string, int> table;
    State& s = State::instance();
    if (watch.moved()) {
        table.clear();
        // emplace keeps the first entry, so of two controllers with the same bus id the one
        // earlier in the state file is found.
        for (size_t i = 0; i < s.controllerCount(); ++i) table.emplace(busId(i), static_cast<int>(i));
    }
    auto it = table.find(id);
    return it == table.end() ? -1 : it->second;
}

// The number after a fixed prefix ("host12" -> 12), or -1.
int numberAfter(const std::string& text, const char* prefix)
{
    const size_t n = std::strlen(prefix);
    // At most nine digits are accepted, so the value built below stays within 999999999 and cannot
    // overflow an int. A bare prefix without a number is refused as well.
    if (text.compare(0, n, prefix) != 0 || text.size() == n || text.size() > n + 9) return -1;
    int v = 0;
    for (size_t k = n; k < text.size(); ++k) {
        if (text[k] < '0' || text[k] > '9') return -1;
        v = v * 10 + (text[k] - '0');
    }
    // "host01" names no host.
    return std::to_string(v) == text.substr(n) ? v : -1;
}

VNode dir(std::vector<std::string> entries)
{
    VNode n;
    n.type = NodeType::Dir;
    n.entries = std::move(entries);
    return n;
}

VNode file(std::string content)
{
    VNode n;
    n.type = NodeType::File;
    n.content = std::move(content);
    return n;
}

// `rest` is the path below the device's folder: empty for the folder itself, one name for a file
// in it. Any other name, or anything deeper, gives the default node, meaning nothing is there.
VNode pciDeviceNode(size_t index, const std::vector<std::string>& rest)
{
    if (rest.empty()) return dir({"config", "vendor", "device"});
    if (rest.size() != 1) return {};
    std::string cfg = pciConfigSpace(index);
    char buf[16];
    if (rest[0] == "config") return file(cfg);
    if (rest[0] == "vendor") {
        // Vendor and device are read back from offsets 0 and 2 of the built bytes, not from the
        // state, so they match "config", defaults included: a missing vendorId shows as "0x1000".
        std::snprintf(buf, sizeof buf, "0x%04x\n", get16(reinterpret_cast<const uint8_t*>(cfg.data())));
        return file(buf);
    }
    if (rest[0] == "device") {
        std::snprintf(buf, sizeof buf, "0x%04x\n", get16(reinterpret_cast<const uint8_t*>(cfg.data()) + 2));
        return file(buf);
    }
    return {};
}

// A node the state file plants under the sysfs mount (its top-level
// "sysfs", keyed by the path below the mount): a folder's listing, a link's
// text, a file's content, or nothing there; false when none is planted at
// the path.
bool plantedNode(const std::vector<std::string>& p, VNode& out)
{
    const json& root = State::instance().root();
    auto planted = root.find("sysfs");
    if (planted == root.end()) return false;
    std::string rel;
    // Rebuilds the key from the parts, without a leading slash; the mount itself has the empty
    // key.
    for (const std::string& part : p) rel += (rel.empty() ? "" : "/") + part;
    auto it = planted->find(rel);
    if (it == planted->end()) return false;
    // An entry with none of the three members leaves this default node and still returns true,
    // which hides a node that sysfsNode would otherwise compute. When several are given, "entries"
    // wins over "link", and "link" over "content".
    out = VNode();
    if (it->contains("entries")) {
        out.type = NodeType::Dir;
        for (const json& e : (*it)["entries"]) out.entries.push_back(e.get<std::string>());
    } else if (it->contains("link")) {
        out.type = NodeType::Link;
        out.link = (*it)["link"].get<std::string>();
    } else if (it->contains("content")) {
        out.type = NodeType::File;
        out.content = (*it)["content"].get<std::string>();
    }
    return true;
}

// Planted nodes are tried first and so override computed ones at the same path. Planting a node
// does not add its name to a computed parent's listing; the parent has to be planted too for that.
VNode sysfsNode(const std::vector<std::string>& p)
{
    State& s = State::instance();
    size_t n = s.controllerCount();
    VNode planted;
    if (plantedNode(p, planted)) return planted;
    if (p.empty()) return dir({"bus", "class", "devices"});
    if (p[0] == "class") {
        if (p.size() == 1) return dir({"scsi_host"});
        if (p[1] != "scsi_host") return {};
        if (p.size() == 2) {
            std::vector<std::string> hosts;
            for (size_t i = 0; i < n; ++i) hosts.push_back("host" + std::to_string(s.scsiHost(i)));
            return dir(hosts);
        }
        const int found = s.findByScsiHost(numberAfter(p[2], "host"));
        if (found >= 0) {
            const size_t i = static_cast<size_t>(found);
            if (p.size() == 3) return dir({"adp_state", "proc_name", "unique_id"});
            if (p.size() != 4) return {};
            if (p[3] == "proc_name") return file("mpi3kv\n");
            // The position among the bsg nodes, not the index in the state file; it is what ties a
            // SCSI host to its control node.
            if (p[3] == "unique_id") return file(std::to_string(s.osIndex(i)) + "\n");
            if (p[3] == "adp_state") return file(std::to_string(adapterState(i)) + "\n");
            return {};
        }
        return {};
    }
    if (p[0] == "bus") {
        if (p.size() == 1) return dir({"pci"});
        if (p[1] != "pci") return {};
        if (p.size() == 2) return dir({"devices", "drivers"});
        if (p[2] == "devices") {
            if (p.size() == 3) {
                std::vector<std::string> ids;
                for (size_t i = 0; i < n; ++i) ids.push_back(busId(i));
                return dir(ids);
            }
            const int found = findByBusId(p[3]);
            if (found >= 0) {
                const size_t i = static_cast<size_t>(found);
                if (p.size() == 4) {
                    VNode l;
                    l.type = NodeType::Link;
                    // Relative to bus/pci/devices, so three steps up reach the mount, then down to
                    // devices/pci0000:3b/0000:3b:00.0 for example.
                    l.link = "../../../devices/" + rootBus(i) + "/" + busId(i);
                    return l;
                }
                return pciDeviceNode(i, std::vector<std::string>(p.begin() + 4, p.end()));
            }
            return {};
        }
        if (p[2] == "drivers") {
            if (p.size() == 3) return dir({"mpi3kv"});
            if (p[3] != "mpi3kv") return {};
            if (p.size() == 4) return dir({"event_counter"});
            if (p.size() == 5 && p[4] == "event_counter") {
                // One driver-wide count, summed over the controllers from the present lengths of
                // both arrays: 3 events and 2 driver events on one controller and 4 events on
                // another give 9. A member that is absent or no array adds nothing.
                uint64_t events = 0;
                for (size_t i = 0; i < n; ++i) {
                    const json& c = s.controller(i);
                    for (const char* key : {"events", "driverEvents"})
                        if (c.contains(key) && c[key].is_array()) events += c[key].size();
                }
                return file(std::to_string(events) + "\n");
            }
            return {};
        }
        return {};
    }
    if (p[0] == "devices") {
        if (p.size() == 1) {
            std::vector<std::string> roots;
            for (size_t i = 0; i < n; ++i) {
                std::string r = rootBus(i);
                // Controllers on the same segment and bus would otherwise list their shared folder
                // more than once.
                bool seen = false;
                for (const std::string& x : roots) seen = seen || x == r;
                if (!seen) roots.push_back(r);
            }
            return dir(roots);
        }
        if (p.size() > 2) {
            const int found = findByBusId(p[2]);
            // The bus id alone finds the controller, so the parent folder is compared as well; a
            // right id under a wrong root bus names nothing.
            if (found >= 0 && rootBus(static_cast<size_t>(found)) == p[1])
                return pciDeviceNode(static_cast<size_t>(found), std::vector<std::string>(p.begin() + 3, p.end()));
            return {};
        }
        // Exactly one name below devices: the root bus exists only if some controller lies on it.
        std::vector<std::string> ids;
        for (size_t i = 0; i < n; ++i)
            if (p[1] == rootBus(i)) ids.push_back(busId(i));
        if (!ids.empty()) return dir(ids);
        return {};
    }
    return {};
}

VNode devNode(const std::vector<std::string>& p)
{
    State& s = State::instance();
    if (s.legacyTransport()) {
        // The older driver: one control node for all controllers.
        if (p.empty()) return dir({"mpi3kvctl"});
        // Under the legacy transport neither the bsg folder nor the disks exist; other names
        // return this default node.
        VNode n;
        if (p.size() == 1 && p[0] == "mpi3kvctl") n.type = NodeType::LegacyDevice;
        return n;
    }
    if (p.empty()) {
        std::vector<std::string> entries = {"bsg"};
        for (const std::string& d : osDiskNames()) entries.push_back(d);
        return dir(entries);
    }
    // Apart from "bsg", a name directly under /dev can only be a disk of the emulated system. The
    // node keeps the name as it was asked for, next to the index of the controller that owns the
    // disk.
    if (p.size() == 1 && p[0] != "bsg") {
        OsDisk disk;
        bool partition = false;
        if (!findOsDisk(p[0], disk, &partition)) return {};
        VNode n;
        n.type = NodeType::Disk;
        n.controller = static_cast<int>(disk.ctrl);
        n.disk = p[0];
        return n;
    }
    if (p[0] != "bsg") return {};
    if (p.size() == 1) {
        std::vector<std::string> nodes;
        for (size_t i = 0; i < s.controllerCount(); ++i) nodes.push_back("mpi3kvctl" + std::to_string(s.bsgNode(i)));
        return dir(nodes);
    }
    if (p.size() != 2) return {};
    const int found = s.findByBsgNode(numberAfter(p[1], "mpi3kvctl"));
    if (found >= 0) {
        VNode n;
        n.type = NodeType::BsgDevice;
        // The index in the state file, which may differ from the number in the node's name.
        n.controller = found;
        return n;
    }
    return {};
}

}  // namespace

// Tests only the prefix: a path can be claimed here and still have no node in lookupPath.
bool isEmulatedPath(const std::string& raw)
{
    std::string path = normalise(raw);
    std::string rel;
    return below(path, "/dev", rel) || belowSysfs(path, rel);
}

VNode lookupPath(const std::string& raw)
{
    std::string path = normalise(raw);
    std::string rel;
    if (below(path, "/dev", rel)) return devNode(split(rel));
    if (!belowSysfs(path, rel)) return {};
    // bus/pci/devices/<id>/x is answered as the directory the link names.
    return sysfsNode(split(rel));
}

// Builds the 256 bytes of a type 0 configuration header with its capabilities, from the
// controller's "pci" member; absent keys take the defaults given here, and bytes not set stay
// zero.
std::string pciConfigSpace(size_t index)
{
    State& s = State::instance();
    const json& c = s.controller(index);
    static const json empty = json::object();
    const json& pci = c.contains("pci") ? c["pci"] : empty;
    std::string w = s.path() + ": controllers[" + std::to_string(index) + "].pci";
    // Only picks the default class code: 0x010400 is a RAID controller, 0x010700 a SAS one. A
    // classCode in the state overrides either.
    bool raid = isRaid(c, s.path() + ": controllers[" + std::to_string(index) + "]");
    uint8_t cfg[256] = {};
    put16(cfg + 0x00, getU64(pci, "vendorId", 0x1000, w));
    put16(cfg + 0x02, getU64(pci, "deviceId", 0xA5, w));
    put16(cfg + 0x04, 0x0546);                 // memory space, bus master, SERR, parity
    put16(cfg + 0x06, 0x0010);                 // capability list present
    put8(cfg + 0x08, getU64(pci, "revision", 1, w));
    // The class code fills the upper three bytes of the word whose low byte is the revision, so
    // the revision must be written first and is read back here: RAID with revision 1 gives
    // 0x01040001.
    put32(cfg + 0x08, (get32(cfg + 0x08) & 0xFF) | (getU64(pci, "classCode", raid ? 0x010400 : 0x010700, w) << 8));
    put8(cfg + 0x0C, 0x10);                    // cache line size
    put8(cfg + 0x0E, 0x00);                    // header type 0
    put32(cfg + 0x10, 0x0000000C);             // 64-bit prefetchable memory BAR
    // Subsystem vendor in the low half, subsystem device in the high half: the defaults give
    // 0x46201000.
    put32(cfg + 0x2C, (getU64(pci, "subVendorId", 0x1000, w) & 0xFFFF) |
                          ((getU64(pci, "subDeviceId", 0x4620, w) & 0xFFFF) << 16));
    put8(cfg + 0x34, 0x40);                    // first capability
    put8(cfg + 0x3C, getU64(pci, "interruptLine", 0xFF, w));
    put8(cfg + 0x3D, 0x01);                    // INTA
    // Power management capability, then PCI Express.
    put8(cfg + 0x40, 0x01);
    // Offset of the next capability; it must match where the PCI Express block below is written,
    // or a reader walking the list from 0x34 loses it.
    put8(cfg + 0x41, 0x50);
    put16(cfg + 0x42, 0x0003);
    put8(cfg + 0x50, 0x10);
    put8(cfg + 0x51, 0x00);                    // end of the list
    put16(cfg + 0x52, 0x0002);                 // version 2, endpoint
    uint64_t maxGen = getU64(pci, "maxLinkGen", 4, w);
    uint64_t maxWidth = getU64(pci, "maxLinkWidth", 8, w);
    // The current link falls back to the maximum, so a state that gives neither describes a link
    // running at full speed and width; the maxima must be read first.
    uint64_t gen = getU64(pci, "linkGen", maxGen, w);
    uint64_t width = getU64(pci, "linkWidth", maxWidth, w);
    // Speed in bits 0 to 3, width from bit 4, the same layout in both registers: generation 4 with
    // 8 lanes gives 0x84, and a link trained to generation 3 with 4 lanes reports 0x43 in the
    // status.
    put32(cfg + 0x50 + 0x0C, (maxGen & 0xF) | ((maxWidth & 0x3F) << 4));        // link capabilities
    put16(cfg + 0x50 + 0x12, (gen & 0xF) | ((width & 0x3F) << 4));              // link status
    // Bits 1 to 4 set, one for each of the link generations 1 to 4.
    put16(cfg + 0x50 + 0x2C, 0x001E);                                            // supported link speeds
    // The length is passed because the bytes contain zeros, at which a plain C string would end.
    return std::string(reinterpret_cast<const char*>(cfg), sizeof cfg);
}

}  // namespace vt8emu
