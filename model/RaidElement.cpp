/*
 * Makes elements through creators kept in one list per type code, tried in the order they were
 * registered. Creators must be registered before elements are made, since a code without creators
 * yields null. The data base class takes the controller's identifier once, at construction, and
 * derives the library and OEM ids from it on request.
 */
#include "model/RaidElement.h"

#include "controller/Controller.h"
#include "controller/ControllerId.h"

RaidElementData::RaidElementData(Controller* controller, RaidElementId* id)
    : controller_(controller), controllerId_(controller ? controller->getControllerId() : nullptr), id_(id)
{
}

RaidElementData::~RaidElementData() { delete id_; }

uint32_t RaidElementData::getLibCtrlId() const
{
    // A cast of null gives null, so a missing controller ends in 0 just like an identifier of
    // another type.
    const TriModeCtrlId* tri = dynamic_cast<const TriModeCtrlId*>(controllerId_);
    return tri ? tri->getCtrlId() : 0;
}

uint8_t RaidElementData::getOemId() const
{
    const TriModeCtrlId* tri = dynamic_cast<const TriModeCtrlId*>(controllerId_);
    return tri ? tri->getOemId() : 0;
}

RaidElementFactory* RaidElementFactory::getInstance()
{
    static RaidElementFactory factory;
    return &factory;
}

RaidElementFactory::RaidElementFactory()
{
    for (auto& slot : slots_)
        slot = nullptr;
}

RaidElementFactory::~RaidElementFactory()
{
    for (auto& slot : slots_) {
        delete slot;
        slot = nullptr;
    }
}

RaidElementCreator RaidElementFactory::makeCreator(RaidElementCreateFn fn)
{
    return FunctionCallback2<RaidElementData*, Controller*, RaidElement*, RaidElementCreateFn>(fn);
}

void RaidElementFactory::registerCreator(RaidElementType type, RaidElementCreator creator)
{
    if (type >= kSlots)
        return;
    if (!slots_[type])
        slots_[type] = new ArrayList<RaidElementCreator>(4);
    slots_[type]->add(creator);
}

RaidElement* RaidElementFactory::create(RaidElementType type, RaidElementData* data, Controller* controller)
{
    if (type >= kSlots || !slots_[type])
        return nullptr;
    ArrayList<RaidElementCreator>* creators = slots_[type];
    // A creator that returns null passes the same data object on to the next one, so it must not
    // delete it.
    for (unsigned short i = 0; i < creators->getCount(); ++i) {
        RaidElement* element = creators->get(i)(data, controller);
        if (element)
            return element;
    }
    return nullptr;
}
