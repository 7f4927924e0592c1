// Microcode download to a drive or an enclosure processor: WRITE BUFFER in
// modes 05h (the whole image, activated at once), 07h (chunks at offsets
// that follow each other from 0, activated at the end of the image), 0Eh
// (chunks, activation deferred) and 0Fh (activates what 0Eh deferred).
//
// A device keeps the image it is receiving in its state entry as
// `fwStaging` {mode, next (the offset the next chunk must start at), first
// (the first chunk's length), head (hex of the image's first bytes)}. An
// activation makes the image's first four bytes the device's revision when
// they are printable ASCII (else the revision stays). A mode-07h image ends
// with a chunk shorter than its first one, or with the controller's
// complete request for the device. A chunk that does not follow the last
// one is refused and drops the image.
#include "emulator/EmuDevices.h"

#include "storagelib/abi/ScsiDevice.h"

#include <algorithm>
#include <cstring>

namespace vt8emu {

namespace {

constexpr uint8_t kWriteBuffer = 0x3B;
constexpr uint8_t kModeWhole = 0x05;
constexpr uint8_t kModeOffsets = 0x07;
constexpr uint8_t kModeDeferred = 0x0E;
constexpr uint8_t kModeActivate = 0x0F;
constexpr uint32_t kMax24 = 0xFFFFFF;
constexpr size_t kHeadBytes = 4;

uint32_t be24(const uint8_t* p) { return (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2]; }

// The revision an image's first bytes give, empty when they give none.
std::string revisionOf(const Bytes& head)
{
    if (head.size() < kHeadBytes) return std::string();
    std::string r;
    for (size_t i = 0; i < kHeadBytes; ++i) {
        if (head[i] < 0x20 || head[i] > 0x7E) return std::string();
        r += static_cast<char>(head[i]);
    }
    return r;
}

void activate(json& entry, const Bytes& head)
{
    std::string r = revisionOf(head);
    if (!r.empty()) entry["revision"] = r;
    entry.erase("fwStaging");
}

Bytes stagedHead(const json& entry)
{
    auto it = entry.find("fwStaging");
    if (it == entry.end() || !it->is_object() || !it->contains("head")) return Bytes();
    return fromHex((*it)["head"].get<std::string>(), "fwStaging.head");
}

void refuse(ScsiIo& io) { checkCondition(io, SCSI_SENSE_ILLEGAL_REQUEST, SCSI_ASC_INVALID_FIELD_IN_CDB, 0); }

}  // namespace

bool runMicrocodeDownload(const Device& d, ScsiIo& io)
{
    if (io.cdbLength < 10 || io.cdb[0] != kWriteBuffer) return false;
    const uint8_t mode = io.cdb[1] & 0x1F;
    if (mode != kModeWhole && mode != kModeOffsets && mode != kModeDeferred && mode != kModeActivate) return false;
    if (d.kind == DeviceKind::VirtualDrive || !d.j) return false;

    const uint8_t bufferId = io.cdb[2];
    const uint32_t offset = be24(io.cdb + 3);
    const uint32_t length = be24(io.cdb + 6);
    const uint64_t wantedBuffer = getU64(*d.j, "fwBufferId", 0, d.where);
    bool ok = bufferId == wantedBuffer;
    if (ok && mode == kModeActivate) ok = offset == 0 && length == 0;
    if (ok && mode != kModeActivate)
        ok = length != 0 && length <= io.outLength && uint64_t(offset) + length <= kMax24 + 1ull &&
             (mode != kModeWhole || offset == 0);
    if (!ok) {
        refuse(io);
        return true;
    }

    bool refused = false;
    changeDevice(d, [&](json& entry) {
        Bytes head = stagedHead(entry);
        json staging = entry.value("fwStaging", json::object());
        if (mode == kModeActivate) {
            if (staging.value("mode", 0) != kModeDeferred) {
                refused = true;
                return false;
            }
            activate(entry, head);
            return true;
        }
        if (mode == kModeWhole) {
            activate(entry, Bytes(io.out, io.out + std::min<size_t>(length, kHeadBytes)));
            return true;
        }
        // Chunked: a chunk at offset 0 starts a new image; any other must
        // continue the image of its own mode where the last chunk ended.
        if (offset == 0) {
            staging = {{"mode", mode}, {"next", 0}, {"first", length}};
            head.clear();
        } else if (staging.value("mode", 0) != mode || staging.value("next", uint64_t(0)) != offset) {
            // A gap or an overlap: the image is dropped.
            refused = true;
            return entry.erase("fwStaging") != 0;
        }
        for (uint32_t i = 0; head.size() < kHeadBytes && offset + i < kHeadBytes && i < length; ++i)
            head.push_back(io.out[i]);
        staging["head"] = toHex(head.data(), head.size());
        staging["next"] = uint64_t(offset) + length;
        entry["fwStaging"] = staging;
        if (mode == kModeOffsets && length < staging.value("first", uint64_t(0))) activate(entry, head);
        return true;
    });
    if (refused) refuse(io);
    else io.transferred = io.outLength;
    return true;
}

bool finishMicrocodeDownload(json& entry)
{
    auto it = entry.find("fwStaging");
    if (it == entry.end() || !it->is_object() || it->value("mode", 0) != kModeOffsets) return false;
    activate(entry, stagedHead(entry));
    return true;
}

}  // namespace vt8emu
