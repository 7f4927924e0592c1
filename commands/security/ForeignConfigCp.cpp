/*
 * Shows, deletes, previews and imports a controller's foreign configuration. run() refreshes the
 * configuration cache, has verifySettings() settle the options, and then hands over to one verb by
 * the tokens on the command line. The verbs share the two scan answers and the drive counts taken
 * from them, so a scan must have filled these before a verb chooses its path. Each verb gathers
 * its output in response_, which run() copies to the response object at the end. A verb can fail
 * the command through its return code or by setting partialErr, which lets it go on and show the
 * rest of its output.
 */
#include "commands/security/ForeignConfigCp.h"

#include <cstdio>
#include <string>

#include "datamgr/ConfigDataManager.h"
#include "datamgr/CtrlDataManager.h"
#include "commands/vd/VdTargets.h"
#include "model/Array.h"
#include "model/DiskGroup.h"
#include "model/ReplyArray.h"
#include "model/PhysicalDevice.h"
#include "model/Spare.h"
#include "model/VirtualDisk.h"
#include "output/Conversions.h"
#include "output/DebugLog.h"
#include "output/FailedReads.h"
#include "output/ResultCatalogue.h"
#include "output/ResultReporter.h"

namespace {

// These two are the fallback texts of returnStatus(), used when the caller passes no message of
// its own.
const char kMsgSucceeded[] = "Operation on foreign configuration Succeeded";
const char kMsgFailed[] = "Operation on foreign configuration failed";
const char kMsgNoForeign[] = "Could not find any foreign Configuration.";
// Bracketed tokens are placeholders: a text that holds one has to pass through
// catalogueSubstitute() before it is shown, as resultRow() and run() see to.
const char kMsgUnlockedNoForeign[] = "[STR_PD_OBJ]s are unlocked. Could not find any foreign Configuration.";
// Differs from the "Could not find" text: here the scan did count unlocked foreign drives, but the
// configuration read gave neither a topology row nor a virtual drive.
const char kMsgNoPreview[] = "No importable foreign configuration present to preview.";
const char kMsgUnlockedNoPreview[] = "[STR_PD_OBJ]s are unlocked. No importable foreign configuration present to preview.";
const char kMsgDeleted[] = "Delete foreign configuration successful";
const char kMsgUnlockedDeleted[] = "[STR_PD_OBJ]s are unlocked. Delete foreign configuration successful";
const char kMsgImported[] = "Foreign import successful";
const char kMsgUnlockedImported[] = "[STR_PD_OBJ] are unlocked. Foreign import successful";
const char kMsgNoClear[] = "[STR_CTRL_OBJ] does not support Foreign Configuration Clear.";
const char kMsgNoConfigInstance[] = "Failed to get configuration instance.";
const char kMsgNoConfig[] = "Failed to retrieve configuration.";


// The format must hold exactly one %s, which takes the substituted token. In "%ss" the second s is
// a literal plural ending, so a token that becomes "Drive" yields "Drives". Text beyond 159
// characters is cut off by the buffer.
std::string termed(const char* format, const char* token)
{
    char text[160];
    std::snprintf(text, sizeof text, format, catalogueSubstitute(token).c_str());
    return text;
}

json::String dash() { return json::String("-"); }

}  // namespace

// The firmware's text is copied as it stands, never used as a format.
std::string ForeignConfigCp::unlockedNote(const std::string& description) { return "Drives Unlocked. " + description; }

// ---- shared steps ----

int ForeignConfigCp::returnStatus(int rc, std::string message)
{
    // A message given with rc 0 is kept. With a non-zero rc it is only a fallback: the firmware's
    // description of the code replaces it when there is one. An empty message takes the generic
    // text and no description is looked up.
    if (rc == 0 && message.empty())
        message = kMsgSucceeded;
    else if (rc != 0 && message.empty())
        message = kMsgFailed;
    else if (rc != 0) {
        std::string description;
        getfwerrordescription(rc, description, *m_errorType);
        if (!description.empty())
            message = description;
    }
    // The status and the description carry the same text, because run() passes the description on
    // to handleOutput() as its last step.
    setStatus(rc, catalogueSubstitute(message));
    *m_description = catalogueSubstitute(message);
    return rc;
}

// Derives both flags from the counts, so the two cannot disagree. Call it after the scan answers
// have been stored, since it reads the members and not the scan's return code.
void ForeignConfigCp::setCounts()
{
    // An empty list tells of no foreign drive: a scan that finds nothing
    // after an import or clear leaves nothing present.
    unlockedForeignDriveCount = static_cast<uint16_t>(ConfigDataManager::scanList(unlockedForeignInfo).count());
    foreignCfgPresent = unlockedForeignDriveCount != 0;
    lockedForeignDriveCount = static_cast<uint16_t>(ConfigDataManager::scanList(lockedForeignInfo).count());
    lockedForeignCfgPresent = lockedForeignDriveCount != 0;
}

