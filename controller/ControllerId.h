// Controller identifiers: what the program knows about one discovered
// controller before any command processor runs.
#pragma once

#include <cstdint>
#include <string>

// Abstract base of every controller identifier.
class ControllerId {
public:
    ControllerId();
    virtual ~ControllerId() = 0;

    // The x of /cx; 255 until the dispatcher numbers the controller.
    uint8_t getDisplayId() const { return displayId_; }
    void setDisplayId(uint8_t id) { displayId_ = id; }

    // 17 RAID controller, 18 not RAID or not ready, 0 none.
    uint8_t getCtrlType() const { return static_cast<uint8_t>(ctrlType_); }
    void setCtrlType(uint32_t type) { ctrlType_ = type & 0xFFu; }

    // From manufacturing page 5, set by the dispatcher; 0 until then.
    uint64_t getSasAddress() const { return sasAddress_; }
    void setSasAddress(uint64_t address) { sasAddress_ = address; }

protected:
    uint8_t displayId_ = 255;
    uint32_t ctrlType_ = 0;
    uint64_t sasAddress_ = 0;
};

// Working states of a controller (from its adapter-state block).
enum CtrlWorkingState : uint32_t {
    CTRL_STATE_READY = 0,
    CTRL_STATE_UNKNOWN_FAULT = 1,
    CTRL_STATE_TAMPERED = 2,
    CTRL_STATE_RESET = 3,
    CTRL_STATE_INVALID = 4,
    CTRL_STATE_BUSY = 5,
    CTRL_STATE_FAULT_UNRECOVERABLE = 6,
    CTRL_STATE_UNKNOWN = 255,
};

// Identifier of a controller found through the storage library.
class TriModeCtrlId : public ControllerId {
public:
    TriModeCtrlId(uint32_t ctrlId, uint32_t pciBus, uint8_t pciDevice, uint8_t pciFunction,
                  uint8_t personality, uint8_t oemId, uint8_t safeMode, const std::string& serialNo,
                  uint8_t fwCompatError, uint8_t fwCompatWarning, uint32_t workingState,
                  uint8_t displayId, int64_t initRetCode, const std::string& errorText);
    ~TriModeCtrlId() override;

    uint32_t getCtrlId() const { return ctrlId_; }
    uint32_t getPciBus() const { return pciBus_; }
    uint8_t getPciDevice() const { return pciDevice_; }
    uint8_t getPciFunction() const { return pciFunction_; }
    uint8_t getPersonality() const { return personality_; }
    uint8_t getOemId() const { return oemId_; }
    // An OEM id read from the controller or taken from its supervisor
    // function; a controller whose information could not be read has none.
    void setOemId(uint8_t oemId)
    {
        oemId_ = oemId;
        oemKnown_ = true;
    }
    bool isOemKnown() const { return oemKnown_; }
    uint8_t isInSafeMode() const { return safeMode_; }
    uint8_t getFwCompatError() const { return fwCompatError_; }
    uint8_t getFwCompatWarning() const { return fwCompatWarning_; }
    uint32_t getWorkingState() const { return workingState_; }
    int64_t getInitRetCode() const { return initRetCode_; }
    // The status a failed discovery is reported with: that of the read that
    // failed, or -1 when it left none.
    int discoveryFailureStatus() const { return initRetCode_ != 0 ? static_cast<int>(initRetCode_) : -1; }
    std::string getErrorText() const { return errorText_; }
    uint8_t getMFSupp() const { return mfSupp_; }
    void setMFSupp(uint8_t flag) { mfSupp_ = flag; }
    std::string getSerialNo() const { return serialNo_; }

    // Discovery of this controller failed: the driver lists it, but its
    // adapter information or its initial queries failed (initRetCode and
    // errorText say how). A function that refuses the controller
    // information only because it is not its controller's supervisor has
    // not failed.
    bool hasFailedDiscovery() const { return failedDiscovery_; }
    void setFailedDiscovery() { failedDiscovery_ = true; }
    // The controller's place among the numbered controllers is unknown:
    // its PCI location could not be read, or its discovery failed before
    // its OEM id was read, so that it may be another edition's controller
    // (which takes no number in this one).
    bool isPlaceKnown() const { return placeKnown_; }
    void setPlaceUnknown()
    {
        placeKnown_ = false;
        failedDiscovery_ = true;
    }
    void setEditionUnknown()
    {
        setPlaceUnknown();
        editionUnknown_ = true;
    }
    // How the commands that list controllers report a failed discovery:
    // "Controller <n>: <error text>" (without the number when numbers are
    // not shown), "Controller at unknown PCI location: <error text>", or,
    // for a controller of unknown edition, "Controller at PCI address
    // <bus>:<device>:<function>: <error text>".
    std::string discoveryFailureText(bool showNumber) const;
    // "bb:dd:f", the controller's PCI location.
    std::string pciAddressText() const;
    // The text of a working state, naming the controller by `naming` (" 3",
    // " <SAS address>", " at PCI address bb:dd:f"); empty for a state
    // without one.
    static std::string workingStateText(uint32_t workingState, const std::string& naming);
    // Why the controller could not be read: the decoded failure, or
    // "Unknown error." when the decoding gave no words.
    std::string failureReason() const;
    // Why a listed controller cannot be served, as the commands that list
    // controllers report it: its working state, its failed initial query, or
    // firmware this program is not compatible with. It is named by its
    // number, or by its PCI address while numbers are not shown.
    std::string unservedText(bool showNumber) const;

private:
    uint32_t ctrlId_;
    uint32_t pciBus_;
    uint8_t pciDevice_;
    uint8_t pciFunction_;
    uint8_t personality_;
    uint8_t oemId_;
    uint8_t safeMode_;
    uint8_t fwCompatError_;
    uint8_t fwCompatWarning_;
    uint32_t workingState_;
    int64_t initRetCode_;
    std::string errorText_;
    uint8_t mfSupp_ = 0;
    std::string serialNo_;
    bool oemKnown_ = false;
    bool failedDiscovery_ = false;
    bool placeKnown_ = true;
    bool editionUnknown_ = false;
};
