#pragma once

// Counting replacements of every heap allocator entry and of the blocking lock calls
// (CountingAllocator.cpp, linked once into each test executable that checks that processing
// allocates and locks nothing).
//
// Counted, per thread and only inside an AllocationScope: malloc, calloc, realloc,
// reallocarray, free, posix_memalign, aligned_alloc, memalign, valloc, pvalloc, every form of
// operator new and delete (sized, aligned, nothrow, arrays), pthread_mutex_lock,
// pthread_rwlock_rdlock and pthread_rwlock_wrlock. Freeing a null pointer reaches no allocator
// and is not counted.
//
// Under AddressSanitizer or ThreadSanitizer, whose runtimes own the C allocator and the lock
// calls, only operator new and delete are counted (countsEveryEntry() is false).

#include <string>

namespace vktest
{
enum class AllocatorEntry
{
    malloc,
    calloc,
    realloc,
    reallocarray,
    free,
    posixMemalign,
    alignedAlloc,
    memalign,
    valloc,
    pvalloc,
    operatorNew,
    operatorDelete,
    mutexLock,
    rwlockRead,
    rwlockWrite,
    numEntries
};

// Counts the calls the current thread makes from its construction to stop() or its end. Scopes
// may nest. Stop it before reporting: the test framework allocates too.
class AllocationScope
{
public:
    AllocationScope() noexcept;
    ~AllocationScope();
    AllocationScope (const AllocationScope&) = delete;
    AllocationScope& operator= (const AllocationScope&) = delete;

    void stop() noexcept;

    // Calls of every allocator entry (allocations and frees), and of the lock entries.
    long allocatorCalls() const noexcept;
    long locks() const noexcept;
    long callsOf (AllocatorEntry entry) const noexcept;

    // The entries that were called, e.g. "posix_memalign 2, free 2", or "none".
    std::string describe() const;

    static bool countsEveryEntry() noexcept;

private:
    static constexpr int numEntries = (int) AllocatorEntry::numEntries;
    long start[numEntries] {};
    long end[numEntries] {};
    bool running = true;
};

// The allocator calls (allocations and frees) f makes on the calling thread.
template <typename F>
long countAllocationsOf (F&& f)
{
    AllocationScope scope;
    f();
    scope.stop();
    return scope.allocatorCalls();
}
} // namespace vktest
