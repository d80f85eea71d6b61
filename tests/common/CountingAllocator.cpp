#include "tests/common/CountingAllocator.h"

#include <dlfcn.h>
#include <malloc.h>
#include <pthread.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define VKTEST_SANITIZER_RUNTIME 1
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  #define VKTEST_SANITIZER_RUNTIME 1
 #endif
#endif
#ifndef VKTEST_SANITIZER_RUNTIME
 #define VKTEST_SANITIZER_RUNTIME 0
#endif

using vktest::AllocatorEntry;

namespace
{
constexpr int numEntries = (int) AllocatorEntry::numEntries;

// Plain zero-initialised thread-locals in the initial-exec model: touching them never calls
// into the allocator (no lazily allocated TLS block, no constructor), which code running inside
// malloc must not do.
__thread long counts[numEntries] __attribute__ ((tls_model ("initial-exec")));
__thread int measuring __attribute__ ((tls_model ("initial-exec")));

inline void count (AllocatorEntry entry) noexcept
{
    if (measuring > 0)
        ++counts[(int) entry];
}

const char* nameOf (AllocatorEntry entry)
{
    static const char* const names[numEntries] = {
        "malloc",        "calloc",         "realloc",  "reallocarray",      "free",
        "posix_memalign", "aligned_alloc", "memalign", "valloc",            "pvalloc",
        "operator new",  "operator delete", "pthread_mutex_lock", "pthread_rwlock_rdlock", "pthread_rwlock_wrlock",
    };
    return names[(int) entry];
}
} // namespace

#if ! VKTEST_SANITIZER_RUNTIME
// glibc's own allocator entry points, which the replacements forward to. Unlike dlsym's
// RTLD_NEXT they need no look-up that could itself allocate.
extern "C"
{
void* __libc_malloc (size_t);
void* __libc_calloc (size_t, size_t);
void* __libc_realloc (void*, size_t);
void __libc_free (void*);
void* __libc_memalign (size_t, size_t);
void* __libc_valloc (size_t);
void* __libc_pvalloc (size_t);
}

namespace
{
void* rawMalloc (size_t n) noexcept { return __libc_malloc (n); }
void* rawAligned (size_t alignment, size_t n) noexcept { return __libc_memalign (alignment, n); }
void rawFree (void* p) noexcept { __libc_free (p); }

// The lock functions have no such public aliases; the look-up's own allocations go through the
// replacements above (glibc's loader lock is not taken through pthread_mutex_lock).
template <typename Fn>
Fn nextSymbol (const char* name) noexcept
{
    return reinterpret_cast<Fn> (dlsym (RTLD_NEXT, name));
}
} // namespace

// Exported (with the link options of the vk_counting_allocator target), so that calls from
// shared libraries such as FFTW's memalign reach them too.
#define VKTEST_EXPORT __attribute__ ((visibility ("default")))

