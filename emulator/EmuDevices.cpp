// The devices behind an emulated controller: finding them, what they are
// made of, the first blocks of their logical units, and the MPI requests
// that reach them (SCSI IO, SMP pass-through, NVMe encapsulated) with the
// faults a state file can put on them.
#include "emulator/EmuDevices.h"
#include "emulator/EmuDriveMembers.h"
#include "emulator/EmuExpanders.h"
#include "emulator/EmuExpanderChip.h"

#include "emulator/EmuFaults.h"
#include "emulator/EmuLog.h"
#include "storagelib/abi/Mpi3.h"
#include "storagelib/abi/Mpi3Internal.h"
#include "storagelib/abi/ScsiDevice.h"
#include "storagelib/abi/Vt8Driver.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unordered_map>

namespace vt8emu {

namespace {

// IOC status values that the code below puts into reply frames on its own account. A fault's
// "iocStatus" member can put another number there.
constexpr uint16_t kIocInvalidField = 0x0007;
constexpr uint16_t kIocDeviceNotThere = 0x0043;
constexpr uint16_t kIocDataUnderrun = 0x0045;
constexpr uint16_t kIocProtocolError = 0x0047;
constexpr uint16_t kIocTaskTerminated = 0x0048;


// Gives the place text that messages start with, for example "<state path>: controllers[0]".
// Sections, entries and members are appended to it, so a complaint leads straight to the spot in
// the state file.
std::string ctrlWhere(size_t ctrl)
{
    return State::instance().path() + ": controllers[" + std::to_string(ctrl) + "]";
}

// "<controller's place>.<section>[<i>]".
std::string entryWhere(const std::string& ctrlPlace, const char* section, int i)
{
    return ctrlPlace + "." + section + "[" + std::to_string(i) + "]";
}

// Turns one entry of "drives" into a Device, with a default for each member the entry leaves out.
// The result keeps a pointer to the entry itself (j), not a copy, because less common members are
// read through it later. It therefore depends on the state's json staying in place.
Device fromDrive(size_t ctrl, const std::string& ctrlPlace, int i, const json& d)
{
    Device x;
    x.ctrl = ctrl;
    x.entry = i;
    x.j = &d;
    x.where = entryWhere(ctrlPlace, "drives", i);
    const std::string& w = x.where;
    const DriveMembers& m = driveMembersOf(d);
    const std::string_view iface = m.view(drv::interface, "SAS", w);
    // SAS is the fallback: an interface text other than exactly "SATA" or "NVMe" gives a SAS
    // drive.
    x.kind = iface == "SATA" ? DeviceKind::Sata : iface == "NVMe" ? DeviceKind::Nvme : DeviceKind::Sas;
    x.id = static_cast<uint16_t>(m.u64(drv::id, i, w));
    // Default handles start at 0x10 for drives, 0x0100 for enclosures and 0x0200 for virtual
    // drives. The first drive whose default would run into the enclosures' range is entry 240
    // (0x10 + 240 = 0x100). Such a drive needs an explicit devHandle.
    x.handle = static_cast<uint16_t>(m.u64(drv::devHandle, 0x10 + i, w));
    x.targetId = static_cast<uint32_t>(m.u64(drv::targetId, x.id, w));
    x.bus = static_cast<uint8_t>(m.u64(drv::osBus, 0, w));
    x.vendor = m.view(drv::vendor, "", w);
    x.product = m.view(drv::product, "", w);
    x.revision = m.view(drv::revision, "", w);
    x.serial = m.view(drv::serial, "", w);
    x.sectorSize = static_cast<uint32_t>(m.u64(drv::sectorSize, 512, w));
    x.physicalSectorSize = static_cast<uint32_t>(m.u64(drv::physicalSectorSize, x.sectorSize, w));
    x.blocks = m.u64(drv::blocks, 0, w);
    x.protectionType = static_cast<uint8_t>(m.u64(drv::protectionType, 0, w));
    x.luns = static_cast<unsigned>(m.u64(drv::luns, 1, w));
    x.sasAddress = m.u64(drv::sasAddress, 0, w);
    x.ssd = m.view(drv::media, "", w) == "SSD";
    // A rotation rate of 1 is how SCSI reports a medium that does not rotate, so an SSD gets 1 and
    // not 0, which would mean "not reported".
    x.rotationRate = static_cast<uint16_t>(m.u64(drv::rpm, x.ssd ? 1 : 7200, w));
    x.temperature = static_cast<int>(m.u64(drv::temperature, 30, w));
    x.sed = m.flag(drv::sed, false, w);
    x.sedType = static_cast<uint8_t>(m.u64(drv::sedType, x.sed ? 2 : 0, w));
    // The inner lookup is only the default: a drive that says nothing about T10 power conditions
    // follows its powerStateSettable member.
    x.t10Power = m.flag(drv::t10PowerConditions, m.flag(drv::powerStateSettable, false, w), w);
    x.failurePredicted = m.flag(drv::failurePredicted, false, w);
    const std::string_view state = m.view(drv::state, "", w);
    // Only these three state texts expose a drive. A missing state reads as "" and leaves it
    // hidden, whereas a virtual drive is exposed by default.
    x.exposed = state == "JBOD" || state == "AdvJBOD" || state == "exposed";
    // The logical unit's name: given, else one next to the SAS address, else
    // one made from the controller and the id (NVMe drives have no SAS
    // address).
    uint64_t made = 0x5000A0B100000000ULL | (uint64_t(ctrl & 0xFF) << 24) | (uint64_t(x.id) << 8);
    // The made-up name keeps its parts in separate bits: the id in bits 8 to 23, the controller in
    // bits 24 to 31. Controller 1 with id 5 gives 0x5000A0B101000500. Bits 32 and up are where
    // unitWwn adds the LUN, so units of different drives do not collide through these two parts.
    x.wwn = m.u64(drv::wwn, x.sasAddress ? x.sasAddress + 3 : made, w);
    return x;
}

// Builds a Device from an entry of "virtualDrives". Unlike a physical drive, it takes its serial
// number and its name from the controller's identity, so changing that identity changes both
// unless the entry gives its own wwn.
Device fromVirtualDrive(size_t ctrl, const std::string& ctrlPlace, int i, const json& v)
{
    Device x;
    x.kind = DeviceKind::VirtualDrive;
    x.ctrl = ctrl;
    x.entry = i;
    x.j = &v;
    x.where = entryWhere(ctrlPlace, "virtualDrives", i);
    const std::string& w = x.where;
    const json& c = State::instance().controller(ctrl);
    static const json empty = json::object();
    // Both arms are lvalues, so this binds to the state's own object without copying it. The
    // stand-by empty object has to be static for the same reference to stay good.
    const json& identity = c.contains("identity") && c["identity"].is_object() ? c["identity"] : empty;
    x.id = static_cast<uint16_t>(getU64(v, "id", i, w));
    x.handle = static_cast<uint16_t>(getU64(v, "devHandle", 0x0200 + x.id, w));
    x.targetId = static_cast<uint32_t>(getU64(v, "targetId", x.id, w));
    x.bus = static_cast<uint8_t>(getU64(v, "osBus", 1, w));
    x.vendor = "VANTORUM";
    x.product = "Virtual Drive";
    x.revision = "8.12";
    x.serial = getString(identity, "serial", "", w) + "-VD" + std::to_string(x.id);
    x.sectorSize = static_cast<uint32_t>(getU64(v, "blockSize", 512, w));
    x.physicalSectorSize = x.sectorSize;
    x.blocks = getU64(v, "sizeBlocks", 0, w);
    x.rotationRate = 0;
    x.temperature = 0;
    x.exposed = getBool(v, "exposed", true, w);
    uint64_t ctrlSas = getU64(identity, "sasAddress", 0x500062B200000000ULL, w);
    // Replaces the low 12 bits of the controller's SAS address by 0x800 plus the low 11 bits of
    // the id. With the default address, id 3 becomes 0x500062B200000803. Ids below 2048 on one
    // controller get different names.
    x.wwn = getU64(v, "wwn", (ctrlSas & 0xFFFFFFFFFFFFF000ULL) | 0x800 | (x.id & 0x7FF), w);
    return x;
}

Device fromEnclosure(size_t ctrl, const std::string& ctrlPlace, int i, const json& e)
{
    Device x;
    x.kind = DeviceKind::Enclosure;
    x.ctrl = ctrl;
    x.entry = i;
    x.j = &e;
    x.where = entryWhere(ctrlPlace, "enclosures", i);
    const std::string& w = x.where;
    uint16_t id = static_cast<uint16_t>(getU64(e, "id", 0xFFFF, w));
    // The enclosure processor's own id wins over the enclosure's id. With neither given the result
    // is 0xFFFF, which deviceListOf takes as "no processor" and leaves out of the list.
    x.id = static_cast<uint16_t>(getU64(e, "sesId", id, w));
    x.handle = static_cast<uint16_t>(getU64(e, "devHandle", 0x0100 + i, w));
    x.targetId = static_cast<uint32_t>(getU64(e, "targetId", x.id, w));
    x.bus = static_cast<uint8_t>(getU64(e, "osBus", 0, w));
    x.vendor = getString(e, "vendor", "", w);
    x.product = getString(e, "product", "", w);
    x.revision = getString(e, "revision", "", w);
    x.serial = getString(e, "serial", "", w);
    x.sasAddress = getU64(e, "sasAddress", 0, w);
    x.wwn = x.sasAddress;
    return x;
}

// The devices of one controller, in the order drives, virtual drives,
// enclosures, and where to find one by handle and by id (the first in that
// order).
struct DeviceList {
    std::vector<Device> all;
    std::unordered_map<uint16_t, size_t> byHandle, byId;
};

// Each command looks devices up, so the lists are built once per state
// generation and controller rather than once per lookup. Owned here and
// dropped whenever the generation changes: a caller that may change the
// state while it uses a device keeps a copy, not a reference.
const DeviceList& deviceListOf(size_t ctrl)
{
    static std::vector<DeviceList> lists;
    static std::vector<bool> built;
    static GenerationWatch watch;
    State& s = State::instance();
    // Both vectors are reset together and share the controller index. Every Device in the old
    // lists is destroyed here, and with it the target of any pointer that deviceByHandle or
    // deviceById returned earlier.
    if (watch.moved()) {
        lists.assign(s.controllerCount(), {});
        built.assign(s.controllerCount(), false);
    }
    // Only the controller asked for is built; the others wait for their first lookup. The index is
    // not range-checked, so ctrl must be below controllerCount().
    if (!built[ctrl]) {
        const json& c = s.controller(ctrl);
        const std::string place = ctrlWhere(ctrl);
        DeviceList& list = lists[ctrl];
        std::vector<Device>& all = list.all;
        const json& drives = arrayMember(c, "drives");
        const json& vds = arrayMember(c, "virtualDrives");
        const json& encls = arrayMember(c, "enclosures");
        all.reserve(drives.size() + vds.size() + encls.size());
        for (size_t i = 0; i < drives.size(); ++i)
            all.push_back(fromDrive(ctrl, place, static_cast<int>(i), drives[i]));
        for (size_t i = 0; i < vds.size(); ++i)
            all.push_back(fromVirtualDrive(ctrl, place, static_cast<int>(i), vds[i]));
        // An enclosure whose SES id is 0xFFFF has no enclosure processor.
        for (size_t i = 0; i < encls.size(); ++i) {
            // The entry number passed on is the index in the state's "enclosures", not the
            // position in this list. Skipping an enclosure therefore does not shift the index that
            // changeDevice uses to find the entry again.
            Device d = fromEnclosure(ctrl, place, static_cast<int>(i), encls[i]);
            if (d.id != 0xFFFF) all.push_back(std::move(d));
        }
        list.byHandle.reserve(all.size());
        list.byId.reserve(all.size());
        for (size_t k = 0; k < all.size(); ++k) {
            // emplace leaves an existing key alone, which is what makes the first device win. If a
            // drive and a virtual drive both have id 5, byId leads to the drive. Assigning with
            // operator[] would turn that around.
            list.byHandle.emplace(all[k].handle, k);
            list.byId.emplace(all[k].id, k);
        }
        built[ctrl] = true;
    }
    return lists[ctrl];
}

const std::vector<Device>& devicesOf(size_t ctrl) { return deviceListOf(ctrl).all; }

// The length of a CDB by its operation code's group.
size_t cdbLengthOf(const uint8_t* cdb)
{
    // The top three bits of the operation code are its group. INQUIRY 0x12 is group 0 and has 6
    // bytes, READ(10) 0x28 is group 1 and has 10, READ(16) 0x88 is group 4 and has 16, REPORT LUNS
    // 0xA0 is group 5 and has 12.
    switch (cdb[0] >> 5) {
    case 0: return 6;
    case 1:
    case 2: return 10;
    case 4: return 16;
    case 5: return 12;
    // Operation code 0x7F is the variable-length form, where byte 7 counts the bytes after the
    // first eight: 0x18 gives 8 + 24 = 32. The cap holds the result at 32 whatever the sender
    // wrote into byte 7.
    case 3: return cdb[0] == 0x7F ? std::min<size_t>(8 + cdb[7], 32) : 16;
    default: return 16;
    }
}

// Finds the first buffer of a type that really has memory and a length; empty ones are passed
// over. Callers can thus take a null result as "not supplied" and need no further test before
// using data. The pointer refers into req.buffers.
MpiBuffer* first(MpiRequest& req, uint8_t type)
{
    for (MpiBuffer& b : req.buffers)
        if (b.type == type && b.data && b.length) return &b;
    return nullptr;
}

// Writes the short reply for a command that succeeded in full: a zeroed buffer with only the kind
// byte set. A request without a reply buffer is not an error; the reply is simply not delivered.
void statusReply(MpiBuffer* reply)
{
    if (!reply || reply->length < 1) return;
    std::memset(reply->data, 0, reply->length);
    reply->data[0] = MPI3_REPLY_KIND_STATUS;
}

// Writes a reply that carries a frame, used whenever there is something to tell beyond plain
// success. The first byte is the kind and the frame starts at byte 4.
template <typename Frame>
void frameReply(MpiBuffer* reply, const Frame& f)
{
    if (!reply || reply->length < 1) return;
    std::memset(reply->data, 0, reply->length);
    reply->data[0] = MPI3_REPLY_KIND_FRAME;
    // A short buffer gets as much of the frame as fits: 20 bytes of reply take the first 16 of the
    // frame. With 4 bytes or fewer only the kind is told, and the test keeps the subtraction from
    // wrapping.
    if (reply->length > 4)
        std::memcpy(reply->data + 4, &f, std::min<size_t>(reply->length - 4, sizeof f));
}

// What a device fault answers instead of the device.
struct DeviceFaultAnswer {
    // In the number members below, -1 means the fault does not speak about that member, since 0 is
    // a real status and a real count. Only err uses 0 for "none", which errnoOf guarantees by
    // refusing 0.
    bool hit = false;
    int err = 0;
    int iocStatus = -1;
    uint32_t iocLogInfo = 0;
    int scsiStatus = -1;
    Bytes sense;
    // Kept apart from data because an empty text is a valid planted answer: the device then
    // answers GOOD with no bytes.
    bool hasData = false;
    Bytes data;
    int nvmeStatus = -1;
    // The device answers as it would, but not all of its answer arrives:
    // only its first `arrive` bytes, or all but its last `shortBy` (-1 none).
    int64_t arrive = -1;
    int64_t shortBy = -1;
};

// Sense can be given in two ways. A hexadecimal text is used byte for byte, whatever its length or
// format. An object is built from key, asc and ascq, each 0 when absent, in fixed format unless
// "format" says "descriptor".
Bytes senseOf(const json& s, const std::string& w)
{
    if (s.is_string()) return fromHex(s.get<std::string>(), w);
    uint8_t key = static_cast<uint8_t>(getU64(s, "key", 0, w));
    uint8_t asc = static_cast<uint8_t>(getU64(s, "asc", 0, w));
    uint8_t ascq = static_cast<uint8_t>(getU64(s, "ascq", 0, w));
    return getString(s, "format", "fixed", w) == "descriptor" ? descriptorSense(key, asc, ascq)
                                                               : fixedSense(key, asc, ascq);
}

// Accepts five errno names or a number. Text that is none of these names goes on to toU64 like a
// number does.
int errnoOf(const json& v, const std::string& w)
{
    if (v.is_string()) {
        const std::string& s = v.get_ref<const std::string&>();
        if (s == "EIO") return EIO;
        if (s == "ETIMEDOUT") return ETIMEDOUT;
        if (s == "EAGAIN") return EAGAIN;
        if (s == "EINVAL") return EINVAL;
        if (s == "ENODEV") return ENODEV;
    }
    uint64_t n = toU64(v, w);
    // Zero is refused because DeviceFaultAnswer::err uses it for "no errno", so such a fault would
    // silently answer something else. 4095 is the largest errno the Linux kernel can return from a
    // call.
    if (n == 0 || n > 4095) fatal(w + ": not an errno");
    return static_cast<int>(n);
}

// Whether a command descriptor block of `length` bytes starts with the
// bytes `prefix` (hex) names.
bool cdbStartsWith(const uint8_t* cdb, size_t length, const std::string& prefix, const std::string& w)
{
    // The length is compared before the bytes, so a prefix longer than the command does not match
    // and nothing past its end is read. "1201" matches an INQUIRY that asks for a vital product
    // data page. A null cdb, as NVMe commands pass, matches no prefix.
    const Bytes want = fromHex(prefix, w);
    return cdb && want.size() <= length && std::equal(want.begin(), want.end(), cdb);
}

// `hostDisk`: the request is the host's own, through the SCSI generic
// interface of the device's disk, which only a fault with "hostDisk"
// answers (and such a fault answers nothing else).
DeviceFaultAnswer deviceFault(const Device& d, int scsiOpcode, int page, int nvmeOpcode, int lun,
                              const uint8_t* cdb = nullptr, size_t cdbLength = 0, bool hostDisk = false)
{
    // The matcher below treats each member of the fault as a condition and a missing member as
    // "any". A caller passes -1 for a subject its command does not have. What comes back is the
    // fault translated into an answer, or one with hit false, on which the caller runs the device
    // normally.
    if (!faultsListed(d.ctrl)) return {};
    std::string w = ctrlWhere(d.ctrl) + ".faults";
    FaultAnswer f = takeDeviceFault(d.ctrl, [&](const json& x) {
        // Faults name a device by its id, not by its handle.
        if (getU64(x, "device", 0xFFFF, w) != d.id) return false;
        if (getBool(x, "hostDisk", false, w) != hostDisk) return false;
        // A member that the fault names but the command lacks counts as a mismatch, not as "any".
        // A SCSI command passes -1 as nvmeOpcode, so a fault naming nvmeOpcode does not answer it.
        if (x.contains("scsiOpcode") && (scsiOpcode < 0 || getU64(x, "scsiOpcode", 0, w) != uint64_t(scsiOpcode)))
            return false;
        if (x.contains("nvmeOpcode") && (nvmeOpcode < 0 || getU64(x, "nvmeOpcode", 0, w) != uint64_t(nvmeOpcode)))
            return false;
        if (x.contains("page") && (page < 0 || getU64(x, "page", 0, w) != uint64_t(page))) return false;
        if (x.contains("lun") && (lun < 0 || getU64(x, "lun", 0, w) != uint64_t(lun))) return false;
        if (x.contains("cdbPrefix") && !cdbStartsWith(cdb, cdbLength, getString(x, "cdbPrefix", "", w), w))
            return false;
        // A fault for one kind of command leaves the other kind alone.
        if (scsiOpcode >= 0 && x.contains("nvmeOpcode") && !x.contains("scsiOpcode")) return false;
        if (nvmeOpcode >= 0 && x.contains("scsiOpcode") && !x.contains("nvmeOpcode")) return false;
        return true;
    });
    DeviceFaultAnswer a;
    if (!f.hit) return a;
    a.hit = true;
    const json& x = f.raw;
    if (x.contains("errno")) a.err = errnoOf(x["errno"], w + ".errno");
    // The order decides which status wins when a fault gives several: transportError replaces
    // timeout, and an explicit iocStatus replaces both.
    if (getBool(x, "timeout", false, w)) a.iocStatus = kIocTaskTerminated;
    if (getBool(x, "transportError", false, w)) a.iocStatus = kIocProtocolError;
    if (x.contains("iocStatus")) a.iocStatus = static_cast<int>(getU64(x, "iocStatus", 0, w));
    a.iocLogInfo = static_cast<uint32_t>(getU64(x, "iocLogInfo", 0, w));
    // Sense alone implies CHECK CONDITION, because a host looks at sense data only with such a
    // status. An explicit scsiStatus is read after this and overrides it, so sense can also be
    // paired with another status.
    if (x.contains("sense")) {
        a.sense = senseOf(x["sense"], w + ".sense");
        a.scsiStatus = SCSI_STATUS_CHECK_CONDITION;
    }
    if (x.contains("scsiStatus")) a.scsiStatus = static_cast<int>(getU64(x, "scsiStatus", 0, w));
    if (x.contains("data")) {
        a.hasData = true;
        a.data = fromHex(getString(x, "data", "", w), w + ".data");
    }
    if (x.contains("nvmeStatus")) a.nvmeStatus = static_cast<int>(getU64(x, "nvmeStatus", 0, w));
    if (x.contains("arrive")) a.arrive = static_cast<int64_t>(getU64(x, "arrive", 0, w));
    if (x.contains("shortBy")) a.shortBy = static_cast<int64_t>(getU64(x, "shortBy", 0, w));
    return a;
}

// Whether the fault lets the device answer itself and only cuts what of its
// answer arrives.
bool cutsAnswer(const DeviceFaultAnswer& f) { return f.arrive >= 0 || f.shortBy >= 0; }

// What of an answer of `full` bytes arrives under such a fault.
size_t arrivedOf(const DeviceFaultAnswer& f, size_t full)
{
    // Both limits may be given, and arrive is applied first. Of 96 bytes, arrive 64 with shortBy 4
    // leaves 60.
    size_t n = full;
    if (f.arrive >= 0) n = std::min(n, static_cast<size_t>(f.arrive));
    // The comparison comes before the subtraction because the sizes are unsigned: shortBy 100 on a
    // 96-byte answer must give 0 and not wrap.
    if (f.shortBy >= 0) n = static_cast<size_t>(f.shortBy) >= n ? 0 : n - static_cast<size_t>(f.shortBy);
    return n;
}

// The page or subject a command names, for matching faults.
int pageOf(const uint8_t* cdb)
{
    // INQUIRY names a page only when its EVPD bit is set; a standard INQUIRY gives -1 and so
    // misses every fault that has a "page". For MODE SENSE and LOG SENSE the top two bits of byte
    // 2 are the page control and are masked off: 0x88 is page 0x08.
    switch (cdb[0]) {
    case SCSI_OP_INQUIRY: return (cdb[1] & 1) ? cdb[2] : -1;
    case SCSI_OP_MODE_SENSE6:
    case SCSI_OP_MODE_SENSE10:
    case SCSI_OP_LOG_SENSE: return cdb[2] & 0x3F;
    case SCSI_OP_ATA_PASSTHROUGH16: return cdb[14];
    default: return -1;
    }
}

// Keeps only the low 16 bits and pads to four digits, so 0x43 is logged as "0x0043".
std::string hex16(uint32_t v)
{
    char b[12];
    std::snprintf(b, sizeof b, "0x%04X", v & 0xFFFF);
    return b;
}

// Runs the command on the device under a fault that cuts its answer: the
// bytes past what arrives never reach the buffer.
void runScsiCut(const Device& d, ScsiIo& io, const DeviceFaultAnswer& fault)
{
    // The device runs first and in full, with all its side effects. Only a GOOD answer is then
    // cut; a check condition from the device passes unchanged with its sense.
    runScsi(d, io);
    if (io.status == SCSI_STATUS_GOOD) {
        const size_t cut = arrivedOf(fault, io.transferred);
        // runScsi has already written the whole answer into the caller's buffer, so the missing
        // tail must be wiped, not just left uncounted. With 96 bytes moved and arrive 36, bytes 36
        // to 95 become zero and transferred becomes 36.
        if (io.in && cut < io.transferred) std::memset(io.in + cut, 0, io.transferred - cut);
        io.transferred = cut;
    }
}

// Answers with a fault's planted data, or with its status and sense and no
// data.
void answerPlanted(ScsiIo& io, const DeviceFaultAnswer& fault)
{
    // Planted data takes precedence over the fault's status and sense, which are ignored here. The
    // data's own size stands in for the allocation length, so only the caller's buffer can shorten
    // it.
    if (fault.hasData) {
        io.status = SCSI_STATUS_GOOD;
        answer(io, fault.data, fault.data.size());
    } else {
        io.status = static_cast<uint8_t>(fault.scsiStatus >= 0 ? fault.scsiStatus : SCSI_STATUS_GOOD);
        io.sense = fault.sense;
        io.transferred = 0;
    }
}

}  // namespace

// Runs a command that the host sends to the device's disk without going through an MPI request.
// The result is an errno, or 0 with the outcome in io. IOC statuses are not looked at because
// checkDeviceFault refuses them together with hostDisk.
int runHostDiskScsi(const Device& d, unsigned lun, ScsiIo& io)
{
    DeviceFaultAnswer fault = deviceFault(d, io.cdb[0], pageOf(io.cdb), -1, static_cast<int>(lun), io.cdb,
                                          io.cdbLength, true);
    if (!fault.hit) {
        runScsi(d, io);
        return 0;
    }
    // Cutting is tested before the errno, in the same order as answerScsiIo, so a fault that has
    // both lets the device answer.
    if (cutsAnswer(fault)) {
        runScsiCut(d, io, fault);
        return 0;
    }
    if (fault.err) return fault.err;
    answerPlanted(io, fault);
    return 0;
}

// Returns null for an unknown handle. Otherwise the pointer leads into the cached list and is good
// only until the state's generation changes; use findDeviceByHandle when the state may change
// meanwhile.
const Device* deviceByHandle(size_t ctrl, uint16_t handle)
{
    const DeviceList& list = deviceListOf(ctrl);
    auto it = list.byHandle.find(handle);
    return it == list.byHandle.end() ? nullptr : &list.all[it->second];
}

const Device* deviceById(size_t ctrl, uint16_t id)
{
    const DeviceList& list = deviceListOf(ctrl);
    auto it = list.byId.find(id);
    return it == list.byId.end() ? nullptr : &list.all[it->second];
}

// Copies the device out, so the result outlives the cached list. The copy's j still points at the
// entry in the state. When nothing is found, out keeps what it held before.
bool findDeviceByHandle(size_t ctrl, uint16_t handle, Device& out)
{
    const Device* d = deviceByHandle(ctrl, handle);
    if (d) out = *d;
    return d != nullptr;
}

// The id counterpart of findDeviceByHandle. Where a drive, a virtual drive or an enclosure share
// an id, the first in list order is copied.
bool findDeviceById(size_t ctrl, uint16_t id, Device& out)
{
    const Device* d = deviceById(ctrl, id);
    if (d) out = *d;
    return d != nullptr;
}

const std::vector<Device>& targetDevices(size_t ctrl) { return devicesOf(ctrl); }

// Adds the LUN in the upper half of the name: unit 2 of 0x5000A0B101000500 is 0x5000A0B301000500,
// and unit 0 has the device's own name.
uint64_t unitWwn(const Device& d, unsigned lun) { return lun == 0 ? d.wwn : d.wwn + (uint64_t(lun) << 32); }

uint64_t unitBlocks(const Device& d, unsigned lun)
{
    // The device's own block count stands in wherever "units" does not describe this LUN: no such
    // member, not an array, too few entries, an entry that is not an object, or one without
    // "blocks".
    if (!d.j || !d.j->contains("units")) return d.blocks;
    const json& units = (*d.j)["units"];
    if (!units.is_array() || lun >= units.size() || !units[lun].is_object()) return d.blocks;
    return getU64(units[lun], "blocks", d.blocks, d.where + ".units[" + std::to_string(lun) + "]");
}

int lunOf(const uint8_t* f)
{
    // The second level and beyond must be empty.
    for (int i = 2; i < 8; ++i)
        if (f[i] != 0) return -1;
    // The top two bits of the first byte choose the addressing method. Method 0 takes the LUN from
    // the second byte and accepts only bus 0, so 00 05 is LUN 5. Method 1 is flat and has 14 bits,
    // so 41 02 is (1 << 8) | 2 = 258. Other methods give -1, which matches no fault that names a
    // LUN.
    switch (f[0] >> 6) {
    case 0: return f[0] == 0 ? f[1] : -1;
    case 1: return ((f[0] & 0x3F) << 8) | f[1];
    default: return -1;
    }
}

Bytes fixedSense(uint8_t key, uint8_t asc, uint8_t ascq)
{
    Bytes s(sizeof(ScsiFixedSense), 0);
    s[0] = SCSI_SENSE_FIXED_CURRENT;
    s[2] = key & 0x0F;
    // The additional length counts the bytes after byte 7, so a reader takes 8 + 10 = 18 bytes. It
    // has to reach past bytes 12 and 13, or the codes set below would be ignored.
    s[7] = 10;
    s[12] = asc;
    s[13] = ascq;
    return s;
}

Bytes descriptorSense(uint8_t key, uint8_t asc, uint8_t ascq)
{
    Bytes s(sizeof(ScsiDescriptorSense), 0);
    s[0] = SCSI_SENSE_DESC_CURRENT;
    // Descriptor format has the codes directly in bytes 1 to 3, not in bytes 2, 12 and 13 as fixed
    // format does. The additional length stays 0 because no descriptors follow.
    s[1] = key & 0x0F;
    s[2] = asc;
    s[3] = ascq;
    return s;
}

// Ends a command with an error in fixed format. transferred is cleared too, so nothing an earlier
// step moved is counted.
void checkCondition(ScsiIo& io, uint8_t key, uint8_t asc, uint8_t ascq)
{
    io.status = SCSI_STATUS_CHECK_CONDITION;
    io.sense = fixedSense(key, asc, ascq);
    io.transferred = 0;
}

void answer(ScsiIo& io, const Bytes& data, size_t allocation)
{
    // The smallest of three limits counts: what there is, what the CDB allows and what the buffer
    // holds. A 96-byte page asked with allocation 36 into a 64-byte buffer moves 36. The status is
    // left as it is, so the caller must see to it.
    size_t n = std::min({data.size(), allocation, io.inLength});
    if (io.in && n) std::memcpy(io.in, data.data(), n);
    io.transferred = n;
}

void putAscii(uint8_t* p, size_t width, const std::string& text, char pad)
{
    // Fills the field first and lays the text over it, so short text ends in padding and long text
    // is cut at width. No terminating zero is added, as SCSI identification fields are not C
    // strings.
    std::memset(p, pad, width);
    std::memcpy(p, text.data(), std::min(width, text.size()));
}

Bytes unitBlock(const Device& d, unsigned lun, uint64_t block)
{
    // A sector size of 0 in the state is read as 512, so the block is not empty and the division
    // for the entry array below is defined.
    uint32_t bs = d.sectorSize ? d.sectorSize : 512;
    Bytes b(bs, 0);
    // Boot contents exist only on unit 0 of a drive or virtual drive; other blocks read as zeros.
    // They are made up on each call from "bootSector", so nothing is stored.
    if (lun != 0 || d.kind == DeviceKind::Enclosure || !d.j) return b;
    std::string kind = getString(*d.j, "bootSector", "blank", d.where);
    if (kind == "blank") return b;
    const uint64_t blocks = unitBlocks(d, 0);
    uint64_t entries = getU64(*d.j, "gptEntries", 128, d.where);
    // MBR sector counts have 32 bits. A larger device shows 0xFFFFFFFF, as the protective MBR is
    // meant to, where a plain cast would drop the upper bits and show a small size.
    auto clamp32 = [](uint64_t v) { return static_cast<uint32_t>(std::min<uint64_t>(v, 0xFFFFFFFFu)); };
    if (block == 0) {
        MbrBlock m;
        std::memset(&m, 0, sizeof m);
        if (kind == "mbr") {
            m.partition[0].status = 0x80;
            m.partition[0].type = 0x83;
            m.partition[0].firstLba = 2048;
            m.partition[0].sectors = clamp32(blocks > 2048 ? blocks - 2048 : 0);
        } else {
            // Reached by "gpt" and "gptNoHeader" alike: the protective entry covers everything
            // after block 0.
            m.partition[0].type = MBR_TYPE_GPT_PROTECTIVE;
            m.partition[0].firstLba = 1;
            m.partition[0].sectors = clamp32(blocks > 1 ? blocks - 1 : 0);
        }
        m.signature[0] = 0x55;
        m.signature[1] = 0xAA;
        std::memcpy(b.data(), &m, std::min<size_t>(b.size(), sizeof m));
        return b;
    }
    // Here "gptNoHeader" parts from "gpt": its protective MBR announces a GPT, yet block 1 and the
    // rest read as zeros.
    if (kind != "gpt") return b;
    if (block == 1) {
        GptHeader h;
        std::memset(&h, 0, sizeof h);
        std::memcpy(h.signature, "EFI PART", 8);
        h.revision = 0x00010000;
        h.headerSize = sizeof h;
        h.currentLba = 1;
        h.backupLba = blocks ? blocks - 1 : 0;
        // Block 34 is the first after the MBR, the header and an array of 128 entries of 128
        // bytes, which fills 32 blocks of 512 bytes. The backup array and header take the same 33
        // blocks at the end, so a device of 1000000 blocks has its backup header at 999999 and its
        // last usable block at 999966.
        h.firstUsableLba = 34;
        h.lastUsableLba = blocks > 34 ? blocks - 34 : 0;
        h.partitionEntryLba = 2;
        h.numberOfEntries = static_cast<uint32_t>(entries);
        h.entrySize = sizeof(GptEntry);
        std::memcpy(b.data(), &h, sizeof h);
        return b;
    }
    // The entry array from block 2: one partition, the others empty.
    uint64_t arrayBlocks = (entries * sizeof(GptEntry) + bs - 1) / bs;
    // The array size is rounded up to whole blocks: 128 entries of 128 bytes are 32 blocks of 512.
    // With gptEntries 0 there is no array and block 2 stays zero.
    if (block == 2 && arrayBlocks > 0) {
        GptEntry e;
        std::memset(&e, 0, sizeof e);
        static const uint8_t linuxData[16] = {0xAF, 0x3D, 0xC6, 0x0F, 0x83, 0x84, 0x72, 0x47,
                                              0x8E, 0x79, 0x3D, 0x69, 0xD8, 0x47, 0x7D, 0xE4};
        std::memcpy(e.typeGuid, linuxData, 16);
        e.uniqueGuid[0] = static_cast<uint8_t>(d.id);
        e.firstLba = 2048;
        // Ends one block before the last usable one, so the partition stays inside the range the
        // header gives. A device too small for that gets a single block at 2048.
        e.lastLba = blocks > 35 ? blocks - 35 : 2048;
        std::memcpy(b.data(), &e, sizeof e);
    }
    return b;
}

void changeDevice(const Device& d, const std::function<bool(json& entry)>& change)
{
    const char* section = d.kind == DeviceKind::VirtualDrive ? "virtualDrives"
                          : d.kind == DeviceKind::Enclosure  ? "enclosures"
                                                             : "drives";
    // Section, controller and entry are taken out of d before the update, so the callback does not
    // touch d, which may be an element of the cached list.
    size_t ctrl = d.ctrl;
    int entry = d.entry;
    State::instance().update([&](json& root) {
        json& list = root["controllers"][ctrl][section];
        // An entry that is no longer there ends the update with false, and change is not called.
        if (entry < 0 || static_cast<size_t>(entry) >= list.size()) return false;
        return change(list[entry]);
    });
}

// ---------------------------------------------------------------------------
// MPI requests to devices
// ---------------------------------------------------------------------------
int answerScsiIo(MpiRequest& req, json& log)
{
    // The result is an errno for the whole request, or 0 once the outcome is in the reply buffer.
    // The work goes in steps: find the device, let a fault or the device fill io, then turn io
    // into a status reply or a frame.
    Mpi3SCSIIORequest r;
    std::memset(&r, 0, sizeof r);
    // The frame is zeroed first and the copy is bounded by both sizes, so a short message reads as
    // zeros in the fields it does not reach.
    std::memcpy(&r, req.message, std::min(req.messageLength, sizeof r));
    MpiBuffer* reply = first(req, VT8_BUF_TYPE_MPI_REPLY_OR_STATUS);
    MpiBuffer* senseBuf = first(req, VT8_BUF_TYPE_ERROR_RESPONSE);
    MpiBuffer* dataIn = first(req, VT8_BUF_TYPE_DATA_IN);
    MpiBuffer* dataOut = first(req, VT8_BUF_TYPE_DATA_OUT);
    size_t cdbLength = cdbLengthOf(r.CDB);
    const bool logging = requestLogEnabled();
    if (logging) {
        log["kind"] = "scsi";
        log["devHandle"] = hex16(r.DevHandle);
        log["cdb"] = toHex(r.CDB, cdbLength);
        log["lun"] = toHex(r.LUN, 8);
        if (r.Flags & (MPI3_SCSIIO_FLAGS_READ | MPI3_SCSIIO_FLAGS_WRITE)) log["dataLength"] = r.DataLength;
    }

    Mpi3SCSIIOReply frame;
    std::memset(&frame, 0, sizeof frame);
    frame.header.function = MPI3_FUNCTION_SCSI_IO;
    // An own copy, because a command may change the state and the cached list would then be
    // dropped under a reference.
    Device d;
    if (!findDeviceByHandle(req.index, r.DevHandle, d)) {
        frame.header.IOCStatus = kIocDeviceNotThere;
        frame.SCSIState = 0x02;   // no SCSI status
        frameReply(reply, frame);
        log["iocStatus"] = hex16(kIocDeviceNotThere);
        return 0;
    }
    if (logging) log["device"] = d.id;

    bool read = (r.Flags & MPI3_SCSIIO_FLAGS_READ) != 0;
    bool write = (r.Flags & MPI3_SCSIIO_FLAGS_WRITE) != 0;
    ScsiIo io;
    io.cdb = r.CDB;
    io.cdbLength = cdbLength;
    std::memcpy(io.lunField, r.LUN, 8);
    if (read && dataIn) {
        io.in = dataIn->data;
        // The request's DataLength and the real buffer both bound the transfer. This smaller
        // number is also what the underrun test below expects to be filled.
        io.inLength = std::min<size_t>(dataIn->length, r.DataLength);
    }
    if (write && dataOut) {
        io.out = dataOut->data;
        io.outLength = std::min<size_t>(dataOut->length, r.DataLength);
    }

    // Faults are asked before the device runs, so a command that a planted answer takes over has
    // no effect on the device.
    DeviceFaultAnswer fault = deviceFault(d, r.CDB[0], pageOf(r.CDB), -1, lunOf(r.LUN), r.CDB, cdbLength);
    if (fault.hit && cutsAnswer(fault)) {
        log["fault"] = true;
        runScsiCut(d, io, fault);
    } else if (fault.hit) {
        log["fault"] = true;
        // An errno fails the request itself, so no reply, sense or data is written.
        if (fault.err) {
            log["errno"] = fault.err;
            return fault.err;
        }
        // With an IOC status the command counts as not completed by the device: the frame says
        // there is no SCSI status, and planted sense or data in the same fault is not delivered.
        if (fault.iocStatus >= 0) {
            frame.header.IOCStatus = static_cast<uint16_t>(fault.iocStatus);
            frame.header.IOCLogInfo = fault.iocLogInfo;
            frame.SCSIState = 0x02;
            frameReply(reply, frame);
            log["iocStatus"] = hex16(static_cast<uint32_t>(fault.iocStatus));
            return 0;
        }
        answerPlanted(io, fault);
    } else {
        runScsi(d, io);
    }

    // A device takes all the data sent with a command it accepts.
    if (write && io.status == SCSI_STATUS_GOOD) io.transferred = io.outLength;
    // A command with neither direction flag expects nothing, so GOOD alone makes it complete.
    size_t expected = read ? io.inLength : write ? io.outLength : 0;
    if (io.status != SCSI_STATUS_GOOD) log["scsiStatus"] = io.status;
    if (!io.sense.empty()) log["sense"] = toHex(io.sense.data(), io.sense.size());
    // Only a GOOD command that moved everything gets the short status reply. A GOOD read that
    // filled 96 of 512 bytes goes on to the frame below as an underrun with TransferCount 96.
    if (io.status == SCSI_STATUS_GOOD && io.transferred >= expected) {
        if (logging && read) log["transferred"] = io.transferred;
        statusReply(reply);
        return 0;
    }
    if (senseBuf && !io.sense.empty())
        std::memcpy(senseBuf->data, io.sense.data(), std::min<size_t>(senseBuf->length, io.sense.size()));
    frame.SCSIStatus = io.status;
    frame.SCSIState = 0;
    frame.TransferCount = static_cast<uint32_t>(io.transferred);
    // Counts the sense bytes that were really copied, so it is 0 when the request brought no sense
    // buffer, even if the device had sense to give.
    frame.SenseCount = static_cast<uint32_t>(senseBuf ? std::min<size_t>(senseBuf->length, io.sense.size()) : 0);
    if (io.status == SCSI_STATUS_GOOD && io.transferred < expected) frame.header.IOCStatus = kIocDataUnderrun;
    frameReply(reply, frame);
    if (logging) log["transferred"] = io.transferred;
    return 0;
}

// The bytes an NVMe admin command moves into a buffer of `inLength`: the
// identify data, or the dwords a log page asks.
size_t nvmeTransferOf(const NvmeCommand& c, size_t inLength)
{
    if (c.opcode == NVME_ADMIN_IDENTIFY) return std::min<size_t>(inLength, NVME_IDENTIFY_SIZE);
    // The dword count sits in the upper half of cdw10 and is zero-based: 0x007F0002 asks (127 + 1)
    // * 4 = 512 bytes of log page 2. Other commands are expected to fill the whole buffer.
    if (c.opcode == NVME_ADMIN_GET_LOG_PAGE) return std::min<size_t>(inLength, (((c.cdw10 >> 16) & 0xFFFF) + 1) * 4);
    return inLength;
}

int answerNvmeEncapsulated(MpiRequest& req, json& log)
{
    // The message is a fixed head followed by the 64-byte NVMe command. The two are copied
    // separately, each bounded by the message length, so a short message leaves zeros.
    Mpi3NVMeEncapsulatedRequest head;
    std::memset(&head, 0, sizeof head);
    std::memcpy(&head, req.message, std::min(req.messageLength, size_t(MPI3_NVME_ENCAP_HEAD)));
    uint8_t command[64] = {0};
    // The test guards the subtraction below, which would wrap for a message that ends within the
    // head.
    if (req.messageLength > MPI3_NVME_ENCAP_HEAD)
        std::memcpy(command, req.message + MPI3_NVME_ENCAP_HEAD,
                    std::min<size_t>({sizeof command, head.EncapsulatedCommandLength,
                                      req.messageLength - MPI3_NVME_ENCAP_HEAD}));
    MpiBuffer* reply = first(req, VT8_BUF_TYPE_MPI_REPLY_OR_STATUS);
    MpiBuffer* dataIn = first(req, VT8_BUF_TYPE_DATA_IN);
    log["kind"] = "nvme";
    log["devHandle"] = hex16(head.DevHandle);
    log["command"] = toHex(command, 64);

    Mpi3NVMeEncapsulatedErrorReply frame;
    std::memset(&frame, 0, sizeof frame);
    frame.header.function = MPI3_FUNCTION_NVME_ENCAPSULATED;
    Device d;
    // findDeviceByHandle fills d even when the kind is wrong. The handle comparison below uses
    // that to answer kIocInvalidField for an existing device that is not NVMe.
    if (!findDeviceByHandle(req.index, head.DevHandle, d) || d.kind != DeviceKind::Nvme) {
        // Not an NVMe device behind this handle: the controller refuses it.
        frame.header.IOCStatus = d.handle == head.DevHandle ? kIocInvalidField : kIocDeviceNotThere;
        frameReply(reply, frame);
        log["iocStatus"] = hex16(frame.header.IOCStatus);
        return 0;
    }
    log["device"] = d.id;
    NvmeCommand cmd;
    std::memcpy(&cmd, command, sizeof cmd);
    size_t inLength = dataIn ? std::min<size_t>(dataIn->length, head.DataLength) : 0;
    uint8_t* in = dataIn ? dataIn->data : nullptr;
    size_t transferred = 0;
    uint16_t status = 0;

    // The low byte of cdw10 is the CNS value for Identify and the log identifier for Get Log Page.
    // Either can be named by a fault's "page".
    int page = cmd.opcode == NVME_ADMIN_IDENTIFY ? static_cast<int>(cmd.cdw10 & 0xFF)
               : cmd.opcode == NVME_ADMIN_GET_LOG_PAGE ? static_cast<int>(cmd.cdw10 & 0xFF)
                                                       : -1;
    DeviceFaultAnswer fault = deviceFault(d, -1, page, cmd.opcode, -1);
    if (fault.hit) {
        log["fault"] = true;
        if (fault.err) {
            log["errno"] = fault.err;
            return fault.err;
        }
        if (fault.iocStatus >= 0) {
            frame.header.IOCStatus = static_cast<uint16_t>(fault.iocStatus);
            frame.header.IOCLogInfo = fault.iocLogInfo;
            frameReply(reply, frame);
            log["iocStatus"] = hex16(static_cast<uint32_t>(fault.iocStatus));
            return 0;
        }
        // The steps from here build on each other: a cut lets the device answer first, planted
        // data then replaces what is in the buffer, and an nvmeStatus finally overrides the
        // device's own. A fault with only an nvmeStatus does not run the device.
        if (cutsAnswer(fault)) {
            status = runNvmeAdmin(d, command, in, inLength, &transferred);
            const size_t cut = arrivedOf(fault, transferred);
            if (in && cut < transferred) std::memset(in + cut, 0, transferred - cut);
            transferred = cut;
        }
        if (fault.hasData) {
            transferred = std::min(inLength, fault.data.size());
            if (in && transferred) std::memcpy(in, fault.data.data(), transferred);
        }
        if (fault.nvmeStatus >= 0) status = static_cast<uint16_t>(fault.nvmeStatus);
    } else {
        status = runNvmeAdmin(d, command, in, inLength, &transferred);
    }
    // Only a successful command can underrun; a failed one goes on to the error reply. A log page
    // asked with 512 bytes under shortBy 4 moves 508 and ends here.
    if (status == 0 && transferred < nvmeTransferOf(cmd, inLength)) {
        // The command moved less than it asks for: the controller tells an
        // underrun (its reply carries no count of what arrived).
        frame.header.IOCStatus = kIocDataUnderrun;
        frameReply(reply, frame);
        if (requestLogEnabled()) log["transferred"] = transferred;
        return 0;
    }
    if (status == 0) {
        if (requestLogEnabled() && in) log["transferred"] = transferred;
        statusReply(reply);
        return 0;
    }
    NvmeCompletion completion;
    std::memset(&completion, 0, sizeof completion);
    completion.commandId = cmd.commandId;
    // Bit 0 of the completion's status word is the phase tag, so the status moves up by one:
    // 0x0002 is stored as 0x0004. The log keeps the unshifted value.
    completion.status = static_cast<uint16_t>(status << 1);
    std::memcpy(frame.CompletionEntry, &completion, sizeof completion);
    frameReply(reply, frame);
    log["nvmeStatus"] = hex16(status);
    return 0;
}

bool buildDevicePage0(size_t ctrl, uint8_t number, uint32_t address, Bytes& page)
{
    if (number != 0) return false;
    // The address has the form in its top four bits and the handle in its low 16. For the "next
    // handle" form 0xFFFF starts the walk: with devices at 0x10 and 0x11 and no expanders, 0xFFFF
    // gives 0x10, 0x10 gives 0x11, and 0x11 gives false, which ends it.
    uint32_t form = address & 0xF0000000u;
    uint16_t handle = static_cast<uint16_t>(address & 0xFFFF);
    auto wanted = [&](uint16_t h) {
        return form == MPI3_DEVICE_PGAD_FORM_HANDLE ? h == handle
                                                    : form == MPI3_DEVICE_PGAD_FORM_GET_NEXT_HANDLE &&
                                                          (handle == 0xFFFF || h > handle);
    };
    // The lowest wanted handle among the target devices and the expanders.
    const Device* found = nullptr;
    // Virtual drives are left out, so a request for a virtual drive's handle finds no page. The
    // lists are not sorted by handle, so all entries have to be compared.
    for (const Device& d : targetDevices(ctrl))
        if (d.kind != DeviceKind::VirtualDrive && wanted(d.handle) && (!found || d.handle < found->handle)) found = &d;
    const ExpanderModel* expander = nullptr;
    for (const ExpanderModel& x : expanderModels(ctrl))
        if (wanted(x.handle) && (!expander || x.handle < expander->handle)) expander = &x;
    // An expander is described only if its handle is strictly lower; on a tie the device wins.
    if (expander && (!found || expander->handle < found->handle)) return fillExpanderDevicePage0(ctrl, expander->handle, page);
    if (!found) return false;
    const Device& d = *found;
    // p points into the vector's memory, so the page must not be resized after this. The zero fill
    // also supplies each field that is not set below.
    page.assign(sizeof(Mpi3DevicePage0), 0);
    auto* p = reinterpret_cast<Mpi3DevicePage0*>(page.data());
    page[2] = 0;                                          // page number
    put16(page.data() + 4, sizeof(Mpi3DevicePage0) / 4);  // length in words
    page[6] = MPI3_CONFIG_PAGETYPE_DEVICE;
    p->DevHandle = d.handle;
    p->PersistentID = d.id;
    p->Slot = d.j ? static_cast<uint16_t>(getU64(*d.j, "slot", 0xFFFF, d.where)) : 0xFFFF;
    if (d.kind == DeviceKind::Nvme) {
        p->DeviceForm = MPI3_DEVICE_FORM_PCIE;
        p->form.pcie.DeviceInfo = MPI3_PCIE_DEVICE_INFO_NVME;
        p->form.pcie.WWID = d.wwn;
    } else {
        // Enclosure processors come here too and are described as SSP targets, like SAS drives.
        p->DeviceForm = MPI3_DEVICE_FORM_SAS_SATA;
        p->form.sasSata.SASAddress = d.sasAddress;
        p->form.sasSata.DeviceInfo = static_cast<uint16_t>(
            MPI3_SAS_DEVICE_INFO_END_DEVICE |
            (d.kind == DeviceKind::Sata ? MPI3_SAS_DEVICE_INFO_STP_SATA_TARGET : MPI3_SAS_DEVICE_INFO_SSP_TARGET));
        // Behind an expander: its handle, the expander phy and the port.
        uint16_t parent = 0;
        uint8_t phy = 0, port = 0;
        // For a device not behind an expander, parent handle, phy and port keep the zeros from the
        // fill.
        if (deviceBehindExpander(ctrl, d, parent, phy, port)) {
            p->ParentDevHandle = parent;
            p->form.sasSata.PhyNum = phy;
            p->IOUnitPort = port;
        }
    }
    return true;
}

// Reads each member with the same parsers deviceFault uses and drops the values: their complaints
// are the check. A mistyped fault thus shows up here, not when some command first meets it. A new
// fault member needs a line in both functions.
void checkDeviceFault(const json& f, const std::string& w)
{
    // Read without a contains test, so the caller must pass only faults that have a "device".
    toU64(f["device"], w + ".device");
    for (const char* k : {"scsiOpcode", "nvmeOpcode", "page", "lun", "scsiStatus", "nvmeStatus", "iocStatus",
                          "iocLogInfo"})
        if (f.contains(k)) toU64(f[k], w + "." + k);
    if (f.contains("cdbPrefix")) {
        if (!f["cdbPrefix"].is_string()) fatal(w + ".cdbPrefix must be a hexadecimal text");
        fromHex(f["cdbPrefix"].get<std::string>(), w + ".cdbPrefix");
    }
    // Counts the members that give an answer. Several are allowed, with the precedence set in
    // deviceFault and its callers; only a fault with none is refused.
    int answers = 0;
    if (f.contains("errno")) {
        errnoOf(f["errno"], w + ".errno");
        ++answers;
    }
    if (f.contains("sense")) {
        senseOf(f["sense"], w + ".sense");
        ++answers;
    }
    if (f.contains("data")) {
        fromHex(getString(f, "data", "", w), w + ".data");
        ++answers;
    }
    // arrive, shortBy: the device answers itself, and only part of its
    // answer arrives (its own length fields still claim the whole).
    for (const char* k : {"arrive", "shortBy"})
        if (f.contains(k)) {
            toU64(f[k], w + "." + k);
            ++answers;
        }
    // hostDisk: the fault answers the host's SCSI generic requests to the
    // device's disk, where no IOC or NVMe status exists.
    if (getBool(f, "hostDisk", false, w))
        for (const char* k : {"timeout", "transportError", "iocStatus", "nvmeStatus", "nvmeOpcode"})
            if (f.contains(k)) fatal(w + "." + k + " does not go with hostDisk (the host's own SCSI request)");
    // These two count by value, not by presence: "timeout": false gives no answer and cannot be a
    // fault's only content.
    if (getBool(f, "timeout", false, w)) ++answers;
    if (getBool(f, "transportError", false, w)) ++answers;
    answers += f.contains("iocStatus") + f.contains("scsiStatus") + f.contains("nvmeStatus");
    if (answers == 0)
        fatal(w + " gives no answer (sense, data, arrive, shortBy, timeout, transportError, iocStatus, scsiStatus, "
                  "nvmeStatus or errno)");
}

// Checks the drives, virtual drives, expanders and enclosures of one controller. Here ctrl is the
// controller's json object, not an index, and where is its place text. Limits are tested on the
// full 64-bit values, before fromDrive narrows them with casts.
void checkDevices(const json& ctrl, const std::string& where)
{
    const json& drives = arrayMember(ctrl, "drives");
    for (size_t i = 0; i < drives.size(); ++i) {
        const json& d = drives[i];
        std::string w = where + ".drives[" + std::to_string(i) + "]";
        if (!d.is_object()) continue;
        uint64_t luns = getU64(d, "luns", 1, w);
        if (luns == 0 || luns > 256) fatal(w + ".luns must be 1 to 256");
        uint64_t sector = getU64(d, "sectorSize", 512, w);
        uint64_t physical = getU64(d, "physicalSectorSize", sector, w);
        // The ratio r must be whole and satisfy r & (r - 1) == 0. 4096 over 512 is 8, and 8 & 7 is
        // 0, so it passes; 1536 over 512 is 3, and 3 & 2 is 2, so it is refused. Testing for
        // sector 0 first keeps the remainder and the division defined.
        if (sector != 0 && (physical < sector || physical % sector != 0 || (physical / sector & (physical / sector - 1))))
            fatal(w + ".physicalSectorSize must be a power-of-two multiple of sectorSize");
        if (getU64(d, "protectionType", 0, w) > 3) fatal(w + ".protectionType must be 0 to 3");
        // The ATA command set has no protection information to translate.
        if (getU64(d, "protectionType", 0, w) != 0 && getString(d, "interface", "SAS", w) == "SATA")
            fatal(w + ".protectionType needs a SAS or NVMe drive");
        std::string boot = getString(d, "bootSector", "blank", w);
        if (boot != "blank" && boot != "mbr" && boot != "gpt" && boot != "gptNoHeader")
            fatal(w + ".bootSector must be blank, mbr, gpt or gptNoHeader");
        // These reads, like those in the loops below, throw the value away: they are made so that
        // a member of the wrong type is reported here, with its place.
        getU64(d, "gptEntries", 128, w);
        getU64(d, "wwn", 0, w);
        getBool(d, "t10PowerConditions", false, w);
        getBool(d, "failurePredicted", false, w);
        if (d.contains("writeCache")) {
            const json& c = d["writeCache"];
            if (!c.is_object()) fatal(w + ".writeCache must be an object");
            for (const char* k : {"current", "default", "changeable"}) getBool(c, k, false, w + ".writeCache");
        }
        if (d.contains("tcgFeatures")) {
            if (!d["tcgFeatures"].is_array()) fatal(w + ".tcgFeatures must be an array");
            for (const json& x : d["tcgFeatures"]) toU64(x, w + ".tcgFeatures");
        }
        for (const char* k : {"powerOnHours", "powerCycles", "enduranceUsed", "readErrors", "writeErrors",
                              "verifyErrors", "nonMediumErrors", "mediaErrors", "selfTestResult"})
            getU64(d, k, 0, w);
    }
    const json& vds = arrayMember(ctrl, "virtualDrives");
    for (size_t i = 0; i < vds.size(); ++i) {
        std::string w = where + ".virtualDrives[" + std::to_string(i) + "]";
        std::string boot = getString(vds[i], "bootSector", "blank", w);
        if (boot != "blank" && boot != "mbr" && boot != "gpt" && boot != "gptNoHeader")
            fatal(w + ".bootSector must be blank, mbr, gpt or gptNoHeader");
    }
    const json& expanders = arrayMember(ctrl, "expanders");
    for (size_t i = 0; i < expanders.size(); ++i) {
        const json& e = expanders[i];
        std::string w = where + ".expanders[" + std::to_string(i) + "]";
        if (!e.is_object()) fatal(w + " must be an object");
        if (!e.contains("sasAddress")) fatal(w + ".sasAddress is missing");
        toU64(e["sasAddress"], w + ".sasAddress");
        // 255 is the most that an 8-bit phy count can hold; buildDevicePage0 passes phy numbers in
        // 8 bits as well.
        if (getU64(e, "phys", 24, w) > 255) fatal(w + ".phys must be below 256");
        for (const char* k : {"vendor", "product", "revision"}) getString(e, k, "", w);
    }
    checkExpanders(ctrl, where);
    const json& enclosures = arrayMember(ctrl, "enclosures");
    for (size_t i = 0; i < enclosures.size(); ++i)
        checkExpanderChip(enclosures[i], where + ".enclosures[" + std::to_string(i) + "]");
}

}  // namespace vt8emu
