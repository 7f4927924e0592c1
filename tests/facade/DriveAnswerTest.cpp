// The drive and enclosure reads hand their lists over only as answers that
// fit the records their readers walk: a list under another header, with
// elements smaller than a record or placed past what arrived is a failed
// read of it, the answers released, the failure told as the library's.
#include "FacadeFixture.h"
#include "transport/Vt8ResponseData.h"

namespace ftest {
namespace {

// The lists of one read: the descriptors that hold lists, and the read.
struct DriveRead {
    const char* name;
    std::vector<unsigned> lists;   // descriptors of the method's lists
    std::function<uint32_t(VantorumFacadeKV*, std::vector<fw::HeldAnswer>&)> call;
};

std::vector<DriveRead> driveReads()
{
    using H = std::vector<fw::HeldAnswer>;
    std::vector<DriveRead> r;
    r.push_back({"enclosures", {2, 3, 4, 5, 6}, [](VantorumFacadeKV* f, H& a) {
                     return f->getEnclInfo(kCtrl, &a[0], &a[1], &a[2], &a[3], junkMbox(), &a[4]);
                 }});
    r.push_back({"paths", {6}, [](VantorumFacadeKV* f, H& a) {
                     return f->getDriveInfo(kCtrl, nullptr, nullptr, nullptr, nullptr, junkMbox(), &a[0], nullptr,
                                            nullptr, nullptr);
                 }});
    r.push_back({"units", {2, 3, 5, 6, 7, 8}, [](VantorumFacadeKV* f, H& a) {
                     uint8_t sizes[20] = {2, 0, 3, 0, 3, 0, 4, 0};
                     return f->getDriveAUInfo(kCtrl, &a[0], &a[1], sizes, &a[2], junkMbox(), &a[3], &a[4], &a[5], 1,
                                              1);
                 }});
    r.push_back({"progress", {2}, [](VantorumFacadeKV* f, H& a) { return f->getDriveProgress(kCtrl, 7, &a[0]); }});
    r.push_back({"erase types", {2}, [](VantorumFacadeKV* f, H& a) {
                     return f->getDriveSecureEraseInfo(kCtrl, 7, &a[0]);
                 }});
    r.push_back({"reconfiguration", {3, 4}, [](VantorumFacadeKV* f, H& a) {
                     uint8_t summary[32] = {}, second[32] = {};
                     return f->getReconfigurInfo(kCtrl, summary, &a[0], &a[1], second, junkMbox());
                 }});
    r.push_back({"key sharing", {3}, [](VantorumFacadeKV* f, H& a) {
                     void* keyId = nullptr;
                     const uint32_t status = f->getDriveKeyID(kCtrl, &keyId, &a[0], junkMbox());
                     ::operator delete(keyId);
                     return status;
                 }});
    return r;
}

// Each answer shape that is no list its reader may walk.
struct Shape {
    const char* name;
    uint8_t headerByte;
    uint16_t available, placed, element;
    uint32_t arrived;   // 0: the whole buffer
};
const Shape kUnfit[] = {
    // A single record's header with bytes 2-7 claiming 100 elements of 64 bytes.
    {"single record's header", 0x39, 100, 100, 64, 0},
    {"no header type", 0x38, 100, 100, 96, 0},
    {"elements of one byte", VT8_HEADER_FILLED_ARRAY, 2, 2, 1, 0},
    {"elements past what arrived", VT8_HEADER_FILLED_ARRAY, 2, 2, 4096, 24},
    {"more placed than it has", VT8_HEADER_FILLED_ARRAY, 0, 1, 96, 0},
};

TEST_F(FacadeTest, EveryDriveListThatDoesNotFitIsAFailedReadOfIt)
{
    for (const DriveRead& read : driveReads()) {
        for (size_t bad = 0; bad < read.lists.size(); ++bad) {
            for (const Shape& shape : kUnfit) {
                SCOPED_TRACE(std::string(read.name) + " list " + std::to_string(bad) + ": " + shape.name);
                sent.clear();
                answer = [&](LibCmdParam* p, unsigned) {
                    for (unsigned i : read.lists)
                        putArray(bufOf(p, i), 0, 0, 0);
                    const unsigned i = read.lists[bad];
                    uint8_t* b = bufOf(p, i);
                    b[0] = shape.headerByte;
                    put16(b, 2, shape.available);
                    put16(b, 4, shape.placed);
                    put16(b, 6, shape.element);
                    if (shape.arrived)
                        p->cmdRsp.dataBufStatus.dataBuffer[i].length = shape.arrived;
                    return 0u;
                };
                std::vector<fw::HeldAnswer> out(6);
                EXPECT_EQ(read.call(f(), out), VT8_STATUS_DATA_BUF_LENGTH);
                EXPECT_EQ(sent.size(), 1u) << "an answer that does not fit is not asked again";
                for (const fw::HeldAnswer& a : out)
                    EXPECT_EQ(a.arrived(), 0u) << "nothing of a failed read is handed over as arrived";
                // A failed row reads the failure as the library's, naming the read.
                Vt8ResponseData told;
                ResponseHandler::getVt8ResponseData(told);
                EXPECT_EQ(told.errorCode, static_cast<int32_t>(VT8_STATUS_DATA_BUF_LENGTH));
                EXPECT_EQ(told.errorType, "Library");
                EXPECT_EQ(told.message.rfind("Could not read ", 0), 0u) << told.message;
            }
        }
    }
}

TEST_F(FacadeTest, DriveListsThatFitAreHandedOverAsTheyArrived)
{
    for (const DriveRead& read : driveReads()) {
        SCOPED_TRACE(read.name);
        sent.clear();
        // Every list with one element of 96 bytes (no record is larger), of
        // which 200 bytes arrived.
        answer = [&](LibCmdParam* p, unsigned) {
            for (unsigned i : read.lists) {
                putArray(bufOf(p, i), 1, 1, 96);
                p->cmdRsp.dataBufStatus.dataBuffer[i].length = 200;
            }
            return 0u;
        };
        std::vector<fw::HeldAnswer> out(6);
        ASSERT_EQ(read.call(f(), out), 0u);
        EXPECT_EQ(sent.size(), 1u);
        for (size_t k = 0; k < read.lists.size(); ++k) {
            EXPECT_EQ(out[k].arrived(), 200u);
            EXPECT_EQ(fw::ReplyArrayView(out[k], 96).count(), 1u);
        }
    }
}

}  // namespace
}  // namespace ftest
