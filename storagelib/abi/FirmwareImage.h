// Firmware image files as the library, the command layer and the emulated
// firmware read them: component kinds, the manifest component, the PLDM
// firmware update package header (format 1.1.0), the extended image headers
// that carry signatures, and the CRC-32 of component images and package
// headers. The component image header itself is Mpi3ComponentImageHeader
// (Mpi3.h).
//
// All numbers are little-endian. Readers bound every offset and length they
// take from an image by the bytes they hold.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace fwimage {

// ---------------------------------------------------------------------------
// Component kinds (Signature1: four characters read as one little-endian word)
// ---------------------------------------------------------------------------
constexpr uint32_t signatureWord(const char (&four)[5])
{
    return static_cast<uint32_t>(static_cast<uint8_t>(four[0])) |
           static_cast<uint32_t>(static_cast<uint8_t>(four[1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(four[2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(four[3])) << 24;
}

constexpr uint32_t kApp = signatureWord("APP ");
constexpr uint32_t kFmc = signatureWord("FMC ");
constexpr uint32_t kBsp = signatureWord("BSP ");
constexpr uint32_t kBios = signatureWord("BIOS");
constexpr uint32_t kHiim = signatureWord("HIIM");
constexpr uint32_t kHiia = signatureWord("HIIA");
constexpr uint32_t kManf = signatureWord("MANF");
constexpr uint32_t kOem = signatureWord("OEM ");
constexpr uint32_t kPblp = signatureWord("PBLP");
constexpr uint32_t kCpld = signatureWord("CPLD");
constexpr uint32_t kSpd = signatureWord("SPD ");
constexpr uint32_t kGas = signatureWord("GAS ");
constexpr uint32_t kCbb = signatureWord("CBB ");

struct Kind {
    uint32_t signature;
    const char* shortName;   // its name in component listings, "" for none
    bool searchable;         // found by the component search of the library
    uint8_t type;            // upload type number, 0 for none
};

// The kinds the library accepts in an image, in the order of its tables.
constexpr Kind kKinds[] = {
    {kApp, "APP", true, 1},   {kFmc, "FMC", true, 2},   {kBsp, "BSP", true, 3},    {kBios, "BIOS", true, 4},
    {kHiim, "HIIM", true, 5}, {kHiia, "HIIA", true, 6}, {kManf, "", true, 7},  {kOem, "OEM", true, 8},
    {kPblp, "PBLP", true, 0}, {kCpld, "", false, 0},    {kSpd, "", false, 0},      {kGas, "", false, 0},
};

inline const Kind* findKind(uint32_t signature)
{
    for (const Kind& k : kKinds)
        if (k.signature == signature)
            return &k;
    return nullptr;
}

// Signature1 of upload type 1-8 (APP, FMC, BSP, BIOS, HIIM, HIIA, MANF,
// OEM); 0 for any other number.
inline uint32_t signatureOfType(unsigned type)
{
    for (const Kind& k : kKinds)
        if (k.type != 0 && k.type == type)
            return k.signature;
    return 0;
}

constexpr size_t kHeaderSize = 256;          // component image header
constexpr size_t kCrcOffset = 0x38;           // the CRC word, left out of its own sum
constexpr size_t kMinFlashSize = 0x3C;        // a component reaches at least past its CRC word
// The largest flash part a controller carries: no component, and no image
// file of components for it, is longer.
constexpr uint32_t kMaxFlashBytes = 64u << 20;

// ---------------------------------------------------------------------------
// Manifest component (MANF): offsets from the component header start
// ---------------------------------------------------------------------------
constexpr size_t kManfReferenceCount = 0x110;    // byte
constexpr size_t kManfVendorId = 0x120;          // u16
constexpr size_t kManfDeviceId = 0x122;
constexpr size_t kManfSubVendorId = 0x124;
constexpr size_t kManfSubsystemId = 0x126;
constexpr size_t kManfSecurityVersion = 0x130;   // u32
constexpr size_t kManfPackageVersion = 0x138;    // 8 bytes
constexpr size_t kManfVersionString = 0x140;     // u32 offset of the package version text
constexpr size_t kManfReferences = 0x190;        // 32-byte image references
constexpr size_t kManfReferenceSize = 32;
// In a reference: Signature1 at 0, the 8-byte version at 16, the offset of
// its version text (from the component header start) at 24.
constexpr size_t kRefSignature = 0;
constexpr size_t kRefVersion = 16;
constexpr size_t kRefVersionString = 24;
// A manifest DeviceID that stands for a family of controllers.
constexpr uint16_t kManfFamilyDeviceId = 0xB3;

// Version in numbers (component image version, package version): u16 build
// number at 0, u16 customer part at 2, then PhaseMinor, PhaseMajor,
// GenMinor, GenMajor.

// ---------------------------------------------------------------------------
// PLDM firmware update package header, format 1.1.0
// ---------------------------------------------------------------------------
constexpr uint8_t kPldmIdentifier[16] = {0x12, 0x44, 0xD2, 0x64, 0x8D, 0x7D, 0x47, 0x18,
                                         0xA0, 0x30, 0xFC, 0x8A, 0x56, 0x58, 0x7D, 0x5A};
constexpr size_t kPldmHeaderSizeField = 17;          // u16 PackageHeaderSize
constexpr size_t kPldmBitmapLengthField = 32;        // u16 ComponentBitmapBitLength
constexpr size_t kPldmVersionStringLength = 35;      // byte
constexpr size_t kPldmInfoFixed = 36;                // information length = 36 + version string length
// A firmware device identification record: RecordLength u16 at 0,
// DescriptorCount at 2, version string length at 8; ApplicableComponents
// is read as 4 bytes at 11; the descriptors (type u16, length u16, data)
// start at 15 plus the version string length.
constexpr size_t kRecordFixed = 15;
constexpr size_t kDescriptorSize = 6;                // a descriptor with two data bytes
constexpr uint16_t kDescPciVendor = 0x0000;
constexpr uint16_t kDescPciDevice = 0x0100;
constexpr uint16_t kDescPciSubVendor = 0x0101;
constexpr uint16_t kDescPciSubsystem = 0x0102;
// A component image information entry: 22 fixed bytes, the version string
// length at 21.
constexpr size_t kComponentInfoFixed = 22;

inline bool isPldmPackage(const uint8_t* image, size_t length)
{
    return image != nullptr && length >= sizeof kPldmIdentifier &&
           std::memcmp(image, kPldmIdentifier, sizeof kPldmIdentifier) == 0;
}

// ---------------------------------------------------------------------------
// Extended image headers and the signature block
// ---------------------------------------------------------------------------
// Offsets from the extended image header start: image type (byte) at 0,
// its size (u32) at 8, the next one's offset from the component start
// (u32, 0 ends the chain) at 12, the signature entry at 0x40.
constexpr size_t kExtType = 0x00;
constexpr size_t kExtSize = 0x08;
constexpr size_t kExtNext = 0x0C;
constexpr size_t kExtSignatureEntry = 0x40;
constexpr size_t kExtMinSize = 0x10;
constexpr uint8_t kExtTypeSignature = 9;
// In the signature entry: hash algorithm (bits 0-4) at 9, encryption
// algorithm at 10, then the public key (RSA modulus, big-endian) from 16
// and the signature right behind it, each as long as the algorithm's key.
constexpr size_t kSigHashAlgorithm = 9;
constexpr size_t kSigEncAlgorithm = 10;
constexpr size_t kSigPublicKey = 16;

// ---------------------------------------------------------------------------
// CRC-32 (reflected IEEE 802.3 polynomial 0xEDB88320)
// ---------------------------------------------------------------------------
struct CrcTable {
    uint32_t entry[256];
    constexpr CrcTable() : entry()
    {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            entry[i] = c;
        }
    }
};
constexpr CrcTable kCrcTable{};

// The register after the bytes, without complement (length 0 returns crc).
inline uint32_t crc32Update(const uint8_t* data, size_t length, uint32_t crc)
{
    for (size_t i = 0; i < length; ++i)
        crc = (crc >> 8) ^ kCrcTable.entry[(crc ^ data[i]) & 0xFF];
    return crc;
}

// The same steps, then the complement: with a start of 0xFFFFFFFF the
// ordinary CRC-32 of a package header.
inline uint32_t crc32Standard(const uint8_t* data, size_t length, uint32_t crc)
{
    return ~crc32Update(data, length, crc);
}

// The CRC of a component: header bytes before the CRC word, then the bytes
// from behind it up to the component's end (flashSize >= kMinFlashSize).
inline uint32_t componentCrc(const uint8_t* component, size_t flashSize)
{
    uint32_t crc = crc32Update(component, kCrcOffset, 0);
    return crc32Update(component + kCrcOffset + 4, flashSize - kCrcOffset - 4, crc);
}

// A download that fails after the controller took some components lists
// them in the extended status of its answer (after the status bytes): a
// count, the signatures of the components taken in the order sent, then
// the signature of the component whose request failed (0 when none did).
constexpr size_t kTakenCountAt = 16;
constexpr size_t kTakenFlagsAt = 17;          // bit 0: the FMC was left out
constexpr uint8_t kTakenFmcLeftOut = 0x01;
constexpr size_t kTakenListAt = 20;
constexpr size_t kMaxTakenListed = 32;

inline uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline uint32_t le32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace fwimage
