// Logical units and namespaces, paths and other-port ids, the drive's place
// in the configuration, identify strings and the small SCSI probes.
#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "facade/VantorumFacade.h"
#include "model/Array.h"
#include "model/DiskGroup.h"
#include "model/DriveRecords.h"
#include "model/ModelLinks.h"
#include "model/FirmwareDriveData.h"
#include "model/FirmwareDriveDataText.h"
#include "model/PhysicalDevice.h"
#include "storagelib/abi/Answer.h"
#include "storagelib/abi/ScsiDevice.h"

using namespace drv;

namespace {
constexpr uint8_t kPathValid = 0x01;
// Byte 10 of a path record packs the valid flag in bit 0 and the role in bits 1-2, so 0x05 is a
// valid path with role 2.
uint8_t pathRole(const uint8_t* p) { return (p[10] >> 1) & 0x03; }
bool pathValid(const uint8_t* p) { return (p[10] & kPathValid) != 0; }
uint16_t pathEncl(const uint8_t* p) { return u16(p, 14); }

// "LUN/NSID" of a unit, from its namespace id and LUN as present.
std::string lunNsidText(bool hasLun, int64_t lun, bool hasNs, uint32_t nsid)
{
    // LUN 3 with namespace 7 gives "3/7", and the side that is absent becomes "-". With neither,
    // the text stays empty. The cast to unsigned relies on hasLun being false for a LUN of -1,
    // which the callers see to.
    char text[48] = "";
    if (hasLun && hasNs)
        std::snprintf(text, sizeof text, "%" PRIu64 "/%u", static_cast<uint64_t>(lun), nsid);
    else if (hasLun)
        std::snprintf(text, sizeof text, "%" PRIu64 "/-", static_cast<uint64_t>(lun));
    else if (hasNs)
        std::snprintf(text, sizeof text, "-/%u", nsid);
    return text;
}

// A byte in two upper-case hexadecimal digits.
std::string hexByte(uint8_t b)
{
    char text[4];
    std::snprintf(text, sizeof text, "%02X", b);
    return text;
}
}  // namespace

// The first valid path with role 1 that names an enclosure, as a pointer into the path list, or
// null when there is none. It reads nothing itself, so the drive information must have been
// fetched by getKvPdInfo first.
const uint8_t* FirmwareDriveData::primaryEnclosurePath() const
{
    const ReplyArrayView paths = pathList();
    for (size_t i = 0; i < paths.count(); ++i) {
        const uint8_t* p = paths.at(i);
        if (pathValid(p) && pathEncl(p) != kNoId16 && pathRole(p) == 1)
            return p;
    }
    return nullptr;
}

// The id is set to kNoId16 before anything can fail, so a caller that ignores the return code, as
// showDriveReconfigInfo does, still holds a defined value.
int FirmwareDriveData::getEnclDeviceId(uint16_t* enclId)
{
    *enclId = kNoId16;
    int rc = getKvPdInfo(false, false, false);
    if (rc != 0)
        return rc;
    // A drive information read whose paths name no enclosure failed (see
    // getKvPdInfo): the enclosure is never taken as 0.
    const uint8_t* p = primaryEnclosurePath();
    if (!p)
        return -1;
    *enclId = pathEncl(p);
    return 0;
}

// The count and the text cover different paths: count takes in the valid paths with an enclosure
// whatever their role, while ids lists those of role 2. A role 1 path to enclosure 10 and a role 2
// path to 11 give count 2 and "11". Entries are appended, so ids has to come in empty, and neither
// output is touched when the read fails.
int FirmwareDriveData::getAtlpathDriveId(std::string& ids, uint16_t* count)
{
    int rc = getKvPdInfo(false, false, false);
    if (rc != 0)
        return rc;
    *count = 0;
    const ReplyArrayView paths = pathList();
    for (size_t i = 0; i < paths.count(); ++i) {
        const uint8_t* p = paths.at(i);
        if (!pathValid(p) || pathEncl(p) == kNoId16)
            continue;
        ++*count;
        if (pathRole(p) == 2)
            ids += (ids.empty() ? "" : ",") + std::to_string(pathEncl(p));
    }
    if (ids.empty())
        ids = "-";
    return 0;
}

