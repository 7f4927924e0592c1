// "/cx/ex show", "show all", "show status": the enclosures of a controller,
// one table row each, their detail with partner paths and slots, and the
// status of their SES elements, and the phy error counters of the
// expanders that serve them ("show phyerrorcounters").
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "cmdline/TokenIds.h"
#include "commands/ProcessorBase.h"
#include "commands/enclosure/EnclosureList.h"
#include "controller/Controller.h"
#include "datamgr/ConfigDataManager.h"
#include "datamgr/DriveDataManager.h"
#include "output/Output.h"
#include "output/ResultCatalogue.h"

namespace {

constexpr int kMsgNoEnclosureList = 0x4009;
constexpr int kMsgNoSesDevice = 0x4012;
constexpr int kMsgNoStatus = 0x4013;
constexpr int kMsgNoPhyCounters = 0x4014;
constexpr int kMsgUnsupportedType = 0x4015;
constexpr int kMsgNoEnclosure = 0x401F;
constexpr int kMsgNotFound = 0x4020;
// A record whose sesPersistentId has this value offers no SES device to query, so showStatus
// refuses it before reading anything.
constexpr uint16_t kNoSesDevice = 0xFFFF;
constexpr uint8_t kSubtypeUnnamed = 22;
constexpr uint8_t kTypeSasExpander = 2;
constexpr uint8_t kTypePcieSwitch = 3;
constexpr int kFormatJson = 1;

enum class View { Basic, All, Status, PhyErrorCounters };

// Loads the enclosure list, resolves the requested ids and hands each record to the method of one
// view. The views write into the shared response object or collect rows in the members below, so
// one object serves one command. An enclosure that fails through failRow gets a row and the loop
// continues; the exit code and the legend are settled after the last enclosure.
class EnclosureShowCp : public Processor<EnclosureShowCp> {
public:
    static constexpr const char* kLogName = "ShowEncInfoCp";
    static constexpr unsigned short kCpIds[] = {TOKEN_CPID_SHOW_ENCL_INFO};
    static constexpr unsigned short kTypes[] = {CTRL_TYPE_RAID, CTRL_TYPE_HBA};

protected:
    int run(CpController* controller, CmdObject* cmd) override;

private:
    // The table rows of every shown enclosure (partners of a multipath
    // enclosure are not shown); 0 or the status of the last failing row.
    int getListOfEncls(DriveDataManager* drives, json::Array& rows, EnclosureList& list);
    // One enclosure of each view; false ends the command with status.
    bool showBasic(DriveDataManager* drives, EnclosureRecord* record, const std::string& partner, bool all,
                   EnclosureList& list, int& status);
    void showAll(DriveDataManager* drives, EnclosureRecord* record, const std::string& partner, EnclosureList& list);
    void showStatus(DriveDataManager* drives, EnclosureRecord* record);
    void showPhyErrorCounters(DriveDataManager* drives, EnclosureRecord* record);
    void failRow(uint16_t enclId, int status, const std::string& message, const std::string& errorType);
    // "Enclosure /c0/e252 " (one blank at the end).
    static std::string title(uint16_t enclId);