uint32_t ForeignConfigCp::scanForeignConfiguration(Controller* controller)
{
    // Everything from the previous scan is dropped first. If this scan then fails, callers see
    // zero counts and cleared flags instead of drives that may since have been imported or
    // cleared.
    unlockedForeignInfo.reset();
    lockedForeignInfo.reset();
    foreignCfgPresent = lockedForeignCfgPresent = scanPartial = false;
    unlockedForeignDriveCount = lockedForeignDriveCount = 0;
    ConfigDataManager* config = ConfigDataManager::getInstance(controller);
    if (!config)
        return static_cast<uint32_t>(-1);
    // The scan fills local holders, and the members take them over only once scanRead() has
    // accepted the status, so a failed scan leaves the members empty.
    fw::HeldAnswer unlocked, locked;
    uint32_t status = config->scanForeignCfg(&unlocked, &locked, &scanPartial);
    debugLog(3, "ForeignCp::scanForeignConfiguration status 0x%x", status);
    // "No foreign configuration" comes back as an empty scan: any other
    // failure, the driver's too, is the scan's failure.
    if (!scanRead(status))
        return status;
    // The answers must be moved in before setCounts(), which counts the drives in the members.
    unlockedForeignInfo = std::move(unlocked);
    lockedForeignInfo = std::move(locked);
    setCounts();
    return status;
}

// Stores a one-row table under the given member of response_. The message goes through
// catalogueSubstitute(), so it suits this command's own texts; the firmware's descriptions are put
// into their rows directly. Callers pass "CLI" as error type for failures found here and an empty
// one with status 0.
void ForeignConfigCp::resultRow(const char* member, const char* item, int status, const std::string& message,
                          const std::string& errorType)
{
    json::Object row;
    fillPropResultRow(status, item, catalogueSubstitute(message), row, errorType);
    json::Array rows;
    rows.pushBack(row);
    response_[member] = rows;
}

// A read that failed once the drives were unlocked says so: the unlock
// stands whatever failed after it.
void ForeignConfigCp::readFailed(int status, bool afterUnlock)
{
    // This row goes to the detailed rows and not to response_. It does not set partialErr, so the
    // caller has to make the command fail through its own return code.
    std::string description;
    getfwerrordescription(status, description, *m_errorType);
    if (afterUnlock)
        description = unlockedNote(description);
    json::Object row;
    fillPropResultRow(status, "Foreign", description, row, *m_errorType);
    m_detailedRows->pushBack(row);
}

// ---- display ----

// The foreign configuration could not be read: its row, and the command
// goes on to fail.
void ForeignConfigCp::foreignReadFailed(int status)
{
    std::string description;
    getfwerrordescription(status, description, *m_errorType);
    json::Object row;
    fillPropResultRow(status, "Foreign Configuration", description, row, *m_errorType);
    json::Array rows;
    rows.pushBack(row);
    response_["Foreign Configuration Status"] = rows;
    // The show verbs still return 0 after this, so that the drive tables are shown; this flag is
    // what makes run() end with -1.
    partialErr = true;
}

