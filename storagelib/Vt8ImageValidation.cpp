// The checks a firmware image passes before the library writes it to a
// controller: the PLDM package header with the controller's PCI identity,
// the component run (kinds, lengths, CRCs) with the manifest's identity,
// the PSOC part number and the FMC device key basis. The two "during host
// boot" forms make the file checks without asking the controller.
#include <cstdio>
#include <cstring>
#include <vector>

#include "storagelib/Vt8Image.h"
#include "storagelib/Vt8Internal.h"
#include "storagelib/abi/FirmwareImage.h"

using fwimage::le16;
using fwimage::le32;

namespace {

// Judges a firmware image by walking its bytes and comparing what it finds with data read from the
// controller. validateImage, validatePLDMImage and validatePSOCPartNumber read that data and hand
// it to a form that works on data already read, so a caller can read once and check several times.
// vt8ComponentAt is the bounds test behind the component walks; vt8ReadPldmHeader plays that part
// for packages and must succeed before device records or checksum are looked at. Verdicts beyond
// the status come back through flag pointers, written just in the cases that set them, so callers
// must preset them.
constexpr uint8_t kPnpUnset = 255;

// Never returns null, so the result can go straight into a log format: two kinds have fixed names,
// others use the table's short name, and an unknown kind or an empty name becomes "component".
const char* kindName(uint32_t signature)
{
    switch (signature) {
    case fwimage::kApp: return "FW";
    case fwimage::kManf: return "MANIFIST";
    default: break;
    }
    const fwimage::Kind* k = fwimage::findKind(signature);
    return k != nullptr && k->shortName[0] != '\0' ? k->shortName : "component";
}

using PciIdentity = Vt8PciIdentity;

// The manifest's PCI identity against the controller's: 1 on a match.
uint32_t manifestIdentity(const uint8_t* manf, uint32_t flashSize, const PciIdentity& id, uint8_t* pnp)
{
    // The bound reaches to the end of the two-byte subsystem id, so a manifest that ends before it
    // is an invalid image rather than a mismatch.
    if (flashSize < fwimage::kManfSubsystemId + 2)
        return VT8_STATUS_IMAGE_INVALID;
    const uint16_t vendor = le16(manf + fwimage::kManfVendorId);
    const uint16_t device = le16(manf + fwimage::kManfDeviceId);
    const uint16_t subVendor = le16(manf + fwimage::kManfSubVendorId);
    const uint16_t subsystem = le16(manf + fwimage::kManfSubsystemId);
    // All four ids must be equal. When neither branch applies, *pnp keeps its value and the
    // function still returns 0; vt8ValidateRun turns that into a mismatch after the walk.
    if (vendor == id.vendor && device == id.device && subVendor == id.subVendor && subsystem == id.subsystem) {
        *pnp = 1;
    } else if (device == fwimage::kManfFamilyDeviceId &&
               (id.device == 0xB3 || id.device == 0xB4 || id.device == 0xF0)) {
        // A manifest with the family device id is accepted for controllers with device id 0xB3,
        // 0xB4 or 0xF0. This branch compares device ids alone.
        vt8DebugLog(VT8_DBG_DETAIL, "%s: special conditional check for JX2 passed", __func__);
        *pnp = 1;
    }
    return 0;
}

// A descriptor's two data bytes against the controller's identity.
void matchDescriptor(uint16_t type, uint16_t value, const PciIdentity& id, bool flags[4])
{
    // Slots 1 to 3 stand for device, subsystem vendor and subsystem. Slot 0, the vendor, is set in
    // matchDeviceRecords. Flags are set and not cleared here, so the order of these descriptors
    // does not matter.
    if (type == fwimage::kDescPciDevice && value == id.device)
        flags[1] = true;
    else if (type == fwimage::kDescPciSubVendor && value == id.subVendor)
        flags[2] = true;
    else if (type == fwimage::kDescPciSubsystem && value == id.subsystem)
        flags[3] = true;
}

void formatVersion(const uint8_t* v, char* out, size_t size)
{
    // The eight bytes are stored with the leading number last: 01 00 02 00 03 04 05 06 prints as
    // 6.5.4.3.2.1. The longest text is 27 characters, so a 32-byte buffer cannot cut it short, and
    // comparing two texts compares the whole versions.
    std::snprintf(out, size, "%d.%d.%d.%d.%d.%d", v[7], v[6], v[5], v[4], le16(v + 2), le16(v));
}

}  // namespace

