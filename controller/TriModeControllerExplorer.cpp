#include "controller/TriModeControllerExplorer.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "base/Memory.h"
#include "output/ResultReporter.h"
#include "output/DebugLog.h"
#include "output/FailedReads.h"
#include "transport/LibraryCall.h"
#include "transport/Vt8ResponseData.h"
#include "facade/VantorumFacade.h"
#include "storagelib/abi/Kv8CtrlFunc.h"
#include "storagelib/abi/Kv8CtrlRecords.h"
#include "storagelib/abi/Vt8LibTypes.h"

namespace {
uint8_t multiFunctionSystem = 0;

constexpr uint32_t kListFirstSize = 1024;

template <typename T>
T readAt(const uint8_t* base, size_t offset)
{
    T v;
    std::memcpy(&v, base + offset, sizeof(T));
    return v;
}

void fillInitPacket(LibCmdParam* packet, uint8_t* list, uint32_t listSize)
{
    std::memset(packet, 0, vt8LibCmdParamSize(2));
    packet->cmdType = VT8_CMD_TYPE_LIB;
    packet->cmd = VT8_INIT_LIB;
    packet->ctrlId = 0;
    packet->numDataBufElements = 2;
    packet->smallParams[0] = 1;   // utility type of the command layer
    _VT8_DATA_BUF_T* d = packet->databuf;
    std::memset(&d[0], 0, sizeof(d[0]));
    d[1] = VantorumFacade::getInstance()->makeDataBuf(list, listSize, VT8_DATA_FLAG_OUT_OF_LIB);
}

// Any set bit in the ceil(n / 32) words of a query bitmap's n valid bits,
// ignoring the bits of the first byte in ignoreFirstByte. The words are
// read within what arrived.
bool anyBitSet(fw::Answer bitmap, uint8_t ignoreFirstByte)
{
    const fw::Answer words = fw::BitmapView(bitmap).words();
    for (size_t k = 0; k < words.arrived(); ++k) {
        uint8_t b = words.bytes()[k];
        if (k == 0)
            b &= static_cast<uint8_t>(~ignoreFirstByte);
        if (b)
            return true;
    }
    return false;
}

// The firmware's refusal of the controller information by a PCI function
// that is not its controller's supervisor: the extended status "supported
// only in the supervisor function".
constexpr uint32_t kExtSupervisorOnly = 0x34;

bool refusedAsNonSupervisor(int64_t result)
{
    const Vt8ResponseData* last = ResponseHandler::record();
    return result != 0 && last != nullptr && last->dcmd_stat_ext_error == kExtSupervisorOnly;
}

// The code and text of a library status that a list entry carries (a
// controller whose adapter information could not be read).
int64_t decodeListedFailure(uint32_t status, uint32_t err, std::string& text)
{
    std::vector<uint8_t> raw(vt8LibCmdParamSize(1), 0);
    LibCmdParam* packet = reinterpret_cast<LibCmdParam*>(raw.data());
    packet->cmdType = VT8_CMD_TYPE_LIB;
    packet->cmdRsp.VTStatus = status;
    packet->cmdRsp.comStatus = err;
    ResponseHandler::checkVt8Response(packet);
    Vt8ResponseData outcome;
    ResponseHandler::getVt8ResponseData(outcome);
    text = outcome.message;
    return outcome.errorCode != 0 ? outcome.errorCode : static_cast<int64_t>(status != 0 ? status : 0xFF);
}

}  // namespace

TriModeControllerExplorer::TriModeControllerExplorer() {}

TriModeControllerExplorer::~TriModeControllerExplorer() { delete[] ctrlList_; }

TriModeControllerExplorer* TriModeControllerExplorer::getInstance()
{
    static TriModeControllerExplorer instance;
    return &instance;
}

void TriModeControllerExplorer::setLibraryEntryOverride(Vt8LibraryEntry entry)
{
    ::setLibraryEntryOverride(entry);
}

void TriModeControllerExplorer::resetForTests()
{
    delete[] ctrlList_;
    ctrlList_ = nullptr;
    idList_ = nullptr;
    clearLibraryEntry();
    initialised_ = 0;
    discoveryStatus_ = 0;
    discoveryText_.clear();
    multiFunctionSystem = 0;
}

