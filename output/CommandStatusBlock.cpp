/*
 * Fills the status object of a command from its code, description and optional details, putting a
 * catalogue message before the description when a controller is in safe mode.
 */
#include "output/CommandStatusBlock.h"

#include "output/ResultCatalogue.h"

CommandStatusBlock* CommandStatusBlock::getInstance() {
    static CommandStatusBlock instance;
    return &instance;
}

int CommandStatusBlock::fillCommandStatus(int statusCode, const std::string& description, const json::Object& info,
                               json::Object& status, bool anyControllerInSafeMode) {
    status["Status Code"] = json::Number(statusCode);
    // Zero alone means success; a negative code is reported as a failure too.
    status["Status"] = json::String(statusCode != 0 ? "Failure" : "Success");
    if (anyControllerInSafeMode) {
        std::string text = ResultCatalogue::getInstance()->getMessage(0x909);
        text += " ";
        text += description;
        status["Description"] = json::String(text);
    } else {
        status["Description"] = json::String(description.empty() ? std::string("None") : description);
    }
    // The key is left out entirely when there are no details, so readers must test for it.
    if (!info.empty()) status["Object Information"] = info;
    return 0;
}
