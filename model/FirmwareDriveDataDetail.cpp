// The drive detail document: the drive's summary row, its LU/NS table, the
// legend and one detailed-information object in four sections (identity and
// capacity; capabilities and security; paths, connectors and hot spare;
// logical units, compliance and inquiry data).
#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <utility>
#include <vector>

#include "output/DebugLog.h"
#include "output/ResultCatalogue.h"
#include "output/TextFormat.h"
#include "facade/VantorumFacade.h"
#include "model/DriveRecords.h"
#include "model/ModelLinks.h"
#include "model/FirmwareDriveData.h"
#include "storagelib/abi/Kv8DriveRecords.h"
#include "model/FirmwareDriveDataText.h"
#include "model/PhysicalDevice.h"
#include "model/Spare.h"
#include "output/ResultReporter.h"
#include "output/Output.h"

using namespace drv;

namespace {
// Value getOutputFormat() gives for a text listing. In that format the document's keys carry the
// drive's place, such as "Drive /c0/e252/s4"; in the other formats the keys are fixed strings.
constexpr int kTextListing = 2;
// Wall-clock times of the firmware start at 1999-12-25 00:00:00 UTC.
constexpr uint64_t kWallClockThresholdMs = 946079999999ull;

// Folds a feature query into one yes or no: a query that fails counts as the feature being off, so
// the rows it gates are left out instead of being shown as unknown.
bool featureOn(Controller* controller, CtrlDataLink::Feature feature)
{
    // Starts at 0 so that a query which succeeds without setting the flag also reads as off.
    uint8_t flag = 0;
    return ctrlDataLink().isFeatureSupported(controller, feature, flag) == 0 && flag == 1;
}

// Whether the host sees a drive in this state (JBOD): only such a drive has
// an operating-system name.
bool hostSees(uint16_t fwState)
{
    // The top four bits are masked off because the state sits in the low twelve: 0x1005 gives base
    // 5 and counts as seen by the host, 0x1002 gives 2 and does not.
    const uint16_t base = fwState & 0x0FFF;
    return base == 4 || base == 5;
}

// Whether a drive in this state is a member of a drive group.
bool configuredState(uint16_t fwState) { return (fwState & 0x0FFF) == 2; }

// A name that was not found although the drive may have one: a read of the
// lookup failed.
bool osNameUnknown(Controller* controller, uint16_t fwState)
{
    // The state is tested first, so the name list is consulted just for drives that can have a
    // name. An empty name with a complete list means the drive has none, and no row is made.
    return hostSees(fwState) && !configDataLink().isOSDriveNameListComplete(controller);
}

// The separate declaration carries the printf attribute, which lets the compiler check arguments
// against the format; GCC does not accept the attribute at this position on a definition. The 1
// and 2 are the positions of the format and of the first variable argument.
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* fmt, ...)
{
    // The variable arguments must be ended with va_end after use, so the text is kept in a local
    // and returned afterwards.
    va_list args;
    va_start(args, fmt);
    std::string text = formatCText(512, fmt, args);
    va_end(args);
    return text;
}
}  // namespace

// Turns a block count into a size in the controller's units, followed by the count itself in hex:
// 4096 blocks end in " [0x1000 Sectors]". The block size is needed for the conversion, so callers
// pass the one belonging to the same drive or unit.
std::string FirmwareDriveData::sizeText(uint64_t blocks, uint16_t blockSize, uint8_t units) const
{
    // When the controller's size units could not be read, no figure can be scaled correctly, so
    // the whole text is "Unknown" and the sector count is dropped with it.
    if (units == CtrlDataLink::kSizeUnitsUnread)
        return "Unknown";
    return drvtext::sizeKiB(drvtext::blocksToKiB(blocks, blockSize), units) +
           format(" [0x%" PRIx64 " Sectors]", blocks);
}

// The drive's summary row, under its place in a text listing; the place.
std::string FirmwareDriveData::putSummary(json::Object& document, const char* controllerName, uint16_t enclId,
                                          uint16_t slot, bool textListing)
{
    // With controller name "c0", enclosure 252 and slot 4 this gives "/c0/e252/s4". A null
    // controller name becomes an empty string, because passing null to %s is undefined.
    const std::string place = format("/%s/e%d/s%d", controllerName ? controllerName : "", enclId, slot);
    json::Object summary;
    PdInfo(summary);
    if (textListing) {
        // A text listing takes the row inside a one-element array under a key that names the
        // drive; the other formats take the bare object under a fixed key.
        json::Array wrapped;
        wrapped.pushBack(std::move(summary));
        document["Drive " + place] = std::move(wrapped);
    } else {
        document["Drive Information"] = std::move(summary);
    }
    // The place is returned so that the caller builds the keys of the LU/NS table and of the
    // detailed section from the same string as this row.
    return place;
}

// Builds the document in three steps: controller-wide answers first, then the drive's records
// through getKvPdInfo, then the summary row, the four sections and the LU/NS table. It returns 0
// on success and otherwise the code of the failed read, even when a summary row was still written.
int FirmwareDriveData::PdInfoDetail(json::Object& document, const char* controllerName)
{
    bool reprovisionAllowed = false;
    // Whether the drive may be reprovisioned is one of the erase types it
    // offers: when it cannot be read, so is the list.
    const bool allowedOpsUnread =
        isReprovisionAllowed(&reprovisionAllowed) != 0 && !VantorumFacade::lastOutcome().notHere;
    // Kept apart from reprovisionAllowed: section 2 adds the PSID variant when both are true, so
    // this flag has no effect by itself.
    const bool reprovisionPsid = featureOn(controller_, CtrlDataLink::FEATURE_DRIVE_REPROVISION_PSID);
    // The return code is not used: units keeps the starting value 1 unless the call sets it. The
    // call may also report that the units are unread, which sizeText tests for.
    uint8_t units = 1;
    ctrlDataLink().getSupportedSizeBaseUnits(controller_, units);

    const bool textListing = getOutputFormat() == kTextListing;
    // The records must be loaded before the id getters and the sections below, which read them
    // through the object's members. The return code separates three cases: loaded, no drive there,
    // and a drive whose records could not be read.
    int rc = getKvPdInfo(true, true, false);
    if (rc != 0 && readNotHere_) {
        debugLog(4, "PdDataRez::PdInfoDetail - Getting PD Info failed:%d", rc);
        // The document is left untouched here: neither a row nor the legend is added for a drive
        // that does not exist.
        return rc;   // no drive there
    }
    if (rc != 0) {
        debugLog(4, "PdDataRez::PdInfoDetail - Getting PD Info failed:%d", rc);
        // The drive keeps its row, placed where the drive list put it (its
        // information, or its units, could not be read: the row says what
        // is unknown); the detail made of those records is not shown.
        uint16_t enclId = pdId_ ? pdId_->getEnclId() : kNoId16, slot = pdId_ ? pdId_->getSlotNumber() : kNoId16;
        // The ids from the drive list are the starting point; when the drive's information did
        // arrive, its own enclosure and slot replace them.
        if (infoCached()) {
            getEnclDeviceId(&enclId);
            getSlotNumber(&slot);
        }
        putSummary(document, controllerName, enclId, slot, textListing);
        document["Legacy Message"] = json::String(getLegend());
        // The failure is still reported to the caller although the document now holds a row and
        // the legend.
        return rc;
    }
    // The getters' return codes are not checked, so these starting values stand for "no id" and
    // state 0 if a getter does not set its result.
    uint16_t enclId = kNoId16, deviceId = kNoId16, slot = kNoId16, fwState = 0;
    uint8_t interfaceType = 0;
    getEnclDeviceId(&enclId);
    getDeviceId(&deviceId);
    getSlotNumber(&slot);
    getFwState(&fwState);
    getInterfaceType(&interfaceType);

    // The summary is written before the detail, and its place string is reused in the keys below.
    const std::string place = putSummary(document, controllerName, enclId, slot, textListing);
    debugLog(4, "PdDataMf::PdInfoDetail - inquiryDataLength:%d driveScsiInquiryLength:%d vpd83DataLength:%d",
           identifyLength(), scsiInquiryLength(), vpd83Length());

    // The four sections fill this one object in turn. A section can overwrite a key set earlier,
    // so the order of the calls matters if two of them ever use the same key.
    json::Object detail;
    addIdentitySection(detail, units, interfaceType);
    addCapabilitySection(detail, reprovisionAllowed, reprovisionPsid, enclId, deviceId, interfaceType,
                         allowedOpsUnread);
    addPathSection(detail, deviceId, interfaceType);
    // The table is collected into its own array because it sits beside the detailed object in the
    // document, not inside it.
    json::Array luRows;
    getAllLunInfo(luRows);
    addLuSection(detail, controllerName, enclId, slot, deviceId, fwState, units);
    // A drive without LU/NS rows gets no table at all, rather than an empty one.
    if (!luRows.empty())
        document[textListing ? "LU/NS Information for Drive " + place + " " : std::string("LU/NS Information")] =
            std::move(luRows);
    document["Legacy Message"] = json::String(getLegend());
    document[textListing ? "Drive " + place + " - Detailed Information" : std::string("Drive Detailed Information")] =
        std::move(detail);
    return 0;
}

