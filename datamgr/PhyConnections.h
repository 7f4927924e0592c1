// The entries of the SAS PHY and PCIe lane connection lists as the PHY code
// of the controller data manager reads them: field places, flags, the
// bounded walk and the look-up by field, and the catalogue messages the PHY
// rows use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "model/ReplyArray.h"
#include "storagelib/abi/Vt8LibTypes.h"
#include "output/ResultCatalogue.h"

namespace phylist {

// Both lists hold 32-byte entries; every field read lies in the first 27.
constexpr size_t kEntryNeeds = 27;
constexpr size_t kPhyAt = 0;
constexpr size_t kNegotiatedAt = 1;
constexpr size_t kMinimumAt = 2;
constexpr size_t kMaximumAt = 3;
constexpr size_t kReceptacleAt = 4;
constexpr size_t kFlagsAt = 6;
constexpr size_t kAttachedAt = 8;
constexpr size_t kDeviceInfoAt = 16;
constexpr size_t kTargetsAt = 17;
constexpr size_t kSupportedAt = 24;
constexpr size_t kPortOrLinkAt = 26;   // SAS: port number; PCIe: link number
constexpr uint8_t kDisabled = 0x01;
constexpr uint8_t kPortValid = 0x02;

// 255 in a PHY, port or link number of a row: all PHYs / none.
constexpr uint8_t kAll = 255;
// Manufacturing Page 0's profile that keeps SAS PHYs out of PCIe links.
constexpr uint8_t kProfileWithoutLinks = 3;

constexpr int kMsgSasPhyDisabled = 0x1049;
constexpr int kMsgSasPhyInvalid = 0x104A;
constexpr int kMsgPcieLaneInvalid = 0x104B;
constexpr int kMsgPcieLaneDisabled = 0x104C;
constexpr int kMsgInvalidPhyType = 0x104D;
constexpr int kMsgPcieNotWholeLink = 0x50A8;
constexpr int kMsgSasNotWholeGroup = 0x50B5;

// A catalogue message in the current vocabulary.
inline std::string message(int code) { return ResultCatalogue::getInstance()->getMessage(code); }

// The entries of a connection list that arrived.
inline fw::ReplyArrayView entries(fw::Answer list) { return fw::ReplyArrayView(list, kEntryNeeds); }

// The first entry whose byte `field` equals value (never one above 255).
inline const uint8_t* findEntry(fw::Answer list, size_t field, uint16_t value)
{
    if (value > 0xFF)
        return nullptr;
    fw::ReplyArrayView view = entries(list);
    for (size_t i = 0; i < view.count(); ++i)
        if (view.at(i)[field] == value)
            return view.at(i);
    return nullptr;
}

}  // namespace phylist
