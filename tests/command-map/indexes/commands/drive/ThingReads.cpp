// A change that names the read it needs itself, when that read failed.
#include <string>

std::string couldNotRead(int status, const std::string& what)
{
    return "Could not read " + what + (status != 0 ? "." : "");
}

std::string thingSettingsUnread(int status)
{
    return couldNotRead(status, "the thing settings");
}
