// The enclosure services commands an enclosure processor answers beside
// INQUIRY: RECEIVE DIAGNOSTIC RESULTS of the configuration page (page 1),
// built from the enclosure's counts in the state file, and MAINTENANCE OUT
// SET TIMESTAMP, which stores the time in the enclosure's entry.
#include "emulator/EmuDevices.h"

#include "storagelib/abi/ScsiDevice.h"

#include <cstring>

namespace vt8emu {

namespace {

constexpr uint8_t kOpMaintenanceOut = 0xA4;
constexpr uint8_t kSetTimestamp = 0x0F;
constexpr uint8_t kPageConfiguration = 0x01;

struct ElementType {
    uint8_t type;
    const char* member;
};

// The element types of the configuration page and the state members that
// count them (255 or absent: the enclosure has none of that type).
const ElementType kElementTypes[] = {
    {0x01, "slots"}, {0x02, "powerSupplies"}, {0x03, "fans"}, {0x04, "temperatureSensors"},
    {0x06, "alarms"}, {0x07, "sims"},
};

// "sesElements": [{"type": t, "count": n}] replaces the headers built from
// the counts; "sesPageLength" overrides the page length field (a malformed
// page for tests).
Bytes configurationPage(const Device& d)
{
    const json& e = *d.j;
    std::vector<std::pair<uint8_t, uint8_t>> headers;
    if (e.contains("sesElements")) {
        for (const json& x : e["sesElements"])
            headers.emplace_back(static_cast<uint8_t>(getU64(x, "type", 0, d.where)),
                                 static_cast<uint8_t>(getU64(x, "count", 0, d.where)));
    } else {
        for (const ElementType& t : kElementTypes) {
            uint64_t n = getU64(e, t.member, 255, d.where);
            if (n != 255 && n != 0)
                headers.emplace_back(t.type, static_cast<uint8_t>(n));
        }
    }
    Bytes page(8, 0);
    page[0] = kPageConfiguration;
    page[1] = 0;   // no secondary subenclosure
    // Primary enclosure descriptor: logical id, vendor, product, revision.
    Bytes descriptor(40, 0);
    descriptor[0] = 0x11;   // one enclosure services process
    descriptor[1] = 0;      // subenclosure id
    descriptor[2] = static_cast<uint8_t>(headers.size());
    descriptor[3] = 36;
    scsiPutBe64(descriptor.data() + 4, getU64(e, "sasAddress", 0, d.where));
    putAscii(descriptor.data() + 12, 8, d.vendor);
    putAscii(descriptor.data() + 20, 16, d.product);
    putAscii(descriptor.data() + 36, 4, d.revision);
    page.insert(page.end(), descriptor.begin(), descriptor.end());
    for (const auto& h : headers) {
        page.push_back(h.first);
        page.push_back(h.second);
        page.push_back(0);
        page.push_back(0);
    }
    uint64_t length = getU64(e, "sesPageLength", page.size() - 4, d.where);
    page[2] = static_cast<uint8_t>(length >> 8);
    page[3] = static_cast<uint8_t>(length);
    return page;
}

}  // namespace

bool runSesCommand(const Device& d, ScsiIo& io)
{
    if (d.kind != DeviceKind::Enclosure || !d.j)
        return false;
    uint8_t op = io.cdb[0];
    if (op == SCSI_OP_RECEIVE_DIAGNOSTIC) {
        bool pcv = io.cdb[1] & 0x01;
        size_t allocation = (static_cast<size_t>(io.cdb[3]) << 8) | io.cdb[4];
        if (!pcv || io.cdb[2] != kPageConfiguration) {
            checkCondition(io, SCSI_SENSE_ILLEGAL_REQUEST, SCSI_ASC_INVALID_FIELD_IN_CDB, 0);
            return true;
        }
        answer(io, configurationPage(d), allocation);
        return true;
    }
    if (op == kOpMaintenanceOut && (io.cdb[1] & 0x1F) == kSetTimestamp) {
        uint32_t length = scsiBe32(io.cdb + 6);
        if (length < 12 || !io.out || io.outLength < 12) {
            checkCondition(io, SCSI_SENSE_ILLEGAL_REQUEST, SCSI_ASC_INVALID_FIELD_IN_CDB, 0);
            return true;
        }
        uint64_t ms = 0;
        for (int i = 4; i < 10; ++i)
            ms = (ms << 8) | io.out[i];
        changeDevice(d, [&](json& entry) {
            entry["timestampMs"] = ms;
            return true;
        });
        return true;
    }
    return false;
}

}  // namespace vt8emu
