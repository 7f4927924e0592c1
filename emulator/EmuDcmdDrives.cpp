// Drive and enclosure information, drive operations and parallel drive
// firmware download commands, answered from the state file's "enclosures",
// "drives", "driveGroups" and "spares" sections.
#include "emulator/EmuConfigState.h"
#include "emulator/EmuDcmd.h"
#include "emulator/EmuDevices.h"
#include "emulator/EmuDriveData.h"
#include "emulator/EmuDriveInfo.h"
#include "emulator/EmuDriveMembers.h"

#include "storagelib/abi/Kv8Structs.h"
#include "storagelib/abi/Mpi3Internal.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <cstring>
#include <map>
#include <set>
#include <unordered_map>

namespace vt8emu {

namespace {

// Further firmware statuses these commands answer with.
constexpr uint16_t kDcmdGenericFailure = 0x02;   // ext 0: reason
constexpr uint16_t kDcmdInvalidSeqNum = 0x09;    // ext 0: seq | pid << 16
constexpr uint16_t kDcmdPdUnsupported = 0x0B;    // ext 0: reason; ext 1: pid | op type << 16

// Extended reasons.
constexpr uint32_t kReasonPdWrongState = 9;
constexpr uint32_t kReasonPdSizeSmall = 10;
constexpr uint32_t kReasonPdNotSecurityCapable = 11;
constexpr uint32_t kReasonPdWrongType = 13;
constexpr uint32_t kReasonPdRemovalReady = 17;
constexpr uint32_t kReasonOpInProgress = 26;
constexpr uint32_t kReasonNoOpInProgress = 27;
constexpr uint32_t kReasonAlreadySuspended = 28;
constexpr uint32_t kReasonNotSuspended = 29;
// The erase type of a cryptographic erase (a self-encrypting drive's new
// media key).
constexpr uint8_t kCryptoErase = 32;

constexpr uint16_t kNone16 = 0xFFFF;
constexpr uint32_t kAllDrives = 0xFFFFFFFF;

void wrongState(DcmdContext& ctx, uint32_t reason = kReasonPdWrongState) { ctx.reject(kDcmdGenericFailure, reason); }

// ---- drive state -----------------------------------------------------------

struct DriveState {
    const char* name;
    uint16_t fwState;
    uint16_t luStatus;
};

// The state names of the "drives" section and what the firmware reports.
const DriveState kStates[] = {
    {"UGood", KV8_PD_STATE_UNCONFIGURED, KV8_LU_STATUS_GOOD},
    {"unconfiguredGood", KV8_PD_STATE_UNCONFIGURED, KV8_LU_STATUS_GOOD},
    {"UBad", KV8_PD_STATE_UNCONFIGURED, KV8_LU_STATUS_BAD},
    {"Onln", KV8_PD_STATE_CONFIGURED, KV8_LU_STATUS_ONLINE},
    {"online", KV8_PD_STATE_CONFIGURED, KV8_LU_STATUS_ONLINE},
    {"Offln", KV8_PD_STATE_CONFIGURED, KV8_LU_STATUS_OFFLINE},
    {"Failed", KV8_PD_STATE_CONFIGURED, KV8_LU_STATUS_FAILED},
    {"Rbld", KV8_PD_STATE_CONFIGURED, KV8_LU_STATUS_REBUILD},
    {"Missing", KV8_PD_STATE_CONFIGURED, KV8_LU_STATUS_MISSING},
    {"GHS", KV8_PD_STATE_HOT_SPARE, KV8_LU_STATUS_GOOD},
    {"DHS", KV8_PD_STATE_HOT_SPARE, KV8_LU_STATUS_GOOD},
    {"JBOD", KV8_PD_STATE_HOST, KV8_LU_STATUS_ONLINE},
    {"AdvJBOD", KV8_PD_STATE_ADVANCED_HOST, KV8_LU_STATUS_ONLINE},
    {"exposed", KV8_PD_STATE_HOST, KV8_LU_STATUS_ONLINE},
    {"Unusbl", KV8_PD_STATE_UNUSABLE, KV8_LU_STATUS_UNUSABLE},
};

const DriveState* const kUnusable = &kStates[sizeof kStates / sizeof kStates[0] - 1];

const DriveState* stateNamed(std::string_view name)
{
    for (const DriveState& st : kStates)
        if (name == st.name) return &st;
    return nullptr;
}

// Null for a state name the firmware does not know (reported unpopulated).
const DriveState* stateOf(const DriveMembers& m, const std::string& where)
{
    return m.flag(drv::unusable, false, where) ? kUnusable : stateNamed(m.view(drv::state, "UGood", where));
}

const DriveState* stateOf(const json& d, const std::string& where)
{
    return getBool(d, "unusable", false, where) ? kUnusable : stateNamed(getString(d, "state", "UGood", where));
}

uint16_t fwStateOf(const json& d, const std::string& where)
{
    const DriveState* st = stateOf(d, where);
    return st ? st->fwState : 0;
}

// ---- the sections ----------------------------------------------------------

std::string driveWhere(const DcmdContext& ctx, size_t i) { return ctx.where + ".drives[" + std::to_string(i) + "]"; }

// Position of the drive with this persistent id in "drives", or -1.
int findDrive(const json& ctrl, uint32_t pid, const std::string& where)
{
    const json* it = memberOf(ctrl, "drives");
    if (!it) return -1;
    const json& drives = *it;
    // Every command looks its drive up: an index of these drives, built once
    // per state generation, gives a guess that is checked before it is used.
    static const json* indexed = nullptr;
    static uint64_t indexedGeneration = 0;
    static std::unordered_map<uint64_t, size_t> position;
    const uint64_t generation = State::instance().generation();
    if (indexed != &drives || indexedGeneration != generation) {
        position.clear();
        for (size_t i = 0; i < drives.size(); ++i) position.emplace(getU64(drives[i], "id", kNone16, where), i);
        indexed = &drives;
        indexedGeneration = generation;
    }
    auto hit = position.find(pid);
    if (hit != position.end() && hit->second < drives.size() &&
        getU64(drives[hit->second], "id", kNone16, where) == pid)
        return static_cast<int>(hit->second);
    for (size_t i = 0; i < drives.size(); ++i)
        if (getU64(drives[i], "id", kNone16, where) == pid) return static_cast<int>(i);
    return -1;
}

// The drive a mailbox names by its 16-bit device id, or -1 after refusing.
int driveById(DcmdContext& ctx, uint16_t pid)
{
    int i = findDrive(ctx.ctrl(), pid, ctx.where);
    if (i < 0) ctx.reject(kDcmdInvalidId, pid);
    return i;
}

// The drive a 32-bit reference names (device id low, sequence number high):
// an unknown id and a stale sequence number are refused as the firmware does.
int driveByRef(DcmdContext& ctx, uint32_t ref)
{
    uint16_t pid = static_cast<uint16_t>(ref & 0xFFFF);
    uint16_t seq = static_cast<uint16_t>(ref >> 16);
    int i = driveById(ctx, pid);
    if (i < 0) return -1;
    const json& d = ctx.ctrl()["drives"][i];
    if (getU64(d, "seqNum", 0, driveWhere(ctx, i)) != seq) {
        ctx.reject(kDcmdInvalidSeqNum, seq | (uint32_t(pid) << 16));
        return -1;
    }
    return i;
}

// Changes drives of the controller under the state lock, in one write; the
// configuration then follows the drives' new states. `change` tells whether
// it changed anything.
void changeDrives(DcmdContext& ctx, const std::function<bool(json& ctrl)>& change)
{
    size_t index = ctx.index;
    std::string where = ctx.where;
    State::instance().update([&](json& root) {
        json& c = root["controllers"][index];
        bool changed = change(c);
        return settleConfiguration(c, where) || changed;
    });
}

// Changes one drive (re-found by id in the freshest state).
void changeDrive(DcmdContext& ctx, uint32_t pid, const std::function<void(json&)>& change)
{
    std::string where = ctx.where;
    changeDrives(ctx, [&](json& c) {
        int i = findDrive(c, pid, where);
        if (i < 0) return false;
        json& d = c["drives"][i];
        json before = d;
        change(d);
        return d != before;
    });
}

uint32_t pidOf(const json& d, const std::string& where) { return static_cast<uint32_t>(getU64(d, "id", kNone16, where)); }

bool hasOperation(const json& d) { return d.contains("operation") && d["operation"].is_object(); }
std::string operationType(const json& d, const std::string& where)
{
    return hasOperation(d) ? getString(d["operation"], "type", "", where + ".operation") : std::string();
}

uint8_t pdOpCode(const std::string& type)
{
    if (type == "rebuild") return 1;
    if (type == "patrolRead") return 2;
    if (type == "clear") return 3;
    if (type == "copyback") return 4;
    if (type == "erase") return 5;
    if (type == "reconfigure") return 7;
    return 0;   // recovery and anything else has no progress code
}

uint8_t linkSpeedCode(std::string_view text)
{
    static const struct {
        const char* text;
        uint8_t code;
    } speeds[] = {{"1.5Gb/s", 1},    {"3.0Gb/s", 2},    {"6.0Gb/s", 3},    {"12.0Gb/s", 4},   {"22.5Gb/s", 5},
                  {"2.5GT/s", 0x80}, {"5.0GT/s", 0x81}, {"8.0GT/s", 0x82}, {"16.0GT/s", 0x83}, {"32.0GT/s", 0x84}};
    const std::string_view head = text.substr(0, text.find(' '));
    for (const auto& s : speeds)
        if (head == s.text) return s.code;
    return 0;
}

uint8_t interfaceCode(std::string_view text)
{
    if (text == "SAS") return 1;
    if (text == "SATA") return 2;
    if (text == "NVMe") return 3;
    return 0;
}

// Lanes: "16.0GT/s x4" gives 4; otherwise four for NVMe, one else.
uint8_t linkWidth(const DriveMembers& m, const std::string& where)
{
    const std::string text(m.view(drv::linkSpeed, "", where));
    size_t x = text.find(" x");
    if (x != std::string::npos) {
        int w = std::atoi(text.c_str() + x + 2);
        if (w > 0 && w < 256) return static_cast<uint8_t>(w);
    }
    return m.view(drv::interface, "", where) == "NVMe" ? 4 : 1;
}

uint8_t powerCode(std::string_view text)
{
    if (text == "Off" || text == "Down" || text == "PowerSave") return 1;
    if (text == "Transitioning") return 255;
    return 0;
}

// How a drive is a spare, by its state and the "spares" section.
uint8_t ddfBits(const json& ctrl, const DriveMembers& m, const std::string& where)
{
    uint8_t bits = 0;
    const std::string_view state = m.view(drv::state, "", where);
    if (state == "GHS") bits |= KV8_PD_DDF_GLOBAL_SPARE | KV8_PD_DDF_SPARE;
    if (state == "DHS") bits |= KV8_PD_DDF_SPARE;
    const uint32_t pid = static_cast<uint32_t>(m.u64(drv::id, kNone16, where));
    auto sp = ctrl.find("spares");
    if (sp != ctrl.end()) {
        const std::vector<uint64_t>& drives = memberValues(*sp, "drive", kNone16, where);
        size_t k = 0;
        for (const json& s : *sp)
            if (drives[k++] == pid) {
                bits |= KV8_PD_DDF_SPARE;
                if (getString(s, "type", "global", where) == "global") bits |= KV8_PD_DDF_GLOBAL_SPARE;
            }
    }
    const DriveState* st = stateOf(m, where);
    if (st && st->fwState == KV8_PD_STATE_CONFIGURED && m.has(drv::driveGroup)) bits |= KV8_PD_DDF_IN_LD;
    if (m.flag(drv::foreign, false, where)) bits |= KV8_PD_DDF_FOREIGN;
    return bits;
}

template <typename T>
Bytes bytesOf(const T& record)
{
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&record);
    return Bytes(p, p + sizeof record);
}

void single(VT8_API_HEADER_SINGLE& h, uint32_t size)
{
    h.info = vt8HeaderInfo(1, 7);
    h.availableSizeInBytes = size;
}

void putText(char* field, size_t width, const std::string& text)
{
    std::memcpy(field, text.data(), std::min(width, text.size()));
}

// ---- drive information -------------------------------------------------------

// Populated twins mark every field filled: bits by their own bit, other
// fields with all their bytes set (as the library marks what it adds).
void buildStatic(const DriveMembers& m, const std::string& w, KV8_PD_STATIC_INFO& s, KV8_PD_STATIC_INFO& sm)
{
    std::memset(&s, 0, sizeof s);
    std::memset(&sm, 0, sizeof sm);
    single(s.header, sizeof s);
    single(sm.header, sizeof sm);
    s.persistentId = static_cast<uint16_t>(m.u64(drv::id, kNone16, w));
    s.seqNum = static_cast<uint16_t>(m.u64(drv::seqNum, 0, w));
    sm.persistentId = sm.seqNum = 0xFFFF;
    bool sed = m.flag(drv::sed, false, w);
    s.secFlags = sed ? (KV8_PD_SEC_SED_CAPABLE | KV8_PD_SEC_SED_SUPPORTED) : 0;
    sm.secFlags = KV8_PD_SEC_SED_CAPABLE | KV8_PD_SEC_SED_SUPPORTED;
    s.capFlags = static_cast<uint8_t>(
        (sed ? KV8_PD_CAP_ISE : 0) |
        (m.flag(drv::t10PowerConditions, m.flag(drv::powerStateSettable, false, w), w) ? KV8_PD_CAP_T10_POWER : 0));
    sm.capFlags = KV8_PD_CAP_ISE | KV8_PD_CAP_T10_POWER;
    s.deviceType = static_cast<uint8_t>(m.u64(drv::deviceType, 0, w));
    sm.deviceType = 0xFF;
    const std::string_view media = m.view(drv::media, "", w);
    s.mediaType = media == "HDD" ? 1 : media == "SSD" ? 2 : 0;
    sm.mediaType = s.mediaType ? 0xFF : 0;
    s.sedType = static_cast<uint8_t>(m.u64(drv::sedType, sed ? 2 : 0, w));
    sm.sedType = 0xFF;
    if (m.has(drv::slot)) {
        s.slotNumber = static_cast<uint16_t>(m.u64(drv::slot, kNone16, w));
        sm.slotNumber = 0xFFFF;
    }
    s.capableLinkSpeed = linkSpeedCode(m.view(drv::linkSpeed, "", w));
    sm.capableLinkSpeed = s.capableLinkSpeed ? 0xFF : 0;
    s.interfaceType = interfaceCode(m.view(drv::interface, "", w));
    sm.interfaceType = s.interfaceType ? 0xFF : 0;
    if (s.interfaceType == 3) {
        s.nvmeDataFormats = 0x06;   // PRP and SGL
        sm.nvmeDataFormats = 0x06;
    }
    s.mediumRotationRate = static_cast<uint16_t>(m.u64(drv::rpm, s.mediaType == 2 ? 1 : 7200, w));
    sm.mediumRotationRate = 0xFFFF;
}

void buildDynamic(const DriveMembers& m, const std::string& w, KV8_PD_DYNAMIC_INFO& s, KV8_PD_DYNAMIC_INFO& sm)
{
    std::memset(&s, 0, sizeof s);
    std::memset(&sm, 0, sizeof sm);
    single(s.header, sizeof s);
    single(sm.header, sizeof sm);
    s.persistentId = static_cast<uint16_t>(m.u64(drv::id, kNone16, w));
    s.seqNum = static_cast<uint16_t>(m.u64(drv::seqNum, 0, w));
    sm.persistentId = sm.seqNum = 0xFFFF;
    s.portFlags = m.view(drv::interface, "", w) == "SAS" ? 1 : 0;
    sm.portFlags = 1;
    s.supportFlags = m.flag(drv::supported, true, w) ? 1 : 0;
    sm.supportFlags = 0x03;
    s.fwFlags = static_cast<uint8_t>((m.flag(drv::fwDownloadPrepared, false, w) ? 0x04 : 0) |
                                     (m.flag(drv::formatCorrupt, false, w) ? 0x08 : 0));
    sm.fwFlags = 0x0C;
    sm.spareFlags = 0x03;
    if (const DriveState* st = stateOf(m, w)) {
        s.fwState = st->fwState;
        sm.fwState = 0xFFFF;
    }
    s.powerState = powerCode(m.view(drv::powerState, "On", w));
    sm.powerState = 0xFF;
    s.securityFlags = 0;
    sm.securityFlags = 0x3F;
    s.capableLinkWidth = s.negotiatedLinkWidth = linkWidth(m, w);
    sm.capableLinkWidth = sm.negotiatedLinkWidth = 0xFF;
    s.auCount = static_cast<uint8_t>(std::min<uint64_t>(m.u64(drv::luns, 1, w), 255));
    sm.auCount = 0xFF;
    s.reducedInfoType = static_cast<uint8_t>(m.u64(drv::reducedInfoType, 1, w));
    sm.reducedInfoType = 0xFF;
    if (m.flag(drv::unusable, false, w)) s.unusableReason = 0x01;
    sm.unusableReason = 0x03;
    if (m.has(drv::temperature)) {
        s.temperature = static_cast<uint16_t>(m.u64(drv::temperature, 0, w));
        sm.temperature = 0xFFFF;
    }
}

std::vector<uint8_t> enclosureReceptacles(const json& e, const std::string& w);

void buildPaths(const json& ctrl, const DriveMembers& m, const std::string& w, Bytes& elements, size_t& count)
{
    KV8_PD_PATH_INFO p;
    std::memset(&p, 0, sizeof p);
    p.sasAddress = m.u64(drv::sasAddress, 0, w);
    p.flags = 0x01 | (1 << 1);   // valid, primary
    p.linkSpeed = linkSpeedCode(m.view(drv::linkSpeed, "", w));
    p.linkWidth = linkWidth(m, w);
    p.enclPersistentId = kNone16;
    p.receptacle = 0xFF;
    if (m.has(drv::enclosure)) {
        uint64_t encl = m.u64(drv::enclosure, kNone16, w);
        p.enclPersistentId = static_cast<uint16_t>(encl);
        auto es = ctrl.find("enclosures");
        if (es != ctrl.end()) {
            const std::vector<uint64_t>& ids = memberValues(*es, "id", kNone16, w);
            size_t k = 0;
            for (const json& e : *es)
                if (ids[k++] == encl) {
                    std::vector<uint8_t> r = enclosureReceptacles(e, w);
                    if (!r.empty()) p.receptacle = r.front();
                }
        }
    }
    elements = bytesOf(p);
    count = 1;
}

int findSesDevice(const json& ctrl, uint16_t pid, const std::string& where);
void answerDriveInfo(DcmdContext& ctx, const DriveMembers& m, const std::string& w);

void driveInfo(DcmdContext& ctx)
{
    uint16_t pid = ctx.mb16(0);
    if (pid == kNone16 && ctx.mb8(2) != 0) {
        // The contract of the information type in b[2]: every field this
        // firmware fills, so the host has nothing left to ask the drive.
        // Without a type it is a request for device 0xFFFF, the empty place
        // of a missing member: no such drive.
        json full = json::object({{"id", 0}, {"seqNum", 0}, {"slot", 0}, {"temperature", 0}, {"media", "SSD"},
                                  {"linkSpeed", "12.0Gb/s"}, {"interface", "SAS"}});
        KV8_PD_STATIC_INFO s, sm;
        KV8_PD_DYNAMIC_INFO dy, dm;
        const DriveMembers m(full);
        buildStatic(m, ctx.where, s, sm);
        buildDynamic(m, ctx.where, dy, dm);
        answerDriveContract(ctx, sm, dm);
        return;
    }
    const json& ctrl = ctx.ctrl();
    const int i = findDrive(ctrl, pid, ctx.where);
    if (i < 0) {
        int k = findSesDevice(ctrl, pid, ctx.where);
        if (k >= 0) {
            // An enclosure's SES device: a device of slot 0xFFFF.
            const json& e = ctrl["enclosures"][k];
            std::string w = ctx.where + ".enclosures[" + std::to_string(k) + "]";
            json d = {{"id", pid}, {"seqNum", getU64(e, "sesSeqNum", 1, w)}, {"enclosure", getU64(e, "id", kNone16, w)},
                      {"slot", kNone16}, {"interface", "SAS"}, {"media", "HDD"}, {"state", "UGood"},
                      {"vendor", getString(e, "vendor", "", w)}, {"product", getString(e, "product", "", w)},
                      {"revision", getString(e, "revision", "", w)}, {"serial", getString(e, "serial", "", w)},
                      {"sasAddress", getU64(e, "sasAddress", 0, w)}, {"temperature", 0}, {"rpm", 0}};
            return answerDriveInfo(ctx, DriveMembers(d), w);
        }
        ctx.reject(kDcmdInvalidId, pid);
        return;
    }
    const json& d = ctrl["drives"][i];
    const std::string w = driveWhere(ctx, i);
    answerDriveInfo(ctx, driveMembersOf(d), w);
    // A recovery has no progress of its own to read: it moves on at each
    // read of the drive's information, where it shows.
    if (operationType(d, w) == "recovery") advanceDriveOperation(ctx.index, pidOf(d, w), w);
}

// The controller's drive contract, which every drive's answer applies: kept
// per controller for one state generation (the state it is read from).
DriveContract contractOf(DcmdContext& ctx)
{
    static KeptPerController<DriveContract> kept;
    return kept.get(ctx.index, [&] { return driveContractOf(ctx.ctrl(), ctx.where); });
}

void answerDriveInfo(DcmdContext& ctx, const DriveMembers& m, const std::string& w)
{
    const json& ctrl = ctx.ctrl();
    KV8_PD_STATIC_INFO s, sm;
    KV8_PD_DYNAMIC_INFO dy, dm;
    buildStatic(m, w, s, sm);
    buildDynamic(m, w, dy, dm);
    withholdDriveFields(contractOf(ctx), s, sm, dy, dm);
    KV8_PD_DDF_TYPE ddf;
    std::memset(&ddf, 0, sizeof ddf);
    single(ddf.header, sizeof ddf);
    ddf.pdType = ddfBits(ctrl, m, w);
    if (ddf.pdType & KV8_PD_DDF_SPARE) dy.spareFlags = 0x01;
    // The further 16-byte record: nothing to report (a certified drive).
    Bytes second(KV8_PD_SECOND_RECORD_SIZE, 0);
    single(*reinterpret_cast<VT8_API_HEADER_SINGLE*>(second.data()), KV8_PD_SECOND_RECORD_SIZE);
    // The compliance block: no security compliance descriptor.
    Bytes compliance(KV8_PD_INQUIRY_SIZE, 0);
    single(*reinterpret_cast<VT8_API_HEADER_SINGLE*>(compliance.data()), KV8_PD_INQUIRY_SIZE);
    applyDriveFacts(m, w, s, sm, dy, dm, second, compliance);
    Bytes paths;
    size_t pathCount = 0;
    if (!buildListedPaths(m, w, paths, pathCount))
        buildPaths(ctrl, m, w, paths, pathCount);

    ctx.fill(2, bytesOf(s));
    ctx.fill(3, bytesOf(ddf));
    ctx.fill(4, bytesOf(dy));
    ctx.fill(5, second);
    ctx.fillArray(6, pathCount, sizeof(KV8_PD_PATH_INFO), paths);
    ctx.fill(7, bytesOf(sm));
    ctx.fill(8, bytesOf(dm));
    ctx.fill(9, compliance);
}

void driveProgress(DcmdContext& ctx)
{
    int i = driveById(ctx, ctx.mb16(0));
    if (i < 0) return;
    const json& d = ctx.ctrl()["drives"][i];
    std::string w = driveWhere(ctx, i);
    KV8_PD_PROGRESS p;
    std::memset(&p, 0, sizeof p);
    p.ref.persistentId = static_cast<uint16_t>(pidOf(d, w));
    if (hasOperation(d)) {
        const json& op = d["operation"];
        std::string wo = w + ".operation";
        p.pdOp = pdOpCode(getString(op, "type", "", wo));
        uint64_t percent = std::min<uint64_t>(getU64(op, "progress", 0, wo), 100);
        // "state" (0-3) and "progressValue" (0-65535) give the raw fields.
        // The value of a whole percentage is rounded up, so that the host's
        // value * 100 / 65535 gives that percentage back.
        const uint8_t state = static_cast<uint8_t>(getU64(op, "state", 3, wo) & 0x03);
        p.drive.state = static_cast<uint8_t>(state | (getBool(op, "suspended", false, wo) ? 0x04 : 0));
        p.drive.progress = static_cast<uint16_t>(getU64(op, "progressValue", (percent * 65535 + 99) / 100, wo));
        p.drive.elapsedSecs = static_cast<uint32_t>(getU64(op, "elapsedSeconds", 0, wo));
        p.lu = p.drive;
    }
    // One element per logical unit or namespace: namespace ids from 1 on an
    // NVMe drive, peripheral LUNs from 0 elsewhere.
    const uint64_t units = std::max<uint64_t>(1, std::min<uint64_t>(getU64(d, "luns", 1, w), 256));
    const bool nvme = getString(d, "interface", "", w) == "NVMe";
    Bytes elements;
    for (uint64_t k = 0; k < units; ++k) {
        KV8_PD_PROGRESS e = p;
        if (nvme)
            e.ref.nsId = static_cast<uint32_t>(k + 1);
        else
            e.ref.lun = k < 256 ? (k << 8) : (((0x40 | (k >> 8)) & 0xFF) | ((k & 0xFF) << 8));
        Bytes b = bytesOf(e);
        elements.insert(elements.end(), b.begin(), b.end());
    }
    ctx.fillArray(2, units, sizeof p, elements);
    if (hasOperation(d))
        advanceDriveOperation(ctx.index, pidOf(d, w), w);
}

void allowedOps(DcmdContext& ctx)
{
    int i = driveById(ctx, ctx.mb16(0));
    if (i < 0) return;
    const json& d = ctx.ctrl()["drives"][i];
    std::string w = driveWhere(ctx, i);
    KV8_PD_ALLOWED_OPS a;
    std::memset(&a, 0, sizeof a);
    single(a.header, sizeof a);
    uint8_t& flags = a.flags[7];
    if (getBool(d, "foreign", false, w)) flags |= KV8_PD_ALLOWED_FOREIGN_IMPORT;
    if (!getBool(d, "fwDownloadAllowed", true, w)) flags |= KV8_PD_ALLOWED_NO_FW_DOWNLOAD;
    if (getBool(d, "sed", false, w)) flags |= KV8_PD_ALLOWED_REPROVISION;
    ctx.fill(2, bytesOf(a));
}

// ---- enclosures ---------------------------------------------------------------

// The controller receptacles an enclosure is reached through: "receptacles"
// (a list), else the single "receptacle" (0).
std::vector<uint8_t> enclosureReceptacles(const json& e, const std::string& w)
{
    std::vector<uint8_t> out;
    if (e.contains("receptacles")) {
        for (const json& r : e["receptacles"])
            out.push_back(static_cast<uint8_t>(toU64(r, w + ".receptacles")));
    } else {
        out.push_back(static_cast<uint8_t>(getU64(e, "receptacle", 0, w)));
    }
    return out;
}

// Slot status bits of a slot: the enclosure's "slotStatus" (`statuses`, null
// when absent) {"<slot>": 0 none, 1 good, 2 bad, 3 no access}; good when not
// listed.
uint8_t slotStatus(const json* statuses, uint64_t slot, const std::string& w)
{
    if (!statuses) return 1;
    const std::string key = std::to_string(slot);
    if (!statuses->contains(key)) return 1;
    return static_cast<uint8_t>(toU64((*statuses)[key], w + ".slotStatus." + key) & 0x03);
}

void enclosureInfo(DcmdContext& ctx)
{
    const json& ctrl = ctx.ctrl();
    static const json none = json::array();
    const json& encls = ctrl.contains("enclosures") ? ctrl["enclosures"] : none;
    const json& drives = ctrl.contains("drives") ? ctrl["drives"] : none;

    Bytes list, slots, partners, receptacles, oem;
    size_t slotCount = 0, partnerCount = 0;
    std::set<uint64_t> grouped;
    // The drive in each (enclosure, slot), found in one pass over the drives
    // (the last one listed wins).
    std::map<std::pair<uint64_t, uint64_t>, uint16_t> occupant;
    for (size_t j = 0; j < drives.size(); ++j) {
        const json& d = drives[j];
        if (!d.contains("enclosure"))
            continue;
        auto wd = [&] { return driveWhere(ctx, j); };
        const DriveMembers& m = driveMembersOf(d);
        occupant[{m.u64(drv::enclosure, kNone16, wd), m.u64(drv::slot, kNone16, wd)}] =
            static_cast<uint16_t>(m.u64(drv::id, kNone16, wd));
    }
    for (size_t k = 0; k < encls.size(); ++k) {
        const json& e = encls[k];
        std::string w = ctx.where + ".enclosures[" + std::to_string(k) + "]";
        uint16_t id = static_cast<uint16_t>(getU64(e, "id", kNone16, w));
        uint64_t slotTotal = getU64(e, "slots", 0, w);

        KV8_ENCL_INFO info;
        std::memset(&info, 0, sizeof info);
        info.logicalId = getU64(e, "sasAddress", 0, w);
        info.persistentId = id;
        // A virtual SES device shows under the enclosure's own id.
        info.sesPersistentId = static_cast<uint16_t>(getU64(e, "sesId", id, w));
        info.type = static_cast<uint8_t>(getU64(e, "type", 1, w));
        info.subtype = static_cast<uint8_t>(getU64(e, "subtype", 1, w));
        info.location = static_cast<uint8_t>(getU64(e, "location", 1, w));
        info.slots = static_cast<uint16_t>(slotTotal);
        // A count not given is that of the SES elements listed, else not
        // available.
        auto counted = [&](const char* key) {
            uint64_t listed = 255;
            auto elements = e.find("elements");
            if (elements != e.end() && elements->is_object() && elements->contains(key) && (*elements)[key].is_array())
                listed = (*elements)[key].size();
            return static_cast<uint8_t>(getU64(e, key, listed, w));
        };
        info.powerSupplies = counted("powerSupplies");
        info.fans = counted("fans");
        info.temperatureSensors = counted("temperatureSensors");
        info.alarms = counted("alarms");
        info.sims = counted("sims");
        info.position = static_cast<uint8_t>(getU64(e, "position", 0, w));
        info.state = static_cast<uint8_t>(getU64(e, "state", 1, w));
        info.fault = static_cast<uint8_t>(getU64(e, "fault", 0, w));
        info.attribute = static_cast<uint8_t>(getU64(e, "attribute", 0, w));
        Bytes b = bytesOf(info);
        list.insert(list.end(), b.begin(), b.end());

        const json* statuses = memberOf(e, "slotStatus");
        for (uint64_t s = 0; s < slotTotal && s < 0x10000; ++s) {
            KV8_ENCL_SLOT slot;
            std::memset(&slot, 0, sizeof slot);
            slot.enclPersistentId = id;
            slot.slot = static_cast<uint16_t>(s);
            slot.pdPersistentId = kNone16;
            slot.status = slotStatus(statuses, s, w);
            auto found = occupant.find({id, s});
            if (found != occupant.end())
                slot.pdPersistentId = found->second;
            const uint8_t* raw = reinterpret_cast<const uint8_t*>(&slot);
            slots.insert(slots.end(), raw, raw + sizeof slot);
            ++slotCount;
        }

        // One partner list per physical enclosure: its id and the ids of the
        // other paths that reach it ("partners").
        if (!grouped.count(id)) {
            KV8_ENCL_PARTNERS p;
            std::memset(&p, 0, sizeof p);
            p.ids[p.count++] = id;
            grouped.insert(id);
            if (e.contains("partners"))
                for (const json& other : e["partners"]) {
                    uint64_t o = toU64(other, w + ".partners");
                    if (p.count < 5 && !grouped.count(o)) {
                        p.ids[p.count++] = static_cast<uint16_t>(o);
                        grouped.insert(o);
                    }
                }
            b = bytesOf(p);
            partners.insert(partners.end(), b.begin(), b.end());
            ++partnerCount;
        }

        KV8_ENCL_RECEPTACLES r;
        std::memset(&r, 0, sizeof r);
        r.enclPersistentId = id;
        for (uint8_t index : enclosureReceptacles(e, w))
            if (r.count < sizeof r.indexes)
                r.indexes[r.count++] = index;
        b = bytesOf(r);
        receptacles.insert(receptacles.end(), b.begin(), b.end());

        KV8_ENCL_OEM_INFO o;
        std::memset(&o, 0, sizeof o);
        o.enclPersistentId = id;
        if (getBool(e, "nameValid", true, w))
            o.flags = 0x01;
        putText(o.name, sizeof o.name - 1, getString(e, "name", getString(e, "product", "", w), w));
        // One number, qualified by every label the enclosure gives it.
        static const std::pair<const char*, uint8_t> kNumberLabels[] = {
            {"boxNumber", 0x02}, {"chassisId", 0x04}, {"bayId", 0x08}, {"backplaneId", 0x10}};
        for (const auto& label : kNumberLabels)
            if (e.contains(label.first)) {
                o.flags |= label.second;
                o.number = static_cast<uint16_t>(getU64(e, label.first, 0, w));
            }
        b = bytesOf(o);
        oem.insert(oem.end(), b.begin(), b.end());
    }
    ctx.fillArray(2, encls.size(), sizeof(KV8_ENCL_INFO), list);
    ctx.fillArray(3, slotCount, sizeof(KV8_ENCL_SLOT), slots);
    // A firmware that has not filled its slot map says so in the header.
    if (!getBool(ctrl, "slotMapFilled", true, ctx.where))
        if (DcmdBuffer* b = ctx.in(3)) b->data[0] = static_cast<uint8_t>(b->data[0] & 0x07);
    ctx.fillArray(4, partnerCount, sizeof(KV8_ENCL_PARTNERS), partners);
    ctx.fillArray(5, encls.size(), sizeof(KV8_ENCL_RECEPTACLES), receptacles);
    ctx.fillArray(6, encls.size(), sizeof(KV8_ENCL_OEM_INFO), oem);
}

// ---- drive operations --------------------------------------------------------

// Starts an operation on a drive that has none running.
bool startOperation(DcmdContext& ctx, int i, const char* type, const char* newState = nullptr)
{
    const json& d = ctx.ctrl()["drives"][i];
    if (hasOperation(d)) {
        wrongState(ctx, kReasonOpInProgress);
        return false;
    }
    changeDrive(ctx, pidOf(d, driveWhere(ctx, i)), [&](json& x) {
        x["operation"] = startedDriveOperation(type);
        if (newState) x["state"] = newState;
    });
    return true;
}

// Stops the named operation; without one of that kind running, "no operation".
void stopOperation(DcmdContext& ctx, int i, const char* type, const char* newState = nullptr)
{
    const json& d = ctx.ctrl()["drives"][i];
    std::string w = driveWhere(ctx, i);
    if (operationType(d, w) != type) {
        wrongState(ctx, kReasonNoOpInProgress);
        return;
    }
    uint32_t partner = hasOperation(d) ? static_cast<uint32_t>(getU64(d["operation"], "partner", kNone16, w)) : kNone16;
    uint32_t pid = pidOf(d, w);
    std::string where = ctx.where;
    changeDrives(ctx, [&](json& c) {
        for (uint32_t id : {pid, partner}) {
            int k = id == kNone16 ? -1 : findDrive(c, id, where);
            if (k < 0) continue;
            json& x = c["drives"][k];
            if (x.contains("operation") && x["operation"].value("type", "") == type) x.erase("operation");
            if (id == pid && newState) x["state"] = newState;
        }
        return true;
    });
}

bool stateIn(const json& d, const std::string& w, std::initializer_list<const char*> names)
{
    std::string s = getString(d, "state", "", w);
    for (const char* n : names)
        if (s == n) return true;
    return false;
}

void driveOperation(DcmdContext& ctx)
{
    const uint32_t op = ctx.opcode;
    if (op == KV8_DCMD_PD_LOCATE_START || op == KV8_DCMD_PD_LOCATE_STOP) {
        int i = driveById(ctx, ctx.mb16(0));
        if (i < 0) return;
        bool on = op == KV8_DCMD_PD_LOCATE_START;
        changeDrive(ctx, ctx.mb16(0), [&](json& x) {
            if (on)
                x["locate"] = true;
            else
                x.erase("locate");
        });
        return;
    }
    int i = driveByRef(ctx, ctx.mb32(0));
    if (i < 0) return;
    const json& d = ctx.ctrl()["drives"][i];
    std::string w = driveWhere(ctx, i);
    uint32_t pid = pidOf(d, w);
    uint16_t base = fwStateOf(d, w);
    bool sed = getBool(d, "sed", false, w);

    switch (op) {
    case KV8_DCMD_PD_REBUILD_START:
        // A member that lost its data (offline or failed) is rebuilt.
        if (!stateIn(d, w, {"Offln", "Failed"})) return wrongState(ctx);
        startOperation(ctx, i, "rebuild", "Rbld");
        return;
    case KV8_DCMD_PD_REBUILD_ABORT: return stopOperation(ctx, i, "rebuild", "Offln");
    case KV8_DCMD_PD_CLEAR_START:
        if (base != KV8_PD_STATE_UNCONFIGURED) return wrongState(ctx);
        startOperation(ctx, i, "clear");
        return;
    case KV8_DCMD_PD_CLEAR_ABORT: return stopOperation(ctx, i, "clear");
    case KV8_DCMD_PD_MARK_MISSING:
        // Only a configured drive that no longer holds data can be missing:
        // its place in the drive group is kept empty, the drive leaves it.
        if (!stateIn(d, w, {"Offln", "Failed"})) return wrongState(ctx);
        changeDrives(ctx, [&](json& c) { return leaveMissingPlace(c, pid, ctx.where); });
        return;
    case KV8_DCMD_PD_PREPARE_REMOVAL:
        if (base == KV8_PD_STATE_CONFIGURED && stateIn(d, w, {"Onln", "Rbld"})) return wrongState(ctx);
        if (getBool(d, "preparedForRemoval", false, w)) return wrongState(ctx, kReasonPdRemovalReady);
        changeDrive(ctx, pid, [](json& x) {
            x["preparedForRemoval"] = true;
            x["powerState"] = "PowerSave";
        });
        return;
    case KV8_DCMD_PD_UNDO_PREPARE_REMOVAL:
        if (!getBool(d, "preparedForRemoval", false, w)) return wrongState(ctx);
        changeDrive(ctx, pid, [](json& x) {
            x.erase("preparedForRemoval");
            x["powerState"] = "On";
        });
        return;
    case KV8_DCMD_PD_COPYBACK_START: {
        // Called on the source: w[0] the destination, w[1] the source.
        int s = driveByRef(ctx, ctx.mb32(1));
        if (s < 0) return;
        const json& src = ctx.ctrl()["drives"][s];
        std::string ws = driveWhere(ctx, s);
        if (!stateIn(src, ws, {"Onln"}) || !(base == KV8_PD_STATE_UNCONFIGURED || base == KV8_PD_STATE_HOT_SPARE) ||
            stateIn(d, w, {"UBad"}))
            return wrongState(ctx);
        if (hasOperation(d) || hasOperation(src)) return wrongState(ctx, kReasonOpInProgress);
        if (driveLocked(ctx.ctrl(), d, ctx.where)) return wrongState(ctx, kReasonPdSedState);
        // The destination takes the source's place in its drive group: it
        // must be of the group's kind and hold what the array keeps there.
        uint32_t spid = pidOf(src, ws);
        static const json kNoGroups = json::array();
        const json& groups = ctx.ctrl().contains("driveGroups") ? ctx.ctrl()["driveGroups"] : kNoGroups;
        for (const json& group : groups) {
            if (!group.contains("drives") || !group["drives"].is_array()) continue;
            const json& rows = group["drives"];
            for (size_t row = 0; row < rows.size(); ++row) {
                if (toU64(rows[row], ctx.where + ".driveGroups.drives") != spid) continue;
                const PlaceFit fit = fitForPlace(ctx.ctrl(), group, row, d, ctx.where);
                if (fit.mix != kMixAllowed) return ctx.reject(kDcmdPdMixNotAllowed, kMixNamesNoDrive, fit.mix);
                if (!fit.holdsArray) return wrongState(ctx, kReasonPdSizeSmall);
            }
        }
        std::string where = ctx.where;
        changeDrives(ctx, [&](json& c) {
            for (auto [id, partner] : {std::pair<uint32_t, uint32_t>{pid, spid}, {spid, pid}}) {
                int k = findDrive(c, id, where);
                if (k < 0) continue;
                json op = startedDriveOperation("copyback");
                op["partner"] = partner;
                c["drives"][k]["operation"] = op;
            }
            return true;
        });
        return;
    }
    case KV8_DCMD_PD_COPYBACK_ABORT: return stopOperation(ctx, i, "copyback");
    case KV8_DCMD_PD_REPROVISION:
        if (!sed) return wrongState(ctx, kReasonPdNotSecurityCapable);
        if (base != KV8_PD_STATE_UNCONFIGURED && base != KV8_PD_STATE_HOST) return wrongState(ctx);
        // The PSID travels with the request; the emulated drive takes any.
        // The drive is back as it left the factory: a new media key, no lock
        // and nothing of a configuration.
        changeDrives(ctx, [&](json& c) {
            const int k = findDrive(c, pid, ctx.where);
            if (k < 0) return false;
            driveContentsGone(c, c["drives"][k], true, ctx.where);
            return true;
        });
        return;
    case KV8_DCMD_PD_JBOD_SECURE:
    case KV8_DCMD_PD_UGOOD_SECURE: {
        if (!sed) return wrongState(ctx, kReasonPdNotSecurityCapable);
        uint16_t need = op == KV8_DCMD_PD_JBOD_SECURE ? KV8_PD_STATE_HOST : KV8_PD_STATE_UNCONFIGURED;
        if (base != need || stateIn(d, w, {"UBad"})) return wrongState(ctx);
        if (getBool(d, "secured", false, w)) return wrongState(ctx, 36);   // current SED state
        changeDrive(ctx, pid, [](json& x) { x["secured"] = true; });
        return;
    }
    case KV8_DCMD_PD_RECOVERY_START:
        if (base != KV8_PD_STATE_UNUSABLE) return wrongState(ctx);
        startOperation(ctx, i, "recovery");
        return;
    case KV8_DCMD_PD_RECOVERY_STOP: return stopOperation(ctx, i, "recovery");
    case KV8_DCMD_PD_RECONFIG_STOP: return stopOperation(ctx, i, "reconfigure");
    default: ctx.reject(kDcmdUnknownCommand, op);
    }
}

// New state word and LU status (mailbox s[2], s[3]; b[8] force) to the state
// names of the drives section; anything else is a refused transition.
void setDriveState(DcmdContext& ctx)
{
    int i = driveByRef(ctx, ctx.mb32(0));
    if (i < 0) return;
    uint16_t want = ctx.mb16(2);
    uint16_t lu = ctx.mb16(3);
    if (want < KV8_PD_STATE_UNCONFIGURED || want > KV8_PD_STATE_ADVANCED_HOST || want == KV8_PD_STATE_HOT_SPARE)
        return ctx.rejectInvalidMailbox(4, 0, 2);
    const json& d = ctx.ctrl()["drives"][i];
    std::string w = driveWhere(ctx, i);
    std::string now = getString(d, "state", "UGood", w);
    uint16_t base = fwStateOf(d, w);
    bool configured = base == KV8_PD_STATE_CONFIGURED;
    bool force = ctx.mb8(8) != 0;
    std::string next;

    if (want == KV8_PD_STATE_CONFIGURED) {
        if (!configured) return wrongState(ctx);
        switch (lu) {
        case KV8_LU_STATUS_ONLINE:
            // Bringing back a member that lost data takes force.
            if (now == "Failed" && !force) return wrongState(ctx);
            next = "Onln";
            break;
        case KV8_LU_STATUS_OFFLINE: next = "Offln"; break;
        case KV8_LU_STATUS_FAILED: next = "Failed"; break;
        // A member stays a member: only removing it from its group makes it
        // a good unconfigured drive.
        case KV8_LU_STATUS_GOOD: return wrongState(ctx);
        default: return ctx.rejectInvalidMailbox(6, 0, 2);
        }
    } else if (lu == KV8_LU_STATUS_BAD) {
        if (configured) return wrongState(ctx);
        next = "UBad";
    } else {
        if (configured || base == KV8_PD_STATE_HOT_SPARE || base == KV8_PD_STATE_UNUSABLE) return wrongState(ctx);
        if (now == "UBad" && lu != KV8_LU_STATUS_GOOD && !force) return wrongState(ctx);
        next = want == KV8_PD_STATE_UNCONFIGURED ? "UGood" : want == KV8_PD_STATE_ADVANCED_HOST ? "AdvJBOD" : "JBOD";
    }
    if (next == now) return;
    if (hasOperation(d)) return wrongState(ctx, kReasonOpInProgress);
    changeDrive(ctx, pidOf(d, w), [&](json& x) { x["state"] = next; });
}

void suspendResume(DcmdContext& ctx)
{
    uint8_t which = ctx.mb8(4);
    if (which > 2) return ctx.rejectInvalidMailbox(4, 0, 1);
    int i = driveByRef(ctx, ctx.mb32(0));
    if (i < 0) return;
    const json& d = ctx.ctrl()["drives"][i];
    std::string w = driveWhere(ctx, i);
    std::string type = operationType(d, w);
    if (type.empty() || (which == 1 && type != "rebuild") || (which == 2 && type != "copyback"))
        return wrongState(ctx, kReasonNoOpInProgress);
    bool suspend = ctx.opcode == KV8_DCMD_PD_OPS_SUSPEND;
    bool suspended = getBool(d["operation"], "suspended", false, w + ".operation");
    if (suspend && suspended) return wrongState(ctx, kReasonAlreadySuspended);
    if (!suspend && !suspended) return wrongState(ctx, kReasonNotSuspended);
    changeDrive(ctx, pidOf(d, w), [&](json& x) { x["operation"]["suspended"] = suspend; });
}

// The replacing drive (w[0]) takes row b[8] of drive group w[1] (its id in
// the low half), in place of a missing member.
void replaceMissing(DcmdContext& ctx)
{
    int i = driveByRef(ctx, ctx.mb32(0));
    if (i < 0) return;
    const json& ctrl = ctx.ctrl();
    // w[1]: the array (reference and sequence number), numbered as the
    // configuration lists them: the spans of each drive group in turn.
    const uint16_t arrayRef = static_cast<uint16_t>(ctx.mb32(1) & 0xFFFF);
    const uint16_t arraySeq = static_cast<uint16_t>(ctx.mb32(1) >> 16);
    uint8_t rowInArray = ctx.mb8(8);
    int g = -1;
    size_t first = 0, count = 0;
    uint16_t ref = 0;
    if (ctrl.contains("driveGroups"))
        for (size_t k = 0; k < ctrl["driveGroups"].size() && g < 0; ++k) {
            const json& dg = ctrl["driveGroups"][k];
            const size_t members = dg.contains("drives") && dg["drives"].is_array() ? dg["drives"].size() : 0;
            const uint64_t spans = std::max<uint64_t>(1, getU64(dg, "spans", 1, ctx.where));
            const size_t per = members / spans;
            for (uint64_t sp = 0; sp < spans; ++sp, ++ref) {
                if (ref != arrayRef) continue;
                if (getU64(dg, "seqNum", 1, ctx.where) != arraySeq) return ctx.reject(0x09, arrayRef);
                g = static_cast<int>(k);
                first = sp * per;
                count = sp + 1 == spans ? members - first : per;
                break;
            }
        }
    if (g < 0) return ctx.rejectInvalidMailbox(4, 0, 4);
    const json& members = ctrl["driveGroups"][g]["drives"];
    if (rowInArray >= count) return ctx.rejectInvalidMailbox(8, 0, 1);
    const size_t row = first + rowInArray;
    const uint64_t group = getU64(ctrl["driveGroups"][g], "id", kNone16, ctx.where);
    const json& d = ctrl["drives"][i];
    std::string w = driveWhere(ctx, i);
    if (!stateIn(d, w, {"UGood", "unconfiguredGood"})) return wrongState(ctx);
    if (driveLocked(ctrl, d, ctx.where)) return wrongState(ctx, kReasonPdSedState);
    uint32_t old = static_cast<uint32_t>(toU64(members[row], ctx.where + ".driveGroups.drives"));
    int o = findDrive(ctrl, old, ctx.where);
    if (o >= 0 && !stateIn(ctrl["drives"][o], driveWhere(ctx, o), {"Missing"})) return wrongState(ctx);
    // The drive joins the group as any member: of its kind, and holding what
    // the array keeps on each drive.
    const PlaceFit fit = fitForPlace(ctx.ctrl(), ctrl["driveGroups"][g], row, d, ctx.where);
    if (fit.mix != kMixAllowed) return ctx.reject(kDcmdPdMixNotAllowed, kMixNamesNoDrive, fit.mix);
    if (!fit.holdsArray) return wrongState(ctx, kReasonPdSizeSmall);
    uint32_t pid = pidOf(d, w);
    size_t index = ctx.index;
    State::instance().update([&](json& root) {
        json& c = root["controllers"][index];
        int gi = -1;
        for (size_t k = 0; k < c["driveGroups"].size(); ++k)
            if (getU64(c["driveGroups"][k], "id", kNone16, ctx.where) == group) gi = static_cast<int>(k);
        int di = findDrive(c, pid, ctx.where);
        if (gi < 0 || di < 0) return false;
        c["driveGroups"][gi]["drives"][row] = pid;
        json& nd = c["drives"][di];
        nd["state"] = "Offln";
        nd["driveGroup"] = group;
        int oi = findDrive(c, old, ctx.where);
        if (oi >= 0) {
            c["drives"][oi].erase("driveGroup");
            c["drives"][oi]["state"] = "UBad";
        }
        settleConfiguration(c, ctx.where);
        return true;
    });
}

// Power-state type b[0]: 0 spin up, 1 spin down. The result bitmap names
// the drives that took the change.
void setPowerState(DcmdContext& ctx)
{
    uint8_t type = ctx.mb8(0);
    if (type > 1) return ctx.rejectInvalidMailbox(0, 0, 1);
    DcmdBuffer* in = ctx.out(2);
    if (!in || in->length < 4) return ctx.rejectInvalidBuffer(2, 0, 2);
    uint32_t valid = get16(in->data);
    uint32_t room = (in->length - 4) * 8;
    const json& ctrl = ctx.ctrl();
    std::vector<uint32_t> changed;
    std::vector<uint32_t> pids;
    for (uint32_t bit = 0; bit < valid && bit < room; ++bit) {
        if (!(in->data[4 + bit / 8] & (1u << (bit % 8)))) continue;
        int i = findDrive(ctrl, bit, ctx.where);
        if (i < 0) continue;
        const json& d = ctrl["drives"][i];
        std::string w = driveWhere(ctx, i);
        if (!getBool(d, "powerStateSettable", !stateIn(d, w, {"Onln", "online"}), w)) continue;
        changed.push_back(bit);
    }
    const char* to = type == 0 ? "On" : "PowerSave";
    size_t index = ctx.index;
    std::string where = ctx.where;
    State::instance().update([&](json& root) {
        bool any = false;
        json& c = root["controllers"][index];
        for (uint32_t pid : changed) {
            int i = findDrive(c, pid, where);
            if (i >= 0 && c["drives"][i].value("powerState", "") != to) {
                c["drives"][i]["powerState"] = to;
                any = true;
            }
        }
        return any;
    });
    ctx.fillBitmap(3, valid, changed);
}

// Erase types a drive offers: the pattern overwrites, and a cryptographic
// erase on a self-encrypting drive; "eraseTypes" replaces the list.
template <typename W>
std::vector<uint8_t> eraseTypes(const DriveMembers& m, const W& w)
{
    std::vector<uint8_t> types;
    if (const json* listed = m.at(drv::eraseTypes)) {
        for (const json& t : *listed)
            types.push_back(static_cast<uint8_t>(toU64(t, std::string(placeText(w)) + ".eraseTypes")));
        return types;
    }
    types = {0, 1, 2};
    if (m.flag(drv::sed, false, w)) types.push_back(kCryptoErase);
    return types;
}

void eraseInfo(DcmdContext& ctx)
{
    int i = driveById(ctx, ctx.mb16(0));
    if (i < 0) return;
    const DriveMembers& m = driveMembersOf(ctx.ctrl()["drives"][i]);
    auto w = [&] { return driveWhere(ctx, i); };
    std::vector<uint8_t> types = eraseTypes(m, w);
    Bytes elements;
    for (uint8_t t : types) {
        KV8_PD_ERASE_PARAMS e;
        std::memset(&e, 0, sizeof e);
        e.ref = static_cast<uint32_t>(m.u64(drv::id, kNone16, w) | (m.u64(drv::seqNum, 0, w) << 16));
        e.eraseType = t;
        e.patternA = t <= 2 ? 1 : 0;
        e.patternB = t <= 2 ? 1 : 0;
        if (t == 33) e.reserved[2] = 0x21;   // overwrite count and invert
        Bytes b = bytesOf(e);
        elements.insert(elements.end(), b.begin(), b.end());
    }
    ctx.fillArray(2, types.size(), sizeof(KV8_PD_ERASE_PARAMS), elements);
}

void eraseStart(DcmdContext& ctx)
{
    DcmdBuffer* b = ctx.out(2);
    if (!b || b->length < sizeof(KV8_PD_ERASE_PARAMS)) return ctx.rejectInvalidBuffer(2, 4, 4);
    KV8_PD_ERASE_PARAMS p;
    std::memcpy(&p, b->data, sizeof p);
    int i = findDrive(ctx.ctrl(), p.ref & 0xFFFF, ctx.where);
    if (i < 0) return ctx.rejectInvalidBuffer(2, 8, 2);
    const json& d = ctx.ctrl()["drives"][i];
    std::string w = driveWhere(ctx, i);
    if (getU64(d, "seqNum", 0, w) != (p.ref >> 16)) return ctx.rejectInvalidBuffer(2, 10, 2);
    std::vector<uint8_t> types = eraseTypes(driveMembersOf(d), w);
    if (std::find(types.begin(), types.end(), p.eraseType) == types.end()) return ctx.rejectInvalidBuffer(2, 12, 1);
    uint16_t base = fwStateOf(d, w);
    if ((base != KV8_PD_STATE_UNCONFIGURED && base != KV8_PD_STATE_HOST) || stateIn(d, w, {"UBad"}))
        return wrongState(ctx);
    // A locked drive takes no write: only a new media key erases it.
    if (p.eraseType != kCryptoErase && driveLocked(ctx.ctrl(), d, ctx.where)) return wrongState(ctx, kReasonPdSedState);
    const uint32_t pid = pidOf(d, w);
    startOperation(ctx, i, "erase");
    // What the erase was asked to do, as the drive keeps it while it runs.
    const uint8_t* raw = reinterpret_cast<const uint8_t*>(&p);
    changeDrive(ctx, pid, [&](json& x) {
        if (!x.contains("operation")) return;
        json& op = x["operation"];
        op["eraseType"] = raw[12];
        op["patternA"] = raw[13];
        op["patternB"] = raw[14];
        op["aue"] = raw[15];
        op["overwriteCount"] = raw[18] & 0x1F;
        op["invert"] = (raw[18] >> 5) & 1;
    });
}

void eraseAbort(DcmdContext& ctx)
{
    int i = driveByRef(ctx, ctx.mb32(0));
    if (i < 0) return;
    stopOperation(ctx, i, "erase");
}

// Reconfiguration is offered by NVMe drives: one namespace, no further
// formats (the records carry their headers only).
int reconfigDrive(DcmdContext& ctx, bool byDeviceId = false)
{
    // The information request names the drive by its device id (the mode in
    // bits 16-23); the reconfiguration itself by its reference.
    int i = byDeviceId ? driveById(ctx, ctx.mb16(0)) : driveByRef(ctx, ctx.mb32(0));
    if (i < 0) return -1;
    const json& d = ctx.ctrl()["drives"][i];
    std::string w = driveWhere(ctx, i);
    if (getString(d, "interface", "", w) != "NVMe") {
        ctx.reject(kDcmdPdUnsupported, kReasonPdWrongType, pidOf(d, w) | (7u << 16));
        return -1;
    }
    return i;
}

void reconfigInfo(DcmdContext& ctx)
{
    int i = reconfigDrive(ctx, true);
    if (i < 0) return;
    Bytes record, twin, options, formats;
    size_t optionCount = 0, formatCount = 0;
    buildReconfiguration(ctx.ctrl()["drives"][i], driveWhere(ctx, i), record, twin, options, optionCount, formats,
                         formatCount);
    ctx.fill(2, record);
    ctx.fillArray(3, optionCount, 8, options);
    ctx.fillArray(4, formatCount, 24, formats);
    ctx.fill(5, twin);
}

void reconfigure(DcmdContext& ctx)
{
    int i = reconfigDrive(ctx);
    if (i < 0) return;
    if (!ctx.out(2) || ctx.out(2)->length < KV8_PD_RECONFIG_RECORD_SIZE)
        return ctx.rejectInvalidBuffer(2, 4, 4);
    const json& d = ctx.ctrl()["drives"][i];
    if (!stateIn(d, driveWhere(ctx, i), {"UGood", "unconfiguredGood"})) return wrongState(ctx);
    // The parameter block: one 24-byte element, namespace id at 8, block-size
    // code at 24 (1 or 4), metadata type at 25.
    const uint8_t* p = ctx.out(2)->data;
    const uint32_t nsid = p[8] | (p[9] << 8) | (p[10] << 16) | (static_cast<uint32_t>(p[11]) << 24);
    const uint8_t blockSize = p[24], metadata = p[25];
    const uint32_t pid = pidOf(d, driveWhere(ctx, i));
    startOperation(ctx, i, "reconfigure");
    changeDrive(ctx, pid, [&](json& x) {
        if (!x.contains("operation")) return;
        x["operation"]["nsid"] = nsid;
        x["operation"]["blockSizeCode"] = blockSize;
        x["operation"]["metadataType"] = metadata;
    });
}

// ---- parallel drive firmware download ---------------------------------------

// The drive references of a reference array sent as buffer k; false after
// refusing an array whose count does not fit its buffer.
bool readRefArray(DcmdContext& ctx, size_t k, std::vector<uint32_t>& refs)
{
    DcmdBuffer* b = ctx.out(k);
    if (!b || b->length < 8) {
        ctx.rejectInvalidBuffer(static_cast<uint32_t>(k), 0, 8);
        return false;
    }
    uint32_t n = get16(b->data + 2);
    if (8 + 4ull * n > b->length) {
        ctx.rejectInvalidBuffer(static_cast<uint32_t>(k), 2, 2);
        return false;
    }
    for (uint32_t j = 0; j < n; ++j) refs.push_back(get32(b->data + 8 + 4 * j));
    return true;
}

// A device a download names by its 32-bit reference: a drive, or an
// enclosure's SES device (sequence number `sesSeqNum`, 1 by default).
struct DownloadTarget {
    const char* section = nullptr;   // "drives" or "enclosures"
    size_t entry = 0;
    uint16_t pid = 0;
};

int findSesDevice(const json& ctrl, uint16_t pid, const std::string& where)
{
    auto it = ctrl.find("enclosures");
    if (it == ctrl.end() || !it->is_array()) return -1;
    for (size_t k = 0; k < it->size(); ++k) {
        const json& e = (*it)[k];
        std::string w = where + ".enclosures[" + std::to_string(k) + "]";
        if (getU64(e, "sesId", getU64(e, "id", kNone16, w), w) == pid) return static_cast<int>(k);
    }
    return -1;
}

bool downloadTarget(const json& ctrl, uint32_t ref, const std::string& where, DownloadTarget& t)
{
    t.pid = static_cast<uint16_t>(ref & 0xFFFF);
    int i = findDrive(ctrl, t.pid, where);
    if (i >= 0) {
        t.section = "drives";
        t.entry = static_cast<size_t>(i);
        return getU64(ctrl["drives"][i], "seqNum", 0, where) == (ref >> 16);
    }
    int k = findSesDevice(ctrl, t.pid, where);
    if (k < 0) return false;
    t.section = "enclosures";
    t.entry = static_cast<size_t>(k);
    return getU64(ctrl["enclosures"][k], "sesSeqNum", 1, where) == (ref >> 16);
}

// Prepare (0x020F0100) and complete (0x020F0200) of a drive firmware
// download, kept per device (`fwDownloadPrepared`). A complete ends the
// download: the device drops an image it has not received whole (one it
// has is already active or saved), and it is refused for a device that
// was not prepared. Complete of 0xFFFF completes
// every prepared drive (the end of a parallel download).
void fwDownloadControl(DcmdContext& ctx)
{
    const bool prepare = ctx.opcode == KV8_DCMD_PD_FW_DOWNLOAD_PREPARE;
    const json& ctrl = ctx.ctrl();
    std::vector<DownloadTarget> targets;
    if (!prepare && ctx.mb32(0) == kNone16) {
        const json& drives = ctrl.value("drives", json::array());
        for (size_t i = 0; i < drives.size(); ++i)
            if (drives[i].value("fwDownloadPrepared", false))
                targets.push_back({"drives", i, static_cast<uint16_t>(getU64(drives[i], "id", kNone16, ctx.where))});
        if (targets.empty()) return wrongState(ctx);
    } else {
        std::vector<uint32_t> refs;
        if (ctx.mb32(0) != kAllDrives)
            refs.push_back(ctx.mb32(0));
        else if (!readRefArray(ctx, 2, refs))
            return;
        for (size_t j = 0; j < refs.size(); ++j) {
            DownloadTarget t;
            if (downloadTarget(ctrl, refs[j], ctx.where, t)) {
                if (!prepare && !ctrl[t.section][t.entry].value("fwDownloadPrepared", false)) return wrongState(ctx);
                targets.push_back(t);
                continue;
            }
            if (ctx.mb32(0) != kAllDrives) return ctx.reject(kDcmdInvalidId, refs[j] & 0xFFFF);
            return ctx.rejectInvalidBuffer(2, static_cast<uint32_t>(8 + 4 * j), 4);
        }
    }
    if (ctx.log) {
        json ids = json::array();
        for (const DownloadTarget& t : targets) ids.push_back(t.pid);
        (*ctx.log)["targets"] = ids;
    }
    size_t index = ctx.index;
    State::instance().update([&](json& root) {
        json& c = root["controllers"][index];
        for (const DownloadTarget& t : targets) {
            json& d = c[t.section][t.entry];
            if (prepare) {
                d["fwDownloadPrepared"] = true;
            } else {
                d.erase("fwDownloadPrepared");
                endMicrocodeDownload(index, t.section == std::string("enclosures"), static_cast<int>(t.entry));
            }
        }
        return true;
    });
}

// The sense key, ASC and ASCQ of fixed or descriptor sense data.
void senseCodes(const Bytes& sense, KV8_PD_IO_STATUS& e)
{
    if (sense.size() >= 4 && (sense[0] & 0x7F) >= 0x72) {
        e.senseKey = sense[1] & 0x0F;
        e.asc = sense[2];
        e.ascq = sense[3];
    } else if (sense.size() >= 14) {
        e.senseKey = sense[2] & 0x0F;
        e.asc = sense[12];
        e.ascq = sense[13];
    }
}

// One SCSI request (buffer 3: its header, then an MPI 3 SCSI IO request
// without device handle) repeated to every listed drive with the data of
// buffer 4; one status entry per drive in buffer 5. The command fails with
// status 2 when some drive did not take it, its entry saying why. A drive's
// `mirrorIoSense` {senseKey, asc, ascq | iocStatus, iocLogInfo; count,
// after} injects an answer: after `after` clean requests, for `count`
// requests (then it is removed), or for every request without `count`.
// An injected IOCStatus 0x45 (data underrun) still runs the command.
void mirrorIo(DcmdContext& ctx)
{
    std::vector<uint32_t> refs;
    if (!readRefArray(ctx, 2, refs)) return;
    DcmdBuffer* request = ctx.out(3);
    if (!request || request->length < 8 + offsetof(Mpi3SCSIIORequest, sgl))
        return ctx.rejectInvalidBuffer(3, 0, 8);
    const uint8_t* frame = request->data + 8;
    uint32_t flags = get32(frame + offsetof(Mpi3SCSIIORequest, Flags));
    uint32_t dataLength = get32(frame + offsetof(Mpi3SCSIIORequest, DataLength));
    const uint8_t* cdb = frame + offsetof(Mpi3SCSIIORequest, CDB);
    DcmdBuffer* data = ctx.out(4);
    const bool write = (flags & MPI3_SCSIIO_FLAGS_WRITE) != 0;
    if (write && (!data || data->length < dataLength)) return ctx.rejectInvalidBuffer(4, 0, dataLength);
    if (ctx.log) {
        (*ctx.log)["cdb"] = toHex(cdb, 10);
        json ids = json::array();
        for (uint32_t r : refs) ids.push_back(r & 0xFFFF);
        (*ctx.log)["targets"] = ids;
    }
    const json& ctrl = ctx.ctrl();
    Bytes elements;
    std::vector<uint32_t> injected, discard;
    bool anyFailed = false;
    for (uint32_t r : refs) {
        KV8_PD_IO_STATUS e;
        std::memset(&e, 0, sizeof e);
        e.ref = r;
        int i = findDrive(ctrl, r & 0xFFFF, ctx.where);
        Device dev;
        if (i < 0 || getU64(ctrl["drives"][i], "seqNum", 0, driveWhere(ctx, i)) != (r >> 16) ||
            !findDeviceById(ctx.index, static_cast<uint16_t>(r & 0xFFFF), dev)) {
            e.iocStatus = 0x0043;   // no such device
        } else {
            const json& d = ctrl["drives"][i];
            std::string w = driveWhere(ctx, i) + ".mirrorIoSense";
            bool run = true;
            if (d.contains("mirrorIoSense") && d["mirrorIoSense"].is_object()) {
                const json& s = d["mirrorIoSense"];
                injected.push_back(r & 0xFFFF);
                if (getU64(s, "after", 0, w) == 0) {
                    if (s.contains("iocStatus")) {
                        e.iocStatus = static_cast<uint16_t>(getU64(s, "iocStatus", 0, w));
                        e.iocLogInfo = static_cast<uint32_t>(getU64(s, "iocLogInfo", 0, w));
                        run = e.iocStatus == 0x0045;
                    } else {
                        e.scsiStatus = 0x02;   // check condition
                        e.senseKey = static_cast<uint8_t>(getU64(s, "senseKey", 0, w));
                        e.asc = static_cast<uint8_t>(getU64(s, "asc", 0, w));
                        e.ascq = static_cast<uint8_t>(getU64(s, "ascq", 0, w));
                        run = false;
                        // A drive that fails a piece of microcode drops the image.
                        discard.push_back(r & 0xFFFF);
                    }
                }
            }
            if (run) {
                ScsiIo io;
                io.cdb = cdb;
                io.cdbLength = 16;
                if (write) {
                    io.out = data->data;
                    io.outLength = dataLength;
                }
                runScsi(dev, io);
                if (io.status != 0) {
                    e.scsiStatus = io.status;
                    senseCodes(io.sense, e);
                }
            }
        }
        anyFailed = anyFailed || e.scsiStatus != 0 || e.iocStatus != 0 || e.iocLogInfo != 0;
        Bytes b = bytesOf(e);
        elements.insert(elements.end(), b.begin(), b.end());
    }
    for (uint32_t pid : injected)
        changeDrive(ctx, pid, [](json& x) {
            json& s = x["mirrorIoSense"];
            uint64_t after = s.value("after", uint64_t(0));
            if (after > 0) {
                s["after"] = after - 1;
                return;
            }
            if (!s.contains("count")) return;
            uint64_t left = s.value("count", uint64_t(1));
            if (left <= 1)
                x.erase("mirrorIoSense");
            else
                s["count"] = left - 1;
        });
    for (uint32_t pid : discard) {
        int i = findDrive(ctx.ctrl(), pid, ctx.where);
        if (i >= 0) endMicrocodeDownload(ctx.index, false, i);
    }
    ctx.fillArray(5, refs.size(), sizeof(KV8_PD_IO_STATUS), elements);
    // Some drives failed: the command fails while their entries say why
    // (a refusal would transfer nothing).
    if (anyFailed) ctx.fwStatus = kDcmdGenericFailure;
}

}  // namespace

