#include "controller/ControllerId.h"

#include <cstdio>

ControllerId::ControllerId() {}

ControllerId::~ControllerId() {}

TriModeCtrlId::TriModeCtrlId(uint32_t ctrlId, uint32_t pciBus, uint8_t pciDevice, uint8_t pciFunction,
                             uint8_t personality, uint8_t oemId, uint8_t safeMode,
                             const std::string& serialNo, uint8_t fwCompatError,
                             uint8_t fwCompatWarning, uint32_t workingState, uint8_t displayId,
                             int64_t initRetCode, const std::string& errorText)
    : ctrlId_(ctrlId),
      pciBus_(pciBus),
      pciDevice_(pciDevice),
      pciFunction_(pciFunction),
      personality_(personality),
      oemId_(oemId),
      safeMode_(safeMode),
      fwCompatError_(fwCompatError),
      fwCompatWarning_(fwCompatWarning),
      workingState_(workingState),
      initRetCode_(initRetCode),
      errorText_(errorText),
      serialNo_(serialNo),
      oemKnown_(workingState == CTRL_STATE_READY && initRetCode == 0)
{
    displayId_ = displayId;
}

TriModeCtrlId::~TriModeCtrlId() {}

std::string TriModeCtrlId::failureReason() const
{
    return errorText_.empty() ? std::string("Unknown error.") : errorText_;
}

std::string TriModeCtrlId::discoveryFailureText(bool showNumber) const
{
    const std::string text = failureReason();
    if (editionUnknown_) {
        char place[48];
        std::snprintf(place, sizeof place, "%02x:%02x:%x", pciBus_, pciDevice_, pciFunction_);
        return std::string("Controller at PCI address ") + place + ": " + text;
    }
    if (!placeKnown_)
        return "Controller at unknown PCI location: " + text;
    if (!showNumber)
        return "Controller: " + text;
    return "Controller " + std::to_string(displayId_) + ": " + text;
}
