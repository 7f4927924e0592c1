// The program's global allocation operators: a failed allocation anywhere
// ends the program with a message instead of returning null or throwing.
#include "base/Memory.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>

void vtOutOfMemory() {
    std::fputs("Not enough memory to continue.\n\n", stdout);
    std::fflush(stdout);
    std::exit(1);
}

// ---- small blocks ----
//
// The program builds and drops a great many small blocks (document members,
// strings, the nodes of the emulated controller's state tree). They come from
// size classes of 8-byte steps up to 64 bytes and 16-byte steps from there to
// kLargestSmall bytes (buffers of one to two KiB are frequent too), each with
// a free list per thread; a freed block goes on the list of the thread that
// frees it and serves that thread's next request of its class. Blocks are
// carved from 64 KiB spans of one class each, handed out by one shared source
// from a single reserved address range: whether a pointer is one of ours is a
// range check, and its class is the class of its span. Everything else
// (larger requests, over-aligned ones, a full range) goes to malloc; a
// pointer from malloc never enters a free list and a pool block never
// reaches free().
//
// Sanitizer and fuzz builds keep malloc for every block so that the
// sanitizer sees each one. Under a valgrind tool that watches the heap
// (memcheck and its like preload a library of their own besides the core's)
// the range is not reserved either and every block comes from malloc; the
// profiling tools see the pool, whose blocks they need not tell apart.

#if !defined(VT8_SANITIZE) && !defined(__SANITIZE_ADDRESS__)
#define VT_SMALL_BLOCKS 1
#endif

#ifdef VT_SMALL_BLOCKS

#include <atomic>
#include <cstring>
#include <mutex>

#include <pthread.h>
#include <sys/mman.h>

