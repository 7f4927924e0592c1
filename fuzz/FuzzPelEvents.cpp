// The persistent event log as the firmware answers one read of it: an entry
// count, 128-byte entries (first entries and their extensions, with the
// argument and fixed-format sizes they claim), decoded into events whose
// descriptions are formatted with the print strings of an earlier answer.
//
// Input: a 2-byte length, that many bytes of one print-string answer, then
// the event log answer as it arrived.
#include "storagelib/Vt8Internal.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 16384 || size < 2)
        return 0;
    VT8_CTRL_T ctrl;
    std::memset(&ctrl, 0, sizeof ctrl);
    size_t strings = static_cast<size_t>(data[0] | (data[1] << 8));
    data += 2;
    size -= 2;
    if (strings > size)
        strings = size;
    uint32_t next = 0, more = 0;
    int stop = 0;
    if (strings != 0)
        parsePrintStringBuffer(&ctrl, data, strings, &next, &more, &stop);
    ctrl.printStringTree = convertSortedListToBTree(&ctrl.printStringListNode);
    freePrintStringList(ctrl.printStringListNode);
    ctrl.printStringListNode = nullptr;
    // The answer in a buffer of exactly its own size: a read past what
    // arrived is an overflow.
    const size_t answerBytes = size - strings;
    uint8_t* answer = new uint8_t[answerBytes ? answerBytes : 1];
    if (answerBytes)
        std::memcpy(answer, data + strings, answerBytes);
    for (const std::string& text : vt8DecodePelAnswer(&ctrl, answer, answerBytes))
        if (text.size() > 1023)
            __builtin_trap();
    delete[] answer;
    freePrintStringTree(ctrl.printStringTree);
    return 0;
}
