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

namespace imagecrypto {

namespace {

template <class T, void (*F)(T*)>
struct Deleter {
    void operator()(T* p) const { F(p); }
};
using MdCtx = std::unique_ptr<EVP_MD_CTX, Deleter<EVP_MD_CTX, EVP_MD_CTX_free>>;
using PkeyCtx = std::unique_ptr<EVP_PKEY_CTX, Deleter<EVP_PKEY_CTX, EVP_PKEY_CTX_free>>;
using Pkey = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using Bignum = std::unique_ptr<BIGNUM, Deleter<BIGNUM, BN_free>>;
using ParamBld = std::unique_ptr<OSSL_PARAM_BLD, Deleter<OSSL_PARAM_BLD, OSSL_PARAM_BLD_free>>;
using Params = std::unique_ptr<OSSL_PARAM, Deleter<OSSL_PARAM, OSSL_PARAM_free>>;

void freeBio(BIO* b) { BIO_free(b); }
using Bio = std::unique_ptr<BIO, Deleter<BIO, freeBio>>;

const EVP_MD* mdOf(Digest d)
{
    switch (d) {
    case Digest::Sha3_256: return EVP_sha3_256();
    case Digest::Sha3_384: return EVP_sha3_384();
    case Digest::Sha3_512: return EVP_sha3_512();
    case Digest::Sha256: return EVP_sha256();
    case Digest::Sha512: return EVP_sha512();
    case Digest::None: break;
    }
    return nullptr;
}

// The public key of a modulus and the exponent 65537.
Pkey rsaKey(const uint8_t* modulus, size_t length)
{
    static const uint8_t kExponent[] = {0x01, 0x00, 0x01};
    PkeyCtx ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
    Bignum n(BN_bin2bn(modulus, static_cast<int>(length), nullptr));
    Bignum e(BN_bin2bn(kExponent, sizeof kExponent, nullptr));
    ParamBld bld(OSSL_PARAM_BLD_new());
    if (!ctx || !n || !e || !bld || OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_N, n.get()) != 1 ||
        OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_E, e.get()) != 1)
        return nullptr;
    Params params(OSSL_PARAM_BLD_to_param(bld.get()));
    EVP_PKEY* key = nullptr;
    if (!params || EVP_PKEY_fromdata_init(ctx.get()) != 1 ||
        EVP_PKEY_fromdata(ctx.get(), &key, EVP_PKEY_PUBLIC_KEY, params.get()) != 1)
        return nullptr;
    return Pkey(key);
}

}  // namespace

int sha3_512(const uint8_t* data, size_t length, uint8_t out[64])
{
    MdCtx ctx(EVP_MD_CTX_new());
    if (!ctx)
        return kMsgDigestNew;
    if (EVP_DigestInit_ex(ctx.get(), EVP_sha3_512(), nullptr) != 1)
        return kMsgDigestInit;
    if (EVP_DigestUpdate(ctx.get(), data, length) != 1)
        return kMsgDigestUpdate;
    unsigned int n = 0;
    if (EVP_DigestFinal_ex(ctx.get(), out, &n) != 1)
        return kMsgDigestFinal;
    return 0;
}

int readPemRsaModulus(const std::string& path, std::vector<uint8_t>& modulus)
{
    Bio file(BIO_new_file(path.c_str(), "r"));
    if (!file) {
        ERR_clear_error();
        return kMsgPemOpen;
    }
    Pkey key(PEM_read_bio_PUBKEY(file.get(), nullptr, nullptr, nullptr));
    BIGNUM* raw = nullptr;
    if (!key || EVP_PKEY_get_bn_param(key.get(), OSSL_PKEY_PARAM_RSA_N, &raw) != 1) {
        ERR_clear_error();
        return kMsgPemRead;
    }
    Bignum n(raw);
    modulus.assign(static_cast<size_t>((BN_num_bits(n.get()) + 7) / 8), 0);
    BN_bn2bin(n.get(), modulus.data());
    return 0;
}

int verifyRsa(const uint8_t* modulus, size_t modulusLength, const uint8_t* digest, size_t digestLength,
              const uint8_t* signature, size_t signatureLength, Digest md)
{
    Pkey key = rsaKey(modulus, modulusLength);
    PkeyCtx ctx(key ? EVP_PKEY_CTX_new(key.get(), nullptr) : nullptr);
    if (!ctx) {
        ERR_clear_error();
        return kMsgRsaContext;
    }
    if (EVP_PKEY_verify_init(ctx.get()) != 1) {
        ERR_clear_error();
        return kMsgVerifyInit;
    }
    if (md != Digest::None) {
        if (EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1) {
            ERR_clear_error();
            return kMsgPadding;
        }
        if (EVP_PKEY_CTX_set_signature_md(ctx.get(), mdOf(md)) != 1) {
            ERR_print_errors_fp(stderr);
            return kMsgSignatureDigest;
        }
    }
    const int rc = EVP_PKEY_verify(ctx.get(), signature, signatureLength, digest, digestLength);
    if (rc == 1) {
        debugLog(3, "RSA Verify success for the digest. Valid signed image (%s).",
                 md != Digest::None ? "ASN.1 Context" : "Standard");
        ERR_clear_error();
        return 0;
    }
    if (rc == 0) {
        ERR_clear_error();
        return kMsgMismatch;
    }
    ERR_print_errors_fp(stderr);
    return -1;
}

}  // namespace imagecrypto
