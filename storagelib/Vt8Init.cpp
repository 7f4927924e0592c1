// Library start-up (initLib), the controller list (getCtrlList) and shut-down
// (exitLib), with the clean-up of the whole library and of one controller.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "storagelib/Vt8Devices.h"

namespace {

void printVersions()
{
    VT8_LIB_VERSION_T v;
    getLibraryVersion(&v);
    vt8DebugLog(VT8_DBG_DETAIL, "%s: Library version : %s%s%s%s%s", __func__, v.text[0], v.text[1], v.text[2],
                v.text[3], v.text[4]);
}

// Runs the OS discovery, then logs the state of each controller found. The loop only reports: a
// controller in a bad state stays in the table, and the return value comes from discoverCtrlOnOS()
// alone. It goes both to the caller and into cmdRsp.VTStatus.
uint32_t discoverCtrl(LibCmdParam* plcp)
{
    uint32_t rc = discoverCtrlOnOS();
    if (rc == 0)
        vt8DebugLog(VT8_DBG_DETAIL, "%s: OS specific controller discovery done retVal=0x%x", __func__, rc);
    for (uint32_t i = 0; i < gVT8System.m_ctrlEntryCount; ++i) {
        VT8_CTRL_T* c = nullptr;
        getSystemCtrlByPosition(i, &c);
        if (c == nullptr)
            continue;
        vt8DebugLog(VT8_DBG_DETAIL, "%s: Controller position %d, adapterStat.state 0x%x, adapterStat.condition 0x%x",
                    __func__, static_cast<int>(i), c->adapterStat.state, c->adapterStat.condition);
        if (c->adapterStat.state <= 1 ||
            (c->adapterStat.state == 2 && c->adapterStat.condition == VT8_CONDITION_NOT_RECOVERABLE))
            vt8DebugLog(VT8_DBG_WARN,
                        "%s: Controller %d in dead/UNKNOWN/RESET state; doesn't make sense to proceed further; skip to "
                        "next ctrl",
                        __func__, static_cast<int>(i));
    }
    gVT8System.m_utilityType = plcp->smallParams[0];
    vt8DebugLog(VT8_DBG_DETAIL, "%s: gVT8System.m_utilityType =0x%x, Exit retVal=0x%x", __func__,
                gVT8System.m_utilityType, rc);
    plcp->cmdRsp.VTStatus = rc;
    return rc;
}

// Stores the id as three bytes, lowest first, so 0x010203 becomes 03 02 01. Bits 24 and up are
// dropped. State, personality and reason codes are left for fillCtrlList() to set.
void setEntry(VT8_CTRL_LIST_ENTRY_T& e, uint32_t id)
{
    e.ctrlId[0] = static_cast<uint8_t>(id);
    e.ctrlId[1] = static_cast<uint8_t>(id >> 8);
    e.ctrlId[2] = static_cast<uint8_t>(id >> 16);
    e.libtype = 0;
}

// List entries carry no PCI address, so a side table is built from the system's controllers by
// position. Both sort passes then move table and list together. A list of zero or one entry
// returns at once.
uint32_t sortCtrlListBasedOnBDF(VT8_CTRL_LIST_T* list)
{
    uint32_t c = list->arrayHeader.numberOfArrayElements;
    if (c <= 1)
        return 0;
    std::vector<Vt8BdfEntry> temp(c + 1);
    for (uint32_t i = 0; i < c; ++i) {
        VT8_CTRL_T* r = nullptr;
        getSystemCtrlByPosition(i, &r);
        Vt8BdfEntry& t = temp[i];
        // A position without a controller gets the invalid id, which makes both sort passes leave
        // that slot where it is.
        t.ctrlID = r ? r->m_id : VT8_INVALID_CTRL_ID;
        t.bus = r ? r->pciBus : 0;
        t.device = r ? r->pciDevice : 0;
        t.function = r ? r->pciFunction : 0;
        t.segmentNo = r ? r->pciSegment : 0;
        vt8DebugLog(VT8_DBG_DETAIL, "%s: id = %d,bus=%d,dev=%d,func=%d,segmentNo=%u", "SortCtrlListBasedOnBDF",
                    static_cast<int>(t.ctrlID), t.bus, t.device, t.function, t.segmentNo);
    }
    SortCtrlListBasedOnSegmentNo(c, temp.data(), list->ctrlInfo);
    SortCtrlListBasedOnBDFPasses(c, temp.data(), list->ctrlInfo);
    vt8DebugLog(VT8_DBG_ENTRY_EXIT, "%s: Final Controller list/Bus after sort", "SortCtrlListBasedOnBDF");
    for (uint32_t i = 0; i < c; ++i)
        vt8DebugLog(VT8_DBG_DETAIL,
                    "%s: tempBDFCtrlList->ctrlInfoArray[i].ctrlID = %d,tempBDFCtrlList->ctrlInfoArray[i].segmentNo = "
                    "%u, tempBDFCtrlList->ctrlInfoArray[i].bus = %d ",
                    "SortCtrlListBasedOnBDF", static_cast<int>(temp[i].ctrlID), temp[i].segmentNo, temp[i].bus);
    return 0;
}

}  // namespace

