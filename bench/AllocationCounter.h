#pragma once

#include <cstdint>

/** Counts the heap allocations of the whole benchmark process: every malloc,
    calloc, realloc and aligned allocation, which is also where operator new
    takes its memory (on Windows also the C library's string duplicates; memory
    that Windows' own libraries take from the system's heaps directly is not
    counted). Under a sanitizer, which owns the allocator, nothing is counted
    and isCounting() is false.
*/
namespace AllocationCounter
{
    /** Allocations made so far, by every thread. */
    std::uint64_t get() noexcept;

    bool isCounting() noexcept;
}
