// The image subcommands of the system show: "show file=<path>" lists the
// components of a firmware image file with their versions, "verify
// file=<path> [key=<pem>]" checks the signature each component carries.
// Neither touches a controller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cmdline/CmdObject.h"
#include "commands/firmware/FirmwareImageFile.h"
#include "commands/system/ImageCrypto.h"
#include "output/ResultReporter.h"

class FirmwareImageViews : public ResultReporter {
public:
    // status: the status block with its version header. Both return the
    // command's result.
    int ShowFirmwareImage(CmdObject* cmd, json::Object status);
    int VerifyFirmwareImage(CmdObject* cmd, json::Object status);

    static bool isPLDMImage(const uint8_t* image, size_t length);
    static int getPublicKeySize(uint8_t code);
    static const char* getEncryptionAlgorithmName(uint8_t code);
    static const char* getHashAlgorithmName(uint8_t code);

    // The walks over a component (pure, bounded by size): where its
    // signature block's entry starts (false when the chain of extended image
    // headers has none, leaves the component or does not move forward), and
    // the bytes its signature covers (false for a broken chain).
    static bool findSignatureEntry(const uint8_t* component, uint32_t size, uint32_t* entry);
    static bool signedBytes(const uint8_t* component, uint32_t size, std::vector<uint8_t>& out);

    // The signature check of one component (exposed for tests): 0 when it
    // verified, non-zero otherwise with verifyMessage set where a step has
    // a text.
    int verifyImageHashDigest(const uint8_t* component, uint32_t size, const uint8_t* signature,
                              const uint8_t* key, int keyLength);
    const std::string& lastVerifyMessage() const { return verifyMessage; }

private:
    int readPubliKeyFromFile(const std::string& path);
    int generateSHADigestSHA3_512(const uint8_t* data, size_t length, uint8_t out[64]);
    int validateRSASHA3Buffer(const uint8_t* digest, size_t digestLength, const uint8_t* key,
                              const uint8_t* signature, int keyLength);
    int validateRSASHA2Buffer(const uint8_t* digest, size_t digestLength, const uint8_t* key,
                              const uint8_t* signature, int keyLength);
    int validateRSABufferWithContext(const uint8_t* digest, size_t digestLength, const uint8_t* key,
                                     const uint8_t* signature, int keyLength, imagecrypto::Digest md);
    // Ends the command with code -1, the description and no response data.
    int failWith(json::Object& status, const std::string& description);

    FirmwareImageFile imgHandler;
    std::vector<uint8_t> rsaModulus;
    int RSAKeyLength = 0;
    std::string verifyMessage;
};