// Exchange sort on the segment number, ascending. Segments 2,0,1 become 0,2,1 after the first
// outer step and 0,1,2 after the second. The loop tests i + 1 < count because count - 1 would wrap
// around for a count of zero.
void SortCtrlListBasedOnSegmentNo(uint32_t count, Vt8BdfEntry* temp, VT8_CTRL_LIST_ENTRY_T* list)
{
    for (uint32_t i = 0; i + 1 < count; ++i)
        for (uint32_t j = i + 1; j < count; ++j)
            if (temp[i].ctrlID != VT8_INVALID_CTRL_ID && temp[j].ctrlID != VT8_INVALID_CTRL_ID &&
                temp[i].segmentNo > temp[j].segmentNo) {
                // Both arrays must be swapped at the same indexes; otherwise a table row would no
                // longer describe the list entry beside it.
                std::swap(temp[i], temp[j]);
                std::swap(list[i], list[j]);
            }
}

// Swaps only entries of equal segment number, so the segment order set up by
// SortCtrlListBasedOnSegmentNo() survives this pass.
void SortCtrlListBasedOnBDFPasses(uint32_t count, Vt8BdfEntry* temp, VT8_CTRL_LIST_ENTRY_T* list)
{
    for (uint32_t i = 0; i + 1 < count; ++i)
        for (uint32_t j = i + 1; j < count; ++j)
            if (temp[i].ctrlID != VT8_INVALID_CTRL_ID && temp[j].ctrlID != VT8_INVALID_CTRL_ID &&
                temp[i].segmentNo == temp[j].segmentNo &&
                (temp[i].bus > temp[j].bus || temp[i].device > temp[j].device ||
                 temp[i].function > temp[j].function)) {
                std::swap(temp[i], temp[j]);
                std::swap(list[i], list[j]);
            }
}

