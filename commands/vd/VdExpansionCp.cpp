// Online capacity expansion of virtual drives: "/cx/vx show expansion" (how
// far each could grow, with and without growing its array), "/cx/vx show
// ocedriveinfo" (the drives of an expansion in progress), "/cx/vx expand
// drives=..." (growth onto added drives) and "/cx/vx expand [percent=]
// [expandVdAndArray]" (growth into the array's free space).
#include <cstdio>
#include <memory>
#include <set>
#include <string>

#include "cmdline/TokenIds.h"
#include "commands/ProcessorBase.h"
#include "commands/vd/VdCommon.h"
#include "commands/vd/VdTargets.h"
#include "controller/Controller.h"
#include "controller/ControllerId.h"
#include "datamgr/ConfigDataManager.h"
#include "datamgr/CtrlDataManager.h"
#include "datamgr/DriveSlots.h"
#include "datamgr/VolumeDataManager.h"
#include "model/Array.h"
#include "model/PhysicalDevice.h"
#include "model/RaidElementId.h"
#include "model/Spare.h"
#include "model/VirtualDisk.h"
#include "output/Conversions.h"
#include "output/DebugLog.h"
#include "output/Output.h"
#include "output/ResultCatalogue.h"

namespace {

// Runs the four expansion commands through one processor. The run method records the controller
// and OEM id, checks that the controller supports expansion at all, and then hands over to one
// handler according to the tokens given. Each handler refreshes the configuration before walking
// its virtual drives, keeps those the user named, and adds rows for numbers that do not exist.
// Successful rows go into the response object and failed ones into the detailed rows; a flag
// called partly turns the final status into -1. Sizes arrive in drive blocks or in extent list
// units and must be brought to one unit before they are combined.
const char kMsgOceSupportFailed[] = "Failed to retrieve [STR_CTRL_OBJ] OCE [STR_PD_OBJ] expansion support.";
// A text without a [STR_...] marker is handed on as it stands, while the marked ones go through
// catalogueSubstitute where they are used. Adding a marker to a plain text means adding that call
// too.
const char kMsgNoOce[] = "Online Capacity Expansion is not supported.";
const char kMsgNoConfigInstance[] = "Failed to get configuration instance.";
const char kMsgNoConfig[] = "Failed to retrieve configuration.";
const char kMsgVdCountFailed[] = "Failed to get [STR_VD_OBJ] count";
const char kMsgNoVds[] = "No [STR_VD_OBJ]s have been configured.";
const char kMsgInvalidVd[] = "Invalid [STR_VD_OBJ] number";
const char kMsgNoDriveAddition[] = "Online Capacity Expansion with [STR_PD_OBJ] addition is not supported.";
const char kMsgNoVdExpansion[] = "Online Capacity Expansion with [STR_VD_OBJ] expansion is not supported.";
const char kMsgMultipleVds[] = "Multiple [STR_VD_OBJ]s specified. OCE not allowed";
const char kMsgVdInfoFailed[] = "Failed to get [STR_VD_OBJ] information";
const char kMsgNoDrive[] = "Failed to access [STR_PD_OBJ]";
const char kMsgAddFailed[] = "Failed to add [STR_PD_OBJ].";
const char kMsgBadPercent[] = "Online Capacity Expansion should be between 1 and 100.";
// This text and the next are the defaults returnStatus falls back on when its caller passes an
// empty string.
const char kMsgDone[] = "expansion operation succeeded";
const char kMsgFailed[] = "expansion operation failed";

const char kLegendShow[] = "FSpace-Freespace | WithArrExp - With Array Expansion \nNoArrExp - Without Array Expansion\n";
// The Oem legends replace the plain ones when oemId_ is 3; they also explain that a virtual drive
// is called a volume.
const char kLegendShowOem[] = "FSpace-Freespace | VD - Volume | Virtual Drive - Volume | WithArrExp - With Array "
                              "Expansion \nNoArrExp - Without Array Expansion\n";
const char kLegendVolume[] = "VD - Volume | Virtual Drive - Volume\n";
const char kLegendResult[] =
    "Size - Current VD size|FreSpc - Freespace available before expansion\nReqPerecnt - Requested expansion in % "
    "of available free space\nAbsUsrSz - User size rounded to nearest %|NoArrExp - No Array expansion\n";
const char kLegendResultOem[] =
    "VD - Volume|Virtual Drive - Volume|Size - Current Volume size|FreSpc - Freespace available before "
    "expansion\nReqPerecnt - Requested expansion in % of available free space\nAbsUsrSz - User size rounded to "
    "nearest %|NoArrExp - No Array expansion\n";

// A primary RAID level the size arithmetic knows nothing of.
struct UnknownLevel {};

using ExtentList = std::unique_ptr<ArrayList<ArraySpaceInfo*>, void (*)(ArrayList<ArraySpaceInfo*>*)>;

// Serves as the deleter of ExtentList and is also called directly by freeExtents after a failed
// read, when the pointer may still be null. That second use is why the null test is here.
void freeSpaceInfoList(ArrayList<ArraySpaceInfo*>* list)
{
    if (list != nullptr)
        deleteSpaceList(list);
}

// The full capacity of an array whose drives are all of the smallest size.
uint64_t fullCapacity(uint8_t level, uint64_t smallest, uint8_t drives)
{
    // Both callers pass the number of drives per span. With 4 drives of 1000 blocks, level 0 gives
    // 4000, level 1 gives 2000, level 5 gives 3000 and level 6 gives 2000. The result is in the
    // unit of the smallest size, so drive blocks for both callers.
    switch (level) {
    case 0: return smallest * drives;
    case 1: return smallest * drives / 2;
    case 5: return smallest * (drives - 1u);
    case 6: return smallest * (drives - 2u);
    // A guessed capacity would give wrong growth figures, so other levels throw. The handlers that
    // do this arithmetic catch the exception outside their virtual drive loops, which ends the
    // whole loop and returns -1.
    default: throw UnknownLevel();
    }
}

// The array's free extents, owned; none when the list cannot be read
// (status says why).
ExtentList freeExtents(Array* array, int& status)
{
    ArrayList<ArraySpaceInfo*>* raw = nullptr;
    status = array->getFreeSpaceList(&raw);
    // A list handed out together with an error is released here and the result becomes null.
    // Callers can therefore take a non-null result as a list that was read successfully.
    if (status != 0) {
        freeSpaceInfoList(raw);
        raw = nullptr;
    }
    return ExtentList(raw, freeSpaceInfoList);
}

// The array of a span; null when there is none.
Array* arrayOf(Span* span)
{
    Array* array = nullptr;
    // The null test must come first, because the same condition goes on to call through span.
    if (span == nullptr || span->getArray(&array) != 0)
        return nullptr;
    return array;
}

// KiB in one unit of an array's extent list and of a virtual drive's size:
// 4 KiB units on arrays of 512-byte drives, the drives' blocks otherwise.
uint64_t kibPerUnit(Array* array)
{
    uint16_t ab = 0;
    array->getArrBlockSize(&ab);
    // Drives with 4096-byte blocks give 4096 / 1024 = 4 KiB per unit. A block size of 0 is treated
    // like 512.
    return (ab == 0 || ab == 512) ? 4 : ab / 1024u;
}

// Drive blocks in one unit of an array's extent list: the extents of an
// array of 512-byte drives count 4 KiB units, others the drives' blocks.
uint64_t blocksPerUnit(Array* array)
{
    uint16_t ab = 0;
    array->getArrBlockSize(&ab);
    // Dividing drive blocks by this gives extent units: on 512-byte drives 2048 blocks become 2048
    // / 8 = 256 units, since eight such blocks make 4 KiB.
    return ab == 512 ? 8 : 1;
}

// a - b, or 0 when b is larger (no size wraps round to a huge one).
uint64_t less(uint64_t a, uint64_t b) { return a > b ? a - b : 0; }

// One handler runs per command, and run must set controller_ and oemId_ before it starts. The
// handlers share the helpers for building rows, refreshing the configuration and reporting invalid
// numbers, so a change to a helper's row layout or status shows in several commands.
class VdExpansionCp : public Processor<VdExpansionCp> {
public:
    static constexpr const char* kLogName = "ExpandVdCp";
    static constexpr unsigned short kCpIds[] = {TOKEN_CPID_VD_EXPANSION};
    static constexpr unsigned short kTypes[] = {CTRL_TYPE_RAID};

protected:
    int run(CpController* controller, CmdObject* cmd) override;

private:
    int process_show(KeyValueFinder& finder);
    int process_oce_driveInfo_show(KeyValueFinder& finder);
    int process_add_drives(KeyValueFinder& finder);
    int process_percent_expand(KeyValueFinder& finder);

