// add vd: creates virtual drives on unconfigured drives (a new drive
// group), in the free space of an existing drive group, or one RAID 0
// virtual drive per drive, after checking the RAID level, drive counts,
// spans, strip size, names, policies and sizes; optionally gives the new
// drive group dedicated hot spares. The class's work is split over the
// sources beside this header: options (VdAddOptions.cpp), spans and the two
// creation paths (VdAddPaths.cpp), the each form (VdAddEach.cpp), hot
// spares (VdAddHotSpare.cpp) and the command flow (VdAddCp.cpp).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "cmdline/TokenIds.h"
#include "commands/ProcessorBase.h"
#include "datamgr/NewVd.h"
#include "output/json/Json.h"
#include "storagelib/abi/Answer.h"

class ArraySpaceInfo;
class DiskGroup;
class FirmwareVdId;

class VdAddCp : public Processor<VdAddCp> {
public:
    static constexpr const char* kLogName = "AddVDCp";
    static constexpr unsigned short kCpIds[] = {TOKEN_CPID_ADD_VD};
    static constexpr unsigned short kTypes[] = {CTRL_TYPE_RAID};
    static constexpr uint16_t kNoTargetId = 0xFFFF;

    VdAddCp();
    ~VdAddCp() override;

    // Records the command status and description; returns code unchanged.
    int returnStatus(int code, std::string text);
    // A read before anything was sent failed with code: the status and its
    // decoded description (type, code and message as the library gave them),
    // or the read's name where the status has no words.
    int readFailure(int code);
    // The same with the failure's type and text as they were read.
    int readFailure(int code, const std::string& type, const std::string& text);
    static std::string getLegend();

    // ---- options (VdAddOptions.cpp) ----
    int getPropertiesFromKeyval(CmdObject* cmd, CpController* controller);
    int setDefaultPolicies(CmdObject* cmd, CpController* controller);
    bool validateCreatedUserPdList();
    int validateUserGivenSize(CpController* controller, CmdObject* cmd, uint64_t sizeBlocks, uint16_t pdCount,
                              uint8_t isRemaining);

    // ---- spans and creation paths (VdAddPaths.cpp) ----
    int createUserPdList(CpController* controller, CmdObject* cmd);
    int cfgOnNewArray(CpController* controller, std::unique_ptr<FirmwareVdId>* createdId, CmdObject* cmd,
                      uint64_t* createdKiB);
    int cfgOnFreeSpace(CpController* controller, DiskGroup* group, std::unique_ptr<FirmwareVdId>* createdId,
                       uint8_t vdIndex, uint16_t afterLd, CmdObject* cmd, uint64_t* createdKiB);
    static int freeSpaceInfoList(ArrayList<ArraySpaceInfo*>* list);

    // ---- one RAID 0 per drive (VdAddEach.cpp) ----
    int processR0each(CpController* controller, CmdObject* cmd);
    int cfgR0each(CpController* controller, CmdObject* cmd, fw::HeldAnswer* result);

    // ---- dedicated hot spares (VdAddHotSpare.cpp) ----
    int setHSP(CpController* controller, FirmwareVdId* newVdId, CmdObject* cmd, const std::string& vdSizeText,
               json::Array& rows);
    // A row for each listed hot spare that is not assigned, failed with code
    // and why (the spares step could not run, or could not prepare).
    void sparesNotAssigned(CmdObject* cmd, int vdid, const std::string& vdSizeText, int code, const std::string& why,
                           json::Array& rows);

    // ---- members read by the tests of the option rules ----
    uint8_t raidLevel() const { return raidLevel_; }
    uint8_t stripExp() const { return strpSz_; }

protected:
    int run(CpController* controller, CmdObject* cmd) override;

private:
    void freeUserPdList();
    // The result row of one virtual drive (Detailed rows of the table).
    json::Object vdRow(int status, FirmwareVdId* id, uint64_t createdKiB, bool haveSize, uint64_t givenBlocks,
                       bool showEmptyType, std::string* sizeText);
    std::string sizeText(uint64_t kib) const;
    // Why a step failed with code, in words: the catalogue's text of its own
    // codes, else the last response's description, else "Add VD failed.".
    std::string failureReason(int code);
    // A configuration read again after a change failed with code: that, and
    // the last response's description.
    std::string configReadFailure(int code);
    // A read that a size needed failed with code: "Could not read <what>",
    // and the last response's description (no closing period: a spare's
    // row adds its own words).
    std::string couldNotRead(int code, const std::string& what);
    // The row of a virtual drive that was asked for and not made.
    json::Object notMadeRow(int code, const std::string& why, const std::string& sizeText);
    // The description of a command that failed after it made something:
    // what it made of what was asked, then why the rest failed.
    std::string partlyDoneText(int vdsMade, int vdsAsked, const std::string& why) const;
    // A notice (reboot, controller reset) that answered a creation the
    // firmware carried out: the first one becomes the description of the
    // command that succeeds.
    void noteNotice(int status);

    PdSpanList* userPdList_ = nullptr;
    uint8_t hddPresent_ = 0, ssdPresent_ = 0, nvmePresent_ = 0;
    uint8_t raidLevel_ = 0;
    uint8_t strpSz_ = 0, wPolicy_ = 0, rPolicy_ = 0, pdCache_ = 0, psPolicy_ = 0, initState_ = 0, noAutoBgi_ = 0;
    uint8_t cbsizevalue_ = 0, cbmodevalue_ = 0;
    int32_t invalidStripSize_ = 0;
    int32_t userPdCount_ = 0;
    int32_t pdCount_ = 0, dgCount_ = 0, pdPerArray_ = 0;
    uint8_t nameIndex_ = 0;
    uint8_t optCryptoErase_ = 0;
    uint8_t baseUnits_ = 1;
    ArrayList<char*> nameList_;
    // The hot spares of this command: how many were listed and assigned, and
    // why the last one that failed was not.
    int sparesAsked_ = 0, sparesMade_ = 0;
    std::string spareFailure_;
    // The first notice a creation was answered with, in words.
    std::string notice_;
};
