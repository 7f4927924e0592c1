// Holding one controller for a read-and-commit of a whole firmware record.
//
// Some settings go to the firmware as a whole record that the program read
// before (the controller properties, a virtual drive's properties, the
// patrol-read and consistency-check schedules, a function's properties; the
// README names them all): when two programs change one controller at once,
// the later commit would carry the record as it was before the earlier one
// and undo that change. While a program holds the controller, another
// program waits to hold it, so that its own read comes after the commit.
//
// The hold is an advisory lock per controller: an flock on
// /run/vt8ctl/pci-<bus>-<device>-<function>.lock (the controller's PCI
// location in hexadecimal; the emulator keeps the folder beside its state
// file, as <state file>.vt8ctl). Only the program's own user may write that
// folder: it is made with mode 0700 when missing, and used only when it is a
// folder (not a link) of the program's user that no one else may write; the
// lock is used only when it is a regular file of that user (not a link).
// A hold that cannot be taken (no such folder, a planted name, a file of
// another user, a lock call that fails) fails the change that needed it
// before anything is sent: the failure names the file and the reason, and
// becomes the last command's outcome, so that the command's failed row and
// description say it. A change never goes on unheld.
//
// Holds within one program share the lock (the program's own steps follow
// one another); it ends with the last release, or with the process.
#pragma once

#include <cstdint>
#include <string>

class Controller;

class ControllerHold {
public:
    ControllerHold() = default;
    ~ControllerHold() { release(); }
    ControllerHold(const ControllerHold&) = delete;
    ControllerHold& operator=(const ControllerHold&) = delete;

    // Holds the controller, waiting while another program holds it. 0 when
    // held; else the hold is not taken and the status of the failure is
    // returned (the program's own, -1; its words are the last command's
    // outcome: "Could not hold the controller: <file>: <reason>").
    uint32_t take(Controller* controller);
    void release();
    // Holds the controller for a change of a record that the program may
    // have read before the hold. reread becomes true when this call took the
    // hold and the record, unchanged since it was read, is to be read again
    // under it (another program may have committed in between); false when
    // the hold was taken before, or the record holds changes of this
    // program. Returns take's status; on a failure reread is false.
    uint32_t takeForChange(Controller* controller, bool changed, bool& reread);
    // Taken and not released.
    bool taken() const { return taken_; }
    // The words of the last take that failed (empty when none did).
    const std::string& failure() const { return failure_; }

private:
    uint32_t refuse(const std::string& path, const std::string& reason);

    std::string path_;   // the shared lock this hold counts in
    std::string failure_;
    bool taken_ = false;
};
