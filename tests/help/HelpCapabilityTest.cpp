// The capability tests, checked against their definitions written in the
// notation of the records: S(n, m) static information with its populated
// mask, S16/S32 wider fields, I(n, m) static information alone, P/M the
// populated and modifiable property records, D the first snapdump record,
// Y the platform-security summary, A1/A2 the modifiable auto-configuration
// options. An evaluator of that notation and the program must agree on
// every test for many records.
#include "commands/help/HelpCapability.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>

namespace {

const std::map<int, std::string> kDefinitions = {
    {1, "P(28)"}, {2, "M(28)"}, {3, "P(29)"}, {4, "M(29)"}, {5, "P(31)"}, {6, "M(31)"}, {7, "P(30)"},
    {8, "M(30)"}, {9, "P(32)"}, {10, "M(32)"}, {11, "P(12,0x04)"}, {12, "M(12,0x04)"}, {13, "P(13,0x04)"},
    {14, "M(13,0x04)"}, {15, "P(14,0x02)"}, {16, "M(14,0x02)"}, {17, "P(14,0x08)"}, {18, "M(14,0x08)"},
    {19, "P(40)"}, {20, "M(40)"}, {21, "P(41)"}, {22, "M(41)"}, {23, "P(33)"}, {24, "M(33)"},
    {25, "P16(24)|P16(26)"}, {26, "M16(24)|M16(26)"}, {27, "P(36)"}, {28, "M(36)"}, {29, "P16(34)"},
    {30, "M16(34)"}, {31, "P(14,0x30)"}, {32, "M(14,0x30)"}, {33, "P(13,0x30)"}, {34, "M(13,0x30)"},
    {35, "P(14,0x80)"}, {36, "M(14,0x80)"}, {37, "P(13,0x40)"}, {38, "M(13,0x40)"}, {39, "P(12,0x40)"},
    {40, "M(12,0xC0)"}, {41, "P(12,0x01)"}, {42, "M(12,0x01)"}, {43, "P(12,0x20)"}, {44, "M(12,0x20)"},
    {45, "P(13,0x02)"}, {46, "M(13,0x02)"}, {47, "P(12,0x02)"}, {48, "M(12,0x02)"}, {49, "P(15,0x40)"},
    {50, "M(15,0x40)"}, {51, "P(12,0x08)"}, {52, "M(12,0x08)"}, {53, "P(12,0x10)"}, {54, "M(12,0x10)"},
    {55, "S(128,0x08)"}, {56, "P(93)"}, {57, "M(93)"}, {58, "P(14,0x40)"}, {59, "M(14,0x40)"},
    {60, "P(15,0x01)"}, {61, "M(15,0x01)"}, {62, "P(126)"}, {63, "M(126)"}, {64, "P(94)"}, {65, "M(94)"},
    {66, "P(14,0x01)"}, {67, "M(14,0x01)"}, {68, "P(15,0x08)"}, {69, "M(15,0x08)"}, {70, "M(16,0x18)"},
    {71, "P(15,0x10)"}, {72, "M(15,0x10)"}, {73, "P(15,0x20)"}, {74, "M(15,0x20)"}, {75, "P(16,0x04)"},
    {76, "P(15,0x06)"}, {77, "M(15,0x06)"}, {78, "P(16,0x01)"}, {79, "M(16,0x01)"}, {80, "P16(128)"},
    {81, "M16(128)"}, {82, "S(130,0x08)"}, {83, "S(130,0x08)&D(14,0x08)"}, {84, "S(130,0x08)&D(14,0x02)"},
    {85, "S(130,0x08)&D(14,0x04)"}, {86, "P(92,0x03)"}, {87, "M(92,0x03)"}, {88, "S(128,0x10)"}, {89, "A1"},
    {90, "A2"}, {91, "S(152,0x08)"}, {92, "S(127,0x20)"}, {93, "S(131,0x80)"}, {94, "P(37)"}, {95, "M(37)"},
    {96, "P(130)"}, {97, "M(130)"}, {98, "P(131)"}, {99, "M(131)"}, {100, "I(125,0xC0)"}, {101, "S(126,0x03)"},
    {102, "S(126,0x08)"}, {103, "S(126,0x04)"}, {104, "S(125,0x01)"}, {105, "S(134,0x08)"},
    {106, "S(128,0x40)"}, {107, "S(128,0x80)"}, {108, "S(124,0x08)"}, {109, "S(127,0x40)"},
    {110, "S(133,0x02)"}, {113, "S(127,0x10)"}, {114, "S(127,0x10)&Y(12,0x01)"},
    {115, "S(127,0x10)&Y(12,0x02)"}, {116, "S(127,0x10)&Y(12,0x08)"}, {117, "S(127,0x10)&Y(12,0x04)"},
    {118, "S16(218)"}, {119, "S16(218)&I(116,0x01)"}, {120, "S16(218)&S(127,0x02)"},
    {121, "S16(218)&S(144,0x30)"}, {122, "S16(218)&S(146,0x01)"}, {123, "S(144,0x40)"}, {124, "S(132,0x10)"},
    {125, "S(132,0x20)"}, {126, "S(129,0x01)"}, {127, "S(144,0x02)"}, {128, "S(144,0x01)"},
    {129, "S(144,0x08)"}, {130, "S16(218)&S(125,0x01)"}, {131, "S(128,0x01)"}, {132, "S(124,0x02)"},
    {133, "S(124,0x04)"}, {134, "S(153,0x04)"}, {135, "S16(218)&S(152,0x01)"}, {136, "S16(218)&S(152,0x02)"},
    {137, "S16(218)&S(152,0x04)"}, {138, "S16(218)&S(153,0x08)"}, {139, "S16(218)&S(153,0x10)"},
    {140, "S16(218)|S16(240)|S16(242)"}, {141, "S16(232)|S16(234)"}, {142, "S16(218)&S(153,0x20)"},
    {143, "S(132,0x02)"}, {144, "S(154,0x02)"}, {145, "S(130,0x20)"}, {146, "S(130,0x80)|S(131,0x04)"},
    {147, "I(131,0x03)"}, {148, "S(131,0x08)"}, {149, "S32(152,0x18000)"}, {150, "S(134,0x02)"},
    {151, "S(134,0x04)"}, {152, "S(134,0x01)"}, {153, "S(133,0x80)"},
};

// Evaluates a definition: terms joined by '&' (all) or '|' (any), never both.
class Definition {
public:
    Definition(const HelpCtrlRecords& r, const std::string& text) : r_(r), text_(text) {}