uint8_t TriModeControllerExplorer::isMultiFunctionSystem() { return multiFunctionSystem; }

uint32_t TriModeControllerExplorer::callLibrary(LibCmdParam* packet)
{
    return ::callLibrary(packet);
}

uint32_t TriModeControllerExplorer::initLibrary(uint8_t** ctrlList)
{
    if (initialised_ == 1)
        return 0;
    // From here the run reads controllers and its heap grows by megabytes.
    vtHeapInLargePages();
    LibCmdParam* packet = reinterpret_cast<LibCmdParam*>(new uint8_t[vt8LibCmdParamSize(2)]);
    uint32_t listSize = kListFirstSize;
    uint8_t* list = new uint8_t[listSize]();
    storeLibraryEntry();

    fillInitPacket(packet, list, listSize);
    debugLog(4, "TriModeControllerExplorer::initLibrary - Issuing VT8_INIT_LIB...");
    uint32_t status = callLibrary(packet);
    debugLog(4, "TriModeControllerExplorer::initLibrary - VT8_INIT_LIB returned:%d", status);

    if (status == 0) {
        const VT8_API_HEADER_ARRAY* h = reinterpret_cast<const VT8_API_HEADER_ARRAY*>(list);
        uint32_t size = static_cast<uint32_t>(h->availableNumberOfElements) * h->sizeOfEachElementInBytes + 8;
        if (size > kListFirstSize) {
            delete[] list;
            listSize = size;
            list = new uint8_t[listSize]();
            fillInitPacket(packet, list, listSize);
            debugLog(4, "TriModeControllerExplorer::initLibrary - ReIssuing VT8_INIT_LIB...");
            status = callLibrary(packet);
        }
    }
    discoveryStatus_ = status;
    discoveryText_.clear();
    if (status != 0) {
        ResponseHandler::checkVt8Response(packet);
        Vt8ResponseData outcome;
        ResponseHandler::getVt8ResponseData(outcome);
        discoveryText_ = outcome.message;
        debugLog(1, "TriModeControllerExplorer::initLibrary - discovery failed, status 0x%x: %s", status,
                 discoveryText_.c_str());
    }
    delete[] reinterpret_cast<uint8_t*>(packet);
    if (status == 0) {
        *ctrlList = list;
        ctrlListSize_ = listSize;
        initialised_ = 1;
    } else {
        delete[] list;
        initialised_ = 0;
    }
    return status;
}

ArrayList<ControllerId*>* TriModeControllerExplorer::explore()
{
    const FailedReadsToldElsewhere discovery;
    debugLog(4, "TriModeControllerExplorer::explore - Initializing the VT8 library...");
    uint8_t* list = nullptr;
    uint32_t status = initLibrary(&list);
    if (status != 0)
        return nullptr;
    if (!list) {
        debugLog(4, "TriModeControllerExplorer::explore - Controller count is 0. Exiting the TriModeCtrlExplorer");
        return nullptr;
    }
    delete[] ctrlList_;
    ctrlList_ = list;
    if (reinterpret_cast<const VT8_API_HEADER_ARRAY*>(list)->availableNumberOfElements == 0) {
        debugLog(4, "TriModeControllerExplorer::explore - Controller count is 0. Exiting the TriModeCtrlExplorer");
        return nullptr;
    }
    fillCtrlIdList();
    ArrayList<ControllerId*>* ids = idList_;
    idList_ = nullptr;
    if (ids && ids->getCount() == 0) {
        debugLog(4, "TriModeControllerExplorer::explore - Controller count is 0");
        delete ids;
        ids = nullptr;
    }
    return ids;
}

uint32_t TriModeControllerExplorer::getCtrlWorkingState(uint8_t iocState, uint8_t bootMode, uint16_t condition,
                                                        uint32_t reasonCode)
{
    debugLog(4, "TriModeControllerExplorer::getCtrlWorkingState Entering - IOCState:0x%x CtrlCondition:0x%x bootMode:%d ReasonCode:0x%x",
           iocState, condition, bootMode, reasonCode);
    switch (iocState) {
    case 0:
        return CTRL_STATE_BUSY;
    case 1:
        return CTRL_STATE_RESET;
    case 3:
        return CTRL_STATE_READY;
    case 2:
        if (bootMode == 1)
            return CTRL_STATE_TAMPERED;
        if (bootMode == 2)
            return CTRL_STATE_INVALID;
        return condition == 7 ? CTRL_STATE_FAULT_UNRECOVERABLE : CTRL_STATE_UNKNOWN_FAULT;
    default:
        return CTRL_STATE_UNKNOWN;
    }
}

