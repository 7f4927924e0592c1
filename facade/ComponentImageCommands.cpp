// Component images, flash component versions, the device topology and the
// driver trace dump: library services without a DCMD frame.
#include <cstddef>
#include <cstring>
#include <string>
#include <utility>

#include "output/DebugLog.h"
#include "facade/FacadeCmd.h"
#include "facade/UnfitAnswer.h"
#include "facade/VantorumFacade.h"
#include "storagelib/abi/FirmwareImage.h"

namespace {
// Passed as the controller id when parsing an image held in memory, a request that concerns no
// particular controller.
constexpr uint32_t kNoController = 0xFFFFFFFF;
constexpr uint8_t kActionDownload = 1;
constexpr uint8_t kActionOnlineActivate = 2;
constexpr uint8_t kActionOfflineActivate = 3;
constexpr uint8_t kRttActionToController = 2;
constexpr uint32_t kStatusDataBufferLength = 0x10000009;

// The list's array header starts here and takes 8 bytes, so at least 140 + 8 = 148 bytes must have
// arrived before the count at 142 may be read.
constexpr size_t kVersionListHeader = offsetof(VT8_FLASH_COMPONENT_INFO_T, arrayHeader);   // 140

// Component count of a version list (at 142) and what it needs in bytes.
inline uint16_t componentCount(const uint8_t* list) { return facade::u16At(list, kVersionListHeader + 2); }
// The count comes from a 16-bit field, so it is at most 65535 when this is called with
// componentCount().
inline uint32_t versionListBytes(uint32_t count)
{
    return count * VT8_COMPONENT_VERSION_SIZE + VT8_COMPONENT_VERSION_HEAD_SIZE;
}

// A component list answer (its array header at `header`, in a buffer of
// `size` bytes) that is no list of whole components is a failed read of it:
// its status, or 0.
uint32_t checkComponentList(const char* name, const fw::HeldAnswer& list, size_t header, uint32_t size)
{
    // An answer of which nothing arrived passes as status 0, so callers can be handed an empty
    // list with a success status.
    if (list.arrived() == 0)
        return 0;
    std::string why;
    if (list.arrived() < header + 8) {
        why = "only " + std::to_string(list.arrived()) + " bytes of its answer arrived, less than its head";
    } else {
        // The room for elements is what lies behind the header. The comparison keeps the unsigned
        // subtraction from wrapping when the buffer is no larger than the header.
        const fw::ArrayShape shape = fw::readArrayShape(list.answer().part(header), sizeof(VT8_FLASH_COMPONENT_T),
                                                        size > header ? size - header : 0);
        if (shape.unfit == fw::ArrayUnfit::None)
            return 0;
        why = fw::unfitWords(shape);
    }
    debugLog(4, "%s - %s", name, why.c_str());
    return failUnfitAnswer(VT8_STATUS_DATA_BUF_LENGTH, why);
}
}  // namespace

