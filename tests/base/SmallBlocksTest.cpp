// The global operators' pool of small blocks: every operator form routes
// its blocks back where they came from, blocks never overlap, and blocks
// travel between threads.
#include "base/Memory.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

#if defined(VT8_SANITIZE) || defined(__SANITIZE_ADDRESS__)
constexpr bool kPooled = false;   // the sanitizer sees every block through malloc
#else
constexpr bool kPooled = true;
#endif
constexpr std::size_t kLargestPooled = 2048;

// A block of the test: its bytes all hold a value derived from its number.
struct Block {
    unsigned char* p;
    std::size_t size;
    unsigned char mark;
};

void fill(const Block& b) { std::memset(b.p, b.mark, b.size); }

bool intact(const Block& b) {
    for (std::size_t i = 0; i < b.size; ++i)
        if (b.p[i] != b.mark) return false;
    return true;
}

unsigned char markOf(std::size_t n) { return static_cast<unsigned char>(n * 37 + 11); }

// One way in and one way out of the global operators.
struct Form {
    const char* name;
    void* (*allocate)(std::size_t);
    void (*release)(void*, std::size_t);
    std::size_t alignment;   // of the aligned forms; 0 for the others
};

const Form kForms[] = {
    {"new / delete", [](std::size_t n) { return ::operator new(n); }, [](void* p, std::size_t) { ::operator delete(p); }, 0},
    {"new / sized delete", [](std::size_t n) { return ::operator new(n); },
     [](void* p, std::size_t n) { ::operator delete(p, n); }, 0},
    {"new[] / delete[]", [](std::size_t n) { return ::operator new[](n); },
     [](void* p, std::size_t) { ::operator delete[](p); }, 0},
    {"new[] / sized delete[]", [](std::size_t n) { return ::operator new[](n); },
     [](void* p, std::size_t n) { ::operator delete[](p, n); }, 0},
    {"nothrow new / nothrow delete", [](std::size_t n) { return ::operator new(n, std::nothrow); },
     [](void* p, std::size_t) { ::operator delete(p, std::nothrow); }, 0},
    {"nothrow new[] / nothrow delete[]", [](std::size_t n) { return ::operator new[](n, std::nothrow); },
     [](void* p, std::size_t) { ::operator delete[](p, std::nothrow); }, 0},
    {"aligned new / aligned delete", [](std::size_t n) { return ::operator new(n, std::align_val_t(64)); },
     [](void* p, std::size_t) { ::operator delete(p, std::align_val_t(64)); }, 64},
    {"aligned new[] / sized aligned delete[]", [](std::size_t n) { return ::operator new[](n, std::align_val_t(64)); },
     [](void* p, std::size_t n) { ::operator delete[](p, n, std::align_val_t(64)); }, 64},
};

// Around the bounds of the 16-byte classes, the largest pooled size and
// beyond it.
const std::size_t kSizes[] = {0,   1,   8,   9,   15,  16,  17,   24,   25,   31,   32,   33,   40,   56,
                              63,  64,  65,  80,  81,  100, 255,  256,  257,  511,  512,  513,  640,  641,
                              1000, 2047, 2048, 2049, 4096, 70000};

TEST(SmallBlocks, EveryFormAndSizeGivesSeparateBlocksAndTakesThemBack)
{
    for (const Form& form : kForms) {
        SCOPED_TRACE(form.name);
        // Twice: the second round is served from the blocks the first gave
        // back, so a block put on the list of another size would overlap.
        for (int round = 0; round < 2; ++round) {
            std::vector<Block> blocks;
            for (int copy = 0; copy < 40; ++copy)
                for (std::size_t size : kSizes) {
                    auto* p = static_cast<unsigned char*>(form.allocate(size));
                    ASSERT_NE(p, nullptr);
                    blocks.push_back({p, size, markOf(blocks.size())});
                    fill(blocks.back());
                }
            for (const Block& b : blocks) {
                SCOPED_TRACE(b.size);
                EXPECT_TRUE(intact(b));
                // The aligned forms: what they ask. The others: what any object
                // of the size may need, the largest power of two that divides
                // the size, up to 16.
                const std::size_t alignment =
                    form.alignment ? form.alignment : b.size == 0 ? 1 : std::min<std::size_t>(16, b.size & (~b.size + 1));
                EXPECT_EQ(reinterpret_cast<std::uintptr_t>(b.p) % alignment, 0u);
                EXPECT_EQ(vtIsSmallBlock(b.p), kPooled && form.alignment == 0 && b.size <= kLargestPooled);
            }
            // Given back out of order: sizes interleaved, each second block first.
            for (std::size_t i = 0; i < blocks.size(); i += 2) form.release(blocks[i].p, blocks[i].size);
            for (std::size_t i = 1; i < blocks.size(); i += 2) form.release(blocks[i].p, blocks[i].size);
        }
    }
}

