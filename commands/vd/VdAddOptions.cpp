// add vd: reading and checking the options in their fixed order, the
// controller's default policies for what the user left out, and the drive
// count and size checks.
#include <algorithm>
#include <cctype>
#include <string>

#include "cmdline/CmdObject.h"
#include "cmdline/NameText.h"
#include "cmdline/CpController.h"
#include "commands/vd/VdAddCp.h"
#include "datamgr/CtrlDataManager.h"
#include "model/PhysicalDevice.h"
#include "output/DebugLog.h"
#include "output/ResultCatalogue.h"

namespace {

// Tests presence, not value, so an option given as 0 still counts as given.
bool given(const KeyValueFinder& f, unsigned short key) { return f.countKey(key) != 0; }

// The strip option's exponent: the halvings that take 2 x v down to 1;
// *notPowerOfTwo when an odd value above 1 stopped the halving first.
uint32_t stripExponent(uint32_t v, bool* notPowerOfTwo)
{
    *notPowerOfTwo = false;
    // Doubling turns KiB into 512-byte blocks. With 64, 128 is halved seven times and gives 7.
    // With 192, 384 is halved seven times down to 3, which is odd, so the result is 7 with the
    // flag set.
    uint32_t value = 2u * v, exp = 0;
    while (value > 1) {
        if (value % 2) {
            *notPowerOfTwo = true;
            break;
        }
        value /= 2;
        ++exp;
    }
    return exp;
}

}  // namespace

