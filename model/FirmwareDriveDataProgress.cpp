// The progress of the background operation running on a drive.
#include <cstring>
#include <cstdio>

#include "facade/VantorumFacade.h"
#include "model/DriveRecords.h"
#include "model/FirmwareDriveData.h"
#include "model/FirmwareDriveDataText.h"

using namespace drv;

namespace {
const char* operationText(uint8_t pdOp)
{
    switch (pdOp) {
    case 1: return "Rebuild";
    case 2: return "Patrol Read";
    case 3: return "Clear";
    case 4: return "Replace Drive";
    case 5:
    case 6: return "Erase";
    case 7: return "Reconfigure";
    default: return "None";
    }
}
}  // namespace

// Seconds left of an operation at progval (0..65535) after elapsed seconds,
// in single precision as the firmware's estimate is made; 0 without progress.
uint32_t driveSecondsLeft(uint16_t progval, uint32_t elapsedSecs)
{
    if (progval == 0)
        return 0;
    float percent = 100.0f * static_cast<float>(progval) / 65535.0f;
    float left = static_cast<float>(elapsedSecs) / percent * (100.0f - percent);
    if (!(left > 0.0f))
        return 0;
    if (left >= 4294967295.0f)
        return 0xFFFFFFFFu;
    return static_cast<uint32_t>(left);
}

// "%d Seconds", "%d Minutes", "%d Hours %d Minutes" or "%d Days %d Hours %d Minutes".
std::string driveTimeLeftText(uint32_t seconds)
{
    char text[64];
    if (seconds <= 59) {
        std::snprintf(text, sizeof text, "%u Seconds", seconds);
        return text;
    }
    uint32_t m = seconds / 60;
    if (m <= 59)
        std::snprintf(text, sizeof text, "%u Minutes", m);
    else if (m <= 1439)
        std::snprintf(text, sizeof text, "%u Hours %u Minutes", m / 60, m % 60);
    else
        std::snprintf(text, sizeof text, "%u Days %u Hours %u Minutes", m / 1440, (m % 1440) / 60, (m % 1440) % 60);
    return text;
}

int FirmwareDriveData::getProgress(fw::Answer* progress)
{
    uint16_t pid = kNoId16;
    int rc = getDeviceId(&pid);
    if (rc != 0) {
        // The drive's progress does not need its information: the id the
        // drive list gave it names it.
        if (!pdId_ || pdId_->getPersistentId() == kNoId16)
            return rc;
        pid = pdId_->getPersistentId();
    }
    // One read serves every view of this process: the bytes that arrived.
    if (!progressRead_) {
        fw::HeldAnswer read;
        uint32_t status = VantorumFacade::getInstance()->getDriveProgress(getLibCtrlId(), pid, &read);
        if (status != 0)
            return static_cast<int>(status);
        progress_.assign(read.bytes(), read.bytes() + read.arrived());
        progressRead_ = true;
    }
    *progress = fw::Answer(progress_.data(), progress_.size());
    return 0;
}

int FirmwareDriveData::PdProgInfo(json::Object& row)
{
    int rc = getKvPdInfo(false, false, false);
    if (rc != 0)
        return rc;
    uint16_t enclId = kNoId16;
    uint8_t deviceType = 255;
    getEnclDeviceId(&enclId);
    getRecordingTechnology(&deviceType);
    if (deviceType == 1)
        return 0;
    fw::Answer record;
    rc = getProgress(&record);
    if (rc != 0)
        return rc;
    const ReplyArrayView elements(record, kProgressElementMin);
    if (elements.available() == 0 || elements.count() == 0 || elements.at(0)[24] == 0)
        return 0;
    const uint8_t* e = elements.at(0);
    const uint8_t pdOp = e[24];
    const uint8_t* block = e + 36;
    const uint8_t state = block[0] & 0x03;
    const bool suspended = (block[0] & 0x04) != 0;
    const uint16_t progval = u16(block, 2);
    const uint32_t elapsed = u32(block, 4);

    row["EID:Slt"] = json::String(drvtext::enclSlotText(enclId, filled(staticTwin_, 20, 2), u16(staticInfo_, 20)));
    if (filled(staticTwin_, 8, 2))
        row["PID"] = json::Number(u16(staticInfo_, 8));
    else
        row["PID"] = json::String("-");
    row["Operation"] = json::String(operationText(pdOp));
    row["Progress%"] = json::String(state == 1 || state == 3 ? std::to_string(progval * 100u / 65535u) : "-");
    row["Status"] = json::String(suspended ? "Suspended" : "In progress");
    row["Estimated Time Left"] =
        json::String(state == 3 ? driveTimeLeftText(driveSecondsLeft(progval, elapsed)) : std::string("-"));
    return 0;
}
