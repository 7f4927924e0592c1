/*
 * Answers two commands on a firmware image file: one lists its components with their versions, the
 * other checks the RSA signature each carries. Listing hands the file's bytes to the facade and
 * turns the records it returns into rows. Checking walks the components in the buffer itself: it
 * finds a component's signature block, rebuilds the bytes the signature covers, hashes them with
 * SHA3-512 and tries digest kinds until one verifies. Failed steps leave their text in
 * verifyMessage, which goes into the component's row. A key file, when given, has to be read
 * before the walk, which compares its modulus with the image's.
 */
#include "commands/system/FirmwareImageViews.h"

#include <cstring>
#include <memory>
#include <utility>

#include "cmdline/TokenIds.h"
#include "commands/firmware/FirmwareRecords.h"
#include "facade/VantorumFacade.h"
#include "output/CommandStatusBlock.h"
#include "output/DebugLog.h"
#include "output/ResultCatalogue.h"
#include "output/os/FileIO.h"
#include "storagelib/abi/FirmwareImage.h"
#include "storagelib/abi/Mpi3.h"

namespace {

constexpr int kMsgFileNameMissing = 2308;
constexpr int kMsgFileOptionMissing = 2309;
constexpr int kMsgReadFailed = 2310;
constexpr int kMsgNotSigned = 20676;
constexpr int kMsgKeyNotFound = 20677;
const char kInvalidImage[] = "Invalid image";
constexpr size_t kDigestSize = 64;
// Longer chains of extended image headers are taken for loops.
constexpr int kMaxExtendedHeaders = 64;

// keyLength is in bytes and serves twice, as the public key's modulus and the signature behind it
// have the same length. 0 means that there is no RSA check to run.
struct Algorithm {
    const char* name;
    int keyLength;
};
// The index is the algorithm code in the signature entry, so the order is fixed: code 5 is RSA4096
// and code 6 is RSA3072, with 3072 / 8 = 384 bytes.
const Algorithm kEncryption[] = {{"Unused", 0},  {"RSA256", 32},    {"RSA512", 64},    {"RSA1024", 128},
                                 {"RSA2048", 256}, {"RSA4096", 512}, {"RSA3072", 384}, {"ECDSA_P256", 0},
                                 {"ECDSA_P384", 0}, {"ECDSA_P521", 0}};
const char* const kHash[] = {"Unused", "SHA3-256", "SHA3-512", "SHA3-384"};

uint32_t u32(const uint8_t* p) { return fwimage::le32(p); }

// One extended image header of a component: its type, the bytes it spans
// (to the next one, or its own size for the last) and the next one's
// offset. False when it does not lie in the component or the chain does
// not move forward.
struct Extended {
    uint8_t type = 0;
    uint32_t length = 0;
    uint32_t next = 0;
};
bool extendedAt(const uint8_t* component, uint32_t size, uint32_t off, Extended* e)
{
    // off is held against size before the subtraction, which is unsigned and would wrap to a huge
    // number for an offset past the end.
    if (off < fwimage::kCrcOffset + 4 || off > size || size - off < fwimage::kExtMinSize)
        return false;
    const uint8_t* h = component + off;
    e->type = h[fwimage::kExtType];
    e->next = u32(h + fwimage::kExtNext);
    // 0 ends the chain. Any other offset has to be greater than this one, so a walk can neither
    // stand still nor turn back.
    if (e->next != 0 && (e->next <= off || e->next > size))
        return false;
    // A header at 4096 whose next one is at 5120 spans 1024 bytes, whatever its own size field
    // says. That field is used only for the last header, hence the test against the rest of the
    // component.
    e->length = e->next != 0 ? e->next - off : u32(h + fwimage::kExtSize);
    return e->length != 0 && e->length <= size - off;
}

}  // namespace

bool FirmwareImageViews::isPLDMImage(const uint8_t* image, size_t length)
{
    const bool pldm = fwimage::isPldmPackage(image, length);
    // The logged status is 0 for a PLDM package and 1 for anything else, the reverse of the return
    // value.
    debugLog(3, "isPLDMImage status=%x", pldm ? 0 : 1);
    return pldm;
}

int FirmwareImageViews::getPublicKeySize(uint8_t code)
{
    return code < sizeof kEncryption / sizeof kEncryption[0] ? kEncryption[code].keyLength : 0;
}

const char* FirmwareImageViews::getEncryptionAlgorithmName(uint8_t code)
{
    return code < sizeof kEncryption / sizeof kEncryption[0] ? kEncryption[code].name : "-";
}

