// State texts the emulated system cannot produce: the library never reports
// a boot mode (working states 2 and 4) nor an IOC state outside 0-3 (255),
// and the explorer never reports the 0xF00x states. Their texts are checked
// at the dispatcher instead.
#include "cmdline/RunMode.h"
#include "frontend/CommandDriver.h"
#include "frontend/ControllerDispatcher.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(StateTexts, StatesNotReachableThroughTheLibrary)
{
    const struct {
        uint32_t state;
        const char* text;   // with "%s" where the controller part goes
    } cases[] = {
        {2, "Controller%s is in tampered state. Controller cannot be recovered."},
        {4, "Controller%s is in invalid state. Controller cannot be recovered."},
        {255, "Controller%s is in unknown state."},
        {0xF000, "Controller%s is in diag fault reset state. Please flash the firmware."},
        {0xF001, "Controller%s is in Component Image Activation reset state. Please wait for the activation reset "
                 "to complete."},
        {0xF002, "Controller%s is in soft reset in progress state. Please wait for the soft reset to complete."},
        {0xF003, "Controller%s is in complete reset needed state. Please issue complete reset on the controller."},
        {0xF004, "Controller%s is in soft reset needed state. Please issue soft reset on the controller."},
        {0xF005, "Controller%s requires a power cycle. Please power cycle the system."},
        {0xF006, "Controller%s threshold temperature exceeded."},
        {0, ""},
        {7, ""},
        {0xF007, ""},
    };
    ControllerDispatcher* dispatcher = ControllerDispatcher::getInstance();
    auto fill = [](std::string text, const std::string& part) {
        size_t at = text.find("%s");
        if (at != std::string::npos)
            text.replace(at, 2, part);
        return text;
    };
    const unsigned char savedMode = sasAddressMode;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        sasAddressMode = 0;
        EXPECT_EQ(dispatcher->getAdapterStatusStr(c.state, 7, "0X500062B2012A4C00"), fill(c.text, " 7"));
        sasAddressMode = 1;
        EXPECT_EQ(dispatcher->getAdapterStatusStr(c.state, 7, "0X500062B2012A4C00"),
                  fill(c.text, " 0X500062B2012A4C00"));
        EXPECT_EQ(dispatcher->getAdapterStatusStr(c.state, 7, ""), fill(c.text, ""));
    }
    sasAddressMode = savedMode;
}

}  // namespace
