// Controller functions: the list of the controller's PCI functions and its
// populated mask (read once per run), the "Multi Function Information" rows
// and one function's property record.
#include "datamgr/CtrlDataManager.h"

#include <cstdio>
#include <cstring>

#include "cmdline/CmdObject.h"
#include "cmdline/TokenIds.h"
#include "facade/VantorumFacade.h"
#include "model/ReplyArray.h"
#include "output/DebugLog.h"
#include "output/ResultCatalogue.h"
#include "storagelib/abi/Kv8CtrlFunc.h"

namespace {

// As the id passed to getCtrlFunctionInfo this selects the whole list; any other id there makes
// the method take the wanted ids from the options.
constexpr uint8_t kAllFunctions = 255;
constexpr int kMsgFunctionNotFound = 0x5044;

// The list and its mask walked in step, each by its own element size, over
// the entries both hold.
struct FunctionWalk {
    fw::ReplyArrayView list, mask;
    // The smaller of the two counts: 8 entries with 6 masks give 6, so an index below it is valid
    // in both views. It must stay declared after the views, because members are initialised in
    // declaration order and this one reads both.
    size_t count;
    FunctionWalk(fw::Answer l, fw::Answer m)
        : list(l, KV8_CTRL_FUNC_INFO_BYTES), mask(m, KV8_CTRL_FUNC_INFO_BYTES),
          count(list.count() < mask.count() ? list.count() : mask.count())
    {
    }
    // Gives a pointer into the answer's own bytes, not a copy, so it must not outlive the answer.
    // Callers keep i below count.
    const KV8_CTRL_FUNC_INFO* entry(size_t i) const { return reinterpret_cast<const KV8_CTRL_FUNC_INFO*>(list.at(i)); }
    const KV8_CTRL_FUNC_INFO* maskOf(size_t i) const
    {
        return reinterpret_cast<const KV8_CTRL_FUNC_INFO*>(mask.at(i));
    }
};

// A fixed-size device text: at most width bytes, ended by its first NUL.
std::string boundedText(const char* field, size_t width)
{
    // No NUL within width means the text fills its field, and the whole width is taken. With width
    // 4, "AB" and a NUL give "AB", while "ABCD" gives all four characters.
    const void* end = std::memchr(field, 0, width);
    return std::string(field, end ? static_cast<const char*>(end) - field : width);
}

const char* yesNo(bool on) { return on ? "Yes" : "No"; }

}  // namespace

// Reads the list and its mask into the two members at the first call; later calls return 0 without
// asking the controller. Every list method here calls this first, so they all see the same
// snapshot, and a change made on the controller afterwards does not show in it.
uint32_t CtrlDataManager::getKvCtrlFuncInfo()
{
    debugLog(3, "CtrlDataManager::getKvCtrlFuncInfo Entering");
    if (m_ctrlFuncInfo)
        return 0;
    // On failure the facade leaves both null: the next call reads again.
    const uint32_t status =
        VantorumFacade::getInstance()->getControllerFunctionInfo(m_ctrlId, &m_ctrlFuncInfo, &m_populatedCtrlFuncInfo);
    debugLog(3, "CtrlDataManager::getKvCtrlFuncInfo Exiting retCode:%d", static_cast<int>(status));
    return status;
}

// Writes count only when a list is held; after a failure the caller's value stands, so it should
// be set beforehand.
uint32_t CtrlDataManager::getCtrlFunctionCount(uint16_t& count)
{
    const uint32_t status = getKvCtrlFuncInfo();
    if (status == 0 && m_ctrlFuncInfo)
        count = static_cast<uint16_t>(fw::ReplyArrayView(m_ctrlFuncInfo, KV8_CTRL_FUNC_INFO_BYTES).count());
    return status;
}

// The index is a position in the list, not a function id. A position past the end leaves id
// untouched and still returns 0, so the status alone does not tell whether an id was written.
uint32_t CtrlDataManager::getCtrlFunctionIDByIndex(uint8_t index, uint8_t& id)
{
    const uint32_t status = getKvCtrlFuncInfo();
    if (status != 0 || !m_ctrlFuncInfo)
        return status;
    // The list is passed as its own mask because only entries are read here, which makes count
    // simply the length of the list.
    FunctionWalk walk(m_ctrlFuncInfo, m_ctrlFuncInfo);
    if (index < walk.count)
        id = walk.entry(index)->functionId;
    return status;
}

