// Firmware records of the controller: static information (336 bytes),
// dynamic information (216 bytes) and the property record (136 bytes).
// Each comes with masks of the same layout (populated, and for properties
// modifiable) in which the firmware marks the fields it filled.
//
// Two views of one layout: the structs below name every field at its place
// (checked by the static_asserts), and the Kv8Field descriptors in the
// namespaces kv8si / kv8di / kv8cp give each field's place, width and bits
// for reads that must apply the populated-mask rule (Kv8MaskedView).
// All multi-byte fields are little-endian; this program runs on x86-64 only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "storagelib/abi/Vt8LibTypes.h"

// ---------------------------------------------------------------------------
// Field descriptors and the populated-mask rule
// ---------------------------------------------------------------------------

// A field: byte offset, width of the little-endian word it is read from
// (1, 2, 4 or 8 bytes), and for flags and codes the first bit and the number
// of bits inside that word (bits == 0: the whole word is a number).
struct Kv8Field {
    // Counted from the start of the record with its 8-byte header included, so the first field
    // after the header is at 8. The same offset serves for the record and for its masks, which
    // share the layout.
    uint16_t offset;
    // The read and write loops run over exactly this many bytes. It must not exceed 8, or the
    // shifts in kv8Word would reach 64 bits and be undefined.
    uint8_t width;
    // Counted from bit 0 of the whole little-endian word, not of a byte: bit 17 of a 4-byte word
    // at 152 is bit 1 of byte 154. It is ignored when bits is 0.
    uint8_t shift;
    // Must stay below 64, because the value mask is built as (1 << bits) - 1. A full 64-bit field
    // therefore has to be described as a number with 0 here.
    uint8_t bits;
};

// A zero in bits is what marks the field as a number; kv8Value and kv8Store test it before they
// use shift.
constexpr Kv8Field kv8Num(uint16_t offset, uint8_t width) { return Kv8Field{offset, width, 0, 0}; }
// The word is a single byte, so the bit must be 0 to 7. Flags of a following byte take the next
// offset: bit 0 of byte 89 is kv8Bit(89, 0), whereas kv8Bit(88, 8) would read as 0 whatever the
// record holds.
constexpr Kv8Field kv8Bit(uint16_t offset, uint8_t bit) { return Kv8Field{offset, 1, bit, 1}; }
// Also limited to one byte, so shift + bits may be at most 8. A code that crosses a byte boundary
// needs a Kv8Field written out with a wider word, as kv8si::pdOperations::supportPowerStateChange
// has.
constexpr Kv8Field kv8Code(uint16_t offset, uint8_t shift, uint8_t bits) { return Kv8Field{offset, 1, shift, bits}; }

// The little-endian word of the field's width at its offset.
inline uint64_t kv8Word(const void* record, Kv8Field f)
{
    // Access goes byte by byte, so the record needs no alignment. There is no length check: the
    // caller must supply at least offset + width readable bytes.
    const uint8_t* p = static_cast<const uint8_t*>(record) + f.offset;
    uint64_t v = 0;
    // The byte at the lowest address becomes the lowest eight bits: 0x34 0x12 with width 2 gives
    // 0x1234. The cast to 64 bits comes before the shift because a byte promoted to int could not
    // be shifted by 32 or more.
    for (unsigned i = 0; i < f.width; ++i)
        v |= static_cast<uint64_t>(p[i]) << (8 * i);
    return v;
}

// The field's value: the whole word, or its bits shifted down.
inline uint64_t kv8Value(const void* record, Kv8Field f)
{
    uint64_t w = kv8Word(record, f);
    // Numbers must leave here. With bits 0 the mask below would be (1 << 0) - 1 = 0, and every
    // number would read as zero.
    if (f.bits == 0)
        return w;
    // For kv8Code(177, 3, 3) and a byte of 0x2A, the shift gives 5 and the mask 7 keeps it at 5,
    // dropping whatever lies above the field.
    return (w >> f.shift) & ((uint64_t(1) << f.bits) - 1);
}

// Writes the field's value (its own bits only for a flag or code).
inline void kv8Store(void* record, Kv8Field f, uint64_t value)
{
    // The old word is read first so that flags and codes sharing it with this field survive the
    // write. Since this is a read, a change and a write back, two threads storing fields of the
    // same word must be serialised by the caller.
    uint64_t w = kv8Word(record, f);
    if (f.bits == 0) {
        // A value wider than the field is cut by the byte loop below without notice: 300 stored in
        // a one-byte number becomes 44. Range checks belong to the caller.
        w = value;
    } else {
        // The mask covers the field's bits at their final place: for kv8Code(92, 4, 2) it is 3 <<
        // 4 = 0x30.
        uint64_t m = ((uint64_t(1) << f.bits) - 1) << f.shift;
        // With that mask, an old byte of 0x07 and a value of 2 give 0x07 | 0x20 = 0x27. The second
        // "& m" keeps a value that is too large from spilling into neighbouring bits: 5 in a
        // two-bit code is stored as 1.
        w = (w & ~m) | ((value << f.shift) & m);
    }
    // Only the buffer passed in is changed. If the record is later read through a Kv8MaskedView,
    // the field counts only once its mask is marked as well, which takes a separate store into the
    // mask buffer.
    uint8_t* p = static_cast<uint8_t*>(record) + f.offset;
    for (unsigned i = 0; i < f.width; ++i)
        p[i] = static_cast<uint8_t>(w >> (8 * i));
}

// A record read together with its populated mask. A field counts only when
// the mask marks it: a flag by its own bit, a code by any of its bits, a
// number by a non-zero mask word of the field's whole width.
class Kv8MaskedView {
public:
    // The view keeps the two pointers and copies nothing, so both buffers must outlive it, and
    // later changes to them show through. Null pointers are accepted here and are reported by
    // valid().
    Kv8MaskedView(const void* record, const void* mask) : record_(record), mask_(mask) {}

    // Has to be asked before any read of a field, because value, maskValue, populated, flag and
    // get go to the buffers without a null check.
    bool valid() const { return record_ != nullptr && mask_ != nullptr; }
    // Returns what the record holds even where the mask does not mark the field; use get or flag
    // when that difference matters.
    uint64_t value(Kv8Field f) const { return kv8Value(record_, f); }
    // For a code or a number this shows which of its bits are marked, where populated only tells
    // that at least one is.
    uint64_t maskValue(Kv8Field f) const { return kv8Value(mask_, f); }
    // One expression covers flags, codes and numbers because kv8Value cuts the mask the same way
    // as the record. With a mask byte of 0x01 at 177, the code in bits 0-2 is populated and the
    // one in bits 3-5 is not. A zero in a populated field is a real zero.
    bool populated(Kv8Field f) const { return kv8Value(mask_, f) != 0; }
    // A flag is set only when its mask bit and its record bit are both set.
    bool flag(Kv8Field f) const { return populated(f) && value(f) != 0; }
    // Writes out only when the field is populated; tells whether it did.
    template <typename T>
    bool get(Kv8Field f, T& out) const
    {
        // The caller's variable keeps its earlier content on this path, so it must be initialised
        // beforehand if it is used without testing the result.
        if (!populated(f))
            return false;
        // The cast narrows silently: a 16-bit field holding 300 read into a uint8_t gives 44.
        // Choose T at least as wide as the field unless the cut is wanted.
        out = static_cast<T>(value(f));
        // True also for a value of 0, unlike flag(), which gives false for a clear flag and for an
        // unmarked one alike.
        return true;
    }
    // The raw pointers serve the text fields, which have only an offset constant and no
    // descriptor. The populated rule is not applied on this path, so the reader has to look at the
    // same bytes of mask() itself.
    const uint8_t* record() const { return static_cast<const uint8_t*>(record_); }
    const uint8_t* mask() const { return static_cast<const uint8_t*>(mask_); }

private:
    // Borrowed, like the mask pointer below; the class has no destructor and frees neither.
    const void* record_;
    const void* mask_;
};

