// The controller registry, its factory and the controller objects.
#include <gtest/gtest.h>

#include "FakeLibrary.h"
#include "controller/Controller.h"
#include "controller/ControllerRegistry.h"

namespace {

// The caller owns the identifier and deletes it after the objects that point to it.
TriModeCtrlId* makeId(uint32_t ctrlId, uint8_t type)
{
    TriModeCtrlId* id = new TriModeCtrlId(ctrlId, 0, 0, 0, 2, 1, 0, "", 0, 0, 0, 255, 0, "");
    id->setCtrlType(type);
    return id;
}

TEST(Registry, ObjectsKeepTheTypeCurrentAtCreation)
{
    ArrayList<ControllerId*> ids(4);
    ids.add(makeId(1, 17));
    ids.add(makeId(2, 18));
    ids.add(makeId(3, 255));   // no object for it
    ids.add(makeId(4, 0));
    // Type 255 yields no object, so four identifiers give three objects and later positions shift:
    // ids.get(3) belongs to objects->get(2).
    ArrayList<Controller*>* objects = ControllerRegistry::getInstance()->getControllers(&ids);
    ASSERT_NE(objects, nullptr);
    ASSERT_EQ(objects->getCount(), 3u);
    const uint16_t expectedType[] = {17, 18, 0};
    for (unsigned short i = 0; i < 3; ++i) {
        Controller* c = objects->get(i);
        ControllerTypeList& types = c->getTypeList();
        ASSERT_EQ(types.getCount(), 3u);
        EXPECT_EQ(types.get(0), 0);
        EXPECT_EQ(types.get(1), 1);
        EXPECT_EQ(types.get(2), expectedType[i]);
        // Index 3 is one past the three entries; a read out of range gives 255 instead of failing.
        EXPECT_EQ(types.get(3), 255);
        EXPECT_EQ(c->getDescription(), "Vantorum IT Controller");
        EXPECT_EQ(c->getVendor(), "ZEL");
        EXPECT_EQ(c->getDisplayIdBase(), 0);
    }
    EXPECT_EQ(objects->get(2)->getControllerId(), ids.get(3));
    // The type code is process-wide: the last identifier served was 0.
    EXPECT_EQ(objects->get(0)->getType(), 0);
    // Objects keep pointers to the identifiers, so they are released before the identifiers are
    // deleted.
    for (unsigned short i = 0; i < objects->getCount(); ++i)
        objects->get(i)->release();
    delete objects;
    for (unsigned short i = 0; i < ids.getCount(); ++i)
        delete ids.get(i);
    ArrayList<ControllerId*> none(1);
    EXPECT_EQ(ControllerRegistry::getInstance()->getControllers(&none), nullptr);
}

TEST(Registry, FactoryIgnoresCodesOutsideItsSlots)
{
    TriModeCtrlId* id = makeId(1, 17);
    // Setting code 40 has no effect, so creating with it gives nullptr and the identifier stays
    // with the test.
    ControllerFactory::getInstance()->set(40, &TriModeController::create);
    EXPECT_EQ(ControllerFactory::getInstance()->create(40, id), nullptr);
    EXPECT_EQ(ControllerFactory::getInstance()->create(31, id), nullptr);
    delete id;
}

uint16_t answers255(uint64_t) { return 255; }
uint16_t answers9(uint64_t) { return 9; }

TEST(Registry, DetectListsAndTypeLists)
{
    ControllerDetectMethodList list;
    EXPECT_EQ(list.detect(0), 255);
    list.add(answers255);
    list.add(answers9);
    // A method answering 255 is passed over, so the second one decides.
    EXPECT_EQ(list.detect(0), 9);
    for (int i = 0; i < 40; ++i)
        list.add(answers255);
    // Two methods plus forty more would be 42, but the list stops at 32. Reading index 40 still
    // gives a callable method, one that answers 6.
    EXPECT_EQ(list.getCount(), 32);
    EXPECT_EQ(list.get(40)(0), 6);

    ControllerTypeList types(2);
    types.add(5);
    types.add(6);
    types.add(7);   // full: ignored
    EXPECT_EQ(types.getCount(), 2u);
    EXPECT_EQ(types.get(2), 255);
}

TEST(Registry, ManagerWithoutControllersLeavesTheRegistry)
{
    fake::Library lib;
    fake::Firmware fw;
    // A nonzero initStatus makes the first library call fail, so the manager finds no controllers
    // and drops out. That is why the call count stays at 1 on the second query.
    fw.initStatus = 0x10000001;
    // std::ref keeps the handler working on fw itself; a plain assignment would copy it.
    lib.handler = std::ref(fw);
    ControllerRegistry* registry = ControllerRegistry::getInstance();
    registerTriModeControllerMgmt();
    EXPECT_EQ(registry->getControllerIds(), nullptr);
    EXPECT_EQ(lib.calls.size(), 1u);
    EXPECT_EQ(registry->getControllerIds(), nullptr);
    EXPECT_EQ(lib.calls.size(), 1u);   // nobody was asked the second time
}

}  // namespace
