// The library's process-wide state and its list of controller records.
#include <cstdlib>
#include <cstring>

#include "storagelib/Vt8Internal.h"

// Controller records form a singly linked list headed by m_firstCtrlNode, and lookups by id,
// position, port or PCI id walk it from the head. addSystemCtrl appends its own copy of a record,
// and removal unlinks, cleans up and frees that copy, so a pointer handed out by a lookup is
// usable only until its record is removed. initializeMutexes has to run before the functions that
// lock, because they take m_systemMutex.
Vt8SystemState gVT8System;
Vt8AenState gVT8Aen;

namespace {

// Holds m_systemMutex for a scope, so each early return in the locked functions releases it. The
// release is tied to a successful acquire: a mutex that was not obtained is not unlocked.
class SystemLock {
public:
    explicit SystemLock(const char* who) : who_(who)
    {
        rc_ = acquireMutex(&gVT8System.m_systemMutex);
        if (rc_ != 0)
            vt8DebugLog(VT8_DBG_WARN, "%s: failed to acquire regular mutex %d", who_, static_cast<int>(rc_));
    }
    ~SystemLock()
    {
        if (rc_ == 0 && releaseMutex(&gVT8System.m_systemMutex) != 0)
            vt8DebugLog(VT8_DBG_WARN, "%s: failed to release regular mutex %d", who_, 1);
    }
    // A copy would release the same mutex a second time.
    SystemLock(const SystemLock&) = delete;
    SystemLock& operator=(const SystemLock&) = delete;

private:
    // Only the pointer is kept; __func__ has static storage, so it outlives the lock.
    const char* who_;
    uint32_t rc_;
};

VT8_CTRL_T* findById(uint32_t id)
{
    for (VT8_CTRL_T* c = gVT8System.m_firstCtrlNode; c != nullptr; c = c->next)
        if (c->m_id == id)
            return c;
    return nullptr;
}

// Positions start at 0 and follow list order, so they shift when a record goes: after position 0
// is removed, the record that was at 1 is found at 0.
VT8_CTRL_T* findByPosition(uint32_t position)
{
    uint32_t i = 0;
    for (VT8_CTRL_T* c = gVT8System.m_firstCtrlNode; c != nullptr; c = c->next, ++i)
        if (i == position)
            return c;
    return nullptr;
}

// Unlinks the record matched by pred; returns it (or null).
template <typename Pred>
VT8_CTRL_T* unlink(Pred pred, bool* wasHead)
{
    // prev trails c by one node; while it is still null, c is the head and there is no predecessor
    // to relink.
    VT8_CTRL_T* prev = nullptr;
    uint32_t pos = 0;
    for (VT8_CTRL_T* c = gVT8System.m_firstCtrlNode; c != nullptr; prev = c, c = c->next, ++pos) {
        if (!pred(c, pos))
            continue;
        *wasHead = prev == nullptr;
        if (prev == nullptr) {
            gVT8System.m_firstCtrlNode = c->next;
            vt8DebugLog(VT8_DBG_DETAIL, c->next ? "%s: Setting m_firstCtrlNode to pHead"
                                                : "%s: Setting m_firstCtrlNode to NULL",
                        "removeSystemCtrl");
        } else {
            prev->next = c->next;
        }
        // The node is out of the list but not freed, and its own next is untouched; the caller now
        // owns it.
        return c;
    }
    return nullptr;
}

}  // namespace

// Puts the fields back to their starting values without walking the list. Records still linked
// must be removed first, since clearing the head makes them unreachable.
void resetSystemState()
{
    gVT8System.libInitialized = 0;
    gVT8System.m_utilityType = 0;
    gVT8System.m_ctrlCount = 0;
    gVT8System.m_ctrlEntryCount = 0;
    gVT8System.m_firstCtrlNode = nullptr;
    gVT8System.exceptionHdrTree = nullptr;
    gVT8System.cmdResponsePollIntervalInMilliSeconds = 10;
    gVT8System.cmdResponsePollRetryCount = 0;
}

// Returns 0 whether or not the id exists; a caller has to test *out for null to learn that there
// is no such controller.
uint32_t getSystemCtrl(uint32_t id, VT8_CTRL_T** out)
{
    SystemLock lock(__func__);
    *out = findById(id);
    return 0;
}

