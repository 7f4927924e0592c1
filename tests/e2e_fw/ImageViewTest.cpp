// "show file=" and "verify file= [key=]" on image files built here: the
// component tables, the signature checks and every refusal, without a
// controller being addressed.
#include <gtest/gtest.h>

#include <cstring>

#include "storagelib/abi/FirmwareImage.h"
#include "storagelib/abi/Mpi3.h"
#include "tests/e2e_fw/FwE2e.h"

namespace {

using fwe2e::Controller;
using fwe2e::json;
using Result = fwe2e::Run;
using fwtest::Bytes;

const std::string& kVersion = fwe2e::kNew;

// Overwrites four bytes in place without a bounds check, so the caller must keep at + 4 within the
// buffer.
void put32(Bytes& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }

// A missing table comes back as a null value, so comparing it with an expected array fails as an
// ordinary expectation.
json overview(const Result& r) { return r.response().value("Image Overview", json()); }

// The same package is shown in both output forms. The text is compared whole, so column padding,
// trailing blanks and the closing empty lines are all part of the expectation.
TEST(ImageShow, PackageTableInTextAndJson)
{
    Controller c(vdtest::raidWith());
    fwe2e::put(c, "pkg.bin", fwtest::standardPackage());
    const Result text = c.run("show file=pkg.bin", false);
    EXPECT_EQ(text.exitCode, 0);
    EXPECT_EQ(text.out, "CLI Version = " + std::string(vttest::kCliVersion) + "\nOperating system = " +
                            vttest::osText() +
                            "\nStatus Code = 0\nStatus = Success\nDescription = None\n\n\n"
                            "Image Overview :\n==============\n\n"
                            "------------------------------------------------------\n"
                            "Component Version               SecurityVersionNumber \n"
                            "------------------------------------------------------\n"
                            "MANF      8.12.2.0-00000-00001  N/A                   \n"
                            "APP       8.12.2.0-00000-00001  01.00.00.00           \n"
                            "FMC       8.12.2.0-00000-00001  01.00.00.00           \n"
                            "BSP       8.12.2.0-00000-00001  01.00.00.00           \n"
                            "BIOS      7.31.00.0-00000-00002 01.00.00.00           \n"
                            "------------------------------------------------------\n\n\n\n");
    const Result j = c.run("show file=pkg.bin");
    EXPECT_EQ(j.exitCode, 0);
    EXPECT_EQ(vdtest::column(overview(j), "Component"), json({"MANF", "APP", "FMC", "BSP", "BIOS"}));
    // The manifest row has no security version, and JSON spells that "N/A" just as the text table
    // does instead of leaving the key out.
    EXPECT_EQ(overview(j)[0]["SecurityVersionNumber"], "N/A");
}

TEST(ImageShow, BareRunsAndManifests)
{
    Controller c(vdtest::raidWith());
    vt8emu::ComponentSpec svn = fwtest::spec("FMC ", kVersion);
    // The two low bytes differ so that the printed order can be checked: the most significant byte
    // comes first, giving 00.00.01.02.
    svn.securityVersion = 0x00000102;   // bytes 2, 1, 0, 0
    const Bytes fmc = vt8emu::buildComponent(svn);
    fwe2e::put(c, "fmc.bin", fwtest::run({fmc, fwtest::component("APP ", kVersion)}));
    fwe2e::put(c, "cpld.bin", fwtest::component("CPLD", kVersion));
    fwe2e::put(c, "empty-manifest.bin", fwtest::pldm(fwtest::manifest({}, kVersion, fwtest::Pci())));
    // Without a manifest only the first component is described.
    const Result run = c.run("show file=fmc.bin");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(overview(run), json::parse(R"J([{"Component":"FMC","Version":"8.12.2.0-00000-00001",
                                              "SecurityVersionNumber":"00.00.01.02"}])J"));
    // A lone CPLD component and a package with an empty manifest are both refused as a whole,
    // rather than reported as a success with an empty table.
    for (const char* file : {"cpld.bin", "empty-manifest.bin"}) {
        SCOPED_TRACE(file);
        const Result r = c.run(std::string("show file=") + file);
        EXPECT_EQ(r.exitCode, 255);
        EXPECT_EQ(r.status["Status"], "Failure");
        EXPECT_EQ(fwe2e::description(r), "Invalid image");
        EXPECT_FALSE(r.doc.contains("Response Data"));
    }
}

