// Controller and drive keys. Keys, key ids and pass phrases never reach the
// debug log: only lengths and flag bits do.
#include <cstring>

#include "output/DebugLog.h"
#include "facade/FacadeCmd.h"
#include "facade/UnfitAnswer.h"
#include "facade/VantorumFacadeKV.h"

// Creates, changes, clears and reads the keys of the controller and its drives. Each method builds
// one FacadeCmd, attaches its key structures in the order the command expects, and issues it. The
// key id reads allocate a record and pass it to the caller on success, while the drive lock also
// checks the bitmap that comes back before it reports success.
uint32_t VantorumFacadeKV::createCtrlLockKey(uint32_t ctrlId, KV8_CTRL_LOCK_KEY* key)
{
    debugLog(3, "VantorumFacadeKV::createCtrlLockKey - Entering \n");
    FacadeCmd c(this, KV8_DCMD_LOCK_KEY_CREATE);
    c.record(key, sizeof(KV8_CTRL_LOCK_KEY));
    debugLog(3, "VantorumFacadeKV::createCtrlLockKey DCMD OpCode: 0x%X", c.opcode());
    debugLog(3, "VantorumFacadeKV::createCtrlLockKey ctrlLockKey->validValues.secretKey: %d",
           (key->validValues & KV8_LOCK_KEY_VALID_SECRET_KEY) ? 1 : 0);
    debugLog(3, "VantorumFacadeKV::createCtrlLockKey ctrlLockKey->validValues.keyId: %d",
           (key->validValues & KV8_LOCK_KEY_VALID_KEY_ID) ? 1 : 0);
    debugLog(3, "VantorumFacadeKV::createCtrlLockKey ctrlLockKey->validValues.lockKey: %d",
           (key->validValues & KV8_LOCK_KEY_VALID_LOCK_KEY) ? 1 : 0);
    return c.run(ctrlId, "VantorumFacadeKV::createCtrlLockKey",
                 kLogBreakNoOpcode);
}

uint32_t VantorumFacadeKV::rekeyController(uint32_t ctrlId, KV8_CTRL_EXISTING_KEY* existing,
                                           KV8_CTRL_LOCK_KEY* newKey)
{
    debugLog(3, "VantorumFacadeKV::rekeyController - Entering \n");
    FacadeCmd c(this, KV8_DCMD_REKEY);
    // The new key is the first buffer and the existing key the second, the reverse of the
    // parameter order.
    c.record(newKey, sizeof(KV8_CTRL_LOCK_KEY));
    c.to(existing, sizeof(KV8_CTRL_EXISTING_KEY));
    return c.run(ctrlId, "VantorumFacadeKV::rekeyController", kExitLineBreak);
}

// The mailbox parameter is ignored, as it is in the destroy and clear calls below; ctrlId alone
// selects the controller.
uint32_t VantorumFacadeKV::setControllerSecretKey(uint32_t ctrlId, KV8_KEY_STRING* secretKey,
                                                  KV8_DCMD_MBOX)
{
    debugLog(3, "VantorumFacadeKV::setControllerSecretKey - Entering \n");
    FacadeCmd c(this, KV8_DCMD_SECRET_KEY_SET);
    c.to(secretKey, sizeof(KV8_KEY_STRING));
    return c.runWithRef(ctrlId, "VantorumFacadeKV::setControllerSecretKey", kExitLineBreak);
}

uint32_t VantorumFacadeKV::destroyCtrlLockKey(uint32_t ctrlId, KV8_DCMD_MBOX)
{
    debugLog(3, "VantorumFacadeKV::destroyCtrlLockKey - Entering \n");
    FacadeCmd c(this, KV8_DCMD_LOCK_KEY_DESTROY);
    return c.runWithRef(ctrlId, "VantorumFacadeKV::destroyCtrlLockKey", kExitLineBreak);
}

uint32_t VantorumFacadeKV::clearCtrlEscrowKey(uint32_t ctrlId, KV8_DCMD_MBOX)
{
    debugLog(3, "VantorumFacadeKV::clearCtrlEscrowKey - Entering \n");
    FacadeCmd c(this, KV8_DCMD_ESCROW_KEY_CLEAR);
    return c.runWithRef(ctrlId, "VantorumFacadeKV::clearCtrlEscrowKey", kExitLineBreak);
}