uint32_t vt8ReadPciIdentity(uint32_t ctrlId, uint64_t context, VT8_CMD_RSP_T* rsp, Vt8PciIdentity* id)
{
    Mpi3IOCPage0 page;
    std::memset(&page, 0, sizeof page);
    VT8_CMD_RSP_T scratch;
    std::memset(&scratch, 0, sizeof scratch);
    // A caller without a response area gets a local one. Whatever the page read returned, a
    // failure is reported as VT8_STATUS_PNP_READ_FAILED and *id is left alone.
    if (getIOCPage0(ctrlId, &page, context, rsp != nullptr ? rsp : &scratch) != 0) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: MPI3_IOC_PAGE0 is failed", __func__);
        return VT8_STATUS_PNP_READ_FAILED;
    }
    id->vendor = page.VendorID;
    id->device = page.DeviceID;
    id->subVendor = page.SubsystemVendorID;
    id->subsystem = page.SubsystemID;
    vt8DebugLog(VT8_DBG_DETAIL, "%s: VID 0x%x DID 0x%x sVID 0x%x sDID 0x%x", __func__, id->vendor, id->device,
                id->subVendor, id->subsystem);
    return 0;
}

bool vt8ComponentAt(const uint8_t* run, uint32_t length, uint32_t offset, Vt8ComponentSpan* span)
{
    // The offset is compared with the length first, because the subtraction after it would wrap to
    // a huge value for an offset past the end.
    if (run == nullptr || offset > length || length - offset < fwimage::kHeaderSize)
        return false;
    const uint32_t size = le32(run + offset + offsetof(Mpi3ComponentImageHeader, FlashSize));
    // With length 0x1000 and offset 0xC00, a FlashSize of 0x400 just fits and 0x401 is refused.
    // Comparing with the remaining bytes avoids an overflowing sum, and the minimum size makes
    // sure that a walk adding flashSize moves forward.
    if (size < fwimage::kMinFlashSize || size > length - offset)
        return false;
    span->offset = offset;
    span->flashSize = size;
    return true;
}