// Lists "enclosure:slot" for the role 2 paths of a drive whose valid paths carry different
// addresses, else "-". It is the counterpart of getMultipathDriveId, which wants the addresses to
// be equal. The slot is the drive's own, so it is the same in every entry. As ids is appended to,
// it must be empty on entry.
int FirmwareDriveData::getMultiportDriveId(std::string& ids)
{
    int rc = getKvPdInfo(false, false, false);
    if (rc != 0)
        return rc;
    uint16_t slot = kNoId16;
    getSlotNumber(&slot);
    const ReplyArrayView paths = pathList();
    std::vector<uint64_t> addresses;
    for (size_t i = 0; i < paths.count(); ++i)
        if (pathValid(paths.at(i)))
            addresses.push_back(u64(paths.at(i), 0));
    // One address that differs from the first is enough: A, A, B counts as multiport and A, A does
    // not. With fewer than two valid paths the answer is no.
    bool multiport = addresses.size() >= 2 &&
                     std::any_of(addresses.begin(), addresses.end(), [&](uint64_t a) { return a != addresses[0]; });
    if (multiport) {
        for (size_t i = 0; i < paths.count(); ++i) {
            const uint8_t* p = paths.at(i);
            if (pathValid(p) && pathEncl(p) != kNoId16 && pathRole(p) == 2)
                ids += (ids.empty() ? "" : ",") + std::to_string(pathEncl(p)) + ":" + std::to_string(slot);
        }
        // Differing addresses without a role 2 enclosure leave nothing to list, so control falls
        // through to the "-" below.
        if (!ids.empty())
            return 0;
    }
    ids = "-";
    return 0;
}

// Same listing as getMultiportDriveId, but for a drive whose valid paths all carry one address.
// The two therefore can't both return entries for the same path list.
int FirmwareDriveData::getMultipathDriveId(std::string& ids)
{
    int rc = getKvPdInfo(false, false, false);
    if (rc != 0)
        return rc;
    uint16_t slot = kNoId16;
    getSlotNumber(&slot);
    const ReplyArrayView paths = pathList();
    std::vector<uint64_t> addresses;
    for (size_t i = 0; i < paths.count(); ++i)
        if (pathValid(paths.at(i)))
            addresses.push_back(u64(paths.at(i), 0));
    // With no valid path all_of is true and the lambda never runs, so addresses[0] isn't touched;
    // the listing then finds nothing and "-" results. A single path also passes this test.
    bool shared = std::all_of(addresses.begin(), addresses.end(), [&](uint64_t a) { return a == addresses[0]; });
    if (shared) {
        for (size_t i = 0; i < paths.count(); ++i) {
            const uint8_t* p = paths.at(i);
            if (pathValid(p) && pathEncl(p) != kNoId16 && pathRole(p) == 2)
                ids += (ids.empty() ? "" : ",") + std::to_string(pathEncl(p)) + ":" + std::to_string(slot);
        }
    }
    // Both reasons for having nothing to show end in the same "-", and the return code stays 0.
    if (!shared || ids.empty())
        ids = "-";
    return 0;
}

