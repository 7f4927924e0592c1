// A scripted firmware for one controller's drives behind the recording
// library stand-in: it answers the drive information, logical-unit,
// allowed-operations, progress, erase-information and reconfiguration
// commands from hand-built records, plays the drives for SCSI and NVMe
// pass-through, and records every command with its mailbox and buffers.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "../controller/FakeLibrary.h"
#include "controller/Controller.h"
#include "controller/ControllerId.h"
#include "model/FirmwareDriveData.h"
#include "model/PhysicalDevice.h"
#include "tests/model/ModelFakes.h"

namespace drvfake {

// A record with its populated twin; set() marks the field filled.
template <size_t N>
struct Twinned {
    std::array<uint8_t, N> value{};
    std::array<uint8_t, N> twin{};
    void set(size_t at, size_t width, uint64_t v)
    {
        for (size_t i = 0; i < width; ++i) {
            value[at + i] = static_cast<uint8_t>(v >> (8 * i));
            twin[at + i] = 0xFF;
        }
    }
    void setBit(size_t at, unsigned bit, bool on)
    {
        value[at] = static_cast<uint8_t>(on ? value[at] | (1u << bit) : value[at] & ~(1u << bit));
        twin[at] |= static_cast<uint8_t>(1u << bit);
    }
    void unfill(size_t at, size_t width)
    {
        for (size_t i = 0; i < width; ++i)
            twin[at + i] = 0;
    }
};

struct Path {
    uint64_t address = 0;
    uint8_t flags = 0x03;      // valid, primary
    uint8_t speed = 4;
    uint8_t receptacle = 0xFF;
    uint8_t width = 1;
    uint16_t encl = 252;
};

struct Lu {
    std::array<uint8_t, 16> ref{};
    Twinned<88> info;
};

struct Drive {
    uint16_t pid = 0;
    Twinned<56> st;
    Twinned<64> dyn;
    uint8_t ddf = 0;
    uint8_t notCertified = 0;
    std::array<uint8_t, 544> compliance{};
    std::vector<Path> paths;
    std::vector<Lu> lus;
    std::vector<uint8_t> scsiInquiry, identify, vpd83;   // data of the first element
    uint32_t inquirySlot = 256;                          // data bytes each element holds
    uint8_t allowed15 = 0;
    std::vector<uint8_t> progress;                       // one element (48 bytes), empty: none
    std::vector<std::array<uint8_t, 24>> eraseTypes;
    uint32_t infoFailure = 0;                            // status of a failing drive-information read
};

// A SAS, SATA or NVMe drive (interface 1, 2, 3) with every field filled:
// one primary path in enclosure 252, one logical unit of the given block
// size, standard INQUIRY and identify data.
Drive makeDrive(uint16_t pid, uint8_t interfaceType, uint16_t slot, uint16_t blockSize = 512,
                uint64_t blocks = 1000000, uint16_t fwState = 2);
// Adds a logical unit (namespace id, 8-byte LUN as its first two bytes).
void addLu(Drive& d, uint32_t nsid, uint8_t lun0, uint8_t lun1, uint16_t blockSize, uint64_t raw, uint64_t coerced,
           uint16_t status);
std::vector<uint8_t> standardInquiry(const char* vendor, const char* product, const char* revision);
// ATA IDENTIFY DEVICE data (512 bytes) with its strings stored word-swapped.
std::vector<uint8_t> ataIdentify(const std::string& serial, const std::string& model, const std::string& firmware);
// NVMe Identify Controller data (first 256 bytes).
std::vector<uint8_t> nvmeIdentify(const std::string& serial, const std::string& model, const std::string& firmware);

struct Sent {
    uint16_t cmd = 0;
    uint32_t opcode = 0;
    std::array<uint8_t, 32> mbox{};
    std::vector<std::vector<uint8_t>> data;   // every buffer with its bytes
    std::vector<uint8_t> cdb;                 // SCSI pass-through
    uint16_t devicePid = 0;
};

class Firmware {
public:
    Firmware();
    ~Firmware();

    std::map<uint16_t, Drive> drives;
    std::vector<Sent> sent;
    // Answers a SCSI command to a drive: fills data (length bytes) and
    // returns the status; unset: every command succeeds with zeros.
    std::function<uint32_t(uint16_t pid, const std::vector<uint8_t>& cdb, uint8_t* data, uint32_t length)> scsi;
    // Sense data a SCSI command ends with (a check condition); unset or
    // empty: none.
    std::function<std::vector<uint8_t>(uint16_t pid, const std::vector<uint8_t>& cdb)> sense;
    // Status answered for other firmware commands (0 success).
    uint32_t commandStatus = 0;
    // Reconfiguration information (32 bytes with twin) and its arrays' elements.
    std::array<uint8_t, 32> reconfig{}, reconfigTwin{};
    std::vector<std::vector<uint8_t>> reconfigOptions, reconfigFormats;

    size_t count(uint32_t opcode) const;
    const Sent* last(uint32_t opcode) const;

    Controller* controller() { return controller_; }
    // A drive data object for a drive of this firmware.
    FirmwareDriveData* data(uint16_t pid, uint16_t encl = 252, uint16_t slot = 0);
    // A drive element over a new drive data object (both owned here).
    PhysicalDevice* element(uint16_t pid, uint16_t encl = 252, uint16_t slot = 0);

    modeltest::LinkScope links;

private:
    uint32_t answer(LibCmdParam* p);
    fake::Library library_;
    TriModeCtrlId id_;
    Controller* controller_;
    std::vector<FirmwareDriveData*> made_;
    std::vector<PhysicalDevice*> elements_;
};

}  // namespace drvfake
