/*
 * Each test scenario runs in a child process: run() edits a fixture, starts the library against
 * it, and lets the test's body issue commands. The send functions fill a pass-through record,
 * attach it and the caller's buffers to a packet and submit it; responseOf() then flattens the
 * reply into JSON for the body to store. Child and parent exchange everything through files in one
 * temporary directory, so assertions belong in the parent, on the returned Run. The send functions
 * keep their records in static storage, so two packets of one kind must not be in use together.
 */
#include "tests/emu_devices/DeviceRun.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "storagelib/Vt8Internal.h"
#include "storagelib/platform/Vt8Platform.h"
#include "tests/support/TestSupport.h"

namespace devtest {

Run run(const std::string& fixture, const std::function<void(json&)>& edit,
        const std::function<void(uint32_t, json&)>& body)
{
    vttest::TempDir dir;
    json state = json::parse(vttest::readFile(vttest::sourcePath("emulator/fixtures/" + fixture)));
    if (edit)
        edit(state);
    const std::string statePath = dir.file("state.json");
    const std::string logPath = dir.file("requests.log");
    const std::string resultPath = dir.file("result.json");
    const std::string markPath = dir.file("mark.txt");
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // child starts.
    std::ofstream(statePath) << state.dump(1);

    // Directory and environment change in the child only, and before initLibrary. Exit code 2
    // means the directory change failed, 3 that the library did not start.
    vttest::ChildResult child = vttest::runInChild([&] {
        if (chdir(dir.path().c_str()) != 0)
            return 2;
        setenv("VT8_EMULATOR", statePath.c_str(), 1);
        setenv("VT8_EMULATOR_LOG", logPath.c_str(), 1);
        unsetenv("SYSFS_PATH");
        vt8SetPlatform(nullptr);
        std::vector<uint8_t> list(1024, 0);
        if (libtest::initLibrary(list) != 0)
            return 3;
        VT8_CTRL_LIST_ENTRY_T first;
        std::memcpy(&first, list.data() + 8, sizeof first);
        // Notes how long the log is once start-up is done, so the parent can drop the start-up
        // requests. This must come after initLibrary and before body.
        std::ofstream(markPath) << vttest::readFile(logPath).size();
        json results = json::object();
        body(vt8ListEntryCtrlId(first), results);
        std::ofstream(resultPath) << results.dump();
        libtest::exitLibrary();
        return 0;
    });
    Run r;
    r.exitCode = child.exitCode;
    r.err = child.err;
    // A non-fatal check, since gtest's ASSERT macros need a void function. After a failure the
    // rest is still collected, and results stays an empty object if nothing was written.
    EXPECT_EQ(child.exitCode, 0) << child.err;
    std::string mark = vttest::readFile(markPath);
    std::string log = vttest::readFile(logPath);
    // With a mark of 1200 and a log of 1500 bytes, only the last 300 are parsed. The clamp matters
    // because substr throws when the start lies beyond the end.
    std::istringstream lines(log.substr(mark.empty() ? 0 : std::min<size_t>(std::stoul(mark), log.size())));
    std::string line;
    while (std::getline(lines, line))
        if (!line.empty())
            r.requests.push_back(json::parse(line));
    std::string result = vttest::readFile(resultPath);
    if (!result.empty())
        r.results = json::parse(result);
    r.state = json::parse(vttest::readFile(statePath));
    return r;
}

std::vector<json> requestsOf(const Run& r, const std::string& kind)
{
    std::vector<json> out;
    for (const json& q : r.requests)
        if (q.value("kind", "") == kind)
            out.push_back(q);
    return out;
}

// The reference points into state, so assigning through it edits the fixture. A miss fails the
// test but still returns a static null value, which keeps the reference valid.
json& drive(json& state, unsigned pid)
{
    for (json& d : state["controllers"][0]["drives"])
        if (d["id"] == pid)
            return d;
    ADD_FAILURE() << "no drive " << pid;
    static json none;
    return none;
}

json& virtualDrive(json& state, unsigned id)
{
    for (json& v : state["controllers"][0]["virtualDrives"])
        if (v["id"] == id)
            return v;
    ADD_FAILURE() << "no virtual drive " << id;
    static json none;
    return none;
}

void addFault(json& state, const json& fault) { state["controllers"][0]["faults"].push_back(fault); }

uint32_t sendScsi(uint32_t ctrlId, const Scsi& s, libtest::Packet& p)
{
    // Static, so the record outlives this call while the caller still holds the packet; the next
    // call overwrites it.
    static VT8_SCSI_PASSTHRU_T rec;
    std::memset(&rec, 0, sizeof rec);
    rec.header.info = VT8_HEADER_TYPE_SINGLE;
    rec.header.availableSizeInBytes = sizeof rec;
    std::memcpy(rec.lun, s.lun, 8);
    rec.persistentId = s.pid;
    rec.direction = s.direction;
    rec.cdbLength = static_cast<uint8_t>(s.cdb.size());
    std::memcpy(rec.cdb, s.cdb.data(), std::min<size_t>(s.cdb.size(), sizeof rec.cdb));
    p->ctrlId = ctrlId;
    p.buf(0, &rec, sizeof rec, VT8_DATA_FLAG_IN_TO_LIB);
    // The caller decides at packet construction whether there is a data buffer. Direction 0 is
    // flagged as output too, with whatever pointer and length the caller gave.
    if (p->numDataBufElements > 1)
        p.buf(1, s.data, s.length, s.direction == 1 ? VT8_DATA_FLAG_IN_TO_LIB : VT8_DATA_FLAG_OUT_OF_LIB);
    return ProcessLibCommand8(p.get());
}

uint32_t sendNvmeAdmin(uint32_t ctrlId, uint16_t pid, const std::vector<uint8_t>& command64, void* data,
                       uint32_t length, libtest::Packet& p)
{
    static VT8_NVME_PASSTHRU_T rec;
    std::memset(&rec, 0, sizeof rec);
    rec.header.info = VT8_HEADER_TYPE_SINGLE;
    rec.header.availableSizeInBytes = sizeof rec;
    rec.persistentId = pid;
    // The direction follows from the pointer alone: 2 with a buffer, 0 without.
    rec.direction = data ? 2 : 0;
    rec.flags = 1;
    rec.encapsulatedCmdLength = static_cast<uint16_t>(command64.size());
    std::memcpy(rec.encapsulatedNVMeCmd, command64.data(), std::min<size_t>(command64.size(), 128));
    rec.dataLength = length;
    p->ctrlId = ctrlId;
    p.buf(0, &rec, sizeof rec, VT8_DATA_FLAG_IN_TO_LIB);
    if (p->numDataBufElements > 1)
        p.buf(1, data, length, VT8_DATA_FLAG_OUT_OF_LIB);
    return ProcessLibCommand8(p.get());
}

uint32_t sendSmp(uint32_t ctrlId, uint64_t sas, const std::vector<uint8_t>& request, void* response,
                 uint32_t length, libtest::Packet& p)
{
    static VT8_SMP_PASSTHRU_T rec;
    static std::vector<uint8_t> frame;
    // Callers may pass a temporary request, so the bytes are copied to storage that lasts beyond
    // this call.
    frame = request;
    std::memset(&rec, 0, sizeof rec);
    rec.header.info = VT8_HEADER_TYPE_SINGLE;
    rec.header.availableSizeInBytes = sizeof rec;
    rec.physicalPort = 0xFF;
    rec.SASAddress = sas;
    p->ctrlId = ctrlId;
    p.buf(0, &rec, sizeof rec, VT8_DATA_FLAG_IN_TO_LIB);
    if (p->numDataBufElements > 1)
        p.buf(1, frame.data(), static_cast<uint32_t>(frame.size()), VT8_DATA_FLAG_IN_TO_LIB);
    if (p->numDataBufElements > 2)
        p.buf(2, response, length, VT8_DATA_FLAG_OUT_OF_LIB);
    return ProcessLibCommand8(p.get());
}

std::string hex(const void* data, size_t length)
{
    static const char* digits = "0123456789abcdef";
    std::string s;
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < length; ++i) {
        // High nibble first: 0x4F becomes "4f".
        s.push_back(digits[p[i] >> 4]);
        s.push_back(digits[p[i] & 15]);
    }
    return s;
}