// Builds the complete list in a work buffer, refreshing each controller's state on the way, and
// then copies out as much as the caller's buffer holds. With useDiscoveredState set, the driver is
// not asked for the adapter state. Trouble with one controller is logged but never fails the call;
// the return value is always 0.
uint32_t fillCtrlList(LibCmdParam* plcp, int useDiscoveredState)
{
    // VT8_INIT_LIB uses buffer 0 for its own input, so its list goes to buffer 1; other commands
    // receive the list in buffer 0.
    unsigned listIndex = plcp->cmd == VT8_INIT_LIB ? 1 : 0;
    VT8_DATA_BUF_T* lb = plcp->numDataBufElements > listIndex ? &plcp->databuf[listIndex] : nullptr;
    // out stays null when the buffer is absent or cannot hold the 8-byte header. The controllers
    // are still walked and their states updated then, but nothing is copied.
    uint8_t* out = (lb && vt8BufPtr(*lb) && lb->length >= 8) ? vt8BufPtr(*lb) : nullptr;
    uint32_t n = getCtrlCount();

    // An 8-byte header followed by 32 bytes per controller, all zeroed, so fields that are not
    // filled in below read as 0. Three controllers need 104 bytes.
    std::vector<uint8_t> work(8 + 32 * size_t(n), 0);
    auto* list = reinterpret_cast<VT8_CTRL_LIST_T*>(work.data());
    list->arrayHeader.info = VT8_HEADER_FILLED_ARRAY;
    list->arrayHeader.availableNumberOfElements = static_cast<uint16_t>(n);
    list->arrayHeader.numberOfArrayElements = static_cast<uint16_t>(n);
    list->arrayHeader.sizeOfEachElementInBytes = 32;

    // Answers with a header that has no entries behind it. The available count still tells the
    // caller how many controllers there are, and so how large a buffer to bring: 8 + 32 *
    // available.
    auto headerOnly = [&](uint16_t available) {
        VT8_API_HEADER_ARRAY h = list->arrayHeader;
        h.availableNumberOfElements = available;
        h.numberOfArrayElements = 0;
        if (out)
            std::memcpy(out, &h, sizeof h);
        plcp->cmdRsp.VTStatus = 0;
        plcp->cmdRsp.dataBufStatus.numberOfElements = plcp->numDataBufElements;
        vt8SetBufResult(plcp->cmdRsp, 0, 0, VT8_BUF_STATUS_FILLED);
        return 0u;
    };

    if (n == 0) {
        vt8DebugLog(VT8_DBG_DETAIL, "%s: No controllers found", __func__);
        return headerOnly(0);
    }
    vt8DebugLog(VT8_DBG_DETAIL, "%s: Controllers Discovered = %d, plcp->databuf[%u].length = %d", __func__,
                static_cast<int>(n), listIndex, lb ? static_cast<int>(lb->length) : 0);
    // Whole entries that fit behind the header: 40 bytes give 1, 100 bytes give 92 / 32 = 2, and
    // anything from 8 to 39 gives 0.
    uint32_t room = (out != nullptr) ? (lb->length - 8) / 32 : 0;
    // Such short buffers come from a repeated initLib(), which calls here before it checks any
    // lengths.
    if (out != nullptr && room == 0) {
        vt8DebugLog(VT8_DBG_DETAIL, "%s: Only header requested", __func__);
        return headerOnly(static_cast<uint16_t>(n));
    }

    std::vector<uint8_t> facts(sizeof(Mpi3IOCFactsData), 0);
    VT8_CMD_RSP_T scratch;
    uint32_t k = 0;
    // p walks the controller table and k the output, so skipped slots leave no gap in the list.
    // The k < n test keeps writes inside the work buffer, which has room for n entries only.
    for (uint32_t p = 0; p < gVT8System.m_ctrlEntryCount && k < n; ++p) {
        VT8_CTRL_T* ctrl = nullptr;
        getSystemCtrlByPosition(p, &ctrl);
        if (ctrl == nullptr || ctrl->m_id == VT8_INVALID_CTRL_ID)
            continue;
        VT8_CTRL_LIST_ENTRY_T& e = list->ctrlInfo[k];
        setEntry(e, ctrl->m_id);
        bool direct = false;
        // Asks the driver for the current adapter state, except for NVMe controllers and
        // unreadable ones. A reported state of 2 to 4 settles the matter and the IOC facts are not
        // fetched; the entry's personality then stays 0.
        if (!useDiscoveredState && !isCtrlUnreadable(ctrl)) {
            Vt8AdapterInfo info;
            std::memset(&info, 0, sizeof info);
            if (ctrl->driverType != VT8_DRIVER_TYPE_NVME && getCtrlAdapterInfo(ctrl->m_id, &info) == 0) {
                applyDriverAdapterState(ctrl, info.adp_state);
                direct = info.adp_state >= 2 && info.adp_state <= 4;
            }
        }
        // Fallback when the driver gave no conclusive state. A controller already marked failed is
        // not queried and is listed with the state it has.
        if (!direct && ctrl->adapterStat.state != VT8_ADAPTER_STATE_FAILED) {
            std::memset(facts.data(), 0, facts.size());
            std::memset(&scratch, 0, sizeof scratch);
            uint32_t rc = getIOCFacts(ctrl->m_id, facts.data(), plcp->context, &scratch);
            // A failed query does not drop the controller: it is still listed, with its last known
            // state and personality 0.
            if (rc != 0) {
                vt8DebugLog(VT8_DBG_ERROR, "%s: getIOCFacts failed with %d", __func__, static_cast<int>(rc));
            } else {
                Mpi3IOCFactsData f;
                // Copied into a real structure, so the fields are not read through a cast pointer
                // into a byte vector.
                std::memcpy(&f, facts.data(), sizeof f);
                applyIOCExceptions(ctrl, f.IOCExceptions);
                e.personality = f.Flags & MPI3_IOCFACTS_FLAGS_PERSONALITY_MASK;
            }
        }
        e.adapterStat.state = ctrl->adapterStat.state;
        e.adapterStat.condition = ctrl->adapterStat.condition;
        std::memcpy(e.adapterStat.reasonCode, ctrl->adapterStat.reasonCode, sizeof e.adapterStat.reasonCode);
        const uint32_t* reason = e.adapterStat.reasonCode;
        vt8DebugLog(VT8_DBG_DETAIL, "%s: [personality:ctrlId:libtype]=[0x%x:0x%x:0x%x]", __func__, e.personality,
                    ctrl->m_id, 0);
        vt8DebugLog(VT8_DBG_DETAIL, "%s: adapterStat [state:condition:[reasonCode[4]]]=[0x%x:0x%x:[0x%x:0x%x:0x%x:0x%x]",
                    __func__, e.adapterStat.state, e.adapterStat.condition, reason[0], reason[1], reason[2], reason[3]);
        ++k;
    }
    // With 5 controllers and room for 2, copied is 2 and the reported length is 8 + 64 = 72 bytes.
    uint32_t copied = n < room ? n : room;
    plcp->cmdRsp.dataBufStatus.numberOfElements = plcp->numDataBufElements;
    vt8SetBufResult(plcp->cmdRsp, 0, 8 + 32 * copied, VT8_BUF_STATUS_FILLED);
    // Must run on the full list before the copy, so that a short buffer receives the front of the
    // sorted list. It also takes its count from the work header, which is why the reduced count is
    // written only to the caller's copy below.
    sortCtrlListBasedOnBDF(list);
    if (out != nullptr) {
        std::memcpy(out, work.data(), 8 + 32 * size_t(copied));
        auto* h = reinterpret_cast<VT8_API_HEADER_ARRAY*>(out);
        h->numberOfArrayElements = static_cast<uint16_t>(copied);
    }
    return 0;
}

