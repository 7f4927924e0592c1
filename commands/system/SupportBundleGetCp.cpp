// "get otc [folder=name]": the support bundle of every controller, a folder
// tree (cli_logs by default) with per controller its show-all listing, PHY
// tables, configuration pages, host trace buffer, snapdumps and firmware
// image, per enclosure its expander diagnostics, and the driver's kernel
// log lines. "get rttdump" is refused.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/FirstFailure.h"
#include "cmdline/ControllerObjects.h"
#include "cmdline/TokenIds.h"
#include "commands/ProcessorBase.h"
#include "commands/controller/PhyCp.h"
#include "commands/controller/CtrlPropTexts.h"
#include "commands/enclosure/EnclosureList.h"
#include "commands/system/ConfigPageDump.h"
#include "commands/system/SupportBundleEnclosureSteps.h"
#include "commands/system/SupportBundle.h"
#include "controller/Controller.h"
#include "controller/ControllerId.h"
#include "datamgr/CtrlDataManager.h"
#include "datamgr/DriveDataManager.h"
#include "output/ConsoleSink.h"
#include "output/DebugLog.h"
#include "output/FailedReads.h"
#include "output/ResultCatalogue.h"
#include "output/Output.h"
#include "output/os/FileIO.h"
#include "output/os/WholeFile.h"
#include "storagelib/abi/Mpi3.h"

namespace {

constexpr uint8_t kTraceBuffer = 1;
constexpr uint8_t kComponentApp = 1;
constexpr uint8_t kPrimaryLocation = 0;

// The processor that writes show_all.txt, with the parsed command it runs
// on: every controller section of "/cx show all".
int runShowAllListing(CpController* controller)
{
    Controller* c = controller->getController();
    std::unique_ptr<CommandProcessor> listing(
        CpRegistry::getInstance()->find(TOKEN_CPID_CTRL_SWALL, c->getControllerId()->getCtrlType()));
    if (!listing)
        return -1;
    std::unique_ptr<CmdObject> show(new CmdObject());
    show->setType(TOKEN_SHOW);
    return listing->process(controller, show.get());
}

class SupportBundleGetCp : public Processor<SupportBundleGetCp> {
public:
    static constexpr const char* kLogName = "SystemGetCp";
    static constexpr unsigned short kCpIds[] = {TOKEN_CPID_SYSTEM_GET};
    static constexpr unsigned short kTypes[] = {CTRL_TYPE_SYSTEM};

    ~SupportBundleGetCp() override
    {
        FileIO* io = FileIO::getInstance();
        io->closeOwnFolder(controllerFolder_);
        io->closeOwnFolder(baseFolder_);
        if (controllers_ != nullptr) {
            for (unsigned short i = 0; i < controllers_->getCount(); ++i)
                delete controllers_->get(i);
            delete controllers_;
        }
    }

protected:
    int run(CpController* controller, CmdObject* cmd) override
    {
        KeyValueFinder options(cmd->getKeyValueList());
        if (options.find(TOKEN_RTTDUMP) != nullptr)
            return handleOutput(-1, "Un-supported command");
        if (options.find(TOKEN_OTC) != nullptr)
            result_ = collectOtc(controller, cmd);
        return result_;
    }

private:
    int collectOtc(CpController* system, CmdObject* cmd);
    void collectController(CpController* controller, CmdObject* cmd);
    // Runs one step of a controller's collection: its status is noted (its
    // result, or the status of a read it failed over: StepReads::finish)
    // and the reads it failed over are kept for the run's status block. Its
    // reads are its own: no later step's document tells them. A step that
    // fails over no read and says nothing of its failure in words of its
    // own (stepFailed) is named by `what` in the run's status block, so
    // that a Failure always says what failed: "Could not capture <what>."
    void step(const char* what, const std::function<int()>& run);
    // A failure in its own words (one sentence), for the run's status block.
    void stepFailed(const std::string& sentence) { failedSteps_.push_back(sentence); }

