// "/cx/ex/sx download file=<path> mode=5|7 [chunksize=<KiB>] [parallel]
// [noprepare]", "/cx/ex/sx download file=<path> mode=E [activatenow]
// [chunksize=<KiB>] [parallel] [noprepare]", "/cx/ex/sx download mode=F
// [parallel] [noprepare]" and "/cx/ex download ... [bufferid=<n>]": drive
// and enclosure firmware download with SCSI WRITE BUFFER. Each target gets
// the controller's prepare request, the transfer (or activation) of its mode
// and the complete request (also after a failed step, once prepared), and a
// row (a second, failed one when the device took the firmware but the
// complete failed); with `parallel` every transfer goes once to all
// selected drives and a per-drive status table follows.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cmdline/TokenIds.h"
#include "commands/drive/DriveProcessor.h"
#include "commands/firmware/ParallelDownloadStatus.h"
#include "controller/Controller.h"
#include "datamgr/ConfigDataManager.h"
#include "datamgr/CtrlDataManager.h"
#include "datamgr/DriveDataManager.h"
#include "facade/VantorumFacade.h"
#include "model/PhysicalDevice.h"
#include "output/ConsoleSink.h"
#include "output/DebugLog.h"
#include "output/Output.h"
#include "output/ResultCatalogue.h"
#include "output/os/FileIO.h"

namespace {

constexpr int kMsgNoConfigInstance = 2315;
constexpr int kMsgConfigFailed = 2316;
constexpr int kMsgMaxTransferExceeded = 12323;
constexpr int kMsgNoReplicateIo = 12324;
constexpr int kMsgReplicateLengthExceeded = 12325;
constexpr int kMsgParallelDriveLimit = 12326;
constexpr int kMsgUnsupportedMode = 16385;
constexpr int kMsgChunkNotForMode = 16386;
constexpr int kMsgActivateNowNotForMode = 16387;
constexpr int kMsgStarting = 16388;
constexpr int kMsgNoDeviceId = 16389;
constexpr int kMsgNoInterfaceType = 16390;
constexpr int kMsgPrepareFailed = 16391;
constexpr int kMsgInvalidEnclosure = 16394;
constexpr int kMsgEnclosureInProgress = 16395;
constexpr int kMsgModeEFailed = 16397;
constexpr int kMsgModeFActivateFailed = 16398;
constexpr int kMsgModeFFailed = 16399;
constexpr int kMsgMode5Failed = 16400;
constexpr int kMsgMode7Failed = 16401;
constexpr int kMsgParallelStarting = 16417;
const char kNoSesDevice[] = "Enclosure does not have SES device";
const char kParallelDescription[] = "Parallel Drive Firmware Download";
const char kBadChunkSize[] = "Invalid chunk size: give 1 to 16383 KiB.";
const char kBadBufferId[] = "Invalid buffer id: give 0 to 255.";
const char kCompleteFailed[] = "The end of the firmware download failed.";
const char kDeferredKept[] = "Mode E download succeeded; the firmware waits for its activation.";

// The download modes as the transfer services know them.
enum DownloadMode : uint8_t { kMode7 = 0, kMode5 = 1, kModeE = 2, kModeF = 3 };
constexpr uint8_t kWriteBufferMode7 = 0x07;
constexpr uint8_t kWriteBufferModeE = 0x0E;
constexpr uint8_t kPrepareTimeout = 60;
constexpr uint32_t kAllDrivesRef = 0xFFFFFFFF;
constexpr uint32_t kParallelCompleteRef = 0xFFFF;
constexpr uint32_t kDefaultChunkSize = 32768;
constexpr long long kMaxChunkKiB = DriveDataManager::kMaxMicrocodeBytes >> 10;

struct Options {
    bool fileGiven = false;
    std::string file;
    std::string mode;
    bool modeE = false;
    bool modeF = false;
    bool activateNow = false;
    bool chunkGiven = false;
    long long chunkKiB = 0;
    bool parallel = false;
    bool noPrepare = false;
    bool bufferGiven = false;
    long long bufferId = 0;
    bool driveCommand = false;
};

constexpr OptionRow<Options> kOptions[] = {
    textOption(TOKEN_FILEPATH, &Options::file, &Options::fileGiven),
    textOption(TOKEN_MODE, &Options::mode),
    flagOption(TOKEN_MODE_E, &Options::modeE),
    flagOption(TOKEN_MODE_F, &Options::modeF),
    flagOption(TOKEN_ACTIVATENOW, &Options::activateNow),
    numberOption(TOKEN_CHUNK_SIZE, &Options::chunkKiB, &Options::chunkGiven),
    flagOption(TOKEN_PARALLEL, &Options::parallel),
    flagOption(TOKEN_NOPREPARE, &Options::noPrepare),
    numberOption(TOKEN_BUFFERID, &Options::bufferId, &Options::bufferGiven),
    flagOption(TOKEN_OBJ_SLOT, &Options::driveCommand),
};

// One device that receives the firmware: a drive, or an enclosure's SES
// device (its row keyed by the enclosure id alone).
struct Target {
    std::string key;
    uint16_t deviceId = 0;
    uint32_t ref = 0;
    bool enclosure = false;
    uint16_t rowId() const { return enclosure ? 0xFFFF : deviceId; }
};

// The exit status of a failing status: its low byte, or 255 when that is 0.
uint8_t exitByte(int status)
{
    return (status & 0xFF) != 0 ? static_cast<uint8_t>(status & 0xFF) : 255;
}

std::string format(const std::string& pattern, long long value)
{
    char text[512];
    std::snprintf(text, sizeof text, pattern.c_str(), value);
    return text;
}

class DeviceFirmwareDownloadCp : public DriveProcessor<DeviceFirmwareDownloadCp> {
public:
    static constexpr const char* kLogName = "DrvOrEncFWDwnldCp";
    static constexpr unsigned short kCpIds[] = {TOKEN_CPID_PD_FW_DOWNLOAD};
    static constexpr unsigned short kTypes[] = {CTRL_TYPE_RAID, CTRL_TYPE_HBA};

