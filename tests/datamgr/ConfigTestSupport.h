// Support of the configuration, drive, enclosure and volume manager tests:
// the managers of the first emulated controller in a child process, the
// two renderings of a result document as the program prints them (text
// listing, JSON), parsed drive paths, and counts of the firmware requests.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "cmdline/CmdObject.h"
#include "output/json/Json.h"
#include "tests/datamgr/EmulatorRun.h"

class Controller;
class ConfigDataManager;
class DriveDataManager;
class VolumeDataManager;

namespace dmtest {

struct Managers {
    Controller* controller;
    ConfigDataManager* config;
    DriveDataManager* drives;
    VolumeDataManager* volumes;
};

// body runs with the managers of the first controller of the fixture (as
// edited); the configuration cache is freed afterwards, as after a command.
EmuRun runWithManagers(const std::string& fixture, const std::function<void(nlohmann::json&)>& edit,
                       const std::function<void(Managers&, nlohmann::json&)>& body);

// The text listing of a document (output format 2).
std::string renderText(const json::Object& document);
// The document as the JSON writer prints it, parsed; a repeated member
// ("Legacy Message") keeps its last value.
nlohmann::json renderJson(const json::Object& document);

// A command line parsed as the program parses it ("/c0/e252/s0-3 show").
struct ParsedLine : CmdObject {
    explicit ParsedLine(const std::string& line);
    ~ParsedLine() override;
};

// Requests of one opcode, and the largest number of times any one mailbox
// was sent with it.
size_t countWithMailbox(const EmuRun& run, const std::string& opcode, const std::string& mboxPrefix);
size_t mostRepeated(const EmuRun& run, const std::string& opcode);
size_t countScsi(const EmuRun& run, const std::string& cdbPrefix);

}  // namespace dmtest
