// Firmware records that the facade itself reads, completes or sizes, and the
// opcodes of the firmware management commands it sends. Records the facade
// only passes through are opaque blocks of the sizes given here.
//
// All integers are little-endian; structures are packed and their offsets
// are pinned below.
//
// The records live in one header per subject; this one includes them all.
#pragma once

#include "storagelib/abi/Kv8Opcodes.h"
#include "storagelib/abi/Kv8DriveRecords.h"
#include "storagelib/abi/Kv8ConfigRecords.h"
#include "storagelib/abi/Kv8FeatureRecords.h"
#include "storagelib/abi/Kv8SettingsRecords.h"
