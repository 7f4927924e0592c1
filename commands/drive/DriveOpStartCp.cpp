// "/cx/ex/sx start rebuild|clear|locate|smartselftest|prepforrmvl",
// "start replacedrive target=e:s", "undo prepforrmvl" and the erase forms
// "start erase type=... [patternA= patternB= aue= mode= overwritecount=
// invert= psid=] force": one drive operation per addressed drive.
#include "cmdline/TokenIds.h"
#include "commands/drive/DriveProcessor.h"
#include "datamgr/ConfigDataManager.h"
#include "datamgr/CtrlDataManager.h"
#include "datamgr/DriveSlots.h"
#include "facade/VantorumFacade.h"
#include "model/PhysicalDevice.h"
#include "model/RaidElementId.h"
#include "output/ConsoleSink.h"
#include "output/DebugLog.h"
#include "output/Output.h"
#include "output/ResultCatalogue.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// Starts or undoes one operation on the selected drives. run() binds the options, refreshes the
// configuration, selects the drives and parses the erase patterns once, then loops over the drives
// and acts on the first operation flag that is set. selfTest() and erase() return an Outcome,
// which tells the loop whether a row is still to be written, has been written, or the command ends
// with endRc_. Failures of single drives are kept as rows and in failed_, and the loop goes on to
// the next drive; the result comes from rowsResult() at the end.
constexpr int kFormatText = 2;
constexpr int kMsgConfigFailed = 2316;
constexpr uint8_t kSas = 1, kSata = 2;
constexpr uint8_t kIePage = 0x1C, kControlPage = 0x0A;
constexpr int kSmartStateByte = 14;
// Marks a type text that was not recognised. The codes erase() assigns are 0, 1, 2 and 32 to 36,
// so 255 cannot clash with them.
constexpr uint8_t kEraseInvalid = 255;
// The code that sanitize mode 1 produces (32 + 1), and the one code for which erase() lets
// overwritecount and invert through.
constexpr uint8_t kSanitizeOverwrite = 33;
// The drive's erase list and the request share one byte layout: validateUserOptions() reads bytes
// 8 to 18 of an element and writes into bytes 12 to 18 of the request.
constexpr size_t kEraseElementMin = sizeof(KV8_PD_ERASE_PARAMS);
// A PSID is printed on the drive's label as 32 characters.
constexpr size_t kMaxPsid = 32;

const char kSmartDisabled[] = "SMART is Disabled.Enable SMART and issue the selftest.";

struct Options {
    bool locate, rebuild, clear, selfTest, replace, erase, prepare, undo, force;
    // These tell a given option from an absent one, which the value alone cannot: aue=0 is a valid
    // choice. The two target numbers have no such flag.
    bool aue, mode, overwrite, invert, psid, patternA, patternB, type;
    long long aueValue, modeValue, overwriteValue, invertValue;
    long long targetEncl, targetSlot;
    std::string typeText, psidText, patternAText, patternBText;
};

constexpr OptionRow<Options> kOptions[] = {
    flagOption<Options>(TOKEN_LOCATE, &Options::locate),
    flagOption<Options>(TOKEN_REBUILD, &Options::rebuild),
    flagOption<Options>(TOKEN_CLEAR, &Options::clear),
    flagOption<Options>(TOKEN_SMART_SELF_TEST, &Options::selfTest),
    flagOption<Options>(TOKEN_REPLACE_DRIVE, &Options::replace),
    flagOption<Options>(TOKEN_ERASE, &Options::erase),
    flagOption<Options>(TOKEN_PREP_FOR_REMOVAL, &Options::prepare),
    flagOption<Options>(TOKEN_UNDO, &Options::undo),
    flagOption<Options>(TOKEN_FORCE, &Options::force),
    numberOption<Options>(TOKEN_ENCDEVID, &Options::targetEncl),
    numberOption<Options>(TOKEN_PD, &Options::targetSlot),
    textOption<Options>(TOKEN_CLI_TYPE, &Options::typeText, &Options::type),
    numberOption<Options>(TOKEN_AUE, &Options::aueValue, &Options::aue),
    numberOption<Options>(TOKEN_MODE, &Options::modeValue, &Options::mode),
    numberOption<Options>(TOKEN_OVERWRITE_COUNT, &Options::overwriteValue, &Options::overwrite),
    numberOption<Options>(TOKEN_INVERT, &Options::invertValue, &Options::invert),
    textOption<Options>(TOKEN_PSID, &Options::psidText, &Options::psid),
    textOption<Options>(TOKEN_ERASEPATTERN_A, &Options::patternAText, &Options::patternA),
    textOption<Options>(TOKEN_ERASEPATTERN_B, &Options::patternBText, &Options::patternB),
};

