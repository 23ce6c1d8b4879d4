/*
 * Replaces the program's global new and delete so that each new adds to two running totals of the
 * calling thread, and a counter object reports how far they have moved since it was built. The
 * totals are never reset, so counters can nest or overlap without disturbing each other. A counter
 * has to be read on the thread that built it, since its start values belong to that thread's
 * totals. Frees and direct malloc calls leave the totals alone.
 */
#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace {

// Thread-local, so allocations of other threads (gtest, the runtime) never count.
thread_local long tAllocations = 0;
thread_local std::size_t tBytes = 0;

void* allocate(std::size_t size, std::size_t alignment)
{
    // Counted before the attempt and before the size is adjusted: a failed request counts too, and
    // a zero-byte one adds 1 allocation and 0 bytes.
    ++tAllocations;
    tBytes += size;
    // malloc(0) may return null, which allocateOrThrow would take for exhausted memory.
    if (size == 0)
        size = 1;
    void* p = nullptr;
    // The plain forms pass 0 and land here; an over-aligned type, say 64, goes to posix_memalign.
    if (alignment <= alignof(std::max_align_t))
        p = std::malloc(size);
    else if (posix_memalign(&p, alignment, size) != 0)
        p = nullptr;
    return p;
}

void* allocateOrThrow(std::size_t size, std::size_t alignment)
{
    void* p = allocate(size, alignment);
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}

} // namespace

namespace veskmurl::test {

// With the thread's total at 10 here and 13 later, count() gives 3.
AllocationCounter::AllocationCounter() : startCount(tAllocations), startBytes(tBytes) {}
AllocationCounter::~AllocationCounter() = default;
long AllocationCounter::count() const { return tAllocations - startCount; }
std::size_t AllocationCounter::bytes() const { return tBytes - startBytes; }

} // namespace veskmurl::test

// Replacements of every global allocation form; all release through free().
void* operator new(std::size_t size) { return allocateOrThrow(size, 0); }
void* operator new[](std::size_t size) { return allocateOrThrow(size, 0); }
// Calls allocate directly, so failure comes back as null; an exception leaving a noexcept function
// would end the program.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size, 0); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size, 0); }
void* operator new(std::size_t size, std::align_val_t a) { return allocateOrThrow(size, static_cast<std::size_t>(a)); }
void* operator new[](std::size_t size, std::align_val_t a) { return allocateOrThrow(size, static_cast<std::size_t>(a)); }
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return allocate(size, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return allocate(size, static_cast<std::size_t>(a));
}

void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
// Memory from posix_memalign is released by free as well, so the alignment can be ignored.
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
