// "/cx download file=<path> [activationtype=online|offline] [noverchk]":
// sends a controller firmware file (a PLDM firmware update package or a
// file of component images) to the controller in one library request, has
// the controller activate the new components online or offline, and shows
// the components the controller will run after activation. When it ends
// after the controller took components (a later one failed, or their
// activation failed or was refused), "Detailed Status" says that they wait
// for activation ("Success") beside the failed step; the running firmware
// stays as it was.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cmdline/TokenIds.h"
#include "commands/ProcessorBase.h"
#include "commands/firmware/FirmwareRecords.h"
#include "commands/firmware/FirmwareImageFile.h"
#include "controller/Controller.h"
#include "controller/ControllerId.h"
#include "datamgr/CtrlDataManager.h"
#include "output/ConsoleSink.h"
#include "output/DebugLog.h"
#include "output/Output.h"
#include "output/ResultCatalogue.h"
#include "storagelib/abi/FirmwareImage.h"

namespace {

// The head of the controller's flash component list: the package version
// text (at 4, 128 bytes) and in numbers (at 132, 8 bytes).
constexpr size_t kFlashHeadBytes = fwrecords::kPackageVersion + 8;
// Catalogue numbers of the texts this command reports; they are looked up through
// catalogueMessage, not printed.
constexpr int kMsgFileNameMissing = 2308;
constexpr int kMsgFileOptionMissing = 2309;
constexpr int kMsgReadFailed = 2310;
constexpr int kMsgDownloading = 4133;
constexpr int kMsgOnlineActivationFailed = 4134;
constexpr int kMsgOfflineActivationFailed = 4135;
constexpr int kMsgNeedsActivation = 4136;
constexpr int kMsgOnlineInProgress = 4137;
constexpr int kMsgResetRequired = 4139;
constexpr int kMsgDownloaded = 4140;
constexpr int kMsgDownloadFailed = 4141;
constexpr int kMsgNeedsOffline = 4142;
constexpr int kMsgDowngrade = 4143;
constexpr int kMsgPreservedCache = 12306;
constexpr int kMsgSourceNotFound = 12320;
// A nonzero download result that run treats as success: the FMC entry is then shown as "Skipped"
// and activation goes ahead.
constexpr uint32_t kFmcSkipped = 0x10000028;
// Action codes passed to the manager: the first to downloadComponentImage, one of the other two to
// activateComponentImage.
constexpr uint8_t kActionDownload = 1;
constexpr uint8_t kActionOnline = 2;
constexpr uint8_t kActionOffline = 3;
const char kNotCompatible[] = "Component Image download complete. Downloaded images are not compatible.";
const char kKeyUpdate[] = "Key Update Pending. A Complete reset is required to update the Public Key.";
const char kNoComponents[] = "Unable to parse the package file to read the component information";
const char kDownloadStep[] = "Component Image download";
const char kPendingStep[] = "Downloaded Component Images";
// The components as they will stand after activation; after a download that
// failed part way, each component's row says whether the controller took it.
const char kPostActivationTable[] = "Expected Flash Details Post Activation";

// The command's options as bound from the command line. fileGiven keeps a missing file option
// apart from one with an empty value, since run answers the two with different messages.
struct Options {
    bool fileGiven = false;
    std::string file;
    std::string activationType;
    bool noVersionCheck = false;
};

constexpr OptionRow<Options> kOptions[] = {
    textOption(TOKEN_FILEPATH, &Options::file, &Options::fileGiven),
    textOption(TOKEN_ACTIVATION_TYPE, &Options::activationType),
    flagOption(TOKEN_NOVERCHK, &Options::noVersionCheck),
};

// The lengths are compared first, so a prefix does not match: "off" has 3 characters against the 7
// of "OFFLINE" and is refused before strncasecmp runs, while "Offline" matches.
bool equalsIgnoringCase(const std::string& a, const char* b)
{
    return a.size() == std::strlen(b) && strncasecmp(a.c_str(), b, a.size()) == 0;
}

// Runs the whole download in one pass through run: precondition checks, reading and parsing the
// file, version check, download, activation, result. The parsed lists and the flash answer are
// kept as members because the row builders and the version check read them later. The status word
// from the manager steers the second half: bit 0 is tested for compatibility, bits 1 to 3 hold a
// state, bit 4 adds the key update text, bit 5 demands offline activation, and bits 16 to 23 hold
// the pending count.
class CtrlFirmwareDownloadCp : public Processor<CtrlFirmwareDownloadCp> {
public:
    static constexpr const char* kLogName = "CtrlFlashCp";
    static constexpr unsigned short kCpIds[] = {TOKEN_CPID_CTRL_FWFLASH};
    static constexpr unsigned short kTypes[] = {CTRL_TYPE_RAID, CTRL_TYPE_HBA};

protected:
    int run(CpController* controller, CmdObject* cmd) override;

private:
    bool checkFWDowngrade() const;
    int report(const std::string& message) { return handleOutput(-1, message); }
    // Besides returning the text, this sets *m_errorType. Callers that pass *m_errorType to
    // stepRow must call it beforehand, or the row would carry an older error type.
    std::string describe(int code)
    {
        std::string description;
        getfwerrordescription(code, description, *m_errorType);
        return description;
    }
    static void fillManifestRow(const std::string& name, const std::string& version, const std::string& svn,
                                const std::string& status, int errorCode, json::Object& row);
    json::Array manifestRows(bool fmcSkipped) const;
    json::Array takenRows(const std::vector<uint32_t>& taken, uint32_t failed, bool fmcLeftOut, int code) const;
    std::string activationMessage(uint64_t word) const;
    // A row of a step after which the command ended: {"Prop", "Status",
    // "ErrType", "ErrCd", "ErrMsg"}, "Success" for status 0.
    void stepRow(const std::string& step, int status, const std::string& text, const std::string& errorType)
    {
        json::Object row;
        if (status != 0) {
            fillPropResultRow(status, step, text, row, errorType);
        } else {
            // A success row still carries text, such as the pending count. ErrMsg is therefore
            // assigned after fillOutcomeMembers, which is given an empty message.
            row["Prop"] = json::String(step);
            fillOutcomeMembers(0, std::string(), row, std::string());
            row["ErrMsg"] = json::String(text);
        }
        m_detailedRows->pushBack(row);
    }
    // The downloaded images wait: the download's row says so beside the
    // refusal of their activation.
    int refuseActivation(uint64_t word, bool fmcSkipped, const std::string& step, const std::string& why)
    {
        stepRow(kDownloadStep, 0, pendingText(word), std::string());
        stepRow(step, -1, why, "CLI");
        addPostActivationRows(fmcSkipped);
        return report(why);
    }
    // Every component the controller took, as it will stand once activated.
    void addPostActivationRows(bool fmcSkipped)
    {
        const json::Array rows = manifestRows(fmcSkipped);
        if (!rows.empty())
            (*m_responseObject)[kPostActivationTable] = rows;
    }
    // Takes bits 16 to 23 of the status word: 0x00030002 gives 3 pending images, and the low bits
    // do not disturb the count.
    static unsigned pendingCount(uint64_t word) { return static_cast<unsigned>((word >> 16) & 0xFF); }
    static std::string pendingText(uint64_t word)
    {
        return "Component Images require activation (pending count " + std::to_string(pendingCount(word)) + ")";
    }

