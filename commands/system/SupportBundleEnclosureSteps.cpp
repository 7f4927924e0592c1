/*
 * Identifies the enclosure's expander chip first, and only for a supported one has the caller make
 * the folder that the expander reports are then written into.
 */
#include "commands/system/SupportBundleEnclosureSteps.h"

#include <sstream>
#include <string>
#include <vector>

#include "datamgr/DriveDataManager.h"
#include "datamgr/ExpanderChip.h"

uint32_t collectEnclosureDiagnostics(const SupportBundleEnclosureStep& step)
{
    const EnclosureRecord& e = *step.enclosure;
    ExpanderTarget target;
    target.enclPersistentId = e.enclPersistentId;
    target.sesPersistentId = e.sesPersistentId;
    target.enclType = e.type;
    target.enclSubtype = e.subtype;
    // Address and phy count are filled in only when the topology lists this enclosure's expander.
    if (const ExpanderNode* expander = step.drives->findEnclosureExpander(e.enclPersistentId)) {
        target.inExpanderList = true;
        target.sasAddress = expander->sasAddr;
        target.numPhys = expander->numPhys;
    }
    ExpanderChip chip(*step.drives, target);
    uint8_t isTarvel = 0;
    if (identifyExpanderChip(chip, isTarvel) != 0)
        return 0;   // no supported chip: no folder, no line
    // Checked after the chip is identified, so a controller without supported enclosures prints no
    // heading.
    if (!*step.headingPrinted) {
        step.progress("7. Capturing the Enclosure Information..\n");
        *step.headingPrinted = true;
    }
    step.progress("   " + std::to_string(e.enclPersistentId) + "-Enclosure:\n");
    // Must precede the reports: the phy error counter callback writes into the folder opened here.
    const std::string folder = step.makeFolder();
    if (folder.empty())
        return static_cast<uint32_t>(-1);
    std::ostringstream lines;
    std::vector<std::string> unwritten;
    const int status =
        writeExpanderReports(*step.drives, chip, isTarvel != 0, folder, lines, step.phyErrorCounters, &unwritten);
    // Gathered lines are printed whatever the status, before unwritten files are told.
    step.progress(lines.str());
    if (step.couldNotWrite)
        for (const std::string& failure : unwritten)
            step.couldNotWrite(failure);
    return static_cast<uint32_t>(status);
}
