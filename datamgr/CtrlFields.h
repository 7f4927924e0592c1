// Reads of single fields of the cached controller information (through its
// populated mask) and property record: shared by the data manager's getters.
#pragma once

#include <cstdint>

#include "datamgr/CtrlDataManager.h"

namespace ctrlfields {

// Loads the controller information and, when the field is populated,
// hands its value to set(). Returns the load status.
template <typename Set>
uint32_t staticField(CtrlDataManager* m, Kv8Field f, Set set)
{
    uint32_t status = m->getKvCtrlInfo(false);
    if (status != 0)
        return status;
    const Kv8MaskedView st(m->staticInfoBytes(), m->staticInfoMask());
    if (st.populated(f))
        set(st.value(f));
    return 0;
}

// A populated number (or flag as 0/1) in the caller's width; an unpopulated
// field leaves the value as it was.
template <typename T>
uint32_t staticNumber(CtrlDataManager* m, Kv8Field f, T& value)
{
    return staticField(m, f, [&](uint64_t v) { value = static_cast<T>(v); });
}

// A populated flag as a byte: 1 when set, else 0.
inline uint32_t staticByteFlag(CtrlDataManager* m, Kv8Field f, uint8_t& value)
{
    return staticField(m, f, [&](uint64_t v) { value = v != 0 ? 1 : 0; });
}

// Yes/no questions: unpopulated fields say no; a failed load answers
// failedLoad.
inline bool staticFlag(CtrlDataManager* m, Kv8Field f, bool failedLoad = false)
{
    if (m->getKvCtrlInfo(false) != 0)
        return failedLoad;
    return Kv8MaskedView(m->staticInfoBytes(), m->staticInfoMask()).flag(f);
}

// A property in the caller's widths (flags as bool or 0/1 bytes); the
// out-parameters change only when the properties could be read.
template <typename T, typename Flag>
uint32_t propField(CtrlDataManager* m, Kv8Field f, T& value, Flag& populated, Flag& modifiable)
{
    uint64_t v = 0;
    bool p = false, mod = false;
    const uint32_t status = m->getCtrlPropField(f, v, p, mod);
    if (status == 0) {
        value = static_cast<T>(v);
        populated = static_cast<Flag>(p);
        modifiable = static_cast<Flag>(mod);
    }
    return status;
}

}  // namespace ctrlfields
