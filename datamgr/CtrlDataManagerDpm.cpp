// Drive performance monitoring: stop, delete, status, properties and the
// per-drive data (histogram, long-time commands, running averages,
// counters) turned into rows.
#include "datamgr/CtrlDataManager.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

#include "datamgr/DriveDataManager.h"
#include "facade/VantorumFacade.h"
#include "output/DebugLog.h"

namespace {

// Records come from the facade as ::operator new blocks, arrays as new[].
struct RecordFree {
    void operator()(uint8_t* p) const { ::operator delete(p); }
};
using Record = std::unique_ptr<uint8_t, RecordFree>;

// Joins two bytes low byte first, so 0x34 0x12 reads as 0x1234. Working on bytes also means the
// offset need not be aligned.
uint16_t u16(const uint8_t* p, size_t at) { return static_cast<uint16_t>(p[at] | (p[at + 1] << 8)); }
uint32_t u32(const uint8_t* p, size_t at)
{
    // The top byte is widened to uint32_t before the shift: as a promoted int, a value of 0x80 or
    // more would be shifted into the sign bit.
    return p[at] | (p[at + 1] << 8) | (p[at + 2] << 16) | (static_cast<uint32_t>(p[at + 3]) << 24);
}
uint64_t u64(const uint8_t* p, size_t at) { return u32(p, at) | (static_cast<uint64_t>(u32(p, at + 4)) << 32); }

// The three records share one layout. The value of a field is in current, and the same offset in
// populated or modifiable is nonzero when the field is filled or may be changed. The bins label
// the I/O counts of a drive, index by index.
struct Properties {
    Record current, populated, modifiable;
    fw::HeldAnswer bins;
};

// Fills p only on success. After any other status the records in p are still empty, so callers
// must return before they dereference them.
uint32_t readProperties(uint32_t ctrlId, Properties& p)
{
    uint8_t *current = nullptr, *populated = nullptr, *modifiable = nullptr;
    const uint32_t status =
        VantorumFacade::getInstance()->getDPMProperties(ctrlId, &current, &populated, &modifiable, &p.bins);
    if (status != 0)
        return status;
    p.current.reset(current);
    p.populated.reset(populated);
    p.modifiable.reset(modifiable);
    return 0;
}

// One drive's answers. Entry i of data and entry i of generic describe the same command, and entry
// i of ioCounts belongs to bin i of Properties::bins. The average and total records are single
// blocks read at fixed offsets.
struct DpmDriveRecord {
    fw::HeldAnswer data, generic, ioCounts;
    Record average, total;
};

uint32_t readDriveData(uint32_t ctrlId, uint16_t persistentId, DpmDriveRecord& d)
{
    KV8_DCMD_MBOX mbox;
    std::memset(&mbox, 0, sizeof mbox);
    mbox.w[0] = persistentId;
    uint8_t *average = nullptr, *total = nullptr;
    const uint32_t status =
        VantorumFacade::getInstance()->getDpmData(ctrlId, &d.data, &d.generic, &d.ioCounts, &average, mbox, &total);
    // Both blocks are taken over before the status is looked at, so whatever the facade allocated
    // is freed with d even when the read failed.
    d.average.reset(average);
    d.total.reset(total);
    return status;
}

// Every drive view needs the monitoring settings readable, then the drive's
// own data.
uint32_t readSettingsAndDrive(uint32_t ctrlId, uint16_t persistentId, Properties& p, DpmDriveRecord& d)
{
    uint32_t status = readProperties(ctrlId, p);
    if (status != 0)
        return status;
    return readDriveData(ctrlId, persistentId, d);
}

const char* unitText(uint8_t unit)
{
    // The unit byte is the index into this table, so 2 gives "us". The order must stay as it is,
    // and a unit above 4 gives "?" instead of reading past the end.
    static const char* const kUnits[] = {"-", "ns", "us", "ms", "s"};
    return unit <= 4 ? kUnits[unit] : "?";
}

}  // namespace

int CtrlDataManager::stopDPM() { return static_cast<int>(VantorumFacade::getInstance()->stopDPM(m_ctrlId)); }

int CtrlDataManager::deleteDPM() { return static_cast<int>(VantorumFacade::getInstance()->deleteDPM(m_ctrlId)); }

