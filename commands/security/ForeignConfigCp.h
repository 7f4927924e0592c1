// "/cx/fall show [all]|del|import [preview]" with securitykey= [keyid=] or
// file=: foreign configurations, shown, cleared, imported or previewed,
// after locked foreign drives were unlocked with their key. The display
// also runs embedded in the controller summary (process_show with
// embedded true).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cmdline/TokenIds.h"
#include "storagelib/abi/Answer.h"
#include "commands/ProcessorBase.h"

class ConfigDataManager;
class Controller;
class KeyValueFinder;
class PhysicalDevice;

class ForeignConfigCp : public Processor<ForeignConfigCp> {
public:
    static constexpr const char* kLogName = "ForeignCp";
    static constexpr unsigned short kCpIds[] = {TOKEN_CPID_FOREIGN};
    static constexpr unsigned short kTypes[] = {CTRL_TYPE_RAID, CTRL_TYPE_HBA};

    // The display: "show all" with the topology when the options hold
    // TOKEN_ALL, the basic display otherwise. Embedded, the display checks,
    // refreshes and scans by itself, adds only its tables and ends with 0
    // unless a drive list failed (its 8-bit status).
    int process_show(Controller* controller, KeyValueFinder* finder, bool embedded);
    // The members the display added, for the embedding command's own
    // "Response Data".
    const json::Object& foreignMembers() const { return response_; }

protected:
    int run(CpController* controller, CmdObject* cmd) override;

private:
    // A read of a locked foreign drive that failed, described when it
    // failed (status 0: none failed).
    struct DriveReadFailure {
        PhysicalDevice* pd = nullptr;
        int status = 0;
        std::string message;
        std::string errorType;
    };
    // A locked foreign drive and the key id recorded for it; keyIdRead
    // tells why the key id is unknown.
    struct LockedDrive {
        PhysicalDevice* pd = nullptr;
        std::string keyId;
        DriveReadFailure keyIdRead;
    };

    int showBasicForeignConfig(Controller* controller, KeyValueFinder* finder);
    int process_show_all(Controller* controller, KeyValueFinder* finder);
    int process_del(Controller* controller, KeyValueFinder* finder);
    int process_import(Controller* controller, KeyValueFinder* finder);
    int process_preview(Controller* controller, KeyValueFinder* finder);
    int clearOrImport(Controller* controller, bool import);

    int verifySettings(Controller* controller, KeyValueFinder* finder);
    int processTokenFile(const std::string& path);
    void getLockedDriveRefList(ArrayList<PhysicalDevice*>* drives, bool* multipleDiffKeyIdPresent);
    int unlock(Controller* controller, ConfigDataManager* config, bool keyIdGiven, bool display);
    void refuse(int status, const std::string& errorType, const std::string& message);
    // A locked drive the unlock could not act on, or could not check: its
    // own "Unlock Drive" row, the drive named after the message.
    void refuseDrive(PhysicalDevice* pd, int status, const std::string& errorType, const std::string& message);
    // A failed read of a locked drive, described now; its row.
    DriveReadFailure readFailure(PhysicalDevice* pd, int status);
    void refuseDrive(const DriveReadFailure& failure);

    int returnStatus(int rc, std::string message);
    // A read the verb depends on failed: its "Foreign" row in "Detailed
    // Status".
    void readFailed(int status, bool afterUnlock = false);
    uint32_t scanForeignConfiguration(Controller* controller);
    // Whether the last scan, which answered status, read the foreign
    // drives: in full (0), or all but the locked ones' configuration.
    bool scanRead(uint32_t status) const { return status == 0 || scanPartial; }
    void setCounts();
    // Foreign drive-group rows; withTopology appends each group's topology
    // rows after its row. Returns the legend.
    std::string foreignGroupRows(Controller* controller, json::Array& rows, json::Array* topology);
    void foreignReadFailed(int status);
    // foreignConfigRead: the configuration cache holds the foreign
    // configuration (its spares are foreign).
    int getForeignGHSList(Controller* controller, bool markForeign, json::Array& rows, bool foreignConfigRead = false);
    // The two drive tables with their totals; a total whose list may lack a
    // drive (its test or row could not be read) is "Unknown", and is shown
    // even when no row is left.
    void addDriveTables(json::Object& response, const json::Array& nonImportable, const json::Array& importable,
                        bool nonImportableIncomplete = false, bool importableIncomplete = false);
    void resultRow(const char* member, const char* item, int status, const std::string& message,
                   const std::string& errorType);
    // A failure's words after the key unlocked drives: the unlock stands.
    static std::string unlockedNote(const std::string& description);

    bool isForeignImportSupported = false;
    bool isForeignClearSupported = false;
    bool suportSecurity = false;
    bool foreignCfgPresent = false;
    bool scanPartial = false;
    bool lockedForeignCfgPresent = false;
    bool embedded = false;
    bool drivesUnlocked = false;
    // The rows of the drives the key unlocked ("Unlocked Drive Information").
    json::Array unlockedRows;
    bool partialErr = false;
    std::vector<PhysicalDevice*> lockedPdList, lkmLockedPdList;
    // The last scan's lists (empty before one).
    fw::HeldAnswer unlockedForeignInfo, lockedForeignInfo;
    uint16_t lockedForeignDriveCount = 0;
    uint16_t unlockedForeignDriveCount = 0;
    std::vector<LockedDrive> lockedDriveKeyIds;
    // Locked drives whose key management could not be read.
    std::vector<DriveReadFailure> uncheckedLockedDrives;
    json::Object response_;
};
