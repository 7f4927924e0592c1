// "/cx download file=" of packages built here against the emulated
// firmware: validation, the download and its online or offline activation,
// each followed by the activation status and an upload of what the
// controller now holds; the cancel and the reset of an offline activation.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

#include "storagelib/abi/FirmwareImage.h"
#include "storagelib/abi/Mpi3.h"
#include "tests/e2e_fw/FwE2e.h"

namespace {

using fwe2e::Controller;
using fwe2e::json;
using Result = fwe2e::Run;
using fwtest::Bytes;

using fwe2e::kActive;
using fwe2e::kNew;

// APP, FMC, BSP, BIOS and their manifest: the FMC as the controller runs it
// unless another FMC version is given (a CDI FMC of another version is not
// updated).
struct Package {
    // The order matters: tests reach into it by index (0 is APP, 2 is BSP), and the components are
    // sent in this order. Further ones may be appended. The manifest is not kept here, as bytes()
    // adds it.
    std::vector<Bytes> components;
    // The version and the PCI identity go into both the manifest and the PLDM wrapper, so a change
    // made here keeps the two in agreement.
    fwtest::PackageOptions options;
    // Computes the manifest at each call from the components as they are then. Tests can therefore
    // change components or options freely, as long as they do so before calling it. The manifest
    // comes last in the package.
    Bytes bytes() const
    {
        std::vector<Bytes> all = components;
        all.push_back(fwtest::manifest(components, options.version, options.pci));
        return fwtest::pldm(fwtest::run(all), options);
    }
};

// With the defaults the package is an upgrade whose FMC matches the running one, so nothing in it
// is skipped. The BIOS has a version of its own that doesn't follow the argument.
Package package(const std::string& version = kNew, const std::string& fmcVersion = kActive)
{
    Package p;
    p.options.version = version;
    p.components = {fwtest::component("APP ", version), fwtest::component("FMC ", fmcVersion),
                    fwtest::component("BSP ", version), fwtest::component("BIOS", "7.31.00.0-00000-00002")};
    return p;
}

// Gives null when the response has no such table, so a comparison fails in place of a lookup that
// throws.
json rows(const Result& r) { return r.response().value("Expected Flash Details Post Activation", json()); }

// The activation status rows as {Prop: Description}.
json activation(const Controller& c)
{
    // The exit code is checked here, so each use of this helper also asserts that the status query
    // itself succeeded.
    const Result r = c.run("/c0 get activation status");
    EXPECT_EQ(r.exitCode, 0) << r.out;
    // Starts as an object so that a response without rows gives {} and not null, and compares
    // unequal to the expected status in a readable way.
    json out = json::object();
    for (const json& row : r.response().value("Activation Status Information", json::array()))
        out[row["Prop"].get<std::string>()] = row["Description"];
    return out;
}

// The version of the package the controller runs, not of one that waits for activation. An empty
// string means that the controller reports none.
std::string packageVersion(const Controller& c)
{
    const Result r = c.run("/c0 get activation status");
    return r.response()["Current Component Version Information"].value("Package Version", std::string());
}

// The status of a controller with nothing waiting. Tests that expect something else copy it and
// replace the rows that differ. All values are strings, the counts too, so "0" would not match a
// number.
const json kNothingPending = {{"Activation Status", "No Component Images need activation"},
                              {"Download In Progress", "No"},
                              {"Cache Dirty", "0%"},
                              {"Pending Count", "0"},
                              {"Key Update Pending", "No"},
                              {"Offline Activation Required", "No"}};

TEST(Download, OnlineActivationMakesThePackageTheActiveFirmware)
{
    Controller c(vdtest::raidWith());
    const Package p = package();
    const Bytes image = p.bytes();
    fwe2e::put(c, "pkg.bin", image);
    // Read before the download, because afterwards this image is found in the other copy.
    const Bytes oldApp = fwe2e::upload(c, 1);
    const Result text = c.run("/c0 download file=pkg.bin", false);
    EXPECT_EQ(text.exitCode, 0);
    // rfind with position 0 can match only at the very start, so this checks that the wait line
    // comes before everything else in the output.
    EXPECT_EQ(text.out.rfind("Downloading image. Please wait...\nCLI Version = ", 0), 0u) << text.out;
    EXPECT_NE(text.out.find("Status = Success\nDescription = Component Image download successfully completed.\n"),
              std::string::npos);
    EXPECT_NE(text.out.find("ComponentName    ComponentVersion      SecurityVersionNumber Status  \n"
                            "---------------------------------------------------------------------\n"
                            "Package Manifest 8.12.2.0-00000-00001  N/A                   Success \n"
                            "APP              8.12.2.0-00000-00001  01.00.00.00           Success \n"
                            "FMC              8.12.1.0-00000-00007  01.00.00.00           Success \n"),
              std::string::npos)
        << text.out;
    EXPECT_EQ(activation(c), kNothingPending);
    EXPECT_EQ(packageVersion(c), kNew);
    // Reads the active images back by type number (1 APP, 2 FMC, 3 BSP, 7 manifest) and compares
    // them byte for byte with those in the package.
    for (auto [type, kind] : {std::pair<int, const char*>{1, "APP "}, {2, "FMC "}, {3, "BSP "}, {7, "MANF"}})
        EXPECT_EQ(fwe2e::upload(c, type), fwe2e::componentOf(image, kind)) << kind;
    // The copy the controller ran before keeps the replaced image.
    EXPECT_EQ(fwe2e::upload(c, 1, 1), oldApp);

    // In JSON the wait line is left out, so the output is one document. The
    // next package moves this one's images to the other copy.
    const Bytes next = package("8.12.3.0-00000-00002").bytes();
    fwe2e::put(c, "next.bin", next);
    const Result j = c.run("/c0 download file=next.bin");
    EXPECT_EQ(j.exitCode, 0);
    // The table lists the manifest first, although it is the last component sent.
    EXPECT_EQ(vdtest::column(rows(j), "ComponentName"), json({"Package Manifest", "APP", "FMC", "BSP", "BIOS"}));
    EXPECT_EQ(vdtest::column(rows(j), "Status"), json({"Success", "Success", "Success", "Success", "Success"}));
    EXPECT_EQ(fwe2e::upload(c, 1), fwe2e::componentOf(next, "APP "));
    // The APP of the first package has moved to copy 1, where the original APP was after the first
    // download. The controller keeps one previous image, so the original is gone from there.
    EXPECT_EQ(fwe2e::upload(c, 1, 1), fwe2e::componentOf(image, "APP "));
}

TEST(Download, FmcOfAnotherVersionIsSkipped)
{
    Controller c(vdtest::raidWith());
    // Both versions are the new one, so this FMC differs from the running 8.12.1.0.
    const Bytes image = package(kNew, kNew).bytes();
    fwe2e::put(c, "pkg.bin", image);
    const Bytes activeFmc = fwe2e::upload(c, 2);
    const Result r = c.run("/c0 download file=pkg.bin");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(fwe2e::description(r), "Component Image download successfully completed.");
    // Leaving out the FMC is no failure: the exit code stays 0, the other four are activated, and
    // nothing is left waiting.
    EXPECT_EQ(vdtest::column(rows(r), "Status"), json({"Success", "Success", "Skipped", "Success", "Success"}));
    EXPECT_EQ(activation(c), kNothingPending);
    EXPECT_EQ(fwe2e::upload(c, 1), fwe2e::componentOf(image, "APP "));
    // The running FMC must be the very same bytes as before, which the word "Skipped" in the table
    // would not prove.
    EXPECT_EQ(fwe2e::upload(c, 2), activeFmc);
}

TEST(Download, DowngradeNeedsNoverchk)
{
    Controller c(vdtest::raidWith());
    const std::string older = "8.11.0.0-00000-00003";
    const Bytes image = package(older).bytes();
    fwe2e::put(c, "old.bin", image);
    const Result refused = c.run("/c0 download file=old.bin");
    EXPECT_EQ(refused.exitCode, 255);
    EXPECT_EQ(fwe2e::description(refused),
              "Firmware is being downgraded. Use option 'noverchk' to confirm downgrade.");
    // The refusal comes before anything is sent, so no component waits and the running version is
    // unchanged. The same controller can then be used for the confirmed download.
    EXPECT_EQ(activation(c), kNothingPending);
    EXPECT_EQ(packageVersion(c), kActive);

    const Result r = c.run("/c0 download file=old.bin noverchk");
    EXPECT_EQ(r.exitCode, 0);
    // A confirmed downgrade adds both versions to the description, which an upgrade doesn't.
    EXPECT_EQ(fwe2e::description(r), "Component Image download successfully completed. Current FW version:" + kActive +
                                         ". New FW version:" + older);
    EXPECT_EQ(activation(c), kNothingPending);
    EXPECT_EQ(packageVersion(c), older);
    EXPECT_EQ(fwe2e::upload(c, 1), fwe2e::componentOf(image, "APP "));
}

// The package version against the running one, field by field from the
// generation down to the build number (the number before the build number
// is not compared): only a lower one needs noverchk, and the running
// version itself can be downloaded again.
TEST(Download, OnlyALowerVersionIsADowngrade)
{
    struct Case {
        std::string version;
        bool downgrade;
    } cases[] = {
        {kActive, false},
        {"8.13.0.0-00000-00001", false},
        {"8.12.1.1-00000-00006", false},
        {"8.12.1.0-00009-00006", true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.version);
        // A download that succeeds changes the running version, so a controller shared between the
        // cases would compare later ones with the wrong version.
        Controller c(vdtest::raidWith());
        const Bytes image = package(k.version).bytes();
        fwe2e::put(c, "pkg.bin", image);
        const Result r = c.run("/c0 download file=pkg.bin");
        if (k.downgrade) {
            EXPECT_EQ(r.exitCode, 255);
            EXPECT_EQ(fwe2e::description(r),
                      "Firmware is being downgraded. Use option 'noverchk' to confirm downgrade.");
            EXPECT_EQ(packageVersion(c), kActive);
        } else {
            EXPECT_EQ(r.exitCode, 0);
            EXPECT_EQ(fwe2e::description(r), "Component Image download successfully completed.");
            EXPECT_EQ(packageVersion(c), k.version);
            EXPECT_EQ(fwe2e::upload(c, 1), fwe2e::componentOf(image, "APP "));
        }
        EXPECT_EQ(activation(c), kNothingPending);
    }
}

TEST(Download, RefusedImagesLeaveTheFirmwareAlone)
{
    // The identity set here reaches the wrapper and the manifest alike, and the expected code,
    // 0x3A, is that of the wrapper's check.
    Package foreignPldm = package();
    foreignPldm.options.pci.device = 0xA6;
    // Same vendor and device, another subsystem: the sibling board's
    // package, its manifest naming the sibling too.
    Package siblingPldm = package();
    siblingPldm.options.pci.subsystem = 0x4621;
    Package badCrc = package();
    // Flips one bit of the finished BSP (index 2), so the checksum stored in it no longer fits its
    // bytes. The manifest is built later, over the changed component.
    badCrc.components[2][700] ^= 1;
    fwtest::Pci foreign;
    foreign.vendor = 0x1234;
    // Has no PLDM wrapper, so the manifest alone names the other controller. This reaches the
    // check with code 0x36, which the wrapped packages never get to.
    const Bytes foreignManifest = fwtest::run({fwtest::component("APP ", kNew),
                                               fwtest::manifest({fwtest::component("APP ", kNew)}, kNew, foreign)});
    // The FMC has a new version, so it would really replace the running one. The case itself sets
    // the key basis of the running FMC to "DI".
    Package keyBasis = package(kNew, kNew);
    // An ordinary package. It is refused because its case makes the controller demand signed
    // NVDATA. The signed package below is the opposite: its case leaves the controller as it is,
    // which expects none.
    Package unsignedBsp = package();
    Package signedBsp = package();
    signedBsp.components[2] = [] {
        vt8emu::ComponentSpec s = fwtest::spec("BSP ", kNew);
        s.flags = 0x08;   // signed NVDATA
        return vt8emu::buildComponent(s);
    }();
    Package psoc = package();
    // A PBLP for the part 1111, while the case gives the controller the part 3456-77. No image in
    // the package fits, so the download is refused as a whole.
    psoc.components.push_back([] {
        vt8emu::ComponentSpec s = fwtest::spec("PBLP", kNew);
        s.variables = {{"BASE_PART_NUMBER", "1111"}};
        return vt8emu::buildComponent(s);
    }());
    struct Case {
        const char* name;
        Bytes image;
        // Changes the controller before it starts. Null leaves it as it is, for the cases where
        // the image itself is at fault.
        std::function<void(json&)> edit;
        int exitCode;
        std::string description;
    } cases[] = {
        {"another controller's package", foreignPldm.bytes(), nullptr, 0x3A,
         "Component Image download failed -PLDM Image PNP ID validation failed."},
        {"a sibling board's package", siblingPldm.bytes(), nullptr, 0x3A,
         "Component Image download failed -PLDM Image PNP ID validation failed."},
        {"another controller's manifest", foreignManifest, nullptr, 0x36,
         "Component Image download failed -Image PNP ID validation failed."},
        {"a CRC mismatch", badCrc.bytes(), nullptr, 255, "Component Image checksum validation failed."},
        {"preserved cache", package().bytes(),
         [](json& ctrl) { ctrl["dynamicInfo"]["preservedCachePresent"] = true; }, 255,
         "Controller has Preserved cache. Cannot download/activate the image. "},
        {"a CDI FMC for a DI controller", keyBasis.bytes(),
         [](json& ctrl) { ctrl["firmware"]["fmcKeyBasis"] = "DI"; }, 0x29,
         "Component Image download failed -Component Image Download failed because Incoming FMC's DeviceKeyBasis "
         "uses CDI and active FMC's DeviceKeyBasis uses DI or vice versa."},
        {"an unsigned NVDATA where one is required", unsignedBsp.bytes(),
         [](json& ctrl) { ctrl["iocFacts"]["signedNvdata"] = true; }, 0x1C,
         "Component Image download failed -NVDATA Image Validation Failed"},
        {"a signed NVDATA where none is expected", signedBsp.bytes(), nullptr, 0x1C,
         "Component Image download failed -NVDATA Image Validation Failed"},
        {"a PSOC image for another part", psoc.bytes(),
         [](json& ctrl) { ctrl["manufacturing"]["psoc"] = {{"partNumber", "3456-77"}}; }, 0x3D,
         "Component Image download failed -PSOC image is present in current firmware and in the input firmware "
         "package but PNP ID validation failed."},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Controller c(vdtest::raidWith(k.edit));
        fwe2e::put(c, "pkg.bin", k.image);
        // Read before the attempt and compared at the end, to show that the active APP is still
        // the same image after the refusal.
        const Bytes before = fwe2e::upload(c, 1);
        const Result r = c.run("/c0 download file=pkg.bin");
        EXPECT_EQ(r.exitCode, k.exitCode);
        EXPECT_EQ(r.status["Status"], "Failure");
        EXPECT_EQ(fwe2e::description(r), k.description);
        // No table of components is shown, because the refusal comes before any component has an
        // outcome to report.
        EXPECT_FALSE(r.doc.contains("Response Data"));
        EXPECT_EQ(activation(c), kNothingPending);
        EXPECT_EQ(fwe2e::upload(c, 1), before);
    }
}

TEST(Download, FilesThatCannotBeRead)
{
    Controller c(vdtest::raidWith());
    c.system().dir().write("empty.bin", "");
    // 304 characters with the ending, more than the 255 that common file systems allow for a name,
    // so the file can't exist. The message must still carry the name uncut.
    const std::string longName = std::string(300, 'n') + ".bin";
    struct Case {
        std::string file;
        std::string description;
    } cases[] = {
        {"missing.bin", "Source file not found. Name missing.bin"},
        // A name longer than any fixed field is reported whole.
        {"no/" + longName, "Source file not found. Name no/" + longName},
        {"empty.bin", "Reading File failed."},
        {".", "File . is not a regular file."},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.file);
        const Result r = c.run("/c0 download file=" + k.file);
        EXPECT_EQ(r.exitCode, 255);
        EXPECT_EQ(fwe2e::description(r), k.description);
    }
    // Checked once after all the cases. They share a controller, so a component sent by any of
    // them would still show here as waiting.
    EXPECT_EQ(activation(c), kNothingPending);
}