// Takes no lock, so the caller must keep the list from changing during the walk and while it uses
// the result.
uint32_t getSystemCtrlWithoutMutex(uint32_t id, VT8_CTRL_T** out)
{
    vt8DebugLog(VT8_DBG_ENTRY_EXIT, "%s: ctrlID=0x%x", __func__, id);
    *out = findById(id);
    if (*out != nullptr)
        vt8DebugLog(VT8_DBG_ENTRY_EXIT, "%s: Macthed ctrlID=0x%x, pciID=0x%x", __func__, id, (*out)->pciID);
    return 0;
}

uint32_t getSystemCtrlByPosition(uint32_t position, VT8_CTRL_T** out)
{
    SystemLock lock(__func__);
    *out = findByPosition(position);
    return 0;
}

uint32_t getSystemCtrlByPositionWithoutMutex(uint32_t position, VT8_CTRL_T** out)
{
    vt8DebugLog(VT8_DBG_DETAIL, "%s: Entry index=%d", __func__, static_cast<int>(position));
    *out = findByPosition(position);
    return 0;
}

// Port numbers are not checked for uniqueness; the first record in list order wins.
uint32_t getSystemCtrlByPortNum(uint8_t port, VT8_CTRL_T** out)
{
    SystemLock lock(__func__);
    *out = nullptr;
    for (VT8_CTRL_T* c = gVT8System.m_firstCtrlNode; c != nullptr; c = c->next)
        if (c->portNum == port) {
            *out = c;
            break;
        }
    return 0;
}

// Unlike the getSystemCtrl lookups, this one reports a miss in its return value, 1, as well as by
// a null *out. Records that carry VT8_INVALID_CTRL_ID are passed over even when their pciID
// matches. It takes no lock.
uint32_t system_getCtrlByPciID(uint32_t pciId, VT8_CTRL_T** out)
{
    *out = nullptr;
    for (VT8_CTRL_T* c = gVT8System.m_firstCtrlNode; c != nullptr; c = c->next)
        if (c->m_id != VT8_INVALID_CTRL_ID && c->pciID == pciId) {
            *out = c;
            return 0;
        }
    return 1;
}

// Yields a status, not an index: 0 means the id is present. isCtrlIdValid answers the same
// question with the opposite sense, 1 for present.
uint32_t getSystemCtrlIndex(uint32_t id)
{
    SystemLock lock(__func__);
    return findById(id) ? 0 : VT8_STATUS_INVALID_CTRL_ID;
}

int isCtrlIdValid(uint32_t id)
{
    SystemLock lock(__func__);
    return findById(id) ? 1 : 0;
}

// The allocation and copy are done before the lock is taken, so the mutex is held only for the
// counters and the linking.
uint32_t addSystemCtrl(const VT8_CTRL_T* record)
{
    auto* node = static_cast<VT8_CTRL_T*>(std::calloc(1, sizeof(VT8_CTRL_T)));
    if (node == nullptr) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: [pNewNode] Memory allocation failed", __func__);
        return VT8_STATUS_NO_MEMORY;
    }
    // A byte copy: pointers inside the record are shared with the caller's record, not duplicated.
    std::memcpy(static_cast<void*>(node), record, sizeof(VT8_CTRL_T));
    // The source may carry a link of its own; the new node becomes the tail, so its next must be
    // null or later walks would run on into it.
    node->next = nullptr;
    SystemLock lock(__func__);
    ++gVT8System.m_ctrlCount;
    ++gVT8System.m_ctrlEntryCount;
    // Pointing at the link rather than the node lets an empty list need no special case: tail then
    // addresses m_firstCtrlNode itself.
    VT8_CTRL_T** tail = &gVT8System.m_firstCtrlNode;
    while (*tail != nullptr)
        tail = &(*tail)->next;
    *tail = node;
    return 0;
}

