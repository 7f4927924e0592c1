// The per-drive views of "/cx/ex/sx show <keyword>" that read pages from the
// drives themselves (PHY error counters, SMART data): what they need of the
// processor that runs the drive loop.
#pragma once

#include <cstdint>
#include <string>

#include "commands/drive/DriveSelection.h"
#include "output/json/Json.h"

class PhysicalDevice;

namespace driveview {
// printf-style formatting into a string (at most 255 characters).
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
}  // namespace driveview

class DriveViewSink {
public:
    virtual ~DriveViewSink() {}
    // A "Detailed Status" row of the drive.
    virtual void row(const DriveLocation& where, const std::string& message, const std::string& errorType,
                     int status) = 0;
    // A failure row with the last library command's message and type (or
    // the fallback text when it has none); the command result takes the
    // status.
    virtual void failedRow(const DriveLocation& where, int status, const std::string& fallback = std::string()) = 0;
    // A row with the last library command's message and type and the status
    // as it is (success included).
    virtual void lastResponseRow(const DriveLocation& where, int status) = 0;
    virtual void setResult(uint8_t result) = 0;
    virtual void setOperationName(const std::string& name) = 0;
    virtual json::Array& responseArray() = 0;
    virtual json::Object& responseData() = 0;
    virtual json::Array& smartData() = 0;
    // The PHY counter legend goes under "Response Data" at the end.
    virtual void wantPhyLegend() = 0;
    // Ends the whole command with a description; returns the code.
    virtual int endCommand(int rc, const std::string& description) = 0;
};

// One drive's view. Each returns false to go on with the next drive, or
// true after ending the command (its code in *rc).
struct DriveView {
    PhysicalDevice* drive;
    DriveLocation where;
    std::string path;       // "/cX/eE/sS"
    json::Object driveRow;  // "EID:Slt", "PID"
    DriveViewSink& sink;
};

namespace driveview {
// The value of a report field whose read failed.
extern const char kReadFailed[];

// The reads behind one drive's report. A read that fails marks its fields
// with kReadFailed; the first failure becomes the drive's "Detailed Status"
// row (its message decoded while it is the last command's) and status.
class ReportReads {
public:
    explicit ReportReads(DriveView& view) : view_(view) {}
    // Whether the read succeeded.
    bool ok(int status);
    // The view's result of the first failed read (readResult), 0 while none.
    int status() const { return result_; }

private:
    DriveView& view_;
    int status_ = 0;
    int result_ = 0;
};

// The view's result of a drive read that failed with status: 53 when the
// drive itself answered the command (its own SCSI or NVMe status), as
// every view exits for a drive's own failed command; else the status.
// Asked right after the read, while it is the last library command.
int readResult(int status);
}  // namespace driveview

// The SMART report of one drive by protocol, into its section; the first
// failed read sets driveStatus. The NVMe report shows nothing (shown false)
// when its log cannot be read.
void scsiSmartReport(DriveView& view, json::Object& section, int& driveStatus);
void ataSmartReport(DriveView& view, json::Object& section, int& driveStatus);
void nvmeSmartReport(DriveView& view, json::Object& section, int& driveStatus, bool& shown);

bool showPhyErrorCounters(DriveView& view, int* rc);
bool showSmartRaw(DriveView& view, int* rc);
bool showSmartInformation(DriveView& view, int* rc);

// The legend of the SAS PHY counter table.
std::string phyCounterLegend();
