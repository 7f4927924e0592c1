// Limits of key texts shared by the key commands: the controller's limit
// bounded by the key field a text goes in, and the message naming a limit.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "storagelib/abi/Kv8Structs.h"

namespace keylimits {

// The limit a controller gives, bounded by the key field the text goes in.
inline uint16_t fieldLimit(uint16_t controllerLimit)
{
    return controllerLimit < KV8_KEY_TEXT_MAX ? controllerLimit : KV8_KEY_TEXT_MAX;
}

// A message with its limit ("Maximum ... length is %d.").
inline std::string withLimit(const char* format, unsigned limit)
{
    char text[96];
    std::snprintf(text, sizeof text, format, limit);
    return text;
}

}  // namespace keylimits
