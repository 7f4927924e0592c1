// The messages of the data manager of things: numbers that name messages
// and numbers that are sizes, masks or rows of a table of their own.
#include "datamgr/ThingMessages.h"

namespace {

constexpr int kMsgThingInfo = 0x1000;
constexpr int kLineThings = 0x34002;
constexpr int kLineFeed = 0x2;
constexpr int kStateFailed = 2;
enum : int {
    kTime = 0x34005,
};

const CodeText kPages[] = {
    {0x0901, "Manufacturing Page 1"},
};

}  // namespace

std::string thingMessage(int state, int size, int flags)
{
    if (state == kStateFailed)
        return catalogueMessage(kMsgThingInfo);
    if (size == 4096 || (flags & 0x4000) != 0)
        return catalogueMessage(kMsgNoThingDrive);
    // Any number of the catalogue's range names its own message.
    if (state >= 2305 && state <= 20813)
        return catalogueMessage(state);
    switch (flags) {
    case 0x1000:
        return std::string();
    }
    ConsoleCatalogue::print(kLineThings, 0, 1ul);
    ConsoleCatalogue::print(kTime, "now");
    ConsoleCatalogue::print(kLineFeed);
    return catalogueMessage(8240);
}