const char* FirmwareImageViews::getHashAlgorithmName(uint8_t code)
{
    // Only the low five bits select the hash: 0x22 gives 2, SHA3-512. The encryption code is not
    // masked this way.
    code &= 0x1F;
    return code < sizeof kHash / sizeof kHash[0] ? kHash[code] : "-";
}

int FirmwareImageViews::failWith(json::Object& status, const std::string& description)
{
    json::Object info, response;
    CommandStatusBlock::getInstance()->fillCommandStatus(-1, description, info, status, false);
    handleOutputWithStatus(status, response);
    return -1;
}

// Failures are reported here, so the caller only passes the result on. When the facade fails, its
// own code is returned, while the status block carries -1.
int FirmwareImageViews::ShowFirmwareImage(CmdObject* cmd, json::Object status)
{
    debugLog(3, "Entering ShowSystemCp::ShowFirmwareImage - Entering");
    KeyValueFinder finder(cmd->getKeyValueList());
    KeyValue* file = finder.find(TOKEN_FILEPATH);
    if (file == nullptr)
        return failWith(status, catalogueMessage(kMsgFileOptionMissing));
    const std::string path = file->getValue();
    if (path.empty())
        return failWith(status, catalogueMessage(kMsgFileNameMissing));
    debugLog(4, "ShowSystemCp::ShowFirmwareImage - Reading file to buffer");
    char* buffer = imgHandler.readFile2Buffer(path.c_str());
    if (buffer == nullptr) {
        debugLog(4, "ShowSystemCp::ShowFirmwareImage - Reading file to buffer failed");
        const std::string refusal = imgHandler.refusal(path);
        return failWith(status, refusal.empty() ? catalogueMessage(kMsgReadFailed) : refusal);
    }
    debugLog(3, "ShwSysCp::ShowFirmwareImage - imgHandler.file_size:%lld",
             static_cast<long long>(imgHandler.file_size));
    fw::HeldAnswer list, details;
    const uint32_t rc = VantorumFacade::getInstance()->readFileComponentImageDetails(
        reinterpret_cast<const uint8_t*>(buffer), imgHandler.file_size, &list, &details);
    debugLog(3, "ShwSysCp::ShowFirmwareImage - readFileComponentImageDetails retCode:%lld", static_cast<long long>(rc));
    if (rc != 0) {
        std::string description, errorType;
        getfwerrordescription(static_cast<int>(rc), description, errorType);
        failWith(status, description);
        return static_cast<int>(rc);
    }
    fwrecords::ComponentList components, package;
    components.reset(std::move(list), fwrecords::ComponentList::kList);
    package.reset(std::move(details), fwrecords::ComponentList::kDetails);
    debugLog(4, "ShowSystemCp::ShowFirmwareImage - Getting image flash headers...");
    json::Array overview;
    auto addRow = [&overview](const std::string& name, const std::string& version, const std::string& svn) {
        json::Object row;
        row["Component"] = json::String(name);
        row["Version"] = json::String(version);
        row["SecurityVersionNumber"] = json::String(svn);
        overview.pushBack(row);
    };
    size_t count = 0;
    const fwrecords::ComponentList* source = nullptr;
    // The package details win over the plain list, but only when their package flag is set. They
    // add a MANF row for the package itself ahead of its components.
    if (package.valid() && package.packageFlag() != 0) {
        addRow("MANF", package.packageVersionText(), "N/A");
        source = &package;
    } else if (components.valid()) {
        source = &components;
    }
    if (source != nullptr) {
        count = source->count();
        debugLog(3, "ShowSystemCp::ShowFirmwareImage - FlashComponentCount:%d", static_cast<int>(count));
        for (size_t i = 0; i < count; ++i) {
            const fwrecords::Entry e = source->entry(i);
            addRow(e.name, e.version, e.securityVersion);
        }
    }
    // count leaves out the MANF row, so a package without components is reported as invalid
    // although overview already holds a row.
    if (count == 0)
        return failWith(status, kInvalidImage);
    json::Object info, response;
    response["Image Overview"] = overview;
    CommandStatusBlock::getInstance()->fillCommandStatus(0, std::string(), info, status, false);
    handleOutputWithStatus(status, response);
    debugLog(3, "ShowSystemCp::ShowFirmwareImage - Exiting - retCode:%d", 0);
    return 0;
}

