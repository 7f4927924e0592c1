// MPI 3 configuration-page readers, IOC Facts and the IO Unit Control request.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "storagelib/Vt8Internal.h"

namespace {

// Says what readPage does with the IOC status once the request itself went through. A failure of
// getConfigurationPage is returned before this is looked at.
enum class Judge {
    Logged,     // IOC status only logged; the caller judges
    Tested,     // IOCStatus & 0x7FFF != 0 fails with the configuration-page status
    IocPage2,   // any IOCStatus fails with 0x40000000
};

// Describes one page read. The getters below fill it by position, so a change in the order of the
// fields must be repeated in each of them.
struct PageRead {
    const char* name;
    uint8_t type;
    uint8_t number;
    uint8_t action;
    uint32_t address;
    // The size of the caller's buffer for the page. It is sent in 32-bit words in a 16-bit field,
    // so it should be a multiple of 4: 24 bytes go out as 6.
    uint32_t bytes;
    Judge judge;
    bool storeAllocFailure;
};

// Builds the configuration request, sends it and judges the answer as r.judge says. page must hold
// r.bytes bytes. callerDescriptor may be null; if given, it receives the status reply, so that the
// caller can read the IOC status itself.
uint32_t readPage(uint32_t ctrlId, const PageRead& r, void* page, void* callerDescriptor, uint64_t context,
                  VT8_CMD_RSP_T* rsp)
{
    vt8DebugLog(VT8_DBG_ENTRY_EXIT, "%s: Entry", r.name);
    Mpi3ConfigRequest req;
    std::memset(&req, 0, sizeof req);
    req.header.function = MPI3_FUNCTION_CONFIG;
    req.PageVersion = 0;
    req.PageNumber = r.number;
    req.PageType = r.type;
    req.Action = r.action;
    req.PageAddress = r.address;
    req.PageLength = static_cast<uint16_t>(r.bytes / 4);
    Mpi3StatusReplyDescriptor own;
    // Cleared so that a descriptor nobody filled reads as IOC status 0. A caller's own descriptor
    // is not cleared here.
    std::memset(&own, 0, sizeof own);
    auto* desc = callerDescriptor ? static_cast<Mpi3StatusReplyDescriptor*>(callerDescriptor) : &own;
    uint32_t rc = getConfigurationPage(ctrlId, &req, sizeof req, page, r.bytes, desc, context, rsp);
    // The descriptor is not judged after a failed request; the caller gets that failure unchanged.
    if (rc != 0)
        return rc;
    // The mask drops the top bit, so a status of 0x8000 alone passes while 0x8001 fails.
    if (r.judge == Judge::Tested && (desc->IOCStatus & MPI3_IOCSTATUS_STATUS_MASK) != 0) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: failed, pStatusReplyDescriptor->IOCStatus=0x%x retVal=0x%x", r.name,
                    desc->IOCStatus, VT8_STATUS_FW_CONFIG_PAGE);
        // rsp is optional. It gets the unmasked IOC status and log info, together with the page
        // type, number, action and length of the request, so the caller can tell which read was
        // refused.
        if (rsp != nullptr) {
            rsp->VTStatus = VT8_STATUS_FW_CONFIG_PAGE;
            rsp->VTExtStat = VT8_EXT_STAT_CONFIG_PAGE;
            rsp->fwStatus.mpiFunction = MPI3_FUNCTION_CONFIG;
            rsp->fwStatus.IOCStatus = desc->IOCStatus;
            rsp->fwStatus.IOCLogInfo = desc->IOCLogInfo;
            rsp->fwStatus.extStatus.cfgStat.pageVersion = 0;
            rsp->fwStatus.extStatus.cfgStat.pageNumber = r.number;
            rsp->fwStatus.extStatus.cfgStat.pageType = r.type;
            rsp->fwStatus.extStatus.cfgStat.action = r.action;
            rsp->fwStatus.extStatus.cfgStat.pageLength = req.PageLength;
        }
        return VT8_STATUS_FW_CONFIG_PAGE;
    }
    // Unlike the test above, this one uses no mask, so 0x8000 alone fails here, and rsp is left as
    // getConfigurationPage left it.
    if (r.judge == Judge::IocPage2 && desc->IOCStatus != 0) {
        vt8DebugLog(VT8_DBG_ERROR, " pStatusReplyDescriptor->IOCStatus - 0x%x pStatusReplyDescriptor->IOCLogInfo - 0x%x",
                    desc->IOCStatus, desc->IOCLogInfo);
        return VT8_STATUS_FW_IOC_PAGE2;
    }
    // A Logged read arrives here with any IOC status and returns 0, so its success means the
    // request went through, not that the page is valid.
    vt8DebugLog(VT8_DBG_DETAIL, "*  %s Settings - MPI Adapter 0x%x", r.name, ctrlId);
    vt8DebugLog(VT8_DBG_DETAIL, "IOC status = 0x%x", desc->IOCStatus);
    return 0;
}

