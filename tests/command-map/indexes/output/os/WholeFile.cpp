// A file written whole: the failure names the path and the reason.
#include <string>

std::string couldNotWrite(const std::string& path, const std::string& reason)
{
    return "Could not write " + path + ": " + reason;
}
