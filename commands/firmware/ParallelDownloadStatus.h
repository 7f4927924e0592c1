// The per-drive status table of a parallel drive firmware download.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "output/json/Json.h"

// A mirrored request the controller refused as a whole: the drives it was
// for (device ids) did not take it, whatever their entries say.
struct RefusedTransfer {
    std::vector<uint16_t> deviceIds;
    int code = 0;
    std::string errorType;
    std::string message;
};

// One row per entry of the status array (walked within the bytes held):
// "Drive" (driveKey of the entry's device id, "-" when it gives none),
// "Status", "ErrType", "ErrCd", "ErrMsg". A CHECK CONDITION shows its sense
// key, ASC and ASCQ; an IOC status of 0x45 (data underrun) alone is a
// success; a drive of a refused transfer whose entry is clean shows the
// refusal; a drive named in `unread` (its status did not arrive) failed,
// its row saying so. Returns the code of the last failing entry, else 0.
int buildParallelDownloadStatus(const std::vector<uint8_t>& ioStatus,
                                const std::function<std::string(uint16_t deviceId)>& driveKey, json::Array& rows,
                                const RefusedTransfer* refused = nullptr,
                                const std::vector<uint16_t>* unread = nullptr);

// The row of a drive whose status of a mirrored request did not arrive.
extern const char kParallelStatusUnread[];
