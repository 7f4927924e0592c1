// The derived facade: RAID configuration, virtual drives, foreign
// configurations, drive operations and states, patrol read and consistency
// check settings, controller and drive keys, bad-block logs and controller
// diagnostics. Every method returns the library status unchanged (0 success).
#pragma once

#include <cstdint>

#include "storagelib/abi/Answer.h"
#include "storagelib/abi/Kv8Structs.h"
#include "facade/VantorumFacade.h"

// The eleven lists of one configuration read, in the order of its buffers,
// each handed over with what arrived of it. A list is read only through
// view(), with the record its readers need of each element (the element
// the firmware gives for it).
struct ConfigLists {
    enum Index : unsigned {
        Arrays, DriveMap, Lds, LdProps, LdParams, Spans, Spares, SpareMap, PdAuMap, SpareAuMap, LdVpd, kCount
    };
    // The allocation-unit maps' and the VPD's elements have no record type.
    static constexpr size_t kAuMapBytes = 24;
    static constexpr size_t kLdVpdBytes = 12;
    static constexpr size_t kRecord[kCount] = {
        sizeof(KV8_CFG_ARRAY), sizeof(KV8_CFG_PD_MAP), sizeof(KV8_CFG_LD), sizeof(KV8_CFG_LD_PROP),
        sizeof(KV8_CFG_LD_PARAM), sizeof(KV8_CFG_SPAN), sizeof(KV8_CFG_SPARE), sizeof(KV8_CFG_SPARE_MAP),
        kAuMapBytes, kAuMapBytes, kLdVpdBytes};

    fw::HeldAnswer list[kCount];

    fw::HeldAnswer& operator[](Index i) { return list[i]; }
    const fw::HeldAnswer& operator[](Index i) const { return list[i]; }
    fw::ReplyArrayView view(Index i) const { return fw::ReplyArrayView(list[i], kRecord[i]); }
};

class VantorumFacadeKV : public VantorumFacade {
public:
    static VantorumFacadeKV* getInstance();

    // ---- drive information and operations ---------------------------------
    uint32_t getPDAllowedOps(uint32_t ctrlId, uint8_t** allowedOps, KV8_DCMD_MBOX mbox);
    // psid may be null; a block of length 0 is not sent.
    uint32_t issueDriveOperation(uint32_t ctrlId, uint32_t opcode, KV8_KEY_STRING* psid,
                                 KV8_DCMD_MBOX mbox);
    uint32_t setDriveState(uint32_t ctrlId, KV8_DCMD_MBOX mbox);
    uint32_t suspendResumePdOps(uint32_t ctrlId, uint32_t opcode, KV8_DCMD_MBOX mbox);
    uint32_t issueReplaceMissingDrive(uint32_t ctrlId, KV8_DCMD_MBOX mbox);
    uint32_t startDriveSecureErase(uint32_t ctrlId, uint8_t* params);
    uint32_t getDriveSecureEraseInfo(uint32_t ctrlId, uint16_t deviceId, fw::HeldAnswer* info);
    uint32_t abortDriveSecureErase(uint32_t ctrlId, KV8_DCMD_MBOX mbox);

    // ---- configuration and virtual-drive information -----------------------
    // The eleven lists, handed over on success only (each list that is no
    // list its readers may walk fails the read). *foreignBitmap: the
    // caller's, filled in place with the foreign flag.
    uint32_t getConfigInfo(uint32_t ctrlId, ConfigLists* lists, uint8_t** foreignBitmap, uint8_t foreign);
    // The LD list, properties and parameters (ConfigLists' records); with
    // no LD only the LD list.
    uint32_t getVDConfigInfo(uint32_t ctrlId, fw::HeldAnswer* lds, fw::HeldAnswer* ldProps,
                             fw::HeldAnswer* ldParams, uint8_t foreign);
    // One LD's records, spans (KV8_CFG_SPAN), LU/NS references
    // (KV8_PD_AU_REF) and VPD record, handed over on success only.
    uint32_t getVolumeInfo(uint32_t ctrlId, uint16_t ldId, fw::HeldAnswer* entry, fw::HeldAnswer* props,
                           fw::HeldAnswer* params, fw::HeldAnswer* spans, fw::HeldAnswer* pdAuRefs,
                           fw::HeldAnswer* vpd);
    uint32_t getKVLdProperties(uint32_t ctrlId, uint8_t** current, uint8_t** populated,
                               uint8_t** modifiable, KV8_DCMD_MBOX mbox);
    uint32_t getLDSpanList(uint32_t ctrlId, uint8_t** layout, KV8_DCMD_MBOX mbox);
    uint32_t getLDAllowedOps(uint32_t ctrlId, uint8_t** allowedOps, KV8_DCMD_MBOX mbox);
    // *drives: the drives of the expansion (KV8_CFG_LD_REF elements),
    // whatever the status.
    uint32_t getOCEInformation(uint32_t ctrlId, uint8_t* oceInfo, fw::HeldAnswer* drives,
                               KV8_DCMD_MBOX mbox);
    uint32_t getLdBBMLog(uint32_t ctrlId, uint8_t** log, KV8_DCMD_MBOX mbox);
    // *logs: KV8_LD_BBM_LOG_SIZE elements, on success only.
    uint32_t getLdBBMLogAll(uint32_t ctrlId, fw::HeldAnswer* logs);