// Adds one row per logical unit or namespace to rows. A drive without units is a success that adds
// nothing. The "twin" records tell which bytes of the matching information record were filled in,
// and most fields are checked against them before they are shown.
int FirmwareDriveData::getAllLunInfo(json::Array& rows)
{
    int rc = getKvPdInfo(true, false, false);
    if (rc != 0)
        return rc;
    if (!hasUnits())
        return 0;
    uint8_t units = 1;
    ctrlDataLink().getSupportedSizeBaseUnits(controller_, units);
    // Both the twin bit and the value bit must be set; otherwise the sizes below come from offset
    // 56 whatever the firmware state.
    bool supported = bitFilled(dynamicTwin_, 16, 0) && bit(kvPdDynamicInfoPtr_, 16, 0);
    uint16_t fwState = 0;
    getFwState(&fwState);

    const ReplyArrayView refs = auRefList(), info = auInfoList(), twin = auTwinList();
    // The lists run in parallel by index, so the loop ends with the shortest of them; with counts
    // 4, 4 and 3, three units are shown. Going by one list alone could index past the end of
    // another.
    size_t n = std::min({static_cast<size_t>(refs.available()), refs.count(), info.count(), twin.count()});
    for (size_t i = 0; i < n; ++i) {
        const uint8_t* au = info.at(i);
        const uint8_t* tw = twin.at(i);
        json::Object row;
        row["PID"] = json::Number(u16(au, 8));
        // Namespace id 0 is treated as no namespace, even when the field was filled in.
        bool hasNs = filled(tw, 12, 4) && u32(au, 12) != 0;
        int64_t lun = drvtext::decodeLun(au + 16);
        // decodeLun gives -1 for an addressing form it does not handle, and such a unit is shown
        // as having no LUN.
        bool hasLun = filled(tw, 16, 8) && lun >= 0;
        row["LUN/NSID"] = json::String(lunNsidText(hasLun, lun, hasNs, u32(au, 12)));
        row["Index"] = json::Number(au[81]);
        row["Status"] = json::String(filled(tw, 72, 2) ? getLUNStatus(u16(au, 72)) : "-");
        uint16_t blockSize = filled(tw, 44, 2) ? u16(au, 44) : 0;
        // Selects which block count is shown: the one at offset 56 when this is true, the one at
        // offset 64 otherwise. A count that was not filled in becomes 0 and leads to the zero
        // text.
        bool raw = !supported || fwState == 4 || fwState == 5 || fwState == 6;
        uint64_t blocks = raw ? (filled(tw, 56, 8) ? u64(au, 56) : 0) : (filled(tw, 64, 8) ? u64(au, 64) : 0);
        if (blockSize && blocks)
            row["Size"] = json::String(drvtext::sizeKiB(drvtext::blocksToKiB(blocks, blockSize), units));
        else
            row["Size"] = json::String(units == CtrlDataLink::kSizeUnitsUnread ? "Unknown" : units ? "0 KB" : "0 KiB");
        // Has to come after Status and Size are set, because it replaces them with the failed-read
        // text where the capacity read of unit i failed and no real value was shown.
        markFailedUnitFields(row, i, filled(tw, 72, 2), blockSize && blocks);
        if (!row.empty())
            rows.pushBack(std::move(row));
    }
    return 0;
}

