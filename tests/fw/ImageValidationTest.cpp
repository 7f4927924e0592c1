// The library's checks of a firmware image before a download, on images
// built here: component runs (lengths, CRCs, kinds, the manifest's PCI
// identity), PLDM package headers (descriptors, both checksum forms), the
// component search, the PSOC part number and the variable list.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "storagelib/Vt8Image.h"
#include "storagelib/abi/FirmwareImage.h"
#include "storagelib/abi/Mpi3.h"
#include "tests/fw/FwImages.h"

namespace {

using fwtest::Bytes;

const std::string kVersion = "8.12.2.0-00000-00001";

// The ids equal the defaults of fwtest::Pci, so an image built with default options belongs to
// this controller. Tests vary the device to play another board.
Vt8PciIdentity controller(uint16_t device = 0xA5)
{
    Vt8PciIdentity id;
    id.vendor = 0x1000;
    id.device = device;
    id.subVendor = 0x1000;
    id.subsystem = 0x4620;
    return id;
}

// Patches a field without sealing the component again, so its CRC no longer fits. Tests that
// expect a length status from such a component also show that the length is judged before the CRC.
void put32(Bytes& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }

// Checks a bare run, with no package header in front, and returns the status: 0 for a pass.
uint32_t validate(const Bytes& run, const Vt8PciIdentity& id = controller())
{
    return vt8ValidateRun(id, run.data(), static_cast<uint32_t>(run.size()));
}

TEST(ImageValidation, ComponentRuns)
{
    const Bytes app = fwtest::component("APP ", kVersion);
    const Bytes bsp = fwtest::component("BSP ", kVersion);
    fwtest::Pci foreign;
    foreign.vendor = 0x1234;
    Bytes badCrc = bsp;
    // Byte 600 lies past the 256-byte header, in the body, so the header fields stay intact and
    // only the CRC can give the change away.
    badCrc[600] ^= 1;
    Bytes tooShort = app;
    put32(tooShort, offsetof(Mpi3ComponentImageHeader, FlashSize), 0x3B);
    Bytes tooLong = app;
    // The component is 1024 bytes long and is the whole run, so a FlashSize of 1025 reaches one
    // byte past the end.
    put32(tooLong, offsetof(Mpi3ComponentImageHeader, FlashSize), static_cast<uint32_t>(app.size() + 1));
    // Built and sealed like the others, so its kind is the only thing that can be refused.
    Bytes unknown = fwtest::component("XYZW", kVersion);
    // The rows fix the order of the checks as well as the results. A run must be used up exactly:
    // one byte left over, or a tail of 255 bytes, is a length error, while an empty run passes.
    // With a foreign manifest ahead of a component with a wrong CRC, the status is the manifest's
    // 0x10000036 and not 0x1000002B, so the walk stops at the first component that fails.
    struct Case {
        const char* name;
        Bytes run;
        uint32_t status;
    } cases[] = {
        {"two components that fill the run", fwtest::run({app, bsp}), 0},
        {"one byte more", [&] { Bytes r = fwtest::run({app, bsp}); r.push_back(0); return r; }(), 0x1000000F},
        {"a tail shorter than a header", [&] { Bytes r = fwtest::run({app}); r.resize(r.size() + 255); return r; }(),
         0x1000000F},
        {"an empty run", Bytes(), 0},
        {"shorter than one header", Bytes(app.begin(), app.begin() + 255), 0x1000000F},
        {"a wrong CRC", fwtest::run({app, badCrc}), 0x1000002B},
        {"a foreign manifest before a wrong CRC", fwtest::run({fwtest::manifest({app}, kVersion, foreign), badCrc}),
         0x10000036},
        {"the controller's manifest", fwtest::run({app, fwtest::manifest({app}, kVersion, fwtest::Pci())}), 0},
        {"FlashSize below the CRC word's end", tooShort, 0x1000000F},
        {"FlashSize past the run", tooLong, 0x1000000F},
        {"an unknown kind", unknown, 0x10000037},
        {"a CPLD component", fwtest::component("CPLD", kVersion), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(validate(c.run), c.status);
    }
}

TEST(ImageValidation, ManifestFamilyDeviceIdAndManifestBounds)
{
    const Bytes app = fwtest::component("APP ", kVersion);
    fwtest::Pci family;
    family.device = 0xB3;
    // Differs from the 0x4620 that controller() reports, so a pass below shows that the subsystem
    // is left out of the comparison for this device id.
    family.subsystem = 0x9999;
    const Bytes run = fwtest::run({app, fwtest::manifest({app}, kVersion, family)});
    // A family manifest passes on the family's controllers, whatever their
    // subsystem, and on no other.
    for (uint16_t device : {0xB3, 0xB4, 0xF0})
        EXPECT_EQ(validate(run, controller(device)), 0u) << device;
    // 0xB5 directly follows the accepted 0xB4, so the family is not simply a range from 0xB3 up to
    // 0xF0.
    EXPECT_EQ(validate(run, controller(0xB5)), 0x10000036u);
}

// An image names the board it is built for by four PCI ids; a sibling board
// shares vendor and device and differs in its subsystem (or sub-vendor), and
// its image must not pass on this one, neither in a package's device record
// nor in a manifest.
TEST(ImageValidation, EveryPciIdOfTheBoardIsCompared)
{
    const Bytes app = fwtest::component("APP ", kVersion);
    // This run holds no manifest, so the package check below can refuse it only for its device
    // record. The manifest is tested separately, in a bare run.
    const Bytes run = fwtest::run({app});
    struct Case {
        const char* name;
        // Each row changes at most one id of a default Pci, so a refusal is down to that id. The
        // lambdas capture nothing and so convert to plain function pointers.
        void (*change)(fwtest::Pci&);
        bool passes;
    } cases[] = {
        {"the board's own ids", [](fwtest::Pci&) {}, true},
        {"another vendor", [](fwtest::Pci& p) { p.vendor = 0x1001; }, false},
        {"another device", [](fwtest::Pci& p) { p.device = 0xA6; }, false},
        {"another sub-vendor", [](fwtest::Pci& p) { p.subVendor = 0x1028; }, false},
        {"a sibling board's subsystem", [](fwtest::Pci& p) { p.subsystem = 0x4621; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fwtest::PackageOptions o;
        c.change(o.pci);
        const Bytes package = fwtest::pldm(run, o);
        uint32_t header = 0;
        uint8_t notPldm = 0;
        EXPECT_EQ(vt8ValidatePldm(controller(), package.data(), static_cast<uint32_t>(package.size()), &header,
                                  &notPldm),
                  c.passes ? 0u : 0x1000003Au);
        // The same ids go through the second path, a manifest in a bare run. A mismatch has its
        // own status here, 0x10000036, where the package's device record gives 0x1000003A.
        EXPECT_EQ(validate(fwtest::run({app, fwtest::manifest({app}, kVersion, o.pci)})),
                  c.passes ? 0u : 0x10000036u);
    }
}

// A package may name several boards, one device record each: it passes when
// one record names all four ids of this board, not when they are spread
// over the records of other boards.
TEST(ImageValidation, OneDeviceRecordMustNameTheWholeBoard)
{
    const Bytes run = fwtest::run({fwtest::component("APP ", kVersion)});
    fwtest::Pci sibling;
    sibling.subsystem = 0x4621;
    fwtest::Pci otherDevice;
    // The sibling has the right device 0xA5 with subsystem 0x4621; this board has the right
    // subsystem 0x4620 with device 0xA6. Together they show all four ids of the controller, though
    // neither record does alone. Both orders are tried, so a match carried over from one record to
    // the next would show up either way round.
    otherDevice.device = 0xA6;
    struct Case {
        const char* name;
        std::vector<fwtest::Pci> boards;
        uint32_t status;
    } cases[] = {
        {"a sibling board, then this one", {sibling, fwtest::Pci()}, 0},
        {"a sibling board and another device", {sibling, otherDevice}, 0x1000003A},
        {"another device and a sibling board", {otherDevice, sibling}, 0x1000003A},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fwtest::PackageOptions o;
        // pldm() writes the record of pci first and those of moreBoards after it, so splitting the
        // list this way keeps its order in the package. The list must hold at least one board.
        o.pci = c.boards.front();
        o.moreBoards.assign(c.boards.begin() + 1, c.boards.end());
        const Bytes package = fwtest::pldm(run, o);
        uint32_t header = 0;
        uint8_t notPldm = 0;
        EXPECT_EQ(vt8ValidatePldm(controller(), package.data(), static_cast<uint32_t>(package.size()), &header,
                                  &notPldm),
                  c.status);
    }
}

struct PldmCase {
    const char* name;
    // The image is built only when the loop calls this. The lambdas capture the test's locals by
    // reference, so they must be called while that test is still running.
    std::function<Bytes()> image;
    uint32_t status;
};

TEST(ImageValidation, PldmPackages)
{
    const Bytes run = fwtest::run({fwtest::component("APP ", kVersion)});
    fwtest::PackageOptions legacy;
    legacy.legacyChecksum = true;
    fwtest::PackageOptions bad;
    bad.badChecksum = true;
    fwtest::PackageOptions other;
    other.pci.device = 0xA6;
    fwtest::PackageOptions none;
    none.noDeviceRecords = true;
    // The last two rows expect the length status 0x1000000F. Cutting to 60 bytes surely lands
    // inside the header, as the 20-character version text stands in it three times, beside all the
    // other fields.
    const PldmCase cases[] = {
        {"standard checksum", [&] { return fwtest::pldm(run); }, 0},
        {"legacy checksum", [&] { return fwtest::pldm(run, legacy); }, 0},
        {"neither checksum", [&] { return fwtest::pldm(run, bad); }, 0x10000026},
        {"another controller's ids", [&] { return fwtest::pldm(run, other); }, 0x1000003A},
        {"no device records", [&] { return fwtest::pldm(run, none); }, 0x1000003A},
        {"the header cut short", [&] { Bytes p = fwtest::pldm(run); p.resize(60); return p; }, 0x1000000F},
        {"a PackageHeaderSize that is not the header's",
         [&] {
             Bytes p = fwtest::pldm(run);
             // Flipping bit 2 moves the stated size by 4 bytes. The field is also covered by the
             // checksum, which is now wrong too, yet the expected status is the length error and
             // not 0x10000026, so the size is judged first.
             p[fwimage::kPldmHeaderSizeField] ^= 4;
             return p;
         },
         0x1000000F},
    };
    for (const PldmCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes image = c.image();
        // Starts at a value no case expects, so a call that leaves it unset cannot pass for one
        // that reported the header's size.
        uint32_t header = 0xFFFF;
        uint8_t notPldm = 0;
        EXPECT_EQ(vt8ValidatePldm(controller(), image.data(), static_cast<uint32_t>(image.size()), &header, &notPldm),
                  c.status);
        if (c.status == 0) {
            // On success the reported size is also the offset at which the run starts in the
            // package.
            EXPECT_EQ(header, image.size() - run.size());
            EXPECT_EQ(notPldm, 0);
        }
    }
    // A bare run is walked as one, and says so.
    uint32_t header = 0xFFFF;
    // Both outputs start at the opposite of what is expected: a bare run must set header to 0 and
    // notPldm to 1, while the status is still 0.
    uint8_t notPldm = 0;
    EXPECT_EQ(vt8ValidatePldm(controller(), run.data(), static_cast<uint32_t>(run.size()), &header, &notPldm), 0u);
    EXPECT_EQ(header, 0u);
    EXPECT_EQ(notPldm, 1);
}

TEST(ImageValidation, HostBootFormsNeedNoController)
{
    const Bytes run = fwtest::run({fwtest::component("APP ", kVersion), fwtest::component("BIOS", kVersion)});
    EXPECT_EQ(validateImageDuringHostBoot(run.data(), static_cast<uint32_t>(run.size())), 0u);
    Bytes bad = run;
    // The last byte belongs to the second component, so the error is found only if the walk gets
    // past the first one and the CRC takes in the component's final byte.
    bad[bad.size() - 1] ^= 0x80;
    EXPECT_EQ(validateImageDuringHostBoot(bad.data(), static_cast<uint32_t>(bad.size())), 0x1000002Bu);
    fwtest::PackageOptions o;
    o.pci.vendor = 0x9999;   // no identity is compared without a controller
    const Bytes package = fwtest::pldm(run, o);
    uint32_t header = 0;
    uint8_t notPldm = 0;
    EXPECT_EQ(validatePLDMImageDuringHostBoot(package.data(), static_cast<uint32_t>(package.size()), &header, &notPldm),
              0u);
    // The header size is reported here just as it is in the check made with a controller.
    EXPECT_EQ(header, package.size() - run.size());
}

TEST(ImageValidation, ComponentSearchFindsTheAskedKindOnly)
{
    const Bytes run = fwtest::run({fwtest::component("CPLD", kVersion), fwtest::component("APP ", kVersion),
                                   fwtest::component("FMC ", kVersion)});
    uint32_t offset = 0;
    EXPECT_EQ(getCIOffsetForSignature(run.data(), static_cast<uint32_t>(run.size()), fwimage::kFmc, &offset), 0u);
    // Each component is a 256-byte header and a 768-byte body, so FMC, the third one, starts after
    // two times 1024 bytes.
    EXPECT_EQ(offset, 2 * 1024u);
    // The run begins with a CPLD component, yet asking for that kind gives the not-found status:
    // this search does not report CPLD, although vt8ValidateRun accepts such a component.
    EXPECT_EQ(getCIOffsetForSignature(run.data(), static_cast<uint32_t>(run.size()), fwimage::kCpld, &offset),
              0x1000003Cu);
    // A length of 0 has its own status, distinct from a kind that is not found.
    EXPECT_EQ(getCIOffsetForSignature(run.data(), 0, fwimage::kFmc, &offset), 0x10000006u);
    // A FlashSize of 0 ends the search instead of holding it on one header.
    Bytes stuck = fwtest::component("CPLD", kVersion);
    put32(stuck, offsetof(Mpi3ComponentImageHeader, FlashSize), 0);
    EXPECT_EQ(getCIOffsetForSignature(stuck.data(), static_cast<uint32_t>(stuck.size()), fwimage::kFmc, &offset),
              0x1000003Cu);
}

TEST(ImageValidation, PsocPartNumberOfThePblpComponents)
{
    auto pblp = [](const std::string& part) {
        vt8emu::ComponentSpec s = fwtest::spec("PBLP", kVersion);
        // An empty part leaves the variables as spec() set them, which serves the row without
        // BASE_PART_NUMBER. Otherwise another variable comes first, so the lookup has to go by
        // name and not take the first entry.
        if (!part.empty())
            s.variables = {{"PSOC_NAME", "x"}, {"BASE_PART_NUMBER", part}};
        return vt8emu::buildComponent(s);
    };
    Vt8Psoc psoc;
    psoc.present = true;
    // The part is a number while the image holds text, so the two are compared by value: " +3456",
    // with its space and sign, still matches 3456.
    psoc.part = 3456;
    struct Case {
        const char* name;
        Bytes run;
        uint32_t status;
        // Kept apart from the status because finding no match is not an error: a run whose PBLP
        // names 1111 gives status 0 and matching 0. Only a PBLP lacking the variable fails, with
        // 0x10000035. In the first row the search must go on past a PBLP that names another part.
        uint8_t matching;
    } cases[] = {
        {"second PBLP names the part", fwtest::run({pblp("1111"), pblp(" +3456")}), 0, 1},
        {"no PBLP names it", fwtest::run({pblp("1111")}), 0, 0},
        {"a PBLP without the variable", fwtest::run({pblp("")}), 0x10000035, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint8_t matching = 0;
        EXPECT_EQ(vt8MatchPsocPart(psoc, c.run.data(), static_cast<uint32_t>(c.run.size()), &matching), c.status);
        EXPECT_EQ(matching, c.matching);
    }
}

TEST(ImageValidation, VariableListsAreReadInsideTheirBytes)
{
    // Four zero bytes, then NAME=value entries that each end in a NUL, and one more NUL to close
    // the list: 17 bytes in all. The value of BASE takes up bytes 13 and 14, with its NUL at byte
    // 15.
    const uint8_t list[] = {0, 0, 0, 0, 'A', '=', '1', 0, 'B', 'A', 'S', 'E', '=', '4', '2', 0, 0};
    EXPECT_STREQ(findImageVariable("BASE", list, sizeof list), "42");
    EXPECT_STREQ(findImageVariable("A", list, sizeof list), "1");
    // BAS is only the beginning of BASE, so the name has to match right up to the equals sign.
    EXPECT_EQ(findImageVariable("BAS", list, sizeof list), nullptr);
    // An entry running to the end of the bytes is not read past them.
    EXPECT_EQ(findImageVariable("BASE", list, 15), nullptr);
    // Leading spaces and a sign are accepted, and reading stops at the first character that is not
    // a digit, here the x. Text with no digits at all, such as an empty string, gives 0.
    EXPECT_EQ(parseInteger("  -17x"), -17);
    EXPECT_EQ(parseInteger(""), 0);
    EXPECT_EQ(parseInteger("+8"), 8);
}

}  // namespace
