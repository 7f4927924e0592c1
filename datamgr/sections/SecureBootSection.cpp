// The secure boot section from IO unit page 8.
#include "datamgr/sections/CtrlSections.h"

#include <cstddef>

#include "output/DebugLog.h"
#include "storagelib/abi/Mpi3.h"

namespace ctrlsections {

namespace {

// Places inside IO unit page 8 (offsets include the 8-byte page header).
constexpr size_t kSbMode = offsetof(Mpi3IOUnitPage8, SBMode);
constexpr size_t kSbState = offsetof(Mpi3IOUnitPage8, SBState);
constexpr size_t kFlags = offsetof(Mpi3IOUnitPage8, Flags);
constexpr size_t kNumSlots = offsetof(Mpi3IOUnitPage8, NumSlots);
constexpr size_t kSlotsAvailable = offsetof(Mpi3IOUnitPage8, SlotsAvailable);
constexpr size_t kKeyAlgo = offsetof(Mpi3IOUnitPage8, CurrentKeyEncryptionAlgo);
constexpr size_t kDigestAlgo = offsetof(Mpi3IOUnitPage8, KeyDigestHashAlgo);
constexpr size_t kSvn = offsetof(Mpi3IOUnitPage8, CurrentSvn);
constexpr size_t kCurrentKey = offsetof(Mpi3IOUnitPage8, CurrentKey);
// Slot entries follow the declared page structure; entry i starts at this offset plus i times
// kSlotBytes.
constexpr size_t kFirstSlot = sizeof(Mpi3IOUnitPage8);
constexpr size_t kSlotBytes = MPI3_IOUNIT8_SLOT_BYTES;
constexpr size_t kSlotDigestWithStatus = MPI3_IOUNIT8_SLOT_DIGEST_WITH_STATUS;
constexpr size_t kFixedPart = kCurrentKey;  // everything before the key

// A display text with the number of key bytes to dump. A size of 0 means no dump, as for unused
// and unknown codes.
struct KeyAlgo {
    const char* text;
    size_t keyBytes;
};

KeyAlgo keyAlgo(uint8_t code)
{
    switch (code) {
    case 0: return {"Unused", 0};
    case 1: return {"RSA256", 32};
    case 2: return {"RSA512", 64};
    case 3: return {"RAS1024", 128};
    case 4: return {"RSA2048", 256};
    case 5: return {"RSA4096", 512};
    case 6: return {"RSA3072", 384};
    default: return {"Unknown", 0};
    }
}

// One digest code in two wordings: sizeText stands alone in the size row, and shortText is
// appended to the hash family. A digestBytes of 0 suppresses the slot list.
struct DigestSize {
    const char* sizeText;
    const char* shortText;
    size_t digestBytes;
};

DigestSize digestSize(uint8_t code)
{
    switch (code) {
    case 0: return {"Unused", "Unused", 0};
    case 1: return {"SHA256", "256", 32};
    case 2: return {"SHA512", "512", 64};
    case 3: return {"SHA384", "384", 48};
    default: return {"Unknown", "Unknown", 0};
    }
}

const char* hashFamily(uint8_t algo)
{
    // The algorithm byte holds two values: the top three bits give the family here, and the low
    // five go to digestSize(). For example, 0x41 splits into 0x40 and 1, which the caller joins as
    // "SHA2-256".
    switch (algo & 0xE0) {
    case 0x00: return "None";
    case 0x20: return "SHA1";
    case 0x40: return "SHA2";
    case 0x60: return "SHA3";
    default: return "Unknown";
    }
}

}  // namespace

// The bits combine, and the comma is added only after earlier text: 0x03 gives "Enabled, Key
// Update Pending", 0x02 just "Key Update Pending". "Disabled" requires the whole byte to be 0, so
// a byte with only higher bits, such as 0x08, reads "Unknown".
std::string secureBootStateText(uint8_t s)
{
    std::string t;
    if (s & 0x01)
        t = "Enabled";
    else if (s == 0)
        t = "Disabled";
    if (s & 0x02)
        t += t.empty() ? "Key Update Pending" : ", Key Update Pending";
    if (s & 0x04)
        t += t.empty() ? "SVN Update Pending" : ", SVN Update Pending";
    return t.empty() ? "Unknown" : t;
}

std::string secureBootModeText(uint8_t m)
{
    std::string t;
    if (m & 0x02)
        t = "Hard Secure";
    // Tested after bit 1 and assigned, not appended, so 0x03 reads "Configurable Secure" and 0x05
    // reads "Configurable Secure Debug".
    if (m & 0x01)
        t = "Configurable Secure";
    if (m & 0x04)
        t += " Debug";
    return t.empty() ? "Unknown" : t;
}

std::string slotStatusText(uint8_t s)
{
    // The patterns nest, so the widest must be tested first: 7 would also pass the test for 3, and
    // 3 the test for 1. A value of 5 falls to the bit 0 test and reads "Update In Progress".
    if ((s & 7) == 7)
        return "Invalid";
    if ((s & 3) == 3)
        return "Valid";
    if (s & 1)
        return "Update In Progress";
    if (s != 0)
        return "";
    return "Available";
}

// Works in two stages. The summary rows need only the fixed part of the page; with detailed set,
// the key and the slots follow, each with its own length check. A null or too short page leaves
// the output untouched.
void renderSecureBoot(const uint8_t* page, size_t pageBytes, bool detailed, json::Object& out)
{
    if (!page || pageBytes < kFixedPart)
        return;
    const uint8_t numSlots = page[kNumSlots];
    const uint8_t slotsAvailable = page[kSlotsAvailable];
    const KeyAlgo key = keyAlgo(page[kKeyAlgo]);
    const DigestSize digest = digestSize(page[kDigestAlgo] & 0x1F);
    const char* family = hashFamily(page[kDigestAlgo]);

    out["Secure Boot State"] = json::String(secureBootStateText(page[kSbState]));
    out["Secure Boot Mode"] = json::String(secureBootModeText(page[kSbMode]));
    out["Total Number Of Key Slots"] = json::Number(numSlots);
    out["Number Of Key Slots Used"] = json::Number(static_cast<uint8_t>(numSlots - slotsAvailable));
    out["Remaining Key Slots"] = json::Number(slotsAvailable);
    out["Current Key Encryption Algorithm"] = json::String(key.text);
    out["Key Hash Size"] = json::String(digest.sizeText);
    out["Key Hash Version"] = json::String(family);
    out["Key Hash Algorithm"] = json::String(std::string(family) + "-" + digest.shortText);
    out["Security Version Number"] =
        json::String(format("%02d.%02d.%02d.%02d", page[kSvn + 3], page[kSvn + 2], page[kSvn + 1], page[kSvn]));
    if (!detailed)
        return;

    // The key and the slot entries are read only as far as the page goes.
    if (key.keyBytes != 0 && kCurrentKey + key.keyBytes <= pageBytes) {
        std::string dump;
        for (size_t i = 0; i < key.keyBytes; ++i)
            dump += format("%02x ", page[kCurrentKey + i]);
        out["Current Key"] = json::String(dump, 1);
    }
    const uint8_t flags = page[kFlags];
    debugLog(3, "CtrlDataManager::getSecureBootDetails ptrIOUnitPage8->Flags:%d", flags);
    // The low three bits are compared as one value, so 3 does not qualify although its bit 0 is
    // set. When they equal 1, a slot starts with a status byte and its digest lies further in;
    // otherwise the digest starts the slot.
    const bool withStatus = (flags & 0x07) == 1;
    json::Array slots;
    if (digest.digestBytes != 0) {
        const size_t digestAt = withStatus ? kSlotDigestWithStatus : 0;
        for (unsigned i = 0; i < numSlots; ++i) {
            const size_t slot = kFirstSlot + i * kSlotBytes;
            // The slot count comes from the page itself, so this check is what keeps the reads
            // inside the buffer. The first digest that would end past the page ends the list.
            if (slot + digestAt + digest.digestBytes > pageBytes)
                break;
            json::Object row;
            row["Index"] = json::Number(static_cast<long>(i));
            std::string hex;
            for (size_t b = 0; b < digest.digestBytes; ++b)
                hex += format("%02x", page[slot + digestAt + b]);
            row["Key Digest"] = json::String(hex);
            if (withStatus)
                row["Slot Status"] = json::String(slotStatusText(page[slot]));
            slots.pushBack(row);
        }
    }
    // With an unknown digest size or no slot that fits, the row is left out instead of showing an
    // empty array.
    if (!slots.empty())
        out["Security Key Information"] = slots;
}

}  // namespace ctrlsections