// Shared body of both removals; key is an id or a zero-based position. An empty list gives 1,
// while a key that matches nothing in a filled list gives 0, just like a successful removal.
static uint32_t removeMatching(bool byPosition, uint32_t key)
{
    SystemLock lock(__func__);
    if (gVT8System.m_firstCtrlNode == nullptr)
        return 1;
    bool wasHead = false;
    VT8_CTRL_T* c = unlink(
        [&](VT8_CTRL_T* r, uint32_t pos) { return byPosition ? pos == key : r->m_id == key; }, &wasHead);
    if (c == nullptr)
        return 0;
    vt8DebugLog(VT8_DBG_DETAIL, wasHead ? "%s: Deleting ctrlId=0x%x" : "%s: 1. Deleting ctrlId=0x%x",
                "removeSystemCtrl", c->m_id);
    // A record with the invalid id lowers only m_ctrlEntryCount. The tests against zero keep the
    // unsigned counters from wrapping.
    if (c->m_id != VT8_INVALID_CTRL_ID && gVT8System.m_ctrlCount > 0)
        --gVT8System.m_ctrlCount;
    if (gVT8System.m_ctrlEntryCount > 0)
        --gVT8System.m_ctrlEntryCount;
    // The cleanup needs the record's contents, so it precedes the free; both happen with the
    // system mutex held.
    ctrlCleanUp(c);
    std::free(c);
    return 0;
}

uint32_t removeSystemCtrl(uint32_t id) { return removeMatching(false, id); }

uint32_t removeSystemCtrlByPos(uint32_t position) { return removeMatching(true, position); }

// The clearing has to come first, since everything set below would be lost to it. Fields not named
// here start as zero.
void initCtrlRecord(VT8_CTRL_T* record)
{
    std::memset(static_cast<void*>(record), 0, sizeof(VT8_CTRL_T));
    // Zero is a valid PCI bus, device and function number, so 0xFF marks an address not yet known.
    record->pciBus = 0xFF;
    record->pciDevice = 0xFF;
    record->pciFunction = 0xFF;
    record->m_id = VT8_INVALID_CTRL_ID;
    VT8_CMD_TIMEOUT_T& t = record->defaultCmdTimeout;
    t.header.info = VT8_HEADER_TYPE_SINGLE;
    t.header.availableSizeInBytes = sizeof(VT8_CMD_TIMEOUT_T);
    t.mpi3FUNCTimeout = 180;
    t.mpi3TaskMgmtTimeout = 180;
    t.mpi3SCSIIOTimeout = 180;
    t.mpi3SMPTimeout = 180;
    t.mpi3MgmtTimeout = 520;
    t.mpi3NVMeTimeout = 180;
    // The timeouts in force start as a copy of the defaults, so the defaults and their header must
    // be complete by here.
    record->cmdTimeout = record->defaultCmdTimeout;
    if (initMutex(&record->dcmdTimeoutArryMutex) != 0)
        vt8DebugLog(VT8_DBG_ERROR, "initMutex : [ptrCtrl->dcmdTimeoutArryMutex] failed");
}

uint32_t getCtrlCount() { return gVT8System.m_ctrlCount; }

uint8_t isLibInitialized() { return gVT8System.libInitialized; }

void setLibInitialized(uint8_t value) { gVT8System.libInitialized = value; }

uint32_t initializeMutexes()
{
    // mutexCreated makes this step repeatable: a second call does not initialise a debug mutex
    // that already exists.
    if (!gVT8Debug.mutexCreated) {
        uint32_t rc = initMutex(&gVT8Debug.m_mutex);
        if (rc != 0)
            return rc;
        gVT8Debug.mutexCreated = 1;
        vt8DebugLog(VT8_DBG_DETAIL, "%s: [gVT8Debug.m_mutex] created", __func__);
    }
    uint32_t rc = initMutex(&gVT8System.m_systemMutex);
    if (rc != 0) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: [gVT8System.m_systemMutex] init Mutex failed, retVal=0x%x", __func__, rc);
        return rc;
    }
    rc = initMutex(&gVT8Aen.regMutex);
    if (rc != 0) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: [gVT8Aen.regMutex] init mutex failed, retVal=0x%x", __func__, rc);
        return rc;
    }
    vt8DebugLog(VT8_DBG_DETAIL, "%s: [gVT8Aen.regMutex] created", __func__);
    return 0;
}

