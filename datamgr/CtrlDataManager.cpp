#include "datamgr/CtrlDataManager.h"

#include <cstring>
#include <vector>

#include "controller/Controller.h"
#include "controller/LayerLinks.h"
#include "facade/VantorumFacade.h"

namespace {
constexpr unsigned kMaxInstances = 64;
std::vector<CtrlDataManager*>& instances()
{
    static std::vector<CtrlDataManager*> table;
    return table;
}

constexpr uint32_t kPageHeaderBytes = 10;
constexpr uint8_t kActionReadHeader = 0;
constexpr uint8_t kDirectionRead = 2;
}  // namespace

CtrlDataManager::CtrlDataManager(Controller* controller) : controller_(controller) {}

CtrlDataManager* CtrlDataManager::getInstance(Controller* controller)
{
    std::vector<CtrlDataManager*>& table = instances();
    for (CtrlDataManager* m : table)
        if (m->controller_ == controller)
            return m;
    if (table.size() >= kMaxInstances) {
        // The table is full: reuse the oldest slot rather than grow past it.
        delete table.front();
        table.erase(table.begin());
    }
    CtrlDataManager* m = new CtrlDataManager(controller);
    table.push_back(m);
    return m;
}

void CtrlDataManager::freeAll()
{
    for (CtrlDataManager* m : instances())
        delete m;
    instances().clear();
}

uint32_t CtrlDataManager::getCtrlId() const
{
    if (!controller_)
        return 0;
    TriModeCtrlId* id = dynamic_cast<TriModeCtrlId*>(controller_->getControllerId());
    return id ? id->getCtrlId() : 0;
}

uint32_t CtrlDataManager::getManufacturingPage(uint8_t pageNumber, uint8_t action, uint8_t pageType,
                                               uint8_t** page, uint32_t pageAddress)
{
    ctlLog(3, "CtrlDataManager getManufacturingPage - Entering");
    VantorumFacade* facade = VantorumFacade::getInstance();
    uint32_t ctrlId = getCtrlId();

    // The page header tells the page length in 4-byte units.
    VT8_CONFIG_PAGE_INFO request;
    std::memset(&request, 0, sizeof(request));
    request.pageNumber = pageNumber;
    request.pageType = pageType;
    request.action = kActionReadHeader;
    request.pageAddress = pageAddress;
    uint8_t header[kPageHeaderBytes];
    std::memset(header, 0, sizeof(header));
    uint32_t status = facade->issueMPIConfigPagePassthru(ctrlId, &request, header, kPageHeaderBytes, kDirectionRead);
    uint16_t pageLength = 0;
    if (status == 0)
        std::memcpy(&pageLength, header + 4, sizeof(pageLength));
    if (status != 0) {
        ctlLog(3, "CtrlDataManager getManufacturingPage - Exiting retCode:0x%x", status);
        return status;
    }
    if (pageLength == 0) {
        ctlLog(3, "CtrlDataManager getManufacturingPage - page length 0");
        return static_cast<uint32_t>(-1);
    }

    // Pages are at most 65535 bytes: the length in bytes is kept in 16 bits.
    uint16_t bytes = static_cast<uint16_t>(pageLength * 4u);
    std::memset(&request, 0, sizeof(request));
    request.pageNumber = pageNumber;
    request.pageType = pageType;
    request.action = action;
    request.pageAddress = pageAddress;
    request.pageLength = pageLength;
    uint8_t* buffer = new uint8_t[bytes ? bytes : 1]();
    status = facade->issueMPIConfigPagePassthru(ctrlId, &request, buffer, bytes, kDirectionRead);
    if (status == 0)
        *page = buffer;
    else
        delete[] buffer;
    ctlLog(3, "CtrlDataManager getManufacturingPage - Exiting retCode:0x%x", status);
    return status;
}
