// Messages that more than one file names.
#pragma once

constexpr int kMsgNoThingDrive = 0x4000;