// Reads the ATA identify data. Words 83 and 87 are trusted as valid only when their top two bits
// are 01, so 0x0000 and 0xFFFF both fail; then bit 0 of word 82 must say SMART is supported and
// bit 0 of word 85 that it is enabled. The buffer must hold at least 176 bytes, since word 87 ends
// at byte 175.
bool ataSmartEnabled(const uint8_t* id)
{
    // Words are stored low byte first: bytes 166 and 167 holding 0x00 and 0x40 give word 83 the
    // value 0x4000.
    auto word = [id](int w) { return static_cast<uint16_t>(id[2 * w] | (id[2 * w + 1] << 8)); };
    return (word(83) & 0xC000) == 0x4000 && (word(82) & 1) && (word(87) & 0xC000) == 0x4000 && (word(85) & 1);
}

// The pattern text as a byte, first character the highest bit; false with
// the reason when it is not one.
bool parsePattern(const std::string& text, uint8_t& value, std::string& reason)
{
    // Checking the length first keeps the loop from overflowing the byte. An empty text passes and
    // yields 0.
    if (text.size() > 8) {
        reason = "Erase pattern exceeds 8 bits";
        return false;
    }
    value = 0;
    for (char c : text) {
        if (c != '0' && c != '1') {
            reason = "Invalid binary pattern";
            return false;
        }
        // Short texts are not padded on the right: "101" goes 1, 2, 5 and ends as 5, while
        // "10101010" ends as 170.
        value = static_cast<uint8_t>(value * 2 + (c - '0'));
    }
    return true;
}

// Erase options in the form the request needs. run() fills the patterns once for all drives;
// erase() adds aue, overwrite and invert to its own copy.
struct EraseValues {
    bool patternAGiven = false, patternBGiven = false;
    uint8_t patternA = 0, patternB = 0;
    uint8_t aue = 0;
    // 0xFF means the option was not given. It cannot be mistaken for a value, because erase()
    // accepts at most 31 for overwrite and 1 for invert.
    uint8_t overwrite = 0xFF, invert = 0xFF;
};

class DriveOpStartCp : public DriveProcessor<DriveOpStartCp> {
public:
    static constexpr const char* kLogName = "StartDrvOps";
    static constexpr unsigned short kCpIds[] = {TOKEN_CPID_START_DRV_OPERATION};
    static constexpr unsigned short kTypes[] = {CTRL_TYPE_RAID, CTRL_TYPE_HBA};

    // 1: the drive offers the type and the request is filled; 0: it does not
    // offer it; -1: an option the type does not take (reason in message).
    static int validateUserOptions(fw::Answer info, uint8_t type, const EraseValues& v, std::string& message,
                                   uint8_t* request);

protected:
    int run(CpController* controller, CmdObject* cmd) override;

private:
    enum Outcome { kRow, kOwnRow, kEnd };
    // Per-drive operations. kRow: append the row of the status; kOwnRow: the
    // row is made; kEnd: the command has been reported, stop.
    Outcome selfTest(PhysicalDevice* drive, const DriveLocation& where, int& status);
    Outcome erase(PhysicalDevice* drive, const DriveLocation& where, const Options& opt, const EraseValues& v,
                  CtrlDataManager* ctrl, int& status);
    // Reports the text with -1 and hands back the command's exit code. Callers inside erase() must
    // store that code in endRc_, since an Outcome cannot carry it.
    int end(const std::string& text) { return handleOutput(-1, catalogueSubstitute(text)); }
    // A self-test that was started but whose duration could not be read:
    // the drive's row says it started, a second row gives the read's
    // failure, and the command exits with that failure.
    Outcome startedUnread(const DriveLocation& where, int readStatus)
    {
        addDriveResultRow(where.key, where.deviceId, "-", "-", 0);
        std::string message;
        getFWErrorMsg(readStatus, message, *m_errorType);
        addDriveResultRow(where.key, where.deviceId, "Self-test started; reading its duration failed: " + message,
                          *m_errorType, readStatus);
        failed_ = true;
        return kOwnRow;
    }

