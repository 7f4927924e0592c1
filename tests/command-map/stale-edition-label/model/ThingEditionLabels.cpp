// The labels of the thing detail, one changed since the index was written:
// chosen by the edition flag itself, by a bool that holds it and by a
// function that returns it.
namespace {

bool thirdEditionThings() { return thirdEditionMode != 0; }

}  // namespace

void thingDetail(Object& p, int target)
{
    const bool third = thirdEditionMode != 0;
    char name[64];
    snprintf(name, sizeof name, third ? "Drives for Thing %d" : "PDs for Thing %d", target);
    p[name] = 0;
    p[thirdEditionMode ? "Thing has Emulated Drive" : "Thing has an Emulated PD"] = 1;
    p[thirdEditionThings() ? "Thing LIST" : "TH LIST"] = 2;
}
