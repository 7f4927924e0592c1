/*
 * Keeps one replaceable provider callback in a function-local static; while it is null, callers
 * get a null list.
 */
#include "cmdline/ControllerObjects.h"

namespace {

AllCpControllersProvider& provider()
{
    static AllCpControllersProvider registered = nullptr;
    return registered;
}

}  // namespace

ArrayList<CpController*>* allCpControllers(CmdObject* cmd)
{
    return provider() != nullptr ? provider()(cmd) : nullptr;
}

void setAllCpControllersProvider(AllCpControllersProvider p)
{
    provider() = p;
}
