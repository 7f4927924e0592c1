// Library command 1/0x109 against a small fake bsg driver whose firmware
// holds flash component images.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "storagelib/Vt8Internal.h"
#include "storagelib/abi/Mpi3Internal.h"
#include "storagelib/platform/Vt8Platform.h"
#include "tests/storagelib/StorageTestSupport.h"

namespace {

using libtest::inChild;
using libtest::Packet;

// Turns a 64-bit address field of the request header into a pointer of the wanted type.
template <typename T>
T* at(uint64_t address)
{
    return reinterpret_cast<T*>(static_cast<uintptr_t>(address));
}

// Copies in the machine's own byte order and needs no alignment. The caller keeps off + 4 within
// the vector.
void put32(std::vector<uint8_t>& b, size_t off, uint32_t v) { std::memcpy(b.data() + off, &v, 4); }
// The extra byte copied is the terminating zero.
void putText(std::vector<uint8_t>& b, size_t off, const std::string& t) { std::memcpy(b.data() + off, t.c_str(), t.size() + 1); }

// What the fake flash holds, keyed by image signature: addImage() fills it and fakeBsg() serves
// uploads from it.
std::map<uint32_t, std::vector<uint8_t>>& images()
{
    static std::map<uint32_t, std::vector<uint8_t>> m;
    return m;
}

// Reads exactly four characters, so shorter names are padded with a space, as in "FMC ".
uint32_t sig(const char* four)
{
    uint32_t v;
    std::memcpy(&v, four, 4);
    return v;
}

// The image is stored under signature but carries headerSignature inside, so the two can be made
// to differ.
void addImage(const char* signature, const char* headerSignature, uint32_t text2Offset)
{
    std::vector<uint8_t> img(3072, 0);
    put32(img, 0x10, sig(headerSignature));
    // Only a reported number: the image itself has 3072 bytes, and the first test expects 0x12345
    // back as imageSize.
    put32(img, 0x18, 0x12345);
    // This word and the next two are offsets of texts within the image: the version at 0x100,
    // "text one" at 0x180, and the second text wherever the caller says.
    put32(img, 0x1C, 0x100);
    put32(img, 0x20, 0x180);
    put32(img, 0x24, text2Offset);
    // The first test expects flags to be 7 from this 0xFF.
    put32(img, 0x3C, 0xFF);
    for (int i = 0; i < 8; ++i)
        img[0x54 + i] = static_cast<uint8_t>(i + 1);
    put32(img, 0x80, 0x01020304);
    putText(img, 0x100, std::string("version of ") + signature);
    putText(img, 0x180, "text one");
    putText(img, 0x1A0, "text two");
    // This image supplies the package data rather than a list entry: the word at 320 is the offset
    // of the package version text, and the bytes from 312 come back as packageDetails.
    if (std::string(signature) == "MANF") {
        put32(img, 320, 0x200);
        putText(img, 0x200, "8.12.1.0-00000-00007");
        for (int i = 0; i < 8; ++i)
            img[312 + i] = static_cast<uint8_t>(0xA0 + i);
    }
    images()[sig(signature)] = img;
}

// An image whose upload fails (0: none).
uint32_t& failingImage()
{
    static uint32_t signature = 0;
    return signature;
}

// The firmware: IOC Facts and component-image uploads; everything else fails.
int fakeBsg(int fd, unsigned long req, void* arg)
{
    // Only descriptor 300 with the SG_IO request is served; other calls fail with ENOTTY, as an
    // ioctl does on a device that does not know the request.
    if (fd != 300 || req != VT8_IOCTL_SG_IO) {
        errno = ENOTTY;
        return -1;
    }
    auto* h = static_cast<Vt8SgIoV4*>(arg);
    const uint8_t* packet = at<uint8_t>(h->request);
    if (packet[0] != VT8_BSG_MPI_CMD) {
        errno = EIO;
        return -1;
    }
    // Byte 16 of the packet counts the buffer entries, which start at byte 24.
    unsigned n = packet[16];
    const auto* entries = reinterpret_cast<const Vt8BsgBufEntry*>(packet + 24);
    uint8_t* dout = at<uint8_t>(h->dout_xferp);
    uint8_t* din = at<uint8_t>(h->din_xferp);
    // The request message lies in dout behind the outgoing data, so the lengths of the outgoing
    // entries before the last are summed: a single one of 64 bytes puts the message at dout + 64.
    // Writing i + 1 < n leaves the last entry out and also holds for n = 0.
    size_t outOff = 0;
    for (unsigned i = 0; i + 1 < n; ++i)
        if (entries[i].bufType == VT8_BUF_TYPE_DATA_OUT || entries[i].bufType == VT8_BUF_TYPE_RAID_MGMT_CMD)
            outOff += entries[i].bufLength;
    const uint8_t* msg = dout + outOff;
    uint8_t* reply = nullptr;
    uint8_t* data = nullptr;
    uint32_t dataLength = 0;
    // The incoming side is walked the same way. An entry's position is taken before its own length
    // is added, and only types 2, 3, 5 and 6 take up room in din.
    size_t inOff = 0;
    for (unsigned i = 0; i + 1 < n; ++i) {
        uint8_t t = entries[i].bufType;
        if (t == VT8_BUF_TYPE_MPI_REPLY_OR_STATUS)
            reply = din + inOff;
        if (t == VT8_BUF_TYPE_DATA_IN) {
            data = din + inOff;
            dataLength = entries[i].bufLength;
        }
        if (t == 2 || t == 3 || t == 5 || t == 6)
            inOff += entries[i].bufLength;
    }
    // Has to come before the reply is written. Reply bytes not set below stay zero, which leaves
    // the IOCStatus byte at 0 for a request that works.
    std::memset(din, 0, h->din_xfer_len);
    if (reply == nullptr) {
        errno = EIO;
        return -1;
    }
    reply[0] = MPI3_REPLY_KIND_STATUS;
    if (msg[3] == MPI3_FUNCTION_IOC_FACTS && data) {
        data[68] = 2;
        return 0;
    }
    if (msg[3] == MPI3_FUNCTION_CI_UPLOAD && data) {
        Mpi3CIRequest r;
        // The first 32 bytes of the message are copied into a zeroed structure, so the fields can
        // be read whatever the alignment of msg.
        std::memset(&r, 0, sizeof r);
        std::memcpy(&r, msg, 32);
        // Tested before the lookup, so an image the flash does hold can fail. The ioctl itself
        // returns 0, and the error is told in the reply.
        if (r.Signature1 == failingImage()) {
            reply[4] = 0x04;   // IOCStatus: an internal error
            return 0;
        }
        auto it = images().find(r.Signature1);
        if (it == images().end()) {
            reply[4] = 0x07;   // IOCStatus: invalid field, the flash holds no such image
            return 0;
        }
        // The copy is bounded by both the segment asked for and the room in the data buffer.
        uint32_t n2 = r.SegmentSize < dataLength ? r.SegmentSize : dataLength;
        std::memcpy(data, it->second.data(), n2);
        return 0;
    }
    errno = EIO;
    return -1;
}

void setUpController()
{
    // Static because a pointer to it is handed over below and must stay valid after this function
    // returns. It is the real platform with the ioctl replaced and sleeping turned into a no-op,
    // so waits cost no time.
    static Vt8Platform p = [] {
        Vt8Platform t = vt8RealPlatform();
        t.ioctl = fakeBsg;
        t.sleepMs = [](unsigned) {};
        return t;
    }();
    libtest::useOneBsgController(&p);
    // APP is missing, HIIA's header carries another signature, BIOS's second
    // text lies outside the uploaded bytes.
    for (const char* s : {"FMC ", "BSP ", "HIIM", "OEM ", "MANF"})
        addImage(s, s, 0x1A0);
    addImage("BIOS", "BIOS", 0x00FFFFF0);
    addImage("HIIA", "XXXX", 0x1A0);
}

TEST(ComponentInfo, FlashComponentsArePackedAndBoundedByTheUpload)
{
    auto r = inChild("", [] {
        setUpController();
        // The buffer given is 1884 bytes, which is 148 + 7 * 248: the header and seven elements.
        // The 16 bytes behind it are a guard, of which the first is checked at the end.
        std::vector<uint8_t> flash(1884 + 16, 0xCC);
        Packet p(VT8_CMD_TYPE_CTRL, VT8_GET_COMPONENT_INFO, 1, 0);
        p.buf(0, flash.data(), 1884, VT8_DATA_FLAG_OUT_OF_LIB);
        LT_CHECK_EQ(getComponentInfo(p.get()), 0);
        LT_CHECK_EQ(p.bufStatus(0), VT8_BUF_STATUS_FILLED);
        VT8_FLASH_COMPONENT_INFO_T info;
        std::memcpy(&info, flash.data(), sizeof info);
        LT_CHECK_EQ(info.packageValid, 1);
        LT_CHECK(std::string(info.packageVersion) == "8.12.1.0-00000-00007");
        LT_CHECK_EQ(info.packageDetails[0], 0xA0);
        LT_CHECK_EQ(info.arrayHeader.info, VT8_HEADER_FILLED_ARRAY);
        // Seven images are stored. MANF gives the package data and HIIA is dropped for its header
        // signature, which leaves five.
        LT_CHECK_EQ(info.arrayHeader.availableNumberOfElements, 5);
        // It places what it found and tells that much as arrived.
        LT_CHECK_EQ(info.arrayHeader.numberOfArrayElements, 5);
        LT_CHECK_EQ(p.bufLength(0), 148 + 5 * 248);
        LT_CHECK_EQ(info.arrayHeader.sizeOfEachElementInBytes, 248);
        // The order expected is the library's own, not that of addImage(), where BIOS comes after
        // OEM. The padding space is gone from the names.
        const char* names[5] = {"FMC", "BSP", "BIOS", "HIIM", "OEM"};
        for (int i = 0; i < 5; ++i) {
            const VT8_FLASH_COMPONENT_T& c = info.component[i];
            LT_CHECK(std::string(c.name) == names[i]);
            LT_CHECK_EQ(c.imageSize, 0x12345);
            LT_CHECK_EQ(c.flags, 7);
            LT_CHECK_EQ(c.securityVersion, 0x01020304);
            LT_CHECK_EQ(c.version[7], 8);
            LT_CHECK(std::string(c.text1) == "text one");
            // Element 2 is BIOS, whose second text offset lies beyond the uploaded bytes, so the
            // text must come back empty.
            LT_CHECK(std::string(c.text2) == (i == 2 ? "" : "text two"));
            LT_CHECK(std::string(c.versionText).rfind("version of ", 0) == 0);
        }
        LT_CHECK_EQ(flash[1884], 0xCC);
    });
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

// An image the flash holds but whose upload fails: the others are listed,
// and the list is answered as not wholly read; one it does not hold (APP)
// is left out and nothing more.
TEST(ComponentInfo, AFailedUploadLeavesTheListPending)
{
    auto r = inChild("", [] {
        setUpController();
        // Set before the library call, as the fake firmware compares it at each upload.
        failingImage() = sig("BSP ");
        std::vector<uint8_t> flash(1884, 0xCC);
        Packet p(VT8_CMD_TYPE_CTRL, VT8_GET_COMPONENT_INFO, 1, 0);
        p.buf(0, flash.data(), 1884, VT8_DATA_FLAG_OUT_OF_LIB);
        LT_CHECK_EQ(getComponentInfo(p.get()), 0);
        // The list is still placed in the buffer; only the status tells that it is incomplete.
        LT_CHECK_EQ(p.bufStatus(0), VT8_BUF_STATUS_PENDING);
        VT8_FLASH_COMPONENT_INFO_T info;
        std::memcpy(&info, flash.data(), sizeof info);
        LT_CHECK_EQ(info.arrayHeader.availableNumberOfElements, 4);
        // The elements stay packed: BIOS moves up into the place of BSP.
        const char* names[4] = {"FMC", "BIOS", "HIIM", "OEM"};
        for (int i = 0; i < 4; ++i)
            LT_CHECK(std::string(info.component[i].name) == names[i]);
    });
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

TEST(ComponentInfo, ShortBuffersGetWhatFitsOrNothing)
{
    auto r = inChild("", [] {
        setUpController();
        std::vector<uint8_t> flash(1100, 0xCC);
        Packet p(VT8_CMD_TYPE_CTRL, VT8_GET_COMPONENT_INFO, 1, 0);
        p.buf(0, flash.data(), 1024, VT8_DATA_FLAG_OUT_OF_LIB);
        LT_CHECK_EQ(getComponentInfo(p.get()), 0);
        // The three that fit placed, and only they arrived.
        LT_CHECK_EQ(p.bufLength(0), 148 + 3 * 248);
        // The counts are read as single bytes, low byte first, because the buffer is smaller than
        // the full structure: 3 elements placed, 5 available.
        LT_CHECK_EQ(flash[144] | (flash[145] << 8), 3);
        LT_CHECK_EQ(flash[142] | (flash[143] << 8), 5);
        LT_CHECK_EQ(flash[1024], 0xCC);

        // 395 is one byte less than the header and a single element, 148 + 248, so nothing may be
        // written.
        std::vector<uint8_t> tiny(395, 0xCC);
        Packet q(VT8_CMD_TYPE_CTRL, VT8_GET_COMPONENT_INFO, 4, 0);
        q.buf(0, tiny.data(), 395, VT8_DATA_FLAG_OUT_OF_LIB);
        q.buf(1, nullptr, 0, VT8_DATA_FLAG_OUT_OF_LIB);
        q.buf(2, nullptr, 0, VT8_DATA_FLAG_OUT_OF_LIB);
        q.buf(3, tiny.data(), 8, VT8_DATA_FLAG_OUT_OF_LIB);
        // Set to a non-zero value beforehand, so that the 0 checked below shows the library reset
        // it.
        q.rsp().dataBufStatus.dataBuffer[3].status = 7;
        LT_CHECK_EQ(getComponentInfo(q.get()), 0);
        LT_CHECK_EQ(q.bufStatus(0), VT8_BUF_STATUS_PENDING);
        LT_CHECK_EQ(q.bufStatus(3), 0);
        LT_CHECK_EQ(tiny[0], 0xCC);

        Packet wrongFlag(VT8_CMD_TYPE_CTRL, VT8_GET_COMPONENT_INFO, 2, 0);
        wrongFlag.buf(0, nullptr, 0, VT8_DATA_FLAG_OUT_OF_LIB);
        // The direction flag of a second buffer is checked even though its length is 0, and the
        // whole call is refused.
        wrongFlag.buf(1, nullptr, 0, VT8_DATA_FLAG_IN_TO_LIB);
        LT_CHECK_EQ(getComponentInfo(wrongFlag.get()), VT8_STATUS_INVALID_DATA_BUF_FLAG);
    });
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

TEST(ComponentInfo, PldmHeaderIsRecognisedOnlyByItsIdentifier)
{
    std::vector<uint8_t> image(64, 0);
    const uint8_t id[16] = {0x12, 0x44, 0xD2, 0x64, 0x8D, 0x7D, 0x47, 0x18,
                            0xA0, 0x30, 0xFC, 0x8A, 0x56, 0x58, 0x7D, 0x5A};
    std::memcpy(image.data(), id, 16);
    // Bytes 17 and 18 hold a size with the low byte first: 0x34 and 0x01 give 0x134.
    image[17] = 0x34;
    image[18] = 0x01;
    // Starts at a value neither outcome yields, so the check shows that the size was written.
    uint32_t size = 99;
    EXPECT_EQ(SkipPLDMheader(image.data(), &size, 0, 0), 0u);
    EXPECT_EQ(size, 0x134u);
    // One changed byte in the identifier is enough for no header to be recognised. The return
    // value is 0 in both cases, so only the size, now set to 0, tells them apart.
    image[15] = 0x5B;
    EXPECT_EQ(SkipPLDMheader(image.data(), &size, 0, 0), 0u);
    EXPECT_EQ(size, 0u);
}

}  // namespace
