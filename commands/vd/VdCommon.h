// What the virtual-drive and drive-group processors share beyond the
// addressing of their objects: the configuration refresh that opens most of
// them, with its failure row.
#pragma once

#include <string>

#include "output/json/Json.h"

class CLIHelper;
class ConfigDataManager;
class Controller;

namespace vdcmd {

// Re-reads the controller's configuration. When that fails, a "Detailed
// Status" row for the property (the firmware's text and error type) goes
// into rows and errorType. Success is the whole status being 0, not its low
// byte; returns the status.
int refreshConfig(CLIHelper& cli, Controller* controller, ConfigDataManager* config, const std::string& property,
                  json::Array& rows, std::string& errorType);

}  // namespace vdcmd
