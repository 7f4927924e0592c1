// "/cx show autoconfig" shows what the firmware does with unconfigured
// drives; "/cx set autoconfig factory|primary|secondary ..." changes that
// behaviour, and "/cx set autoconfig immediate option=<opt> drives=..."
// applies an option once to the named drives (or to every drive the
// firmware would take) and reports which of them were configured (when a
// named drive could not be found, each configured one also gets its
// "Success" row beside the failed rows).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cmdline/TokenIds.h"
#include "commands/ProcessorBase.h"
#include "controller/Controller.h"
#include "datamgr/ConfigDataManager.h"
#include "datamgr/CtrlDataManager.h"
#include "datamgr/DriveDataManager.h"
#include "datamgr/DriveSlots.h"
#include "model/PhysicalDevice.h"
#include "model/RaidElementId.h"
#include "output/FailedReads.h"
#include "output/ResultCatalogue.h"

namespace {

constexpr int kMsgNoConfigInstance = 0x90B;
constexpr int kMsgNoConfig = 0x90C;
constexpr int kMsgNoDriveManager = 0x90D;
constexpr int kMsgImmediateUnsupported = 0x50A4;
constexpr int kMsgUnsupported = 0x50A2;
constexpr int kMsgNoDrive = 0x5124;
constexpr int kMsgNoConfigurable = 0x512D;

constexpr size_t kRecordBytes = 24;
constexpr size_t kPrimaryAt = 12;
constexpr size_t kSecondaryAt = 16;
constexpr uint32_t kSecure = 0x80000000u;
constexpr uint16_t kNoEnclosure = 0xFFFF;
constexpr char kAllDrives[] = "571";

constexpr char kLegend[] =
    "UGood-Unconfigured Good|R0-Single Drive Raid0|SecureR0-Secure Single Drive Raid0\n"
    "R0WB-Single Drive Raid0 WriteBack|SecureR0WB-Secure Single Drive Raid0 WriteBack";

struct Options {
    bool factory = false, primary = false, secondary = false, immediate = false;
    bool ugood = false, jbod = false, secJbod = false, raid = false, secRaid = false, wbr = false, secWbr = false;
};

constexpr OptionRow<Options> kOptions[] = {
    flagOption(TOKEN_FACTORY, &Options::factory),   flagOption(TOKEN_PRIMARY, &Options::primary),
    flagOption(TOKEN_SECONDARY, &Options::secondary), flagOption(TOKEN_IMMEDIATE, &Options::immediate),
    flagOption(TOKEN_UGOOD, &Options::ugood),       flagOption(TOKEN_JBOD, &Options::jbod),
    flagOption(TOKEN_SEC_JBOD, &Options::secJbod),  flagOption(TOKEN_RAID, &Options::raid),
    flagOption(TOKEN_SEC_RAID, &Options::secRaid),  flagOption(TOKEN_WBR, &Options::wbr),
    flagOption(TOKEN_SEC_WBR, &Options::secWbr),
};

// The option the command names (0 when none) with its display name. JBOD
// is 3 on a controller with advanced host drives, else 2 on one with host
// drives, else 3.
uint32_t optionOf(const Options& o, uint16_t maxAdvHost, uint16_t maxHost)
{
    const uint32_t jbod = maxAdvHost != 0 ? 3 : (maxHost != 0 ? 2 : 3);
    if (o.ugood) return 1;
    if (o.jbod) return jbod;
    if (o.secJbod) return kSecure | jbod;
    if (o.raid) return 4;
    if (o.secRaid) return kSecure | 4;
    if (o.wbr) return 5;
    if (o.secWbr) return kSecure | 5;
    return 0;
}

std::string driveText(uint16_t encl, uint16_t slot) { return std::to_string(encl) + ":" + std::to_string(slot); }

// A drive bitmap: 16-bit count of valid bits, two reserved bytes, then the
// bits (id i is bit i % 8 of byte 4 + i / 8).
class DriveMap {
public:
    explicit DriveMap(uint32_t bytes) : bytes_(std::max<uint32_t>(bytes, 4)), data_(new uint8_t[bytes_]()) {}