// ---- section 1: identity and capacity -------------------------------------------

void FirmwareDriveData::addIdentitySection(json::Object& detail, uint8_t units, uint8_t interfaceType)
{
    // Values are read from a record and checked against its twin at the same offset and width: the
    // twin tells whether the field was filled. An unfilled field makes no row, unless a failed
    // read is known to be the cause, in which case the row holds failedField().
    const uint8_t* st = staticInfo_;
    const uint8_t* dyn = kvPdDynamicInfoPtr_;
    const bool shield = featureOn(controller_, CtrlDataLink::FEATURE_SHIELD_STATE);

    // Both tests are needed: the controller must have the feature, and this drive's answer must
    // hold the field.
    if (shield && filled(dynamicTwin_, 39, 1))
        detail["Shield Counter"] = json::Number(dyn[39]);
    if (featureOn(controller_, CtrlDataLink::FEATURE_DRIVE_TEMPERATURE) && filled(dynamicTwin_, 36, 2)) {
        // The two bytes are read as a signed number, so 0xFFFB becomes -5 and temperatures below
        // zero come out right. The value 255 makes no row.
        int16_t temperature = static_cast<int16_t>(u16(dyn, 36));
        if (temperature != 255)
            detail["Temperature(C)"] = json::Number(temperature);
    } else if (featureOn(controller_, CtrlDataLink::FEATURE_DRIVE_TEMPERATURE) &&
               dynamicReadFailed(KV8_PD_READ_FAILED_TEMPERATURE)) {
        // Reached when the field is not filled. The row then appears only if the temperature read
        // is known to have failed; a drive that simply gives no temperature stays without the row.
        detail["Temperature(C)"] = json::String(failedField());
    }
    // The row exists for the value 20 alone; a drive with another value shows no recording
    // technology.
    if (filled(staticTwin_, 17, 1) && st[17] == 20)
        detail["Recording Technology"] = json::String("SMR");

    const uint32_t identifyLen = identifyLength();
    const uint32_t scsiLen = scsiInquiryLength();
    // The identify data and the SCSI INQUIRY data, each read within what
    // the drive answered.
    const fw::DeviceAnswerView identify = identifyAnswer();
    const fw::DeviceAnswerView scsi = scsiInquiryAnswer();
    // The argument is the end of the range, one past the last byte. A field at offset 4 of 20
    // bytes therefore needs identifyHas(24), and one at offset 64 of 8 bytes needs
    // identifyHas(72). A short answer fails the test and the next source is tried.
    auto identifyHas = [&](size_t end) { return identifyLen != 0 && identify.holds(0, end); };
    auto scsiHas = [&](size_t end) { return scsiLen != 0 && scsi.holds(0, end); };
    // Does no length check of its own: callers must first have asked identifyHas or scsiHas for at
    // least at + width.
    auto text = [](const fw::DeviceAnswerView& data, size_t at, size_t width) {
        return drvtext::printable(data.part(at, width).bytes(), width);
    };
    // The strings come as one run: serial number in bytes 0-19, model in 20-59, firmware revision
    // in 60-67. For other interface types the string is empty, so the size tests of 20, 60 and 68
    // below fail by themselves.
    const std::string ataStrings = interfaceType == 2 && identifyLen != 0 ? getAtaIdentifyStrings() : std::string();

    // Serial number: the unit serial number page when the drive lists it,
    // else the identify data.
    bool pageListed = interfaceType != 3 && isDrivePageSupported(0x80);
    bool gotSerial = false;
    if (pageListed) {
        debugLog(4, "PdDataMf::PdInfoDetail - Unit serial number page is supported");
        std::string serial;
        // There are three outcomes: a serial number is shown, a failed read is shown as failed,
        // and a successful but empty answer leaves the row out. In the last two the identify data
        // is not tried as a substitute.
        const int serialRc = getVPDPage80(serial);
        if (serialRc == 0 && !serial.empty()) {
            // trimString is given a plain char pointer, so it works on a private copy that ends in
            // a null character.
            std::vector<char> text(serial.begin(), serial.end());
            text.push_back('\0');
            detail["Serial Number"] = json::String(trimString(text.data()));
            gotSerial = true;
        } else if (serialRc != 0) {
            detail["Serial Number"] = json::String(failedField());
        }
    } else if (interfaceType != 3 && vpdPagesFailed_) {
        // Whether the drive has the page, and so where its serial number
        // comes from, is not known.
        detail["Serial Number"] = json::String(failedField());
    } else if (interfaceType == 3 && identifyHas(24)) {
        // Serial number at 4, model at 24 and firmware revision at 64 are the places the NVMe
        // Identify Controller data gives them, with widths 20, 40 and 8.
        detail["Serial Number"] = json::String(text(identify, 4, 20));
    } else if ((interfaceType == 2 || interfaceType == 3) && identifyFailed()) {
        // Stands before the ATA strings, so for interface type 2 a failed identify read is
        // reported as failed even if some strings are at hand.
        detail["Serial Number"] = json::String(failedField());
    } else if (interfaceType == 2 && ataStrings.size() >= 20) {
        // Leading blanks are skipped by hand and the width shrinks by the same number, so the read
        // stays within the 20 serial bytes. Three blanks leave 17 bytes from offset 3; twenty
        // blanks leave a width of 0.
        size_t skip = 0;
        while (skip < 20 && std::isspace(static_cast<unsigned char>(ataStrings[skip])))
            ++skip;
        detail["Serial Number"] =
            json::String(drvtext::printable(reinterpret_cast<const uint8_t*>(ataStrings.data()) + skip, 20 - skip));
    }
    debugLog(4, "PdDataMf::PdInfoDetail - GotSerialNumber:%d", gotSerial ? 1 : 0);

    // Standard INQUIRY data holds the vendor in bytes 8-15, the product in 16-31 and the revision
    // in 32-35, hence the ends 16, 32 and 36 tested in this section.
    if (scsiHas(16))
        detail["Vendor"] = json::String(text(scsi, 8, 8));
    else if (scsiInquiryFailed())
        detail["Vendor"] = json::String(failedField());

    const std::string scsiModel = scsiHas(32) ? text(scsi, 16, 16) : std::string();
    // Type 1 takes the model from the INQUIRY data. Types 2 and 3 prefer the identify data, which
    // has 40 bytes for it, and fall back to the 16-byte INQUIRY product when the identify data is
    // missing or too short.
    if (interfaceType == 1 && scsiHas(32)) {
        detail["Model"] = json::String(scsiModel);
    } else if (interfaceType == 2 && ataStrings.size() >= 60) {
        detail["Model"] = json::String(
            drvtext::trimRight(drvtext::printable(reinterpret_cast<const uint8_t*>(ataStrings.data()) + 20, 40)));
    } else if (interfaceType == 3 && identifyHas(64)) {
        detail["Model"] = json::String(text(identify, 24, 40));
    } else if ((interfaceType == 2 || interfaceType == 3) && scsiHas(32)) {
        detail["Model"] = json::String(scsiModel);
    }
    // Comes after the choice above on purpose: when the model is not known, this replaces whatever
    // a fallback source has put there.
    if (modelUnknown(interfaceType))
        detail["Model"] = json::String(failedField());

    if (vpd83Length() != 0) {
        std::string wwn = getWwnText();
        // "NA" means the page was read but holds no usable name; a page that could not be read
        // takes the other branch and shows as failed.
        detail["WWN"] = json::String(wwn.empty() ? "NA" : wwn);
    } else if (vpd83Failed()) {
        detail["WWN"] = json::String(failedField());
    }

    std::string revision;
    // The same preference as for the model: the identify data's eight characters first, then the
    // four-character INQUIRY revision. If neither source is long enough, the row is left out.
    if (interfaceType == 2) {
        if (ataStrings.size() >= 68)
            revision = drvtext::printable(reinterpret_cast<const uint8_t*>(ataStrings.data()) + 60, 8);
        else if (scsiHas(36))
            revision = text(scsi, 32, 4);
        if (!revision.empty())
            detail["Firmware Revision Level"] = json::String(revision);
    } else if (interfaceType == 1) {
        if (scsiHas(36)) {
            detail["Firmware Revision Level"] = json::String(text(scsi, 32, 4));
            // The release number sits on the vendor-specific page 0xC0, so the page is requested
            // only from a drive that lists it.
            if (isDrivePageSupported(0xC0)) {
                std::string release;
                const int releaseRc = getFirmwareReleaseNumber(release);
                if (releaseRc != 0)
                    detail["Firmware Release Number"] = json::String(failedField());
                else if (!release.empty() && release[0] != '\0')
                    detail["Firmware Release Number"] =
                        json::String(drvtext::printable(reinterpret_cast<const uint8_t*>(release.data()), 8));
            }
        }
    } else if (interfaceType == 3) {
        if (identifyHas(72))
            revision = text(identify, 64, 8);
        else if (scsiHas(36))
            revision = text(scsi, 32, 4);
        if (!revision.empty())
            detail["Firmware Revision Level"] = json::String(revision);
    }

    // The revision comes from the same data as the model.
    if (modelUnknown(interfaceType))
        detail["Firmware Revision Level"] = json::String(failedField());

    // The sizes are counts of blocks and mean nothing without the block size, so the whole group
    // depends on it.
    if (luSummary_ && luSummary_->blockSizeFilled) {
        const uint16_t blockSize = luSummary_->blockSize;
        detail["Logical Sector Size"] = json::String(drvtext::sectorSizeText(blockSize, units));
        // The emulation value is the power of two of logical blocks in one physical block: 3 with
        // 512-byte blocks gives 8 * 512 = 4096. The mask keeps the shift below 32, and the 64-bit
        // 1 keeps the result from overflowing an int.
        const uint64_t physical = (uint64_t(1) << (luSummary_->emulation & 31)) * blockSize;
        detail["Physical Sector Size"] = json::String(drvtext::sectorSizeText(physical, units));
        if (luSummary_->rawSizeFilled)
            detail["Raw size"] = json::String(sizeText(luSummary_->rawSize, blockSize, units));
        if (luSummary_->coercedSizeFilled)
            detail["Coerced size"] = json::String(sizeText(luSummary_->coercedSize, blockSize, units));
    }
    {
        // What a failed capacity read (or unit list) leaves unknown: what
        // is not shown, and the figures made of the units that were read.
        const bool capacity = capacityUnknown(SIZE_MAX);
        // Runs after the rows above were written and may overwrite them. SIZE_MAX stands where
        // section 4 passes a unit's index.
        const bool block = luSummary_ && luSummary_->blockSizeFilled;
        const bool exponent = unitReadFailed(SIZE_MAX, KV8_PD_READ_FAILED_PROTECTION);
        const bool coerced = luSummary_ && luSummary_->coercedSizeFilled;
        if (capacity && !block)
            detail["Logical Sector Size"] = json::String(failedField());
        // The physical size is made of the block size and the exponent, so losing either one makes
        // it unknown. With the block size read but the exponent lost, the logical size above stays
        // and just this row is replaced.
        if ((capacity && !block) || exponent)
            detail["Physical Sector Size"] = json::String(failedField());
        // Replaces the raw size even if a figure was written above, because that figure would rest
        // on an incomplete set of capacity reads.
        if (capacity)
            detail["Raw size"] = json::String(failedField());
        // The coerced size comes from another source than the capacity reads, so it is replaced
        // only if it was filled and either its block size is missing or the list of units is
        // incomplete.
        if (coerced && ((capacity && !block) || unitListIncomplete()))
            detail["Coerced size"] = json::String(failedField());
    }
    if (filled(staticTwin_, 22, 1))
        detail["Capable Speed"] = json::String(drvtext::linkSpeedText(st[22]));
    // A filled width of 0 means the width is not known, shown as "Unknown"; 4 is shown as "x4". An
    // unfilled width makes no row.
    if (filled(dynamicTwin_, 30, 1))
        detail["Capable Link Width"] = json::String(dyn[30] ? format("x%d", dyn[30]) : "Unknown");
    if (filled(dynamicTwin_, 31, 1))
        detail["Negotiated Link Width"] = json::String(dyn[31] ? format("x%d", dyn[31]) : "Unknown");
    uint8_t dg = 0, span = 0, row = 0;
    uint16_t driveState = 0;
    // Success means the drive has a place in a drive group. Otherwise the row is left out, except
    // for a member drive whose configuration could not be read.
    if (getPdConfigInfo(&dg, &span, &row, nullptr) == 0)
        detail["Drive position"] =
            json::String(format("%s:%d, Span:%d, Row:%d", catalogueTerm("[STR_DRIVEGROUP_OBJ]").c_str(), dg, span, row));
    else if (configDataLink().configurationUnread(controller_) && getFwState(&driveState) == 0 &&
             configuredState(driveState))
        detail["Drive position"] = json::String("Unknown");   // a member whose place was not read
    if (filled(staticTwin_, 10, 2))
        detail["Sequence Number"] = json::Number(u16(st, 10));
    if (bitFilled(dynamicTwin_, 20, 0))
        detail["Commissioned Spare"] = drvtext::yesNo(bit(dyn, 20, 0));
    if (bitFilled(dynamicTwin_, 20, 1))
        detail["Emergency Spare"] = drvtext::yesNo(bit(dyn, 20, 1));

    if (shield) {
        // Read ahead of the filled test for the sake of the log line; the value is put in the
        // document only after the test.
        const uint64_t ms = u64(dyn, 40);
        debugLog(3, "PdDataMf::PdInfoDetail - MilliSeconds:%lld", static_cast<long long>(ms));
        if (filled(dynamicTwin_, 40, 8)) {
            const char* wallKey = "Successful Shield Diagnostics completed on(Localtime yyyy/mm/dd hh:mm:sec)";
            // One field carries three meanings: 0 is no completed diagnostics, a value above the
            // threshold is wall-clock time, and a smaller one counts from boot. So 946080000000 is
            // converted to a date, while 3600000, one hour after boot, is shown as "0x36ee80"
            // under a different key.
            if (ms == 0) {
                detail[wallKey] = json::String("NA");
            } else if (ms > kWallClockThresholdMs) {
                struct tm local;
                // The firmware counts milliseconds and time_t seconds, hence the division. struct
                // tm counts years from 1900 and months from 0, which the format arguments correct.
                if (ctrlDataLink().localTime(static_cast<time_t>(ms / 1000), local))
                    detail[wallKey] = json::String(format("%04d/%02d/%02d %02d:%02d:%02d", local.tm_year + 1900,
                                                          local.tm_mon + 1, local.tm_mday, local.tm_hour,
                                                          local.tm_min, local.tm_sec));
                else
                    detail[wallKey] = json::String("Unknown");
            } else {
                detail["Successful Shield Diagnostics completed on(Milliseconds after boot)"] =
                    json::String(format("0x%" PRIx64, ms));
            }
        }
    }
}