// False covers three cases: the function is disabled, the id is not in the list, or the list could
// not be read. The populated mask is not consulted.
bool CtrlDataManager::isCtrlFunctionEnabled(uint8_t id)
{
    if (getKvCtrlFuncInfo() != 0 || !m_ctrlFuncInfo)
        return false;
    FunctionWalk walk(m_ctrlFuncInfo, m_ctrlFuncInfo);
    for (size_t i = 0; i < walk.count; ++i) {
        const KV8_CTRL_FUNC_INFO* e = walk.entry(i);
        if (e->functionId == id)
            return (e->flags & KV8_CTRL_FUNC_ENABLED) != 0;
    }
    return false;
}

// The function option may occur several times; find is asked for occurrence 0, 1, 2 and so on
// until it returns null.
bool CtrlDataManager::isCtrlFunctionRequested(KeyValueFinder& options, uint8_t id)
{
    for (int i = 0; KeyValue* option = options.find(TOKEN_OBJ_FUNC, i); ++i)
        if (static_cast<uint8_t>(option->getInt()) == id)
            return true;
    return false;
}

// Builds one display row from an entry and the mask entry at the same position. A nonzero mask
// field means the entry's field carries a value; otherwise the row shows "-", so that an
// unreported value is not mistaken for a real zero or "No".
void CtrlDataManager::formCtrlFunctionObject(json::Object& row, const uint8_t* entryBytes, const uint8_t* maskBytes)
{
    // Both records are copied out of the raw bytes, so the fields can be read whatever the
    // alignment of the source.
    KV8_CTRL_FUNC_INFO e, m;
    std::memcpy(&e, entryBytes, sizeof e);
    std::memcpy(&m, maskBytes, sizeof m);
    // The low five bits are the device, the top three the function: 0x23 gives device 3 and
    // function 1. On bus 0x3b with no populated segment the text becomes "----:3b:03:1".
    const unsigned device = e.pciDeviceFunction & 0x1F, function = e.pciDeviceFunction >> 5;
    char text[64];
    if (m.pciSegment != 0)
        std::snprintf(text, sizeof text, "%04x:%02x:%02x:%0x", e.pciSegment, e.pciBus, device, function);
    else
        std::snprintf(text, sizeof text, "----:%02x:%02x:%0x", e.pciBus, device, function);
    // The mask bit is tested before the value bit: a clear mask bit gives "-" whatever the entry
    // holds.
    auto flag = [&](uint8_t bit, const char* on, const char* off) {
        return json::String((m.flags & bit) == 0 ? "-" : (e.flags & bit) ? on : off);
    };
    row["FuncID"] = json::Number(e.functionId);
    row["PCI-Info"] = json::String(text);
    row["State"] = flag(KV8_CTRL_FUNC_ENABLED, "Enabled", "Disabled");
    row["Supervisor"] = flag(KV8_CTRL_FUNC_SUPERVISOR, yesNo(true), yesNo(false));
    row["IsCurrent"] = flag(KV8_CTRL_FUNC_CURRENT, yesNo(true), yesNo(false));
    row["FuncType"] = json::String(m.functionType == 0                            ? "-"
                                   : e.functionType == KV8_CTRL_FUNC_TYPE_NVME ? "NVMe"
                                                                                 : "MPI");
    row["IOCapable"] = flag(KV8_CTRL_FUNC_IO_CAPABLE, yesNo(true), yesNo(false));
    row["AUAssignCapable"] = flag(KV8_CTRL_FUNC_AU_ASSIGN, yesNo(true), yesNo(false));
    // Device texts are copied bounded: a name or serial may fill its field.
    row["Name"] = json::String(m.name[0] != 0 ? boundedText(e.name, sizeof e.name) : std::string("-"));
    row["MaxQueues"] = json::String(m.maxQueues != 0 ? std::to_string(e.maxQueues) : std::string("-"));
    row["MaxMSIXVector"] = json::String(m.maxMsixVectors != 0 ? std::to_string(e.maxMsixVectors) : std::string("-"));
    // A serial that is marked populated but starts with a NUL comes out empty and is shown as "-"
    // too.
    std::string serial = m.serialNumber[0] != 0 ? boundedText(e.serialNumber, sizeof e.serialNumber) : std::string();
    row["SerialNo"] = json::String(serial.empty() ? std::string("-") : serial);
}

