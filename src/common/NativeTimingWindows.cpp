#include "common/NativeTiming.h"

#if defined (_WIN32)

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <mmsystem.h>

#include <algorithm>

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

void NativeTiming::waitUntil (std::condition_variable& changed, std::unique_lock<std::mutex>& lock,
                              std::chrono::steady_clock::time_point wake)
{
    // The condition variable serves the long waits, up to a few milliseconds
    // before the time (it can come back more than a millisecond late). The
    // last few are slept with the lock let go, in the system's own units of
    // 100 ns: a notification meanwhile is seen when the caller looks again,
    // at most that much later.
    constexpr auto lastStretch = std::chrono::milliseconds (3);
    const auto left = wake - std::chrono::steady_clock::now();

    if (left > lastStretch)
    {
        changed.wait_until (lock, wake - lastStretch);
        return;
    }

    if (left <= std::chrono::steady_clock::duration::zero())
        return;

    using DelayExecution = LONG (NTAPI*) (BOOLEAN, PLARGE_INTEGER);
    static const auto delayExecution = reinterpret_cast<DelayExecution> (
        reinterpret_cast<void*> (GetProcAddress (GetModuleHandleW (L"ntdll.dll"), "NtDelayExecution")));

    lock.unlock();

    if (delayExecution != nullptr)
    {
        LARGE_INTEGER relative;
        relative.QuadPart = -std::max<LONGLONG> (1, (LONGLONG) std::chrono::duration_cast<std::chrono::nanoseconds> (left).count() / 100);
        delayExecution (FALSE, &relative);
    }
    else
    {
        Sleep ((DWORD) std::chrono::ceil<std::chrono::milliseconds> (left).count());
    }

    lock.lock();
}

#endif