    // Has a meaning only after erase() returned kEnd; run() reads it in that case alone.
    int endRc_ = 0;
};

// Looks for the first element of the drive's list with the requested type, checks the options
// against what that element supports and fills the request bytes. The request can be partly filled
// when the answer is -1, so it may be sent only on 1. It must arrive zeroed, because byte 18 is
// built up bit by bit.
int DriveOpStartCp::validateUserOptions(fw::Answer info, uint8_t type, const EraseValues& v, std::string& message,
                                     uint8_t* request)
{
    debugLog(4,
             "StartDrvOps::validateUserOptions Entering IsErasePatternAProvided = %d,IsErasePatternBProvided = %d "
             "OverwriteCount:%d Invert:%d",
             v.patternAGiven, v.patternBGiven, v.overwrite, v.invert);
    bool found = false;
    if (info.empty()) {
        debugLog(4, "StartDrvOps::validateUserOptions PtrSecureEraseInfoArray is NULL");
    } else {
        // The erase types as far as they arrived (their read fails when the
        // list claims more), up to the available count's low byte.
        const fw::ReplyArrayView elements(info, kEraseElementMin);
        // The smaller of the two limits wins: an available count of 0x0103 gives 3, and if just 2
        // elements arrived the loop stops after 2.
        const size_t count = std::min<size_t>(elements.available() & 0xFF, elements.count());
        debugLog(4, "StartDrvOps::validateUserOptions - availableElement = %d ", static_cast<int>(count));
        for (size_t i = 0; i < count; ++i) {
            // Within an element, byte 12 is the erase type, 13 and 14 say whether patterns A and B
            // are supported, and 18 holds the overwrite and invert capabilities.
            const uint8_t* e = elements.at(i);
            debugLog(4, "StartDrvOps::validateUserOptions ref:%d, ptrSecureInfoTemp->eraseType= %d.",
                     static_cast<int>(e[8] | (e[9] << 8) | (e[10] << 16) | (e[11] << 24)), e[12]);
            debugLog(4, "StartDrvOps::validateUserOptions supportPatternA :%d, supportPatternB : %d", e[13], e[14]);
            if (e[12] != type)
                continue;
            request[12] = type;
            // A pattern the type does not support is refused with a reason instead of being
            // dropped, so the user does not get an erase other than the one asked for.
            if (v.patternAGiven && e[13] == 0) {
                message = "Pattern A is not supported for the requested erase type";
                return -1;
            }
            if (v.patternBGiven && e[14] == 0) {
                message = "Pattern B is not supported for the requested erase type";
                return -1;
            }
            request[15] = v.aue;
            if (e[13] == 1) {
                debugLog(4, "StartDrvOps::validateUserOptions supportPatternA is 1");
                // 170 is 10101010 in binary. It is used when no pattern was given and also when
                // the given one is zero.
                request[13] = v.patternAGiven && v.patternA != 0 ? v.patternA : 170;
            }
            if (e[14] == 1) {
                debugLog(4, "StartDrvOps::validateUserOptions supportPatternB is 1");
                // 85 is 01010101, the bitwise complement of the default for pattern A; the same
                // rule for absent and zero patterns applies.
                request[14] = v.patternBGiven && v.patternB != 0 ? v.patternB : 85;
            }
            const uint8_t caps = e[18];
            // The low five bits must be exactly 1 for an overwrite count to be accepted; with
            // another value there, a given count is an error.
            if ((caps & 0x1F) == 1) {
                // The count goes into the low five bits and the upper three are kept for the
                // invert step: count 3 with invert 1 ends as 0x23. Without a count, sanitize
                // overwrite gets 1 and other types leave the bits at 0.
                if (v.overwrite != 0xFF)
                    request[18] = static_cast<uint8_t>((request[18] & 0xE0) | (v.overwrite & 0x1F));
                else if (type == kSanitizeOverwrite)
                    request[18] = static_cast<uint8_t>((request[18] & 0xE0) | 1);
            } else if (v.overwrite != 0xFF) {
                message = "OverwriteCount option is not supported for this erase type.";
                return -1;
            }
            // Bit 5 announces invert support in the element and carries the chosen value in the
            // request. When invert was not given, the bit stays 0 from the zeroed request.
            if (caps & 0x20) {
                if (v.invert != 0xFF)
                    request[18] = static_cast<uint8_t>((request[18] & 0xDF) | ((v.invert & 1) << 5));
            } else if (v.invert != 0xFF) {
                message = "Invert option is not supported for this erase type.";
                return -1;
            }
            // Set after all option checks have passed. The search ends at this element, so a later
            // one with the same type is not looked at.
            found = true;
            break;
        }
    }
    debugLog(4, "StartDrvOps::validateUserOptions Exit foundEraseType:%d", found);
    return found ? 1 : 0;
}

