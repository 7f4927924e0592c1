// The host's view of the emulated controllers' devices: every logical unit
// the controllers expose (JBOD drives and exposed virtual drives) is a disk
// /dev/sd<letters>, named in the order the host would find them (controller,
// bus, target, unit); a unit with a partition table also shows its first
// partition. The disks answer the SCSI generic interface (INQUIRY by SG_IO)
// and the SCSI id/LUN query. While the emulator serves /dev, the host's own
// disks are never seen.
#include "emulator/EmuDisks.h"

#include "emulator/EmuDevices.h"
#include "storagelib/abi/ScsiDevice.h"
#include "storagelib/abi/Vt8Driver.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace vt8emu {

namespace {

constexpr int kSgVersion = 30527;

// "a".."z", "aa".."zz", ... as the host names its disks.
std::string letters(size_t n)
{
    std::string s;
    ++n;
    while (n > 0) {
        --n;
        s.insert(s.begin(), static_cast<char>('a' + n % 26));
        n /= 26;
    }
    return s;
}

bool hasPartitionTable(const Device& d, unsigned lun)
{
    if (lun != 0 || !d.j) return false;
    std::string boot = getString(*d.j, "bootSector", "blank", d.where);
    return boot == "mbr" || boot == "gpt";
}

}  // namespace

namespace {

std::vector<OsDisk> listOsDisks()
{
    std::vector<OsDisk> disks;
    State& s = State::instance();
    for (size_t c = 0; c < s.controllerCount(); ++c) {
        std::vector<Device> devices;
        for (const Device& d : targetDevices(c))
            if (d.exposed) devices.push_back(d);
        std::stable_sort(devices.begin(), devices.end(), [](const Device& a, const Device& b) {
            return a.bus != b.bus ? a.bus < b.bus : a.targetId < b.targetId;
        });
        for (const Device& d : devices)
            for (unsigned lun = 0; lun < d.luns; ++lun) {
                OsDisk disk;
                disk.name = "sd" + letters(disks.size());
                disk.ctrl = c;
                disk.id = d.id;
                disk.kind = d.kind;
                disk.lun = lun;
                disk.partitioned = hasPartitionTable(d, lun);
                disks.push_back(disk);
            }
    }
    return disks;
}

}  // namespace

const std::vector<OsDisk>& osDisks()
{
    // Every sysfs and /dev lookup asks for the list: build it once per state.
    static std::vector<OsDisk> disks;
    static GenerationWatch watch;
    if (watch.moved()) disks = listOsDisks();
    return disks;
}

bool findOsDisk(const std::string& name, OsDisk& out, bool* partition)
{
    *partition = false;
    for (const OsDisk& d : osDisks()) {
        if (name == d.name) {
            out = d;
            return true;
        }
        if (d.partitioned && name == d.name + "1") {
            out = d;
            *partition = true;
            return true;
        }
    }
    return false;
}

std::vector<std::string> osDiskNames()
{
    std::vector<std::string> names;
    for (const OsDisk& d : osDisks()) {
        names.push_back(d.name);
        if (d.partitioned) names.push_back(d.name + "1");
    }
    return names;
}

int osDiskIoctl(const OsDisk& disk, bool partition, unsigned long request, void* arg)
{
    if (!arg) return EFAULT;
    Device d;
    bool found = false;
    for (const Device& x : targetDevices(disk.ctrl))
        if (x.id == disk.id && x.kind == disk.kind) {
            d = x;
            found = true;
            break;
        }
    if (!found) return ENODEV;
    State& s = State::instance();
    if (request == VT8_IOCTL_SCSI_GET_IDLUN) {
        uint32_t words[2];
        words[0] = (d.targetId & 0xFF) | ((disk.lun & 0xFF) << 8) | (uint32_t(d.bus) << 16) |
                   ((static_cast<uint32_t>(s.scsiHost(disk.ctrl)) & 0xFF) << 24);
        words[1] = static_cast<uint32_t>(s.osIndex(disk.ctrl));
        std::memcpy(arg, words, sizeof words);
        return 0;
    }
    // A partition is no SCSI generic device.
    if (partition) return ENOTTY;
    if (request == VT8_IOCTL_SG_GET_VERSION_NUM) {
        int version = kSgVersion;
        std::memcpy(arg, &version, sizeof version);
        return 0;
    }
    if (request != VT8_IOCTL_SG_IO) return ENOTTY;
    auto* h = static_cast<Vt8SgIoHdrV3*>(arg);
    if (h->interface_id != 'S' || !h->cmdp || h->cmd_len == 0 || h->cmd_len > 16) return EINVAL;
    uint8_t cdb[16] = {0};
    std::memcpy(cdb, reinterpret_cast<const void*>(static_cast<uintptr_t>(h->cmdp)), h->cmd_len);
    ScsiIo io;
    io.cdb = cdb;
    io.cdbLength = h->cmd_len;
    io.lunField[1] = static_cast<uint8_t>(disk.lun);
    if (disk.lun > 0xFF) {
        io.lunField[0] = static_cast<uint8_t>(0x40 | (disk.lun >> 8));
        io.lunField[1] = static_cast<uint8_t>(disk.lun);
    }
    bool dataIn = h->dxfer_direction == -3 && h->dxferp;
    io.in = dataIn ? reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(h->dxferp)) : nullptr;
    io.inLength = dataIn ? h->dxfer_len : 0;
    if (io.in) std::memset(io.in, 0, io.inLength);
    if (const int err = runHostDiskScsi(d, disk.lun, io)) return err;
    h->status = io.status;
    h->masked_status = static_cast<uint8_t>(io.status >> 1);
    h->host_status = 0;
    h->driver_status = io.status == SCSI_STATUS_CHECK_CONDITION ? 0x08 : 0;
    h->resid = static_cast<int32_t>(io.inLength - io.transferred);
    h->sb_len_wr = 0;
    if (!io.sense.empty() && h->sbp && h->mx_sb_len) {
        size_t n = std::min<size_t>(h->mx_sb_len, io.sense.size());
        std::memcpy(reinterpret_cast<void*>(static_cast<uintptr_t>(h->sbp)), io.sense.data(), n);
        h->sb_len_wr = static_cast<uint8_t>(n);
    }
    return 0;
}

}  // namespace vt8emu