    DeviceFirmwareDownloadCp() { *m_operationName = "Firmware Download"; }

protected:
    int run(CpController* controller, CmdObject* cmd) override;

private:
    int refuse(const std::string& text) { return handleOutput(-1, text); }
    // The description of a failed step and its error type: the last
    // response's, or the catalogue message fallback with the type of the
    // status's origin.
    std::string describe(int status, int fallback, std::string& type)
    {
        const std::string text = failureWords(status, catalogueMessage(fallback), type);
        *m_errorType = type;
        return text;
    }
    int driveLoop(ArrayList<PhysicalDevice*>& drives);
    int enclosureLoop(CmdObject* cmd);
    // One target's sequence: prepare (modes 5 and F), transfer, complete,
    // and its one row. The status of the failing step, else 0.
    int downloadTarget(const Target& t, uint8_t bufferId, bool doPrepare);
    int issueDriveOrEnclosureFWDownload(const Target& t, std::string& description, uint8_t bufferId,
                                        bool doPrepare);
    void failureRow(const Target& t, int status, std::string& description, int fallback, bool transfer);
    int parallelDownload(ArrayList<PhysicalDevice*>& drives);
    int issueParallelDriveFWDownload(std::vector<uint8_t>& refArray, std::string& description);
    // "EID:Slt" of the drive with that device id; empty when none is found.
    std::string driveKey(uint16_t deviceId);
    // The status table of a parallel download: one row per entry of the
    // status array; the drives of a request refused as a whole show that
    // refusal. Returns the code of the last failing row, else 0.
    int parallelTable(const std::vector<uint8_t>& status, const RefusedTransfer* refused);
    // A request for all the drives of the array refused as a whole with
    // status: each drive shows the refusal (the fallback message when the
    // status has no text of its own).
    RefusedTransfer refusedFor(const std::vector<uint8_t>& refArray, int status, int fallback);
    // A notice from the firmware's extended status on a prepare or a
    // complete (opcode): the step was done, and the notice, kept for the
    // command's description, says what the administrator still has to do.
    bool noteNotice(int status, uint32_t opcode)
    {
        if (status == 0 || !VantorumFacade::lastStatusIsNotice(status, opcode))
            return false;
        std::string type;
        getfwerrordescription(status, notice_, type);
        return true;
    }
    // The command's description: the notice of a download that was done.
    std::string doneDescription(const std::string& description) const
    {
        return result_ == 0 && !notice_.empty() ? notice_ : description;
    }
    // The catalogue message of a failed transfer in the chosen mode.
    int transferFailure() const
    {
        switch (mode_) {
        case kMode5: return kMsgMode5Failed;
        case kModeE: return kMsgModeEFailed;
        case kModeF: return kMsgModeFFailed;
        default: return kMsgMode7Failed;
        }
    }