    bool value()
    {
        bool result = term();
        while (pos_ < text_.size()) {
            const char op = text_[pos_++];
            const bool next = term();
            result = op == '&' ? result && next : result || next;
        }
        return result;
    }

private:
    static unsigned le(const std::uint8_t* p, int n, int width)
    {
        unsigned v = 0;
        for (int i = width - 1; i >= 0; --i)
            v = v << 8 | p[n + i];
        return v;
    }

    bool term()
    {
        std::string name;
        while (pos_ < text_.size() && std::isalnum(static_cast<unsigned char>(text_[pos_])))
            name += text_[pos_++];
        int args[2] = {0, -1};
        if (pos_ < text_.size() && text_[pos_] == '(') {
            char* end = nullptr;
            args[0] = static_cast<int>(std::strtol(text_.c_str() + pos_ + 1, &end, 0));
            if (*end == ',')
                args[1] = static_cast<int>(std::strtol(end + 1, &end, 0));
            pos_ = static_cast<std::size_t>(end - text_.c_str()) + 1;
        }
        const int n = args[0], m = args[1];
        auto bits = [&](const std::uint8_t* rec, int width) {
            return m < 0 ? le(rec, n, width) != 0 : (le(rec, n, width) & static_cast<unsigned>(m)) != 0;
        };
        if (name == "S") return bits(r_.staticMask, 1) && bits(r_.staticInfo, 1);
        if (name == "S16") return bits(r_.staticMask, 2) && bits(r_.staticInfo, 2);
        if (name == "S32") return bits(r_.staticMask, 4) && bits(r_.staticInfo, 4);
        if (name == "I") return bits(r_.staticInfo, 1);
        if (name == "P") return bits(r_.propPopulated, 1);
        if (name == "P16") return bits(r_.propPopulated, 2);
        if (name == "M") return bits(r_.propModifiable, 1);
        if (name == "M16") return bits(r_.propModifiable, 2);
        if (name == "D") return bits(r_.snapdump[0], 1);
        if (name == "Y") return bits(r_.platformSecurity, 1);
        if (name == "A1") return le(r_.autoCfg[2], 12, 4) != 0;
        if (name == "A2") return le(r_.autoCfg[2], 16, 4) != 0;
        ADD_FAILURE() << "unknown term " << name;
        return false;
    }