// Writes the overall state and then one list of drives for each map that has a bit set. The return
// value is the facade's error or the result of the last list rendered, and it stays 0 when no map
// names a drive.
int CtrlDataManager::getDPMStaus(json::Object& out)
{
    debugLog(3, "CtrlDataManager::getDPMStaus Entering");
    DriveDataManager* drives = DriveDataManager::getInstance(m_controller);
    uint8_t* status = nullptr;
    fw::HeldAnswer maps[4];
    const uint32_t rc =
        VantorumFacade::getInstance()->getDPMStatus(m_ctrlId, &status, &maps[0], &maps[1], &maps[2], &maps[3]);
    // Owned from here on, so the early return below frees the record as well.
    Record statusRecord(status);
    if (rc != 0)
        return static_cast<int>(rc);
    static const char* const kStates[] = {"Ready", "Active", "Stopped"};
    // The state is byte 8 of the record. Without a record it becomes 0xFF, which fails the test
    // below and gives an empty text rather than an index outside kStates.
    const uint8_t state = status ? status[8] : 0xFF;
    out["DPM State"] = json::String(state <= 2 ? kStates[state] : "");
    // Entry k is the heading for maps[k], so this order must follow the order in which the maps
    // are passed to getDPMStatus.
    static const char* const kNames[] = {"Ongoing Drives", "Completed Drives", "Pending Drives", "Failed Drives"};
    int last = 0;
    for (int k = 0; k < 4; ++k) {
        // Only the bits below the count, within what arrived of the map.
        std::vector<int> ids;
        fw::BitmapView(maps[k], maps[k].size()).forEach([&ids](uint32_t id) { ids.push_back(static_cast<int>(id)); });
        if (ids.empty())
            continue;
        json::Array rows;
        last = drives->showDriveFromBitMap(ids.data(), static_cast<uint32_t>(ids.size()), &rows);
        if (!rows.empty())
            out[kNames[k]] = rows;
    }
    return last;
}

int CtrlDataManager::getDPMProperties(json::Object& out)
{
    Properties p;
    const uint32_t status = readProperties(m_ctrlId, p);
    if (status != 0)
        return static_cast<int>(status);
    const uint8_t* v = p.current.get();
    const uint8_t* filled = p.populated.get();
    // A property is shown only when the populated record is nonzero at the same offset, so an
    // unfilled field is left out instead of appearing as 0.
    if (u32(filled, 8))
        out["tUnits"] = json::Number(static_cast<long>(u32(v, 8)));
    // Offsets of the 16-bit fields. Each one is used twice, once in the populated record for the
    // test and once in the current record for the value.
    const struct {
        size_t at;
        const char* name;
    } fields[] = {{16, "Max number of drives"}, {18, "Max Concurrent Drives"}, {20, "Max commands saved"},
                  {22, "Max long time command saved"}, {24, "Running average factor"}, {26, "Duration"}};
    for (const auto& f : fields)
        if (u16(filled, f.at))
            out[f.name] = json::Number(u16(v, f.at));
    if (u32(filled, 12)) {
        // Bit 0 stands for reads and bit 1 for writes: 3 gives "Read, Write" and 2 gives "Write".
        // With neither bit set the text stays empty and no row is added.
        const uint32_t type = u32(v, 12);
        std::string text;
        if (type & 1)
            text = "Read";
        if (type & 2)
            text += text.empty() ? "Write" : ", Write";
        if (!text.empty())
            out["Command Type"] = json::String(text);
    }
    return 0;
}