// ---- section 2: capabilities and security -------------------------------------------

void FirmwareDriveData::addCapabilitySection(json::Object& detail, bool reprovisionAllowed, bool reprovisionPsid,
                                     uint16_t enclId, uint16_t deviceId, uint8_t interfaceType, bool allowedOpsUnread)
{
    const uint8_t* st = staticInfo_;
    const uint8_t* dyn = kvPdDynamicInfoPtr_;
    const std::string vd = catalogueTerm("[STR_VD_OBJ]");
    // Adds a Yes/No row when the twin marks the bit as filled. A missing row thus means "not
    // reported" and "No" means the bit was reported as clear. Record and twin must be a matching
    // pair, static with static and dynamic with dynamic.
    auto flag = [&](const char* key, const uint8_t* record, const uint8_t* twin, size_t at, unsigned b) {
        if (bitFilled(twin, at, b))
            detail[key] = drvtext::yesNo(bit(record, at, b));
    };
    // For capabilities that depend on the RAID level, kept in the static record. The key format
    // must hold exactly one %s, which takes the catalogue's term for a virtual drive; the "s"
    // after it forms the plural.
    auto levelFlag = [&](const char* keyFormat, size_t at, unsigned b) {
        if (bitFilled(staticTwin_, at, b))
            detail[format(keyFormat, vd.c_str())] = drvtext::yesNo(bit(st, at, b));
    };

    // Two bits make three answers: bit 0 clear is "No", both set is "Yes", bit 0 alone is
    // "Yes(Unsupported)". Both must be filled, since bit 0 by itself cannot tell the last two
    // apart.
    if (bitFilled(staticTwin_, 12, 0) && bitFilled(staticTwin_, 12, 1))
        detail["SED Capable"] =
            json::String(!bit(st, 12, 0) ? "No" : bit(st, 12, 1) ? "Yes" : "Yes(Unsupported)");
    else if (staticReadFailed(KV8_PD_READ_FAILED_SED))
        detail["SED Capable"] = json::String(failedField());
    flag("ISE Capable", st, staticTwin_, 13, 3);

    // Erase types the drive offers, and those offered per logical unit.
    std::string erase, aue;
    // Only a self-encrypting drive can be reprovisioned: for a drive known
    // not to be one, unread allowed operations leave the list as read.
    const bool knownNotSed = bitFilled(staticTwin_, 12, 0) && !bit(st, 12, 0);
    // Starts from the reprovision query's failure; a failure of the erase query below can also set
    // it. Either one makes the whole list unknown, because it would lack entries.
    bool eraseUnread = allowedOpsUnread && !knownNotSed;
    // Puts the separator before an item only when the list already has one, so "Simple" then
    // "Normal" gives "Simple, Normal" with no stray comma.
    auto append = [](std::string& list, const char* item) {
        if (!list.empty())
            list += ", ";
        list += item;
    };
    if (featureOn(controller_, CtrlDataLink::FEATURE_DRIVE_ERASE)) {
        debugLog(3, "PdDataMf::PdInfoDetail - Calling getDriveSecureEraseInfo");
        fw::HeldAnswer info;
        uint32_t status = VantorumFacadeKV::getInstance()->getDriveSecureEraseInfo(getLibCtrlId(), deviceId, &info);
        debugLog(3, "PdDataMf::PdInfoDetail - getDriveSecureEraseInfo retCode:%d", status);
        // The outcome belongs to the call just made, so it must be read before another request is
        // sent. An answer of "not here" is no failure and leaves the list as it is.
        if (status != 0 && !VantorumFacade::lastOutcome().notHere)
            eraseUnread = true;
        if (status == 0) {
            const ReplyArrayView elements(info, sizeof(KV8_PD_ERASE_PARAMS));
            debugLog(3, "PdDataMf::PdInfoDetail - Erase type count:%d", elements.available());
            // The loop is bounded by the elements the view can give, while the log line prints the
            // number it reports as available.
            for (size_t i = 0; i < elements.count(); ++i) {
                const uint8_t* e = elements.at(i);
                const char* text = nullptr;
                // Byte 12 of an element is the erase type and byte 15 tells, when it is 1, that
                // the type is also offered per logical unit.
                switch (e[12]) {
                case 0x00: text = "Simple"; break;
                case 0x01: text = "Normal"; break;
                case 0x02: text = "Thorough"; break;
                case 0x20: text = "Cryptographic"; break;
                case 0x21: text = "Sanitize Overwrite"; break;
                case 0x22: text = "Sanitize Block"; break;
                case 0x23: text = "Sanitize Freeze Lock"; break;
                case 0x24: text = "Sanitize Antifreeze Lock"; break;
                default: break;
                }
                // A type without a name here is passed over, so newer firmware that reports more
                // types does not produce empty list items.
                if (!text)
                    continue;
                append(erase, text);
                if (e[15] == 1)
                    append(aue, text);
            }
        }
    }
    // Reprovision is not among the erase elements, so it is added from its own query and comes
    // last in the list.
    if (reprovisionAllowed) {
        append(erase, "Reprovision");
        if (reprovisionPsid)
            append(erase, "Reprovision with PSID");
    }
    // "Unknown" wins over a list that was partly built: with the erase query failed and
    // reprovision allowed, the row is "Unknown" and not "Reprovision".
    if (eraseUnread)
        detail["Supported Erase Types"] = json::String("Unknown");
    else if (!erase.empty())
        detail["Supported Erase Types"] = json::String(erase);
    if (!aue.empty())
        detail["Aue Supported Erase Types"] = json::String(aue);

    uint8_t unmapVd = 0, wsUnmapVd = 0;
    // The controller must answer the query and answer with a non-zero value; a failed query hides
    // the rows by RAID level. The plain "Unmap Capable" row below does not depend on it.
    const bool unmap = ctrlDataLink().isUnmapVDSupported(controller_, &unmapVd) == 0 && unmapVd != 0;
    const bool wsUnmap = ctrlDataLink().isWSUnmapVDSupported(controller_, &wsUnmapVd) == 0 && wsUnmapVd != 0;
    if (unmap) {
        levelFlag("Unmap Capable for Single Drive RAID 0 %ss", 12, 2);
        levelFlag("Unmap Capable for RAID 0 %ss", 12, 3);
        levelFlag("Unmap Capable for RAID 1 %ss", 12, 4);
        levelFlag("Unmap Capable for RAID 5/6 %ss", 12, 5);
    }
    flag("Unmap Capable", st, staticTwin_, 13, 6);
    // These four flags run on across a byte boundary: bits 6 and 7 of byte 12, then bits 0 and 1
    // of byte 13.
    if (wsUnmap) {
        levelFlag("Writesame Unmap Capable for Single Drive RAID 0 %ss", 12, 6);
        levelFlag("Writesame Unmap Capable for RAID 0 %ss", 12, 7);
        levelFlag("Writesame Unmap Capable for RAID 1 %ss", 13, 0);
        levelFlag("Writesame Unmap Capable for RAID 5/6 %ss", 13, 1);
    }
    flag("Writesame Unmap Capable", st, staticTwin_, 13, 7);
    flag("T10 Rebuild Assist", st, staticTwin_, 13, 2);
    if (featureOn(controller_, CtrlDataLink::FEATURE_T10_POWER_STATE)) {
        flag("T10 Power Mode", st, staticTwin_, 13, 4);
        // flag() adds nothing for an unfilled bit, so a failed read is told apart here from a
        // drive that does not report the mode.
        if (!bitFilled(staticTwin_, 13, 4) && staticReadFailed(KV8_PD_READ_FAILED_T10_POWER))
            detail["T10 Power Mode"] = json::String(failedField());
    }
    if (featureOn(controller_, CtrlDataLink::FEATURE_EKM))
        flag("Needs EKM Attention", dyn, dynamicTwin_, 28, 1);
    flag("Secured By EKM", dyn, dynamicTwin_, 28, 2);
    flag("Makers Authority Enabled", dyn, dynamicTwin_, 28, 4);
    flag("Drive Firmware download Locked", dyn, dynamicTwin_, 28, 5);
    flag("Drive Authority Locked out", dyn, dynamicTwin_, 28, 3);
    // The sense is inverted: a zero byte means certified. This row has no filled test and is
    // therefore present on each drive that reaches this section.
    detail["Certified"] = drvtext::yesNo(certification_[12] == 0);
    flag("Wide Port Capable", dyn, dynamicTwin_, 12, 0);
    flag("ATA Security Enabled", dyn, dynamicTwin_, 27, 0);

    // Type 3 shows the row whenever the byte is filled. Other types show it just for the value 1,
    // and then as "None".
    if (filled(staticTwin_, 25, 1) && (interfaceType == 3 || st[25] == 1)) {
        if (interfaceType == 3) {
            std::string formats;
            // Walks the eight bits of the byte and names two of them: 0x06 gives "PRP, SGL". With
            // neither bit set the row is there but empty.
            for (unsigned mask = 1; mask <= 128; mask <<= 1) {
                if (!(st[25] & mask))
                    continue;
                if (mask == 2)
                    append(formats, "PRP");
                else if (mask == 4)
                    append(formats, "SGL");
            }
            detail["Supported Data Format"] = json::String(formats);
        } else {
            detail["Supported Data Format"] = json::String("None");
        }
    }
    // A rate of 1 makes no row, and 0 on a drive of media type 1 is shown as "Unknown". Other
    // values are shown as they are, provided the media type was read.
    const uint16_t rpm = u16(st, 26);
    if (filled(staticTwin_, 26, 2) && rpm != 1 && filled(staticTwin_, 18, 1) && st[18] == 1) {
        if (rpm == 0)
            detail["Hard Disk Drive RPM"] = json::String("Unknown");
        else
            detail["Hard Disk Drive RPM"] = json::Number(rpm);
    } else if (filled(staticTwin_, 26, 2) && rpm != 1 && staticReadFailed(KV8_PD_READ_FAILED_MEDIA)) {
        detail["Hard Disk Drive RPM"] = json::String(failedField());   // whether it spins is not known
    }

    // The firmware gives the percentage used of an SSD only: when the drive's
    // media type could not be read, that figure tells an SSD and the wear
    // figures stay. Without it no estimate is made: an HDD's power-on hours
    // alone would give the formula's default as if it were a reading.
    uint8_t wear = 0;
    const bool ssd = (filled(staticTwin_, 18, 1) && st[18] == 2) ||
                     (staticReadFailed(KV8_PD_READ_FAILED_MEDIA) && filled(dynamicTwin_, 60, 1));
    if (ctrlDataLink().isFeatureSupported(controller_, CtrlDataLink::FEATURE_SSD_WEAR_GAUGE, wear) == 0 && wear != 0 &&
        ssd) {
        const uint32_t hours = u32(dyn, 56);
        const uint8_t used = dyn[60];
        debugLog(3, "PdDataRez::PdInfoDetail - ssdPOH:%d, ssdPercentUsed:%d", hours, used);
        // 100 doubles as "no usable percentage": it changes only for a used value of 0 to 100, and
        // the estimate in days below is made only when it is no longer 100.
        uint32_t remaining = 100;
        if (filled(dynamicTwin_, 60, 1)) {
            if (used == 255) {
                detail["Estimated Life Remaining in Percent"] = json::String("N/A");
            } else if (used > 100) {
                // The percentage used may exceed 100, so this case is caught before the unsigned
                // subtraction below, which would wrap round.
                detail["Estimated Life Remaining in Percent"] = json::String("0");
            } else {
                remaining = 100u - used;
                detail["Estimated Life Remaining in Percent"] = json::Number(remaining);
            }
        }
        if (filled(dynamicTwin_, 56, 4)) {
            if (hours == 0xFFFFFFFFu) {
                detail["Estimated Life Remaining in Days"] = json::String("N/A");
            } else {
                // 7300 days is both the default, used when no estimate can be made, and the upper
                // limit of an estimate.
                uint32_t days = 7300;
                // remaining < 100 only for used in 1..100: never a division by zero.
                if (hours != 0 && remaining != 100 && used != 0) {
                    // Projects total life from the wear so far and subtracts the hours already
                    // run. With 5000 hours and 10 percent used, 500000 / 10 = 50000 hours in
                    // total, 45000 left, 1875 days. With 1 percent used the result is 20625 days,
                    // which is shown as 7300.
                    days = (hours * 100u / used - hours) / 24u;
                    debugLog(3, "PdDataRez::PdInfoDetail - percentLeft:%d, remainingDays:%d", remaining, days);
                }
                detail["Estimated Life Remaining in Days"] = json::Number(days > 7300 ? 7300 : days);
            }
        }
    }

    flag("Drive Ready for Firmware Update", dyn, dynamicTwin_, 17, 2);
    flag("Drive media format is corrupt", dyn, dynamicTwin_, 17, 3);
    std::string osName;
    uint16_t fwState = 0;
    getFwState(&fwState);
    // Three results are kept apart: a name, an empty name that counts as failed if the lookup was
    // incomplete, and a failed call. For a drive the host does not see, the last two leave the row
    // out.
    if (configDataLink().getOSDriveName(controller_, deviceId, osName) == 0) {
        if (!osName.empty())
            detail["OS Drive Name"] = json::String(osName);
        else if (osNameUnknown(controller_, fwState))
            detail["OS Drive Name"] = json::String(failedField());
    } else if (hostSees(fwState)) {
        // The host's device list could not be read: a drive the host sees
        // has a name that is not known.
        detail["OS Drive Name"] = json::String("Unknown");
    }
    uint32_t box = 0;
    // The box number is asked for one OEM id alone; the && order spares other controllers the
    // lookup.
    if (getOemId() == 3 && configDataLink().getEnclBoxNumber(controller_, enclId, &box) == 0)
        detail["Box"] = json::Number(box);
    std::string altIds;
    uint16_t ports = 0;
    // Called for the port count; the text of alternate ids is not used here. The count starts at
    // 0, which is what the row shows if the call does not set it.
    getAtlpathDriveId(altIds, &ports);
    detail["Device port count"] = json::Number(ports);
    flag("AU Ctrl Func Association", st, staticTwin_, 13, 5);
}