uint32_t vt8ReadPldmHeader(const uint8_t* image, uint32_t length, Vt8PldmHeader* header)
{
    // The result starts as zeros and is filled along the way, so after a failure it may be partly
    // set and must not be used.
    std::memset(header, 0, sizeof *header);
    // Every read below checks that "need" bytes from "at" lie in the image.
    auto fits = [length](uint64_t at, uint64_t need) { return at <= length && need <= length - at; };
    if (!fits(0, fwimage::kPldmInfoFixed))
        return VT8_STATUS_IMAGE_INVALID;
    // The position may already lie past the image after adding the version string length. That is
    // harmless because the next fits call tests the position itself before anything is read there.
    uint64_t at = fwimage::kPldmInfoFixed + image[fwimage::kPldmVersionStringLength];
    // Firmware device identification area.
    if (!fits(at, 1))
        return VT8_STATUS_IMAGE_INVALID;
    header->recordCount = image[at];
    header->firstRecord = static_cast<uint32_t>(at + 1);
    at += 1;
    for (unsigned i = 0; i < header->recordCount; ++i) {
        if (!fits(at, 2))
            return VT8_STATUS_IMAGE_INVALID;
        const uint16_t recordLength = le16(image + at);
        // The minimum covers the fixed fields that matchDeviceRecords later reads without a bounds
        // test of its own. It also keeps a length of 0 from holding the walk in place.
        if (recordLength < fwimage::kRecordFixed || !fits(at, recordLength))
            return VT8_STATUS_IMAGE_INVALID;
        at += recordLength;
    }
    // Downstream device identification area.
    if (!fits(at, 1))
        return VT8_STATUS_IMAGE_INVALID;
    const uint8_t downstream = image[at];
    at += 1;
    for (unsigned i = 0; i < downstream; ++i) {
        if (!fits(at, 2))
            return VT8_STATUS_IMAGE_INVALID;
        const uint16_t recordLength = le16(image + at);
        // Downstream records are only stepped over, so it is enough that a record covers its own
        // two-byte length field.
        if (recordLength < 2 || !fits(at, recordLength))
            return VT8_STATUS_IMAGE_INVALID;
        at += recordLength;
    }
    // Component image information area.
    if (!fits(at, 2))
        return VT8_STATUS_IMAGE_INVALID;
    const uint16_t components = le16(image + at);
    at += 2;
    for (unsigned i = 0; i < components; ++i) {
        if (!fits(at, fwimage::kComponentInfoFixed))
            return VT8_STATUS_IMAGE_INVALID;
        // Byte 21 of an entry gives the number of variable bytes behind its fixed part. The step
        // may end past the image, which the next fits call catches.
        at += fwimage::kComponentInfoFixed + image[at + 21];
    }
    if (!fits(at, 4))
        return VT8_STATUS_IMAGE_INVALID;
    header->checksum = le32(image + at);
    // The header length includes the four checksum bytes: areas ending at 0x9C put the checksum
    // there and give 0xA0, which the declared size must equal. As that field has 16 bits, a longer
    // header than 65535 bytes cannot pass.
    header->headerLength = static_cast<uint32_t>(at + 4);
    const uint16_t declared = le16(image + fwimage::kPldmHeaderSizeField);
    vt8DebugLog(VT8_DBG_DETAIL, "%s: PackageHeaderSize 0x%x, header length 0x%x", __func__, declared,
                header->headerLength);
    // Readers skip the header by its PackageHeaderSize: it must agree with
    // the areas, or a reader would take header bytes for components.
    return declared == header->headerLength ? 0 : VT8_STATUS_IMAGE_INVALID;
}

bool vt8PldmChecksumMatches(const uint8_t* image, const Vt8PldmHeader& header)
{
    // Needs a header that vt8ReadPldmHeader accepted: its length is then at least 4, and a zeroed
    // header would make this subtraction wrap. The checksum word itself is left out of the sum.
    const uint32_t n = header.headerLength - 4;
    if (fwimage::crc32Standard(image, n, 0xFFFFFFFFu) == header.checksum)
        return true;
    return fwimage::crc32Update(image, n, 1) == header.checksum;
}

uint32_t vt8WalkRun(const uint8_t* run, uint32_t length, bool knownKindsOnly, const Vt8ComponentVisit& visit)
{
    // The run may be null only with a length of 0, since the signature is read before
    // vt8ComponentAt gets to test the pointer.
    if (length == 0)
        return 0;
    uint32_t offset = 0;
    for (;;) {
        const uint32_t remaining = length - offset;
        // Guards the signature read below and also catches leftover bytes. Components of 0x1000
        // and 0x800 fill a run of 0x1800 exactly; in a run of 0x1801 the last byte lands here as a
        // failure.
        if (remaining < fwimage::kHeaderSize) {
            vt8DebugLog(VT8_DBG_ERROR, "%s: Image validation failed remainingSize[%d] is less than CI header size[%lld]\n",
                        __func__, remaining, static_cast<long long>(fwimage::kHeaderSize));
            return VT8_STATUS_IMAGE_INVALID;
        }
        const uint8_t* header = run + offset;
        const uint32_t signature = le32(header + offsetof(Mpi3ComponentImageHeader, Signature1));
        // Tested before FlashSize, so an unknown kind is reported as such even when its size is
        // bad too.
        if (knownKindsOnly && fwimage::findKind(signature) == nullptr) {
            vt8DebugLog(VT8_DBG_ERROR, "%s: Unsupported component, pMpi3CIImageHdr->Signature1 0x%x", __func__,
                        signature);
            return VT8_STATUS_UNKNOWN_COMPONENT;
        }
        Vt8ComponentSpan span;
        if (!vt8ComponentAt(run, length, offset, &span)) {
            vt8DebugLog(VT8_DBG_ERROR, "%s: Image validation failed available size[%lld] is less than required size[%lld]\n",
                        __func__, static_cast<long long>(remaining),
                        static_cast<long long>(le32(header + offsetof(Mpi3ComponentImageHeader, FlashSize))));
            return VT8_STATUS_IMAGE_INVALID;
        }
        // The span has been checked by now, so the CRC is computed over bytes that lie in the run.
        if (fwimage::componentCrc(header, span.flashSize) != le32(header + fwimage::kCrcOffset)) {
            vt8DebugLog(VT8_DBG_ERROR, "%s: Image CRC validation failed\n", __func__);
            return VT8_STATUS_IMAGE_CRC;
        }
        bool stop = false;
        // An empty visit is allowed and makes this a plain check. A visitor that sets stop ends
        // the walk with its own status, and the components behind it stay unchecked.
        uint32_t rc = visit ? visit(header, span, &stop) : 0;
        if (rc != 0 || stop)
            return rc;
        offset += span.flashSize;
        if (offset == length)
            return 0;
    }
}