// Fills row for the unit whose namespace id and LUN both equal those in ref. Without a match the
// row is left as it was and the result is still 0, so a caller tells the two apart by the row.
// Unlike getAllLunInfo, it takes the firmware state from the caller and the PID from the reference
// list.
int FirmwareDriveData::getSpecificLunInfo(KV8_PD_AU_REF ref, uint16_t fwState, json::Object& row)
{
    const uint8_t* refBytes = reinterpret_cast<const uint8_t*>(&ref);
    // The eight LUN bytes start at offset 8 of the reference, and are decoded the same way as
    // those of the units so that the two can be compared.
    int64_t wantedLun = drvtext::decodeLun(refBytes + 8);
    uint32_t wantedNs = ref.nsId;
    int rc = getKvPdInfo(true, false, false);
    if (rc != 0)
        return rc;
    uint8_t units = 1;
    ctrlDataLink().getSupportedSizeBaseUnits(controller_, units);
    bool supported = bitFilled(dynamicTwin_, 16, 0) && bit(kvPdDynamicInfoPtr_, 16, 0);

    const ReplyArrayView refs = auRefList(), info = auInfoList(), twin = auTwinList();
    size_t n = std::min({static_cast<size_t>(refs.available()), refs.count(), info.count(), twin.count()});
    for (size_t i = 0; i < n; ++i) {
        const uint8_t* au = info.at(i);
        const uint8_t* tw = twin.at(i);
        // Absent fields get the values that stand for "none", 0 for the namespace and -1 for the
        // LUN. A unit without a LUN then matches a reference whose LUN decodes to -1, provided the
        // namespace ids agree.
        uint32_t ns = filled(tw, 12, 4) ? u32(au, 12) : 0;
        int64_t lun = filled(tw, 16, 8) ? drvtext::decodeLun(au + 16) : -1;
        // The loop does not stop at a match, so if two units matched, the fields of the later one
        // would remain.
        if (ns != wantedNs || lun != wantedLun)
            continue;
        row["PID"] = json::Number(u16(refs.at(i), 0));
        bool hasNs = filled(tw, 12, 4) && u32(au, 12) != 0;
        bool hasLun = filled(tw, 16, 8) && lun >= 0;
        row["LUN/NSID"] = json::String(lunNsidText(hasLun, lun, hasNs, u32(au, 12)));
        if (filled(tw, 81, 1))
            row["Index"] = json::Number(au[81]);
        else
            row["Index"] = json::String("-");
        row["Status"] = json::String(filled(tw, 72, 2) ? getLUNStatus(u16(au, 72)) : "-");
        uint16_t blockSize = filled(tw, 44, 2) ? u16(au, 44) : 0;
        bool raw = !supported || fwState == 4 || fwState == 5 || fwState == 6;
        uint64_t blocks = raw ? (filled(tw, 56, 8) ? u64(au, 56) : 0) : (filled(tw, 64, 8) ? u64(au, 64) : 0);
        if (blockSize && blocks)
            row["Size"] = json::String(drvtext::sizeKiB(drvtext::blocksToKiB(blocks, blockSize), units));
        else
            row["Size"] = json::String(units == CtrlDataLink::kSizeUnitsUnread ? "Unknown" : units ? "0 KB" : "0 KiB");
        markFailedUnitFields(row, i, filled(tw, 72, 2), blockSize && blocks);
    }
    return 0;
}

namespace {

// The members of the drive groups in walking order (group, span, row), and
// where each drive id sits, learnt by the walks of getPdConfigInfo: a walk
// goes on where the last one stopped, so each member is asked for its id
// once per configuration instead of once per drive looked up. Owned here,
// one per process; rebuilt when the configuration link's layout generation
// moves or another controller or drive-group list is walked. Learning stops
// at a member whose id could not be read: later walks ask it again.
struct DrivePositions {
    // One place in the walk. pd may be null, since build stores what the drive list returns; find
    // passes over such a place.
    struct Member {
        PhysicalDevice* pd;
        unsigned short dg, span, row;
    };
    Controller* controller = nullptr;
    ArrayList<DiskGroup*>* groups = nullptr;
    // The layout generation for which members was listed; getPdConfigInfo compares it with the
    // current one.
    uint64_t layout = 0;
    bool built = false;
    std::vector<Member> members;
    int endStatus = -1;   // the walk's status past the last member
    size_t learnt = 0;    // members before this one are in `found`
    std::unordered_map<uint16_t, size_t> found;   // id: its first member

    // Lists the members as the walk meets them; a group or span that cannot
    // be listed ends the walk with its status.
    void build(ArrayList<DiskGroup*>* list)
    {
        members.clear();
        found.clear();
        learnt = 0;
        // -1 is what a lookup returns when a complete walk does not find the drive; a walk cut
        // short replaces it with its own status.
        endStatus = -1;
        built = true;
        for (unsigned short d = 0; d < list->getCount(); ++d) {
            DiskGroup* group = list->get(d);
            if (!group)
                continue;
            ArrayList<Array*>* arrays = nullptr;
            int rc = group->getArrayList(&arrays);
            if (rc != 0) {
                endStatus = rc;
                return;
            }
            for (unsigned short s = 0; s < arrays->getCount(); ++s) {
                Array* array = arrays->get(s);
                // A null span ends the walk, whereas a null group is passed over. Members listed
                // before this point can still be found.
                if (!array) {
                    endStatus = -1;
                    return;
                }
                ArrayList<PhysicalDevice*>* drives = nullptr;
                rc = array->getPdList(&drives);
                if (rc != 0) {
                    endStatus = rc;
                    return;
                }
                for (unsigned short r = 0; r < drives->getCount(); ++r)
                    members.push_back(Member{drives->get(r), d, s, r});
            }
        }
    }