// Fills rsaModulus and RSAKeyLength from a PEM public key file. It reports a failure itself, so
// the caller must return without reporting again.
int FirmwareImageViews::readPubliKeyFromFile(const std::string& path)
{
    debugLog(3, "Entering ShowSystemCp::readPubliKeyFromFile - Entering pemFileName=%s", path.c_str());
    std::string pem;
    const NamedFileStatus read = FileIO::readNamed(path.c_str(), FileIO::kMaxKeyFile, pem);
    const std::string refusal = FileIO::namedFileRefusal(read, path, FileIO::kMaxKeyFile);
    if (!refusal.empty())
        return handleOutput(-1, refusal);
    const int rc = read == NamedFileStatus::Ok ? imagecrypto::readPemRsaModulus(pem, rsaModulus)
                                               : imagecrypto::kMsgPemOpen;
    if (rc != 0)
        return handleOutput(-1, catalogueMessage(static_cast<uint32_t>(rc)));
    RSAKeyLength = static_cast<int>(rsaModulus.size());
    debugLog(3, "Exiting ShowSystemCp::readPubliKeyFromFile RSAKeyLength=%d", RSAKeyLength);
    return 0;
}

int FirmwareImageViews::generateSHADigestSHA3_512(const uint8_t* data, size_t length, uint8_t out[64])
{
    debugLog(3, "Entering ShowSystemCp::generateSHADigestSHA3_512");
    debugLog(3, "xfuiSHADigestGenerateSHA3_512 (%d, %d, %d)", data != nullptr, static_cast<int>(length),
             out != nullptr);
    const int rc = imagecrypto::sha3_512(data, length, out);
    if (rc == 0)
        return 0;
    verifyMessage = catalogueMessage(static_cast<uint32_t>(rc));
    return -1;
}

int FirmwareImageViews::validateRSABufferWithContext(const uint8_t* digest, size_t digestLength, const uint8_t* key,
                                                     const uint8_t* signature, int keyLength, imagecrypto::Digest md)
{
    debugLog(3, "Entering ShowSystemCp::validateRSABufferWithContext");
    const int rc = imagecrypto::verifyRsa(key, static_cast<size_t>(keyLength), digest, digestLength, signature,
                                          static_cast<size_t>(keyLength), md);
    if (rc == 0)
        return 0;
    // Positive results are catalogue numbers. A negative one has no text, so verifyMessage keeps
    // what it held.
    if (rc > 0)
        verifyMessage = catalogueMessage(static_cast<uint32_t>(rc));
    return -1;
}

// Tries the bare digest first, then each SHA-3 kind, and hands over to the SHA-2 kinds if none
// verifies. Failed tries write verifyMessage even when a later one succeeds, so its text counts
// only if the final result is not 0.
int FirmwareImageViews::validateRSASHA3Buffer(const uint8_t* digest, size_t digestLength, const uint8_t* key,
                                              const uint8_t* signature, int keyLength)
{
    debugLog(3, "Entering ShowSystemCp::validateRSASHA3Buffer");
    using imagecrypto::Digest;
    for (Digest md : {Digest::None, Digest::Sha3_256, Digest::Sha3_512, Digest::Sha3_384})
        if (validateRSABufferWithContext(digest, digestLength, key, signature, keyLength, md) == 0)
            return 0;
    return validateRSASHA2Buffer(digest, digestLength, key, signature, keyLength);
}

int FirmwareImageViews::validateRSASHA2Buffer(const uint8_t* digest, size_t digestLength, const uint8_t* key,
                                              const uint8_t* signature, int keyLength)
{
    debugLog(3, "Entering ShowSystemCp::validateRSASHA2Buffer");
    using imagecrypto::Digest;
    for (Digest md : {Digest::None, Digest::Sha256})
        if (validateRSABufferWithContext(digest, digestLength, key, signature, keyLength, md) == 0)
            return 0;
    return validateRSABufferWithContext(digest, digestLength, key, signature, keyLength, Digest::Sha512);
}

bool FirmwareImageViews::findSignatureEntry(const uint8_t* component, uint32_t size, uint32_t* entry)
{
    if (size < fwimage::kHeaderSize)
        return false;
    uint32_t at = u32(component + offsetof(Mpi3ComponentImageHeader, NextImageHeaderOffset));
    Extended e;
    for (int hops = 0; hops < kMaxExtendedHeaders && extendedAt(component, size, at, &e); ++hops) {
        if (e.type == fwimage::kExtTypeSignature) {
            // Added in 64 bits so that an offset near the 32-bit limit cannot wrap and pass the
            // test against size.
            const uint64_t start = uint64_t(at) + fwimage::kExtSignatureEntry;
            // The first signature header decides: if its entry does not fit up to the public key,
            // later headers are not looked at.
            if (start + fwimage::kSigPublicKey > size)
                return false;
            *entry = static_cast<uint32_t>(start);
            return true;
        }
        if (e.next == 0)
            return false;
        at = e.next;
    }
    return false;
}

