// Firmware facts about one device that the library's own services read
// while they run inside a library command: the firmware's device id lists,
// a logical drive's size and progress, a drive's per-LUN information, its
// static and dynamic information with the contract of its information type,
// and the PCI address of the current controller function.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "storagelib/Vt8Devices.h"
#include "storagelib/abi/Answer.h"
#include "storagelib/abi/Kv8Structs.h"
#include "storagelib/services/WorkPacket.h"

namespace {

constexpr uint32_t KV8_DCMD_LD_INFO = 0x03020000;
constexpr uint32_t KV8_DCMD_LD_PROGRESS = 0x03080100;
constexpr uint32_t KV8_DCMD_CTRL_FUNCTIONS = 0x06010100;
constexpr size_t kFunctionArrayBytes = 104;
// The bytes of a function element the reader reaches, and how often lists
// that outgrew their buffers are read again.
constexpr size_t kFunctionRecord = 25;
constexpr unsigned kFunctionRereads = 3;
// The bytes of a logical drive's progress answer (a list of the operations
// running), and of each element the readers reach (the state at 12).
constexpr size_t kLdProgressRecord = 32;
constexpr size_t kLdProgressElementRead = 13;

uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// The result of a reader: the firmware's refusal, else the library status.
uint32_t readerResult(Vt8WorkPacket& w, uint32_t rc) { return vt8FirmwareCarriedOut(w.fwStatus()) ? rc : w.fwStatus(); }

// The records of a drive information read, as they are read: the static and
// dynamic records (buffers 2 and 4) whole, and the masks (7 and 8) whole or
// as a header that says the firmware left them empty. Empty when all
// arrived, else why not.
std::string driveRecordsUnfit(Vt8WorkPacket& w)
{
    const struct {
        uint32_t buffer;
        size_t size;
        const char* name;
        bool mask;
    } records[] = {{2, KV8_PD_STATIC_INFO_SIZE, "static information record", false},
                   {4, KV8_PD_DYNAMIC_INFO_SIZE, "dynamic information record", false},
                   {7, KV8_PD_STATIC_INFO_SIZE, "static information mask", true},
                   {8, KV8_PD_DYNAMIC_INFO_SIZE, "dynamic information mask", true}};
    for (const auto& r : records) {
        const fw::Answer answer(vt8BufPtr(w.get()->databuf[r.buffer]), w.arrived(r.buffer));
        if (r.mask && answer.holds(0, sizeof(VT8_API_HEADER_SINGLE)) &&
            vt8HeaderStatus(answer.bytes()[0]) == VT8_BUF_STATUS_EMPTY)
            continue;
        const fw::RecordView record(answer, r.size);
        if (!record.fits())
            return record.unfitWords(r.name);
    }
    return std::string();
}

}  // namespace

uint32_t getVt8DeviceList(uint32_t ctrlId, uint8_t queryType, uint32_t queryParameter, uint16_t* count,
                          uint16_t* ids, uint16_t capacity)
{
    if (ids == nullptr || count == nullptr)
        return VT8_STATUS_NULL_POINTER;
    std::vector<uint8_t> bitmap(VT8_DEVICE_LIST_BITMAP_BYTES, 0);
    Vt8WorkPacket w(ctrlId, KV8_DCMD_QUERY_LIST, 3, 0);
    w.frame().mbox.b[0] = queryType;
    w.frame().mbox.w[1] = queryParameter;
    w.set(2, bitmap.data(), static_cast<uint32_t>(bitmap.size()), VT8_DATA_FLAG_OUT_OF_LIB);
    uint32_t rc = sendDCMDPassthru(w.get());
    if (!vt8FirmwareCarriedOut(w.fwStatus())) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: query type %u refused, fwStatus=0x%x", __func__, queryType, w.fwStatus());
        return w.fwStatus();
    }
    *count = 0;
    ids[0] = 0;
    // The ids of the bits that arrived; a map whose count claims more than
    // arrived, or than its buffer holds, could not be read.
    const fw::BitmapView map(fw::Answer(bitmap.data(), w.arrived(2)), bitmap.size());
    if (!map.fits()) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: Could not read the query list (0x%x) of query type %u: %s", __func__,
                    KV8_DCMD_QUERY_LIST, queryType, map.unfitWords("device map", "devices").c_str());
        return rc != 0 ? rc : VT8_STATUS_DATA_BUF_LENGTH;
    }
    bool full = false;
    map.forEach([&](uint32_t b) {
        if (full)
            return;
        if (*count >= capacity) {
            vt8DebugLog(VT8_DBG_WARN, "%s: more than %u ids, the rest left out", __func__, capacity);
            full = true;
            return;
        }
        ids[(*count)++] = static_cast<uint16_t>(b);
    });
    // A failed read is a failure, even though it lists nothing.
    return rc;
}