    // Answers from what earlier walks learnt, without asking any drive. Null means not learnt yet,
    // not absent. The pointer leads into members and is good until the next build.
    const Member* knownAt(uint16_t pid) const
    {
        auto it = found.find(pid);
        return it == found.end() ? nullptr : &members[it->second];
    }

    // The first member with id pid: 0 with *at set, or the walk's status.
    int find(uint16_t pid, const Member** at)
    {
        if ((*at = knownAt(pid)) != nullptr)
            return 0;
        // Once a read fails, the rest of the walk still compares ids but stores nothing, which
        // keeps everything before learnt completely known. If member 2 of 0-4 fails, learnt stays
        // at 2; members 3 and 4 are checked for this lookup, and the next unknown id starts again
        // at 2.
        bool learning = true;
        for (size_t i = learnt; i < members.size(); ++i) {
            uint16_t other = kNoId16;
            PhysicalDevice* pd = members[i].pd;
            // A null member counts as read, so that it does not hold up learning for the members
            // behind it.
            bool read = !pd || pd->getDeviceId(&other) == 0;
            if (learning && read) {
                // emplace leaves an existing entry alone, so an id met twice keeps its first
                // place.
                if (pd)
                    found.emplace(other, i);
                learnt = i + 1;
            } else {
                learning = false;
            }
            // The comparison follows the learning step, so the member found is already stored when
            // the function returns and the next lookup of it needs no walk.
            if (pd && read && other == pid) {
                *at = &members[i];
                return 0;
            }
        }
        return endStatus;
    }
};

// The drive's place as getPdConfigInfo gives it.
int place(DrivePositions& positions, uint16_t pid, uint8_t* dg, uint8_t* span, uint8_t* row, bool* all)
{
    const DrivePositions::Member* at = nullptr;
    int status = positions.find(pid, &at);
    // On failure the outputs are left as they were.
    if (status != 0 || !at)
        return status != 0 ? status : -1;
    *dg = static_cast<uint8_t>(at->dg);
    *span = static_cast<uint8_t>(at->span);
    *row = static_cast<uint8_t>(at->row);
    if (all)
        *all = true;
    return 0;
}

// The static is created at the first call and shared by the drives of the process, which is what
// lets one drive's lookup profit from another's walk.
DrivePositions& drivePositions()
{
    static DrivePositions positions;
    return positions;
}

}  // namespace

// Finds the drive's group, span and row. When the configuration link can report a layout
// generation, the shared positions are used and rebuilt if they no longer fit; otherwise a
// temporary list is built for this call alone. Gives -1 when the configuration is not available or
// the drive is not in it.
int FirmwareDriveData::getPdConfigInfo(uint8_t* dg, uint8_t* span, uint8_t* row, bool* all)
{
    ConfigDataLink& config = configDataLink();
    if (!config.available(controller_))
        return -1;
    ArrayList<DiskGroup*>* groups = config.getDgList(controller_);
    uint16_t pid = kNoId16;
    getDeviceId(&pid);
    if (!groups)
        return -1;
    DrivePositions& positions = drivePositions();
    uint64_t layout = 0;
    if (!config.layoutGeneration(controller_, layout)) {
        // Nothing tells when the lists change: a walk of its own.
        DrivePositions walk;
        walk.build(groups);
        return place(walk, pid, dg, span, row, all);
    }
    // Any one difference forces a rebuild. Members are plain pointers to drives, so keeping the
    // list past a layout change could leave pointers to drives of the former configuration.
    if (!positions.built || positions.controller != controller_ || positions.groups != groups ||
        positions.layout != layout) {
        positions.controller = controller_;
        positions.groups = groups;
        positions.layout = layout;
        positions.build(groups);
    }
    return place(positions, pid, dg, span, row, all);
}

