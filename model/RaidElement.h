// The bases of the storage object model. An element (RaidElement) is a thin
// object over its data object (RaidElementData), which holds or fetches the
// firmware data and owns the element's identifier. Elements are made only by
// the element factory, from a data object and a type code; the element owns
// the data object, the data object its identifier.
#pragma once

#include <cstdint>
#include <string>

#include "base/Functor.h"
#include "base/containers/ArrayList.h"
#include "model/RaidElementId.h"

class Controller;
class ControllerId;

typedef uint8_t RaidElementType;

enum : uint8_t {
    RAID_ELEMENT_PD = 1,
    RAID_ELEMENT_VD = 2,
    RAID_ELEMENT_ARRAY = 3,
    RAID_ELEMENT_DG = 4,
    RAID_ELEMENT_SPARE = 5,
    RAID_ELEMENT_SPAN = 6,
};

class RaidElementData {
public:
    // The identifier is owned from here on and may be null.
    RaidElementData(Controller* controller, RaidElementId* id);
    virtual ~RaidElementData();
    RaidElementData(const RaidElementData&) = delete;
    RaidElementData& operator=(const RaidElementData&) = delete;

    virtual std::string toString() = 0;

    RaidElementId* getId() const { return id_; }
    Controller* getController() const { return controller_; }
    ControllerId* getControllerId() const { return controllerId_; }
    // The library's controller id (0 without a tri-mode identifier).
    uint32_t getLibCtrlId() const;
    // The controller's OEM id (0 without a tri-mode identifier).
    uint8_t getOemId() const;

protected:
    Controller* controller_;      // not owned
    ControllerId* controllerId_;  // not owned
    RaidElementId* id_;           // owned
};

class RaidElement {
public:
    // The data object is owned from here on.
    RaidElement(RaidElementData* data, Controller* controller) : controller_(controller), data_(data) {}
    virtual ~RaidElement() { delete data_; }
    RaidElement(const RaidElement&) = delete;
    RaidElement& operator=(const RaidElement&) = delete;

    virtual std::string toString() = 0;

    RaidElementId* getId() const { return data_ ? data_->getId() : nullptr; }
    Controller* getController() const { return controller_; }
    RaidElementData* getData() const { return data_; }

protected:
    Controller* controller_;  // not owned
    RaidElementData* data_;   // owned
};

// Drive-group data: nothing but the identifier (a DiskGroupId).
class DgData : public RaidElementData {
public:
    DgData(Controller* controller, RaidElementId* id) : RaidElementData(controller, id) {}
    std::string toString() override { return std::string(); }
};

typedef Callback2<RaidElementData*, Controller*, RaidElement*> RaidElementCreator;
typedef RaidElement* (*RaidElementCreateFn)(RaidElementData*, Controller*);

// The one way elements are made: creators registered per type code.
class RaidElementFactory {
public:
    static constexpr unsigned kSlots = 16;

    static RaidElementFactory* getInstance();

    // Appends the creator to the slot of the type code (codes of 16 and up
    // are ignored).
    virtual void registerCreator(RaidElementType type, RaidElementCreator creator);
    // The first non-null element the slot's creators make, or null (also for
    // a code without creators). The data object is handed over only when an
    // element is returned.
    virtual RaidElement* create(RaidElementType type, RaidElementData* data, Controller* controller);
    virtual ~RaidElementFactory();

    // A functor of a plain creator function.
    static RaidElementCreator makeCreator(RaidElementCreateFn fn);

private:
    RaidElementFactory();
    ArrayList<RaidElementCreator>* slots_[kSlots];
};

// Registers the creators of the six element types (codes 1 to 6) with the
// factory. The configuration data manager calls it once per process.
void registerRaidElementCreators();
