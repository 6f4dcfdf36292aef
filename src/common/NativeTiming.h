#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

/** The operating system's thread priority and millisecond counter, for the
    update protocols, where the framework's own calls don't serve on every
    platform.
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
};
