#pragma once

#include <juce_core/juce_core.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

/** The operating system's thread priority, millisecond counter and timed
    wait, for the update protocols and the virtual product, where the
    framework's and the C++ library's own calls don't serve on every platform.
*/
struct NativeTiming
{
    /** Raises the calling thread to high priority with the system's own call,
        where the framework's Thread::setPriority() changes nothing (Windows:
        it hands the system the thread object instead of its handle). There
        high is one step below the top, which is time-critical, above the
        system's own input and audio threads. False where setPriority() is the
        way (the thread is left as it is).
    */
    static bool raiseCurrentThreadToHighPriority();

    /** The system's 32-bit millisecond counter, which wraps at 2^32. */
    static std::uint32_t getMillisecondCounter() noexcept;

    /** Waits on the condition variable (the lock held) until it is notified or
        the time has come, and may return early: the caller looks at its state
        and the clock again. A wait of a millisecond comes back within a tenth
        of one or so, where the C++ library's own timed wait allows it; the
        one for Windows turns the steady clock into whole milliseconds of the
        system clock and comes back a millisecond late, which would stretch
        every 1 ms USB frame the virtual product paces to 2 ms.
    */
    static void waitUntil (std::condition_variable& changed, std::unique_lock<std::mutex>& lock,
                           std::chrono::steady_clock::time_point wake);
};
