// "/cx show zeredi": the combined controller log, its documents in order in
// text and JSON, every enclosure, the snapdump part and its zip files.
#include "tests/e2e/E2eSupport.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

using nlohmann::json;
using ordered = nlohmann::ordered_json;

// Goes by name alone, so a symbolic link or a directory with such a name counts like a regular
// file. A directory that can't be opened gives the empty set, the same result as one without zips.
std::set<std::string> zipsIn(const std::string& dir)
{
    std::set<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            // Copied at once, because the next readdir may overwrite the entry that e points to.
            const std::string n = e->d_name;
            // The length test has to come first: for a three-character name, 3 - 4 would wrap to a
            // huge position and compare would throw std::out_of_range. Being strict, it also
            // leaves out a file called just ".zip".
            if (n.size() > 4 && n.compare(n.size() - 4, 4, ".zip") == 0)
                names.insert(n);
        }
        closedir(d);
    }
    return names;
}

// The first member of each document's "Response Data" (an array's first
// drive document shows as "[drives]").
std::vector<std::string> firstMembers(const ordered& controllers)
{
    std::vector<std::string> out;
    for (const ordered& c : controllers) {
        // c is const, so operator[] can't add a missing member: every document passed in must have
        // "Response Data", and where that is an object it needs at least one member for front().
        const ordered& data = c["Response Data"];
        out.push_back(data.is_array() ? "[drives]" : e2e::memberNames(data).front());
    }
    return out;
}

TEST(ShowZeredi, DocumentsInOrderWithTheEmptySnapdumpRow)
{
    e2e::System sys(e2e::fixture("raid.json"));
    vttest::RunResult r = sys.run("marnexa2", {"/c0", "show", "zeredi", "j"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // With exceptions off, broken output gives a discarded value, which the next check reports
    // together with the text. The ordered type keeps members as printed; plain json would sort
    // them and hide a wrong order.
    ordered doc = ordered::parse(r.out, nullptr, false);
    ASSERT_FALSE(doc.is_discarded()) << r.out;
    const ordered& controllers = doc["Controllers"];
    // The fixed indexes below rest on this order: 0 is the show-all document, 1 the drive array, 4
    // the energy pack and 7 the PCIe lanes.
    EXPECT_EQ(firstMembers(controllers),
              (std::vector<std::string>{"Basics", "[drives]", "Virtual Drive Information", "Enclosure Information",
                                        "Energy Pack Information", "SAS Phy Information",
                                        "SAS Phyerrorcounters Information", "PCIe Lane Information",
                                        "Snapdump Information"}));
    // Only the show-all document carries the status fields.
    EXPECT_EQ(controllers[0]["Command Status"]["Status"], "Success");
    for (size_t i = 1; i < controllers.size(); ++i)
        EXPECT_FALSE(controllers[i]["Command Status"].contains("Status")) << i;
    // One detail document per drive the show-all part listed.
    EXPECT_EQ(controllers[1]["Response Data"].size(), controllers[0]["Response Data"]["PD LIST"].size());
    EXPECT_EQ(e2e::memberNames(controllers[4]["Response Data"]),
              (std::vector<std::string>{"Energy Pack Information", "Energy Pack VPD Information"}));
    EXPECT_EQ(e2e::memberNames(controllers[7]["Response Data"]),
              (std::vector<std::string>{"PCIe Lane Information", "PCIe Phyerrorcounters"}));
    // Going through dump and parse turns the ordered value into plain json, so the order of the
    // row's members doesn't matter here.
    EXPECT_EQ(json::parse(controllers.back()["Response Data"].dump()),
              json::parse(R"({"Snapdump Information": [{"Prop": "Snapdump",
                                                        "Description": "No Snapdumps present."}]})"));
    EXPECT_TRUE(zipsIn(sys.dir().path()).empty());

    // Text: the same parts, one status block only, at the start.
    vttest::RunResult t = sys.run("marnexa2", {"/c0", "show", "zeredi"});
    EXPECT_EQ(t.exitCode, 0);
    // rfind with position 0 can match only at the very start, which makes this a "starts with"
    // test.
    EXPECT_EQ(t.out.rfind(e2e::statusBlock("Success", "None", "0"), 0), 0u) << t.out.substr(0, 300);
    size_t at = 0;
    for (const char* head : {"\nBasics :\n", "\nPhysical Drive Information :\n", "\nVirtual Drive Information :\n",
                             "\nEnclosure Information :\n", "\nEnclosure /c0/e252  :\n",
                             "\nEnergy Pack VPD Information :\n", "\nSAS Phy Information :\n",
                             "\nPCIe Phyerrorcounters :\n", "\nSnapdump Information :\n"}) {
        // The search resumes at the start of the previous match, so a heading present only earlier
        // in the text fails. Starting there and not past it lets two adjacent headings share the
        // newline between them. After a miss the position stays, and the remaining headings are
        // still checked.
        const size_t found = t.out.find(head, at);
        EXPECT_NE(found, std::string::npos) << head;
        if (found != std::string::npos)
            at = found;
    }
    // Starting at 1 skips an occurrence at the very beginning, where the status block stands; any
    // further one would mean a second block.
    EXPECT_EQ(t.out.find("CLI Version", 1), std::string::npos);
    EXPECT_NE(t.out.find("Snapdump No Snapdumps present."), std::string::npos);
}