    int processShowAll(CpController* controller);
    int processPhyInfo(CpController* controller, CmdObject* cmd);
    int processCfgDumpAll(CpController* controller);
    int processHTB(CpController* controller);
    int processSnapdump(CpController* controller);
    int processImageUpload(CpController* controller);
    int processEnclosures(CpController* controller);
    // A topology read that failed is told by its status and decoded text.
    struct TopologyFailure {
        int status = 0;
        std::string text;
    };
    int processPhyErrorCounters(DriveDataManager* drives, uint16_t enclPersistentId, int folder, std::ostream& lines,
                                const TopologyFailure& topology);
    int phyErrorCountersDocument(DriveDataManager* drives, uint16_t enclPersistentId, std::ostream& lines,
                                 const TopologyFailure& topology);
    int processEventsLogs();

    // A progress or error line; text output only, so that JSON output
    // stays one document.
    static void progress(const std::string& text);
    // The line of a step whose file of the controller's folder is refused
    // or could not be written, with the reason, and its sentence in the
    // run's status block.
    void couldNotWrite(const char* name, const WholeFile& piece)
    {
        progress("    " + piece.failureText(file(name)) + "\n");
        stepFailed(piece.failureText(file(name)) + ".");
    }
    // Runs a step whose documents make the text piece name in folder
    // (shown as path): they are gathered and appended to the file whole
    // once the step ended, or not at all. A piece refused before the step
    // runs skips the step. JSON documents go to standard output instead.
    // The step's status, or -1 when the piece could not be written (told
    // by failed(), with the piece's failure).
    int intoTextPiece(int folder, const char* name, const std::function<int()>& run,
                      const std::function<void(const WholeFile&)>& failed);
    // Ends one redirected document: emits what the step left unprinted and
    // readies the shared output for the next one.
    void endRedirected(int status);
    std::string file(const char* name) const { return folder_ + name; }
    // Whether a folder of the bundle failed for what stands under its name
    // (a link, something else than a folder, another user's folder:
    // openOwnFolder's ELOOP, ENOTDIR, EPERM) rather than for a reason of
    // the system's.
    static bool refusedByName(int err) { return err == ELOOP || err == ENOTDIR || err == EPERM; }
    // A folder below the bundle's own that could not be made or opened
    // (shown as path): refused by name, or a write that failed with the
    // system's reason.
    static std::string folderFailure(const std::string& shown, int err)
    {
        return refusedByName(err) ? "Could not create the folder " + shown : WholeFile::failureText(shown, err);
    }