uint32_t getCIOffsetForSignature(const uint8_t* run, uint32_t length, uint32_t signature, uint32_t* offset)
{
    if (run == nullptr || length == 0)
        return VT8_STATUS_NULL_POINTER;
    // Only a component of the asked kind is taken, wherever it stands in
    // the run.
    uint32_t at = 0;
    Vt8ComponentSpan span;
    // The loop ends both at the end of the run and at a component that does not fit, so either
    // gives VT8_STATUS_COMPONENT_NOT_FOUND. CRCs are not checked here, and *offset is written only
    // on a find.
    while (vt8ComponentAt(run, length, at, &span)) {
        const uint32_t found = le32(run + at + offsetof(Mpi3ComponentImageHeader, Signature1));
        const fwimage::Kind* kind = fwimage::findKind(found);
        // A kind that the table does not mark as searchable is passed over even when its signature
        // is the one asked for.
        if (found == signature && kind != nullptr && kind->searchable) {
            if (found == fwimage::kFmc)
                vt8DebugLog(VT8_DBG_DETAIL, "%s: Sig::FMC found offset=0x%x", __func__, at);
            else
                vt8DebugLog(VT8_DBG_DETAIL, "%s: Sig::%s found offset=0x%x", __func__, kindName(found), at);
            *offset = at;
            return 0;
        }
        at += span.flashSize;
    }
    vt8DebugLog(VT8_DBG_DETAIL, "%s: Image Signature not found (0x%x)", __func__, signature);
    return VT8_STATUS_COMPONENT_NOT_FOUND;
}

uint32_t validateImage(uint32_t ctrlId, const uint8_t* run, uint32_t length, uint64_t context)
{
    PciIdentity id;
    uint32_t rc = vt8ReadPciIdentity(ctrlId, context, nullptr, &id);
    return rc != 0 ? rc : vt8ValidateRun(id, run, length);
}

uint32_t vt8ValidateRun(const Vt8PciIdentity& id, const uint8_t* run, uint32_t length)
{
    if (length != 0 && length < fwimage::kHeaderSize)
        return VT8_STATUS_IMAGE_INVALID;
    bool manifestFound = false;
    uint8_t pnp = kPnpUnset;
    // The visitor acts on manifests and lets other kinds pass. Since pnp is only ever set to 1,
    // one matching manifest is enough when a run holds several.
    uint32_t rc = vt8WalkRun(run, length, true, [&](const uint8_t* header, const Vt8ComponentSpan& span, bool*) {
        if (le32(header + offsetof(Mpi3ComponentImageHeader, Signature1)) != fwimage::kManf)
            return 0u;
        manifestFound = true;
        return manifestIdentity(header, span.flashSize, id, &pnp);
    });
    // A CRC failure is held back so that a mismatch found earlier in the run wins: a foreign
    // manifest followed by a damaged component reports VT8_STATUS_PNP_MISMATCH, while a matching
    // manifest followed by the same component reports the CRC status.
    if (rc != 0 && rc != VT8_STATUS_IMAGE_CRC)
        return rc;
    // A run without a manifest has no identity to compare and keeps the result of the walk.
    if (manifestFound && pnp == kPnpUnset) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: Image PNP ID validation failed", __func__);
        return VT8_STATUS_PNP_MISMATCH;
    }
    return rc;
}

