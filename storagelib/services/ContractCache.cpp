// The firmware's contracts, kept for the library run, and drive records
// passed from one drive service to the next (see Vt8Devices.h).
#include <map>
#include <mutex>
#include <tuple>

#include "storagelib/Vt8Devices.h"

namespace {

using Key = std::tuple<uint32_t, uint32_t, uint8_t>;

// Both maps share this one lock, and every function below that touches them takes it first. It is
// not recursive, so none of those functions may call another while holding it.
std::mutex& lock()
{
    static std::mutex m;
    return m;
}

std::map<Key, std::vector<std::vector<uint8_t>>>& contracts()
{
    static std::map<Key, std::vector<std::vector<uint8_t>>> c;
    return c;
}

std::map<std::pair<uint32_t, uint16_t>, Vt8DriveRecords>& driveRecords()
{
    static std::map<std::pair<uint32_t, uint16_t>, Vt8DriveRecords> r;
    return r;
}

}  // namespace

// Copies the stored buffers out under the lock, so the caller's copy survives a later
// vt8ForgetContracts. On a miss *buffers is left as it was.
bool vt8CachedContract(uint32_t ctrlId, uint32_t opcode, uint8_t infoType, std::vector<std::vector<uint8_t>>* buffers)
{
    std::lock_guard<std::mutex> guard(lock());
    auto it = contracts().find(Key(ctrlId, opcode, infoType));
    if (it == contracts().end())
        return false;
    *buffers = it->second;
    vt8DebugLog(VT8_DBG_DETAIL, "%s: contract of type %u for opcode 0x%x known", __func__, infoType, opcode);
    return true;
}

void vt8RememberContract(uint32_t ctrlId, uint32_t opcode, uint8_t infoType,
                         const std::vector<std::vector<uint8_t>>& buffers)
{
    std::lock_guard<std::mutex> guard(lock());
    contracts()[Key(ctrlId, opcode, infoType)] = buffers;
}

void vt8ForgetContracts()
{
    std::lock_guard<std::mutex> guard(lock());
    contracts().clear();
    driveRecords().clear();
}

void vt8KeepDriveRecords(uint32_t ctrlId, uint16_t persistentId, Vt8DriveRecords records)
{
    std::lock_guard<std::mutex> guard(lock());
    // Records kept earlier for the same drive and not yet taken are replaced.
    driveRecords()[{ctrlId, persistentId}] = std::move(records);
}

// Moves the records out and erases the entry, so each kept set is handed over once: a second take
// returns false until vt8KeepDriveRecords runs again.
bool vt8TakeDriveRecords(uint32_t ctrlId, uint16_t persistentId, Vt8DriveRecords* records)
{
    std::lock_guard<std::mutex> guard(lock());
    auto it = driveRecords().find({ctrlId, persistentId});
    if (it == driveRecords().end())
        return false;
    *records = std::move(it->second);
    driveRecords().erase(it);
    return true;
}

// Contracts stay cached here, unlike in vt8ForgetContracts, which empties both maps.
void vt8ForgetDriveRecords()
{
    std::lock_guard<std::mutex> guard(lock());
    driveRecords().clear();
}
