// Services the transport needs from the layers above it, as callbacks those
// layers register: the dispatcher answers which controller object a library
// controller id belongs to, the drive data manager where a drive sits. With
// nothing registered the lookups find nothing.
#pragma once

#include <cstdint>

class Controller;

// The controller object the dispatcher holds for a library controller id, or null.
Controller* controllerForLibraryId(std::uint32_t ctrlId);
// Registers the lookup (null removes it).
void setControllerLookup(Controller* (*lookup)(std::uint32_t ctrlId));

// Enclosure id and slot of a drive by persistent id: 0 found, otherwise not
// found. The lookup may send library commands of its own.
typedef int (*DriveLocator)(Controller* controller, std::uint16_t persistentId, std::uint16_t* enclosureId,
                            std::uint16_t* slot);
// Registers the locator (null removes it).
void setDriveLocator(DriveLocator locator);
int locateDrive(Controller* controller, std::uint16_t persistentId, std::uint16_t* enclosureId,
                std::uint16_t* slot);