// ---- section 3: paths, connectors and the hot spare ----------------------------------

void FirmwareDriveData::addPathSection(json::Object& detail, uint16_t deviceId, uint8_t interfaceType)
{
    // The list is walked twice below: first for one row per valid path, then for the connectors
    // those indexes lead to.
    const ReplyArrayView paths = pathList();
    debugLog(3, "PdDataMf::PdInfoDetail - pathInfoCount:%d", paths.available());
    json::Array pathRows;
    std::string portNames;
    for (size_t i = 0; i < paths.count(); ++i) {
        const uint8_t* p = paths.at(i);
        const bool valid = bit(p, 10, 0);
        debugLog(3, "PdDataMf::PdInfoDetail - isPathInfoValid:%d devSpeed=%d", valid ? 1 : 0, p[11]);
        // An entry whose valid bit is clear is skipped before any of its other fields reach the
        // document.
        if (!valid)
            continue;
        json::Object row;
        // The same address goes under a different key by interface type: SASAddress for 1 and 2,
        // WWID for 3. Other types show no address.
        const std::string address = format("0x%" PRIx64, u64(p, 0));
        if (interfaceType == 1 || interfaceType == 2)
            row["SASAddress"] = json::String(address);
        else if (interfaceType == 3)
            row["WWID"] = json::String(address);
        // The two bits should exclude each other, so the device id is given only to a path marked
        // primary and not also other. With both set, the path text below is empty; with neither,
        // it is "N/A".
        const bool primary = bit(p, 10, 1), other = bit(p, 10, 2);
        if (primary && !other)
            row["DevicePID"] = json::Number(deviceId);
        else
            row["DevicePID"] = json::String("-");
        row["Path"] = json::String(primary && !other ? "Primary" : other && !primary ? "Non-Primary"
                                                              : !primary && !other ? "N/A" : "");
        // A path without a connector shows "-", so that every row has the same columns.
        if (p[12] == 0xFF) {
            row["ConnectorIndex"] = json::String("-");
        } else {
            row["ConnectorIndex"] = json::Number(p[12]);
            bool found = false;
            std::string name;
            uint8_t location = 0, type = 0, connector = 0;
            debugLog(4, "PdDataRez::PdInfoDetail - receptacleIndex:%d", p[12]);
            uint32_t status =
                ctrlDataLink().getReceptacleInfo(controller_, p[12], found, name, location, type, connector);
            // The call can succeed without finding the connector, so both results are needed
            // before the name is used. Otherwise the row keeps its connector index and no name is
            // collected.
            if (status == 0 && found) {
                debugLog(4, "PdDataRez::PdInfoDetail - connectorId:%d", connector);
                // Builds a list such as "C0 & C1 ": the first name has no "&" before it, and each
                // name brings its own trailing blank. A name already in the text is not added
                // again.
                if (portNames.empty())
                    portNames = name + " ";
                else if (portNames.find(name) == std::string::npos)
                    portNames += "& " + name + " ";
            } else {
                debugLog(4, "PdDataRez::PdInfoDetail getReceptacleInfo retCode: %d, receptacleFound:%d", status,
                       found ? 1 : 0);
            }
        }
        row["NegotiatedSpeed"] = json::String(drvtext::linkSpeedText(p[11]));
        if (p[13])
            row["NegotiatedLinkWidth"] = json::Number(p[13]);
        else
            row["NegotiatedLinkWidth"] = json::String("Unknown");
        pathRows.pushBack(std::move(row));
    }
    // The collected names are shown for one OEM id alone; for others they are gathered but
    // dropped.
    if (getOemId() == 3 && !portNames.empty())
        detail["Port Number"] = json::String(portNames);
    // Set even when no path was valid, so the key is present with an empty array.
    detail["Path Information"] = std::move(pathRows);

    json::Array connectors;
    for (size_t i = 0; i < paths.count(); ++i) {
        const uint8_t* p = paths.at(i);
        if (p[12] == 0xFF)
            continue;
        bool found = false;
        std::string name;
        uint8_t location = 0, type = 0, connector = 0;
        debugLog(3, "PdDataRez::PdInfoDetail - receptacleIndex:%d connectorId=%d", p[12], connector);
        // Unlike the path rows, a connector that cannot be read or found leaves no row here, since
        // the row would have nothing to show but an index.
        if (ctrlDataLink().getReceptacleInfo(controller_, p[12], found, name, location, type, connector) != 0 ||
            !found)
            continue;
        static const char* const kLocations[] = {"Unknown", "Internal", "External", "Virtual"};
        json::Object row;
        row["ConnId"] = json::Number(connector);
        row["Name"] = json::String(name);
        // The location comes from the controller, so it is checked against the table's last index,
        // 3, before it is used as a subscript.
        row["Location"] = json::String(location <= 3 ? kLocations[location] : "Unknown");
        row["Type"] = json::String(configDataLink().getConnectorTypeName(controller_, type));
        connectors.pushBack(std::move(row));
    }
    if (!connectors.empty())
        detail["Connector Information"] = std::move(connectors);

    // The spare's details belong to the PhysicalDevice object, so the controller's drive list is
    // searched for the entry with this device id.
    if (isGlobalSpare() || isDedicatedSpare()) {
        ArrayList<PhysicalDevice*>* drives = configDataLink().getPdList(controller_);
        // The null test is part of the loop condition: without a drive list the loop does not run
        // and no hot spare row is made.
        for (unsigned short i = 0; drives && i < drives->getCount(); ++i) {
            PhysicalDevice* pd = drives->get(i);
            uint16_t id = kNoId16;
            if (!pd || pd->getDeviceId(&id) != 0 || id != deviceId)
                continue;
            json::Object spare;
            // The spare's record is the configuration's.
            if ((pd->getSpareInfo(spare) != 0 || spare.empty()) && configDataLink().configurationUnread(controller_))
                Spare::unreadSpareRows(!isGlobalSpare(), &spare);
            if (!spare.empty())
                detail[catalogueTerm("[STR_OBJ_HOTSPARE]") + " Information"] = std::move(spare);
            // The first entry with this id settles the matter, whether or not it gave any rows.
            break;
        }
    }
}

