/*
 * Answers the library's commands from drive records held in memory, so the model code can be
 * tested without a controller. A test builds a record with makeDrive, changes single fields and
 * stores it under its pid; the handler installed by the constructor then passes the library's
 * commands to answer. That method logs the command in sent first, then picks the reply by command
 * type and opcode and writes it into the caller's buffers. Records are read when a command
 * arrives, so changes must be made before the model asks. The fixture also owns the drive objects
 * it hands out.
 */
#include "tests/model/DriveFirmware.h"

#include <algorithm>
#include <cstring>

#include "storagelib/abi/Kv8Structs.h"

namespace drvfake {

namespace {
// These copy in the byte order of the host and need no alignment of the target; the caller makes
// sure that the bytes fit.
void put16(uint8_t* b, size_t at, uint16_t v) { std::memcpy(b + at, &v, 2); }
void put32(uint8_t* b, size_t at, uint32_t v) { std::memcpy(b + at, &v, 4); }
void put64(uint8_t* b, size_t at, uint64_t v) { std::memcpy(b + at, &v, 8); }

// Fills a library array in buffer k: every element that fits is placed.
void fillArray(LibCmdParam* p, unsigned k, size_t elementSize, const std::vector<std::vector<uint8_t>>& elements)
{
    // A command may bring fewer buffers than the fake could fill; the rest are skipped silently.
    if (k >= p->numDataBufElements)
        return;
    uint8_t* b = fake::buffer(p, k);
    uint32_t length = p->databuf[k].length;
    if (!b || length < 8)
        return;
    // Cleared first, so an element shorter than elementSize is padded with zeros and no old
    // content shows behind the last one.
    std::memset(b, 0, length);
    // The header takes 8 bytes: a buffer of 40 bytes has room for (40 - 8) / 16 = 2 elements of 16
    // bytes.
    size_t fits = (length - 8) / elementSize;
    size_t placed = std::min(fits, elements.size());
    b[0] = 0x3A;   // array, filled
    // The header carries both the number that exists and, in the next field, the number placed.
    // With four elements and room for two they read 4 and 2, which lets the caller see that its
    // buffer was too small.
    put16(b, 2, static_cast<uint16_t>(elements.size()));
    put16(b, 4, static_cast<uint16_t>(placed));
    put16(b, 6, static_cast<uint16_t>(elementSize));
    for (size_t i = 0; i < placed; ++i)
        std::memcpy(b + 8 + i * elementSize, elements[i].data(), std::min(elementSize, elements[i].size()));
    fake::markFilled(p, k);
}

void fill(LibCmdParam* p, unsigned k, const uint8_t* data, size_t size)
{
    if (k >= p->numDataBufElements || !fake::buffer(p, k))
        return;
    // Copies no more than the buffer holds. Unlike fillArray it doesn't clear the buffer, so bytes
    // beyond size keep their content.
    std::memcpy(fake::buffer(p, k), data, std::min<size_t>(size, p->databuf[k].length));
    fake::markFilled(p, k);
}

void putText(std::vector<uint8_t>& data, size_t at, size_t width, const std::string& text)
{
    // Text longer than the field is cut and shorter text is padded with blanks, with no
    // terminating zero, as in the identity fields of the standards.
    for (size_t i = 0; i < width; ++i)
        data[at + i] = i < text.size() ? static_cast<uint8_t>(text[i]) : ' ';
}
}  // namespace

std::vector<uint8_t> standardInquiry(const char* vendor, const char* product, const char* revision)
{
    std::vector<uint8_t> q(36, 0);
    q[2] = 6;
    // Byte 4 below holds the additional length, which counts the bytes after itself: 36 - 5 = 31.
    q[3] = 2;
    q[4] = 31;
    putText(q, 8, 8, vendor);
    putText(q, 16, 16, product);
    putText(q, 32, 4, revision);
    return q;
}

std::vector<uint8_t> ataIdentify(const std::string& serial, const std::string& model, const std::string& firmware)
{
    std::vector<uint8_t> id(512, 0);
    // ATA identify text has the two characters of each 16-bit word swapped, so "FWX " is stored as
    // "WF X". The width must be even, because each round writes a pair.
    auto ataText = [&](size_t at, size_t width, const std::string& text) {
        std::vector<uint8_t> plain(width, ' ');
        for (size_t i = 0; i < width && i < text.size(); ++i)
            plain[i] = static_cast<uint8_t>(text[i]);
        for (size_t i = 0; i < width; i += 2) {
            id[at + i] = plain[i + 1];
            id[at + i + 1] = plain[i];
        }
    };
    ataText(20, 20, serial);
    ataText(46, 8, firmware);
    ataText(54, 40, model);
    return id;
}

std::vector<uint8_t> nvmeIdentify(const std::string& serial, const std::string& model, const std::string& firmware)
{
    std::vector<uint8_t> id(256, 0);
    putText(id, 4, 20, serial);
    putText(id, 24, 40, model);
    putText(id, 64, 8, firmware);
    return id;
}

// The identifiers go into both the reference and the information record of the unit, which the
// fake sends in separate arrays; they have to agree.
void addLu(Drive& d, uint32_t nsid, uint8_t lun0, uint8_t lun1, uint16_t blockSize, uint64_t raw, uint64_t coerced,
           uint16_t status)
{
    Lu lu;
    put16(lu.ref.data(), 0, d.pid);
    put32(lu.ref.data(), 4, nsid);
    lu.ref[8] = lun0;
    lu.ref[9] = lun1;
    lu.info.set(8, 2, d.pid);
    lu.info.set(12, 4, nsid);
    lu.info.set(16, 1, lun0);
    lu.info.set(17, 1, lun1);
    lu.info.set(44, 2, blockSize);
    lu.info.set(46, 1, 0);
    lu.info.set(48, 2, 0xFFFF);
    lu.info.set(56, 8, raw);
    lu.info.set(64, 8, coerced);
    lu.info.set(72, 2, status);
    // Taken before the push_back, so the first unit gets number 0.
    lu.info.set(81, 1, static_cast<uint8_t>(d.lus.size()));
    d.lus.push_back(lu);
    // Keeps the count in the drive's record in step with the vector. A test that edits lus
    // directly has to adjust this field itself.
    d.dyn.set(33, 1, d.lus.size());
}

Drive makeDrive(uint16_t pid, uint8_t interfaceType, uint16_t slot, uint16_t blockSize, uint64_t blocks,
                uint16_t fwState)
{
    Drive d;
    d.pid = pid;
    d.st.set(0, 1, 0x39);
    d.st.set(8, 2, pid);
    d.st.set(10, 2, 1);
    d.st.set(12, 1, 0);
    d.st.set(13, 1, 0);
    d.st.set(17, 1, 0);
    d.st.set(18, 1, 1);   // HDD
    d.st.set(19, 1, 0);
    d.st.set(20, 2, slot);
    d.st.set(22, 1, interfaceType == 3 ? 0x83 : interfaceType == 2 ? 3 : 4);
    d.st.set(24, 1, interfaceType);
    d.st.set(26, 2, 7200);
    d.dyn.set(8, 2, pid);
    d.dyn.set(10, 2, 1);
    d.dyn.setBit(16, 0, true);
    d.dyn.setBit(16, 1, false);
    d.dyn.set(24, 2, fwState);
    d.dyn.set(26, 1, 0);
    d.dyn.set(30, 1, interfaceType == 3 ? 4 : 1);
    d.dyn.set(31, 1, interfaceType == 3 ? 4 : 1);
    d.dyn.set(33, 1, 0);
    d.dyn.set(36, 2, 31);
    Path path;
    // Derived from the pid so that drives have different addresses: pid 10 gives
    // 0x5000C50000000028.
    path.address = 0x5000C50000000000ull + pid * 4;
    path.encl = 252;
    d.paths.push_back(path);
    if (fwState == 2)
        d.ddf = 0x02;
    // NVMe drives get namespace 1 and the others 0. The coerced size is rounded down to a multiple
    // of 2048 blocks: 1000000 becomes 488 * 2048 = 999424, and anything below 2048 becomes 0.
    addLu(d, interfaceType == 3 ? 1 : 0, 0, 0, blockSize, blocks, blocks / 2048 * 2048, fwState == 2 ? 9 : 3);
    d.scsiInquiry = standardInquiry("KESTAL", interfaceType == 3 ? "NVME DRIVE" : "DRIVE MODEL", "R100");
    if (interfaceType == 2)
        d.identify = ataIdentify("ATASERIAL01", "ATA MODEL 12", "FW1");
    else if (interfaceType == 3)
        d.identify = nvmeIdentify("NVSERIAL", "NVME MODEL", "NVFW1");
    else
        d.identify = d.scsiInquiry;
    // A device identification page: byte 3 says that 12 bytes follow, a 4-byte designator header
    // and the 8-byte identifier the tests expect as the WWN.
    d.vpd83 = {0x00, 0x83, 0x00, 0x0C, 0x01, 0x03, 0x00, 0x08, 0x50, 0x00, 0xCC, 0xCA, 0x01, 0x02, 0x03, 0x04};
    return d;
}

Firmware::Firmware()
    : id_(7, 0, 0, 0, 2, 1, 0, "SERIAL", 0, 0, 0, 0, 0, ""), controller_(TriModeController::create(&id_))
{
    // The handler captures this, so the fixture has to stay at the same address while the library
    // is in use.
    library_.handler = [this](LibCmdParam* p) { return answer(p); };
}

Firmware::~Firmware()
{
    // The drive objects were made with controller_, so they go before the reference to it is
    // released.
    for (PhysicalDevice* e : elements_)
        delete e;
    for (FirmwareDriveData* d : made_)
        delete d;
    controller_->release();
}

FirmwareDriveData* Firmware::data(uint16_t pid, uint16_t encl, uint16_t slot)
{
    // A new object is made on each call, so nothing one object has cached is seen by the next. It
    // is recorded in made_ and the caller must not delete it.
    auto* d = new FirmwareDriveData(controller_, new FirmwareDriveId(encl, slot, pid, encl));
    made_.push_back(d);
    return d;
}

PhysicalDevice* Firmware::element(uint16_t pid, uint16_t encl, uint16_t slot)
{
    // The drive data goes to the PhysicalDevice and is not entered in made_, which the destructor
    // deletes separately.
    auto* e = new PhysicalDevice(new FirmwareDriveData(controller_, new FirmwareDriveId(encl, slot, pid, encl)), controller_);
    elements_.push_back(e);
    return e;
}

size_t Firmware::count(uint32_t opcode) const
{
    return static_cast<size_t>(std::count_if(sent.begin(), sent.end(), [&](const Sent& s) { return s.opcode == opcode; }));
}

const Sent* Firmware::last(uint32_t opcode) const
{
    // Searches backwards for the latest match. The pointer leads into sent itself, so use it
    // before more commands are logged.
    for (auto it = sent.rbegin(); it != sent.rend(); ++it)
        if (it->opcode == opcode)
            return &*it;
    return nullptr;
}

uint32_t Firmware::answer(LibCmdParam* p)
{
    Sent s;
    s.cmd = p->cmd;
    for (uint32_t i = 0; i < p->numDataBufElements; ++i) {
        const uint8_t* b = fake::buffer(p, i);
        // The copy is taken before any reply is written, so the log shows what the caller sent. A
        // null buffer gives an empty range and keeps the indexes aligned.
        s.data.emplace_back(b, b + (b ? p->databuf[i].length : 0));
    }
    if (p->cmdType != VT8_CMD_TYPE_MPI) {
        sent.push_back(s);
        return fake::answer(p, 0);
    }
    if (p->cmd == VT8_SCSI_PASSTHRU) {
        const uint8_t* request = fake::buffer(p, 0);
        std::memcpy(&s.devicePid, request + 20, 2);
        // Byte 23 of the request gives the length of the command block that starts at byte 24.
        s.cdb.assign(request + 24, request + 24 + request[23]);
        sent.push_back(s);
        uint8_t* data = p->numDataBufElements > 1 ? fake::buffer(p, 1) : nullptr;
        uint32_t length = p->numDataBufElements > 1 ? p->databuf[1].length : 0;
        const std::vector<uint8_t> bytes = sense ? sense(s.devicePid, s.cdb) : std::vector<uint8_t>();
        if (!bytes.empty()) {
            VT8_SCSI_STAT_T& stat = p->cmdRsp.fwStatus.extStatus.scsiStat;
            stat.scsiStatus = 2;
            // Sense data longer than the reply's field is cut. It is set independently of the
            // status returned by the scsi handler below.
            stat.senseDataLength = static_cast<uint32_t>(std::min(bytes.size(), sizeof stat.senseData));
            std::memcpy(stat.senseData, bytes.data(), stat.senseDataLength);
        }
        const uint32_t status = scsi ? scsi(s.devicePid, s.cdb, data, length) : 0;
        // A command answered with good status moves all the data asked.
        if (status == 0 && data)
            fake::markFilled(p, 1);
        return fake::answer(p, status);
    }
    if (p->cmd == VT8_NVME_PASSTHRU) {
        const uint8_t* request = fake::buffer(p, 0);
        std::memcpy(&s.devicePid, request + 10, 2);
        sent.push_back(s);
        // Answered with good status: all the data asked arrived.
        if (p->numDataBufElements > 1 && fake::buffer(p, 1))
            fake::markFilled(p, 1);
        return fake::answer(p, 0);
    }
    if (p->cmd != VT8_DCMD_PASSTHRU) {
        sent.push_back(s);
        return fake::answer(p, 0);
    }
    VT8_DCMD_PASSTHRU_T* frame = fake::frame(p);
    s.opcode = frame->opcode;
    std::memcpy(s.mbox.data(), &frame->mbox, 32);
    // Logged before the drive is looked up, so a command that is refused still counts.
    sent.push_back(s);
    const uint16_t pid = frame->mbox.s[0];
    auto it = drives.find(pid);
    const uint32_t op = frame->opcode;
    const bool perDrive = op == 0x02010000 || op == 0x02020000 || op == 0x020A0100 || op == 0x02060100 ||
                          op == 0x020E0100;
    // Refuses an unknown drive and names its pid in the extended status. The branches for the
    // opcodes listed above rely on this when they dereference it.
    if (perDrive && it == drives.end()) {
        uint8_t ext[8] = {};
        std::memcpy(ext, &pid, 2);
        return fake::dcmdFailure(p, 0x07, ext);
    }
    if (op == 0x02010000) {
        const Drive& d = it->second;
        if (d.infoFailure)
            return fake::answer(p, d.infoFailure);
        fill(p, 2, d.st.value.data(), 56);
        uint8_t ddf[16] = {0x39};
        ddf[12] = d.ddf;
        fill(p, 3, ddf, 16);
        fill(p, 4, d.dyn.value.data(), 64);
        uint8_t cert[16] = {0x39};
        cert[12] = d.notCertified;
        fill(p, 5, cert, 16);
        std::vector<std::vector<uint8_t>> paths;
        for (const Path& path : d.paths) {
            std::vector<uint8_t> e(16, 0);
            put64(e.data(), 0, path.address);
            e[10] = path.flags;
            e[11] = path.speed;
            e[12] = path.receptacle;
            e[13] = path.width;
            put16(e.data(), 14, path.encl);
            paths.push_back(e);
        }
        fillArray(p, 6, 16, paths);
        fill(p, 7, d.st.twin.data(), 56);
        fill(p, 8, d.dyn.twin.data(), 64);
        fill(p, 9, d.compliance.data(), 544);
        return fake::answer(p, 0);
    }
    if (op == 0x02020000) {
        const Drive& d = it->second;
        std::vector<std::vector<uint8_t>> refs, infos, twins;
        for (const Lu& lu : d.lus) {
            refs.emplace_back(lu.ref.begin(), lu.ref.end());
            infos.emplace_back(lu.info.value.begin(), lu.info.value.end());
            twins.emplace_back(lu.info.twin.begin(), lu.info.twin.end());
        }
        // A buffer length of zero means that part isn't wanted. Buffer 2 decides for the unit
        // arrays and buffer 5 for the inquiry arrays, so a caller can ask for either alone.
        if (p->databuf[2].length) {
            fillArray(p, 2, 16, refs);
            fillArray(p, 3, 88, infos);
            fillArray(p, 8, 88, twins);
        }
        if (p->databuf[5].length) {
            auto element = [&](const std::vector<uint8_t>& data) {
                std::vector<uint8_t> e(8 + d.inquirySlot, 0);
                // Data beyond the slot is cut: 96 bytes with a slot of 40 give n = 40 and a size
                // field of 48. Empty data gives a size of 8.
                uint32_t n = static_cast<uint32_t>(std::min<size_t>(data.size(), d.inquirySlot));
                put32(e.data(), 4, n + 8);   // the size counts the header
                if (n)
                    std::memcpy(e.data() + 8, data.data(), n);
                return std::vector<std::vector<uint8_t>>{e};
            };
            fillArray(p, 5, 8 + d.inquirySlot, element(d.scsiInquiry));
            fillArray(p, 6, 8 + d.inquirySlot, element(d.identify));
            fillArray(p, 7, 8 + d.inquirySlot, element(d.vpd83));
        }
        return fake::answer(p, 0);
    }
    if (op == 0x020A0100) {
        uint8_t ops[24] = {0x39};
        ops[15] = it->second.allowed15;
        fill(p, 2, ops, 24);
        return fake::answer(p, 0);
    }
    if (op == 0x02060100) {
        std::vector<std::vector<uint8_t>> elements;
        // Without progress data the command still succeeds, with an array of no elements.
        if (!it->second.progress.empty())
            elements.push_back(it->second.progress);
        fillArray(p, 2, 48, elements);
        return fake::answer(p, 0);
    }
    if (op == 0x020E0100) {
        std::vector<std::vector<uint8_t>> elements;
        for (const auto& e : it->second.eraseTypes)
            elements.emplace_back(e.begin(), e.end());
        fillArray(p, 2, 24, elements);
        return fake::answer(p, 0);
    }
    // This answer belongs to the controller and not to a drive, so no pid is checked.
    if (op == 0x02120100) {
        fill(p, 2, reconfig.data(), 32);
        fillArray(p, 3, 8, reconfigOptions);
        fillArray(p, 4, 24, reconfigFormats);
        fill(p, 5, reconfigTwin.data(), 32);
        return fake::answer(p, 0);
    }
    // Reached by the opcodes not handled above. A nonzero commandStatus makes them fail with that
    // code, which lets a test exercise the error path of a command.
    if (commandStatus) {
        uint8_t ext[8] = {};
        return fake::dcmdFailure(p, static_cast<uint16_t>(commandStatus), ext);
    }
    return fake::answer(p, 0);
}

}  // namespace drvfake
