/*
 * Turns a level into a priority in two steps: named() picks the JUCE priority a thread starts
 * with, then on Windows nativePriority() gives the finer value that replaces it. start() does both
 * from outside the new thread, while applyToCurrentThread() does only the second, for its caller.
 */
#include "common/ThreadPriority.h"

#if JUCE_WINDOWS
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace
{
    // The scale's levels as Windows' thread priorities.
    int nativePriority (int level) noexcept
    {
        // The tests are upper bounds, so levels off the scale fall to its ends: 4 gives
        // BELOW_NORMAL, 9 gives HIGHEST, 12 gives TIME_CRITICAL.
        if (level < 1)
            return THREAD_PRIORITY_IDLE;
        if (level < 2)
            return THREAD_PRIORITY_LOWEST;
        if (level < 5)
            return THREAD_PRIORITY_BELOW_NORMAL;
        if (level < 7)
            return THREAD_PRIORITY_NORMAL;
        if (level < 9)
            return THREAD_PRIORITY_ABOVE_NORMAL;
        if (level < 10)
            return THREAD_PRIORITY_HIGHEST;
        return THREAD_PRIORITY_TIME_CRITICAL;
    }
}
#endif

namespace ThreadPriority
{
    juce::Thread::Priority named (int level) noexcept
    {
        if (level < 2)
            return juce::Thread::Priority::background;
        if (level < 5)
            return juce::Thread::Priority::low;
        if (level < 7)
            return juce::Thread::Priority::normal;
        if (level < 9)
            return juce::Thread::Priority::high;
        return juce::Thread::Priority::highest;
    }

    void start (juce::Thread& thread, int level)
    {
        thread.startThread (named (level));

#if JUCE_WINDOWS
        // The thread may already be running at its named priority, and keeps that if it can't be
        // opened.
        if (auto* handle = OpenThread (THREAD_SET_INFORMATION, FALSE, (DWORD) (juce::pointer_sized_uint) thread.getThreadId()))
        {
            SetThreadPriority (handle, nativePriority (level));
            CloseHandle (handle);
        }
#endif
    }

    void applyToCurrentThread (int level)
    {
#if JUCE_WINDOWS
        SetThreadPriority (GetCurrentThread(), nativePriority (level));
#else
        juce::ignoreUnused (level);
#endif
    }
}