// ---------------------------------------------------------------------------
// KV8_CTRL_STATIC_INFO (336 bytes)
// ---------------------------------------------------------------------------

constexpr size_t KV8_CTRL_STATIC_INFO_BYTES = 336;
// These sizes are written by hand and compared with sizeof by the static_asserts after each
// struct, so an edit that shifts a struct's end stops the build.
constexpr size_t KV8_CTRL_DYNAMIC_INFO_BYTES = 216;
constexpr size_t KV8_CTRL_PROP_BYTES = 136;
constexpr size_t KV8_CTRL_INFO_EXTRA_BYTES = 48;
// A receptacle of the information's receptacle array: index, a 16-byte
// name, location, connector type and connector id (the fields read).
constexpr size_t KV8_CTRL_RECEPTACLE_FIELDS = 20;
// A full-length serial number fills all 32 bytes with no zero, so a copy used as a C string needs
// 33 bytes.
constexpr size_t KV8_CTRL_SERIAL_BYTES = 32;
// Occupies bytes 44 to 171 of the dynamic information, directly before its flag bytes at 172.
constexpr size_t KV8_CTRL_PACKAGE_VERSION_BYTES = 128;
// Occupies bytes 94 to 125 of the property record.
constexpr size_t KV8_CTRL_NAME_BYTES = 32;

// The layout relies on natural alignment: each multi-byte member lies at a multiple of its own
// size, and gaps are filled by explicit reserved members so that no hidden padding arises. A new
// member must take its bytes out of a reserved one. Reading through a pointer to this struct needs
// an aligned buffer; reading through the descriptors does not.
struct KV8_CTRL_STATIC_INFO {
    VT8_API_HEADER_SINGLE header;      // 0
    uint32_t ctrlRef;                  // 8
    uint16_t pciVendorId;              // 12
    uint16_t pciDeviceId;              // 14
    uint16_t pciSubVendorId;           // 16
    uint16_t pciSubDeviceId;           // 18
    uint8_t reserved20[2];
    // This byte and the next have no descriptor in kv8si. A reader that must honour the populated
    // mask has to lay the struct over the mask too and test the same members there.
    uint8_t pciBus;                    // 22
    uint8_t pciDeviceFunction;         // 23
    uint8_t reserved24[20];
    uint8_t hostInterfaceFlags;        // 44: bit 0 pcieInfoValid
    uint8_t maxPcieLinkRate;           // 45
    uint8_t maxPciePortWidth;          // 46
    uint8_t reserved47[9];
    uint16_t pcieSpeeds;               // 56: deviceInterface
    uint16_t sasSpeeds;                // 58: deviceInterface
    uint8_t reserved60[4];
    // The only 64-bit number of the record. It sets the alignment of the struct to 8, so the total
    // size has to remain a multiple of 8, as 336 = 42 * 8 is.
    uint64_t sasAddress;               // 64
    uint32_t maxPersistentId;          // 72
    uint16_t maxKeyIdLength;           // 76
    uint16_t maxLockKeyLength;         // 78: security key
    uint16_t maxSecretKeyLength;       // 80: pass phrase
    uint8_t maxEscrowKeys;             // 82
    uint8_t keyCharFlags;              // 83: non-printable key id / lock key / secret key
    uint8_t reserved84[4];
    // Element 0 is byte 88 and element 1 is byte 89; the descriptors count bits anew in each, so
    // hwPresent[1] & 0x01 is kv8Bit(89, 0).
    uint8_t hwPresent[2];              // 88, 89
    uint8_t reserved90[2];
    uint32_t maxDataTransferSize;      // 92
    uint16_t maxParallelCommands;      // 96
    // Units change from field to field here: KiB for this one, MiB for the memory and flash sizes
    // that follow. Convert before comparing or adding them.
    uint16_t nvramSize;                // 98, KiB
    uint32_t memorySize;               // 100, MiB
    uint16_t memoryWidth;              // 104
    uint16_t flashSize;                // 106, MiB
    uint32_t backupFlashSize;          // 108, MiB
    uint8_t ocmMemorySize;             // 112, MiB
    uint8_t maxLdsPerArrayInConfig;    // 113
    uint8_t reserved114[2];
    // Bit 0 of the second element is srl03Supported, not a member of the raidLevels namespace, so
    // a nonzero raidLevels[1] alone does not show that one of those levels is set.
    uint8_t raidLevels[2];             // 116, 117
    uint8_t reserved118[2];
    uint8_t timeFlags;                 // 120: bit 0 fwEventTimeInGmt, bit 1 size base units
    uint8_t reserved121[3];
    // Element n is byte 124 + n of the record: supportMultiFunction, kv8Bit(134, 1), is
    // adapterOperations[10] & 0x02. The array also carries cacheOffloadEncryptionValid in element
    // 4 and profilesSupported in element 10, which are declared outside the adapterOperations
    // namespace.
    uint8_t adapterOperations[11];     // 124..134
    uint8_t reserved135[9];
    uint8_t ldOperations[3];           // 144..146
    uint8_t reserved147[5];
    // On a little-endian machine bit n of this member is the same bit that pdBit(n) selects.
    uint32_t pdOperations;             // 152
    uint8_t reserved156[21];
    uint8_t keyProviders;              // 177: bits 0-2 ekm, 3-5 boot time
    uint8_t reserved178[2];
    uint8_t driveSupport[2];           // 180, 181
    uint8_t reserved182[2];
    // Eleven 16-bit counts, 22 bytes in all, ending just before 206. There is no descriptor for
    // them; count i would be described by kv8Num(184 + 2 * i, 2).
    uint16_t raidLevelDriveCounts[11]; // 184..205
    uint8_t reserved206[12];
    uint16_t maxLds;                   // 218
    uint16_t maxPds;                   // 220
    uint16_t maxSasSataPds;            // 222
    uint16_t maxNvmePds;               // 224
    uint16_t maxArrays;                // 226
    uint16_t maxPdsPerArray;           // 228
    uint16_t maxSpansPerLd;            // 230
    uint16_t maxDedicatedHsps;         // 232
    uint16_t maxGlobalHsps;            // 234
    uint16_t maxLdsPerArray;           // 236
    uint8_t maxPhys;                   // 238
    uint8_t maxArraysPerDedicatedHsp;  // 239
    uint16_t maxHostPds;               // 240
    uint16_t maxAdvHostPds;            // 242
    uint16_t maxRaidConfigurablePds;   // 244
    uint16_t maxComplexRaidLds;        // 246
    uint8_t maxNsLuPerHostPd;          // 248
    uint8_t maxNsLuPerRaidPd;          // 249
    uint16_t maxSasLunsPerPd;          // 250
    uint8_t maxNamespaces;             // 252
    uint8_t reserved253;
    uint16_t maxParallelFwDwlndDrives; // 254
    uint16_t maxReplicateIOPDs;        // 256
    uint16_t maxReplicateIODataLength; // 258, KiB
    uint8_t reserved260[22];
    uint8_t oemId;                     // 282
    uint8_t subOemId;                  // 283
    uint8_t reserved284[12];
    uint8_t cacheOffloadEncryptType;   // 296
    uint8_t nvmeReconfigureTypes;      // 297
    char serialNumber[KV8_CTRL_SERIAL_BYTES]; // 298, not necessarily terminated
    // The serial number ends at 298 + 32 = 330, and these six bytes bring the record to 336.
    uint8_t reserved330[6];
};

