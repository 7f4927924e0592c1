// The words that name a read which failed: a firmware record with its
// opcode, a library command by its number, and a read no table names.
#include "transport/ReadNames.h"

namespace {

struct Named {
    std::uint32_t code;
    const char* words;
};

const Named kFirmwareReads[] = {
    {0x01010000, "the controller information"},
    {KV8_DCMD_THING_GET, "the thing record"},
};

const Named kLibraryReads[] = {
    {VT8_GET_THING_LIST, "the thing list"},
    {VT8_PEL_GET_THING_SEQUENCE, "the thing log's sequence numbers"},
    {VT8_PEL_GET_THING_LOG, "the thing log"},
};

}  // namespace

std::string readName(const LibCmdParam* packet)
{
    char text[128];
    if (packet->cmd == VT8_DCMD_PASSTHRU) {
        const std::uint32_t opcode = dcmdOpcode(packet);
        const char* words = find(kFirmwareReads, opcode);
        std::snprintf(text, sizeof text, "%s (0x%08X)", words ? words : "a firmware record", opcode);
        return text;
    }
    const char* words = find(kLibraryReads, packet->cmd);
    if (words)
        return words;
    std::snprintf(text, sizeof text, "library command 0x%X", packet->cmd);
    return text;
}
