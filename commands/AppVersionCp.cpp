/*
 * Prints the version banner under the name of the running edition. create ignores the controller
 * type and process the controller, so the banner is the same whatever the command addresses.
 */
#include "commands/AppVersionCp.h"

#include "frontend/CmdToolManager.h"
#include "frontend/Edition.h"
#include "grammar/TokenIds.h"
#include "output/CtPrint.h"

#include <cstdio>
#include <string>

namespace {

void printToSink(const std::string& text)
{
    CtPrint::getInstance()->print(text.c_str(), false);
}

}  // namespace

const char* programName(int form)
{
    bool defaultEdition = acceptsOem(1);
    if (form == 1)
        return defaultEdition ? "MarnExa2" : "TovRise2";
    return defaultEdition ? "marnexa2" : "tovrise2";
}

AppVersionCp* AppVersionCp::create(unsigned short ctrlType)
{
    (void)ctrlType;
    return new AppVersionCp();
}

ArrayList<unsigned short>* AppVersionCp::getCpIds()
{
    // The caller takes ownership: CpRegistration deletes the list once the ids are added.
    ArrayList<unsigned short>* ids = new ArrayList<unsigned short>(4);
    ids->add(TOKEN_CPID_APP_VERSION);
    return ids;
}

int AppVersionCp::process(CpController* controller, CmdObject* cmd)
{
    (void)controller;
    if (cmd == nullptr)
        return -1;
    char banner[512];
    // snprintf ends the text within the buffer, so a banner over 511 characters would be cut, not
    // overrun.
    std::snprintf(banner, sizeof banner,
                  "\n      %s SAS Customization Utility Ver %s\n\n"
                  "    All rights reserved.\n",
                  programName(1), kCliVersion);
    printToSink(banner);
    return 0;
}
