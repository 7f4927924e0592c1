// Drive-group and virtual-drive states from member states, hot-spare
// takeover of failed members, and the drive-mix rule of drive groups.
#include "emulator/EmuConfigState.h"

#include "emulator/EmuRecords.h"

#include <algorithm>
#include <functional>
#include <set>
#include <unordered_map>
#include <vector>

namespace vt8emu {

namespace {

constexpr uint64_t kNoDrive = 0xFFFF;
// The erase type of a cryptographic erase of a self-encrypting drive.
constexpr uint64_t kCryptoErase = 32;

bool isNvme(const json& d) { return d.value("interface", std::string()) == "NVMe"; }
bool isSsd(const json& d) { return isNvme(d) || d.value("media", std::string()) == "SSD"; }
// A drive's media class: hard disk, SAS or SATA SSD, NVMe SSD.
int mediaClass(const json& d) { return isNvme(d) ? 2 : isSsd(d) ? 1 : 0; }

// A drive's capacity in bytes.
uint64_t bytesOf(const json& d, const std::string& where)
{
    return getU64(d, "blocks", 0, where) * getU64(d, "sectorSize", 512, where);
}

bool online(const json* d)
{
    if (!d || d->value("unusable", false)) return false;
    const std::string s = d->value("state", std::string());
    return s == "Onln" || s == "online";
}

// Members of one span a level carries the loss of.
unsigned redundancy(uint64_t raidLevel)
{
    switch (raidLevel) {
    case 1: case 10: case 5: case 50: return 1;
    case 6: case 60: return 2;
    default: return 0;
    }
}

const char* groupState(uint64_t raidLevel, unsigned worstSpanLoss)
{
    if (worstSpanLoss == 0) return "Optl";
    if (worstSpanLoss > redundancy(raidLevel)) return "OfLn";
    return worstSpanLoss < redundancy(raidLevel) ? "Pdgd" : "Dgrd";
}

bool autoRebuild(const json& ctrl, const std::string& where)
{
    PropertyCopies p = buildProperties(ctrl, where);
    return kv8Value(p.current.data(), kv8cp::autoRebuild) != 0;
}

struct Drives {
    std::unordered_map<uint64_t, json*> byId;
    explicit Drives(json& ctrl)
    {
        if (!ctrl.contains("drives") || !ctrl["drives"].is_array()) return;
        for (json& d : ctrl["drives"]) byId[d.value("id", kNoDrive)] = &d;
    }
    json* find(uint64_t id) const
    {
        auto it = byId.find(id);
        return it == byId.end() ? nullptr : it->second;
    }
};

// One span of a drive group: rows [first, end) of its member list.
struct Span {
    size_t first = 0, end = 0;
};

std::vector<Span> spansOf(const json& group, size_t members, const std::string& where)
{
    const uint64_t count = std::max<uint64_t>(1, getU64(group, "spans", 1, where));
    const size_t per = members / count;
    std::vector<Span> out;
    for (uint64_t s = 0; s < count; ++s)
        out.push_back({s * per, s + 1 == count ? members : (s + 1) * per});
    return out;
}

// The span of a group that holds row `row`.
Span spanOfRow(const json& group, size_t row, const std::string& where)
{
    for (const Span& span : spansOf(group, group["drives"].size(), where))
        if (row >= span.first && row < span.end) return span;
    return {};
}

// What a span's array keeps on each of its drives: its block size (the
// group's, else its first drive's sector size) and its size per drive in
// those blocks (the group's, after a resize or while a place is empty, else
// its smallest drive's).
struct ArrayExtent {
    uint64_t blockSize = 512;
    uint64_t perDrive = UINT64_MAX;
};

ArrayExtent arrayExtent(const json& group, const Drives& drives, const Span& span, const std::string& where)
{
    const json& rows = group["drives"];
    const std::string wd = where + ".drives";
    const json* first = nullptr;
    for (size_t r = span.first; r < span.end && !first; ++r) first = drives.find(toU64(rows[r], wd));
    ArrayExtent extent;
    extent.blockSize = getU64(group, "blockSize", first ? getU64(*first, "sectorSize", 512, where) : 512, where);
    for (size_t r = span.first; r < span.end; ++r)
        if (const json* d = drives.find(toU64(rows[r], wd)))
            extent.perDrive = std::min(extent.perDrive, bytesOf(*d, where) / extent.blockSize);
    extent.perDrive = getU64(group, "arraySizeBlocks", extent.perDrive, where);
    return extent;
}

PlaceFit placeFit(const Drives& drives, const json& group, size_t row, const json& drive, bool mixAllowed,
                  const std::string& where)
{
    PlaceFit fit;
    const json& rows = group["drives"];
    for (size_t r = 0; r < rows.size() && fit.mix == kMixAllowed; ++r)
        if (const json* m = r == row ? nullptr : drives.find(toU64(rows[r], where + ".drives")))
            fit.mix = driveMix(drive, *m, mixAllowed);
    const ArrayExtent extent = arrayExtent(group, drives, spanOfRow(group, row, where), where);
    fit.holdsArray = extent.perDrive == UINT64_MAX || bytesOf(drive, where) >= extent.perDrive * extent.blockSize;
    return fit;
}

// The position in "spares" of a hot spare that may replace the failed
// member in row `row` of the group (its own dedicated spares first, then the
// global ones), or -1.
long fittingSpare(json& ctrl, const Drives& drives, const json& group, size_t row, const json& failed,
                  const std::string& where)
{
    if (!ctrl.contains("spares") || !ctrl["spares"].is_array()) return -1;
    const uint64_t groupId = getU64(group, "id", 0, where);
    // A spare has the array's block size and holds what the array keeps on
    // each drive.
    const ArrayExtent extent = arrayExtent(group, drives, spanOfRow(group, row, where), where);
    if (extent.perDrive == UINT64_MAX) return -1;
    const bool mixAllowed = hddSsdMixAllowed(ctrl, where);

    const json& spares = ctrl["spares"];
    for (bool dedicatedPass : {true, false}) {
        for (size_t k = 0; k < spares.size(); ++k) {
            const json& s = spares[k];
            const bool dedicated = s.value("type", std::string("global")) == "dedicated";
            if (dedicated != dedicatedPass) continue;
            if (dedicated) {
                bool serves = false;
                if (s.contains("driveGroups") && s["driveGroups"].is_array())
                    for (const json& g : s["driveGroups"]) serves = serves || toU64(g, where + ".spares") == groupId;
                if (!serves) continue;
            }
            const json* d = drives.find(getU64(s, "drive", kNoDrive, where));
            if (!d || d->contains("operation") || d->value("preparedForRemoval", false)) continue;
            const std::string state = d->value("state", std::string());
            if (state != "GHS" && state != "DHS") continue;
            if (getU64(*d, "sectorSize", 512, where) != extent.blockSize) continue;
            // Where hard disks and SSDs may share a group, a spare still
            // replaces only a drive of its own media class.
            if (mediaClass(*d) != mediaClass(failed)) continue;
            const PlaceFit fit = placeFit(drives, group, row, *d, mixAllowed, where);
            if (fit.mix == kMixAllowed && fit.holdsArray) return static_cast<long>(k);
        }
    }
    return -1;
}

// The spare at position `k` of "spares" takes row `row` of the group and
// rebuilds; the failed drive it replaces leaves the group, bad.
void takeOver(json& ctrl, const Drives& drives, json& group, size_t row, long k, const std::string& where)
{
    json& spares = ctrl["spares"];
    const uint64_t spareId = getU64(spares[k], "drive", kNoDrive, where);
    const uint64_t failedId = toU64(group["drives"][row], where);
    spares.erase(spares.begin() + k);
    group["drives"][row] = spareId;
    json* spare = drives.find(spareId);
    (*spare)["state"] = "Rbld";
    (*spare)["driveGroup"] = group["id"];
    (*spare)["operation"] = startedDriveOperation("rebuild");
    if (json* failed = drives.find(failedId)) {
        (*failed)["state"] = "UBad";
        failed->erase("driveGroup");
        failed->erase("operation");
    }
}

// A copyback is over: the destination takes the source's row in its drive
// group and leaves the spares; the source is unconfigured.
void finishCopyback(json& ctrl, json& source, json& destination, const std::string& where)
{
    const uint64_t sourceId = getU64(source, "id", kNoDrive, where);
    const uint64_t destinationId = getU64(destination, "id", kNoDrive, where);
    bool moved = false;
    for (json& group : ctrl["driveGroups"])
        for (json& m : group["drives"])
            if (toU64(m, where + ".driveGroups.drives") == sourceId) {
                m = destinationId;
                destination["driveGroup"] = group["id"];
                moved = true;
            }
    if (!moved) return;
    destination["state"] = "Onln";
    source["state"] = "UGood";
    source.erase("driveGroup");
    if (ctrl.contains("spares") && ctrl["spares"].is_array()) {
        json& spares = ctrl["spares"];
        for (size_t k = spares.size(); k-- > 0;)
            if (getU64(spares[k], "drive", kNoDrive, where) == destinationId) spares.erase(spares.begin() + k);
    }
}

void finishDriveOperation(json& ctrl, json& d, json* partner, const std::string& where)
{
    const std::string type = d["operation"].value("type", std::string());
    if (type == "rebuild") {
        d["state"] = "Onln";
    } else if (type == "copyback" && partner) {
        // The source is the member; either drive's read may end it.
        const bool sourceRead = d.contains("driveGroup");
        finishCopyback(ctrl, sourceRead ? d : *partner, sourceRead ? *partner : d, where);
    } else if (type == "erase") {
        // A cryptographic erase renews the media key.
        driveContentsGone(ctrl, d, getU64(d["operation"], "eraseType", 0, where + ".operation") == kCryptoErase, where);
    } else if (type == "recovery") {
        // A recovered drive is usable again: an unconfigured good drive
        // that neither needs nor runs a recovery any more.
        for (const char* key : {"unusable", "unusableDetails", "recoveryRequired"}) d.erase(key);
        d["state"] = "UGood";
    }
    d.erase("operation");
    if (partner) partner->erase("operation");
}

}  // namespace

DriveMix driveMix(const json& a, const json& b, bool hddSsdAllowed)
{
    if (isNvme(a) != isNvme(b)) return kMixNvme;
    if (isSsd(a) != isSsd(b) && !hddSsdAllowed) return kMixHddSsd;
    return kMixAllowed;
}

PlaceFit fitForPlace(json& ctrl, const json& group, size_t row, const json& drive, const std::string& where)
{
    const Drives drives(ctrl);
    return placeFit(drives, group, row, drive, hddSsdMixAllowed(ctrl, where), where + ".driveGroups");
}

bool hddSsdMixAllowed(const json& ctrl, const std::string& where)
{
    RecordPair st = buildStaticInfo(ctrl, where);
    return kv8Value(st.record.data(), kv8si::ssdHddMixInLd) != 0;
}

json startedDriveOperation(const char* type)
{
    return {{"type", type}, {"progress", 0}, {"elapsedSeconds", 0}, {"suspended", false}};
}

bool driveLocked(const json& ctrl, const json& drive, const std::string& where)
{
    if (getBool(drive, "locked", false, where + ".drives")) return true;
    auto f = ctrl.find("foreign");
    if (f == ctrl.end() || !f->is_object() || !f->contains("lockedDrives") || !(*f)["lockedDrives"].is_array())
        return false;
    const uint64_t id = getU64(drive, "id", kNoDrive, where + ".drives");
    for (const json& x : (*f)["lockedDrives"])
        if (toU64(x, where + ".foreign.lockedDrives") == id) return true;
    return false;
}

void driveContentsGone(json& ctrl, json& drive, bool newKey, const std::string& where)
{
    drive.erase("secured");
    if (newKey) {
        for (const char* key : {"locked", "keyId", "lockKey"}) drive.erase(key);
    }
    if (drive.contains("foreign")) drive["foreign"] = false;
    auto f = ctrl.find("foreign");
    if (f == ctrl.end() || !f->is_object()) return;
    json& foreign = *f;
    const std::string wf = where + ".foreign";
    const uint64_t id = getU64(drive, "id", kNoDrive, where + ".drives");
    auto without = [&](const char* section, const std::function<bool(json&)>& drop) {
        if (!foreign.contains(section) || !foreign[section].is_array()) return;
        json kept = json::array();
        for (json& e : foreign[section])
            if (!drop(e)) kept.push_back(e);
        foreign[section] = kept;
    };
    if (newKey) without("lockedDrives", [&](json& x) { return toU64(x, wf + ".lockedDrives") == id; });
    // Its rows are empty places; a group with no drive left goes with its
    // virtual drives.
    std::set<uint64_t> goneGroups;
    without("driveGroups", [&](json& g) {
        if (!g.contains("drives") || !g["drives"].is_array()) return false;
        bool any = false;
        for (json& m : g["drives"]) {
            if (toU64(m, wf + ".driveGroups.drives") == id) m = kNoDrive;
            any = any || toU64(m, wf + ".driveGroups.drives") != kNoDrive;
        }
        if (!any) goneGroups.insert(getU64(g, "id", 0, wf + ".driveGroups"));
        return !any;
    });
    without("virtualDrives",
            [&](json& v) { return goneGroups.count(getU64(v, "driveGroup", 0, wf + ".virtualDrives")) != 0; });
    without("spares", [&](json& s) { return getU64(s, "drive", kNoDrive, wf + ".spares") == id; });
    bool left = false;
    for (const char* section : {"driveGroups", "spares", "lockedDrives"})
        left = left || (foreign.contains(section) && foreign[section].is_array() && !foreign[section].empty());
    if (!left) ctrl.erase("foreign");
}

bool settleConfiguration(json& ctrl, const std::string& where)
{
    if (!ctrl.contains("driveGroups") || !ctrl["driveGroups"].is_array()) return false;
    const Drives drives(ctrl);
    const bool rebuilds = autoRebuild(ctrl, where);
    bool changed = false;
    std::unordered_map<uint64_t, std::string> states;
    for (json& group : ctrl["driveGroups"]) {
        const std::string wg = where + ".driveGroups";
        if (!group.contains("drives") || !group["drives"].is_array()) continue;
        const uint64_t level = getU64(group, "raidLevel", 0, wg);
        unsigned worst = 0;
        for (const Span& span : spansOf(group, group["drives"].size(), wg)) {
            auto lost = [&] {
                unsigned n = 0;
                for (size_t r = span.first; r < span.end; ++r)
                    n += online(drives.find(toU64(group["drives"][r], wg))) ? 0 : 1;
                return n;
            };
            // A span that still holds its data has its failed members rebuilt.
            for (size_t r = span.first; rebuilds && r < span.end && lost() <= redundancy(level); ++r) {
                const json* d = drives.find(toU64(group["drives"][r], wg));
                if (!d || d->value("state", std::string()) != "Failed") continue;
                const long k = fittingSpare(ctrl, drives, group, r, *d, where);
                if (k < 0) break;
                takeOver(ctrl, drives, group, r, k, where);
                changed = true;
            }
            worst = std::max(worst, lost());
        }
        const std::string state = groupState(level, worst);
        if (group.value("state", std::string()) != state) {
            group["state"] = state;
            changed = true;
        }
        states[getU64(group, "id", 0, wg)] = state;
    }
    if (ctrl.contains("virtualDrives") && ctrl["virtualDrives"].is_array())
        for (json& vd : ctrl["virtualDrives"]) {
            auto it = states.find(getU64(vd, "driveGroup", 0, where + ".virtualDrives"));
            if (it == states.end() || vd.value("state", std::string()) == it->second) continue;
            vd["state"] = it->second;
            changed = true;
        }
    return changed;
}

bool leaveMissingPlace(json& ctrl, uint64_t driveId, const std::string& where)
{
    if (!ctrl.contains("driveGroups") || !ctrl["driveGroups"].is_array()) return false;
    const Drives drives(ctrl);
    json* drive = drives.find(driveId);
    for (json& group : ctrl["driveGroups"]) {
        const std::string wg = where + ".driveGroups";
        if (!group.contains("drives") || !group["drives"].is_array()) continue;
        json& rows = group["drives"];
        for (const Span& span : spansOf(group, rows.size(), wg)) {
            size_t row = span.end;
            for (size_t r = span.first; r < span.end; ++r)
                if (toU64(rows[r], wg + ".drives") == driveId) row = r;
            if (row == span.end) continue;
            // The array keeps its block size (its first present drive's
            // sector size) and what it holds on each drive (its smallest
            // drive) while the place is empty.
            const ArrayExtent extent = arrayExtent(group, drives, span, wg);
            group["blockSize"] = extent.blockSize;
            if (!group.contains("arraySizeBlocks") && extent.perDrive != UINT64_MAX)
                group["arraySizeBlocks"] = extent.perDrive;
            rows[row] = kNoDrive;
            if (drive) {
                const bool failed = drive->value("state", std::string()) == "Failed";
                (*drive)["state"] = failed ? "UBad" : "UGood";
                drive->erase("driveGroup");
                drive->erase("operation");
            }
            return true;
        }
    }
    return false;
}

void advanceDriveOperation(size_t ctrlIndex, uint32_t pid, const std::string& where)
{
    State::instance().update([&](json& root) {
        json& ctrl = root["controllers"][ctrlIndex];
        const Drives drives(ctrl);
        json* d = drives.find(pid);
        if (!d || !d->contains("operation") || !(*d)["operation"].is_object()) return false;
        json& op = (*d)["operation"];
        const std::string wo = where + ".operation";
        if (getBool(op, "suspended", false, wo)) return false;
        // A copyback runs on both drives: they move together.
        json* partner = op.contains("partner") ? drives.find(getU64(op, "partner", kNoDrive, wo)) : nullptr;
        if (partner && !(partner->contains("operation") && (*partner)["operation"].is_object() &&
                         (*partner)["operation"].value("type", std::string()) == op.value("type", std::string())))
            partner = nullptr;
        const uint64_t progress = getU64(op, "progress", 0, wo);
        if (progress >= 100) {
            finishDriveOperation(ctrl, *d, partner, where);
            settleConfiguration(ctrl, where);
            return true;
        }
        // A recovery moves on by a quarter, any other operation by a tenth.
        const uint64_t step = op.value("type", std::string()) == "recovery" ? 25 : 10;
        op["progress"] = std::min<uint64_t>(100, progress + getU64(op, "progressStep", step, wo));
        op["elapsedSeconds"] = getU64(op, "elapsedSeconds", 0, wo) + getU64(op, "secondsPerStep", 60, wo);
        if (partner) {
            (*partner)["operation"]["progress"] = op["progress"];
            (*partner)["operation"]["elapsedSeconds"] = op["elapsedSeconds"];
        }
        return true;
    });
}

}  // namespace vt8emu
