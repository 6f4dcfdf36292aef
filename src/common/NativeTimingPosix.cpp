/*
 * Outside Windows the framework's counter and the standard library's timed wait serve as they are,
 * so these functions only pass calls on.
 */
#include "common/NativeTiming.h"

#if ! defined (_WIN32)

bool NativeTiming::raiseCurrentThreadToHighPriority()
{
    return false;
}

std::uint32_t NativeTiming::getMillisecondCounter() noexcept
{
    return juce::Time::getMillisecondCounter();
}

void NativeTiming::waitUntil (std::condition_variable& changed, std::unique_lock<std::mutex>& lock,
                              std::chrono::steady_clock::time_point wake)
{
    changed.wait_until (lock, wake);
}

#endif
