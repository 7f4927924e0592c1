#include <gtest/gtest.h>

#include "cmdline/CmdObject.h"

namespace {

TEST(KeyValue, IntegerValuesAreReadLikeAtoi) {
    struct Case {
        const char* text;
        int value;
        long long longValue;
    } cases[] = {
        {"571", 571, 571},
        {"", 0, 0},
        {"12abc", 12, 12},
        {"  -7", -7, -7},
        {"+3", 3, 3},
        {"abc", 0, 0},
        {"4294967296", 2147483647, 4294967296LL},
        {"99999999999999999999", 2147483647, 9223372036854775807LL},
    };
    for (const Case& c : cases) {
        KeyValue kv(1, c.text);
        EXPECT_EQ(kv.getInt(), c.value) << c.text;
        EXPECT_EQ(kv.getLongLong(), c.longValue) << c.text;
    }
    EXPECT_EQ(KeyValue(1, "65537").getUShort(), 1);
}

TEST(KeyValueFinder, FindsTheNthOptionOfAKey) {
    CmdObject cmd;
    KeyValueList* list = cmd.getKeyValueList();
    KeyValue a(446, "0"), b(5, "x"), c(446, "3");
    list->add(&a);
    list->add(&b);
    list->add(&c);
    KeyValueFinder finder(list);
    EXPECT_EQ(finder.getCount(), 3);
    EXPECT_EQ(finder.countKey(446), 2);
    EXPECT_EQ(finder.countKey(7), 0);
    EXPECT_EQ(finder.find(446, 0), &a);
    EXPECT_EQ(finder.find(446, 1), &c);
    EXPECT_EQ(finder.find(446, 2), nullptr);
    int position = -1;
    EXPECT_EQ(finder.findWithIndex(446, 1, &position), &c);
    EXPECT_EQ(position, 2);
    EXPECT_EQ(finder.getAt(1), &b);
}

TEST(CmdObject, CopiesShareOptionsButOwnTheirLists) {
    CmdObject cmd;
    EXPECT_EQ(cmd.getType(), 0xFFFF);
    EXPECT_EQ(cmd.getControllerIndex(), 255);
    EXPECT_FALSE(cmd.isComplete());
    EXPECT_EQ(cmd.getOutputFormat(), 2);
    EXPECT_EQ(cmd.getPageSize(), 0);

    KeyValue option(446, "1");
    cmd.getKeyValueList()->add(&option);
    cmd.setType(94);
    cmd.setCpId(14);
    cmd.setComplete(7);
    cmd.setOutputFormat(1);
    cmd.setPageSize(20);
    EXPECT_TRUE(cmd.isComplete());

    {
        CmdObject perController(cmd, static_cast<unsigned char>(3));
        EXPECT_EQ(perController.getType(), 94);
        EXPECT_EQ(perController.getCpId(), 14);
        EXPECT_TRUE(perController.isComplete());
        EXPECT_EQ(perController.getOutputFormat(), 1);
        EXPECT_EQ(perController.getPageSize(), 0);
        EXPECT_EQ(perController.getControllerIndex(), 3);
        EXPECT_STREQ(perController.getSasAddress(), "");
        EXPECT_NE(perController.getKeyValueList(), cmd.getKeyValueList());
        EXPECT_EQ(KeyValueFinder(perController.getKeyValueList()).find(446), &option);

        CmdObject perSas(cmd, "0x5123456789abcdef");
        EXPECT_EQ(perSas.getControllerIndex(), 254);
        EXPECT_STREQ(perSas.getSasAddress(), "0X5123456789ABCDEF");
        EXPECT_EQ(KeyValueFinder(perSas.getKeyValueList()).find(446), &option);
    }
    // The copies are gone; the original's options are intact.
    KeyValueFinder finder(cmd.getKeyValueList());
    ASSERT_EQ(finder.getCount(), 1);
    EXPECT_EQ(finder.getAt(0)->getValue(), "1");
    cmd.getKeyValueList()->clear();

    ParsedObject* fresh = cmd.create();
    EXPECT_EQ(fresh->getType(), 0xFFFF);
    delete fresh;
}

}  // namespace