// The peak resident size (KiB) of one run of the program.
long peakResidentKiB(const Controller& c, const std::string& command)
{
    // RUSAGE_CHILDREN gives the peak of the largest child waited for so far, and it never goes
    // down. Measuring in a separate child keeps an earlier, larger run out of the figure.
    const vttest::ChildResult child = vttest::runInChild([&] {
        // The result is ignored on purpose, as the caller's download is meant to be refused.
        c.run(command);
        struct rusage usage;
        if (::getrusage(RUSAGE_CHILDREN, &usage) != 0)
            return 1;
        // The figure travels back through the child's standard error. atol reads it from the start
        // of that text, so nothing may be printed there before it. Linux gives ru_maxrss in KiB.
        std::fprintf(stderr, "%ld\n", usage.ru_maxrss);
        return 0;
    });
    EXPECT_EQ(child.exitCode, 0) << child.err;
    return std::atol(child.err.c_str());
}

TEST(Download, AnImageIsHeldInMemoryOnce)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator touches the memory it hands out, so buffers the normal build "
                    "never touches hide the image's share of the peak";
#endif
    // Packages for another controller: the library describes them and takes
    // them for the download, then refuses them before sending anything (so
    // the emulated flash holds no copy either).
    Controller c(vdtest::raidWith());
    // 48 MiB, large enough for the image to stand out clearly from the rest of the program's
    // memory.
    const long bodyKiB = 48 * 1024;
    for (const long kib : {4l, bodyKiB}) {
        // The two packages differ just in the size of the APP, 4 KiB against 48 MiB. What the
        // program needs for everything else therefore cancels out when the two peaks are
        // subtracted.
        Package p = package();
        p.options.pci.device = 0xA6;
        p.components[0] = fwtest::component("APP ", kNew, static_cast<size_t>(kib) * 1024);
        fwe2e::put(c, std::to_string(kib) + ".bin", p.bytes());
    }
    const long small = peakResidentKiB(c, "/c0 download file=4.bin");
    const long large = peakResidentKiB(c, "/c0 download file=" + std::to_string(bodyKiB) + ".bin");
    // The difference should be near 49152 KiB, one copy of the image. The bounds are 36864 and
    // 73728. A second copy would bring it to about 98304, above the upper bound, and the lower
    // bound shows that the measurement sees the image at all.
    EXPECT_GT(large - small, bodyKiB * 3 / 4);
    EXPECT_LT(large - small, bodyKiB * 3 / 2);
    EXPECT_EQ(activation(c), kNothingPending);
}

