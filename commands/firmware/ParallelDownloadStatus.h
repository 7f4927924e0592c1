// The per-drive status table of a parallel drive firmware download.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "output/json/Json.h"

// One row per entry of the status array (walked within the bytes held):
// "Drive" (driveKey of the entry's device id, "-" when it gives none),
// "Status", "ErrType", "ErrCd", "ErrMsg". A CHECK CONDITION shows its sense
// key, ASC and ASCQ; an IOC status of 0x45 (data underrun) alone is a
// success. Returns the code of the last failing entry, else 0.
int buildParallelDownloadStatus(const std::vector<uint8_t>& ioStatus,
                                const std::function<std::string(uint16_t deviceId)>& driveKey, json::Array& rows);