// Adds to dgList the index of each drive group this drive is a dedicated spare for. The spare map
// is searched for entries with the drive's id, and a group is taken when the references of all its
// non-null arrays are among those entries. With entries for arrays 1 and 2, a group of 1 and 2 is
// taken and a group of 1 and 3 is not.
int FirmwareDriveData::getDedicatedDGList(Controller* controller, ArrayList<unsigned char>* dgList)
{
    ConfigDataLink& config = configDataLink();
    ArrayList<DiskGroup*>* groups = config.available(controller) ? config.getDgList(controller) : nullptr;
    if (!groups)
        return -1;
    uint16_t pid = kNoId16;
    getDeviceId(&pid);
    std::vector<uint16_t> refs;
    const fw::ReplyArrayView map = config.getSpareMap(controller);
    for (size_t i = 0; i < map.count(); ++i)
        if (u16(map.at(i), 0) == pid)
            refs.push_back(u16(map.at(i), 4));
    for (unsigned short k = 0; k < groups->getCount(); ++k) {
        DiskGroup* group = groups->get(k);
        if (!group)
            continue;
        ArrayList<Array*>* arrays = nullptr;
        int rc = group->getArrayList(&arrays);
        // An error ends the search at once; groups added before it stay in dgList.
        if (rc != 0)
            return rc;
        // A group without arrays would otherwise pass, as there is nothing to fail the test below.
        bool qualifies = arrays->getCount() > 0;
        for (unsigned short j = 0; j < arrays->getCount() && qualifies; ++j) {
            Array* array = arrays->get(j);
            if (!array)
                continue;
            uint16_t ref = 0;
            // An array whose reference can't be read rules the group out, as does one that is not
            // in refs.
            qualifies = array->getArrayRef(&ref) == 0 && std::find(refs.begin(), refs.end(), ref) != refs.end();
        }
        // What is stored is the position in the group list, not an id read from the group.
        if (qualifies)
            dgList->add(static_cast<unsigned char>(k));
    }
    return 0;
}

std::string FirmwareDriveData::getAtaIdentifyStrings()
{
    // The serial number (bytes 20-39), the firmware revision (46-53) and the
    // model number (54-93) of the IDENTIFY DEVICE data.
    const fw::DeviceAnswerView data = identifyAnswer();
    // All three strings are given or none: an answer that stops before byte 94 yields an empty
    // text.
    if (!data.holds(0, 94))
        return std::string();
    std::string out;
    // 20 + 40 + 8 characters.
    out.reserve(68);
    // ATA strings hold the two characters of each 16-bit word in reverse, so the bytes "BADC" come
    // out as "ABCD". The ranges must start at an even offset and have an even length.
    auto swapped = [&](size_t from, size_t to) {
        for (size_t i = from; i < to; i += 2) {
            out += static_cast<char>(data.u8(i + 1));
            out += static_cast<char>(data.u8(i));
        }
    };
    // The order of these calls fixes the layout of the result: serial at 0, model at 20, firmware
    // at 60. Nothing is trimmed, so those positions hold.
    swapped(20, 40);   // serial number
    swapped(54, 94);   // model number
    swapped(46, 54);   // firmware revision
    return out;
}