TEST(ActivationStatus, AVersionThatCannotBeReadFailsTheView)
{
    // The status query answers; the version read fails on IO Unit Page 0
    // (the NVDATA version). The view keeps what it read, passes over the
    // NVDATA version, reads Failure, says what it could not read and exits
    // with the IOC's status.
    Controller c(vdtest::raidWith([](json& ctrl) {
        ctrl["faults"] = json::array({{{"configPage", "0x0000"}, {"iocStatus", "0x0004"}}});
    }));
    // The answer of a controller without the fault serves as the model: the faulty one must match
    // it in everything but the NVDATA version.
    const Result clean = Controller(vdtest::raidWith()).run("/c0 get activation status");
    ASSERT_EQ(clean.exitCode, 0);
    const Result r = c.run("/c0 get activation status");
    EXPECT_EQ(r.exitCode, 4);
    EXPECT_EQ(r.status["Status"], "Failure");
    // Only the beginning of the description is fixed here. The text of the IOC's status follows
    // it.
    const std::string unread = "Could not read configuration page 0 of type 0: ";
    EXPECT_EQ(r.status["Description"].get<std::string>().rfind(unread, 0), 0u) << r.status;
    EXPECT_EQ(r.response()["Activation Status Information"], clean.response()["Activation Status Information"]);
    // A copy of the clean answer with one member taken out. The assertion before the erase
    // matters: if the member were missing from the start, the comparison would prove nothing.
    json read = clean.response()["Current Component Version Information"];
    ASSERT_TRUE(read.contains("NVDATA Version")) << read;
    read.erase("NVDATA Version");
    EXPECT_EQ(r.response()["Current Component Version Information"], read);
    EXPECT_FALSE(r.response().contains("Legacy Message"));
    const Result text = c.run("/c0 get activation status", false);
    EXPECT_EQ(text.exitCode, 4);
    EXPECT_NE(text.out.find("Status = Failure\nDescription = " + unread), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("Firmware Version = "), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("Cache Dirty - Percentage of the write cache that is dirty (0 to 100)\n"),
              std::string::npos);

    // A controller without IO Unit Page 0 has no NVDATA version: the other
    // versions are shown, and nothing failed.
    Controller lacking(vdtest::raidWith([](json& ctrl) {
        // The same page fails as above, but with status 0x0022 in place of 0x0004. The status
        // alone decides whether the version counts as absent, with exit code 0, or as a failed
        // read.
        ctrl["faults"] = json::array({{{"configPage", "0x0000"}, {"iocStatus", "0x0022"}}});
    }));
    const Result absent = lacking.run("/c0 get activation status");
    EXPECT_EQ(absent.status["Status"], "Success");
    EXPECT_EQ(absent.exitCode, 0);
    // Must stop the test if the section is missing, since the lines below read from it.
    ASSERT_TRUE(absent.response().contains("Current Component Version Information"));
    const json versions = absent.response()["Current Component Version Information"];
    EXPECT_FALSE(versions.contains("NVDATA Version")) << versions;
    EXPECT_TRUE(versions.contains("Firmware Version")) << versions;
}

