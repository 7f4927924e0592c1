// Controller objects: one per discovered controller, bundling its identifier
// with the type codes it answers to.
#pragma once

#include <cstdint>
#include <string>

#include "controller/ControllerId.h"
#include "base/containers/ArrayList.h"

// Bounded list of 16-bit controller type codes.
class ControllerTypeList {
public:
    explicit ControllerTypeList(uint16_t capacity);
    virtual ~ControllerTypeList();
    ControllerTypeList(const ControllerTypeList&) = delete;
    ControllerTypeList& operator=(const ControllerTypeList&) = delete;

    void add(uint16_t code);                 // ignored when full
    uint16_t getCount() const { return count_; }
    uint16_t get(uint16_t index) const;      // 255 at or past the count

private:
    uint16_t capacity_;
    uint16_t count_ = 0;
    uint16_t* codes_;
};

// Detect function: a 64-bit value to a 16-bit controller type code (255 none).
typedef uint16_t (*ControllerDetectFn)(uint64_t);

class ControllerDetectMethodList {
public:
    ControllerDetectMethodList();
    virtual ~ControllerDetectMethodList();

    void add(ControllerDetectFn fn);         // ignored when 32 entries are present
    uint8_t getCount() const { return count_; }
    ControllerDetectFn get(uint32_t index) const;   // default (answers 6) out of range
    uint16_t detect(uint64_t value) const;   // first answer that is not 255, else 255

private:
    uint8_t count_ = 0;
    ControllerDetectFn slots_[32];
};

// Owns every detect list; destroys them at exit.
class ControllerDetectMethodListContainer {
public:
    static ControllerDetectMethodListContainer* getInstance();
    int add(ControllerDetectMethodList* list);
    virtual ~ControllerDetectMethodListContainer();

private:
    ControllerDetectMethodListContainer();
    ArrayList<ControllerDetectMethodList*>* lists_;
};

class Controller {
public:
    explicit Controller(ControllerId* id);
    virtual ~Controller();
    Controller(const Controller&) = delete;
    Controller& operator=(const Controller&) = delete;

    virtual uint16_t getType();
    virtual ControllerTypeList& getTypeList() { return typeList_; }
    virtual const std::string& getDescription() = 0;
    virtual ControllerId* getControllerId() { return id_; }
    virtual void release();                   // deletes this object
    virtual int getDisplayIdBase() = 0;
    virtual std::string getVendor() = 0;

    void addType(uint16_t code) { typeList_.add(code); }

    static void registerDetectMethod(ControllerDetectFn fn);
    static uint16_t detectType(uint64_t value);

private:
    ControllerTypeList typeList_;
    ControllerId* id_;                        // not owned
};

class OemController : public virtual Controller {
public:
    explicit OemController(ControllerId* id);
    uint16_t getType() override { return 1; }
};

// The controller object of every controller the explorer lists.
class TriModeController : public OemController {
public:
    static Controller* create(ControllerId* id);
    static uint16_t detect(uint64_t value);
    static void registerDetectMethod(ControllerDetectFn fn);

    uint16_t getType() override;              // the process-wide tri-mode type code
    const std::string& getDescription() override;
    int getDisplayIdBase() override { return 0; }
    std::string getVendor() override { return "ZEL"; }

    // Process-wide type code of the controller served last (255 none).
    static uint16_t currentTypeCode();
    static void setCurrentTypeCode(uint16_t code);

private:
    explicit TriModeController(ControllerId* id);
};

// Creators of controller objects, indexed by controller type code 0..31.
typedef Controller* (*ControllerCreateFn)(ControllerId*);

class ControllerFactory {
public:
    static ControllerFactory* getInstance();
    void set(uint16_t typeCode, ControllerCreateFn fn);      // codes >= 32 ignored
    Controller* create(uint16_t typeCode, ControllerId* id);  // null without a creator
    virtual ~ControllerFactory();

private:
    ControllerFactory();
    ControllerCreateFn slots_[32];
};

