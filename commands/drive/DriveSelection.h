// What the drive commands share: resolving /cx/ex/sx into drives, the rows of
// a selection that found nothing, and the location of one drive.
#pragma once

#include <cstdint>
#include <string>

#include "base/containers/ArrayList.h"
#include "output/ResultReporter.h"
#include "output/json/Json.h"

class CpController;
class CmdObject;
class PhysicalDevice;

// The catalogue message of an empty selection, "No [STR_PD_OBJ] found.".
constexpr int kMsgNoDriveFound = 16384;
// What a selection says when the drives could not be read at all.
constexpr const char* kDrivesUnreadText = "Could not read the [STR_PD_OBJ] list.";
constexpr const char* kDriveUnreadText = "Could not read the [STR_PD_OBJ] information.";

struct DriveSelection {
    ArrayList<PhysicalDevice*> drives{4};
    json::Array misses;      // "Enclosure %d not found", "Drive not found" rows
    int status = 0;          // low 8 bits of the selection's status

    bool empty() const { return status != 0 || drives.getCount() == 0; }
};

// Resolves the command's drive selection; needConfig asks for the RAID
// configuration to be read with the drives. A command that acts on the
// drives takes each drive once however often it is listed; a show (eachOnce
// false) lists it as given.
void selectDrives(CpController* controller, CmdObject* command, DriveSelection& selection, uint8_t needConfig,
                  bool eachOnce = true);
// The selection of a view: a drive whose information cannot be read is
// selected too (the view shows it with what it could not read as unknown).
void selectDrivesToShow(CpController* controller, CmdObject* command, DriveSelection& selection, uint8_t needConfig);

// Where one drive sits: enclosure id, slot, persistent id and "EID:Slt".
struct DriveLocation {
    uint16_t enclId = 0;
    uint16_t slot = 0;
    uint16_t deviceId = 0;
    std::string key;
};

// Reads the enclosure id, slot and device id in that order; false when one
// of them cannot be read.
bool locateDrive(PhysicalDevice* drive, DriveLocation& where);
// As locateDrive; a drive whose information cannot be read is placed where
// the drive list put it (false only when the list gave no place either).
// *unread (when given) tells whether a read failed.
bool locateListedDrive(PhysicalDevice* drive, DriveLocation& where, bool* unread = nullptr);

// The mask of the "PhysicalDrive" row shown when the drive list could not be
// read at all (no miss row was made): true when such a row is due.
bool selectionFailed(const DriveSelection& selection);
// The status of the first selection-miss row that tells a listed drive whose
// information could not be read, or 0 (the other rows name what was not
// found).
int unreadDriveStatus(const DriveSelection& selection);
