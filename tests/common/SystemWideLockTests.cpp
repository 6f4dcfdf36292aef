/*
 * Checks that a lock known by its name has one holder at a time: within a process, between
 * processes and between users, and that it is free again after a normal release or a killed
 * holder. The tests across processes fork a child, which reports back through its exit code or a
 * pipe. Each lock test takes fresh names, so runs side by side don't disturb each other. The hash
 * and name tests compare fixed strings and take no lock.
 */
#include "common/SingleInstanceLock.h"
#include "common/SystemWideLock.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace
{
    juce::String uniqueName()
    {
        return "test/" + juce::Uuid().toString();
    }
}

TEST (SystemWideLock, OneHolderAtATimeAndFreeAgainOnceLetGo)
{
    const auto name = uniqueName();

    auto first = std::make_unique<SystemWideLock> (name);
    ASSERT_TRUE (first->isHeld()) << first->getFailure();
    EXPECT_TRUE (first->getFailure().isEmpty());

    {
        // A second lock in the same process is refused too, with the same message as for another
        // process.
        const SystemWideLock second (name);
        EXPECT_FALSE (second.isHeld());
        EXPECT_EQ (second.getFailure(), "held by another process");

        const SystemWideLock unrelated (uniqueName());
        EXPECT_TRUE (unrelated.isHeld()) << unrelated.getFailure();
    }

    first = nullptr;
    const SystemWideLock third (name);
    EXPECT_TRUE (third.isHeld()) << third.getFailure();
}

TEST (SystemWideLock, TheHashOfADevicePathIsStable)
{
    // FNV-1a, 64 bits: the same name for one device in every build of the updater.
    EXPECT_EQ (SystemWideLock::hashOf (""), "cbf29ce484222325");
    // One round by hand: the last byte of the start value, 25, xor 61 for "a" gives 44, and 44
    // times the prime's low byte b3 ends in 8c, as the result does.
    EXPECT_EQ (SystemWideLock::hashOf ("a"), "af63dc4c8601ec8c");
    EXPECT_NE (SystemWideLock::hashOf ("\\\\?\\HID#VID_FFF0&PID_0004#1"), SystemWideLock::hashOf ("\\\\?\\HID#VID_FFF0&PID_0004#2"));
}

TEST (SingleInstanceLock, TheNameComesFromTheApplicationAndATestsKey)
{
    EXPECT_EQ (SingleInstanceLock::nameFor ("Reflashor by Ostrel", {}), "instance/Reflashor-by-Ostrel");
    // The slash inside the key becomes a hyphen like the space, so it can't add a further level to
    // the name.
    EXPECT_EQ (SingleInstanceLock::nameFor ("Reflashor by Ostrel", "run 7/a"), "instance/Reflashor-by-Ostrel/run-7-a");
}

#if defined (__linux__)
namespace
{
    /** Runs body in a forked child and gives its exit code (-1 if it did not exit). */
    template <typename Body>
    int inChild (Body body)
    {
        const auto pid = ::fork();

        // _exit skips the exit handlers and buffered output the child inherited from the test
        // program, which would otherwise run or print twice.
        if (pid == 0)
            ::_exit (body());

        int status = 0;
        ::waitpid (pid, &status, 0);
        return WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    }
}

TEST (SystemWideLock, AnotherProcessIsRefusedWhileHeldAndAnotherUserToo)
{
    const auto name = uniqueName();
    const SystemWideLock held (name);
    ASSERT_TRUE (held.isHeld());

    EXPECT_EQ (inChild ([&] { return SystemWideLock (name).isHeld() ? 1 : 0; }), 0);

    // No file and no permissions: another user meets the same lock, and no
    // user can be kept from taking a free one.
    if (::geteuid() == 0)
    {
        const auto asNobody = [&] (const juce::String& lockName)
        {
            // The group goes first, because after setuid the process may no longer change it. A
            // failed switch gives 2, so it can't pass for a refused lock (0) or a taken one (1).
            return inChild ([&] { return ::setgid (65534) == 0 && ::setuid (65534) == 0 ? (SystemWideLock (lockName).isHeld() ? 1 : 0) : 2; });
        };

        EXPECT_EQ (asNobody (name), 0);
        EXPECT_EQ (asNobody (uniqueName()), 1);
    }
}

TEST (SystemWideLock, AKilledHolderLeavesNothingBehind)
{
    const auto name = uniqueName();
    // The pipe makes the parent wait until the child has tried the lock; without it the parent
    // could get there first.
    int ready[2];
    ASSERT_EQ (::pipe (ready), 0);

    const auto pid = ::fork();

    if (pid == 0)
    {
        const SystemWideLock lock (name);
        const char byte = lock.isHeld() ? 'y' : 'n';
        [[maybe_unused]] const auto written = ::write (ready[1], &byte, 1);

        // Keeps the lock held until the kill, so its destructor never runs.
        for (;;)
            ::pause();
    }

    ::close (ready[1]);
    char byte = 0;
    // With the parent's write end closed, a child that dies early makes this read return 0 instead
    // of blocking for ever.
    ASSERT_EQ (::read (ready[0], &byte, 1), 1);
    ::close (ready[0]);
    EXPECT_EQ (byte, 'y');
    EXPECT_FALSE (SystemWideLock (name).isHeld());

    ::kill (pid, SIGKILL);
    ::waitpid (pid, nullptr, 0);
    // Only after waitpid is the child surely gone, and its hold with it; checking straight after
    // the kill could still find the lock taken.
    EXPECT_TRUE (SystemWideLock (name).isHeld());
}
#endif
