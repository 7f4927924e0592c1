// The hardware configuration section: fitted parts, sizes, DDR width, the
// current cache size and the two temperatures.
#include "datamgr/sections/CtrlSections.h"

namespace ctrlsections {

namespace si = kv8si;
namespace hw = kv8si::hwPresent;

namespace {

// The row is written in both cases, so a missing part shows as "Absent" and does not vanish from
// the section.
void presentRow(json::Object& out, const char* name, const Kv8MaskedView& st, Kv8Field f)
{
    out[name] = json::String(st.flag(f) ? "Present" : "Absent");
}

void numberRow(json::Object& out, const char* name, uint64_t value)
{
    out[name] = json::Number(static_cast<long>(value));
}

// Only the low byte carries the temperature; 255 means no reading.
void temperatureRow(json::Object& out, const char* name, uint64_t field)
{
    // Higher bits are dropped before the test for 255: a field of 0x0137 gives 0x37, printed as
    // 55.
    const unsigned t = static_cast<unsigned>(field & 0xFF);
    if (t == 255)
        out[name] = json::String("Unavailable");
    else
        numberRow(out, name, t);
}

}  // namespace

// Most sizes are written even when unknown, as 0, so their keys stay in place. The OCM size and
// the two temperatures are left out instead when their part is not marked.
void renderHwCfg(const CtrlInfoRecords& info, json::Object& out)
{
    const Kv8MaskedView st = info.st();
    const Kv8MaskedView dyn = info.dyn();

    presentRow(out, "NVRAM", st, hw::nvram);
    // The size counts only when the part is fitted and the field is populated; either one failing
    // gives 0.
    numberRow(out, "NVRAM Size(KiB)",
              st.flag(hw::nvram) && st.populated(si::nvramSize) ? st.value(si::nvramSize) : 0);
    // Memory has no presence bit in this section, so the populated mask alone decides between the
    // size and 0.
    numberRow(out, "DDR Memory Size(MiB)", st.populated(si::memorySize) ? st.value(si::memorySize) : 0);
    presentRow(out, "Flash", st, hw::flash);
    numberRow(out, "NOR Flash Size(MiB)",
              st.flag(hw::flash) && st.populated(si::flashSize) ? st.value(si::flashSize) : 0);
    numberRow(out, "Sorvelle Flash Size(MiB)",
              st.populated(si::backupFlashSize) ? st.value(si::backupFlashSize) : 0);
    presentRow(out, "OCM Memory", st, hw::ocmMemory);
    // The record bit alone decides here; its mask bit is not consulted.
    if (st.value(hw::ocmMemory) != 0 && st.populated(si::ocmMemorySize))
        numberRow(out, "OCM Memory Size(MiB)", st.value(si::ocmMemorySize));
    // No mask is consulted here, so the row shows whatever the dynamic record holds.
    numberRow(out, "Current Size of FW Cache(MiB)", dyn.value(kv8di::currentFwCacheSize));

    // This default covers both an unpopulated field and a code outside 0 to 2.
    const char* width = "Unknown";
    if (st.populated(si::memoryWidth)) {
        switch (st.value(si::memoryWidth)) {
        case 0: width = "40-bit"; break;
        case 1: width = "72-bit"; break;
        case 2: width = "144-bit"; break;
        default: break;
        }
    }
    out["DDR Width"] = json::String(width);

    presentRow(out, "Energy Pack", st, hw::energyPack);
    presentRow(out, "On Board Expander", st, hw::onBoardExpander);
    presentRow(out, "Temperature Sensor for Chip", st, hw::tempSensorChip);
    presentRow(out, "Temperature Sensor for Board", st, hw::tempSensorBoard);
    presentRow(out, "Upgradable Board Logic", st, hw::upgradableBoardLogic);
    presentRow(out, "PCI Switch", st, hw::pciSwitch);
    presentRow(out, "Serial Debugger", st, hw::serialDebugger);
    if (st.flag(hw::tempSensorChip))
        temperatureRow(out, "Chip temperature(C)", dyn.value(kv8di::chipTemperature));
    // The board sensor is tested by its record bit, while the chip sensor above goes through
    // flag(). The two tests are not interchangeable.
    if (st.value(hw::tempSensorBoard) != 0)
        temperatureRow(out, "Board temperature(C)", dyn.value(kv8di::boardTemperature));
    presentRow(out, "Controller Fan", st, hw::controllerFan);
}

}  // namespace ctrlsections
