// Base of every command processor. A processor class serves the
// command-processor ids its static getCpIds lists, on the controller types
// for which its static create(unsigned short type) returns an object.
#pragma once

class CpController;
class CmdObject;

// Results of a processor that are not a library, driver or firmware status.
enum CpResult : int {
    CP_SUCCESS = 0,
    CP_FAILURE = -1,         // a failure found in the command layer
    CP_NOT_SUPPORTED = -9,   // not supported on this controller
};

// Controller types of the controller objects (CpController::getType).
enum CtrlType : unsigned short {
    CTRL_TYPE_SYSTEM = 0,    // system level: no controller
    CTRL_TYPE_RAID = 17,     // hardware RAID personality
    CTRL_TYPE_HBA = 18,      // HBA personality, or a controller that is not ready
};

class CommandProcessor {
public:
    CommandProcessor() {}

    // Runs the command on the controller object: 0 success, -1 a failure found
    // here, -9 not supported, else a library, driver or firmware status (a
    // count for the counting commands).
    virtual int process(CpController* controller, CmdObject* cmd) = 0;

    // False asks the dispatcher to run the processor again after the others.
    virtual bool isDone() { return true; }

    virtual ~CommandProcessor() {}

    // Checked by the drive-selecting processors before they pick drives.
    int validateEnclosureId(CpController* controller, unsigned short* enclosureId)
    {
        (void)controller;
        (void)enclosureId;
        return 0;
    }
};