// Checks all parameters before touching global state, then sets up debug settings, mutexes and OS
// resources, discovers the controllers and prepares event strings, log data and the exception
// tree. Failures up to and including discovery are returned, apart from the OS resource step;
// later ones are only logged.
uint32_t initLib(LibCmdParam* plcp)
{
    VT8_CMD_RSP_T& rsp = plcp->cmdRsp;
    // A repeated call succeeds without checking its parameters and merely refreshes the controller
    // list, this time asking the driver for current states.
    if (isLibInitialized()) {
        fillCtrlList(plcp, 0);
        rsp.VTStatus = 0;
        return 0;
    }
    auto fail = [&](uint32_t rc) {
        rsp.VTStatus = rc;
        return rc;
    };
    uint32_t count = plcp->numDataBufElements;
    if (count >= 1)
        vt8SetBufResult(rsp, 0, 0, VT8_BUF_STATUS_PENDING);
    if (count > 2) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: numDataBufElements is %d", __func__, static_cast<int>(count));
        return fail(VT8_STATUS_DATA_BUF_COUNT_INVALID);
    }
    uint8_t utility = plcp->smallParams[0];
    if (utility == 0) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: WHO INIT is zero", __func__);
        return fail(VT8_STATUS_INVALID_PARAMETER);
    }
    // Only this utility type must supply an input buffer in slot 0, of at least 8 bytes and
    // flagged as input.
    if (utility == 2) {
        if (count == 0 || plcp->databuf[0].u.address == 0 || plcp->databuf[0].length == 0) {
            vt8DebugLog(VT8_DBG_ERROR, "%s: databuf[0] length 0x%x", __func__, count ? plcp->databuf[0].length : 0);
            return fail(VT8_STATUS_INVALID_DATA_BUF);
        }
        if (plcp->databuf[0].length < 8) {
            vt8DebugLog(VT8_DBG_ERROR, "%s: Insufficient length [argSize:actualSize] [%u:%lu]", __func__,
                        plcp->databuf[0].length, 8ul);
            return fail(VT8_STATUS_DATA_BUF_LENGTH);
        }
        if (plcp->databuf[0].flags != VT8_DATA_FLAG_IN_TO_LIB) {
            vt8DebugLog(VT8_DBG_ERROR, "%s: buffer[0] data flag is invalid", __func__);
            return fail(VT8_STATUS_INVALID_DATA_BUF_FLAG);
        }
    }
    // The list buffer is optional: a zero address or length skips these checks. If given, it must
    // hold the header and one entry, 8 + 32 = 40 bytes.
    if (count == 2 && plcp->databuf[1].u.address != 0 && plcp->databuf[1].length != 0) {
        if (plcp->databuf[1].length < 40) {
            vt8DebugLog(VT8_DBG_ERROR, "%s: Insufficient length [ctrlListSize:actualSize] [%u:%lu]", __func__,
                        plcp->databuf[1].length, 40ul);
            return fail(VT8_STATUS_DATA_BUF_LENGTH);
        }
        if (plcp->databuf[1].flags != VT8_DATA_FLAG_OUT_OF_LIB) {
            vt8DebugLog(VT8_DBG_ERROR, "%s: buffer[1] data flag is invalid", __func__);
            return fail(VT8_STATUS_INVALID_DATA_BUF_FLAG);
        }
    }

    // Debug settings are loaded only while no source is recorded, so a configuration already in
    // place is kept.
    if (gVT8Debug.configSource == 0) {
        initDebugSettings();
        readDebugConfig();
    }
    resetSystemState();
    vt8ForgetContracts();
    uint32_t rc = initializeMutexes();
    if (rc != 0)
        return fail(rc);
    initializeOSResources(&rsp);
    printVersions();
    vt8DebugLog(VT8_DBG_DETAIL,
                "%s: gVT8System.cmdResponsePollIntervalInMilliSeconds=%d, gVT8System.cmdResponsePollRetryCount=%d",
                __func__, static_cast<int>(gVT8System.cmdResponsePollIntervalInMilliSeconds),
                gVT8System.cmdResponsePollRetryCount);
    // Set ahead of discovery so that the value is in place while it runs; discoverCtrl() stores
    // the same parameter again at its end.
    gVT8System.m_utilityType = utility;
    rc = discoverCtrl(plcp);
    // Undoes the mutexes and driver handles. The initialized flag is not yet set at this point.
    if (rc != 0) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: discoverCtrl() failed, retVal=0x%x", __func__, rc);
        destroyMutexes();
        closeDriverHandles();
        return fail(rc);
    }
    // Passes 1 to use the states discovery has just recorded instead of querying the driver again.
    if (count == 2)
        fillCtrlList(plcp, 1);

    // A zero in smallParams[1] switches the print strings on, any other value off. If the table
    // cannot be built, start-up still goes on.
    gVT8Debug.printStringSwitch = plcp->smallParams[1] == 0 ? 1 : 0;
    if (plcp->smallParams[1] == 0) {
        uint32_t t = buildEventPrintStringTable(plcp);
        if (t != 0)
            vt8DebugLog(VT8_DBG_ERROR, "%s: buildEventPrintStringTable() failed, tmpVal=0x%x", __func__, t);
    }
    for (uint32_t i = 0; i < gVT8System.m_ctrlEntryCount; ++i) {
        VT8_CTRL_T* c = nullptr;
        getSystemCtrlByPosition(i, &c);
        if (c == nullptr || c->m_id == VT8_INVALID_CTRL_ID)
            continue;
        // Log data is enabled only for controllers in the operational or unknown state; an error
        // on one does not stop the rest.
        if (c->adapterStat.state != VT8_ADAPTER_STATE_OPERATIONAL && c->adapterStat.state != VT8_ADAPTER_STATE_UNKNOWN)
            continue;
        uint32_t err = 0;
        uint32_t t = enableLogData(c->m_id, 0, &err);
        if (t != 0)
            vt8DebugLog(VT8_DBG_ERROR, "%s: enableLogData() failed, tmpVal=0x%x", __func__, t);
    }
    vt8DebugLog(VT8_DBG_DETAIL, "%s: Building BST of exception list ", __func__);
    gVT8System.exceptionHdrTree = nullptr;
    // The last argument is the index of the final element. The count is cast to int before the
    // subtraction, so an empty list gives -1 and not a huge unsigned number.
    convertExceptionListArrayToBST(kDcmdExceptionList, 0, static_cast<int>(kDcmdExceptionCount) - 1);

    // Set only after all the steps above, because from here on initLib() takes the short path at
    // its top.
    setLibInitialized(1);
    rsp.VTStatus = 0;
    rsp.dataBufStatus.numberOfElements = count;
    // Replaces what fillCtrlList() left in slot 0, since on start-up that slot belongs to the
    // input buffer and not to the list.
    if (count >= 1) {
        if (utility == 2)
            vt8SetBufResult(rsp, 0, plcp->databuf[0].length, VT8_BUF_STATUS_FILLED);
        else
            vt8SetBufResult(rsp, 0, 0, VT8_BUF_STATUS_EMPTY);
    }
    if (count >= 2)
        vt8SetBufResult(rsp, 1, plcp->databuf[1].length, VT8_BUF_STATUS_FILLED);
    return 0;
}

