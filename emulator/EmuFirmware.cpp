// The controller's firmware flash and the component-image requests.
//
// The flash holds two copies of each component; the controller runs the
// copy it booted from (IOC Facts IOCExceptions bit 0, `iocFacts.exceptions`). A component that no download has written is built
// from the controller's identity: APP, FMC, BSP and BIOS carrying
// `identity.packageVersion`, and a manifest (MANF) with that package
// version and the controller's PCI ids. A download assembles the segments
// of one component at a time (in this process) and, with its last segment,
// leaves the checked image pending; an online activation makes the pending
// images active at once (the replaced ones move to the other copy), an
// offline activation waits for the next controller reset, a cancel drops
// them. State file, under `firmware`:
//   fmcKeyBasis ("CDI" or "DI"), cacheDirty (0-100),
//   offlineActivationRequired, keyUpdate, incompatible (switches a download
//   reports in its status), copies [{"APP": hex, ...}, {...}] (components
//   written to each copy), pending {"APP": hex, ...}, offlineActivationPending,
//   keyUpdatePending.
#include "emulator/EmuFirmware.h"

#include "emulator/EmuContent.h"
#include "emulator/EmuLog.h"
#include "storagelib/abi/FirmwareImage.h"
#include "storagelib/abi/Mpi3.h"
#include "storagelib/abi/Mpi3Internal.h"
#include "storagelib/abi/Vt8Driver.h"

#include <cstdio>
#include <cstring>
#include <map>