// Sends a request block, followed by the image only for the download action; the activate actions
// carry no image, so image and imageLength are ignored for them. Both buffers are handed over by
// address and must stay valid until issue() returns.
uint32_t VantorumFacade::downloadComponentImage(uint32_t ctrlId, uint8_t action, const uint8_t* image,
                                                uint32_t imageLength, uint8_t option, uint8_t* rsp)
{
    debugLog(3, "VantorumFacade::downloadComponentImage Entering");
    uint8_t request[VT8_COMPONENT_REQUEST_SIZE] = {};
    facade::setSingleHeader(request, sizeof(request));
    request[9] = action;
    // Only the two low bits of the option are sent, so 0x07 goes out as 3. For every other action
    // the byte stays 0, whatever the caller passed.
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

// Fills the caller's driver and library records in place, so *driver and *library must already
// point to buffers of the full record size. The component list is different: it is read into a
// local holder and handed over only after it has been checked. With libraryOnly, neither list nor
// driver is touched.
uint32_t VantorumFacade::readFlashComponentVersionInfo(uint32_t ctrlId, fw::HeldAnswer* list,
                                                       uint8_t** driver, uint8_t** library,
                                                       bool libraryOnly)
{
    debugLog(3, "VantorumFacade::readFlashComponentVersionInfo Entering");
    FacadeCmd c(this, VT8_CMD_TYPE_CTRL, VT8_GET_COMPONENT_INFO);
    uint32_t status;
    if (libraryOnly) {
        // The two empty entries keep the library record in third place, where the full read below
        // also puts it.
        c.empty();
        c.empty();
        c.from(*library, sizeof(VT8_LIB_VERSION_T));
        status = c.issue(ctrlId);
    } else {
        // The first list has room for every component the library lists, so
        // that the flash is read once; a longer answer is asked again.
        fw::HeldAnswer held;
        uint32_t size = sizeof(VT8_FLASH_COMPONENT_INFO_T);
        // Each read takes a fresh zeroed buffer and rebuilds the buffer list, because the previous
        // entries would still name the old buffer. It also records the size used, which the check
        // after the last read needs.
        auto read = [&](uint32_t bytes) {
            size = bytes;
            held.take(facade::newZeroed(size), size, 0);
            c.clearBuffers();
            c.from(held.buffer(), size);
            c.from(*driver, sizeof(VT8_DRIVER_VERSION_T));
            c.from(*library, sizeof(VT8_LIB_VERSION_T));
            const uint32_t rc = c.issue(ctrlId);
            // A failed read counts as nothing arrived, so neither the resize test nor a later
            // check looks at its contents.
            held.setArrived(rc == 0 ? c.arrived(0) : 0);
            return rc;
        };
        status = read(size);
        if (status == 0 && held.arrived() >= kVersionListHeader + 8 &&
            versionListBytes(componentCount(held.bytes())) > size) {
            // The new size is worked out from the first list before read() replaces that list.
            // There is no third attempt: a list that has grown again meanwhile is left to the
            // check below.
            status = read(versionListBytes(componentCount(held.bytes())));
            debugLog(4, "VantorumFacade::readFlashComponentVersionInfo - VT return code:0x%x", status);
        }
        if (status == 0)
            status = checkComponentList("VantorumFacade::readFlashComponentVersionInfo", held, kVersionListHeader, size);
        // On failure the caller's list keeps its earlier content, though the driver and library
        // records may already have been written.
        if (status == 0)
            *list = std::move(held);
    }
    debugLog(4, "VantorumFacade::readFlashComponentVersionInfo - Exiting - retCode:0x%x", status);
    return status;
}

uint32_t VantorumFacade::readFileComponentImageDetails(const uint8_t* image, uint32_t imageLength,
                                                       fw::HeldAnswer* components, fw::HeldAnswer* versions)
{
    debugLog(3, "VantorumFacade::readFileComponentImageDetails Entering");
    FacadeCmd c(this, VT8_CMD_TYPE_CTRL, VT8_READ_CI_DETAILS);
    fw::HeldAnswer list, details;
    uint32_t held[2] = {VT8_TWO_CALL_FIRST_SIZE, VT8_TWO_CALL_FIRST_SIZE};
    // The image is buffer 0, so the component list is answer 1 and the version list answer 2; the
    // arrived() indexes depend on this order.
    auto read = [&](uint32_t componentSize, uint32_t versionSize) {
        held[0] = componentSize;
        held[1] = versionSize;
        list.take(facade::newZeroed(componentSize), componentSize, 0);
        details.take(facade::newZeroed(versionSize), versionSize, 0);
        c.clearBuffers();
        c.to(image, imageLength);
        c.from(list.buffer(), componentSize);
        c.from(details.buffer(), versionSize);
        const uint32_t rc = c.issue(kNoController);
        list.setArrived(rc == 0 ? c.arrived(1) : 0);
        details.setArrived(rc == 0 ? c.arrived(2) : 0);
        return rc;
    };
    uint32_t status = read(VT8_TWO_CALL_FIRST_SIZE, VT8_TWO_CALL_FIRST_SIZE);
    if (status == 0) {
        // The counts the answers claim size the second read (each within the
        // limit of every list).
        const uint32_t n = details.arrived() >= kVersionListHeader + 8 ? componentCount(details.bytes()) : 0;
        const uint32_t m = list.arrived() >= 8 ? fw::readArrayShape(list.answer(), 1).available : 0;
        // Either list being too long repeats the read for both, each sized by its own count. With
        // n = 5 and m = 2, the component list is asked for again with room for exactly 2 entries
        // plus its 8-byte head, and the version list with room for 5. With n = 3 and a component
        // list that fits, the first answers stand.
        if (n > 3 || m * VT8_COMPONENT_VERSION_SIZE > VT8_TWO_CALL_FIRST_SIZE - 8) {
            const uint32_t componentSize = m * VT8_COMPONENT_VERSION_SIZE + 8;
            const uint32_t versionSize = versionListBytes(n);
            if (facade::claimPastLimit(componentSize) || facade::claimPastLimit(versionSize))
                return c.failPastLimit(kNoController);
            status = read(componentSize, versionSize);
            debugLog(4, "VantorumFacade::readFileComponentImageDetails - VT return code:0x%x", status);
        }
    }
    // The component list begins with its array header, hence offset 0, while the version list has
    // its own at 140. Each is measured against the size of the last read.
    if (status == 0)
        status = checkComponentList("VantorumFacade::readFileComponentImageDetails", list, 0, held[0]);
    if (status == 0)
        status = checkComponentList("VantorumFacade::readFileComponentImageDetails", details, kVersionListHeader,
                                    held[1]);
    // Both lists are handed over together or not at all, so a caller never gets one without its
    // counterpart.
    if (status == 0) {
        *components = std::move(list);
        *versions = std::move(details);
    }
    debugLog(4, "VantorumFacade::readFileComponentImageDetails - Exiting - retCode:0x%x", status);
    return status;
}

// Works in two steps with the same request: the first reads only the image header to learn the
// size, the second reads the whole image into a buffer of that size. On success the caller owns
// *image and releases it with delete[]. A failure before the allocation leaves *image as it was; a
// failed second step sets it to null. imageSize may be null and is written only on success.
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
    // The header starts zeroed, so if no size was written to it this gives 0, which the next test
    // refuses.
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

// Asks first for a size record, then for the topology itself in a buffer of that size. If the
// record says 0x100 but the topology's own size field says 0x180, the result is
// VT8_STATUS_INVALID_PARAMETER. When the first request fails, *topology is not written.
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
    // A size below the record size still returns status 0 but with a null topology, so callers
    // must test the pointer as well as the status. Otherwise the buffer passes to the caller, to
    // be released with delete[].
    if (status == 0 && size >= VT8_TOPOLOGY_SIZE_RECORD_SIZE) {
        *topology = buffer;
    } else {
        delete[] buffer;
        *topology = nullptr;
    }
    return status;
}

// The action decides the direction: 2 sends the caller's buffer to the controller, any other value
// reads into it. *buffer must already hold length bytes; the pointer itself is not replaced here.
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