// Validates buffer 0 and lets fillCtrlList() do the work with fresh driver states. The buffer must
// have room for at least one entry, so a header-only request is refused here.
uint32_t getCtrlList(LibCmdParam* plcp)
{
    VT8_CMD_RSP_T& rsp = plcp->cmdRsp;
    auto fail = [&](uint32_t rc) {
        rsp.VTStatus = rc;
        return rc;
    };
    if (plcp->numDataBufElements == 0) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: Exit, plcp->cmdRsp.VTStatus=0x%x", __func__, VT8_STATUS_DATA_BUF_COUNT_ZERO);
        return fail(VT8_STATUS_DATA_BUF_COUNT_ZERO);
    }
    vt8SetBufResult(rsp, 0, 0, VT8_BUF_STATUS_PENDING);
    VT8_DATA_BUF_T& b = plcp->databuf[0];
    if (b.u.address == 0 || b.length == 0)
        return fail(VT8_STATUS_INVALID_DATA_BUF);
    if (b.length < 40) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: Insufficient length [ctrlListSize:actualSize] [%u:%lu]", __func__, b.length,
                    40ul);
        return fail(VT8_STATUS_DATA_BUF_LENGTH);
    }
    if (b.flags != VT8_DATA_FLAG_OUT_OF_LIB) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: buffer[0] data flag is invalid", __func__);
        return fail(VT8_STATUS_INVALID_DATA_BUF_FLAG);
    }
    fillCtrlList(plcp, 0);
    rsp.VTStatus = 0;
    rsp.dataBufStatus.numberOfElements = plcp->numDataBufElements;
    // Only buffer 0 is used; results for further buffers are cleared. The second bound keeps an
    // oversized count from writing past the result array.
    for (uint32_t i = 1; i < plcp->numDataBufElements && i < VT8_MAX_DATA_BUFS; ++i) {
        rsp.dataBufStatus.dataBuffer[i].length = 0;
        rsp.dataBufStatus.dataBuffer[i].status = 0;
    }
    return 0;
}