    DriveDataManager* drives_ = nullptr;
    ConfigDataManager* config_ = nullptr;
    CtrlDataManager* ctrl_ = nullptr;
    Options opt_;
    uint8_t mode_ = 0xFF;
    uint32_t chunkSize = kDefaultChunkSize;
    bool isPrepareDone = false;
    std::string notice_;
    // What the command reports: 0, 255 for a target it could not name or
    // finish, or the low byte of the status that failed the download.
    uint8_t result_ = 0;
};

int DeviceFirmwareDownloadCp::run(CpController* controller, CmdObject* cmd)
{
    opt_ = bindOptions<kOptions>(cmd);
    Controller* ctl = controller->getController();
    config_ = ConfigDataManager::getInstance(ctl);
    if (config_ == nullptr)
        return refuse(catalogueMessage(kMsgNoConfigInstance));
    ctrl_ = ctrlData(controller);
    drives_ = DriveDataManager::getInstance(ctl);

    uint32_t maxTransfer = 0;
    if (ctrl_ != nullptr) {
        const uint32_t status = ctrl_->getMaxDataTransferSize(maxTransfer);
        if (static_cast<int>(status) == -1) {
            std::string description;
            getfwerrordescription(-1, description, *m_errorType);
            return refuse(description);
        }
        if (status != 0)
            maxTransfer = 0;
    }

    if (opt_.chunkGiven) {
        // The size goes into the 24-bit length of every chunk: 0 would never
        // end and a larger value would wrap.
        if (opt_.chunkKiB < 1 || opt_.chunkKiB > kMaxChunkKiB)
            return refuse(kBadChunkSize);
        chunkSize = static_cast<uint32_t>(opt_.chunkKiB) << 10;
        if (chunkSize > maxTransfer && !opt_.parallel)
            return refuse(catalogueMessage(kMsgMaxTransferExceeded));
    }

    uint32_t fileLength = 0;
    if (opt_.fileGiven) {
        std::string refusal;
        FileHandle* f = DriveDataManager::openImage(opt_.file, &fileLength, refusal);
        if (f == nullptr)
            return refuse(refusal);
        FileIO::getInstance()->close(f);
    }

    // The mode number is checked on its full width; E and F carry none.
    const std::string& m = opt_.mode;
    if (m == "5")
        mode_ = kMode5;
    else if (m == "7")
        mode_ = kMode7;
    else if (m.empty() && opt_.modeE)
        mode_ = kModeE;
    else if (m.empty() && opt_.modeF)
        mode_ = kModeF;
    else
        return refuse(catalogueMessage(kMsgUnsupportedMode));

    if (opt_.chunkGiven && mode_ == kMode5)
        return refuse(catalogueMessage(kMsgChunkNotForMode));
    if (mode_ == kMode5 && fileLength > maxTransfer)
        return refuse(catalogueMessage(kMsgMaxTransferExceeded));
    if (opt_.activateNow && (mode_ == kMode5 || mode_ == kModeF))
        return refuse(catalogueMessage(kMsgActivateNowNotForMode));
    if (opt_.bufferGiven && (opt_.bufferId < 0 || opt_.bufferId > 255))
        return refuse(kBadBufferId);

    const uint32_t refresh = config_->updateConfig(ctl, false, true, false, false, false);
    if (refresh != 0)
        return reportStepFailure(static_cast<int>(refresh), "Firmware Download", catalogueMessage(kMsgConfigFailed));

    if (!opt_.driveCommand)
        return enclosureLoop(cmd);

    DriveSelection selection;
    selectDrives(controller, cmd, selection, 0);
    if (selection.empty())
        return reportNoDrives(selection, "FW Download", -1);
    takeMisses(selection);
    if (failed_)
        result_ = 255;
    if (opt_.parallel)
        return parallelDownload(selection.drives);
    return driveLoop(selection.drives);
}

// ---- one target at a time ----

int DeviceFirmwareDownloadCp::driveLoop(ArrayList<PhysicalDevice*>& drives)
{
    if (getOutputFormat() == 2)
        ConsoleSink::getInstance()->print((catalogueMessage(kMsgStarting) + "\n").c_str(), false);
    const bool doPrepare = !opt_.noPrepare;
    for (unsigned short i = 0; i < drives.getCount(); ++i) {
        PhysicalDevice* drive = drives.get(i);
        DriveLocation where;
        if (!locateDrive(drive, where))
            continue;
        Target t;
        t.key = where.key;
        t.deviceId = where.deviceId;
        uint8_t interfaceType = 0;
        int status = drive->getDeviceRef(&t.ref);
        int fallback = kMsgNoDeviceId;
        if (status == 0) {
            // Read only to know the drive can be addressed: the transfers
            // go to every drive alike and the drive's answer decides.
            status = drive->getInterfaceType(&interfaceType);
            fallback = kMsgNoInterfaceType;
        }
        if (status != 0) {
            result_ = 255;
            std::string type;
            const std::string description = describe(status, fallback, type);
            addDriveResultRow(t.key, t.deviceId, description, type, status);
            continue;
        }
        if (downloadTarget(t, 0, doPrepare) != 0)
            result_ = 255;
    }
    if (result_ == 0 && !m_detailedRows->empty())
        (*m_responseObject)["Drive Firmware Download "] = *m_detailedRows;
    return handleOutput(result_, doneDescription(std::string()));
}

int DeviceFirmwareDownloadCp::enclosureLoop(CmdObject* cmd)
{
    const uint8_t bufferId = static_cast<uint8_t>(opt_.bufferId);
    ArrayList<EnclosureRecord*> list(4);
    const int status = drives_->getAllEnclosureList(&list);
    auto release = [&] {
        for (unsigned short i = 0; i < list.getCount(); ++i)
            delete list.get(i);
    };
    if (status != 0) {
        release();
        std::string description;
        getfwerrordescription(status, description, *m_errorType);
        return handleOutput(status, description);
    }
    KeyValueFinder finder(cmd->getKeyValueList());
    for (int n = 0; KeyValue* option = finder.find(TOKEN_OBJ_ENCLOSURE, n); ++n) {
        Target t;
        t.enclosure = true;
        const uint16_t enclId = option->getUShort();
        t.key = std::to_string(enclId);
        const EnclosureRecord* record = nullptr;
        for (unsigned short i = 0; i < list.getCount() && !record; ++i)
            if (list.get(i)->enclPersistentId == enclId)
                record = list.get(i);
        std::string refusal;
        int code = -1;
        PhysicalDevice* ses = nullptr;
        if (!record)
            refusal = catalogueMessage(kMsgInvalidEnclosure);
        else if (record->sesPersistentId == 0xFFFF)
            refusal = kNoSesDevice;
        else if (!(ses = config_->getPd(record->sesPersistentId, 0xFFFF, 0xFFFF)))
            refusal = catalogueMessage(kMsgNoDeviceId);
        else if ((code = ses->getDeviceRef(&t.ref)) != 0)
            refusal = catalogueMessage(kMsgNoDeviceId);
        if (!refusal.empty()) {
            result_ = 255;
            std::string type = "CLI";
            if (code != 0)
                failureWords(code, refusal, type);
            addDriveResultRow(t.key, 0xFFFF, refusal, type, code != 0 ? code : -1);
            continue;
        }
        t.deviceId = record->sesPersistentId;
        const int rc = downloadTarget(t, bufferId, true);
        if (rc != 0)
            result_ = result_ != 0 ? result_ : 255;
    }
    release();
    if (result_ == 0 && !m_detailedRows->empty())
        (*m_responseObject)["Enclosure Firmware Download "] = *m_detailedRows;
    return handleOutput(result_, doneDescription(std::string()));
}

int DeviceFirmwareDownloadCp::downloadTarget(const Target& t, uint8_t bufferId, bool doPrepare)
{
    // Each target is prepared, and so completed, on its own.
    isPrepareDone = false;
    std::string description;
    if ((mode_ == kMode5 || mode_ == kModeF) && doPrepare) {
        const int status = drives_->issueDriveFWDownloadCommand(0, t.ref, kPrepareTimeout, nullptr);
        if (status != 0 && !noteNotice(status, KV8_DCMD_PD_FW_DOWNLOAD_PREPARE)) {
            failureRow(t, status, description, kMsgPrepareFailed, false);
            return status;
        }
        isPrepareDone = true;
    }
    if (t.enclosure && getOutputFormat() == 2)
        ConsoleSink::getInstance()->print((catalogueMessage(kMsgStarting) + "\n").c_str(), false);
    const int status = issueDriveOrEnclosureFWDownload(t, description, bufferId, doPrepare);
    const bool ends = isPrepareDone && (mode_ != kModeE || opt_.activateNow);
    if (status != 0) {
        // A download the controller was prepared for is ended also when a
        // later step failed, so that the device is not left prepared; the
        // failed step's row already says what went wrong.
        if (ends) {
            const int complete = drives_->issueDriveFWDownloadCommand(1, t.ref, 0, nullptr);
            debugLog(3, "DrvOrEncFWDwnldCp: complete after a failed step of device %d status:%d", t.deviceId,
                     complete);
        }
        return status;
    }
    // The device took the firmware: its row says so, also when the end of
    // the download then fails (a failed row of its own beside it).
    if (t.enclosure)
        addDriveResultRow(t.key, 0xFFFF, catalogueMessage(kMsgEnclosureInProgress), "CLI", 0);
    else
        addDriveResultRow(t.key, t.deviceId, "-", "-", 0);
    if (ends) {
        const int complete = drives_->issueDriveFWDownloadCommand(1, t.ref, 0, nullptr);
        if (complete != 0 && !noteNotice(complete, KV8_DCMD_PD_FW_DOWNLOAD_COMPLETE)) {
            std::string message;
            getFWErrorMsg(complete, message, *m_errorType);
            if (message.empty())
                message = kCompleteFailed;
            addDriveResultRow(t.key, t.rowId(), message, *m_errorType, complete);
            if (t.enclosure)
                result_ = static_cast<uint8_t>(complete & 0xFF);
            return complete;
        }
    }
    return 0;
}

void DeviceFirmwareDownloadCp::failureRow(const Target& t, int status, std::string& description, int fallback,
                                   bool transfer)
{
    std::string type;
    if (!transfer || description.empty())
        description = describe(status, fallback, type);
    else
        // The transfer's own words (the device's answer, or its file
        // message with -1): the row's type names where the code came from,
        // as in a parallel download's table.
        failureWords(status, description, type);
    addDriveResultRow(t.key, t.rowId(), description, type, status);
}

int DeviceFirmwareDownloadCp::issueDriveOrEnclosureFWDownload(const Target& t, std::string& description,
                                                       uint8_t bufferId, bool doPrepare)
{
    int status = 0;
    switch (mode_) {
    case kMode7: {
        bool prepared = false;
        status = drives_->issue_Mode7_PDFWDownload(opt_.file, t.deviceId, description, t.ref, kPrepareTimeout,
                                                   doPrepare ? 1 : 0, bufferId, chunkSize, &prepared);
        // The prepare goes out before the last chunk, so it may have been
        // sent although the download then failed.
        isPrepareDone = prepared;
        if (status != 0)
            failureRow(t, status, description, kMsgMode7Failed, true);
        return status;
    }
    case kMode5:
        status = drives_->issue_Mode5_PDFWDownload(opt_.file, t.deviceId, description, bufferId);
        if (status != 0)
            failureRow(t, status, description, kMsgMode5Failed, true);
        return status;
    case kModeE:
        status = drives_->issue_ModeE_PDFWDownload(opt_.file, t.deviceId, description, bufferId, chunkSize);
        if (status != 0) {
            failureRow(t, status, description, kMsgModeEFailed, true);
            return status;
        }
        if (!opt_.activateNow)
            return 0;
        // The device now holds the firmware, deferred: a failed step of the
        // activation leaves it there, and the rows say both.
        if (doPrepare) {
            status = drives_->issueDriveFWDownloadCommand(0, t.ref, kPrepareTimeout, nullptr);
            if (status != 0) {
                addDriveResultRow(t.key, t.rowId(), kDeferredKept, "-", 0);
                failureRow(t, status, description, kMsgPrepareFailed, false);
                return status;
            }
            isPrepareDone = true;
        }
        status = drives_->issue_ModeF_PDFWDownload(t.deviceId, bufferId);
        if (status != 0) {
            addDriveResultRow(t.key, t.rowId(), kDeferredKept, "-", 0);
            failureRow(t, status, description, kMsgModeFActivateFailed, false);
        }
        return status;
    case kModeF:
        status = drives_->issue_ModeF_PDFWDownload(t.deviceId, bufferId);
        if (status != 0)
            failureRow(t, status, description, kMsgModeFFailed, false);
        return status;
    default:
        return 0;
    }
}

// ---- all drives at once ----

int DeviceFirmwareDownloadCp::parallelDownload(ArrayList<PhysicalDevice*>& drives)
{
    std::string description = kParallelDescription;
    if (getOutputFormat() == 2)
        ConsoleSink::getInstance()->print((catalogueMessage(kMsgParallelStarting) + "\n").c_str(), false);
    const bool doPrepare = !opt_.noPrepare;
    const bool replicate = ctrl_ != nullptr && ctrl_->isParallelScsiIoDcmdSupported();
    const bool parallelFw = ctrl_ != nullptr && ctrl_->isParallelPdFwDownloadSupported();
    if (!doPrepare && !replicate)
        return refuse(catalogueMessage(kMsgNoReplicateIo));
    if (!replicate && !parallelFw)
        return refuse(catalogueMessage(kMsgNoReplicateIo));
    uint16_t maxLengthKiB = 0;
    uint8_t maxReplicateDrives = 0, maxParallelDrives = 0;
    if (ctrl_ != nullptr) {
        ctrl_->getMaxReplicateIODataLength(maxLengthKiB);
        ctrl_->getMaxReplicateIOPDs(maxReplicateDrives);
        ctrl_->getMaxParallelFwDwlndDrives(maxParallelDrives);
    }
    if ((static_cast<uint32_t>(maxLengthKiB) << 10) < chunkSize)
        return refuse(format(catalogueMessage(kMsgReplicateLengthExceeded), maxLengthKiB));

    std::vector<uint32_t> refs;
    for (unsigned short i = 0; i < drives.getCount(); ++i) {
        DriveLocation where;
        if (!locateDrive(drives.get(i), where))
            continue;
        uint32_t ref = 0;
        const int status = drives.get(i)->getDeviceRef(&ref);
        if (status != 0) {
            result_ = 255;
            std::string type;
            const std::string text = describe(status, kMsgNoDeviceId, type);
            if (text != catalogueMessage(kMsgNoDeviceId))
                description = text;
            addDriveResultRow(where.key, where.deviceId, text, type, status);
            continue;
        }
        refs.push_back(ref);
    }
    // Nothing is sent for a selection none of whose drives can be named.
    if (refs.empty())
        return handleOutput(255, description);
    const unsigned limit = doPrepare ? std::min(maxReplicateDrives, maxParallelDrives) : maxReplicateDrives;
    if (refs.size() > limit)
        return refuse(format(catalogueMessage(kMsgParallelDriveLimit), limit));

    std::vector<uint8_t> refArray = DriveDataManager::makePdRefArray(refs);
    isPrepareDone = false;
    if (mode_ != kModeE && doPrepare) {
        const int status = drives_->issueDriveFWDownloadCommand(0, kAllDrivesRef, kPrepareTimeout, &refArray);
        if (status != 0 && !noteNotice(status, KV8_DCMD_PD_FW_DOWNLOAD_PREPARE)) {
            // Nothing was sent to the drives: each of them says so.
            std::string text;
            getfwerrordescription(status, text, *m_errorType);
            const RefusedTransfer refused = refusedFor(refArray, status, kMsgPrepareFailed);
            parallelTable(DriveDataManager::makeIoStatusArray(DriveDataManager::pdRefsOf(refArray)), &refused);
            return handleOutput(status, text);
        }
        isPrepareDone = true;
    }
    std::string copy = description;
    const int r = issueParallelDriveFWDownload(refArray, copy);
    if (r != 0) {
        result_ = exitByte(r);
        if (r != -1)
            getfwerrordescription(result_, description, *m_errorType);
    }
    if (isPrepareDone && (mode_ != kModeE || opt_.activateNow)) {
        const int complete = drives_->issueDriveFWDownloadCommand(1, kParallelCompleteRef, 0, nullptr);
        if (complete != 0 && !noteNotice(complete, KV8_DCMD_PD_FW_DOWNLOAD_COMPLETE)) {
            // Reported, not only logged: the drives did not end the download.
            std::string message;
            getFWErrorMsg(complete, message, *m_errorType);
            addDriveResultRow("-", 0xFFFF, message, *m_errorType, complete);
            result_ = exitByte(complete);
            description = message;
        }
    }
    return handleOutput(result_, doneDescription(description));
}

std::string DeviceFirmwareDownloadCp::driveKey(uint16_t deviceId)
{
    DriveLocation where;
    PhysicalDevice* drive = config_->searchPd(deviceId, 0xFFFF);
    return drive && locateDrive(drive, where) ? where.key : std::string();
}

int DeviceFirmwareDownloadCp::parallelTable(const std::vector<uint8_t>& status, const RefusedTransfer* refused)
{
    showDetailsAlways = true;
    json::Array rows;
    const int result =
        buildParallelDownloadStatus(status, [&](uint16_t deviceId) { return driveKey(deviceId); }, rows, refused,
                                    &drives_->unreadStatus());
    (*m_responseObject)["Drive Firmware Download status"] = rows;
    return result;
}

RefusedTransfer DeviceFirmwareDownloadCp::refusedFor(const std::vector<uint8_t>& refArray, int status, int fallback)
{
    RefusedTransfer refused;
    for (uint32_t ref : DriveDataManager::pdRefsOf(refArray))
        refused.deviceIds.push_back(static_cast<uint16_t>(ref & 0xFFFF));
    refused.code = status;
    getfwerrordescription(status, refused.message, refused.errorType);
    if (refused.message.empty())
        refused.message = catalogueMessage(fallback);
    return refused;
}

int DeviceFirmwareDownloadCp::issueParallelDriveFWDownload(std::vector<uint8_t>& refArray, std::string& description)
{
    std::vector<uint8_t> status = DriveDataManager::makeIoStatusArray(DriveDataManager::pdRefsOf(refArray));
    const uint8_t doPrepare = opt_.noPrepare ? 0 : 1;
    int r = 0;
    // The step of a mode-E activation the controller refused as a whole,
    // after the drives took the firmware (which they keep, deferred).
    int refusedActivationStep = 0;
    switch (mode_) {
    case kMode7:
        r = drives_->issue_Mode_7_E_Parallel_Download(opt_.file, kWriteBufferMode7, doPrepare, refArray, description,
                                                      status, chunkSize);
        break;
    case kMode5:
        r = drives_->issue_Mode5_Parallel_Download(doPrepare, opt_.file, refArray, description, status);
        break;
    case kModeE:
        r = drives_->issue_Mode_7_E_Parallel_Download(opt_.file, kWriteBufferModeE, 0, refArray, description, status,
                                                      chunkSize);
        if ((r == 0 || r == DriveDataManager::kSomeDrivesFailed) && opt_.activateNow &&
            !DriveDataManager::pdRefsOf(refArray).empty()) {
            if (doPrepare) {
                const int prepared = drives_->issueDriveFWDownloadCommand(0, kAllDrivesRef, kPrepareTimeout, &refArray);
                if (prepared != 0) {
                    getfwerrordescription(prepared, description, *m_errorType);
                    r = prepared;
                    refusedActivationStep = kMsgPrepareFailed;
                    break;
                }
                isPrepareDone = true;
            }
            std::vector<uint8_t> activation;
            r = drives_->issue_ModeF_Parallel_Download(doPrepare, refArray, activation);
            if (r != 0 && r != -1 && r != DriveDataManager::kSomeDrivesFailed)
                refusedActivationStep = kMsgModeFActivateFailed;
            // Each drive's row shows its activation's outcome.
            std::vector<KV8_PD_IO_STATUS> master = DriveDataManager::ioStatusEntries(status);
            const std::vector<KV8_PD_IO_STATUS> answers = DriveDataManager::ioStatusEntries(activation);
            for (size_t i = 0; i < master.size(); ++i)
                for (const KV8_PD_IO_STATUS& a : answers)
                    if ((a.ref & 0xFFFF) == (master[i].ref & 0xFFFF)) {
                        KV8_PD_IO_STATUS e = a;
                        e.ref = master[i].ref;
                        std::memcpy(status.data() + 8 + KV8_PD_IO_STATUS_SIZE * i, &e, sizeof e);
                    }
        }
        break;
    case kModeF:
        r = drives_->issue_ModeF_Parallel_Download(doPrepare, refArray, status);
        break;
    default:
        break;
    }
    if (r == 0 || r == DriveDataManager::kSomeDrivesFailed)
        return parallelTable(status, nullptr);
    if (r != -1) {
        // The controller refused a request as a whole: each drive it was
        // for shows that it did not get the firmware.
        const RefusedTransfer refused =
            refusedFor(refArray, r, refusedActivationStep != 0 ? refusedActivationStep : transferFailure());
        parallelTable(status, &refused);
        if (refusedActivationStep != 0)
            for (uint16_t id : refused.deviceIds) {
                const std::string key = driveKey(id);
                addDriveResultRow(key.empty() ? "-" : key, id, kDeferredKept, "-", 0);
            }
        return r;
    }
    if (m_detailedRows->empty()) {
        if (r == -1)
            *m_errorType = "CLI";
        else
            getfwerrordescription(r, description, *m_errorType);
        addDriveResultRow("-", 0xFFFF, description, *m_errorType, r);
    }
    return r;
}

}  // namespace

VT_PROCESSOR(DeviceFirmwareDownloadCp)
