// Library commands 1/0x103 and 1/0x104: the host's disk name of each logical
// unit of the controller's exposed devices, and whether a logical drive or
// drive carries a partition table in its first blocks.
#include <algorithm>
#include <cstring>
#include <string>
#include <memory>
#include <vector>

#include "storagelib/Vt8Devices.h"
#include "storagelib/abi/Answer.h"

namespace {

// The boot command answers with this status when the id is 0xFFFF, when no unit of the drive
// matches the request, and when the reported block size is too small to hold a partition table.
constexpr uint32_t kStatusNotBootDevice = 0x1000001D;
// Doubles as a tombstone: findOsDevices writes it over targets the firmware does not expose, and
// its walk over all devices skips entries that carry it.
constexpr uint16_t kNone = 0xFFFF;
// With 512-byte blocks the cap is 2048 blocks, which fits the 16-bit block count that a
// Vt8BlockReader read takes.
constexpr uint64_t kMaxGptArrayBytes = 1024 * 1024;   // entries beyond are not read

// Stores the status in the response and hands it back, so that a caller can write `return
// fail(...)` and the two values cannot differ.
uint32_t fail(VT8_CMD_RSP_T& rsp, uint32_t rc)
{
    rsp.VTStatus = rc;
    return rc;
}

// Whether the answer of a failed request says why: the driver's errno, the
// IOC status of its reply or the device's own status.
bool answerTellsWhy(const VT8_CMD_RSP_T& rsp)
{
    // VTStatus is deliberately not looked at: a response that was merely zeroed, or that carries
    // just the library's own status, answers false and the caller picks a status itself.
    return rsp.comStatus != 0 || rsp.VTExtStat != 0 || rsp.fwStatus.IOCStatus != 0;
}

// One LUN of a device joined to one host disk, as pairLuns makes it. The name is counted by its
// length, not by a NUL, and goes through keepFound and recallFound in that form.
struct Found {
    uint16_t pid;
    uint32_t bus;
    uint32_t targetId;
    uint8_t lun[8];
    std::string name;
};

// The key under which a listing's names are kept: no request the driver is
// sent starts with it.
std::string osNamesKey(uint16_t wanted)
{
    // The id is appended as its two raw bytes, so every id, and the value for all devices, has its
    // own entry. The length is given explicitly because either byte may be zero.
    std::string key = "library:os-device-names:";
    key.append(reinterpret_cast<const char*>(&wanted), sizeof wanted);
    return key;
}

// Kept as one byte (1: a read of the walk failed or was refused), then the
// entries.
void keepFound(uint32_t ctrlId, const std::string& key, const std::vector<Found>& found, bool incomplete)
{
    // After the flag byte each entry is a 20-byte head and the name, unpadded: pid at 0, bus at 2,
    // target at 6, LUN at 10, name length at 18, name at 20. One entry with an 8-character name
    // makes 1 + 20 + 8 = 29 bytes. recallFound reads the same offsets, so both must change
    // together.
    std::vector<uint8_t> bytes(1, incomplete ? 1 : 0);
    for (const Found& f : found) {
        // The stored length has 16 bits. The clipped value also sizes the entry and the copy, so
        // the reader's step to the next entry stays right for a longer name.
        const uint16_t length = static_cast<uint16_t>(std::min<size_t>(f.name.size(), 0xFFFF));
        // Kept as an index and not as a pointer, because the resize may move the storage.
        const size_t at = bytes.size();
        bytes.resize(at + 20 + length);
        std::memcpy(&bytes[at], &f.pid, 2);
        std::memcpy(&bytes[at + 2], &f.bus, 4);
        std::memcpy(&bytes[at + 6], &f.targetId, 4);
        std::memcpy(&bytes[at + 10], f.lun, 8);
        std::memcpy(&bytes[at + 18], &length, 2);
        std::memcpy(&bytes[at + 20], f.name.data(), length);
    }
    vt8KeepAnswer(ctrlId, key, bytes.data(), bytes.size());
}

bool recallFound(uint32_t ctrlId, const std::string& key, std::vector<Found>& found, bool* incomplete)
{
    // False sends the caller to a fresh walk. A listing that was kept but found no names is one
    // byte long and returns true with `found` empty, so an empty result is not searched for again.
    std::vector<uint8_t> bytes;
    if (!vt8KeptBytes(ctrlId, key, bytes) || bytes.empty())
        return false;
    found.clear();
    *incomplete = bytes[0] != 0;
    // The loop condition guarantees the 20 bytes of the head before they are read. The name is
    // checked separately, since its length is known only once the head has been copied.
    for (size_t at = 1; at + 20 <= bytes.size();) {
        Found f;
        uint16_t length;
        std::memcpy(&f.pid, &bytes[at], 2);
        std::memcpy(&f.bus, &bytes[at + 2], 4);
        std::memcpy(&f.targetId, &bytes[at + 6], 4);
        std::memcpy(f.lun, &bytes[at + 10], 8);
        std::memcpy(&length, &bytes[at + 18], 2);
        // A name that would run past the kept bytes ends the list; the entries before it stay in
        // `found`.
        if (at + 20 + length > bytes.size())
            break;
        f.name.assign(reinterpret_cast<const char*>(&bytes[at + 20]), length);
        found.push_back(std::move(f));
        at += 20 + length;
    }
    return true;
}

// The LUN list of one device; false when REPORT LUNS failed (`rsp` holds
// that command's response).
bool lunListOf(uint32_t ctrlId, uint16_t pid, std::vector<uint8_t>& list, uint16_t* count, VT8_CMD_RSP_T* rsp,
               uint32_t* rc)
{
    // Asks in two steps. 16 bytes hold the 8-byte list header and one 8-byte LUN, which is enough
    // for a device with a single unit and tells the count for the others.
    list.assign(16, 0);
    *count = 0;
    std::memset(rsp, 0, sizeof *rsp);
    uint32_t held = 0;
    *rc = reportLunsScsiCmd(ctrlId, pid, 16, list.data(), count, 0, rsp, &held);
    if (*rc != 0) {
        vt8DebugLog(VT8_DBG_ERROR, "%s:  ReportLuns failed for persistentId=0x%x", "getOsDevicesName", pid);
        *count = 0;
        return false;
    }
    if (*count > 1) {
        // The second request is sized from the first count: 3 LUNs need 8 * 3 + 8 = 32 bytes. The
        // count is widened first, so the product is not computed in 16 bits.
        list.assign(8 * size_t(*count) + 8, 0);
        // The second call's count goes here and is not used; the first count stays in force and is
        // then cut to the entries that really arrived. `held` is shared, so it describes the later
        // call.
        uint16_t again = 0;
        std::memset(rsp, 0, sizeof *rsp);
        *rc = reportLunsScsiCmd(ctrlId, pid, static_cast<uint32_t>(list.size()), list.data(), &again, 0, rsp, &held);
        if (*rc != 0) {
            vt8DebugLog(VT8_DBG_ERROR, "%s:  ReportLuns failed for persistentId=0x%x", "getOsDevicesName", pid);
            *count = 0;
            return false;
        }
    }
    // Only the entries the list holds: no byte past them is read.
    *count = static_cast<uint16_t>(std::min<size_t>(*count, vt8LunEntries(vt8LunList(list, held))));
    // Cuts the list to its header and the counted entries, because pairLuns takes the size of the
    // vector as the number of bytes that arrived.
    list.resize(8 + 8 * size_t(*count));
    return true;
}

// Pairs a device's LUNs, in list order, with its disks.
void pairLuns(const Vt8TargetDevice& t, const std::vector<uint8_t>& list, uint16_t count, const Vt8OsDiskList& disks,
              std::vector<Found>& found)
{
    // The match is by position: the first LUN takes the first disk with the device's id, the
    // second LUN the next one. With disks of ids 5, 7, 5, device 5 gets entries 0 and 2 for its
    // two LUNs. It therefore depends on the disk list naming a device's disks in the order of its
    // LUN list.
    const fw::DeviceAnswerView luns = vt8LunList(list, static_cast<uint32_t>(list.size()));
    size_t next = 0;
    for (uint16_t k = 0; k < count; ++k) {
        size_t d = next;
        while (d < disks.listCount && disks.entry[d].persistentId != t.persistentId)
            ++d;
        // No disk of this device is left, so the remaining LUNs get no entry at all, not one with
        // an empty name.
        if (d >= disks.listCount)
            break;
        // The search resumes behind the disk just taken, so one call cannot give the same disk to
        // two LUNs.
        next = d + 1;
        Found f;
        f.pid = t.persistentId;
        f.bus = t.bus;
        f.targetId = t.targetId;
        const uint64_t lun = vt8LunValue(luns, k);
        std::memcpy(f.lun, &lun, 8);
        const Vt8OsDisk& disk = disks.entry[d];
        // The stated length is limited to the array, so the name needs no terminating NUL and a
        // larger length reads nothing past the field.
        f.name.assign(disk.name, std::min<size_t>(disk.nameLength, sizeof disk.name));
        found.push_back(f);
    }
}

// Reads blocks of one logical unit through the controller.
class UnitReader : public Vt8BlockReader {
public:
    // `failedRead` may be null when the caller does not want the reason of a failure. Otherwise it
    // is kept as a pointer and must outlive the reader.
    UnitReader(uint32_t ctrlId, uint16_t pid, uint64_t lun, uint16_t blockSize, uint64_t context,
               VT8_CMD_RSP_T* failedRead)
        : ctrlId_(ctrlId), pid_(pid), lun_(lun), blockSize_(blockSize), context_(context), failedRead_(failedRead)
    {
    }
    uint32_t read(uint64_t firstBlock, uint16_t count, uint8_t* buffer) override
    {
        VT8_CMD_RSP_T rsp;
        // Cleared for each read, so that nothing from an earlier block is taken for the status of
        // this one.
        std::memset(&rsp, 0, sizeof rsp);
        // The buffer must hold count * blockSize bytes: 8 blocks of 512 make a transfer of 4096.
        // The count is widened before the product is formed.
        uint32_t rc = getDeviceLBAData(ctrlId_, pid_, lun_, buffer, firstBlock, count, uint32_t(count) * blockSize_,
                                       context_, &rsp);
        // A call that returned 0 but left a driver errno in the response is turned into a failure
        // here, so vt8BootIndicator has a single value to test.
        if (rc == 0 && rsp.comStatus != 0)
            rc = VT8_STATUS_IOCTL_FAILED;
        // Written on failure only. A successful read leaves what the caller's response already
        // held, and a later failure replaces an earlier one.
        if (rc != 0 && failedRead_)
            std::memcpy(failedRead_, &rsp, sizeof rsp);
        return rc;
    }

private:
    uint32_t ctrlId_;
    uint16_t pid_;
    uint64_t lun_;
    uint16_t blockSize_;
    uint64_t context_;
    VT8_CMD_RSP_T* failedRead_;
};

}  // namespace

