/*
 * Holds one registered link of each kind and falls back to a default object, so the accessors
 * return a usable reference even before registration.
 */
#include "model/ModelLinks.h"

#include <cstdio>

namespace {
CtrlDataLink defaultCtrlLink;
ConfigDataLink defaultConfigLink;
CtrlDataLink* ctrlLink = nullptr;
ConfigDataLink* configLink = nullptr;
}  // namespace

std::string ConfigDataLink::getConnectorTypeName(Controller*, uint8_t type)
{
    char text[32];
    std::snprintf(text, sizeof text, "0x%x(Unknown)", type);
    return text;
}

// Null restores the default. The link is not owned and must outlive its registration.
void setCtrlDataLink(CtrlDataLink* link) { ctrlLink = link; }
CtrlDataLink& ctrlDataLink() { return ctrlLink ? *ctrlLink : defaultCtrlLink; }
void setConfigDataLink(ConfigDataLink* link) { configLink = link; }
ConfigDataLink& configDataLink() { return configLink ? *configLink : defaultConfigLink; }
