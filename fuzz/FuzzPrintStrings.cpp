// The firmware's event print strings: buffers of entries (code, argument
// map, text) walked into the controller's list, built into the search tree
// and looked up, as the library does with each answer.
//
// An input that starts with the 4-byte mark "FIRM" is instead the
// firmware's answers to the print-string reads of an emulated controller,
// read by the library's table builder as it runs at start (every
// controller) or when a controller's cache is refreshed (one): a selector
// byte (bit 0: at start), then the answers, cut at "NEXT" marks as above,
// each a status byte (0: the read succeeded; else the IOC status its reply
// carries) and the data the firmware returned. Reads past the last answer
// are answered by the emulated firmware.
#include "fuzz/EmulatedController.h"
#include "storagelib/Vt8Internal.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

Controller* controller = nullptr;   // kept for the process

// Calls fn(start, end) for each piece of [begin, end) cut at "NEXT" marks.
template <typename Fn>
void forEachPiece(const uint8_t* data, size_t size, Fn fn)
{
    size_t start = 0;
    for (size_t pos = 0; pos <= size; ++pos) {
        const bool mark = pos + 4 <= size && std::memcmp(data + pos, "NEXT", 4) == 0;
        if (!mark && pos != size)
            continue;
        if (!fn(data + start, pos - start))
            break;
        start = pos + 4;
        pos += 3;
    }
}

void parsedAnswers(const uint8_t* data, size_t size)
{
    VT8_CTRL_T ctrl;
    std::memset(&ctrl, 0, sizeof ctrl);
    // The input is one or more answers (the library asks again while the
    // firmware says there is more).
    forEachPiece(data, size, [&ctrl](const uint8_t* piece, size_t length) {
        uint32_t next = 0, more = 0;
        int stop = 0;
        return parsePrintStringBuffer(&ctrl, piece, length, &next, &more, &stop) == 0 && !stop;
    });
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
}

void firmwareAnswers(const uint8_t* data, size_t size)
{
    if (size == 0)
        return;
    const bool atStart = data[0] & 1;
    vt8emu::json faults = vt8emu::json::array();
    forEachPiece(data + 1, size - 1, [&faults](const uint8_t* piece, size_t length) {
        std::vector<uint8_t> reply(28, 0);
        reply[10] = length ? piece[0] : 0;
        const uint8_t* body = length ? piece + 1 : piece;
        const size_t bodyLength = length ? length - 1 : 0;
        faults.push_back({{"mpiFunction", "0x09"},
                          {"once", true},
                          {"data", {hexText(body, bodyLength)}},
                          {"reply", hexText(reply.data(), reply.size())}});
        return faults.size() < 16;
    });
    plantFaults(faults);
    VT8_CTRL_T* ctrl = nullptr;
    getSystemCtrlByPosition(0, &ctrl);
    if (atStart || ctrl == nullptr) {
        buildEventPrintStringTable(nullptr);
    } else {
        LibCmdParam* p = vt8AllocPacket(0);
        p->ctrlId = ctrl->m_id;
        refreshPrintStringsTable(p);
        vt8FreePacket(p);
    }
    plantFaults(vt8emu::json::array());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    controller = openEmulatedController("strings");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 16)
        return 0;
    if (size >= 4 && std::memcmp(data, "FIRM", 4) == 0)
        firmwareAnswers(data + 4, size - 4);
    else
        parsedAnswers(data, size);
    return 0;
}
