// The enclosure list of a controller as the enclosure commands use it: the
// records of the drive data manager's inventory, owned for one command,
// and the selection of enclosure ids a command line names.
#pragma once

#include <cstdint>
#include <vector>

#include "base/containers/ArrayList.h"
#include "cmdline/CmdObject.h"
#include "datamgr/DriveDataManager.h"

class EnclosureList {
public:
    EnclosureList() : records_(4) {}
    ~EnclosureList();
    EnclosureList(const EnclosureList&) = delete;
    EnclosureList& operator=(const EnclosureList&) = delete;

    // Reads the inventory; 0 or the status of the failed read.
    int load(DriveDataManager* drives);
    unsigned short count() const { return records_.getCount(); }
    EnclosureRecord* at(unsigned short i) { return records_.get(i); }
    // The first record with that enclosure id, or null.
    EnclosureRecord* find(uint16_t enclId);
    ArrayList<EnclosureRecord*>* records() { return &records_; }

private:
    ArrayList<EnclosureRecord*> records_;
};

// The enclosure ids of the command's enclosure options in their order;
// "eall" (any case) names every enclosure of the list in list order.
struct EnclosureSelection {
    bool all = false;
    std::vector<uint16_t> ids;
};
EnclosureSelection selectEnclosures(const KeyValueFinder& options, EnclosureList& list);

// The legend of an expander's phy error counter table, under the table on
// the screen and in the support bundle's file alike.
extern const char* const kPhyErrorLegend;
