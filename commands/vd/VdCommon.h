// What the virtual-drive and drive-group processors share beyond the
// addressing of their objects: the configuration reads that open most of
// them, with their failure rows and texts.
#pragma once

#include <string>

#include "output/json/Json.h"

class ResultReporter;
class ConfigDataManager;
class Controller;

namespace vdcmd {

// Re-reads the controller's configuration. When that fails, a "Detailed
// Status" row for the property (the firmware's text and error type) goes
// into rows and errorType, the text also into description when given.
// Success is the whole status being 0, not its low byte; returns the status.
int refreshConfig(ResultReporter& cli, Controller* controller, ConfigDataManager* config, const std::string& property,
                  json::Array& rows, std::string& errorType, std::string* description = nullptr);

// Builds the configuration's VD list. When there is no configuration
// ("Failed to get configuration instance.", -1) or the list cannot be read
// ("Failed to retrieve configuration.", its status), the command ends through
// cli, the debug line names the processor, and false comes back with the
// command's return code in rc.
bool readVdList(ResultReporter& cli, ConfigDataManager* config, const char* processor, int& rc);

}  // namespace vdcmd
