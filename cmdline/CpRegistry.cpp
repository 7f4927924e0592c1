/*
 * Keeps the processor creators in one list and answers lookups by walking it. add fills the list
 * and the per-id counts together; find asks the creators of an id in turn until one returns a
 * processor.
 */
#include "cmdline/CpRegistry.h"

#include "cmdline/CmdObject.h"
#include "cmdline/CpController.h"

CpRegistry* CpRegistry::getInstance()
{
    // Never destroyed: processors may be looked up from exit handlers.
    static CpRegistry* instance = new CpRegistry();
    return instance;
}

CpRegistry::CpRegistry() { entries_.reserve(256); }

void CpRegistry::add(unsigned short cpId, CpCreator creator)
{
    // counts_ has 255 elements, so the id test must come before the index: id 255 would read past
    // the end.
    if (cpId >= MAX_FIRST_OPTION_TOKENS || counts_[cpId] >= MAX_CREATORS)
        return;
    ++counts_[cpId];
    entries_.push_back(Entry{cpId, creator});
}

CommandProcessor* CpRegistry::find(unsigned short cpId, unsigned short ctrlType)
{
    if (cpId >= MAX_FIRST_OPTION_TOKENS)
        return nullptr;
    for (const Entry& entry : entries_) {
        if (entry.cpId != cpId)
            continue;
        // A creator declines a controller type by returning null, and the walk goes on.
        CommandProcessor* processor = entry.creator(ctrlType);
        if (processor != nullptr)
            return processor;
    }
    return nullptr;
}

CommandProcessor* CpRegistry::find(CpController* controller, CmdObject* cmd)
{
    if (controller == nullptr || cmd == nullptr)
        return nullptr;
    return find(cmd->getCpId(), controller->getType());
}

bool CpRegistry::isEmpty(unsigned short cpId) const
{
    return creatorCount(cpId) == 0;
}

unsigned char CpRegistry::creatorCount(unsigned short cpId) const
{
    return cpId < MAX_FIRST_OPTION_TOKENS ? counts_[cpId] : 0;
}