namespace vt8emu {

namespace {

// IOCStatus values with their log information available (bit 15).
constexpr uint16_t kLogInfoAvailable = 0x8000;
constexpr uint16_t kIocInvalidField = 0x0007;
constexpr uint16_t kIocInvalidState = 0x0008;
// IOCLogInfo of type 3: the component-image download and activation results.
constexpr uint32_t kLogType3 = 0x30000000;
// The log codes below carry no type; refuse() puts kLogType3 over them, so kLogInvalidCrc leaves
// as 0x30010428. A refusal with log code 0 sends no log information at all.
constexpr uint32_t kLogImageHeaderInvalid = 0x10412;
constexpr uint32_t kLogTotalSizeChanged = 0x10413;
constexpr uint32_t kLogOffsetGap = 0x10414;
constexpr uint32_t kLogSignatureChanged = 0x10415;
constexpr uint32_t kLogUnknownSignature = 0x10416;
constexpr uint32_t kLogNoDownload = 0x10417;
constexpr uint32_t kLogSegmentTooSmall = 0x10419;
constexpr uint32_t kLogTotalMismatch = 0x1041C;
constexpr uint32_t kLogUnknownAction = 0x1041F;
constexpr uint32_t kLogNothingToActivate = 0x10420;
constexpr uint32_t kLogInvalidCrc = 0x10428;
constexpr uint32_t kLogOfflineRequired = 0x10443;
constexpr uint32_t kLogOfflinePending = 0x10444;
constexpr uint32_t kLogNoOfflinePending = 0x10445;
// The largest component the emulated flash takes.
constexpr uint32_t kMaxComponent = 16u << 20;

// Names the place in the state file for error messages. builtComponents() cuts the ".firmware"
// ending off again to reach the controller's own prefix, so the two must change together.
std::string where(size_t index)
{
    return State::instance().path() + ": controllers[" + std::to_string(index) + "].firmware";
}

// The fallback object is static because callers keep the returned reference. A "firmware" entry
// that is missing or not an object therefore reads as an empty one, and the defaults apply.
const json& firmwareOf(const json& ctrl)
{
    static const json empty = json::object();
    auto it = ctrl.find("firmware");
    return (it != ctrl.end() && it->is_object()) ? *it : empty;
}

const json& sectionOf(const json& ctrl, const char* key)
{
    static const json empty = json::object();
    auto it = ctrl.find(key);
    return (it != ctrl.end() && it->is_object()) ? *it : empty;
}

// The state file's key of a component: its four characters without blanks.
std::string keyOf(uint32_t signature)
{
    // The low byte of the signature is the first character. Blanks and zero bytes are dropped, so
    // a three-letter component padded with a blank gets a three-letter key. The same key is used
    // in "copies" and in "pending", which lets activatePending() carry entries from one to the
    // other.
    std::string k;
    for (int i = 0; i < 4; ++i) {
        char c = static_cast<char>((signature >> (8 * i)) & 0xFF);
        if (c != ' ' && c != '\0') k += c;
    }
    return k;
}

// Text for the request log only. Bytes outside printable ASCII become dots, so a garbage signature
// can't put control characters into the log line.
std::string signatureText(uint32_t signature)
{
    std::string t;
    for (int i = 0; i < 4; ++i) {
        unsigned char c = static_cast<unsigned char>((signature >> (8 * i)) & 0xFF);
        t += (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '.';
    }
    return t;
}

// Keeps the low 16 bits of the configured number, since the manifest stores its PCI ids as 16-bit
// words.
uint16_t pciId(const json& ctrl, const char* key, uint64_t def, const std::string& w)
{
    return static_cast<uint16_t>(getU64(sectionOf(ctrl, "pci"), key, def, w + ".pci"));
}

// The components of a controller that no download has written.
std::map<uint32_t, Bytes> builtComponents(const json& ctrl, const std::string& w)
{
    // Turns "...controllers[0].firmware" into "...controllers[0]", so that messages about
    // identity, pci and iocFacts name their own sections. The length is subtracted unchecked: w
    // must come from where().
    const std::string ww = w.substr(0, w.size() - std::string(".firmware").size());
    const json& fw = firmwareOf(ctrl);
    const json& id = sectionOf(ctrl, "identity");
    const std::string text = getString(id, "packageVersion", "8.12.1.0-00000-00007", ww + ".identity");
    const ImageVersion version = versionFromText(text);
    const std::string basis = getString(fw, "fmcKeyBasis", "CDI", w);
    if (basis != "CDI" && basis != "DI") fatal(w + ".fmcKeyBasis must be \"CDI\" or \"DI\"");
    const bool signedNvdata = getBool(sectionOf(ctrl, "iocFacts"), "signedNvdata", false, ww + ".iocFacts");
    std::map<uint32_t, Bytes> out;
    ManifestSpec manifest;
    manifest.packageVersionText = text;
    manifest.securityVersion = 0x01000000;
    manifest.vendorId = pciId(ctrl, "vendorId", 0x1000, ww);
    manifest.deviceId = pciId(ctrl, "deviceId", 0xA5, ww);
    manifest.subVendorId = pciId(ctrl, "subVendorId", 0x1000, ww);
    manifest.subsystemId = pciId(ctrl, "subDeviceId", 0x4620, ww);
    // A different fill for each component gives them different bodies: 0x11, 0x33, 0x55 and 0x77
    // in the order of the loop. Changing the order or the step changes the bytes of every image
    // nobody has downloaded yet.
    uint8_t fill = 0x11;
    for (uint32_t sig : {fwimage::kApp, fwimage::kFmc, fwimage::kBsp, fwimage::kBios}) {
        ComponentSpec c;
        c.signature = sig;
        c.versionText = text;
        c.version = version;
        c.securityVersion = 0x01000000;
        c.fill = fill;
        fill = static_cast<uint8_t>(fill + 0x22);
        // "CDI" leaves the key basis field at 0 and "DI" sets it to 1. Only the FMC carries it.
        if (sig == fwimage::kFmc && basis == "DI") c.flags |= 1u << MPI3_CI_FLAGS_KEY_BASIS_SHIFT;
        if (sig == fwimage::kBsp && signedNvdata) c.flags |= MPI3_CI_FLAGS_SIGNED_NVDATA;
        out[sig] = buildComponent(c);
        // The manifest lists each component just built, with the same version in numbers and as
        // text, so it can only be built after the loop.
        manifest.references.push_back({sig, version, text});
    }
    out[fwimage::kManf] = buildManifest(manifest);
    return out;
}

// A component as the given copy holds it; empty when the flash has none.
Bytes componentIn(size_t index, unsigned copy, uint32_t signature)
{
    const json& ctrl = State::instance().controller(index);
    const std::string w = where(index);
    const json& fw = firmwareOf(ctrl);
    auto copies = fw.find("copies");
    if (copies != fw.end()) {
        if (!copies->is_array()) fatal(w + ".copies must be an array");
        // A copies array that is too short, or an entry that is not an object, counts as a copy
        // with nothing written to it.
        if (copy < copies->size() && (*copies)[copy].is_object()) {
            auto it = (*copies)[copy].find(keyOf(signature));
            if (it != (*copies)[copy].end() && it->is_string())
                return fromHex(it->get<std::string>(), w + ".copies");
        }
    }
    std::map<uint32_t, Bytes> built = builtComponents(ctrl, w);
    auto it = built.find(signature);
    return it != built.end() ? it->second : Bytes();
}

// A component being received, segment by segment.
struct Transfer {
    uint32_t signature = 0;
    uint32_t total = 0;
    Bytes data;
};
// Keyed by controller index, so each controller has at most one unfinished transfer. The map lives
// in this process and is not part of the state file: a download has to send all its segments from
// the same process.
std::map<size_t, Transfer>& transfers()
{
    static std::map<size_t, Transfer> t;
    return t;
}

// The status bytes of a download reply.
void putStatus(size_t index, Mpi3CIReply& reply)
{
    const json& fw = firmwareOf(State::instance().controller(index));
    const std::string w = where(index);
    // Counts components, not bytes, and is 0 when "pending" is missing or not an object.
    const size_t pending = fw.contains("pending") && fw["pending"].is_object() ? fw["pending"].size() : 0;
    const bool offlinePending = getBool(fw, "offlineActivationPending", false, w);
    uint8_t flags = getBool(fw, "incompatible", false, w) ? 0 : MPI3_CI_STATUS_COMPATIBLE;
    // A scheduled offline activation outranks plain pending images: 3 when one waits for the
    // reset, 1 when images are pending but nothing is scheduled, 0 when there is nothing to
    // activate.
    const uint8_t state = offlinePending ? 3 : pending ? 1 : 0;
    flags |= static_cast<uint8_t>(state << MPI3_CI_STATUS_ACTIVATION_SHIFT);
    if (getBool(fw, "keyUpdatePending", false, w)) flags |= MPI3_CI_STATUS_KEY_UPDATE_PENDING;
    // Reported only while the choice is still open, that is with images pending and no offline
    // activation scheduled.
    if (pending && !offlinePending && getBool(fw, "offlineActivationRequired", false, w))
        flags |= MPI3_CI_STATUS_OFFLINE_REQUIRED;
    // The flag follows the transfer table, so download() has to erase a finished transfer before
    // it calls this, or the final reply would still report a download in progress.
    if (transfers().count(index)) flags |= MPI3_CI_STATUS_DOWNLOAD_IN_PROGRESS;
    const uint64_t dirty = getU64(fw, "cacheDirty", 0, w);
    if (dirty > 100) fatal(w + ".cacheDirty must be 0 to 100");
    reply.Flags = flags;
    reply.CacheDirty = static_cast<uint8_t>(dirty);
    // The reply has one byte for the count, so 300 pending images would read as 255.
    reply.PendingCount = static_cast<uint8_t>(pending > 255 ? 255 : pending);
}

// Fills only the status fields of the reply; the caller still sends it. With log information, bit
// 15 is added to the status: 0x0007 becomes 0x8007. The final status is also put into the request
// log as text.
void refuse(Mpi3CIReply& reply, uint16_t iocStatus, uint32_t logInfo, json& log)
{
    reply.header.IOCStatus = static_cast<uint16_t>(iocStatus | (logInfo ? kLogInfoAvailable : 0));
    reply.header.IOCLogInfo = logInfo ? (kLogType3 | logInfo) : 0;
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", reply.header.IOCStatus);
    log["iocStatus"] = text;
}

// Checks a received component as the firmware does before keeping it.
uint32_t checkImage(const Transfer& t)
{
    const Bytes& d = t.data;
    // The signature in the header must be the one the download requests named, because the pending
    // entry is filed under the requested signature.
    if (d.size() < fwimage::kHeaderSize || fwimage::le32(d.data()) != MPI3_CI_SIGNATURE0 ||
        fwimage::le32(d.data() + offsetof(Mpi3ComponentImageHeader, Signature1)) != t.signature)
        return kLogImageHeaderInvalid;
    // The size written in the image must equal the total announced in the requests. download() has
    // already made sure that this many bytes arrived.
    if (fwimage::le32(d.data() + offsetof(Mpi3ComponentImageHeader, FlashSize)) != t.total) return kLogTotalMismatch;
    if (fwimage::componentCrc(d.data(), d.size()) != fwimage::le32(d.data() + fwimage::kCrcOffset))
        return kLogInvalidCrc;
    return 0;
}

// For use inside a state update: returns the controller's firmware section for writing. A missing
// section, or one of the wrong type, is replaced by an empty object.
json& firmwareIn(json& root, size_t index)
{
    json& c = root["controllers"][index];
    if (!c.contains("firmware") || !c["firmware"].is_object()) c["firmware"] = json::object();
    return c["firmware"];
}

// The pending images become the active ones of the boot copy; the images
// they replace move to the other copy. An activated manifest makes its
// package version the controller's.
void activatePending(json& ctrl, size_t index)
{
    // Callers run firmwareIn() first, so this is an object here.
    json& fw = ctrl["firmware"];
    // With boot copy 0, a pending APP goes to copies[0] and the APP it replaces to copies[1],
    // overwriting what that copy held.
    const unsigned boot = bootCopy(index);
    if (!fw.contains("copies") || !fw["copies"].is_array()) fw["copies"] = json::array();
    json& copies = fw["copies"];
    while (copies.size() < 2) copies.push_back(json::object());
    // Components still as built are written out first: they must not follow
    // the package version that changes below.
    const std::map<uint32_t, Bytes> built = builtComponents(ctrl, where(index));
    for (json& copy : copies)
        for (const auto& [sig, bytes] : built)
            if (!copy.contains(keyOf(sig))) copy[keyOf(sig)] = toHex(bytes.data(), bytes.size());
    for (auto& [key, hex] : fw["pending"].items()) {
        Bytes image = fromHex(hex.get<std::string>(), where(index) + ".pending");
        // An empty text means the boot copy had no such component. The other copy then keeps what
        // it has instead of receiving an empty image.
        std::string old = copies[boot].value(key, std::string());
        if (!old.empty()) copies[1 - boot][key] = old;
        copies[boot][key] = hex;
        // The length test makes sure the four bytes of the text offset are inside the image before
        // they are read.
        if (key == keyOf(fwimage::kManf) && image.size() >= fwimage::kManfVersionString + 4) {
            const uint32_t at = fwimage::le32(image.data() + fwimage::kManfVersionString);
            // The offset comes from the downloaded image, so it is checked against the image's
            // end. strnlen also stops there if no zero byte ends the text. An offset past the end
            // leaves the package version as it was.
            if (at < image.size()) {
                const char* text = reinterpret_cast<const char*>(image.data() + at);
                ctrl["identity"]["packageVersion"] = std::string(text, strnlen(text, image.size() - at));
            }
        }
    }
    // Cleared after the loop, which iterates over this very object. keyUpdatePending is not
    // touched here: after an online activation it stays set until firmwareReset().
    fw["pending"] = json::object();
    fw["offlineActivationPending"] = false;
}

// Takes one segment. Offset 0 starts a transfer and drops an unfinished one; any other offset must
// continue the one in progress. Every segment but the last is answered with the status alone. The
// last one has the whole image checked and stored as pending. A segment that contradicts the
// transfer ends it, so the sender has to start again from offset 0.
void download(MpiRequest& req, const Mpi3CIRequest& r, Mpi3CIReply& reply, json& log)
{
    const size_t index = req.index;
    auto& all = transfers();
    const fwimage::Kind* kind = fwimage::findKind(r.Signature1);
    if (kind == nullptr) return refuse(reply, kIocInvalidField, kLogUnknownSignature, log);
    if (r.SegmentSize == 0 || r.SegmentSize > MPI3_CI_MAX_SEGMENT) return refuse(reply, kIocInvalidField, 0, log);
    MpiBuffer* data = nullptr;
    // The loop doesn't stop at a match, so with several data-out buffers the last one is used.
    for (MpiBuffer& b : req.buffers)
        if (b.type == VT8_BUF_TYPE_DATA_OUT && b.data) data = &b;
    if (data == nullptr || data->length < r.SegmentSize) return refuse(reply, kIocInvalidField, 0, log);
    if (r.ImageOffset == 0) {
        // Bounding the announced size here also bounds the memory a transfer can take, because no
        // segment may go beyond the total.
        if (r.TotalImageSize < fwimage::kHeaderSize || r.TotalImageSize > kMaxComponent)
            return refuse(reply, kIocInvalidField, kLogTotalMismatch, log);
        if (r.SegmentSize < fwimage::kHeaderSize && r.TotalImageSize >= fwimage::kHeaderSize)
            return refuse(reply, kIocInvalidField, kLogSegmentTooSmall, log);
        all[index] = Transfer{r.Signature1, r.TotalImageSize, Bytes()};
    } else {
        auto it = all.find(index);
        if (it == all.end()) return refuse(reply, kIocInvalidState, kLogNoDownload, log);
        Transfer& t = it->second;
        // Tested in this order, so a segment that differs in several ways reports the first.
        // Offsets must follow without gap or repeat: after 4096 received bytes only offset 4096 is
        // accepted, and sending a segment twice ends the transfer too.
        uint32_t problem = t.signature != r.Signature1        ? kLogSignatureChanged
                           : t.total != r.TotalImageSize      ? kLogTotalSizeChanged
                           : r.ImageOffset != t.data.size()   ? kLogOffsetGap
                                                              : 0;
        if (problem) {
            all.erase(it);
            return refuse(reply, kIocInvalidField, problem, log);
        }
    }
    // Both branches above leave an entry for this controller, so the lookup doesn't create one.
    Transfer& t = all[index];
    if (t.data.size() + r.SegmentSize > t.total) {
        all.erase(index);
        return refuse(reply, kIocInvalidField, kLogTotalMismatch, log);
    }
    t.data.insert(t.data.end(), data->data, data->data + r.SegmentSize);
    if (!(r.MsgFlags & MPI3_CI_DOWNLOAD_MSGFLAGS_LAST_SEGMENT)) return putStatus(index, reply);
    // The data is moved out before the erase because t refers to the map's own element. From here
    // on the transfer is over whether the checks pass or fail, and a refused image leaves nothing
    // behind.
    Transfer done = std::move(t);
    all.erase(index);
    // Catches a last-segment flag that came too early, such as 8192 bytes received of 12288
    // announced.
    if (done.data.size() != done.total) return refuse(reply, kIocInvalidField, kLogTotalMismatch, log);
    if (uint32_t problem = checkImage(done)) return refuse(reply, kIocInvalidField, problem, log);
    const std::string hex = toHex(done.data.data(), done.data.size());
    State::instance().update([&](json& root) {
        json& fw = firmwareIn(root, index);
        if (!fw.contains("pending") || !fw["pending"].is_object()) fw["pending"] = json::object();
        // Filed by component, so downloading the same component again replaces the pending image
        // and doesn't raise the pending count.
        fw["pending"][keyOf(done.signature)] = hex;
        // The keyUpdate switch makes a finished download also announce a key update, which waits
        // for a reset or a cancel.
        if (getBool(fw, "keyUpdate", false, where(index))) fw["keyUpdatePending"] = true;
        return true;
    });
    putStatus(index, reply);
}

// Handles online and offline activation and the cancel. Every path that isn't refused ends in
// putStatus(), which reads the state afresh, so the reply shows the situation after the update.
void activate(size_t index, uint8_t action, Mpi3CIReply& reply, json& log)
{
    const json& fw = firmwareOf(State::instance().controller(index));
    const std::string w = where(index);
    const bool pending = fw.contains("pending") && fw["pending"].is_object() && !fw["pending"].empty();
    const bool offlinePending = getBool(fw, "offlineActivationPending", false, w);
    // Handled before the pending test because it needs only a scheduled offline activation. It
    // drops the images as well as the schedule, so they must be downloaded again.
    if (action == MPI3_CI_ACTION_CANCEL_OFFLINE) {
        if (!offlinePending) return refuse(reply, kIocInvalidState, kLogNoOfflinePending, log);
        State::instance().update([&](json& root) {
            json& f = firmwareIn(root, index);
            f["pending"] = json::object();
            f["offlineActivationPending"] = false;
            f["keyUpdatePending"] = false;
            return true;
        });
        return putStatus(index, reply);
    }
    if (!pending) return refuse(reply, kIocInvalidState, kLogNothingToActivate, log);
    // Once an offline activation is scheduled, further activations of either kind are refused
    // until a reset or a cancel.
    if (offlinePending) return refuse(reply, kIocInvalidState, kLogOfflinePending, log);
    // Incompatible images stay pending; the status says so.
    if (getBool(fw, "incompatible", false, w)) return putStatus(index, reply);
    if (action == MPI3_CI_ACTION_ONLINE_ACTIVATION) {
        if (getBool(fw, "offlineActivationRequired", false, w))
            return refuse(reply, kIocInvalidState, kLogOfflineRequired, log);
        State::instance().update([&](json& root) {
            // Called only for its effect: activatePending() indexes "firmware" directly and needs
            // an object there.
            firmwareIn(root, index);
            activatePending(root["controllers"][index], index);
            return true;
        });
    } else {
        // Only marks the images. firmwareReset() moves them into the boot copy later.
        State::instance().update([&](json& root) {
            firmwareIn(root, index)["offlineActivationPending"] = true;
            return true;
        });
    }
    putStatus(index, reply);
}

Mpi3CIRequest requestOf(const MpiRequest& req, json& log)
{
    Mpi3CIRequest r{};
    // A message shorter than the structure leaves the remaining fields 0, and a longer one is cut
    // at the structure's size.
    std::memcpy(&r, req.message, req.messageLength < sizeof r ? req.messageLength : sizeof r);
    log["ci"] = {{"action", r.Action},
                 {"signature", signatureText(r.Signature1)},
                 {"offset", r.ImageOffset},
                 {"segment", r.SegmentSize},
                 {"flags", r.MsgFlags}};
    return r;
}

MpiBuffer* replyBuffer(MpiRequest& req)
{
    // Requires a length of at least one byte, which sendReply() relies on when it writes the kind
    // byte.
    for (MpiBuffer& b : req.buffers)
        if (b.type == VT8_BUF_TYPE_MPI_REPLY_OR_STATUS && b.data && b.length) return &b;
    return nullptr;
}

void sendReply(MpiRequest& req, const Mpi3CIReply& reply)
{
    MpiBuffer* b = replyBuffer(req);
    if (!b) return;
    // The whole buffer is cleared first, so a reply shorter than the buffer leaves no old bytes
    // behind it. The frame starts at byte 4, after the kind byte and its padding, and is cut to
    // the room left.
    std::memset(b->data, 0, b->length);
    b->data[0] = MPI3_REPLY_KIND_FRAME;
    if (b->length > 4) std::memcpy(b->data + 4, &reply, b->length - 4 < sizeof reply ? b->length - 4 : sizeof reply);
}

}  // namespace

ImageVersion versionFromText(const std::string& text)
{
    std::vector<unsigned long> n;
    for (size_t i = 0; i < text.size();) {
        if (text[i] < '0' || text[i] > '9') {
            ++i;
            continue;
        }
        unsigned long v = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') v = (v * 10 + (text[i++] - '0')) & 0xFFFF;
        n.push_back(v);
    }
    // Pads a short text with zeros and drops numbers after the sixth. Each number was already
    // reduced to 16 bits, and the first four are cut to one byte below, so 256 becomes 0 there.
    n.resize(6, 0);
    ImageVersion v{};
    put16(v.data(), n[5]);
    put16(v.data() + 2, n[4]);
    v[4] = static_cast<uint8_t>(n[3]);
    v[5] = static_cast<uint8_t>(n[2]);
    v[6] = static_cast<uint8_t>(n[1]);
    v[7] = static_cast<uint8_t>(n[0]);
    return v;
}

void sealComponent(Bytes& c)
{
    // A buffer below the minimum size is left unchanged.
    if (c.size() < fwimage::kMinFlashSize) return;
    put32(c.data() + fwimage::kCrcOffset, fwimage::componentCrc(c.data(), c.size()));
}

// Lays out the image as header plus body, fills the body, and writes the texts and variables over
// it. The CRC comes last because it depends on the bytes before it.
Bytes buildComponent(const ComponentSpec& spec)
{
    Bytes c(fwimage::kHeaderSize + spec.bodySize, 0);
    for (size_t i = fwimage::kHeaderSize; i < c.size(); ++i) c[i] = mixedContentByte(kComponentContent + spec.fill, i);
    auto text = [&c](size_t at, const std::string& t, size_t room) {
        // A text whose field would pass the end is skipped. One that is too long is cut to leave a
        // zero byte: a field of 0x40 bytes holds 63 characters.
        if (at + room > c.size()) return;
        std::memset(c.data() + at, 0, room);
        std::memcpy(c.data() + at, t.data(), t.size() < room - 1 ? t.size() : room - 1);
    };
    put32(c.data(), MPI3_CI_SIGNATURE0);
    put32(c.data() + offsetof(Mpi3ComponentImageHeader, DataSize), c.size());
    put32(c.data() + offsetof(Mpi3ComponentImageHeader, Signature1), spec.signature);
    // checkImage() compares this field with the total size a download announces, so it must be the
    // full image size, header included.
    put32(c.data() + offsetof(Mpi3ComponentImageHeader, FlashSize), c.size());
    put32(c.data() + offsetof(Mpi3ComponentImageHeader, Flags), spec.flags);
    std::memcpy(c.data() + offsetof(Mpi3ComponentImageHeader, ComponentImageVersion), spec.version.data(), 8);
    put32(c.data() + offsetof(Mpi3ComponentImageHeader, SecurityVersion), spec.securityVersion);
    // The three text fields end at 0x180, which is exactly the 256-byte header plus 128 bytes of
    // body. A smaller body gets no texts and its offsets stay 0.
    if (spec.bodySize >= 128) {
        // Version, build date and build time texts at the start of the body.
        put32(c.data() + offsetof(Mpi3ComponentImageHeader, VersionStringOffset), 0x100);
        put32(c.data() + offsetof(Mpi3ComponentImageHeader, BuildDateStringOffset), 0x140);
        put32(c.data() + offsetof(Mpi3ComponentImageHeader, BuildTimeStringOffset), 0x160);
        text(0x100, spec.versionText, 0x40);
        text(0x140, "Mar 14 2025", 0x20);
        text(0x160, "12:00:00", 0x20);
    }
    if (!spec.variables.empty()) {
        // The variable list: 4 bytes, then "name=value" entries, an empty one last.
        Bytes list(4, 0);
        for (const auto& [name, value] : spec.variables) {
            std::string e = name + "=" + value;
            list.insert(list.end(), e.begin(), e.end());
            list.push_back(0);
        }
        list.push_back(0);
        // The first byte after the text fields. If the list doesn't fit from here to the end, it
        // is left out and its offset stays 0. The default image of 1024 bytes has 640 bytes for
        // it.
        const size_t at = 0x180;
        if (at + list.size() <= c.size()) {
            std::memcpy(c.data() + at, list.data(), list.size());
            put32(c.data() + offsetof(Mpi3ComponentImageHeader, VariableListOffset), at);
        }
    }
    sealComponent(c);
    return c;
}

// Builds an ordinary component of the right size, then writes the manifest fields over its body.
Bytes buildManifest(const ManifestSpec& spec)
{
    ComponentSpec head;
    head.signature = fwimage::kManf;
    head.versionText = spec.packageVersionText;
    head.version = versionFromText(spec.packageVersionText);
    head.securityVersion = spec.securityVersion;
    const size_t refs = spec.references.size();
    // References, then their version texts (64 bytes each), then the package's.
    const size_t texts = fwimage::kManfReferences + fwimage::kManfReferenceSize * refs;
    // buildComponent() adds the header size itself, so it is subtracted here. Four references need
    // five text slots, 320 bytes, the last for the package version.
    head.bodySize = texts + 64 * (refs + 1) - fwimage::kHeaderSize;
    Bytes c = buildComponent(head);
    c[fwimage::kManfReferenceCount] = static_cast<uint8_t>(refs);
    put16(c.data() + fwimage::kManfVendorId, spec.vendorId);
    put16(c.data() + fwimage::kManfDeviceId, spec.deviceId);
    put16(c.data() + fwimage::kManfSubVendorId, spec.subVendorId);
    put16(c.data() + fwimage::kManfSubsystemId, spec.subsystemId);
    put32(c.data() + fwimage::kManfSecurityVersion, spec.securityVersion);
    std::memcpy(c.data() + fwimage::kManfPackageVersion, head.version.data(), 8);
    auto putText = [&c](size_t at, const std::string& t) {
        std::memset(c.data() + at, 0, 64);
        std::memcpy(c.data() + at, t.data(), t.size() < 63 ? t.size() : 63);
    };
    for (size_t i = 0; i < refs; ++i) {
        uint8_t* ref = c.data() + fwimage::kManfReferences + i * fwimage::kManfReferenceSize;
        std::memset(ref, 0, fwimage::kManfReferenceSize);
        put32(ref + fwimage::kRefSignature, spec.references[i].signature);
        std::memcpy(ref + fwimage::kRefVersion, spec.references[i].version.data(), 8);
        // Text offsets count from the start of the image, not from the reference or the body.
        put32(ref + fwimage::kRefVersionString, texts + 64 * i);
        putText(texts + 64 * i, spec.references[i].versionText);
    }
    // activatePending() follows this offset to read the package version of an activated manifest.
    put32(c.data() + fwimage::kManfVersionString, texts + 64 * refs);
    putText(texts + 64 * refs, spec.packageVersionText);
    // buildComponent() already wrote a CRC, but the fields set since then have made it stale.
    sealComponent(c);
    return c;
}

// Returns 0 or 1, which activatePending() uses directly as the index into the copies array.
unsigned bootCopy(size_t index)
{
    const json& ctrl = State::instance().controller(index);
    const std::string w = State::instance().path() + ": controllers[" + std::to_string(index) + "].iocFacts";
    return (getU64(sectionOf(ctrl, "iocFacts"), "exceptions", 0, w) & MPI3_IOCFACTS_EXCEPT_BOOT_COPY) ? 1 : 0;
}

void componentImageDownload(MpiRequest& req, const FaultAnswer& fault, json& log)
{
    const Mpi3CIRequest r = requestOf(req, log);
    Mpi3CIReply reply{};
    reply.header.function = MPI3_FUNCTION_CI_DOWNLOAD;
    // An injected fault takes the place of the action: nothing is stored or activated, and the
    // reply carries the fault's status as given, without the additions refuse() makes.
    if (fault.hasIocStatus) {
        // A refused segment ends the transfer it belongs to.
        transfers().erase(req.index);
        reply.header.IOCStatus = fault.iocStatus;
        reply.header.IOCLogInfo = fault.iocLogInfo;
    } else if (r.Action == MPI3_CI_ACTION_DOWNLOAD) {
        download(req, r, reply, log);
    } else if (r.Action == MPI3_CI_ACTION_GET_STATUS) {
        putStatus(req.index, reply);
    } else if (r.Action == MPI3_CI_ACTION_ONLINE_ACTIVATION || r.Action == MPI3_CI_ACTION_OFFLINE_ACTIVATION ||
               r.Action == MPI3_CI_ACTION_CANCEL_OFFLINE) {
        activate(req.index, r.Action, reply, log);
    } else {
        refuse(reply, kIocInvalidField, kLogUnknownAction, log);
    }
    sendReply(req, reply);
}

// Reads one piece of a component out of the chosen copy. It only reads the flash, and needs no
// transfer: each request stands alone with its own offset.
void componentImageUpload(MpiRequest& req, const FaultAnswer& fault, json& log)
{
    const Mpi3CIRequest r = requestOf(req, log);
    Mpi3CIReply reply{};
    reply.header.function = MPI3_FUNCTION_CI_UPLOAD;
    MpiBuffer* out = nullptr;
    for (MpiBuffer& b : req.buffers)
        if (b.type == VT8_BUF_TYPE_DATA_IN && b.data) out = &b;
    if (fault.hasIocStatus) {
        reply.header.IOCStatus = fault.iocStatus;
        reply.header.IOCLogInfo = fault.iocLogInfo;
    } else if (fwimage::findKind(r.Signature1) == nullptr) {
        refuse(reply, kIocInvalidField, kLogUnknownSignature, log);
    } else {
        const bool format = (r.MsgFlags & MPI3_CI_UPLOAD_MSGFLAGS_FORMAT) != 0;
        Bytes image = componentIn(req.index, r.MsgFlags & MPI3_CI_UPLOAD_MSGFLAGS_COPY, r.Signature1);
        // The offset must lie inside the image, which keeps the subtraction below from wrapping.
        // With the format flag the segment limit doesn't apply, but the buffer must still hold the
        // requested size.
        if (image.empty() || out == nullptr || r.SegmentSize == 0 || r.ImageOffset >= image.size() ||
            (!format && r.SegmentSize > MPI3_CI_MAX_SEGMENT) || out->length < r.SegmentSize) {
            refuse(reply, kIocInvalidField, 0, log);
        } else {
            // The last piece may be shorter: 512 bytes requested at offset 768 of a 1024-byte
            // image copy 256.
            const size_t n = std::min<size_t>(r.SegmentSize, image.size() - r.ImageOffset);
            std::memcpy(out->data, image.data() + r.ImageOffset, n);
        }
    }
    sendReply(req, reply);
}

// A reset drops an unfinished transfer, completes a scheduled offline activation and ends a
// waiting key update. Pending images without a scheduled activation stay pending.
void firmwareReset(size_t index)
{
    transfers().erase(index);
    const json& fw = firmwareOf(State::instance().controller(index));
    const std::string w = where(index);
    // Both flags are read before the update, which lets a reset with nothing waiting leave the
    // state file alone.
    const bool offline = getBool(fw, "offlineActivationPending", false, w);
    const bool key = getBool(fw, "keyUpdatePending", false, w);
    if (!offline && !key) return;
    State::instance().update([&](json& root) {
        json& f = firmwareIn(root, index);
        f["keyUpdatePending"] = false;
        if (offline) activatePending(root["controllers"][index], index);
        return true;
    });
}

}  // namespace vt8emu
