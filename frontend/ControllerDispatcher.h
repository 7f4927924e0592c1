// The controller dispatcher: runs the parsed commands of one command line on
// the controllers they address, after numbering, selecting and checking them.
#pragma once

#include <cstdint>
#include <string>

#include "base/containers/ArrayList.h"

class Controller;
class ControllerId;
class CpController;
class CmdObject;
class ParsedObject;

class ControllerDispatcher {
public:
    static ControllerDispatcher* getInstance();
    virtual ~ControllerDispatcher();

    // Runs every parsed command of the list (the list is deleted, its
    // commands are not); the last nonzero result, or the library exit's
    // nonzero status, else 0.
    int process(ArrayList<ParsedObject*>* commands);

    // Selection (numbering is lazy, in discovery order).
    void getControllerIdList(uint16_t commandWord);
    Controller* findController(uint8_t displayNumber);
    CpController* getCpController(CmdObject* cmd);
    ArrayList<CpController*>* getAllCpControllers(CmdObject* cmd);
    // Like getAllCpControllers, but a controller the factory cannot wrap is
    // left out and its display number added to skipped instead of failing
    // the whole list.
    ArrayList<CpController*>* getAllCpControllers(CmdObject* cmd, ArrayList<uint8_t>* skipped);

    ArrayList<Controller*>* getControllerList() { return controllerListPtr_; }
    // True when some listed controller's PCI location could not be read:
    // its place among the others is unknown, so no number is certain.
    bool numbersUncertain() const;

    // True when some parsed command of the list may run on controllers in
    // non-blocking error states (download, ack, events).
    bool checkCommand(ArrayList<ParsedObject*>* commands);
    std::string getAdapterStatusStr(uint32_t workingState, uint8_t displayNumber,
                                    const std::string& sasText);
    int printError(int rc, const std::string& description, uint8_t selection,
                   const std::string& sasText);

    // The "0X%llX" text of a controller's SAS address from manufacturing
    // page 5; empty when the page cannot be read.
    static std::string readSasText(Controller* controller, bool* readOk = nullptr,
                                   uint64_t* address = nullptr);

private:
    ControllerDispatcher();

    struct RunState;
    bool stateCheck(RunState& run, CpController* object, bool allPath, bool unknownPresent,
                    CmdObject* cmd);
    void runObjects(RunState& run, ArrayList<CpController*>* objects, CmdObject* cmd);
    void release();

    ArrayList<ControllerId*>* controllerIdListPtr_ = nullptr;
    ArrayList<Controller*>* controllerListPtr_ = nullptr;
};
