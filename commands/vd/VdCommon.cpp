#include "commands/vd/VdCommon.h"

#include "datamgr/ConfigDataManager.h"
#include "output/CLIHelper.h"

namespace vdcmd {

int refreshConfig(CLIHelper& cli, Controller* controller, ConfigDataManager* config, const std::string& property,
                  json::Array& rows, std::string& errorType)
{
    const int status = static_cast<int>(config->updateConfig(controller, false, false, true, false, false));
    if (status != 0) {
        std::string description;
        cli.getfwerrordescription(status, description, errorType);
        json::Object row;
        cli.fillPropResultRow(status, property, description, row, errorType);
        rows.pushBack(row);
    }
    return status;
}

}  // namespace vdcmd
