// The storage library facade: one method per library command or firmware
// management command (DCMD). Methods describe their buffers as descriptors
// and send them through issueVantorumCmd, which builds the command packet,
// calls the library and decodes the outcome. The facade keeps no state.
#pragma once

#include <cstdint>

#include "frontend/containers/ArrayList.h"
#include "storagelib/abi/Vt8LibTypes.h"

// Size of the response area every caller of issueVantorumCmd supplies.
constexpr uint32_t VT8_CMD_RSP_SIZE = 1328;
// Size of the DCMD frame.
constexpr uint32_t VT8_DCMD_FRAME_SIZE = 112;
// First size offered for a buffer whose size only the reply tells.
constexpr uint32_t VT8_TWO_CALL_FIRST_SIZE = 1024;

// Firmware record sizes.
constexpr uint32_t KV8_CTRL_STATIC_INFO_SIZE = 336;
constexpr uint32_t KV8_CTRL_DYNAMIC_INFO_SIZE = 216;
constexpr uint32_t KV8_CTRL_OEM_BLOCK_SIZE = 48;
constexpr uint32_t KV8_CTRL_PROP_SIZE = 136;
constexpr uint32_t VT8_PCI_INFO_SIZE = 120;

// Opcodes of this family.
constexpr uint32_t KV8_DCMD_QUERY_LIST_GET = 0x00010000;
constexpr uint32_t KV8_DCMD_CTRL_INFO_GET = 0x01010000;
constexpr uint32_t KV8_DCMD_CTRL_PROP_GET = 0x01020100;
constexpr uint32_t KV8_DCMD_CTRL_PROP_SET = 0x01020200;
constexpr uint32_t KV8_DCMD_CTRL_FUNC_INFO_GET = 0x06010000;

// Query types of the query-list command.
enum : uint8_t {
    KV8_QUERY_TYPE_QUERY_LIST = 0,
    KV8_QUERY_TYPE_FEATURE_COMPATIBILITY_ERROR = 1,
    KV8_QUERY_TYPE_FEATURE_COMPATIBILITY_WARNING = 2,
    KV8_QUERY_TYPE_DRIVE_LIST = 16,
};

// The 32-byte query block a caller hands to getQueryList.
struct KV8_QUERY_BLOCK {
    uint8_t b[32];
};

class VantorumFacade {
public:
    static VantorumFacade* getInstance();

    // ---- transport ----------------------------------------------------
    // Builds one packet, sends it (repeating retryable SCSI replies), copies
    // cmdRsp into rsp and returns the decoded code (0 success).
    uint32_t issueVantorumCmd(uint32_t ctrlId, uint32_t numDataBufs, uint64_t cmdType, uint64_t cmd,
                              uint8_t* rsp, ArrayList<_VT8_DATA_BUF_T>* dataBufs,
                              uint64_t smallParams, const uint8_t* cmdInput, uint64_t unused);
    uint32_t fireVantorumCommand(LibCmdParam* packet);
    bool isSCSIRetryNeeded(VT8_CMD_RSP_T rsp);
    _VT8_DATA_BUF_T makeDataBuf(void* buffer, uint32_t length, uint32_t direction,
                                const uint8_t* extra = nullptr);
    // Fresh controller list (1024 bytes, calloc) in *list on success.
    uint32_t getControllerList(uint8_t** list);

    // ---- shared by the DCMD methods -------------------------------------
    bool isBufferLengthEnough(ArrayList<_VT8_DATA_BUF_T>* dataBufs);
    uint32_t getUpdatedCtrlRef(uint32_t ctrlId, uint32_t* ctrlRef);

    // ---- controller information and properties ---------------------------
    uint32_t getControllerInfo(uint32_t ctrlId, uint8_t** staticInfo, uint8_t** dynamicInfo,
                               uint8_t** receptacles, uint8_t** oemBlock, uint8_t** staticMask,
                               uint8_t** dynamicMask);
    uint32_t getCtrlProperties(uint32_t ctrlId, uint8_t** current, uint8_t** populated,
                               uint8_t** modifiable, uint8_t** defaults);
    uint32_t setControllerProperties(uint32_t ctrlId, uint8_t* properties);
    uint32_t getQueryList(uint32_t ctrlId, uint8_t** bitmap, KV8_QUERY_BLOCK query);

    // ---- other commands the controller discovery uses ----------------------
    uint32_t getControllerFunctionInfo(uint32_t ctrlId, uint8_t** funcList, uint8_t** funcMask);
    uint32_t getPCIInfo(uint32_t ctrlId, uint8_t** pciInfo);
    uint32_t issueMPIConfigPagePassthru(uint32_t ctrlId, VT8_CONFIG_PAGE_INFO* request,
                                        uint8_t* page, uint16_t pageLength, uint8_t direction);

protected:
    VantorumFacade() {}
    ~VantorumFacade() {}

    // Frame of a DCMD: zeroed, header type 1, size 112, the opcode.
    static void initDcmdFrame(VT8_DCMD_PASSTHRU_T* frame, uint32_t opcode);
    // Descriptors 0 (frame) and 1 (placeholder) of a DCMD.
    void addDcmdFrame(ArrayList<_VT8_DATA_BUF_T>* list, VT8_DCMD_PASSTHRU_T* frame);
    uint32_t issueDcmd(uint32_t ctrlId, ArrayList<_VT8_DATA_BUF_T>* list, uint8_t* rsp);
};

// The derived facade for configuration and virtual-drive commands.
class VantorumFacadeKV : public VantorumFacade {
public:
    static VantorumFacadeKV* getInstance();

protected:
    VantorumFacadeKV() {}
    ~VantorumFacadeKV() {}
};
