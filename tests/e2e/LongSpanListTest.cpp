// A configuration at the limits of its lists: a drive group of 65533 spans
// with one virtual drive on it, so that the array list holds 65534
// elements, the span list 65534 and the drive-map list 65535 (the span
// list 524,280 bytes), within what a controller may answer. The views that
// build the configuration's objects from it do work in proportion to what
// arrived: each span finds its array, its drives and its virtual drive by
// an index made once, never by a walk of another list from its start (a
// walk of the arrays for every span is some 4 x 10^9 steps: CTest's time
// limit stops it).
#include "tests/e2e/E2eSupport.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace longspans {

using nlohmann::json;

// The spans of the first group: with the second group's array and drives,
// the array list holds 65534 elements and the drive map 65535.
constexpr size_t kSpans = 65533;

json manySpans()
{
    json state = e2e::fixture("raid.json");
    json& ctrl = state["controllers"][0];
    json& group = ctrl["driveGroups"][0];
    // A span holds one drive at least: the group's drives, named again.
    const json drives = group["drives"];
    json named = json::array();
    for (size_t i = 0; i < kSpans; ++i)
        named.push_back(drives[i % drives.size()]);
    group["drives"] = named;
    group["spans"] = kSpans;
    // Virtual drive 1 leaves the group: its spans would double the list.
    json kept = json::array();
    for (const json& vd : ctrl["virtualDrives"])
        if (vd["id"] != 1)
            kept.push_back(vd);
    ctrl["virtualDrives"] = kept;
    return state;
}

// The run's exit code and its first controller's document.
struct ViewRun {
    int exitCode = -1;
    json doc;
};

ViewRun runView(const e2e::System& sys, const std::vector<std::string>& args)
{
    std::vector<std::string> words = args;
    words.push_back("j");
    // A sanitizer build on a busy machine takes minutes over the long views:
    // the run is given the time an honest one needs, never a measure.
    vttest::RunOptions options;
    options.cwd = sys.dir().path();
    options.env["VT8_EMULATOR"] = sys.dir().file("state.json");
    options.timeoutSeconds = 900;
    const vttest::RunResult r = vttest::run(vttest::program("marnexa2"), words, options);
    ViewRun l;
    l.exitCode = r.exitCode;
    const json doc = e2e::parseDocument(r.out);
    if (doc.contains("Controllers") && !doc["Controllers"].empty())
        l.doc = doc["Controllers"][0];
    return l;
}

}  // namespace longspans

TEST(LongSpanList, TheViewsOfAConfigurationOf65535SpansDoWorkInProportionToIt)
{
    using namespace longspans;
    const e2e::System sys(manySpans());

    // The drive view of the issue: a member of the group with the spans.
    const ViewRun drive = runView(sys, {"/c0/e252/s0", "show"});
    EXPECT_EQ(drive.exitCode, 0) << drive.doc.dump().substr(0, 2000);
    EXPECT_EQ(drive.doc["Command Status"]["Status"], "Success");
    EXPECT_EQ(drive.doc["Response Data"]["Drive Information"][0]["State"], "Conf");
    // Its group found through the drive map's last rows.
    EXPECT_EQ(drive.doc["Response Data"]["Drive Information"][0]["DG"], 0);

    // The controller's summary, its topology a row per span.
    const ViewRun all = runView(sys, {"/c0", "show", "all"});
    EXPECT_EQ(all.exitCode, 0) << all.doc["Command Status"].dump();
    EXPECT_EQ(all.doc["Response Data"]["Drive Groups"], 2);

    // The virtual drives with their spans and drives.
    const ViewRun vds = runView(sys, {"/c0/vall", "show", "all"});
    EXPECT_EQ(vds.exitCode, 0) << vds.doc["Command Status"].dump();
    const json& first = vds.doc["Response Data"]["Virtual Drives"][0];
    EXPECT_EQ(first["VD Info"]["DG/VD"], "0/0") << first.dump().substr(0, 2000);
}