uint32_t TriModeControllerExplorer::getControllerMode(uint32_t ctrlId, uint8_t adapterMode, uint8_t& personality,
                                                      uint8_t& oemId, uint8_t& safeMode, uint8_t& mfSupp,
                                                      std::string& serialNo)
{
    uint8_t* staticInfo = new uint8_t[KV8_CTRL_STATIC_INFO_BYTES]();
    uint8_t* dynamicInfo = new uint8_t[KV8_CTRL_DYNAMIC_INFO_BYTES]();
    uint8_t* oemBlock = new uint8_t[KV8_CTRL_INFO_EXTRA_BYTES]();
    uint8_t* staticMask = new uint8_t[KV8_CTRL_STATIC_INFO_BYTES]();
    uint8_t* dynamicMask = new uint8_t[KV8_CTRL_DYNAMIC_INFO_BYTES]();
    fw::HeldAnswer receptacles;
    uint32_t status = VantorumFacade::getInstance()->getControllerInfo(
        ctrlId, &staticInfo, &dynamicInfo, &receptacles, &oemBlock, &staticMask, &dynamicMask);
    if (status == 0) {
        uint16_t maxLds = static_cast<uint16_t>(kv8Value(staticInfo, kv8si::maxLds));
        oemId = static_cast<uint8_t>(kv8Value(staticInfo, kv8si::oemId));
        safeMode = static_cast<uint8_t>(kv8Value(dynamicInfo, kv8di::safeModeBoot));
        if (staticInfo[kv8si::serialNumberOffset] != 0)
            serialNo = printableChars(staticInfo + kv8si::serialNumberOffset, KV8_CTRL_SERIAL_BYTES);
        debugLog(4, "TriModeControllerExplorer::getControllerMode - maxLds:%d OEM:%d inSafeMode:%d", maxLds, oemId,
               safeMode);
        personality = maxLds != 0 ? 2 : 0;
        if (kv8Value(staticInfo, kv8si::adapterOperations::supportMultiFunction)) {
            mfSupp = 1;
            multiFunctionSystem = 1;
        }
    }
    delete[] staticInfo;
    delete[] dynamicInfo;
    delete[] oemBlock;
    delete[] staticMask;
    delete[] dynamicMask;
    if (adapterMode == 2)
        personality = 2;
    return status;
}

uint32_t TriModeControllerExplorer::getFWCompatibility(uint32_t ctrlId, uint8_t& compatError, uint8_t& compatWarning)
{
    VantorumFacade* facade = VantorumFacade::getInstance();
    auto query = [&](uint8_t type, fw::HeldAnswer* bitmap) {
        KV8_QUERY_BLOCK block;
        std::memset(&block, 0, sizeof(block));
        block.b[0] = type;
        return facade->getQueryList(ctrlId, bitmap, block);
    };

    // Status of one feature query, and whether it flags anything outside
    // the ignored bits of the first byte.
    auto flagged = [&](uint8_t type, uint8_t ignoreFirstByte, bool& set) {
        fw::HeldAnswer bitmap;
        uint32_t status = query(type, &bitmap);
        set = status == 0 && anyBitSet(bitmap, ignoreFirstByte);
        return status;
    };

    fw::HeldAnswer bitmap;
    uint32_t status = query(KV8_QUERY_TYPE_QUERY_LIST, &bitmap);
    if (status != 0) {
        compatError = 1;
        return status;
    }

    bool set = false;
    compatError = 0;
    status = flagged(KV8_QUERY_TYPE_FEATURE_COMPATIBILITY_ERROR, 0, set);
    if (status != 0 || set) {
        compatError = 1;
        return status;
    }

    // Bits 0 and 1 of the first byte are warnings that do not matter here.
    status = flagged(KV8_QUERY_TYPE_FEATURE_COMPATIBILITY_WARNING, 0x03, set);
    compatWarning = (status != 0 || set) ? 1 : 0;
    return status;
}

