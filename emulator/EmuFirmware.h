// The controller's firmware flash: two copies of every component, the
// images a download leaves pending and their activation, and the MPI
// component-image download (function 6) and upload (function 7) requests.
// Also the builder of component images, which the tests use for theirs.
#pragma once

#include "emulator/EmuFaults.h"
#include "emulator/EmuMpi.h"
#include "emulator/EmuRecords.h"

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vt8emu {

// ---- component images ------------------------------------------------------

// Version in numbers: u16 build at 0, u16 customer part at 2, PhaseMinor,
// PhaseMajor, GenMinor, GenMajor.
using ImageVersion = std::array<uint8_t, 8>;
// "8.12.1.0-00000-00007" → GenMajor 8, GenMinor 12, PhaseMajor 1, PhaseMinor
// 0, customer part 0, build 7 (missing numbers are 0).
ImageVersion versionFromText(const std::string& text);

struct ComponentSpec {
    uint32_t signature = 0;            // Signature1
    std::string versionText;
    ImageVersion version{};
    uint32_t flags = 0;                // header Flags
    uint32_t securityVersion = 0;
    size_t bodySize = 768;             // bytes behind the 256-byte header
    uint8_t fill = 0;                  // names the body's bytes, which never repeat (EmuContent.h)
    std::vector<std::pair<std::string, std::string>> variables;   // PBLP variable list
};

// One manifest image reference.
struct ManifestReference {
    uint32_t signature = 0;
    ImageVersion version{};
    std::string versionText;
};

struct ManifestSpec {
    std::string packageVersionText;
    uint32_t securityVersion = 0;
    uint16_t vendorId = 0, deviceId = 0, subVendorId = 0, subsystemId = 0;
    std::vector<ManifestReference> references;
};

// A CRC-correct component image: header, version texts and body.
Bytes buildComponent(const ComponentSpec& spec);
// A CRC-correct manifest (MANF) component.
Bytes buildManifest(const ManifestSpec& spec);
// Writes the CRC word of a component after its bytes changed.
void sealComponent(Bytes& component);

// ---- the firmware side -----------------------------------------------------

// Answers an MPI component-image download (function 6) or upload (7).
void componentImageDownload(MpiRequest& req, const FaultAnswer& fault, json& log);
void componentImageUpload(MpiRequest& req, const FaultAnswer& fault, json& log);

// A controller reset: an offline activation that waits for it takes place.
void firmwareReset(size_t index);

// The flash copy the controller booted from: IOC Facts IOCExceptions bit 0.
unsigned bootCopy(size_t index);

}  // namespace vt8emu