uint32_t VantorumFacadeKV::getControllerKeyId(uint32_t ctrlId, void** keyId)
{
    debugLog(3, "VantorumFacadeKV::getControllerKeyId - Entering \n");
    FacadeCmd c(this, KV8_DCMD_KEY_ID_GET);
    void* record = facade::newZeroedRecord(sizeof(KV8_KEY_STRING));
    c.fromRecord(record, sizeof(KV8_KEY_STRING), "key id record");
    uint32_t status = c.run(ctrlId, "VantorumFacadeKV::getControllerKeyId", kExitLineBreak);
    // The record changes owner only on success, and the caller must then release it with operator
    // delete. On failure it is freed here and *keyId is left as it was.
    if (status == 0)
        *keyId = record;
    else
        ::operator delete(record);
    return status;
}

// Returns the key id and the list of drives that share the key from a single command. The caller
// owns the record after success, as with getControllerKeyId.
uint32_t VantorumFacadeKV::getDriveKeyID(uint32_t ctrlId, void** keyId, fw::HeldAnswer* refArray,
                                         KV8_DCMD_MBOX mbox)
{
    debugLog(3, "VantorumFacadeKV::getDriveKeyID - Entering");
    FacadeCmd c(this, KV8_DCMD_PD_KEY_ID_GET);
    // The whole mailbox is copied because the caller has set the request up in it.
    std::memcpy(&c.frame.mbox, &mbox, sizeof(mbox));
    void* record = facade::newZeroedRecord(sizeof(KV8_KEY_STRING));
    c.fromRecord(record, sizeof(KV8_KEY_STRING), "key id record");
    // The drives sharing the key: their references, asked once in 1024 bytes
    // (a list that claims more than arrived fails the read).
    c.array(refArray, sizeof(uint32_t), VT8_TWO_CALL_FIRST_SIZE);
    uint32_t status = c.run(ctrlId, "VantorumFacadeKV::getDriveKeyID", kExitLineBreak);
    if (status == 0) {
        *keyId = record;
    } else {
        ::operator delete(record);
        refArray->setArrived(0);   // the buffer stays the caller's, with nothing read in it
    }
    return status;
}

// Locks the listed drives and returns a bitmap in unlocked. The buffers go on in a fixed order:
// drive list 0, key 1, second key 2, bitmap 3.
uint32_t VantorumFacadeKV::setDriveLockKey(uint32_t ctrlId, uint8_t* drives, KV8_PD_LOCK_KEY* key,
                                           KV8_PD_LOCK_KEY* secondKey, fw::HeldAnswer* unlocked,
                                           uint32_t unlockedSize)
{
    debugLog(3, "VantorumFacadeKV::setDriveLockKey - Entering \n");
    FacadeCmd c(this, KV8_DCMD_PD_LOCK_KEY_SET);
    facade::setHeaderType(drives, VT8_HEADER_TYPE_ARRAY);
    // The length covers an 8-byte header and one 4-byte reference per drive: 3 drives give (3 + 2)
    // * 4 = 20 bytes.
    c.to(drives, (static_cast<uint32_t>(facade::arrayCount(drives)) + 2u) * 4u);
    c.record(key, sizeof(KV8_PD_LOCK_KEY));
    if (secondKey) {
        c.record(secondKey, sizeof(KV8_PD_LOCK_KEY));
    } else {
        // Without a second key an empty descriptor keeps its place, so the bitmap stays at index
        // 3, where arrived looks for it below.
        c.empty(VT8_DATA_FLAG_IN_TO_LIB);
    }
    // The holder takes the zeroed buffer before the command runs, because the descriptor needs its
    // address. An arrived length of 0 marks it as unread until the answer is in.
    unlocked->take(facade::newZeroed(unlockedSize), unlockedSize, 0);
    c.from(unlocked->buffer(), unlockedSize);
    debugLog(3, "VantorumFacadeKV::setDriveLockKey DCMD OpCode: 0x%X", c.opcode());
    uint32_t status = c.issue(ctrlId);
    unlocked->setArrived(status == 0 ? c.arrived(3) : 0);
    if (status == 0) {
        // The command has already succeeded here, so a failure from this check concerns the
        // returned bitmap and does not mean that the lock request was rejected.
        const fw::BitmapView map = fw::BitmapView::within(*unlocked, unlockedSize);
        if (!map.fits())
            status = failUnfitAnswer(VT8_STATUS_DATA_BUF_LENGTH, map.unfitWords("unlocked drive map", "drives"));
    }
    debugLog(3, "VantorumFacadeKV::setDriveLockKey Exiting with retCode:0x%x\n", status);
    return status;
}
