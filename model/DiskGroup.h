// Drive groups: the arrays (spans) that together carry one or more virtual
// drives. A group answers the size questions of the drive-group commands and
// of virtual-drive creation, and shows its topology.
#pragma once

#include <cstdint>
#include <string>

#include "base/containers/ArrayList.h"
#include "model/RaidElement.h"
#include "output/json/Json.h"

class Array;

class DiskGroup : public RaidElement {
public:
    DiskGroup(RaidElementData* data, Controller* controller) : RaidElement(data, controller), arrays_(nullptr) {}
    ~DiskGroup() override { delete arrays_; }

    // Factory creator of type 4 (no check).
    static RaidElement* create(RaidElementData* data, Controller* controller);
    // "none" for 1, "T10" for 4, "dflt" otherwise.
    static std::string getLabelForCode(uint8_t code);

    std::string toString() override;

    int addArray(Array* array);
    int getArrayList(ArrayList<Array*>** list);
    uint16_t getArrayCount() const { return arrays_ ? arrays_->getCount() : 0; }

    // ---- sizes (blocks per drive, capacities in blocks) ----
    uint64_t getMinArraySize();
    uint64_t getLowerSize(int index);
    // The same, given the group's getMinArraySize() (a caller that asks
    // for every array's works that out once).
    uint64_t getLowerSize(int index, uint64_t minArraySize);
    uint64_t getTotalSize();
    uint64_t getArrayFreeSpace(int index);
    uint64_t getAvailableSize();
    // As the two above, with the status of a read that failed on the way
    // (0 when all was read; an array without free space is an answer).
    int readArrayFreeSpace(int index, uint64_t* sum);
    int readAvailableSize(uint64_t* sum);
    uint16_t getArrayBlockSize(int index);

    int isDiskGrpForeign(bool* foreign);
    int isDgOptimal(bool* optimal);

    // ---- topology view ----
    // Appends the group's rows to rows; failures end it quietly.
    void getDgTopology(json::Array& rows, uint8_t dgNumber, bool isForeign);
    std::string getDgTopologyLegend();

private:
    ArrayList<Array*>* arrays_;   // owned list; arrays not owned
};
