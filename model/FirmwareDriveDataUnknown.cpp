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

bool FirmwareDriveData::hasUnits() const
{
    if (!kvPdDynamicInfoPtr_ || !dynamicTwin_)
        return false;
    return (filled(dynamicTwin_, 33, 1) && kvPdDynamicInfoPtr_[33] != 0) ||
           dynamicReadFailed(KV8_PD_READ_FAILED_UNIT_COUNT);
}

bool FirmwareDriveData::unitListIncomplete() const { return unitReadFailed(kAnyUnit, KV8_PD_READ_FAILED_UNIT_LIST); }

bool FirmwareDriveData::capacityUnknown(size_t unit) const
{
    if (unit == kAnyUnit && unitListIncomplete())
        return true;
    return unitReadFailed(unit, KV8_PD_READ_FAILED_CAPACITY);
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

void FirmwareDriveData::markFailedRowFields(json::Object& row, uint8_t interfaceType, bool rawShown,
                                            bool blockKnown) const
{
    // A member shown as its "not there" text because its read failed.
    auto unknownIf = [&](const char* key, bool failed, const char* absent) {
        if (failed && shows(row, key, absent))
            row[key] = json::String(failedField());
    };
    // A member whose figure was made of what could be read, and so is not
    // the drive's.
    auto unknownWhen = [&](const char* key, bool failed) {
        if (failed && row.find(key) != row.end())
            row[key] = json::String(failedField());
    };
    const bool capacity = capacityUnknown(kAnyUnit);
    const bool partial = unitListIncomplete();
    unknownIf("Status", capacity, "Unknown");
    unknownWhen("Status", partial);
    unknownIf("Size", capacity, "-");
    // The raw size sums the units' sizes; the coerced size is the
    // firmware's, per unit, in blocks of the size read from the drive.
    unknownWhen("Size", rawShown ? capacity : partial || (capacity && !blockKnown));
    unknownIf("SeSz", capacity, "-");
    unknownIf("SED_Type", staticReadFailed(KV8_PD_READ_FAILED_SED), "-");
    unknownIf("Med", staticReadFailed(KV8_PD_READ_FAILED_MEDIA), "Unknown");
    if (modelUnknown(interfaceType) && row.find("Model") != row.end())
        row["Model"] = json::String(failedField());
    // A count read that failed, or a unit list that may lack units: the
    // rows shown are not all of the drive's.
    unknownWhen("LU/NS Count", dynamicReadFailed(KV8_PD_READ_FAILED_UNIT_COUNT) || partial);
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
