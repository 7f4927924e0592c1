// The files a diagnostic buffer and the termLog are written to, the
// termLog's sentence reworded: the message index lists it no more.
#include <string>

uint32_t saveBuffer(WholeFile& out, const std::string& file, std::string& message)
{
    if (!out.open()) {
        message = "Cannot open file to write Daignostic buffer. " + out.failureText(file) + ".";
        return static_cast<uint32_t>(-1);
    }
    return 0;
}

uint32_t saveTermLog(WholeFile& out, const std::string& file, std::string& message)
{
    if (!out.open()) {
        message = "Cannot save the termLog. " + out.failureText(file) + ".";
        return static_cast<uint32_t>(-1);
    }
    // Neither a part of a message nor a message of its own.
    const std::string why = "only " + std::to_string(out.size()) + " bytes arrived";
    message += " Size " + why;
    return 0;
}