TEST(Download, PsocImageForThisPartIsSent)
{
    // The part number has a suffix, "-77", while the image that fits names just "3456". The part
    // before the dash is what has to match.
    Controller c(vdtest::raidWith([](json& ctrl) { ctrl["manufacturing"]["psoc"] = {{"partNumber", "3456-77"}}; }));
    Package p = package();
    for (const char* part : {"1111", "3456"}) {
        vt8emu::ComponentSpec s = fwtest::spec("PBLP", kNew);
        s.variables = {{"BASE_PART_NUMBER", part}};
        // Fills the two images with different bytes, '1' and '3', so that they differ in content
        // as well as in the part they name.
        s.fill = static_cast<uint8_t>(part[0]);
        p.components.push_back(vt8emu::buildComponent(s));
    }
    const Bytes image = p.bytes();
    fwe2e::put(c, "pkg.bin", image);
    const std::string log = c.system().dir().file("requests.log");
    const vttest::RunResult r = c.system().run("marnexa2", {"/c0", "download", "file=pkg.bin", "j"},
                                               {{"VT8_EMULATOR_LOG", log}});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    // Only the PBLP naming the controller's part goes to the controller.
    std::vector<std::string> sent;
    // Counts a component at its segment with offset 0, so one sent in several segments appears
    // once in the list.
    for (const json& line : e2e::requestLog(log))
        if (line.contains("ci") && line["ci"]["action"] == 1 && line["ci"]["offset"] == 0)
            sent.push_back(line["ci"]["signature"]);
    // The package holds two PBLP images and one is sent. The one left out doesn't make the
    // download fail, and the manifest still goes last.
    EXPECT_EQ(sent, (std::vector<std::string>{"APP ", "FMC ", "BSP ", "BIOS", "PBLP", "MANF"}));
}