uint32_t getVt8VirtualdriveInfo(uint32_t ctrlId, uint16_t targetId, void* record24, uint64_t context)
{
    uint8_t record[24] = {0};
    Vt8WorkPacket w(ctrlId, KV8_DCMD_LD_INFO, 3, context);
    w.frame().mbox.s[0] = targetId;
    w.set(2, record, sizeof record, VT8_DATA_FLAG_OUT_OF_LIB);
    uint32_t rc = readerResult(w, sendDCMDPassthru(w.get()));
    if (rc != 0)
        return rc;
    // The record is handed over only when all of it arrived.
    const fw::RecordView ld(fw::Answer(record, w.arrived(2)), sizeof record);
    if (!ld.fits()) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: Could not read the LD information (0x%x) of target %u: %s", __func__,
                    KV8_DCMD_LD_INFO, targetId, ld.unfitWords("LD information record").c_str());
        return VT8_STATUS_DATA_BUF_LENGTH;
    }
    if (record24 != nullptr)
        std::memcpy(record24, ld.bytes(), sizeof record);
    return 0;
}

uint32_t getLDProgress(uint32_t ctrlId, uint16_t targetId, void* record32, uint64_t context)
{
    if (record32 != nullptr)
        std::memset(record32, 0, kLdProgressRecord);
    uint8_t record[kLdProgressRecord] = {0};
    Vt8WorkPacket w(ctrlId, KV8_DCMD_LD_PROGRESS, 3, context);
    w.frame().mbox.s[0] = targetId;
    w.set(2, record, sizeof record, VT8_DATA_FLAG_OUT_OF_LIB);
    uint32_t rc = readerResult(w, sendDCMDPassthru(w.get()));
    if (rc != 0)
        return rc;
    // The list of operations is handed over only when every element it
    // places arrived with the fields read of it (an empty list: none runs).
    const fw::ReplyArrayView list(fw::Answer(record, w.arrived(2)), kLdProgressElementRead);
    if (!list.fits()) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: Could not read the LD progress (0x%x) of target %u: %s", __func__,
                    KV8_DCMD_LD_PROGRESS, targetId, fw::unfitWords(list.shape()).c_str());
        return VT8_STATUS_DATA_BUF_LENGTH;
    }
    if (record32 != nullptr)
        std::memcpy(record32, record, w.arrived(2));
    return 0;
}