// Failures are logged but do not stop the remaining teardown, and the result is 0 regardless.
// Clearing mutexCreated lets a later initializeMutexes create the debug mutex again.
uint32_t destroyMutexes()
{
    if (gVT8Debug.mutexCreated) {
        destroyMutex(&gVT8Debug.m_mutex);
        gVT8Debug.mutexCreated = 0;
    }
    uint32_t rc = destroyMutex(&gVT8System.m_systemMutex);
    if (rc != 0)
        vt8DebugLog(VT8_DBG_ERROR, "%s: [gVT8System.m_systemMutex] destroyMutex Mutex failed, retVal=0x%x",
                    __func__, rc);
    rc = destroyMutex(&gVT8Aen.regMutex);
    if (rc != 0)
        vt8DebugLog(VT8_DBG_ERROR, "%s: [gVT8Aen.regMutex] destroyMutex failed, retVal=0x%x", __func__, rc);
    return 0;
}

void applyDriverAdapterState(VT8_CTRL_T* ctrl, uint8_t driverState)
{
    switch (driverState) {
    case VT8_DRV_ADP_OPERATIONAL0:
    case VT8_DRV_ADP_OPERATIONAL:
        ctrl->adapterStat.state = VT8_ADAPTER_STATE_OPERATIONAL;
        ctrl->adapterStat.condition = VT8_CONDITION_READY;
        break;
    case VT8_DRV_ADP_FAULT:
        ctrl->adapterStat.state = VT8_ADAPTER_STATE_FAILED;
        ctrl->adapterStat.condition = VT8_CONDITION_FW_FAULT;
        break;
    case VT8_DRV_ADP_RESET:
        ctrl->adapterStat.state = VT8_ADAPTER_STATE_RESET;
        ctrl->adapterStat.condition = 0;
        break;
    case VT8_DRV_ADP_NOT_RECOVERABLE:
        ctrl->adapterStat.state = VT8_ADAPTER_STATE_FAILED;
        ctrl->adapterStat.condition = VT8_CONDITION_NOT_RECOVERABLE;
        break;
    // An unlisted driver state leaves the previous state and condition standing.
    default:
        break;
    }
}

void markCtrlUnreadable(VT8_CTRL_T* ctrl, uint32_t status, uint32_t err)
{
    ctrl->adapterStat.state = VT8_ADAPTER_STATE_FAILED;
    ctrl->adapterStat.condition = VT8_CONDITION_UNREADABLE;
    ctrl->adapterStat.reasonCode[0] = status;
    ctrl->adapterStat.reasonCode[1] = err;
}

// Both fields are needed: a firmware fault and a not recoverable adapter are also in the FAILED
// state and differ only in condition.
bool isCtrlUnreadable(const VT8_CTRL_T* ctrl)
{
    return ctrl->adapterStat.state == VT8_ADAPTER_STATE_FAILED &&
           ctrl->adapterStat.condition == VT8_CONDITION_UNREADABLE;
}

void applyIOCExceptions(VT8_CTRL_T* ctrl, uint16_t iocExceptions)
{
    switch (iocExceptions & MPI3_IOCFACTS_EXCEPT_SECURITY_KEY_MASK) {
    case 0x0100: ctrl->adapterStat.condition = 1; break;
    case 0x0200: ctrl->adapterStat.condition = 5; break;
    case 0x0300: ctrl->adapterStat.condition = 6; break;
    case 0x0400: ctrl->adapterStat.condition = 8; break;
    case 0x0500: ctrl->adapterStat.condition = 9; break;
    case 0x0600: ctrl->adapterStat.condition = 10; break;
    case 0x0000: ctrl->adapterStat.condition = VT8_CONDITION_READY; break;
    // An unlisted key value keeps the condition set earlier.
    default: break;
    }
    // Added on top of the key condition, so the low part can still be read: key value 0x0300 gives
    // 6, and with this bit 0x2006.
    if (iocExceptions & MPI3_IOCFACTS_EXCEPT_BIT13)
        ctrl->adapterStat.condition = static_cast<uint16_t>(ctrl->adapterStat.condition + 0x2000);
}