namespace {

// Up to kFineLargest bytes the classes step by 8: a block need only be
// aligned for the objects that fit in it, and an object whose size is not a
// multiple of 16 never needs 16 (list nodes of three words are common).
constexpr std::size_t kFineLargest = 64;
constexpr std::size_t kLargestSmall = 2048;
constexpr std::size_t kClasses = kFineLargest / 8 + (kLargestSmall - kFineLargest) / 16;
constexpr unsigned kSpanShift = 16;
constexpr std::size_t kSpan = std::size_t(1) << kSpanShift;
constexpr std::size_t kRange = std::size_t(256) << 20;
constexpr std::size_t kCommitStep = std::size_t(2) << 20;

struct FreeBlock {
    FreeBlock* next;
};

// What is left of a span a thread stopped carving from when it ended,
// written at the start of that rest.
struct SpanRest {
    SpanRest* next;
    char* end;
};

// The reserved range. Set once, under the source's lock, before the first
// block of it exists; read without the lock by every release (a thread that
// holds a pool block was handed it after these were stored).
std::atomic<std::uintptr_t> gRangeBase{0};
std::atomic<std::size_t> gRangeSize{0};
// The class of each span of the range, stored when the span is handed out.
unsigned char gSpanClass[kRange >> kSpanShift];

// The shared span source; its lock guards every member.
struct SpanSource {
    std::mutex lock;
    bool reserveTried = false;
    char* base = nullptr;
    char* next = nullptr;        // the first span not handed out
    char* committed = nullptr;   // the end of the readable and writable part
    FreeBlock* returned[kClasses] = {};   // free lists of threads that ended
    SpanRest* rests[kClasses] = {};       // uncarved rests of their spans
};
SpanSource gSource;

// One thread's free lists and the span each class carves from. Trivial, so
// that reaching it costs no initialisation check; its blocks go back to the
// source when the thread ends (ThreadCacheReturn).
struct ThreadCache {
    FreeBlock* free[kClasses];
    char* carve[kClasses];
    char* carveEnd[kClasses];
    bool returnArmed;
};
thread_local ThreadCache tCache;

// The class of a request of 1..kLargestSmall bytes, and the bytes of its blocks.
constexpr std::size_t classOf(std::size_t size) { return size <= kFineLargest ? (size - 1) >> 3 : (size + 63) >> 4; }
constexpr std::size_t classBytes(std::size_t cls) { return cls < kFineLargest / 8 ? (cls + 1) << 3 : (cls - 3) << 4; }
static_assert(classOf(kFineLargest + 1) == kFineLargest / 8 && classBytes(kFineLargest / 8) == kFineLargest + 16 &&
                  classOf(kLargestSmall) == kClasses - 1 && classBytes(kClasses - 1) == kLargestSmall,
              "the fine classes end where the 16-byte ones begin");

// Whether a valgrind tool that replaces malloc runs the program: such tools
// preload a library "vgpreload_<tool>" besides the core's own.
bool heapWatchedByValgrind() {
    const char* preload = std::getenv("LD_PRELOAD");
    for (const char* at = preload; at && (at = std::strstr(at, "vgpreload_")) != nullptr;) {
        at += std::strlen("vgpreload_");
        if (std::strncmp(at, "core", 4) != 0) return true;
    }
    return false;
}

// Under the source's lock: reserves the range at the first call.
void reserveRange(SpanSource& s) {
    s.reserveTried = true;
    if (heapWatchedByValgrind()) return;
    // Address space only: no memory is committed until spans are handed out.
    // The range starts on a commit step, so that each committed step can be
    // one large page.
    void* mapped = mmap(nullptr, kRange + kCommitStep, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (mapped == MAP_FAILED) return;
    const auto at = reinterpret_cast<std::uintptr_t>(mapped);
    const auto first = (at + kCommitStep - 1) & ~(kCommitStep - 1);
    if (first > at) munmap(mapped, first - at);
    if (first + kRange < at + kRange + kCommitStep)
        munmap(reinterpret_cast<void*>(first + kRange), at + kCommitStep - first);
    char* range = reinterpret_cast<char*>(first);
    s.base = s.next = s.committed = range;
    // A child forked while another thread refills must not find the lock
    // taken for good: fork waits for it, and both sides release it.
    pthread_atfork([] { gSource.lock.lock(); }, [] { gSource.lock.unlock(); }, [] { gSource.lock.unlock(); });
    gRangeBase.store(first, std::memory_order_relaxed);
    gRangeSize.store(kRange, std::memory_order_relaxed);
}

// Under the source's lock: a fresh span for a class, or null where the range
// is full, absent or cannot be committed.
char* newSpan(SpanSource& s, std::size_t cls) {
    if (!s.reserveTried) reserveRange(s);
    if (s.base == nullptr || static_cast<std::size_t>(s.base + kRange - s.next) < kSpan) return nullptr;
    if (s.next + kSpan > s.committed) {
        std::size_t step = std::min<std::size_t>(kCommitStep, s.base + kRange - s.committed);
        if (mprotect(s.committed, step, PROT_READ | PROT_WRITE) != 0) return nullptr;
        s.committed += step;
    }
    char* span = s.next;
    s.next += kSpan;
    gSpanClass[(span - s.base) >> kSpanShift] = static_cast<unsigned char>(cls);
    return span;
}

void returnThreadCache(ThreadCache& t);

struct ThreadCacheReturn {
    volatile bool armed = false;
    ~ThreadCacheReturn() { returnThreadCache(tCache); }
};
thread_local ThreadCacheReturn tReturn;

// The thread's lists and span rests go back to the source for other threads.
// A block the thread frees after this (a later destructor of its own) stays
// on its list, unused: only the end of a thread or of the program gets here.
void returnThreadCache(ThreadCache& t) {
    std::lock_guard<std::mutex> hold(gSource.lock);
    for (std::size_t cls = 0; cls < kClasses; ++cls) {
        if (FreeBlock* first = t.free[cls]) {
            FreeBlock* last = first;
            while (last->next) last = last->next;
            last->next = gSource.returned[cls];
            gSource.returned[cls] = first;
            t.free[cls] = nullptr;
        }
        // A rest is kept when it holds a block and the record that lists it.
        if (static_cast<std::size_t>(t.carveEnd[cls] - t.carve[cls]) >= std::max(classBytes(cls), sizeof(SpanRest))) {
            SpanRest* rest = reinterpret_cast<SpanRest*>(t.carve[cls]);
            rest->next = gSource.rests[cls];
            rest->end = t.carveEnd[cls];
            gSource.rests[cls] = rest;
        }
        t.carve[cls] = t.carveEnd[cls] = nullptr;
    }
}

// The thread's list and span of a class are both empty: takes blocks that
// ended threads returned, else the rest of one of their spans, else a fresh
// span. Null where the pool has nothing to give (the caller goes to malloc).
__attribute__((noinline)) void* refill(ThreadCache& t, std::size_t cls) {
    if (!t.returnArmed) {
        t.returnArmed = true;
        tReturn.armed = true;   // the first use registers its destructor for the thread's end
    }
    std::lock_guard<std::mutex> hold(gSource.lock);
    if (FreeBlock* first = gSource.returned[cls]) {
        gSource.returned[cls] = nullptr;
        t.free[cls] = first->next;
        return first;
    }
    char* from = nullptr;
    char* end = nullptr;
    if (SpanRest* rest = gSource.rests[cls]) {
        gSource.rests[cls] = rest->next;
        from = reinterpret_cast<char*>(rest);
        end = rest->end;
    } else if ((from = newSpan(gSource, cls)) != nullptr) {
        end = from + kSpan;
    } else {
        return nullptr;
    }
    t.carve[cls] = from + classBytes(cls);
    t.carveEnd[cls] = end;
    return from;
}

inline void* allocateSmall(std::size_t size) {
    const std::size_t cls = classOf(size);   // size is 1..kLargestSmall
    ThreadCache& t = tCache;
    if (FreeBlock* block = t.free[cls]) {
        t.free[cls] = block->next;
        return block;
    }
    const std::size_t bytes = classBytes(cls);
    if (static_cast<std::size_t>(t.carveEnd[cls] - t.carve[cls]) >= bytes) {
        char* block = t.carve[cls];
        t.carve[cls] = block + bytes;
        return block;
    }
    return refill(t, cls);
}

// Puts a pool block on this thread's list of its class; false for any other
// pointer.
inline bool releaseSmall(void* p) {
    const std::uintptr_t offset = reinterpret_cast<std::uintptr_t>(p) - gRangeBase.load(std::memory_order_relaxed);
    if (offset >= gRangeSize.load(std::memory_order_relaxed)) return false;
    FreeBlock* block = static_cast<FreeBlock*>(p);
    ThreadCache& t = tCache;
    const std::size_t cls = gSpanClass[offset >> kSpanShift];
    block->next = t.free[cls];
    t.free[cls] = block;
    return true;
}

// Marks the range for large pages (see vtHeapInLargePages).
void smallBlocksInLargePages() {
#ifdef MADV_HUGEPAGE
    std::lock_guard<std::mutex> hold(gSource.lock);
    if (!gSource.reserveTried) reserveRange(gSource);
    if (gSource.base == nullptr || madvise(gSource.base, kRange, MADV_HUGEPAGE) != 0) return;
    // The step in use has its small pages already; new spans start on the
    // next one (the rest of this one is never touched, so never backed), and
    // the calling thread (the only one this early) carves its next blocks
    // from them: each small page it would still touch costs a fault of its
    // own, a large page one for all. Blocks already freed are reused.
    gSource.next = gSource.committed;
    ThreadCache& t = tCache;
    for (std::size_t cls = 0; cls < kClasses; ++cls) t.carve[cls] = t.carveEnd[cls] = nullptr;
#endif
}

}  // namespace

bool vtIsSmallBlock(const void* p) {
    return reinterpret_cast<std::uintptr_t>(p) - gRangeBase.load(std::memory_order_relaxed) <
           gRangeSize.load(std::memory_order_relaxed);
}

#else

namespace {
void smallBlocksInLargePages() {}
}  // namespace

bool vtIsSmallBlock(const void*) { return false; }

#endif  // VT_SMALL_BLOCKS

namespace {

void* allocateOrExit(std::size_t size) {
    // A zero-size request still needs a unique pointer.
    if (size == 0) size = 1;
#ifdef VT_SMALL_BLOCKS
    if (size <= kLargestSmall)
        if (void* p = allocateSmall(size)) return p;
#endif
    void* p = std::malloc(size);
    if (p == nullptr) vtOutOfMemory();
    return p;
}

void release(void* p) {
    if (p == nullptr) return;
#ifdef VT_SMALL_BLOCKS
    if (releaseSmall(p)) return;
#endif
    std::free(p);
}

}  // namespace

void* operator new(std::size_t size) { return allocateOrExit(size); }
void* operator new[](std::size_t size) { return allocateOrExit(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocateOrExit(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocateOrExit(size); }

void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p); }

// Over-aligned types take the same road.
namespace {

void* allocateAlignedOrExit(std::size_t size, std::align_val_t alignment) {
    std::size_t align = static_cast<std::size_t>(alignment);
    if (align < sizeof(void*)) align = sizeof(void*);
    void* p = nullptr;
    if (posix_memalign(&p, align, size ? size : 1) != 0 || p == nullptr) vtOutOfMemory();
    return p;
}

}  // namespace

void* operator new(std::size_t size, std::align_val_t alignment) { return allocateAlignedOrExit(size, alignment); }
void* operator new[](std::size_t size, std::align_val_t alignment) { return allocateAlignedOrExit(size, alignment); }
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return allocateAlignedOrExit(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return allocateAlignedOrExit(size, alignment);
}
void operator delete(void* p, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { release(p); }

// ---- the heap in large pages ----

#if defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

void vtHeapInLargePages() {
    static bool done = false;
    if (done) return;
    done = true;
    smallBlocksInLargePages();
#if defined(__GLIBC__) && defined(MADV_HUGEPAGE)
    constexpr std::size_t kReserve = std::size_t(32) << 20;
    constexpr std::size_t kLargePage = std::size_t(2) << 20;
    // The heap grows by the reserve at its next growth and, a short run not
    // needing its memory back, never gives it back; blocks up to 1 MiB come
    // from it instead of mappings of their own.
    if (mallopt(M_TOP_PAD, static_cast<int>(kReserve)) == 0) return;
    mallopt(M_TRIM_THRESHOLD, static_cast<int>(2 * kReserve));
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    // Grow it now (a block larger than the free room at the heap's top), so
    // that the reserved range is known and can be marked.
    // Where it does not grow here (another allocator, a mapped heap, a
    // limit), it grows by the usual steps again.
    const auto usualSteps = [] { mallopt(M_TOP_PAD, 128 << 10); };
    const std::size_t room = mallinfo2().keepcost;
    if (room + (64 << 10) >= (1 << 20)) {
        usualSteps();
        return;
    }
    char* before = static_cast<char*>(sbrk(0));
    void* volatile block = std::malloc(room + (64 << 10));   // volatile: not elided with its free
    char* after = static_cast<char*>(sbrk(0));
    std::free(block);
    if (before == reinterpret_cast<char*>(-1) || after == reinterpret_cast<char*>(-1) || after <= before ||
        static_cast<std::size_t>(after - before) < kReserve) {
        usualSteps();
        return;
    }
    const auto first = (reinterpret_cast<std::uintptr_t>(before) + kLargePage - 1) & ~(kLargePage - 1);
    const auto last = reinterpret_cast<std::uintptr_t>(after) & ~(kLargePage - 1);
    if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
    // Below the first large page the heap keeps small pages, and the run's
    // first blocks (the state it reads, its first answers) fill them: they
    // are backed here in one call rather than by a fault each. Kernels
    // without the call leave them to their faults.
    constexpr int kPopulateWrite = 23;   // MADV_POPULATE_WRITE, Linux 5.14
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const auto low = (reinterpret_cast<std::uintptr_t>(before) - room) & ~(page - 1);
    if (first > low) madvise(reinterpret_cast<void*>(low), first - low, kPopulateWrite);
#endif
}

// ---- the program's code, mapped at once ----
//
// A run touches code all over the program, and the kernel maps it a window
// at a time, each window a fault of its own: about a hundred for even the
// shortest command. One call maps it all, where the kernel has the call
// (MADV_POPULATE_READ, Linux 5.14); elsewhere the faults come as before.
#if defined(__GLIBC__) && defined(__ELF__)
extern "C" char __executable_start[];
extern "C" char etext[];

namespace {

__attribute__((constructor(101))) void mapProgramCode() {
    constexpr int kPopulateRead = 22;   // MADV_POPULATE_READ
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const auto first = reinterpret_cast<std::uintptr_t>(__executable_start) & ~(page - 1);
    const auto last = (reinterpret_cast<std::uintptr_t>(etext) + page - 1) & ~(page - 1);
    if (last > first) madvise(reinterpret_cast<void*>(first), last - first, kPopulateRead);
}

}  // namespace
#endif