// Joins a handle and its addressing form into a page address. Form 0 is the bare handle; the other
// forms add a base whose low 16 bits are clear, so the handle can't carry into the form bits. A
// base of 0 switches that form off. An unsupported form gives 0, the same value as form 0 with
// handle 0.
uint32_t formAddress(uint16_t handle, uint8_t form, uint32_t form1Base, uint32_t otherForm, uint32_t otherBase)
{
    if (form == 0)
        return handle;
    if (form == 1 && form1Base != 0)
        return form1Base + handle;
    if (form == otherForm && otherBase != 0)
        return otherBase + handle;
    return 0;
}

}  // namespace

// page must hold 24 bytes. No descriptor is handed in, so a nonzero IOC status appears in the
// debug log and not in the return value.
uint32_t getIOUnitPage0(uint32_t ctrlId, void* page, VT8_CMD_RSP_T* rsp)
{
    return readPage(ctrlId, {"getIOUnitPage0", MPI3_CONFIG_PAGETYPE_IO_UNIT, 0, 2, 0, 24, Judge::Logged, false}, page,
                    nullptr, 0, rsp);
}

uint32_t getIOUnitPage4(uint32_t ctrlId, void* page, VT8_CMD_RSP_T* rsp)
{
    return readPage(ctrlId, {"getIOUnitPage4", MPI3_CONFIG_PAGETYPE_IO_UNIT, 4, 2, 0, 32, Judge::Logged, false}, page,
                    nullptr, 0, rsp);
}

// page must hold 36 bytes, sent as 9 words. A refused read returns the configuration-page status
// and fills rsp if there is one.
uint32_t getIOUnitPage10(uint32_t ctrlId, void* page, uint64_t context, VT8_CMD_RSP_T* rsp)
{
    return readPage(ctrlId, {"getIOUnitPage10", MPI3_CONFIG_PAGETYPE_IO_UNIT, 10, 2, 0, 36, Judge::Tested, false},
                    page, nullptr, context, rsp);
}

// The length comes from the structure, so page must be at least that large and a change to
// Mpi3ManPage0 changes the request too.
uint32_t getManPage0(uint32_t ctrlId, void* page, uint64_t context, VT8_CMD_RSP_T* rsp)
{
    return readPage(ctrlId,
                    {"getManPage0", MPI3_CONFIG_PAGETYPE_MANUFACTURING, 0, 2, 0, sizeof(Mpi3ManPage0), Judge::Logged,
                     false},
                    page, nullptr, context, rsp);
}

uint32_t getManPage1(uint32_t ctrlId, void* page, uint64_t context, VT8_CMD_RSP_T* rsp)
{
    uint32_t rc = readPage(ctrlId,
                           {"getManPage1", MPI3_CONFIG_PAGETYPE_MANUFACTURING, 1, 2, 0, sizeof(Mpi3ManPage1),
                            Judge::Logged, false},
                           page, nullptr, context, rsp);
    // Dumped after a successful read alone, as the buffer may hold no page otherwise.
    if (rc == 0)
        vt8DebugHexDump(VT8_DBG_DUMP, "VPD", static_cast<uint8_t*>(page) + offsetof(Mpi3ManPage1, VPD), 512);
    return rc;
}

