/*
 * Opens the configuration for other commands, with two ways to fail. refreshConfig records a
 * failure as a row and leaves the ending to its caller, while readVdList ends the command itself.
 * After a false from readVdList the caller should therefore just return rc, as a second
 * handleOutput would report the failure twice.
 */
#include "commands/vd/VdCommon.h"

#include "datamgr/ConfigDataManager.h"
#include "output/ResultReporter.h"
#include "output/DebugLog.h"

namespace vdcmd {

namespace {

const char kMsgNoConfigInstance[] = "Failed to get configuration instance.";
const char kMsgNoConfig[] = "Failed to retrieve configuration.";

}  // namespace

// config is used without a null test, so callers check it first; readVdList does that check
// itself.
int refreshConfig(ResultReporter& cli, Controller* controller, ConfigDataManager* config, const std::string& property,
                  json::Array& rows, std::string& errorType, std::string* description)
{
    const int status = static_cast<int>(config->updateConfig(controller, false, false, true, false, false));
    if (status != 0) {
        std::string text;
        cli.getfwerrordescription(status, text, errorType);
        json::Object row;
        cli.fillPropResultRow(status, property, text, row, errorType);
        rows.pushBack(row);
        // Left untouched on success, like errorType and rows.
        if (description != nullptr)
            *description = text;
    }
    return status;
}

bool readVdList(ResultReporter& cli, ConfigDataManager* config, const char* processor, int& rc)
{
    if (config == nullptr) {
        debugLog(3, "%s::process ConfigDataManager instance failed", processor);
        rc = cli.handleOutput(-1, kMsgNoConfigInstance);
        return false;
    }
    const int listStatus = config->createVDList(false);
    if (listStatus != 0) {
        debugLog(3, "%s::process createVDList failed with retCode=%d", processor, listStatus);
        rc = cli.handleOutput(listStatus, kMsgNoConfig);
        return false;
    }
    return true;
}

}  // namespace vdcmd
