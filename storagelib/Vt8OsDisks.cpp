// The controller's devices and the host's SCSI disks: the driver's target
// list (which device sits at which bus and target) and the host's whole
// disks under /dev, matched to the devices' logical units by their device
// identification page (VPD 0x83) read once through the controller and once
// through the host's SCSI generic interface.
#include <fcntl.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "storagelib/Vt8Devices.h"
#include "storagelib/abi/Answer.h"
#include "storagelib/platform/Vt8Platform.h"

namespace {

// Also goes into byte 4 of the inquiry CDB as the allocation length, so it can't exceed 255.
constexpr uint32_t kInquiryBytes = 96;
// Both sides of the later memcmp are buffers of this size, and the compared length is capped to
// it, so the comparison stays inside both.
constexpr size_t kPageCopy = 1024;
constexpr unsigned kMaxLunsPerDevice = 255;
// The sg driver reports its version as major * 10000 + minor * 100 + patch, so this is 3.0.0, the
// first with the SG_IO header used here.
constexpr int kMinSgVersion = 30000;

// One device's logical units and their identification pages.
struct DeviceUnits {
    size_t target;                         // index in the target map
    // luns, pages and compared run in parallel: index k means the same logical unit in all three,
    // so a unit is pushed to each of them or to none.
    std::vector<std::vector<uint8_t>> luns;        // 8-byte entries
    std::vector<std::vector<uint8_t>> pages;       // 1024-byte copies
    std::vector<size_t> compared;                  // the bytes of each page a disk's must match
};

// The LUN list of a device: 0, or the status of the first REPORT LUNS. A
// failed second one leaves the first entry only. Either failure sets
// `incomplete`.
uint32_t readLunList(uint32_t ctrlId, uint16_t pid, std::vector<uint8_t>& list, uint32_t* held, uint16_t* count,
                     bool* incomplete)
{
    VT8_CMD_RSP_T rsp;
    std::memset(&rsp, 0, sizeof rsp);
    // Room for the 8-byte list header and one 8-byte entry, which is enough to learn the count and
    // serves a device with a single unit.
    list.assign(16, 0);
    uint32_t rc = reportLunsScsiCmd(ctrlId, pid, 16, list.data(), count, 0, &rsp, held);
    if (rc != 0) {
        *incomplete = true;
        return rc;
    }
    if (*count > 1) {
        // The full list needs the header as well: a count of 3 gives 8 * 3 + 8 = 32 bytes.
        std::vector<uint8_t> full(8 * size_t(*count) + 8, 0);
        uint16_t again = 0;
        uint32_t fullHeld = 0;
        std::memset(&rsp, 0, sizeof rsp);
        uint32_t r2 = reportLunsScsiCmd(ctrlId, pid, static_cast<uint32_t>(full.size()), full.data(), &again, 0, &rsp,
                                        &fullHeld);
        if (r2 == 0) {
            // list and *held change together, so the held length describes the buffer the caller
            // gets. *count stays as the first call gave it, and the caller limits it to the
            // entries really held.
            list.swap(full);
            *held = fullHeld;
        } else {
            vt8DebugLog(VT8_DBG_ERROR, "%s:  ReportLuns failed for persistentId=0x%x, nRetVal=0x%x",
                        "getOsDiskInformation", pid, r2);
            *incomplete = true;
        }
    }
    return 0;
}

}  // namespace

