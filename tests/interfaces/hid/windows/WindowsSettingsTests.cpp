// What the update's settings mean on Windows: the command line as one text,
// and the threads' priorities on the 0 to 10 scale.
#include "TestSupport.h"
#include "app/CommandLine.h"
#include "common/ThreadPriority.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>

TEST (WindowsCommandLine, TheTextAfterTheProgramNameIsOnePath)
{
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const struct
    {
        const char* text;
        juce::String path;
    } cases[] = {
        { "", {} },
        { "   ", {} },
        { "C:\\update.syx", "C:\\update.syx" },
        { "  C:\\My Files\\update.syx \t", "C:\\My Files\\update.syx" },
        { "C:\\two  blanks\\update.syx", "C:\\two  blanks\\update.syx" }, // kept as typed
        { "\"C:\\My Files\\update.syx\"", "C:\\My Files\\update.syx" },
        { " \"C:\\My Files\\update.syx\" ", "C:\\My Files\\update.syx" },
        { "update.syx", cwd.getChildFile ("update.syx").getFullPathName() },
        { "sub dir\\update.syx", cwd.getChildFile ("sub dir\\update.syx").getFullPathName() },
    };

    for (const auto& c : cases)
        EXPECT_EQ (CommandLine::toFirmwarePath (juce::String (c.text)), c.path) << "[" << c.text << "]";
}

namespace
{
    /** Records its own Windows priority, as set by whoever started it. */
    struct PriorityProbe : juce::Thread
    {
        PriorityProbe() : juce::Thread ("probe") {}

        void run() override
        {
            if (levelToSet >= 0)
            {
                setPriority (ThreadPriority::named (levelToSet));
                ThreadPriority::applyToCurrentThread (levelToSet);
            }

            seen = GetThreadPriority (GetCurrentThread());
            wait (-1);
        }

        int levelToSet = -1;
        std::atomic<int> seen { THREAD_PRIORITY_ERROR_RETURN };
    };
}

TEST (WindowsThreadPriority, TheScaleMeansWhatItSaysOnWindows)
{
    const struct
    {
        int level;
        bool fromInside;
        int native;
    } cases[] = {
        { 4, false, THREAD_PRIORITY_BELOW_NORMAL }, // the I/O thread and a protocol's start
        { 5, false, THREAD_PRIORITY_NORMAL },
        { 9, true, THREAD_PRIORITY_HIGHEST }, // the main-unit protocol while it runs
    };

    for (const auto& c : cases)
    {
        PriorityProbe probe;

        if (c.fromInside)
        {
            probe.levelToSet = c.level;
            probe.startThread();
        }
        else
        {
            ThreadPriority::start (probe, c.level);
        }

        // start() sets the priority just after the thread begins: read it once settled.
        ASSERT_TRUE (TestSupport::pumpUntil ([&]
                                             { return probe.seen != THREAD_PRIORITY_ERROR_RETURN; }));
        const auto handle = OpenThread (THREAD_QUERY_INFORMATION, FALSE, (DWORD) (juce::pointer_sized_uint) probe.getThreadId());
        ASSERT_NE (handle, nullptr);
        EXPECT_EQ (GetThreadPriority (handle), c.native) << c.level;
        CloseHandle (handle);
        probe.signalThreadShouldExit();
        probe.notify();
        probe.stopThread (5000);
    }
}
