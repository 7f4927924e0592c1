// Holding one controller for a read-and-commit of a whole firmware record.
//
// Some settings go to the firmware as a whole record that the program read
// before (the controller properties, a virtual drive's properties, the
// patrol-read and consistency-check schedules, a function's properties; the
// README names them all): when two programs change one controller at once,
// the later commit would carry the record as it was before the earlier one
// and undo that change. While a program holds the controller, another
// program waits to hold it, so that its own read comes after the commit. The
// hold is an advisory lock per controller: an flock on
// /run/lock/vt8ctl-<identity>.lock, the identity being the controller's PCI
// location (the emulator keeps the file beside its state file). Holds within
// one program share the lock (the program's own steps follow one another);
// it ends with the last release, or with the process.
#pragma once

#include <string>

class Controller;

class ControllerHold {
public:
    ControllerHold() = default;
    ~ControllerHold() { release(); }
    ControllerHold(const ControllerHold&) = delete;
    ControllerHold& operator=(const ControllerHold&) = delete;

    // Holds the controller, waiting while another program holds it. Without
    // a controller, or a lock file to use (no runtime directory, a planted
    // name), the program goes on unheld, as the debug log says.
    void take(Controller* controller);
    void release();
    // Holds the controller for a change of a record that the program may
    // have read before the hold. True when this call took the hold and the
    // record, unchanged since it was read, is to be read again under it
    // (another program may have committed in between); false when the hold
    // was taken before, or the record holds changes of this program.
    bool takeForChange(Controller* controller, bool changed);
    // Taken and not released, whether or not a lock file could be used.
    bool taken() const { return taken_; }

    // The lock file of a controller, as the platform places it.
    static std::string lockPath(Controller* controller);

private:
    std::string path_;   // the shared lock this hold counts in, or empty
    bool taken_ = false;
};
