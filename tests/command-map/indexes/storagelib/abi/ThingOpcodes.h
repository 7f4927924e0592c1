// The firmware command that reads a thing's record.
#pragma once

constexpr uint32_t KV8_DCMD_THING_GET = 0x0A010000;