// Appends one row for each foreign group and returns the legend for the topology table. The caller
// must have read the foreign configuration into the cache just before, because the groups come
// from getDgList(). Pass a null topology when only the group rows are wanted.
std::string ForeignConfigCp::foreignGroupRows(Controller* controller, json::Array& rows, json::Array* topology)
{
    ConfigDataManager* config = ConfigDataManager::getInstance(controller);
    CtrlDataManager* ctrl = CtrlDataManager::getInstance(controller);
    // Stays 1 when there is no controller data manager to ask, so sizes can still be formatted.
    uint8_t baseUnits = 1;
    if (ctrl)
        ctrl->getSupportedSizeBaseUnits(baseUnits);
    ArrayList<DiskGroup*>* groups = config ? config->getDgList() : nullptr;
    uint8_t index = 0;
    for (unsigned short g = 0; groups && g < groups->getCount(); ++g) {
        DiskGroup* dg = groups->get(g);
        // The cache holds the foreign configuration just read: a group whose
        // drives cannot tell whether they are foreign is one of its groups.
        bool foreign = false;
        if (!dg || (dg->isDiskGrpForeign(&foreign) == 0 && !foreign))
            continue;
        ArrayList<Array*>* arrays = nullptr;
        // A group whose arrays cannot be listed is left out and takes no number.
        if (dg->getArrayList(&arrays) != 0 || !arrays)
            continue;
        uint16_t blockSize = 0;
        bool blockKnown = true;
        unsigned numVds = 0;
        json::Object vdRow;
        bool haveVd = false;
        // The first array that reports a virtual drive settles the block size, the drive count and
        // the type for the whole group; arrays without a list or with an empty one are passed
        // over.
        for (unsigned short a = 0; a < arrays->getCount(); ++a) {
            ArrayList<VirtualDisk*>* vds = nullptr;
            if (arrays->get(a)->getVdList(&vds) != 0 || !vds)
                continue;
            // The block size comes from the member drives: when it cannot be
            // read, the group's size is not known.
            blockKnown = arrays->get(a)->getArrBlockSize(&blockSize) == 0;
            numVds = vds->getCount();
            if (numVds > 0) {
                haveVd = vds->get(0)->getVdInfo(vdRow) == 0;
                break;
            }
        }
        // The total counts blocks and is turned into KiB. With 512-byte blocks, 2097152 blocks
        // give 1048576 KiB; with 4096-byte blocks the factor is 4, so 1000 blocks give 4000 KiB.
        // The 512 case needs its own branch because 512 / 1024 is 0 in integer division.
        const uint64_t total = dg->getTotalSize();
        const uint64_t kib = blockSize == 512 ? total / 2 : uint64_t(blockSize / 1024) * total;
        char size[32] = "Unknown";
        if (blockKnown)
            formatSizeKiB(kib, size, baseUnits);
        json::Object row;
        // The number is the group's position among the rows listed here, counted from 0, not an
        // identifier read from the group.
        row["DG"] = json::Number(index);
        row["EID:Slot"] = dash();
        row["PID"] = dash();
        // The type is that of the group's first virtual drive; a group without one, or whose
        // information could not be read, shows null.
        if (haveVd && vdRow.find("TYPE") != vdRow.end())
            row["Type"] = vdRow["TYPE"];
        else
            row["Type"] = json::Null();
        row["State"] = json::String("Frgn");
        row["Status"] = dash();
        row["Size"] = json::String(size);
        row["KeyId"] = dash();
        row["NumVDs"] = json::Number(numVds);
        rows.pushBack(row);
        // The topology gets the same index as the row above, so the two tables can be matched by
        // their DG number.
        if (topology)
            dg->getDgTopology(*topology, index, true);
        // Raised only for groups that got a row, so skipped groups leave no gaps in the numbering.
        ++index;
    }
    // The legend does not need a particular group, so a temporary one without group data is enough
    // to ask for it.
    return DiskGroup(nullptr, controller).getDgTopologyLegend();
}

// Appends the foreign hot spares to a topology table, with the columns that tie a drive to a group
// dashed. foreignConfigRead decides for a spare whose own foreign query fails: true lists it,
// false leaves it out. The result is the query status of the last spare examined, and both callers
// here ignore it.
int ForeignConfigCp::getForeignGHSList(Controller* controller, bool markForeign, json::Array& rows,
                                       bool foreignConfigRead)
{
    ConfigDataManager* config = ConfigDataManager::getInstance(controller);
    ArrayList<Spare*>* spares = config ? config->getSpareList() : nullptr;
    int last = 0;
    for (unsigned short i = 0; spares && i < spares->getCount(); ++i) {
        PhysicalDevice* pd = nullptr;
        if (!spares->get(i) || spares->get(i)->getPd(&pd) != 0 || !pd)
            continue;
        // A spare whose drive cannot be read is foreign when the cache holds
        // the foreign configuration (it is one of its spares); the drive
        // keeps its row, placed as the drive list gave it, the rest unknown.
        bool foreign = false;
        last = pd->isForeign(&foreign);
        if (last != 0)
            foreign = foreignConfigRead;
        if (!foreign)
            continue;
        json::Object summary;
        pd->PdInfo(summary);
        // Without any drive information there is nothing to identify the spare by, so it gets no
        // row.
        if (summary.empty())
            continue;
        json::Object row;
        row["DG"] = dash();
        row["Span"] = dash();
        row["Row"] = dash();
        // The drive summary spells this key "EID:Slt" while the table's column is "EID:Slot"; keep
        // the two apart when changing either.
        row["EID:Slot"] = summary["EID:Slt"];
        row["PID"] = summary["PID"];
        row["Type"] = json::String("DRIVE");
        // The show view marks the spare as foreign, while the preview passes false and keeps the
        // drive's own state and status. Both branches are wrapped because the conditional operator
        // needs one common type.
        row["State"] = markForeign ? json::UnknownElement(json::String("Frgn")) : summary["State"];
        row["Status"] = markForeign ? json::UnknownElement(dash()) : summary["Status"];
        row["BT"] = dash();
        row["Size"] = summary["Size"];
        row["PDC"] = dash();
        row["Secured"] = dash();
        row["FSpace"] = dash();
        rows.pushBack(row);
    }
    return last;
}