// Reads block 0 and stops there unless the table has a GPT protective entry; then it also reads
// the GPT header in block 1 and the entry array that the header points to. The indicator is set on
// every path, whatever the return value, so a caller may store it after a failure too.
uint32_t vt8BootIndicator(Vt8BlockReader& reader, uint64_t sizeInBlocks, uint16_t blockSize, uint8_t* indicator)
{
    if (blockSize == 0 || blockSize < sizeof(MbrBlock)) {
        // A block size the drive reported as 0 (or too small for a partition
        // table) tells nothing.
        *indicator = VT8_BOOT_UNKNOWN;
        return kStatusNotBootDevice;
    }
    std::vector<uint8_t> block(blockSize, 0);
    uint32_t rc = reader.read(0, 1, block.data());
    if (rc != 0) {
        *indicator = VT8_BOOT_UNKNOWN;
        return rc;
    }
    MbrBlock mbr;
    std::memcpy(&mbr, block.data(), sizeof mbr);
    // A missing 0x55 0xAA signature is a valid finding, not an error: the return value is 0 and
    // the indicator says that there is no partition table.
    if (mbr.signature[0] != 0x55 || mbr.signature[1] != 0xAA) {
        *indicator = VT8_BOOT_NO_PARTITION_TABLE;
        return 0;
    }
    bool protective = false;
    // One protective entry in any slot is enough, so a table that mixes it with ordinary entries
    // is also checked as GPT.
    for (const MbrPartitionEntry& e : mbr.partition)
        protective = protective || e.type == MBR_TYPE_GPT_PROTECTIVE;
    if (protective) {
        // Clears the bytes of block 0, so that they cannot be mistaken for the header in block 1.
        std::fill(block.begin(), block.end(), 0);
        rc = reader.read(1, 1, block.data());
        if (rc != 0) {
            *indicator = VT8_BOOT_UNKNOWN;
            return rc;
        }
        GptHeader h;
        std::memcpy(&h, block.data(), sizeof h);
        if (std::memcmp(h.signature, "EFI PART", 8) != 0) {
            // A protective entry without a GPT header: unknown.
            *indicator = VT8_BOOT_UNKNOWN;
            return 0;
        }
        // Turns the entry count into whole blocks, rounded up. 128 entries of 128 bytes are 16384
        // bytes: 32 blocks of 512, or 4 blocks of 4096. A count of zero gives no blocks, and the
        // array is then not read.
        uint64_t bytes = uint64_t(h.numberOfEntries & 0xFFFF) * sizeof(GptEntry);
        bytes = std::min(bytes, kMaxGptArrayBytes);
        uint64_t blocks = (bytes + blockSize - 1) / blockSize;
        if (blocks > 0) {
            // The start is tested first so that the subtraction cannot wrap, and no sum is formed
            // that could overflow. On a unit of 100 blocks, an array of 32 blocks starting at 90
            // is refused, as only 10 are left.
            if (h.partitionEntryLba >= sizeInBlocks || blocks > sizeInBlocks - h.partitionEntryLba) {
                *indicator = VT8_BOOT_UNKNOWN;
                return VT8_STATUS_INVALID_PARAMETER;
            }
            std::vector<uint8_t> entries(blocks * blockSize, 0);
            // What counts for the result is that the array can be read; the contents of the
            // entries do not change the indicator.
            rc = reader.read(h.partitionEntryLba, static_cast<uint16_t>(blocks), entries.data());
            if (rc != 0) {
                *indicator = VT8_BOOT_UNKNOWN;
                return rc;
            }
        }
    }
    *indicator = VT8_BOOT_PARTITION_TABLE;
    return 0;
}