namespace kv8si {
// A descriptor does not know which record it belongs to. Applying one from another namespace
// compiles and reads the wrong bytes: kv8di::vdCount, at 22, would return pciBus and
// pciDeviceFunction combined from this record.
constexpr Kv8Field ctrlRef = kv8Num(8, 4);
constexpr Kv8Field pciVendorId = kv8Num(12, 2);
constexpr Kv8Field pciDeviceId = kv8Num(14, 2);
constexpr Kv8Field pciSubVendorId = kv8Num(16, 2);
constexpr Kv8Field pciSubDeviceId = kv8Num(18, 2);
namespace hostInterface {
constexpr Kv8Field pcieInfoValid = kv8Bit(44, 0);
constexpr Kv8Field maxPcieLinkRate = kv8Num(45, 1);
constexpr Kv8Field maxPciePortWidth = kv8Num(46, 1);
}  // namespace hostInterface
namespace deviceInterface {
constexpr Kv8Field pcieSpeeds = kv8Num(56, 2);
constexpr Kv8Field sasSpeeds = kv8Num(58, 2);
}  // namespace deviceInterface
// Needs the full 64 bits, so a reader should pass get a uint64_t; anything narrower would lose the
// upper part of the address.
constexpr Kv8Field sasAddress = kv8Num(64, 8);
constexpr Kv8Field maxPersistentId = kv8Num(72, 4);
constexpr Kv8Field maxKeyIdLength = kv8Num(76, 2);
constexpr Kv8Field maxLockKeyLength = kv8Num(78, 2);     // security key
constexpr Kv8Field maxSecretKeyLength = kv8Num(80, 2);   // pass phrase
constexpr Kv8Field maxEscrowKeys = kv8Num(82, 1);
constexpr Kv8Field supportNonPrintableKeyId = kv8Bit(83, 0);
constexpr Kv8Field supportNonPrintableLockKey = kv8Bit(83, 1);    // security key
constexpr Kv8Field supportNonPrintableSecretKey = kv8Bit(83, 2);  // pass phrase
namespace hwPresent {
constexpr Kv8Field energyPack = kv8Bit(88, 0);
constexpr Kv8Field nvram = kv8Bit(88, 1);
constexpr Kv8Field serialDebugger = kv8Bit(88, 2);
constexpr Kv8Field ocmMemory = kv8Bit(88, 3);
constexpr Kv8Field flash = kv8Bit(88, 4);
constexpr Kv8Field onBoardExpander = kv8Bit(88, 5);
// Bits restart at 0 because this is the next byte; the offset changes with them.
constexpr Kv8Field tempSensorChip = kv8Bit(89, 0);
constexpr Kv8Field tempSensorBoard = kv8Bit(89, 1);
constexpr Kv8Field upgradableBoardLogic = kv8Bit(89, 2);
constexpr Kv8Field pciSwitch = kv8Bit(89, 3);
constexpr Kv8Field controllerFan = kv8Bit(89, 4);
}  // namespace hwPresent
constexpr Kv8Field maxDataTransferSize = kv8Num(92, 4);
constexpr Kv8Field maxParallelCommands = kv8Num(96, 2);
constexpr Kv8Field nvramSize = kv8Num(98, 2);
// In MiB, so a byte count needs 64-bit arithmetic: 8192 MiB is 8192 * 1048576 = 8589934592 bytes,
// which does not fit in 32 bits.
constexpr Kv8Field memorySize = kv8Num(100, 4);
constexpr Kv8Field memoryWidth = kv8Num(104, 2);
constexpr Kv8Field flashSize = kv8Num(106, 2);
constexpr Kv8Field backupFlashSize = kv8Num(108, 4);
constexpr Kv8Field ocmMemorySize = kv8Num(112, 1);
constexpr Kv8Field maxLdsPerArrayInConfig = kv8Num(113, 1);
namespace raidLevels {
constexpr Kv8Field raid0 = kv8Bit(116, 0);
constexpr Kv8Field raid1 = kv8Bit(116, 1);
constexpr Kv8Field raid5 = kv8Bit(116, 2);
constexpr Kv8Field raid1E = kv8Bit(116, 3);
constexpr Kv8Field raid6 = kv8Bit(116, 4);
constexpr Kv8Field raid10 = kv8Bit(116, 5);
constexpr Kv8Field raid50 = kv8Bit(116, 6);
constexpr Kv8Field raid60 = kv8Bit(116, 7);
// Starts at bit 1, since bit 0 of byte 117 is srl03Supported below.
constexpr Kv8Field raid00 = kv8Bit(117, 1);
// A separate bit from raid1E at byte 116 bit 3; neither descriptor stands in for the other.
constexpr Kv8Field r1E = kv8Bit(117, 2);
constexpr Kv8Field r1E0 = kv8Bit(117, 3);
}  // namespace raidLevels
constexpr Kv8Field srl03Supported = kv8Bit(117, 0);
constexpr Kv8Field fwEventTimeInGmt = kv8Bit(120, 0);
// Where "clear" and "not reported" must be told apart, read this with get or populated, since
// flag() answers false to both.
constexpr Kv8Field sizeBaseUnits = kv8Bit(120, 1);
namespace adapterOperations {
constexpr Kv8Field supportEnclosureAffinity = kv8Bit(124, 0);
constexpr Kv8Field supportForeignCfgImport = kv8Bit(124, 1);
constexpr Kv8Field supportForeignCfgClear = kv8Bit(124, 2);
constexpr Kv8Field supportSelfDiagCheck = kv8Bit(124, 3);
constexpr Kv8Field supportDiagRetentionTest = kv8Bit(124, 4);
constexpr Kv8Field supportCacheOffloadInfo = kv8Bit(124, 5);
constexpr Kv8Field supportAbortCcOnError = kv8Bit(124, 6);
constexpr Kv8Field supportMultipath = kv8Bit(124, 7);
constexpr Kv8Field supportSecurity = kv8Bit(125, 0);
constexpr Kv8Field supportSecuritySuggest = kv8Bit(125, 1);
constexpr Kv8Field supportSecurityKeyPerPd = kv8Bit(125, 2);
constexpr Kv8Field supportPortableSecurityKey = kv8Bit(125, 3);
constexpr Kv8Field supportPersistentIdReuse = kv8Bit(125, 4);
constexpr Kv8Field supportReprovisionWithPsid = kv8Bit(125, 5);
// A two-bit code in bits 6 and 7 of byte 125. It is populated when either mask bit is set, and
// flag() would be true for 1, 2 and 3 alike, so the value itself has to come from get or value.
constexpr Kv8Field supportLkm = kv8Code(125, 6, 2);
constexpr Kv8Field supportEkm = kv8Code(126, 0, 2);
constexpr Kv8Field supportLkmToEkm = kv8Bit(126, 2);
constexpr Kv8Field supportEkmToLkm = kv8Bit(126, 3);
constexpr Kv8Field supportLdbbm = kv8Bit(126, 6);
constexpr Kv8Field supportShieldState = kv8Bit(126, 7);
constexpr Kv8Field supportSsdLdDiskCacheChange = kv8Bit(127, 0);
constexpr Kv8Field supportOperationSuspendResume = kv8Bit(127, 1);
constexpr Kv8Field supportEmergencySpares = kv8Bit(127, 2);
constexpr Kv8Field supportDeviceMgmtPel = kv8Bit(127, 3);
constexpr Kv8Field supportPlatformSecurity = kv8Bit(127, 4);
constexpr Kv8Field supportCcSchedule = kv8Bit(127, 5);
constexpr Kv8Field supportPatrolRead = kv8Bit(127, 6);
constexpr Kv8Field supportSsdPatrolRead = kv8Bit(127, 7);
constexpr Kv8Field supportResizeArray = kv8Bit(128, 0);
constexpr Kv8Field supportEmulatedDrives = kv8Bit(128, 1);
constexpr Kv8Field supportLimitedDedicatedHsps = kv8Bit(128, 2);
constexpr Kv8Field supportFactoryDefaultsSet = kv8Bit(128, 3);
constexpr Kv8Field supportPersonality = kv8Bit(128, 4);
constexpr Kv8Field supportNvCacheInfoGet = kv8Bit(128, 5);
constexpr Kv8Field supportNvCacheErase = kv8Bit(128, 6);
constexpr Kv8Field supportCacheBypassModes = kv8Bit(129, 0);
constexpr Kv8Field supportPurgeCacheOnLdDelete = kv8Bit(129, 1);
constexpr Kv8Field supportBoardLogicUpdate = kv8Bit(129, 2);
constexpr Kv8Field supportIbuttonless = kv8Bit(129, 3);
constexpr Kv8Field supportR6PdSuspendResume = kv8Bit(129, 4);
constexpr Kv8Field supportSesCtrlInMultipath = kv8Bit(129, 5);
constexpr Kv8Field supportDualFwUpdate = kv8Bit(129, 6);
constexpr Kv8Field supportHostInfo = kv8Bit(129, 7);
constexpr Kv8Field supportBackupHealthInfo = kv8Bit(130, 0);
constexpr Kv8Field supportPcieDevices = kv8Bit(130, 1);
constexpr Kv8Field supportExtendedMpbVpdPages = kv8Bit(130, 2);
constexpr Kv8Field supportSnapdump = kv8Bit(130, 3);
constexpr Kv8Field supportEnergyPack = kv8Bit(130, 5);
constexpr Kv8Field supportEnergyPackVpd = kv8Bit(130, 6);
constexpr Kv8Field supportSasConfig = kv8Bit(130, 7);
// Two bits wide, while the PCIe counterpart at bit 3 is a single flag, so the two cannot be read
// by the same rule.
constexpr Kv8Field supportSasLinkSpeedLimit = kv8Code(131, 0, 2);
constexpr Kv8Field supportPcieConfig = kv8Bit(131, 2);
constexpr Kv8Field supportPcieLinkSpeedLimit = kv8Bit(131, 3);
constexpr Kv8Field supportPcieLaneMapping = kv8Bit(131, 4);
constexpr Kv8Field supportSasLinkSpeedPerPhy = kv8Bit(131, 5);
constexpr Kv8Field supportPcieLinkSpeedPerLink = kv8Bit(131, 6);
constexpr Kv8Field supportEnhancedScheduling = kv8Bit(131, 7);
constexpr Kv8Field supportImmediateAutoConfig = kv8Bit(132, 0);
constexpr Kv8Field supportNvmeRecover = kv8Bit(132, 1);
constexpr Kv8Field supportPcieClockMode = kv8Bit(132, 3);
constexpr Kv8Field supportLdUnmap = kv8Bit(132, 4);
constexpr Kv8Field supportLdWsUnmap = kv8Bit(132, 5);
constexpr Kv8Field supportDpm = kv8Bit(133, 1);
constexpr Kv8Field supportCmdTimeoutInfo = kv8Bit(133, 2);
constexpr Kv8Field supportParallelPdFwDownload = kv8Bit(133, 3);
constexpr Kv8Field supportReplicateIo = kv8Bit(133, 4);
constexpr Kv8Field supportDriveMakersAuthority = kv8Bit(133, 5);
constexpr Kv8Field supportDriveFwDownloadMgmt = kv8Bit(133, 6);
// Byte 133 bit 7 and byte 134 bit 0 carry these meanings everywhere (the
// record's own definition); readers that call them "debug state" and
// "KEK/HMAC" information respectively use these two fields the other way.
constexpr Kv8Field supportKekHmacSaltMgmt = kv8Bit(133, 7);
constexpr Kv8Field supportDebugStateSettings = kv8Bit(134, 0);
constexpr Kv8Field supportMultiFunction = kv8Bit(134, 1);
constexpr Kv8Field supportEscrowClear = kv8Bit(134, 3);
constexpr Kv8Field supportSidOwnership = kv8Bit(134, 4);
}  // namespace adapterOperations
// Lies in byte 128, right above supportNvCacheErase, although it is declared outside the
// namespace.
constexpr Kv8Field cacheOffloadEncryptionValid = kv8Bit(128, 7);
constexpr Kv8Field profilesSupported = kv8Bit(134, 2);
namespace ldOperations {
constexpr Kv8Field supportReadPolicyChange = kv8Bit(144, 0);
constexpr Kv8Field supportWritePolicyChange = kv8Bit(144, 1);
constexpr Kv8Field supportDiskCachePolicyChange = kv8Bit(144, 3);
// Either mask bit makes the whole code count: with a mask byte of 0x10 and a record byte of 0x30,
// get returns 3, not just the marked bit.
constexpr Kv8Field supportOce = kv8Code(144, 4, 2);
// The same name exists in adapterOperations at byte 126 bit 6. They are different bits, so the
// namespace has to be written out at each use.
constexpr Kv8Field supportLdbbm = kv8Bit(144, 6);
constexpr Kv8Field supportUnmapSingleDriveRaid0 = kv8Bit(144, 7);
constexpr Kv8Field supportUnmapRaid0 = kv8Bit(145, 0);
constexpr Kv8Field supportUnmapRaid1 = kv8Bit(145, 1);
constexpr Kv8Field supportUnmapRaid5 = kv8Bit(145, 2);
// Each of the four WsUnmap flags lies four bits after its Unmap counterpart, counted across the
// byte boundary: bit 7 of byte 144 leads to bit 3 of byte 145, bit 0 of byte 145 to bit 4.
constexpr Kv8Field supportWsUnmapSingleDriveRaid0 = kv8Bit(145, 3);
constexpr Kv8Field supportWsUnmapRaid0 = kv8Bit(145, 4);
constexpr Kv8Field supportWsUnmapRaid1 = kv8Bit(145, 5);
constexpr Kv8Field supportWsUnmapRaid5 = kv8Bit(145, 6);
constexpr Kv8Field supportT10Atomicity = kv8Bit(145, 7);
constexpr Kv8Field supportSecureErase = kv8Bit(146, 0);
}  // namespace ldOperations
namespace pdOperations {
// Bits counted in the 32-bit word at 152.
constexpr Kv8Field pdBit(uint8_t bit) { return Kv8Field{152, 4, bit, 1}; }
// Unlike the byte-based flags above, these share the offset 152 and differ only in the bit number,
// 0 to 31. Moving the word means changing one place, pdBit.
constexpr Kv8Field supportForceOnline = pdBit(0);
constexpr Kv8Field supportMakeOffline = pdBit(1);
constexpr Kv8Field supportMakeFailed = pdBit(2);
constexpr Kv8Field supportSpinDownUnconfigured = pdBit(3);
constexpr Kv8Field supportSpinDownHotSpare = pdBit(4);
constexpr Kv8Field supportSpinDownConfigured = pdBit(5);
constexpr Kv8Field supportT10PowerState = pdBit(6);
constexpr Kv8Field supportTemperatureMonitoring = pdBit(7);
constexpr Kv8Field supportWce = pdBit(8);
constexpr Kv8Field supportDegradedMediaDetection = pdBit(9);
// Not the same bit as ldOperations::supportSecureErase at byte 146; only the namespace separates
// the two names.
constexpr Kv8Field supportSecureErase = pdBit(10);
constexpr Kv8Field supportMarkMissing = pdBit(11);
constexpr Kv8Field supportReplaceMissing = pdBit(12);
constexpr Kv8Field supportPrepareForRemoval = pdBit(13);
constexpr Kv8Field supportSsdWearGauge = pdBit(14);
// Bits 15 and 16 straddle bytes 153 and 154, which kv8Code cannot express, so the 4-byte word is
// given directly. A word of 0x00010000 yields (0x10000 >> 15) & 3 = 2. The next single flag
// therefore starts at 17.
constexpr Kv8Field supportPowerStateChange = Kv8Field{152, 4, 15, 2};
constexpr Kv8Field supportNvmeReconfigure = pdBit(17);
constexpr Kv8Field supportPdFIPSComplianceDescriptor = pdBit(18);
}  // namespace pdOperations
// Two three-bit codes share byte 177: a byte of 0x0A gives 2 here and 1 for the boot-time provider
// below.
constexpr Kv8Field ekmKeyProvider = kv8Code(177, 0, 3);
constexpr Kv8Field bootTimeKeyProvider = kv8Code(177, 3, 3);
constexpr Kv8Field sasSupported = kv8Bit(180, 0);
constexpr Kv8Field sataSupported = kv8Bit(180, 1);
constexpr Kv8Field nvmeSupported = kv8Bit(180, 2);
constexpr Kv8Field ssdHddMixInLd = kv8Bit(180, 5);
constexpr Kv8Field hddSupported = kv8Bit(181, 1);
constexpr Kv8Field ssdSupported = kv8Bit(181, 2);
// For the limits from here on, an unmarked mask word means the limit is not reported, not that it
// is zero; get then leaves the caller's own default in place.
constexpr Kv8Field maxLds = kv8Num(218, 2);
constexpr Kv8Field maxPds = kv8Num(220, 2);
constexpr Kv8Field maxSasSataPds = kv8Num(222, 2);
constexpr Kv8Field maxNvmePds = kv8Num(224, 2);
constexpr Kv8Field maxArrays = kv8Num(226, 2);
constexpr Kv8Field maxPdsPerArray = kv8Num(228, 2);
constexpr Kv8Field maxSpansPerLd = kv8Num(230, 2);
constexpr Kv8Field maxDedicatedHsps = kv8Num(232, 2);
constexpr Kv8Field maxGlobalHsps = kv8Num(234, 2);
constexpr Kv8Field maxLdsPerArray = kv8Num(236, 2);
constexpr Kv8Field maxPhys = kv8Num(238, 1);
constexpr Kv8Field maxArraysPerDedicatedHsp = kv8Num(239, 1);
constexpr Kv8Field maxHostPds = kv8Num(240, 2);
constexpr Kv8Field maxAdvHostPds = kv8Num(242, 2);
constexpr Kv8Field maxRaidConfigurablePds = kv8Num(244, 2);
constexpr Kv8Field maxComplexRaidLds = kv8Num(246, 2);
// This and the next limit are separate bytes. Reading them as one 16-bit number would merge them:
// 8 and 1 would come out as 0x0108 = 264.
constexpr Kv8Field maxNsLuPerHostPd = kv8Num(248, 1);
constexpr Kv8Field maxNsLuPerRaidPd = kv8Num(249, 1);
constexpr Kv8Field maxSasLunsPerPd = kv8Num(250, 2);
constexpr Kv8Field maxNamespaces = kv8Num(252, 1);
constexpr Kv8Field maxParallelFwDwlndDrives = kv8Num(254, 2);
constexpr Kv8Field maxReplicateIOPDs = kv8Num(256, 2);
constexpr Kv8Field maxReplicateIODataLength = kv8Num(258, 2);
constexpr Kv8Field oemId = kv8Num(282, 1);
constexpr Kv8Field subOemId = kv8Num(283, 1);
constexpr Kv8Field cacheOffloadEncryptType = kv8Num(296, 1);
constexpr Kv8Field nvmeReconfigureTypes = kv8Num(297, 1);
// A plain offset rather than a Kv8Field, because 32 bytes of text exceed the 8-byte word a
// descriptor can describe. Add it to record() or mask() and stop after KV8_CTRL_SERIAL_BYTES.
constexpr uint16_t serialNumberOffset = 298;
}  // namespace kv8si

