/*
 * Forwards two lookups through process-wide function pointers, calling whichever was registered
 * last; with none registered, the controller lookup yields null.
 */
#include "transport/TransportHooks.h"

namespace {
Controller* (*controllerLookup)(std::uint32_t) = nullptr;
DriveLocator driveLocator = nullptr;
}  // namespace

void setControllerLookup(Controller* (*lookup)(std::uint32_t ctrlId)) { controllerLookup = lookup; }

Controller* controllerForLibraryId(std::uint32_t ctrlId)
{
    return controllerLookup ? controllerLookup(ctrlId) : nullptr;
}

void setDriveLocator(DriveLocator locator) { driveLocator = locator; }

int locateDrive(Controller* controller, std::uint16_t persistentId, std::uint16_t* enclosureId, std::uint16_t* slot)
{
    // Returns -1 without writing enclosureId or slot, so callers must test the result first.
    if (!driveLocator || !controller)
        return -1;
    return driveLocator(controller, persistentId, enclosureId, slot);
}