// Asks the driver twice: first with a 20-byte buffer to learn the count, then with one sized for
// the list. Entries are appended at map->count, which is not reset here, so the caller must set it
// beforehand. Returns 0 or the failing call's status.
uint32_t getTargetDeviceInfoList(uint32_t ctrlId, Vt8TargetDeviceMap* map, uint32_t* errnoOut)
{
    static const char* const me = "getTargetDeviceInfoList";
    uint8_t head[20];
    std::memset(head, 0xFF, sizeof head);
    uint32_t status = 0;
    uint32_t rc = driverPassThru(ctrlId, VT8_DRV_CMD_TARGET_LIST, head, sizeof head, nullptr, 0, &status, errnoOut,
                                 VT8_DRV_DIR_IN);
    if (rc != 0) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: Exit nRetValue 0x%x, comStatus 0x%x", me, rc, errnoOut ? *errnoOut : 0);
        return rc;
    }
    uint32_t count;
    {
        uint16_t c16;
        // The count is the first two bytes in host byte order; memcpy reads them without an
        // alignment demand on the byte buffer.
        std::memcpy(&c16, head, 2);
        count = c16;
    }
    // Never more entries than the map holds; the size in 32 bits.
    uint32_t wanted = std::min<uint32_t>(count, VT8_TARGET_MAP_CAPACITY);
    // The 0xFF fill makes an entry the driver left unwritten look like bus 0xFF and target 0xFFFF,
    // which the loop below skips. The extra 8 bytes are the list header.
    std::vector<uint8_t> list(size_t(wanted) * sizeof(Vt8TargetEntry) + 8, 0xFF);
    rc = driverPassThru(ctrlId, VT8_DRV_CMD_TARGET_LIST, list.data(), static_cast<uint32_t>(list.size()), nullptr, 0,
                        &status, errnoOut, VT8_DRV_DIR_IN);
    if (rc != 0) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: Exit nRetValue 0x%x, comStatus 0x%x", me, rc, errnoOut ? *errnoOut : 0);
        return rc;
    }
    // Two limits are needed: wanted keeps the read inside list, and the map's own count keeps the
    // write inside entry, as the map may hold entries already.
    for (uint32_t i = 0; i < wanted && map->count < VT8_TARGET_MAP_CAPACITY; ++i) {
        Vt8TargetEntry e;
        std::memcpy(&e, list.data() + 8 + sizeof e * i, sizeof e);
        if (e.bus == 0xFF || e.targetId == 0xFFFF)
            continue;
        Vt8TargetDevice& t = map->entry[map->count++];
        t.devHandle = e.devHandle;
        t.persistentId = e.persistentId;
        t.targetId = e.targetId;
        t.bus = e.bus;
        // getOsDiskInformation sets this to 1 once a host disk matches the device.
        t.matched = 0;
    }
    return 0;
}

// Sends one INQUIRY through SG_IO and returns 0 or 0xFFFFFFFF. out must hold length bytes; it is
// zeroed first, so it reads as zeros after a failure and beyond the 96 bytes that are fetched at
// most. A page code of 0 clears the EVPD bit and so asks for the standard inquiry data.
uint32_t getSCSIInquiryByDevName(const char* path, uint8_t pageCode, uint32_t length, uint8_t* out)
{
    static const char* const me = "getSCSIInquiryByDevName";
    std::memset(out, 0, length);
    const Vt8Platform& os = vt8Platform();
    int fd = os.open(path, O_RDONLY);
    if (fd < 0) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: failed to open handle to device", me);
        return 0xFFFFFFFF;
    }
    uint32_t result = 0xFFFFFFFF;
    int version = 0;
    if (os.ioctl(fd, VT8_IOCTL_SG_GET_VERSION_NUM, &version) < 0 || version < kMinSgVersion) {
        vt8DebugLog(VT8_DBG_ERROR, "%s:%s is not an sg device, or old sg driver", me, path);
    } else {
        // A 6-byte command in a block with room for any command's fields
        // (the page-length rules read a command of any size).
        uint8_t cdb[16] = {SCSI_OP_INQUIRY, static_cast<uint8_t>(pageCode ? 1 : 0), pageCode, 0, kInquiryBytes, 0};
        uint8_t sense[32] = {0};
        // The residual count tells how much of this was not filled: 40 leaves 96 - 40 = 56 bytes
        // as arrived. It is clamped to 0..96 below, so the subtraction can't wrap or pass the
        // buffer.
        uint8_t data[kInquiryBytes] = {0};
        Vt8SgIoHdrV3 h;
        std::memset(&h, 0, sizeof h);
        // The letter S marks a version 3 sg header, and the direction -3 means data from the
        // device to the host.
        h.interface_id = 'S';
        h.dxfer_direction = -3;
        h.cmd_len = 6;
        h.mx_sb_len = sizeof sense;
        h.dxfer_len = sizeof data;
        h.dxferp = vt8BufAddr(data);
        h.cmdp = vt8BufAddr(cdb);
        h.sbp = vt8BufAddr(sense);
        // In milliseconds, so three minutes.
        h.timeout = 180000;
        int rc = os.ioctl(fd, VT8_IOCTL_SG_IO, &h);
        if (rc < 0) {
            vt8DebugLog(VT8_DBG_ERROR, "%s: ioctl SG_IO failed rval: %d", me, rc);
        } else if (h.status != 0) {
            // The ioctl can succeed while the SCSI command fails, so the status byte is tested
            // apart from the return code.
            vt8DebugLog(VT8_DBG_ERROR, "%s: ioctl SG_IO failed status: %d io_hdr.driver_status %d", me, h.status,
                        h.driver_status);
        } else if (!fw::scsiAnswerView(cdb,
                                       fw::Answer(data, sizeof data - std::min<uint32_t>(
                                                                          static_cast<uint32_t>(std::max(h.resid, 0)),
                                                                          sizeof data)),
                                       0, sizeof data)
                        .fits()) {
            // The page claims more than arrived (what was asked, less the
            // residual count): no answer to compare.
            vt8DebugLog(VT8_DBG_ERROR, "%s: the page claims more than arrived (residual %d)", me, h.resid);
        } else {
            std::memcpy(out, data, std::min<uint32_t>(length, kInquiryBytes));
            result = 0;
        }
    }
    os.close(fd);
    return result;
}

