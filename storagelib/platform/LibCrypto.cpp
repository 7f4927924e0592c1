#include "storagelib/platform/Vt8LibCrypto.h"

#include <dlfcn.h>
#include <openssl/macros.h>
#include <openssl/opensslv.h>

namespace vt8 {

void* libcryptoSymbol(const char* name)
{
    // The library the OpenSSL headers in use describe; opened once, kept
    // until the process ends.
    static void* const library =
        dlopen("libcrypto.so." OPENSSL_MSTR(OPENSSL_SHLIB_VERSION), RTLD_NOW | RTLD_LOCAL);
    return library ? dlsym(library, name) : nullptr;
}

}  // namespace vt8
