// The two enclosure chips of expander.json that the expander fuzz targets
// talk to: enclosure 20 on a Tarvel chip, enclosure 21 (cascaded below it)
// on a Ryx chip, each its own SES device.
#pragma once

#include "datamgr/ExpanderChip.h"

#include <cstdint>

inline ExpanderTarget fuzzExpanderTarget(bool ryx)
{
    ExpanderTarget t;
    t.enclPersistentId = ryx ? 21 : 20;
    t.sesPersistentId = t.enclPersistentId;
    t.enclType = 2;
    t.inExpanderList = true;
    t.sasAddress = ryx ? 0x500605B000CD34FFull : 0x500605B000AB12FFull;
    t.numPhys = ryx ? 40 : 28;
    return t;
}

// The index of the chip's enclosure in the fixture's enclosure list.
inline unsigned fuzzExpanderEnclosure(bool ryx) { return ryx ? 1 : 0; }