// Wraps a SCSI command block in a passthrough request and issues it through the facade. The
// facade's status comes back as an int, 0 for success, and arrived tells the callers how much of
// the data they may read. cdbLength must not exceed the room the request has from byte 24.
int FirmwareDriveData::sendScsi(uint16_t deviceId, const uint8_t* cdb, uint8_t cdbLength, uint8_t* data, uint32_t length,
                        uint32_t direction, VT8_CMD_RSP_T* response, uint32_t* arrived)
{
    VT8_SCSI_PASSTHRU_T request;
    // Fields not set below have to be zero.
    std::memset(&request, 0, sizeof request);
    uint8_t* raw = reinterpret_cast<uint8_t*>(&request);
    put16(raw, 20, deviceId);
    raw[23] = cdbLength;
    std::memcpy(raw + 24, cdb, cdbLength);
    _VT8_DATA_BUF_T buffer;
    std::memset(&buffer, 0, sizeof buffer);
    // A command without data goes out with the zeroed buffer description.
    if (data && length) {
        buffer = VantorumFacade::getInstance()->makeDataBuf(data, length, direction);
    }
    return static_cast<int>(
        VantorumFacade::getInstance()->issueSCSIPassthru(getLibCtrlId(), &request, buffer, response, arrived));
}

// The list of supported pages is read from the drive once and then kept in vpdPages_, so later
// calls need no command. A drive without an id, or a failed read, gives false.
bool FirmwareDriveData::isDrivePageSupported(uint8_t pageCode)
{
    uint16_t pid = kNoId16;
    if (getDeviceId(&pid) != 0 || pid == kNoId16)
        return false;
    if (!vpdPagesRead_) {
        // An INQUIRY for vital product data page 0x00, which lists the supported pages. Bytes 3-4
        // are the allocation length, 0x0020 = 32, and must agree with the size of page.
        const uint8_t cdb[6] = {0x12, 0x01, 0x00, 0x00, 0x20, 0x00};
        uint8_t page[32] = {};
        uint32_t arrived = 0;
        vpdPagesFailed_ = sendScsi(pid, cdb, 6, page, sizeof page, 2, nullptr, &arrived) != 0;
        if (vpdPagesFailed_)
            return false;
        // The page codes listed, within the page's length and what arrived.
        const fw::DeviceAnswerView listed =
            fw::scsiAnswerView(cdb, fw::Answer(page, arrived), sizeof(ScsiVpdHeader), sizeof page, sizeof cdb);
        vpdPages_.clear();
        for (size_t i = sizeof(ScsiVpdHeader); listed.holds(i, 1); ++i)
            vpdPages_.push_back(listed.u8(i));
        // Set after a successful read and not before, so a failed one is tried again at the next
        // call.
        vpdPagesRead_ = true;
    }
    return std::find(vpdPages_.begin(), vpdPages_.end(), pageCode) != vpdPages_.end();
}

// Reads the release number from vital product data page 0xC0. release is cleared first, so it is
// empty after any failure.
int FirmwareDriveData::getFirmwareReleaseNumber(std::string& release)
{
    release.clear();
    uint16_t pid = kNoId16;
    int rc = getDeviceId(&pid);
    if (rc != 0)
        return rc;
    if (pid == kNoId16)
        return -1;
    const uint8_t cdb[6] = {0x12, 0x01, 0xC0, 0x00, 0x20, 0x00};
    uint8_t page[64] = {};
    uint32_t arrived = 0;
    rc = sendScsi(pid, cdb, 6, page, sizeof page, 2, nullptr, &arrived);
    if (rc != 0)
        return rc;
    // The release number is bytes 4-11 of the page asked.
    const fw::DeviceAnswerView data = fw::scsiAnswerView(cdb, fw::Answer(page, arrived), 12, sizeof page, sizeof cdb);
    // The page code is compared as well as the length, since the answer may be for another page
    // than the one asked.
    if (data.u8(1) != 0xC0 || !data.fits()) {
        // The view above demands 12 bytes; this one asks just for the header, so that the message
        // can tell how much was held and of which page.
        const fw::DeviceAnswerView header = data.reading(sizeof(ScsiVpdHeader), scsiBe16(cdb + 3));
        return static_cast<int>(VantorumFacade::failShortDeviceAnswer(
            "VPD page 0xC0 holds " + std::to_string(header.held()) + " bytes of page 0x" + hexByte(header.u8(1)) +
            ", short of the release number"));
    }
    // Exactly eight characters are taken, blanks included; nothing is trimmed here.
    release.assign(reinterpret_cast<const char*>(data.part(4, 8).bytes()), 8);
    return 0;
}

