// The drive-group topology view: one row for the group, then per span one
// row followed by its drives, then the group's dedicated spares. All rows are
// built in one object, so a member a row kind does not set keeps the value of
// the row before.
#include <cstddef>
#include <cstring>

#include "base/Edition.h"
#include "model/Array.h"
#include "model/DiskGroup.h"
#include "model/ModelLinks.h"
#include "model/PhysicalDevice.h"
#include "model/Spare.h"
#include "model/VirtualDisk.h"
#include "output/Conversions.h"
#include "storagelib/abi/Answer.h"

namespace {

// A name the row lacks gives the absent text. A drive summary without a PID therefore shows "-" in
// that column, not the PID of the drive listed before it.
json::UnknownElement memberOf(const json::Object& row, const char* name, const char* absent = "-")
{
    json::Object::const_iterator it = row.find(name);
    if (it == row.end())
        return json::String(absent);
    return it->element;
}

// Turns a member into text through the visitor. A missing name gives an empty string, so a virtual
// drive that reports no TYPE leaves the Type column blank and does not end the view.
std::string textOf(const json::Object& row, const char* name)
{
    json::Object::const_iterator it = row.find(name);
    if (it == row.end())
        return std::string();
    json::UnknownElement::const_toStringVisitor visitor;
    it->element.accept(visitor);
    return visitor.m_text;
}

// Every value other than 0 and 1 reads as "dsbl", and that includes the 255 the topology presets
// for a policy not read. Callers must rule that case out first.
const char* cachePolicyText(uint8_t value) { return value == 0 ? "dflt" : value == 1 ? "enbl" : "dsbl"; }

// The firmware reports an operation running on the drive (its first
// element, the drive's own, names one).
bool driveOperationListed(fw::Answer progress)
{
    // The view is cut to whole progress records that arrived, so the count has to be tested before
    // element 0 is touched. An empty answer means no operation.
    const fw::ReplyArrayView elements(progress, sizeof(KV8_PD_PROGRESS));
    return elements.count() > 0 && elements.at(0)[offsetof(KV8_PD_PROGRESS, pdOp)] != 0;
}

}  // namespace