// ---- section 4: logical units, compliance and inquiry data -----------------------------

void FirmwareDriveData::addLuSection(json::Object& detail, const char* controllerName, uint16_t enclId, uint16_t slot,
                             uint16_t deviceId, uint16_t fwState, uint8_t units)
{
    const bool textListing = getOutputFormat() == kTextListing;
    if (hasUnits()) {
        const ReplyArrayView refs = auRefList(), info = auInfoList(), twin = auTwinList();
        // References, information and twins are three parallel lists in which index i means the
        // same unit. The smallest count is the limit, so a list that came back shorter cannot be
        // read past its end.
        size_t n = std::min({static_cast<size_t>(refs.available()), refs.count(), info.count(), twin.count()});
        for (size_t i = 0; i < n; ++i) {
            std::string idText;
            const uint8_t* ref = refs.at(i);
            const uint8_t* au = info.at(i);
            const uint8_t* tw = twin.at(i);
            const uint32_t nsid = u32(ref, 4);
            // A negative result means the reference holds no LUN; the title below then shows "-"
            // in its place.
            const int64_t lun = drvtext::decodeLun(ref + 8);
            debugLog(4, "PdDataMf::PdInfo - NamespaceID:%lld LunID:%lld", static_cast<long long>(nsid),
                   static_cast<long long>(lun));
            json::Object unit;
            // Values 1 to 3 pick a reason, hence the subtraction of 1 for the table index. Others,
            // including 0, make no row.
            if (filled(tw, 74, 1) && au[74] >= 1 && au[74] <= 3) {
                static const char* const kReasons[] = {"Invalid or out of FW supported range",
                                                       "Out of range of FW Max supported LU/NS",
                                                       "Configuration is present which is using a subset of LU/NS"};
                unit["Unusable Reason"] = json::String(kReasons[au[74] - 1]);
            }
            if (filled(tw, 32, 4))
                unit["Media Error Count"] = json::Number(u32(au, 32));
            if (filled(tw, 36, 4))
                unit["Other Error Count"] = json::Number(u32(au, 36));
            if (filled(tw, 40, 4))
                unit["Predictive Failure Count"] = json::Number(u32(au, 40));
            if (filled(tw, 28, 4))
                unit["Last Predictive Failure Event Sequence Number"] = json::Number(u32(au, 28));
            const bool blockFilled = filled(tw, 44, 2);
            const uint16_t blockSize = u16(au, 44);
            // Fields of this unit's reads that failed: unknown, not absent.
            const bool capacityFailed = unitReadFailed(i, KV8_PD_READ_FAILED_CAPACITY);
            // The exponent and the protection bits are lost with a failed capacity read as well as
            // with a failed protection read, so either failure marks them.
            const bool protectionFailed = capacityFailed || unitReadFailed(i, KV8_PD_READ_FAILED_PROTECTION);
            // Writes the failed-read mark into this unit's row under the given key.
            auto failed = [&](const char* key) { unit[key] = json::String(failedField()); };
            if (blockFilled)
                unit["Logical Sector Size"] = json::String(drvtext::sectorSizeText(blockSize, units));
            else if (capacityFailed)
                failed("Logical Sector Size");
            if (blockFilled && filled(tw, 46, 1)) {
                // The drive-wide calculation of section 1 for a single unit: exponent 3 with
                // 512-byte blocks gives 4096. Both fields must be filled.
                const uint64_t physical = (uint64_t(1) << (au[46] & 31)) * blockSize;
                unit["Physical Sector Size"] = json::String(drvtext::sectorSizeText(physical, units));
            } else if (protectionFailed) {
                failed("Physical Sector Size");
            }
            if (filled(tw, 56, 8))
                unit["Raw size"] = json::String(sizeText(u64(au, 56), blockSize, units));
            else if (capacityFailed)
                failed("Raw size");
            // The coerced size is the firmware's, in blocks of the size read.
            if (filled(tw, 64, 8) && !blockFilled && capacityFailed)
                failed("Coerced size");
            else if (filled(tw, 64, 8))
                unit["Coerced size"] = json::String(sizeText(u64(au, 64), blockSize, units));
            // kNoId16 stands for no partner, so the row is left out for it.
            if (filled(tw, 48, 2) && u16(au, 48) != kNoId16)
                unit["Replace Drive Partner ID"] = json::Number(u16(au, 48));
            // Set when the host, not the firmware, manages the drive's security; the "Secured" and
            // "Locked" rows are then left out. It stays false if the managing bit itself was not
            // reported.
            bool hidden = false;
            if (bitFilled(tw, 50, 0)) {
                unit["FW managed drive security"] = drvtext::yesNo(bit(au, 50, 0));
                bool enabled = false, populated = false;
                uint32_t status = ctrlDataLink().isHostSecurityOnAdvHostPDEnabled(controller_, enabled, populated);
                debugLog(3, "PdDataMf::PdInfoDetail - fwState:%d hostSecurity:%d populated:%d", fwState,
                       enabled ? 1 : 0, populated ? 1 : 0);
                // All five conditions must hold: the query succeeded, the drive is in state 5, the
                // firmware does not manage its security, and the controller's answer is both
                // populated and enabled.
                hidden = status == 0 && fwState == 5 && !bit(au, 50, 0) && populated && enabled;
            }
            if (bitFilled(tw, 50, 1) && !hidden)
                unit["Secured"] = drvtext::yesNo(bit(au, 50, 1));
            if (bitFilled(tw, 50, 2) && !hidden)
                unit["Locked"] = drvtext::yesNo(bit(au, 50, 2));
            if (bitFilled(tw, 52, 3))
                unit["PI Formatted"] = drvtext::yesNo(bit(au, 52, 3));
            else if (protectionFailed)
                failed("PI Formatted");
            // Tested on the twin's bits directly because the type is a three-bit field. One filled
            // bit is enough to show it; with none filled, the row appears only after a failed
            // read.
            if (!(tw[52] & 0x07) && protectionFailed) {
                failed("PI type");
            } else if (tw[52] & 0x07) {
                // Bits 0-2 hold P_TYPE and bit 3 PROT_EN as READ CAPACITY (16)
                // gives them: protection type P_TYPE + 1 when protection is on.
                const uint8_t piType = bit(au, 52, 3) ? static_cast<uint8_t>((au[52] & 0x07) + 1) : 0;
                if (piType == 0)
                    unit["PI type"] = json::String("No PI");
                else
                    unit["PI type"] = json::Number(piType);
            }
            if (blockFilled)
                unit["Number of bytes of user data in LBA"] = json::String(drvtext::sectorSizeText(blockSize, units));
            else if (capacityFailed)
                failed("Number of bytes of user data in LBA");
            // The write cache rows need a feature of the controller and a unit whose block size
            // was read or whose capacity read failed. Each of the three rows then has its own
            // failure code, so one can be unknown while the others hold values.
            if ((blockFilled || capacityFailed) && featureOn(controller_, CtrlDataLink::FEATURE_WCE)) {
                if (bitFilled(tw, 52, 4))
                    unit["Current Write Cache"] = json::String(bit(au, 52, 4) ? "On" : "Off");
                else if (unitReadFailed(i, KV8_PD_READ_FAILED_WCE))
                    failed("Current Write Cache");
                if (bitFilled(tw, 52, 5))
                    unit["Default Write Cache"] = json::String(bit(au, 52, 5) ? "On" : "Off");
                else if (unitReadFailed(i, KV8_PD_READ_FAILED_WCE_DEFAULT))
                    failed("Default Write Cache");
                if (bitFilled(tw, 24, 0))
                    unit["Write Cache Changeable"] = drvtext::yesNo(bit(au, 24, 0));
                else if (unitReadFailed(i, KV8_PD_READ_FAILED_WCE_CHANGEABLE))
                    failed("Write Cache Changeable");
            }
            // 255 stands for no mapped function and makes no row.
            if (ctrlDataLink().isMultiFunctionSupported(controller_) && filled(tw, 80, 1) && au[80] != 255)
                unit["Mapped Function ID"] = json::Number(au[80]);
            debugLog(4, "PdDataMf::PdInfoDetail - devID:%d, pdAURef->lun:%d", deviceId, static_cast<int>(lun));
            std::string osName;
            // The lookup takes the LUN as the raw bytes of the reference, not the decoded number.
            // The results are told apart as for the drive's own name in section 2.
            if (configDataLink().getLunOSDriveName(controller_, deviceId, ref + 8, osName) == 0) {
                if (!osName.empty())
                    unit["OS Drive Name"] = json::String(osName);
                else if (osNameUnknown(controller_, fwState))
                    unit["OS Drive Name"] = json::String(failedField());
            } else if (hostSees(fwState)) {
                unit["OS Drive Name"] = json::String("Unknown");
            }

            // The title is the key of the unit in the detailed object, so it must differ between
            // units: LUN 0 with namespace 1 gives "0/1", LUN 0 without a namespace "0/-", and
            // namespace 1 without a LUN "-/1".
            if (nsid != 0 && lun >= 0)
                idText = format("%" PRIu64 "/%u", static_cast<uint64_t>(lun), nsid);
            else if (nsid == 0 && lun >= 0)
                idText = format("%" PRIu64 "/-", static_cast<uint64_t>(lun));
            else if (lun < 0 && nsid != 0)
                idText = format("-/%u", nsid);
            else
                idText = "-/-";   // neither id: its own title, so no unit hides another
            const std::string title =
                textListing ? format("LU/NS %s Properties for Drive /%s/e%d/s%d ", idText.c_str(),
                                     controllerName ? controllerName : "", enclId, slot)
                            : format("LU/NS %s Properties", idText.c_str());
            detail[title] = std::move(unit);
        }
    }

    // The section needs both a controller that supports the descriptor and descriptor type 1;
    // otherwise nothing about compliance is shown.
    if (ctrlDataLink().isFIPSComplianceDescriptorSupported(controller_) && u16(compliance_, 12) == 1) {
        json::Object compliance;
        compliance["Compliance Descriptor Type"] = json::String("FIPS 140");
        compliance["Compliance Descriptor Length(Bytes)"] = json::String(format("0x%08X", u32(compliance_, 16)));
        // The level and the related standard are held as characters, not numbers: '3' in byte 20
        // is compared as a character, and the level is printed with %c.
        compliance["Compliance Overall Security level"] = json::String(format("%c", compliance_[21]));
        compliance["Compliance Related Standard"] =
            json::String(compliance_[20] == '2' ? "FIPS 140-2" : compliance_[20] == '3' ? "FIPS 140-3" : "None");
        // The names are fixed-width fields, so the width goes along with the offset; 28, 156 and
        // 284 follow each other, as 28 + 128 = 156 and 156 + 128 = 284.
        auto text = [&](size_t at, int width) {
            std::string out;
            ResultReporter::handleUT8CharArray(compliance_ + at, width, out, ResultReporter::CHARS_PRINTABLE);
            return out;
        };
        compliance["Compliance Descriptor Module Name"] = json::String(text(284, 256));
        compliance["Compliance Descriptor HW Version"] = json::String(text(28, 128));
        compliance["Compliance Descriptor FW Version"] = json::String(text(156, 128));
        detail["Security Compliance Information"] = std::move(compliance);
    }

    // The first 128 bytes of the identify data, else of the SCSI INQUIRY
    // data, as the element holds them.
    fw::DeviceAnswerView data;
    bool shown = false;
    // A failed identify read is shown as failed even when INQUIRY data is there, so that the row
    // does not pass off one kind of data as the other. A failed INQUIRY read counts only for a
    // drive without identify data.
    if (identifyFailed() || (identifyLength() == 0 && scsiInquiryFailed())) {
        detail["Inquiry Data"] = json::String(failedField());
    } else if (identifyLength() != 0) {
        data = identifyAnswer();
        shown = true;
    } else if (scsiInquiryLength() != 0) {
        data = scsiInquiryAnswer();
        shown = true;
    }
    if (shown) {
        static const char kDigits[] = "0123456789abcdef";
        // Limited by the bytes the view really holds, so an answer of 36 bytes gives 36 pairs and
        // no filler.
        const size_t n = std::min<size_t>(128, data.held());
        // Three characters per byte, filled with blanks beforehand so that just the two digits
        // need writing: 0x1f becomes "1f ". The last blank stays in the text.
        std::string hex(3 * n, ' ');
        for (size_t i = 0; i < n; ++i) {
            hex[3 * i] = kDigits[data.u8(i) >> 4];
            hex[3 * i + 1] = kDigits[data.u8(i) & 0x0F];
        }
        detail["Inquiry Data"] = json::String(hex, 1);
    }
}