std::string ascii(const void* data, size_t length)
{
    std::string s(static_cast<const char*>(data), length);
    // Only trailing padding goes; leading and inner blanks stay.
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0'))
        s.pop_back();
    return s;
}

json responseOf(libtest::Packet& p, unsigned buffers)
{
    VT8_CMD_RSP_T& r = p.rsp();
    json j;
    j["VTStatus"] = r.VTStatus;
    j["comStatus"] = r.comStatus;
    j["VTExtStat"] = r.VTExtStat;
    j["IOCStatus"] = r.fwStatus.IOCStatus;
    j["IOCLogInfo"] = r.fwStatus.IOCLogInfo;
    // Sense data is also reported when its length is nonzero under another extended status.
    // Otherwise these keys are absent, so tests check with contains() first.
    if (r.VTExtStat == VT8_EXT_STAT_SCSI || r.fwStatus.extStatus.scsiStat.senseDataLength) {
        const VT8_SCSI_STAT_T& s = r.fwStatus.extStatus.scsiStat;
        j["scsiStatus"] = s.scsiStatus;
        j["scsiState"] = s.scsiState;
        j["senseDataLength"] = s.senseDataLength;
        // The dump is capped at the array's size, while senseDataLength above keeps the reported
        // value.
        j["sense"] = hex(s.senseData, std::min<uint32_t>(s.senseDataLength, sizeof s.senseData));
        j["cdb"] = hex(s.cdb, 16);
    }
    if (r.VTExtStat == VT8_EXT_STAT_NVME) {
        j["errorResponseCount"] = r.fwStatus.extStatus.nvmeStat.errorResponseCount;
        j["completion"] = hex(r.fwStatus.extStatus.nvmeStat.errorResponseData, 16);
    }
    if (r.VTExtStat == VT8_EXT_STAT_RAID_MGMT) {
        j["fwStatus"] = r.fwStatus.extStatus.dcmdStat.fwStatus;
        j["fwExt0"] = r.fwStatus.extStatus.dcmdStat.fwExtStatus[0];
    }
    j["numberOfElements"] = r.dataBufStatus.numberOfElements;
    j["buffers"] = json::array();
    // Each entry is a [length, status] pair, so buffers[1][0] is the length of the second buffer,
    // 512 after a one-block read.
    for (unsigned i = 0; i < buffers; ++i)
        j["buffers"].push_back({p.bufLength(i), p.bufStatus(i)});
    return j;
}

}  // namespace devtest