// Releases what the controller owns but not the structure itself, which systemCleanUp() frees
// afterwards. Mutex errors are logged and the clean-up goes on, so the result is always 0.
uint32_t ctrlCleanUp(VT8_CTRL_T* ctrl)
{
    freePrintStringTree(ctrl->printStringTree);
    ctrl->printStringTree = nullptr;
    if (ctrl->printStringListNode != nullptr) {
        vt8DebugLog(VT8_DBG_DETAIL, "%s:\tpCtrl->printStringListNode is not NULL", __func__);
        freePrintStringList(ctrl->printStringListNode);
        ctrl->printStringListNode = nullptr;
    }
    std::free(ctrl->pDcmdCmdTimeoutArry);
    ctrl->pDcmdCmdTimeoutArry = nullptr;
    ctrl->dcmdTimeoutArrySize = 0;
    // This mutex does not exist for every controller, so a flag guards it; the other three are
    // destroyed unconditionally.
    if (ctrl->pelTableMutexCreated) {
        if (destroyMutex(&ctrl->pelTableMutex) != 0)
            vt8DebugLog(VT8_DBG_WARN, "%s: [pCtrl->pelTableMutex] destroyMutex failed %d", __func__, 1);
        ctrl->pelTableMutexCreated = 0;
    }
    if (destroyMutex(&ctrl->m_mutex) != 0)
        vt8DebugLog(VT8_DBG_WARN, "%s: [pCtrl->m_mutex] destroyMutex failed %d", __func__, 1);
    if (destroyMutex(&ctrl->aenCtrlMutex) != 0)
        vt8DebugLog(VT8_DBG_WARN, "%s: [pCtrl->aenCtrlMutex] destroyMutex failed %d", __func__, 1);
    if (destroyMutex(&ctrl->dcmdTimeoutArryMutex) != 0)
        vt8DebugLog(VT8_DBG_WARN, "%s: [pCtrl->dcmdTimeoutArryMutex] destroyMutex failed %d", __func__, 1);
    closeHandle(ctrl);
    return 0;
}

