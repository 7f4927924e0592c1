// Component images, flash component versions, the device topology and the
// driver trace dump: library services without a DCMD frame.
#include <cstring>

#include "output/DebugLog.h"
#include "facade/FacadeCmd.h"
#include "facade/VantorumFacade.h"
#include "storagelib/abi/FirmwareImage.h"

namespace {
constexpr uint32_t kNoController = 0xFFFFFFFF;
constexpr uint8_t kActionDownload = 1;
constexpr uint8_t kActionOnlineActivate = 2;
constexpr uint8_t kActionOfflineActivate = 3;
constexpr uint8_t kRttActionToController = 2;
constexpr uint32_t kStatusDataBufferLength = 0x10000009;

// Component count of a version list (at 142) and what it needs in bytes.
inline uint16_t componentCount(const uint8_t* list) { return facade::u16At(list, 142); }
inline uint32_t versionListBytes(uint32_t count)
{
    return count * VT8_COMPONENT_VERSION_SIZE + VT8_COMPONENT_VERSION_HEAD_SIZE;
}
}  // namespace

uint32_t VantorumFacade::downloadComponentImage(uint32_t ctrlId, uint8_t action, const uint8_t* image,
                                                uint32_t imageLength, uint8_t option, uint8_t* rsp)
{
    debugLog(3, "VantorumFacade::downloadComponentImage Entering");
    uint8_t request[VT8_COMPONENT_REQUEST_SIZE] = {};
    facade::setSingleHeader(request, sizeof(request));
    request[9] = action;
    if (action == kActionOnlineActivate || action == kActionOfflineActivate)
        request[8] = option & 0x03;
    FacadeCmd c(this, VT8_CMD_TYPE_CTRL, VT8_DOWNLOAD_CI);
    c.to(request, sizeof(request));
    if (action == kActionDownload)
        c.to(image, imageLength);
    // The caller reads the library's answer from its own response area.
    c.response = rsp;
    uint32_t status = c.issue(ctrlId);
    debugLog(4, "VantorumFacade::downloadComponentImage - Component download Exiting with 0x%x", status);
    return status;
}

uint32_t VantorumFacade::readFlashComponentVersionInfo(uint32_t ctrlId, uint8_t** list,
                                                       uint8_t** driver, uint8_t** library,
                                                       bool libraryOnly)
{
    debugLog(3, "VantorumFacade::readFlashComponentVersionInfo Entering");
    FacadeCmd c(this, VT8_CMD_TYPE_CTRL, VT8_GET_COMPONENT_INFO);
    uint32_t status;
    if (libraryOnly) {
        c.empty();
        c.empty();
        c.from(*library, sizeof(VT8_LIB_VERSION_T));
        status = c.issue(ctrlId);
    } else {
        // The first list has room for every component the library lists, so
        // that the flash is read once; a longer answer is asked again.
        const uint32_t first = sizeof(VT8_FLASH_COMPONENT_INFO_T);
        c.array(list, first);
        c.from(*driver, sizeof(VT8_DRIVER_VERSION_T));
        c.from(*library, sizeof(VT8_LIB_VERSION_T));
        status = c.issue(ctrlId);
        if (status == 0 && versionListBytes(componentCount(*list)) > first) {
            uint32_t size = versionListBytes(componentCount(*list));
            delete[] *list;
            *list = facade::newZeroed(size);
            c.clearBuffers();
            c.from(*list, size);
            c.from(*driver, sizeof(VT8_DRIVER_VERSION_T));
            c.from(*library, sizeof(VT8_LIB_VERSION_T));
            status = c.issue(ctrlId);
            debugLog(4, "VantorumFacade::readFlashComponentVersionInfo - VT return code:0x%x", status);
        }
        if (status != 0) {
            delete[] *list;
            *list = nullptr;
        }
    }
    debugLog(4, "VantorumFacade::readFlashComponentVersionInfo - Exiting - retCode:0x%x", status);
    return status;
}

