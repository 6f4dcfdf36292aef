// The watcher that brings a descriptor's events onto the message thread.
#include "interfaces/hid/linux/MessageLoopFdWatcher.h"

#include "LinuxTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace
{
    // Drives a MessageLoopFdWatcher with a non-blocking pipe: a byte written to ends[1] makes
    // ends[0] readable, and pumping the message loop lets the watcher's callback run. One test
    // checks the count and thread of the calls and that the registration ends with the watcher.
    // The other destroys the watcher from inside its own callback.
    struct Pipe
    {
        Pipe() { valid = ::pipe2 (ends, O_CLOEXEC | O_NONBLOCK) == 0; }
        ~Pipe() { ::close (ends[0]); ::close (ends[1]); }

        void put() const { [[maybe_unused]] auto n = ::write (ends[1], "x", 1); }
        void take() const { char c; [[maybe_unused]] auto n = ::read (ends[0], &c, 1); }

        int ends[2] = { -1, -1 };
        bool valid = false;
    };
}

TEST (MessageLoopFdWatcher, CallsOnTheMessageThreadWhileItLives)
{
    Pipe pipe;
    ASSERT_TRUE (pipe.valid);

    int calls = 0;
    bool onMessageThread = true;

    {
        MessageLoopFdWatcher watcher (pipe.ends[0], [&]
        {
            // Empties the pipe on each call: a byte left behind would keep the descriptor readable
            // and push calls past the expected count.
            pipe.take();
            ++calls;
            // Accumulated with &&, so one call on a wrong thread stays recorded whatever later
            // calls do.
            onMessageThread = onMessageThread && juce::MessageManager::getInstance()->isThisTheMessageThread();
        });

        EXPECT_TRUE (LinuxTestSupport::isWatchedByTheMessageLoop (pipe.ends[0]));

        // Written from another thread, handled on this one.
        std::thread ([&] { pipe.put(); }).join();
        EXPECT_TRUE (TestSupport::pumpUntil ([&] { return calls == 1; }));

        pipe.put();
        EXPECT_TRUE (TestSupport::pumpUntil ([&] { return calls == 2; }));
    }

    EXPECT_TRUE (onMessageThread);
    EXPECT_FALSE (LinuxTestSupport::isWatchedByTheMessageLoop (pipe.ends[0]));
}

TEST (MessageLoopFdWatcher, MayBeDestroyedFromItsOwnCallback)
{
    Pipe pipe;
    ASSERT_TRUE (pipe.valid);

    int calls = 0;
    // Declared ahead of its value because the callback captures it by reference, and after the
    // pipe so that it goes first.
    std::unique_ptr<MessageLoopFdWatcher> watcher;

    watcher = std::make_unique<MessageLoopFdWatcher> (pipe.ends[0], [&]
    {
        ++calls;
        watcher.reset();
    });

    pipe.put(); // left unread: a watcher still registered would be called again and again
    EXPECT_TRUE (TestSupport::pumpUntil ([&] { return calls == 1; }));
    EXPECT_FALSE (LinuxTestSupport::isWatchedByTheMessageLoop (pipe.ends[0]));

    TestSupport::pumpMessages();
    EXPECT_EQ (calls, 1);
}
