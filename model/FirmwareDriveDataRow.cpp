// The drive summary row of every drive table, the state abbreviations, the
// LU status texts and the legend under drive tables.
#include <vector>

#include "base/Edition.h"
#include "model/Array.h"
#include "model/DiskGroup.h"
#include "model/DriveRecords.h"
#include "model/PhysicalDevice.h"
#include "model/ModelLinks.h"
#include "model/FirmwareDriveData.h"
#include "model/FirmwareDriveDataText.h"

using namespace drv;

// The texts start at code 1, so the index is the code less one: 3 gives "Good" and 9 gives
// "Online". 0 and anything above 9 come back as "Unknown".
std::string FirmwareDriveData::getLUNStatus(uint16_t lunStatus)
{
    static const char* const kTexts[] = {"Unusable", "Missing", "Good",   "Bad",   "Rebuild",
                                         "Replace",  "Offline", "Failed", "Online"};
    if (lunStatus >= 1 && lunStatus <= 9)
        return kTexts[lunStatus - 1];
    return "Unknown";
}

// Splits the state word in two: the low 12 bits are the state, the top 4 a modifier shown as a
// suffix. 0x1002 is base 2 with modifier 0x1000 and gives "ConfShld". *isHostDrive is written on
// every path, and is true just for bases 4 and 5 under a known modifier; PdInfo picks the size to
// show by it.
std::string FirmwareDriveData::getDriveState(uint16_t driveState, bool isSupported, bool* isHostDrive)
{
    *isHostDrive = false;
    // Without the DDF type record no spare bit counts as set, so base 3 reads as plain "HSP".
    const uint8_t ddf = kvPdDdfType_ ? kvPdDdfType_[12] : 0;
    // The 0x04 bit is tested first: a drive with both spare bits set is "GHS".
    auto spare = [ddf]() -> std::string { return ddf & 0x04 ? "GHS" : ddf & 0x08 ? "DHS" : "HSP"; };
    auto host = [&]() -> std::string {
        *isHostDrive = true;
        return oemEditionMode ? "NonRAID" : "JBOD";
    };
    const uint16_t base = driveState & 0x0FFF;
    const uint16_t modifier = driveState & 0xF000;
    const char* suffix = nullptr;
    // The four bits are compared as a whole. Two modifiers at once, such as 0x3000, match no case
    // and end here as "Unknown", before the base is looked at.
    switch (modifier) {
    case 0: suffix = ""; break;
    case 0x1000: suffix = "Shld"; break;
    case 0x2000: suffix = "Sntz"; break;
    case 0x4000: suffix = "Dgrd"; break;
    case 0x8000: suffix = "Format"; break;
    default: return "Unknown";
    }
    switch (base) {
    case 1:
        // Support counts only without a modifier: 0x0001 on an unsupported drive is "UConfUnsp",
        // while 0x1001 is "UConfShld" either way.
        return modifier == 0 && !isSupported ? "UConfUnsp" : std::string("UConf") + suffix;
    case 2:
        return std::string("Conf") + suffix;
    case 3:
        return spare() + suffix;
    case 4:
    case 5:
        return host() + suffix;
    case 6:
        return modifier == 0 ? "Unusbl" : "Unknown";
    default:
        return "Unknown";
    }
}

// Folds the status of the drive's units into one text and one code. If no unit has its status
// filled, it returns 0 and leaves both outputs untouched, so a caller must preset them; PdInfo
// passes an empty text and tests for it.
int FirmwareDriveData::getShortLUNStatus(std::string& lunStatus, uint8_t* status)
{
    int rc = getKvPdInfo(true, false, false);
    if (rc != 0)
        return rc;
    // Absent unit records are not a failure here: the status is unknown and the call succeeds. 255
    // is the code for "no single status" and is also used for "Various".
    if (!auInfo_) {
        lunStatus = "Unknown";
        *status = 255;
        return 0;
    }
    size_t n = luCount();
    std::vector<uint8_t> collected;
    for (size_t i = 0; i < n; ++i) {
        // A unit whose status was not filled is passed over, so it cannot turn an otherwise
        // uniform drive into "Various".
        if (!filled(auTwinAt(i), 72, 2))
            continue;
        uint8_t code = static_cast<uint8_t>(u16(auInfoAt(i), 72));
        if (n == 1) {
            lunStatus = getLUNStatus(code);
            *status = code;
            return 0;
        }
        collected.push_back(code);
    }
    if (!collected.empty()) {
        bool same = true;
        // Comparing neighbours is enough to show that all are equal: 3, 3 gives "Good" with code
        // 3, while 3, 3, 8 gives "Various" with 255.
        for (size_t i = 1; i < collected.size(); ++i)
            same = same && collected[i] == collected[i - 1];
        lunStatus = same ? getLUNStatus(collected[0]) : "Various";
        *status = same ? collected[0] : 255;
    }
    return 0;
}

