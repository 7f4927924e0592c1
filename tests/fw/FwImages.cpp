/*
 * Builds firmware images in memory for the tests, from one component up to a signed or packaged
 * file. Finished components are plain byte vectors: manifest() reads their headers to refer to
 * them, run() joins them, and pldm() puts a package header in front of the joined bytes. sign()
 * and signWithoutKey() grow a component in place, so they must be called before run() copies it.
 * Multi-byte header fields are patched by offset in little-endian order, and sizes and checksums
 * are filled in once the bytes they describe are final.
 */
#include "tests/fw/FwImages.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include "storagelib/abi/FirmwareImage.h"
#include "storagelib/abi/Mpi3.h"

namespace fwtest {

namespace {

// Takes exactly four characters, so a short kind needs its padding space, as in "APP "; the
// terminator is not copied. The bytes keep their order in memory, which on a little-endian host
// gives the number that get32() reads from a header.
uint32_t word(const char* four)
{
    uint32_t v;
    std::memcpy(&v, four, 4);
    return v;
}

// Writes the low byte first whatever the host's byte order. The vector is not grown, so the caller
// must have sized it past at + 1.
void put16(Bytes& b, size_t at, uint16_t v)
{
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

void put32(Bytes& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t get32(const Bytes& b, size_t at) { return fwimage::le32(b.data() + at); }

// Extends a component by a block at its end as its only extended image
// header; returns the block's offset.
size_t appendExtended(Bytes& c, size_t blockSize)
{
    const size_t at = c.size();
    c.resize(at + blockSize, 0);
    c[at + fwimage::kExtType] = fwimage::kExtTypeSignature;
    put32(c, at + fwimage::kExtSize, static_cast<uint32_t>(blockSize));
    put32(c, at + fwimage::kExtNext, 0);
    // The header has to describe the grown component, so both sizes take in the new block. Setting
    // NextImageHeaderOffset replaces an earlier value, which is why a component can carry just one
    // such block. The caller must seal the component afterwards.
    put32(c, offsetof(Mpi3ComponentImageHeader, FlashSize), static_cast<uint32_t>(c.size()));
    put32(c, offsetof(Mpi3ComponentImageHeader, DataSize), static_cast<uint32_t>(c.size()));
    put32(c, offsetof(Mpi3ComponentImageHeader, NextImageHeaderOffset), static_cast<uint32_t>(at));
    return at;
}

}  // namespace

vt8emu::ComponentSpec spec(const char* kind, const std::string& version, size_t bodySize)
{
    vt8emu::ComponentSpec s;
    s.signature = word(kind);
    s.versionText = version;
    s.version = vt8emu::versionFromText(version);
    s.securityVersion = 0x01000000;
    s.bodySize = bodySize;
    // Only the low byte is kept, so on a little-endian host the fill depends on the first letter
    // alone: 'A' is 65, 65 * 13 = 845 = 0x34D, giving 0x4D. "BSP " and "BIOS" therefore share a
    // fill byte.
    s.fill = static_cast<uint8_t>(s.signature * 13);
    return s;
}

Bytes component(const char* kind, const std::string& version, size_t bodySize)
{
    return vt8emu::buildComponent(spec(kind, version, bodySize));
}

Bytes manifest(const std::vector<Bytes>& components, const std::string& packageVersion, const Pci& pci,
               uint32_t securityVersion)
{
    vt8emu::ManifestSpec m;
    m.packageVersionText = packageVersion;
    m.securityVersion = securityVersion;
    m.vendorId = pci.vendor;
    m.deviceId = pci.device;
    m.subVendorId = pci.subVendor;
    m.subsystemId = pci.subsystem;
    // Kind and version are read back from the finished bytes, not passed in again, so a reference
    // cannot disagree with its component. References keep the order of the components.
    for (const Bytes& c : components) {
        vt8emu::ManifestReference r;
        r.signature = get32(c, offsetof(Mpi3ComponentImageHeader, Signature1));
        std::memcpy(r.version.data(), c.data() + offsetof(Mpi3ComponentImageHeader, ComponentImageVersion), 8);
        const uint32_t at = get32(c, offsetof(Mpi3ComponentImageHeader, VersionStringOffset));
        // An offset of 0 means the component has no version text. Otherwise the text is read up to
        // its NUL, which must lie inside the component.
        r.versionText = at ? std::string(reinterpret_cast<const char*>(c.data() + at)) : std::string();
        m.references.push_back(r);
    }
    return vt8emu::buildManifest(m);
}

Bytes run(const std::vector<Bytes>& components)
{
    Bytes out;
    for (const Bytes& c : components)
        out.insert(out.end(), c.begin(), c.end());
    return out;
}

Bytes pldm(const Bytes& runBytes, const PackageOptions& o)
{
    Bytes h(fwimage::kPldmInfoFixed, 0);
    std::memcpy(h.data(), fwimage::kPldmIdentifier, 16);
    h[16] = 1;                                               // header format revision
    // The bitmap length is in bits: 32 gives each device record four bytes of
    // ApplicableComponents.
    put16(h, fwimage::kPldmBitmapLengthField, 32);           // ApplicableComponents: 4 bytes
    h[34] = 1;                                               // version string type ASCII
    h[fwimage::kPldmVersionStringLength] = static_cast<uint8_t>(o.version.size());
    h.insert(h.end(), o.version.begin(), o.version.end());
    // Firmware device identification area: a record for the package's
    // ids, then one for each further board.
    std::vector<Pci> boards = {o.pci};
    boards.insert(boards.end(), o.moreBoards.begin(), o.moreBoards.end());
    // The count and the records written below must agree, so noDeviceRecords sets 0 here and also
    // skips the insertion in the loop.
    h.push_back(o.noDeviceRecords ? 0 : static_cast<uint8_t>(boards.size()));
    const std::string setVersion = o.version;
    for (const Pci& pci : boards) {
        Bytes record(fwimage::kRecordFixed, 0);
        record[2] = 4;                                       // descriptors
        record[7] = 1;
        record[8] = static_cast<uint8_t>(setVersion.size());
        put32(record, 11, 1);                                // the one component applies
        record.insert(record.end(), setVersion.begin(), setVersion.end());
        const std::pair<uint16_t, uint16_t> descriptors[] = {{fwimage::kDescPciVendor, pci.vendor},
                                                             {fwimage::kDescPciDevice, pci.device},
                                                             {fwimage::kDescPciSubVendor, pci.subVendor},
                                                             {fwimage::kDescPciSubsystem, pci.subsystem}};
        for (const auto& [type, value] : descriptors) {
            Bytes d(6, 0);
            put16(d, 0, type);
            // The length counts the value alone, not the type and length fields, so a 2-byte PCI
            // id makes a 6-byte descriptor.
            put16(d, 2, 2);
            put16(d, 4, value);
            record.insert(record.end(), d.begin(), d.end());
        }
        // Set last, when the version text and descriptors are in. With the default 20-character
        // version the record is kRecordFixed + 20 + 4 * 6 bytes long.
        put16(record, 0, static_cast<uint16_t>(record.size()));
        if (!o.noDeviceRecords)
            h.insert(h.end(), record.begin(), record.end());
    }
    h.push_back(0);                                          // no downstream devices
    // Component image information area: one entry for the whole run.
    h.push_back(1);
    // High byte of the 16-bit component count, whose low byte was pushed just before.
    h.push_back(0);
    const size_t entry = h.size();
    h.resize(entry + fwimage::kComponentInfoFixed, 0);
    put16(h, entry + 10, 1);                                 // requested activation
    h[entry + 20] = 1;
    h[entry + 21] = static_cast<uint8_t>(o.version.size());
    h.insert(h.end(), o.version.begin(), o.version.end());
    // The 4 added bytes are the checksum, not yet appended. The run follows it directly, so this
    // one number is both the header size and the run's location, and both fields must be written
    // before the checksum that covers them.
    const size_t headerSize = h.size() + 4;
    put32(h, entry + 12, static_cast<uint32_t>(headerSize)); // location offset
    put32(h, entry + 16, static_cast<uint32_t>(runBytes.size()));
    put16(h, fwimage::kPldmHeaderSizeField, static_cast<uint16_t>(headerSize));
    uint32_t checksum = o.legacyChecksum ? fwimage::crc32Update(h.data(), h.size(), 1)
                                         : fwimage::crc32Standard(h.data(), h.size(), 0xFFFFFFFFu);
    if (o.badChecksum)
        checksum ^= 0x5A5A5A5A;
    h.resize(h.size() + 4);
    put32(h, h.size() - 4, checksum);
    h.insert(h.end(), runBytes.begin(), runBytes.end());
    return h;
}

Bytes standardPackage(const PackageOptions& o)
{
    std::vector<Bytes> parts = {component("APP ", o.version), component("FMC ", o.version),
                                component("BSP ", o.version), component("BIOS", "7.31.00.0-00000-00002")};
    // Built before it joins the parts, so the manifest does not refer to itself.
    Bytes m = manifest(parts, o.version, o.pci);
    parts.push_back(m);
    return pldm(run(parts), o);
}

struct RsaKey::Impl {
    EVP_PKEY* key = nullptr;
};

RsaKey::RsaKey() : impl_(new Impl)
{
    impl_->key = EVP_RSA_gen(2048);
    // Throwing here skips the destructor, but impl_ still frees its Impl and there is no key to
    // release yet.
    if (impl_->key == nullptr)
        throw std::runtime_error("RSA key generation failed");
    BIGNUM* n = nullptr;
    // With n null, OpenSSL allocates the number and the caller must free it. The modulus is stored
    // big-endian, 256 bytes for a 2048-bit key.
    EVP_PKEY_get_bn_param(impl_->key, OSSL_PKEY_PARAM_RSA_N, &n);
    modulus_.resize(static_cast<size_t>(BN_num_bytes(n)));
    BN_bn2bin(n, modulus_.data());
    BN_free(n);
}

// Impl does not free its key by itself. The destructor also has to stand where Impl is complete,
// since unique_ptr deletes it here.
RsaKey::~RsaKey() { EVP_PKEY_free(impl_->key); }

namespace {

std::string pemOf(EVP_PKEY* key)
{
    BIO* out = BIO_new(BIO_s_mem());
    std::string text;
    if (out != nullptr && PEM_write_bio_PUBKEY(out, key) == 1) {
        char* data = nullptr;
        const long length = BIO_get_mem_data(out, &data);
        // The data pointer belongs to the BIO, so the text is copied before BIO_free(). On failure
        // the result is an empty string.
        if (length > 0)
            text.assign(data, static_cast<size_t>(length));
    }
    BIO_free(out);
    return text;
}

}  // namespace

std::string RsaKey::publicPem() const { return pemOf(impl_->key); }

void RsaKey::writePublicPem(const std::string& path) const
{
    std::ofstream out(path, std::ios::binary);
    out << publicPem();
}

bool isPublicPem(const std::string& text)
{
    BIO* in = BIO_new_mem_buf(text.data(), static_cast<int>(text.size()));
    EVP_PKEY* key = in != nullptr ? PEM_read_bio_PUBKEY(in, nullptr, nullptr, nullptr) : nullptr;
    BIO_free(in);
    // Reading PEM skips text ahead of the block and stops after the first one, so a successful
    // read alone does not show that the text holds nothing else.
    if (key == nullptr)
        return false;
    // Written again, the key must give the same text: nothing before or
    // after it, no other block.
    const bool same = pemOf(key) == text;
    EVP_PKEY_free(key);
    return same;
}

Bytes RsaKey::sign(const Bytes& data) const
{
    unsigned char digest[64];
    unsigned int n = 0;
    // EVP_PKEY_sign() takes a finished digest, not the message. Naming SHA3-512 again on the
    // context puts the hash's identifier into the PKCS #1 padding.
    EVP_Digest(data.data(), data.size(), digest, &n, EVP_sha3_512(), nullptr);
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(impl_->key, nullptr);
    EVP_PKEY_sign_init(ctx);
    EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING);
    EVP_PKEY_CTX_set_signature_md(ctx, EVP_sha3_512());
    size_t length = 0;
    // With no output buffer the call reports only the room needed; the second call signs and sets
    // the actual length.
    EVP_PKEY_sign(ctx, nullptr, &length, digest, n);
    Bytes signature(length);
    EVP_PKEY_sign(ctx, signature.data(), &length, digest, n);
    EVP_PKEY_CTX_free(ctx);
    signature.resize(length);
    return signature;
}

void sign(Bytes& c, const RsaKey& key)
{
    const size_t keyLength = key.modulus().size();
    // Room for the modulus and a signature of the same length. The block is appended before
    // signing because the sizes and the next-header offset it sets lie in the signed header.
    const size_t at = appendExtended(c, fwimage::kExtSignatureEntry + fwimage::kSigPublicKey + 2 * keyLength);
    const size_t entry = at + fwimage::kExtSignatureEntry;
    c[entry + fwimage::kSigHashAlgorithm] = 2;
    c[entry + fwimage::kSigEncAlgorithm] = 4;
    std::memcpy(c.data() + entry + fwimage::kSigPublicKey, key.modulus().data(), keyLength);
    // The signed bytes: the header without its CRC word, then the component
    // up to its (only) extended image header, the signature block.
    Bytes covered(c.begin(), c.begin() + fwimage::kCrcOffset);
    covered.insert(covered.end(), c.begin() + fwimage::kCrcOffset + 4, c.begin() + static_cast<long>(at));
    const Bytes signature = key.sign(covered);
    std::memcpy(c.data() + entry + fwimage::kSigPublicKey + keyLength, signature.data(), signature.size());
    vt8emu::sealComponent(c);
}

void signWithoutKey(Bytes& c, uint8_t encryptionCode, uint8_t hashCode)
{
    // The block ends where the key would begin: it carries the two codes but no modulus or
    // signature bytes.
    const size_t at = appendExtended(c, fwimage::kExtSignatureEntry + fwimage::kSigPublicKey);
    c[at + fwimage::kExtSignatureEntry + fwimage::kSigHashAlgorithm] = hashCode;
    c[at + fwimage::kExtSignatureEntry + fwimage::kSigEncAlgorithm] = encryptionCode;
    vt8emu::sealComponent(c);
}

void writeFile(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Bytes readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty vector, the same as an empty file.
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace fwtest
