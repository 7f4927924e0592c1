// Sense key, additional sense code and qualifier of the sense data a SCSI
// pass-through returns with a check condition.
#pragma once

#include <cstdint>

#include "storagelib/abi/Vt8LibTypes.h"

struct SenseCodes {
    uint8_t format;   // response code, without the valid bit
    uint8_t key;
    uint8_t asc;
    uint8_t ascq;
};

// Fixed (0x70/0x71) and descriptor (0x72/0x73) formats are read; any other
// response code counts as an illegal request with an invalid opcode.
inline SenseCodes senseCodes(const VT8_SCSI_STAT_T& scsi)
{
    const uint8_t* sense = scsi.senseData;
    SenseCodes codes;
    codes.format = sense[0] & 0x7F;
    if (codes.format == 0x70 || codes.format == 0x71) {
        codes.key = sense[2] & 0x0F;
        codes.asc = sense[12];
        codes.ascq = sense[13];
    } else if (codes.format == 0x72 || codes.format == 0x73) {
        codes.key = sense[1] & 0x0F;
        codes.asc = sense[2];
        codes.ascq = sense[3];
    } else {
        codes.key = 5;
        codes.asc = 0x20;
        codes.ascq = 0;
    }
    return codes;
}
