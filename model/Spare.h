// Hot spares, global or dedicated to a list of arrays, and spans, the link
// between a virtual drive and the array that carries one of its spans.
#pragma once

#include <cstdint>
#include <string>

#include "base/containers/ArrayList.h"
#include "model/RaidElement.h"
#include "output/json/Json.h"

class Array;
class PhysicalDevice;

class SpareData : public RaidElementData {
public:
    SpareData(Controller* controller, RaidElementId* id) : RaidElementData(controller, id) {}
    virtual int hasEnclAffinity(bool* affinity) = 0;
    virtual int getReservedFlag(uint8_t* flag) = 0;
};

// Spare data over the firmware's spare record (KV8_SPARE_INFO): device id at
// 8, flags at 12 (bit 0 dedicated, bit 1 enclosure affinity).
class FirmwareSpareData : public SpareData {
public:
    FirmwareSpareData(Controller* controller, RaidElementId* id) : SpareData(controller, id), record_(nullptr) {}
    void setSpareInfo(uint8_t* record) { record_ = record; }
    std::string toString() override { return std::string(); }
    int hasEnclAffinity(bool* affinity) override;
    int getReservedFlag(uint8_t*) override { return 0; }

private:
    uint8_t* record_;   // not owned
};

class Spare : public RaidElement {
public:
    Spare(SpareData* data, Controller* controller)
        : RaidElement(data, controller), spareData_(data), pd_(nullptr), dedicatedArrays_(nullptr) {}
    ~Spare() override { delete dedicatedArrays_; }

    // Factory creator of type 5: null unless data is a SpareData.
    static RaidElement* create(RaidElementData* data, Controller* controller);

    int setPd(PhysicalDevice* pd) { pd_ = pd; return 0; }
    int addDedicatedArray(Array* array);
    int getPd(PhysicalDevice** pd);
    int getDedicatedArrayList(ArrayList<Array*>** list);
    bool isDedicated() const { return dedicatedArrays_ != nullptr; }

    int hasEnclAffinity(bool* affinity) { return spareData_->hasEnclAffinity(affinity); }
    int getReservedFlag(uint8_t* flag) { return spareData_->getReservedFlag(flag); }

    // "Type", "Enclosure Affinity" and, when dedicated, "Dedicated Array(s)".
    int getSpareRows(json::Object* rows);
    // The same rows for a spare whose configuration record could not be
    // read: its kind as the drive tells it, the rest "Unknown".
    static void unreadSpareRows(bool dedicated, json::Object* rows);
    std::string toString() override;

private:
    static std::string typeText(bool dedicated);
    // The references of the dedicated arrays joined by ", ".
    std::string dedicatedArrayRefs();

    SpareData* spareData_;              // the base's data object, typed
    PhysicalDevice* pd_;                // not owned
    ArrayList<Array*>* dedicatedArrays_; // owned list; arrays not owned
};

class SpanData : public RaidElementData {
public:
    SpanData(Controller* controller, RaidElementId* id) : RaidElementData(controller, id) {}
};

// Span data over the firmware's span record (KV8_SPAN_INFO: array reference
// at 0, virtual-drive persistent id at 4), read by the configuration builder.
class FirmwareSpanData : public SpanData {
public:
    FirmwareSpanData(Controller* controller, RaidElementId* id) : SpanData(controller, id), record_(nullptr) {}
    void setSpanInfo(uint8_t* record) { record_ = record; }
    uint8_t* getSpanInfo() const { return record_; }
    std::string toString() override { return std::string(); }

private:
    uint8_t* record_;   // not owned
};

class Span : public RaidElement {
public:
    Span(RaidElementData* data, Controller* controller)
        : RaidElement(data, controller), array_(nullptr) {}

    // Factory creator of type 6: null only for a null data object.
    static RaidElement* create(RaidElementData* data, Controller* controller);

    int setArray(Array* array) { array_ = array; return 0; }
    int getArray(Array** array);
    std::string toString() override { return std::string(); }

private:
    Array* array_;         // not owned
};