// Sends one READ (10) through the SCSI passthrough and copies the blocks to the caller only after
// all of them have arrived. `transferLength` has to be blockCount times the unit's block size,
// which is not checked here. `rsp` must not be null, since a short read writes its status there.
uint32_t getDeviceLBAData(uint32_t ctrlId, uint16_t persistentId, uint64_t lun, void* buffer, uint64_t firstBlock,
                          uint16_t blockCount, uint32_t transferLength, uint64_t context, VT8_CMD_RSP_T* rsp)
{
    // READ (10) addresses 32-bit block numbers only.
    if (firstBlock > 0xFFFFFFFFull)
        return VT8_STATUS_INVALID_PARAMETER;
    // The data lands here first, so a failed or short read leaves the caller's buffer as it was.
    std::vector<uint8_t> work(transferLength, 0);
    VT8_SCSI_PASSTHRU_T rec;
    std::memset(&rec, 0, sizeof rec);
    rec.header.info = VT8_HEADER_TYPE_SINGLE;
    rec.header.availableSizeInBytes = sizeof rec;
    std::memcpy(rec.lun, &lun, 8);
    rec.persistentId = persistentId;
    rec.direction = 2;
    rec.cdbLength = 12;
    rec.cdb[0] = SCSI_OP_READ10;
    // SCSI command blocks are big-endian: the block number fills bytes 2 to 5 and the block count
    // bytes 7 and 8. Block 0x1234 is stored as 00 00 12 34.
    scsiPutBe32(rec.cdb + 2, static_cast<uint32_t>(firstBlock));
    scsiPutBe16(rec.cdb + 7, blockCount);
    // Element 0 carries the request record into the library and element 1 takes the data out. Both
    // point at locals of this function, which stay alive until the call has returned.
    VT8_DATA_BUF_T bufs[2];
    std::memset(bufs, 0, sizeof bufs);
    bufs[0].u.address = vt8BufAddr(&rec);
    bufs[0].length = sizeof rec;
    bufs[0].flags = VT8_DATA_FLAG_IN_TO_LIB;
    bufs[1].u.address = vt8BufAddr(work.data());
    bufs[1].length = transferLength;
    bufs[1].flags = VT8_DATA_FLAG_OUT_OF_LIB;
    VT8_MPI_COMMAND_PARAM_T block;
    block.ctrlId = ctrlId;
    block.numDataBufElements = 2;
    block.timeout = 0;
    block.context = context;
    block.pVt8Rsp = rsp;
    block.databuf = bufs;
    uint8_t busy = 0;
    uint32_t arrived = 0;
    // `busy` is tested before the return code: a busy controller yields 1 whatever else came back,
    // and the number of bytes that arrived is not looked at.
    uint32_t rc = issueSCSIPassthruCmd(&block, &busy, 1, 0, &arrived);
    if (busy)
        return 1;
    // The blocks are read whole: a read of which less arrived failed.
    const fw::DeviceAnswerView blocks(fw::Answer(work.data(), arrived), transferLength);
    // When 4096 bytes were asked for and fewer arrived, the call itself may still have returned 0.
    // The status is put in the response as well, so that UnitReader passes it on with its copy.
    if (rc == 0 && !blocks.fits()) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: pid=0x%x %s", __func__, persistentId, fw::deviceUnfitWords(blocks).c_str());
        rsp->VTStatus = VT8_STATUS_FW_SCSI_IO;
        return VT8_STATUS_FW_SCSI_IO;
    }
    if (rc == 0 && transferLength != 0)
        std::memcpy(buffer, blocks.bytes(), transferLength);
    return rc;
}