TEST(Download, OfflineActivationWaitsForAResetOrIsCancelled)
{
    Controller c(vdtest::raidWith());
    const Bytes image = package().bytes();
    fwe2e::put(c, "pkg.bin", image);
    const Bytes before = fwe2e::upload(c, 1);
    const std::string waiting = "Component Image download complete. A Complete Reset is required to activate "
                                "Component Images.";
    // The odd capitals are deliberate: the value is accepted in any case, and the second download
    // below uses lower case.
    Result r = c.run("/c0 download file=pkg.bin activationtype=OffLine");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(fwe2e::description(r), waiting);
    // The five images waiting are the four components and the manifest. Until the reset the upload
    // still returns the old APP.
    json pending = kNothingPending;
    pending["Activation Status"] = "Complete reset is required to activate Component Images";
    pending["Pending Count"] = "5";
    EXPECT_EQ(activation(c), pending);
    EXPECT_EQ(fwe2e::upload(c, 1), before);

    r = c.run("/c0 delete activation offline");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(fwe2e::description(r), "Offline activation cancelled successfully");
    EXPECT_FALSE(r.doc.contains("Response Data"));
    EXPECT_EQ(activation(c), kNothingPending);
    EXPECT_EQ(fwe2e::upload(c, 1), before);
    // Nothing to cancel now: the firmware's refusal, decoded.
    r = c.run("/c0 delete activation offline");
    EXPECT_EQ(r.exitCode, 8);
    EXPECT_EQ(r.status["Status"], "Failure");
    EXPECT_EQ(r.response()["Activation"],
              json::parse(R"J([{"Prop":"Delete Offline Activation","Status":"Failed","ErrType":"IOC","ErrCd":8,
                  "ErrMsg":"IOC Status: The IOC is in the wrong state to process this request. A request to cancel an offline activation was received but no offline activation was pending"}])J"));

    // The cancel threw the waiting images away, so they have to be downloaded again before the
    // reset has anything to activate.
    EXPECT_EQ(fwe2e::description(c.run("/c0 download file=pkg.bin activationtype=offline")), waiting);
    r = c.run("/c0 reset");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(fwe2e::description(r), "Controller Reset successful.");
    // After the reset nothing waits, and the package version and the APP are the new ones. The
    // reset itself carried out the activation, as no other command was given.
    EXPECT_EQ(activation(c), kNothingPending);
    EXPECT_EQ(packageVersion(c), kNew);
    EXPECT_EQ(fwe2e::upload(c, 1), fwe2e::componentOf(image, "APP "));
}

