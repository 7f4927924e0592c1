#pragma once
#include "controller/ControllerId.h"