// Builds the row from the cached records, showing a field's value only where its twin marks it as
// filled. A failed read of the units or inquiry data still yields a full row, and the failure is
// returned after it, so a caller must not take a nonzero result to mean that the row is empty.
int FirmwareDriveData::PdInfo(json::Object& row)
{
    int rc = getKvPdInfo(true, true, false);
    if (rc != 0 && readNotHere_)
        return rc;   // no drive there: no row
    if (rc != 0 && !infoCached()) {
        // The drive is there (the drive list names it): its row keeps the
        // place and id the list gave it, and all the record would give is
        // unknown. The caller shows the row and fails with this status.
        unknownDriveRow(row);
        return rc;
    }
    // The drive's information was read, its units' or their inquiry data
    // not: what they give is unknown.
    const int unitsRead = rc;
    // Unit data already cached still serves when this read failed; the fields become unknown only
    // if there are units and nothing is held for them.
    const bool unitsUnknown = unitsRead != 0 && hasUnits() && !auCached();
    const bool inquiryUnknown = unitsRead != 0 && hasUnits() && !inquiryCached();
    uint8_t units = 1;
    ctrlDataLink().getSupportedSizeBaseUnits(controller_, units);

    uint8_t interfaceType = 0;
    uint16_t fwState = 0, slot = kNoId16, enclId = kNoId16;
    // The results of these getters are not checked. The fields below test the matching twin bytes
    // before they show a value.
    getInterfaceType(&interfaceType);
    getFwState(&fwState);
    getSlotNumber(&slot);
    getEnclDeviceId(&enclId);
    const uint8_t* st = staticInfo_;
    const uint8_t* dyn = kvPdDynamicInfoPtr_;
    const bool luCountFilled = hasUnits();

    row["EID:Slt"] = json::String(drvtext::enclSlotText(enclId, filled(staticTwin_, 20, 2), slot));
    if (filled(staticTwin_, 8, 2))
        row["PID"] = json::Number(u16(st, 8));
    else
        row["PID"] = json::String("-");

    // An unfilled support bit counts as unsupported, which affects both the state text and the
    // choice of size below.
    bool supported = bitFilled(dynamicTwin_, 16, 0) && bit(dyn, 16, 0);
    bool isHostDrive = false;
    // Called even if the state was not filled, because isHostDrive is needed for the size; the
    // text itself is then replaced by "-".
    std::string stateText = getDriveState(fwState, supported, &isHostDrive);
    row["State"] = json::String(filled(dynamicTwin_, 24, 2) ? stateText : "-");

    std::string luText;
    uint8_t luCode = 0;
    rc = getShortLUNStatus(luText, &luCode);
    row["Status"] = json::String(luCountFilled && rc == 0 && !luText.empty() ? luText : "Unknown");

    bool locked = false;
    // Without unit records the bound is 0, so luCount and the unit accessors are not reached.
    for (size_t i = 0, n = auInfo_ ? luCount() : 0; i < n; ++i)
        if (bitFilled(auTwinAt(i), 50, 2))
            locked = bit(auInfoAt(i), 50, 2);
    const uint8_t ddf = kvPdDdfType_[12];
    bool lockForeign = bitFilled(dynamicTwin_, 28, 0) && bit(dyn, 28, 0);
    uint8_t dg = 0, span = 0, position = 0;
    // Set by the configuration lookup inside the condition chain below, whose last branch reads
    // it: -1 means the drive has no place there, another nonzero value that the lookup failed.
    int placed = -1;
    // The order of these branches decides which group is shown. Foreign comes first, so a drive
    // with ddf 0x18, both foreign and a dedicated spare, shows "F" and no list of groups.
    if ((ddf & 0x10) || (lockForeign && locked)) {
        row["DG"] = json::String("F");
    } else if (lockForeign && unitsUnknown) {
        row["DG"] = json::String("Unknown");   // foreign when its units are locked
    } else if (ddf & 0x08) {
        ArrayList<unsigned char> groups(4);
        const int listed = getDedicatedDGList(controller_, &groups);
        std::string list;
        // Joined with commas and no spaces: groups 0 and 2 give "0,2". This is why DG is a string
        // here but a number for a configured member.
        for (unsigned short i = 0; i < groups.getCount(); ++i)
            list += (i ? "," : "") + std::to_string(groups.get(i));
        // The groups a dedicated spare serves are the configuration's.
        if (listed != 0 && configDataLink().configurationUnread(controller_))
            list = "Unknown";
        row["DG"] = json::String(list);
    } else if ((placed = getPdConfigInfo(&dg, &span, &position, nullptr)) == 0) {
        row["DG"] = json::Number(dg);
    } else {
        // Not in the configuration, or the configuration could not be read.
        row["DG"] = json::String(placed != -1 || configDataLink().configurationUnread(controller_) ? "Unknown" : "-");
    }

    uint16_t blockSize = 0;
    uint64_t size = 0;
    // Unsupported, unusable and host drives show their raw size, the others the coerced size. This
    // needs getDriveState to have run, since it sets isHostDrive.
    const bool raw = !supported || fwState == 6 || isHostDrive;
    if (luSummary_ && luCountFilled) {
        // A size that was not filled stays 0, and 0 is shown as "-".
        blockSize = luSummary_->blockSize;
        if (raw)
            size = luSummary_->rawSizeFilled ? luSummary_->rawSize : 0;
        else
            size = luSummary_->coercedSizeFilled ? luSummary_->coercedSize : 0;
    }
    row["Size"] = json::String(size ? drvtext::sizeKiB(drvtext::blocksToKiB(size, blockSize), units) : "-");

    if (filled(staticTwin_, 24, 1))
        row["Intf"] = json::String(interfaceType == 1 ? "SAS" : interfaceType == 2 ? "SATA" : interfaceType == 3 ? "NVMe" : "Unknown");
    else
        row["Intf"] = json::String("-");
    uint8_t media = st[18];
    row["Med"] = json::String(filled(staticTwin_, 18, 1) ? (media == 2 ? "SSD" : media == 1 ? "HDD" : "Unknown") : "Unknown");

    std::string sed = "-";
    if (bitFilled(staticTwin_, 12, 0) && bit(st, 12, 0) && filled(staticTwin_, 19, 1)) {
        static const char* const kSed[] = {"None", "Enterprise", "Opal", "Ruby"};
        // The type byte is used as an index, hence the bound. "None" needs the flag set with type
        // 0; a drive without the flag keeps "-".
        sed = st[19] <= 3 ? kSed[st[19]] : "Unknown";
    }
    row["SED_Type"] = json::String(sed);

    // 512 needs its own text because the division below works in whole KiB: 512 / 1024 is 0,
    // whereas 4096 / 1024 is 4.
    if (blockSize == 512)
        row["SeSz"] = json::String("512B");
    else if (luCountFilled && blockSize != 0)
        row["SeSz"] = json::String(drvtext::sizeKiB(blockSize / 1024, units));
    else
        row["SeSz"] = json::String("-");

    std::string scsiModel;
    {
        // The product identification of standard inquiry data is the 16 bytes from offset 16. If
        // the answer is too short to hold it, the model stays empty.
        const fw::DeviceAnswerView scsi = scsiInquiryAnswer();
        if (scsiInquiryLength() != 0 && scsi.holds(16, 16))
            scsiModel = drvtext::printable(scsi.part(16, 16).bytes(), 16);
    }
    const fw::DeviceAnswerView identify = identifyAnswer();
    const bool identifyPresent = identifyLength() != 0;
    std::string model = "-";
    switch (interfaceType) {
    case 1:
        model = scsiModel;
        break;
    case 2:
        if (identifyPresent) {
            // The model is the 40 characters after the first 20, so at least 60 must be there;
            // otherwise the inquiry model is used.
            std::string strings = getAtaIdentifyStrings();
            model = strings.size() >= 60 ? drvtext::trimRight(drvtext::printable(
                                               reinterpret_cast<const uint8_t*>(strings.data()) + 20, 40))
                                         : scsiModel;
        } else {
            model = scsiModel;
        }
        break;
    case 3:
        // In NVMe Identify Controller data the model number fills bytes 24 to 63. As for SATA, the
        // inquiry model is the fallback.
        model = identifyPresent && identify.holds(24, 40) ? drvtext::printable(identify.part(24, 40).bytes(), 40)
                                                          : scsiModel;
        break;
    default:
        break;
    }
    row["Model"] = json::String(model);

    std::string power = "-";
    // The letters are the ones getLegend explains; a value other than 0, 1 and 255 shows "-".
    if (filled(dynamicTwin_, 26, 1))
        power = dyn[26] == 0 ? "U" : dyn[26] == 255 ? "T" : dyn[26] == 1 ? "D" : "-";
    row["Sp"] = json::String(power);
    row["LU/NS Count"] = json::Number(filled(dynamicTwin_, 33, 1) ? dyn[33] : 0);
    std::string altIds;
    uint16_t pathCount = 0;
    if (getAtlpathDriveId(altIds, &pathCount) == 0)
        row["Alt-EID"] = json::String(altIds);
    // The order matters from here on: the loops and tests below overwrite fields set earlier, so
    // "Unknown" has the last word when units or inquiry data could not be read.
    markFailedRowFields(row, interfaceType, raw, luSummary_ && luSummary_->blockSizeFilled);
    if (unitsUnknown)
        for (const char* name : {"Status", "Size", "SeSz"})
            row[name] = json::String("Unknown");
    // For other interface types the model was never taken from inquiry data, so its "-" stands.
    if (inquiryUnknown && interfaceType >= 1 && interfaceType <= 3)
        row["Model"] = json::String("Unknown");
    return unitsRead;
}

