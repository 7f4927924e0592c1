// Microcode download to a drive or an enclosure processor: WRITE BUFFER in
// modes 05h (the whole image, activated at once), 07h (chunks at offsets
// that follow each other from 0, activated when the image is whole), 0Eh
// (chunks, saved for a later activation when the image is whole) and 0Fh
// (activates what 0Eh saved).
//
// An image says how long it is, as a drive's microcode does: bytes 0-3 are
// the revision it gives (when they are printable ASCII; else the revision
// stays), bytes 4-7 its length in bytes, big-endian, from 8 to 16 MiB. A
// device checks that header in the first chunk (or in the 05h image).
//
// An image still arriving is held in the device's buffer only, never saved:
// the emulator keeps it in the process that sends it, so that a download
// left unfinished, whatever broke it off, changes nothing the host can see
// (as a drive drops an unfinished image at its next reset). A chunk that
// does not follow the last one, or that reaches past the image's length, is
// refused and drops the image; so does the controller's complete request
// for the device. A whole 0Eh image is saved as the device's deferred image
// (`fwDeferred` {head: hex of its first bytes}) until 0Fh activates it.
#include "emulator/EmuDevices.h"

#include "storagelib/abi/ScsiDevice.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace vt8emu {

namespace {

constexpr uint8_t kWriteBuffer = 0x3B;
constexpr uint8_t kModeWhole = 0x05;
constexpr uint8_t kModeOffsets = 0x07;
constexpr uint8_t kModeDeferred = 0x0E;
constexpr uint8_t kModeActivate = 0x0F;
constexpr uint32_t kMax24 = 0xFFFFFF;
constexpr size_t kHeadBytes = 4;
constexpr size_t kHeaderBytes = 8;
constexpr uint32_t kMaxImage = kMax24 + 1u;

uint32_t be24(const uint8_t* p) { return (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2]; }
uint32_t be32(const uint8_t* p) { return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]; }

// An image arriving in chunks.
struct Arriving {
    uint8_t mode = 0;
    uint32_t next = 0;    // the offset the next chunk must start at
    uint32_t length = 0;  // the image's length from its header
    Bytes head;
};

std::string keyOf(size_t ctrl, DeviceKind kind, int entry)
{
    return std::to_string(ctrl) + (kind == DeviceKind::Enclosure ? "/enclosures/" : "/drives/") +
           std::to_string(entry);
}

std::map<std::string, Arriving>& arriving()
{
    static std::map<std::string, Arriving> images;
    return images;
}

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
}

// The length an image's header gives, 0 when it gives none a device takes.
uint32_t imageLength(const uint8_t* data, uint32_t available)
{
    if (available < kHeaderBytes) return 0;
    const uint32_t length = be32(data + kHeadBytes);
    return length >= kHeaderBytes && length <= kMaxImage ? length : 0;
}

void refuse(ScsiIo& io) { checkCondition(io, SCSI_SENSE_ILLEGAL_REQUEST, SCSI_ASC_INVALID_FIELD_IN_CDB, 0); }
void refuseImage(ScsiIo& io) { checkCondition(io, SCSI_SENSE_ILLEGAL_REQUEST, SCSI_ASC_INVALID_FIELD_IN_PARAMETERS, 0); }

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
        ok = length != 0 && length <= io.outLength && uint64_t(offset) + length <= kMaxImage &&
             (mode != kModeWhole || offset == 0);
    if (!ok) {
        refuse(io);
        return true;
    }

    if (mode == kModeActivate) {
        bool deferred = false;
        changeDevice(d, [&](json& entry) {
            auto it = entry.find("fwDeferred");
            if (it == entry.end() || !it->is_object()) return false;
            deferred = true;
            activate(entry, fromHex(it->value("head", std::string()), d.where + ".fwDeferred.head"));
            entry.erase("fwDeferred");
            return true;
        });
        if (!deferred) refuse(io);
        return true;
    }
    if (mode == kModeWhole) {
        const uint32_t whole = imageLength(io.out, length);
        if (whole == 0 || whole > length) {
            refuseImage(io);
            return true;
        }
        changeDevice(d, [&](json& entry) {
            activate(entry, Bytes(io.out, io.out + kHeadBytes));
            return true;
        });
        io.transferred = io.outLength;
        return true;
    }

    // Chunked: a chunk at offset 0 starts a new image; any other must
    // continue the image of its own mode where the last chunk ended, and
    // stay within its length.
    auto& images = arriving();
    const std::string key = keyOf(d.ctrl, d.kind, d.entry);
    if (offset == 0) {
        images.erase(key);
        const uint32_t whole = imageLength(io.out, length);
        if (whole == 0 || length > whole) {
            refuseImage(io);
            return true;
        }
        images[key] = Arriving{mode, 0, whole, Bytes(io.out, io.out + kHeadBytes)};
    } else {
        auto it = images.find(key);
        if (it == images.end() || it->second.mode != mode || it->second.next != offset ||
            uint64_t(offset) + length > it->second.length) {
            images.erase(key);
            refuse(io);
            return true;
        }
    }
    Arriving& image = images[key];
    image.next = offset + length;
    io.transferred = io.outLength;
    if (image.next < image.length) return true;
    const Arriving done = image;
    images.erase(key);
    changeDevice(d, [&](json& entry) {
        if (done.mode == kModeOffsets)
            activate(entry, done.head);
        else
            entry["fwDeferred"] = {{"head", toHex(done.head.data(), done.head.size())}};
        return true;
    });
    return true;
}

void endMicrocodeDownload(size_t ctrl, bool enclosure, int entry)
{
    arriving().erase(keyOf(ctrl, enclosure ? DeviceKind::Enclosure : DeviceKind::Sas, entry));
}

}  // namespace vt8emu
