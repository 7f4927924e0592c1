// Every controller of the run as controller objects, for the system-level
// processors (help, system show) that report on all controllers themselves.
// The dispatcher above this layer provides the list; with nothing
// registered there is none.
#pragma once

#include "base/containers/ArrayList.h"

class CmdObject;
class CpController;

// One new controller object per accepted controller, in display order, each
// with its own copy of cmd; the caller deletes the objects and the list.
// Null when there is no controller.
typedef ArrayList<CpController*>* (*AllCpControllersProvider)(CmdObject* cmd);

ArrayList<CpController*>* allCpControllers(CmdObject* cmd);
// Registers the provider (null removes it).
void setAllCpControllersProvider(AllCpControllersProvider provider);