// The asserts tie the two views together at selected fields. A member between two checked ones is
// held in place only by its neighbours' sizes, so when an offset changes, compare the struct and
// the descriptors by hand as well.
static_assert(sizeof(KV8_CTRL_STATIC_INFO) == KV8_CTRL_STATIC_INFO_BYTES, "static information is 336 bytes");
static_assert(offsetof(KV8_CTRL_STATIC_INFO, ctrlRef) == kv8si::ctrlRef.offset, "ctrlRef");
static_assert(offsetof(KV8_CTRL_STATIC_INFO, pciSubDeviceId) == kv8si::pciSubDeviceId.offset, "pciSubDeviceId");
// Compared with a literal because the bus number has no descriptor; the drive counts at 184 are
// checked the same way.
static_assert(offsetof(KV8_CTRL_STATIC_INFO, pciBus) == 22, "pciBus");
// For flag bytes only the byte offset is compared. A wrong bit number in a descriptor would pass
// this check.
static_assert(offsetof(KV8_CTRL_STATIC_INFO, hostInterfaceFlags) == kv8si::hostInterface::pcieInfoValid.offset, "host interface");
static_assert(offsetof(KV8_CTRL_STATIC_INFO, maxPciePortWidth) == kv8si::hostInterface::maxPciePortWidth.offset, "port width");
static_assert(offsetof(KV8_CTRL_STATIC_INFO, pcieSpeeds) == kv8si::deviceInterface::pcieSpeeds.offset, "pcieSpeeds");
static_assert(offsetof(KV8_CTRL_STATIC_INFO, sasSpeeds) == kv8si::deviceInterface::sasSpeeds.offset, "sasSpeeds");
static_assert(offsetof(KV8_CTRL_STATIC_INFO, sasAddress) == kv8si::sasAddress.offset, "sasAddress");
static_assert(offsetof(KV8_CTRL_STATIC_INFO, maxPersistentId) == kv8si::maxPersistentId.offset, "maxPersistentId");
static_assert(offsetof(KV8_CTRL_STATIC_INFO, maxSecretKeyLength) == kv8si::maxSecretKeyLength.offset, "key lengths");
static_assert(offsetof(KV8_CTRL_STATIC_INFO, keyCharFlags) == kv8si::supportNonPrintableKeyId.offset, "key chars");
static_assert(offsetof(KV8_CTRL_STATIC_INFO, hwPresent) == kv8si::hwPresent::energyPack.offset, "hwPresent");
static_assert(offsetof(KV8_CTRL_STATIC_INFO, maxDataTransferSize) == kv8si::maxDataTransferSize.offset, "transfer");
static_assert(offsetof(KV8_CTRL_STATIC_INFO, backupFlashSize) == kv8si::backupFlashSize.offset, "backupFlashSize");
static_assert(offsetof(KV8_CTRL_STATIC_INFO, maxLdsPerArrayInConfig) == kv8si::maxLdsPerArrayInConfig.offset, "113");
static_assert(offsetof(KV8_CTRL_STATIC_INFO, raidLevels) == kv8si::raidLevels::raid0.offset, "raidLevels");
static_assert(offsetof(KV8_CTRL_STATIC_INFO, timeFlags) == kv8si::fwEventTimeInGmt.offset, "timeFlags");
static_assert(offsetof(KV8_CTRL_STATIC_INFO, adapterOperations) == kv8si::adapterOperations::supportEnclosureAffinity.offset,
              "adapterOperations");
