// The controller's persistent event log (MPI function 0x09) and the events
// the driver holds for it (driver commands 6 and 8), from the state file's
// "events", "driverEvents", "eventLog" and "printStrings" (docs/events.md).
#pragma once

#include "emulator/EmuMpi.h"
#include "emulator/EmuRecords.h"
#include "emulator/EmuState.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vt8emu {

struct PelEvent {
    uint32_t seq = 0;
    uint64_t timeMs = 0;
    uint16_t code = 0;
    uint16_t argType = 0;
    uint16_t locale = 0;
    uint8_t eventClass = 0;
    uint8_t flags = 0;
    Bytes argData;       // padded to whole 4-byte words
    Bytes fixedFormat;   // padded to whole 4-byte words
};

struct PelMarkers {
    uint32_t newest = 0;
    uint32_t oldest = 0;
    uint32_t clear = 0;
    uint32_t shutdown = 0;
    uint32_t boot = 0;
    uint32_t acknowledged = 0;
};

// The persistent events of a controller in sequence order, and its markers.
const std::vector<PelEvent>& persistentEvents(size_t index);
PelMarkers pelMarkers(size_t index);

// Answers one persistent-event-log request (faults included); 0, or the
// errno the request fails with.
int answerPersistentEventLog(MpiRequest& req, json& log);

// Driver command 6: how many entries the driver keeps; driver command 8:
// the entries themselves (108 bytes each).
uint32_t driverEventCapacity(size_t index);
void driverEventData(size_t index, uint8_t* in, size_t inLength);

// Appends an event the firmware logs itself to a controller's state (to be
// called inside State::update): the next sequence number, the firmware's
// clock, and the text the emulator's own print strings give the code.
void logFirmwareEvent(json& ctrl, size_t index, uint16_t code, uint8_t eventClass, uint16_t locale,
                      uint16_t argType = 0, const Bytes& argData = {});

// A controller reset (to be called inside State::update): the firmware
// starts again, logs the start of its initialisation, and the log's boot
// marker moves to that event.
void logControllerRestart(json& ctrl, size_t index);

// Codes of the events the emulated firmware logs itself.
constexpr uint16_t kEventFirmwareStarting = 0x0001;
constexpr uint16_t kEventLogCleared = 0x0004;
constexpr uint16_t kEventPatrolReadStarted = 0x0030;
constexpr uint16_t kEventPatrolReadCompleted = 0x0031;
constexpr uint16_t kEventPatrolReadStopped = 0x0032;
constexpr uint16_t kEventPatrolReadSuspended = 0x0033;
constexpr uint16_t kEventPatrolReadResumed = 0x0034;

// Checks the event sections of one controller (fatal on error).
void checkEventLog(const json& ctrl, const std::string& where);

}  // namespace vt8emu