uint32_t getPdStaticDynamicInfo(uint32_t ctrlId, uint16_t persistentId, uint8_t* staticInfo56, uint8_t* dynamicInfo64,
                                uint8_t* staticBitmap56, uint8_t* dynamicBitmap64, uint8_t* sesFlag,
                                uint16_t* lunCount, uint64_t context, VT8_CMD_RSP_T* rsp, uint8_t* countFailed)
{
    static const char* const me = "getPdStaticDynamicInfo";
    if (countFailed)
        *countFailed = 0;
    Vt8WorkPacket w(ctrlId, KV8_DCMD_PD_INFO_GET, 10, context);
    w.frame().mbox.s[0] = persistentId;
    w.set(2, staticInfo56, KV8_PD_STATIC_INFO_SIZE, VT8_DATA_FLAG_OUT_OF_LIB);
    w.set(4, dynamicInfo64, KV8_PD_DYNAMIC_INFO_SIZE, VT8_DATA_FLAG_OUT_OF_LIB);
    w.set(7, staticBitmap56, KV8_PD_STATIC_INFO_SIZE, VT8_DATA_FLAG_OUT_OF_LIB);
    w.set(8, dynamicBitmap64, KV8_PD_DYNAMIC_INFO_SIZE, VT8_DATA_FLAG_OUT_OF_LIB);
    Vt8DriveRecords kept;
    uint32_t rc = 0;
    if (vt8TakeDriveRecords(ctrlId, persistentId, &kept) && kept.staticInfo.size() == KV8_PD_STATIC_INFO_SIZE &&
        kept.dynamicInfo.size() == KV8_PD_DYNAMIC_INFO_SIZE && kept.staticBitmap.size() == KV8_PD_STATIC_INFO_SIZE &&
        kept.dynamicBitmap.size() == KV8_PD_DYNAMIC_INFO_SIZE) {
        vt8DebugLog(VT8_DBG_DETAIL, "%s: records of drive %u already read", me, persistentId);
        std::memcpy(staticInfo56, kept.staticInfo.data(), KV8_PD_STATIC_INFO_SIZE);
        std::memcpy(dynamicInfo64, kept.dynamicInfo.data(), KV8_PD_DYNAMIC_INFO_SIZE);
        std::memcpy(staticBitmap56, kept.staticBitmap.data(), KV8_PD_STATIC_INFO_SIZE);
        std::memcpy(dynamicBitmap64, kept.dynamicBitmap.data(), KV8_PD_DYNAMIC_INFO_SIZE);
    } else {
        rc = sendDCMD(w.get());
        if (rc != 0 || !vt8FirmwareCarriedOut(w.fwStatus())) {
            if (rsp)
                std::memcpy(rsp, &w.rsp(), sizeof *rsp);
            // The command's result: the firmware's own status is in the
            // response area, where it is decoded as the firmware's.
            return rc;
        }
        // The drive is read only from records that arrived.
        const std::string unfit = driveRecordsUnfit(w);
        if (!unfit.empty()) {
            vt8DebugLog(VT8_DBG_ERROR, "%s: Could not read the drive information (0x%x) of drive %u: %s", me,
                        KV8_DCMD_PD_INFO_GET, persistentId, unfit.c_str());
            return VT8_STATUS_DATA_BUF_LENGTH;
        }
    }

    // The contract of the drive's information type, the legacy contract in
    // the scratch records.
    uint8_t legacyStatic[KV8_PD_STATIC_INFO_SIZE] = {0};
    uint8_t legacyDynamic[KV8_PD_DYNAMIC_INFO_SIZE] = {0};
    uint8_t type = dynamicInfo64[offsetof(KV8_PD_DYNAMIC_INFO, reducedInfoType)];
    std::vector<std::vector<uint8_t>> known;
    if (vt8CachedContract(ctrlId, KV8_DCMD_PD_INFO_GET, type, &known) && known.size() == 4) {
        std::memcpy(legacyStatic, known[0].data(), sizeof legacyStatic);
        std::memcpy(legacyDynamic, known[1].data(), sizeof legacyDynamic);
        std::memcpy(staticBitmap56, known[2].data(), KV8_PD_STATIC_INFO_SIZE);
        std::memcpy(dynamicBitmap64, known[3].data(), KV8_PD_DYNAMIC_INFO_SIZE);
    } else {
        std::memset(&w.rsp(), 0, sizeof w.rsp());
        w.frame().mbox.s[0] = 0xFFFF;
        w.frame().mbox.b[2] = type;
        w.set(2, legacyStatic, sizeof legacyStatic, VT8_DATA_FLAG_OUT_OF_LIB);
        w.set(4, legacyDynamic, sizeof legacyDynamic, VT8_DATA_FLAG_OUT_OF_LIB);
        rc = sendDCMD(w.get());
        w.frame().mbox.s[0] = persistentId;
        w.frame().mbox.b[2] = 0;
        if (rc != 0 || !vt8FirmwareCarriedOut(w.fwStatus())) {
            if (rsp)
                std::memcpy(rsp, &w.rsp(), sizeof *rsp);
            // The command's result: the firmware's own status is in the
            // response area, where it is decoded as the firmware's.
            return rc;
        }
        // A contract that did not arrive whole is neither used nor kept.
        const std::string unfit = driveRecordsUnfit(w);
        if (!unfit.empty()) {
            vt8DebugLog(VT8_DBG_ERROR, "%s: Could not read the drive information contract (0x%x) of type %u: %s", me,
                        KV8_DCMD_PD_INFO_GET, type, unfit.c_str());
            return VT8_STATUS_DATA_BUF_LENGTH;
        }
        vt8RememberContract(ctrlId, KV8_DCMD_PD_INFO_GET, type,
                            {std::vector<uint8_t>(legacyStatic, legacyStatic + sizeof legacyStatic),
                             std::vector<uint8_t>(legacyDynamic, legacyDynamic + sizeof legacyDynamic),
                             std::vector<uint8_t>(staticBitmap56, staticBitmap56 + KV8_PD_STATIC_INFO_SIZE),
                             std::vector<uint8_t>(dynamicBitmap64, dynamicBitmap64 + KV8_PD_DYNAMIC_INFO_SIZE)});
    }
    if (vt8HeaderStatus(staticBitmap56[0]) == VT8_BUF_STATUS_EMPTY)
        std::memcpy(staticBitmap56, legacyStatic, sizeof legacyStatic);
    if (vt8HeaderStatus(dynamicBitmap64[0]) == VT8_BUF_STATUS_EMPTY)
        std::memcpy(dynamicBitmap64, legacyDynamic, sizeof legacyDynamic);

    if (le16(staticInfo56 + offsetof(KV8_PD_STATIC_INFO, slotNumber)) == 0xFFFF) {
        *sesFlag = 1;
        vt8DebugLog(VT8_DBG_ENTRY_EXIT, "%s: I am a SES Device", me);
    }
    uint16_t state = le16(dynamicInfo64 + offsetof(KV8_PD_DYNAMIC_INFO, fwState));
    uint8_t reason = dynamicInfo64[offsetof(KV8_PD_DYNAMIC_INFO, unusableReason)];
    bool countKnown = dynamicBitmap64[offsetof(KV8_PD_DYNAMIC_INFO, auCount)] != 0;
    uint8_t& auCount = dynamicInfo64[offsetof(KV8_PD_DYNAMIC_INFO, auCount)];
    if (state == KV8_PD_STATE_UNUSABLE && (reason & 1)) {
        vt8DebugLog(VT8_DBG_DETAIL, "%s: pdDynamicInfo.unusableReason %d", me, reason);
        vt8DebugLog(VT8_DBG_DETAIL, "%s: skipPopulation %d", me, 1);
        if (countKnown) {
            *lunCount = auCount;
        } else {
            vt8DebugLog(VT8_DBG_DETAIL, "%s: Reading auCount", me);
            vt8DebugLog(VT8_DBG_DETAIL, "%s: pPdDynamicInfo->unusableReason initFail%d, unsupported=%d", me,
                        reason & 1, (reason >> 1) & 1);
        }
    } else if (countKnown) {
        *lunCount = auCount;
    } else {
        vt8DebugLog(VT8_DBG_DETAIL, "%s: Reading auCount", me);
        uint8_t luns[16] = {0};
        VT8_CMD_RSP_T scratch;
        std::memset(&scratch, 0, sizeof scratch);
        uint32_t lr = reportLunsScsiCmd(ctrlId, persistentId, sizeof luns, luns, lunCount, context, &scratch);
        if (lr == 0) {
            auCount = static_cast<uint8_t>(*lunCount);
            vt8DebugLog(VT8_DBG_DETAIL, "%s: lunCount 0x%x", me, *lunCount);
        } else {
            vt8DebugLog(VT8_DBG_ERROR, "%s: reportLunsScsiCmd failed status=0x%x", me, lr);
            if (countFailed && vt8DeviceReadFailed(lr, &scratch))
                *countFailed = 1;
        }
    }
    vt8DebugLog(VT8_DBG_DETAIL, "%s: [auCount] [0x%x]", me, *lunCount);
    return 0;
}