    // Set by failRow and not cleared again, so one failed enclosure makes the whole command exit
    // with CP_FAILURE even when others were shown.
    bool m_failed = false;
    // These two flags choose the legend at the end of run. They are set only when table rows
    // exist, so an empty result carries no legend.
    bool m_tableLegend = false;
    bool m_phyLegend = false;
    json::Array m_phyCounters;   // rows of every enclosure shown
    json::Array m_properties;    // rows of the basic view, id after id
    json::Array m_enclosures;    // detail objects of "show all" (JSON)
};

// The result serves as a key of the response object. Because the id is part of it, the details of
// different enclosures do not overwrite each other.
std::string EnclosureShowCp::title(uint16_t enclId)
{
    char text[64];
    std::snprintf(text, sizeof text, "Enclosure /%s/e%d ", getControllerLabel(), enclId);
    return text;
}

// Records a failure without ending the command. The status is shown in the row only; the exit code
// comes from m_failed.
void EnclosureShowCp::failRow(uint16_t enclId, int status, const std::string& message, const std::string& errorType)
{
    json::Object row;
    formEnclStatusObject(enclId, status, message, row, errorType);
    m_detailedRows->pushBack(row);
    m_failed = true;
}

// A failing row does not stop the pass, and a later success does not clear the result: statuses 5,
// 7, 0 return 7. The caller treats any nonzero result as the end of the command.
int EnclosureShowCp::getListOfEncls(DriveDataManager* drives, json::Array& rows, EnclosureList& list)
{
    if (list.count() == 0) {
        handleOutput(0, catalogueMessage(kMsgNoEnclosure));
        return -1;
    }
    int result = 0;
    for (unsigned short i = 0; i < list.count(); ++i) {
        EnclosureRecord* record = list.at(i);
        // Defaults for an enclosure without a known partner: it is displayed, with "-" in the
        // partner column.
        std::string partner = "-";
        bool displayable = true;
        drives->checkEnclPartnerPersistentIdTable(record->enclPersistentId, &displayable, &partner);
        if (!displayable)
            continue;
        int status = drives->getEnclArrData(record, rows, partner);
        if (status != 0)
            result = status;
    }
    return result;
}

// Has two modes. With all set, the first call builds the complete table from the list and ignores
// record and partner, and run leaves its loop afterwards. Otherwise each call adds the row of one
// enclosure.
bool EnclosureShowCp::showBasic(DriveDataManager* drives, EnclosureRecord* record, const std::string& partner, bool all,
                              EnclosureList& list, int& status)
{
    if (all) {
        uint16_t count = 0;
        // The count is an extra: if it cannot be read, the entry is left out and the table is
        // still built.
        if (drives->getEnclosureCount(&count) == 0)
            (*m_responseObject)["Enclosure Count"] = json::Number(count);
        json::Array rows;
        status = getListOfEncls(drives, rows, list);
        if (status != 0)
            return false;
        if (!rows.empty()) {
            (*m_responseObject)["Properties"] = rows;
            m_tableLegend = true;
        }
        return true;
    }
    // Rows accumulate in the member from call to call. "Properties" is then assigned the whole
    // array again, so after the second id it holds both rows and the first is not lost.
    status = drives->getEnclArrData(record, m_properties, partner);
    if (status != 0)
        return false;
    (*m_responseObject)["Properties"] = m_properties;
    m_tableLegend = true;
    return true;
}

// Collects everything about one enclosure in a local object and publishes it in one step at the
// end, so the response does not receive a half-built detail.
void EnclosureShowCp::showAll(DriveDataManager* drives, EnclosureRecord* record, const std::string& partner,
                            EnclosureList& list)
{
    const uint16_t id = record->enclPersistentId;
    uint8_t partnerCount = 0;
    uint16_t* partnerIds = nullptr;
    drives->getEnclPartnerPersistentIds(id, &partnerCount, &partnerIds);
    // Takes over the array returned through partnerIds, so that every early return below frees it.
    // It may be null, which the partner loop tests before indexing.
    std::unique_ptr<uint16_t[]> partners(partnerIds);

    json::Object detail;
    json::Array properties;
    if (drives->getEnclArrData(record, properties, partner) != 0)
        return;
    if (!properties.empty()) {
        detail["Properties"] = properties;
        m_tableLegend = true;
    }
    json::Array slots;
    drives->getEnclSlotMapIDs(id, record, slots);
    if (!slots.empty())
        detail["Slot Map Information"] = slots;
    if (drives->getEnclObjData(record, detail) != 0)
        return;
    // A partner path's detail joins the primary's.
    for (uint8_t i = 0; partners && i < partnerCount; ++i) {
        // A partner id without a record in the loaded list is passed over and does not count as an
        // error.
        EnclosureRecord* other = list.find(partners[i]);
        if (other && drives->getEnclObjData(other, detail) != 0)
            return;
    }
    if (detail.empty())
        return;
    // JSON output collects the details in an array that run adds under "Enclosures" after the
    // loop; other formats get one titled section per enclosure right away.
    if (getOutputFormat() == kFormatJson)
        m_enclosures.pushBack(detail);
    else
        (*m_responseObject)[title(id)] = detail;
}

// Rules out enclosures that cannot be queried before reading any page, then needs both a
// successful read and a non-empty result. Each other outcome becomes a failure row, so a requested
// enclosure does not vanish silently.
void EnclosureShowCp::showStatus(DriveDataManager* drives, EnclosureRecord* record)
{
    const uint16_t id = record->enclPersistentId;
    if (record->sesPersistentId == kNoSesDevice)
        return failRow(id, -1, catalogueMessage(kMsgNoSesDevice), "CLI");
    if (record->subtype == kSubtypeUnnamed)
        return failRow(id, -1, catalogueMessage(kMsgUnsupportedType), "CLI");
    // Each enclosure's tables come from its own pages alone.
    std::vector<uint8_t> work(DriveDataManager::kEnclStatusRecordBytes, 0);
    json::Object status;
    int rc = drives->getEnclStatus(record->sesPersistentId, work, status);
    if (rc != 0) {
        std::string message, errorType;
        getfwerrordescription(rc, message, errorType);
        // The row carries -1 rather than rc; rc survives only in the message and error type looked
        // up from it. The catalogue text steps in when that lookup gives no message.
        return failRow(id, -1, message.empty() ? catalogueMessage(kMsgNoStatus) : message, errorType);
    }
    // A read that succeeds but delivers no tables is still reported as a failure.
    if (status.empty())
        return failRow(id, -1, catalogueMessage(kMsgNoStatus), "CLI");
    (*m_responseObject)[title(id)] = status;
}

// Appends the counters of one enclosure to the rows of those before it. Only SAS expanders and
// PCIe switches are accepted; other types get a failure row without a read.
void EnclosureShowCp::showPhyErrorCounters(DriveDataManager* drives, EnclosureRecord* record)
{
    const uint16_t id = record->enclPersistentId;
    if (record->type != kTypeSasExpander && record->type != kTypePcieSwitch)
        return failRow(id, -1, catalogueMessage(kMsgUnsupportedType), "CLI");
    // Remembered because the array already holds rows of earlier enclosures, so its being
    // non-empty proves nothing about this read. With 8 rows before, an error that leaves 8 becomes
    // a failure row, while an error that leaves 12 still shows the 4 rows gained.
    const size_t before = m_phyCounters.size();
    std::string message;
    int rc = drives->getExpanderPhyErrorCounters(m_phyCounters, message, id);
    if (rc != 0 && m_phyCounters.size() == before) {
        std::string description, errorType;
        getfwerrordescription(rc, description, errorType);
        // The text is chosen in order: the message filled in by the read itself, then the
        // description of rc, then the catalogue's general text.
        if (message.empty())
            message = description.empty() ? catalogueMessage(kMsgNoPhyCounters) : description;
        // A negative rc is labelled as a CLI error; a positive one keeps the error type found with
        // its description.
        return failRow(id, rc, message, rc < 0 ? "CLI" : errorType);
    }
    if (!m_phyCounters.empty()) {
        (*m_responseObject)["PhyErrorCounters Information"] = m_phyCounters;
        m_phyLegend = true;
    }
}

int EnclosureShowCp::run(CpController* controller, CmdObject* cmd)
{
    Controller* ctl = controller->getController();
    DriveDataManager* drives = DriveDataManager::getInstance(ctl);
    if (!drives || !ConfigDataManager::getInstance(ctl))
        return CP_FAILURE;
    KeyValueFinder options(cmd->getKeyValueList());
    // The views exclude each other and the first match wins: with both "all" and "status" present,
    // the "all" view is shown.
    View view = options.find(TOKEN_ALL)                  ? View::All
                : options.find(TOKEN_STATUS)             ? View::Status
                : options.find(TOKEN_PHY_ERROR_COUNTERS) ? View::PhyErrorCounters
                                                         : View::Basic;
    EnclosureList list;
    if (list.load(drives) != 0)
        return handleOutput(CP_FAILURE, catalogueMessage(kMsgNoEnclosureList));
    EnclosureSelection selection = selectEnclosures(options, list);
    // Without this test, "eall" on an empty list would skip the loop and end with no text at all.
    // An explicit id on an empty list goes on and gets a "not found" row instead.
    if (selection.all && list.count() == 0)
        return handleOutput(0, catalogueMessage(kMsgNoEnclosure));
    if (view == View::PhyErrorCounters) {
        // The topology is formed once for the whole command, ahead of the loop that reads the
        // counters. A failure here ends the command, since it concerns all enclosures and not a
        // single one.
        int rc = drives->formExpanderTopology();
        if (rc != 0) {
            std::string description, errorType;
            getfwerrordescription(rc, description, errorType);
            return handleOutput(rc, description.empty() ? "Failed to get Enclosure Phy Error Counters Information"
                                                        : description);
        }
    }

    // Output follows ascending ids, not the order typed: 70 and 62 are shown as 62, then 70.
    std::sort(selection.ids.begin(), selection.ids.end());
    for (uint16_t id : selection.ids) {
        // Ids typed by the user have not been checked until this point. An unknown one costs only
        // its own row, and the rest are still shown.
        EnclosureRecord* record = list.find(id);
        if (!record) {
            failRow(id, -1, catalogueMessage(kMsgNotFound), "CLI");
            continue;
        }
        std::string partner = "-";
        bool displayable = true;
        drives->checkEnclPartnerPersistentIdTable(id, &displayable, &partner);
        // Only the primary path of a multipath enclosure is listed for eall.
        const bool shown = displayable || !selection.all;
        int status = 0;
        if (view == View::Basic) {
            if (!showBasic(drives, record, partner, selection.all, list, status))
                return status;
            if (selection.all)
                break;   // one pass lists every enclosure
        } else if (view == View::All) {
            if (selection.all) {
                // Runs again for each id, but writes the same key, so the response keeps a single
                // count.
                uint16_t count = 0;
                if (drives->getEnclosureCount(&count) == 0)
                    (*m_responseObject)["Enclosure Count"] = json::Number(count);
            }
            if (shown)
                showAll(drives, record, partner, list);
        } else if (view == View::PhyErrorCounters) {
            // Does not look at shown, so under "eall" the counters of partner paths are read as
            // well.
            showPhyErrorCounters(drives, record);
        } else if (shown) {
            showStatus(drives, record);
        }
    }
    if (getOutputFormat() == kFormatJson && !m_enclosures.empty())
        (*m_responseObject)["Enclosures"] = m_enclosures;
    // At most one flag can be set, because a command runs one view: the basic and "all" views set
    // the first, the counter view the second. The status view sets neither and gets no legend.
    if (m_tableLegend)
        m_responseObject->insert(json::Object::Member("Legacy Message", json::String(drives->getEnclLegend())));
    else if (m_phyLegend)
        m_responseObject->insert(json::Object::Member("Legacy Message", json::String(kPhyErrorLegend)));
    // A command that reports a failed enclosure does not exit with 0.
    return handleOutput(m_failed ? CP_FAILURE : 0, std::string());
}

}  // namespace

VT_PROCESSOR(EnclosureShowCp)