    // Both lists are filled by run from the same file before the download starts. The row builders
    // prefer the package details when their package flag is set and fall back to the component
    // list otherwise.
    fwrecords::ComponentList m_componentList_;
    fwrecords::ComponentList m_packageDetails_;
    // The controller's flash component list as it arrived (read for the
    // version check; its head holds the package version).
    fw::Answer m_flashInfo_;
    FirmwareImageFile m_imageHandler_;
    char* m_imageBuffer_ = nullptr;
};

// True when the package's version compares lower than the one in the flash head. A file without a
// package flag, or an answer too short to hold the head, has nothing to compare and counts as no
// downgrade. The argument order matters: package first, running version second.
bool CtrlFirmwareDownloadCp::checkFWDowngrade() const
{
    if (!m_packageDetails_.valid() || m_packageDetails_.packageFlag() == 0 || !m_flashInfo_.holds(0, kFlashHeadBytes))
        return false;
    return fwrecords::compareVersions(m_packageDetails_.packageVersion(), m_flashInfo_.bytes() + fwrecords::kPackageVersion) < 0;
}

void CtrlFirmwareDownloadCp::fillManifestRow(const std::string& name, const std::string& version, const std::string& svn,
                                  const std::string& status, int errorCode, json::Object& row)
{
    row["ComponentName"] = json::String(name);
    row["ComponentVersion"] = json::String(version);
    row["SecurityVersionNumber"] = json::String(svn);
    row["Status"] = json::String(status);
    // The member is left out for 0, so a row without a failure has no ErrCd at all.
    if (errorCode != 0)
        row["ErrCd"] = json::Number(errorCode, 1);
}

// Rows for a download that went through. Each entry is "Success" except the FMC when the download
// reported it skipped; a package also gets a leading row for its manifest, which has no security
// version.
json::Array CtrlFirmwareDownloadCp::manifestRows(bool fmcSkipped) const
{
    json::Array rows;
    auto addEntries = [&](const fwrecords::ComponentList& list) {
        for (size_t i = 0; i < list.count(); ++i) {
            const fwrecords::Entry e = list.entry(i);
            json::Object row;
            fillManifestRow(e.name, e.version, e.securityVersion,
                            fmcSkipped && e.signature == fwimage::kFmc ? "Skipped" : "Success", 0, row);
            rows.pushBack(row);
        }
    };
    if (m_packageDetails_.valid() && m_packageDetails_.packageFlag() != 0) {
        json::Object row;
        fillManifestRow("Package Manifest", m_packageDetails_.packageVersionText(), "N/A", "Success", 0, row);
        rows.pushBack(row);
        addEntries(m_packageDetails_);
    } else if (m_componentList_.valid()) {
        addEntries(m_componentList_);
    }
    return rows;
}

// After a download that failed part way: each component of the image,
// "Success" where the controller took it (it waits for activation),
// "Failed" where its request failed, "Skipped" for an FMC left out as the
// running one's, "Not downloaded" for the others.
json::Array CtrlFirmwareDownloadCp::takenRows(const std::vector<uint32_t>& taken, uint32_t failed, bool fmcLeftOut,
                                              int code) const
{
    json::Array rows;
    auto add = [&](uint32_t signature, const std::string& name, const std::string& version, const std::string& svn) {
        // Being taken outranks the other outcomes, so a component in the taken list stays
        // "Success" even if its signature equals the failed one. With A taken and B failed, A is
        // "Success", B is "Failed" with the code, and a third component C is "Not downloaded".
        const bool took = std::find(taken.begin(), taken.end(), signature) != taken.end();
        const bool broke = !took && signature == failed;
        const bool skipped = !took && fmcLeftOut && signature == fwimage::kFmc;
        json::Object row;
        fillManifestRow(name, version, svn,
                        took ? "Success" : broke ? "Failed" : skipped ? "Skipped" : "Not downloaded",
                        broke ? code : 0, row);
        rows.pushBack(row);
    };
    const bool package = m_packageDetails_.valid() && m_packageDetails_.packageFlag() != 0;
    const fwrecords::ComponentList& list = package ? m_packageDetails_ : m_componentList_;
    // The manifest is not an entry of the list, so it is added by hand under the kManf signature;
    // its status then follows from the same taken and failed values as the others.
    if (package)
        add(fwimage::kManf, "Package Manifest", m_packageDetails_.packageVersionText(), "N/A");
    if (list.valid())
        for (size_t i = 0; i < list.count(); ++i) {
            const fwrecords::Entry e = list.entry(i);
            add(e.signature, e.name, e.version, e.securityVersion);
        }
    return rows;
}

// Turns the status word of the activation into text. Example: 0x15 has bit 0 set, (0x15 >> 1) & 7
// is 2, which selects the online-in-progress message, and bit 4 is set, which appends the key
// update text. A state outside 1 to 3 without bit 4 yields an empty string, which run replaces
// with the plain downloaded message.
std::string CtrlFirmwareDownloadCp::activationMessage(uint64_t word) const
{
    // The narrowing keeps the low eight bits and drops the pending count.
    const uint8_t flags = static_cast<uint8_t>(word);
    if ((flags & 0x01) == 0)
        return kNotCompatible;
    std::string message;
    switch ((flags >> 1) & 0x07) {
    case 1: message = catalogueMessage(kMsgNeedsActivation); break;
    case 2: message = catalogueMessage(kMsgOnlineInProgress); break;
    case 3: message = catalogueMessage(kMsgResetRequired); break;
    default: break;
    }
    if (flags & 0x10)
        message += std::string(".") + kKeyUpdate;
    return message;
}

int CtrlFirmwareDownloadCp::run(CpController* cpController, CmdObject* cmd)
{
    TriModeCtrlId* id = triModeId(cpController);
    // The preserved cache and version checks below depend on this. A controller in another state
    // skips them and goes on to the download.
    const bool ready = id != nullptr && id->getWorkingState() == CTRL_STATE_READY;
    CtrlDataManager* manager = ctrlData(cpController);
    if (manager == nullptr)
        return report(catalogueMessage(kMsgReadFailed));
    const Options options = bindOptions<kOptions>(cmd);
    // Anything other than "offline", including no activationtype at all, means online activation.
    const bool offline = equalsIgnoringCase(options.activationType, "OFFLINE");

    if (ready) {
        bool present = false;
        // Asked before the file is read, so a refusal here leaves nothing downloaded. A query that
        // itself fails does not block the command.
        if (manager->isPreservedCachePresent(present) == 0 && present)
            return report(catalogueMessage(kMsgPreservedCache));
    }
    if (!options.fileGiven)
        return report(catalogueMessage(kMsgFileOptionMissing));
    if (options.file.empty())
        return report(catalogueMessage(kMsgFileNameMissing));
    // The image pointer below aliases this buffer, which must stay in place until
    // downloadComponentImage has returned.
    m_imageBuffer_ = m_imageHandler_.readFile2Buffer(options.file.c_str());
    if (m_imageBuffer_ == nullptr) {
        if (m_imageHandler_.read_status == NamedFileStatus::CannotOpen)
            return report(catalogueMessage(kMsgSourceNotFound) + ". Name " + options.file);
        // When the handler has no reason of its own, the general read failure text stands in.
        const std::string refusal = m_imageHandler_.refusal(options.file);
        return report(refusal.empty() ? catalogueMessage(kMsgReadFailed) : refusal);
    }
    const auto* image = reinterpret_cast<const uint8_t*>(m_imageBuffer_);
    const uint32_t imageSize = m_imageHandler_.file_size;

    fw::HeldAnswer components, details;
    uint32_t status = manager->readComponentPackage(image, imageSize, &components, &details);
    if (status != 0)
        return report(describe(static_cast<int>(status)));
    m_componentList_.reset(std::move(components), fwrecords::ComponentList::kList);
    m_packageDetails_.reset(std::move(details), fwrecords::ComponentList::kDetails);
    // Both lists must have parsed before anything is downloaded, because the result tables are
    // built from them.
    if (!m_componentList_.valid() || !m_packageDetails_.valid())
        return report(kNoComponents);

    // Remembered even when noverchk lets the download continue, because the final message then
    // names both versions. It can be true only if the flash head was read in full, so the version
    // text is available there.
    bool downgrade = false;
    if (ready) {
        if (manager->getControllerFlashInfo(&m_flashInfo_) == 0 && m_flashInfo_.holds(0, kFlashHeadBytes))
            downgrade = checkFWDowngrade();
        if (downgrade && !options.noVersionCheck)
            return report(catalogueMessage(kMsgDowngrade));
    }
    // The progress line is printed at once, ahead of the result, and only for output format 2,
    // which EventLogCp uses for text.
    if (getOutputFormat() == 2)
        ConsoleSink::getInstance()->print((catalogueMessage(kMsgDownloading) + "\n").c_str(), false);

    uint64_t word = 0;
    std::vector<uint32_t> taken;
    uint32_t failedComponent = 0;
    bool fmcLeftOut = false;
    // The outputs matter on failure too: word tells how many images wait, while taken,
    // failedComponent and fmcLeftOut decide the status of each component row.
    int code = manager->downloadComponentImage(kActionDownload, image, imageSize, 0, &word, &taken, &failedComponent,
                                               &fmcLeftOut);
    const bool fmcSkipped = static_cast<uint32_t>(code) == kFmcSkipped;
    std::string message;
    if (code != 0 && !fmcSkipped) {
        const std::string text = describe(code);
        message = catalogueMessage(kMsgDownloadFailed) + "-" + text;
        // Components taken before the failure wait for activation.
        if (pendingCount(word) != 0) {
            stepRow(kDownloadStep, code, text, *m_errorType);
            stepRow(kPendingStep, 0, pendingText(word), std::string());
        }
        if (!taken.empty()) {
            const json::Array rows = takenRows(taken, failedComponent, fmcLeftOut, code);
            if (!rows.empty())
                (*m_responseObject)[kPostActivationTable] = rows;
        }
        return handleOutput(code, message);
    }
    const std::string activationStep = offline ? "Offline activation" : "Online activation";
    if (ready) {
        // Checked a second time, now before activation. Images may already be waiting at this
        // point, so the refusal goes through refuseActivation, which reports them, instead of a
        // bare message.
        bool present = false;
        code = static_cast<int>(manager->isPreservedCachePresent(present));
        if (present)
            return refuseActivation(word, fmcSkipped, activationStep, catalogueMessage(kMsgPreservedCache));
    }
    const uint8_t state = (static_cast<uint8_t>(word) >> 1) & 0x07;
    // State 0 skips activation altogether and leaves message empty, which leads to the downloaded
    // text further down. For 0x00030002 the state is 1, so activation is requested.
    if (state != 0) {
        // Bit 5 rules out online activation; the user is told so and no switch to offline is made
        // on their behalf.
        if ((word & 0x20) && !offline)
            return refuseActivation(word, fmcSkipped, activationStep, catalogueMessage(kMsgNeedsOffline));
        // The activation call writes to word, so the download's value is saved first: a failed
        // activation still has to report how many images the download left pending.
        const uint64_t downloaded = word;
        word = 0;
        const uint8_t action = offline ? kActionOffline : kActionOnline;
        code = manager->activateComponentImage(action, &word);
        if (code != 0) {
            const std::string text = describe(code);
            message = catalogueMessage(offline ? kMsgOfflineActivationFailed : kMsgOnlineActivationFailed) + "-" +
                      text;
            stepRow(kDownloadStep, 0, pendingText(downloaded), std::string());
            stepRow(activationStep, code, text, *m_errorType);
            addPostActivationRows(fmcSkipped);
            return handleOutput(code, message);
        }
        message = activationMessage(word);
    }
    // Without activation, or when its status word names nothing.
    if (message.empty())
        message = catalogueMessage(kMsgDownloaded);
    // Reached with downgrade set only when noverchk was given, since otherwise the version check
    // has already ended the command.
    if (downgrade)
        message += " Current FW version:" + fwrecords::text(m_flashInfo_.bytes() + fwrecords::kPackageVersionText, 128) +
                   ". New FW version:" + m_packageDetails_.packageVersionText();
    addPostActivationRows(fmcSkipped);
    return handleOutput(code, message);
}

}  // namespace

VT_PROCESSOR(CtrlFirmwareDownloadCp)