// Fills the members that the later steps work from and returns 0, or the status of the first check
// that fails. The order matters: the drive counts come first because the RAID level checks use
// them. Members set before a failing check keep their new values.
int VdAddCp::getPropertiesFromKeyval(CmdObject* cmd, CpController* controller)
{
    debugLog(3, "AddVDCp::getPropertiesFromKeyval Entering\n");
    KeyValueFinder f(cmd->getKeyValueList());
    CtrlDataManager* ctrl = CtrlDataManager::getInstance(controller->getController());

    pdCount_ = 0;
    // Each drive group item holds its number of drives, so groups of 4 and 4 give 8.
    for (int i = 0; i < f.countKey(TOKEN_DG); ++i)
        pdCount_ += f.find(TOKEN_DG, i)->getInt();
    // Kept apart from pdCount_ because setHSP uses it as the index of the first hot spare in the
    // slot and enclosure items.
    userPdCount_ = pdCount_;

    for (int i = 0; i < f.countKey(TOKEN_NAME); ++i) {
        std::string name = f.find(TOKEN_NAME, i)->getString();
        // Names are limited to 15 characters, and each given name is checked before any drive is
        // created.
        if (name.size() > 15)
            return returnStatus(8248, "");
        if (!isStorableName(name, NameChars::AsciiWord))
            return returnStatus(-1, catalogueMessage(20529));
    }

    pdPerArray_ = given(f, TOKEN_PD_PER_ARRAY) ? f.find(TOKEN_PD_PER_ARRAY)->getInt() : 0;
    if (pdPerArray_ != 0) {
        // Eight drives at four per array make two groups; eight at three leave a remainder and are
        // refused with 8208.
        if (pdCount_ % pdPerArray_ != 0)
            return returnStatus(8208, "");
        dgCount_ = pdCount_ / pdPerArray_;
    } else {
        // Without a count per array, each drive group item is one group, and the first one's size
        // is taken for all. createUserPdList refuses the command if the drives run out under that
        // split.
        dgCount_ = f.countKey(TOKEN_DG);
        if (dgCount_ != 0)
            pdPerArray_ = f.find(TOKEN_DG)->getInt();
    }

    // Levels 10, 50, 60 and 00 become 32, 33, 34 and 36. A number not listed here leaves
    // kRaidNotSet, and the support check below is asked about that value.
    raidLevel_ = NewVd::kRaidNotSet;
    if (given(f, TOKEN_CLI_TYPE)) {
        KeyValue* level = f.find(TOKEN_CLI_TYPE);
        switch (level->getInt()) {
        case 1:
        case 5:
        case 6:
            raidLevel_ = static_cast<uint8_t>(level->getInt());
            break;
        case 10:
            raidLevel_ = 32;
            break;
        case 50:
            raidLevel_ = 33;
            break;
        case 60:
            raidLevel_ = 34;
            break;
        case 0:
            // As numbers "0" and "00" are the same, so the text decides between level 0 and level
            // 36.
            raidLevel_ = level->getString() == "00" ? 36 : level->getString() == "0" ? 0 : NewVd::kRaidNotSet;
            break;
        default:
            break;
        }
    }
    // Only plain RAID 0 passes here; RAID 00 is already 36 at this point and is refused too.
    if (given(f, TOKEN_EACH) && raidLevel_ != 0)
        return returnStatus(8212, "");
    uint8_t supported = 0;
    if (!ctrl || ctrl->isSupportedRAIDLevel(raidLevel_, &supported) != 0 || !supported)
        return returnStatus(8209, "");
    // For these two levels createUserPdList takes the span layout from the firmware, so a count
    // per array from the user would have no effect.
    if (given(f, TOKEN_PD_PER_ARRAY) && (raidLevel_ == 32 || raidLevel_ == 36))
        return returnStatus(8210, "");
    if (raidLevel_ == 1 && pdCount_ > 2)
        return returnStatus(8211, "");
    if (raidLevel_ == 32 && pdCount_ <= 2)
        return returnStatus(16408, "");

    // A starting value of 256 KiB; setDefaultPolicies replaces it with the controller's default
    // when the option is absent.
    strpSz_ = 9;
    invalidStripSize_ = 0;
    if (given(f, TOKEN_STRPSZ)) {
        // The whole value counts: a strip of 131200 is not 128 KiB.
        const long long v = f.find(TOKEN_STRPSZ)->getLongLong();
        // The range is checked on the wide value, before the cast to 32 bits could wrap a negative
        // or very large number into a valid one.
        if (v <= 0 || v >= 65535)
            return returnStatus(8213, "");
        bool odd = false;
        uint32_t exp = stripExponent(static_cast<uint32_t>(v), &odd);
        // Only noted here. A strip of 192 has exponent 7 and passes the range check below; the
        // creation paths refuse it later through invalidStripSize_.
        if (odd)
            invalidStripSize_ = -1;
        // Exponents 7, 8 and 9 stand for strips of 64, 128 and 256 KiB.
        if (exp < 7 || exp > 9)
            return returnStatus(8213, "");
        strpSz_ = static_cast<uint8_t>(exp);
    }

    // Later tests overwrite earlier ones, so AWB wins over WB and WB over WT when several are
    // given.
    wPolicy_ = 0;
    if (given(f, TOKEN_WT))
        wPolicy_ = 1;
    if (given(f, TOKEN_WB))
        wPolicy_ = 0;
    if (given(f, TOKEN_AWB))
        wPolicy_ = 3;
    rPolicy_ = 2;
    // RAN wins when both read options are given, since the value 2 then stays.
    if (!given(f, TOKEN_RAN) && given(f, TOKEN_RA))
        rPolicy_ = 0;
    pdCache_ = 0;
    if (given(f, TOKEN_PDCACHE)) {
        int v = f.find(TOKEN_PDCACHE)->getInt();
        pdCache_ = v == TOKEN_ON ? 1 : v == TOKEN_OFF ? 2 : 0;
    }
    psPolicy_ = 2;
    if (given(f, TOKEN_PS) && f.find(TOKEN_PS)->getInt() == TOKEN_NONE)
        psPolicy_ = 1;

    if (given(f, TOKEN_CACHEBYPASS)) {
        uint8_t cb = 0;
        if (ctrl)
            ctrl->isCbsupported(&cb);
        if (cb != 1)
            return returnStatus(8214, "");
        std::string v = f.find(TOKEN_CACHEBYPASS)->getString();
        // Upper case makes "all" and "none" match the table, which holds capitals only.
        std::transform(v.begin(), v.end(), v.begin(), [](unsigned char c) { return std::toupper(c); });
        // A size selects mode 1 and its place in the doubling row: 64 is 0, 256 is 2, 1024 is 4.
        const struct {
            const char* text;
            uint8_t mode, size;
        } table[] = {{"ALL", 2, 0}, {"NONE", 0, 0}, {"64", 1, 0},  {"128", 1, 1},
                     {"256", 1, 2}, {"512", 1, 3},  {"1024", 1, 4}};
        bool found = false;
        for (const auto& row : table)
            if (v == row.text) {
                cbmodevalue_ = row.mode;
                cbsizevalue_ = row.size;
                found = true;
                break;
            }
        if (!found)
            return returnStatus(8203, "");
    }

    initState_ = 0;
    if (given(f, TOKEN_INIT)) {
        // Checked on the whole value: 256 is no "no init".
        const long long v = f.find(TOKEN_INIT)->getLongLong();
        if (v < 0 || v > 2)
            return returnStatus(8252, "");
        initState_ = static_cast<uint8_t>(v);
    }
    noAutoBgi_ = given(f, TOKEN_NO_AUTOBGI) ? 1 : 0;
    // Only set here; cfgOnNewArray sets it back to 0 once the drives have been prepared.
    if (given(f, TOKEN_CRYPTOERASE))
        optCryptoErase_ = 1;
    debugLog(3, "AddVDCp::getPropertiesFromKeyval Exiting");
    return 0;
}

