// The "Command Status" object of the system-level commands.
#pragma once

#include <string>

#include "output/json/Json.h"

class CommandStatusBlock {
public:
    static CommandStatusBlock* getInstance();
    virtual ~CommandStatusBlock() {}

    // Fills status with "Status Code", "Status", "Description" and, when
    // info is not empty, "Object Information". Returns 0.
    int fillCommandStatus(int statusCode, const std::string& description, const json::Object& info,
                          json::Object& status, bool anyControllerInSafeMode);
};