uint32_t TriModeControllerExplorer::getControllerSerialNo(uint32_t ctrlId, std::string& serialNo)
{
    fw::HeldAnswer funcList;
    fw::HeldAnswer funcMask;
    uint32_t status = VantorumFacade::getInstance()->getControllerFunctionInfo(ctrlId, &funcList, &funcMask);
    if (status == 0) {
        constexpr size_t kSerialAt = offsetof(KV8_CTRL_FUNC_INFO, serialNumber);
        const fw::ReplyArrayView entries(funcList, sizeof(KV8_CTRL_FUNC_INFO));
        for (size_t i = 0; i < entries.count(); ++i) {
            const uint8_t* entry = entries.at(i);
            if ((entry[offsetof(KV8_CTRL_FUNC_INFO, flags)] & KV8_CTRL_FUNC_CURRENT) && entry[kSerialAt] != 0)
                serialNo = printableChars(entry + kSerialAt, KV8_CTRL_FUNC_SERIAL_BYTES);
        }
    }
    return 0;
}

void TriModeControllerExplorer::isNonSupervisorController()
{
    debugLog(3, "TriModeControllerExplorer::isNonSupervisorController Entering");
    if (!idList_)
        return;
    uint16_t n = idList_->getCount();
    for (uint16_t i = 0; i < n; ++i) {
        TriModeCtrlId* a = static_cast<TriModeCtrlId*>(idList_->get(i));
        if (a->getMFSupp() != 1)
            continue;
        // Only an OEM id that was read passes on: a function whose own
        // information could not be read has none to give.
        if (!a->isOemKnown())
            continue;
        for (uint16_t j = 0; j < n; ++j) {
            if (j == i)
                continue;
            TriModeCtrlId* b = static_cast<TriModeCtrlId*>(idList_->get(j));
            if (b->getSerialNo() == a->getSerialNo())
                b->setOemId(a->getOemId());
        }
    }
}

