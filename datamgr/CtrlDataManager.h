// Per-controller data manager. Only the manufacturing-page read is here for
// now: the dispatcher uses it for a controller's SAS address.
#pragma once

#include <cstdint>

class Controller;

class CtrlDataManager {
public:
    // The controller's data manager, made on first use (never null).
    static CtrlDataManager* getInstance(Controller* controller);

    // Reads the page header, then the page (action, page type, page number,
    // page address). On 0 *page points to a new buffer with the page data,
    // which the caller frees with delete[]; otherwise *page is null.
    uint32_t getManufacturingPage(uint8_t pageNumber, uint8_t action, uint8_t pageType,
                                  uint8_t** page, uint32_t pageAddress);

    Controller* getController() const { return controller_; }
    uint32_t getCtrlId() const;

    // Drops every instance (end of run, tests).
    static void freeAll();

private:
    explicit CtrlDataManager(Controller* controller);
    Controller* controller_;
};
