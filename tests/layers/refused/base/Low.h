// A header of the bottom layer that reaches up: the layer check must refuse it.
#pragma once
#include "commands/High.h"