uint32_t validateImageDuringHostBoot(const uint8_t* run, uint32_t length)
{
    return vt8WalkRun(run, length, true, nullptr);
}

const char* findImageVariable(const char* name, const uint8_t* list, uint32_t listLength)
{
    if (list == nullptr || listLength <= 4)
        return nullptr;
    const size_t nameLength = std::strlen(name);
    uint32_t at = 4;
    while (at < listLength) {
        const char* entry = reinterpret_cast<const char*>(list + at);
        const size_t room = listLength - at;
        const size_t entryLength = strnlen(entry, room);
        // Finding no terminator within the remaining bytes ends the search, so a returned value is
        // always terminated inside the list.
        if (entryLength == room)   // not terminated inside the list
            return nullptr;
        // An empty entry marks the end of the list.
        if (entryLength == 0)
            return nullptr;
        // The entry must be longer than the name before entry[nameLength] is looked at, and the
        // "=" there keeps a name from matching a longer one that begins with it. For the name "A",
        // the entry "A=1" returns a pointer to "1" inside the list, so it lives as long as the
        // image.
        if (entryLength > nameLength && std::memcmp(entry, name, nameLength) == 0 && entry[nameLength] == '=')
            return entry + nameLength + 1;
        // Skips the text and its terminator: "A=1" at 4 puts the next entry at 8.
        at += static_cast<uint32_t>(entryLength) + 1;
    }
    return nullptr;
}

int64_t parseInteger(const char* text)
{
    while (*text == ' ' || *text == '\t')
        ++text;
    bool negative = false;
    if (*text == '+' || *text == '-')
        negative = *text++ == '-';
    // Wrapping arithmetic: a long digit run cannot overflow a signed value.
    uint64_t value = 0;
    // Stops at the first character that is not a digit: "0512-3" builds 0, 5, 51, 512 and ends at
    // the dash. Text without digits gives 0, so the caller cannot tell it from a real zero.
    while (*text >= '0' && *text <= '9')
        value = value * 10 + static_cast<uint64_t>(*text++ - '0');
    return static_cast<int64_t>(negative ? 0 - value : value);
}

uint32_t validatePSOCPartNumber(uint32_t ctrlId, const uint8_t* run, uint32_t length, uint64_t context,
                                VT8_CMD_RSP_T* rsp, uint8_t* isPSocPartMatching, uint8_t* noPSOC)
{
    Vt8Psoc psoc;
    uint32_t rc = vt8ReadPsoc(ctrlId, context, rsp, &psoc);
    if (rc != 0)
        return rc;
    // Without a PSOC there is nothing to match: *noPSOC is set, the match flag stays untouched and
    // the image is not looked at.
    if (!psoc.present) {
        *noPSOC = 1;
        return 0;
    }
    return vt8MatchPsocPart(psoc, run, length, isPSocPartMatching);
}

uint32_t vt8ReadPsoc(uint32_t ctrlId, uint64_t context, VT8_CMD_RSP_T* rsp, Vt8Psoc* psoc)
{
    Mpi3IOUnitPage10 page;
    std::memset(&page, 0, sizeof page);
    VT8_CMD_RSP_T scratch;
    std::memset(&scratch, 0, sizeof scratch);
    if (getIOUnitPage10(ctrlId, &page, context, rsp != nullptr ? rsp : &scratch) != 0)
        return VT8_STATUS_PSOC_READ_FAILED;
    psoc->present = (page.Flags & MPI3_IOUNIT10_FLAGS_PSOC_PRESENT) != 0;
    if (!psoc->present) {
        vt8DebugLog(VT8_DBG_DETAIL, "%s: No PSOC Present 0x%x", __func__, page.Flags);
        return 0;
    }
    char part[20] = {};
    // strchr and parseInteger need a terminated string. The zeroed buffer supplies the terminator
    // as long as PartNumber stays below 20 bytes.
    std::memcpy(part, page.PartNumber, sizeof page.PartNumber);
    if (char* dash = std::strchr(part, '-'))
        *dash = '\0';
    // A part number such as "03-50077" is cut to "03" and becomes 3.
    psoc->part = parseInteger(part);
    return 0;
}