// Frees all controllers and the exception tree under the system mutex, then destroys that mutex.
// The result is that of the final destroyMutex() call.
uint32_t systemCleanUp()
{
    // If the lock cannot be taken, clean-up proceeds anyway; m is kept so that the release below
    // is skipped for a mutex that was not acquired.
    uint32_t m = acquireMutex(&gVT8System.m_systemMutex);
    if (m != 0)
        vt8DebugLog(VT8_DBG_WARN, "%s: failed to acquire regular mutex %d", __func__, static_cast<int>(m));
    VT8_CTRL_T* c = gVT8System.m_firstCtrlNode;
    while (c != nullptr) {
        // The link must be read before the node is freed.
        VT8_CTRL_T* next = c->next;
        ctrlCleanUp(c);
        std::free(c);
        c = next;
    }
    gVT8System.m_firstCtrlNode = nullptr;
    exceptionHdrTableCleanUp(gVT8System.exceptionHdrTree);
    // Runs with the system mutex still held, so the reset must leave that mutex usable for the
    // release and destroy that follow.
    resetSystemState();
    if (m == 0 && releaseMutex(&gVT8System.m_systemMutex) != 0)
        vt8DebugLog(VT8_DBG_WARN, "%s: failed to release regular mutex %d", __func__, 1);
    uint32_t rc = destroyMutex(&gVT8System.m_systemMutex);
    if (rc != 0)
        vt8DebugLog(VT8_DBG_WARN, "%s: destroyMutex failed %d", __func__, static_cast<int>(rc));
    return rc;
}

// Event registration and driver handles go first, then the controllers and global state. The debug
// log is destroyed last because the steps before it still write to it.
void exitLib()
{
    vt8DebugLog(VT8_DBG_ENTRY_EXIT, "%s: Entry", __func__);
    cleanUpAenRegistration();
    closeDriverHandles();
    systemCleanUp();
    vt8ForgetContracts();
    vt8DebugLog(VT8_DBG_ENTRY_EXIT, "%s: Exit", __func__);
    destroyDebugLog();
}
