// A library command packet the library builds for itself: a zeroed packet
// of n descriptors for 2/0x202 with its own 112-byte RAID-management frame
// in descriptor 0 (direction 1) and an empty placeholder in descriptor 1.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "storagelib/Vt8Internal.h"

class Vt8WorkPacket {
public:
    Vt8WorkPacket(uint32_t ctrlId, uint32_t opcode, uint32_t buffers, uint64_t context)
        : bytes_(vt8LibCmdParamSize(buffers < 2 ? 2 : buffers), 0)
    {
        std::memset(&frame_, 0, sizeof frame_);
        frame_.header.info = VT8_HEADER_TYPE_SINGLE;
        frame_.header.availableSizeInBytes = sizeof frame_;
        frame_.opcode = opcode;
        LibCmdParam* p = get();
        p->ctrlId = ctrlId;
        p->numDataBufElements = buffers < 2 ? 2 : buffers;
        p->cmdType = VT8_CMD_TYPE_MPI;
        p->cmd = VT8_DCMD_PASSTHRU;
        p->context = context;
        set(0, &frame_, sizeof frame_, VT8_DATA_FLAG_IN_TO_LIB);
        set(1, nullptr, 0, VT8_DATA_FLAG_IN_TO_LIB);
        for (uint32_t i = 2; i < p->numDataBufElements; ++i)
            set(i, nullptr, 0, VT8_DATA_FLAG_OUT_OF_LIB);
    }
    Vt8WorkPacket(const Vt8WorkPacket&) = delete;
    Vt8WorkPacket& operator=(const Vt8WorkPacket&) = delete;

    LibCmdParam* get() { return reinterpret_cast<LibCmdParam*>(bytes_.data()); }
    VT8_DCMD_PASSTHRU_T& frame() { return frame_; }
    VT8_CMD_RSP_T& rsp() { return get()->cmdRsp; }
    void set(uint32_t i, const void* buffer, uint32_t length, uint32_t flags)
    {
        VT8_DATA_BUF_T& d = get()->databuf[i];
        d.u.address = vt8BufAddr(buffer);
        d.length = buffer ? length : 0;
        d.flags = flags;
    }
    // The bytes that arrived in buffer i: what the response reports, never
    // more than the buffer holds.
    size_t arrived(uint32_t i)
    {
        if (i >= get()->numDataBufElements || i >= VT8_MAX_DATA_BUFS)
            return 0;
        const uint32_t reported = rsp().dataBufStatus.dataBuffer[i].length;
        const uint32_t length = get()->databuf[i].length;
        return reported < length ? reported : length;
    }
    // The firmware's status of the command (0 when it accepted it).
    uint16_t fwStatus() { return rsp().fwStatus.extStatus.dcmdStat.fwStatus; }

private:
    std::vector<uint8_t> bytes_;
    VT8_DCMD_PASSTHRU_T frame_;
};
