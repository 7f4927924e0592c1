// The heap of a run that reads controllers: reserved at once and marked for
// large pages, with blocks up to 1 MiB taken from it.
#include "base/Memory.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

namespace {

// The heap's mappings in /proc/self/smaps: whether one of them is marked for
// large pages (VmFlags "hg").
bool heapMarkedForLargePages()
{
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inHeap = false;
    while (std::getline(smaps, line)) {
        const std::string first = line.substr(0, line.find(' '));
        if (first.empty() || first.back() != ':')   // a mapping's own line: range, rights, ..., name
            inHeap = line.size() >= 6 && line.compare(line.size() - 6, 6, "[heap]") == 0;
        else if (inHeap && first == "VmFlags:" && (line + " ").find(" hg ") != std::string::npos)
            return true;
    }
    return false;
}

// What /proc/self/smaps says of the mapping that holds an address: its size,
// its resident KiB and whether it is marked for large pages (VmFlags "hg").
struct Mapping {
    std::uintptr_t size = 0;
    long rssKiB = -1;
    bool largePages = false;
};

Mapping mappingOf(const void* at)
{
    const auto address = reinterpret_cast<std::uintptr_t>(at);
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inMapping = false;
    Mapping found;
    while (std::getline(smaps, line)) {
        const std::string first = line.substr(0, line.find(' '));
        if (first.empty() || first.back() != ':') {
            const std::size_t dash = first.find('-');
            const std::uintptr_t from = std::stoull(first.substr(0, dash), nullptr, 16);
            const std::uintptr_t to = std::stoull(first.substr(dash + 1), nullptr, 16);
            inMapping = from <= address && address < to;
            if (inMapping) found.size = to - from;
        } else if (inMapping && first == "Rss:") {
            found.rssKiB = std::stol(line.substr(4));
        } else if (inMapping && first == "VmFlags:") {
            found.largePages = (line + " ").find(" hg ") != std::string::npos;
            return found;
        }
    }
    return found;
}

bool mappingMarkedForLargePages(const void* at) { return mappingOf(at).largePages; }

TEST(Heap, ReservedAndMarkedForLargePages)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator keeps no heap of the C library";
#endif
    if (!std::ifstream("/sys/kernel/mm/transparent_hugepage/enabled"))
        GTEST_SKIP() << "kernel without large pages on request";
    // A block of a class carved before the switch; the next one of its class
    // is carved from a span in the part marked for large pages, not from the
    // rest of the span in small pages.
    void* early = ::operator new(2032);
    vtHeapInLargePages();
    vtHeapInLargePages();   // a second call changes nothing
    EXPECT_TRUE(heapMarkedForLargePages());
    void* late = ::operator new(2032);
    if (vtIsSmallBlock(early)) {
        EXPECT_NE(reinterpret_cast<std::uintptr_t>(early) >> 21, reinterpret_cast<std::uintptr_t>(late) >> 21);
        EXPECT_TRUE(mappingMarkedForLargePages(late));
    }
    ::operator delete(early);
    ::operator delete(late);

    // A block of 768 KiB comes from the reserve, not from a mapping of its own.
    char* end = static_cast<char*>(sbrk(0));
    void* volatile block = std::malloc(768 << 10);
    EXPECT_LT(static_cast<char*>(block), end);
    EXPECT_EQ(static_cast<char*>(sbrk(0)), end);
    std::free(block);

    // So are the program's small blocks.
    void* small = ::operator new(48);
    EXPECT_TRUE(vtIsSmallBlock(small));
    EXPECT_TRUE(mappingMarkedForLargePages(small));
    ::operator delete(small);
}

// The program's code is mapped whole at start: the mapping that holds this
// function is resident from its first to its last page, although the test
// has run little of it.
TEST(ProgramCode, MappedWholeAtStart)
{
    const Mapping code = mappingOf(reinterpret_cast<const void*>(&heapMarkedForLargePages));
    ASSERT_GT(code.size, 0u);
    std::string release;
    std::getline(std::ifstream("/proc/sys/kernel/osrelease"), release);
    if (!release.empty()) {
        const int major = std::stoi(release);
        const int minor = std::stoi(release.substr(release.find('.') + 1));
        if (major < 5 || (major == 5 && minor < 14)) GTEST_SKIP() << "kernel without mapping on request";
    }
    EXPECT_EQ(static_cast<std::uintptr_t>(code.rssKiB) * 1024, code.size);
}

}  // namespace