// Appends the printable characters of the unit serial number page to serial. A first read of 64
// bytes is enough for short pages; a longer one is read again at its full size. serial is not
// cleared, so the caller passes it empty.
int FirmwareDriveData::getVPDPage80(std::string& serial)
{
    uint16_t pid = kNoId16;
    int rc = getDeviceId(&pid);
    if (rc != 0)
        return rc;
    if (pid == kNoId16)
        return -1;
    uint8_t cdb[6] = {0x12, 0x01, 0x80, 0x00, 0x40, 0x00};
    std::vector<uint8_t> page(64, 0);
    uint32_t arrived = 0;
    rc = sendScsi(pid, cdb, 6, page.data(), 64, 2, nullptr, &arrived);
    if (rc != 0)
        return rc;
    fw::DeviceAnswerView data =
        fw::scsiAnswerView(cdb, fw::Answer(page.data(), arrived), sizeof(ScsiVpdHeader), page.size(), sizeof cdb);
    if (data.u8(1) != 0x80)
        return static_cast<int>(
            VantorumFacade::failShortDeviceAnswer("the answer is VPD page 0x" + hexByte(data.u8(1)) + ", not 0x80"));
    const size_t length = data.be16(2);
    // The length field leaves out the 4 header bytes. A length of 60 just fits in 64; a length of
    // 80 needs 84, which puts 0x00 and 0x54 in bytes 3 and 4 of the command.
    if (length + 4 > page.size()) {
        // Read again with room for the whole page (the 16-bit allocation
        // length caps it); only the bytes received are read.
        size_t allocation = std::min<size_t>(length + 4, 0xFFFF);
        page.assign(allocation, 0);
        cdb[3] = static_cast<uint8_t>(allocation >> 8);
        cdb[4] = static_cast<uint8_t>(allocation);
        rc = sendScsi(pid, cdb, 6, page.data(), static_cast<uint32_t>(allocation), 2, nullptr, &arrived);
        if (rc != 0)
            return rc;
        // The view must be made anew, because the buffer was resized and refilled since the first
        // one.
        data = fw::scsiAnswerView(cdb, fw::Answer(page.data(), arrived), sizeof(ScsiVpdHeader), page.size(),
                                  sizeof cdb);
    }
    for (size_t i = sizeof(ScsiVpdHeader); data.holds(i, 1); ++i)
        if (data.u8(i) >= 0x20 && data.u8(i) <= 0x7E)
            serial += static_cast<char>(data.u8(i));
    return 0;
}

// Cuts trailing white space in place and returns the same pointer, or null for null. The first
// character is kept even if it is a blank, as in drvtext::trimRight.
char* FirmwareDriveData::rtrim(char* text)
{
    if (!text)
        return nullptr;
    size_t n = std::strlen(text);
    while (n > 1 && std::isspace(static_cast<unsigned char>(text[n - 1])))
        text[--n] = '\0';
    return text;
}

// Shifts the text down instead of returning a pointer further in, so the caller's pointer stays
// the start of the buffer.
char* FirmwareDriveData::ltrim(char* text)
{
    if (!text)
        return nullptr;
    size_t skip = 0;
    while (text[skip] && std::isspace(static_cast<unsigned char>(text[skip])))
        ++skip;
    if (skip)
        std::memmove(text, text + skip, std::strlen(text + skip) + 1);
    return text;
}

// "  ab  " becomes "  ab" and then "ab". For an all-blank text rtrim leaves one blank, which ltrim
// removes, so the result is empty. Null passes through both.
char* FirmwareDriveData::trimString(char* text) { return ltrim(rtrim(text)); }
