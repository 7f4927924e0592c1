/*
 * Turns the group part of a command into numbers, reaches a group's arrays and builds its result
 * row. Numbers are passed on unchecked and in the order given, duplicates included, so callers
 * compare them with the group count before using them as an index.
 */
#include "commands/dg/DgCommon.h"

#include "cmdline/TokenIds.h"
#include "commands/vd/VdTargets.h"
#include "model/DiskGroup.h"

namespace dgcmd {

std::vector<int> dgNumbers(KeyValueFinder& finder, unsigned groupCount)
{
    std::vector<int> numbers;
    // With the all-groups word and 3 groups the result is 0, 1, 2; with no groups it is empty.
    if (vdcmd::allWordGiven(finder, TOKEN_OBJ_DG, "DALL")) {
        for (unsigned j = 0; j < groupCount; ++j)
            numbers.push_back(static_cast<int>(j));
        return numbers;
    }
    for (int k = 0; k < finder.countKey(TOKEN_OBJ_DG); ++k)
        numbers.push_back(finder.find(TOKEN_OBJ_DG, k)->getInt());
    return numbers;
}

ArrayList<Array*>* arraysOf(DiskGroup* group)
{
    ArrayList<Array*>* arrays = nullptr;
    if (group == nullptr || group->getArrayList(&arrays) != 0)
        return nullptr;
    return arrays;
}

json::Object dgResultRow(uint16_t dg, int status, const std::string& message, const std::string& errType,
                         const char* property, const char* value)
{
    json::Object row;
    row["DG"] = json::Number(dg);
    if (property != nullptr)
        row["Property"] = json::String(*property != '\0' ? property : "-");
    if (value != nullptr)
        row["Value"] = json::String(value);
    row["Status"] = json::String(status != 0 ? "Failed" : "Success");
    row["ErrType"] = json::String(errType.empty() ? std::string("-") : errType);
    // Both branches are wrapped in the same type because a number and a string could not otherwise
    // share one conditional expression.
    row["ErrCd"] = status != 0 ? json::UnknownElement(json::Number(status, 1)) : json::UnknownElement(json::String("-"));
    row["ErrMsg"] = json::String(message);
    return row;
}

}  // namespace dgcmd
