/*
 * Collects controller identifiers from a list of managers and builds controller objects from them.
 * Managers join through addManager; getControllerIds polls them and drops those that answer null.
 * getControllers passes each identifier to the virtual getController, which ends in
 * ControllerFactory. Creators and the detect function are registered as side effects of
 * constructors, so building a registry object changes shared state even when the object is
 * discarded at once.
 */
#include "controller/ControllerRegistry.h"

#include "output/DebugLog.h"
#include "controller/TriModeControllerExplorer.h"

namespace {
ArrayList<ControllerRegistry*>* managerRegistry = nullptr;
bool triModeControllerRegistered = false;

// The registration objects do their work in their constructors.
template <class C, class B>
class ControllerRegistration {
public:
    ControllerRegistration() { B::registerDetectMethod(&C::detect); }
    virtual ~ControllerRegistration() {}
};

template <class M>
class ControllerMgmtRegistration {
public:
    ControllerMgmtRegistration() { ControllerRegistry::addManager(M::getInstance(0)); }
    virtual ~ControllerMgmtRegistration() {}
};
}  // namespace

void registerTriModeController()
{
    ControllerRegistration<TriModeController, Controller> registration;
}

void registerTriModeControllerMgmt()
{
    static bool done = false;   // the manager is registered once per run
    if (done)
        return;
    done = true;
    ControllerMgmtRegistration<TriModeControllerRegistry> registration;
}

// ---- ControllerRegistry (interface and registry) ------------------------------

ControllerRegistry::ControllerRegistry()
{
    // TriModeControllerRegistry::getController builds a temporary registry for each identifier,
    // and each one runs this constructor; the flag keeps the detect function from being registered
    // again.
    if (!triModeControllerRegistered) {
        triModeControllerRegistered = true;
        registerTriModeController();
    }
}

ControllerRegistry::~ControllerRegistry() {}

ControllerRegistry* ControllerRegistry::getInstance(uint8_t)
{
    static ControllerRegistry instance;
    return &instance;
}

void ControllerRegistry::cleanUp() {}

// The list is created on first use and has no duplicate check, so a manager added twice would be
// asked twice.
void ControllerRegistry::addManager(ControllerRegistry* manager)
{
    if (!managerRegistry)
        managerRegistry = new ArrayList<ControllerRegistry*>(5);
    managerRegistry->add(manager);
}

ArrayList<ControllerId*>* ControllerRegistry::getControllerIds()
{
    debugLog(3, "ControllerMgmt::getControllerIds Entering");
    ArrayList<ControllerId*>* result = new ArrayList<ControllerId*>(4);
    if (managerRegistry) {
        // Indexes are collected here and removed after the loop, highest first, so that pending
        // ones stay valid: with 0 and 2 silent, removing 0 first would shift manager 2 to index 1.
        ArrayList<uint8_t> silent(4);
        const unsigned count = managerRegistry->getCount();
        for (unsigned i = 0; i < count; ++i) {
            ArrayList<ControllerId*>* ids = managerRegistry->get(i)->getControllerIds();
            // Only null marks a manager as silent; an empty list adds nothing but keeps the
            // manager registered.
            if (ids) {
                const unsigned n = ids->getCount();
                for (unsigned j = 0; j < n; ++j)
                    result->add(ids->get(static_cast<unsigned short>(j)));
                delete ids;
            } else {
                silent.add(static_cast<uint8_t>(i));
            }
        }
        // A manager without controllers is not asked again in this run.
        for (int k = silent.getCount() - 1; k >= 0; --k)
            managerRegistry->removeAt(silent.get(static_cast<uint16_t>(k)));
    }
    if (result->getCount() == 0) {
        delete result;
        result = nullptr;
    }
    debugLog(3, "ControllerMgmt::getControllerIds Exiting");
    return result;
}

ArrayList<Controller*>* ControllerRegistry::getControllers(ArrayList<ControllerId*>* ids)
{
    if (!ids || ids->getCount() == 0)
        return nullptr;
    const unsigned n = ids->getCount();
    ArrayList<Controller*>* controllers = new ArrayList<Controller*>(ids->getCount());
    // Identifiers that yield no object are skipped, so positions can differ from those in ids, and
    // the result can be an empty list rather than null.
    for (unsigned i = 0; i < n; ++i) {
        Controller* controller = getController(ids->get(static_cast<unsigned short>(i)));
        if (controller)
            controllers->add(controller);
    }
    return controllers;
}

Controller* ControllerRegistry::getController(ControllerId* id)
{
    return TriModeControllerRegistry::getInstance(0)->getController(id);
}

// ---- TriModeControllerRegistry --------------------------------------------------

TriModeControllerRegistry::TriModeControllerRegistry(uint8_t noExplore) : noExplore_(noExplore)
{
    ControllerFactory::getInstance()->set(TriModeController::currentTypeCode(),
                                          &TriModeController::create);
}

TriModeControllerRegistry::~TriModeControllerRegistry() {}

TriModeControllerRegistry* TriModeControllerRegistry::getInstance(uint8_t noExplore)
{
    // Only the first call's noExplore counts, because the static instance is constructed once.
    static TriModeControllerRegistry instance(noExplore);
    return &instance;
}

ArrayList<ControllerId*>* TriModeControllerRegistry::getControllerIds()
{
    // Null here makes ControllerRegistry::getControllerIds drop this manager from its list.
    if (noExplore_)
        return nullptr;
    return TriModeControllerExplorer::getInstance()->explore();
}

ArrayList<Controller*>* TriModeControllerRegistry::getControllers(ArrayList<ControllerId*>* ids)
{
    return ControllerRegistry::getControllers(ids);
}

Controller* TriModeControllerRegistry::getController(ControllerId* id)
{
    if (!id)
        return nullptr;
    uint16_t type = id->getCtrlType();
    // The code has to be set before the registrar is built: for type 17 the creator is registered
    // under 17, the same code that create receives below.
    TriModeController::setCurrentTypeCode(type);
    {
        // Its constructor registers the creator under the current type code.
        TriModeControllerRegistry registrar(0);
    }
    if (type == 255)
        return nullptr;
    return ControllerFactory::getInstance()->create(type, id);
}
