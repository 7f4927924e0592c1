// A header that includes from the layer just above its own: the layer check
// must refuse it as it refuses a reach further up.
#pragma once
#include "controller/High.h"
