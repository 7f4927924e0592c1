// Runs library commands in a child process bound to a copy of an emulator
// fixture and brings back what the child reported, the requests the
// emulator answered for it and the state file afterwards.
#pragma once

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "storagelib/abi/Vt8LibTypes.h"
#include "tests/storagelib/StorageTestSupport.h"

namespace devtest {

using nlohmann::json;

struct Run {
    json results = json::object();    // what the body reported
    json state;                       // the state file afterwards
    std::vector<json> requests;       // request log lines after library start-up
    int exitCode = -1;
    std::string err;
};

// The fixture (emulator/fixtures/<name>) is edited, written to a temporary
// directory, the library is started against it and body runs with the first
// listed controller's id; the library is shut down afterwards.
Run run(const std::string& fixture, const std::function<void(json&)>& edit,
        const std::function<void(uint32_t ctrlId, json& results)>& body);

// Requests of one kind ("scsi", "nvme", "smp", "dcmd", ...) in a run's log.
std::vector<json> requestsOf(const Run& r, const std::string& kind);

// The drive (or virtual drive) with this id in a state file's first controller.
json& drive(json& state, unsigned pid);
json& virtualDrive(json& state, unsigned id);
// Adds a fault to the first controller.
void addFault(json& state, const json& fault);

// 2/0x200: a SCSI command to a device; the packet is kept in `p`.
struct Scsi {
    uint16_t pid = 0;
    std::vector<uint8_t> cdb;
    uint8_t direction = 0;        // 0 none, 1 out, 2 in
    void* data = nullptr;
    uint32_t length = 0;
    uint8_t lun[8] = {0};
};
uint32_t sendScsi(uint32_t ctrlId, const Scsi& s, libtest::Packet& p);

// 2/0x203: an NVMe admin command (64 bytes) with data in.
uint32_t sendNvmeAdmin(uint32_t ctrlId, uint16_t pid, const std::vector<uint8_t>& command64, void* data,
                       uint32_t length, libtest::Packet& p);

// 2/0x201: an SMP frame to the expander at `sas`.
uint32_t sendSmp(uint32_t ctrlId, uint64_t sas, const std::vector<uint8_t>& request, void* response,
                 uint32_t length, libtest::Packet& p);

// The response area of a packet as JSON (statuses, SCSI and NVMe details,
// buffer results of the first n buffers).
json responseOf(libtest::Packet& p, unsigned buffers);

std::string hex(const void* data, size_t length);
std::string ascii(const void* data, size_t length);

}  // namespace devtest
