#include "protocols/ThreadMessageLock.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
    /** Tells the message loop to stop, as the application's quit does, then asks
        for the lock on a thread of its own, with and without a thread to check.
        Exits 0 when both give up without the lock within the bound, 1 when one
        was gained, 2 when they were still trying at the bound.

        Run in a child process: a stopped message loop cannot be started again,
        and the rest of the tests of this process would need it.
    */
    [[noreturn]] void askForTheLockAfterQuit()
    {
        juce::MessageManager::getInstance()->stopDispatchLoop();

        struct Asker : juce::Thread
        {
            Asker() : juce::Thread ("lock asker") {}

            void run() override
            {
                const ThreadMessageLock withoutThread (nullptr);
                const ThreadMessageLock withThread (this);
                anyGained = withoutThread.lockWasGained() || withThread.lockWasGained();
                done.signal();
            }

            std::atomic<bool> anyGained { false };
            juce::WaitableEvent done;
        };

        Asker asker;
        asker.startThread();

        if (! asker.done.wait (10000))
            std::_Exit (2);

        asker.stopThread (10000);
        std::_Exit (asker.anyGained ? 1 : 0);
    }
}

TEST (ThreadMessageLock, GivesUpOnceTheMessageLoopHasBeenToldToStop)
{
    // A lock that didn't give up would be asked for again and again, a message
    // allocated and refused each time, until the thread was told to exit:
    // forever for a lock taken without a thread to check.
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    EXPECT_EXIT (askForTheLockAfterQuit(), ::testing::ExitedWithCode (0), "");
}
