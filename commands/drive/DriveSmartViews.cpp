// "/cx/ex/sx show smart" (the drive's raw SMART data) and
// "show smartinformation", whose report each protocol builds in its own file:
// DriveSmartScsi.cpp (SAS), DriveSmartAta.cpp (SATA), DriveSmartNvme.cpp.
#include "commands/drive/DriveViews.h"

#include "facade/VantorumFacade.h"
#include "model/PhysicalDevice.h"
#include "output/Output.h"
#include "output/ResultReporter.h"
#include "storagelib/abi/Vt8LibTypes.h"

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

// Holds the text and status helpers shared by the drive reports, and the two commands that show
// SMART data. showSmartRaw dumps one block as hex, while showSmartInformation asks for the
// interface type and passes an empty section to the matching report. Both separate the raw status
// of a read, used for the drive's row, from the result that readResult derives for the command. A
// report can be shown and still set a failing result.
std::string driveview::format(const char* fmt, ...)
{
    // vsnprintf cuts longer text at 255 characters, so this suits single fields, not whole dumps.
    char text[256];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    return text;
}

const char driveview::kReadFailed[] = "Read failed";

// Looks at the library's last outcome, so call it straight after the read that gave this status,
// before another command is sent.
int driveview::readResult(int status)
{
    if (status == 0)
        return 0;
    // An NVMe drive's own error comes back as the library's NVMe status
    // (the IOC carried the command: no IOC status of its own).
    const VantorumFacade::CommandOutcome& last = VantorumFacade::lastOutcome();
    // The outcome is trusted only if its code equals this status. An error from the drive itself
    // becomes the common kDeviceReadFailedStatus; anything else passes through unchanged.
    const bool ownAnswer = static_cast<int>(last.code) == status &&
                           (last.origin == StatusOrigin::Device || last.code == VT8_STATUS_FW_NVME_ENCAP);
    return ownAnswer ? kDeviceReadFailedStatus : status;
}

bool driveview::ReportReads::ok(int status)
{
    if (status == 0)
        return true;
    // Only the first failure sets the status and adds a failed row. Later ones just return false,
    // so a drive with several unreadable pages is reported once.
    if (status_ == 0) {
        status_ = status;
        result_ = readResult(status);
        view_.sink.failedRow(view_.where, status);
    }
    return false;
}

namespace {

constexpr int kFormatText = 2;
constexpr uint8_t kSas = 1, kSata = 2, kNvme = 3;

using driveview::format;

// Enclosure 252 and slot 3 end the key in "/e252/s3", which keeps drives apart in the shared
// response object.
std::string sectionKey(const char* what, const DriveView& view)
{
    return format("%s /%s/e%d/s%d", what, ResultReporter::getControllerLabel(), view.where.enclId, view.where.slot);
}

}  // namespace

bool showSmartRaw(DriveView& view, int*)
{
    std::vector<uint8_t> data(512);
    const int status = view.drive->getDriveSmartInfo(data.data());
    const int result = driveview::readResult(status);
    if (status != 0) {
        // The drive keeps its entry: its data could not be read.
        if (getOutputFormat() == kFormatText) {
            view.sink.responseData()[sectionKey("Smart Data Info", view)] = json::String("Unknown");
        } else {
            json::Object entry;
            entry["EID:Slt"] = json::String(view.where.key);
            entry["PID"] = json::Number(view.where.deviceId);
            entry["Smart Info"] = json::String("Unknown");
            view.sink.smartData().pushBack(entry);
        }
    } else {
        std::string text;
        // 512 bytes at three characters each make 1536.
        text.reserve(1536);
        // Room for two digits, the space and the terminator.
        char hex[4];
        for (uint8_t b : data) {
            std::snprintf(hex, sizeof hex, "%02x ", b);
            text += hex;
        }
        if (getOutputFormat() == kFormatText) {
            view.sink.responseData()[sectionKey("Smart Data Info", view)] = json::String(text, 1);
        } else {
            json::Object entry;
            entry["EID:Slt"] = json::String(view.where.key);
            entry["PID"] = json::Number(view.where.deviceId);
            entry["Smart Info"] = json::String(text, 1);
            view.sink.smartData().pushBack(entry);
        }
    }
    view.sink.setOperationName("Show Drive Smart Info");
    view.sink.lastResponseRow(view.where, status);
    // The row above carries the raw status, while the command's result is the mapped one, cut to
    // its low 8 bits.
    if (status != 0)
        view.sink.setResult(static_cast<uint8_t>(result & 0xFF));
    return false;
}

bool showSmartInformation(DriveView& view, int*)
{
    view.sink.setOperationName("Show Drive Smart Information");
    // Zero matches none of the three types, so if the call leaves it unset no report is built.
    uint8_t interfaceType = 0;
    view.drive->getInterfaceType(&interfaceType);
    const std::string key = sectionKey("Drive Smart Information", view);
    json::Object section;
    int driveStatus = 0;
    bool shown = true;
    if (interfaceType == kSas) {
        scsiSmartReport(view, section, driveStatus);
        shown = section.size() > 0;
    } else if (interfaceType == kSata) {
        ataSmartReport(view, section, driveStatus);
        shown = section.size() > 0;
    } else if (interfaceType == kNvme) {
        // This report sets shown itself; for the other two, a section with no entries means there
        // is nothing to show.
        nvmeSmartReport(view, section, driveStatus, shown);
    } else {
        shown = false;
    }
    if (shown)
        view.sink.responseData()[key] = section;
    // Independent of shown: a SAS report with some unreadable pages is printed and still sets the
    // result.
    if (driveStatus != 0)
        view.sink.setResult(static_cast<uint8_t>(driveStatus & 0xFF));
    return false;
}