// The SAS and SATA branches follow the same order: read the SMART state, refuse the drive if it is
// off, start the test, then read how long it takes. They differ in the data they read and in how
// the duration is encoded. On kRow, status holds the failing call's code, or 0 once the test runs.
DriveOpStartCp::Outcome DriveOpStartCp::selfTest(PhysicalDevice* drive, const DriveLocation& where, int& status)
{
    debugLog(4, "StartDrvOps::process - Calling startSmartSelftest");
    *m_operationName = catalogueSubstitute("Start [STR_PD_OBJ] smart selftest");
    // Zero is neither kSas nor kSata, so a type that was not filled in ends in the branch that
    // refuses the drive.
    uint8_t interfaceType = 0;
    drive->getInterfaceType(&interfaceType);
    uint8_t buffer[520];
    std::memset(buffer, 0, sizeof buffer);
    long minutes = 0;
    // The drive's SMART state is read before the test is started: a failed
    // read fails the drive's row and nothing is started. A test that was
    // started is reported as started even when the read of its duration
    // after it fails; that failure gets a row of its own.
    if (interfaceType == kSas) {
        status = drive->getSmartDataInfo(buffer, kIePage);
        debugLog(4, "StartDrvOps::process - startstopSmartSelftest - smart_status - %d", status);
        if (status != 0)
            return kRow;
        // In the SCSI informational exceptions page this bit disables the reporting, so a set bit
        // means SMART is off.
        if (buffer[kSmartStateByte] & 0x08) {
            refuseDrive(where, kSmartDisabled);
            return kOwnRow;
        }
        status = drive->startstopSmartSelftest(0x40);
        if (status != 0)
            return kRow;
        // Cleared so that bytes left from the first page cannot be taken for a duration.
        std::memset(buffer, 0, sizeof buffer);
        // Kept apart from status, which at this point says that the start succeeded.
        const int read = drive->getSmartDataInfo(buffer, kControlPage);
        if (read != 0)
            return startedUnread(where, read);
        // Byte 13 is the page's length; above 9 it covers the two duration bytes, which hold
        // seconds with the high byte first. 0x0E and 0x10 make 3600 seconds, shown as 60 minutes.
        // A shorter page gives 0, and so does a time under a minute, as the division drops the
        // remainder.
        minutes = buffer[13] > 9 ? ((buffer[22] << 8) | buffer[23]) / 60 : 0;
    } else if (interfaceType == kSata) {
        status = drive->getSmartDataInfo(buffer, 0);
        if (status != 0)
            return kRow;
        // The buffer holds the identify words at this point; the same buffer is reused for the
        // SMART values after the start.
        if (!ataSmartEnabled(buffer)) {
            refuseDrive(where, kSmartDisabled);
            return kOwnRow;
        }
        status = drive->startstopSmartSelftest(2);
        debugLog(3, "StartDrvOps::process - startstopSmartSelftest - cmd_status - %d", status);
        if (status != 0)
            return kRow;
        std::memset(buffer, 0, 512);
        const int read = drive->getATASmartReadValues(buffer);
        debugLog(3, "StartDrvOps::process - getATASmartReadValues - cmd_status - %d", read);
        if (read != 0)
            return startedUnread(where, read);
        minutes = buffer[373];
        // Low byte first, unlike the SAS duration: bytes 0x2C and 0x01 give 300 minutes.
        const uint16_t extended = static_cast<uint16_t>(buffer[375] | (buffer[376] << 8));
        // A one-byte duration of 255 points to the 16-bit field. If that field is 0 or 0xFFFF it
        // holds no usable time and 255 minutes stays.
        if (buffer[373] == 0xFF && extended != 0 && extended != 0xFFFF)
            minutes = extended;
        debugLog(3, "StartDrvOps::process - startstopSmartSelftest - duration_ata - %d", static_cast<int>(minutes));
    } else {
        refuseDrive(where, "Start Smart Selftest operation on [STR_PD_OBJ] not supported");
        return kOwnRow;
    }
    // The notice is plain text outside the result rows, so it is printed for the text format
    // alone. It appears once for each drive whose test was started and whose duration was read.
    if (getOutputFormat() == kFormatText) {
        char text[200];
        std::snprintf(text, sizeof text,
                      "Performing Extended Background Selftest on Controller.\n It will take %ld minutes for the test "
                      "to complete\n\n",
                      minutes);
        ConsoleSink::getInstance()->print(text, false);
    }
    return kRow;
}

