// The image tool's "signed" form writes the public key only to a new file
// or over a key it wrote before: any other file under the key's name is
// refused, with nothing written, and stays as it was.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "tests/fw/FwImages.h"
#include "tests/support/TestSupport.h"

namespace {

vttest::RunResult makeSigned(const vttest::TempDir& dir, const std::string& pem)
{
    vttest::RunOptions options;
    options.cwd = dir.path();
    return vttest::run(VT_MAKE_FW_IMAGE, {"signed", "image.bin", pem}, options);
}

TEST(MakeFwImageKeyFile, RefusesAFileThatIsNotItsKey)
{
    vttest::TempDir dir;
    fwtest::RsaKey key;
    const std::string pem = key.publicPem();
    const char* notItsKey = "exists and is not a public key that make_fw_image wrote";
    struct Case {
        const char* what;
        std::string content;   // of the file key.pem
        bool folder;           // key.pem is a folder instead
        const char* says;
    } cases[] = {
        {"an unrelated file", "host1 10.0.0.1\nhost2 10.0.0.2\n", false, notItsKey},
        {"an empty file", "", false, notItsKey},
        {"its key with a line after it", pem + "# kept\n", false, notItsKey},
        {"its key with a line before it", "# kept\n" + pem, false, notItsKey},
        {"a private key", "-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n", false, notItsKey},
        {"a folder", "", true, "Is a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.folder)
            ASSERT_EQ(::mkdir(dir.file("key.pem").c_str(), 0755), 0);
        else
            dir.write("key.pem", c.content);
        const vttest::RunResult r = makeSigned(dir, "key.pem");
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, std::string("make_fw_image: key.pem: ") + c.says + "; nothing written\n");
        if (c.folder) {
            EXPECT_TRUE(dir.names("key.pem").empty());
            ::rmdir(dir.file("key.pem").c_str());
        } else {
            EXPECT_EQ(dir.read("key.pem"), c.content);
            ::unlink(dir.file("key.pem").c_str());
        }
        EXPECT_FALSE(dir.exists("image.bin"));
    }

    // A link is refused even when it leads to a key the tool wrote.
    dir.write("own.pem", pem);
    ASSERT_EQ(::symlink("own.pem", dir.file("key.pem").c_str()), 0);
    const vttest::RunResult link = makeSigned(dir, "key.pem");
    EXPECT_EQ(link.exitCode, 1);
    EXPECT_EQ(link.err, "make_fw_image: key.pem: is a link, not a public key file; nothing written\n");
    EXPECT_EQ(dir.read("own.pem"), pem);
    EXPECT_FALSE(dir.exists("image.bin"));
}

TEST(MakeFwImageKeyFile, WritesANewFileAndReplacesItsOwnKey)
{
    vttest::TempDir dir;
    const vttest::RunResult first = makeSigned(dir, "key.pem");
    ASSERT_EQ(first.exitCode, 0) << first.err;
    const std::string key = dir.read("key.pem");
    EXPECT_TRUE(fwtest::isPublicPem(key)) << key;

    // Run again, the tool makes a new key pair and puts its key in place
    // of the one it wrote: the image's signatures check with it.
    const vttest::RunResult second = makeSigned(dir, "key.pem");
    ASSERT_EQ(second.exitCode, 0) << second.err;
    EXPECT_NE(dir.read("key.pem"), key);
    EXPECT_TRUE(fwtest::isPublicPem(dir.read("key.pem")));
    vttest::RunOptions options;
    options.cwd = dir.path();
    const vttest::RunResult verify =
        vttest::run(vttest::program("marnexa2"), {"verify", "file=image.bin", "key=key.pem", "j"}, options);
    EXPECT_EQ(verify.exitCode, 0) << verify.out;
    EXPECT_EQ(verify.out.find("Given public key not found"), std::string::npos) << verify.out;
}

}  // namespace
