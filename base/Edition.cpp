/*
 * Decides which OEM ids are served and derives the edition from that. The OEM flag and the program
 * name both hang on whether id 1 is accepted. The flags start at 0 and hold the edition only after
 * initEdition has run; programName asks the record itself and needs no such call.
 */
#include "base/Edition.h"

// Fallback record, replaced at link time by the edition source of each
// executable. Being weak, its contents are never folded into the callers.
__attribute__((weak)) extern const OemListRecord oemListRecord = {
    {'5', 'e', '0', 'c', '9', 'a', '4', '1', 'd', '7', 'b', '2', '8', 'f', '6', '3',
     'a', '1', 'c', '0', 'e', '9', '4', '7', 'b', 'd', '2', '5', '8', 'f', '3', '6'},
    OEM_MODE_LISTED,
    {2, OEM_LIST_END, ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
     ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '},
    {'5', 'e', '0', 'c', '9', 'a', '4', '1', 'd', '7', 'b', '2', '8', 'f', '6', '3',
     'a', '1', 'c', '0', 'e', '9', '4', '7', 'b', 'd', '2', '5', '8', 'f', '3', '6'},
    0,
};

bool acceptsOemIn(const OemListRecord& record, std::uint8_t oemId)
{
    if (record.mode == OEM_MODE_ALL)
        return true;
    // Stopping at the end mark keeps the blanks after it from matching as id 32; a list of 24 ids
    // needs no mark.
    for (int i = 0; i < 24 && record.ids[i] != OEM_LIST_END; ++i) {
        if (record.ids[i] == oemId)
            return record.mode != OEM_MODE_ALL_BUT_LISTED;
    }
    // With ids {2, 0xFF}, id 1 gets here: mode 2 refuses it, mode 3 accepts it.
    return record.mode == OEM_MODE_ALL_BUT_LISTED;
}

bool acceptsOem(std::uint8_t oemId)
{
    return acceptsOemIn(oemListRecord, oemId);
}

bool isThirdEdition()
{
    return false;
}

unsigned char oemEditionMode = 0;
unsigned char thirdEditionMode = 0;

const char* const kCliVersion = "008.0011.0000.0019 Dec 18, 2024";

void initEdition()
{
    oemEditionMode = acceptsOem(1) ? 0 : 1;
    thirdEditionMode = isThirdEdition() ? 1 : 0;
}

const char* programName(int form)
{
    bool defaultEdition = acceptsOem(1);
    if (form == 1)
        return defaultEdition ? "MarnExa2" : "TovRise2";
    return defaultEdition ? "marnexa2" : "tovrise2";
}