// Fills the same columns as PdInfo, using just the drive's id object and the configuration, so
// that tables keep their shape when the drive's record could not be read.
void FirmwareDriveData::unknownDriveRow(json::Object& row)
{
    // The id object may be absent; each of its values then counts as not given.
    const uint16_t encl = pdId_ ? pdId_->getEnclId() : kNoId16;
    const uint16_t slot = pdId_ ? pdId_->getSlotNumber() : kNoId16;
    const uint16_t pid = pdId_ ? pdId_->getPersistentId() : kNoId16;
    // The place the drive list gave (a drive-list query gives none).
    row["EID:Slt"] = json::String(slot == kNoId16 && encl == kNoId16 ? std::string("Unknown")
                                                                      : drvtext::enclSlotText(encl, slot != kNoId16, slot));
    if (pid != kNoId16)
        row["PID"] = json::Number(pid);
    else
        row["PID"] = json::String("Unknown");
    row["State"] = json::String("Unknown");
    row["Status"] = json::String("Unknown");
    // A member of the configuration is placed by it; anything else the
    // record would tell (foreign, a dedicated spare).
    // A member of a foreign configuration that was read is not numbered
    // among the controller's own groups.
    uint8_t dg = 0;
    // The foreign check comes first because configMemberGroup matches by persistent id alone and
    // would otherwise give a number from the controller's own groups.
    if (!placedByForeignRead_ && configMemberGroup(&dg))
        row["DG"] = json::Number(dg);
    else
        row["DG"] = json::String("Unknown");
    for (const char* name : {"Size", "Intf", "Med", "SED_Type", "SeSz", "Model", "Sp", "LU/NS Count", "Alt-EID"})
        row[name] = json::String("Unknown");
}