uint16_t luStatusOf(const DriveMembers& m, const std::string& where)
{
    const DriveState* st = stateOf(m, where);
    return st ? st->luStatus : 0;
}

void addDriveDcmds(DcmdTable& table)
{
    table[KV8_DCMD_ENCL_INFO_GET] = enclosureInfo;
    table[KV8_DCMD_PD_INFO] = driveInfo;
    table[KV8_DCMD_PD_AU_INFO] = driveUnitInfo;
    table[KV8_DCMD_PD_PROGRESS_GET] = driveProgress;
    table[KV8_DCMD_PD_ALLOWED_OPS_GET] = allowedOps;

    for (uint32_t op : {KV8_DCMD_PD_REBUILD_START, KV8_DCMD_PD_REBUILD_ABORT, KV8_DCMD_PD_CLEAR_START,
                        KV8_DCMD_PD_CLEAR_ABORT, KV8_DCMD_PD_LOCATE_START, KV8_DCMD_PD_LOCATE_STOP,
                        KV8_DCMD_PD_MARK_MISSING, KV8_DCMD_PD_PREPARE_REMOVAL, KV8_DCMD_PD_UNDO_PREPARE_REMOVAL,
                        KV8_DCMD_PD_COPYBACK_START, KV8_DCMD_PD_COPYBACK_ABORT, KV8_DCMD_PD_REPROVISION,
                        KV8_DCMD_PD_JBOD_SECURE, KV8_DCMD_PD_UGOOD_SECURE, KV8_DCMD_PD_RECOVERY_START,
                        KV8_DCMD_PD_RECOVERY_STOP, KV8_DCMD_PD_RECONFIG_STOP})
        table[op] = driveOperation;
    table[KV8_DCMD_PD_STATE_SET] = setDriveState;
    table[KV8_DCMD_PD_OPS_SUSPEND] = suspendResume;
    table[KV8_DCMD_PD_OPS_RESUME] = suspendResume;
    table[KV8_DCMD_PD_REPLACE_MISSING] = replaceMissing;
    table[KV8_DCMD_PD_POWER_STATE_SET] = setPowerState;
    table[KV8_DCMD_PD_ERASE_INFO_GET] = eraseInfo;
    table[KV8_DCMD_PD_ERASE_START] = eraseStart;
    table[KV8_DCMD_PD_ERASE_ABORT] = eraseAbort;
    table[KV8_DCMD_PD_RECONFIG_INFO_GET] = reconfigInfo;
    table[KV8_DCMD_PD_RECONFIGURE] = reconfigure;

    table[KV8_DCMD_PD_FW_DOWNLOAD_PREPARE] = fwDownloadControl;
    table[KV8_DCMD_PD_FW_DOWNLOAD_COMPLETE] = fwDownloadControl;
    table[KV8_DCMD_PD_MIRROR_IO] = mirrorIo;
}

}  // namespace vt8emu
