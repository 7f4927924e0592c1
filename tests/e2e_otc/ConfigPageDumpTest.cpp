// The configuration page dump against a page reader of the test's own:
// record layout, the walks and where they must stop.
#include "commands/system/ConfigPageDump.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

using Key = std::tuple<unsigned, unsigned, uint32_t>;   // type, number, address

// Pages by type, number and address; every read is recorded. A page is
// handed out in a buffer of exactly its length, so that a read past it is
// caught by the sanitizers.
struct FakeController {
    std::map<Key, std::vector<uint8_t>> pages;
    std::vector<Key> reads;

    void put(unsigned type, unsigned number, uint32_t address, std::vector<uint8_t> bytes)
    {
        pages[Key(type, number, address)] = std::move(bytes);
    }

    cfgdump::PageReader reader()
    {
        return [this](uint8_t number, uint8_t type, uint32_t address, cfgdump::Page& page) -> uint32_t {
            reads.emplace_back(type, number, address);
            auto it = pages.find(Key(type, number, address));
            if (it == pages.end())
                return 0x22;
            page.length = static_cast<uint16_t>(it->second.size());
            if (!it->second.empty()) {
                page.bytes.reset(new uint8_t[it->second.size()]);
                std::memcpy(page.bytes.get(), it->second.data(), it->second.size());
            }
            return 0;
        };
    }

    std::string dump()
    {
        char* text = nullptr;
        size_t size = 0;
        std::FILE* out = open_memstream(&text, &size);
        EXPECT_EQ(cfgdump::dumpConfigPages(reader(), out), 0);
        std::fclose(out);
        std::string result(text, size);
        std::free(text);
        return result;
    }

    size_t readsOf(unsigned type, unsigned number) const
    {
        size_t n = 0;
        for (const Key& k : reads)
            n += std::get<0>(k) == type && std::get<1>(k) == number;
        return n;
    }
};

// A page of n bytes, the 16-bit value v at offset at (and the byte b at
// byteAt when given).
std::vector<uint8_t> page(size_t n, size_t at, unsigned v, size_t byteAt = 0, unsigned b = 0)
{
    std::vector<uint8_t> p(n, 0);
    for (size_t i = 0; i < n; ++i)
        p[i] = static_cast<uint8_t>(0xA0 + (i & 0x0F));
    if (at + 2 <= n) {
        p[at] = static_cast<uint8_t>(v);
        p[at + 1] = static_cast<uint8_t>(v >> 8);
    }
    if (byteAt != 0 && byteAt < n)
        p[byteAt] = static_cast<uint8_t>(b);
    return p;
}

// The heading lines of a dump, in order.
std::vector<std::string> headings(const std::string& dump)
{
    std::vector<std::string> out;
    std::istringstream in(dump);
    std::string line;
    while (std::getline(in, line))
        if (!line.empty() && !(std::isxdigit(static_cast<unsigned char>(line[0])) && line.size() > 2 && line[2] == ' '))
            out.push_back(line);
    return out;
}

constexpr uint32_t kIndexed = 0x10000000, kHandle = 0x20000000;

TEST(ConfigPageDump, RecordsHoldSixteenBytesALineAndAnEmptyPageOnlyItsHeading)
{
    FakeController c;
    std::vector<uint8_t> bytes(20);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i);
    c.put(1, 0, 0, bytes);
    c.put(1, 3, 0, {});
    c.put(2, 1, 0, std::vector<uint8_t>(16, 0xFF));
    EXPECT_EQ(c.dump(), "\nManufacturing Page 0"
                        "\n00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f "
                        "\n10 11 12 13 \n"
                        "\nManufacturing Page 3\n"
                        "\nIOC  Page 1"
                        "\nff ff ff ff ff ff ff ff ff ff ff ff ff ff ff ff \n");
}

