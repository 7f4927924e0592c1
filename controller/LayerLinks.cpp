/*
 * Thin functions that reach the debug log, the message catalogue, the dispatcher's controller list
 * and a replaceable drive lookup. Catalogue results come back as std::string, with null turned
 * into a fallback, so callers need no null test. Two function pointers, null at start, hold the
 * replaceable lookups: without one, the controller lookup searches the dispatcher's list, while
 * the drive lookup reports failure.
 */
#include "controller/LayerLinks.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>

#include "controller/Controller.h"
#include "frontend/CpControllerMgmt.h"
#include "output/CLIHelper.h"
#include "output/DebugLog.h"
#include "output/Resource.h"

void ctlLog(int level, const char* format, ...)
{
    if (level > debugLevel)
        return;
    char line[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    // The finished text goes through "%s" so that a percent sign in it is not read as a format;
    // vsnprintf has already cut it to at most 1023 characters.
    debugLog(level, "%s", line);
}

void ctlHexDump(int level, const void* data, uint32_t length)
{
    logHexDump(level, data, static_cast<int>(length));
}

std::string catalogueMessage(uint32_t code)
{
    // Tested first so that an unknown code gives an empty string, whatever getMessage would return
    // for it.
    if (!Resource::findText(static_cast<int>(code)))
        return std::string();
    const char* text = Resource::getInstance()->getMessage(static_cast<int>(code));
    return text ? text : std::string();
}

std::string catalogueSubstitute(const std::string& text)
{
    // Before the dispatcher has chosen the catalogue, texts stay as they are.
    if (!currentResource)
        return text;
    const char* replaced = currentResource->getMessage(0, text.c_str());
    return replaced ? replaced : text;
}

std::string catalogueTerm(const char* token)
{
    const char* term = Resource::getInstance()->getMessage(0, token);
    return term ? term : std::string();
}

void setRestartRequired(uint8_t value) { CLIHelper::setRestartRequired(value); }

namespace {
Controller* (*controllerLookup)(uint32_t) = nullptr;
}

void setControllerLookup(Controller* (*lookup)(uint32_t ctrlId)) { controllerLookup = lookup; }

Controller* controllerForLibraryId(uint32_t ctrlId)
{
    if (controllerLookup)
        return controllerLookup(ctrlId);
    ArrayList<Controller*>* controllers = CpControllerMgmt::getInstance()->getControllerList();
    if (!controllers)
        return nullptr;
    for (unsigned short i = 0; i < controllers->getCount(); ++i) {
        Controller* controller = controllers->get(i);
        // The cast gives null for an identifier of another type, so such controllers are passed
        // over like null entries.
        TriModeCtrlId* id = controller ? dynamic_cast<TriModeCtrlId*>(controller->getControllerId()) : nullptr;
        if (id && id->getCtrlId() == ctrlId)
            return controller;
    }
    return nullptr;
}

namespace {
DriveLocator driveLocator = nullptr;
}

void setDriveLocator(DriveLocator locator) { driveLocator = locator; }

int locateDrive(Controller* controller, uint16_t persistentId, uint16_t* enclosureId, uint16_t* slot)
{
    // When this test returns -1, enclosureId and slot are left unwritten.
    if (!driveLocator || !controller)
        return -1;
    return driveLocator(controller, persistentId, enclosureId, slot);
}

std::string printableChars(const uint8_t* data, int maxBytes)
{
    std::string out;
    CLIHelper::handleUT8CharArray(data, maxBytes, out, CLIHelper::CHARS_PRINTABLE);
    return out;
}