// Both tables follow one rule. Three drives and a complete read give a total of 3 and the table;
// no drives and a complete read give nothing; no drives and an incomplete read give only the total
// "Unknown". An incomplete read that found some drives shows them under an "Unknown" total.
void ForeignConfigCp::addDriveTables(json::Object& response, const json::Array& nonImportable,
                               const json::Array& importable, bool nonImportableIncomplete,
                               bool importableIncomplete)
{
    auto total = [](const json::Array& rows, bool incomplete) -> json::UnknownElement {
        if (incomplete)
            return json::String("Unknown");
        return json::Number(rows.size());
    };
    if (!nonImportable.empty() || nonImportableIncomplete)
        response[termed("Total Non Importable Foreign %ss", "[STR_PD_OBJ]")] = total(nonImportable, nonImportableIncomplete);
    if (!nonImportable.empty())
        response["Non Importable Drives"] = nonImportable;
    if (!importable.empty() || importableIncomplete)
        response[termed("Total Importable Foreign %ss", "[STR_PD_OBJ]")] = total(importable, importableIncomplete);
    if (!importable.empty())
        response["Importable Drives"] = importable;
}

int ForeignConfigCp::process_show(Controller* controller, KeyValueFinder* finder, bool isEmbedded)
{
    // Kept in a member because showBasicForeignConfig() reads it to decide whether to scan for
    // itself and whether to set the command's status.
    embedded = isEmbedded;
    if (finder && finder->countKey(TOKEN_ALL) > 0)
        return process_show_all(controller, finder);
    return showBasicForeignConfig(controller, finder);
}

int ForeignConfigCp::showBasicForeignConfig(Controller* controller, KeyValueFinder*)
{
    // Standing alone, this view relies on the scan results already held in the members; embedded
    // in another command it makes its own scan first.
    CtrlDataManager* ctrl = CtrlDataManager::getInstance(controller);
    ConfigDataManager* config = ConfigDataManager::getInstance(controller);
    if (!ctrl || !config)
        return -1;
    if (embedded) {
        bool supported = false;
        ctrl->isForeignImportSupported(supported);
        isForeignImportSupported = supported;
        // The drives only: the foreign read below takes the configuration
        // cache's place, and the controller's own configuration is read once,
        // afterwards (or by the embedding command when nothing is foreign).
        config->updateConfig(controller, false, true, false, false, false);
        const uint32_t status = scanForeignConfiguration(controller);
        // A failed scan ends the embedded view without output but returns 0, so the return code
        // does not fail the embedding command. The foreign configuration has not been read yet, so
        // there is nothing to put back.
        if (!scanRead(status))
            return 0;
    }
    // The foreign read leaves the foreign configuration in the configuration
    // cache. The embedding command reads its controller's own drive groups
    // next: on every way out the cache holds them again. Standing alone,
    // nothing reads them.
    struct OwnConfigBack {
        ConfigDataManager* config;
        Controller* controller;
        // Set once, after the scan, by the same drive count that guards getForeignConfig() below:
        // the cache is reloaded only if this view was embedded and went on to replace it. The
        // destructor then covers the early returns as well.
        bool due;
        ~OwnConfigBack()
        {
            if (due)
                config->updateConfig(controller, false, false, false, false, true);
        }
    } ownConfigBack{config, controller, embedded && unlockedForeignDriveCount != 0};
    json::Array groups;
    std::string legend;
    json::Object failure;
    if (unlockedForeignDriveCount != 0) {
        // A failed read only costs the group rows: standing alone it leaves a failed row, embedded
        // it is passed over, and in both cases the drive tables below are still built.
        const int status = config->getForeignConfig();
        if (status == 0) {
            legend = foreignGroupRows(controller, groups, nullptr);
        } else if (!embedded) {
            foreignReadFailed(status);
        }
    }
    // The calls below fill these pointer lists, but the output uses only the JSON arrays and the
    // incomplete flags.
    ArrayList<PhysicalDevice*> importableList(4), nonImportableList(4);
    json::Array importable, nonImportable;
    bool importableIncomplete = false, nonImportableIncomplete = false;
    if (unlockedForeignDriveCount != 0) {
        const uint8_t status = static_cast<uint8_t>(
            config->getImportableDrives(ConfigDataManager::scanList(unlockedForeignInfo), &importableList, importable, &importableIncomplete));
        // A drive whose import test or information failed leaves its table
        // incomplete (its total Unknown) and its read fails the view; the
        // rest of the view is still shown.
        if (status != 0 && !importableIncomplete)
            return status;
    }
    // Asked even when there are no unlocked foreign drives, because it takes the locked scan list
    // as well.
    const uint8_t status = static_cast<uint8_t>(config->getNonImportableDrives(
        ConfigDataManager::scanList(unlockedForeignInfo), ConfigDataManager::scanList(lockedForeignInfo), &nonImportableList, nonImportable,
        &nonImportableIncomplete));
    if (status != 0 && !nonImportableIncomplete)
        return status;
    if (!groups.empty()) {
        response_[termed("Total foreign %s", "[STR_DGS_OBJ]")] = json::Number(groups.size());
        response_["Foreign Configuration"] = groups;
        const std::string vd = catalogueSubstitute("[STR_VD_OBJ]"), dg = catalogueSubstitute("[STR_DG_OBJ]");
        response_["Legacy Message"] =
            json::String("NumVDs=Number of " + vd + " in " + dg + (legend.empty() ? "" : "| " + legend));
    }
    addDriveTables(response_, nonImportable, importable, nonImportableIncomplete, importableIncomplete);
    // The embedding command owns its status and description, so only the standalone view sets
    // them.
    if (!embedded)
        returnStatus(0, std::string());
    return 0;
}

