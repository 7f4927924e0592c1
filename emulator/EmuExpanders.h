// The expanders of an emulated controller: an enclosure served by an
// expander (type 2) carries "expander" {sasAddress, numPhys, uplink, zoning,
// phys, routes, chip}. One phy model answers the configuration pages of the
// SAS topology (SAS IO Unit Page 0, Device Page 0, SAS Expander Pages 0/1)
// and the SMP functions the expander serves.
#pragma once

#include "emulator/EmuDevices.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vt8emu {

struct ExpanderModel {
    size_t ctrl = 0;
    int enclosure = -1;               // index in "enclosures"
    const json* encl = nullptr;
    const json* x = nullptr;          // the "expander" object
    std::string where;
    uint16_t enclId = 0;
    uint64_t sasAddress = 0;
    uint64_t logicalId = 0;           // enclosure logical identifier
    uint16_t handle = 0;
    unsigned numPhys = 0;
    std::vector<unsigned> controllerPhys;   // uplink to the controller
    int parent = -1;                        // index in expanderModels
    std::vector<unsigned> parentPhys;       // the parent's phys of the uplink
    std::vector<unsigned> upPhys;           // own phys of the uplink
    unsigned sesPhy = 0;                    // the virtual phy of the SES device
    uint8_t ioUnitPort = 0;
    bool zoning = false;
};

// What one phy (of the controller or an expander) is attached to.
struct PhyLink {
    enum Kind { None, Drive, Ses, Expander, Controller } kind = None;
    const Device* device = nullptr;   // Drive, Ses
    int expander = -1;                // Expander: index in expanderModels
    unsigned remotePhy = 0;           // the attached phy's identifier
};

// The expanders of a controller in enclosure order (cached per state).
const std::vector<ExpanderModel>& expanderModels(size_t ctrl);
int expanderBySas(size_t ctrl, uint64_t sas);
int expanderByHandle(size_t ctrl, uint16_t handle);
PhyLink expanderPhyLink(size_t ctrl, const ExpanderModel& x, unsigned phy);
PhyLink controllerPhyLink(size_t ctrl, unsigned phy);
// The SAS address of what a link reaches (0 none).
uint64_t linkSasAddress(size_t ctrl, const PhyLink& link);
// Page builders; false when the page does not exist.
bool buildSasIOUnitPage0(size_t ctrl, Bytes& page);
// A phy's link rate as the state gives it: the SAS code, or a text such as
// "12.0Gb/s" (0 when the text names no rate).
uint8_t sasRateCode(const json& value, const std::string& where);

bool buildSasExpanderPage(size_t ctrl, uint8_t number, uint32_t address, Bytes& page);
// Device Page 0 of an expander (by handle), false when none has it.
bool fillExpanderDevicePage0(size_t ctrl, uint16_t handle, Bytes& page);
// Where a drive or SES device sits behind an expander: its expander's
// handle, phy and IO unit port; false when it is not behind one.
bool deviceBehindExpander(size_t ctrl, const Device& d, uint16_t& parent, uint8_t& phy, uint8_t& port);
// An SMP response frame head of `size` bytes (without CRC), zero-filled.
Bytes smpResponse(uint8_t function, uint8_t result, size_t size);
// Writes the expander change count (bytes 4-5) into a response of a
// standard SMP function: every response of one expander carries the same.
void putExpanderChangeCount(Bytes& response, uint16_t count);
// The answer frame (without CRC) of an SMP request to an expander of the
// model; false when no such expander.
bool answerModelSmp(size_t ctrl, uint64_t sas, const uint8_t* request, size_t length, Bytes& answer);
// Checks the expander members of a controller's enclosures (fatal on error).
void checkExpanders(const json& ctrl, const std::string& where);

}  // namespace vt8emu