uint32_t getPartitionInfo(uint32_t ctrlId, uint16_t persistentId, uint64_t lun, uint64_t sizeInBlocks,
                          uint16_t blockSize, uint8_t* bootIndicator, uint64_t context, VT8_CMD_RSP_T* failedRead)
{
    // Binds the device, LUN and block size to a reader, so that vt8BootIndicator knows nothing of
    // controllers and can work on any Vt8BlockReader.
    UnitReader reader(ctrlId, persistentId, lun, blockSize, context, failedRead);
    return vt8BootIndicator(reader, sizeInBlocks, blockSize, bootIndicator);
}

namespace {

// The operating-system names of the device `wanted` (or of every usable
// target): the driver's map of targets, less those the firmware does not
// expose, paired LUN by LUN with the host's disks. 0, or the status of the
// failure, set in the response. `incomplete` is set when a read of a device
// failed or was refused: a unit it left unread may be one of the disks.
uint32_t findOsDevices(LibCmdParam* plcp, uint16_t wanted, std::vector<Found>& found, bool* incomplete)
{
    // The log lines carry the name of the command and not that of this helper.
    static const char* const me = "getOsDevicesName";
    VT8_CMD_RSP_T& rsp = plcp->cmdRsp;
    auto map = std::make_unique<Vt8TargetDeviceMap>();
    std::memset(map.get(), 0, sizeof *map);
    uint32_t err = 0;
    uint32_t rc = getTargetDeviceInfoList(plcp->ctrlId, map.get(), &err);
    if (rc != 0) {
        rsp.comStatus = err;
        vt8DebugLog(VT8_DBG_ERROR, "%s: getTargetDeviceInfoList failed with return value 0x%x, comStatus 0x%x", me, rc,
                    err);
        return fail(rsp, rc);
    }
    // The devices the firmware exposes: JBOD drives, then logical drives.
    std::vector<uint16_t> ids(2 * VT8_DEVICE_LIST_CAPACITY, 0);
    uint16_t jbods = 0, lds = 0;
    // A list that cannot be read leaves every device of its kind unknown.
    if (getVt8DeviceList(plcp->ctrlId, 23, 0, &jbods, ids.data(), VT8_DEVICE_LIST_CAPACITY) != 0) {
        jbods = 0;
        *incomplete = true;
    }
    // The logical drives are written directly behind the JBOD ids, for which the vector has room
    // for two full lists. With 3 JBODs and 2 logical drives, the resize below leaves 5 ids. If the
    // first list failed, `jbods` is 0 and this one starts at the front.
    if (getVt8DeviceList(plcp->ctrlId, 64, 0, &lds, ids.data() + jbods, VT8_DEVICE_LIST_CAPACITY) != 0) {
        lds = 0;
        *incomplete = true;
    }
    ids.resize(size_t(jbods) + lds);
    // With no ids at all, be it because both lists failed or because both were empty, the filter
    // is skipped and every target of the driver's map stays in.
    if (!ids.empty()) {
        for (uint16_t i = 0; i < map->count; ++i) {
            Vt8TargetDevice& t = map->entry[i];
            if (std::find(ids.begin(), ids.end(), t.persistentId) != ids.end())
                continue;
            vt8DebugLog(VT8_DBG_DETAIL, "%s:  Device not found PId=0x%x", me, t.persistentId);
            // The entry is blanked in place and not removed, so the map's count stays valid. This
            // has to happen before the disks are gathered, because getOsDiskInformation is given
            // this same map.
            t.persistentId = kNone;
            t.bus = 0xFF;
            t.devHandle = kNone;
            t.targetId = kNone;
        }
    }
    auto disks = std::make_unique<Vt8OsDiskList>();
    std::memset(disks.get(), 0, sizeof *disks);
    // A failure here is logged but does not end the command: the walk goes on with whatever the
    // disk list holds, and a list left zeroed simply yields no names.
    uint32_t dr = getOsDiskInformation(plcp->ctrlId, plcp->context, map.get(), disks.get(), incomplete);
    if (dr != 0)
        vt8DebugLog(VT8_DBG_ERROR, "%s: getOsDiskInformation failed 0x%x", me, dr);

    std::vector<uint8_t> list;
    uint16_t count = 0;
    // Holds the response of the REPORT LUNS requests, so that one failing device in the walk over
    // all of them does not leave its status in the command's own response.
    VT8_CMD_RSP_T scratch;
    uint32_t lr = 0;
    if (wanted == VT8_ALL_DEVICES) {
        // Every usable target; one the firmware does not expose is passed
        // over, not the end of the walk.
        for (uint16_t i = 0; i < map->count; ++i) {
            const Vt8TargetDevice& t = map->entry[i];
            if (t.persistentId == kNone)
                continue;
            // On failure the count is 0, so the pairing below adds nothing for this device and the
            // walk goes on to the next one.
            if (!lunListOf(plcp->ctrlId, t.persistentId, list, &count, &scratch, &lr))
                *incomplete = true;
            pairLuns(t, list, count, *disks, found);
        }
    } else {
        // The first map may have had entries blanked by the filter, so the wanted id is looked up
        // in a fresh copy. A device the driver knows but the firmware does not expose is thus
        // still found here.
        auto again = std::make_unique<Vt8TargetDeviceMap>();
        std::memset(again.get(), 0, sizeof *again);
        rc = getTargetDeviceInfoList(plcp->ctrlId, again.get(), &err);
        if (rc != 0) {
            rsp.comStatus = err;
            vt8DebugLog(VT8_DBG_ERROR, "%s: getTargetDeviceInfoList failed with return value 0x%x, comStatus 0x%x", me,
                        rc, err);
            return fail(rsp, rc);
        }
        const Vt8TargetDevice* target = nullptr;
        // The loop does not stop at a match; if an id occurs twice, the last entry is used.
        for (uint16_t i = 0; i < again->count; ++i)
            if (again->entry[i].persistentId == wanted)
                target = &again->entry[i];
        if (target == nullptr) {
            vt8DebugLog(VT8_DBG_ERROR, "%s: persistentId=0x%x not found in the driver's map", me, wanted);
            rsp.comStatus = err;
            rsp.dataBufStatus.numberOfElements = plcp->numDataBufElements;
            return fail(rsp, VT8_STATUS_DEVICE_NOT_FOUND);
        }
        vt8DebugLog(VT8_DBG_DETAIL, "%s:  Issue report LUNS to ## bus=0x%x nTargetId=0x%x", me, target->bus,
                    target->targetId);
        if (!lunListOf(plcp->ctrlId, wanted, list, &count, &scratch, &lr)) {
            // The whole response is replaced first and the status set afterwards; in the other
            // order the copy would overwrite it.
            std::memcpy(&rsp, &scratch, sizeof rsp);
            return fail(rsp, lr);
        }
        pairLuns(*target, list, count, *disks, found);
    }
    return 0;
}

}  // namespace

