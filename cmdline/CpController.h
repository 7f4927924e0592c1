// Controller objects: the command layer's view of one controller while one
// parsed command runs on it. The object finds the command processor for its
// type and the command, runs it and emits the command's document.
#pragma once

#include <cstdint>

#include "base/Functor.h"
#include "cmdline/CommandProcessor.h"
#include "output/ResultReporter.h"

class Controller;
class CmdObject;
class CommandProcessor;

class CpController : public ResultReporter {
public:
    // The controller is not owned (null at system level); the parsed
    // command is.
    CpController(Controller* controller, CmdObject* cmd);
    virtual ~CpController();

    // 0 system level, 17 hardware RAID, 18 HBA.
    virtual unsigned short getType();
    virtual int process();
    virtual Controller* getController();

    bool isDone();
    CmdObject* getCmdObject() const { return cmdObjectPtr_; }

    // Points the result reporting at this object's controller (its number,
    // label, safe mode, adapter state and the catalogue's terms), as a
    // command run on it does first; at system level, at no controller.
    void prepareReporting();

protected:
    Controller* controllerPtr_;
    CmdObject* cmdObjectPtr_;
    CommandProcessor* commandProcessorPtr_;
};

// Hardware-RAID personality.
class RaidCpController : public CpController {
public:
    static constexpr unsigned short kType = CTRL_TYPE_RAID;
    RaidCpController(Controller* controller, CmdObject* cmd)
        : CpController(controller, cmd) {}
    unsigned short getType() override { return kType; }
    static CpController* create(Controller* controller, CmdObject* cmd);
};

// HBA personality, or a controller that is not ready.
class HbaCpController : public CpController {
public:
    static constexpr unsigned short kType = CTRL_TYPE_HBA;
    HbaCpController(Controller* controller, CmdObject* cmd)
        : CpController(controller, cmd) {}
    unsigned short getType() override { return kType; }
    static CpController* create(Controller* controller, CmdObject* cmd);
};

typedef Callback2<Controller*, CmdObject*, CpController*> CpControllerCreator;

// Creators of controller objects, one slot per controller type 0..31.
class CpControllerFactory {
public:
    static constexpr unsigned short kSlots = 32;

    static CpControllerFactory* getInstance();
    virtual ~CpControllerFactory() {}

    // Types from 32 up have no slot and are ignored.
    virtual void registerCreator(unsigned short type, CpControllerCreator creator);
    // Null when the controller's type has no creator.
    virtual CpController* create(Controller* controller, CmdObject* cmd);

private:
    CpControllerFactory();
    CpControllerCreator slots_[kSlots];
};

template <typename X>
class CpControllerRegistration {
public:
    CpControllerRegistration()
    {
        CpControllerFactory::getInstance()->registerCreator(
            X::kType, makeFunctor(static_cast<CpControllerCreator*>(nullptr), &X::create));
    }
    virtual ~CpControllerRegistration() {}
};

// Registers the type-17 and type-18 creators, once.
void registerControllers();

// Reads hexadecimal digits after optional blanks and "0x"; wraps on overflow.
int64_t hexStringToNumber(const char* text);