static_assert(offsetof(KV8_CTRL_STATIC_INFO, ldOperations) == kv8si::ldOperations::supportReadPolicyChange.offset,
              "ldOperations");
// Since the flags and the code in this word share one offset, this single comparison covers the
// place of them all.
static_assert(offsetof(KV8_CTRL_STATIC_INFO, pdOperations) == kv8si::pdOperations::supportForceOnline.offset,
              "pdOperations");
static_assert(offsetof(KV8_CTRL_STATIC_INFO, keyProviders) == kv8si::ekmKeyProvider.offset, "keyProviders");
static_assert(offsetof(KV8_CTRL_STATIC_INFO, driveSupport) == kv8si::sasSupported.offset, "driveSupport");
static_assert(offsetof(KV8_CTRL_STATIC_INFO, raidLevelDriveCounts) == 184, "drive counts");
static_assert(offsetof(KV8_CTRL_STATIC_INFO, maxLds) == kv8si::maxLds.offset, "maxLds");
static_assert(offsetof(KV8_CTRL_STATIC_INFO, maxPhys) == kv8si::maxPhys.offset, "maxPhys");
static_assert(offsetof(KV8_CTRL_STATIC_INFO, maxNamespaces) == kv8si::maxNamespaces.offset, "maxNamespaces");
static_assert(offsetof(KV8_CTRL_STATIC_INFO, maxReplicateIODataLength) == kv8si::maxReplicateIODataLength.offset,
              "replicate");