uint32_t getIOCPage0(uint32_t ctrlId, void* page, uint64_t context, VT8_CMD_RSP_T* rsp)
{
    return readPage(ctrlId, {"getIOCPage0", MPI3_CONFIG_PAGETYPE_IOC, 0, 2, 0, 28, Judge::Tested, false}, page,
                    nullptr, context, rsp);
}

// The one reader judged by IocPage2: any nonzero IOC status, unmasked, returns the status kept for
// this page.
uint32_t getIOCPage2(uint32_t ctrlId, void* page, VT8_CMD_RSP_T* rsp)
{
    return readPage(ctrlId, {"getIOCPage2", MPI3_CONFIG_PAGETYPE_IOC, 2, 2, 0, 32, Judge::IocPage2, false}, page,
                    nullptr, 0, rsp);
}

// The caller chooses length and action. page must hold length bytes, and length should be a
// multiple of 4 no larger than 65535 * 4 = 262140, or the 16-bit word count loses part of it.
uint32_t getSASIOUnitPage0(uint32_t ctrlId, void* page, uint32_t length, uint8_t action, uint64_t context,
                           VT8_CMD_RSP_T* rsp)
{
    return readPage(ctrlId,
                    {"getSASIOUnitPage0", MPI3_CONFIG_PAGETYPE_SAS_IO_UNIT, 0, action, 0, length, Judge::Tested, true},
                    page, nullptr, context, rsp);
}

// The same contract for length and action as getSASIOUnitPage0, with the PCIe page type.
uint32_t getPCIeIOUnitPage0(uint32_t ctrlId, void* page, uint32_t length, uint8_t action, uint64_t context,
                            VT8_CMD_RSP_T* rsp)
{
    return readPage(ctrlId,
                    {"getPCIeIOUnitPage0", MPI3_CONFIG_PAGETYPE_PCIE_IO_UNIT, 0, action, 0, length, Judge::Tested,
                     true},
                    page, nullptr, context, rsp);
}

uint32_t getSASExpanderPage0(uint32_t ctrlId, void* page, uint16_t handle, uint8_t form, uint64_t context,
                             VT8_CMD_RSP_T* rsp)
{
    // Form 1 adds 0x20000000, so handle 0x12 becomes 0x20000012. Form 0 passes the handle as it
    // is, and any other form gives address 0.
    uint32_t address = formAddress(handle, form, 0, 1, 0x20000000);
    vt8DebugLog(VT8_DBG_DETAIL, "%s: PageAddress(Form:Handle) : 0x%x ", __func__, address);
    return readPage(ctrlId,
                    {"getSASExpanderPage0", MPI3_CONFIG_PAGETYPE_SAS_EXPANDER, 0, 2, address, 64, Judge::Tested, true},
                    page, nullptr, context, rsp);
}

uint32_t getSASExpanderPage1(uint32_t ctrlId, uint16_t handle, void* page, uint8_t phy, uint64_t context,
                             VT8_CMD_RSP_T* rsp)
{
    // Form bits on top, the phy in bits 16 to 23 and the handle in the low 16: phy 3 of handle
    // 0x12 gives 0x10030012. The cast widens phy before the shift.
    uint32_t address = 0x10000000u | (uint32_t(phy) << 16) | handle;
    vt8DebugLog(VT8_DBG_DETAIL, "%s: PageAddress(Form:Handle) : 0x%x ", __func__, address);
    return readPage(ctrlId,
                    {"getSASExpanderPage1", MPI3_CONFIG_PAGETYPE_SAS_EXPANDER, 1, 2, address, 48, Judge::Tested, true},
                    page, nullptr, context, rsp);
}