// Ends in one of three ways. kEnd stops the command, including the drives still to come; kOwnRow
// marks this drive and lets the loop go on; kRow leaves the result of the final call in status.
// REPROVISION leaves early through its own call. The other types become a code, which is matched
// against the list the drive returns before startSecureErase() is called.
DriveOpStartCp::Outcome DriveOpStartCp::erase(PhysicalDevice* drive, const DriveLocation& where, const Options& opt,
                                        const EraseValues& values, CtrlDataManager* ctrl, int& status)
{
    debugLog(4, "StrtDrCp::process - User provided erase option");
    bool supported = false;
    // A failed query counts as no support, so the erase is refused in both cases.
    if (ctrl->isDriveEraseSupported(supported) != 0 || !supported) {
        endRc_ = end("[STR_PD_OBJ] Erase is not supported");
        return kEnd;
    }
    // Stands ahead of the calls that erase data, REPROVISION included, so without force none of
    // them is reached.
    if (!opt.force) {
        endRc_ = end(opt.psid ? "When you perform a Cryptographic Erase with PSID Revert operation, any data on the "
                                "drive will be permanently lost and the PSID will be reset to factory default. Use "
                                "'force' option to confirm."
                              : "If you have any existing data on the [STR_PD_OBJ], the data will be lost. Use 'force' "
                                "option to confirm.");
        return kEnd;
    }
    *m_operationName = catalogueSubstitute("Start [STR_PD_OBJ] Erase");
    std::string type = opt.typeText;
    // Makes the type match in upper or lower case. The lambda takes an unsigned char because
    // toupper() is undefined for negative values other than EOF.
    std::transform(type.begin(), type.end(), type.begin(), [](unsigned char c) { return std::toupper(c); });
    debugLog(4, "StartDrvOps::process intput Erase Type: %s", type.c_str());
    // The caller's values are shared by all drives of the command, so the options converted here
    // go into a copy.
    EraseValues v = values;
    if (opt.aue) {
        // The whole value is checked: 256 is not 0.
        if (opt.aueValue < 0 || opt.aueValue > 1) {
            endRc_ = end("Invalid AUE value.");
            return kEnd;
        }
        v.aue = static_cast<uint8_t>(opt.aueValue);
        debugLog(4, "StartDrvOps::process aueOption: %d", v.aue);
    }

    // Handled before the type codes because it needs no code and no erase list; it depends on the
    // controller's security state instead.
    if (type == "REPROVISION") {
        uint8_t enabled = 0;
        if (ctrl->isSecurityEnabled(&enabled) != 0 || !enabled) {
            endRc_ = end("[STR_CTRL_OBJ] does not support Security.");
            return kEnd;
        }
        std::string psid;
        if (opt.psid) {
            debugLog(4, "StartDrvOps::process retrieve the PSID");
            bool withPsid = false;
            if (ctrl->isDriveReprovisionWithPSIDSupported(withPsid) != 0 || !withPsid) {
                endRc_ = end("[STR_CTRL_OBJ] does not support [STR_PD_OBJ] reprovision with PSID.");
                return kEnd;
            }
            psid = opt.psidText;
            // The PSID is a credential: only its length is logged.
            if (!psid.empty())
                debugLog(4, "StartDrvOps::process PSID of %d characters given", static_cast<int>(psid.size()));
            if (psid.size() > kMaxPsid) {
                endRc_ = end("Invalid PSID: a PSID has at most 32 characters.");
                return kEnd;
            }
        }
        debugLog(4, "StrtDrCp::process - Reprovisioning...");
        status = drive->pdReprovision(&psid);
        // Zeroed after the call has returned, since the drive call above still reads this string.
        std::fill(psid.begin(), psid.end(), '\0');
        debugLog(4, "StrtDrCp::process - pdReprovision retCode:%d", status);
        return kRow;
    }

    // A type text that matches no branch below, or is missing, keeps this value and is refused
    // further down.
    uint8_t code = kEraseInvalid;
    if (type == "SIMPLE")
        code = 0;
    else if (type == "NORMAL")
        code = 1;
    else if (type == "THOROUGH")
        code = 2;
    else if (type == "CRYPTO")
        code = 32;
    else if (type == "SANITIZE") {
        debugLog(4, "StrtDrCp::process - Sanitize Mode: %d\n", static_cast<int>(opt.modeValue));
        // A missing mode is refused like one out of range; there is no default. The check uses the
        // whole number, so 257 is not taken for 1.
        if (!opt.mode || opt.modeValue < 1 || opt.modeValue > 4) {
            refuseDrive(where, "Invalid mode option for [STR_PD_OBJ] erase type sanitize");
            return kOwnRow;
        }
        // Modes 1 to 4 become codes 33 to 36; mode 1 is the overwrite variant, kSanitizeOverwrite.
        code = static_cast<uint8_t>(32 + opt.modeValue);
    }
    debugLog(4, "StrtDrCp::process - Erase type:%d", code);
    if (code == kEraseInvalid) {
        refuseDrive(where, "Invalid Erase option");
        return kOwnRow;
    }
    // Tested before the drive is asked for its list. Further on, overwrite and invert can
    // therefore be set only together with sanitize overwrite.
    if (code != kSanitizeOverwrite && (opt.overwrite || opt.invert)) {
        endRc_ = end("Options 'overwritecount' and 'invert' are not applicable for this erase type.");
        return kEnd;
    }
    debugLog(4, "StrtDrCp::process - Retrieving drive secure erase info...");
    fw::HeldAnswer info;
    status = drive->getDriveSecureEraseInfo(&info);
    // A failed query gives this drive a row of its own and sets failed_; the remaining drives are
    // still tried.
    if (status != 0) {
        debugLog(4, "StrtDrCp::process - getDriveSecureEraseInfo failed = %d", status);
        failed_ = true;
        const std::string description =
            failureWords(status, catalogueSubstitute("Get [STR_PD_OBJ] Erase Info Failed"), *m_errorType);
        addDriveResultRow(where.key, where.deviceId, description, *m_errorType, status);
        return kOwnRow;
    }
    if (opt.overwrite) {
        // 31 is the most that fits the five bits of request byte 18. Checking before the cast also
        // keeps 255 from passing as the "not given" mark.
        if (opt.overwriteValue < 0 || opt.overwriteValue > 31) {
            endRc_ = end("Invalid value provided for option 'Overwrite count'.");
            return kEnd;
        }
        v.overwrite = static_cast<uint8_t>(opt.overwriteValue);
    }
    if (opt.invert) {
        if (opt.invertValue < 0 || opt.invertValue > 1) {
            endRc_ = end("Invalid value provided for option 'invert'.");
            return kEnd;
        }
        v.invert = static_cast<uint8_t>(opt.invertValue);
    }
    debugLog(4, "StrtDrCp::process - retrieving drive secure erase info returned:%d", status);
    std::string message = "tmp";
    KV8_PD_ERASE_PARAMS request;
    // Fields that are not filled in are sent as zero, and validateUserOptions() merges its bits
    // into byte 18 on the assumption that it starts at 0.
    std::memset(&request, 0, sizeof request);
    uint8_t* bytes = reinterpret_cast<uint8_t*>(&request);
    bytes[0] = 1;
    bytes[4] = static_cast<uint8_t>(sizeof request);
    // Only a result of 1 leads on to the erase; both other results give the drive a row and leave
    // it untouched.
    const int valid = validateUserOptions(info, code, v, message, bytes);
    if (valid < 0) {
        debugLog(4, "StrtDrCp::process - validateUserOptions failed");
        failed_ = true;
        addDriveResultRow(where.key, where.deviceId, message, "CLI", -1);
        return kOwnRow;
    }
    if (valid == 0) {
        debugLog(4, "StrtDrCp::process - validateUserOptions failed Erase type not supported");
        refuseDrive(where, "Erase type is not supported");
        return kOwnRow;
    }
    debugLog(4, "StrtDrCp::process - Starting drive secure erase...");
    // startSecureErase() takes the address of a pointer, so the request needs this named pointer;
    // both live on the stack until the call returns.
    KV8_PD_ERASE_PARAMS* pointer = &request;
    status = drive->startSecureErase(&pointer);
    debugLog(4, "StrtDrCp::process - Starting drive secure erase returned:%d", status);
    return kRow;
}

