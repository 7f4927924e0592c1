#include "facade/SmpResponse.h"

#include <cstdio>

#include "storagelib/abi/ScsiDevice.h"

namespace smp {

namespace {

// The SAS-1.1 response of a function, before the CRC, that a RESPONSE
// LENGTH of 0 stands for; 0 for a function that had none.
uint32_t sas11Bytes(uint8_t function)
{
    switch (function) {
    case SMP_REPORT_GENERAL: return 28;
    case SMP_REPORT_MANUFACTURER: return 60;
    case SMP_DISCOVER: return 52;
    case SMP_REPORT_PHY_ERROR_LOG: return 28;
    default: return 0;
    }
}

// The last byte the readers of each function read, plus one: REPORT
// GENERAL to the number of routed SAS addresses (bytes 38-39), REPORT
// MANUFACTURER INFORMATION to the component revision (byte 50), DISCOVER to
// the negotiated physical link rate (byte 94), REPORT PHY ERROR LOG to the
// phy reset problem count (bytes 24-27), the vendor EDFB report to its phy
// bit map (bytes 32-39) and the vendor secure state to its state word
// (bytes 4-7). The route table list is read as far as its descriptors go.
uint32_t fixedNeed(uint8_t function)
{
    switch (function) {
    case SMP_REPORT_GENERAL: return 40;
    case SMP_REPORT_MANUFACTURER: return 51;
    case SMP_DISCOVER: return 95;
    case SMP_REPORT_PHY_ERROR_LOG: return 28;
    case SMP_VENDOR_EDFB: return 40;
    case SMP_VENDOR_SECURE_STATE: return 8;
    default: return sizeof(SmpResponseHeader);
    }
}

}  // namespace

uint32_t claimedBytes(const uint8_t* response)
{
    const auto* h = reinterpret_cast<const SmpResponseHeader*>(response);
    if (h->responseLength != 0)
        return sizeof(SmpResponseHeader) + 4u * h->responseLength;
    const uint32_t old = sas11Bytes(h->function);
    return old ? old : sizeof(SmpResponseHeader);
}

uint32_t heldBytes(const uint8_t* response, uint32_t arrived)
{
    const uint32_t beforeCrc = arrived > SMP_CRC_BYTES ? arrived - SMP_CRC_BYTES : 0;
    const uint32_t claimed = claimedBytes(response);
    return claimed < beforeCrc ? claimed : beforeCrc;
}

Need neededBytes(const uint8_t* response, uint32_t held)
{
    Need need;
    const uint8_t function = reinterpret_cast<const SmpResponseHeader*>(response)->function;
    if (function != SMP_REPORT_ROUTE_TABLE_LIST) {
        need.bytes = fixedNeed(function);
        return need;
    }
    // The head, then as many descriptors as it says, each as long as it
    // says and never shorter than the descriptor read.
    const uint32_t head = sizeof(SmpRouteTableListResponse);
    need.bytes = head;
    if (held < head)
        return need;
    const auto* r = reinterpret_cast<const SmpRouteTableListResponse*>(response);
    const uint32_t step = 4u * r->descriptorLength;
    if (r->descriptorCount != 0 && step < sizeof(SmpRouteDescriptor)) {
        char text[96];
        std::snprintf(text, sizeof text, "its descriptors are %u bytes long, shorter than the %zu bytes read", step,
                      sizeof(SmpRouteDescriptor));
        need.unreadable = text;
    }
    need.bytes = head + step * r->descriptorCount;
    return need;
}

std::string shortfall(const uint8_t* response, uint32_t arrived)
{
    const uint32_t held = heldBytes(response, arrived);
    const Need need = neededBytes(response, held);
    if (!need.unreadable.empty())
        return need.unreadable;
    if (held >= need.bytes)
        return std::string();
    char text[160];
    std::snprintf(text, sizeof text,
                  "the response holds %u bytes of the %u its function needs (a response length of %u dwords, %u bytes "
                  "arrived)",
                  held, need.bytes, static_cast<unsigned>(response[3]), arrived);
    return text;
}

}  // namespace smp