// Checks the caller's buffer, takes the names from the kept listing or from a new walk, then lays
// them out as an array of equal-sized elements behind an 8-byte header. A buffer too small for all
// the names is not an error: it gets the elements that fit.
uint32_t getOsDevicesName(LibCmdParam* plcp)
{
    static const char* const me = "getOsDevicesName";
    VT8_CMD_RSP_T& rsp = plcp->cmdRsp;
    if (plcp->numDataBufElements == 0) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: Exit, nRetValue=0x%x", me, VT8_STATUS_DATA_BUF_COUNT_ZERO);
        return fail(rsp, VT8_STATUS_DATA_BUF_COUNT_ZERO);
    }
    // Marked before the checks, so that a command refused by one of them reports its buffer as
    // pending with length 0.
    vt8SetBufResult(rsp, 0, 0, VT8_BUF_STATUS_PENDING);
    VT8_CTRL_T* ctrl = nullptr;
    getSystemCtrlWithoutMutex(plcp->ctrlId, &ctrl);
    if (ctrl == nullptr)
        return fail(rsp, VT8_STATUS_INVALID_CTRL_ID);
    VT8_DATA_BUF_T& out = plcp->databuf[0];
    if (vt8BufPtr(out) == nullptr || out.length == 0) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: Buffer too short, plcp->databuf[0].length=0x%x, status=0x%x", me, out.length,
                    VT8_STATUS_BUFFER_TOO_SHORT);
        return fail(rsp, VT8_STATUS_BUFFER_TOO_SHORT);
    }
    if (out.flags != VT8_DATA_FLAG_OUT_OF_LIB) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: buffer[0] data flag is invalid", me);
        return fail(rsp, VT8_STATUS_INVALID_DATA_BUF_FLAG);
    }
    // Copied bytewise, so the parameter bytes need not be aligned for a 16-bit read.
    uint16_t wanted;
    std::memcpy(&wanted, plcp->smallParams, 2);

    // The names found are kept with the controller's answers (the same
    // rule drops them): the facade asks twice when its first buffer is too
    // short, and the walk over the operating system's disks is done once.
    const std::string key = osNamesKey(wanted);
    std::vector<Found> found;
    bool incomplete = false;
    if (!recallFound(plcp->ctrlId, key, found, &incomplete)) {
        const uint32_t rc = findOsDevices(plcp, wanted, found, &incomplete);
        if (rc != 0)
            return rc;
        // A walk that failed outright has already returned, so the next request tries again. One
        // that was merely incomplete is kept together with its flag, and a repeated request
        // reports the same status.
        keepFound(plcp->ctrlId, key, found, incomplete);
    }

    // All elements have the size that the longest name needs. For 8 characters, 8 + 33 + 3 = 44 is
    // already a multiple of 4; for 9, 45 is masked down to 44, which still holds the 42 bytes
    // needed.
    size_t longest = 0;
    for (const Found& f : found)
        longest = std::max(longest, f.name.size());
    // Room for the head, the name and its NUL, in whole 32-bit words.
    uint32_t elementSize = found.empty() ? 36 : static_cast<uint32_t>((longest + 33 + 3) & ~size_t(3));
    elementSize = std::max<uint32_t>(elementSize, VT8_OS_DEVICE_NAME_HEAD + 1);
    // A 100-byte buffer with 44-byte elements has room for (100 - 8) / 44 = 2. The header tells
    // the number found as well as the number written, so a caller that sees 5 found can come back
    // with 8 + 5 * 44 = 228 bytes.
    size_t room = out.length >= 8 ? (out.length - 8) / elementSize : 0;
    size_t written = std::min(room, found.size());
    uint8_t* base = vt8BufPtr(out);
    // Clears the header and the elements about to be written, which also zeroes the gaps between
    // fields. Bytes of the caller's buffer beyond them are left alone.
    std::memset(base, 0, std::min<size_t>(out.length, 8 + written * elementSize));
    for (size_t i = 0; i < written; ++i) {
        // The offsets here are those of the caller's layout, with aligned fields, and differ from
        // the packed ones in keepFound.
        uint8_t* e = base + 8 + i * elementSize;
        const Found& f = found[i];
        std::memcpy(e, &f.pid, 2);
        std::memcpy(e + 4, &f.bus, 4);
        std::memcpy(e + 8, &f.targetId, 4);
        std::memcpy(e + 16, f.lun, 8);
        uint16_t length = static_cast<uint16_t>(f.name.size());
        std::memcpy(e + 24, &length, 2);
        std::memcpy(e + VT8_OS_DEVICE_NAME_HEAD, f.name.data(), f.name.size());
        // Stays inside the element, as the element size was computed from the longest name plus
        // this byte.
        e[VT8_OS_DEVICE_NAME_HEAD + f.name.size()] = '\0';
    }
    // A list that a failed or refused read may have left short says so in
    // its header: status 1, the names found but maybe not all of them.
    if (out.length >= 8)
        setApiArrayHeader(base, incomplete ? VT8_BUF_STATUS_PENDING : VT8_BUF_STATUS_FILLED,
                          static_cast<uint16_t>(found.size()), static_cast<uint16_t>(written),
                          static_cast<uint16_t>(elementSize));
    rsp.VTStatus = 0;
    rsp.dataBufStatus.numberOfElements = plcp->numDataBufElements;
    vt8SetBufResult(rsp, 0, out.length, VT8_BUF_STATUS_FILLED);
    for (uint32_t i = 1; i < plcp->numDataBufElements && i < VT8_MAX_DATA_BUFS; ++i)
        rsp.dataBufStatus.dataBuffer[i] = VT8_DATA_BUF_RESULT_T{0, 0};
    return 0;
}