static_assert(offsetof(KV8_CTRL_STATIC_INFO, oemId) == kv8si::oemId.offset, "oemId");
static_assert(offsetof(KV8_CTRL_STATIC_INFO, cacheOffloadEncryptType) == kv8si::cacheOffloadEncryptType.offset,
              "encrypt type");
static_assert(offsetof(KV8_CTRL_STATIC_INFO, serialNumber) == kv8si::serialNumberOffset, "serialNumber");

// ---------------------------------------------------------------------------
// KV8_CTRL_DYNAMIC_INFO (216 bytes)
// ---------------------------------------------------------------------------

struct KV8_CTRL_DYNAMIC_INFO {
    // Same scheme as the static information: natural alignment with explicit reserved bytes. The
    // widest member declared after the header is the 32-bit reference.
    VT8_API_HEADER_SINGLE header;               // 0
    uint32_t reference;                         // 8
    uint16_t currentFwCacheSize;                // 12, MiB
    uint16_t chipTemperature;                   // 14, low byte used; 255 unavailable
    uint16_t boardTemperature;                  // 16
    uint8_t securityType;                       // 18
    uint8_t reserved19[3];
    uint16_t vdCount;                           // 22
    uint16_t vdDegradedCount;                   // 24
    uint16_t vdOfflineCount;                    // 26
    uint16_t pdCount;                           // 28
    uint16_t pdDriveCount;                      // 30
    uint16_t pdCriticalPredictiveFailureCount;  // 32
    uint16_t pdFailedCount;                     // 34
    uint8_t reserved36[2];
    uint16_t memCorrectableErrorCount;          // 38
    uint16_t memUnCorrectableErrorCount;        // 40
    uint16_t eccBucketCount;                    // 42
    char packageVersion[KV8_CTRL_PACKAGE_VERSION_BYTES]; // 44..171
    // Element 0 is byte 172 and element 1 is byte 173, so ctrlResetRequired, kv8Bit(173, 5), is
    // stateFlags[1] & 0x20.
    uint8_t stateFlags[2];                      // 172, 173
    uint8_t reserved174[2];
    uint8_t currentPciLinkSpeed;                // 176: hostInterface
    uint8_t currentPciLinkWidth;                // 177: hostInterface
    uint8_t reserved178[30];
    uint8_t escrowKeyCount;                     // 208
    uint8_t reserved209[6];
    // The last byte of the record. Reading it needs the full 216 bytes in both the record and the
    // mask buffer.
    uint8_t functionFlags;                      // 215
};

namespace kv8di {
constexpr Kv8Field reference = kv8Num(8, 4);
constexpr Kv8Field currentFwCacheSize = kv8Num(12, 2);
// Reads both bytes, though only the low one carries the temperature. Cut the value to eight bits
// before comparing it with 255: 0x0137 means 0x37 = 55. Passing get a uint8_t does this through
// its cast.
constexpr Kv8Field chipTemperature = kv8Num(14, 2);
constexpr Kv8Field boardTemperature = kv8Num(16, 2);
constexpr Kv8Field securityType = kv8Num(18, 1);
constexpr Kv8Field vdCount = kv8Num(22, 2);
constexpr Kv8Field vdDegradedCount = kv8Num(24, 2);
constexpr Kv8Field vdOfflineCount = kv8Num(26, 2);
constexpr Kv8Field pdCount = kv8Num(28, 2);
constexpr Kv8Field pdDriveCount = kv8Num(30, 2);
constexpr Kv8Field pdCriticalPredictiveFailureCount = kv8Num(32, 2);
constexpr Kv8Field pdFailedCount = kv8Num(34, 2);
constexpr Kv8Field memCorrectableErrorCount = kv8Num(38, 2);
constexpr Kv8Field memUnCorrectableErrorCount = kv8Num(40, 2);
constexpr Kv8Field eccBucketCount = kv8Num(42, 2);
// Text of up to 128 bytes; limit any search for a terminator to KV8_CTRL_PACKAGE_VERSION_BYTES, or
// it may run on into the flag bytes.
constexpr uint16_t packageVersionOffset = 44;
constexpr Kv8Field securityKeyAssigned = kv8Bit(172, 0);
constexpr Kv8Field securityKeyFailedOnBoot = kv8Bit(172, 1);
constexpr Kv8Field biosNotDetected = kv8Bit(172, 2);
constexpr Kv8Field preservedCachePresent = kv8Bit(172, 3);
constexpr Kv8Field securityOpRebootRequired = kv8Bit(172, 4);
constexpr Kv8Field safeModeBoot = kv8Bit(172, 5);
// Continues in the second flag byte. Bits 2 and 6 of it have no descriptor, so a loop over bit
// numbers would not match the names one to one.
constexpr Kv8Field systemRebootRequired = kv8Bit(173, 0);
constexpr Kv8Field systemShutdownRequired = kv8Bit(173, 1);
constexpr Kv8Field personalityChangePending = kv8Bit(173, 3);
constexpr Kv8Field lockKeyRekeyPending = kv8Bit(173, 4);
constexpr Kv8Field ctrlResetRequired = kv8Bit(173, 5);
constexpr Kv8Field profileChangePending = kv8Bit(173, 7);
namespace hostInterface {
constexpr Kv8Field currentPciLinkSpeed = kv8Num(176, 1);
constexpr Kv8Field currentPciLinkWidth = kv8Num(177, 1);
}  // namespace hostInterface
constexpr Kv8Field escrowKeyCount = kv8Num(208, 1);
// Named in the negative: flag() is false when the bit is clear and also when the firmware did not
// mark it, so a false result alone does not prove that assignment is supported.
constexpr Kv8Field functionDeviceAssignmentUnsupported = kv8Bit(215, 0);
}  // namespace kv8di