// Changes the duration and the running average factor in a freshly read record and sends that
// record back. A value is stored only if its valid flag is exactly 1 and the modifiable record is
// nonzero at its offset; otherwise the field goes back as it was read.
int CtrlDataManager::setDPMProperties(uint16_t duration, uint8_t durationValid, uint16_t raFactor,
                                      uint8_t raFactorValid)
{
    // The record is read and sent back whole: the controller is held between.
    ControllerHold hold;
    if (const uint32_t held = hold.take(m_controller))
        return static_cast<int>(held);
    Properties p;
    const uint32_t status = readProperties(m_ctrlId, p);
    if (status != 0)
        return static_cast<int>(status);
    uint8_t* v = p.current.get();
    if (durationValid == 1 && u16(p.modifiable.get(), 26)) {
        // Stored low byte first to match u16(): a duration of 300 (0x012C) becomes 0x2C in byte 26
        // and 0x01 in byte 27.
        v[26] = static_cast<uint8_t>(duration);
        v[27] = static_cast<uint8_t>(duration >> 8);
    }
    if (raFactorValid == 1 && u16(p.modifiable.get(), 24)) {
        v[24] = static_cast<uint8_t>(raFactor);
        v[25] = static_cast<uint8_t>(raFactor >> 8);
    }
    // Replaces the low three bits with 1 and keeps the other five, so 0xFA becomes 0xF9.
    v[0] = static_cast<uint8_t>((v[0] & ~0x07) | 1);
    // Bytes 4 to 7 hold the record size, low byte first. Only the lowest byte is filled from the
    // constant, which therefore has to fit in eight bits.
    v[4] = KV8_DPM_PROPERTIES_SIZE;
    v[5] = v[6] = v[7] = 0;
    return static_cast<int>(VantorumFacade::getInstance()->setDPMProperties(m_ctrlId, v));
}

// Pairs bin i from the properties with count i from the drive's data and adds a row for each count
// that is not zero. The "Bin" column keeps the original index, so the numbers shown may have gaps.
int CtrlDataManager::getShowDpmHISTData(uint16_t persistentId, json::Array& rows)
{
    Properties p;
    DpmDriveRecord d;
    if (uint32_t status = readSettingsAndDrive(m_ctrlId, persistentId, p, d))
        return static_cast<int>(status);
    const fw::ReplyArrayView bins(p.bins, sizeof(KV8_DPM_HISTOGRAM_BIN));
    const fw::ReplyArrayView counts(d.ioCounts, sizeof(uint64_t));
    char text[128];
    for (size_t i = 0; i < bins.count(); ++i) {
        // A bin without a count of its own shows nothing.
        if (i >= counts.count())
            break;
        const uint64_t count = u64(counts.at(i), 0);
        if (count == 0)
            continue;
        const uint8_t* bin = bins.at(i);
        // The first ten bins are labelled with their own value alone. A later bin gives its own
        // value as the lower bound and the next bin's as the upper: 64 us followed by 128 us reads
        // "64 us <= Response Time < 128 us". The last bin has no successor and must be caught
        // before the branch that reads bins.at(i + 1).
        if (i <= 9)
            std::snprintf(text, sizeof text, "%d %s", static_cast<int>(u32(bin, 12)), unitText(bin[8]));
        else if (i == bins.count() - 1)
            std::snprintf(text, sizeof text, "Response Time => %d %s", static_cast<int>(u32(bin, 12)), unitText(bin[8]));
        else
            std::snprintf(text, sizeof text, "%d %s <= Response Time < %d %s", static_cast<int>(u32(bin, 12)),
                          unitText(bin[8]), static_cast<int>(u32(bins.at(i + 1), 12)), unitText(bins.at(i + 1)[8]));
        json::Object row;
        row["Bin"] = json::Number(static_cast<long>(i));
        row["Response Time"] = json::String(text);
        row["IO Count"] = json::UnsignedNumber(count);
        rows.pushBack(row);
    }
    return 0;
}