uint32_t VantorumFacade::readFileComponentImageDetails(const uint8_t* image, uint32_t imageLength,
                                                       uint8_t** components, uint8_t** versions,
                                                       uint32_t* componentsBytes, uint32_t* versionsBytes)
{
    debugLog(3, "VantorumFacade::readFileComponentImageDetails Entering");
    FacadeCmd c(this, VT8_CMD_TYPE_CTRL, VT8_READ_CI_DETAILS);
    *components = facade::newZeroed(VT8_TWO_CALL_FIRST_SIZE);
    *versions = facade::newZeroed(VT8_TWO_CALL_FIRST_SIZE);
    uint32_t held[2] = {VT8_TWO_CALL_FIRST_SIZE, VT8_TWO_CALL_FIRST_SIZE};
    auto addBuffers = [&](uint32_t componentSize, uint32_t versionSize) {
        held[0] = componentSize;
        held[1] = versionSize;
        c.clearBuffers();
        c.to(image, imageLength);
        c.from(*components, componentSize);
        c.from(*versions, versionSize);
    };
    auto release = [&]() {
        delete[] *components;
        delete[] *versions;
        *components = nullptr;
        *versions = nullptr;
    };
    addBuffers(VT8_TWO_CALL_FIRST_SIZE, VT8_TWO_CALL_FIRST_SIZE);
    uint32_t status = c.issue(kNoController);
    if (status == 0) {
        uint32_t n = componentCount(*versions);
        uint32_t m = facade::arrayCount(*components);
        if (n > 3 || m * VT8_COMPONENT_VERSION_SIZE > VT8_TWO_CALL_FIRST_SIZE - 8) {
            uint32_t componentSize = m * VT8_COMPONENT_VERSION_SIZE + 8;
            uint32_t versionSize = versionListBytes(n);
            release();
            *components = facade::newZeroed(componentSize);
            *versions = facade::newZeroed(versionSize);
            addBuffers(componentSize, versionSize);
            status = c.issue(kNoController);
            debugLog(4, "VantorumFacade::readFileComponentImageDetails - VT return code:0x%x", status);
        }
    }
    if (status != 0) {
        release();
    } else {
        if (componentsBytes != nullptr)
            *componentsBytes = held[0];
        if (versionsBytes != nullptr)
            *versionsBytes = held[1];
    }
    debugLog(4, "VantorumFacade::readFileComponentImageDetails - Exiting - retCode:0x%x", status);
    return status;
}

uint32_t VantorumFacade::uploadComponentImage(uint32_t ctrlId, uint8_t* request, uint8_t** image, uint32_t* imageSize)
{
    debugLog(3, "VantorumFacade::uploadComponentImage Entering");
    FacadeCmd c(this, VT8_CMD_TYPE_CTRL, VT8_UPLOAD_CI);
    facade::setSingleHeader(request, VT8_COMPONENT_REQUEST_SIZE);
    uint8_t header[VT8_COMPONENT_IMAGE_HEADER_SIZE] = {};
    c.to(request, VT8_COMPONENT_REQUEST_SIZE);
    c.from(header, sizeof(header));
    uint32_t status = c.issue(ctrlId);
    debugLog(4, "VantorumFacade::uploadComponentImage - Component upload:0x%x", status);
    uint32_t size = facade::u32At(header, 24);
    // A flash component is never empty nor larger than a flash part.
    if (status == 0 && (size == 0 || size > fwimage::kMaxFlashBytes)) {
        debugLog(4, "VantorumFacade::uploadComponentImage - image size 0x%x refused", size);
        status = kStatusDataBufferLength;
    }
    if (status == 0) {
        *image = facade::newZeroed(size);
        c.clearBuffers();
        c.to(request, VT8_COMPONENT_REQUEST_SIZE);
        c.from(*image, size);
        status = c.issue(ctrlId);
        debugLog(4, "VantorumFacade::uploadComponentImage - Component upload retCode:0x%x", status);
        if (status != 0) {
            delete[] *image;
            *image = nullptr;
        } else if (imageSize != nullptr) {
            *imageSize = size;
        }
    }
    debugLog(4, "VantorumFacade::uploadComponentImage - Exiting retCode:0x%x", status);
    return status;
}

uint32_t VantorumFacade::getTopology(uint32_t ctrlId, uint8_t** topology)
{
    debugLog(3, "VantorumFacade::getTopology Entering");
    FacadeCmd c(this, VT8_CMD_TYPE_CTRL, VT8_GET_TOPOLOGY_INFO);
    uint8_t sizeRecord[VT8_TOPOLOGY_SIZE_RECORD_SIZE] = {};
    c.from(sizeRecord, sizeof(sizeRecord));
    uint32_t status = c.issue(ctrlId);
    debugLog(4, "VantorumFacade::getTopology - retCode:0x%x", status);
    if (status != 0)
        return status;
    uint32_t size = facade::u32At(sizeRecord, 4);
    uint8_t* buffer = facade::newZeroed(size);
    debugLog(4, "VantorumFacade::getTopology - topologySize:%lld", static_cast<long long>(size));
    c.clearBuffers();
    c.from(buffer, size);
    status = c.issue(ctrlId);
    // The chain read must fit the buffer its size record asked for; a
    // topology without even a header is empty.
    if (status == 0 && size >= VT8_TOPOLOGY_SIZE_RECORD_SIZE && facade::u32At(buffer, 4) > size)
        status = VT8_STATUS_INVALID_PARAMETER;
    if (status == 0 && size >= VT8_TOPOLOGY_SIZE_RECORD_SIZE) {
        *topology = buffer;
    } else {
        delete[] buffer;
        *topology = nullptr;
    }
    return status;
}

uint32_t VantorumFacade::issueRTTDumpRequest(uint32_t ctrlId, uint8_t action, uint8_t** buffer,
                                             uint32_t length)
{
    debugLog(3, "VantorumFacade::issueRTTDumpRequest Entering");
    FacadeCmd c(this, VT8_CMD_TYPE_CTRL, VT8_TRACE_DUMP);
    c.smallParams = action;
    if (action == kRttActionToController)
        c.to(*buffer, length);
    else
        c.from(*buffer, length);
    return c.run(ctrlId, "VantorumFacade::issueRTTDumpRequest", {"%s Exiting retCode:%d", 3, false, false});
}
