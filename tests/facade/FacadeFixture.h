// A recording stand-in for the library entry (the controller tests' fake)
// with a scripted answer per sent command, for checking what each facade
// method sends and how it takes the answer.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <vector>

#include "../controller/FakeLibrary.h"
#include "facade/FacadeCmd.h"
#include "facade/VantorumFacade.h"
#include "output/DebugLog.h"

namespace ftest {

constexpr uint32_t kCtrl = 5;
constexpr uint32_t kCtrlRef = 0xA1B2C3D4;

// What one library command carried when it was sent.
struct Sent {
    uint8_t cmdType = 0;
    uint16_t cmd = 0;
    uint32_t ctrlId = 0;
    uint64_t smallParams = 0;
    std::vector<uint8_t> frame;                 // 112 bytes of a DCMD, else empty
    std::vector<_VT8_DATA_BUF_T> bufs;
    std::vector<std::vector<uint8_t>> toData;   // contents of buffers sent to the controller

    uint32_t opcode() const { return frame.size() >= 12 ? u32(frame, 8) : 0; }
    const uint8_t* mbox() const { return frame.data() + 16; }
    static uint32_t u32(const std::vector<uint8_t>& v, size_t off)
    {
        uint32_t x;
        std::memcpy(&x, v.data() + off, 4);
        return x;
    }
};

inline uint8_t* bufOf(LibCmdParam* p, unsigned i) { return fake::buffer(p, i); }
inline void put16(void* b, size_t off, uint16_t v) { std::memcpy(static_cast<uint8_t*>(b) + off, &v, 2); }
inline void put32(void* b, size_t off, uint32_t v) { std::memcpy(static_cast<uint8_t*>(b) + off, &v, 4); }
// An array header as the firmware writes it (type 2, status 7).
inline void putArray(void* b, uint16_t available, uint16_t placed, uint16_t element)
{
    static_cast<uint8_t*>(b)[0] = VT8_HEADER_FILLED_ARRAY;
    put16(b, 2, available);
    put16(b, 4, placed);
    put16(b, 6, element);
}

// A 32-byte mailbox value of 0xEE bytes: whatever a method does not name
// must not reach the frame.
inline KV8_DCMD_MBOX junkMbox()
{
    KV8_DCMD_MBOX m;
    std::memset(&m, 0xEE, sizeof(m));
    return m;
}

class FacadeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        debugLevel = 0;
        lib_.handler = [this](LibCmdParam* p) { return onCommand(p); };
    }

    // The answer to everything but the controller reference read; index
    // counts the commands sent so far (reference reads excluded).
    std::function<uint32_t(LibCmdParam*, unsigned index)> answer;
    uint32_t refReadStatus = 0;
    uint32_t refValue = kCtrlRef;

    std::vector<Sent> sent;     // everything but the reference reads
    unsigned refReads = 0;

    VantorumFacadeKV* f() { return VantorumFacadeKV::getInstance(); }

private:
    uint32_t onCommand(LibCmdParam* p)
    {
        bool dcmd = p->cmdType == VT8_CMD_TYPE_MPI && p->cmd == VT8_DCMD_PASSTHRU;
        if (dcmd && fake::frame(p)->opcode == KV8_DCMD_CTRL_INFO_GET && p->numDataBufElements == 3) {
            ++refReads;
            if (refReadStatus != 0)
                return fake::answer(p, refReadStatus);
            put32(bufOf(p, 2), 8, refValue);
            fake::markFilled(p, 2);
            return fake::answer(p, 0);
        }
        Sent s;
        s.cmdType = p->cmdType;
        s.cmd = p->cmd;
        s.ctrlId = p->ctrlId;
        std::memcpy(&s.smallParams, p->smallParams, 8);
        for (uint32_t i = 0; i < p->numDataBufElements; ++i) {
            const _VT8_DATA_BUF_T& d = p->databuf[i];
            s.bufs.push_back(d);
            if (dcmd && i == 0) {
                const uint8_t* b = reinterpret_cast<const uint8_t*>(d.u.address);
                s.frame.assign(b, b + VT8_DCMD_FRAME_SIZE);
            }
            if (d.flags == VT8_DATA_FLAG_IN_TO_LIB && d.u.address && d.length) {
                const uint8_t* b = reinterpret_cast<const uint8_t*>(d.u.address);
                s.toData.emplace_back(b, b + d.length);
            } else {
                s.toData.emplace_back();
            }
        }
        sent.push_back(s);
        unsigned index = static_cast<unsigned>(sent.size() - 1);
        uint32_t status = answer ? answer(p, index) : 0;
        // What the scripted firmware wrote counts as filled: the whole
        // buffer, unless the script said how much arrived.
        for (uint32_t i = 0; i < p->numDataBufElements && i < VT8_MAX_DATA_BUFS; ++i) {
            if (p->databuf[i].flags != VT8_DATA_FLAG_OUT_OF_LIB)
                continue;
            const uint32_t arrived = p->cmdRsp.dataBufStatus.dataBuffer[i].length;
            fake::markFilled(p, i);
            if (arrived != 0)
                p->cmdRsp.dataBufStatus.dataBuffer[i].length = arrived;
        }
        return fake::answer(p, status);
    }

    fake::Library lib_;
};

}  // namespace ftest
