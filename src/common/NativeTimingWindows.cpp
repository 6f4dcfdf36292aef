#include "common/NativeTiming.h"

#if defined (_WIN32)

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <mmsystem.h>

bool NativeTiming::raiseCurrentThreadToHighPriority()
{
    return SetThreadPriority (GetCurrentThread(), THREAD_PRIORITY_HIGHEST) != 0;
}

std::uint32_t NativeTiming::getMillisecondCounter() noexcept
{
    // The framework's counter holds back a value that steps backwards, which a
    // wrap-aware deadline doesn't need.
    return (std::uint32_t) timeGetTime();
}

#endif
