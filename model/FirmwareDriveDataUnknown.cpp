// Fields read from the drive itself whose read failed: each is shown as
// "Unknown" (never blank, 0 or a state derived from it), and the command
// that shows it reports the failed read.
#include <cstdint>

#include "model/DriveRecords.h"
#include "model/FirmwareDriveData.h"
#include "storagelib/abi/Kv8DriveRecords.h"

using namespace drv;

namespace {
constexpr size_t kAnyUnit = SIZE_MAX;

// Whether a member is there and shows this text.
bool shows(const json::Object& row, const char* key, const char* text)
{
    json::Object::const_iterator it = row.find(key);
    return it != row.end() && it->element == json::UnknownElement(json::String(text));
}
}  // namespace

bool FirmwareDriveData::capacityUnknown(size_t unit) const
{
    return dynamicReadFailed(KV8_PD_READ_FAILED_UNIT_COUNT) || unitReadFailed(unit, KV8_PD_READ_FAILED_CAPACITY);
}

bool FirmwareDriveData::modelUnknown(uint8_t interfaceType) const
{
    switch (interfaceType) {
    case 1:
        return scsiInquiryFailed();
    case 2:
    case 3:
        // The identify data gives the model; without it, the SCSI data.
        return identifyFailed() || (identifyLength() == 0 && scsiInquiryFailed());
    default:
        return false;
    }
}

void FirmwareDriveData::markFailedRowFields(json::Object& row, uint8_t interfaceType) const
{
    // A member shown as its "not there" text because its read failed.
    auto unknownIf = [&](const char* key, bool failed, const char* absent) {
        if (failed && shows(row, key, absent))
            row[key] = json::String(failedField());
    };
    const bool capacity = capacityUnknown(kAnyUnit);
    unknownIf("Status", capacity, "Unknown");
    unknownIf("Size", capacity, "-");
    unknownIf("SeSz", capacity, "-");
    unknownIf("SED_Type", staticReadFailed(KV8_PD_READ_FAILED_SED), "-");
    unknownIf("Med", staticReadFailed(KV8_PD_READ_FAILED_MEDIA), "Unknown");
    if (modelUnknown(interfaceType) && row.find("Model") != row.end())
        row["Model"] = json::String(failedField());
    if (dynamicReadFailed(KV8_PD_READ_FAILED_UNIT_COUNT) && row.find("LU/NS Count") != row.end())
        row["LU/NS Count"] = json::String(failedField());
}

void FirmwareDriveData::markFailedUnitFields(json::Object& row, size_t unit, bool statusShown, bool sizeShown) const
{
    if (!capacityUnknown(unit))
        return;
    if (!statusShown)
        row["Status"] = json::String(failedField());
    if (!sizeShown)
        row["Size"] = json::String(failedField());
}
