// The hold on a controller: its failure names the lock file and the reason.
#include <string>

std::string holdFailure(const std::string& path, const std::string& reason)
{
    return "Could not hold the controller: " + path + ": " + reason;
}
