/*
 * Stores what discovery learned about a controller and words the messages for one that can't be
 * used. The two message builders differ in purpose: discoveryFailureText explains a failed
 * discovery, unservedText a listed controller that can't be served. Both prefer the text of the
 * working state where it applies and end at failureReason, so a message is never without a reason.
 * How the controller is named depends on which parts of its identity are known and on whether
 * numbers are shown.
 */
#include "controller/ControllerId.h"

#include <cstdio>

ControllerId::ControllerId() {}

// The destructor is pure virtual but still needs this body, because every derived destructor calls
// it.
ControllerId::~ControllerId() {}

// The OEM id counts as known only if the controller was ready and its initial query returned 0.
// Otherwise the passed value is stored but isOemKnown stays false until setOemId is called.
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
    // displayId_ belongs to the base class, so it can't be set in the initializer list above. It
    // replaces the default of 255.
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
    // This test has to come before the one on placeKnown_: setEditionUnknown also clears that
    // flag, so in the other order these controllers would be reported at an unknown location
    // although their address can be printed.
    if (editionUnknown_) {
        // A controller that answers no query because of its state is named
        // by its PCI location and that state.
        std::string stateText;
        if ((workingState_ & 0xFFu) != 0)
            stateText = workingStateText(workingState_, " at PCI address " + pciAddressText());
        return stateText.empty() ? "Controller at PCI address " + pciAddressText() + ": " + text : stateText;
    }
    if (!placeKnown_)
        return "Controller at unknown PCI location: " + text;
    if (!showNumber)
        return "Controller: " + text;
    return "Controller " + std::to_string(displayId_) + ": " + text;
}

std::string TriModeCtrlId::unservedText(bool showNumber) const
{
    // The leading space is part of the name, because the texts put it directly after "Controller":
    // number 3 gives "Controller 3".
    const std::string naming = showNumber ? " " + std::to_string(displayId_) : " at PCI address " + pciAddressText();
    const std::string stateText = workingStateText(workingState_, naming);
    // A state that is not ready but has no text falls through, so that the cases below still yield
    // a message.
    if (workingState_ != CTRL_STATE_READY && !stateText.empty())
        return stateText;
    // Incompatible firmware is named only when the initial query succeeded; after a failed one,
    // its own error is the reason given.
    if (initRetCode_ == 0 && fwCompatError_ != 0)
        return "Controller" + naming + ": CLI and Firmware are not compatible. Use the compatible versions to proceed.";
    return "Controller" + naming + ": " + failureReason();
}

std::string TriModeCtrlId::pciAddressText() const
{
    char place[48];
    // The parts are hexadecimal: bus 59, device 0, function 1 gives "3b:00:1". The widths are
    // minimums, so a bus above 255 prints in full and still fits the buffer.
    std::snprintf(place, sizeof place, "%02x:%02x:%x", pciBus_, pciDevice_, pciFunction_);
    return place;
}

std::string TriModeCtrlId::workingStateText(uint32_t workingState, const std::string& naming)
{
    const char* format = nullptr;
    switch (workingState) {
    case 1: format = "Controller%s is in unknown fault state. Please flash the firmware."; break;
    case 2: format = "Controller%s is in tampered state. Controller cannot be recovered."; break;
    case 3: format = "Controller%s is in reset state."; break;
    case 4: format = "Controller%s is in invalid state. Controller cannot be recovered."; break;
    // This text speaks of no particular controller, so naming is not used.
    case 5: return "At least one controller is busy. Try after sometime.";
    case 6: format = "Controller%s is in fault state and is unrecoverable."; break;
    case 255: format = "Controller%s is in unknown state."; break;
    case 0xF000: format = "Controller%s is in diag fault reset state. Please flash the firmware."; break;
    case 0xF001:
        format = "Controller%s is in Component Image Activation reset state. Please wait for the "
                 "activation reset to complete.";
        break;
    case 0xF002:
        format = "Controller%s is in soft reset in progress state. Please wait for the soft reset to complete.";
        break;
    case 0xF003:
        format = "Controller%s is in complete reset needed state. Please issue complete reset on the controller.";
        break;
    case 0xF004:
        format = "Controller%s is in soft reset needed state. Please issue soft reset on the controller.";
        break;
    case 0xF005: format = "Controller%s requires a power cycle. Please power cycle the system."; break;
    case 0xF006: format = "Controller%s threshold temperature exceeded."; break;
    // Ready (0) and unlisted states give an empty string, which callers test to choose another
    // message.
    default: return std::string();
    }
    char message[300];
    // The naming is passed as an argument and never as part of the format, so a percent sign in it
    // prints as it is. A text beyond 299 characters is cut.
    std::snprintf(message, sizeof message, format, naming.c_str());
    return message;
}