    uint8_t* data() { return data_.get(); }
    uint32_t bytes() const { return bytes_; }
    uint32_t validBits() const { return data_[0] | (uint32_t(data_[1]) << 8); }
    void setValidBits(uint32_t n)
    {
        data_[0] = static_cast<uint8_t>(n);
        data_[1] = static_cast<uint8_t>(n >> 8);
    }
    void set(uint16_t id)
    {
        if (4u + id / 8u < bytes_)
            data_[4 + id / 8] |= static_cast<uint8_t>(1u << (id % 8));
    }

private:
    uint32_t bytes_;
    std::unique_ptr<uint8_t[]> data_;
};

// Bytes of a map with the given number of valid bits.
uint32_t mapBytesFor(uint32_t validBits)
{
    return (static_cast<uint32_t>(std::ceil(validBits / 32.0)) + 1u) * 4u;
}

class AutoConfigCp : public Processor<AutoConfigCp> {
public:
    static constexpr const char* kLogName = "AutoCfgCp";
    static constexpr unsigned short kCpIds[] = {TOKEN_CPID_CTRL_AUTOCFG};
    static constexpr unsigned short kTypes[] = {CTRL_TYPE_RAID, CTRL_TYPE_HBA};

    static void fillOperationResultRow(const std::string& operation, const std::string& result, json::Object& row)
    {
        row["Operation"] = json::String(operation);
        row["Result"] = json::String(result);
    }
    static void fillOperationValueRow(const std::string& operation, const std::string& value, json::Object& row)
    {
        row["Operation"] = json::String(operation);
        row["Value"] = json::String(value);
    }

protected:
    int run(CpController* controller, CmdObject* cmd) override
    {
        CtrlDataManager* manager = ctrlData(controller);
        if (manager == nullptr)
            return handleOutput(-1, std::string());
        if (cmd->getType() != TOKEN_SHOW)
            return setAutoConfig(controller, manager, cmd);
        const int status = manager->getAutoConfigInfo();
        if (status != 0) {
            std::string description, errorType;
            getfwerrordescription(status, description, errorType);
            json::Object row;
            fillPropResultRow(status, "Auto-configure Behavior Info", description, row, errorType);
            m_detailedRows->pushBack(row);
        } else {
            (*m_responseObject)["Legacy Message"] = json::String(kLegend);
        }
        return handleOutput(status, std::string());
    }

private:
    struct Listed {
        PhysicalDevice* drive;
        uint16_t encl, slot, id;
    };

    // "/c0/e252/s3", or "/c0/s3" without an enclosure.
    std::string drivePath(uint16_t encl, uint16_t slot)
    {
        std::string path = "/" + std::string(getControllerLabel());
        if (encl != kNoEnclosure)
            path += "/e" + std::to_string(encl);
        return path + "/s" + std::to_string(slot);
    }

    // The failure's row (under the drive's path when one is given); its
    // description.
    std::string failureRow(json::Array& rows, int status, const std::string& prop, const std::string& path = "",
                           uint16_t deviceId = 0xFFFF)
    {
        std::string description, errorType;
        getfwerrordescription(status, description, errorType);
        json::Object row;
        fillPropResultRow(status, prop, description, row, errorType, path, deviceId);
        rows.pushBack(row);
        return description;
    }

