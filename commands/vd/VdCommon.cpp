#include "commands/vd/VdCommon.h"

#include "datamgr/ConfigDataManager.h"
#include "output/CLIHelper.h"

namespace vdcmd {

int refreshConfig(CLIHelper& cli, Controller* controller, ConfigDataManager* config, const std::string& property,
                  json::Array& rows, std::string& errorType, std::string* description)
{
    const int status = static_cast<int>(config->updateConfig(controller, false, false, true, false, false));
    if (status != 0) {
        std::string text;
        cli.getfwerrordescription(status, text, errorType);
        json::Object row;
        cli.fillPropResultRow(status, property, text, row, errorType);
        rows.pushBack(row);
        if (description != nullptr)
            *description = text;
    }
    return status;
}

}  // namespace vdcmd