    int result_ = 0;
    ArrayList<CpController*>* controllers_ = nullptr;
    std::string base_;
    bool ownTree_ = false;
    std::string folder_;  // the controller's folder, ending in a separator
    // The bundle's folders, held open: every file and folder of the bundle
    // is made inside them.
    int baseFolder_ = -1;
    int controllerFolder_ = -1;
    FirstFailure status_;   // the first step that failed
    std::vector<FailedRead> failedOver_;   // the reads the steps failed over
    std::vector<std::string> failedSteps_;   // the failures told in words of their own
    DiscoveryFailures failures_;   // the controllers that could not be read
    // False while some controller's place is unknown: no number is certain.
    bool showNumbers_ = true;
};

void SupportBundleGetCp::progress(const std::string& text)
{
    if (getOutputFormat() != 1)
        ConsoleSink::getInstance()->print(text.c_str(), false);
}

int SupportBundleGetCp::collectOtc(CpController* system, CmdObject* cmd)
{
    std::unique_ptr<CmdObject> listCommand(new CmdObject());
    controllers_ = allCpControllers(listCommand.get());

    KeyValueFinder options(cmd->getKeyValueList());
    KeyValue* folder = options.find(TOKEN_FOLDER);
    ownTree_ = folder == nullptr;
    base_ = folder != nullptr ? folder->getValue() : bundle::kDefaultFolder;
    // The folder is a path and nothing else; one that cannot hold the
    // bundle's longest path is refused before anything is made, and so is
    // one that is a link (or, in the default tree, another user's).
    if (!bundle::pathsFit(base_))
        return handleOutput(-1, "Folder Name is not valid");
    baseFolder_ = FileIO::getInstance()->openOwnFolder(FileIO::kWorkingFolder, base_.c_str(), ownTree_);
    if (baseFolder_ < 0) {
        // A name that stands for no folder of ours is refused as a name; a
        // folder the system would not make or open (a working folder that
        // was removed, a read-only file system, no permission) is a write
        // that failed, told with the system's reason.
        const int err = errno;
        if (refusedByName(err))
            return handleOutput(-1, "Folder Name is not valid");
        return handleOutput(-1, WholeFile::failureText(base_, err));
    }

    // The documents of the steps go to their files; the console keeps the
    // progress lines and the final status block. Their output is reset
    // after each, which forgets the log file's name.
    const std::string savedFileName = outputFileName;
    status_ = FirstFailure();
    failedOver_.clear();
    failedSteps_.clear();
    const unsigned count = controllers_ != nullptr ? controllers_->getCount() : 0;
    // A busy controller leaves every number uncertain, as one whose place
    // is unknown does: /cN names no controller then.
    showNumbers_ = everyPlaceKnown(controllers_) && !anyBusy(controllers_);
    for (unsigned i = 0; i < count; ++i)
        collectController(controllers_->get(static_cast<unsigned short>(i)), cmd);

    progress("\nCapturing the driver logs...\n\n");
    status_.note(processEventsLogs());

    resetOutput();
    outputFileName = savedFileName;
    system->prepareReporting();
    // The controllers that could not be read and the reads the steps
    // failed over are named in the status too, so that JSON output (which
    // has no progress lines) carries them.
    std::string told = failures_.text;
    const std::string reads = failedReadsText(failedOver_);
    if (!reads.empty())
        told += (told.empty() ? "" : " ") + reads;
    for (const std::string& sentence : failedSteps_)
        told += (told.empty() ? "" : " ") + sentence;
    return handleOutput(status_.status(), "OTC " + told);
}

void SupportBundleGetCp::collectController(CpController* controller, CmdObject* cmd)
{
    TriModeCtrlId* id = triModeId(controller);
    if (id != nullptr && id->hasFailedDiscovery()) {
        // Nothing of it can be collected, and the bundle is not complete.
        progress("\n" + id->discoveryFailureText(showNumbers_) + "\n");
        failures_.add(*id, showNumbers_);
        status_.note(id->discoveryFailureStatus());
        return;
    }
    if (id == nullptr)
        return;
    if (id->getWorkingState() != CTRL_STATE_READY) {
        // A controller in a state that answers no query (busy, faulted,
        // resetting, unknown) is listed by the driver: the bundle is not
        // complete without it.
        const std::string text = id->unservedText(showNumbers_);
        progress("\n" + text + "\n");
        failures_.add(id->discoveryFailureStatus(), text);
        status_.note(id->discoveryFailureStatus());
        return;
    }
    // A function that refused the controller information only because it is
    // not its controller's supervisor: the supervisor's folder holds it.
    if (id->getInitRetCode() != 0)
        return;
    controller->prepareReporting();
    // The folder carries the controller's number, the one /cN names; while
    // no number is certain it carries none: the controller's SAS address
    // names the folder and the documents in it (its PCI address names the
    // folder when the SAS address cannot be read).
    std::string label = std::to_string(id->getDisplayId());
    if (!showNumbers_) {
        uint64_t sas = 0;
        char text[32] = "-";
        label = "PCI " + id->pciAddressText();
        if (ctrlData(controller)->getSasAddress(&sas) == 0) {
            std::snprintf(text, sizeof text, "0X%llX", static_cast<unsigned long long>(sas));
            label = text;
        }
        ResultReporter::setSasAddressMode(true);
        ResultReporter::setControllerLabel(text);
        progress("\nExecuting the tasks for the Controller " + label + "..\n");
    } else {
        progress(ctrlprop::format("\nExecuting the tasks for the Controller Device Index %u..\n", id->getDisplayId()));
    }
    const std::string name = label + "-HBA";
    folder_ = base_ + "/" + name + "/";
    FileIO* io = FileIO::getInstance();
    io->closeOwnFolder(controllerFolder_);
    controllerFolder_ = io->openOwnFolder(baseFolder_, name.c_str(), ownTree_);
    if (controllerFolder_ < 0) {
        const std::string failure = folderFailure(base_ + "/" + name, errno);
        progress("    " + failure + "\n");
        stepFailed(failure + ".");
        status_.note(-1);
        return;
    }

    progress("1. Capturing Controller Information...\n");
    step("the controller information", [&] { return processShowAll(controller); });
    progress("2. Capturing Phy Information...\n");
    step("the phy information", [&] { return processPhyInfo(controller, cmd); });
    progress("3. Capturing Configuration Pages...\n");
    step("the configuration pages", [&] { return processCfgDumpAll(controller); });
    progress("4. Capturing the Host Trace Buffer...\n");
    step("the host trace buffer", [&] { return processHTB(controller); });
    progress("5. Capturing the snapdump logs...\n");
    step("the snapdump logs", [&] { return processSnapdump(controller); });
    if (status_.status() != 0)
        progress("\n");
    progress("6. Capturing the flash image...\n");
    step("the flash image", [&] { return processImageUpload(controller); });
    step("the enclosure diagnostics", [&] { return processEnclosures(controller); });
}

void SupportBundleGetCp::step(const char* what, const std::function<int()>& run)
{
    const size_t said = failedSteps_.size();
    StepReads reads;
    const int status = reads.finish(run());
    status_.note(status);
    for (const FailedRead& read : reads.failedOver())
        failedOver_.push_back(read);
    if (status != 0 && reads.failedOver().empty() && failedSteps_.size() == said)
        failedSteps_.push_back(std::string("Could not capture ") + what + ".");
}

void SupportBundleGetCp::endRedirected(int status)
{
    // A step that failed without printing still leaves its status block in
    // the file, and the next document is printed whatever this one did.
    if (status != 0 && !isErrorHandled())
        handleOutput(status, std::string());
    resetOutput();
}

int SupportBundleGetCp::intoTextPiece(int folder, const char* name, const std::function<int()>& run,
                                      const std::function<void(const WholeFile&)>& failed)
{
    if (getOutputFormat() == 1)
        return run();
    WholeFile piece(folder, name, WholeFile::Name::Own, WholeFile::Content::Append);
    if (!piece.open()) {
        failed(piece);
        return -1;
    }
    std::string text;
    setOutputCapture(&text);
    const int status = run();
    setOutputCapture(nullptr);
    if (piece.write(text.data(), text.size()) && piece.commit())
        return status;
    failed(piece);
    return status != 0 ? status : -1;
}

int SupportBundleGetCp::processShowAll(CpController* controller)
{
    return intoTextPiece(
        controllerFolder_, "show_all.txt",
        [&] {
            const int status = runShowAllListing(controller);
            endRedirected(status);
            return status;
        },
        [&](const WholeFile& piece) { couldNotWrite("show_all.txt", piece); });
}

int SupportBundleGetCp::processPhyInfo(CpController* controller, CmdObject* cmd)
{
    return intoTextPiece(
        controllerFolder_, "phy_info.txt",
        [&] {
            std::unique_ptr<PhyCp> phys(new PhyCp());
            const int status = phys->handleShowCommand(controller, cmd);
            if (status == 0)
                handleOutput(0, std::string());
            endRedirected(status);
            return status;
        },
        [&](const WholeFile& piece) { couldNotWrite("phy_info.txt", piece); });
}

int SupportBundleGetCp::processCfgDumpAll(CpController* controller)
{
    WholeFile out(controllerFolder_, "config_pages.txt", WholeFile::Name::Own);
    if (!out.open()) {
        couldNotWrite("config_pages.txt", out);
        return -1;
    }
    const cfgdump::PageReader read = cfgdump::controllerPages(ctrlData(controller));
    const int written = cfgdump::dumpConfigPages(read, out.stdioFile());
    if (written == 0 && out.commit())
        return 0;
    couldNotWrite("config_pages.txt", out);
    return -1;
}

int SupportBundleGetCp::processHTB(CpController* controller)
{
    CtrlDataManager* manager = ctrlData(controller);
    uint32_t sizeKiB = 0;
    // A size that could not be asked is unknown, not 0: no empty file
    // stands for the buffer. A list without a trace buffer reads 0 bytes.
    uint32_t status = manager->getDiagBufferSizeKiB(kTraceBuffer, sizeKiB);
    std::string message;
    std::vector<uint8_t> trace;
    if (status == 0)
        status = manager->readDiagBuffer(kTraceBuffer, 0, sizeKiB * 1024u, trace, message);
    std::string failure;
    if (status == 0 && !bundle::writeFile(controllerFolder_, "htb.bin", trace.data(), trace.size(), file("htb.bin"),
                                          &failure)) {
        // The buffer was read: the file could not be written.
        progress("    " + failure + "\n");
        stepFailed(failure + ".");
        return -1;
    }
    if (status != 0)
        progress("    Host trace Buffer not available\n");
    return static_cast<int>(status);
}

int SupportBundleGetCp::processSnapdump(CpController* controller)
{
    json::Array rows;
    const uint32_t status = ctrlData(controller)->getAllSnapdumps(rows, folder_.c_str());
    if (status == 0 && rows.empty()) {
        progress("    No Snapdumps present.\n");
    } else if (status != 0) {
        // The failed snapdump's own message when one failed (a file that
        // could not be made is no firmware error), else the firmware's.
        std::string description, errorType;
        for (const json::UnknownElement& row : rows) {
            const json::Object& fetch = row;
            if (static_cast<const json::String&>(fetch["Status"]).value() != "Failed")
                continue;
            description = static_cast<const json::String&>(fetch["Msg"]).value();
            // Every snapdump that arrived but could not be written is named.
            if (WholeFile::toldAsWrite(description))
                stepFailed(description + ".");
        }
        if (description.empty())
            getfwerrordescription(static_cast<int>(status), description, errorType);
        progress("    " + description + "\n");
    }
    resetOutput();
    return static_cast<int>(status);
}

int SupportBundleGetCp::processImageUpload(CpController* controller)
{
    // Nothing planted under the name is written through, and a file of the
    // bundle's appears only with the whole image.
    WholeFile out(controllerFolder_, "fw.bin", WholeFile::Name::Own);
    int status = out.open() ? ctrlData(controller)->getComponentImage(kComponentApp, kPrimaryLocation, out) : -1;
    if (status == 0 && !out.commit())
        status = -1;
    if (status != 0 && !out.reason().empty()) {
        // The image arrived, or the file was refused before it was asked:
        // the file could not be written.
        couldNotWrite("fw.bin", out);
        return status;
    }
    if (status != 0)
        progress("    Firmware data not available\n");
    return status;
}

int SupportBundleGetCp::processEnclosures(CpController* controller)
{
    Controller* c = controller->getController();
    DriveDataManager* drives = DriveDataManager::getInstance(c);
    EnclosureList list;
    if (drives == nullptr || list.load(drives) != 0)
        return 0;
    TopologyFailure topology;
    topology.status = drives->formExpanderTopology();
    if (topology.status != 0) {
        debugLog(3, "SystemGetCp::processEnclosures: expander topology status 0x%x", topology.status);
        std::string type;
        getfwerrordescription(topology.status, topology.text, type);
    }
    FirstFailure status;
    bool headingPrinted = false;
    for (unsigned short i = 0; i < list.count(); ++i) {
        const EnclosureRecord* enclosure = list.at(i);
        bool displayable = true;
        std::string partner = "-";
        drives->checkEnclPartnerPersistentIdTable(enclosure->enclPersistentId, &displayable, &partner);
        if (!displayable)
            continue;
        const std::string name = std::to_string(enclosure->enclPersistentId) + "-Enclosure";
        const std::string folder = folder_ + name;
        FileIO* io = FileIO::getInstance();
        int enclosureFolder = -1;
        SupportBundleEnclosureStep step{c,
                              drives,
                              enclosure,
                              [&]() {
                                  enclosureFolder = io->openOwnFolder(controllerFolder_, name.c_str(), ownTree_);
                                  if (enclosureFolder >= 0)
                                      return folder;
                                  const int err = errno;
                                  if (refusedByName(err))
                                      progress("   ERROR: Failed to create the folder " + folder + ".\n");
                                  else
                                      progress("   " + folderFailure(folder, err) + "\n");
                                  stepFailed(folderFailure(folder, err) + ".");
                                  return std::string();
                              },
                              [](const std::string& line) { progress(line); },
                              &headingPrinted,
                              [&](std::ostream& lines) {
                                  return processPhyErrorCounters(drives, enclosure->enclPersistentId,
                                                                 enclosureFolder, lines, topology);
                              },
                              [&](const std::string& failure) { stepFailed(failure + "."); }};
        // An enclosure that fails over no read of its own, nor over the
        // topology, is named by its number.
        const size_t said = failedSteps_.size();
        StepReads reads;
        const int collected = reads.finish(collectEnclosureDiagnostics(step));
        status.note(collected);
        if (collected != 0 && topology.status == 0 && reads.failedOver().empty() && failedSteps_.size() == said)
            stepFailed("Could not capture the diagnostics of enclosure " +
                       std::to_string(enclosure->enclPersistentId) + ".");
        io->closeOwnFolder(enclosureFolder);
    }
    return status.status();
}

// A Tarvel expander's phy error counters: the document of "show
// phyerrorcounters", its legend included, in the enclosure's folder, its
// failure lines on the console. A topology that could not be read is told by its failure: the
// enclosure list names the expander, so it is never "not found".
int SupportBundleGetCp::processPhyErrorCounters(DriveDataManager* drives, uint16_t enclPersistentId, int folder,
                                         std::ostream& lines, const TopologyFailure& topology)
{
    lines << "     Capturing phy error counters...\n";
    const std::string shown = folder_ + std::to_string(enclPersistentId) + "-Enclosure/phy_error_counters.txt";
    return intoTextPiece(
        folder, "phy_error_counters.txt",
        [&] { return phyErrorCountersDocument(drives, enclPersistentId, lines, topology); },
        [&](const WholeFile& piece) {
            lines << "   ERROR: Failed to capture phy error counters.\n";
            stepFailed(piece.failureText(shown) + ".");
        });
}

int SupportBundleGetCp::phyErrorCountersDocument(DriveDataManager* drives, uint16_t enclPersistentId,
                                                 std::ostream& lines, const TopologyFailure& topology)
{
    constexpr uint32_t kMsgNoPhyErrorCounters = 0x4014;
    json::Array rows;
    std::string message;
    const int status = topology.status != 0 ? topology.status
                                            : drives->getExpanderPhyErrorCounters(rows, message, enclPersistentId);
    if (topology.status != 0)
        message = topology.text;
    bool printed = false;
    if (status != 0 && rows.empty()) {
        if (message.empty()) {
            std::string type;
            getfwerrordescription(status, message, type);
        }
        if (message.empty())
            message = catalogueMessage(kMsgNoPhyErrorCounters);
        lines << message << "\n";
        printed = true;
        lines << "    ERROR: Failed to get Phy error counters. Unsupported Enclosure type.\n";
    } else if (rows.empty()) {
        lines << "    ERROR: No Error counters are present.\n";
    } else {
        (*m_responseObject)["PhyErrorCounters Information"] = rows;
        m_responseObject->insert(json::Object::Member("Legacy Message", json::String(kPhyErrorLegend)));
    }
    handleOutput(printed ? CP_FAILURE : 0, std::string());
    resetOutput();
    return status;
}

int SupportBundleGetCp::processEventsLogs()
{
    const std::string lines = bundle::driverLog();
    std::string failure;
    if (bundle::writeFile(baseFolder_, "driver_logs.txt", lines.data(), lines.size(), base_ + "/driver_logs.txt",
                          &failure))
        return 0;
    progress("    " + failure + "\n");
    stepFailed(failure + ".");
    return -1;
}

}  // namespace

VT_PROCESSOR(SupportBundleGetCp)