    int setAutoConfig(CpController* controller, CtrlDataManager* manager, CmdObject* cmd)
    {
        Controller* ctl = controller->getController();
        ConfigDataManager* cfg = ConfigDataManager::getInstance(ctl);
        if (cfg == nullptr)
            return handleOutput(-1, catalogueMessage(kMsgNoConfigInstance));
        DriveDataManager* drives = DriveDataManager::getInstance(ctl);
        if (drives == nullptr)
            return handleOutput(-1, catalogueMessage(kMsgNoDriveManager));
        const uint32_t refresh = cfg->updateConfig(ctl, false, false, true, false, false);
        if (refresh != 0) {
            failureRow(*m_detailedRows, static_cast<int>(refresh), "Auto-Configure");
            return handleOutput(-1, catalogueMessage(kMsgNoConfig));
        }
        uint16_t maxPid = 0, maxAdvHost = 0, maxHost = 0;
        uint8_t executeOnce = 0;
        manager->getMaxPersistentId(&maxPid);
        manager->getMaxAdvHostPDs(&maxAdvHost);
        manager->getMaxHostPDs(&maxHost);
        manager->isAutoCfgExecuteOnceSupported(&executeOnce);

        const Options o = bindOptions<kOptions>(cmd);
        if (o.immediate && !executeOnce)
            return handleOutput(-1, catalogueMessage(kMsgImmediateUnsupported));
        const uint32_t option = optionOf(o, maxAdvHost, maxHost);
        const std::string optionName = o.factory ? "Factory Defaults" : CtrlDataManager::autoConfigOptionText(option);
        uint8_t record[kRecordBytes] = {};
        std::memcpy(record + ((o.primary || o.immediate || !o.secondary) ? kPrimaryAt : kSecondaryAt), &option,
                    sizeof option);
        if (!o.factory) {
            bool notModifiable = false;
            uint32_t read = 0;
            const bool settable = manager->isUsrAutoCfgSupp(&option, o.primary, o.immediate, notModifiable, &read);
            // Settings that could not be read say nothing about what the
            // firmware allows.
            if (read != 0)
                return failedReadBeforeAction(static_cast<int>(read), "Auto-configure Behavior Info",
                                              "the auto-configuration settings");
            if (!settable)
                return handleOutput(-1, catalogueMessage(kMsgUnsupported));
        }

        json::Array operations, failures;
        std::vector<Listed> listed;
        size_t named = 0;
        bool allDrives = false;
        // The map holds the largest id the controller reports and every id
        // of a drive named here, whichever is larger.
        uint32_t validBits = maxPid;
        std::unique_ptr<DriveMap> map;
        if (o.immediate) {
            std::vector<uint16_t> encls, slots;
            std::string firstSlot;
            for (KeyValue* kv : grammarOptions(*cmd)) {
                if (kv->getKey() == TOKEN_OBJ_ENCLOSURE)
                    encls.push_back(kv->getUShort());
                else if (kv->getKey() == TOKEN_OBJ_PD) {
                    if (slots.empty())
                        firstSlot = kv->getValue();
                    slots.push_back(kv->getUShort());
                }
            }
            KeyValueFinder finder(cmd->getKeyValueList());
            KeyValue* count = finder.find(TOKEN_DG);
            allDrives = firstSlot == kAllDrives && encls.empty();
            if (!allDrives) {
                named = std::min({static_cast<size_t>(std::max(count ? count->getInt() : 0, 0)), encls.size(),
                                  slots.size()});
                DriveSlots places(ctl);
                for (size_t i = 0; i < named; ++i) {
                    const SlotDrive found = places.at(encls[i], slots[i]);
                    PhysicalDevice* drive = found.drive;
                    uint16_t id = 0;
                    const std::string path = drivePath(encls[i], slots[i]);
                    if (found.unread) {
                        // A drive the list names may be there and could not
                        // be read: the command fails with that read before
                        // anything is sent.
                        const UnplacedDrive& unread = *found.unread;
                        const std::string text = DriveSlots::unreadText(unread, "this slot");
                        json::Object row;
                        fillPropResultRow(unread.read, "Operation", text, row, unread.type, path);
                        failures.pushBack(row);
                        (*m_responseObject)["Detailed Status"] = failures;
                        return handleOutput(unread.read, DriveSlots::unreadText(unread, encls[i], slots[i]));
                    }
                    // A named drive whose information cannot be read fails
                    // the command with that failure before anything is sent.
                    const int read = drive != nullptr ? drive->getDeviceId(&id) : 0;
                    if (read != 0) {
                        const std::string text = failureRow(failures, read, "Operation", path);
                        (*m_responseObject)["Detailed Status"] = failures;
                        return handleOutput(read, text);
                    }
                    if (drive == nullptr) {
                        json::Object row;
                        fillPropResultRow(-1, "Operation", catalogueMessage(kMsgNoDrive), row, "CLI", path);
                        failures.pushBack(row);
                        continue;
                    }
                    listed.push_back({drive, encls[i], slots[i], id});
                    validBits = std::max<uint32_t>(validBits, id + 1u);
                }
            } else {
                fw::HeldAnswer firmware;
                if (manager->getAutoConfigDriveList(option, &firmware) == 0 && firmware) {
                    // The map keeps the firmware's count and the bits set
                    // below it (every word of it arrived).
                    const fw::BitmapView drives(firmware);
                    const uint32_t fwBits = drives.bits();
                    map.reset(new DriveMap(std::max(CtrlDataManager::driveMapBytes(maxPid), mapBytesFor(fwBits))));
                    map->setValidBits(fwBits);
                    drives.forEach([&](uint32_t id) { map->set(id); });
                } else {
                    ArrayList<PhysicalDevice*>* raw2 = nullptr;
                    const int listed2 = drives->getUncfgPdList(&raw2);
                    if (listed2 != 0 && listed2 != -1) {
                        // A drive that could not be read: that failure.
                        delete raw2;
                        failureRow(*m_detailedRows, listed2, "Operation");
                        return handleOutput(listed2, std::string());
                    }
                    if (listed2 != 0 || raw2 == nullptr) {
                        delete raw2;
                        return handleOutput(-1, catalogueMessage(kMsgNoConfigurable));
                    }
                    std::unique_ptr<ArrayList<PhysicalDevice*>> list(raw2);
                    for (unsigned short i = 0; i < list->getCount(); ++i) {
                        PhysicalDevice* drive = list->get(i);
                        uint16_t id = 0, encl = kNoEnclosure, slot = 0xFFFF;
                        if (drive == nullptr)
                            return handleOutput(-1, catalogueMessage(kMsgNoDrive));
                        if (const int read = drive->getDeviceId(&id)) {
                            failureRow(*m_detailedRows, read, "Operation");
                            return handleOutput(read, std::string());
                        }
                        drive->getEnclDeviceId(&encl);
                        drive->getSlotNumber(&slot);
                        listed.push_back({drive, encl, slot, id});
                        validBits = std::max<uint32_t>(validBits, id + 1u);
                    }
                    named = listed.size();
                }
            }
            if (!map) {
                map.reset(new DriveMap(mapBytesFor(validBits)));
                map->setValidBits(validBits);
                for (const Listed& d : listed)
                    map->set(d.id);
            }
            if (map->validBits() == 0 && named == 0 && listed.empty())
                return handleOutput(-1, catalogueMessage(kMsgNoConfigurable));
        } else {
            map.reset(new DriveMap(CtrlDataManager::driveMapBytes(maxPid)));
        }

        uint8_t* mapData = map->data();
        fw::HeldAnswer rawResult;
        int rc = manager->setAutoConfigInfo(o.factory, o.immediate, o.secondary, record, &mapData, &rawResult,
                                            map->bytes());
        // A hold of the controller that could not be taken: nothing was sent.
        if (rc != 0 && lastFailureIsOwnStep(rc))
            return endAtOnce(rc);
        // The drives the firmware configured, read within what arrived.
        const fw::BitmapView result(rawResult, map->bytes());
        std::string description;
        if (rc != 0) {
            failureRow(*m_detailedRows, rc, "Operation");
        } else {
            json::Object row;
            if (o.factory)
                fillOperationResultRow("Factory Defaults", "Success", row);
            else if (o.immediate)
                fillOperationValueRow("Auto-configure behavior", "Immediate-" + optionName, row);
            else
                fillOperationResultRow(std::string(o.primary ? "Primary" : "Secondary") + "-" + optionName,
                                       "Success", row);
            operations.pushBack(row);
        }

        if (o.immediate) {
            const std::string term = catalogueTerm("[STR_PD_OBJ]");
            std::string configured;
            size_t configuredCount = 0;
            int unreadPlace = 0;
            std::string unreadText;
            for (uint32_t id = 0; id < result.bits(); ++id) {
                if (!result.test(id))
                    continue;
                PhysicalDevice* drive = cfg->searchPd(static_cast<uint16_t>(id), kNoEnclosure);
                if (drive == nullptr)
                    continue;
                ++configuredCount;
                uint16_t encl = kNoEnclosure, slot = 0xFFFF;
                // The enclosure and the slot come from one record: when it
                // cannot be read it is not asked again, so that the failed
                // read is the one its row describes.
                int read = drive->getEnclDeviceId(&encl);
                if (read == 0)
                    read = drive->getSlotNumber(&slot);
                // The firmware configured this drive: when its information
                // cannot be read now, the drive list's place names it; a
                // drive with no known place is "Unknown", and the command
                // fails with that read, which its row names.
                if (read != 0) {
                    const FirmwareDriveId* listed = drive->getPdId();
                    encl = listed ? listed->getEnclId() : kNoEnclosure;
                    slot = listed ? listed->getSlotNumber() : 0xFFFF;
                    if (!listed || slot == 0xFFFF) {
                        configured += std::string(configured.empty() ? "" : ", ") + "Unknown";
                        const std::string text =
                            failureRow(*m_detailedRows, read, "Operation", std::string(), static_cast<uint16_t>(id));
                        if (unreadPlace == 0) {
                            unreadPlace = read;
                            // What failed, never a bare reason: the
                            // change was made, the place of a drive it
                            // configured could not be read.
                            unreadText = ::unreadText("the " + term + " information", text);
                        }
                        continue;
                    }
                }
                if (encl != kNoEnclosure && slot != 0xFFFF)
                    configured += (configured.empty() ? "" : ", ") + driveText(encl, slot);
            }
            json::Object row;
            fillOperationValueRow("Configured " + term + "s", configured.empty() ? "-" : configured, row);
            operations.pushBack(row);
            if (unreadPlace != 0 && rc == 0) {
                rc = unreadPlace;
                description = unreadText;
            }
            if (!allDrives && configuredCount != named) {
                rc = -1;
                description = "Autoconfig operation failed on at least one of the drives.";
                std::string failed;
                for (const Listed& d : listed) {
                    if (result.test(d.id))
                        continue;
                    if (d.encl != kNoEnclosure && d.slot != 0xFFFF)
                        failed += (failed.empty() ? "" : ", ") + driveText(d.encl, d.slot);
                }
                json::Object failedRow;
                fillOperationValueRow("Failed " + term + "s", failed.empty() ? "-" : failed, failedRow);
                operations.pushBack(failedRow);
            }
        }
        if (!operations.empty())
            (*m_responseObject)["Set Auto-configure behavior"] = operations;
        if (!failures.empty()) {
            // Beside the drives that could not be named, each named drive
            // the firmware configured has its row, so that the failure does
            // not read as if nothing had changed.
            for (const Listed& d : listed) {
                if (!result.test(d.id))
                    continue;
                json::Object row;
                row["Prop"] = json::String("Operation");
                row["EID:Slt"] = json::String(drivePath(d.encl, d.slot));
                fillOutcomeMembers(0, std::string(), row, std::string());
                failures.pushBack(row);
            }
            (*m_responseObject)["Detailed Status"] = failures;
            rc = -1;
        }
        return handleOutput(rc, description);
    }
};

}  // namespace

VT_PROCESSOR(AutoConfigCp)
