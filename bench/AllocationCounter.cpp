// Counts the heap allocations of the whole process. With glibc it stands in for
// the C library's allocation functions and passes each call on to glibc's own.
// With mingw-w64 the C library is msvcrt.dll: the program's calls to it (its
// own, the statically linked C++ runtime's operator new and winpthreads') all
// go through the program's import address table, whose slots for the
// allocation functions are pointed at counting stand-ins before main.
#include "AllocationCounter.h"

#include <atomic>
#include <cerrno>
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define REFLASHOR_COUNT_ALLOCATIONS 0
#elif defined(__GLIBC__) || defined(__MINGW32__)
 #define REFLASHOR_COUNT_ALLOCATIONS 1
#else
 #define REFLASHOR_COUNT_ALLOCATIONS 0
#endif

namespace
{
    std::atomic<std::uint64_t> allocations { 0 };

    void count() noexcept
    {
        allocations.fetch_add (1, std::memory_order_relaxed);
    }
}

std::uint64_t AllocationCounter::get() noexcept
{
    return allocations.load (std::memory_order_relaxed);
}

bool AllocationCounter::isCounting() noexcept
{
    return REFLASHOR_COUNT_ALLOCATIONS != 0;
}

#if REFLASHOR_COUNT_ALLOCATIONS && defined(__GLIBC__)
extern "C"
{
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void* __libc_memalign (std::size_t, std::size_t);

    void* malloc (std::size_t size)
    {
        count();
        return __libc_malloc (size);
    }

    void* calloc (std::size_t num, std::size_t size)
    {
        count();
        return __libc_calloc (num, size);
    }

    void* realloc (void* block, std::size_t size)
    {
        count();
        return __libc_realloc (block, size);
    }

    void* memalign (std::size_t alignment, std::size_t size)
    {
        count();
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
#elif REFLASHOR_COUNT_ALLOCATIONS && defined(__MINGW32__)
 #include <windows.h>

// The import address table's slots, as the import library names them.
extern "C"
{
    extern void* (*__imp_malloc) (std::size_t);
    extern void* (*__imp_calloc) (std::size_t, std::size_t);
    extern void* (*__imp_realloc) (void*, std::size_t);
    extern void* (*__imp__aligned_malloc) (std::size_t, std::size_t);
    extern void* (*__imp__aligned_realloc) (void*, std::size_t, std::size_t);
    extern char* (*__imp__strdup) (const char*);
    extern wchar_t* (*__imp__wcsdup) (const wchar_t*);
}

namespace
{
    // The C library's own functions, kept when their slots are redirected.
    void* (*realMalloc) (std::size_t);
    void* (*realCalloc) (std::size_t, std::size_t);
    void* (*realRealloc) (void*, std::size_t);
    void* (*realAlignedMalloc) (std::size_t, std::size_t);
    void* (*realAlignedRealloc) (void*, std::size_t, std::size_t);
    char* (*realStrdup) (const char*);
    wchar_t* (*realWcsdup) (const wchar_t*);

    void* countedMalloc (std::size_t size)                                      { count(); return realMalloc (size); }
    void* countedCalloc (std::size_t num, std::size_t size)                     { count(); return realCalloc (num, size); }
    void* countedRealloc (void* block, std::size_t size)                        { count(); return realRealloc (block, size); }
    void* countedAlignedMalloc (std::size_t size, std::size_t alignment)        { count(); return realAlignedMalloc (size, alignment); }
    void* countedAlignedRealloc (void* block, std::size_t size, std::size_t a)  { count(); return realAlignedRealloc (block, size, a); }
    char* countedStrdup (const char* text)                                      { count(); return realStrdup (text); }
    wchar_t* countedWcsdup (const wchar_t* text)                                { count(); return realWcsdup (text); }

    /** Points one slot at its stand-in, keeping the C library's function. */
    template <typename Function>
    void redirect (Function& slot, Function standIn, Function& real)
    {
        DWORD protection = 0;

        if (VirtualProtect (&slot, sizeof (slot), PAGE_READWRITE, &protection))
        {
            real = slot;
            slot = standIn;
            VirtualProtect (&slot, sizeof (slot), protection, &protection);
        }
    }

    // Before main and before any thread of ours: the slots change while nothing else runs.
    [[maybe_unused]] const bool redirected = []
    {
        redirect (__imp_malloc, &countedMalloc, realMalloc);
        redirect (__imp_calloc, &countedCalloc, realCalloc);
        redirect (__imp_realloc, &countedRealloc, realRealloc);
        redirect (__imp__aligned_malloc, &countedAlignedMalloc, realAlignedMalloc);
        redirect (__imp__aligned_realloc, &countedAlignedRealloc, realAlignedRealloc);
        redirect (__imp__strdup, &countedStrdup, realStrdup);
        redirect (__imp__wcsdup, &countedWcsdup, realWcsdup);
        return true;
    }();
}
#endif
