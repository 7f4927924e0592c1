// The reports of an enclosure's chip written into the files of its folder
// in a log collection, in collection order, each with its progress line.
#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "base/FirstFailure.h"
#include "datamgr/DriveDataManager.h"
#include "datamgr/ExpanderChip.h"
#include "output/DebugLog.h"
#include "output/FailedReads.h"
#include "output/os/FileIO.h"
#include "output/os/WholeFile.h"

namespace {

struct Step {
    const char* progress;
    const char* file;
    const char* error;
    std::function<int(ExpanderChip&, DriveDataManager&, std::ostream&)> run;
};

// Writes the report into folder/file whole, a file of the program's own:
// what is planted under its name is refused before the chip is asked. The
// reads the report failed over are the step's own: the file names them
// after the report's text, and the step's status is the status of the
// first of them (the device-read status for the device's own answer, the
// errno or the IOC status for the driver's or the IOC's) where the report
// has no code of its own (StepReads::finish), else the report's result, or
// -1 when the file cannot be written (told as a write into unwritten,
// when given). The error line follows the report's own result.
int writeStep(const Step& step, ExpanderChip& chip, DriveDataManager& manager, const std::string& folder,
              std::ostream& progress, std::vector<std::string>* unwritten)
{
    progress << step.progress;
    const std::string path = folder + "/" + step.file;
    WholeFile file(FileIO::kWorkingFolder, path, WholeFile::Name::Own);
    int result = 0;
    int status = 0;
    bool written = false;
    if (file.open()) {
        std::ostringstream text;
        StepReads reads;
        result = step.run(chip, manager, text);
        status = reads.finish(result);
        if (!reads.failedOver().empty())
            text << "\n" << failedReadsText(reads.failedOver()) << "\n";
        const std::string bytes = text.str();
        written = file.write(bytes.data(), bytes.size()) && file.commit();
    }
    if (!written) {
        debugLog(3, "writeExpanderReports: %s could not be written", path.c_str());
        if (unwritten != nullptr)
            unwritten->push_back(file.failureText(path));
        result = -1;
        if (status == 0)
            status = -1;
    }
    if (result != 0)
        progress << step.error;
    return status;
}

}  // namespace

int identifyExpanderChip(ExpanderChip& chip, uint8_t& isTarvel)
{
    uint8_t layout = 0;
    isTarvel = 0;
    if (chip.isEnclSupported(&isTarvel, &layout) != 0 || layout == 2) {
        debugLog(3, "writeExpanderReports: enclosure %u carries no supported chip", chip.target().enclPersistentId);
        return -1;
    }
    return 0;
}

int writeExpanderReports(DriveDataManager& manager, const ExpanderTarget& target, const std::string& folder,
                         std::ostream& progress)
{
    ExpanderChip chip(manager, target);
    uint8_t isTarvel = 0;
    if (identifyExpanderChip(chip, isTarvel) != 0)
        return -1;
    return writeExpanderReports(manager, chip, isTarvel != 0, folder, progress, nullptr, nullptr);
}

