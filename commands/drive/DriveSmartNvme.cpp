// The SMART report of an NVMe drive for "/cx/ex/sx show smartinformation":
// its SMART / health information log.
#include "commands/drive/DriveViews.h"

#include "model/PhysicalDevice.h"
#include "output/Conversions.h"

#include <cstdio>
#include <vector>

using driveview::format;

// Reads the drive's health log into a zero-filled buffer and turns fixed byte offsets into
// labelled JSON fields. A failed read adds a failed row, clears shown and leaves section
// untouched, so the caller prints no report for the drive. driveStatus gets the mapped result in
// both cases and is 0 on success.
void nvmeSmartReport(DriveView& view, json::Object& section, int& driveStatus, bool& shown)
{
    std::vector<uint8_t> log(2000);
    const int status = view.drive->getnvmeSmartStateInfo(log.data());
    driveStatus = driveview::readResult(status);
    if (status != 0) {
        view.sink.failedRow(view.where, status);
        shown = false;
        return;
    }
    const uint8_t* p = log.data();
    // The counters are 16 bytes wide, too big for a native integer, so they go to formatCount128
    // as raw bytes; unit 0 asks for the bare count.
    auto count = [p](size_t offset, unsigned unit) {
        char text[64];
        // A zero count shows no size part, whatever the unit.
        bool zero = true;
        for (int k = 0; k < 16; ++k)
            zero = zero && p[offset + k] == 0;
        formatCount128(text, p + offset, zero ? 0 : unit);
        return json::String(text);
    };
    json::Object info;
    info["Critical Warning"] = json::Number(p[0]);
    // The log holds kelvin: a reading of 300 prints as "27 Celsius".
    info["Temperature"] = json::String(format("%d Celsius", readU16(p + 1) - 273));
    info["Available Spare"] = json::String(format("%d%%", p[3]));
    info["Available Spare Threshold"] = json::String(format("%d%%", p[4]));
    info["Percentage Used"] = json::String(format("%d%%", p[5]));
    info["Data Units Read"] = count(32, 512000);
    info["Data Units Written"] = count(48, 512000);
    info["Host Write Commands "] = count(80, 0);
    info["Controller Busy Time "] = count(96, 0);
    info["Power Cycles "] = count(112, 0);
    info["Power On Hours"] = count(128, 0);
    info["Unsafe Shutdowns "] = count(144, 0);
    info["Media and Data Integrity Errors "] = count(160, 0);
    info["Error Information Log Entries "] = count(176, 0);
    section["SMART INFORMATION"] = info;
}
