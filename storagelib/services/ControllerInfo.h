// Library-served controller information: the firmware's answer to the
// controller-information command, completed with the board's serial number
// when the firmware leaves it out.
#pragma once

#include <cstdint>

#include "storagelib/abi/Vt8LibTypes.h"

// Handler of 2/0x202 with opcode 0x01010000 (declared for the dispatch in
// storagelib/Vt8Internal.h as well).
uint32_t getControllerInfo(LibCmdParam* plcp);

// Library-internal read of the static information and its populated mask
// (336 bytes each); rsp1328 receives a copy of the response area.
uint32_t getCtrlInfo(uint32_t ctrlId, uint8_t* staticInfo336, uint8_t* bitmap336, uint8_t* rsp1328);