// Searches groups, their arrays and the drives in them for this drive's persistent id. On a match
// *dg is the group's position in the list, counted from 0; without one it is left untouched.
bool FirmwareDriveData::configMemberGroup(uint8_t* dg)
{
    ConfigDataLink& config = configDataLink();
    ArrayList<DiskGroup*>* groups = config.available(controller_) ? config.getDgList(controller_) : nullptr;
    const uint16_t pid = pdId_ ? pdId_->getPersistentId() : kNoId16;
    // A drive without an id must stop here, or it would match a member that has none either.
    if (!groups || pid == kNoId16)
        return false;
    for (unsigned short g = 0; g < groups->getCount(); ++g) {
        ArrayList<Array*>* arrays = nullptr;
        // A group or array that cannot be listed is skipped, so the search goes on in the rest.
        if (!groups->get(g) || groups->get(g)->getArrayList(&arrays) != 0 || !arrays)
            continue;
        for (unsigned short a = 0; a < arrays->getCount(); ++a) {
            ArrayList<PhysicalDevice*>* drives = nullptr;
            if (!arrays->get(a) || arrays->get(a)->getPdList(&drives) != 0 || !drives)
                continue;
            for (unsigned short m = 0; m < drives->getCount(); ++m) {
                FirmwareDriveId* id = drives->get(m) ? drives->get(m)->getPdId() : nullptr;
                if (id && id->getPersistentId() == pid) {
                    *dg = static_cast<uint8_t>(g);
                    return true;
                }
            }
        }
    }
    return false;
}