TEST(ShowZeredi, AnHbaWithoutEnergyPackOrVirtualDrives)
{
    e2e::System sys(e2e::fixture("hba.json"));
    vttest::RunResult r = sys.run("marnexa2", {"/c0", "show", "zeredi", "j"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Held by value because the parsed document is a temporary; a reference into it would dangle
    // after this statement.
    const ordered controllers = ordered::parse(r.out)["Controllers"];
    const std::vector<std::string> parts = firstMembers(controllers);
    EXPECT_EQ(parts.front(), "Basics");
    for (const std::string& p : parts) {
        EXPECT_NE(p, "Energy Pack Information");
        EXPECT_NE(p, "Virtual Drive Information");
    }
    EXPECT_NE(std::find(parts.begin(), parts.end(), "Enclosure Information"), parts.end());
}

TEST(ShowZeredi, SnapdumpsAreListedAndEachSavedAsAZip)
{
    const json state = e2e::fixture("maintenance.json");
    e2e::System sys(state);
    vttest::RunResult r = sys.run("marnexa2", {"/c0", "show", "zeredi", "j"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const ordered controllers = ordered::parse(r.out)["Controllers"];
    const ordered& details = controllers.back()["Response Data"]["SnapDump Details"];
    // Stops here on an empty list, since the loop below would then check nothing.
    ASSERT_FALSE(details.empty()) << r.out;
    const std::set<std::string> zips = zipsIn(sys.dir().path());
    EXPECT_EQ(zips.size(), details.size());
    for (const ordered& row : details) {
        // The underscores on both sides keep IDs apart: "_id1_" isn't found in a name holding
        // "_id12_".
        const std::string id = "_id" + std::to_string(row["ID"].get<int>()) + "_";
        bool found = false;
        for (const std::string& z : zips)
            found = found || (z.find(id) != std::string::npos && z.rfind("snapdump_0X", 0) == 0);
        EXPECT_TRUE(found) << id;
    }
}

TEST(ShowZeredi, ALinkPlantedUnderASnapdumpNameIsNotFollowed)
{
    e2e::System sys(e2e::fixture("maintenance.json"));
    const std::string target = sys.dir().file("precious.txt");
    { std::ofstream(target) << "keep"; }
    // Carries ID 2 in the form the saved zips use, so the run meets the link when it saves that
    // snapdump. Writing through it would replace "keep" in the target.
    const std::string planted = sys.dir().file("snapdump_0X500062B2012A4C00_id2_20261201053000.zip");
    ASSERT_EQ(symlink(target.c_str(), planted.c_str()), 0);
    vttest::RunResult r = sys.run("marnexa2", {"/c0", "show", "zeredi", "j"});
    EXPECT_EQ(vttest::readFile(target), "keep");
    struct stat st;
    // lstat describes the link itself; stat would follow it and report the regular file behind it.
    ASSERT_EQ(lstat(planted.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    // The other snapdumps are still saved.
    EXPECT_GE(zipsIn(sys.dir().path()).size(), 2u) << r.out;
}

TEST(ShowZeredi, AShowAllFailureIsTheRunsExitStatus)
{
    json state = e2e::fixture("raid.json");
    // The fault has to be in the state before the System is built from it. Its fwStatus of 3 is
    // the value expected back as the exit code.
    state["controllers"][0]["faults"] = json::array({{{"dcmd", "0x03030000"}, {"fwStatus", 3}}});
    e2e::System sys(state);
    vttest::RunResult r = sys.run("marnexa2", {"/c0", "show", "zeredi", "j"});
    EXPECT_EQ(r.exitCode, 3) << r.out;
    const ordered controllers = ordered::parse(r.out)["Controllers"];
    EXPECT_EQ(controllers[0]["Command Status"]["Status"], "Failure");
    // The later parts still follow.
    EXPECT_EQ(e2e::memberNames(controllers.back()["Response Data"]).front(), "Snapdump Information");
}

}  // namespace
