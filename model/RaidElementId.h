// Identifiers of the elements of the storage object model: a drive by its
// enclosure, slot and device id, a virtual drive by its target id and
// sequence number, an array by its reference, a drive group by its number.
// A 16-bit field holding 0xFFFF has no value. An identifier is owned by the
// data object it is given to; an EnclSlotId is a plain value of its caller.
#pragma once

#include <cstdint>
#include <string>

constexpr uint16_t kNoId16 = 0xFFFF;

class RaidElementId {
public:
    RaidElementId() {}
    virtual ~RaidElementId() {}
    virtual std::string toString() = 0;
};

class PhysicalDeviceId : public RaidElementId {};

class FirmwareDriveId : public PhysicalDeviceId {
public:
    FirmwareDriveId(uint16_t enclId, uint16_t slot, uint16_t deviceId, uint16_t auxEnclId)
        : enclId_(enclId), slot_(slot), deviceId_(deviceId), auxEnclId_(auxEnclId) {}

    uint16_t getEnclId() const { return enclId_; }
    uint16_t getSlotNumber() const { return slot_; }
    uint16_t getPersistentId() const { return deviceId_; }   // the device id (PID)
    uint16_t getAuxEnclId() const { return auxEnclId_; }
    std::string toString() override { return std::string(); }
    // Whether a drive list (slot map, drive-list query) or the configuration
    // (a member, a spare) names this device as a drive: then it is there,
    // whatever a later read of its records answers.
    bool isNamedByList() const { return namedByList_; }
    void setNamedByList() { namedByList_ = true; }

private:
    uint16_t enclId_;
    uint16_t slot_;
    uint16_t deviceId_;
    uint16_t auxEnclId_;
    bool namedByList_ = false;
};

class VdId : public RaidElementId {
public:
    explicit VdId(uint16_t targetId) : targetId_(targetId) {}

    uint16_t getTargetId() const { return targetId_; }
    void setTargetId(uint16_t targetId) { targetId_ = targetId; }
    virtual uint16_t getPersistentId() = 0;
    virtual bool isEqual(VdId* other) = 0;

protected:
    uint16_t targetId_;
};

class FirmwareVdId : public VdId {
public:
    // index (the position in the caller's list) is not kept.
    FirmwareVdId(uint16_t index, uint16_t persistentId, uint16_t seqNum)
        : VdId(persistentId), ldPersistentId_(persistentId), seqNum_(seqNum) { (void)index; }

    uint16_t getPersistentId() override { return ldPersistentId_; }
    // Equal to another FirmwareVdId of the same persistent id; sequence numbers
    // are not compared.
    bool isEqual(VdId* other) override;
    uint16_t getSeqNum() const { return seqNum_; }
    void setSeqNum(uint16_t seqNum) { seqNum_ = seqNum; }
    // Sets the target id and the persistent id together.
    void setTargetId(uint16_t targetId) {
        targetId_ = targetId;
        ldPersistentId_ = targetId;
    }
    std::string toString() override { return std::string(); }

private:
    uint16_t ldPersistentId_;
    uint16_t seqNum_;
};

class ArrayId : public RaidElementId {};

class FirmwareArrayId : public ArrayId {
public:
    explicit FirmwareArrayId(uint16_t arrayRef) : arrayRef_(arrayRef) {}
    uint16_t getArrayRef() const { return arrayRef_; }
    std::string toString() override { return std::string(); }

private:
    uint16_t arrayRef_;
};

class DiskGroupId : public RaidElementId {
public:
    explicit DiskGroupId(uint8_t dgNumber) : dgNumber_(dgNumber) {}
    uint8_t getDgNumber() const { return dgNumber_; }
    std::string toString() override { return std::string(); }

private:
    uint8_t dgNumber_;
};

// A drive location as users write it ("e:s").
class EnclSlotId {
public:
    EnclSlotId(uint16_t enclId, uint16_t slotId) : enclId_(enclId), slotId_(slotId) {}
    virtual ~EnclSlotId() {}
    uint16_t getEnclId() const { return enclId_; }
    uint16_t getSlotId() const { return slotId_; }

private:
    uint16_t enclId_;
    uint16_t slotId_;
};
