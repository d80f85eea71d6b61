#include "tests/common/CountingAllocator.h"

#include <cstdlib>
#include <new>

namespace
{
// Per thread, so work on other threads (the test framework, JUCE) never disturbs a count.
thread_local long allocations = 0;

void* countedAlloc (std::size_t size)
{
    ++allocations;
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
} // namespace

long vktest::allocationsOnThisThread() noexcept
{
    return allocations;
}

// GCC takes free() in a replaced operator delete for a mismatch with operator new.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new (std::size_t size) { return countedAlloc (size); }
void* operator new[] (std::size_t size) { return countedAlloc (size); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }

#pragma GCC diagnostic pop