uint32_t getNVMeBDFForNSPF(uint32_t ctrlId, uint8_t* adapterRecord)
{
    static const char* const me = "getNVMeBDFForNSPF";
    VT8_CTRL_T* ctrl = nullptr;
    getSystemCtrlWithoutMutex(ctrlId, &ctrl);
    if (ctrl == nullptr) {
        vt8DebugLog(VT8_DBG_ERROR, "%s: pCtrl is NULL for nCtrlId 0x%x", me, ctrlId);
        return VT8_STATUS_INVALID_CTRL_ID;
    }
    std::vector<uint8_t> functions(kFunctionArrayBytes, 0), populated(kFunctionArrayBytes, 0);
    size_t arrived[2] = {0, 0};
    // One read of both lists into their buffers as they are sized now: the
    // firmware's refusal, the library's failure, else 0.
    auto read = [&]() -> uint32_t {
        Vt8WorkPacket w(ctrlId, KV8_DCMD_CTRL_FUNCTIONS, 4, 0);
        w.set(2, functions.data(), static_cast<uint32_t>(functions.size()), VT8_DATA_FLAG_OUT_OF_LIB);
        w.set(3, populated.data(), static_cast<uint32_t>(populated.size()), VT8_DATA_FLAG_OUT_OF_LIB);
        const uint32_t rc = sendDCMDPassthru(w.get());
        arrived[0] = w.arrived(2);
        arrived[1] = w.arrived(3);
        if (!vt8FirmwareCarriedOut(w.fwStatus()))
            return w.fwStatus();
        return rc;
    };
    auto shapes = [&](fw::ArrayShape (&out)[2]) {
        out[0] = fw::readArrayShape(fw::Answer(functions.data(), arrived[0]), kFunctionRecord, functions.size());
        out[1] = fw::readArrayShape(fw::Answer(populated.data(), arrived[1]), kFunctionRecord, populated.size());
    };
    auto claim = [](const fw::ArrayShape& shape) { return uint64_t(shape.available) * shape.element + 8u; };
    uint32_t rc = read();
    if (rc != 0)
        return rc;
    fw::ArrayShape shape[2];
    shapes(shape);
    vt8DebugLog(VT8_DBG_DETAIL, "%s: funcCount =%d, funcPopCount=%d", me, shape[0].available, shape[1].available);
    if (shape[0].available > 1 && claim(shape[0]) <= fw::kMaxListAnswer && claim(shape[1]) <= fw::kMaxListAnswer) {
        // Room for every function as each array's own header says.
        functions.assign(claim(shape[0]), 0);
        populated.assign(claim(shape[1]), 0);
        rc = read();
        vt8DebugLog(VT8_DBG_DETAIL, "%s: 2nd retVal :%d", me, static_cast<int>(rc));
        if (rc != 0)
            return rc;
        shapes(shape);
    }
    // The lists are whole only when read into buffers with room for all
    // they claim: lists that outgrew them are read again with the sizes they
    // claim (a bounded number of times), else they could not be read.
    for (unsigned again = 0;; ++again) {
        const bool outgrown =
            shape[0].unfit == fw::ArrayUnfit::Outgrown || shape[1].unfit == fw::ArrayUnfit::Outgrown;
        if (outgrown && again < kFunctionRereads && claim(shape[0]) <= fw::kMaxListAnswer &&
            claim(shape[1]) <= fw::kMaxListAnswer) {
            functions.assign(std::max<size_t>(claim(shape[0]), functions.size()), 0);
            populated.assign(std::max<size_t>(claim(shape[1]), populated.size()), 0);
            rc = read();
            if (rc != 0)
                return rc;
            shapes(shape);
            continue;
        }
        for (const fw::ArrayShape& one : shape) {
            if (one.unfit == fw::ArrayUnfit::None)
                continue;
            vt8DebugLog(VT8_DBG_ERROR, "%s: Could not read the controller functions (0x%x): %s", me,
                        KV8_DCMD_CTRL_FUNCTIONS, fw::unfitWords(one).c_str());
            return VT8_STATUS_DATA_BUF_LENGTH;
        }
        break;
    }
    // Each list is walked by its own element size, as far as both place
    // whole elements.
    const fw::ReplyArrayView fList(fw::Answer(functions.data(), arrived[0]), kFunctionRecord);
    const fw::ReplyArrayView pList(fw::Answer(populated.data(), arrived[1]), kFunctionRecord);
    const size_t count = std::min(fList.count(), pList.count());
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* f = fList.at(i);
        const uint8_t* p = pList.at(i);
        if (!((f[24] & 1) && (p[24] & 1)))
            continue;
        vt8DebugLog(VT8_DBG_DETAIL, "%s: nCtrlId =%d, ctrlFuncId=%d", me, ctrlId, f[8]);
        vt8DebugLog(VT8_DBG_DETAIL, "%s: nCtrlId =%d, bus=0x%x, device=0x%x, function=0x%x", me, ctrlId, f[14],
                    f[15] & 0x1F, f[15] >> 5);
        uint8_t& devFn = adapterRecord[24];
        if (p[14])
            adapterRecord[25] = f[14];
        if (p[15] & 0x1F)
            devFn = static_cast<uint8_t>((devFn & 0xE0) | (f[15] & 0x1F));
        if (p[15] & 0xE0)
            devFn = static_cast<uint8_t>((devFn & 0x1F) | (f[15] & 0xE0));
        if (le16(p + 12)) {
            uint32_t segment = le16(f + 12);
            std::memcpy(adapterRecord + 28, &segment, 4);
        }
        vt8DebugLog(VT8_DBG_DETAIL, "%s: nCtrlId =%d, pNVMeAdpInfo->pciBus=0x%x, pNVMeAdpInfo->pciDev=0x%x, "
                                    "pNVMeAdpInfo->pciFunc=0x%x",
                    me, ctrlId, adapterRecord[25], adapterRecord[24] & 0x1F, adapterRecord[24] >> 5);
        break;
    }
    return 0;
}
