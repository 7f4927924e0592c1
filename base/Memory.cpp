// The program's global allocation operators: a failed allocation anywhere
// ends the program with a message instead of returning null or throwing.
#include "base/Memory.h"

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
