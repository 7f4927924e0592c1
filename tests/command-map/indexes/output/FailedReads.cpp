// The description of the reads that failed.
#include <string>

std::string failedReadsText(const std::string& what, const std::string& reason)
{
    std::string text = "Could not read ";
    text += what;
    return reason.empty() ? text + "." : text + ": " + reason + ".";
}
