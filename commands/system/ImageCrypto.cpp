/*
 * Computes SHA3-512 digests, takes the RSA modulus out of a PEM public key and verifies RSA
 * signatures, all through libcrypto functions looked up at run time. Each public function first
 * asks crypto() for the function table and fails with a message number if there is none. Results
 * are 0 for success or a number for the failed step; verifyRsa can also return -1. OpenSSL objects
 * are held in unique_ptr types, so early returns free them.
 */
#include "commands/system/ImageCrypto.h"

#include <cstdio>
#include <memory>

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include "output/DebugLog.h"
#include "storagelib/platform/Vt8LibCrypto.h"

namespace imagecrypto {

namespace {

// The libcrypto functions the image checks call, resolved together on the
// first check of the process (the library is not mapped before): null when
// the library or any of them is missing.
struct Crypto {
// One list for two uses, the members here and their lookup in crypto(), so a function added here
// is both declared and resolved. A name the library lacks turns off all the checks, not just its
// own.
#define VT_CRYPTO_FUNCTIONS(X)                                                                              \
    X(ERR_clear_error) X(ERR_print_errors_fp) X(EVP_sha3_256) X(EVP_sha3_384) X(EVP_sha3_512) X(EVP_sha256)  \
    X(EVP_sha512) X(EVP_MD_CTX_new) X(EVP_MD_CTX_free) X(EVP_DigestInit_ex) X(EVP_DigestUpdate)             \
    X(EVP_DigestFinal_ex) X(EVP_PKEY_CTX_new_from_name) X(EVP_PKEY_CTX_new) X(EVP_PKEY_CTX_free)           \
    X(EVP_PKEY_CTX_set_rsa_padding) X(EVP_PKEY_CTX_set_signature_md) X(EVP_PKEY_fromdata_init)            \
    X(EVP_PKEY_fromdata) X(EVP_PKEY_free) X(EVP_PKEY_get_bn_param) X(EVP_PKEY_verify_init)                 \
    X(EVP_PKEY_verify) X(BN_bin2bn) X(BN_bn2bin) X(BN_num_bits) X(BN_free) X(OSSL_PARAM_BLD_new)            \
    X(OSSL_PARAM_BLD_push_BN) X(OSSL_PARAM_BLD_to_param) X(OSSL_PARAM_BLD_free) X(OSSL_PARAM_free)          \
    X(BIO_new_mem_buf) X(BIO_free) X(PEM_read_bio_PUBKEY)
// decltype takes the type from the OpenSSL header without using the function, so this creates no
// link-time need for libcrypto.
#define VT_CRYPTO_MEMBER(name) decltype(&::name) name = nullptr;
    VT_CRYPTO_FUNCTIONS(VT_CRYPTO_MEMBER)
#undef VT_CRYPTO_MEMBER
};

const Crypto* crypto()
{
    // Runs once, and a failure is kept too: later calls return null without another lookup.
    static const Crypto* const resolved = [] {
        static Crypto c;
        bool all = true;
#define VT_CRYPTO_RESOLVE(name)                                                                        \
    c.name = reinterpret_cast<decltype(&::name)>(vt8::libcryptoSymbol(#name));                         \
    all = all && c.name;
        VT_CRYPTO_FUNCTIONS(VT_CRYPTO_RESOLVE)
#undef VT_CRYPTO_RESOLVE
        if (!all) debugLog(1, "libcrypto or one of its functions is missing: images cannot be checked.");
        return all ? &c : nullptr;
    }();
    return resolved;
}
#undef VT_CRYPTO_FUNCTIONS

// The objects below exist only once crypto() resolved.
void freeMdCtx(EVP_MD_CTX* p) { crypto()->EVP_MD_CTX_free(p); }
void freePkeyCtx(EVP_PKEY_CTX* p) { crypto()->EVP_PKEY_CTX_free(p); }
void freePkey(EVP_PKEY* p) { crypto()->EVP_PKEY_free(p); }
void freeBignum(BIGNUM* p) { crypto()->BN_free(p); }
void freeParamBld(OSSL_PARAM_BLD* p) { crypto()->OSSL_PARAM_BLD_free(p); }
void freeParams(OSSL_PARAM* p) { crypto()->OSSL_PARAM_free(p); }
void freeBio(BIO* p) { crypto()->BIO_free(p); }

// unique_ptr does not call its deleter for null, so F sees only objects that were really created.
template <class T, void (*F)(T*)>
struct Deleter {
    void operator()(T* p) const { F(p); }
};
using MdCtx = std::unique_ptr<EVP_MD_CTX, Deleter<EVP_MD_CTX, freeMdCtx>>;
using PkeyCtx = std::unique_ptr<EVP_PKEY_CTX, Deleter<EVP_PKEY_CTX, freePkeyCtx>>;
using Pkey = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, freePkey>>;
using Bignum = std::unique_ptr<BIGNUM, Deleter<BIGNUM, freeBignum>>;
using ParamBld = std::unique_ptr<OSSL_PARAM_BLD, Deleter<OSSL_PARAM_BLD, freeParamBld>>;
using Params = std::unique_ptr<OSSL_PARAM, Deleter<OSSL_PARAM, freeParams>>;
using Bio = std::unique_ptr<BIO, Deleter<BIO, freeBio>>;

const EVP_MD* mdOf(const Crypto& c, Digest d)
{
    switch (d) {
    case Digest::Sha3_256: return c.EVP_sha3_256();
    case Digest::Sha3_384: return c.EVP_sha3_384();
    case Digest::Sha3_512: return c.EVP_sha3_512();
    case Digest::Sha256: return c.EVP_sha256();
    case Digest::Sha512: return c.EVP_sha512();
    case Digest::None: break;
    }
    return nullptr;
}

// The public key of a modulus and the exponent 65537.
Pkey rsaKey(const Crypto& c, const uint8_t* modulus, size_t length)
{
    // Big-endian, as BN_bin2bn reads it: 0x010001 = 65536 + 1 = 65537.
    static const uint8_t kExponent[] = {0x01, 0x00, 0x01};
    PkeyCtx ctx(c.EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
    Bignum n(c.BN_bin2bn(modulus, static_cast<int>(length), nullptr));
    Bignum e(c.BN_bin2bn(kExponent, sizeof kExponent, nullptr));
    ParamBld bld(c.OSSL_PARAM_BLD_new());
    // The builder keeps only pointers to n and e until OSSL_PARAM_BLD_to_param copies the numbers,
    // so both have to live until then.
    if (!ctx || !n || !e || !bld || c.OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_N, n.get()) != 1 ||
        c.OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_E, e.get()) != 1)
        return nullptr;
    Params params(c.OSSL_PARAM_BLD_to_param(bld.get()));
    EVP_PKEY* key = nullptr;
    if (!params || c.EVP_PKEY_fromdata_init(ctx.get()) != 1 ||
        c.EVP_PKEY_fromdata(ctx.get(), &key, EVP_PKEY_PUBLIC_KEY, params.get()) != 1)
        return nullptr;
    return Pkey(key);
}

}  // namespace

// Writes the 64 digest bytes to out, which counts only when 0 is returned. Each step that fails
// has its own message number.
int sha3_512(const uint8_t* data, size_t length, uint8_t out[64])
{
    if (!crypto())
        return kMsgDigestNew;
    const Crypto& c = *crypto();
    MdCtx ctx(c.EVP_MD_CTX_new());
    if (!ctx)
        return kMsgDigestNew;
    if (c.EVP_DigestInit_ex(ctx.get(), c.EVP_sha3_512(), nullptr) != 1)
        return kMsgDigestInit;
    if (c.EVP_DigestUpdate(ctx.get(), data, length) != 1)
        return kMsgDigestUpdate;
    unsigned int n = 0;
    if (c.EVP_DigestFinal_ex(ctx.get(), out, &n) != 1)
        return kMsgDigestFinal;
    return 0;
}

int readPemRsaModulus(const std::string& pem, std::vector<uint8_t>& modulus)
{
    if (!crypto())
        return kMsgPemOpen;
    const Crypto& c = *crypto();
    // The BIO reads from pem's own memory without a copy, so pem has to outlive it.
    Bio file(c.BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    if (!file) {
        c.ERR_clear_error();
        return kMsgPemOpen;
    }
    Pkey key(c.PEM_read_bio_PUBKEY(file.get(), nullptr, nullptr, nullptr));
    // Null asks EVP_PKEY_get_bn_param for a new BIGNUM, which then belongs to the caller; n below
    // frees it.
    BIGNUM* raw = nullptr;
    if (!key || c.EVP_PKEY_get_bn_param(key.get(), OSSL_PKEY_PARAM_RSA_N, &raw) != 1) {
        c.ERR_clear_error();
        return kMsgPemRead;
    }
    Bignum n(raw);
    // Rounds the bits up to whole bytes: 2048 bits give (2048 + 7) / 8 = 256, the same unit as the
    // key lengths this size is compared with.
    modulus.assign(static_cast<size_t>((c.BN_num_bits(n.get()) + 7) / 8), 0);
    c.BN_bn2bin(n.get(), modulus.data());
    return 0;
}

int verifyRsa(const uint8_t* modulus, size_t modulusLength, const uint8_t* digest, size_t digestLength,
              const uint8_t* signature, size_t signatureLength, Digest md)
{
    if (!crypto())
        return kMsgRsaContext;
    const Crypto& c = *crypto();
    Pkey key = rsaKey(c, modulus, modulusLength);
    // A key that could not be built leaves ctx null too, so one test covers both.
    PkeyCtx ctx(key ? c.EVP_PKEY_CTX_new(key.get(), nullptr) : nullptr);
    if (!ctx) {
        c.ERR_clear_error();
        return kMsgRsaContext;
    }
    if (c.EVP_PKEY_verify_init(ctx.get()) != 1) {
        c.ERR_clear_error();
        return kMsgVerifyInit;
    }
    // With None neither padding nor digest is set: OpenSSL's PKCS #1 default stays, and the
    // signature is held against the bare digest, without the ASN.1 wrapping that names a hash.
    if (md != Digest::None) {
        if (c.EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1) {
            c.ERR_clear_error();
            return kMsgPadding;
        }
        if (c.EVP_PKEY_CTX_set_signature_md(ctx.get(), mdOf(c, md)) != 1) {
            c.ERR_print_errors_fp(stderr);
            return kMsgSignatureDigest;
        }
    }
    const int rc = c.EVP_PKEY_verify(ctx.get(), signature, signatureLength, digest, digestLength);
    if (rc == 1) {
        debugLog(3, "RSA Verify success for the digest. Valid signed image (%s).",
                 md != Digest::None ? "ASN.1 Context" : "Standard");
        c.ERR_clear_error();
        return 0;
    }
    // A mismatch is an ordinary result, as callers try several digest kinds in a row. Clearing the
    // queue keeps its entries from being printed with a later error.
    if (rc == 0) {
        c.ERR_clear_error();
        return kMsgMismatch;
    }
    // Other errors are printed, which also empties the queue. -1 is no message number, so the
    // caller has no text for it.
    c.ERR_print_errors_fp(stderr);
    return -1;
}

}  // namespace imagecrypto
