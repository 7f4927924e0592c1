// Firmware images in the storage library: the validators that run before a
// download (package header and PCI identity, component lengths and CRCs,
// PSOC part number, FMC device key basis), the walks they share with the
// image details, and the flash reads of component images.
//
// Every walk is bounded by the bytes of the image: an offset or length that
// leaves the image is a validation failure (0x1000000F), never a read.
#pragma once

#include <cstdint>
#include <functional>

#include "storagelib/abi/Mpi3Internal.h"
#include "storagelib/abi/Vt8LibTypes.h"

// Statuses of the image checks.
constexpr uint32_t VT8_STATUS_IMAGE_INVALID = 0x1000000F;
constexpr uint32_t VT8_STATUS_NVDATA_INVALID = 0x1000001C;
constexpr uint32_t VT8_STATUS_PLDM_CHECKSUM = 0x10000026;
constexpr uint32_t VT8_STATUS_FMC_SKIPPED = 0x10000028;
constexpr uint32_t VT8_STATUS_FMC_KEY_BASIS = 0x10000029;
constexpr uint32_t VT8_STATUS_IMAGE_CRC = 0x1000002B;
constexpr uint32_t VT8_STATUS_PSOC_PART_MISSING = 0x10000035;
constexpr uint32_t VT8_STATUS_PNP_MISMATCH = 0x10000036;
constexpr uint32_t VT8_STATUS_UNKNOWN_COMPONENT = 0x10000037;
constexpr uint32_t VT8_STATUS_PSOC_READ_FAILED = 0x10000038;
constexpr uint32_t VT8_STATUS_PNP_READ_FAILED = 0x10000039;
constexpr uint32_t VT8_STATUS_PLDM_PNP_MISMATCH = 0x1000003A;
constexpr uint32_t VT8_STATUS_FMC_NOT_FOUND = 0x1000003B;
constexpr uint32_t VT8_STATUS_COMPONENT_NOT_FOUND = 0x1000003C;
constexpr uint32_t VT8_STATUS_PSOC_MISMATCH = 0x1000003D;

// One component of a run: where its header starts and its FlashSize.
struct Vt8ComponentSpan {
    uint32_t offset;
    uint32_t flashSize;
};

// The next component of a run at offset: false when its header or its
// FlashSize (at least past the CRC word) does not fit in the run.
bool vt8ComponentAt(const uint8_t* run, uint32_t length, uint32_t offset, Vt8ComponentSpan* span);

// Walks a run: every component must fit and carry a good CRC (and, with
// knownKindsOnly, be of a kind the library accepts); visit sees each good
// one and may end the walk with a status or by setting its stop flag. A CRC
// mismatch ends the walk with 0x1000002B; a length of 0 passes.
using Vt8ComponentVisit = std::function<uint32_t(const uint8_t* component, const Vt8ComponentSpan& span, bool* stop)>;
uint32_t vt8WalkRun(const uint8_t* run, uint32_t length, bool knownKindsOnly, const Vt8ComponentVisit& visit);

// The PLDM package header as far as the library reads it: its length
// (information, the three areas and the checksum), where the firmware
// device identification records start and how many there are, the checksum.
struct Vt8PldmHeader {
    uint32_t headerLength;
    uint32_t firstRecord;
    uint8_t recordCount;
    uint32_t checksum;
};

// Walks the package header areas; 0, or 0x1000000F when they leave the image.
uint32_t vt8ReadPldmHeader(const uint8_t* image, uint32_t length, Vt8PldmHeader* header);
// The checksum of the first length - 4 header bytes in its standard or its
// legacy form.
bool vt8PldmChecksumMatches(const uint8_t* image, const Vt8PldmHeader& header);

// The PCI identity of a controller (IOC Page 0).
struct Vt8PciIdentity {
    uint16_t vendor = 0, device = 0, subVendor = 0, subsystem = 0;
};
uint32_t vt8ReadPciIdentity(uint32_t ctrlId, uint64_t context, VT8_CMD_RSP_T* rsp, Vt8PciIdentity* id);
// validateImage and validatePLDMImage against an identity read once.
uint32_t vt8ValidateRun(const Vt8PciIdentity& id, const uint8_t* run, uint32_t length);
uint32_t vt8ValidatePldm(const Vt8PciIdentity& id, const uint8_t* image, uint32_t length,
                         uint32_t* packageHeaderLength, uint8_t* notPldm);

uint32_t getCIOffsetForSignature(const uint8_t* run, uint32_t length, uint32_t signature, uint32_t* offset);
uint32_t validateImage(uint32_t ctrlId, const uint8_t* run, uint32_t length, uint64_t context);
uint32_t validateImageDuringHostBoot(const uint8_t* run, uint32_t length);
uint32_t validatePSOCPartNumber(uint32_t ctrlId, const uint8_t* run, uint32_t length, uint64_t context,
                                VT8_CMD_RSP_T* rsp, uint8_t* isPSocPartMatching, uint8_t* noPSOC);
uint32_t validateFmcImgForDeviceKeyBasis(uint32_t ctrlId, const uint8_t* run, uint32_t length, uint64_t context,
                                         uint8_t* isFmcDownloadAllowed);
uint32_t validatePLDMImage(uint32_t ctrlId, const uint8_t* image, uint32_t length, uint64_t context,
                           VT8_CMD_RSP_T* rsp, uint32_t* packageHeaderLength, uint8_t* notPldm);
uint32_t validatePLDMImageDuringHostBoot(const uint8_t* image, uint32_t length, uint32_t* packageHeaderLength,
                                         uint8_t* notPldm);
// The value text of "name=value" in a component's variable list (list
// start: the 4 bytes before the first entry), or null; never reads past
// listLength bytes.
const char* findImageVariable(const char* name, const uint8_t* list, uint32_t listLength);
int64_t parseInteger(const char* text);

// The PSOC of the controller (IO Unit Page 10): present, and the number
// before the first "-" of its part number.
struct Vt8Psoc {
    bool present = false;
    int64_t part = 0;
};
uint32_t vt8ReadPsoc(uint32_t ctrlId, uint64_t context, VT8_CMD_RSP_T* rsp, Vt8Psoc* psoc);
// validatePSOCPartNumber's walk for a controller with a PSOC.
uint32_t vt8MatchPsocPart(const Vt8Psoc& psoc, const uint8_t* run, uint32_t length, uint8_t* isPSocPartMatching);
// validateFmcImgForDeviceKeyBasis with the boot copy already read;
// *reply and *comStatus (when given) get how the IOC and the driver
// answered the read-back of the active FMC.
uint32_t vt8CheckFmcKeyBasis(uint32_t ctrlId, uint8_t copy, const uint8_t* run, uint32_t length, uint64_t context,
                             uint8_t* isFmcDownloadAllowed, Mpi3CIReply* reply = nullptr,
                             uint32_t* comStatus = nullptr);

// The flash copy the controller booted from (IOC Facts), 0 or 1.
uint32_t vt8BootCopy(uint32_t ctrlId, uint64_t context, uint8_t* copy, VT8_CMD_RSP_T* rsp);
// One component-image upload transfer of size bytes at offset into dest.
uint32_t vt8UploadSegment(uint32_t ctrlId, uint32_t signature, uint8_t msgFlags, uint32_t offset, uint8_t* dest,
                          uint32_t size, uint64_t context, Mpi3CIReply* reply, uint32_t* comStatus);