extern "C"
{
VKTEST_EXPORT void* malloc (size_t n) noexcept
{
    count (AllocatorEntry::malloc);
    return __libc_malloc (n);
}

VKTEST_EXPORT void* calloc (size_t n, size_t size) noexcept
{
    count (AllocatorEntry::calloc);
    return __libc_calloc (n, size);
}

VKTEST_EXPORT void* realloc (void* p, size_t n) noexcept
{
    count (AllocatorEntry::realloc);
    return __libc_realloc (p, n);
}

VKTEST_EXPORT void* reallocarray (void* p, size_t n, size_t size) noexcept
{
    count (AllocatorEntry::reallocarray);
    if (size != 0 && n > SIZE_MAX / size)
    {
        errno = ENOMEM;
        return nullptr;
    }
    return __libc_realloc (p, n * size);
}

VKTEST_EXPORT void free (void* p) noexcept
{
    if (p != nullptr)
        count (AllocatorEntry::free);
    __libc_free (p);
}

VKTEST_EXPORT int posix_memalign (void** out, size_t alignment, size_t n) noexcept
{
    count (AllocatorEntry::posixMemalign);
    if (alignment == 0 || alignment % sizeof (void*) != 0 || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    void* p = __libc_memalign (alignment, n);
    if (p == nullptr)
        return ENOMEM;
    *out = p;
    return 0;
}

VKTEST_EXPORT void* aligned_alloc (size_t alignment, size_t n) noexcept
{
    count (AllocatorEntry::alignedAlloc);
    return __libc_memalign (alignment, n);
}

VKTEST_EXPORT void* memalign (size_t alignment, size_t n) noexcept
{
    count (AllocatorEntry::memalign);
    return __libc_memalign (alignment, n);
}

VKTEST_EXPORT void* valloc (size_t n) noexcept
{
    count (AllocatorEntry::valloc);
    return __libc_valloc (n);
}

VKTEST_EXPORT void* pvalloc (size_t n) noexcept
{
    count (AllocatorEntry::pvalloc);
    return __libc_pvalloc (n);
}

VKTEST_EXPORT int pthread_mutex_lock (pthread_mutex_t* m) noexcept
{
    using Fn = int (*) (pthread_mutex_t*);
    static const Fn real = nextSymbol<Fn> ("pthread_mutex_lock");
    count (AllocatorEntry::mutexLock);
    return real (m);
}

VKTEST_EXPORT int pthread_rwlock_rdlock (pthread_rwlock_t* lock) noexcept
{
    using Fn = int (*) (pthread_rwlock_t*);
    static const Fn real = nextSymbol<Fn> ("pthread_rwlock_rdlock");
    count (AllocatorEntry::rwlockRead);
    return real (lock);
}

VKTEST_EXPORT int pthread_rwlock_wrlock (pthread_rwlock_t* lock) noexcept
{
    using Fn = int (*) (pthread_rwlock_t*);
    static const Fn real = nextSymbol<Fn> ("pthread_rwlock_wrlock");
    count (AllocatorEntry::rwlockWrite);
    return real (lock);
}
}
#else
// The sanitizer's runtime keeps its allocator; operator new and delete still count.
namespace
{
void* rawMalloc (size_t n) noexcept { return std::malloc (n); }
void* rawAligned (size_t alignment, size_t n) noexcept
{
    void* p = nullptr;
    return posix_memalign (&p, alignment, n) == 0 ? p : nullptr;
}
void rawFree (void* p) noexcept { std::free (p); }
} // namespace
#endif

namespace
{
void* allocate (std::size_t size, std::size_t alignment) noexcept
{
    count (AllocatorEntry::operatorNew);
    size = size == 0 ? 1 : size;
    return alignment == 0 ? rawMalloc (size) : rawAligned (alignment, size);
}

void* allocateOrThrow (std::size_t size, std::size_t alignment)
{
    if (void* p = allocate (size, alignment))
        return p;
    throw std::bad_alloc();
}

void release (void* p) noexcept
{
    if (p != nullptr)
        count (AllocatorEntry::operatorDelete);
    rawFree (p);
}
} // namespace

// GCC takes free() in a replaced operator delete for a mismatch with operator new.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new (std::size_t size) { return allocateOrThrow (size, 0); }
void* operator new[] (std::size_t size) { return allocateOrThrow (size, 0); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { return allocate (size, 0); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { return allocate (size, 0); }
void* operator new (std::size_t size, std::align_val_t a) { return allocateOrThrow (size, (std::size_t) a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateOrThrow (size, (std::size_t) a); }
void* operator new (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept { return allocate (size, (std::size_t) a); }
void* operator new[] (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept { return allocate (size, (std::size_t) a); }

void operator delete (void* p) noexcept { release (p); }
void operator delete[] (void* p) noexcept { release (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { release (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { release (p); }
void operator delete (void* p, std::size_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t) noexcept { release (p); }
void operator delete (void* p, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { release (p); }
void operator delete (void* p, std::align_val_t, const std::nothrow_t&) noexcept { release (p); }
void operator delete[] (void* p, std::align_val_t, const std::nothrow_t&) noexcept { release (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { release (p); }

#pragma GCC diagnostic pop

vktest::AllocationScope::AllocationScope() noexcept
{
    for (int e = 0; e < numEntries; ++e)
        start[e] = counts[e];
    ++measuring;
}

vktest::AllocationScope::~AllocationScope()
{
    stop();
}

void vktest::AllocationScope::stop() noexcept
{
    if (! running)
        return;
    --measuring;
    for (int e = 0; e < numEntries; ++e)
        end[e] = counts[e];
    running = false;
}

long vktest::AllocationScope::callsOf (AllocatorEntry entry) const noexcept
{
    const int e = (int) entry;
    return (running ? counts[e] : end[e]) - start[e];
}

long vktest::AllocationScope::allocatorCalls() const noexcept
{
    long sum = 0;
    for (int e = 0; e < (int) AllocatorEntry::mutexLock; ++e)
        sum += callsOf ((AllocatorEntry) e);
    return sum;
}

long vktest::AllocationScope::locks() const noexcept
{
    return callsOf (AllocatorEntry::mutexLock) + callsOf (AllocatorEntry::rwlockRead)
         + callsOf (AllocatorEntry::rwlockWrite);
}

std::string vktest::AllocationScope::describe() const
{
    std::string text;
    for (int e = 0; e < numEntries; ++e)
        if (const long n = callsOf ((AllocatorEntry) e); n != 0)
            text += (text.empty() ? "" : ", ") + std::string (nameOf ((AllocatorEntry) e)) + " " + std::to_string (n);
    return text.empty() ? "none" : text;
}

bool vktest::AllocationScope::countsEveryEntry() noexcept
{
    return ! VKTEST_SANITIZER_RUNTIME;
}
