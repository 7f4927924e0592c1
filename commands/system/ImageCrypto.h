// The program's only use of the cryptographic library: the digest, the RSA
// public key and the signature check of firmware image verification. Every
// call into the library is in ImageCrypto.cpp, so the rest of the program
// never needs it (it may be loaded when first used).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace imagecrypto {

// The digest a signature is checked under, or none (the public-key
// operation's result is compared with the given digest itself).
enum class Digest { None, Sha3_256, Sha3_384, Sha3_512, Sha256, Sha512 };

// Catalogue numbers of the failures.
constexpr int kMsgPemOpen = 20678;
constexpr int kMsgPemRead = 20679;
constexpr int kMsgDigestNew = 20680;
constexpr int kMsgDigestInit = 20681;
constexpr int kMsgDigestUpdate = 20682;
constexpr int kMsgDigestFinal = 20683;
constexpr int kMsgRsaContext = 20686;
constexpr int kMsgVerifyInit = 20687;
constexpr int kMsgPadding = 20688;
constexpr int kMsgSignatureDigest = 20689;
constexpr int kMsgMismatch = 20690;

// The SHA3-512 digest of the data into out (64 bytes): 0, or the catalogue
// number of the step that failed.
int sha3_512(const uint8_t* data, size_t length, uint8_t out[64]);

// The modulus (big-endian, no leading zero bytes) of the RSA public key in
// the text of a PEM file: 0, kMsgPemOpen, or kMsgPemRead (also for a key
// that is not RSA).
int readPemRsaModulus(const std::string& pem, std::vector<uint8_t>& modulus);

// Checks an RSA signature (PKCS #1 v1.5) made with the key of this modulus
// and exponent 65537 over a digest: 0 verified; a catalogue number (the
// mismatch or the step that failed); -1 for an error without a text.
int verifyRsa(const uint8_t* modulus, size_t modulusLength, const uint8_t* digest, size_t digestLength,
              const uint8_t* signature, size_t signatureLength, Digest md);

}  // namespace imagecrypto