TEST(ImageShow, RefusedFiles)
{
    Controller c(vdtest::raidWith());
    Bytes badCrc = fwtest::run({fwtest::component("APP ", kVersion)});
    // One flipped bit is enough to make the stored checksum disagree, which must give 0x2B and not
    // the general validation error.
    badCrc[700] ^= 1;
    fwtest::PackageOptions badSum;
    badSum.badChecksum = true;
    Bytes cut = fwtest::standardPackage();
    // Losing its last 100 bytes must make the package fail general validation with 0x0F, the same
    // result as plain text, and not one of the checksum checks.
    cut.resize(cut.size() - 100);
    c.system().dir().write("empty.bin", "");
    c.system().dir().write("text.bin", "not a firmware image at all");
    fwe2e::put(c, "crc.bin", badCrc);
    fwe2e::put(c, "sum.bin", fwtest::pldm(fwtest::run({fwtest::component("APP ", kVersion)}), badSum));
    fwe2e::put(c, "cut.bin", cut);
    // The process exit code tells the causes apart, for example 0x2B (43) for a component checksum
    // and 0x26 (38) for the package header checksum. Descriptions are compared exactly, including
    // the trailing blank in the package header message.
    struct Case {
        const char* file;
        int exitCode;
        const char* description;
    } cases[] = {
        {"missing.bin", 255, "Reading File failed."},
        {"empty.bin", 255, "Reading File failed."},
        {"text.bin", 0x0F, "Component image validation failed"},
        {"crc.bin", 0x2B, "Component Image checksum validation failed."},
        {"sum.bin", 0x26, "PLDM FW header checksum validation failed. "},
        {"cut.bin", 0x0F, "Component image validation failed"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.file);
        const Result r = c.run(std::string("show file=") + k.file);
        EXPECT_EQ(r.exitCode, k.exitCode);
        EXPECT_EQ(r.status["Status"], "Failure");
        // The status block carries 255 in every case, even where the process exits with 15, 38 or
        // 43.
        EXPECT_EQ(r.status["Status Code"], 255);
        EXPECT_EQ(fwe2e::description(r), k.description);
        EXPECT_FALSE(r.doc.contains("Response Data"));
    }
}

// Shares two RSA keys among the signature tests: key_ signs the components, while other_ signs
// nothing and serves as a valid key that does not match.
class ImageVerify : public ::testing::Test {
protected:
    // GoogleTest calls this once before the first test of the suite and the teardown once after
    // the last, so the tests must treat the keys as read-only.
    static void SetUpTestSuite()
    {
        key_ = new fwtest::RsaKey;
        other_ = new fwtest::RsaKey;
    }
    static void TearDownTestSuite()
    {
        delete key_;
        delete other_;
    }
    // Signing comes last, over the finished component. A test that edits the returned bytes
    // therefore works on an image whose signature was made for the unedited content.
    static Bytes signedComponent(const char* kind)
    {
        Bytes b = fwtest::component(kind, kVersion);
        fwtest::sign(b, *key_);
        return b;
    }
    static fwtest::RsaKey* key_;
    static fwtest::RsaKey* other_;
};
fwtest::RsaKey* ImageVerify::key_ = nullptr;
fwtest::RsaKey* ImageVerify::other_ = nullptr;

// Verification reports its outcome per component: a failed or absent signature shows up in that
// component's row while the run itself still exits with 0.
TEST_F(ImageVerify, SignedUnsignedAndAlteredComponents)
{
    Controller c(vdtest::raidWith());
    const Bytes app = signedComponent("APP ");
    Bytes body = signedComponent("BSP ");
    body[300] ^= 0x01;                    // a body byte: the signature no longer matches
    Bytes crc = signedComponent("BIOS");
    // The row is still expected to read "Signed", so verify does not reject a wrong CRC, whereas
    // "show file=" refuses such a file with 0x2B.
    crc[fwimage::kCrcOffset] ^= 0xFF;     // the CRC word is not signed
    Bytes ecdsa = fwtest::component("FMC ", kVersion);
    // This component has a signature block that names its algorithms but was made without a key.
    // The table must still name both algorithms and mark the row "Not Signed".
    fwtest::signWithoutKey(ecdsa, 8, 3);
    fwe2e::put(c, "image.bin", fwtest::run({app, body, crc, ecdsa}));
    const Result r = c.run("verify file=image.bin");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(overview(r), json::parse(R"J([
        {"Component":"APP","EncAlgorithm":"RSA2048","HashAlgorithm":"SHA3-512","Key Validation":"Signed"},
        {"Component":"BSP","EncAlgorithm":"RSA2048","HashAlgorithm":"SHA3-512",
         "Key Validation":"RSA Verify failed for the digest. Hash digest mismatch found."},
        {"Component":"BIOS","EncAlgorithm":"RSA2048","HashAlgorithm":"SHA3-512","Key Validation":"Signed"},
        {"Component":"FMC","EncAlgorithm":"ECDSA_P384","HashAlgorithm":"SHA3-384","Key Validation":"Not Signed"}])J"));

    // Behind a PLDM package header the run is verified the same way.
    fwe2e::put(c, "package.bin", fwtest::pldm(fwtest::run({app, signedComponent("FMC ")})));
    const Result p = c.run("verify file=package.bin", false);
    EXPECT_EQ(p.exitCode, 0);
    // Both rows are searched for as one string, which also proves that they are adjacent and in
    // image order.
    EXPECT_NE(p.out.find("APP       RSA2048      SHA3-512      Signed         \n"
                         "FMC       RSA2048      SHA3-512      Signed         \n"),
              std::string::npos)
        << p.out;
}

