// The energy-pack view of "/cx/ep show [all]": the status table (the
// detailed status for controllers of OEM id 3), and with "all" the
// properties and the vital product data, each failure a row of its own.
#pragma once

#include <cstdint>

#include "output/ResultReporter.h"

class CtrlDataManager;

class EnergyPackView : public ResultReporter {
public:
    // Fills the shared result and prints it where the view decides to;
    // returns the command's code. A printed failure never returns 0.
    int run(CtrlDataManager* manager, std::uint8_t oemId, bool all);
};