static_assert(sizeof(KV8_CTRL_DYNAMIC_INFO) == KV8_CTRL_DYNAMIC_INFO_BYTES, "dynamic information is 216 bytes");
static_assert(offsetof(KV8_CTRL_DYNAMIC_INFO, currentFwCacheSize) == kv8di::currentFwCacheSize.offset, "cache size");
static_assert(offsetof(KV8_CTRL_DYNAMIC_INFO, securityType) == kv8di::securityType.offset, "securityType");
static_assert(offsetof(KV8_CTRL_DYNAMIC_INFO, vdCount) == kv8di::vdCount.offset, "vdCount");
static_assert(offsetof(KV8_CTRL_DYNAMIC_INFO, pdFailedCount) == kv8di::pdFailedCount.offset, "pdFailedCount");
static_assert(offsetof(KV8_CTRL_DYNAMIC_INFO, eccBucketCount) == kv8di::eccBucketCount.offset, "eccBucketCount");
static_assert(offsetof(KV8_CTRL_DYNAMIC_INFO, packageVersion) == kv8di::packageVersionOffset, "packageVersion");
// Any flag of byte 172 would serve for this comparison, since only the byte offset takes part in
// it.
static_assert(offsetof(KV8_CTRL_DYNAMIC_INFO, stateFlags) == kv8di::safeModeBoot.offset, "flag bytes");
static_assert(offsetof(KV8_CTRL_DYNAMIC_INFO, currentPciLinkSpeed) == kv8di::hostInterface::currentPciLinkSpeed.offset,
              "link speed");
static_assert(offsetof(KV8_CTRL_DYNAMIC_INFO, escrowKeyCount) == kv8di::escrowKeyCount.offset, "escrowKeyCount");
static_assert(offsetof(KV8_CTRL_DYNAMIC_INFO, functionFlags) == kv8di::functionDeviceAssignmentUnsupported.offset,
              "function flags");

// ---------------------------------------------------------------------------
// KV8_CTRL_PROP (136 bytes)
// ---------------------------------------------------------------------------

struct KV8_CTRL_PROP {
    VT8_API_HEADER_SINGLE header;       // 0
    uint8_t reserved8[4];
    // Element n is byte 12 + n: disableOcr, kv8Bit(13, 5), is flags[1] & 0x20.
    uint8_t flags[5];                   // 12..16
    uint8_t reserved17[7];
    uint16_t smartPollIntervalExternal; // 24, seconds
    uint16_t smartPollIntervalInternal; // 26, seconds
    uint8_t rebuildRate;                // 28
    uint8_t patrolReadRate;             // 29
    uint8_t bgiRate;                    // 30
    uint8_t ccRate;                     // 31
    uint8_t oceRate;                    // 32
    uint8_t coercionMode;               // 33
    uint16_t eccBucketLeakRate;         // 34, minutes
    uint8_t eccBucketSize;              // 36
    uint8_t rebuildOperatingMode;       // 37
    uint16_t spinDownTime;              // 38, minutes
    uint8_t spinUpDriveCount;           // 40
    uint8_t spinUpDelay;                // 41
    uint8_t spinUpEnclDriveCount;       // 42
    uint8_t spinUpEnclDelay;            // 43
    // Not free space: the default policies of new LDs lie inside it, in bytes 44-48, 60-64 and
    // 76-80. They are reached only through the ldDefault descriptors in kv8cp, so clearing or
    // reusing this block would change them.
    uint8_t reserved44[48];
    uint8_t driveErrorFlags;            // 92: detection type, corrective action, error threshold
    uint8_t bootMode;                   // 93
    char name[KV8_CTRL_NAME_BYTES];     // 94, not necessarily terminated
    uint8_t cacheOffloadEncryptionType; // 126
    // Fills the odd byte after the encryption type so that the 16-bit number that follows starts
    // at an even offset.
    uint8_t reserved127;
    // Only 16 bits wide, while maxPersistentId in the static information has 32, so a larger id
    // would lose its upper half when stored here.
    uint16_t firstDevicePersistentId;   // 128
    uint8_t pcieRefClockOverride;       // 130
    uint8_t perstOverride;              // 131
    uint8_t reserved132[4];
};