TEST(Download, FirmwareSwitchesShapeTheResult)
{
    struct Case {
        const char* name;
        // Receives the controller's "firmware" object and not the whole controller, unlike the
        // edits in the other tests.
        std::function<void(json&)> edit;
        const char* words;
        // The exit code and what waits are separate matters. Asking for online activation where
        // offline is required exits with 255, yet all five images were taken and wait.
        // Incompatible images also wait, but that download exits with 0.
        int exitCode;
        std::string description;
        json status;   // activation status rows that differ from nothing pending
    } cases[] = {
        {"offline activation required, online asked", [](json& f) { f["offlineActivationRequired"] = true; },
         "/c0 download file=pkg.bin", 255,
         "Component Image download failed. Need offline activation to activate the Component Images. ",
         {{"Activation Status", "Component Images require activation"},
          {"Pending Count", "5"},
          {"Offline Activation Required", "Yes"}}},
        {"offline activation required and asked", [](json& f) { f["offlineActivationRequired"] = true; },
         "/c0 download file=pkg.bin activationtype=offline", 0,
         "Component Image download complete. A Complete Reset is required to activate Component Images.",
         {{"Activation Status", "Complete reset is required to activate Component Images"}, {"Pending Count", "5"}}},
        {"key update", [](json& f) { f["keyUpdate"] = true; }, "/c0 download file=pkg.bin activationtype=offline", 0,
         "Component Image download complete. A Complete Reset is required to activate Component Images.."
         "Key Update Pending. A Complete reset is required to update the Public Key.",
         {{"Activation Status", "Complete reset is required to activate Component Images"},
          {"Pending Count", "5"},
          {"Key Update Pending", "Yes, A Complete Reset is required to update the Public Key"}}},
        {"incompatible images", [](json& f) { f["incompatible"] = true; }, "/c0 download file=pkg.bin", 0,
         "Component Image download complete. Downloaded images are not compatible.",
         {{"Activation Status", "Component Images require activation"}, {"Pending Count", "5"}}},
        {"dirty cache", [](json& f) { f["cacheDirty"] = 40; }, "/c0 download file=pkg.bin", 0,
         "Component Image download successfully completed.", {{"Cache Dirty", "40%"}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Controller c(vdtest::raidWith([&](json& ctrl) { k.edit(ctrl["firmware"]); }));
        fwe2e::put(c, "pkg.bin", package().bytes());
        const Result r = c.run(k.words);
        EXPECT_EQ(r.exitCode, k.exitCode);
        EXPECT_EQ(fwe2e::description(r), k.description);
        json expected = kNothingPending;
        // Overwrites just the rows named by the case, so the others must still read as if nothing
        // were pending. With offline activation both required and asked for, the "Offline
        // Activation Required" row is therefore back at "No".
        expected.update(k.status);
        EXPECT_EQ(activation(c), expected);
    }
}

// The package broken off by a fault of each kind at a component or at the
// activation: the components the controller took wait for activation, and
// the output says so ("Success") beside the failed step; the running
// firmware, its package version and the active images stay as they were.
TEST(Download, ComponentsTakenBeforeAFailureWaitForActivation)
{
    // Each component fits into one request, so "skip" counts components: 1 lets APP pass and fails
    // FMC, 3 fails BIOS after APP, FMC and BSP, and 5 lets all four and the manifest pass and
    // fails the activation.
    const struct {
        const char* what;
        int skip;            // component-image requests that pass first
        int pending;         // images waiting afterwards
        bool downloaded;     // every component was taken
        json statuses;       // manifest, APP, FMC, BSP, BIOS, as reported
    } steps[] = {
        // The manifest goes last.
        {"the second component", 1, 1, false, {"Not downloaded", "Success", "Failed", "Not downloaded", "Not downloaded"}},
        {"the fourth component", 3, 3, false, {"Not downloaded", "Success", "Success", "Success", "Failed"}},
        {"the activation", 5, 5, true, {"Success", "Success", "Success", "Success", "Success"}},
    };
    // The same break is made once by the driver and once by the IOC. The type in the row must name
    // the right one, "IOCTL" or "IOC", with its own code.
    const struct {
        json answer;
        int exitCode;
        const char* type;
    } kinds[] = {{{{"errno", "EIO"}}, 5, "IOCTL"}, {{{"iocStatus", "0x0004"}}, 4, "IOC"}};
    for (const auto& st : steps) {
        for (const auto& k : kinds) {
            SCOPED_TRACE(std::string(st.what) + " " + k.answer.dump());
            json f = k.answer;
            // The status query uses function 0x06 too. Asking for the activation status before the
            // download would use up part of the skip count and move the break to another
            // component.
            f["mpiFunction"] = "0x06";
            f["skip"] = st.skip;
            // Just the one request fails. Without this the status query after the download would
            // fail as well, and what waits could not be read.
            f["once"] = true;
            Controller c(vdtest::raidWith([&](json& ctrl) { ctrl["faults"] = json::array({f}); }));
            fwe2e::put(c, "pkg.bin", package().bytes());
            // The upload uses function 0x07, so it doesn't count towards the skip.
            const Bytes app = fwe2e::upload(c, 1);
            const Result r = c.run("/c0 download file=pkg.bin");
            EXPECT_EQ(r.exitCode, k.exitCode) << r.out;
            EXPECT_EQ(r.status["Status"], "Failure");
            // Each component of the package is reported, taken or not, also
            // when only the activation failed.
            {
                const json table = r.doc.contains("Response Data") ? rows(r) : json::array();
                json names = json::array(), statuses = json::array(), codes = json::array();
                for (const json& row : table) {
                    names.push_back(row["ComponentName"]);
                    statuses.push_back(row["Status"]);
                    // Rows without an error code count as 0 here, so the loop below can compare
                    // each row: the failed one must have the code of its kind, the others none.
                    codes.push_back(row.value("ErrCd", json(0)));
                }
                EXPECT_EQ(names, json({"Package Manifest", "APP", "FMC", "BSP", "BIOS"})) << r.out;
                EXPECT_EQ(statuses, st.statuses);
                for (size_t i = 0; i < codes.size(); ++i)
                    EXPECT_EQ(codes[i], statuses[i] == "Failed" ? k.exitCode : 0);
            }
            const std::string waiting =
                "Component Images require activation (pending count " + std::to_string(st.pending) + ")";
            // From here on this name hides the function rows(), which is why the table is read in
            // the block above.
            const json& rows = r.status["Detailed Status"];
            ASSERT_EQ(rows.size(), 2u) << r.out;
            // The rows are in the order of the steps. If every component was taken, the finished
            // download comes first and the failed activation second. Otherwise the failed download
            // comes first, followed by the row for the components taken before it.
            const json& done = rows[st.downloaded ? 0 : 1];
            const json& failed = rows[st.downloaded ? 1 : 0];
            EXPECT_EQ(done, json({{"Prop", st.downloaded ? "Component Image download" : "Downloaded Component Images"},
                                  {"Status", "Success"}, {"ErrType", "-"}, {"ErrCd", "-"}, {"ErrMsg", waiting}}));
            EXPECT_EQ(failed["Prop"], st.downloaded ? "Online activation" : "Component Image download");
            EXPECT_EQ(failed["Status"], "Failed");
            EXPECT_EQ(failed["ErrType"], k.type);
            EXPECT_EQ(failed["ErrCd"], k.exitCode);

            json expected = kNothingPending;
            expected["Activation Status"] = "Component Images require activation";
            expected["Pending Count"] = std::to_string(st.pending);
            EXPECT_EQ(activation(c), expected);
            // The images taken are held apart from the running ones, so the version and the APP
            // must be unchanged even when all five were taken.
            EXPECT_EQ(packageVersion(c), kActive);
            EXPECT_EQ(fwe2e::upload(c, 1), app);
        }
    }
}

}  // namespace

namespace {

TEST(Download, StandingFailurePartWayReportsEveryComponentAndTheStatusShowsWhatWaits)
{
    // The third component request fails, and every one after it: APP and
    // BSP were taken (the FMC of the running version is left out), BIOS
    // failed, the manifest was never sent.
    Controller c(vdtest::raidWith([](json& ctrl) {
        // Has no "once", so every component request after the second fails. The FMC that is left
        // out sends no request and doesn't count: APP is the first, BSP the second, BIOS the
        // third.
        ctrl["faults"] = json::array({{{"mpiFunction", "0x06"}, {"errno", "EIO"}, {"skip", 2}}});
    }));
    fwe2e::put(c, "pkg.bin", package(kNew, kNew).bytes());
    const Bytes app = fwe2e::upload(c, 1);
    const Result r = c.run("/c0 download file=pkg.bin", false);
    EXPECT_EQ(r.exitCode, 5);
    // The text is compared to the last space, so a change to a column width or a heading breaks
    // this test. The search allows other output before it. Error codes are in hexadecimal here,
    // while the JSON output gives them as numbers.
    const std::string expected =
        "Controller = 0\n"
        "Status = Failure\n"
        "Description = Component Image download failed -The error returned is 0x5 \n"
        "\n"
        "Detailed Status :\n"
        "===============\n"
        "\n"
        "--------------------------------------------------------------------------------------------------------\n"
        "Prop                        Status  ErrType ErrCd ErrMsg                                                \n"
        "--------------------------------------------------------------------------------------------------------\n"
        "Component Image download    Failed  IOCTL     0x5 The error returned is 0x5                             \n"
        "Downloaded Component Images Success -           - Component Images require activation (pending count 2) \n"
        "--------------------------------------------------------------------------------------------------------\n"
        "\n"
        "\n"
        "\n"
        "Expected Flash Details Post Activation :\n"
        "======================================\n"
        "\n"
        "----------------------------------------------------------------------------------\n"
        "ComponentName    ComponentVersion      SecurityVersionNumber Status         ErrCd \n"
        "----------------------------------------------------------------------------------\n"
        "Package Manifest 8.12.2.0-00000-00001  N/A                   Not downloaded     - \n"
        "APP              8.12.2.0-00000-00001  01.00.00.00           Success            - \n"
        "FMC              8.12.2.0-00000-00001  01.00.00.00           Skipped            - \n"
        "BSP              8.12.2.0-00000-00001  01.00.00.00           Success            - \n"
        "BIOS             7.31.00.0-00000-00002 01.00.00.00           Failed           0x5 \n"
        "----------------------------------------------------------------------------------\n";
    EXPECT_NE(r.out.find(expected), std::string::npos) << r.out;

    // Without the fault: the two components wait, nothing runs yet.
    json state = c.state();
    // The fault also covers the status query, which uses the same function, so with it in place
    // the status could not be read.
    state["faults"] = json::array();
    EXPECT_EQ(state["firmware"]["pending"].size(), 2u);
    // Replaces the whole controller with the saved state. The new one therefore starts with the
    // two waiting images that the failed download left, and shows that they are part of the stored
    // state.
    Controller after(vdtest::raidWith([&](json& ctrl) { ctrl = state; }));
    json expectedStatus = kNothingPending;
    expectedStatus["Activation Status"] = "Component Images require activation";
    expectedStatus["Pending Count"] = "2";
    EXPECT_EQ(activation(after), expectedStatus);
    EXPECT_EQ(packageVersion(after), kActive);
    EXPECT_EQ(fwe2e::upload(after, 1), app);
}

}  // namespace
