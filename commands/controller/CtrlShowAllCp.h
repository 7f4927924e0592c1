// "/cx show all": every section of the controller, in one fixed order, in
// one document. The combined controller log runs it first.
#pragma once

#include <cstdint>
#include <string>

#include "cmdline/TokenIds.h"
#include "commands/ProcessorBase.h"

class ConfigDataManager;
class Controller;
class CtrlDataManager;
class DriveDataManager;
class KeyValueFinder;
class VolumeDataManager;

class CtrlShowAllCp : public Processor<CtrlShowAllCp> {
public:
    static constexpr const char* kLogName = "SwCtAlCp";
    static constexpr unsigned short kCpIds[] = {TOKEN_CPID_CTRL_SWALL};
    static constexpr unsigned short kTypes[] = {CTRL_TYPE_RAID, CTRL_TYPE_HBA};

protected:
    int run(CpController* controller, CmdObject* cmd) override;

private:
    // The sections that are objects of their own under a title, then those
    // whose builders add their members to "Response Data" themselves.
    void titledSections(KeyValueFinder& finder);
    void configurationSections(KeyValueFinder& finder);

    // Takes a step's status (its low byte); a nonzero one records the step's
    // failure (unless the step has no message), described by the firmware or
    // else by the step's message. True when the step failed.
    bool step(uint32_t status, int messageCode);
    // Runs a titled section's builder into a fresh object; the object joins
    // "Response Data" under the title when it holds rows, after a failure too
    // unless onlyOnSuccess.
    template <class Build>
    void section(const std::string& title, Build build, int messageCode, bool onlyOnSuccess = false);

    Controller* ctrl_ = nullptr;
    CtrlDataManager* ctrlData_ = nullptr;
    DriveDataManager* driveData_ = nullptr;
    VolumeDataManager* volumeData_ = nullptr;
    ConfigDataManager* configData_ = nullptr;
    int status_ = 0;          // the low byte of the last step's status
    bool failed_ = false;     // a step recorded a failure in this run
    int failureCode_ = 0;     // the code the run exits with after a failure
    json::Object statusRow_;
};
