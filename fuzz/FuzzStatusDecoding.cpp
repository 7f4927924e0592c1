// Decoding of a library command's outcome: the whole response area of the
// packet (library, driver, MPI and firmware statuses, sense data, buffer
// states) and the request frame the decoders read the names from.
#include "storagelib/abi/Vt8LibTypes.h"
#include "transport/Vt8ResponseData.h"
#include "output/DebugLog.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    debugLevel = 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 8192)
        return 0;
    // Byte 0: how many data buffers the packet describes (0 to 4); then the
    // packet's head; what is left is the content of every buffer.
    const uint32_t buffers = data[0] % 5;
    ++data;
    --size;
    std::vector<uint8_t> raw(vt8LibCmdParamSize(buffers ? buffers : 1), 0);
    const size_t head = size < VT8_LIB_CMD_PARAM_HEAD ? size : VT8_LIB_CMD_PARAM_HEAD;
    std::memcpy(raw.data(), data, head);
    auto* packet = reinterpret_cast<LibCmdParam*>(raw.data());
    packet->numDataBufElements = buffers;

    std::vector<std::vector<uint8_t>> contents;
    for (uint32_t i = 0; i < buffers; ++i) {
        contents.emplace_back(data + head, data + size);
        // Each buffer a little shorter than the one before it.
        contents.back().resize(contents.back().size() >> i);
    }
    for (uint32_t i = 0; i < buffers; ++i) {
        _VT8_DATA_BUF_T& d = packet->databuf[i];
        std::memset(&d, 0, sizeof d);
        d.u.address = contents[i].empty() ? 0 : reinterpret_cast<uintptr_t>(contents[i].data());
        d.length = static_cast<uint32_t>(contents[i].size());
        d.flags = i == 0 ? 1 : 2;
    }
    ResponseHandler::checkVt8Response(packet);
    Vt8ResponseData outcome;
    ResponseHandler::getVt8ResponseData(outcome);
    ResponseHandler::clearVt8ResponseData();
    ResponseHandler::clearReasonCodeDesc();
    return 0;
}