int CtrlDataManager::getShowDpmLCTData(uint16_t persistentId, json::Array& rows)
{
    Properties p;
    DpmDriveRecord d;
    if (uint32_t status = readSettingsAndDrive(m_ctrlId, persistentId, p, d))
        return static_cast<int>(status);
    const uint32_t tUnits = u32(p.current.get(), 8);
    // The configured number of long-time commands, the same field that getDPMProperties shows. The
    // loop is also bounded by both replies, since fewer entries may have arrived.
    const size_t slots = u16(p.current.get(), 22);
    const fw::ReplyArrayView data(d.data, sizeof(KV8_DPM_DATA));
    const fw::ReplyArrayView generic(d.generic, sizeof(KV8_GENERIC_DATA));
    for (size_t i = 0; i < slots && i < data.count() && i < generic.count(); ++i) {
        const uint8_t* e = data.at(i);
        const uint64_t ticks = u64(e, 32) - u64(e, 24);
        // Without time-stamp units the response time cannot be told.
        if (tUnits == 0)
            continue;
        // tUnits is used as ticks per second: 5 ticks at 1000 per second give 5000 us. The product
        // is formed in double because multiplying a large 64-bit tick count by a million could
        // overflow. Results below one microsecond truncate to 0 and are skipped.
        const uint64_t us = static_cast<uint64_t>(static_cast<double>(ticks) * 1000 * 1000 / tUnits);
        if (us == 0)
            continue;
        json::Object row;
        const uint64_t start = u64(e, 16);
        char text[96];
        // A start above this limit is treated as milliseconds of calendar time: 1700000000000 is
        // divided down to 1700000000 seconds and converted to local time. Anything else is taken
        // as milliseconds since boot and printed in hex under a different key.
        if (start > 946079999999ULL) {
            const time_t seconds = static_cast<time_t>(start / 1000);
            const struct tm* tm = getLocalTime(&seconds);
            if (tm)
                std::snprintf(text, sizeof text, "%04d/%02d/%02d %02d:%02d:%02d", tm->tm_year + 1900, tm->tm_mon + 1,
                              tm->tm_mday, tm->tm_hour, tm->tm_min, tm->tm_sec);
            else
                std::snprintf(text, sizeof text, "Unknown");
            row["StartTime(LocalTime yyyy/mm/dd hh:mm:sec)"] = json::String(text);
        } else {
            std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(start));
            row["StartTime(Milliseconds after boot)"] = json::String(text);
        }
        std::snprintf(text, sizeof text, "%lld", static_cast<long long>(us));
        row["Response Time(us)"] = json::String(text);
        std::string cdb;
        // The sixteen command bytes start at offset 8 of the generic entry. Each becomes two hex
        // digits and a space, 48 characters in all.
        for (int k = 0; k < 16; ++k) {
            std::snprintf(text, sizeof text, "%02x ", generic.at(i)[8 + k]);
            cdb += text;
        }
        row["CDB/ATA Task File(hex)"] = json::String(cdb);
        rows.pushBack(row);
    }
    return 0;
}

int CtrlDataManager::getShowDpmRAData(const char* eidSlt, uint16_t persistentId, json::Object& out)
{
    Properties p;
    DpmDriveRecord d;
    if (uint32_t status = readSettingsAndDrive(m_ctrlId, persistentId, p, d))
        return static_cast<int>(status);
    // Each average is a 32-bit field at a fixed offset. The rows are not in offset order, so check
    // the offset, not the position, when adding one.
    const uint8_t* a = d.average.get();
    out["EID:Slt"] = json::String(eidSlt);
    out["PID"] = json::Number(persistentId);
    out["IOPs"] = json::Number(static_cast<long>(u32(a, 8)));
    out["QueueDepth"] = json::Number(static_cast<long>(u32(a, 20)));
    out["XferRate(KB/s)"] = json::Number(static_cast<long>(u32(a, 12)));
    out["Read RT(us)"] = json::Number(static_cast<long>(u32(a, 40)));
    out["Write RT(us)"] = json::Number(static_cast<long>(u32(a, 44)));
    out["Total RT(us)"] = json::Number(static_cast<long>(u32(a, 16)));
    return 0;
}

int CtrlDataManager::getShowDpmEXTData(const char* eidSlt, uint16_t persistentId, json::Object& out)
{
    Properties p;
    DpmDriveRecord d;
    if (uint32_t status = readSettingsAndDrive(m_ctrlId, persistentId, p, d))
        return static_cast<int>(status);
    const uint8_t* t = d.total.get();
    // This value in the read command counter marks that no command counts are available, and it
    // decides for all three command rows. The comparison covers 64 bits, so a real count with a
    // nonzero upper half is not mistaken for the marker.
    const bool noCommands = u64(t, 32) == 0xFFFFFFFFULL;
    // One helper for the counters, so that they share the same number format.
    auto counter = [](uint64_t v) { return json::UnsignedNumber(v, 2); };
    out["EID:Slt"] = json::String(eidSlt);
    out["PID"] = json::Number(persistentId);
    out["SR"] = counter(u64(t, 8));
    out["SW"] = counter(u64(t, 16));
    out["SW-FUA"] = counter(u64(t, 24));
    if (noCommands) {
        out["RC"] = json::String("-");
        out["WC"] = json::String("-");
        out["WC-FUA"] = json::String("-");
    } else {
        out["RC"] = counter(u64(t, 32));
        out["WC"] = counter(u64(t, 40));
        out["WC-FUA"] = counter(u64(t, 48));
    }
    out["FC"] = counter(u64(t, 56));
    return 0;
}
