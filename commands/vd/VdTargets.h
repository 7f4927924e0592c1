// The virtual drives a /cx/vx command addresses: one per VD number given,
// in command-line order, or every VD of the configuration (the all-VDs
// word, any letter case) in ascending target id. A number is valid when the
// configuration read for this command holds a VD with that target id; a
// number without a VD is never operated on.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/containers/ArrayList.h"
#include "cmdline/CmdObject.h"
#include "output/json/Json.h"
#include "storagelib/abi/Answer.h"

class VirtualDisk;

namespace vdcmd {

struct VdTarget {
    uint16_t targetId = 0;
    VirtualDisk* vd = nullptr;   // null: the number names no VD
};

struct VdSelection {
    bool all = false;
    std::vector<VdTarget> targets;
};

std::string upper(std::string text);

// Whether the first value of the key is the all-objects word ("VALL", "DALL").
bool allWordGiven(KeyValueFinder& finder, unsigned short key, const char* word);

// The VD of that target id in the list (first match), or null.
VirtualDisk* findVd(ArrayList<VirtualDisk*>* list, uint16_t targetId);

uint16_t targetIdOf(VirtualDisk* vd);
uint16_t seqNumOf(VirtualDisk* vd);

// Sorts the list by target id (when there is one) and resolves the VD
// options against it. A command that acts on the VDs takes each number once
// however often it is listed; a show (eachOnce false) lists it as given.
VdSelection selectVds(KeyValueFinder& finder, ArrayList<VirtualDisk*>* list, bool eachOnce = true);

// The ids a firmware bitmap marks, ascending, read within what arrived of it.
std::vector<uint32_t> idsFromBitmap(fw::Answer bitmap);

// "[STR_VD_OBJ]" and its plural detailed form ("VD", "Virtual Drives").
std::string vdTerm();
std::string vdsTerm();

}  // namespace vdcmd