// Collects what holds for the whole group first, then appends the group row, each span with its
// drives, and the spares. Nothing is appended before the group row is complete, so the early
// returns ahead of it leave rows as the caller passed it. Later failures cost only a cell, a row
// or the drives of one span.
void DiskGroup::getDgTopology(json::Array& rows, uint8_t dgNumber, bool isForeign)
{
    CtrlDataLink& ctrl = ctrlDataLink();
    if (!configDataLink().available(controller_) || !ctrl.available(controller_))
        return;
    uint8_t units = 1;
    ctrl.getSupportedSizeBaseUnits(controller_, units);

    ArrayList<Array*>* arrays = nullptr;
    if (getArrayList(&arrays) != 0 || !arrays)
        return;

    // The first array that can tell its block size settles it for the whole group; the arrays
    // after it are not asked.
    uint16_t blockSize = 0;
    bool blockKnown = false;
    for (unsigned short i = 0; i < arrays->getCount(); ++i) {
        uint16_t value = 0;
        if (arrays->get(i) && arrays->get(i)->getArrBlockSize(&value) == 0) {
            blockSize = value;
            blockKnown = true;
            break;
        }
    }
    // The block size comes from the member drives: when none could tell it,
    // no size of the group is known.
    auto sizeText = [&](uint64_t blocks) {
        if (!blockKnown || units == CtrlDataLink::kSizeUnitsUnread)
            return std::string("Unknown");
        // Two 512-byte blocks make one KiB, so 1000 blocks give 500 KiB. Larger blocks hold whole
        // KiB: at 4096 bytes each counts 4, and 1000 blocks give 4000 KiB.
        uint64_t kib = blockSize == 512 ? blocks / 2 : static_cast<uint64_t>(blockSize / 1024) * blocks;
        char text[48] = "";
        formatSizeKiB(kib, text, units);
        return std::string(text);
    };

    ArrayList<VirtualDisk*>* vds = nullptr;
    // The first virtual drive of the first array stands for the group: RAID type, security,
    // background task and cache policy are all read from it. Without one there is nothing to show.
    // The tests run left to right, each pointer checked before it is used.
    if (arrays->getCount() == 0 || !arrays->get(0) || arrays->get(0)->getVdList(&vds) != 0 || !vds ||
        vds->getCount() == 0 || !vds->get(0))
        return;
    VirtualDisk* vd0 = vds->get(0);

    // The virtual drive fills an object of its own, which keeps its members out of the rows; just
    // TYPE is taken from it.
    json::Object scratch;
    vd0->getVdInfo(scratch);
    const std::string raidType = textOf(scratch, "TYPE");
    bool secured = false;
    if (vd0->isSecured(&secured) != 0)
        secured = false;
    uint8_t* vdProgress = nullptr;
    // Success with a null pointer means no task is running, so the status must be kept apart from
    // the pointer to tell "N" from "Unknown" below.
    const int vdProgressRead = vd0->getProgress(&vdProgress);
    if (vdProgressRead != 0)
        vdProgress = nullptr;
    // These presets mean "not read". A foreign group is never asked for its policy, so 255 and -1
    // stay in place and the PDC cells of the group and its drives show "-".
    uint8_t cachePolicy = 255;
    bool cachePopulated = false, cacheChangeable = false;
    int cacheStatus = -1;
    if (!isForeign)
        cacheStatus = vd0->getDiskCachePolicy(&cachePolicy, &cachePopulated, &cacheChangeable);
    const char* securedText = secured ? "Y" : "N";

    // The drive-group row names every column, in column order.
    json::Object row;
    row["DG"] = json::Number(dgNumber);
    row["Span"] = json::String("-");
    row["Row"] = json::String("-");
    row["EID:Slot"] = json::String("-");
    row["PID"] = json::String("-");
    row["Type"] = json::String(raidType);
    row["State"] = json::String(isForeign ? "Frgn" : "-");
    row["Status"] = json::String("-");
    // A progress that could not be read tells nothing of a background task.
    row["BT"] = json::String(vdProgressRead != 0 ? "Unknown" : vdProgress ? "Y" : "N");
    row["Size"] = json::String(sizeText(getTotalSize()));
    row["PDC"] = json::String(isForeign || cacheStatus != 0 || !cachePopulated ? "-" : cachePolicyText(cachePolicy));
    row["Secured"] = json::String(securedText);
    uint64_t available = 0;
    const int availableRead = readAvailableSize(&available);
    // Space found outweighs a failed read. If array 0 has 2048 free blocks and the read of array 1
    // fails, the answer is still "Y"; with 0 blocks found and a failure it is "Unknown".
    row["FSpace"] = json::String(available != 0 ? "Y" : availableRead != 0 ? "Unknown" : "N");
    rows.pushBack(row);
    // Every span row repeats the group's background-task, cache and security columns.
    const json::UnknownElement groupBt = memberOf(row, "BT"), groupPdc = memberOf(row, "PDC"),
                               groupSecured = memberOf(row, "Secured");
    // Drives show the policy read from the virtual drive, not a setting of their own.
    const bool drivePdcShown = cachePolicy != 255 && cachePopulated;

    // Worked out once here because it asks every array for its size; the two-argument getLowerSize
    // then reuses it for each span.
    const uint64_t minArraySize = getMinArraySize();
    for (unsigned short j = 0; j < arrays->getCount(); ++j) {
        Array* array = arrays->get(j);
        if (!array)
            continue;
        bool missing = false;
        if (array->isArrMissing(&missing) != 0)
            missing = false;
        row["Type"] = json::String(raidType);
        row["Span"] = json::Number(j);
        row["EID:Slot"] = json::String("-");
        row["PID"] = json::String("-");
        row["Row"] = json::String("-");
        uint64_t free = 0;
        const int freeRead = readArrayFreeSpace(j, &free);
        row["FSpace"] = json::String(free != 0 ? "Y" : freeRead != 0 ? "Unknown" : "N");
        row["Size"] = json::String(sizeText(getLowerSize(j, minArraySize)));
        // Missing is tested before foreign, so a missing span of a foreign group shows "Msng".
        row["State"] = json::String(missing ? "Msng" : isForeign ? "Frgn" : "-");
        row["Status"] = json::String("-");
        // The drive rows of the previous span have overwritten these three cells, so the group's
        // values are put back.
        row["BT"] = groupBt;
        row["PDC"] = groupPdc;
        row["Secured"] = groupSecured;
        rows.pushBack(row);

        ArrayList<PhysicalDevice*>* drives = nullptr;
        // The span's own row is already appended at this point; without a drive list the view
        // simply moves on to the next span.
        if (array->getPdList(&drives) != 0 || !drives)
            continue;
        for (unsigned short m = 0; m < drives->getCount(); ++m) {
            PhysicalDevice* pd = drives->get(m);
            if (!pd)
                continue;
            // Preset to true and the status ignored: if the call leaves the flag unwritten, the
            // drive is shown as missing.
            bool pdMissing = true;
            pd->isMissing(&pdMissing);
            if (pdMissing) {
                FirmwareDriveId* id = dynamic_cast<FirmwareDriveId*>(pd->getId());
                // Only a firmware drive id carries an enclosure and slot, for example "252:3".
                // Another kind of id, or one with no enclosure, shows "-".
                if (id && id->getEnclId() != kNoId16)
                    row["EID:Slot"] = json::String(std::to_string(id->getEnclId()) + ":" +
                                                   std::to_string(id->getSlotNumber()));
                else
                    row["EID:Slot"] = json::String("-");
                row["Type"] = json::String("DRIVE");
                // The row number is the position in the array's drive list, so an entry that is
                // skipped leaves a gap in the numbering.
                row["Row"] = json::Number(m);
                for (const char* name : {"PID", "FSpace", "Status", "Size", "PDC", "Secured", "BT"})
                    row[name] = json::String("-");
                row["State"] = json::String("Msng");
                rows.pushBack(row);
                continue;
            }
            // A drive whose information cannot be read keeps its row, with
            // what it could not read as unknown.
            json::Object summary;
            pd->PdInfo(summary);
            if (summary.empty())
                continue;
            // The drive summary calls this member "EID:Slt", while the column is "EID:Slot". DG
            // and Span are not set here and carry over from the span row.
            row["EID:Slot"] = memberOf(summary, "EID:Slt");
            row["Type"] = json::String("DRIVE");
            row["Row"] = json::Number(m);
            row["PID"] = memberOf(summary, "PID");
            row["FSpace"] = json::String("-");
            row["State"] = memberOf(summary, "State");
            row["Status"] = memberOf(summary, "Status");
            row["Size"] = memberOf(summary, "Size");
            row["PDC"] = json::String(drivePdcShown ? cachePolicyText(cachePolicy) : "-");
            row["Secured"] = json::String(securedText);
            fw::Answer progress;
            const int progressRead = pd->getProgress(&progress);
            row["BT"] = json::String(progressRead != 0                 ? "Unknown"
                                     : driveOperationListed(progress) ? "Y"
                                                                      : "N");
            if (isForeign) {
                bool pdForeign = false;
                // Being in a foreign group is not enough: the drive itself must confirm it,
                // otherwise the state and status of its summary stand.
                if (pd->isForeign(&pdForeign) == 0 && pdForeign) {
                    row["State"] = json::String("Frgn");
                    row["Status"] = json::String("-");
                }
            }
            rows.pushBack(row);
        }
        // A drive whose progress or foreign test could not be read has shown
        // that in its row; the spans and spares after it are still shown.
    }

    // The spare rows below never set Span or BT, so clearing them once here covers all of them;
    // otherwise they would repeat the last span's number and the last drive's task.
    row["Secured"] = json::String("-");
    row["Span"] = json::String("-");
    row["BT"] = json::String("-");

    ArrayList<Spare*>* spares = nullptr;
    // Stops at the first array that hands out a spare list, and only that list is walked.
    for (unsigned short j = 0; j < arrays->getCount() && !spares; ++j)
        if (arrays->get(j))
            arrays->get(j)->getSpareList(&spares);
    if (!spares)
        return;
    for (unsigned short s = 0; s < spares->getCount(); ++s) {
        Spare* spare = spares->get(s);
        PhysicalDevice* pd = nullptr;
        if (!spare || spare->getPd(&pd) != 0 || !pd)
            continue;
        bool pdMissing = true;
        pd->isMissing(&pdMissing);
        if (pdMissing) {
            for (const char* name : {"EID:Slot", "Row", "PID", "FSpace", "Status", "Size", "PDC", "Secured"})
                row[name] = json::String("-");
            row["Type"] = json::String("DRIVE");
            row["State"] = json::String("Msng");
            rows.pushBack(row);
            continue;
        }
        json::Object summary;
        pd->PdInfo(summary);
        if (summary.empty())
            continue;
        row["EID:Slot"] = memberOf(summary, "EID:Slt");
        row["Type"] = json::String("DRIVE");
        row["Row"] = json::String("-");
        row["PID"] = memberOf(summary, "PID");
        row["FSpace"] = json::String("-");
        // Unlike the member drives, a spare of a foreign group is shown as foreign without being
        // asked. The explicit UnknownElement gives both arms of the conditional the same type.
        row["State"] = isForeign ? json::UnknownElement(json::String("Frgn")) : memberOf(summary, "State");
        row["Status"] = isForeign ? json::UnknownElement(json::String("-")) : memberOf(summary, "Status");
        row["Size"] = memberOf(summary, "Size");
        row["PDC"] = json::String("-");
        row["Secured"] = json::String("-");
        rows.pushBack(row);
    }
}

std::string DiskGroup::getDgTopologyLegend()
{
    static const char* const kCommonTail =
        "Pdgd-Partially degraded|Offln-Offline|BT-Background Task Active\n"
        "PDC-Drive Write Cache Policy|Frgn-Foreign|Optl-Optimal|FSpace-Free Space Present\n"
        "dflt-Default|Msng-Missing\n";
    // Only the opening part differs between editions, and the abbreviations common to both follow
    // from the tail. The first piece is made a std::string because two character pointers cannot
    // be joined with +.
    if (thirdEditionMode)
        return std::string(
                   "DG-Array Index|VD-Volume|Virtual Drive-Volume|PD-Drive|Span-Span Index|Row-Row Index|EID-Enclosure "
                   "Persistent ID\n"
                   "PID-Persistent ID|Slot-Drive Bay No|Type-Drive Type|Onln-Online|Rbld-Rebuild|Dgrd-Degraded\n") +
               kCommonTail;
    return std::string("DG-Drive Group Index|Span-Span Index|Row-Row Index|EID-Enclosure Persistent ID\n"
                       "PID-Persistent ID|Slot-Slot Number|Type-Drive Type|Onln-Online|Rbld-Rebuild|Dgrd-Degraded\n") +
           kCommonTail;
}
