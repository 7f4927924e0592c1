// The drive at a place (enclosure:slot) that a command names, for every
// command that looks a drive up by its place: the drive selection
// (/cx/ex/sx), the drives= and hotspare= lists, a copy's target, the drive
// maps of functions, spin-up and performance monitoring.
//
// The drive list names every drive there is. With the slot map it gives
// each drive its place; the drive-list query names a drive by its id and
// takes its place from the drive's own record, so a drive whose record the
// query could not read is listed without a place. Such a drive is asked
// again, once per lookup object, where its record puts it: a record that
// answers places it. While it cannot be read, it may be in any place that
// names no other drive: that place is not "not found", the drive that may be
// there could not be read, with that read's status.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class Controller;
class PhysicalDevice;

// A drive the list names without a place, as its own record answered when
// asked again.
struct UnplacedDrive {
    PhysicalDevice* pd = nullptr;
    int read = 0;                            // the status of its record's read (0: it answered)
    uint16_t encl = 0xFFFF, slot = 0xFFFF;   // where the record puts it, when it answered
    std::string text, type;                  // the failed read's description and type
};

// What one place holds.
struct SlotDrive {
    PhysicalDevice* drive = nullptr;         // the drive there
    const UnplacedDrive* unread = nullptr;   // else, a listed drive that may be there and could not be read
};

class DriveSlots {
public:
    explicit DriveSlots(Controller* controller);

    // The drive the list places at encl:slot, or the drive without a place
    // whose record puts it there; else, while a drive without a place cannot
    // be read, that drive as one that may be there; else nothing (the place
    // names no drive).
    SlotDrive at(uint16_t encl, uint16_t slot);
    // The drives the list names without a place, each asked once.
    const std::vector<UnplacedDrive>& unplaced();

    // "Could not read the drive that may be in <where>: <the read's
    // description>." (the one wording of a failed read, unreadText).
    static std::string unreadText(const UnplacedDrive& drive, const std::string& where);
    // The same for a place named by its enclosure and slot ("slot 252:3").
    static std::string unreadText(const UnplacedDrive& drive, uint16_t encl, uint16_t slot);

private:
    Controller* controller_;
    bool asked_ = false;
    std::vector<UnplacedDrive> unplaced_;
};