int ForeignConfigCp::process_show_all(Controller* controller, KeyValueFinder*)
{
    ConfigDataManager* config = ConfigDataManager::getInstance(controller);
    if (!config)
        return handleOutput(-1, kMsgNoConfigInstance);
    // The cache is refreshed again before the detailed view; if that fails, the row names the
    // failure and no table is built.
    uint32_t status = config->updateConfig(controller, false, false, true, false, false);
    if (status != 0) {
        readFailed(static_cast<int>(status));
        return handleOutput(static_cast<int>(status), kMsgNoConfig);
    }
    json::Array groups, topology;
    std::string legend;
    bool foreignRead = false;
    if (unlockedForeignDriveCount != 0) {
        const int read = config->getForeignConfig();
        // Recorded apart from the group rows, because a successful read may list no group and the
        // spares below still have to be judged as part of the foreign configuration.
        foreignRead = read == 0;
        if (read == 0) {
            legend = foreignGroupRows(controller, groups, &topology);
        } else {
            foreignReadFailed(read);
        }
    }
    // The spares join the topology even when no group was listed. If the foreign read failed or
    // was not made, the last argument is false and a spare whose drive cannot be queried is left
    // out.
    getForeignGHSList(controller, true, topology, !groups.empty() || foreignRead);
    ArrayList<PhysicalDevice*> importableList(4), nonImportableList(4);
    json::Array importable, nonImportable;
    bool importableIncomplete = false, nonImportableIncomplete = false;
    // The return values are not used here; a drive that could not be tested shows through the
    // incomplete flags, which turn its total into "Unknown".
    config->getImportableDrives(ConfigDataManager::scanList(unlockedForeignInfo), &importableList, importable, &importableIncomplete);
    config->getNonImportableDrives(ConfigDataManager::scanList(unlockedForeignInfo), ConfigDataManager::scanList(lockedForeignInfo), &nonImportableList,
                                   nonImportable, &nonImportableIncomplete);
    // foreignGroupRows() supplies the legend only when the foreign read succeeded, yet spares
    // alone can fill the topology, which needs one too.
    if (legend.empty())
        legend = DiskGroup(nullptr, controller).getDgTopologyLegend();
    if (!groups.empty()) {
        response_["Total Foreign Drive Groups"] = json::Number(groups.size());
        response_["Foreign Configuration"] = groups;
        const std::string vd = catalogueSubstitute("[STR_VD_OBJ]"), dg = catalogueSubstitute("[STR_DG_OBJ]");
        response_.insert(json::Object::Member(
            "Legacy Message", json::String("NumVDs=Number of " + vd + " in " + dg + (legend.empty() ? "" : "| " + legend))));
    }
    if (!topology.empty()) {
        response_["Foreign Topology"] = topology;
        response_.insert(json::Object::Member("Legacy Message", json::String(legend)));
    }
    addDriveTables(response_, nonImportable, importable, nonImportableIncomplete, importableIncomplete);
    returnStatus(0, std::string());
    return 0;
}

