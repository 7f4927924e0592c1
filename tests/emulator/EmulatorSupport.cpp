/*
 * Runs a test body in a child process set up for the emulator, and turns commands held in vectors
 * into the SG_IO requests that the emulated nodes answer. A firmware command goes through
 * sendDcmd, which wraps it in a management pass-through and hands it to sendMpi; a driver command
 * builds its own smaller request. Both paths end in one ioctl on the emulator's platform, with
 * answers copied or written back into the caller's vectors. The environment must be set before the
 * first use of that platform, so these calls belong inside a body given to inChild.
 */
#include "tests/emulator/EmulatorSupport.h"

#include "emulator/EmulatorPlatform.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace emutest {

// The count lives in each process separately: what a child adds is lost to the parent except
// through the exit code.
int& failures()
{
    static int n = 0;
    return n;
}

ChildResult inChild(const std::string& statePath, const std::string& logPath, const std::function<int()>& body)
{
    return vttest::runInChild([&] {
        setenv("VT8_EMULATOR", statePath.c_str(), 1);
        // Without a log path, a value inherited from the parent's environment is removed, so the
        // child does not log to it.
        if (!logPath.empty()) setenv("VT8_EMULATOR_LOG", logPath.c_str(), 1);
        else unsetenv("VT8_EMULATOR_LOG");
        unsetenv("SYSFS_PATH");
        int rc = body();
        // The body's own non-zero result wins; a body that returns 0 after failed checks still
        // ends with 3.
        return rc != 0 ? rc : (failures() ? 3 : 0);
    });
}

const Vt8Platform& emu() { return *vt8EmulatorPlatform(); }

uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
// Widening before the shift keeps a high half of 0x8000 or more out of signed overflow. Bytes 78
// 56 34 12 give 0x5678 | 0x1234 << 16 = 0x12345678.
uint32_t le32(const uint8_t* p) { return uint32_t(le16(p)) | (uint32_t(le16(p + 2)) << 16); }
uint64_t le64(const uint8_t* p) { return uint64_t(le32(p)) | (uint64_t(le32(p + 4)) << 32); }

namespace {

bool isOut(uint8_t t) { return t == VT8_BUF_TYPE_RAID_MGMT_CMD || t == VT8_BUF_TYPE_DATA_OUT; }
bool isIn(uint8_t t)
{
    return t == VT8_BUF_TYPE_RAID_MGMT_RESPONSE || t == VT8_BUF_TYPE_DATA_IN ||
           t == VT8_BUF_TYPE_MPI_REPLY_OR_STATUS || t == VT8_BUF_TYPE_ERROR_RESPONSE;
}

}  // namespace

int sendMpi(int fd, int node, std::vector<Entry>& entries, const std::vector<uint8_t>& message)
{
    std::vector<uint8_t> packet(vt8BsgMpiCmdSize(entries.size()), 0);
    auto* cmd = reinterpret_cast<Vt8BsgMpiCmd*>(packet.data());
    cmd->kind = VT8_BSG_MPI_CMD;
    cmd->nodeNumber = static_cast<uint8_t>(node);
    cmd->timeout = 180;
    // The plus one is the request message, which gets the last entry. The field is one byte, so at
    // most 254 entries fit.
    cmd->numEntries = static_cast<uint8_t>(entries.size() + 1);
    std::vector<uint8_t> dout, din;
    for (size_t i = 0; i < entries.size(); ++i) {
        Vt8BsgBufEntry e{};
        e.bufType = entries[i].type;
        e.bufLength = static_cast<uint32_t>(entries[i].data.size());
        std::memcpy(packet.data() + 24 + 8 * i, &e, sizeof e);
        // A type that is neither out nor in, such as the tests' empty type 0 entry, keeps its
        // place in the list but adds no bytes.
        if (isOut(e.bufType)) dout.insert(dout.end(), entries[i].data.begin(), entries[i].data.end());
        if (isIn(e.bufType)) din.resize(din.size() + e.bufLength, 0xFF);
    }
    Vt8BsgBufEntry last{};
    last.bufType = VT8_BUF_TYPE_MPI_REQUEST;
    last.bufLength = static_cast<uint32_t>(message.size());
    std::memcpy(packet.data() + 24 + 8 * entries.size(), &last, sizeof last);
    dout.insert(dout.end(), message.begin(), message.end());

    Vt8SgIoV4 h{};
    h.guard = 'Q';
    h.subprotocol = 2;
    h.request_len = static_cast<uint32_t>(packet.size());
    // The header holds raw addresses, so these vectors must not grow between here and the ioctl.
    h.request = reinterpret_cast<uintptr_t>(packet.data());
    h.dout_xfer_len = static_cast<uint32_t>(dout.size());
    h.dout_xferp = reinterpret_cast<uintptr_t>(dout.data());
    h.din_xfer_len = static_cast<uint32_t>(din.size());
    h.din_xferp = reinterpret_cast<uintptr_t>(din.data());
    h.timeout = 200000;
    int rc = emu().ioctl(fd, VT8_IOCTL_SG_IO, &h);
    if (rc != 0) return rc;
    // Walks the in-area in the order it was laid out: in-buffers of 36, 20 and 64 bytes start at
    // 0, 36 and 56.
    size_t at = 0;
    for (Entry& e : entries) {
        if (!isIn(e.type)) continue;
        if (!e.data.empty()) std::memcpy(e.data.data(), din.data() + at, e.data.size());
        at += e.data.size();
    }
    return 0;
}