uint32_t vt8MatchPsocPart(const Vt8Psoc& psoc, const uint8_t* run, uint32_t length, uint8_t* isPSocPartMatching)
{
    const int64_t controllerPart = psoc.part;
    uint32_t at = 0;
    Vt8ComponentSpan span;
    while (at < length && vt8ComponentAt(run, length, at, &span)) {
        const uint8_t* header = run + at;
        if (le32(header + offsetof(Mpi3ComponentImageHeader, Signature1)) == fwimage::kPblp) {
            const uint32_t listAt = le32(header + offsetof(Mpi3ComponentImageHeader, VariableListOffset));
            // The list offset comes from the image, so it is compared with the component's size
            // first. The length passed on ends at this component, which keeps the search out of
            // the next one.
            const char* value =
                listAt < span.flashSize ? findImageVariable("BASE_PART_NUMBER", header + listAt, span.flashSize - listAt)
                                        : nullptr;
            // The first component of this kind without a usable BASE_PART_NUMBER ends the check,
            // even if a later one would have matched.
            if (value == nullptr) {
                vt8DebugLog(VT8_DBG_ERROR, "%s: BASE_PART_NUMBER not found", __func__);
                return VT8_STATUS_PSOC_PART_MISSING;
            }
            // Numbers are compared, not texts, so leading zeros make no difference: "007" equals
            // "7".
            if (parseInteger(value) == controllerPart) {
                *isPSocPartMatching = 1;
                return 0;
            }
        }
        at += span.flashSize;
    }
    // Reaching the end without a match is also status 0, so a caller must look at the flag and not
    // just at the status.
    return 0;
}

uint32_t validateFmcImgForDeviceKeyBasis(uint32_t ctrlId, const uint8_t* run, uint32_t length, uint64_t context,
                                         uint8_t* isFmcDownloadAllowed)
{
    // Tested before the boot copy is read, so an empty image costs no request to the controller.
    if (run == nullptr || length == 0)
        return VT8_STATUS_NULL_POINTER;
    uint8_t copy = 0;
    uint32_t rc = vt8BootCopy(ctrlId, context, &copy, nullptr);
    if (rc != 0) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: getIOCFacts failed status= 0x%x", __func__, rc);
        return rc;
    }
    return vt8CheckFmcKeyBasis(ctrlId, copy, run, length, context, isFmcDownloadAllowed);
}

