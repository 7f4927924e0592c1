// The controller registry: asks every registered manager for controller
// identifiers and turns identifiers into controller objects.
#pragma once

#include <cstdint>

#include "controller/Controller.h"
#include "controller/ControllerId.h"
#include "base/containers/ArrayList.h"

class ControllerRegistry {
public:
    // The registry singleton (argument not consulted).
    static ControllerRegistry* getInstance(uint8_t unused = 0);
    static void cleanUp();
    static void addManager(ControllerRegistry* manager);

    // New list of every registered manager's identifiers (caller owns list
    // and identifiers), or null when there is none.
    virtual ArrayList<ControllerId*>* getControllerIds();
    // New list of controller objects, one per identifier that yields one;
    // null for an empty list.
    virtual ArrayList<Controller*>* getControllers(ArrayList<ControllerId*>* ids);
    // New controller object for the identifier, or null.
    virtual Controller* getController(ControllerId* id);
    virtual ~ControllerRegistry();

protected:
    ControllerRegistry();
};

// The manager of controllers found through the storage library.
class TriModeControllerRegistry : public ControllerRegistry {
public:
    static TriModeControllerRegistry* getInstance(uint8_t noExplore = 0);
    explicit TriModeControllerRegistry(uint8_t noExplore);
    ~TriModeControllerRegistry() override;

    ArrayList<ControllerId*>* getControllerIds() override;
    ArrayList<Controller*>* getControllers(ArrayList<ControllerId*>* ids) override;
    Controller* getController(ControllerId* id) override;

private:
    uint8_t noExplore_;
};

// Registers the tri-mode detect function (run once by the registry's constructor).
void registerTriModeController();
// Adds the tri-mode manager to the registry (called by the front end at start-up).
void registerTriModeControllerMgmt();