    // Decides which virtual drives a handler acts on; numbers that match none are picked up
    // separately by addInvalidRows.
    bool isVdInUsrList(VirtualDisk* vd, KeyValueFinder& finder) const;
    // Ends a command: the status and the description receive the same text, and the code comes
    // back so that handlers can return the call directly. The text is taken by value because an
    // empty one is replaced here.
    int returnStatus(int code, std::string text)
    {
        if (text.empty())
            text = code == 0 ? kMsgDone : kMsgFailed;
        setStatus(code, text);
        *m_description = text;
        return code;
    }
    // errType is a reference on purpose. Some callers pass firmwareText(code) and *m_errorType in
    // the same call, where the order of evaluating arguments is not fixed; a copy could be taken
    // before firmwareText has updated the error type. Code 0 puts a dash in the three error
    // columns, whatever message was passed.
    void fillVdStatusRow(uint16_t vdId, int code, const std::string& message, json::Object& row,
                         const std::string& errType)
    {
        row["VD"] = json::Number(vdId);
        row["Status"] = json::String(code != 0 ? "Failed" : "Success");
        row["ErrType"] = json::String(code != 0 && !errType.empty() ? errType : std::string("-"));
        // Both branches are wrapped in UnknownElement because the conditional operator needs one
        // common type, and a number and a string have none.
        row["ErrCd"] = code != 0 ? json::UnknownElement(json::Number(code, 1)) : json::UnknownElement(json::String("-"));
        row["ErrMsg"] = json::String(code != 0 ? message : std::string("-"));
    }
    // Expects KiB, so callers convert from extent units first. The output depends on unitMode_,
    // which must be set before the first size is formatted.
    std::string sizeText(uint64_t kib, bool dashForZero) const
    {
        // A zero growth figure reads as "-", the same as a column that was never filled in.
        // Columns that must show a real zero, such as the requested size, pass false.
        if (kib == 0 && dashForZero)
            return "-";
        char text[32] = {};
        formatSizeKiB(kib, text, unitMode_);
        return text;
    }
    // Passes *m_errorType along with the text, and callers put that type in the row they build.
    // Call it for the very status being reported, so that text and type belong together.
    std::string firmwareText(int status)
    {
        std::string text;
        getfwerrordescription(status, text, *m_errorType);
        return text;
    }
    // "Invalid VD number" rows for the numbers the configuration lacks.
    bool addInvalidRows(KeyValueFinder& finder, json::Object& row, bool statusRow);
    int refreshConfig(ConfigDataManager* config);
    // The configuration data manager; null, with the command ended, when
    // there is none.
    ConfigDataManager* configOrEnd(const char* caller);
    // The VD count, then the configuration with its VD list. False, with the
    // command ended and its status in rc, when either cannot be read or no
    // VD is configured.
    bool readVds(const char* caller, VolumeDataManager* volumes, ConfigDataManager* config, int& rc);