TEST(ConfigPageDump, ExpanderWalkReadsEachPhyThenPageTwoThenTheVendorWalk)
{
    FakeController c;
    c.put(0x21, 0, 0xFFFF, page(40, 28, 0x0020, 36, 2));
    c.put(0x21, 0, 0x0020, page(40, 28, 0x0031, 36, 0));
    c.put(0x21, 1, kIndexed + (0u << 16) + 0x20, page(8, 0, 0));
    c.put(0x21, 1, kIndexed + (1u << 16) + 0x20, page(8, 0, 0));
    c.put(0x21, 2, kHandle + 0x20, page(8, 0, 0));
    c.put(0x21, 2, kHandle + 0x31, page(8, 0, 0));
    c.put(0x21, 250, 0xFFFF, page(32, 28, 0x00AB));
    EXPECT_EQ(headings(c.dump()),
              (std::vector<std::string>{"SAS Expander Page 0 / 0020", "SAS Expander Page 1 / Handle 0020 / Phy 0",
                                        "SAS Expander Page 1 / Handle 0020 / Phy 1", "SAS Expander Page 2 / Handle 0020",
                                        "SAS Expander Page 0 / 0031", "SAS Expander Page 2 / Handle 0031",
                                        "SAS Expander Page 0 / 00AB"}));
    // The second expander lists no PHYs: no page 1 is asked for it.
    EXPECT_EQ(c.readsOf(0x21, 1), 2u);
    EXPECT_EQ(c.readsOf(0x21, 250), 2u);
}

// Walks end on a reply that names no next element: a page of length 0, one
// too short to hold the handle, one naming a handle seen before.
TEST(ConfigPageDump, WalksStopOnPagesThatNameNoNewElement)
{
    struct Case {
        const char* name;
        unsigned type, number;
        std::vector<uint8_t> first;
        std::vector<std::string> expected;
        size_t reads;
    };
    const std::vector<Case> cases = {
        // An enclosure naming itself again: one record, and the walk asks once more only.
        {"repeated handle", 0x11, 0, page(40, 18, 0x0005), {"Enclosure Page 0 / 0005"}, 2},
        {"too short for the handle", 0x11, 0, page(18, 16, 0x0005), {}, 1},
        {"length 0", 0x31, 0, {}, {}, 1},
        {"switch port count past the page", 0x31, 0, page(16, 12, 0x0007), {"PCIe Switch Page 0 / Handle 0007"}, 1},
        {"device page 250 repeating", 0x12, 250, page(16, 8, 0x0011), {"Device Page 250 / Handle 0011"}, 2},
        {"link repeating", 0x33, 0, page(12, 8, 0x0303), {"PCIe Link Page 0 / Link 03"}, 2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        FakeController c;
        const uint32_t start = k.type == 0x33 ? 0xFF : 0xFFFF;
        c.put(k.type, k.number, start, k.first);
        // Whatever handle the page names, the next read gives the same page.
        for (uint32_t a : {0x03u, 0x05u, 0x07u, 0x11u})
            c.put(k.type, k.number, a, k.first);
        EXPECT_EQ(headings(c.dump()), k.expected);
        EXPECT_EQ(c.readsOf(k.type, k.number), k.reads);
    }
}

TEST(ConfigPageDump, DeviceWalkReadsPageOneByHandleAndEndsOnlyOnAFailedRead)
{
    FakeController c;
    c.put(0x12, 0, 0xFFFF, page(16, 8, 0x0000));
    c.put(0x12, 0, 0x0000, page(16, 8, 0x0010));
    c.put(0x12, 1, kHandle + 0x10, page(8, 0, 0));
    EXPECT_EQ(headings(c.dump()), (std::vector<std::string>{"Device Page 0 / Handle 0000", "Device Page 0 / Handle 0010",
                                                            "Device Page 1 / Handle 0010"}));
    EXPECT_EQ(c.readsOf(0x12, 0), 3u);
}

TEST(ConfigPageDump, AFileThatTakesNothingIsReported)
{
    FakeController c;
    c.put(1, 0, 0, page(64, 0, 0));
    std::FILE* full = std::fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    std::setvbuf(full, nullptr, _IONBF, 0);
    EXPECT_EQ(cfgdump::dumpConfigPages(c.reader(), full), -1);
    std::fclose(full);
}

}  // namespace
