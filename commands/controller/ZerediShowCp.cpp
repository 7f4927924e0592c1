// "/cx show zeredi": the combined controller log. The controller's show-all
// listing, then the detail of every drive, virtual drive and enclosure, the
// energy pack, the SAS PHYs and PCIe lanes with their error counters and the
// snapdumps (each also saved as a zip file in the working directory), one
// printed document per part.
#include <cstdio>
#include <memory>
#include <string>

#include "cmdline/TokenIds.h"
#include "commands/ProcessorBase.h"
#include "commands/controller/CtrlShowAllCp.h"
#include "commands/enclosure/EnclosureList.h"
#include "controller/Controller.h"
#include "datamgr/ConfigDataManager.h"
#include "datamgr/CtrlDataManager.h"
#include "datamgr/DriveDataManager.h"
#include "datamgr/VolumeDataManager.h"
#include "model/PhysicalDevice.h"
#include "model/VirtualDisk.h"
#include "output/Output.h"
#include "output/ResultCatalogue.h"

namespace {

constexpr int kFormatText = 2;
constexpr int kMsgNoSnapdumps = 4168;

// Prints the log as a series of documents: run fetches the data managers, prints the show-all part
// and then calls the part methods in a fixed order. The parts share the response object, response
// array and detail rows, so each one clears them through nextPart, fills them and ends with
// handleOutput. A part whose list or feature is not available returns before nextPart and prints
// no document.
class ZerediShowCp : public Processor<ZerediShowCp> {
public:
    static constexpr const char* kLogName = "SwZerEdiCp";
    static constexpr unsigned short kCpIds[] = {TOKEN_CPID_CTRL_ZEREDI};
    static constexpr unsigned short kTypes[] = {CTRL_TYPE_RAID, CTRL_TYPE_HBA};

protected:
    int run(CpController* controller, CmdObject* cmd) override;

private:
    // Clears the shared output before the next part (and its rows, when
    // asked).
    void nextPart(bool clearRows);
    void drives();
    void virtualDrives();
    void enclosures();
    void energyPack();
    // One PHY table pair: failure rows and information rows under their
    // titles; either shows "Detailed Status" from then on when flagged.
    void phyTables(int status, json::Array& rows, json::Array& failures, const char* rowsTitle,
                   const char* failuresTitle, bool flagDetails);
    void phys(const KeyValueFinder& options);
    int snapdumps();