    Controller* controller_ = nullptr;
    // Stays 0 when the controller's id is not a TriModeCtrlId; the value 3 selects the legends
    // that speak of volumes.
    uint8_t oemId_ = 0;
    // Handlers that print sizes set this back to 1 and then let the controller data manager change
    // it, so 1 holds if that call leaves it alone.
    uint8_t unitMode_ = 1;
};

// A virtual drive matches by its target id, not by its position in the configuration list, and the
// word for all matches every one.
bool VdExpansionCp::isVdInUsrList(VirtualDisk* vd, KeyValueFinder& finder) const
{
    if (vdcmd::allWordGiven(finder, TOKEN_OBJ_VD, "VALL"))
        return true;
    for (int k = 0; k < finder.countKey(TOKEN_OBJ_VD); ++k)
        if (finder.find(TOKEN_OBJ_VD, k)->getInt() == vdcmd::targetIdOf(vd))
            return true;
    return false;
}

// Looks up each number given on the command line in the refreshed configuration and adds a failed
// row with code -1 for each one not found. The caller merges the returned flag into its final
// status. It relies on the handler having refreshed the configuration first.
bool VdExpansionCp::addInvalidRows(KeyValueFinder& finder, json::Object& row, bool statusRow)
{
    // With the word for all there are no individual numbers that could be wrong.
    if (vdcmd::allWordGiven(finder, TOKEN_OBJ_VD, "VALL"))
        return false;
    ConfigDataManager* config = ConfigDataManager::getInstance(controller_);
    ArrayList<VirtualDisk*>* vds = config != nullptr ? config->getVdList() : nullptr;
    bool any = false;
    for (int k = 0; k < finder.countKey(TOKEN_OBJ_VD); ++k) {
        const int value = finder.find(TOKEN_OBJ_VD, k)->getInt();
        if (vdcmd::findVd(vds, static_cast<uint16_t>(value)) != nullptr)
            continue;
        row["VD"] = json::Number(value);
        // The two row layouts match the calling command: status rows for the drive information
        // display, operation rows marked OCE for the others.
        if (statusRow)
            fillVdStatusRow(static_cast<uint16_t>(value), -1, catalogueSubstitute(kMsgInvalidVd), row, "CLI");
        else
            fillVdOperationRow(static_cast<uint16_t>(value), "OCE", -1, catalogueSubstitute(kMsgInvalidVd), row,
                               "CLI");
        m_detailedRows->pushBack(row);
        any = true;
    }
    return any;
}

// Ties the shared refresh to this command's name, detailed rows and error type, so that all
// handlers report a failed refresh alike.
int VdExpansionCp::refreshConfig(ConfigDataManager* config)
{
    return vdcmd::refreshConfig(*this, controller_, config, "Expand VD", *m_detailedRows, *m_errorType);
}

ConfigDataManager* VdExpansionCp::configOrEnd(const char* caller)
{
    ConfigDataManager* config = ConfigDataManager::getInstance(controller_);
    if (config == nullptr) {
        debugLog(3, "ExpandVdCp::%s ConfigDataManager instance failed", caller);
        handleOutput(-1, kMsgNoConfigInstance);
    }
    return config;
}

bool VdExpansionCp::readVds(const char* caller, VolumeDataManager* volumes, ConfigDataManager* config, int& rc)
{
    uint32_t count = 0;
    const int countStatus = volumes->getVDCount(&count);
    debugLog(4, "ExpandVdCp::%s - VD Count:%d", caller, count);
    // The firmware's own wording is preferred; the catalogue text steps in only when the firmware
    // has none for this status.
    if (countStatus != 0) {
        std::string text = firmwareText(countStatus);
        rc = handleOutput(countStatus, text.empty() ? catalogueSubstitute(kMsgVdCountFailed) : text);
        return false;
    }
    if (count == 0) {
        rc = returnStatus(-1, catalogueSubstitute(kMsgNoVds));
        return false;
    }
    // A null list counts as a failed refresh. That is why callers can use getVdList after a true
    // result without testing it again.
    if (refreshConfig(config) != 0 || config->getVdList() == nullptr) {
        rc = handleOutput(-1, kMsgNoConfig);
        return false;
    }
    return true;
}

// Builds one row per named virtual drive. Columns start as dashes and are filled span by span:
// NoArrExp from the free extents, WithArrExp from what the array would hold if its drives were
// used in full. Nothing is sent to change the configuration.
int VdExpansionCp::process_show(KeyValueFinder& finder)
{
    debugLog(3, "ExpandVdCp::process_show Entering");
    showDetailsAlways = true;
    CtrlDataManager* ctrl = CtrlDataManager::getInstance(controller_);
    VolumeDataManager* volumes = VolumeDataManager::getInstance(controller_);
    ConfigDataManager* config = configOrEnd("process_show");
    if (config == nullptr)
        return -1;
    unitMode_ = 1;
    ctrl->getSupportedSizeBaseUnits(unitMode_);
    int rc = 0;
    if (!readVds("process_show", volumes, config, rc))
        return rc;
    ArrayList<VirtualDisk*>* vds = config->getVdList();
    debugLog(4, "ExpandVdCp::process_show - VD List count:%d", vds->getCount());
    json::Object row, status;
    json::Array table;
    try {
        for (unsigned short i = 0; i < vds->getCount(); ++i) {
            debugLog(4, "ExpandVdCp::process_show - Processing VD index:%d", i);
            VirtualDisk* vd = vds->get(i);
            // The row object lives outside the loop, so each column is reset here. Without this, a
            // drive that fills fewer columns would show the figures of the one before it.
            row["VD"] = json::Number(0);
            row["Size"] = json::String("-");
            row["FSpace"] = json::String("-");
            row["NoArrExp"] = json::String("-");
            row["WithArrExp"] = json::String("-");
            row["Status"] = json::String("-");
            json::Object summary;
            // Skipping to the next drive here also skips the pushBack at the end of the loop body,
            // so a drive whose information cannot be read gets no row.
            if (vd->getVdInfo(summary) != 0)
                continue;
            row["Size"] = summary["Size"];
            row["VD"] = json::Number(vdcmd::targetIdOf(vd));
            status["VD"] = row["VD"];
            if (!isVdInUsrList(vd, finder))
                continue;
            bool oceAllowed = false;
            vd->isVdValidToStartOCE(&oceAllowed);
            // The flag also decides, for a single extent behind the drive, whether "Y" and the
            // NoArrExp size are written further down.
            if (!oceAllowed)
                row["FSpace"] = json::String("N");
            debugLog(4, "ExpandVdCp::process_show - Getting span list");
            ArrayList<Span*>* spans = nullptr;
            if (vd->getSpanList(&spans) != 0 || spans == nullptr)
                continue;
            for (unsigned short s = 0; s < spans->getCount(); ++s) {
                // A span without a readable array is passed over, but the row is still added after
                // the span loop with whatever the other spans supplied.
                Array* array = arrayOf(spans->get(s));
                if (array == nullptr)
                    continue;
                HomogeneousArray* hmg = dynamic_cast<HomogeneousArray*>(array);
                const uint64_t unitKib = kibPerUnit(array);
                auto growth = [unitKib](uint64_t c) { return c * unitKib; };
                uint64_t start = 0, blocks = 0;
                // The start belongs to the virtual drive, while the block count is asked for this
                // particular span.
                vd->getStartBlock(&start);
                vd->getNumOfBlocks(&blocks, s);
                debugLog(4, "ExpandVdCp::process_show - VDStartBlock:%llu", static_cast<unsigned long long>(start));
                debugLog(4, "ExpandVdCp::process_show - NumOfVDBlock:%llu", static_cast<unsigned long long>(blocks));
                int freeStatus = 0;
                ExtentList extents = freeExtents(array, freeStatus);
                bool after = false;
                if (extents) {
                    // The virtual drive's start and length count drive
                    // blocks, the extents units of the extent list: its end
                    // in those units is where the list puts it.
                    const uint64_t perUnit = blocksPerUnit(array);
                    // On 512-byte drives, a start of 2048 and a length of 1048576 blocks give 256
                    // + 131072 = 131328. An extent that starts at unit 131328 or later lies behind
                    // the virtual drive.
                    const uint64_t end = start / perUnit + blocks / perUnit;
                    // A virtual drive at the very beginning of the array has nothing in front of
                    // it, so the search through the extents is skipped.
                    after = start == 0;
                    for (unsigned short e = 0; e < extents->getCount() && !after; ++e)
                        after = extents->get(e)->getStartBlock() >= end;
                }
                if (!after)
                    row["FSpace"] = json::String("N");
                bool missing = false;
                // Arrays with missing drives and arrays that are not homogeneous get no growth
                // figures; the capacity calls below exist on HomogeneousArray.
                if (array->isArrMissing(&missing) != 0 || missing || hmg == nullptr)
                    continue;
                // No extent list counts as zero extents. None of the branches below then applies,
                // but the growth by enlarging the array is still worked out.
                const uint8_t n = extents ? static_cast<uint8_t>(extents->getCount()) : 0;
                uint64_t cb = 0, c = 0;
                // One extent behind the drive is direct growth room and goes to c. One that is not
                // behind it goes to cb instead, which is later taken off the array's full capacity
                // because the drive cannot grow into it. With several extents the first goes to cb
                // and the last supplies NoArrExp.
                if (n == 1 && after) {
                    if (oceAllowed)
                        row["FSpace"] = json::String("Y");
                    if (hmg->getFreeExtentCapacity(extents->get(0), &c) != 0)
                        continue;
                    if (oceAllowed)
                        row["NoArrExp"] = json::String(sizeText(growth(c), true));
                } else if (n == 1) {
                    if (hmg->getFreeExtentCapacity(extents->get(0), &cb) != 0)
                        continue;
                } else if (n > 1) {
                    if (hmg->getFreeExtentCapacity(extents->get(0), &cb) != 0)
                        continue;
                    row["FSpace"] = json::String("Y");
                    if (hmg->getFreeExtentCapacity(extents->get(n - 1), &c) != 0)
                        continue;
                    row["NoArrExp"] = json::String(sizeText(growth(c), true));
                }
                uint64_t arraySize = 0, smallest = 0;
                uint16_t ab = 0;
                array->getSize(&arraySize);
                array->getMinPdSzInArr(&smallest);
                array->getArrBlockSize(&ab);
                // The array size is compared with the size of its smallest drive. Once it has
                // reached that, there is no unused drive space to claim, and WithArrExp keeps its
                // earlier value.
                if (arraySize >= smallest)
                    continue;
                uint8_t level = 0, drives = 0;
                uint64_t z = 0;
                vd->getPrimaryRaidLevel(&level);
                vd->getNumDrivesPerSpan(&drives);
                vd->getSize(&z);
                // The smallest drive counts drive blocks; the VD size and the
                // extents count units of the extent list.
                const uint64_t full = fullCapacity(level, smallest, drives);
                // With 512-byte blocks two make a KiB. Level 5 on 4 drives of 2000000 blocks gives
                // 6000000 blocks, so 3000000 KiB; 4096-byte blocks would be multiplied by 4
                // instead.
                const uint64_t fullKib = (ab == 0 || ab == 512) ? full / 2 : full * (ab / 1024u);
                // Continuing those numbers, a virtual drive of 500000 units with cb at 0 takes
                // 2000000 KiB, which leaves 1000000 KiB. The free extent behind the drive is not
                // subtracted, so this figure includes the NoArrExp growth. A negative remainder
                // becomes 0 and prints as a dash.
                const uint64_t w = less(fullKib, (z + cb) * unitKib);
                row["WithArrExp"] = json::String(sizeText(w, true));
                row["FSpace"] = json::String("Y");
            }
            table.pushBack(row);
        }
    } catch (const UnknownLevel&) {
        return -1;
    }
    status["VD"] = json::Number(0);
    status["Status"] = json::String("-");
    const bool partly = addInvalidRows(finder, status, false);
    if (!table.empty()) {
        (*m_responseObject)["EXPANSION INFORMATION"] = table;
        (*m_responseObject)["Legacy Message"] = json::String(oemId_ == 3 ? kLegendShowOem : kLegendShow);
    }
    debugLog(3, "ExpandVd::Process - partialError:%d", partly);
    // "None" is passed because an empty text would be replaced by the wording for a finished or
    // failed expansion, which does not suit a display command.
    return returnStatus(partly ? -1 : 0, "None");
}

// Leaves the content to displayOCEInformation and only arranges where it goes. A drive that fails
// adds a status row and the loop carries on with the next.
int VdExpansionCp::process_oce_driveInfo_show(KeyValueFinder& finder)
{
    debugLog(3, "ExpandVdCp::process_oce_driveInfo_show Entering");
    showDetailsAlways = true;
    CtrlDataManager* ctrl = CtrlDataManager::getInstance(controller_);
    VolumeDataManager* volumes = VolumeDataManager::getInstance(controller_);
    ConfigDataManager* config = configOrEnd("process_oce_driveInfo_show");
    if (config == nullptr)
        return -1;
    bool supported = false;
    const uint32_t support = ctrl->isOCESupportedWithDriveAddition(supported);
    if (support != 0) {
        debugLog(4, "ExpandVdCp::process_oce_driveInfo_show - Error while retrieving OCE support.");
        return handleOutput(static_cast<int>(support), catalogueSubstitute(kMsgOceSupportFailed));
    }
    if (!supported) {
        debugLog(4, "ExpandVdCp::process_oce_driveInfo_show - OCE is not supported.");
        return returnStatus(-1, catalogueSubstitute(kMsgNoDriveAddition));
    }
    int rc = 0;
    if (!readVds("process_oce_driveInfo_show", volumes, config, rc))
        return rc;
    ArrayList<VirtualDisk*>* vds = config->getVdList();
    debugLog(4, "ExpandVdCp::process_oce_driveInfo_show - VD List count:%d", vds->getCount());
    json::Array documents;
    bool partly = false;
    for (unsigned short i = 0; i < vds->getCount(); ++i) {
        debugLog(4, "ExpandVdCp::process_oce_driveInfo_show - Processing VD index:%d", i);
        VirtualDisk* vd = vds->get(i);
        if (!isVdInUsrList(vd, finder))
            continue;
        int status = 0;
        // Format 2 writes straight into the response object. In the other formats each drive fills
        // its own document, and these are collected so that format 1 can present them as an array
        // under a single key.
        if (getOutputFormat() == 2) {
            status = volumes->displayOCEInformation(vdcmd::targetIdOf(vd), *m_responseObject);
        } else {
            json::Object document;
            status = volumes->displayOCEInformation(vdcmd::targetIdOf(vd), document);
            documents.pushBack(document);
        }
        if (status != 0) {
            json::Object row;
            // Fetched before the row is built, since this call also supplies the error type used
            // in the next statement.
            const std::string text = firmwareText(status);
            fillVdStatusRow(vdcmd::targetIdOf(vd), status, text, row, *m_errorType);
            m_detailedRows->pushBack(row);
            partly = true;
        }
    }
    json::Object statusRow;
    statusRow["VD"] = json::Number(0);
    statusRow["Status"] = json::String("-");
    // The call stands on the left of || so that it runs even when partly is already true; the
    // other way round, invalid numbers would go unreported after an earlier failure.
    partly = addInvalidRows(finder, statusRow, true) || partly;
    if (getOutputFormat() == 1 && !documents.empty()) {
        // The key is the catalogue's term for virtual drive details with an "s" appended.
        std::snprintf(m_scratch, sizeof m_scratch, "%ss", ResultCatalogue::getInstance()->getTerm(ResultCatalogue::TERM_VD_DET));
        (*m_responseObject)[m_scratch] = documents;
    }
    if (oemId_ == 3)
        (*m_responseObject)["Legacy Message"] = json::String(kLegendVolume);
    handleOutput(partly ? CP_FAILURE : 0, std::string());
    debugLog(3, "ExpandVd::Process - partialError:%d", partly);
    return returnStatus(partly ? -1 : 0, "None");
}

// Collects the named drives for the virtual drive and sends them in one request. Each drive must
// be resolved before startOCE is called, so an incomplete list is never sent.
int VdExpansionCp::process_add_drives(KeyValueFinder& finder)
{
    debugLog(4, "ExpandVdCp::process_add_drives Entering");
    ConfigDataManager* config = configOrEnd("process_add_drives");
    if (config == nullptr)
        return -1;
    debugLog(4, "ExpandVdCp::process_add_drives - Updating config...");
    // Comes before the walk over the virtual drives, so that the list used below reflects the
    // controller's present state.
    const int refresh = refreshConfig(config);
    if (refresh != 0) {
        debugLog(3, "ExpandVdCp::process_add_drives updateConfig failed with retCode=%d", refresh);
        return handleOutput(refresh, kMsgNoConfig);
    }
    CtrlDataManager* ctrl = CtrlDataManager::getInstance(controller_);
    VolumeDataManager* volumes = VolumeDataManager::getInstance(controller_);
    bool supported = false;
    const uint32_t support = ctrl->isOCESupportedWithDriveAddition(supported);
    if (support != 0)
        return handleOutput(static_cast<int>(support), firmwareText(static_cast<int>(support)));
    if (!supported)
        return returnStatus(-1, catalogueSubstitute(kMsgNoDriveAddition));
    uint32_t count = 0;
    const int countStatus = volumes->getVDCount(&count);
    if (countStatus != 0) {
        std::string text = firmwareText(countStatus);
        handleOutput(-1, text.empty() ? catalogueSubstitute(kMsgVdCountFailed) : text);
        return -1;
    }
    const bool all = vdcmd::allWordGiven(finder, TOKEN_OBJ_VD, "VALL");
    debugLog(4, "ExpandVdCp::process_add_drives VD Count:%d", count);
    if (count == 0)
        return returnStatus(-1, catalogueSubstitute(kMsgNoVds));
    // Added drives can go to one virtual drive only. The word for all is accepted when just one is
    // configured, because it then names that one; with two or more, it is refused, as are several
    // numbers.
    if (count >= 2 && (all || finder.countKey(TOKEN_OBJ_VD) > 1)) {
        debugLog(4, "ExpandVdCp::process_add_drives - Multiple VD's specified.OCE(Drive addition) not allowed");
        return handleOutput(-1, catalogueSubstitute(kMsgMultipleVds));
    }
    ArrayList<VirtualDisk*>* vds = config->getVdList();
    if (vds == nullptr)
        return handleOutput(-1, catalogueSubstitute(kMsgVdInfoFailed));
    json::Array table;
    bool partly = false;
    for (unsigned short i = 0; i < vds->getCount(); ++i) {
        VirtualDisk* vd = vds->get(i);
        const uint16_t vdId = vdcmd::targetIdOf(vd);
        if (!isVdInUsrList(vd, finder))
            continue;
        // The number of drives to add. run enters this handler only when TOKEN_DG is present, so
        // the lookup is used without a test.
        const long long wanted = finder.find(TOKEN_DG)->getLongLong();
        debugLog(4, "ExpandVdCp::process_add_drives - Number of drives specified:%d", static_cast<int>(wanted));
        // Only drives the command line names are looked up.
        const long long named =
            std::min(finder.countKey(TOKEN_OBJ_PD), finder.countKey(TOKEN_OBJ_ENCLOSURE));
        ArrayList<PhysicalDevice*> drives(4);
        DriveSlots places(controller_);
        const UnplacedDrive* unread = nullptr;
        std::string unreadText;
        // The loop also stops once a place could not be read, because the request will not be sent
        // after that.
        for (long long d = 0; d < wanted && unread == nullptr; ++d) {
            PhysicalDevice* pd = nullptr;
            uint16_t slot = 0xFFFF, encl = 0xFFFF;
            // A drive needs both an enclosure and a slot. If 3 drives are wanted but only 2 pairs
            // are named, the third round leaves pd null and the command ends below with no request
            // sent.
            if (d < named) {
                slot = finder.find(TOKEN_OBJ_PD, static_cast<int>(d))->getUShort();
                encl = finder.find(TOKEN_OBJ_ENCLOSURE, static_cast<int>(d))->getUShort();
                debugLog(4, "ExpandVdCp::process_add_drives - Getting PD with EnclId:%d SlotId:%d", encl, slot);
                const SlotDrive found = places.at(encl, slot);
                pd = found.drive;
                unread = found.unread;
                if (unread) {
                    unreadText = DriveSlots::unreadText(*unread, encl, slot);
                    continue;
                }
            }
            // Reached for an empty place as well as for a count larger than the named pairs. It
            // ends the whole command and not just this virtual drive.
            if (pd == nullptr)
                return handleOutput(-1, catalogueSubstitute(kMsgNoDrive));
            drives.add(pd);
        }
        if (unread) {
            // A drive the list names may be at a named place and could not
            // be read: the virtual drive's row says so, and nothing is sent.
            json::Object row;
            fillVdOperationRow(vdId, "OCE", unread->read, unreadText, row, unread->type);
            m_detailedRows->pushBack(row);
            partly = true;
            continue;
        }
        uint8_t level = 0;
        vd->getPrimaryRaidLevel(&level);
        debugLog(4, "ExpandVdCp::process_add_drives - Starting OCE(Drive addition)");
        // The present RAID level is passed along. The second argument is 1 here, with the list of
        // added drives; growth by percentage passes 0 and the array's own drives.
        const int status = vd->startOCE(level, 1, &drives, 0);
        debugLog(4, "ExpandVdCp::process_add_drives - OCE retCode:%d", status);
        json::Object row;
        if (status != 0) {
            std::string text = firmwareText(status);
            // The row needs a readable reason even when the firmware offers no text for the
            // status.
            if (text.empty())
                text = catalogueSubstitute(kMsgAddFailed);
            fillVdOperationRow(vdId, "OCE", status, text, row, *m_errorType);
            m_detailedRows->pushBack(row);
            partly = true;
        } else {
            fillVdOperationRow(vdId, "OCE", 0, std::string(), row, "-");
            table.pushBack(row);
        }
    }
    json::Object statusRow;
    // As in the drive information display, the call comes first so that an earlier failure does
    // not suppress it.
    partly = addInvalidRows(finder, statusRow, false) || partly;
    if (!table.empty()) {
        (*m_responseObject)["EXPANSION RESULT"] = table;
        if (oemId_ == 3)
            (*m_responseObject)["Legacy Message"] = json::String(kLegendVolume);
    }
    return returnStatus(partly ? -1 : 0, std::string());
}

// Works through the spans of each named virtual drive: read the free space, enlarge the array if
// asked, then start the expansion. The reads come first so that a failed one stops this drive
// before anything is changed. Result sizes are computed from the figures read beforehand.
int VdExpansionCp::process_percent_expand(KeyValueFinder& finder)
{
    debugLog(4, "ExpandVdCp::process_percent_expand Entering");
    // Zero means that no percentage was given. The requested size and the displayed percentage
    // then use 100, while the firmware request carries the 0.
    int p = 0;
    if (finder.countKey(TOKEN_PERCENT) > 0) {
        p = finder.find(TOKEN_PERCENT)->getInt();
        // The cast makes one comparison cover both ends: -5 becomes 4294967291 and fails the test.
        // An explicit 0 is refused separately, because inside this method 0 means not given.
        if (static_cast<unsigned>(p) > 100 || p == 0)
            return returnStatus(-1, kMsgBadPercent);
    }
    ConfigDataManager* config = configOrEnd("process_percent_expand");
    if (config == nullptr)
        return -1;
    CtrlDataManager* ctrl = CtrlDataManager::getInstance(controller_);
    VolumeDataManager* volumes = VolumeDataManager::getInstance(controller_);
    bool supported = false;
    if (ctrl->isOCESupportedWithVDExpansion(supported) != 0) {
        debugLog(3, "ExpandVdCp::process_percent_expand isOCEwithNoDriveAdditionSupported failed");
        return handleOutput(-1, kMsgNoConfig);
    }
    if (!supported)
        return returnStatus(-1, catalogueSubstitute(kMsgNoVdExpansion));
    debugLog(4, "ExpandVdCp::process_percent_expand - Updating config...");
    const int refresh = refreshConfig(config);
    if (refresh != 0) {
        debugLog(3, "ExpandVdCp::process_percent_expand updateConfig failed with retCode=%d", refresh);
        return handleOutput(refresh, kMsgNoConfig);
    }
    uint32_t count = 0;
    const int countStatus = volumes->getVDCount(&count);
    if (countStatus != 0) {
        std::string text = firmwareText(countStatus);
        handleOutput(-1, text.empty() ? catalogueSubstitute(kMsgVdCountFailed) : text);
        return -1;
    }
    debugLog(4, "ExpandVdCp::process_percent_expand VD Count:%d", count);
    if (count == 0)
        return returnStatus(-1, catalogueSubstitute(kMsgNoVds));
    unitMode_ = 1;
    ctrl->getSupportedSizeBaseUnits(unitMode_);
    ArrayList<VirtualDisk*>* vds = config->getVdList();
    if (vds == nullptr)
        return handleOutput(-1, kMsgNoConfig);
    json::Object row, status;
    status["VD"] = json::Number(0);
    json::Array table;
    debugLog(4, "ExpandVdCp::process_percent_expand - VD list Count:%d", vds->getCount());
    // References of arrays already enlarged by this command. If two named virtual drives share an
    // array, the first enlarges it and the second goes straight to its own expansion.
    std::set<uint16_t> resized;
    // Arrays grown for a virtual drive whose expansion the firmware then
    // refused: the growth stays, and the result says so.
    json::Array grownOnly;
    const bool expandArray = finder.countKey(TOKEN_EXPANDVDANDARRAY) > 0;
    bool partly = false;
    try {
        for (unsigned short i = 0; i < vds->getCount(); ++i) {
            debugLog(4, "ExpandVdCp::process_percent_expand - VD Index:%d", i);
            VirtualDisk* vd = vds->get(i);
            const uint16_t vdId = vdcmd::targetIdOf(vd);
            row["VD"] = json::Number(0);
            row["Size"] = json::String("-");
            row["FreSpc"] = json::String("-");
            row["ReqPercent"] = json::Number(p != 0 ? p : 100);
            row["AbsUsrSz"] = json::String("-");
            row["NewSize"] = json::String("-");
            json::Object summary;
            // The status is kept and tested only after the user list check, so a drive nobody
            // asked about cannot add a failure row.
            const int info = vd->getVdInfo(summary);
            row["VD"] = json::Number(vdId);
            status["VD"] = row["VD"];
            if (summary.find("Size") != summary.end())
                row["Size"] = summary["Size"];
            if (!isVdInUsrList(vd, finder))
                continue;
            // The lambda below cannot break out of the span loop, so it sets this flag. A continue
            // after it returns to the loop condition, which then ends the spans of this drive.
            bool nextVd = false;
            // A read that fails before the expansion is sent ends this VD
            // with a row naming that failure; nothing is sent for it.
            auto unread = [&](int code) {
                fillVdStatusRow(vdId, code, firmwareText(code), status, *m_errorType);
                m_detailedRows->pushBack(status);
                partly = true;
                nextVd = true;
            };
            if (info != 0) {
                unread(info);
                continue;
            }
            ArrayList<Span*>* spans = nullptr;
            if (vd->getSpanList(&spans) != 0 || spans == nullptr)
                continue;
            for (unsigned short s = 0; s < spans->getCount() && !nextVd; ++s) {
                // The row is shared by all spans, so the previous span's figure must be cleared.
                row["NoArrExp"] = json::String("-");
                Array* array = arrayOf(spans->get(s));
                if (array == nullptr)
                    continue;
                bool missing = false;
                HomogeneousArray* hmg = dynamic_cast<HomogeneousArray*>(array);
                // A failed query is reported and ends the drive, whereas an array known to have
                // missing drives is passed over without a row.
                if (const int read = array->isArrMissing(&missing)) {
                    unread(read);
                    continue;
                }
                if (missing || hmg == nullptr)
                    continue;
                uint16_t ab = 0;
                // kibPerUnit reads the same value but ignores the status. Checking it here first
                // keeps a failed read from turning into a conversion factor.
                if (const int read = array->getArrBlockSize(&ab)) {
                    unread(read);
                    continue;
                }
                const uint64_t unitKib = kibPerUnit(array);
                auto toKib = [unitKib](uint64_t c) { return c * unitKib; };
                int freeStatus = 0;
                ExtentList extents = freeExtents(array, freeStatus);
                debugLog(3, "ExpandVd::process_percent_expand getFreeSpaceInfo - retCode:%d", freeStatus);
                // A full array is not a failure: extents is then null and both capacities stay 0,
                // yet enlarging the array may still provide room.
                if (freeStatus != 0 && freeStatus != kArrayNoFreeSpace) {
                    unread(freeStatus);
                    continue;
                }
                uint64_t cf = 0, cl = 0;
                if (extents) {
                    const uint8_t n = static_cast<uint8_t>(extents->getCount());
                    debugLog(3, "ExpandVd::process_percent_expand aSpInfoCount:%d", n);
                    int read = 0;
                    // With one extent only cl is set, so it is not counted twice when cf and cl
                    // are added. With several, cf holds the first and cl the last, which is the
                    // one offered for growth.
                    if (n > 1)
                        read = hmg->getFreeExtentCapacity(extents->get(0), &cf);
                    if (read == 0 && n >= 1)
                        read = hmg->getFreeExtentCapacity(extents->get(n - 1), &cl);
                    if (read != 0) {
                        unread(read);
                        continue;
                    }
                    row["NoArrExp"] = json::String(sizeText(toKib(cl), true));
                    // The list describes the array before any enlargement. Its figures are already
                    // in cf and cl, so it is released before the array is changed.
                    extents.reset();
                }
                uint64_t arraySize = 0, smallest = 0, z = 0, room = 0;
                int read = array->getSize(&arraySize);
                if (read == 0)
                    read = array->getMinPdSzInArr(&smallest);
                if (read != 0) {
                    unread(read);
                    continue;
                }
                debugLog(4, "ExpandVdCp::process_percent_expand blockSize=%d", ab);
                if (arraySize < smallest) {
                    uint8_t level = 0, drives = 0;
                    vd->getPrimaryRaidLevel(&level);
                    vd->getNumDrivesPerSpan(&drives);
                    vd->getSize(&z);
                    uint64_t full = fullCapacity(level, smallest, drives);
                    // Brings the capacity from 512-byte blocks to 4 KiB units, so that it can be
                    // combined with z, cf and cl.
                    if (ab == 0 || ab == 512)
                        full /= 8;
                    // Level 5 on 4 drives of 2000000 blocks gives 6000000 / 8 = 750000 units. With
                    // z at 500000, cf at 0 and cl at 50000, enlarging the array adds 200000 units.
                    room = less(full, z + cf + cl);
                }
                uint16_t ref = 0xFFFF;
                array->getArrayRef(&ref);
                uint64_t freeBlocks = cl;
                bool grownHere = false;
                if (expandArray && resized.count(ref) == 0) {
                    // Must come before startOCE, which is meant to use the room gained here. If it
                    // fails, the drive ends with a row and no expansion is requested.
                    const int resize = array->reSizeArray();
                    if (resize != 0) {
                        fillVdStatusRow(vdId, resize, firmwareText(resize), status, *m_errorType);
                        m_detailedRows->pushBack(status);
                        partly = true;
                        nextVd = true;
                        continue;
                    }
                    // With the numbers above, 50000 + 200000 = 250000 units, or 1000000 KiB. The
                    // sum relies on the figures read before the enlargement; the extents are not
                    // read again.
                    freeBlocks = cl + room;
                    // Recorded only after success, so a later virtual drive on the same array can
                    // still try the enlargement if this one failed.
                    resized.insert(ref);
                    grownHere = true;
                    // The column describes growth without enlarging the array, which no longer
                    // applies to this row.
                    row["NoArrExp"] = json::String("-");
                }
                const uint64_t freeKib = toKib(freeBlocks);
                uint8_t level = 0;
                vd->getPrimaryRaidLevel(&level);
                ArrayList<PhysicalDevice*>* drives = nullptr;
                if (array->getPdList(&drives) != 0 || drives == nullptr) {
                    nextVd = true;
                    continue;
                }
                // The cast loses nothing, since p was limited to 0 through 100 at the start.
                const int start = vd->startOCE(level, 0, drives, static_cast<uint8_t>(p));
                if (start != 0) {
                    // True only when this span's array was enlarged in this round. Code 0 produces
                    // a row marked Success for the enlargement, while the failure of the expansion
                    // itself gets its own row below.
                    if (grownHere) {
                        json::Object grown;
                        fillVdStatusRow(vdId, 0, std::string(), grown, std::string());
                        grownOnly.pushBack(grown);
                    }
                    fillVdStatusRow(vdId, start, firmwareText(start), status, *m_errorType);
                    m_detailedRows->pushBack(status);
                    partly = true;
                    nextVd = true;
                    continue;
                }
                const uint64_t q = p != 0 ? static_cast<uint64_t>(p) : 100;
                row["FreSpc"] = json::String(sizeText(freeKib, false));
                vd->getSize(&z);
                // Multiplying before dividing keeps the precision: 25 percent of 150 KiB gives 37,
                // whereas dividing first would give 25. For 1000000 KiB free, 25 percent is 250000
                // KiB.
                const uint64_t requested = q * freeKib / 100;
                row["AbsUsrSz"] = json::String(sizeText(requested, false));
                // The size z is in extent units and needs converting before the sum: 500000 units
                // are 2000000 KiB, so a request of 250000 KiB gives 2250000 KiB.
                row["NewSize"] = json::String(sizeText(requested + toKib(z), false));
                table.pushBack(row);
            }
        }
    } catch (const UnknownLevel&) {
        return -1;
    }
    json::Object invalid = status;
    partly = addInvalidRows(finder, invalid, false) || partly;
    if (!table.empty()) {
        (*m_responseObject)["EXPANSION RESULT"] = table;
        (*m_responseObject)["Legacy Message"] = json::String(oemId_ == 3 ? kLegendResultOem : kLegendResult);
    }
    if (!grownOnly.empty())
        (*m_responseObject)["ARRAY EXPANSION RESULT"] = grownOnly;
    // The empty text lets returnStatus choose the success or failure wording from the code.
    return returnStatus(partly ? -1 : 0, std::string());
}

// The order of the token tests below decides which handler wins when a command carries several of
// these tokens.
int VdExpansionCp::run(CpController* cpController, CmdObject* cmd)
{
    controller_ = cpController->getController();
    // Controllers with another kind of id get OEM id 0 and thus the standard legends.
    TriModeCtrlId* id =
        controller_ != nullptr ? dynamic_cast<TriModeCtrlId*>(controller_->getControllerId()) : nullptr;
    oemId_ = id != nullptr ? id->getOemId() : 0;
    KeyValueFinder finder(cmd->getKeyValueList());
    CtrlDataManager* ctrl = CtrlDataManager::getInstance(controller_);
    bool supported = false;
    // Without a data manager the status becomes 0xFF, so this case takes the same failure path as
    // a query that went wrong.
    const uint32_t support = ctrl != nullptr ? ctrl->isOCESupported(supported) : 0xFF;
    // Success is the whole status being 0.
    if (support != 0) {
        debugLog(4, "ExpandVdCp::process_show - Error while retrieving OCE support.");
        return handleOutput(static_cast<int>(support), catalogueSubstitute(kMsgOceSupportFailed));
    }
    if (!supported) {
        debugLog(4, "ExpandVdCp::process_show - OCE is not supported.");
        return returnStatus(-1, kMsgNoOce);
    }
    // Tested before TOKEN_SHOW, so a command carrying both tokens shows the drive information and
    // not the expansion table.
    if (finder.countKey(TOKEN_OCE_DRIVE_INFO) > 0) {
        debugLog(4, "ExpandVdCp::process Issuing process_oce_info_show");
        return process_oce_driveInfo_show(finder);
    }
    if (finder.countKey(TOKEN_SHOW) > 0) {
        debugLog(4, "ExpandVdCp::process Issuing process_show");
        return process_show(finder);
    }
    // Tested before TOKEN_EXPAND, so an expand command that names drives adds them and does not
    // grow into free space.
    if (finder.countKey(TOKEN_DG) > 0) {
        debugLog(4, "ExpandVdCp::process Issuing process_add_drives");
        return process_add_drives(finder);
    }
    // Either token is enough; without a percentage the handler asks for all of the free space.
    if (finder.countKey(TOKEN_EXPAND) > 0 || finder.countKey(TOKEN_PERCENT) > 0) {
        debugLog(4, "ExpandVdCp::process Issuing process_percent_expand");
        return process_percent_expand(finder);
    }
    // Reached when none of the tokens is present; no output or status has been produced on this
    // path.
    return 0;
}

}  // namespace

VT_PROCESSOR(VdExpansionCp)
