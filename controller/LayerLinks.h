// The few services of other layers that the controller layer, the facade and
// the controller data manager use, behind one set of functions so each has a
// single point of contact.
#pragma once

#include <cstdint>
#include <string>

class Controller;

// Debug log line at a command-layer level (1 milestones, 3 entry/exit, 4 details).
void ctlLog(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Hex dump of a buffer into the debug log.
void ctlHexDump(int level, const void* data, uint32_t length);

// Catalogue text of a numbered message with its tokens replaced; empty when
// the catalogue has no such message.
std::string catalogueMessage(uint32_t code);
// A text with its catalogue tokens replaced by the current terms; the text
// unchanged when no catalogue is in use yet.
std::string catalogueSubstitute(const std::string& text);
// The current term of one catalogue token, e.g. "[STR_PD_OBJ]".
std::string catalogueTerm(const char* token);

// Records that the system must be rebooted (2) or the controller reset (3).
void setRestartRequired(uint8_t value);

// The controller object the dispatcher holds for a library controller id, or null.
Controller* controllerForLibraryId(uint32_t ctrlId);
// Tests: answer controllerForLibraryId from this function instead (null restores).
void setControllerLookup(Controller* (*lookup)(uint32_t ctrlId));

// Enclosure id and slot of a drive by persistent id: 0 found, otherwise not
// found. The lookup may send library commands of its own.
typedef int (*DriveLocator)(Controller* controller, uint16_t persistentId, uint16_t* enclosureId,
                            uint16_t* slot);
void setDriveLocator(DriveLocator locator);
int locateDrive(Controller* controller, uint16_t persistentId, uint16_t* enclosureId,
                uint16_t* slot);

// Printable-character copy of a firmware character array (at most maxBytes,
// stops at the first NUL; a non-printable character becomes a blank).
std::string printableChars(const uint8_t* data, int maxBytes);