// Settles the answer in stages: a logical drive in certain progress states gets an unknown
// indicator without any block read, another logical drive counts as one unit, and otherwise the
// drive's units are listed. The chosen units are then read one after the other, and each gives one
// record.
uint32_t getBootDeviceInfo(LibCmdParam* plcp)
{
    static const char* const me = "getBootDeviceInfo";
    VT8_CMD_RSP_T& rsp = plcp->cmdRsp;
    uint32_t count = plcp->numDataBufElements;
    if (count < 2) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: Exit, plcp->cmdRsp.VTStatus=0x%x", me, VT8_STATUS_DATA_BUF_COUNT_INVALID);
        return fail(rsp, VT8_STATUS_DATA_BUF_COUNT_INVALID);
    }
    // The caller's element count may be larger than the response's status array, hence the second
    // bound.
    for (uint32_t i = 0; i < count && i < VT8_MAX_DATA_BUFS; ++i)
        vt8SetBufResult(rsp, i, 0, VT8_BUF_STATUS_PENDING);
    VT8_CTRL_T* ctrl = nullptr;
    getSystemCtrlWithoutMutex(plcp->ctrlId, &ctrl);
    if (ctrl == nullptr)
        return fail(rsp, VT8_STATUS_INVALID_CTRL_ID);
    VT8_DATA_BUF_T& in = plcp->databuf[0];
    VT8_DATA_BUF_T& out = plcp->databuf[1];
    // The 8 bytes cover the header that is validated next and the size field at offset 4.
    if (vt8BufPtr(in) == nullptr || in.length < 8)
        return fail(rsp, VT8_STATUS_BUFFER_TOO_SHORT);
    uint32_t rc = validateVT8APIHeaderInfo(vt8BufPtr(in));
    if (rc != 0)
        return fail(rsp, rc);
    uint32_t avail;
    std::memcpy(&avail, vt8BufPtr(in) + 4, 4);
    // The request is read whole: it must be there.
    if (avail == 0 || avail > in.length || in.length < sizeof(VT8_BOOT_DEVICE_INPUT_T)) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: Incorrect length [availableSizeInBytes] [%u]", me, avail);
        return fail(rsp, VT8_STATUS_INVALID_PARAMETER);
    }
    if (in.flags != VT8_DATA_FLAG_IN_TO_LIB) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: buffer[0] data flag is invalid", me);
        return fail(rsp, VT8_STATUS_INVALID_DATA_BUF_FLAG);
    }
    if (vt8BufPtr(out) == nullptr || out.length == 0) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: Buffer too short, plcp->databuf[1].length=0x%x, status=0x%x", me, out.length,
                    VT8_STATUS_BUFFER_TOO_SHORT);
        return fail(rsp, VT8_STATUS_BUFFER_TOO_SHORT);
    }
    if (out.flags != VT8_DATA_FLAG_OUT_OF_LIB) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: buffer[1] data flag is invalid", me);
        return fail(rsp, VT8_STATUS_INVALID_DATA_BUF_FLAG);
    }
    VT8_BOOT_DEVICE_INPUT_T request;
    std::memcpy(&request, vt8BufPtr(in), sizeof request);
    uint16_t pid = request.persistentId;
    bool allLuns = plcp->smallParams[0] == VT8_BOOT_ALL_LUNS;

    // Copies as much of the answer as the caller's buffer takes. Without `statuses`, the buffer
    // results stay pending as set at the start. It also resets VTStatus to 0, so a failure must be
    // entered after this call.
    auto reply = [&](const std::vector<uint8_t>& bytes, bool statuses) {
        std::memcpy(vt8BufPtr(out), bytes.data(), std::min<size_t>(out.length, bytes.size()));
        rsp.VTStatus = 0;
        if (statuses) {
            rsp.dataBufStatus.numberOfElements = count;
            for (uint32_t i = 0; i < count && i < VT8_MAX_DATA_BUFS; ++i)
                rsp.dataBufStatus.dataBuffer[i] = VT8_DATA_BUF_RESULT_T{0, 0};
            vt8SetBufResult(rsp, 0, in.length, VT8_BUF_STATUS_FILLED);
            vt8SetBufResult(rsp, 1, out.length, VT8_BUF_STATUS_FILLED);
        }
    };
    // Writes over the front of `bytes`, which must already be large enough; the records start at
    // offset 8.
    auto header = [](std::vector<uint8_t>& bytes, uint16_t n) {
        VT8_API_HEADER_ARRAY h;
        std::memset(&h, 0, sizeof h);
        h.info = VT8_HEADER_FILLED_ARRAY;
        h.availableNumberOfElements = h.numberOfArrayElements = n;
        h.sizeOfEachElementInBytes = sizeof(VT8_BOOT_DEVICE_INFO_T);
        std::memcpy(bytes.data(), &h, sizeof h);
    };

    uint8_t progress[32] = {0};
    const uint32_t progressRead = getLDProgress(plcp->ctrlId, pid, progress, plcp->context);
    // Only a short answer ends the command here. Another failure falls through, since the id may
    // belong to a drive that is not a logical one.
    if (progressRead == VT8_STATUS_DATA_BUF_LENGTH)
        return fail(rsp, progressRead);   // a virtual drive whose progress arrived short
    if (progressRead == 0 && (progress[20] == 3 || progress[20] == 5)) {
        std::vector<uint8_t> bytes(8 + sizeof(VT8_BOOT_DEVICE_INFO_T), 0);
        header(bytes, 1);
        VT8_BOOT_DEVICE_INFO_T e;
        std::memset(&e, 0, sizeof e);
        e.persistentId = pid;
        e.bootIndicator = VT8_BOOT_UNKNOWN;
        std::memcpy(bytes.data() + 8, &e, sizeof e);
        reply(bytes, false);
        return 0;
    }
    if (pid == kNone)
        return fail(rsp, kStatusNotBootDevice);

    // One thing to be read for a partition table. `nvme` decides whether `nsid` or `lun`
    // identifies it, both when matching the request and in the record returned.
    struct Unit {
        uint64_t lun;
        uint32_t nsid;
        bool nvme;
        uint64_t blocks;
        uint16_t blockSize;
    };
    std::vector<Unit> units;
    // Two fields are taken from the record: the block size at offset 14 and the size in blocks at
    // 16. The latter ends exactly at byte 24, the size of this array.
    uint8_t ld[24] = {0};
    const uint32_t ldRead = getVt8VirtualdriveInfo(plcp->ctrlId, pid, ld, plcp->context);
    if (ldRead == VT8_STATUS_DATA_BUF_LENGTH)
        return fail(rsp, ldRead);   // a virtual drive whose record arrived short
    if (ldRead == 0) {
        Unit u{0, 0, false, 0, 0};
        std::memcpy(&u.blocks, ld + 16, 8);
        std::memcpy(&u.blockSize, ld + 14, 2);
        vt8DebugLog(VT8_DBG_DETAIL, "%s: VD: persistentId=0x%x vdSize=0x%lx userDatablockSize=0x%x", me, pid,
                    static_cast<unsigned long>(u.blocks), u.blockSize);
        units.push_back(u);
    } else {
        bool readFailed = false;   // a read of the drive failed: rsp holds its answer
        VT8_CMD_RSP_T workRsp;   // the last read's response: what arrived of each list
        std::memset(&workRsp, 0, sizeof workRsp);
        // Fetches up to n units as two parallel lists, a reference and an information record for
        // each. By the sizes noted below, 3 units take 8 + 3 * 16 = 56 and 8 + 3 * 88 = 272 bytes.
        // It replaces both vectors, so views made of them earlier must not be used afterwards.
        auto limited = [&](size_t n, std::vector<uint8_t>& refs, std::vector<uint8_t>& info, uint32_t* result) {
            refs.assign(VT8_AU_REF_SIZE * n + 8, 0);   // 24 bytes for one unit
            info.assign(VT8_AU_INFO_SIZE * n + 8, 0);  // 96 bytes for one unit
            std::vector<uint8_t> packet(vt8LibCmdParamSize(4), 0);
            auto* work = reinterpret_cast<LibCmdParam*>(packet.data());
            VT8_DCMD_PASSTHRU_T frame;
            std::memset(&frame, 0, sizeof frame);
            work->ctrlId = plcp->ctrlId;
            work->numDataBufElements = 4;
            work->context = plcp->context;
            work->databuf[0] = VT8_DATA_BUF_T{{vt8BufAddr(&frame)}, sizeof frame, VT8_DATA_FLAG_IN_TO_LIB, {}};
            work->databuf[1] = VT8_DATA_BUF_T{{0}, 0, VT8_DATA_FLAG_IN_TO_LIB, {}};
            work->databuf[2] = VT8_DATA_BUF_T{{vt8BufAddr(refs.data())}, static_cast<uint32_t>(refs.size()),
                                              VT8_DATA_FLAG_OUT_OF_LIB, {}};
            work->databuf[3] = VT8_DATA_BUF_T{{vt8BufAddr(info.data())}, static_cast<uint32_t>(info.size()),
                                              VT8_DATA_FLAG_OUT_OF_LIB, {}};
            VT8_CMD_RSP_T failedRead;
            std::memset(&failedRead, 0, sizeof failedRead);
            *result = fillLimitedPDAUInfoForNSPF(work, plcp->ctrlId, pid, &failedRead);
            // Copied on success and on failure alike, because `lists` takes from it how many bytes
            // of each list arrived.
            std::memcpy(&workRsp, &work->cmdRsp, sizeof workRsp);
            if (*result != 0) {
                if (answerTellsWhy(failedRead)) {
                    // A read of the drive failed: its own answer says why.
                    vt8DebugLog(VT8_DBG_ERROR, "%s: a read of the device failed nRetValue=0x%x", me, *result);
                    std::memcpy(&rsp, &failedRead, sizeof rsp);
                    if (rsp.VTStatus == 0)
                        rsp.VTStatus = *result;
                    readFailed = true;
                } else if (work->cmdRsp.fwStatus.extStatus.dcmdStat.fwStatus != 0) {
                    vt8DebugLog(VT8_DBG_ERROR, "%s: fillLimitedPDAUInfoForNSPF failed nRetValue=0x%x", me, *result);
                    // `readFailed` stays false here, so the caller below replaces VTStatus with
                    // its own status while the firmware's status remains in the response.
                    std::memcpy(&rsp, &work->cmdRsp, sizeof rsp);
                } else {
                    vt8DebugLog(VT8_DBG_ERROR, "%s: Device is neither PD nor LD", me);
                }
                return false;
            }
            return true;
        };
        std::vector<uint8_t> refs, info;
        size_t arrived[2] = {0, 0};
        uint32_t result = 0;
        // Each list as it arrived (the library's reduced answer, its header
        // untyped): references and the information records' fields read.
        auto lists = [&]() {
            arrived[0] = std::min<size_t>(workRsp.dataBufStatus.dataBuffer[2].length, refs.size());
            arrived[1] = std::min<size_t>(workRsp.dataBufStatus.dataBuffer[3].length, info.size());
            return std::make_pair(
                fw::ReplyArrayView::untyped(fw::Answer(refs.data(), arrived[0]), VT8_AU_REF_SIZE),
                fw::ReplyArrayView::untyped(fw::Answer(info.data(), arrived[1]), VT8_AU_INFO_READ_BYTES));
        };
        // The first request is for one unit, because its headers already tell how many are
        // available.
        if (!limited(1, refs, info, &result))
            return fail(rsp, readFailed ? rsp.VTStatus : kStatusNotBootDevice);
        auto first = lists();
        if (!first.first.fits() || !first.second.fits()) {
            vt8DebugLog(VT8_DBG_ERROR, "%s: Could not read the drive's units: %s", me,
                        fw::unfitWords(first.first.fits() ? first.second.shape() : first.first.shape()).c_str());
            return fail(rsp, VT8_STATUS_DATA_BUF_LENGTH);
        }
        // The counts are copied out now: the next request reassigns the vectors that `first` looks
        // into.
        const uint16_t refAvail = first.first.available(), infoAvail = first.second.available();
        if (refAvail == 0 || infoAvail == 0) {
            vt8DebugLog(VT8_DBG_ERROR,
                        "%s: pPdAUInfoArray->arrayHeader.availableNumberOfElements == 0, hence returning back", me);
            return fail(rsp, kStatusNotBootDevice);
        }
        // The lists are fetched again only if both have more than one unit, and then for the
        // smaller number: 4 references and 3 records ask for 3. Otherwise the first answer is used
        // as it is.
        if (refAvail > 1 && infoAvail > 1) {
            std::memset(&rsp, 0, sizeof rsp);
            if (!limited(std::min(refAvail, infoAvail), refs, info, &result))
                return fail(rsp, readFailed ? rsp.VTStatus : kStatusNotBootDevice);
        }
        // Each list walked by its own element size, as far as both place
        // whole elements that arrived.
        const auto walked = lists();
        if (!walked.first.fits() || !walked.second.fits()) {
            vt8DebugLog(VT8_DBG_ERROR, "%s: Could not read the drive's units: %s", me,
                        fw::unfitWords(walked.first.fits() ? walked.second.shape() : walked.first.shape()).c_str());
            return fail(rsp, VT8_STATUS_DATA_BUF_LENGTH);
        }
        // References and records belong together by index, so the walk ends with the shorter list.
        const size_t n = std::min(walked.first.count(), walked.second.count());
        for (size_t i = 0; i < n; ++i) {
            const uint8_t* r = walked.first.at(i);
            const uint8_t* e = walked.second.at(i);
            Unit u;
            // The fields read here reach up to offset 75, so an element must give at least 76
            // bytes of its record.
            u.nvme = e[75] == 3;
            std::memcpy(&u.nsid, r + 4, 4);
            std::memcpy(&u.lun, r + 8, 8);
            std::memcpy(&u.blocks, e + 56, 8);
            std::memcpy(&u.blockSize, e + 44, 2);
            if (!allLuns) {
                uint64_t wantedLun;
                std::memcpy(&wantedLun, request.lun, 8);
                // An NVMe unit is matched by its namespace id and any other unit by the 8 bytes of
                // its LUN. The first match ends the search, so such a request yields one record.
                if (u.nvme ? u.nsid != request.namespaceId : u.lun != wantedLun)
                    continue;
                units.push_back(u);
                break;
            }
            units.push_back(u);
        }
        // Reached when the lists placed no whole element and also when none matched the LUN or
        // namespace asked for.
        if (units.empty()) {
            vt8DebugLog(VT8_DBG_ERROR, "%s: Device is neither PD nor LD", me);
            return fail(rsp, kStatusNotBootDevice);
        }
    }

    std::vector<uint8_t> bytes(8 + sizeof(VT8_BOOT_DEVICE_INFO_T) * units.size(), 0);
    header(bytes, static_cast<uint16_t>(units.size()));
    uint32_t failed = 0;
    VT8_CMD_RSP_T failedRead;
    std::memset(&failedRead, 0, sizeof failedRead);
    for (size_t i = 0; i < units.size(); ++i) {
        const Unit& u = units[i];
        uint8_t indicator = 0;
        uint64_t lun = u.nvme ? 0 : u.lun;
        // `failedRead` is shared by all units, but the loop ends at the first failure, so it holds
        // the answer of the unit that caused it.
        uint32_t pr =
            getPartitionInfo(plcp->ctrlId, pid, lun, u.blocks, u.blockSize, &indicator, plcp->context, &failedRead);
        VT8_BOOT_DEVICE_INFO_T e;
        std::memset(&e, 0, sizeof e);
        e.persistentId = pid;
        e.bootIndicator = indicator;
        if (u.nvme) {
            e.namespaceId = u.nsid;
            // An NVMe unit is identified by its namespace id; its LUN field is filled with 0xFF so
            // that it does not read as LUN 0.
            std::memset(e.lun, 0xFF, 8);
        } else {
            std::memcpy(e.lun, &u.lun, 8);
        }
        // Stored before the result is tested, so the unit that failed still has its record with
        // the unknown indicator. If the second of 3 units fails, the third record stays zero
        // although the header counts 3.
        std::memcpy(bytes.data() + 8 + i * sizeof e, &e, sizeof e);
        if (pr != 0) {
            vt8DebugLog(VT8_DBG_ERROR, "%s: getPartitionInfo failed with nRetValue 0x%x", me, pr);
            failed = pr;
            break;
        }
    }
    reply(bytes, true);
    if (failed != 0 && answerTellsWhy(failedRead)) {
        // The block read's own answer tells why it failed.
        rsp.VTStatus = failed;
        // The status fields are copied one by one, not the whole response, so that the buffer
        // results that `reply` has just entered are kept.
        rsp.comStatus = failedRead.comStatus;
        rsp.VTExtStat = failedRead.VTExtStat;
        rsp.fwStatus = failedRead.fwStatus;
    }
    return failed;
}