    // ---- configuration change and virtual-drive operations -----------------
    uint32_t createVirtualDisk(uint32_t ctrlId, uint8_t* arrays, uint8_t* arrayDriveMap,
                               uint8_t* lds, uint8_t* ldProps, uint8_t* ldParams, uint8_t* spans,
                               fw::HeldAnswer* result, KV8_DCMD_MBOX mbox);
    uint32_t deleteLD(uint32_t ctrlId, KV8_DCMD_MBOX mbox);
    uint32_t clearConfiguration(uint32_t ctrlId, KV8_DCMD_MBOX mbox);
    uint32_t createHotSpare(uint32_t ctrlId, uint8_t* spare, uint8_t* spareMap);
    uint32_t removeHotSpare(uint32_t ctrlId, uint32_t driveRef);
    uint32_t reSizeArray(uint32_t ctrlId, uint8_t* arrayRecord, KV8_DCMD_MBOX mbox);
    uint32_t issueStartOCE(uint32_t ctrlId, uint8_t* params, uint8_t* drives);
    uint32_t setLDProperties(uint32_t ctrlId, uint8_t* props);
    uint32_t issueVirtualDiskOperation(uint32_t ctrlId, uint32_t opcode, KV8_DCMD_MBOX mbox);
    uint32_t clearPinnedCache(uint32_t ctrlId, uint8_t* ldRefs);
    uint32_t clearLdBBMT(uint32_t ctrlId, KV8_DCMD_MBOX mbox);
    // *info: KV8_LD_ERASE_INFO elements, on success only.
    uint32_t getVDSecureEraseInfo(uint32_t ctrlId, uint16_t ldId, fw::HeldAnswer* info);
    uint32_t startLDSecureErase(uint32_t ctrlId, uint8_t* params);
    uint32_t abortLDSecureErase(uint32_t ctrlId, KV8_DCMD_MBOX mbox);

    // ---- foreign configuration -------------------------------------------
    // Two lists of KV8_CFG_LD_REF elements, kept on status 0 and on the
    // firmware's "locked foreign configuration present" (4).
    uint32_t scanForeignConfig(uint32_t ctrlId, fw::HeldAnswer* unlocked, fw::HeldAnswer* locked);
    uint32_t importForeignConfig(uint32_t ctrlId);
    uint32_t clearForeignConfig(uint32_t ctrlId);

    // ---- patrol read and consistency check -------------------------------
    uint32_t getPrStatus(uint32_t ctrlId, uint8_t** status);
    // excludedLdMap: a bitmap in a buffer of mapBuffer bytes; a map whose
    // count claims more than that buffer is not sent.
    uint32_t setPrProperties(uint32_t ctrlId, uint8_t* props, const uint8_t* excludedLdMap, size_t mapBuffer);
    uint32_t getCcProperties(uint32_t ctrlId, uint8_t** current, fw::HeldAnswer* excludedLdMap,
                             fw::HeldAnswer* currentPdMap, fw::HeldAnswer* lastPdMap, uint8_t** populated,
                             uint8_t** modifiable, uint8_t** defaults);
    uint32_t setCcProperties(uint32_t ctrlId, uint8_t* props, const uint8_t* excludedLdMap, size_t mapBuffer);
    uint32_t getCcStatus(uint32_t ctrlId, uint8_t** status);

    // ---- controller and drive keys (never logged) --------------------------
    uint32_t createCtrlLockKey(uint32_t ctrlId, KV8_CTRL_LOCK_KEY* key);
    uint32_t rekeyController(uint32_t ctrlId, KV8_CTRL_EXISTING_KEY* existing,
                             KV8_CTRL_LOCK_KEY* newKey);
    uint32_t setControllerSecretKey(uint32_t ctrlId, KV8_KEY_STRING* secretKey, KV8_DCMD_MBOX mbox);
    uint32_t destroyCtrlLockKey(uint32_t ctrlId, KV8_DCMD_MBOX mbox);
    uint32_t clearCtrlEscrowKey(uint32_t ctrlId, KV8_DCMD_MBOX mbox);
    // *keyId: a 512-byte record from the single-object new, on success only.
    uint32_t getControllerKeyId(uint32_t ctrlId, void** keyId);
    // *refArray: the drives that share the key id, 1024 bytes asked once.
    uint32_t getDriveKeyID(uint32_t ctrlId, void** keyId, fw::HeldAnswer* refArray, KV8_DCMD_MBOX mbox);
    // *unlocked: the drives the firmware unlocked, a bitmap as it arrived in
    // a buffer of unlockedSize bytes with a bit for every persistent id (a
    // count past that buffer is read as the bits it holds; one whose words
    // did not arrive fails as a failed read of the map).
    uint32_t setDriveLockKey(uint32_t ctrlId, uint8_t* drives, KV8_PD_LOCK_KEY* key,
                             KV8_PD_LOCK_KEY* secondKey, fw::HeldAnswer* unlocked, uint32_t unlockedSize);

    // ---- controller diagnostics ------------------------------------------
    uint32_t startAdapterDiag(uint32_t ctrlId, fw::HeldAnswer* diagInfo, fw::HeldAnswer* diagNames,
                              KV8_DCMD_MBOX mbox);

protected:
    VantorumFacadeKV() {}
    ~VantorumFacadeKV() {}
};
