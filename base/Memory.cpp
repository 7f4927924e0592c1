// The program's global allocation operators: a failed allocation anywhere
// ends the program with a message instead of returning null or throwing.
#include "base/Memory.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>

void vtOutOfMemory() {
    std::fputs("Not enough memory to continue.\n\n", stdout);
    std::fflush(stdout);
    std::exit(1);
}

namespace {

void* allocateOrExit(std::size_t size) {
    // malloc(0) may give null; a zero-size request still needs a unique pointer.
    void* p = std::malloc(size ? size : 1);
    if (p == nullptr) vtOutOfMemory();
    return p;
}

}  // namespace

void* operator new(std::size_t size) { return allocateOrExit(size); }
void* operator new[](std::size_t size) { return allocateOrExit(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocateOrExit(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocateOrExit(size); }

void operator delete(void* p) noexcept {
    if (p) std::free(p);
}
void operator delete[](void* p) noexcept {
    if (p) std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    if (p) std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    if (p) std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    if (p) std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    if (p) std::free(p);
}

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
void operator delete(void* p, std::align_val_t) noexcept {
    if (p) std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    if (p) std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    if (p) std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    if (p) std::free(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    if (p) std::free(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    if (p) std::free(p);
}

// ---- the heap in large pages ----

#if defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

void vtHeapInLargePages() {
#if defined(__GLIBC__) && defined(MADV_HUGEPAGE)
    static bool done = false;
    if (done) return;
    done = true;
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
#endif
}