uint32_t getPCIeSwitchPage0(uint32_t ctrlId, void* page, uint16_t handle, uint8_t form, uint64_t context,
                            VT8_CMD_RSP_T* rsp)
{
    // Uses the same two forms as the expander page 0, so form 1 with handle 9 gives 0x20000009.
    uint32_t address = formAddress(handle, form, 0, 1, 0x20000000);
    vt8DebugLog(VT8_DBG_DETAIL, "%s: PageAddress(Form:Handle) : 0x%x ", __func__, address);
    return readPage(ctrlId,
                    {"getPCIeSwitchPage0", MPI3_CONFIG_PAGETYPE_PCIE_SWITCH, 0, 2, address, 32, Judge::Tested, true},
                    page, nullptr, context, rsp);
}

uint32_t getPCIeSwitchPage1(uint32_t ctrlId, uint16_t handle, void* page, uint8_t port, uint64_t context,
                            VT8_CMD_RSP_T* rsp)
{
    // The port takes the place the phy has in the expander address: port 2 of handle 9 gives
    // 0x10020009.
    uint32_t address = 0x10000000u | (uint32_t(port) << 16) | handle;
    vt8DebugLog(VT8_DBG_DETAIL, "%s: PageAddress(Form:Handle) : 0x%x ", __func__, address);
    return readPage(ctrlId,
                    {"getPCIeSwitchPage1", MPI3_CONFIG_PAGETYPE_PCIE_SWITCH, 1, 2, address, 28, Judge::Tested, true},
                    page, nullptr, context, rsp);
}

uint32_t getEnclosurePage0(uint32_t ctrlId, void* page, uint16_t handle, uint8_t form, void* descriptor,
                           VT8_CMD_RSP_T* rsp)
{
    // Form 1 adds 0x10000000 here, not 0x20000000 as for expanders and switches: handle 5 gives
    // 0x10000005.
    uint32_t address = formAddress(handle, form, 0x10000000, 1, 0x10000000);
    vt8DebugLog(VT8_DBG_DETAIL, "%s: PageAddress(Form:Handle) : 0x%x ", __func__, address);
    return readPage(ctrlId,
                    {"getEnclosurePage0", MPI3_CONFIG_PAGETYPE_ENCLOSURE, 0, 2, address, 40, Judge::Logged, false},
                    page, descriptor, 0, rsp);
}

// A nonzero IOC status does not change the return value, so a caller that must know whether the
// device page is valid passes a descriptor and reads IOCStatus from it.
uint32_t getDevicePage0(uint32_t ctrlId, void* page, uint16_t handle, uint8_t form, void* descriptor,
                        uint64_t context, VT8_CMD_RSP_T* rsp)
{
    // Form 2 is the one with a base here: handle 0x15 gives 0x20000015. Form 1 gives address 0,
    // because its base is 0.
    uint32_t address = formAddress(handle, form, 0, 2, 0x20000000);
    vt8DebugLog(VT8_DBG_DETAIL, "%s: PageAddress(Form:Handle) : 0x%x ", __func__, address);
    return readPage(ctrlId, {"getDevicePage0", MPI3_CONFIG_PAGETYPE_DEVICE, 0, 2, address, 64, Judge::Logged, false},
                    page, descriptor, context, rsp);
}

// Not a configuration page, but sent through the same getConfigurationPage call with its own
// function code. facts112 must hold sizeof(Mpi3IOCFactsData) bytes.
uint32_t getIOCFacts(uint32_t ctrlId, void* facts112, uint64_t context, VT8_CMD_RSP_T* rsp)
{
    Mpi3StatusReplyDescriptor desc;
    std::memset(&desc, 0, sizeof desc);
    Mpi3IOCFactsRequest req;
    std::memset(&req, 0, sizeof req);
    req.header.function = MPI3_FUNCTION_IOC_FACTS;
    uint32_t rc = getConfigurationPage(ctrlId, &req, sizeof req, facts112, sizeof(Mpi3IOCFactsData), &desc, context,
                                       rsp);
    if (rc == 0) {
        Mpi3IOCFactsData f;
        // Copied to a local structure for the log lines, so the caller's buffer needs no
        // particular alignment.
        std::memcpy(&f, facts112, sizeof f);
        vt8DebugLog(VT8_DBG_DETAIL, "IOC Facts data - MPI Adapter 0x%x", ctrlId);
        vt8DebugLog(VT8_DBG_DETAIL, "IOC number - %d, request frame size - %d, reply frame size - %d, exceptions - 0x%x",
                    f.IOCNumber, f.IOCRequestFrameSize, f.ReplyFrameSize, f.IOCExceptions);
        vt8DebugLog(VT8_DBG_DETAIL, "Personality - %d", static_cast<int>(f.Flags & 0xF));
    }
    vt8DebugLog(VT8_DBG_ENTRY_EXIT, "%s: Exit retVal=0x%x", __func__, rc);
    return rc;
}