int writeExpanderReports(DriveDataManager& manager, ExpanderChip& chip, bool isTarvel, const std::string& folder,
                         std::ostream& progress, const std::function<int(std::ostream& progress)>& tarvelPhyErrorCounters,
                         std::vector<std::string>* unwritten)
{
    using C = ExpanderChip;
    auto report = [](int (C::*method)(std::ostream&)) {
        return [method](C& c, DriveDataManager&, std::ostream& out) { return (c.*method)(out); };
    };
    auto ubm = [](const char* command) {
        return [command](C& c, DriveDataManager& m, std::ostream& out) {
            return m.processUbmInfoCommand(c.target().sesPersistentId, out, command, std::char_traits<char>::length(command));
        };
    };
    const Step trace = {"     Capturing the firmware traces...\n", "fwtrace.txt",
                        "   ERROR: Failed to capture firmware traces.\n", report(&C::processFwTrace)};
    const Step ryxSteps[] = {
        {"     Capturing phy error counters...\n", "phy_error_counters.txt",
         "   ERROR: Failed to capture phy error counters.\n", report(&C::processRyxPhyErrorCounters)},
        {"     Capturing phy EDFB information...\n", "phy_edfb.txt",
         "   ERROR: Failed to capture phy EDFB information.\n", report(&C::processRyxPhyEdfbInfo)},
        {"     Capturing phy direct attached information...\n", "phy_da.txt",
         "   ERROR: Failed to capture phy direct attached information.\n",
         report(&C::processRyxPhyDirectAttachedInfo)},
        {"     Capturing phy speed details...\n", "phy_speed.txt", "   ERROR: Failed to capture phy speed details.\n",
         report(&C::processRyxPhySpeedInfo)},
        {"     Capturing route information...\n", "route.txt", "   ERROR: Failed to capture route information.\n",
         report(&C::processRyxRouteInfo)},
    };
    // The phy tables of a Tarvel chip come over SMP from the expander
    // tables.
    auto phyTable = [](uint8_t edfb, uint8_t da, uint8_t speed) {
        return [=](C& c, DriveDataManager& m, std::ostream& out) {
            return m.getExpanderPhyInformation(c.target().enclPersistentId, edfb, da, speed, out);
        };
    };
    const Step tarvelSteps[] = {
        {"     Capturing phy EDFB information...\n", "phy_edfb.txt",
         "   ERROR: Failed to capture phy EDFB information.\n", phyTable(1, 0, 0)},
        {"     Capturing phy direct attached information...\n", "phy_da.txt",
         "   ERROR: Failed to capture Phy direct attached information.\n", phyTable(0, 1, 0)},
        {"     Capturing phy speed details...\n", "phy_speed.txt", "   ERROR: Failed to capture phy speed details.\n",
         phyTable(0, 0, 1)},
        {"     Capturing route information...\n", "route.txt", "   ERROR: Failed to capture route information.\n",
         [](C& c, DriveDataManager& m, std::ostream& out) {
             return m.getExpanderRouteInformation(c.target().enclPersistentId, out);
         }},
        {"     Capturing UBM information...\n", "ubm_info.txt", "   ERROR: Failed to capture UBM information.\n",
         ubm("ubminfo")},
        {"     Capturing phy UBM information...\n", "phy_ubm_info.txt",
         "   ERROR: Failed to capture phy UBM information.\n", ubm("phyinfo ubm")},
    };
    const Step common[] = {
        {"     Capturing firmware flash table information...\n", "show_ftbl.txt",
         "   ERROR: Failed to capture firmware flash table information.\n",
         isTarvel ? report(&C::tarvelSGShowFlashTable) : report(&C::processEnclShowFtblCommand)},
        {"     Capturing firmware health logs...\n", "fwlogs.txt", "   ERROR: Failed to capture firmware health logs.\n",
         report(&C::processEnclFirmwareHealthLogs)},
        {"     Capturing manufacturing/version details...\n", "show.txt",
         "   ERROR: Failed to capture manufacturing/version details.\n", report(&C::processEnclShowCommand)},
        {"     Capturing configuration pages...\n", "config_pages.txt",
         "   ERROR: Failed to capture configuration pages.\n", report(&C::processEnclConfigPages)},
    };
    FirstFailure status;
    status.note(writeStep(trace, chip, manager, folder, progress, unwritten));
    if (isTarvel) {
        if (tarvelPhyErrorCounters) {
            // A document of its own, which tells the step's failed reads.
            StepReads reads;
            status.note(reads.finish(tarvelPhyErrorCounters(progress)));
        }
        for (const Step& step : tarvelSteps)
            status.note(writeStep(step, chip, manager, folder, progress, unwritten));
    } else {
        for (const Step& step : ryxSteps)
            status.note(writeStep(step, chip, manager, folder, progress, unwritten));
    }
    for (const Step& step : common)
        status.note(writeStep(step, chip, manager, folder, progress, unwritten));
    return status.status();
}