// ---- changing verbs ----

int ForeignConfigCp::clearOrImport(Controller* controller, bool import)
{
    // Delete and import share this path: act if there are unlocked foreign drives, leave a row for
    // the outcome, then scan again and report what remains. The return value reflects that second
    // scan, while a failed action is carried by partialErr.
    ConfigDataManager* config = ConfigDataManager::getInstance(controller);
    if (!config)
        return -1;
    const char* member = import ? "Foreign Import status" : "Foreign Delete status";
    const char* item = import ? "Foreign Import" : "Foreign Delete";
    // Only the delete depends on this capability, and it is refused before anything is changed.
    if (!import && !isForeignClearSupported)
        return handleOutput(-1, catalogueSubstitute(kMsgNoClear));
    // With no unlocked foreign drives there is nothing to act on. That counts as success if the
    // command has just unlocked drives, and also for a delete; a plain import fails. For example,
    // a delete with two locked foreign drives writes a row with status 0, but the scan below still
    // counts 2 and the result is -1.
    if (unlockedForeignDriveCount == 0) {
        if (drivesUnlocked)
            resultRow(member, item, 0, kMsgUnlockedNoForeign, "");
        else if (import) {
            resultRow(member, item, -1, kMsgNoForeign, "CLI");
            partialErr = true;
        } else
            resultRow(member, item, 0, kMsgNoForeign, "");
    } else {
        const int status = import ? config->importForeignConfig() : config->clearForeignConfig();
        if (status == 0) {
            const char* done = import ? (drivesUnlocked ? kMsgUnlockedImported : kMsgImported)
                                      : (drivesUnlocked ? kMsgUnlockedDeleted : kMsgDeleted);
            resultRow(member, item, 0, done, "");
        } else {
            std::string description;
            getfwerrordescription(status, description, *m_errorType);
            if (drivesUnlocked)
                description = unlockedNote(description);
            // Trimmed after the unlock note has been put in front, so the note counts towards the
            // 2047 characters and the end of the firmware's text is what gets lost.
            if (description.size() > 2047)
                description.resize(2047);
            // Built here and not through resultRow(), which would run the firmware's text through
            // the catalogue substitution.
            json::Object row;
            fillPropResultRow(status, item, description, row, *m_errorType);
            json::Array rows;
            rows.pushBack(row);
            response_[member] = rows;
            partialErr = true;
        }
    }
    // Scans again whether or not the action succeeded, because the counts in the members still
    // describe the state before it.
    int result = static_cast<int>(scanForeignConfiguration(controller));
    const std::string remaining = termed("Total remaining foreign %ss", "[STR_PD_OBJ]");
    if (!scanRead(static_cast<uint32_t>(result))) {
        // What is left is unknown: no count stands for it.
        readFailed(result);
    } else if (!foreignCfgPresent && !lockedForeignCfgPresent) {
        response_[remaining] = json::Number(0);
    } else {
        // Drives that are still foreign make the verb fail even if the action itself reported
        // success: 3 locked and 1 unlocked give a remaining count of 4 and a result of -1.
        response_[remaining] = json::Number(lockedForeignDriveCount + unlockedForeignDriveCount);
        result = -1;
    }
    return result;
}

int ForeignConfigCp::process_del(Controller* controller, KeyValueFinder*) { return clearOrImport(controller, false); }

int ForeignConfigCp::process_import(Controller* controller, KeyValueFinder*) { return clearOrImport(controller, true); }

