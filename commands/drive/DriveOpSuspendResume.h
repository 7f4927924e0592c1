// The twin processors of "suspend" and "resume" on drives differ only in
// their words, messages and drive operations, given by X::kWords.
#pragma once

#include "cmdline/TokenIds.h"
#include "commands/drive/DriveProcessor.h"
#include "datamgr/CtrlDataManager.h"
#include "model/PhysicalDevice.h"
#include "output/DebugLog.h"

// Runs one suspend or resume command for a derived class that passes itself as X. That class
// supplies a SuspendResumeWords table, from which run takes the differing texts, message numbers
// and PhysicalDevice member functions. Controller support is checked first, then the drives are
// selected, and the operation picked from the options is called on each located drive, its status
// going to operationRow.
struct SuspendResumeWords {
    int notSupported;   // catalogue messages
    int rebuildName, currentName, replaceName;
    const char* logName;
    const char* rebuildLog;
    const char* currentLog;
    const char* replaceLog;
    // Each operation takes no arguments and returns a status, of which operationRow counts 0 as
    // success.
    int (PhysicalDevice::*rebuild)();
    int (PhysicalDevice::*current)();
    int (PhysicalDevice::*replace)();
};

template <class X>
class SuspendResumeProcessor : public DriveProcessor<X> {
protected:
    int run(CpController* controller, CmdObject* cmd) override
    {
        const SuspendResumeWords& w = X::kWords;
        CtrlDataManager* ctrl = this->ctrlData(controller);
        if (ctrl == nullptr)
            return -1;
        uint8_t supported = 0;
        const uint32_t status = ctrl->isSuspendResumeBGOpsSupported(&supported);
        // A failed query reports its own status and description, so it is not mistaken for a
        // controller without support.
        if (status != 0) {
            std::string description;
            this->getfwerrordescription(static_cast<int>(status), description, *this->m_errorType);
            return this->handleOutput(static_cast<int>(status), description);
        }
        // Only the value 1 lets the command go on; the refusal comes before the selection, so no
        // drive is looked up.
        if (supported != 1)
            return this->handleOutput(-1, catalogueMessage(w.notSupported));

        DriveSelection selection;
        selectDrives(controller, cmd, selection, 0);
        if (selection.empty()) {
            debugLog(4, "%s::process - No drives found.", w.logName);
            return this->reportNoDrives(selection, "PhysicalDrive", -1);
        }
        this->takeMisses(selection);
        KeyValueFinder options(cmd->getKeyValueList());
        for (unsigned short i = 0; i < selection.drives.getCount(); ++i) {
            PhysicalDevice* drive = selection.drives.get(i);
            DriveLocation where;
            if (!locateDrive(drive, where))
                continue;
            debugLog(4, "%s::process - EnclID:%d SlotNum:%d DrivePID : %d", w.logName, where.enclId, where.slot,
                     where.deviceId);
            // Never null at the call below: each branch sets it or returns.
            int (PhysicalDevice::*operation)() = nullptr;
            if (options.countKey(TOKEN_REBUILD) > 0) {
                *this->m_operationName = catalogueMessage(w.rebuildName);
                debugLog(4, "%s::process - %s", w.logName, w.rebuildLog);
                operation = w.rebuild;
            } else if (options.countKey(TOKEN_CURRENT) > 0) {
                *this->m_operationName = catalogueMessage(w.currentName);
                debugLog(4, "%s::process - %s", w.logName, w.currentLog);
                operation = w.current;
            } else if (options.countKey(TOKEN_REPLACE_DRIVE) > 0) {
                *this->m_operationName = catalogueMessage(w.replaceName);
                debugLog(4, "%s::process - %s", w.logName, w.replaceLog);
                operation = w.replace;
            } else {
                // The options are the same for every drive, so a missing operation word ends the
                // command at the first drive located.
                return this->handleOutput(-1, catalogueMessage(0x902));
            }
            this->operationRow(where, (drive->*operation)());
        }
        return this->handleOutput(this->rowsResult(), "");
    }
};