uint32_t vt8CheckFmcKeyBasis(uint32_t ctrlId, uint8_t copy, const uint8_t* run, uint32_t length, uint64_t context,
                             uint8_t* isFmcDownloadAllowed, Mpi3CIReply* replyOut, uint32_t* comStatus)
{
    if (run == nullptr || length == 0)
        return VT8_STATUS_NULL_POINTER;
    uint32_t offset = 0;
    uint32_t rc = getCIOffsetForSignature(run, length, fwimage::kFmc, &offset);
    if (rc == VT8_STATUS_COMPONENT_NOT_FOUND) {
        // No FMC in the image: nothing to hold against the active one.
        vt8DebugLog(VT8_DBG_DETAIL, "%s: no FMC component in the image", __func__);
        // *isFmcDownloadAllowed, *replyOut and *comStatus keep the caller's values on this path,
        // because no read-back took place.
        return 0;
    }
    if (rc != 0)
        return VT8_STATUS_FMC_NOT_FOUND;
    uint8_t active[fwimage::kHeaderSize] = {};
    Mpi3CIReply reply;
    uint32_t com = 0;
    // Reads just the header of the active FMC, from the flash copy the controller booted from.
    rc = vt8UploadSegment(ctrlId, fwimage::kFmc, copy ? MPI3_CI_UPLOAD_MSGFLAGS_COPY : 0, 0, active, sizeof active,
                          context, &reply, &com);
    // Handed out before the status is tested, so a caller can see how the IOC answered a failed
    // read-back as well.
    if (replyOut != nullptr)
        *replyOut = reply;
    if (comStatus != nullptr)
        *comStatus = com;
    if (rc != 0) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: FMC read-back failed status=0x%x IOCStatus=0x%x IOCLogInfo=0x%x", __func__, rc,
                    reply.header.IOCStatus, reply.header.IOCLogInfo);
        return rc;
    }
    auto basisOf = [](const uint8_t* h) {
        return static_cast<unsigned>((le32(h + offsetof(Mpi3ComponentImageHeader, Flags)) &
                                      MPI3_CI_FLAGS_KEY_BASIS_MASK) >> MPI3_CI_FLAGS_KEY_BASIS_SHIFT);
    };
    // If the bytes read back do not carry the FMC signature, the active side counts as key basis
    // 0.
    const unsigned activeBasis =
        le32(active + offsetof(Mpi3ComponentImageHeader, Signature1)) == fwimage::kFmc ? basisOf(active) : 0;
    const uint8_t* image = run + offset;
    const unsigned imageBasis = basisOf(image);
    // With basis 0 on both sides the versions decide: equal gives 2, different gives 1. Basis 1 on
    // both sides gives 2 without a version comparison, and any other pair gives 255. All of these
    // return status 0, so the verdict is in the flag.
    if (activeBasis == 0 && imageBasis == 0) {
        char a[32], b[32];
        formatVersion(active + offsetof(Mpi3ComponentImageHeader, ComponentImageVersion), a, sizeof a);
        formatVersion(image + offsetof(Mpi3ComponentImageHeader, ComponentImageVersion), b, sizeof b);
        *isFmcDownloadAllowed = std::strcmp(a, b) == 0 ? 2 : 1;
        vt8DebugLog(VT8_DBG_DETAIL, "%s: FW using CDI, isFmcDownloadAllowed = 0x%x", __func__, *isFmcDownloadAllowed);
    } else if (activeBasis == 1 && imageBasis == 1) {
        *isFmcDownloadAllowed = 2;
        vt8DebugLog(VT8_DBG_DETAIL, "%s: FW using DI, isFmcDownloadAllowed = 0x%x", __func__, *isFmcDownloadAllowed);
    } else {
        *isFmcDownloadAllowed = 255;
        vt8DebugLog(VT8_DBG_DETAIL, "%s: Using CDI->DI or DI->CDI isFmcDownloadAllowed = 0x%x", __func__,
                    *isFmcDownloadAllowed);
    }
    return 0;
}

uint32_t validatePLDMImage(uint32_t ctrlId, const uint8_t* image, uint32_t length, uint64_t context,
                           VT8_CMD_RSP_T* rsp, uint32_t* packageHeaderLength, uint8_t* notPldm)
{
    PciIdentity id;
    uint32_t rc = vt8ReadPciIdentity(ctrlId, context, rsp, &id);
    return rc != 0 ? rc : vt8ValidatePldm(id, image, length, packageHeaderLength, notPldm);
}