int ForeignConfigCp::process_preview(Controller* controller, KeyValueFinder*)
{
    ConfigDataManager* config = ConfigDataManager::getInstance(controller);
    CtrlDataManager* ctrl = CtrlDataManager::getInstance(controller);
    if (!config)
        return -1;
    uint8_t baseUnits = 1;
    if (ctrl)
        ctrl->getSupportedSizeBaseUnits(baseUnits);
    const char* member = "Foreign Import Preview status";
    const char* item = "Foreign Import Preview";
    // As in clearOrImport(), finding nothing is a success only if this command has just unlocked
    // drives; otherwise the row carries -1 and partialErr fails the command.
    if (unlockedForeignDriveCount == 0) {
        if (drivesUnlocked) {
            resultRow(member, item, 0, kMsgUnlockedNoForeign, "");
        } else {
            resultRow(member, item, -1, kMsgNoForeign, "CLI");
            partialErr = true;
        }
    } else {
        int status = config->getForeignConfig();
        if (status != 0) {
            std::string description;
            getfwerrordescription(status, description, *m_errorType);
            if (drivesUnlocked)
                description = unlockedNote(description);
            json::Object row;
            fillPropResultRow(status, item, description, row, *m_errorType);
            json::Array rows;
            rows.pushBack(row);
            response_["Foreign Import Preview Status"] = rows;
            partialErr = true;
            return status;
        }
        ArrayList<DiskGroup*>* groups = config->getDgList();
        if (!groups)
            return -1;
        json::Array topology, vdRows;
        uint8_t index = 0;
        for (unsigned short g = 0; g < groups->getCount(); ++g) {
            DiskGroup* dg = groups->get(g);
            // The cache holds the foreign configuration just read: a group
            // whose drives cannot tell whether they are foreign is one of its
            // groups (never "nothing to preview").
            bool foreign = false;
            if (!dg || (dg->isDiskGrpForeign(&foreign) == 0 && !foreign))
                continue;
            ArrayList<Array*>* arrays = nullptr;
            status = dg->getArrayList(&arrays);
            // Stricter than foreignGroupRows(): a group whose arrays cannot be read ends the
            // preview with that status, where the show view skips the group.
            if (status != 0)
                return status;
            if (!arrays)
                continue;
            // One summary serves the whole group: getVdInfo() fills it from the first virtual
            // drive, then getForeignVdInfo() is called on it for each drive before Type and State
            // are copied into that drive's row.
            json::Object summary;
            ArrayList<VirtualDisk*>* vds = nullptr;
            // The block size comes from the member drives: when they cannot
            // tell it, no size is known.
            bool blockKnown = true;
            for (unsigned short a = 0; a < arrays->getCount(); ++a) {
                ArrayList<VirtualDisk*>* list = nullptr;
                if (arrays->get(a)->getVdList(&list) != 0 || !list)
                    continue;
                vds = list;
                if (list->getCount() > 0) {
                    list->get(0)->getVdInfo(summary);
                    uint16_t blockSize = 0;
                    // Only the success of this read matters; the value is not used, as the virtual
                    // drive's size does not depend on it.
                    blockKnown = arrays->get(a)->getArrBlockSize(&blockSize) == 0;
                    break;
                }
            }
            // A group without a virtual drive list adds no rows here but still gets its topology
            // and its number below.
            for (unsigned short v = 0; vds && v < vds->getCount(); ++v) {
                VirtualDisk* vd = vds->get(v);
                vd->getForeignVdInfo(summary);
                // Counts 4 KiB units, so 262144 becomes 1048576 KiB, which is 1 GiB.
                uint64_t blocks = 0;
                vd->getSize(&blocks);
                // The model gives a virtual drive's size in 4 KiB units,
                // whatever the block size of its drives.
                const uint64_t kib = blocks * 4;
                char size[32] = "Unknown";
                if (blockKnown)
                    formatSizeKiB(kib, size, baseUnits);
                json::Object row;
                row["DG"] = json::Number(index);
                row["VD"] = json::Number(vdcmd::targetIdOf(vd));
                row["Size"] = json::String(size);
                row["Type"] = summary["TYPE"];
                row["State"] = summary["State"];
                vdRows.pushBack(row);
            }
            // The show view passes true here; the preview passes false, in step with the
            // markForeign argument it gives for the spares.
            dg->getDgTopology(topology, index, false);
            ++index;
        }
        // The foreign configuration was read: its spares are the cache's.
        getForeignGHSList(controller, false, topology, true);
        const std::string legend = DiskGroup(nullptr, controller).getDgTopologyLegend();
        if (!topology.empty()) {
            // Counts groups only. When spares alone fill the topology this is 0 although the
            // preview table has rows.
            response_["Total Foreign Drive Groups"] = json::Number(index);
            response_["Foreign Preview"] = topology;
            response_["Legacy Message"] = json::String(legend);
        }
        if (!vdRows.empty()) {
            response_[termed("Total Foreign %s", "[STR_VDS_DET_OBJ]")] = json::Number(vdRows.size());
            response_[termed("Foreign %s List", "[STR_VD_OBJ]")] = vdRows;
        }
        // Reached when the scan counted unlocked foreign drives but the configuration read listed
        // nothing to show.
        if (topology.empty() && vdRows.empty()) {
            if (drivesUnlocked) {
                resultRow(member, item, 0, kMsgUnlockedNoPreview, "");
            } else {
                resultRow(member, item, -1, kMsgNoPreview, "CLI");
                partialErr = true;
            }
        }
    }
    ArrayList<PhysicalDevice*> importableList(4);
    json::Array importable;
    bool importableIncomplete = false;
    // A failure here ends in one of two ways. After an unlock it leaves a row with the unlock note
    // and the code stays non-zero. Without an unlock, and with failed reads already pending, the
    // code is reset to 0 because those reads are reported on their own.
    int result = config->getImportableDrives(ConfigDataManager::scanList(unlockedForeignInfo), &importableList,
                                             importable, &importableIncomplete);
    // A drive that could not be classified leaves the count unknown. The
    // preview of a view tells the read that failed, as show does; after an
    // unlock its row tells the status and that the drives were unlocked.
    if (result != 0 && drivesUnlocked)
        readFailed(result, true);
    else if (result != 0 && !pendingFailedReads().empty())
        result = 0;
    // A drive that could not be classified leaves the count unknown.
    if (!importable.empty() || importableIncomplete)
        response_[termed("Total Importable Foreign %ss", "[STR_PD_OBJ]")] =
            importableIncomplete ? json::UnknownElement(json::String("Unknown"))
                                 : json::UnknownElement(json::Number(importable.size()));
    if (!importable.empty())
        response_["Importable Drives"] = importable;
    // A preview changes nothing, so the counts of the last scan still hold and no new scan is
    // made.
    response_[termed("Total remaining foreign %ss", "[STR_PD_OBJ]")] =
        json::Number(lockedForeignDriveCount + unlockedForeignDriveCount);
    return result;
}

