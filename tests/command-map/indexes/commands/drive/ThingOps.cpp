// The operations on things, which name themselves in several ways.
#include "datamgr/ThingMessages.h"

namespace {

constexpr int kMsgStop = 0x5149;

struct ThingWords {
    int notSupported;
    int suspendName;
    const char* logName;
    // A member pointer: it needs a PhysicalDevice object to be called on.
    int (PhysicalDevice::*suspend)();
};

struct ThingSuspend {
    static constexpr ThingWords kWords = {0x504E, 0x514D, "PauseThing", &PhysicalDevice::suspendThing};
};

}  // namespace

// Status 1 returns before the name changes; statuses 2 to 5 each replace the default "Start" name.
int ThingOps::start(int status)
{
    *m_operationName = catalogueSubstitute("Start [STR_PD_OBJ] Thing");
    if (status == 1)
        return handleOutput(-1, "[STR_CTRL_OBJ] does not support "
                                "things on a [STR_JBOD_OBJ].");
    if (status == 2)
        *m_operationName = "Add " + catalogueTerm("[STR_JBOD_OBJ]");
    // 0x5149 is the catalogue's "Stop [STR_PD_OBJ] Thing".
    if (status == 3)
        *m_operationName = catalogueMessage(kMsgStop);
    if (status == 4) {
        // suspendName is 0x514D, the catalogue's "Suspend [STR_PD_OBJ] Thing Operation"; the
        // 0x504E beside it is a different message.
        const ThingWords& w = ThingSuspend::kWords;
        *this->m_operationName = catalogueMessage(w.suspendName);
    }
    if (status == 5)
        *m_operationName = lookUpName(status);
    if (kMsgNoThingDrive != 0)
        return handleOutput(-1, catalogueMessage(kMsgNoThingDrive));
    return finish(status, "Thing Download");
}