// Turns a disk number into the letters of its name, without the sd prefix: 0 is a, 25 is z, 26 is
// aa, 27 is ab and 701 is zz. The buffer needs 3 bytes, for two letters and the terminator.
uint32_t getOsDeviceNameFromDeviceNumber(uint32_t number, char* out, size_t outSize)
{
    if (out == nullptr || outSize < 3)
        return 0xFFFFFFFF;
    out[0] = '\0';
    // 26 one-letter and 26 * 26 two-letter names make 702, so 701 is the last number two letters
    // can express. out is already an empty string here.
    if (number > 701)
        return 0xFFFFFFFF;
    size_t at = 0;
    // The - 1 is there because the first letter starts at a for 26: 26 / 26 - 1 = 0.
    if (number >= 26)
        out[at++] = static_cast<char>('a' + number / 26 - 1);
    out[at++] = static_cast<char>('a' + number % 26);
    out[at] = '\0';
    return 0;
}

// Returns 1 for a match, 0 for none and 0xFFFFFFFF for a failure, so the result can't be used as a
// plain boolean.
uint32_t isOSFoundInScsiIoctGetIdLunCall(const char* path, uint32_t targetId)
{
    static const char* const me = "isOSFoundInScsiIoctGetIdLunCall";
    const Vt8Platform& os = vt8Platform();
    int fd = os.open(path, O_RDONLY);
    if (fd < 0) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: failed to open handle to device errno 0x%x devname %s", me, errno, path);
        return 0xFFFFFFFF;
    }
    uint32_t words[2] = {0, 0};
    int rc = os.ioctl(fd, VT8_IOCTL_SCSI_GET_IDLUN, words);
    os.close(fd);
    if (rc < 0) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: ioctl SCSI_IOCTL_GET_IDLUN failed", me);
        return 0xFFFFFFFF;
    }
    // The low byte of the first word is the SCSI target id, so the comparison covers 8 bits: 0x105
    // matches a disk with id 5.
    return (words[0] & 0xFF) == (targetId & 0xFF) ? 1 : 0;
}