// The abbreviations here must stay in step with the texts that getDriveState and PdInfo produce; a
// new state or suffix needs its entry in both variants of the legend.
std::string FirmwareDriveData::getLegend()
{
    static const char* const kTail =
        "GHSDgrd-GHS Degraded|DHSDgrd-DHS Degraded|Various-Multiple LU/NS Status|Med-Media|SED-Self Encryptive Drive\n"
        "SeSz-Logical Sector Size|Intf-Interface|Sp-Power state|U-Up/On|D-Down/PowerSave|T-Transitioning|F-Foreign\n"
        "NS-Namespace|LU-Logical Unit|LUN-Logical Unit Number|NSID-Namespace ID|Alt-EID-Alternate Enclosure "
        "Persistent ID\n";
    static const char* const kHeadBC =
        "EID-Enclosure Persistent ID|Slt-Slot Number|PID-Persistent ID|DG-DriveGroup\n"
        "UConf-Unconfigured|UConfUnsp-Unconfigured Unsupported|Conf-Configured|Unusbl-Unusable\n"
        "GHS-Global Hot Spare|DHS-Dedicated Hot Spare|UConfShld-Unconfigured Shielded|\n";
    // This variant has its own heading and an extra last line, but shares the tail with the other.
    if (getOemId() == 3)
        return std::string(
                   "EID-Enclosure Persistent ID|Slt-Drive Bay No|PD-Drive|PID-Persistent ID|DG-Array\n"
                   "UConf-Unconfigured|UConfUnsp-Unconfigured Unsupported|Conf-Configured|Unusbl-Unusable\n"
                   "GHS-Global Spare Drive|DHS-Dedicated Spare Drive|UConfShld-Unconfigured Shielded|\n"
                   "ConfShld-Configured Shielded|JBODShld-JBOD Shielded|GHSShld-GHS Shielded|DHSShld-DHS Shielded\n"
                   "UConfSntz-Unconfigured Sanitize|ConfSntz-Configured Sanitize|JBODSntz-JBOD Sanitize|GHSSntz-GHS "
                   "Sanitize\n"
                   "DHSSntz-DHS Sanitize|UConfDgrd-Unconfigured Degraded|ConfDgrd-Configured Degraded|JBODDgrd-JBOD "
                   "Degraded\n") +
               kTail + "Connector-Port\n";
    // The same choice as in getDriveState, so the legend explains the word that the State column
    // shows.
    const char* host = oemEditionMode ? "NonRAID" : "JBOD";
    std::string h = host;
    return std::string(kHeadBC) + "ConfShld-Configured Shielded|" + h + "Shld-" + h +
           " Shielded|GHSShld-GHS Shielded|DHSShld-DHS Shielded\n" +
           "UConfSntz-Unconfigured Sanitize|ConfSntz-Configured Sanitize|" + h + "Sntz-" + h +
           " Sanitize|GHSSntz-GHS Sanitize\n" +
           "DHSSntz-DHS Sanitize|UConfDgrd-Unconfigured Degraded|ConfDgrd-Configured Degraded|" + h + "Dgrd-" + h +
           " Degraded\n" + kTail;
}
