// The firmware's event print strings: buffers of entries (code, argument
// map, text) walked into the controller's list, built into the search tree
// and looked up, as the library does with each answer.
#include "storagelib/Vt8Internal.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 16)
        return 0;
    VT8_CTRL_T ctrl;
    std::memset(&ctrl, 0, sizeof ctrl);
    // The input is one or more answers, each cut where a 4-byte "NEXT" mark
    // stands (the library asks again while the firmware says there is more).
    size_t start = 0;
    for (size_t pos = 0; pos <= size; ++pos) {
        const bool mark = pos + 4 <= size && std::memcmp(data + pos, "NEXT", 4) == 0;
        if (!mark && pos != size)
            continue;
        uint32_t next = 0, more = 0;
        int stop = 0;
        uint32_t rc = parsePrintStringBuffer(&ctrl, data + start, pos - start, &next, &more, &stop);
        if (rc != 0 || stop)
            break;
        start = pos + 4;
        pos += 3;
    }
    ctrl.printStringTree = convertSortedListToBTree(&ctrl.printStringListNode);
    freePrintStringList(ctrl.printStringListNode);
    ctrl.printStringListNode = nullptr;
    for (size_t i = 0; i + 1 < size && i < 64; i += 2) {
        uint16_t code = static_cast<uint16_t>(data[i] | (data[i + 1] << 8));
        uint16_t length = 0;
        uint8_t numArgs = 0;
        Mpi3PrintStringArg* args = nullptr;
        char* text = nullptr;
        findPrintStringNode(&ctrl, code, &length, &numArgs, &args, &text);
        if (text && std::strlen(text) > length)
            __builtin_trap();
    }
    freePrintStringTree(ctrl.printStringTree);
    return 0;
}