// Works in two passes: it collects the identification pages of the devices in map through the
// controller, then compares the page of each whole disk under /dev with them. Matches are appended
// to list and marked in map. Neither list->listCount nor *incomplete is reset here, so the caller
// initialises both. Every path returns 0; failures on the controller's side show in *incomplete.
uint32_t getOsDiskInformation(uint32_t ctrlId, uint64_t, Vt8TargetDeviceMap* map, Vt8OsDiskList* list,
                              bool* incomplete)
{
    static const char* const me = "getOsDiskInformation";
    std::vector<DeviceUnits> devices;
    size_t targets = std::min<size_t>(map->count, VT8_TARGET_MAP_CAPACITY);
    for (size_t t = 0; t < targets && devices.size() < VT8_OS_DISK_CAPACITY; ++t) {
        uint16_t pid = map->entry[t].persistentId;
        if (pid == 0xFFFF)
            continue;
        vt8DebugLog(VT8_DBG_DETAIL, "%s:[persistentId] [%d]", me, pid);
        std::vector<uint8_t> lunList;
        uint16_t count = 0;
        uint32_t listHeld = 0;
        if (readLunList(ctrlId, pid, lunList, &listHeld, &count, incomplete) != 0) {
            // Taken as a device without LUNs: the other devices' names are
            // still found.
            vt8DebugLog(VT8_DBG_ERROR, "%s:  ReportLuns failed for persistentId=0x%x", me, pid);
            continue;
        }
        // Only the entries the list holds, at most 255 per device.
        const fw::DeviceAnswerView list = vt8LunList(lunList, listHeld);
        // The reported count may exceed what was fetched: if the second REPORT LUNS failed, a
        // count of 12 comes with a list of one entry, and the smaller number wins.
        size_t units = std::min<size_t>({count, vt8LunEntries(list), kMaxLunsPerDevice});
        DeviceUnits d{t, {}, {}, {}};
        for (size_t k = 0; k < units; ++k) {
            uint64_t lun = vt8LunValue(list, k);
            uint8_t head[10] = {0};
            VT8_CMD_RSP_T rsp;
            std::memset(&rsp, 0, sizeof rsp);
            uint32_t arrived = 0;
            uint32_t rc = fireSCSIInquiry(ctrlId, pid, sizeof head, head, SCSI_VPD_DEVICE_ID, lun, 0, &rsp, &arrived);
            // Its page length, and then the page whole.
            const fw::DeviceAnswerView header(fw::Answer(head, arrived), sizeof(ScsiVpdHeader),
                                              fw::DeviceLength::Page, sizeof head);
            if (rc != 0 || !header.fits()) {
                vt8DebugLog(VT8_DBG_ERROR, "%s: fireSCSIInquiry failed for VD page 83", me);
                *incomplete = true;
                // Ends this device's units at the first failure; those read before it are kept and
                // can still match.
                break;
            }
            // Bytes 2 and 3 hold the length after the 4-byte header, big-endian: 0x0048 gives 72 +
            // 4 = 76. The cap is there because the inquiry takes a 16-bit length.
            uint32_t length = std::min<uint32_t>(header.be16(2) + 4u, 0xFFFF);
            // At least 1024 bytes, so a short page is already padded with zeros and the resize
            // below can only shorten.
            std::vector<uint8_t> page(std::max<size_t>(length, kPageCopy), 0);
            std::memset(&rsp, 0, sizeof rsp);
            rc = fireSCSIInquiry(ctrlId, pid, static_cast<uint16_t>(length), page.data(), SCSI_VPD_DEVICE_ID, lun, 0,
                                 &rsp, &arrived);
            const fw::DeviceAnswerView whole(fw::Answer(page.data(), arrived), length, fw::DeviceLength::Page, length);
            if (rc != 0 || !whole.fits()) {
                vt8DebugLog(VT8_DBG_ERROR, "%s: fireSCSIInquiry failed for VD page 83", me);
                *incomplete = true;
                break;
            }
            // The 4 header bytes count too, so the page code and length must agree as well as the
            // identifiers: a page length of 72 compares 76 bytes.
            d.compared.push_back(std::min<size_t>(whole.u8(3) + 4u, kPageCopy));
            page.resize(kPageCopy);
            uint8_t entry[8];
            std::memcpy(entry, &lun, sizeof entry);
            d.luns.emplace_back(entry, entry + 8);
            d.pages.push_back(std::move(page));
        }
        // A device without readable units is stored too; with no pages it simply can't match.
        devices.push_back(std::move(d));
    }

    const Vt8Platform& os = vt8Platform();
    char devDir[256];
    const char* dir = os.fixedPath("/dev/", devDir, sizeof devDir);
    void* handle = dir ? os.opendir(dir) : nullptr;
    if (handle == nullptr) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: [opendir] errno = 0x%x", me, errno);
        return 0;
    }
    unsigned disks = 0;
    while (const char* name = os.readdir(handle)) {
        if (std::strncmp(name, "sd", 2) != 0)
            continue;
        std::string path = std::string("/dev/") + name;
        // Bounds the memcpy into out.name below, which has no length check of its own.
        if (path.size() > 255)
            continue;
        // sda and sdab are whole disks and pass; sda1 holds a digit and is left out.
        if (std::any_of(path.begin(), path.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
            vt8DebugLog(VT8_DBG_DETAIL, "%s: Ignoring partition device name", me);
            continue;
        }
        std::vector<uint8_t> diskPage(kPageCopy, 0);
        if (getSCSIInquiryByDevName(path.c_str(), SCSI_VPD_DEVICE_ID, kInquiryBytes, diskPage.data()) != 0)
            continue;
        ++disks;
        for (DeviceUnits& d : devices) {
            Vt8TargetDevice& target = map->entry[d.target];
            for (size_t k = 0; k < d.pages.size(); ++k) {
                size_t compare = d.compared[k];
                // There is no break after a match, so one disk can give several entries when more
                // than one logical unit carries the same page.
                if (std::memcmp(diskPage.data(), d.pages[k].data(), compare) != 0)
                    continue;
                vt8DebugLog(VT8_DBG_DETAIL, "%s Matches", me);
                target.matched = 1;
                // matched is set before this test, and the loop goes on, so devices are still
                // marked once the list is full.
                if (list->listCount >= VT8_OS_DISK_CAPACITY)
                    continue;
                Vt8OsDisk& out = list->entry[list->listCount++];
                std::memset(&out, 0, sizeof out);
                out.persistentId = target.persistentId;
                out.bus = target.bus;
                out.targetId = target.targetId;
                std::memcpy(out.lun, d.luns[k].data(), 8);
                // The length excludes a terminator.
                out.nameLength = static_cast<uint16_t>(path.size());
                std::memcpy(out.name, path.data(), path.size());
            }
        }
    }
    os.closedir(handle);
    vt8DebugLog(VT8_DBG_DETAIL, "%s: nOSDrvCount=%u OSnameList->listCount=%d", me, disks, list->listCount);
    return 0;
}