int sendDcmd(int fd, int node, Dcmd& cmd)
{
    std::vector<Entry> entries;
    Mpi3RaidMgmtFrame frame{};
    frame.one = 1;
    frame.frameLength = 80;
    frame.five = 5;
    frame.opcode = cmd.opcode;
    std::memcpy(frame.mbox, cmd.mbox, 32);
    Entry f{VT8_BUF_TYPE_RAID_MGMT_CMD, std::vector<uint8_t>(sizeof frame)};
    std::memcpy(f.data.data(), &frame, sizeof frame);
    entries.push_back(f);
    // The plus one stands for buffer 0, since cmd.data begins at databuf[1].
    entries.push_back({VT8_BUF_TYPE_RAID_MGMT_RESPONSE, std::vector<uint8_t>(mpi3RaidMgmtResponseSize(cmd.data.size() + 1))});
    entries.push_back({VT8_BUF_TYPE_MPI_REPLY_OR_STATUS, std::vector<uint8_t>(MPI3_RAID_MGMT_REPLY_SIZE)});
    for (const Entry& e : cmd.data) entries.push_back(e);
    Mpi3MgmtPassthroughRequest req{};
    req.header.function = MPI3_FUNCTION_MGMT_PASSTHROUGH;
    std::vector<uint8_t> message(32);
    std::memcpy(message.data(), &req, 32);
    int rc = sendMpi(fd, node, entries, message);
    if (rc != 0) return rc;
    cmd.responseBytes = entries[1].data;
    // The response's length varies with the number of buffers, so the smaller size bounds the
    // copy.
    std::memcpy(&cmd.response, cmd.responseBytes.data(), sizeof cmd.response < cmd.responseBytes.size() ? sizeof cmd.response : cmd.responseBytes.size());
    cmd.reply = entries[2].data;
    // The first three entries are the frame, response and reply, hence the offset of 3.
    for (size_t i = 0; i < cmd.data.size(); ++i) cmd.data[i].data = entries[3 + i].data;
    return 0;
}

int sendDriverCommand(int fd, int node, uint8_t opcode, std::vector<uint8_t>* in, const std::vector<uint8_t>* out)
{
    Vt8BsgDrvCmd cmd{};
    cmd.kind = VT8_BSG_DRV_CMD;
    cmd.nodeNumber = static_cast<uint8_t>(node);
    cmd.opcode = opcode;
    Vt8SgIoV4 h{};
    h.guard = 'Q';
    h.subprotocol = 2;
    h.request_len = sizeof cmd;
    h.request = reinterpret_cast<uintptr_t>(&cmd);
    if (in) {
        // Clears what an earlier call left in a reused vector, so old bytes cannot pass for a new
        // answer.
        std::fill(in->begin(), in->end(), 0xFF);
        h.din_xfer_len = static_cast<uint32_t>(in->size());
        h.din_xferp = reinterpret_cast<uintptr_t>(in->data());
    }
    if (out) {
        h.dout_xfer_len = static_cast<uint32_t>(out->size());
        h.dout_xferp = reinterpret_cast<uintptr_t>(out->data());
    }
    return emu().ioctl(fd, VT8_IOCTL_SG_IO, &h);
}

}  // namespace emutest