// Builds the input of the hash: the image without its four CRC bytes and without signature
// headers, the other extended headers moved up to close the gap. Take size 8192, a signature
// header from 4096 to 5120 and a last header of 512 bytes at 5120. The part before the chain gives
// n = 4092, the signature header adds nothing, the last one makes it 4604, and the 2560 bytes
// after it count as zeros, so out ends at 7164 bytes.
bool FirmwareImageViews::signedBytes(const uint8_t* component, uint32_t size, std::vector<uint8_t>& out)
{
    uint32_t off = size >= fwimage::kHeaderSize
                       ? u32(component + offsetof(Mpi3ComponentImageHeader, NextImageHeaderOffset))
                       : 0;
    // Every copy below stays inside the component: the chain must lie in
    // it and move forward.
    if (off < fwimage::kCrcOffset + 4 || off > size)
        return false;
    // Sized for the whole component and zeroed: leaving parts out can only shorten the result, and
    // the tail then needs no copying.
    out.assign(size, 0);
    std::memcpy(out.data(), component, fwimage::kCrcOffset);
    std::memcpy(out.data() + fwimage::kCrcOffset, component + fwimage::kCrcOffset + 4, off - fwimage::kCrcOffset - 4);
    size_t n = off - 4;
    int hops = 0;
    while (off < size) {
        Extended e;
        // At most 64 headers are followed, the same limit as in findSignatureEntry; one more makes
        // the chain count as broken.
        if (++hops > kMaxExtendedHeaders || !extendedAt(component, size, off, &e))
            return false;
        if (e.type != fwimage::kExtTypeSignature) {
            std::memcpy(out.data() + n, component + off, e.length);
            n += e.length;
        }
        off += e.length;
        if (e.next == 0) {
            // What follows the last extended image header counts as zeros.
            n += size - off;
            break;
        }
    }
    out.resize(n);
    return true;
}

int FirmwareImageViews::verifyImageHashDigest(const uint8_t* component, uint32_t size, const uint8_t* signature,
                                              const uint8_t* key, int keyLength)
{
    debugLog(3, "Entering ShowSystemCp::verifyImageHashDigest imageSize=0x%x, publicKeySize=%d", size, keyLength);
    std::vector<uint8_t> covered;
    if (!signedBytes(component, size, covered)) {
        verifyMessage = catalogueMessage(kMsgNotSigned);
        return -1;
    }
    uint8_t digest[kDigestSize];
    if (generateSHADigestSHA3_512(covered.data(), covered.size(), digest) != 0)
        return -1;
    return validateRSASHA3Buffer(digest, sizeof digest, key, signature, keyLength);
}

