// Firmware image files for the tests: CRC-correct component runs, PLDM
// 1.1.0 packages naming a controller's PCI ids, and components signed with
// an RSA-2048 key made at test time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "emulator/EmuFirmware.h"

namespace fwtest {

using Bytes = std::vector<uint8_t>;

// The PCI identity a package or manifest names.
struct Pci {
    uint16_t vendor = 0x1000, device = 0xA5, subVendor = 0x1000, subsystem = 0x4620;
};

// A component of the given kind ("APP ", "FMC ", ...) with a version text;
// the version in numbers is read from the text.
vt8emu::ComponentSpec spec(const char* kind, const std::string& version, size_t bodySize = 768);
Bytes component(const char* kind, const std::string& version, size_t bodySize = 768);

// A manifest naming the components (their kinds and versions) and the PCI ids.
Bytes manifest(const std::vector<Bytes>& components, const std::string& packageVersion, const Pci& pci,
               uint32_t securityVersion = 0x01000000);

// The components one after another.
Bytes run(const std::vector<Bytes>& components);

struct PackageOptions {
    std::string version = "8.12.2.0-00000-00001";
    Pci pci;
    bool legacyChecksum = false;     // the checksum's legacy form (start 1, no complement)
    bool badChecksum = false;
    bool noDeviceRecords = false;
    std::vector<Pci> moreBoards;     // device records after the one of pci
};
// The run behind a PLDM 1.1.0 package header with a firmware device record
// naming the PCI ids (and one for each further board) and one component
// image entry for the run.
Bytes pldm(const Bytes& run, const PackageOptions& options = PackageOptions());

// APP, FMC, BSP, BIOS and a manifest of them, in a PLDM package: what a
// vendor ships.
Bytes standardPackage(const PackageOptions& options = PackageOptions());

// An RSA-2048 key pair made now.
class RsaKey {
public:
    RsaKey();
    ~RsaKey();
    RsaKey(const RsaKey&) = delete;
    RsaKey& operator=(const RsaKey&) = delete;
    const Bytes& modulus() const { return modulus_; }
    // The public key in PEM form, and as a PEM file.
    std::string publicPem() const;
    void writePublicPem(const std::string& path) const;
    // A PKCS #1 v1.5 signature over the SHA3-512 digest of data.
    Bytes sign(const Bytes& data) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    Bytes modulus_;
};

// Appends a signature block (extended image header type 9) to the
// component: encryption code 4 (RSA2048) and hash code 2 (SHA3-512) with
// the key's modulus and signature, or any other codes with no key (0 for
// the key length of that code). The component is sealed again.
void sign(Bytes& component, const RsaKey& key);
void signWithoutKey(Bytes& component, uint8_t encryptionCode, uint8_t hashCode);

// Whether text is one public key in PEM form exactly as publicPem() writes
// it: the key and nothing else.
bool isPublicPem(const std::string& text);

void writeFile(const std::string& path, const Bytes& bytes);
Bytes readFile(const std::string& path);

}  // namespace fwtest