// Adds the rows to the response object and one failure per requested id that gave no row. Apart
// from the all-functions value, id itself is not used for the lookup: the ids come from the
// function options.
int CtrlDataManager::getCtrlFunctionInfo(KeyValueFinder& options, uint8_t id, json::Array& failures)
{
    debugLog(3, "CtrlDataManager::getCtrlFunctionInfo Entering id:%d", id);
    const uint32_t status = getKvCtrlFuncInfo();
    if (status != 0)
        return static_cast<int>(status);
    json::Array rows;
    if (m_ctrlFuncInfo && m_populatedCtrlFuncInfo) {
        FunctionWalk walk(m_ctrlFuncInfo, m_populatedCtrlFuncInfo);
        auto rowOf = [&](size_t i) {
            // An entry whose mask has no function id counts as unpopulated. The full listing
            // passes over it silently, while a request by id turns the false into a failure.
            if (walk.maskOf(i)->functionId == 0)
                return false;
            json::Object row;
            formCtrlFunctionObject(row, walk.list.at(i), walk.mask.at(i));
            rows.pushBack(row);
            return true;
        };
        if (id == kAllFunctions) {
            for (size_t i = 0; i < walk.count; ++i)
                rowOf(i);
        } else {
            // Rows follow the order of the options, not of the list, and an id given twice yields
            // two rows.
            for (int n = 0; KeyValue* option = options.find(TOKEN_OBJ_FUNC, n); ++n) {
                const uint8_t wanted = static_cast<uint8_t>(option->getInt());
                bool shown = false;
                for (size_t i = 0; i < walk.count; ++i) {
                    if (walk.entry(i)->functionId != wanted)
                        continue;
                    shown = rowOf(i);
                    // The first entry with the wanted id decides, even when it turns out to be
                    // unpopulated.
                    break;
                }
                if (!shown) {
                    json::Object failure;
                    formFunctionStatusObject(wanted, -1, "Function Info", catalogueMessage(kMsgFunctionNotFound),
                                             failure, "CLI");
                    failures.pushBack(failure);
                }
            }
        }
    }
    // The key is added only when there is at least one row, so the response never carries an empty
    // table from here.
    if (!rows.empty())
        (*m_responseObject)["Multi Function Information"] = rows;
    // The array belongs to the caller, so failures already in it also make the result -1. Rows
    // that were found stay in the response either way.
    const int result = failures.empty() ? 0 : -1;
    debugLog(3, "CtrlDataManager::getCtrlFunctionInfo Exiting retCode:%d", result);
    return result;
}

// The caller provides the three buffers. The facade gets the addresses of this method's own
// pointer copies, so only what is written into the buffers reaches the caller, not a changed
// pointer.
uint32_t CtrlDataManager::getCtrlFunctionProperty(uint8_t id, uint8_t* current, uint8_t* populated,
                                                  uint8_t* modifiable)
{
    KV8_DCMD_MBOX mbox{};
    mbox.s[0] = id;
    return VantorumFacade::getInstance()->getControllerFuncProperties(m_ctrlId, &current, &populated, &modifiable,
                                                                      mbox);
}

// Takes the hold for this controller; endCtrlFunctionUpdate gives it back. setCtrlFunctionProperty
// does neither, so the caller has to bracket its update with the two.
uint32_t CtrlDataManager::beginCtrlFunctionUpdate() { return m_funcPropHold.take(m_controller); }

void CtrlDataManager::endCtrlFunctionUpdate() { m_funcPropHold.release(); }

uint32_t CtrlDataManager::setCtrlFunctionProperty(uint8_t* properties)
{
    KV8_DCMD_MBOX mbox{};
    // The ref field of the properties goes into the first mailbox word, so the buffer must already
    // hold the ref that belongs to the data being written. Copying bytes avoids any demand on the
    // buffer's alignment.
    std::memcpy(&mbox.w[0], properties + offsetof(KV8_CTRL_FUNC_PROPERTIES, ref), sizeof mbox.w[0]);
    return VantorumFacade::getInstance()->setControllerFuncProperties(m_ctrlId, properties, mbox);
}