namespace kv8cp {
// The same descriptors work on the record, on the populated mask and on the modifiable mask.
// Whether a property may be changed is asked by applying them to the modifiable mask, for example
// through a second view with that mask.
constexpr Kv8Field autoRebuild = kv8Bit(12, 0);
constexpr Kv8Field energyPackWarning = kv8Bit(12, 1);
constexpr Kv8Field exposeEnclDevices = kv8Bit(12, 2);
constexpr Kv8Field maintainPdFailHistory = kv8Bit(12, 3);
constexpr Kv8Field maintainJbodFailHistory = kv8Bit(12, 4);
constexpr Kv8Field abortCcOnError = kv8Bit(12, 5);
constexpr Kv8Field replaceDrive = kv8Bit(12, 6);
constexpr Kv8Field hddSmarterEnabled = kv8Bit(12, 7);
constexpr Kv8Field ssdSmarterEnabled = kv8Bit(13, 0);
constexpr Kv8Field prCorrectUnconfiguredAreas = kv8Bit(13, 1);
constexpr Kv8Field ssdPatrolRead = kv8Bit(13, 2);
constexpr Kv8Field spinDownUnconfigured = kv8Bit(13, 3);
// This flag and the next are stated in the negative. To show the function as enabled, invert the
// value only after get has returned true; a plain !flag() would also report "enabled" for an
// unmarked field.
constexpr Kv8Field disableAutoOcr = kv8Bit(13, 4);
constexpr Kv8Field disableOcr = kv8Bit(13, 5);
constexpr Kv8Field bootWithPreservedCache = kv8Bit(13, 6);
constexpr Kv8Field spinDownHotSpare = kv8Bit(13, 7);
constexpr Kv8Field driveWceForRebuild = kv8Bit(14, 0);
constexpr Kv8Field emergencyGhs = kv8Bit(14, 1);
constexpr Kv8Field emergencyUg = kv8Bit(14, 2);
constexpr Kv8Field emergencySmarter = kv8Bit(14, 3);
constexpr Kv8Field failOnSmarter = kv8Bit(14, 4);
constexpr Kv8Field failJbodOnSmarter = kv8Bit(14, 5);
constexpr Kv8Field ledManagementJbod = kv8Bit(14, 6);
constexpr Kv8Field sesVpdAssociationLun = kv8Bit(14, 7);
constexpr Kv8Field baseEnclLevelOne = kv8Bit(15, 0);
constexpr Kv8Field smartPollRaidPd = kv8Bit(15, 1);
constexpr Kv8Field smartPollJbod = kv8Bit(15, 2);
constexpr Kv8Field pdTempPoll = kv8Bit(15, 3);
constexpr Kv8Field orvantineOnJbod = kv8Bit(15, 4);
constexpr Kv8Field hostSecurityOnJbod = kv8Bit(15, 5);
constexpr Kv8Field dataLossWarning = kv8Bit(15, 6);
constexpr Kv8Field ldReportedFirst = kv8Bit(16, 0);
constexpr Kv8Field ataSecurityOnJbod = kv8Bit(16, 1);
constexpr Kv8Field securityOnUnconfigured = kv8Bit(16, 2);
// The RAID and JBOD variants are separate bits from pdTempPoll in byte 15 and have their own mask
// bits, so test each one on its own.
constexpr Kv8Field pdTempPollRaid = kv8Bit(16, 3);
constexpr Kv8Field pdTempPollJbod = kv8Bit(16, 4);
// Storing 300 seconds writes 0x2C to byte 24 and 0x01 to byte 25.
constexpr Kv8Field smartPollIntervalExternal = kv8Num(24, 2);
constexpr Kv8Field smartPollIntervalInternal = kv8Num(26, 2);
// The rates are single bytes without a range check here or in kv8Store; a caller has to limit them
// before writing, or only the low eight bits remain.
constexpr Kv8Field rebuildRate = kv8Num(28, 1);
constexpr Kv8Field patrolReadRate = kv8Num(29, 1);
constexpr Kv8Field bgiRate = kv8Num(30, 1);
constexpr Kv8Field ccRate = kv8Num(31, 1);
constexpr Kv8Field oceRate = kv8Num(32, 1);
constexpr Kv8Field coercionMode = kv8Num(33, 1);
constexpr Kv8Field eccBucketLeakRate = kv8Num(34, 2);
constexpr Kv8Field eccBucketSize = kv8Num(36, 1);
constexpr Kv8Field rebuildOperatingMode = kv8Num(37, 1);
constexpr Kv8Field spinDownTime = kv8Num(38, 2);
constexpr Kv8Field spinUpDriveCount = kv8Num(40, 1);
constexpr Kv8Field spinUpDelay = kv8Num(41, 1);
constexpr Kv8Field spinUpEnclDriveCount = kv8Num(42, 1);
constexpr Kv8Field spinUpEnclDelay = kv8Num(43, 1);
// Three fields share byte 92: 0x25 means detection type 1, corrective action set and error
// threshold 2. Writing one through kv8Store leaves the other two as they were.
constexpr Kv8Field driveDetectionType = kv8Code(92, 0, 2);
constexpr Kv8Field driveCorrectiveAction = kv8Bit(92, 2);
constexpr Kv8Field driveErrorThreshold = kv8Code(92, 4, 2);
constexpr Kv8Field bootMode = kv8Num(93, 1);
// The 32 bytes end at 126, where the encryption type begins. A terminator written after a
// full-length name would overwrite that field, so copy at most KV8_CTRL_NAME_BYTES.
constexpr uint16_t nameOffset = 94;
constexpr Kv8Field cacheOffloadEncryptionType = kv8Num(126, 1);
constexpr Kv8Field firstDevicePersistentId = kv8Num(128, 2);
constexpr Kv8Field pcieRefClockOverride = kv8Num(130, 1);
constexpr Kv8Field perstOverride = kv8Num(131, 1);
// Default policies of a new LD, one group of five bytes per drive type:
// rotating drives at 44, SAS/SATA solid-state drives at 60, NVMe drives at
// 76. In a group: +0 strip exponent (log2 of 512-byte blocks), +1 drive
// cache (0 unchanged, 1 on, 2 off), +2 cache flags (bit 0 write back, bit 1
// always, bit 2 read ahead), +3 cache-bypass size code, +4 cache-bypass mode.
constexpr uint16_t ldDefaultsOffset[3] = {44, 60, 76};
// The type is the index into ldDefaultsOffset and must be 0, 1 or 2; it is not checked, and a
// larger one would read past the array. The value is an exponent: 7 stands for 2^7 = 128 blocks of
// 512 bytes, or 64 KiB.
constexpr Kv8Field ldDefaultStripSize(uint8_t type) { return kv8Num(ldDefaultsOffset[type], 1); }
// A three-way code, not a flag: 2 means off, so flag() would return true for a disabled drive
// cache. For type 2 the offset is 76 + 1 = 77.
constexpr Kv8Field ldDefaultDiskCache(uint8_t type) { return kv8Num(ldDefaultsOffset[type] + 1, 1); }
// Returns the whole byte with its three flags: 0x05 is write back plus read ahead. populated is
// true as soon as one mask bit is set, so test maskValue against the single bit to learn whether
// that flag was filled.
constexpr Kv8Field ldDefaultCacheFlags(uint8_t type) { return kv8Num(ldDefaultsOffset[type] + 2, 1); }
constexpr Kv8Field ldDefaultCacheBypassSize(uint8_t type) { return kv8Num(ldDefaultsOffset[type] + 3, 1); }
// The last byte of a group, at 48, 64 or 80; the bytes from there to the next group have no
// descriptor.
constexpr Kv8Field ldDefaultCacheBypassMode(uint8_t type) { return kv8Num(ldDefaultsOffset[type] + 4, 1); }
}  // namespace kv8cp

// Also catches hidden padding, as the property record relies on natural alignment in the same way
// as the other two.
static_assert(sizeof(KV8_CTRL_PROP) == KV8_CTRL_PROP_BYTES, "property record is 136 bytes");
static_assert(offsetof(KV8_CTRL_PROP, flags) == kv8cp::autoRebuild.offset, "flags");
static_assert(offsetof(KV8_CTRL_PROP, smartPollIntervalExternal) == kv8cp::smartPollIntervalExternal.offset, "poll");
static_assert(offsetof(KV8_CTRL_PROP, rebuildRate) == kv8cp::rebuildRate.offset, "rebuildRate");
static_assert(offsetof(KV8_CTRL_PROP, eccBucketLeakRate) == kv8cp::eccBucketLeakRate.offset, "leak rate");
static_assert(offsetof(KV8_CTRL_PROP, rebuildOperatingMode) == kv8cp::rebuildOperatingMode.offset, "rebuild mode");
// Byte 43 ends the run of one-byte and two-byte settings that begins at 24, so a change of size
// inside that run shows up here.
static_assert(offsetof(KV8_CTRL_PROP, spinUpEnclDelay) == kv8cp::spinUpEnclDelay.offset, "spin-up");
// Confirms that the reserved block spans 44 to 91, which the fixed offsets 44, 60 and 76 of the LD
// defaults depend on.
static_assert(offsetof(KV8_CTRL_PROP, driveErrorFlags) == kv8cp::driveDetectionType.offset, "drive flags");
static_assert(offsetof(KV8_CTRL_PROP, bootMode) == kv8cp::bootMode.offset, "bootMode");
static_assert(offsetof(KV8_CTRL_PROP, name) == kv8cp::nameOffset, "name");
static_assert(offsetof(KV8_CTRL_PROP, cacheOffloadEncryptionType) == kv8cp::cacheOffloadEncryptionType.offset,
              "encryption type");
static_assert(offsetof(KV8_CTRL_PROP, firstDevicePersistentId) == kv8cp::firstDevicePersistentId.offset,
              "first device");
static_assert(offsetof(KV8_CTRL_PROP, perstOverride) == kv8cp::perstOverride.offset, "perst");
