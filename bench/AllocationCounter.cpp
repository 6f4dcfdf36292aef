// Counts allocations by standing in for the C library's allocation functions
// and passing each call on to glibc's own implementation.
#include "AllocationCounter.h"

#include <atomic>
#include <cerrno>
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define REFLASHOR_COUNT_ALLOCATIONS 0
#elif defined(__GLIBC__)
 #define REFLASHOR_COUNT_ALLOCATIONS 1
#else
 #define REFLASHOR_COUNT_ALLOCATIONS 0
#endif

namespace
{
    std::atomic<std::uint64_t> allocations { 0 };
}

std::uint64_t AllocationCounter::get() noexcept
{
    return allocations.load (std::memory_order_relaxed);
}

bool AllocationCounter::isCounting() noexcept
{
    return REFLASHOR_COUNT_ALLOCATIONS != 0;
}

#if REFLASHOR_COUNT_ALLOCATIONS
extern "C"
{
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void* __libc_memalign (std::size_t, std::size_t);

    void* malloc (std::size_t size)
    {
        allocations.fetch_add (1, std::memory_order_relaxed);
        return __libc_malloc (size);
    }

    void* calloc (std::size_t count, std::size_t size)
    {
        allocations.fetch_add (1, std::memory_order_relaxed);
        return __libc_calloc (count, size);
    }

    void* realloc (void* block, std::size_t size)
    {
        allocations.fetch_add (1, std::memory_order_relaxed);
        return __libc_realloc (block, size);
    }

    void* memalign (std::size_t alignment, std::size_t size)
    {
        allocations.fetch_add (1, std::memory_order_relaxed);
        return __libc_memalign (alignment, size);
    }

    void* aligned_alloc (std::size_t alignment, std::size_t size)
    {
        return memalign (alignment, size);
    }

    int posix_memalign (void** result, std::size_t alignment, std::size_t size)
    {
        if (alignment % sizeof (void*) != 0 || (alignment & (alignment - 1)) != 0)
            return EINVAL;

        *result = memalign (alignment, size);
        return *result != nullptr || size == 0 ? 0 : ENOMEM;
    }
}
#endif