    const HelpCtrlRecords& r_;
    std::string text_;
    std::size_t pos_ = 0;
};

HelpCtrlRecords filled(std::uint8_t byte)
{
    HelpCtrlRecords r;
    std::memset(&r, byte, sizeof r);
    return r;
}

TEST(HelpCapability, EveryTestMatchesItsDefinition)
{
    // Bytes of every kind: clear, all set, and mixed bits, so that each test
    // is seen both passing and failing.
    std::mt19937 random(20261212);
    std::map<int, int> passed;
    const int rounds = 3000;
    for (int round = 0; round < rounds; ++round) {
        HelpCtrlRecords r;
        std::uint8_t* bytes = reinterpret_cast<std::uint8_t*>(&r);
        for (std::size_t i = 0; i < sizeof r; ++i) {
            const unsigned pick = random() % 4;
            bytes[i] = pick == 0 ? 0x00 : pick == 1 ? 0xFF : static_cast<std::uint8_t>(random());
        }
        for (const auto& def : kDefinitions) {
            const bool expected = Definition(r, def.second).value();
            ASSERT_EQ(helpCapable(r, def.first), expected) << "test " << def.first << " = " << def.second;
            passed[def.first] += expected;
        }
    }
    EXPECT_EQ(kDefinitions.size(), 151u);
    for (const auto& def : kDefinitions) {
        EXPECT_GT(passed[def.first], 0) << def.first;
        EXPECT_LT(passed[def.first], rounds) << def.first;
    }
}

TEST(HelpCapability, FullRecordsPassEveryTestAndEmptyOnesNone)
{
    HelpCtrlRecords supported;
    supported.fillSupported();
    const HelpCtrlRecords empty = filled(0);
    for (int test = 0; test <= 160; ++test) {
        const bool defined = kDefinitions.count(test) != 0;
        EXPECT_EQ(helpCapable(supported, test), defined) << test;
        // 100 and 147 ignore the populated mask, yet fail on empty records.
        EXPECT_FALSE(helpCapable(empty, test)) << test;
    }
}

TEST(HelpCapability, MaskRulesOfSingleTests)
{
    // Test 147 reads the record without the mask; 148 on the same byte needs it.
    HelpCtrlRecords r = filled(0);
    r.staticInfo[131] = 0x02 | 0x08;
    EXPECT_TRUE(helpCapable(r, 147));
    EXPECT_FALSE(helpCapable(r, 148));
    r.staticMask[131] = 0x08;
    EXPECT_TRUE(helpCapable(r, 148));

    // Test 119: the 16-bit field at 218 with its mask, RAID 0 without it.
    r = filled(0);
    r.staticInfo[219] = 0x01;
    r.staticMask[218] = 0x01;
    r.staticInfo[116] = 0x01;
    EXPECT_TRUE(helpCapable(r, 119));
    r.staticInfo[219] = 0;
    EXPECT_FALSE(helpCapable(r, 119));

    // Test 39 wants bit 6 of the populated record; 40 accepts bit 6 or 7 of
    // the modifiable one.
    r = filled(0);
    r.propPopulated[12] = 0x80;
    r.propModifiable[12] = 0x80;
    EXPECT_FALSE(helpCapable(r, 39));
    EXPECT_TRUE(helpCapable(r, 40));

    // Snapdump tests need the snapdump bit of the static information
    // whatever the snapdump record holds.
    r.fillSupported();
    r.staticInfo[130] &= static_cast<std::uint8_t>(~0x08);
    for (int test : {82, 83, 84, 85})
        EXPECT_FALSE(helpCapable(r, test)) << test;

    // Test 149: bits 15 and 16 of the 32-bit word at 152, that is bit 7 of
    // byte 153 and bit 0 of byte 154.
    r = filled(0);
    r.staticInfo[154] = 0x01;
    r.staticMask[154] = 0x01;
    EXPECT_TRUE(helpCapable(r, 149));
    r = filled(0);
    r.staticInfo[153] = 0x80;
    r.staticMask[153] = 0x80;
    EXPECT_TRUE(helpCapable(r, 149));
    r.staticMask[153] = 0x40;
    EXPECT_FALSE(helpCapable(r, 149));
}

}  // namespace
