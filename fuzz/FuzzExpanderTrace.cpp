// The firmware trace of an enclosure's chip (region 0xE7): format-string
// tables and entries decoded into text, and the same bytes as a hex dump,
// as the expander diagnostics do with what the chip returns.
#include "datamgr/ExpanderChip.h"

#include <cstddef>
#include <cstdint>
#include <sstream>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 16)
        return 0;
    std::ostringstream out;
    ExpanderChip::decodeTraceBuffer(data, static_cast<uint32_t>(size), out);
    ExpanderChip::dumpHexMemory(data, static_cast<uint32_t>(size), 0, out);
    return 0;
}
