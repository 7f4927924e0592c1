/*
 * Detects controller types and creates the objects for them. Registered detect functions map a
 * 64-bit value to a type code, and ControllerFactory maps a type code to the function that builds
 * the Controller. The two steps share no state: the caller carries the code from one to the other,
 * and both detect functions and creators have to be registered before they are asked for. The
 * tri-mode type code is process-wide state that new TriModeController objects record and that
 * existing ones report.
 */
#include "controller/Controller.h"

#include <cstring>

// ---- ControllerTypeList -------------------------------------------------

ControllerTypeList::ControllerTypeList(uint16_t capacity)
    : capacity_(capacity), codes_(new uint16_t[capacity ? capacity : 1])
{
}

ControllerTypeList::~ControllerTypeList() { delete[] codes_; }

void ControllerTypeList::add(uint16_t code)
{
    if (count_ >= capacity_)
        return;
    codes_[count_++] = code;
}

uint16_t ControllerTypeList::get(uint16_t index) const
{
    return index < count_ ? codes_[index] : 255;
}

// ---- Detect lists --------------------------------------------------------

static uint16_t defaultDetect(uint64_t) { return 6; }

ControllerDetectMethodList::ControllerDetectMethodList()
{
    for (auto& slot : slots_)
        slot = nullptr;
}

ControllerDetectMethodList::~ControllerDetectMethodList() {}

void ControllerDetectMethodList::add(ControllerDetectFn fn)
{
    if (count_ >= 32)
        return;
    slots_[count_++] = fn;
}

ControllerDetectFn ControllerDetectMethodList::get(uint32_t index) const
{
    if (index < count_ && index < 32)
        return slots_[index];
    return defaultDetect;
}

uint16_t ControllerDetectMethodList::detect(uint64_t value) const
{
    for (uint8_t i = 0; i < count_; ++i) {
        // Registration order is priority: functions answering 255, 17 and 6 give 17, and the third
        // is not called. A null entry counts as no answer and the search goes on.
        uint16_t answer = slots_[i] ? slots_[i](value) : 255;
        if (answer != 255)
            return answer;
    }
    return 255;
}

ControllerDetectMethodListContainer::ControllerDetectMethodListContainer()
    : lists_(new ArrayList<ControllerDetectMethodList*>(4))
{
}

ControllerDetectMethodListContainer::~ControllerDetectMethodListContainer()
{
    for (uint16_t i = 0; i < lists_->getCount(); ++i)
        delete lists_->get(i);
    delete lists_;
}

ControllerDetectMethodListContainer* ControllerDetectMethodListContainer::getInstance()
{
    // Built on the first call and destroyed at exit, together with the lists added by then.
    static ControllerDetectMethodListContainer instance;
    return &instance;
}

int ControllerDetectMethodListContainer::add(ControllerDetectMethodList* list)
{
    lists_->add(list);
    return 0;
}

// ---- Controller ------------------------------------------------------------

namespace {
// Both pointers stay null until the first registration for their list. They only borrow: the
// container deletes the lists.
ControllerDetectMethodList* controllerDetectList = nullptr;
ControllerDetectMethodList* triModeDetectList = nullptr;
uint16_t triModeTypeCode = 255;

ControllerDetectMethodList* makeDetectList()
{
    ControllerDetectMethodList* list = new ControllerDetectMethodList();
    ControllerDetectMethodListContainer::getInstance()->add(list);
    return list;
}
}  // namespace

// Code 0 goes in here and derived constructors append theirs, so the list runs from the most
// general type to the most specific.
Controller::Controller(ControllerId* id) : typeList_(32), id_(id) { typeList_.add(0); }

Controller::~Controller() {}

uint16_t Controller::getType() { return 0; }

// The object must come from new, as TriModeController::create makes it, and must not be touched
// afterwards. The ControllerId survives, since the controller does not own it.
void Controller::release() { delete this; }

void Controller::registerDetectMethod(ControllerDetectFn fn)
{
    if (!controllerDetectList)
        controllerDetectList = makeDetectList();
    controllerDetectList->add(fn);
}

uint16_t Controller::detectType(uint64_t value)
{
    // Before any registration there is no list, which reads the same as a value no function
    // recognises.
    if (!controllerDetectList)
        return 255;
    return controllerDetectList->detect(value);
}

OemController::OemController(ControllerId* id) : Controller(id) { addType(1); }

// Controller is a virtual base, so the most derived class constructs it: the Controller(id) here
// is the one that runs, and the one in OemController's initializer is skipped for this object.
TriModeController::TriModeController(ControllerId* id) : Controller(id), OemController(id)
{
    // The code is copied into the list at construction, while getType reads the current one at
    // each call. With a current code of 9 the list becomes 0, 1, 9 and keeps the 9 after a later
    // setCurrentTypeCode.
    addType(triModeTypeCode);
}

Controller* TriModeController::create(ControllerId* id) { return new TriModeController(id); }

uint16_t TriModeController::detect(uint64_t value)
{
    // Once a function is registered its list decides alone: if none recognises the value the
    // answer is 255, not the current type code.
    if (triModeDetectList && triModeDetectList->getCount() > 0)
        return triModeDetectList->detect(value);
    return triModeTypeCode;
}

void TriModeController::registerDetectMethod(ControllerDetectFn fn)
{
    if (!triModeDetectList)
        triModeDetectList = makeDetectList();
    triModeDetectList->add(fn);
}

uint16_t TriModeController::getType() { return triModeTypeCode; }

const std::string& TriModeController::getDescription()
{
    static const std::string description("Vantorum IT Controller");
    return description;
}

uint16_t TriModeController::currentTypeCode() { return triModeTypeCode; }

void TriModeController::setCurrentTypeCode(uint16_t code) { triModeTypeCode = code; }

// ---- ControllerFactory ------------------------------------------------------

ControllerFactory::ControllerFactory()
{
    for (auto& slot : slots_)
        slot = nullptr;
}

ControllerFactory::~ControllerFactory() {}

ControllerFactory* ControllerFactory::getInstance()
{
    static ControllerFactory instance;
    return &instance;
}

void ControllerFactory::set(uint16_t typeCode, ControllerCreateFn fn)
{
    if (typeCode >= 32)
        return;
    // A second creator for the same code replaces the first, and a null one empties the slot.
    slots_[typeCode] = fn;
}

Controller* ControllerFactory::create(uint16_t typeCode, ControllerId* id)
{
    // The "none" code 255 fails the range check, so a detect result can be passed in unchecked and
    // gives null.
    if (typeCode >= 32 || !slots_[typeCode])
        return nullptr;
    return slots_[typeCode](id);
}