// What concerns the whole command is settled before the loop: managers, refreshed configuration,
// drive selection and erase patterns. A failure up to that point returns before an operation is
// started on a drive.
int DriveOpStartCp::run(CpController* controller, CmdObject* cmd)
{
    const Options opt = bindOptions<kOptions>(cmd);
    Controller* ctl = controller->getController();
    CtrlDataManager* ctrl = ctrlData(controller);
    ConfigDataManager* cfg = ConfigDataManager::getInstance(ctl);
    if (ctrl == nullptr || cfg == nullptr)
        return -1;

    const uint32_t refresh = cfg->updateConfig(ctl, false, true, false, false, false);
    if (refresh != 0)
        return reportStepFailure(static_cast<int>(refresh), "PhysicalDrive", catalogueMessage(kMsgConfigFailed));
    debugLog(3, "StartDrvOps::process - Configuration updated\n");

    DriveSelection selection;
    selectDrives(controller, cmd, selection, 0);
    debugLog(4, "StartDrvOps::process - extractDriveList - returned :%d\n", selection.status);
    if (selection.empty()) {
        debugLog(4, "StartDrvOps::process - No drives found.");
        if (!selection.misses.empty())
            *m_detailedRows = selection.misses;
        // The failure of the selection itself gets a row only when there are no misses, which
        // otherwise already explain the empty result.
        if (selection.status != 0 && selection.misses.empty()) {
            const std::string description =
                failureWords(selection.status, catalogueMessage(kMsgNoDriveFound), *m_errorType);
            json::Object row;
            fillPropResultRow(selection.status, "PhysicalDrive", description, row, *m_errorType);
            m_detailedRows->pushBack(row);
        }
        // A drive the list names whose information could not be read is
        // there: its row tells the failure, and the command fails with it.
        if (const int unread = unreadDriveStatus(selection))
            return handleOutput(unread, catalogueSubstitute(kDriveUnreadText));
        return handleOutput(-1, catalogueMessage(kMsgNoDriveFound));
    }
    debugLog(4, "StartDrvOps::process - Drive list count:%d\n", selection.drives.getCount());
    takeMisses(selection);

    // Parsed ahead of the loop so that a malformed pattern ends the command before the first drive
    // is touched. This happens whichever operation was chosen.
    EraseValues eraseValues;
    std::string reason;
    if (opt.patternA) {
        debugLog(4, "StrtDrCp::process - Erase pattern A option provided");
        eraseValues.patternAGiven = true;
        if (!parsePattern(opt.patternAText, eraseValues.patternA, reason))
            return handleOutput(-1, reason);
        debugLog(4, "StrtDrCp::process - erasePatternA = %d", eraseValues.patternA);
    }
    if (opt.patternB) {
        eraseValues.patternBGiven = true;
        if (!parsePattern(opt.patternBText, eraseValues.patternB, reason))
            return handleOutput(-1, reason);
        debugLog(4, "StrtDrCp::process - erasePatternB = %d", eraseValues.patternB);
    }

    for (unsigned short i = 0; i < selection.drives.getCount(); ++i) {
        PhysicalDevice* drive = selection.drives.get(i);
        DriveLocation where;
        if (!locateDrive(drive, where))
            continue;
        debugLog(4, "StartDrvOps::process - EnclID:%d SlotNum:%d DrivePID : %d", where.enclId, where.slot,
                 where.deviceId);
        int status = 0;
        // Simple operations just set status and keep this default, which makes the end of the loop
        // write their row.
        Outcome outcome = kRow;
        uint8_t supported = 0;
        // The order of the branches decides when several flags are set: with locate and clear
        // together, only locate runs.
        if (opt.locate) {
            *m_operationName = catalogueSubstitute("Start [STR_PD_OBJ] Locate");
            status = drive->startLocate(0);
        } else if (opt.rebuild) {
            *m_operationName = catalogueSubstitute("Start [STR_PD_OBJ] Rebuild");
            debugLog(4, "StartDrvOps::process - Calling startRebuild");
            status = drive->startRebuild();
        } else if (opt.clear) {
            *m_operationName = catalogueSubstitute("Start [STR_PD_OBJ] Clear");
            debugLog(4, "StartDrvOps::process - Calling startClear");
            status = drive->startClear();
        } else if (opt.selfTest) {
            outcome = selfTest(drive, where, status);
        } else if (opt.replace) {
            *m_operationName = catalogueSubstitute("Start Replace [STR_PD_OBJ]");
            debugLog(4, "StartDrvOps::process - Drive copyback selected");
            // A target can take the data of one source, so several selected drives end the command
            // in the first pass, before a copy is started.
            if (selection.drives.getCount() > 1)
                return end("Invalid [STR_PD_OBJ] Count");
            const uint16_t targetEncl = static_cast<uint16_t>(opt.targetEncl);
            const uint16_t targetSlot = static_cast<uint16_t>(opt.targetSlot);
            debugLog(4, "StrtDrCp::process - Getting PD");
            // Compares the cut-down numbers with the originals: 65537 becomes 1 and -1 becomes
            // 65535, so neither fits, and no lookup is made that could find a different drive.
            const bool fits = opt.targetEncl == targetEncl && opt.targetSlot == targetSlot;
            DriveSlots places(ctl);
            const SlotDrive found = fits ? places.at(targetEncl, targetSlot) : SlotDrive();
            PhysicalDevice* target = found.drive;
            if (found.unread) {
                // A drive the list names may be the target and could not be
                // read: nothing is sent.
                char targetPath[96];
                std::snprintf(targetPath, sizeof targetPath, "/%s/e%d/s%d", getControllerLabel(), targetEncl,
                              targetSlot);
                failed_ = true;
                addDriveResultRow(where.key, where.deviceId, DriveSlots::unreadText(*found.unread, targetPath),
                                  found.unread->type, found.unread->read);
                break;
            }
            if (target == nullptr) {
                // Prints the numbers as they were entered, not the 16-bit ones, so a target that
                // did not fit is shown as the user typed it.
                char text[128];
                std::snprintf(text, sizeof text, "Drive /%s/e%lld/s%lld not found", getControllerLabel(),
                              opt.targetEncl, opt.targetSlot);
                failed_ = true;
                addDriveResultRow(where.key, where.deviceId, text, "CLI", -1);
                // Leaving the loop skips no drive, as the selection holds just one here; the
                // result below still takes in the failure.
                break;
            }
            debugLog(4, "StartDrvOps::process - Starting copyback");
            status = drive->startCopyBack(target);
        } else if (opt.erase) {
            outcome = erase(drive, where, opt, eraseValues, ctrl, status);
            // The failure has already been reported inside erase(), so its stored code is returned
            // and the remaining drives are not tried.
            if (outcome == kEnd)
                return endRc_;
        } else if (opt.prepare || opt.undo) {
            // Both directions depend on the same controller support, and a failed query is treated
            // as no support.
            if (ctrl->isPrepareForRemovalSupported(&supported) != 0 || !supported)
                return end("Prepare for removal on a [STR_PD_OBJ] is not supported");
            // Undo is looked at first, so it wins when both flags are set; the other order would
            // prepare the drive that was meant to be released.
            if (opt.undo) {
                *m_operationName = "Undo Prepare For Removal";
                status = drive->undoPrepareForRemoval();
            } else {
                *m_operationName = "Prepare For Removal";
                status = drive->prepareForRemoval();
            }
        } else {
            return handleOutput(-1, catalogueMessage(0x902));
        }
        // The drive's rows have already been written in this case; going on would add another for
        // the same drive.
        if (outcome != kRow)
            continue;
        operationRow(where, status);
    }
    // Reached after partial failures too, so one failing drive does not hide the rows of the
    // others.
    return handleOutput(rowsResult(), "");
}

}  // namespace

VT_PROCESSOR(DriveOpStartCp)