namespace {

// The firmware device records against the controller's PCI identity.
uint32_t matchDeviceRecords(const Vt8PciIdentity& id, const uint8_t* image, const Vt8PldmHeader& header)
{
    // Kept apart from the search below because a package without records names no board at all;
    // both end in the same status.
    if (header.recordCount == 0) {
        vt8DebugLog(VT8_DBG_ERROR, "%s Valid controller Not found PLDM image can't be downloaded to FW.\n", __func__);
        return VT8_STATUS_PLDM_PNP_MISMATCH;
    }
    uint32_t at = header.firstRecord;
    bool valid = false;
    // Stops at the first record that names this controller.
    for (unsigned r = 0; r < header.recordCount && !valid; ++r) {
        // One record names one board: its ids must all be the controller's,
        // or a sibling board's record and another device's would together
        // pass for this one.
        bool flags[4] = {false, false, false, false};
        // The header walk has checked that every record lies in the image.
        const uint8_t* record = image + at;
        const uint16_t recordLength = le16(record);
        const uint8_t count = record[2];
        // Descriptors begin behind the fixed part and the variable bytes counted in byte 8 of the
        // record.
        const uint32_t firstDescriptor = fwimage::kRecordFixed + record[8];
        for (unsigned d = 0; d < count; ++d) {
            // Descriptors are stepped at a fixed size, so number 2 starts two sizes behind the
            // first. One that would cross the end of the record ends the loop without an error,
            // and the flags collected so far decide.
            const uint64_t pos = firstDescriptor + uint64_t(d) * fwimage::kDescriptorSize;
            if (pos + fwimage::kDescriptorSize > recordLength)
                break;
            const uint16_t type = le16(record + pos);
            const uint16_t value = le16(record + pos + 4);
            // The vendor id counts only as the first descriptor of a record; a vendor descriptor
            // further back matches nothing.
            if (d == 0) {
                if (type == fwimage::kDescPciVendor && value == id.vendor)
                    flags[0] = true;
            } else {
                matchDescriptor(type, value, id, flags);
            }
        }
        // A record with the right vendor, device and subsystem vendor but another subsystem leaves
        // flags[3] false, and the search goes on with fresh flags.
        valid = flags[0] && flags[1] && flags[2] && flags[3];
        at += recordLength;
    }
    if (!valid) {
        vt8DebugLog(VT8_DBG_ERROR, "%s Valid controller Not found PLDM image can't be downloaded to FW.\n", __func__);
        return VT8_STATUS_PLDM_PNP_MISMATCH;
    }
    return 0;
}

// The package checks with the controller's identity, or (id null) the file
// checks alone.
uint32_t checkPackage(const Vt8PciIdentity* id, const uint8_t* image, uint32_t length, uint32_t* packageHeaderLength,
                      uint8_t* notPldm)
{
    if (!fwimage::isPldmPackage(image, length)) {
        *packageHeaderLength = 0;
        // An image that is not a package is taken as a bare component run from its first byte.
        // *notPldm is set only when that run passes.
        uint32_t rc = id != nullptr ? vt8ValidateRun(*id, image, length) : validateImageDuringHostBoot(image, length);
        if (rc == 0)
            *notPldm = 1;
        return rc;
    }
    Vt8PldmHeader header;
    uint32_t rc = vt8ReadPldmHeader(image, length, &header);
    if (rc != 0)
        return rc;
    // The identity is compared before the checksum, so a package for another board reports the
    // mismatch even when its checksum is wrong too.
    if (id != nullptr && (rc = matchDeviceRecords(*id, image, header)) != 0)
        return rc;
    if (!vt8PldmChecksumMatches(image, header)) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: PLDM header checksum mismatch", __func__);
        return VT8_STATUS_PLDM_CHECKSUM;
    }
    *packageHeaderLength = header.headerLength;
    // The header walk ensured that headerLength does not exceed length, so the subtraction cannot
    // wrap. A header of 0xA0 in an image of 0x100 bytes shows 96 bytes; larger images show 200.
    // The components behind the header are not walked on this path, so a 0 from here says nothing
    // about their CRCs.
    const uint32_t shown = length - header.headerLength < 200 ? length - header.headerLength : 200;
    vt8DebugHexDump(VT8_DBG_DUMP, "Image behind the package header", image + header.headerLength, shown);
    return 0;
}

}  // namespace

uint32_t vt8ValidatePldm(const Vt8PciIdentity& id, const uint8_t* image, uint32_t length,
                         uint32_t* packageHeaderLength, uint8_t* notPldm)
{
    return checkPackage(&id, image, length, packageHeaderLength, notPldm);
}

uint32_t validatePLDMImageDuringHostBoot(const uint8_t* image, uint32_t length, uint32_t* packageHeaderLength,
                                         uint8_t* notPldm)
{
    // The null identity leaves out the device record match; structure and checksum are still
    // checked.
    return checkPackage(nullptr, image, length, packageHeaderLength, notPldm);
}