TEST(SmallBlocks, ZeroSizeRequestsAreDistinctBlocks)
{
    void* a = ::operator new(0);
    void* b = ::operator new(0);
    void* c = ::operator new[](0);
    EXPECT_NE(a, nullptr);
    EXPECT_NE(a, b);
    EXPECT_NE(b, c);
    EXPECT_NE(a, c);
    ::operator delete(a);
    ::operator delete(b, std::size_t(0));
    ::operator delete[](c);
}

TEST(SmallBlocks, ForeignPointersAreNotPoolBlocks)
{
    int onStack = 0;
    char* copied = strdup("from the C library");   // malloc's, freed with free
    void* fromMalloc = std::malloc(32);
    void* large = ::operator new(kLargestPooled + 1);
    EXPECT_FALSE(vtIsSmallBlock(nullptr));
    EXPECT_FALSE(vtIsSmallBlock(&onStack));
    EXPECT_FALSE(vtIsSmallBlock(copied));
    EXPECT_FALSE(vtIsSmallBlock(fromMalloc));
    EXPECT_FALSE(vtIsSmallBlock(large));
    std::free(copied);
    std::free(fromMalloc);
    ::operator delete(large);

    // A string that grows out of the pool and back into it.
    std::string text;
    for (int i = 0; i < 2000; ++i) text += static_cast<char>('a' + i % 26);
    text.resize(100);
    text.shrink_to_fit();
    EXPECT_EQ(text.substr(0, 28), "abcdefghijklmnopqrstuvwxyzab");
    EXPECT_EQ(vtIsSmallBlock(text.data()), kPooled);
}

// Blocks handed from producers to consumers through a queue: each is filled
// in the thread that allocates it, checked and freed in another, and the
// consumers allocate too, from what they freed.
TEST(SmallBlocks, BlocksAllocatedInOneThreadAreFreedInAnother)
{
    constexpr int kProducers = 3;
    constexpr int kPerProducer = 20000;
    std::mutex lock;
    std::condition_variable ready;
    std::deque<Block> queue;
    int producersLeft = kProducers;
    int damaged = 0;

    auto produce = [&](int who) {
        for (int i = 0; i < kPerProducer; ++i) {
            const std::size_t size = (static_cast<std::size_t>(i) * 7 + who * 13) % 2600;
            Block b{static_cast<unsigned char*>(::operator new(size)), size, markOf(i + who)};
            fill(b);
            std::lock_guard<std::mutex> hold(lock);
            queue.push_back(b);
            ready.notify_one();
        }
        std::lock_guard<std::mutex> hold(lock);
        --producersLeft;
        ready.notify_all();
    };
    auto consume = [&] {
        std::vector<Block> own;
        for (;;) {
            Block b;
            {
                std::unique_lock<std::mutex> hold(lock);
                ready.wait(hold, [&] { return !queue.empty() || producersLeft == 0; });
                if (queue.empty()) break;
                b = queue.front();
                queue.pop_front();
            }
            bool ok = intact(b);
            ::operator delete(b.p, b.size);
            // A block of the consumer's own, from the list it just fed.
            Block mine{static_cast<unsigned char*>(::operator new(b.size)), b.size, markOf(b.size)};
            fill(mine);
            own.push_back(mine);
            if (own.size() == 64) {
                for (const Block& m : own) {
                    ok = ok && intact(m);
                    ::operator delete(m.p);
                }
                own.clear();
            }
            if (!ok) {
                std::lock_guard<std::mutex> hold(lock);
                ++damaged;
            }
        }
        for (const Block& m : own) ::operator delete(m.p);
    };

    std::vector<std::thread> threads;
    for (int i = 0; i < kProducers; ++i) threads.emplace_back(produce, i);
    for (int i = 0; i < 2; ++i) threads.emplace_back(consume);
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(damaged, 0);

    // The main thread frees what ended threads allocated.
    std::vector<Block> fromThreads(1000);
    std::thread([&] {
        for (std::size_t i = 0; i < fromThreads.size(); ++i) {
            fromThreads[i] = {static_cast<unsigned char*>(::operator new[](i % 300)), i % 300, markOf(i)};
            fill(fromThreads[i]);
        }
    }).join();
    for (const Block& b : fromThreads) {
        EXPECT_TRUE(intact(b));
        ::operator delete[](b.p);
    }
}

// A thread's blocks and spans go back for others when it ends: far more
// short threads than the pool has spans still get pool blocks.
TEST(SmallBlocks, EndedThreadsLeaveTheirBlocksForOthers)
{
    if (!kPooled) GTEST_SKIP() << "no pool in sanitizer builds";
    bool lastPooled = false;
    for (int i = 0; i < 4200; ++i) {
        std::thread([&] {
            void* blocks[8];
            for (void*& b : blocks) b = ::operator new(200);
            lastPooled = std::all_of(std::begin(blocks), std::end(blocks), [](void* b) { return vtIsSmallBlock(b); });
            for (void* b : blocks) ::operator delete(b);
        }).join();
    }
    EXPECT_TRUE(lastPooled);
}

}  // namespace