// Rows are written only once the walk is complete. A component that is cut short or has no
// signature entry ends the whole command with an error and no rows, while a signature that does
// not verify only marks its own row.
int FirmwareImageViews::VerifyFirmwareImage(CmdObject* cmd, json::Object status)
{
    debugLog(3, "Entering ShowSystemCp::VerifyFirmwareImage - Entering");
    KeyValueFinder finder(cmd->getKeyValueList());
    std::string path;
    if (KeyValue* file = finder.find(TOKEN_FILEPATH)) {
        debugLog(3, "ShowSystemCp::VerifyFirmwareImage - Filepath token provided.");
        path = file->getValue();
        if (path.empty())
            return handleOutput(-1, catalogueMessage(kMsgFileNameMissing));
    }
    // The key file comes before the image, so a key that cannot be read ends the command before
    // the image is loaded.
    const bool keyGiven = finder.find(TOKEN_KEY) != nullptr;
    if (keyGiven) {
        debugLog(3, "ShowSystemCp::VerifyFirmwareImage - Key token provided.");
        const std::string keyFile = finder.find(TOKEN_KEY)->getValue();
        if (keyFile.empty())
            return handleOutput(-1, catalogueMessage(kMsgFileNameMissing));
        if (readPubliKeyFromFile(keyFile) != 0)
            return -1;
    }
    debugLog(4, "ShowSystemCp::ShowFirmwareImage - Reading file to buffer");
    const auto* image = reinterpret_cast<const uint8_t*>(imgHandler.readFile2Buffer(path.c_str()));
    if (image == nullptr) {
        debugLog(4, "ShowSystemCp::ShowFirmwareImage - Reading file to buffer failed");
        const std::string refusal = imgHandler.refusal(path);
        return failWith(status, refusal.empty() ? catalogueMessage(kMsgReadFailed) : refusal);
    }
    const uint32_t fileSize = imgHandler.file_size;
    uint32_t base = 0;
    if (isPLDMImage(image, fileSize)) {
        debugLog(4, "ShowSystemCp::ShowFirmwareImage  Its a PLDM Image");
        // The walk starts behind the package header, whose length is a 16-bit field; both its
        // bytes have to lie in the file before they are read.
        base = fileSize > fwimage::kPldmHeaderSizeField + 1 ? fwimage::le16(image + fwimage::kPldmHeaderSizeField) : 0;
    }
    // Fills flash_headers, which supplies just the names below; row i relies on its order matching
    // the run of components in the file.
    const int count = imgHandler.getFlashHeadersFromOffset(base);
    if (count == 0)
        return failWith(status, kInvalidImage);
    const std::string notSigned = catalogueMessage(kMsgNotSigned);
    json::Array rows;
    // Sum of the FlashSize of the components passed so far. With base 1024 and a first component
    // of 4096 bytes, the second starts at 5120.
    uint64_t offset = 0;
    for (int i = 0; i < count; ++i) {
        json::Object row;
        row["Component"] = json::String(imgHandler.flash_headers[i].name);
        // The component is found by position: the run from the base on.
        const uint64_t start = base + offset;
        if (start > fileSize || fileSize - start < fwimage::kHeaderSize)
            return failWith(status, notSigned);
        const uint8_t* component = image + start;
        const uint32_t flashSize = u32(component + offsetof(Mpi3ComponentImageHeader, FlashSize));
        // A size that runs past the end of the file becomes 0 and ends the command below, so size
        // can serve as the bound for the walks.
        const uint32_t size = flashSize <= fileSize - start ? flashSize : 0;
        const uint32_t first = u32(component + offsetof(Mpi3ComponentImageHeader, NextImageHeaderOffset));
        if (first == 0 || size == 0)
            return failWith(status, notSigned);
        offset += flashSize;
        uint32_t entry = 0;
        if (!findSignatureEntry(component, size, &entry))
            return failWith(status, notSigned);
        const uint8_t enc = component[entry + fwimage::kSigEncAlgorithm];
        const uint8_t hash = component[entry + fwimage::kSigHashAlgorithm];
        const int keyLength = getPublicKeySize(enc);
        const uint64_t keyAt = entry + fwimage::kSigPublicKey;
        // The modulus is followed by a signature of the same length, so RSA2048 needs 2 * 256 =
        // 512 bytes from keyAt. This also bounds the comparison with rsaModulus below, which looks
        // at the bytes only when the lengths agree.
        if (keyAt + 2 * uint64_t(keyLength) > size)
            return failWith(status, notSigned);
        const uint8_t* key = component + keyAt;
        const uint8_t* signature = key + keyLength;
        // The key given must be the image's: same length and same bytes.
        if (keyGiven && rows.empty() &&
            (keyLength != RSAKeyLength || std::memcmp(key, rsaModulus.data(), rsaModulus.size()) != 0))
            return failWith(status, catalogueMessage(kMsgKeyNotFound));
        row["EncAlgorithm"] = json::String(getEncryptionAlgorithmName(enc));
        row["HashAlgorithm"] = json::String(getHashAlgorithmName(hash));
        if (keyLength != 0) {
            const int rc = verifyImageHashDigest(component, size, signature, key, keyLength);
            row["Key Validation"] = json::String(rc == 0 ? std::string("Signed") : verifyMessage);
        } else {
            // Reached for Unused, ECDSA and unknown codes, whose key length is 0.
            row["Key Validation"] = json::String("Not Signed");
        }
        rows.pushBack(row);
    }
    json::Object info, response;
    response["Image Overview"] = rows;
    CommandStatusBlock::getInstance()->fillCommandStatus(0, std::string(), info, status, false);
    handleOutputWithStatus(status, response);
    debugLog(3, "Exiting ShowSystemCp::VerifyFirmwareImage - retcode=%d", 0);
    return 0;
}