uint32_t TriModeControllerExplorer::fillCtrlIdList()
{
    const VT8_API_HEADER_ARRAY* h = reinterpret_cast<const VT8_API_HEADER_ARRAY*>(ctrlList_);
    uint32_t count = h->availableNumberOfElements;
    uint32_t step = h->sizeOfEachElementInBytes;
    idList_ = new ArrayList<ControllerId*>(static_cast<unsigned short>(count));
    VantorumFacade* facade = VantorumFacade::getInstance();
    bool anyMultiFunction = false;

    for (uint32_t i = 0; i < count; ++i) {
        // Entries beyond what the library put into the held list are not read.
        size_t offset = 8 + static_cast<size_t>(i) * step;
        if (step < sizeof(VT8_CTRL_LIST_ENTRY_T) || offset + sizeof(VT8_CTRL_LIST_ENTRY_T) > ctrlListSize_)
            break;
        const uint8_t* entry = ctrlList_ + offset;
        VT8_CTRL_LIST_ENTRY_T listed;
        std::memcpy(&listed, entry, sizeof listed);
        const bool unreadable = listed.adapterStat.state == VT8_ADAPTER_STATE_FAILED &&
                                listed.adapterStat.condition == VT8_CONDITION_UNREADABLE;
        uint32_t workingState = CTRL_STATE_UNKNOWN;
        int64_t result = 0;
        std::string errorText, serialNo;
        uint8_t oemId = 0, safeMode = 0, compatError = 0, compatWarning = 0, mfSupp = 0;
        uint8_t adapterMode = static_cast<uint8_t>(readAt<uint32_t>(entry, 0));
        uint8_t personality = adapterMode;
        uint32_t ctrlId = readAt<uint32_t>(entry, 4);

        workingState = getCtrlWorkingState(entry[8], entry[9], readAt<uint16_t>(entry, 10), readAt<uint32_t>(entry, 16));
        bool infoRead = false;
        bool nonSupervisor = false;
        if (unreadable) {
            result = decodeListedFailure(listed.adapterStat.reasonCode[0], listed.adapterStat.reasonCode[1],
                                         errorText);
        } else if (workingState == CTRL_STATE_READY) {
            result = getControllerMode(ctrlId, adapterMode, personality, oemId, safeMode, mfSupp, serialNo);
            infoRead = result == 0;
            nonSupervisor = refusedAsNonSupervisor(result);
            if (result == 0)
                result = getFWCompatibility(ctrlId, compatError, compatWarning);
        }
        if (mfSupp == 1)
            anyMultiFunction = true;
        if (result != 0 && !unreadable) {
            Vt8ResponseData outcome;
            ResponseHandler::getVt8ResponseData(outcome);
            if (!outcome.message.empty())
                errorText = outcome.message;
            // An answer that arrived but could not be read names its record.
            const std::string unread = VantorumFacade::lastOutcome().unreadRecordText();
            if (!unread.empty())
                errorText = unread;
        }
        if (workingState == CTRL_STATE_READY && result != 0) {
            // A function of a multi-function controller that refuses the
            // information query takes its serial number from the function list.
            getControllerSerialNo(ctrlId, serialNo);
            mfSupp = 1;
        }
        debugLog(3, "TriModeControllerExplorer::fillCtrlIdList - Creating TriModeCtrlId object with personality:%d ctrlOverallState:%d retCode:0x%x isMFSupported=%d  ctrlOEM=%d",
               personality, workingState, static_cast<uint32_t>(result), mfSupp, oemId);

        // A controller whose adapter information could not be read has no
        // PCI location to read.
        uint32_t bus = 0;
        uint8_t device = 0, function = 0;
        if (!unreadable) {
            uint8_t* pci = new uint8_t[VT8_PCI_INFO_SIZE]();
            facade->getPCIInfo(ctrlId, &pci);
            bus = readAt<uint32_t>(pci, 8);
            device = pci[12];
            function = pci[13];
            delete[] pci;
        }

        TriModeCtrlId* id = new TriModeCtrlId(ctrlId, bus, device, function, personality, oemId, safeMode, serialNo,
                                              compatError, compatWarning, workingState, 255, result, errorText);
        if (infoRead)
            id->setOemId(oemId);
        if (unreadable)
            id->setPlaceUnknown();
        else if (result != 0 && !nonSupervisor)
            id->setFailedDiscovery();
        // Only a RAID personality makes a RAID controller. A controller
        // whose information could not be read keeps the adapter mode the
        // list gave (an HBA's is not 0): it is still served, as a
        // controller that is not RAID, so that it is shown with its failure
        // rather than left without a controller object.
        if (workingState != CTRL_STATE_READY)
            id->setCtrlType(18);
        else if (personality == 2)
            id->setCtrlType(17);
        else
            id->setCtrlType(18);
        id->setMFSupp(mfSupp);
        idList_->add(id);
    }
    if (anyMultiFunction)
        isNonSupervisorController();
    // A controller whose OEM id is still unknown may be another edition's:
    // where it falls among this edition's numbers is unknown. That holds for
    // a ready controller whose information could not be read (nor its
    // supervisor function's), and for one in a state that answers no query
    // when another controller follows it in the numbering: numbered, it
    // could move the numbers of those that follow. The last one keeps the
    // number its state message names, as no other number depends on it.
    const uint16_t listed = idList_->getCount();
    for (uint16_t i = 0; i < listed; ++i) {
        TriModeCtrlId* id = static_cast<TriModeCtrlId*>(idList_->get(i));
        if (!id->isPlaceKnown() || id->isOemKnown())
            continue;
        if (id->getWorkingState() == CTRL_STATE_READY || i + 1 < listed)
            id->setEditionUnknown();
    }
    return 0;
}

uint32_t TriModeControllerExplorer::linkLibrary()
{
    debugLog(3, "TriModeControllerExplorer::linkLibrary - cleanUp");
    if (initialised_ == 0)
        return 0;
    storeLibraryEntry();
    alignas(8) uint8_t raw[vt8LibCmdParamSize(1)];
    std::memset(raw, 0, sizeof(raw));
    LibCmdParam* packet = reinterpret_cast<LibCmdParam*>(raw);
    packet->cmdType = VT8_CMD_TYPE_LIB;
    packet->cmd = VT8_EXIT_LIB;
    debugLog(4, "TriModeControllerExplorer::linkLibrary - Issuing VT8_EXIT_LIB call...");
    return callLibrary(packet);
}
