// "/cx/ex/sx set online|offline|failed|missing|good|bad|uconf|jbod [force]",
// "set jbod security=on [cryptoerase]", "set security=on" and
// "set smartstate=on|off": one drive operation per addressed drive.
#include "cmdline/TokenIds.h"
#include "commands/drive/DriveProcessor.h"
#include "controller/Controller.h"
#include "datamgr/CtrlDataManager.h"
#include "model/PhysicalDevice.h"
#include "output/DebugLog.h"
#include "output/ResultCatalogue.h"

#include <cstring>

namespace {

// Applies one operation to each selected drive and adds the outcome to the result table. For each
// drive, run reads its position and present state, turns the chosen option into a target state and
// a LU code, and then calls the matching drive method; the SMART switch goes through setSmart
// instead. Failures that concern one drive mark failed_ and leave the rest to go on, while refuse
// ends the whole command. When options are combined, the order of the if chains decides which one
// counts, and that order differs between the naming and the execution.
constexpr uint16_t kStateUnconfigured = 1;
constexpr uint16_t kStateConfigured = 2;
constexpr uint16_t kStateHost = 4;
constexpr uint16_t kStateAdvancedHost = 5;
// Start value of the wanted state, outside the four states above. Marking missing, setting
// security without jbod and the SMART switch never use it.
constexpr uint16_t kNoState = 0xFFFF;

constexpr uint8_t kLuGood = 3, kLuBad = 4, kLuOffline = 7, kLuFailed = 8, kLuOnline = 9;
constexpr uint8_t kSas = 1, kSata = 2;

// Holds the reply of either kind of drive; the highest byte this code reads is 175, the upper half
// of word 87.
constexpr int kSmartBufferBytes = 520;
constexpr int kSmartStateByte = 14;          // header 4 + block descriptor 8 + page byte 2
constexpr uint8_t kSmartOnBits = 0x10;       // EWASC
constexpr uint8_t kSmartOffBits = 0x08;      // DEXCPT
constexpr uint8_t kIePage = 0x1C;
constexpr int kSataStatusIgnored = 69;

struct Options {
    // Each flag says that its option was given. For smart and security the value sits in a field
    // of its own, so a value of 0 can be told from an option that was left out.
    bool online, offline, failed, good, bad, jbod, uconf, missing, security, cryptoErase, smart, force;
    // Holds a token, compared with TOKEN_ON; any other value means off.
    long long smartValue;
    long long securityValue;
};

// Passed to bindOptions as a template argument, so the table has to stay a compile-time constant.
constexpr OptionRow<Options> kOptions[] = {
    flagOption<Options>(TOKEN_ONLINE, &Options::online),
    flagOption<Options>(TOKEN_OFFLINE, &Options::offline),
    flagOption<Options>(TOKEN_FAILED, &Options::failed),
    flagOption<Options>(TOKEN_GOOD, &Options::good),
    flagOption<Options>(TOKEN_BAD, &Options::bad),
    flagOption<Options>(TOKEN_JBOD, &Options::jbod),
    flagOption<Options>(TOKEN_UCONF, &Options::uconf),
    flagOption<Options>(TOKEN_MISSING, &Options::missing),
    numberOption<Options>(TOKEN_SECURITY, &Options::securityValue, &Options::security),
    flagOption<Options>(TOKEN_CRYPTOERASE, &Options::cryptoErase),
    numberOption<Options>(TOKEN_SMART_STATE, &Options::smartValue, &Options::smart),
    flagOption<Options>(TOKEN_FORCE, &Options::force),
};

// Takes 16-bit words stored low byte first: word 82 is bytes 164 and 165. With mask 0xC000 and
// value 0x4000 it asks that bit 15 is clear and bit 14 is set.
bool ataWordBits(const uint8_t* id, int word, uint16_t mask, uint16_t value)
{
    const uint16_t w = static_cast<uint16_t>(id[2 * word] | (id[2 * word + 1] << 8));
    return (w & mask) == value;
}

class DriveStateSetCp : public DriveProcessor<DriveStateSetCp> {
public:
    static constexpr const char* kLogName = "SetDrvStateCp";
    static constexpr unsigned short kCpIds[] = {TOKEN_CPID_SET_DRV_STATE};
    static constexpr unsigned short kTypes[] = {CTRL_TYPE_RAID, CTRL_TYPE_HBA};

protected:
    int run(CpController* controller, CmdObject* cmd) override;

private:
    void nameOperation(const Options& opt);
    // The drive's SMART switch; fills the drive's row itself.
    void setSmart(PhysicalDevice* drive, const DriveLocation& where, bool on);
    void addRow(const DriveLocation& where, int status);
    // Ends the command at once with a refusal that concerns it as a whole.
    int refuse(const char* text) { return handleOutput(-1, catalogueSubstitute(text)); }
};

// Status 0 gives a row of dashes. Any other status marks the command as failed and takes its text
// and error type from the firmware message lookup, which has to run before the row is added
// because it fills m_errorType.
void DriveStateSetCp::addRow(const DriveLocation& where, int status)
{
    if (status != 0) {
        failed_ = true;
        std::string message;
        getFWErrorMsg(status, message, *m_errorType);
        addDriveResultRow(where.key, where.deviceId, message, *m_errorType, status);
    } else {
        addDriveResultRow(where.key, where.deviceId, "-", "-", 0);
    }
}

// A SAS drive has its mode page read, changed in one byte and written back; a SATA drive is asked
// for its identify data and then sent an enable or disable command. Both paths read first, so a
// drive that is already as wanted gets no write and still a successful row.
void DriveStateSetCp::setSmart(PhysicalDevice* drive, const DriveLocation& where, bool on)
{
    // Starts at a value that is neither kSas nor kSata, so a type that could not be read ends in
    // the "not supported" row.
    uint8_t interfaceType = 0;
    drive->getInterfaceType(&interfaceType);
    if (interfaceType != kSas && interfaceType != kSata) {
        failed_ = true;
        addDriveResultRow(where.key, where.deviceId,
                          catalogueSubstitute("Set Smart State operation on [STR_PD_OBJ] not supported"), "CLI", -1);
        return;
    }
    uint8_t buffer[kSmartBufferBytes];
    // The SATA path tests bits of this buffer before it looks at the read status, so the bytes
    // need a defined value even when the read failed.
    std::memset(buffer, 0, sizeof buffer);
    int status = 0;
    if (interfaceType == kSas) {
        status = drive->getSmartDataInfo(buffer, kIePage);
        debugLog(4, "ShDrOpCp::process - getSmartDataInfo cmd_status:%d", status);
        // Only a page the drive really returned is written back, with the one
        // field changed; a failed read leaves the drive alone.
        if (status == 0 && (buffer[3] != 8 || (buffer[12] & 0x3F) != kIePage))
            status = -1;
        // By now a page laid out differently has status -1. The fixed offsets hold only with a
        // block descriptor of 8 bytes: 4 + 8 = 12 is the page code and 14 is byte 2 of the page.
        if (status == 0) {
            debugLog(4, "ShDrOpCp::process - getSmartDataInfo buffer[SMART_STATE_ONOFF] : %x", buffer[kSmartStateByte]);
            buffer[0] = 0;   // mode data length is reserved in MODE SELECT
            buffer[1] = 0;
            buffer[2] = 0;
            buffer[3] = 8;
            buffer[12] &= 0x7F;   // PS is reserved in MODE SELECT
            // The whole byte is compared and replaced, not merged: when switching on, a byte of
            // 0x14 differs from 0x10 and is written as 0x10.
            const uint8_t wanted = on ? kSmartOnBits : kSmartOffBits;
            if (buffer[kSmartStateByte] == wanted) {
                debugLog(4, on ? "ShDrOpCp::process - SAS - setSmartState is already enabled"
                               : "ShDrOpCp::process - SAS - setSmartState is already disabled");
            } else {
                buffer[kSmartStateByte] = wanted;
                status = drive->setSmartState(buffer, on ? 1 : 0);
            }
        }
        addRow(where, status);
        return;
    }
    status = drive->getSmartDataInfo(buffer, 0);
    debugLog(4, "ShDrOpCp::process - getATASmartDataInfo cmd_status:%d", status);
    // In ATA identify data the pattern 01 in the top bits of words 83 and 87 marks the words
    // around them as valid. Bit 0 of word 82 says that SMART is supported and bit 0 of word 85
    // that it is enabled, so all four tests must hold.
    const bool enabled = ataWordBits(buffer, 83, 0xC000, 0x4000) && ataWordBits(buffer, 82, 1, 1) &&
                         ataWordBits(buffer, 87, 0xC000, 0x4000) && ataWordBits(buffer, 85, 1, 1);
    // A drive without the feature counts as not enabled: switching off then sends nothing, while
    // switching on still sends the command and reports its status. 0xD8 and 0xD9 are the ATA SMART
    // enable and disable subcommands.
    if (status == 0) {
        if (on && enabled)
            debugLog(4, "ShDrOpCp::process - SATA - setSmartState_on is already enabled");
        else if (!on && !enabled)
            debugLog(4, "ShDrOpCp::process - SATA - setSmartState_off is already disabled");
        else
            status = drive->setSmartState(buffer, on ? 0xD8 : 0xD9);
    }
    // Status 69 is kept in the row but shown with dashes, and unlike addRow this path does not set
    // failed_.
    if (status == 0 || status == kSataStatusIgnored)
        addDriveResultRow(where.key, where.deviceId, "-", "-", status);
    else
        addRow(where, status);
}

// Names the operation the options ask for, as the status block gives it.
void DriveStateSetCp::nameOperation(const Options& opt)
{
    // Security is tested before jbod, so "jbod security=on" carries the security name although it
    // also changes the drive's state.
    if (opt.missing)
        *m_operationName = "Set Drive Missing";
    else if (opt.security)
        *m_operationName = catalogueSubstitute("Set Security On [STR_PD_OBJ]");
    else if (opt.smart)
        *m_operationName = catalogueSubstitute("Set Drive Smart State on [STR_PD_OBJ]");
    else if (opt.online)
        *m_operationName = catalogueSubstitute("Set [STR_PD_OBJ] Online");
    else if (opt.offline)
        *m_operationName = catalogueSubstitute("Set [STR_PD_OBJ] Offline");
    else if (opt.failed)
        *m_operationName = catalogueSubstitute("Set [STR_PD_OBJ] Failed");
    else if (opt.good)
        *m_operationName = catalogueSubstitute("Set [STR_PD_OBJ] Good");
    else if (opt.bad)
        *m_operationName = catalogueSubstitute("Set [STR_PD_OBJ] Bad");
    else if (opt.jbod)
        *m_operationName = catalogueSubstitute("Set [STR_PD_OBJ] [STR_JBOD_OBJ]");
    else if (opt.uconf)
        *m_operationName = catalogueSubstitute("Set [STR_PD_OBJ] Unconfigured");
}

int DriveStateSetCp::run(CpController* controller, CmdObject* cmd)
{
    const Options opt = bindOptions<kOptions>(cmd);
    CtrlDataManager* ctrl = ctrlData(controller);
    if (ctrl == nullptr)
        return -1;

    DriveSelection selection;
    selectDrives(controller, cmd, selection, 0);
    if (selection.empty()) {
        debugLog(4, "SetDrvStateCp::process - No drives found.");
        return reportNoDrives(selection, "PhysicalDrive", -1, false);
    }
    // The operation is named before any drive is read, so that a drive whose
    // state cannot be read fails under the operation's name.
    nameOperation(opt);
    takeMisses(selection);

    for (unsigned short i = 0; i < selection.drives.getCount(); ++i) {
        PhysicalDevice* drive = selection.drives.get(i);
        DriveLocation where;
        uint16_t state = 0;
        uint8_t luStatus = 0;
        std::string luText;
        // The first failing read stops the chain and its status goes into the row. The position is
        // read first, so that a later failure can still be shown with enclosure and slot.
        int read = drive->getEnclDeviceId(&where.enclId);
        if (read == 0)
            read = drive->getSlotNumber(&where.slot);
        if (read == 0)
            read = drive->getFwState(&state);
        if (read == 0)
            read = drive->getDeviceId(&where.deviceId);
        if (read == 0)
            read = drive->getShortLUNStatus(luText, &luStatus);
        where.key = std::to_string(where.enclId) + ":" + std::to_string(where.slot);
        // A drive whose state cannot be read is left alone, and its row says why.
        if (read != 0) {
            addRow(where, read);
            continue;
        }
        debugLog(4, "SetDrvStateCp::process - EnclID:%d SlotNum:%d DrivePID:%d currentAuStatus:%d", where.enclId,
                 where.slot, where.deviceId, luStatus);

        // These start afresh for each drive, so no target or capability answer carries over from
        // the drive before.
        uint16_t wanted = kNoState;
        uint8_t newLu = 0;
        uint8_t supported = 0;
        if (opt.online) {
            // The capability is asked inside the loop, but a refusal returns from run: no further
            // drive is handled and the rows are not completed one by one.
            if (opt.force && (ctrl->isForceOnlineSupported(&supported) != 0 || !supported))
                return refuse("[STR_CTRL_OBJ] does not support forcing a [STR_PD_OBJ] online.");
            wanted = kStateConfigured;
            // The LU code is sent only for a drive that is configured already: state 2 gives
            // wanted 2 with code 9, state 1 gives wanted 2 with code 0.
            newLu = state == kStateConfigured ? kLuOnline : 0;
        } else if (opt.offline) {
            if (ctrl->isMakeOfflineSupported(&supported) != 0 || !supported)
                return refuse("[STR_CTRL_OBJ] does not support setting a [STR_PD_OBJ] offline.");
            wanted = kStateConfigured;
            newLu = state == kStateConfigured ? kLuOffline : 0;
        } else if (opt.failed) {
            if (ctrl->isMakeFailedSupported(&supported) != 0 || !supported)
                return refuse("[STR_CTRL_OBJ] does not support setting a [STR_PD_OBJ] failed.");
            wanted = kStateConfigured;
            newLu = state == kStateConfigured ? kLuFailed : 0;
        } else if (opt.good) {
            // Good and bad keep the drive's present state as the target and change only the LU
            // code.
            wanted = state;
            newLu = kLuGood;
        } else if (opt.bad) {
            wanted = state;
            newLu = kLuBad;
        } else if (opt.jbod) {
            uint16_t maxHost = 0, maxAdvanced = 0;
            int limits = ctrl->getMaxHostPDs(&maxHost);
            debugLog(3, "SetDrvCp::process - maxHostPds:%d", maxHost);
            // The second limit is read only after the first succeeded; a failure of either is
            // charged to this drive and the loop goes on.
            if (limits == 0)
                limits = ctrl->getMaxAdvHostPDs(&maxAdvanced);
            if (limits != 0) {
                addRow(where, limits);
                continue;
            }
            debugLog(3, "SetDrvCp::process - maxAdvHostPdS:%d", maxAdvanced);
            // The advanced host state wins when both limits are above 0: limits of 16 advanced and
            // 32 plain give state 5, 0 and 32 give state 4.
            if (maxAdvanced != 0)
                wanted = kStateAdvancedHost;
            else if (maxHost != 0)
                wanted = kStateHost;
            // A drive already in the target state gets its present LU status handed back; one that
            // changes state gets 0.
            newLu = state == wanted ? luStatus : 0;
        } else if (opt.uconf) {
            wanted = kStateUnconfigured;
            newLu = state == kStateUnconfigured ? luStatus : 0;
        }

        // A drive the host may boot from is only made bad or unconfigured
        // when the user insists.
        if ((opt.bad || opt.uconf) && !opt.missing && !opt.force &&
            (state == kStateHost || state == kStateAdvancedHost)) {
            uint8_t bootState = 0;
            // A true result does not only mean that an OS was found. A status from bootCheckStatus
            // is a failed read, a bootState of 1 is an OS or file system, and anything else is a
            // boot partition that could not be read. In all three cases the drive is skipped and
            // gets a row.
            if (ctrl->isOSDriveOrLD(where.deviceId, bootState, 3)) {
                // A check that could not read what it needed fails with that read.
                if (const int unread = ctrl->bootCheckStatus()) {
                    // A statement of its own, because the call receives m_errorType and the row
                    // below reads it; within one argument list the order would be unspecified.
                    const std::string words = readWords(unread, m_errorType);
                    addDriveResultRow(where.key, where.deviceId, words, *m_errorType, unread);
                    failed_ = true;
                    continue;
                }
                const char* text =
                    bootState == 1
                        ? "Its a [STR_JBOD_OBJ] [STR_PD_OBJ] with OS/FS! Use 'force' option to confirm."
                        : "Boot partition could not be read for this [STR_JBOD_OBJ] [STR_PD_OBJ]. Use 'force' option "
                          "to confirm.";
                addDriveResultRow(where.key, where.deviceId, catalogueSubstitute(text), "CLI", -1);
                failed_ = true;
                continue;
            }
        }
        debugLog(4, "SetDrvStateCp::process Drive=%s fwState=%d usrDrvState=%d newAuStatus:%d", where.key.c_str(),
                 state, wanted, newLu);

        int status = 0;
        // Missing comes first, and jbod comes before security, so that the combination of both is
        // handled as one operation.
        if (opt.missing) {
            if (ctrl->isMarkMissingSupported(&supported) != 0 || !supported)
                return refuse("Marking a [STR_PD_OBJ] as missing is not supported");
            status = drive->markMissing();
        } else if (opt.jbod) {
            if (opt.security) {
                debugLog(4, "SetDrvCp::process Setting security on JBOD");
                // Security goes first and the state changes only if it succeeded. When both work,
                // status stays 0 and the shared addRow below adds one row.
                status = drive->setUGoodSecure(opt.cryptoErase ? 1 : 0);
                if (status == 0) {
                    // The drive is secured; when it then does not become a
                    // JBOD drive, its rows say both.
                    const int stateStatus = drive->setDriveState(static_cast<uint8_t>(wanted), newLu, opt.force);
                    if (stateStatus != 0) {
                        // This first row records the security step that worked; the second carries
                        // the failure of the state change.
                        addRow(where, 0);
                        // Set by hand, since addRow was given 0 above and leaves the flag alone.
                        failed_ = true;
                        std::string message;
                        getFWErrorMsg(stateStatus, message, *m_errorType);
                        addDriveResultRow(where.key, where.deviceId,
                                          catalogueSubstitute("Security set on; setting the [STR_PD_OBJ] "
                                                              "[STR_JBOD_OBJ] failed: ") + message,
                                          *m_errorType, stateStatus);
                        continue;
                    }
                }
            } else {
                status = drive->setDriveState(static_cast<uint8_t>(wanted), newLu, opt.force);
            }
        } else if (opt.security) {
            debugLog(4, "SetDrvCp::process Setting security on JBOD");
            uint8_t enabled = 0;
            // The setting belongs to the controller, so the whole command ends here, not just this
            // drive.
            if (ctrl->isSecurityEnabled(&enabled) != 0 || !enabled)
                return refuse("Security is not enabled on [STR_CTRL_OBJ]");
            status = drive->setJBODSecure();
        } else if (opt.smart) {
            // The continue is needed because setSmart has added the row; going on to the shared
            // addRow would add a second one.
            setSmart(drive, where, opt.smartValue == TOKEN_ON);
            continue;
        } else {
            // Online, offline, failed, good, bad and unconfigured differ only in wanted and newLu,
            // so one call serves them all.
            status = drive->setDriveState(static_cast<uint8_t>(wanted), newLu, opt.force);
        }
        debugLog(4, "SetDrvStateCp::process - cmd_status:%d", status);
        addRow(where, status);
    }
    return handleOutput(rowsResult(), "");
}

}  // namespace

VT_PROCESSOR(DriveStateSetCp)