// Sends the caller's IO Unit Control request and copies the answer to reply, which must hold
// replyLength bytes. request64 must hold a whole request; it is copied, so setting the function
// code leaves the caller's block unchanged.
uint32_t sendIOUnitControlReq(uint32_t ctrlId, void* reply, uint32_t replyLength, uint64_t, uint32_t* comStatus,
                              const void* request64)
{
    Mpi3IOUnitControlRequest req;
    std::memcpy(&req, request64, sizeof req);
    req.header.function = MPI3_FUNCTION_IO_UNIT_CONTROL;
    // The 4 bytes in front of the reply belong to the driver's answer: byte 0 tells its kind, and
    // the reply proper starts at offset 4.
    std::vector<uint8_t> raw(replyLength + 4, 0);
    std::vector<uint8_t> listBytes(vt8BufEntryListSize(1), 0);
    auto* list = reinterpret_cast<Vt8BufEntryList*>(listBytes.data());
    list->numOfEntries = 1;
    list->bufEntry[0].bufType = VT8_BUF_TYPE_MPI_REPLY_OR_STATUS;
    list->bufEntry[0].bufLength = replyLength + 4;
    list->bufEntry[0].buffer = vt8BufAddr(raw.data());
    VT8_CMD_RSP_T own;
    std::memset(&own, 0, sizeof own);
    Vt8MpiCommand cmd;
    // cmd holds pointers to own, the entry list, raw and req, so all of them must live until
    // issueMpiCallToDriver returns.
    cmd.pVt8Rsp = &own;
    cmd.ctrlId = ctrlId;
    // Counted in 32-bit words: 16 * 4 = 64 bytes of request.
    cmd.msgWords = 16;
    cmd.timeout = 0;
    cmd.bufEntryList = list;
    cmd.mpiMsg = &req;
    uint32_t rc = issueMpiCallToDriver(&cmd);
    vt8DebugLog(VT8_DBG_DETAIL, "MPI Reply Type = 0x%x", raw[0]);
    // Runs after a failed call too; raw started as zeros, so whatever the driver did not write
    // reaches the caller as 0.
    std::memcpy(reply, raw.data() + 4, replyLength);
    vt8DebugHexDump(VT8_DBG_DUMP, "pMpi3IOUnitControlReply", reply, replyLength);
    uint16_t ioc = 0;
    uint32_t log = 0;
    bool known = vt8ReplyIOCStatus(raw.data(), raw.size(), &ioc, &log);
    // Written on a failed call only, so the caller should preset it. The test stands before rc is
    // replaced below, so an IOC status failure alone leaves *comStatus untouched.
    if (rc != 0 && comStatus)
        *comStatus = own.comStatus;
    // A nonzero IOC status takes precedence: it replaces even an error code the call itself
    // returned.
    if (known && ioc != 0) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: pMpiReply->IOCStatus 0x%x", __func__, ioc);
        rc = VT8_STATUS_FW_IO_UNIT_CONTROL;
    } else if (rc == 0) {
        vt8DebugLog(VT8_DBG_DETAIL, "IO UNIT Control Reply - MPI Adapter 0x%x", ctrlId);
        if (raw[0] == MPI3_REPLY_KIND_STATUS) {
            // A bare status answer carries no values.
            std::memset(reply, 0, replyLength);
        }
    }
    vt8DebugLog(VT8_DBG_ENTRY_EXIT, "%s: Exit retVal 0x%x", __func__, rc);
    return rc;
}
