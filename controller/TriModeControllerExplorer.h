// The controller explorer: sole owner of the storage library's life in the
// command layer. It initialises the library, lists the controllers with
// their identity and state, passes every command packet to the library
// entry, and shuts the library down at the end of the run.
#pragma once

#include <cstdint>
#include <string>

#include "controller/ControllerId.h"
#include "base/containers/ArrayList.h"
#include "transport/LibraryCall.h"


class ControllerExplorer {
public:
    virtual ArrayList<ControllerId*>* explore() = 0;
    virtual uint32_t callLibrary(LibCmdParam* packet) = 0;
    virtual uint32_t linkLibrary() = 0;
    virtual ~ControllerExplorer() {}
};

class TriModeControllerExplorer : public ControllerExplorer {
public:
    static TriModeControllerExplorer* getInstance();

    // Identifiers of every listed controller (caller takes list and
    // identifiers), or null when the library cannot be initialised, lists
    // no controller, or was initialised by an earlier call.
    ArrayList<ControllerId*>* explore() override;
    // What the stored library entry answers, or 1 when none is stored.
    uint32_t callLibrary(LibCmdParam* packet) override;
    // Shuts the library down; 0 when it was never initialised.
    uint32_t linkLibrary() override;
    ~TriModeControllerExplorer() override;

    uint32_t initLibrary(uint8_t** ctrlList);
    uint32_t fillCtrlIdList();
    static uint32_t getCtrlWorkingState(uint8_t iocState, uint8_t bootMode, uint16_t condition,
                                        uint32_t reasonCode = 0);
    uint32_t getControllerMode(uint32_t ctrlId, uint8_t adapterMode, uint8_t& personality,
                               uint8_t& oemId, uint8_t& safeMode, uint8_t& mfSupp,
                               std::string& serialNo);
    uint32_t getFWCompatibility(uint32_t ctrlId, uint8_t& compatError, uint8_t& compatWarning);
    uint32_t getControllerSerialNo(uint32_t ctrlId, std::string& serialNo);
    void isNonSupervisorController();

    // The status with which the library refused to start (every controller
    // the driver listed failed discovery), 0 when it started, and its
    // decoded text.
    uint32_t discoveryFailure(std::string& text) const
    {
        text = discoveryText_;
        return discoveryStatus_;
    }

    // Set when any controller announced multi-function support.
    static uint8_t isMultiFunctionSystem();

    // Tests: the entry used in place of ProcessLibCommand8 from now on (also
    // at once; null restores the real one), and a reset to the
    // never-initialised state.
    static void setLibraryEntryOverride(Vt8LibraryEntry entry);
    void resetForTests();

private:
    TriModeControllerExplorer();

    uint8_t* ctrlList_ = nullptr;
    uint32_t ctrlListSize_ = 0;
    ArrayList<ControllerId*>* idList_ = nullptr;
    uint8_t initialised_ = 0;
    uint32_t discoveryStatus_ = 0;
    std::string discoveryText_;
};
