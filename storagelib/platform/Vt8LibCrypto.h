// libcrypto, mapped on first use only.
//
// Most command lines never hash, sign or verify anything, and mapping and
// relocating libcrypto at start-up would cost every run more than the rest
// of the program's start. So no target links libcrypto: code that needs one
// of its functions declares it through the OpenSSL headers (types only) and
// calls it through VT8_LIBCRYPTO, which opens the library on the first call
// of the process and resolves each function once per call site:
//
//     auto digestInit = VT8_LIBCRYPTO(EVP_DigestInit_ex);
//     if (!digestInit) ...report the failure...
//     digestInit(ctx, md, nullptr);
//
// The result is null when the library or the function is missing; the
// caller reports that as its command's failure.
#pragma once

namespace vt8 {

// The address of libcrypto's function `name`, or null.
void* libcryptoSymbol(const char* name);

}  // namespace vt8

#define VT8_LIBCRYPTO(name)                                                                                  \
    ([] {                                                                                                     \
        static const auto resolved = reinterpret_cast<decltype(&::name)>(::vt8::libcryptoSymbol(#name));     \
        return resolved;                                                                                      \
    }())
