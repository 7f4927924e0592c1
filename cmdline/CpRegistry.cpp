#include "cmdline/CpRegistry.h"

#include "cmdline/CmdObject.h"
#include "cmdline/CpController.h"

CpRegistry* CpRegistry::getInstance()
{
    // Never destroyed: processors may be looked up from exit handlers.
    static CpRegistry* instance = new CpRegistry();
    return instance;
}

CpRegistry::CpRegistry()
{
    for (Row& row : rows_) {
        row.count = 0;
        for (CpCreator& creator : row.creators)
            creator = CpCreator();
    }
}

void CpRegistry::add(unsigned short cpId, CpCreator creator)
{
    if (cpId >= MAX_FIRST_OPTION_TOKENS)
        return;
    Row& row = rows_[cpId];
    if (row.count >= MAX_CREATORS)
        return;
    row.creators[row.count++] = creator;
}

CommandProcessor* CpRegistry::find(unsigned short cpId, unsigned short ctrlType)
{
    if (cpId >= MAX_FIRST_OPTION_TOKENS)
        return nullptr;
    Row& row = rows_[cpId];
    for (unsigned char i = 0; i < row.count; ++i) {
        CommandProcessor* processor = row.creators[i](ctrlType);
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
    return cpId < MAX_FIRST_OPTION_TOKENS ? rows_[cpId].count : 0;
}
