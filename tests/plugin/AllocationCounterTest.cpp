// The counter behind the real-time checks sees every entry it replaces, including calls made
// from shared libraries, and counts only the calling thread: a broken replacement would
// otherwise let those checks pass on zeros.

#include "tests/common/CountingAllocator.h"

#include <fftw3.h>
#include <gtest/gtest.h>

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <shared_mutex>
#include <thread>

using vktest::AllocationScope;
using vktest::AllocatorEntry;

namespace
{
// Hides the pointer from the optimiser, which may otherwise drop an allocation and its free.
template <typename T>
T* keep (T* p)
{
    asm volatile ("" : "+r"(p) : : "memory");
    return p;
}

struct alignas (64) Wide
{
    float v[16];
};

void aligned (void* (*allocate) (size_t, size_t))
{
    free (keep (allocate (64, 256)));
}
} // namespace

TEST (AllocationCounter, SeesEveryEntry)
{
    if (! AllocationScope::countsEveryEntry())
        GTEST_SKIP() << "under a sanitizer only operator new and delete are counted";

    struct Case
    {
        const char* what;
        void (*run)();
        AllocatorEntry entry; // called once
        long calls;           // allocator and lock calls in all
    };
    const Case cases[] = {
        { "malloc", [] { free (keep (malloc (16))); }, AllocatorEntry::malloc, 2 },
        { "free", [] { free (keep (malloc (16))); }, AllocatorEntry::free, 2 },
        { "calloc", [] { free (keep (calloc (4, 16))); }, AllocatorEntry::calloc, 2 },
        { "realloc", [] { free (keep (realloc (keep (malloc (16)), 4096))); }, AllocatorEntry::realloc, 3 },
        { "reallocarray", [] { free (keep (reallocarray (keep (malloc (16)), 64, 64))); }, AllocatorEntry::reallocarray, 3 },
        { "posix_memalign", []
          {
              void* p = nullptr;
              if (posix_memalign (&p, 64, 256) == 0)
                  free (keep (p));
          },
          AllocatorEntry::posixMemalign, 2 },
        { "aligned_alloc", [] { aligned (aligned_alloc); }, AllocatorEntry::alignedAlloc, 2 },
        { "memalign", [] { aligned (memalign); }, AllocatorEntry::memalign, 2 },
        { "valloc", [] { free (keep (valloc (100))); }, AllocatorEntry::valloc, 2 },
        { "pvalloc", [] { free (keep (pvalloc (100))); }, AllocatorEntry::pvalloc, 2 },
        { "new", [] { delete keep (new int (3)); }, AllocatorEntry::operatorNew, 2 },
        { "delete", [] { delete keep (new int (3)); }, AllocatorEntry::operatorDelete, 2 },
        { "new[]", [] { delete[] keep (new float[8]); }, AllocatorEntry::operatorNew, 2 },
        { "delete[]", [] { delete[] keep (new float[8]); }, AllocatorEntry::operatorDelete, 2 },
        { "aligned new", [] { delete keep (new Wide()); }, AllocatorEntry::operatorNew, 2 },
        { "aligned delete", [] { delete keep (new Wide()); }, AllocatorEntry::operatorDelete, 2 },
        { "nothrow new", [] { delete keep (new (std::nothrow) int (3)); }, AllocatorEntry::operatorNew, 2 },
        { "aligned nothrow new[]", [] { delete[] keep (new (std::nothrow) Wide[2]); }, AllocatorEntry::operatorNew, 2 },
        // From inside shared libraries: the C library, and FFTW's aligned allocator (the one
        // its in-place real transforms use for their scratch buffers; memalign in Debian's build).
        { "strdup", [] { free (keep (strdup ("from the C library"))); }, AllocatorEntry::malloc, 2 },
        { "fftwf_malloc", [] { fftwf_free (keep (fftwf_malloc (256))); }, AllocatorEntry::free, 2 },
        { "std::mutex", []
          {
              std::mutex m;
              const std::lock_guard<std::mutex> lock (m);
          },
          AllocatorEntry::mutexLock, 1 },
        { "shared lock", []
          {
              std::shared_mutex m;
              const std::shared_lock<std::shared_mutex> lock (m);
          },
          AllocatorEntry::rwlockRead, 1 },
        { "exclusive lock", []
          {
              std::shared_mutex m;
              const std::unique_lock<std::shared_mutex> lock (m);
          },
          AllocatorEntry::rwlockWrite, 1 },
    };

    for (const auto& c : cases)
    {
        AllocationScope scope;
        c.run();
        scope.stop();
        EXPECT_EQ (scope.callsOf (c.entry), 1) << c.what << ": " << scope.describe();
        EXPECT_EQ (scope.allocatorCalls() + scope.locks(), c.calls) << c.what << ": " << scope.describe();
    }

    AllocationScope nothing;
    free (nullptr);
    int* none = keep<int> (nullptr);
    delete none;
    nothing.stop();
    EXPECT_EQ (nothing.allocatorCalls(), 0) << "freeing null reaches no allocator: " << nothing.describe();
}

// Other threads may allocate while this one measures; scopes nest.
TEST (AllocationCounter, CountsTheCallingThreadOnly)
{
    std::atomic<int> phase { 0 };
    std::thread other ([&phase]
    {
        while (phase.load() == 0)
            std::this_thread::yield();
        for (int i = 0; i < 100; ++i)
            free (keep (malloc (32)));
        phase = 2;
    });

    AllocationScope outer;
    phase = 1;
    while (phase.load() != 2)
        std::this_thread::yield();
    outer.stop();
    other.join();
    EXPECT_EQ (outer.allocatorCalls(), 0) << outer.describe();

    AllocationScope whole;
    free (keep (malloc (8)));
    {
        AllocationScope inner;
        free (keep (malloc (8)));
        inner.stop();
        EXPECT_EQ (inner.allocatorCalls(), 2) << inner.describe();
    }
    whole.stop();
    EXPECT_EQ (whole.allocatorCalls(), 4) << whole.describe();
}
