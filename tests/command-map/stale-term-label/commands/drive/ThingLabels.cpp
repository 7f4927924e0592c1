// The labels of the thing views, which carry the term of the drive; one
// label has changed since the index was written.
#include <string>

namespace {

std::string driveTerm()
{
    return catalogueTerm("[STR_PD_OBJ]");
}

struct LabelRow {
    const char* name;
    int field;
    std::string (*term)();
};

const LabelRow kThingRows[] = {
    {"Things per %s", 1, driveTerm},
    {"Spare things", 2, nullptr},
};

}  // namespace

std::string thingLabels()
{
    const std::string pd = driveTerm();
    std::string text = format("Most things of %ss", pd.c_str());
    // A value beside a term is no label of the index.
    text += format("%s count %d", pd.c_str(), 3);
    return text + format("Thing %s Poll", driveTerm().c_str());
}