// With key= the given public key must be one the image's signature blocks carry. A key problem
// fails the whole run with 255 and no table, unlike a bad signature, which only marks its row.
TEST_F(ImageVerify, KeyFromAPemFile)
{
    Controller c(vdtest::raidWith());
    fwe2e::put(c, "image.bin", fwtest::run({signedComponent("APP "), signedComponent("FMC ")}));
    key_->writePublicPem(c.system().dir().file("own.pem"));
    other_->writePublicPem(c.system().dir().file("other.pem"));
    // The PEM frame and its base64 text are well formed, but the content decodes to three zero
    // bytes, which is no key. This separates a file that cannot be parsed from one that cannot be
    // loaded.
    c.system().dir().write("garbage.pem", "-----BEGIN PUBLIC KEY-----\nAAAA\n-----END PUBLIC KEY-----\n");
    const Result own = c.run("verify file=image.bin key=own.pem");
    EXPECT_EQ(own.exitCode, 0);
    EXPECT_EQ(vdtest::column(overview(own), "Key Validation"), json({"Signed", "Signed"}));
    // The three failures are a usable key that signed nothing here, a file that was never written,
    // and a file that opens but holds no key.
    struct Case {
        const char* key;
        const char* description;
    } cases[] = {
        {"other.pem", "Given public key not found on the Signature blocks."},
        {"missing.pem", "Unable to load the PEM key file."},
        {"garbage.pem", "Unable to read the Public key from the key file."},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.key);
        const Result r = c.run(std::string("verify file=image.bin key=") + k.key);
        EXPECT_EQ(r.exitCode, 255);
        EXPECT_EQ(fwe2e::description(r), k.description);
        EXPECT_FALSE(r.doc.contains("Response Data"));
    }
}

// One component with a broken chain of extended headers is enough to refuse the whole image,
// without a table for the components that are in order.
TEST_F(ImageVerify, ImagesWithoutAValidSignatureChain)
{
    Controller c(vdtest::raidWith());
    const Bytes good = signedComponent("APP ");
    const size_t next = offsetof(Mpi3ComponentImageHeader, NextImageHeaderOffset);
    // Offset of the first extended header, counted from the start of the component. It can index
    // the edited copies directly because each copy begins with its component header.
    const uint32_t block = fwimage::le32(good.data() + next);
    // Each case edits a fresh copy, so the edits do not add up. The damaged component is placed
    // behind a correctly signed FMC, so a check that stopped at the first component would miss it.
    auto edited = [&](const std::function<void(Bytes&)>& edit) {
        Bytes b = good;
        edit(b);
        return fwtest::run({signedComponent("FMC "), b});
    };
    struct Case {
        const char* name;
        Bytes image;
    } cases[] = {
        {"no extended image header", fwtest::run({fwtest::component("APP ", kVersion)})},
        {"a chain without a signature block",
         edited([&](Bytes& b) { b[block + fwimage::kExtType] = 3; })},
        {"a chain pointing back", edited([&](Bytes& b) {
             // The header is given another type first, because a signature block found here could
             // end the search before the backward link is followed. The link then leads to an
             // earlier offset, and the run must still finish with a refusal.
             b[block + fwimage::kExtType] = 3;
             put32(b, block + fwimage::kExtNext, 0x100);
         })},
        {"a chain pointing past the component",
         edited([&](Bytes& b) { put32(b, next, static_cast<uint32_t>(b.size() + 64)); })},
        {"an extended header inside the component header", edited([&](Bytes& b) { put32(b, next, 0x20); })},
        {"a key longer than the block", edited([&](Bytes& b) {
             // Only the algorithm field changes; the key and signature bytes stay as they were
             // signed, so the refusal comes from the key size that the new algorithm implies.
             b[block + fwimage::kExtSignatureEntry + fwimage::kSigEncAlgorithm] = 5;
         })},
    };
    // The same file name is overwritten in each round, so the image has to be written before the
    // run that reads it.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        fwe2e::put(c, "image.bin", k.image);
        const Result r = c.run("verify file=image.bin");
        EXPECT_EQ(r.exitCode, 255);
        EXPECT_EQ(fwe2e::description(r), "Not a valid signed image");
        EXPECT_FALSE(r.doc.contains("Response Data"));
    }
    // At 600 bytes the text is longer than a 256-byte component header, so size alone does not
    // rule it out. Verify answers "Invalid image" here, while show reports a validation failure
    // for plain text.
    c.system().dir().write("text.bin", std::string(600, 'x'));
    EXPECT_EQ(fwe2e::description(c.run("verify file=text.bin")), "Invalid image");
    EXPECT_EQ(fwe2e::description(c.run("verify file=missing.bin")), "Reading File failed.");
}

}  // namespace