    // These pointers are set by run before it calls a part, because the parts take no controller
    // argument. The class does not delete them.
    Controller* ctrl_ = nullptr;
    CtrlDataManager* ctrlData_ = nullptr;
    ConfigDataManager* configData_ = nullptr;
    VolumeDataManager* volumeData_ = nullptr;
    DriveDataManager* driveData_ = nullptr;
};

int ZerediShowCp::run(CpController* controller, CmdObject* cmd)
{
    ctrl_ = controller != nullptr ? controller->getController() : nullptr;
    // Without a controller there is nothing to read, so the run ends before a manager is fetched
    // or a part is printed.
    if (ctrl_ == nullptr)
        return CP_FAILURE;
    ctrlData_ = CtrlDataManager::getInstance(ctrl_);
    configData_ = ConfigDataManager::getInstance(ctrl_);
    volumeData_ = VolumeDataManager::getInstance(ctrl_);
    driveData_ = DriveDataManager::getInstance(ctrl_);
    KeyValueFinder options(cmd->getKeyValueList());

    // The show-all document carries the status block; the parts after it
    // leave the status fields out (for the rest of the run).
    CtrlShowAllCp showAll;
    // The status is kept instead of returned at once, so that a failed show-all does not stop the
    // parts after it.
    const int showAllStatus = showAll.process(controller, cmd);
    setStatusFieldsOff(true);

    drives();
    virtualDrives();
    enclosures();
    energyPack();
    phys(options);
    // Only the show-all and snapdump parts decide the exit status, and the snapdump one wins:
    // show-all 5 with snapdumps 0 returns 5, but with snapdumps 3 it returns 3.
    const int status = snapdumps();
    // A run whose show-all part reported a failure does not exit with 0.
    return status != 0 ? status : showAllStatus;
}

void ZerediShowCp::nextPart(bool clearRows)
{
    m_responseObject->clear();
    m_responseArray->clear();
    // The drive and virtual drive parts pass false and leave the rows alone; the parts from the
    // enclosures on pass true.
    if (clearRows)
        m_detailedRows->clear();
    // The flag is reset together with the data, so that an error handled in one document does not
    // carry over to the next.
    setErrorHandled(false);
}

void ZerediShowCp::drives()
{
    ArrayList<PhysicalDevice*>* list = configData_ != nullptr ? configData_->getPdList() : nullptr;
    if (list == nullptr)
        return;
    nextPart(false);
    // The format decides the shape. Text gathers the details of all drives in one object under one
    // title, while other formats get one array element per drive.
    const bool text = getOutputFormat() == kFormatText;
    json::Object all;
    for (unsigned short i = 0; i < list->getCount(); ++i) {
        PhysicalDevice* drive = list->get(i);
        if (drive == nullptr)
            continue;
        if (text) {
            drive->PdInfoDetail(all, getControllerLabel());
        } else {
            // A new object for each drive keeps the keys of one drive out of the next one's
            // element. It is tested for content before the move, as it must not be relied on
            // afterwards.
            json::Object one;
            drive->PdInfoDetail(one, getControllerLabel());
            if (!one.empty())
                m_responseArray->pushBack(std::move(one));
        }
    }
    // In the other formats this object stays empty, so the title is left out and the response
    // array alone carries the drives.
    if (text && !all.empty())
        (*m_responseObject)["Physical Drive Information"] = std::move(all);
    handleOutput(0, std::string());
}

void ZerediShowCp::virtualDrives()
{
    ArrayList<VirtualDisk*>* list = configData_ != nullptr ? configData_->getVdList() : nullptr;
    if (list == nullptr)
        return;
    nextPart(false);
    // Sorting has to come before the loop, which gathers the details in list order.
    VolumeDataManager::sortVdList(list);
    json::Object all;
    for (unsigned short i = 0; i < list->getCount(); ++i) {
        VirtualDisk* vd = list->get(i);
        if (vd == nullptr)
            continue;
        // Every virtual drive adds to the same object, which is attached to the response only
        // after the loop. A failure document printed in between therefore does not contain the
        // details gathered so far.
        const int status = vd->getVdDetldInfo(all, getControllerLabel());
        if (status != 0) {
            // The failing drive's own document; the others follow.
            handleOutput(status, std::string());
            setErrorHandled(false);
        }
    }
    if (!all.empty())
        (*m_responseObject)[catalogueTerm("[STR_VD_DET_OBJ]") + " Information"] = std::move(all);
    // The closing document has status 0 even after failures, since each of those was already
    // printed with its own status. With three virtual drives and a failing second one, two
    // documents come out.
    handleOutput(0, std::string());
}

void ZerediShowCp::enclosures()
{
    // The records are reached through this local list, so the list has to live until the loop is
    // done. If it cannot be loaded, the part is left out.
    EnclosureList list;
    if (driveData_ == nullptr || list.load(driveData_) != 0)
        return;
    nextPart(true);
    const bool text = getOutputFormat() == kFormatText;
    uint16_t count = 0;
    // The count is the same for all enclosures and is repeated in each. When it cannot be read the
    // field is left out, so that the initial 0 is never shown as a count.
    const bool counted = driveData_->getEnclosureCount(&count) == 0;
    json::Object collector;
    json::Array objects;   // every enclosure, in list order (JSON)
    for (unsigned short i = 0; i < list.count(); ++i) {
        EnclosureRecord* record = list.at(i);
        const uint16_t id = record->enclPersistentId;
        json::Object e;
        if (counted)
            e["Enclosure Count"] = json::Number(count);
        // Both enclosures of a multipath pair are listed, each naming its
        // partner.
        bool displayable = false;
        // The dash stands for an enclosure without a partner and remains if the lookup does not
        // set a name.
        std::string partner = "-";
        driveData_->checkEnclPartnerPersistentIdTable(id, &displayable, &partner);
        json::Array properties;
        // An enclosure whose properties cannot be read is dropped whole, and the loop goes on with
        // the next one.
        if (driveData_->getEnclArrData(record, properties, partner) != 0)
            continue;
        if (!properties.empty())
            e["Properties"] = properties;
        json::Array slots;
        driveData_->getEnclSlotMapIDs(id, record, slots);
        if (!slots.empty())
            e["Slot Map Information"] = slots;
        // This call adds straight to the object that already holds the count, properties and
        // slots. If it fails, those are discarded too, so no half-filled enclosure is listed.
        if (driveData_->getEnclObjData(record, e) != 0 || e.empty())
            continue;
        if (text) {
            // The label is the key in the collector, so it must differ per enclosure or a later
            // one would replace an earlier one. Label c0 and id 252 give "Enclosure /c0/e252 ",
            // with a space at the end.
            char label[64];
            std::snprintf(label, sizeof label, "Enclosure /%s/e%d ", getControllerLabel(), id);
            collector[label] = std::move(e);
        } else {
            objects.pushBack(std::move(e));
        }
    }
    // Only the non-text branch fills this array; for text the collector already holds one labelled
    // entry per enclosure.
    if (!objects.empty())
        collector["Enclosures"] = std::move(objects);
    if (!collector.empty())
        (*m_responseObject)["Enclosure Information"] = std::move(collector);
    handleOutput(0, std::string());
}

void ZerediShowCp::energyPack()
{
    bool present = false;
    // A failed presence query is treated like an absent pack: the part is skipped and the run goes
    // on.
    if (ctrlData_->isEnergyPackPresent(present) != 0 || !present)
        return;
    nextPart(true);
    json::Object info, vpd;
    // Status and properties go into the same object and appear as one table. The VPD has its own
    // object and title.
    ctrlData_->getEnergyPackStatusInfo(info);
    ctrlData_->getEPackPropInfo(info);
    ctrlData_->getEPackVPDInfo(vpd);
    if (!info.empty())
        (*m_responseObject)["Energy Pack Information"] = std::move(info);
    if (!vpd.empty())
        (*m_responseObject)["Energy Pack VPD Information"] = std::move(vpd);
    handleOutput(0, std::string());
}

// The status is not used: what is shown depends on which of the two arrays has rows. An empty
// array gets no title.
void ZerediShowCp::phyTables(int, json::Array& rows, json::Array& failures, const char* rowsTitle,
                           const char* failuresTitle, bool flagDetails)
{
    if (!failures.empty()) {
        if (flagDetails)
            showDetailsAlways = true;
        (*m_responseObject)[failuresTitle] = failures;
    }
    if (!rows.empty()) {
        if (flagDetails)
            showDetailsAlways = true;
        (*m_responseObject)[rowsTitle] = rows;
    }
}

void ZerediShowCp::phys(const KeyValueFinder& options)
{
    bool sas = false;
    // The support flag is read only if the query itself succeeded, so a failed query skips the SAS
    // documents just as an unsupported feature does.
    if (ctrlData_->isSASConfigSupported(sas) == 0 && sas) {
        nextPart(true);
        json::Array rows, failures;
        int status = ctrlData_->readSASPhyInfo(options, rows, failures);
        phyTables(status, rows, failures, "SAS Phy Information", "SAS Phy Failure Information", true);
        handleOutput(0, std::string());

        // The SAS counters get a document of their own, so the shared output is cleared again
        // between the two tables.
        nextPart(true);
        json::Array counters, counterFailures;
        status = ctrlData_->readSASPhyerrorcounters(options, counters, counterFailures);
        phyTables(status, counters, counterFailures, "SAS Phyerrorcounters Information",
                  "SAS Phyerrorcounters Failure Information", true);
        handleOutput(0, std::string());
    }
    bool pcie = false;
    if (ctrlData_->isPCIeConfigSupported(pcie) == 0 && pcie) {
        // Unlike SAS, PCIe lanes and counters share one document. There must be no nextPart
        // between the two reads, or the lane tables would be lost before they are printed.
        nextPart(true);
        json::Array lanes, laneFailures, counters, counterFailures;
        int status = ctrlData_->readPCIeLaneInfo(options, lanes, laneFailures);
        phyTables(status, lanes, laneFailures, "PCIe Lane Information", "PCIe Lane Failure Information", true);
        status = ctrlData_->readPCIePhyerrorcounters(options, counters, counterFailures);
        // With the flag false, counter rows do not turn on the detailed status by themselves,
        // though lane rows before them may have done so.
        phyTables(status, counters, counterFailures, "PCIe Phyerrorcounters",
                  "PCIe Phyerrorcounters Failure Information", false);
        handleOutput(0, std::string());
    }
}

int ZerediShowCp::snapdumps()
{
    bool supported = false;
    uint32_t status = ctrlData_->isSnapdumpSupported(supported);
    // Gives 0 when the query worked and snapdumps are not supported, which leaves the exit status
    // to show-all; otherwise the query's own status is returned.
    if (status != 0 || !supported)
        return static_cast<int>(status);
    nextPart(true);
    json::Array rows;
    int count = 0;
    status = ctrlData_->getSnapdumpInfo(rows, count);
    // Having no snapdumps is a success, told by a message row with status 0. A nonzero count with
    // no rows matches none of the branches, and the document is printed without a table.
    if (status == 0 && count == 0) {
        json::Object row;
        fillPropResultRow(0, "Snapdump", catalogueMessage(kMsgNoSnapdumps), row, *m_errorType);
        rows.pushBack(row);
        (*m_responseObject)["Snapdump Information"] = rows;
    } else if (status == 0 && !rows.empty()) {
        (*m_responseObject)["SnapDump Details"] = rows;
        // Every snapdump is saved in the working directory; the fetch rows
        // are not shown.
        json::Array saved;
        // The call needs an array for its rows; this one is dropped at the end of the block and
        // does not change the status.
        ctrlData_->getAllSnapdumps(saved, nullptr);
    } else if (status != 0) {
        // A list that cannot be read is reported, not shown as no snapdumps.
        std::string description;
        getfwerrordescription(static_cast<int>(status), description, *m_errorType);
        json::Object row;
        // The row carries the low byte of the status: 0x0103 gives 3. A failure whose low byte is
        // 0, such as 0x0200, is shown as 0xFF so that the row cannot look like a success. The full
        // status still goes to handleOutput and the caller.
        fillPropResultRow(static_cast<int>(status & 0xFFu) != 0 ? static_cast<int>(status & 0xFFu) : 0xFF,
                          "Snapdump", description, row, *m_errorType);
        rows.pushBack(row);
        (*m_responseObject)["Snapdump Information"] = rows;
    }
    handleOutput(static_cast<int>(status), std::string());
    return static_cast<int>(status);
}

}  // namespace

VT_PROCESSOR(ZerediShowCp)
