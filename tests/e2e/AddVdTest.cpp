// add vd end to end on the emulated controller: every RAID level on new
// drives with the size, strip, name and policy options; further virtual
// drives in a drive group's free space; one RAID 0 per drive; dedicated hot
// spares; and the refusals, which leave the state file as it was. Sizes are
// checked on 512- and 4096-byte drives.
#include "tests/e2e/E2eSupport.h"

#include <gtest/gtest.h>

#include <cstring>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using nlohmann::json;

// The fresh fixture's drives: slots 0-7 512-byte SAS disks (ids 40-47),
// 8-11 4096-byte SAS disks (48-51), 12-13 SAS SSDs, 14 NVMe, 15 SATA SSD.
struct AddRun {
    vttest::RunResult result;
    json doc;        // the one controller document
    json state;      // the controller of the state file afterwards
};

std::vector<std::string> words(const std::string& line)
{
    std::vector<std::string> out;
    size_t at = 0;
    while (at < line.size()) {
        size_t end = line.find(' ', at);
        if (end == std::string::npos)
            end = line.size();
        if (end > at)
            out.push_back(line.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

AddRun addVd(const e2e::System& sys, const std::string& line)
{
    AddRun r;
    std::vector<std::string> args = words(line);
    args.push_back("J");
    r.result = sys.run("marnexa2", args);
    json doc = e2e::parseDocument(r.result.out);
    if (doc.contains("Controllers") && doc["Controllers"].size() == 1)
        r.doc = doc["Controllers"][0];
    r.state = json::parse(sys.dir().read("state.json"))["controllers"][0];
    return r;
}

// The controller summary's "VD LIST" after the change.
json vdList(const e2e::System& sys)
{
    vttest::RunResult r = sys.run("marnexa2", {"/c0", "show", "J"});
    json doc = e2e::parseDocument(r.out);
    return doc["Controllers"][0]["Response Data"].value("VD LIST", json::array());
}

// The first member named key anywhere in a document (null when none).
json findKey(const json& j, const std::string& key)
{
    if (j.is_object()) {
        if (j.contains(key))
            return j[key];
        for (const auto& item : j.items()) {
            json found = findKey(item.value(), key);
            if (!found.is_null())
                return found;
        }
    } else if (j.is_array()) {
        for (const json& e : j) {
            json found = findKey(e, key);
            if (!found.is_null())
                return found;
        }
    }
    return json();
}

// "/c0/vall show": the virtual drives; "/c0/dall show": the topology rows.
json vallShow(const e2e::System& sys)
{
    vttest::RunResult r = sys.run("marnexa2", {"/c0/vall", "show", "J"});
    return findKey(e2e::parseDocument(r.out), "Virtual Drives");
}

json dallTopology(const e2e::System& sys)
{
    vttest::RunResult r = sys.run("marnexa2", {"/c0/dall", "show", "J"});
    return findKey(e2e::parseDocument(r.out), "TOPOLOGY");
}

// The drive rows of a topology: "EID:Slot" with its span, in order.
std::vector<std::string> topologyDrives(const json& rows, int* spans)
{
    std::vector<std::string> out;
    std::vector<json> seen;
    for (const json& row : rows)
        if (row.value("Type", "") == "DRIVE" && row.value("State", "") == "Conf") {
            out.push_back(row["EID:Slot"].get<std::string>());
            if (std::find(seen.begin(), seen.end(), row["Span"]) == seen.end())
                seen.push_back(row["Span"]);
        }
    *spans = static_cast<int>(seen.size());
    return out;
}

std::string description(const AddRun& r) { return r.doc["Command Status"].value("Description", ""); }

const json& vdTable(const AddRun& r) { return r.doc["Response Data"]["VD Information"]; }

const json* findBy(const json& list, const char* key, uint64_t value)
{
    for (const json& e : list)
        if (e.value(key, UINT64_MAX) == value)
            return &e;
    return nullptr;
}

std::string driveState(const json& ctrl, uint64_t id)
{
    const json* d = findBy(ctrl["drives"], "id", id);
    return d ? d->value("state", "") : "";
}

TEST(AddVd, EveryRaidLevelOnNewDrives)
{
    struct Case {
        const char* line;
        uint64_t level;
        uint64_t spans;
        std::vector<uint64_t> members;
        const char* shownType;
    } cases[] = {
        {"/c0 add vd r0 drives=252:0-1", 0, 1, {40, 41}, "RAID0"},
        {"/c0 add vd r1 drives=252:0-1", 1, 1, {40, 41}, "RAID1"},
        {"/c0 add vd r5 drives=252:0-2", 5, 1, {40, 41, 42}, "RAID5"},
        {"/c0 add vd r6 drives=252:0-3", 6, 1, {40, 41, 42, 43}, "RAID6"},
        {"/c0 add vd r10 drives=252:0-3", 10, 2, {40, 41, 42, 43}, "RAID10"},
        {"/c0 add vd r50 drives=252:0-5 pdperarray=3", 50, 2, {40, 41, 42, 43, 44, 45}, "RAID50"},
        {"/c0 add vd r60 drives=252:0-7 pdperarray=4", 60, 2, {40, 41, 42, 43, 44, 45, 46, 47}, "RAID60"},
        {"/c0 add vd r00 drives=252:0-3", 0, 4, {40, 41, 42, 43}, "RAID00"},
        {"/c0 add vd r5 drives=252:8-10", 5, 1, {48, 49, 50}, "RAID5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        e2e::System sys(e2e::fixture("fresh.json"));
        AddRun r = addVd(sys, c.line);
        EXPECT_EQ(r.result.exitCode, 0) << r.result.out;
        EXPECT_EQ(description(r), "Add VD succeeded.");
        ASSERT_EQ(vdTable(r).size(), 1u) << r.result.out;
        EXPECT_EQ(vdTable(r)[0]["VDID"], 0);
        EXPECT_EQ(vdTable(r)[0]["Status"], "Success");
        ASSERT_EQ(r.state["virtualDrives"].size(), 1u);
        const json& vd = r.state["virtualDrives"][0];
        EXPECT_EQ(vd["raidLevel"], c.level);
        ASSERT_EQ(r.state["driveGroups"].size(), 1u);
        EXPECT_EQ(r.state["driveGroups"][0]["spans"], c.spans);
        EXPECT_EQ(r.state["driveGroups"][0]["drives"], json(c.members));
        for (uint64_t id : c.members)
            EXPECT_EQ(driveState(r.state, id), "Onln");
        // The whole capacity: every drive holds the same whole strips, none
        // past the drive.
        uint64_t perDrive = vd["blocksPerDrive"];
        const json* first = findBy(r.state["drives"], "id", c.members[0]);
        uint64_t sector = (*first)["sectorSize"];
        EXPECT_LE(perDrive, (*first)["blocks"].get<uint64_t>());
        EXPECT_EQ(perDrive % (vd["stripSizeKiB"].get<uint64_t>() * 1024 / sector), 0u);
        // The virtual drive's size is its data drives' share in 512-byte blocks.
        uint64_t data = vd["raidLevel"] == 1 || vd["raidLevel"] == 10 ? c.members.size() / 2
                        : vd["raidLevel"] == 5 ? c.members.size() - 1
                        : vd["raidLevel"] == 6 ? c.members.size() - 2
                        : vd["raidLevel"] == 50 ? c.members.size() - 2
                        : vd["raidLevel"] == 60 ? c.members.size() - 4 : c.members.size();
        EXPECT_EQ(vd["sizeBlocks"].get<uint64_t>(), perDrive * data * (sector / 512));
        // The controller summary shows the new virtual drive as created.
        json shown = vdList(sys);
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0]["DG/VD"], "0/0");
        EXPECT_EQ(shown[0]["TYPE"], c.shownType);
        EXPECT_EQ(shown[0]["Size"], vdTable(r)[0]["VDSize"]);
        json vall = vallShow(sys);
        ASSERT_EQ(vall.size(), 1u);
        EXPECT_EQ(vall[0]["DG/VD"], "0/0");
        EXPECT_EQ(vall[0]["Size"], vdTable(r)[0]["VDSize"]);
        int spans = 0;
        std::vector<std::string> members = topologyDrives(dallTopology(sys), &spans);
        ASSERT_EQ(members.size(), c.members.size());
        for (size_t i = 0; i < members.size(); ++i)
            EXPECT_EQ(members[i], "252:" + std::to_string(c.members[i] - 40));
        EXPECT_EQ(static_cast<uint64_t>(spans), c.spans);
    }
}

// Every RAID type a listing prints: the "TYPE" of VD rows and the "Type" of
// drive-group and span rows (not drive rows or the energy pack's type).
void collectTypes(const json& j, std::vector<std::string>& out)
{
    if (j.is_object()) {
        for (const auto& item : j.items()) {
            if ((item.key() == "TYPE" || item.key() == "Type") && item.value().is_string() &&
                item.value().get<std::string>().rfind("RAID", 0) == 0)
                out.push_back(item.value());
            collectTypes(item.value(), out);
        }
    } else if (j.is_array()) {
        for (const json& e : j)
            collectTypes(e, out);
    }
}

TEST(AddVd, ARaid10IsShownAsRaid10Everywhere)
{
    // Level 1 over two spans is what the firmware keeps for a RAID 10.
    const struct {
        const char* line;
        const char* type;
    } cases[] = {{"/c0 add vd r10 drives=252:0-3", "RAID10"},
                 {"/c0 add vd r10 drives=252:0-5", "RAID10"},
                 {"/c0 add vd r1 drives=252:0-1", "RAID1"},
                 {"/c0 add vd r00 drives=252:0-3", "RAID00"}};
    const std::vector<std::vector<std::string>> views = {
        {"/c0/v0", "show"},      {"/c0/v0", "show", "all"}, {"/c0/vall", "show", "all"}, {"/c0/d0", "show"},
        {"/c0/dall", "show"},    {"/c0/d0", "show", "all"}, {"/c0", "show"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        e2e::System sys(e2e::fixture("fresh.json"));
        ASSERT_EQ(addVd(sys, c.line).result.exitCode, 0);
        for (const auto& view : views) {
            std::vector<std::string> args = view;
            args.push_back("J");
            vttest::RunResult r = sys.run("marnexa2", args);
            EXPECT_EQ(r.exitCode, 0) << r.out;
            std::vector<std::string> types;
            collectTypes(e2e::parseDocument(r.out), types);
            ASSERT_FALSE(types.empty()) << view[0] << " " << view[1];
            for (const std::string& type : types)
                EXPECT_EQ(type, c.type) << view[0] << " " << view[1];
        }
        // The text listing prints the same word.
        vttest::RunResult text = sys.run("marnexa2", {"/c0/v0", "show"});
        EXPECT_NE(text.out.find(std::string(" ") + c.type + " "), std::string::npos) << text.out;
    }
}

// A size is strip-aligned per drive the same way on 512- and 4096-byte
// drives: 1000001 KiB over two data drives of a RAID 5 with 64 KiB strips is
// 1000001 512-byte blocks per drive, rounded up to 1000064 (125008 blocks of
// 4096 bytes).
TEST(AddVd, SizeStripNameAndPoliciesOnBothSectorSizes)
{
    for (const char* drives : {"252:0-2", "252:8-10"}) {
        SCOPED_TRACE(drives);
        e2e::System sys(e2e::fixture("fresh.json"));
        AddRun r = addVd(sys, std::string("/c0 add vd r5 size=1000001KiB name=db drives=") + drives +
                               " pdcache=off wt nora strip=64");
        ASSERT_EQ(r.result.exitCode, 0) << r.result.out;
        ASSERT_EQ(r.state["virtualDrives"].size(), 1u);
        const json& vd = r.state["virtualDrives"][0];
        EXPECT_EQ(vd["name"], "db");
        EXPECT_EQ(vd["writePolicy"], "WT");
        EXPECT_EQ(vd["readPolicy"], "NoRA");
        EXPECT_EQ(vd["stripSizeKiB"], 64);
        EXPECT_EQ(vd["diskCache"], "disabled");
        EXPECT_EQ(vd["sizeBlocks"], 2000128u);
        uint64_t perDrive = vd["blocksPerDrive"];
        EXPECT_EQ(perDrive, std::string(drives) == "252:0-2" ? 1000064u : 125008u);
        EXPECT_EQ(vdTable(r)[0]["VDSize"], "976.625 MiB");
    }
}

// Policies given win; those left out come from the controller's defaults
// for the drive type (rotating disks: write back, read ahead, 256 KiB
// strips; SSDs: write back, no read ahead, 64 KiB strips, drive cache off).
TEST(AddVd, PoliciesGivenOrTheDriveTypesDefaults)
{
    struct Case {
        const char* line;
        const char* write;
        const char* read;
        uint64_t stripKiB;
        const char* diskCache;
        uint64_t flags;   // LD property word: cache-bypass size bits 3-6, mode bits 7-10
    } cases[] = {
        {"/c0 add vd r1 drives=252:0-1", "WB", "RA", 256, "default", 0},
        {"/c0 add vd r1 drives=252:12-13", "WB", "NoRA", 64, "disabled", 0},
        {"/c0 add vd r1 drives=252:0,12", "WB", "RA", 256, "default", 0},
        {"/c0 add vd r0 drives=252:14", "WB", "NoRA", 64, "default", 1 << 7 | 2 << 3},
        {"/c0 add vd r1 drives=252:0-1 wt", "WT", "RA", 256, "default", 0},
        {"/c0 add vd r1 drives=252:0-1 wb", "WB", "RA", 256, "default", 0},
        {"/c0 add vd r1 drives=252:0-1 awb nora", "AWB", "NoRA", 256, "default", 0},
        {"/c0 add vd r1 drives=252:12-13 pdcache=on ra strip=128", "WB", "RA", 128, "enabled", 0},
        {"/c0 add vd r0 drives=252:14 cachebypass=all", "WB", "NoRA", 64, "default", 2 << 7},
        {"/c0 add vd r0 drives=252:0 cachebypass=1024", "WB", "RA", 256, "default", 1 << 7 | 4 << 3},
        {"/c0 add vd r0 drives=252:0 unmap", "WB", "RA", 256, "default", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        e2e::System sys(e2e::fixture("fresh.json"));
        AddRun r = addVd(sys, c.line);
        ASSERT_EQ(r.result.exitCode, 0) << r.result.out;
        const json& vd = r.state["virtualDrives"][0];
        EXPECT_EQ(vd["writePolicy"], c.write);
        EXPECT_EQ(vd["readPolicy"], c.read);
        EXPECT_EQ(vd["stripSizeKiB"], c.stripKiB);
        EXPECT_EQ(vd["diskCache"], c.diskCache);
        EXPECT_EQ(vd["propertyFlags"], c.flags);
    }
}

TEST(AddVd, FurtherSizesGoIntoTheNewGroupsFreeSpace)
{
    for (const char* drives : {"252:0-1", "252:8-9"}) {
        SCOPED_TRACE(drives);
        e2e::System sys(e2e::fixture("fresh.json"));
        AddRun r = addVd(sys, std::string("/c0 add vd r1 size=10GiB,20GiB,remaining name=a,b,c drives=") + drives);
        ASSERT_EQ(r.result.exitCode, 0) << r.result.out;
        ASSERT_EQ(vdTable(r).size(), 3u) << r.result.out;
        ASSERT_EQ(r.state["virtualDrives"].size(), 3u);
        ASSERT_EQ(r.state["driveGroups"].size(), 1u);
        const json& v = r.state["virtualDrives"];
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(v[i]["id"], i);
            EXPECT_EQ(v[i]["driveGroup"], 0);
            EXPECT_EQ(vdTable(r)[i]["VDID"], i);
        }
        json shown = vallShow(sys);
        ASSERT_EQ(shown.size(), 3u);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(shown[i]["DG/VD"], "0/" + std::to_string(i));
            EXPECT_EQ(shown[i]["Size"], vdTable(r)[i]["VDSize"]);
        }
        EXPECT_EQ(v[0]["name"], "a");
        EXPECT_EQ(v[1]["name"], "b");
        EXPECT_EQ(v[2]["name"], "c");
        EXPECT_EQ(v[0]["sizeBlocks"], 20971520u);
        EXPECT_EQ(v[1]["sizeBlocks"], 41943040u);
        // Each starts where the one before ends.
        EXPECT_EQ(v[1]["startBlock"], v[0]["blocksPerDrive"]);
        EXPECT_EQ(v[2]["startBlock"].get<uint64_t>(),
                  v[1]["startBlock"].get<uint64_t>() + v[1]["blocksPerDrive"].get<uint64_t>());
        // "remaining" fills the drives, never past them.
        uint64_t end = v[2]["startBlock"].get<uint64_t>() + v[2]["blocksPerDrive"].get<uint64_t>();
        uint64_t driveBlocks = std::string(drives) == "252:0-1" ? 15628053168u : 3906469888u;
        EXPECT_LE(end, driveBlocks);
        EXPECT_GT(end, driveBlocks - 4096);
    }
}

// Another program deletes the drive group's virtual drives (and so the
// group) between the first size and the second: the drives no longer form
// a group, so the second is never made and the command says so, whether
// the first went onto new drives or into the free space of their group.
TEST(AddVd, AGroupDeletedBetweenTwoSizesFailsTheSecond)
{
    const json fresh = e2e::fixture("fresh.json")["controllers"][0];
    struct Case {
        const char* what;
        const char* before;   // a command that makes the group first, or null
        int skip;             // configuration reads before the re-read after the first commit
    } cases[] = {
        {"a new group", nullptr, 1},
        {"the group's free space", "/c0 add vd r1 size=1GiB drives=252:3,4", 2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        e2e::System sys(e2e::fixture("fresh.json"));
        if (k.before) {
            ASSERT_EQ(addVd(sys, k.before).result.exitCode, 0);
        }
        // The configuration as it was before any command: what the deletion
        // leaves, landing just before the re-read after the first commit.
        json state = json::parse(sys.dir().read("state.json"));
        json meanwhile = {{"drives", fresh["drives"]}, {"driveGroups", fresh["driveGroups"]},
                          {"virtualDrives", fresh["virtualDrives"]}};
        state["controllers"][0]["faults"] = json::array(
            {{{"dcmd", "0x04010000"}, {"skip", k.skip}, {"once", true}, {"meanwhile", meanwhile}}});
        sys.dir().write("state.json", state.dump());
        AddRun r = addVd(sys, "/c0 add vd r1 size=1GiB,1GiB drives=252:3,4");
        EXPECT_NE(r.result.exitCode, 0) << r.result.out;
        EXPECT_EQ(r.doc["Command Status"]["Status"], "Failure") << r.result.out;
        // The second virtual drive has its row: not made, and why.
        EXPECT_EQ(description(r), "1 of 2 VDs created. Drive Group not found.") << r.result.out;
        ASSERT_EQ(vdTable(r).size(), 2u) << r.result.out;
        EXPECT_EQ(vdTable(r)[0]["Status"], "Success");
        EXPECT_EQ(vdTable(r)[1]["Status"], "Failed");
        EXPECT_EQ(vdTable(r)[1]["VDID"], "-");
        EXPECT_EQ(vdTable(r)[1]["VDSize"], "1.000 GiB");
        EXPECT_EQ(vdTable(r)[1]["Msg"], "Drive Group not found.");
        EXPECT_TRUE(r.state["faults"].empty());   // the deletion did land
        EXPECT_TRUE(r.state["virtualDrives"].empty());
        EXPECT_TRUE(r.state["driveGroups"].empty());
        EXPECT_EQ(driveState(r.state, 43), "UGood");
        EXPECT_EQ(driveState(r.state, 44), "UGood");
        EXPECT_TRUE(vdList(sys).empty());
    }
}

// Unmap the controller does not offer is refused before anything is sent,
// on new drives and in the free space of an existing group alike.
TEST(AddVd, UnmapTheControllerDoesNotOfferIsRefusedOnBothPaths)
{
    json state = e2e::fixture("fresh.json");
    state["controllers"][0]["staticInfo"]["supportLdUnmap"] = false;
    e2e::System sys(state);
    const char* const refusedLine = "/c0 add vd r5 size=1GiB drives=252:8-10 unmap";
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "new drives" : "free space");
        std::string before = sys.dir().read("state.json");
        AddRun refused = addVd(sys, refusedLine);
        EXPECT_EQ(refused.result.exitCode, 8216 & 0xFF) << refused.result.out;
        EXPECT_EQ(description(refused), "Controller does not support Unmap feature");
        EXPECT_TRUE(sys.dir().read("state.json") == before) << "the state file changed";
        if (pass == 0) {
            ASSERT_EQ(addVd(sys, "/c0 add vd r5 size=10GiB drives=252:8-10").result.exitCode, 0);
        }
    }
}

TEST(AddVd, ALaterCommandOnTheGroupsDrivesUsesItsFreeSpace)
{
    e2e::System sys(e2e::fixture("fresh.json"));
    AddRun first = addVd(sys, "/c0 add vd r5 size=10GiB drives=252:8-10");
    ASSERT_EQ(first.result.exitCode, 0) << first.result.out;
    AddRun second = addVd(sys, "/c0 add vd r5 size=5GiB name=more drives=252:8-10");
    ASSERT_EQ(second.result.exitCode, 0) << second.result.out;
    ASSERT_EQ(second.state["virtualDrives"].size(), 2u);
    ASSERT_EQ(second.state["driveGroups"].size(), 1u);
    const json& v = second.state["virtualDrives"][1];
    EXPECT_EQ(v["id"], 1);
    EXPECT_EQ(v["name"], "more");
    EXPECT_EQ(v["driveGroup"], 0);
    EXPECT_EQ(v["sizeBlocks"], 10485760u);
    EXPECT_EQ(v["startBlock"], second.state["virtualDrives"][0]["blocksPerDrive"]);
    json vall = vallShow(sys);
    ASSERT_EQ(vall.size(), 2u);
    EXPECT_EQ(vall[1]["DG/VD"], "0/1");
    EXPECT_EQ(vall[1]["Name"], "more");
    EXPECT_EQ(vall[1]["Size"], "5.000 GiB");

    // With aftervd the first new virtual drive goes after the one named,
    // each further one after the one made before it.
    AddRun chained = addVd(sys, "/c0 add vd r5 size=1GiB,1GiB drives=252:8-10 aftervd=1");
    ASSERT_EQ(chained.result.exitCode, 0) << chained.result.out;
    const json& vds = chained.state["virtualDrives"];
    ASSERT_EQ(vds.size(), 4u);
    for (int i = 2; i < 4; ++i)
        EXPECT_EQ(vds[i]["startBlock"].get<uint64_t>(),
                  vds[i - 1]["startBlock"].get<uint64_t>() + vds[i - 1]["blocksPerDrive"].get<uint64_t>());

    // "remaining" as the first size on the group's drives takes the rest.
    AddRun rest = addVd(sys, "/c0 add vd r5 size=remaining drives=252:8-10");
    ASSERT_EQ(rest.result.exitCode, 0) << rest.result.out;
    const json& last = rest.state["virtualDrives"][4];
    uint64_t end = last["startBlock"].get<uint64_t>() + last["blocksPerDrive"].get<uint64_t>();
    EXPECT_LE(end, 3906469888u);
    EXPECT_GT(end, 3906469888u - 256);

    // aftervd naming a virtual drive that another follows: no room there.
    std::string before = sys.dir().read("state.json");
    AddRun refused = addVd(sys, "/c0 add vd r5 size=1GiB drives=252:8-10 aftervd=0");
    EXPECT_EQ(refused.result.exitCode, 8249 & 0xFF) << refused.result.out;
    EXPECT_EQ(description(refused), "Insufficient space after specified VD.");
    EXPECT_TRUE(sys.dir().read("state.json") == before) << "the state file changed";
}

// A drive group the controller already had (free-space.json: a RAID 5 of
// four 512-byte disks, virtual drive 0 on the first 2000 GiB of each) takes
// a new virtual drive of a size in its free space, right after virtual
// drive 0.
TEST(AddVd, AnExistingGroupsFreeSpaceTakesASize)
{
    e2e::System sys(e2e::fixture("free-space.json"));
    AddRun sized = addVd(sys, "/c0 add vd r5 size=100GiB name=more drives=252:0-3");
    ASSERT_EQ(sized.result.exitCode, 0) << sized.result.out;
    const json* vd = findBy(sized.state["virtualDrives"], "id", 1);
    ASSERT_NE(vd, nullptr);
    EXPECT_EQ((*vd)["driveGroup"], 0);
    EXPECT_EQ((*vd)["startBlock"], 2000u << 21);
    json vall = vallShow(sys);
    ASSERT_EQ(vall.size(), 2u);
    EXPECT_EQ(vall[1]["DG/VD"], "0/1");
    EXPECT_EQ(vall[1]["Name"], "more");
    EXPECT_EQ(vall[1]["Size"], "100.001 GiB");
}

// A RAID 10 of two-drive spans keeps its level in free space; a second size
// that finds no free extent fails and leaves the first virtual drive.
TEST(AddVd, FreeSpaceOfASpannedGroupAndAFullGroup)
{
    e2e::System sys(e2e::fixture("fresh.json"));
    AddRun r = addVd(sys, "/c0 add vd r10 size=10GiB,remaining drives=252:0-3");
    ASSERT_EQ(r.result.exitCode, 0) << r.result.out;
    ASSERT_EQ(r.state["virtualDrives"].size(), 2u);
    for (const json& v : r.state["virtualDrives"]) {
        EXPECT_EQ(v["raidLevel"], 10);
        EXPECT_EQ(v["prl"], 1);
        EXPECT_EQ(v["driveGroup"], 0);
    }

    // 7630885 MiB is the whole mirror of two 512-byte disks (their
    // coerced size); nothing is left for the second size.
    std::string line = "/c0 add vd r1 size=7630885MiB,1GiB drives=252:4-5";
    AddRun full = addVd(sys, line);
    EXPECT_EQ(full.result.exitCode, 8230 & 0xFF) << full.result.out;
    EXPECT_EQ(description(full), "1 of 2 VDs created. No freespace available to create VD.");
    ASSERT_EQ(vdTable(full).size(), 2u);
    EXPECT_EQ(vdTable(full)[0]["Status"], "Success");
    EXPECT_EQ(vdTable(full)[1]["Status"], "Failed");
    EXPECT_EQ(vdTable(full)[1]["ErrCd"], 8230);
    EXPECT_EQ(vdTable(full)[0]["VDID"], 2);
    ASSERT_EQ(full.state["virtualDrives"].size(), 3u);
    EXPECT_EQ(full.state["virtualDrives"][2]["blocksPerDrive"], 15628052480u);

    // One MiB left: a second size that does not fit is refused, not shrunk.
    AddRun over = addVd(sys, "/c0 add vd r1 size=7630884MiB,1GiB drives=252:6-7");
    EXPECT_EQ(over.result.exitCode, 8220 & 0xFF) << over.result.out;
    EXPECT_EQ(description(over), "1 of 2 VDs created. Insufficient space");
    ASSERT_EQ(over.state["virtualDrives"].size(), 4u);
    ASSERT_EQ(vdTable(over).size(), 2u);
    EXPECT_EQ(vdTable(over)[1]["Status"], "Failed");
    EXPECT_EQ(vdTable(over)[1]["VDSize"], "1.000 GiB");
}

// A firmware refusal of the request becomes the virtual drive's failed row
// with the firmware's status; a configuration that cannot be read ends the
// command with one property row. Neither changes the state.
TEST(AddVd, FirmwareRefusalsReachTheResult)
{
    json state = e2e::fixture("fresh.json");
    state["controllers"][0]["faults"] = json::array({{{"dcmd", "0x04020000"}, {"fwStatus", 12}}});
    e2e::System sys(state);
    std::string before = sys.dir().read("state.json");
    AddRun r = addVd(sys, "/c0 add vd r1 size=1GiB drives=252:0-1");
    EXPECT_EQ(r.result.exitCode, 12) << r.result.out;
    ASSERT_EQ(vdTable(r).size(), 1u);
    EXPECT_EQ(vdTable(r)[0]["Status"], "Failed");
    EXPECT_EQ(vdTable(r)[0]["VDID"], "-");
    EXPECT_EQ(vdTable(r)[0]["VDSize"], "1.000 GiB");
    EXPECT_EQ(vdTable(r)[0]["ErrType"], "DCMD");
    EXPECT_EQ(vdTable(r)[0]["ErrCd"], 12);
    EXPECT_TRUE(sys.dir().read("state.json") == before) << "the state file changed";

    state["controllers"][0]["faults"] = json::array({{{"dcmd", "0x04010000"}, {"fwStatus", 3}}});
    e2e::System unreadable(state);
    AddRun u = addVd(unreadable, "/c0 add vd r1 drives=252:0-1");
    EXPECT_EQ(u.result.exitCode, 3) << u.result.out;
    ASSERT_EQ(u.doc["Command Status"]["Detailed Status"].size(), 1u);
    EXPECT_EQ(u.doc["Command Status"]["Detailed Status"][0]["Prop"], "Add VD");
    EXPECT_EQ(u.doc["Command Status"]["Detailed Status"][0]["ErrCd"], 3);
    EXPECT_FALSE(u.doc.contains("Response Data"));
}

// cryptoerase erases every new drive before the commit (refused for drives
// that are not self-encrypting, which then stay unconfigured); secure
// creates the virtual drive secured once a security key is set;
// reusepersistentid asks the controller for a persistent id without the
// cool-off (mailbox byte 0).
TEST(AddVd, EraseSecureAndPersistentIdReuse)
{
    json state = e2e::fixture("fresh.json");
    for (json& d : state["controllers"][0]["drives"])
        if (d["id"] == 40 || d["id"] == 41)
            d["sed"] = true;
    e2e::System sys(state);
    ASSERT_EQ(sys.run("marnexa2", {"/c0", "set", "security", "securitykey=Vault#Key-2026"}).exitCode, 0);
    AddRun r = addVd(sys, "/c0 add vd r1 drives=252:0-1 secure cryptoerase");
    ASSERT_EQ(r.result.exitCode, 0) << r.result.out;
    EXPECT_EQ(r.state["virtualDrives"][0]["secured"], true);

    std::string before = sys.dir().read("state.json");
    AddRun plain = addVd(sys, "/c0 add vd r1 drives=252:2-3 secure cryptoerase");
    EXPECT_NE(plain.result.exitCode, 0) << plain.result.out;
    EXPECT_EQ(plain.state["virtualDrives"].size(), 1u);
    EXPECT_EQ(driveState(plain.state, 42), "UGood");

    vttest::RunResult logged =
        sys.run("marnexa2", {"/c0", "add", "vd", "r1", "drives=252:4-5", "reusepersistentid"},
                {{"VT8_EMULATOR_LOG", sys.dir().file("requests.log")}});
    ASSERT_EQ(logged.exitCode, 0) << logged.out;
    int adds = 0;
    for (const json& line : e2e::requestLog(sys.dir().file("requests.log")))
        if (line.contains("opcode") && line["opcode"] == "0x04020000") {
            ++adds;
            EXPECT_EQ(line.value("mbox", "").substr(0, 4), "0100");
        }
    EXPECT_EQ(adds, 1);
}

// A secured virtual drive needs the controller's security key: without one
// the firmware refuses the creation (status 0x82) and nothing is made, even
// on drives that can encrypt; once a key is set the same line makes it.
TEST(AddVd, SecureNeedsASecurityKey)
{
    const char* const kNoKey = "The requested operation cannot be completed because the Security key is not present.";
    for (const char* fixture : {"fresh.json", "setup.json", "drives.json"}) {
        SCOPED_TRACE(fixture);
        json state = e2e::fixture(fixture);
        for (json& d : state["controllers"][0]["drives"])
            if (d["enclosure"] == 252 && d["slot"] == 13)
                d["sed"] = true;
        e2e::System sys(state);
        vttest::RunResult status = sys.run("marnexa2", {"/c0", "show", "all"});
        EXPECT_NE(status.out.find("Security Key Assigned = No\n"), std::string::npos);
        const std::string before = sys.run("marnexa2", {"/c0/vall", "show", "J"}).out;

        AddRun r = addVd(sys, "/c0 add vd r0 drives=252:13 secure");
        EXPECT_EQ(r.result.exitCode, 0x82) << r.result.out;
        EXPECT_EQ(r.doc["Command Status"]["Status"], "Failure");
        EXPECT_EQ(description(r), kNoKey);
        EXPECT_EQ(vdTable(r), json::array({{{"VDID", "-"}, {"VDSize", "-"}, {"Status", "Failed"}, {"ErrType", "DCMD"},
                                            {"ErrCd", 0x82}, {"Msg", kNoKey}}}));
        EXPECT_EQ(sys.run("marnexa2", {"/c0/vall", "show", "J"}).out, before);

        ASSERT_EQ(sys.run("marnexa2", {"/c0", "set", "security", "securitykey=Vault#Key-2026"}).exitCode, 0);
        AddRun keyed = addVd(sys, "/c0 add vd r0 drives=252:13 secure");
        ASSERT_EQ(keyed.result.exitCode, 0) << keyed.result.out;
        const int id = vdTable(keyed)[0]["VDID"];
        const std::string vd = "/c0/v" + std::to_string(id);
        vttest::RunResult shown = sys.run("marnexa2", {vd, "show", "all"});
        EXPECT_NE(shown.out.find("Secured = Yes\n"), std::string::npos) << shown.out;
    }
}

// The free space left at the end of a drive group is rarely a whole number
// of strips: without a size the new virtual drive takes the whole strips
// of it and ends within the arrays. raid.json's RAID 1 group ends off the
// 4 KiB grid; free-space.json's arrays keep 5722045 MiB of each drive, and
// its strips are 2 MiB in the free extent's 4 KiB units.
TEST(AddVd, WithoutASizeTheFreeSpaceIsFilledWithinTheArrays)
{
    const struct {
        const char* fixture;
        const char* line;
        int id;
        int group;
        uint64_t arrayEnd;
        uint64_t strip;
    } cases[] = {
        {"raid.json", "/c0 add vd r1 drives=252:4-5", 3, 1, 1875385008u, 2048},
        {"free-space.json", "/c0 add vd r5 drives=252:0-3", 1, 0, 5722045ull * 2048, 4096},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        e2e::System sys(e2e::fixture(c.fixture));
        AddRun r = addVd(sys, c.line);
        ASSERT_EQ(r.result.exitCode, 0) << r.result.out;
        const json* vd = findBy(r.state["virtualDrives"], "id", c.id);
        ASSERT_NE(vd, nullptr);
        EXPECT_EQ((*vd)["driveGroup"], c.group);
        uint64_t end = (*vd)["startBlock"].get<uint64_t>() + (*vd)["blocksPerDrive"].get<uint64_t>();
        EXPECT_LE(end, c.arrayEnd);
        EXPECT_GT(end, c.arrayEnd - c.strip);
    }
}

TEST(AddVd, EachMakesOneRaid0PerDriveWithItsTypesDefaults)
{
    e2e::System sys(e2e::fixture("fresh.json"));
    AddRun r = addVd(sys, "/c0 add vd each r0 name=h,s drives=252:0,12,9");
    ASSERT_EQ(r.result.exitCode, 0) << r.result.out;
    ASSERT_EQ(vdTable(r).size(), 3u);
    const json& v = r.state["virtualDrives"];
    ASSERT_EQ(v.size(), 3u);
    EXPECT_EQ(r.state["driveGroups"].size(), 3u);
    // Rotating disks take 256 KiB strips, the SSD 64 KiB (the fixture's defaults).
    EXPECT_EQ(v[0]["stripSizeKiB"], 256);
    EXPECT_EQ(v[1]["stripSizeKiB"], 64);
    EXPECT_EQ(v[1]["diskCache"], "disabled");
    EXPECT_EQ(v[0]["readPolicy"], "RA");
    EXPECT_EQ(v[1]["readPolicy"], "NoRA");
    EXPECT_EQ(v[0]["name"], "h");
    EXPECT_EQ(v[1]["name"], "s");
    EXPECT_EQ(v[2]["name"], "");
    EXPECT_EQ(vdTable(r)[0]["Drive"], "252:0");
    EXPECT_EQ(vdTable(r)[2]["Drive"], "252:9");
    // The 4096-byte disk's whole capacity.
    EXPECT_EQ(vdTable(r)[2]["VDSize"], "14.552 TiB");
    json vall = vallShow(sys);
    ASSERT_EQ(vall.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(vall[i]["DG/VD"], std::to_string(i) + "/" + std::to_string(i));
        EXPECT_EQ(vall[i]["TYPE"], "RAID0");
        EXPECT_EQ(vall[i]["Size"], vdTable(r)[i]["VDSize"]);
    }

    // A drive that is now configured gets a failed row; the others a VD.
    AddRun mixed = addVd(sys, "/c0 add vd each r0 drives=252:0-1");
    EXPECT_EQ(mixed.result.exitCode, 8250 & 0xFF) << mixed.result.out;
    EXPECT_EQ(description(mixed), "VD creation failed.");
    ASSERT_EQ(mixed.doc["Command Status"]["Detailed Status"].size(), 1u);
    EXPECT_EQ(mixed.doc["Command Status"]["Detailed Status"][0]["Drive"], "252:0");
    EXPECT_EQ(mixed.doc["Command Status"]["Detailed Status"][0]["Msg"], "Not Configurable");
    ASSERT_EQ(vdTable(mixed).size(), 1u);
    EXPECT_EQ(vdTable(mixed)[0]["Drive"], "252:1");
    EXPECT_EQ(mixed.state["virtualDrives"].size(), 4u);

    // Refused before any drive: the table holds one fallback row.
    json noUnmap = e2e::fixture("fresh.json");
    noUnmap["controllers"][0]["staticInfo"]["supportLdUnmap"] = false;
    e2e::System plain(noUnmap);
    AddRun refused = addVd(plain, "/c0 add vd each r0 drives=252:2 unmap");
    EXPECT_EQ(refused.result.exitCode, 8216 & 0xFF) << refused.result.out;
    EXPECT_EQ(description(refused), "Controller does not support Unmap feature");
    ASSERT_EQ(vdTable(refused).size(), 1u);
    EXPECT_EQ(vdTable(refused)[0]["ErrType"], "CLI");
    EXPECT_EQ(vdTable(refused)[0]["ErrCd"], 8216);
    EXPECT_EQ(vdTable(refused)[0]["Msg"], "Controller does not support Unmap feature");
}

TEST(AddVd, HotSparesAreDedicatedToTheNewGroup)
{
    e2e::System sys(e2e::fixture("fresh.json"));
    AddRun r = addVd(sys, "/c0 add vd r10 drives=252:0-3 hotspare=252:4,5");
    ASSERT_EQ(r.result.exitCode, 0) << r.result.out;
    ASSERT_EQ(vdTable(r).size(), 3u) << r.result.out;
    EXPECT_EQ(vdTable(r)[1]["Status"], "Success");
    EXPECT_EQ(vdTable(r)[1]["Msg"], "Hot Spare assignment successful, Eid:Sid(252:4).");
    EXPECT_EQ(vdTable(r)[2]["Msg"], "Hot Spare assignment successful, Eid:Sid(252:5).");
    EXPECT_EQ(vdTable(r)[1]["VDID"], 0);
    EXPECT_EQ(vdTable(r)[1]["VDSize"], vdTable(r)[0]["VDSize"]);
    ASSERT_EQ(r.state["spares"].size(), 2u);
    for (const json& s : r.state["spares"]) {
        EXPECT_EQ(s["type"], "dedicated");
        EXPECT_EQ(s["driveGroups"], json::array({0}));
    }
    EXPECT_EQ(driveState(r.state, 44), "DHS");
    int dhs = 0;
    for (const json& row : dallTopology(sys))
        if (row.value("State", "") == "DHS" && row["DG"] == 0)
            ++dhs;
    EXPECT_EQ(dhs, 2);

    // A listed drive that does not exist gets its failed row; the next one
    // is still made a spare, and the command reports the failure.
    AddRun second = addVd(sys, "/c0 add vd r1 drives=252:8-9 hotspare=252:10,11");
    ASSERT_EQ(second.result.exitCode, 0) << second.result.out;
    EXPECT_EQ(driveState(second.state, 50), "DHS");
    // A spare smaller than what the new group keeps on each drive is refused
    // by the firmware: the virtual drive stays, the spare's row fails.
    AddRun small = addVd(sys, "/c0 add vd r1 drives=252:12-13 hotspare=252:15");
    EXPECT_NE(small.result.exitCode, 0) << small.result.out;
    ASSERT_EQ(vdTable(small).size(), 2u) << small.result.out;
    EXPECT_EQ(vdTable(small)[0]["Status"], "Success");
    EXPECT_EQ(vdTable(small)[1]["Status"], "Failed");
    EXPECT_EQ(vdTable(small)[1]["ErrCd"], 10);
    EXPECT_EQ(driveState(small.state, 55), "UGood");
    e2e::System other(e2e::fixture("fresh.json"));
    AddRun missing = addVd(other, "/c0 add vd r1 drives=252:0-1 hotspare=252:20,2");
    EXPECT_EQ(missing.result.exitCode, 255) << missing.result.out;
    EXPECT_EQ(missing.doc["Command Status"]["Status"], "Failure");
    EXPECT_EQ(description(missing),
              "1 of 1 VDs created, 1 of 2 Hot Spares assigned. Failed to access the drive Eid:Sid(252:20).");
    ASSERT_EQ(vdTable(missing).size(), 3u) << missing.result.out;
    EXPECT_EQ(vdTable(missing)[0]["Status"], "Success");
    EXPECT_EQ(vdTable(missing)[1]["Status"], "Failed");
    EXPECT_EQ(vdTable(missing)[1]["Msg"], "Failed to access the drive Eid:Sid(252:20).");
    EXPECT_EQ(vdTable(missing)[2]["Status"], "Success");
    EXPECT_EQ(driveState(missing.state, 42), "DHS");
}

// Several sizes with a spare: the spare is made after the first virtual
// drive, and its failure (the spare refused, or the configuration re-read
// before it failing) fails the command although the later virtual drives
// are made and reported.
TEST(AddVd, AFailedSpareFailsTheCommandWhateverFollowsIt)
{
    const json faults[] = {
        {{"dcmd", "0x04040000"}, {"fwStatus", "0x0C"}, {"once", true}},
        {{"dcmd", "0x04010000"}, {"errno", "EIO"}, {"skip", 1}, {"once", true}},
    };
    for (const json& fault : faults) {
        SCOPED_TRACE(fault.dump());
        json state = e2e::fixture("fresh.json");
        state["controllers"][0]["faults"] = json::array({fault});
        e2e::System sys(state);
        AddRun r = addVd(sys, "/c0 add vd r0 size=10GiB,20GiB name=a,b drives=252:0-1 hotspare=252:2");
        EXPECT_NE(r.result.exitCode, 0) << r.result.out;
        EXPECT_EQ(r.doc["Command Status"]["Status"], "Failure");
        ASSERT_EQ(r.state["virtualDrives"].size(), 2u);
        EXPECT_TRUE(r.state["spares"].empty());
        EXPECT_EQ(driveState(r.state, 42), "UGood");
        int made = 0;
        for (const json& row : vdTable(r))
            made += row["Status"] == "Success";
        EXPECT_EQ(made, 2) << r.result.out;
        EXPECT_EQ(vdList(sys).size(), 2u);
    }
}

void withoutIdReuse(json& c) { c["staticInfo"]["supportPersistentIdReuse"] = false; }
void withoutHddStripDefault(json& c) { c["properties"]["unpopulated"] = json::array({"hddDefaultStripSize"}); }

TEST(AddVd, EveryRaidFixtureCanBeConfigured)
{
    // Each RAID fixture reports its drive counts per RAID level, so a RAID 0
    // on one of its unconfigured drives is accepted and shown.
    const struct {
        const char* fixture;
        const char* ctrl;
        const char* drives;
    } cases[] = {
        {"raid.json", "/c0", "252:6"}, {"drives.json", "/c0", "252:2"}, {"degraded.json", "/c0", "252:6"},
        {"two-raid.json", "/c1", "252:6"}, {"large.json", "/c0", "71:15"}, {"free-space.json", "/c0", "252:4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        e2e::System sys(e2e::fixture(c.fixture));
        vttest::RunResult r = sys.run("marnexa2", {c.ctrl, "show", "J"});
        const size_t before = e2e::parseDocument(r.out)["Controllers"][0]["Response Data"]["VD LIST"].size();
        r = sys.run("marnexa2", {c.ctrl, "add", "vd", "r0", std::string("drives=") + c.drives, "J"});
        EXPECT_EQ(r.exitCode, 0) << r.out;
        EXPECT_EQ(e2e::parseDocument(r.out)["Controllers"][0]["Command Status"]["Description"], "Add VD succeeded.");
        r = sys.run("marnexa2", {c.ctrl, "show", "J"});
        EXPECT_EQ(e2e::parseDocument(r.out)["Controllers"][0]["Response Data"]["VD LIST"].size(), before + 1);
    }
}

TEST(AddVd, RefusalsNameTheirReasonAndChangeNothing)
{
    struct Case {
        const char* fixture;
        const char* line;
        int code;
        const char* text;
        void (*tweak)(json&) = nullptr;
    } cases[] = {
        {"fresh.json", "/c0 add vd r7 drives=252:0-1", 8209, "Invalid RAID level"},
        {"fresh.json", "/c0 add vd each r1 drives=252:0-1", 8212, "Invalid attributes specified with option each"},
        {"fresh.json", "/c0 add vd r1 drives=252:0-2", 8211, "Cannot create RAID1 with more than 2 PDs"},
        {"fresh.json", "/c0 add vd r10 drives=252:0-1", 16408, "Invalid PD Count"},
        {"fresh.json", "/c0 add vd r10 drives=252:0-3 pdperarray=2", 8210,
         "Invalid pdperarray option for this raid level"},
        {"fresh.json", "/c0 add vd r50 drives=252:0-5 pdperarray=4", 8208,
         "PD per array does not match with the specified arrays"},
        {"fresh.json", "/c0 add vd r50 drives=252:0-2", 8235,
         "Invalid number of PD specified for RAID Volume creation"},
        {"fresh.json", "/c0 add vd r0 drives=252:0 strip=512", 8213, "Un-supported strip size"},
        {"fresh.json", "/c0 add vd r0 drives=252:0 strip=192", 8213, "Un-supported strip size"},
        // Values are checked whole, not on their low 16 or 8 bits.
        {"fresh.json", "/c0 add vd r0 drives=252:0 strip=131200", 8213, "Un-supported strip size"},
        {"fresh.json", "/c0 add vd r0 drives=252:0 strip=65600", 8213, "Un-supported strip size"},
        {"fresh.json", "/c0 add vd r0 name=abcdefghijklmnop drives=252:0", 8248,
         "VD name cannot exceed 15 characters."},
        {"fresh.json", "/c0 add vd r0 drives=252:0 init=3", 8252, "Invalid VD Init state"},
        {"fresh.json", "/c0 add vd r0 drives=252:0 init=256", 8252, "Invalid VD Init state"},
        {"fresh.json", "/c0 add vd r0 drives=252:0 init=257", 8252, "Invalid VD Init state"},
        {"fresh.json", "/c0 add vd r0 drives=252:0 cachebypass=32", 8203, "Invalid CacheByPass value."},
        {"raid.json", "/c0 add vd r0 drives=252:6 cachebypass=all", 8214,
         "Controller does not support Cachebypass on a VD"},
        {"fresh.json", "/c0 add vd r5 size=100KiB drives=252:0-2", 8221,
         "Operation add VD failed due to invalid VD size"},
        {"fresh.json", "/c0 add vd r0 size=100TiB drives=252:0", 8220, "Insufficient space"},
        {"fresh.json", "/c0 add vd r0 size=100TiB drives=252:8", 8220, "Insufficient space"},
        {"fresh.json", "/c0 add vd r1 drives=252:7-8", 8218,
         "Cannot create configuration with PD of different block size"},
        {"raid.json", "/c0 add vd r1 drives=252:5-6", 8251, "Mix of configured and unconfigured PDs are provided."},
        {"fresh.json", "/c0 add vd r0 drives=252:20", 8231, "Invalid PDs specified."},
        {"fresh.json", "/c0 add vd r0 size=remaining drives=252:0", 8229, "First VD size cannot be remaining."},
        {"fresh.json", "/c0 add vd r0 size=1GB drives=252:0", -1,
         "Controller does not support the size in base10 units presentation"},
        {"fresh.json", "/c0 add vd r0 name=na\xc3\xa9 drives=252:0", -1,
         "Invalid characters present in the VD name."},
        {"fresh.json", "/c0 add vd r0 drives=252:0 wsunmap", 8217,
         "Controller does not support WriteSame Unmap feature"},
        {"fresh.json", "/c0 add vd r0 drives=252:0 reusepersistentid", -1,
         "Reuse Persistent Id feature is not supported", &withoutIdReuse},
        {"fresh.json", "/c0 add vd r0 drives=252:0", -1, "Default policy is not available.",
         &withoutHddStripDefault},
        {"fresh.json", "/c0 add vd each r0 drives=252:0 wt", -1, "Default policy is not available.",
         &withoutHddStripDefault},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        json state = e2e::fixture(c.fixture);
        if (c.tweak)
            c.tweak(state["controllers"][0]);
        e2e::System sys(state);
        std::string before = sys.dir().read("state.json");
        AddRun r = addVd(sys, c.line);
        EXPECT_EQ(r.result.exitCode, c.code & 0xFF) << r.result.out;
        EXPECT_EQ(r.doc["Command Status"]["Status"], "Failure");
        EXPECT_EQ(description(r), c.text);
        EXPECT_TRUE(sys.dir().read("state.json") == before) << "the state file changed";
    }
}

// A read that fails before the configuration is sent fails the command with
// that read's failure: a drive whose information cannot be read is never
// left out of the new group. The third logical-unit read of the command is
// 252:1's; whatever the failure, nothing that changes the state is sent and
// no virtual drive exists afterwards.
TEST(AddVd, AFailedDriveReadBeforeTheCommitFailsWithThatRead)
{
    const char* const lines[] = {"/c0 add vd r5 drives=252:0-3", "/c0 add vd r10 drives=252:0-3",
                                 "/c0 add vd r1 size=100GiB drives=252:0-1 hotspare=252:2"};
    for (const char* line : lines) {
        for (const e2e::FailureKind& k : e2e::failureKinds()) {
            SCOPED_TRACE(std::string(line) + ", " + k.name);
            json fault = k.fault;
            fault["dcmd"] = "0x02020000";
            fault["once"] = true;
            fault["skip"] = 2;
            json state = e2e::fixture("fresh.json");
            state["controllers"][0]["faults"] = json::array({fault});
            e2e::System sys(state);
            const std::string log = sys.dir().file("requests.log");
            std::vector<std::string> args = words(line);
            args.push_back("J");
            AddRun r;
            r.result = sys.run("marnexa2", args, {{"VT8_EMULATOR_LOG", log}});
            r.doc = e2e::parseDocument(r.result.out)["Controllers"][0];
            r.state = json::parse(sys.dir().read("state.json"))["controllers"][0];

            EXPECT_EQ(r.result.exitCode, k.code) << r.result.out;
            EXPECT_EQ(r.doc["Command Status"]["Status"], "Failure");
            // The hot spare that was never assigned has its row too.
            const bool spare = std::string(line).find("hotspare=") != std::string::npos;
            ASSERT_EQ(vdTable(r).size(), spare ? 2u : 1u) << r.result.out;
            if (spare) {
                EXPECT_EQ(vdTable(r)[1]["Status"], "Failed");
                EXPECT_EQ(vdTable(r)[1]["ErrCd"], k.code);
            }
            const json& row = vdTable(r)[0];
            EXPECT_EQ(row["Status"], "Failed");
            EXPECT_EQ(row["VDID"], "-");
            EXPECT_EQ(row["ErrType"], k.type);
            EXPECT_EQ(row["ErrCd"], k.code);
            if (k.msg) {
                // The read is named, with the failure's words.
                const std::string told = e2e::couldNotRead("the drive's logical units (0x02020000)", k.msg);
                EXPECT_EQ(row["Msg"], told);
                EXPECT_EQ(description(r), told);
            } else {
                // The firmware's words, or, where its status has none, the
                // read that failed: never "None" or a creation that failed.
                EXPECT_NE(description(r), "None");
                EXPECT_NE(row["Msg"], "Add VD failed.");
            }
            // Only the failed read changed the state file (it took the fault).
            for (const json& request : e2e::requestLog(log))
                if (request.value("changed", false)) {
                    EXPECT_EQ(request.value("opcode", ""), "0x02020000") << request.dump();
                }
            EXPECT_TRUE(r.state["virtualDrives"].empty()) << r.state["virtualDrives"].dump();
            EXPECT_TRUE(r.state["driveGroups"].empty());
            EXPECT_TRUE(r.state["spares"].empty());
            EXPECT_TRUE(vallShow(sys).is_null()) << "a virtual drive is listed";
        }
    }
}

// A read before the commit that the firmware refuses with a status that
// has no words of its own (2, 3): the description names the read, never
// "None", the command exits with the status, and nothing changes.
TEST(AddVd, AReadRefusedWithoutWordsIsNamed)
{
    const struct {
        const char* line;
        const char* opcode;
        int status;
        const char* text;
    } cases[] = {
        {"/c0 add vd r1 drives=252:0,1", "0x04010000", 3, "Could not read the configuration (0x04010000)."},
        {"/c0 add vd r10 drives=252:0-3", "0x04060000", 2, "Could not read the span list (0x04060000)."},
        {"/c0 add vd r1 drives=252:0,1", "0x02010000", 2, "Could not read the drive information (0x02010000)."},
        {"/c0 add vd r1 size=10GiB drives=252:0,1 hotspare=252:2", "0x02020000", 3,
         "Could not read the drive's logical units (0x02020000)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.line) + ", " + c.opcode);
        json state = e2e::fixture("fresh.json");
        state["controllers"][0]["faults"] =
            json::array({{{"dcmd", c.opcode}, {"fwStatus", c.status}, {"once", true}}});
        e2e::System sys(state);
        AddRun r = addVd(sys, c.line);
        EXPECT_EQ(r.result.exitCode, c.status) << r.result.out;
        EXPECT_EQ(r.doc["Command Status"]["Status"], "Failure");
        EXPECT_EQ(description(r), c.text);
        // Each row leads with the read (a spare's row goes on after it).
        const std::string lead = std::string(c.text).substr(0, std::strlen(c.text) - 1);
        for (const json& row : r.doc.value("Response Data", json::object()).value("VD Information", json::array()))
            EXPECT_EQ(row["Msg"].get<std::string>().rfind(lead, 0), 0u) << row.dump();
        EXPECT_TRUE(r.state["virtualDrives"].empty());
        EXPECT_TRUE(r.state["spares"].empty());
        EXPECT_TRUE(vallShow(sys).is_null()) << "a virtual drive is listed";
    }
}

}  // namespace