// ---- entry ----

int ForeignConfigCp::run(CpController* cpController, CmdObject* cmd)
{
    KeyValueFinder finder(cmd->getKeyValueList());
    Controller* controller = cpController->getController();
    ConfigDataManager* config = ConfigDataManager::getInstance(controller);
    if (!config)
        return -1;
    // The settings are checked only after a successful refresh, and the drive counts are looked at
    // only after the settings have passed.
    const uint32_t refresh = config->updateConfig(controller, false, false, true, false, false);
    int rc = 0;
    if (refresh != 0) {
        readFailed(static_cast<int>(refresh));
        rc = returnStatus(static_cast<int>(refresh), std::string());
    } else if ((rc = verifySettings(controller, &finder)) != 0) {
        // The code from verifySettings() stays the command's result; the empty message selects the
        // generic failure text.
        returnStatus(rc, std::string());
    } else if (lockedForeignDriveCount == 0 && unlockedForeignDriveCount == 0) {
        // With no foreign drives at all, show, delete and preview end with 0 and import with -1,
        // unless the command unlocked drives, in which case import ends with 0 too. partialErr
        // overrides all of these.
        const bool import = finder.countKey(TOKEN_IMPORT) > 0;
        // A refused key option has left its failed row: the command fails
        // whatever the verb.
        if ((import && !drivesUnlocked) || partialErr)
            rc = -1;
        *m_description = catalogueSubstitute(drivesUnlocked ? kMsgUnlockedNoForeign : kMsgNoForeign);
        // Set directly and not through returnStatus(), which for -1 would replace this text with
        // the description of that code if there is one.
        setStatus(rc, *m_description);
    } else {
        // The order of the tests matters: preview comes before import, so a command that carries
        // both tokens previews and imports nothing.
        int verb = 0;
        if (finder.countKey(TOKEN_SHOW) > 0)
            verb = process_show(controller, &finder, false);
        else if (finder.countKey(TOKEN_DEL) > 0)
            verb = process_del(controller, &finder);
        else if (finder.countKey(TOKEN_PREVIEW) > 0) {
            // process_preview() may return 0 although a device read failed, so the count of failed
            // reads is taken before and compared after to notice it.
            const unsigned devicesFailed = failedDeviceReads();
            verb = process_preview(controller, &finder);
            // A preview that fails once the key unlocked drives lists them:
            // the unlock stands whatever failed after it.
            if ((verb != 0 || partialErr || failedDeviceReads() != devicesFailed) && !unlockedRows.empty())
                response_["Unlocked Drive Information"] = unlockedRows;
        }
        else if (finder.countKey(TOKEN_IMPORT) > 0)
            verb = process_import(controller, &finder);
        // Whatever code the verb returned is reduced to 0 or -1; the details stay in the rows. The
        // description is then cleared and rebuilt from that result, replacing any text the verb
        // set.
        rc = (verb != 0 || partialErr) ? -1 : 0;
        *m_description = std::string();
        returnStatus(rc, std::string());
    }
    // Runs on the failure paths above as well, so rows gathered before an error still reach the
    // output.
    for (const json::Object::Member& member : response_)
        m_responseObject->insert(member);
    return handleOutput(rc, *m_description);
}

VT_PROCESSOR(ForeignConfigCp)
