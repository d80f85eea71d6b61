#pragma once

// A counting replacement of the global allocation functions (CountingAllocator.cpp, linked once
// into each test executable that checks that steady-state processing allocates nothing).

namespace vktest
{
// Heap allocations made through operator new on the calling thread so far.
long allocationsOnThisThread() noexcept;

// The allocations f makes on the calling thread.
template <typename F>
long countAllocationsOf (F&& f)
{
    const long before = allocationsOnThisThread();
    f();
    return allocationsOnThisThread() - before;
}
} // namespace vktest
