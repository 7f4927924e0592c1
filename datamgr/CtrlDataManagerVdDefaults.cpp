// The controller's default policies for new virtual drives (one group per
// drive type in the property record) and the RAID levels it creates.
#include "datamgr/CtrlDataManager.h"

#include "output/DebugLog.h"
#include "storagelib/abi/Kv8CtrlRecords.h"

namespace {

using FieldOf = Kv8Field (*)(uint8_t);

// Copies one default byte: the load's status, 0 without writing for an
// unknown drive type, -1 when the controller does not report the default.
uint32_t copyDefault(CtrlDataManager* m, uint8_t driveType, FieldOf field, uint8_t* value)
{
    // The load has to come before the view below, which reads the cached record and its mask.
    uint32_t status = m->getKvCtrlProp();
    if (status != 0)
        return status;
    // Groups exist for drive types 0 to 2, so field() is not called with a larger one. The status
    // 0 does not tell the caller that *value was left alone.
    if (driveType > 2)
        return 0;
    const Kv8MaskedView props(m->ctrlProperties(), m->populatedCtrlProperties());
    // Reading into a local keeps *value unchanged when the default is not reported.
    uint8_t v = 0;
    if (!props.get(field(driveType), v))
        return static_cast<uint32_t>(-1);
    *value = v;
    return 0;
}

// The cache-flags byte of the drive type's group: 0 when it is not there.
uint32_t cacheFlags(CtrlDataManager* m, uint8_t driveType, uint8_t& flags, bool& loaded)
{
    flags = 0;
    loaded = false;
    uint32_t status = m->getKvCtrlProp();
    if (status != 0)
        return status;
    // Set before the drive type is checked: the policy getters then write a value from flags 0
    // even for an unknown type or an unreported default.
    loaded = true;
    if (driveType > 2)
        return 0;
    const Kv8MaskedView props(m->ctrlProperties(), m->populatedCtrlProperties());
    if (!props.get(kv8cp::ldDefaultCacheFlags(driveType), flags))
        return static_cast<uint32_t>(-1);
    return 0;
}

}  // namespace

uint32_t CtrlDataManager::getDefaultStripSize(uint8_t driveType, uint8_t* value)
{
    return copyDefault(this, driveType, kv8cp::ldDefaultStripSize, value);
}

uint32_t CtrlDataManager::getDefaultPDCache(uint8_t driveType, uint8_t* value)
{
    return copyDefault(this, driveType, kv8cp::ldDefaultDiskCache, value);
}

uint32_t CtrlDataManager::getDefaultCacheBypassSize(uint8_t driveType, uint8_t* value)
{
    return copyDefault(this, driveType, kv8cp::ldDefaultCacheBypassSize, value);
}

uint32_t CtrlDataManager::getDefaultCacheBypassMode(uint8_t driveType, uint8_t* value)
{
    return copyDefault(this, driveType, kv8cp::ldDefaultCacheBypassMode, value);
}

uint32_t CtrlDataManager::getDefaultWriteCachePol(uint8_t driveType, uint8_t* value)
{
    uint8_t flags = 0;
    bool loaded = false;
    uint32_t status = cacheFlags(this, driveType, flags, loaded);
    // Both low bits must be tested first, or 0x03 would be taken for bit 0 alone. Flags 0x03 give
    // 3, 0x01 gives 0, and 0x02 or 0x00 give 1, which is also the answer when the byte is not
    // there.
    if (loaded)
        *value = (flags & 0x03) == 0x03 ? 3 : (flags & 0x01) ? 0 : 1;
    return status;
}

uint32_t CtrlDataManager::getDefaultReadCachePol(uint8_t driveType, uint8_t* value)
{
    uint8_t flags = 0;
    bool loaded = false;
    uint32_t status = cacheFlags(this, driveType, flags, loaded);
    // Only bit 2 counts: 0x05 gives 0 and 0x03 gives 2, as does a byte that is not there.
    if (loaded)
        *value = (flags & 0x04) ? 0 : 2;
    return status;
}

// A failed load leaves *found unwritten. Otherwise it becomes 1 or 0 with status 0, and a level
// outside the table, such as 2, is simply answered with 0.
uint32_t CtrlDataManager::isSupportedRAIDLevel(uint8_t raidLevel, uint8_t* found)
{
    debugLog(3, "CtrlDataManager isSupportedRAIDLevel Entering raidLevel:%d", raidLevel);
    uint32_t status = getKvCtrlInfo(false);
    if (status != 0)
        return status;
    const Kv8MaskedView st(staticInfoBytes(), staticInfoMask());
    namespace rl = kv8si::raidLevels;
    // Three capability flags share code 32, so a controller that sets just r1E0 still answers 1
    // for it.
    bool raid10 = st.flag(rl::raid10) || st.flag(rl::r1E) || st.flag(rl::r1E0);
    const struct {
        bool on;
        uint8_t code;
    } levels[] = {{st.flag(rl::raid0), 0},  {st.flag(rl::raid1), 1},   {st.flag(rl::raid5), 5},
                  {st.flag(rl::raid6), 6},  {st.flag(rl::raid00), 36}, {raid10, 32},
                  {st.flag(rl::raid50), 33}, {st.flag(rl::raid60), 34}};
    uint8_t answer = 0;
    for (const auto& l : levels)
        if (l.on && l.code == raidLevel)
            answer = 1;
    *found = answer;
    return 0;
}
