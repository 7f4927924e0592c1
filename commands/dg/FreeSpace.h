// The free extents of drive groups as table rows ("ID", "DG", "AftrVD",
// "Size"), shared by "/cx show freespace" and "/cx/dx show all".
#pragma once

#include <string>

#include "cmdline/CmdObject.h"
#include "output/json/Json.h"

class Controller;

namespace dgcmd {

// The rows of one group (a position in the configuration's drive-group
// list), "ID" counted from 0: the number of rows, -1 when the group does
// not exist or cannot be read, or the refresh status when that fails.
// *unread (when given) is set when a group that exists could not be read
// whole (its rows are left out, or some of them), or the refresh failed.
int getFreespace(Controller* controller, json::Array& rows, unsigned dgNumber, bool* unread = nullptr);
// The rows of every group, "ID" counted from 1: the number of rows, -1
// without a configuration, or the refresh status.
int getAllFreespace(Controller* controller, json::Array& rows, bool* unread = nullptr);
// The rows of the groups the command's drive-group options name (every
// group for the all-groups word), "ID" counted on from 1.
int getFreeSpaceForDgs(Controller* controller, json::Array& rows, KeyValueFinder& finder, bool* unread = nullptr);
std::string freeSpaceLegend();

}  // namespace dgcmd
