// ATA commands of SATA drives, reached through ATA PASS-THROUGH(16) of the
// SCSI/ATA translation: IDENTIFY DEVICE, SMART READ DATA, READ THRESHOLDS,
// READ LOG and RETURN STATUS, and READ LOG EXT. The translation moves as
// many bytes as the command's transfer length says, and returns the drive's
// registers in the ATA Status Return descriptor when CK_COND asks for them
// (or the command failed).
#include "emulator/EmuDevices.h"

#include "storagelib/abi/ScsiDevice.h"

#include <algorithm>
#include <cstring>

namespace vt8emu {

namespace {

// ATA strings: space-padded, the two bytes of each word swapped.
void putAtaString(char* field, size_t width, const std::string& text)
{
    std::string padded = text.substr(0, width);
    padded.resize(width, ' ');
    for (size_t i = 0; i + 1 < width; i += 2) {
        field[i] = padded[i + 1];
        field[i + 1] = padded[i];
    }
}

// Byte 511 makes the 512 bytes sum to 0 (and byte 510 is the 0xA5 signature
// for IDENTIFY data).
void checksum(uint8_t* block)
{
    uint8_t sum = 0;
    for (int i = 0; i < 511; ++i) sum = static_cast<uint8_t>(sum + block[i]);
    block[511] = static_cast<uint8_t>(-sum);
}

uint64_t numberOf(const Device& d, const char* key, uint64_t def)
{
    return d.j ? getU64(*d.j, key, def, d.where) : def;
}

struct Attribute {
    uint8_t id;
    uint16_t flags;
    uint8_t current;
    uint8_t threshold;
    uint64_t raw;
};

std::vector<Attribute> attributesOf(const Device& d)
{
    uint64_t poh = numberOf(d, "powerOnHours", 1000 + 37ULL * d.id);
    std::vector<Attribute> a = {
        {1, 0x000F, 100, 6, 0},
        // A drive that predicts its failure has its reallocation attribute
        // at or below its threshold.
        {5, 0x0033, static_cast<uint8_t>(d.failurePredicted ? 5 : 100), 10, numberOf(d, "reallocatedSectors", 0)},
        {9, 0x0032, 100, 0, poh},
        {12, 0x0032, 100, 0, numberOf(d, "powerCycles", 100 + d.id)},
        {194, 0x0022, static_cast<uint8_t>(100 - std::min(d.temperature, 99)), 0, static_cast<uint64_t>(d.temperature)},
        {197, 0x0012, 100, 0, numberOf(d, "pendingSectors", 0)},
        {199, 0x003E, 200, 0, numberOf(d, "crcErrors", 0)},
    };
    if (d.ssd) {
        uint64_t used = std::min<uint64_t>(numberOf(d, "enduranceUsed", 3), 100);
        a.push_back({177, 0x0013, static_cast<uint8_t>(100 - used), 5, used});
    }
    return a;
}

Bytes smartData(const Device& d)
{
    Bytes b(sizeof(AtaSmartData), 0);
    auto* s = reinterpret_cast<AtaSmartData*>(b.data());
    s->revision = 0x0010;
    std::vector<Attribute> a = attributesOf(d);
    for (size_t i = 0; i < a.size() && i < 30; ++i) {
        AtaSmartAttribute& x = s->attribute[i];
        x.id = a[i].id;
        x.flags = a[i].flags;
        x.current = a[i].current;
        x.worst = a[i].current;
        for (int k = 0; k < 6; ++k) x.raw[k] = static_cast<uint8_t>(a[i].raw >> (8 * k));
    }
    b[362] = 0x82;   // off-line data collection completed
    b[367] = 0x7B;   // off-line capabilities
    // Self-test polling times in minutes: short, then extended (0xFF and
    // the word at 375 when it does not fit a byte).
    const uint64_t minutes = numberOf(d, "selfTestMinutes", 90);
    b[372] = 2;
    b[373] = static_cast<uint8_t>(minutes >= 0xFF ? 0xFF : minutes);
    if (minutes >= 0xFF) {
        b[375] = static_cast<uint8_t>(minutes);
        b[376] = static_cast<uint8_t>(minutes >> 8);
    }
    checksum(b.data());
    return b;
}

// The SATA phy event counters log (11h): identifier words (id, length in
// words from bit 12, vendor flag bit 15), each followed by its value, a
// zero identifier after the last, and the checksum in byte 511.
Bytes phyEventCounters(const Device& d)
{
    Bytes b(512, 0);
    size_t at = 4;
    auto counter = [&](uint16_t id, unsigned words, uint64_t value) {
        const uint16_t word = static_cast<uint16_t>(id | (words << 12));
        b[at] = static_cast<uint8_t>(word);
        b[at + 1] = static_cast<uint8_t>(word >> 8);
        for (unsigned k = 0; k < 2 * words; ++k) b[at + 2 + k] = static_cast<uint8_t>(value >> (8 * k));
        at += 2 + 2 * words;
    };
    counter(0x001, 2, 0);                                          // command failed, ICRC set
    counter(0x009, 2, numberOf(d, "phyRdyTransitions", 3));        // PHYRDY to PHYRDYn
    counter(0x00A, 2, numberOf(d, "comresets", 2));                // signature FISes after COMRESET
    counter(0x00B, 2, numberOf(d, "phyCrcErrors", 0));             // CRC errors within host-to-device FIS
    counter(0x00D, 1, 0);                                          // non-CRC errors
    counter(0x8002, 1, 7);                                         // a vendor counter
    checksum(b.data());
    return b;
}

Bytes smartThresholds(const Device& d)
{
    Bytes b(sizeof(AtaSmartThresholds), 0);
    auto* s = reinterpret_cast<AtaSmartThresholds*>(b.data());
    s->revision = 0x0010;
    std::vector<Attribute> a = attributesOf(d);
    for (size_t i = 0; i < a.size() && i < 30; ++i) {
        s->threshold[i].id = a[i].id;
        s->threshold[i].threshold = a[i].threshold;
    }
    checksum(b.data());
    return b;
}

// SMART logs: the directory (0) and the self-test log (6); other logs empty.
Bytes smartLog(const Device& d, uint8_t address)
{
    Bytes b(512, 0);
    if (address == 0x00) {
        b[0] = 1;
        b[2 * 0x06] = 1;   // one page of self-test log
        b[2 * 0x09] = 1;   // one page of selective self-test log
        return b;
    }
    if (address == 0x06) {
        b[0] = 1;          // revision
        b[2] = 0x01;       // short off-line test
        b[3] = 0x00;       // completed without error
        uint16_t poh = static_cast<uint16_t>(std::min<uint64_t>(numberOf(d, "powerOnHours", 1000 + 37ULL * d.id), 0xFFFF));
        b[4] = static_cast<uint8_t>(poh);
        b[5] = static_cast<uint8_t>(poh >> 8);
        // The newest entry: an extended off-line test 20 hours later.
        const uint16_t later = static_cast<uint16_t>(std::min<uint32_t>(poh + 20u, 0xFFFF));
        b[26] = 0x02;
        b[27] = 0x00;
        b[28] = static_cast<uint8_t>(later);
        b[29] = static_cast<uint8_t>(later >> 8);
        b[508] = 2;        // index of the newest entry
        checksum(b.data());
    }
    if (address == 0x09) {
        b[0] = 1;          // revision
        // One span over the first million blocks, not under test.
        b[10] = 0x3F;
        b[11] = 0x42;
        b[12] = 0x0F;      // ending LBA 999999
        checksum(b.data());
    }
    return b;
}

}  // namespace

Bytes ataIdentify(const Device& d)
{
    Bytes b(sizeof(AtaIdentifyDevice), 0);
    auto* id = reinterpret_cast<AtaIdentifyDevice*>(b.data());
    id->general = 0x0040;   // fixed device
    putAtaString(id->serial, sizeof id->serial, d.serial);
    putAtaString(id->firmware, sizeof id->firmware, d.revision);
    putAtaString(id->model, sizeof id->model, d.vendor.empty() ? d.product : d.vendor + " " + d.product);
    uint64_t sectors = unitBlocks(d, 0);
    uint32_t lba28 = static_cast<uint32_t>(std::min<uint64_t>(sectors, 0x0FFFFFFF));
    id->lba28Sectors[0] = static_cast<uint16_t>(lba28);
    id->lba28Sectors[1] = static_cast<uint16_t>(lba28 >> 16);
    for (int k = 0; k < 4; ++k) id->lba48Sectors[k] = static_cast<uint16_t>(sectors >> (16 * k));
    id->commandSets[0] = 0x0001;       // word 82: SMART supported
    id->commandSets[1] = 0x4400;       // word 83: valid, 48-bit addresses
    id->commandSets[3] = smartEnabledOf(d) ? 0x0001 : 0x0000;   // word 85: SMART enabled
    id->commandSets[5] = 0x4000;       // word 87: valid
    id->commandSets[4] = 0x0400;       // word 86: 48-bit addresses enabled
    uint16_t sizes = 0x4000;           // word 106 valid
    if (d.sectorSize > 512) {
        sizes |= 0x1000;               // logical sector longer than 256 words
        uint32_t words = d.sectorSize / 2;
        id->logicalSectorSize[0] = static_cast<uint16_t>(words);
        id->logicalSectorSize[1] = static_cast<uint16_t>(words >> 16);
    }
    uint32_t ratio = d.sectorSize ? d.physicalSectorSize / d.sectorSize : 1;
    if (ratio > 1) {
        uint16_t exponent = 0;
        while (ratio > 1) {
            ratio >>= 1;
            ++exponent;
        }
        sizes |= 0x2000 | exponent;
    }
    id->sectorSizes = sizes;
    id->rotationRate = d.rotationRate;
    // Versions, link speeds, logging and form factor as a current drive
    // reports them (words 69, 76, 77, 80, 81, 84, 87, 168, 169, 206, 222).
    auto word = [&b](int n, uint16_t v) {
        b[2 * n] = static_cast<uint8_t>(v);
        b[2 * n + 1] = static_cast<uint8_t>(v >> 8);
    };
    word(49, 0x0200);                  // LBA supported
    // Words 108-111: the world wide name (NAA 5), as the translation's
    // device identification page gives it.
    const uint64_t wwn = unitWwn(d, 0);
    for (int k = 0; k < 4; ++k) word(108 + k, static_cast<uint16_t>(wwn >> (48 - 16 * k)));
    word(76, 0x000E);                  // Gen1-Gen3
    word(77, 0x0006);                  // current Gen3
    word(80, 0x07F0);                  // ATA/ATAPI-4 to ACS-3
    word(81, 0x011B);                  // ACS-3 T13/2161-D revision 4
    // Valid; SMART self-test, general purpose logging, world wide name. No
    // SMART error logging: the drive keeps no such log.
    word(84, 0x4122);
    word(87, 0x4122);
    word(168, d.ssd ? 3 : 2);          // 2.5 or 3.5 inches
    word(206, 0x0039);                 // SCT: status, error recovery, features, data tables
    word(222, 0x10FF);                 // SATA 3.2 and before
    if (d.ssd) {
        word(69, 0x4020);              // deterministic, zeroed after TRIM
        word(169, 0x0001);             // TRIM
    }
    b[510] = 0xA5;
    checksum(b.data());
    return b;
}

namespace {

// The registers the drive ends a command with.
struct AtaOutput {
    uint8_t error = 0;
    uint8_t status = 0x50;   // DRDY, DSC
    uint16_t count = 0;
    uint64_t lba = 0;
    uint8_t device = 0;
};

// The ATA Status Return descriptor (09h) in descriptor-format sense data.
Bytes ataStatusSense(uint8_t key, uint8_t asc, uint8_t ascq, bool extend, const AtaOutput& r)
{
    Bytes s = descriptorSense(key, asc, ascq);
    s.resize(8);
    const uint8_t descriptor[14] = {0x09,
                                    0x0C,
                                    static_cast<uint8_t>(extend ? 1 : 0),
                                    r.error,
                                    static_cast<uint8_t>(r.count >> 8),
                                    static_cast<uint8_t>(r.count),
                                    static_cast<uint8_t>(r.lba >> 24),
                                    static_cast<uint8_t>(r.lba),
                                    static_cast<uint8_t>(r.lba >> 32),
                                    static_cast<uint8_t>(r.lba >> 8),
                                    static_cast<uint8_t>(r.lba >> 40),
                                    static_cast<uint8_t>(r.lba >> 16),
                                    r.device,
                                    r.status};
    s.insert(s.end(), descriptor, descriptor + sizeof descriptor);
    s[7] = static_cast<uint8_t>(s.size() - 8);
    return s;
}

}  // namespace

void runAtaPassthrough(const Device& d, ScsiIo& io)
{
    const auto* cdb = reinterpret_cast<const ScsiAtaPassthrough16Cdb*>(io.cdb);
    const uint8_t protocol = (cdb->protocol >> 1) & 0x0F;
    const bool extend = cdb->protocol & 0x01;
    const bool checkCondition = cdb->flags & 0x20;
    const uint8_t feature = cdb->features[1];
    const uint16_t count = static_cast<uint16_t>(extend ? (cdb->count[0] << 8) | cdb->count[1] : cdb->count[1]);
    const uint16_t features = static_cast<uint16_t>(extend ? (cdb->features[0] << 8) | cdb->features[1] : feature);
    // T_LENGTH (bits 1-0): where the length is, none, FEATURES or COUNT;
    // BYT_BLOK (bit 2): in blocks, of 512 bytes or (T_TYPE, bit 4) of the
    // logical block size.
    size_t length = 0;
    switch (cdb->flags & 0x03) {
    case 1: length = features; break;
    case 2: length = count; break;
    default: break;
    }
    if (cdb->flags & 0x04) length *= (cdb->flags & 0x10) ? (d.sectorSize ? d.sectorSize : 512) : 512;

    AtaOutput out;
    out.count = count;
    out.device = cdb->device;
    for (int k = 0; k < 2; ++k) {
        const int shift = k == 0 ? 24 : 0;   // the byte of 47:24, then of 23:0
        out.lba |= (uint64_t(cdb->lbaLow[k]) << shift) | (uint64_t(cdb->lbaMid[k]) << (shift + 8)) |
                   (uint64_t(cdb->lbaHigh[k]) << (shift + 16));
    }
    if (!extend) out.lba &= 0xFFFFFF;
    bool done = false;
    auto give = [&](const Bytes& data) {
        answer(io, data, length);
        done = true;
    };
    switch (cdb->command) {
    case ATA_CMD_IDENTIFY_DEVICE:
        if (protocol != 4) break;
        give(ataIdentify(d));
        break;
    case ATA_CMD_SMART:
        if (cdb->lbaMid[1] != ATA_SMART_LBA_MID || cdb->lbaHigh[1] != ATA_SMART_LBA_HIGH) break;
        if (feature == ATA_SMART_READ_DATA) {
            give(smartData(d));
        } else if (feature == ATA_SMART_READ_THRESHOLDS) {
            give(smartThresholds(d));
        } else if (feature == ATA_SMART_READ_LOG) {
            give(smartLog(d, cdb->lbaLow[1]));
        } else if (feature == 0xDA) {   // RETURN STATUS: F4h/2Ch once a threshold is exceeded
            if (d.failurePredicted) out.lba = (out.lba & ~uint64_t(0xFFFF00)) | 0x2CF400;
            done = true;
        } else if (feature == 0xD4) {   // EXECUTE OFF-LINE IMMEDIATE: started (or aborted)
            // 2 (extended) runs off-line until 7Fh aborts it; 1 (short) ends
            // within the first pause of whoever waits, pauses being instant.
            const uint8_t routine = cdb->lbaLow[1];
            if (routine == 2) setSelfTestRunning(d, true);
            else if (routine == 0x7F) setSelfTestRunning(d, false);
            done = true;
        } else if (feature == 0xD8 || feature == 0xD9) {   // ENABLE / DISABLE OPERATIONS
            setSmartEnabled(d, feature == 0xD8);
            done = true;
        }
        break;
    case ATA_CMD_READ_LOG_EXT: {
        Bytes b(512, 0);
        if (cdb->lbaLow[1] == 0x00) {
            b[0] = 1;
            b[2 * 0x11] = 1;   // SATA phy event counters
        } else if (cdb->lbaLow[1] == 0x11) {
            b = phyEventCounters(d);
            if (cdb->features[1] & 0x01)   // read, then start again from 0
                changeDevice(d, [](json& entry) {
                    for (const char* counter : {"phyCrcErrors", "comresets", "phyRdyTransitions"})
                        entry[counter] = 0;
                    return true;
                });
        }
        give(b);
        break;
    }
    default:
        break;
    }
    if (!done) {
        // The drive aborts what it does not know: ERR with ABRT.
        out.status = 0x51;
        out.error = 0x04;
        io.status = SCSI_STATUS_CHECK_CONDITION;
        io.sense = ataStatusSense(SCSI_SENSE_ABORTED_COMMAND, 0x00, 0x00, extend, out);
        io.transferred = 0;
        return;
    }
    if (checkCondition) {
        // ATA PASS THROUGH INFORMATION AVAILABLE, with the registers; the
        // data (if any) has moved.
        io.status = SCSI_STATUS_CHECK_CONDITION;
        io.sense = ataStatusSense(SCSI_SENSE_RECOVERED_ERROR, 0x00, 0x1D, extend, out);
    }
}

}  // namespace vt8emu
