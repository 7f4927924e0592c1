// What the drive-group processors share: the group numbers a command
// addresses, a group's arrays and the "Detailed Status" row of a group.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/containers/ArrayList.h"
#include "cmdline/CmdObject.h"
#include "output/json/Json.h"

class Array;
class DiskGroup;

namespace dgcmd {

// The group numbers in command-line order, or every number below
// groupCount for the all-groups word. A number may lie past the groups.
std::vector<int> dgNumbers(KeyValueFinder& finder, unsigned groupCount);

// The group's arrays; null when there is no group or its arrays cannot be
// read.
ArrayList<Array*>* arraysOf(DiskGroup* group);

// "DG", then "Property" ("-" when empty) and "Value" where given, "Status",
// "ErrType" ("-" when empty), "ErrCd" ("-" for status 0) and "ErrMsg".
json::Object dgResultRow(uint16_t dg, int status, const std::string& message, const std::string& errType,
                         const char* property = nullptr, const char* value = nullptr);

}  // namespace dgcmd
