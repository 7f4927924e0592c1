// Reads the answers a fuzz input carries, one field after the other: past
// its end every byte reads 0 and every run of bytes is cut short.
#pragma once

#include "fuzz/EmulatedController.h"

using AnswerReader = InputReader;
