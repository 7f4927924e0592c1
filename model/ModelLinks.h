// What the object model needs of the data managers, which sit above it:
// each manager layer registers an implementation of its link at start-up.
// Until one is registered the default answers "not available" (a null
// manager, a failed status, an unsupported feature), which the model treats
// as its Parts treat a missing data manager.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include "base/containers/ArrayList.h"
#include "storagelib/abi/Answer.h"

class Controller;
class DiskGroup;
class PhysicalDevice;

// Controller facts, answered by the controller data manager.
class CtrlDataLink {
public:
    virtual ~CtrlDataLink() {}

    // Controller features whose support the drive views ask.
    enum Feature {
        FEATURE_SHIELD_STATE,
        FEATURE_DRIVE_TEMPERATURE,
        FEATURE_DRIVE_ERASE,
        FEATURE_T10_POWER_STATE,
        FEATURE_EKM,
        FEATURE_SSD_WEAR_GAUGE,
        FEATURE_WCE,
        FEATURE_DRIVE_REPROVISION_PSID,
    };

    // Whether the controller has a controller data manager.
    virtual bool available(Controller*) { return false; }
    // The units of a controller whose information could not be read: no size
    // can be written in the units the controller asks for, so none is known.
    static constexpr uint8_t kSizeUnitsUnread = 0xFF;
    // units: preset by the caller, written when the controller reports it,
    // and set to kSizeUnitsUnread when its information could not be read.
    virtual uint32_t getSupportedSizeBaseUnits(Controller*, uint8_t& /*units*/) { return 0xFFFFFFFFu; }
    // flag: preset by the caller (0), written only when populated.
    virtual uint32_t isFeatureSupported(Controller*, Feature, uint8_t& /*flag*/) { return 0xFFFFFFFFu; }
    virtual uint32_t isUnmapVDSupported(Controller*, uint8_t* /*value*/) { return 0xFFFFFFFFu; }
    virtual uint32_t isWSUnmapVDSupported(Controller*, uint8_t* /*value*/) { return 0xFFFFFFFFu; }
    virtual uint32_t isHostSecurityOnAdvHostPDEnabled(Controller*, bool& /*enabled*/, bool& /*populated*/)
    {
        return 0xFFFFFFFFu;
    }
    virtual bool isMultiFunctionSupported(Controller*) { return false; }
    virtual bool isFIPSComplianceDescriptorSupported(Controller*) { return false; }
    // found: only ever set to true.
    virtual uint32_t getReceptacleInfo(Controller*, uint8_t /*index*/, bool& /*found*/, std::string& /*name*/,
                                       uint8_t& /*location*/, uint8_t& /*type*/, uint8_t& /*connectorId*/)
    {
        return 0xFFFFFFFFu;
    }
    virtual uint32_t isSRL03Supported(Controller*, bool* /*supported*/) { return 0xFFFFFFFFu; }
    virtual uint32_t getMaxLdPerArray(Controller*, uint8_t* /*value*/) { return 0xFFFFFFFFu; }
    // Local time of t; false when none can be made.
    virtual bool localTime(time_t t, struct tm& out)
    {
        return localtime_r(&t, &out) != nullptr;
    }
};

// The configuration and drive inventory, answered by the configuration,
// drive and volume data managers.
class ConfigDataLink {
public:
    virtual ~ConfigDataLink() {}

    // Whether the controller has a configuration data manager.
    virtual bool available(Controller*) { return false; }
    // The drive groups of the current configuration, or null.
    virtual ArrayList<DiskGroup*>* getDgList(Controller*) { return nullptr; }
    // Whether the controller's configuration was asked for and could not be
    // read (so a drive's group is not known).
    virtual bool configurationUnread(Controller*) { return false; }
    // The spare-to-array map of the configuration (KV8_CFG_SPARE_MAP), empty
    // without one.
    virtual fw::ReplyArrayView getSpareMap(Controller*) { return fw::ReplyArrayView(); }
    // The controller's drives, or null.
    virtual ArrayList<PhysicalDevice*>* getPdList(Controller*) { return nullptr; }
    // A value that moves whenever the drive or configuration lists change;
    // false when there is none (then nothing derived from them is kept).
    virtual bool layoutGeneration(Controller*, uint64_t& /*generation*/) { return false; }
    // Text of an SES connector type code.
    virtual std::string getConnectorTypeName(Controller*, uint8_t type);
    // Box number of an enclosure: 0 found, otherwise not available.
    virtual int getEnclBoxNumber(Controller*, uint16_t /*enclId*/, uint32_t* /*box*/) { return -1; }
    // Operating-system disk name of a drive (the first listed entry), or of
    // one of its logical units; 0 with an empty name when none matches.
    virtual uint32_t getOSDriveName(Controller*, uint16_t /*deviceId*/, std::string& /*name*/) { return 0xFFFFFFFFu; }
    virtual uint32_t getLunOSDriveName(Controller*, uint16_t /*deviceId*/, const uint8_t* /*lun8*/,
                                       std::string& /*name*/)
    {
        return 0xFFFFFFFFu;
    }
    // After a name lookup that succeeded: whether its names are all there
    // are. False when a read of the lookup failed, so that an empty name
    // does not tell that the device has none.
    virtual bool isOSDriveNameListComplete(Controller*) { return true; }
};

void setCtrlDataLink(CtrlDataLink* link);
CtrlDataLink& ctrlDataLink();
void setConfigDataLink(ConfigDataLink* link);
ConfigDataLink& configDataLink();
