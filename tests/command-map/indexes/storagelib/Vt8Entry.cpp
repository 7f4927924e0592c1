// The library's commands, by class and number: the thing log's read takes
// "no thing there" as none, its sequence numbers' read does not.
#include "storagelib/Vt8Internal.h"

uint32_t dispatch(LibCmdParam* plcp)
{
    switch (key(plcp->cmdType, plcp->cmd)) {
    case key(3, VT8_PEL_GET_THING_SEQUENCE): return pelGetThingSequence(plcp);
    case key(3, VT8_PEL_GET_THING_LOG): return pelGetThingLog(plcp);
    default: return 1;
    }
}