// Asks the controller for each policy the user left out. It must follow getPropertiesFromKeyval,
// which would overwrite the defaults, and createUserPdList, which records the kinds of drive
// present. The first failing query stops the rest and its code is returned.
int VdAddCp::setDefaultPolicies(CmdObject* cmd, CpController* controller)
{
    debugLog(3, "AddVDCp::setDefaultPolicies Entering");
    KeyValueFinder f(cmd->getKeyValueList());
    // One kind of drive decides for a mixed set: hard disks before SSDs, and SSDs before NVMe.
    // With none recorded, the hard disk defaults are used.
    uint8_t type = hddPresent_ ? 0 : ssdPresent_ ? 1 : nvmePresent_ ? 2 : 0;
    CtrlDataManager* ctrl = CtrlDataManager::getInstance(controller->getController());
    if (!ctrl)
        return -1;
    uint32_t rc = 0;
    // Presence of the option is tested rather than the member, because the member already holds a
    // starting value that looks like a choice.
    if (!given(f, TOKEN_STRPSZ))
        rc = ctrl->getDefaultStripSize(type, &strpSz_);
    if (rc == 0 && !given(f, TOKEN_PDCACHE))
        rc = ctrl->getDefaultPDCache(type, &pdCache_);
    if (rc == 0 && !given(f, TOKEN_WB) && !given(f, TOKEN_WT) && !given(f, TOKEN_AWB))
        rc = ctrl->getDefaultWriteCachePol(type, &wPolicy_);
    if (rc == 0 && !given(f, TOKEN_RA) && !given(f, TOKEN_RAN))
        rc = ctrl->getDefaultReadCachePol(type, &rPolicy_);
    if (rc == 0) {
        uint8_t cb = 0;
        rc = ctrl->isCbsupported(&cb);
        // The bypass defaults are asked for only where the controller reports support, so a
        // controller without it does not fail here.
        if (rc == 0 && cb == 1 && !given(f, TOKEN_CACHEBYPASS)) {
            rc = ctrl->getDefaultCacheBypassSize(type, &cbsizevalue_);
            if (rc == 0)
                rc = ctrl->getDefaultCacheBypassMode(type, &cbmodevalue_);
        }
    }
    debugLog(3,
             "AddVDCp::setDefaultPolicies strpSz_:%d pdCache_:%d wPolicy_:%d rPolicy_:%d cbsizevalue_:%d "
             "cbmodevalue_:%d Exiting with retCode:%d",
             strpSz_, pdCache_, wPolicy_, rPolicy_, cbsizevalue_, cbmodevalue_, static_cast<int>(rc));
    return static_cast<int>(rc);
}

// Tells whether the collected drives are all in virtual drives or all outside them. The first
// drive of the first span sets the reference and one differing drive gives false; a missing list
// also gives false.
bool VdAddCp::validateCreatedUserPdList()
{
    debugLog(3, "AddVDCp::validateCreatedUserPdList Entering");
    if (!userPdList_)
        return false;
    int reference = 255;
    bool firstSeen = false;
    for (unsigned short i = 0; i < userPdList_->getCount(); ++i) {
        ArrayList<PhysicalDevice*>* span = userPdList_->get(i);
        for (unsigned short k = 0; span && k < span->getCount(); ++k) {
            PhysicalDevice* pd = span->get(k);
            bool inVd = false;
            if (!pd || pd->isDrivePartofVD(&inVd) != 0)
                continue;
            if (i == 0 && k == 0 && !firstSeen) {
                reference = inVd ? 1 : 0;
                firstSeen = true;
            }
            if ((inVd ? 1 : 0) != reference)
                return false;
        }
    }
    debugLog(3, "AddVDCp::validateCreatedUserPdList Exiting - PD List contains drives which are either all are "
                "configured or all are unconfigured");
    return true;
}

int VdAddCp::validateUserGivenSize(CpController* controller, CmdObject*, uint64_t sizeBlocks, uint16_t pdCount,
                                   uint8_t isRemaining)
{
    debugLog(3, "AddVDCp::validateUserGivenSize Entering with userGivenSizeInBlock: %lld",
             static_cast<long long>(sizeBlocks));
    // Two 512-byte blocks make one KiB, so 2048 blocks become 1024; with isRemaining the number is
    // used as it is.
    uint64_t sizeKiB = isRemaining ? sizeBlocks : sizeBlocks / 2;
    CtrlDataManager* ctrl = CtrlDataManager::getInstance(controller->getController());
    if (!ctrl)
        return -1;
    int rc = 0;
    // RAID 00 is judged by its total number of drives, because its spans are chosen by the
    // firmware.
    if (raidLevel_ == 36) {
        uint8_t min = 0;
        if (ctrl->getMinimumDrives(&min, 36) == 0 && pdCount < min)
            rc = 8235;
    } else {
        uint8_t min = 0;
        // The minimum applies to each group: eight drives in two groups are four each. The test
        // for no groups comes before the division and protects it.
        if (ctrl->getMinPdPerSpan(&min, raidLevel_) != 0 || dgCount_ <= 0 ||
            static_cast<int>(pdCount) / dgCount_ < min)
            rc = 8235;
    }
    // Level 33 needs at least two groups, even when a single group has enough drives.
    if (rc == 0 && raidLevel_ == 33 && dgCount_ <= 1)
        rc = 8235;
    if (rc == 0 && NewVd::isGreaterThanMinVdSize(sizeKiB, pdCount, raidLevel_, strpSz_,
                                                          static_cast<uint8_t>(dgCount_)) == 1)
        rc = 8221;
    debugLog(3, "validateUserGivenSize Exiting return value %d", rc);
    return rc ? returnStatus(rc, "") : 0;
}
