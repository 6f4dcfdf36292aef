/*
 * Checks what the protocols share through their base: how progress is rounded and announced, how
 * status texts are posted, and what startUpdate does when the thread is idle, running or about to
 * end. LatchedProtocol makes the timing predictable: its run stores a progress, signals started
 * and then blocks on release, so a test can act while the thread is known to be alive.
 * ProgressRecorder listens on whichever thread broadcasts. The last test replaces the latch with
 * the two real protocols on an interface that throws.
 */
#include "RecordingInterface.h"
#include "TestSupport.h"
#include "common/LogSupport.h"
#include "firmware/FirmwareImage.h"
#include "protocols/BasicSysexProtocolClass.h"
#include "protocols/MDeckProtocolClass.h"
#include "protocols/ProtocolBaseClass.h"

#include <gtest/gtest.h>

namespace
{
    /** A protocol whose run sets the progress it is told to and then waits on a latch. */
    struct LatchedProtocol : ProtocolBaseClass
    {
        LatchedProtocol() : ProtocolBaseClass (nullptr, nullptr) {}
        // The signal has to come before stopThread, because asking a thread to exit does not wake
        // a wait on release; without it the 2000 ms would run out. Stopping here, and not in a
        // base destructor, keeps the events and fields alive until run has returned.
        ~LatchedProtocol() override { release.signal(); stopThread (2000); }

        void run() override
        {
            ++runs;
            priorityInRun = getPriority();
            setProgress (progressInRun);
            // Signalled after setProgress, so a test that has seen started knows the progress is
            // stored and its broadcast is over.
            started.signal();
            // The 10 s limit lets the thread end by itself if a test never signals release.
            release.wait (10000);
            if (throwAtEnd)
                throw std::runtime_error ("abandoned");
        }

        // This and throwAtEnd are plain fields, so tests write them only while no run is active.
        double progressInRun = 0.5;
        bool throwAtEnd = false;
        std::atomic<int> runs { 0 };
        // Starts at a value other than the expected low, so a run that never stored its priority
        // can't pass.
        std::atomic<juce::Thread::Priority> priorityInRun { juce::Thread::Priority::background };
        // Both events reset themselves: a successful wait uses up the signal, so each run has to
        // signal started anew and needs a release of its own.
        juce::WaitableEvent started, release;
    };

    /** Records every progress broadcast: its value, its thread and whether the message manager was locked. */
    struct ProgressRecorder : juce::ChangeListener
    {
        explicit ProgressRecorder (ProgressClass& p) : progress (p) { progress.addChangeListener (this); }
        ~ProgressRecorder() override { progress.removeChangeListener (this); }

        void changeListenerCallback (juce::ChangeBroadcaster* source) override
        {
            // Callbacks come from the test thread (the reset in startUpdate) and from the protocol
            // thread (setProgress in run), so the vectors need the lock. The four entries at one
            // index belong to the same broadcast.
            const juce::ScopedLock sl (lock);
            sources.push_back (source);
            values.push_back (progress.getProgress());
            threads.push_back (juce::Thread::getCurrentThreadId());
            locked.push_back (juce::MessageManager::existsAndIsLockedByCurrentThread());
        }

        ProgressClass& progress;
        juce::CriticalSection lock;
        std::vector<juce::ChangeBroadcaster*> sources;
        std::vector<double> values;
        std::vector<juce::Thread::ThreadID> threads;
        std::vector<bool> locked;
    };
}

TEST (Progress, IsQuantisedToHundredthsAndBroadcastOnlyOnChange)
{
    LatchedProtocol protocol;
    ProgressRecorder recorder (protocol);

    protocol.setProgress (0.333);
    protocol.setProgress (0.334);
    // Both inputs round to 0.33, so the second call stores nothing new and stays silent. The
    // recorder has its value without any message pumping, which shows that progress is broadcast
    // synchronously.
    EXPECT_EQ (recorder.values, (std::vector<double> { 0.33 }));

    protocol.setProgress (0.99);
    protocol.setProgress (1.0);
    EXPECT_EQ (protocol.getProgress(), 1.0);
    EXPECT_EQ (recorder.values.size(), 3u);
    EXPECT_EQ (recorder.sources.front(), static_cast<juce::ChangeBroadcaster*> (&protocol));
}

TEST (Progress, TiesRoundToEven)
{
    // 0.125 and 0.375 are exact in binary, so multiplying by 100 gives true ties. Rounding halves
    // up would turn 12.5 into 13 and fail the first case.
    const struct { double in, out; } cases[] = {
        { 0.125, 0.12 },   // 12.5 hundredths: a tie, rounds to the even 12
        { 0.375, 0.38 },   // 37.5 hundredths: a tie, rounds to the even 38
        { 0.994, 0.99 },
        { 0.0, 0.0 },
        { 1.0, 1.0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (ProgressClass::quantise (c.in), c.out) << c.in;
}

TEST (Progress, BroadcastRunsOnTheCallingThreadWithTheMessageManagerLocked)
{
    LatchedProtocol protocol;
    ProgressRecorder recorder (protocol);
    protocol.progressInRun = 0.57;

    protocol.startUpdate();
    // Polling with wait (0) returns at once, which leaves this thread free to handle messages
    // between polls. The protocol thread needs that to obtain the message manager lock for its
    // broadcast.
    ASSERT_TRUE (TestSupport::pumpUntil ([&] { return protocol.started.wait (0); }));

    const juce::ScopedLock sl (recorder.lock);
    ASSERT_FALSE (recorder.values.empty());
    EXPECT_EQ (recorder.values.back(), 0.57);
    EXPECT_EQ (recorder.threads.back(), protocol.getThreadId());
    EXPECT_TRUE (recorder.locked.back());
}

TEST (Progress, StatusChangesArePostedAndMayMerge)
{
    LatchedProtocol protocol;
    TestSupport::ChangeCounter counter (protocol);
    juce::StringArray seen;
    counter.onChange = [&] { seen.add (protocol.getStatusText()); };

    protocol.setStatusText ("first");
    protocol.setStatusText ("second");
    EXPECT_EQ (counter.count.load(), 0); // nothing is delivered synchronously

    ASSERT_TRUE (TestSupport::pumpUntil ([&] { return counter.count > 0; }));
    TestSupport::pumpMessages();
    // The callback reads the text at delivery, not at posting. Both texts were set before any
    // delivery, so even the first callback already sees the second one, whether the two changes
    // merge or not.
    EXPECT_EQ (seen[seen.size() - 1], "second");
    EXPECT_LE (seen.size(), 2);

    const auto before = counter.count.load();
    // Setting the text it already has must post nothing, so the count stays the same after
    // pumping.
    protocol.setStatusText ("second");
    TestSupport::pumpMessages();
    EXPECT_EQ (counter.count.load(), before);
}

TEST (Progress, StatusTextIsSafeToReadWhileItIsWritten)
{
    LatchedProtocol protocol;
    std::atomic<bool> stop { false };
    std::thread writer ([&] {
        for (int i = 0; ! stop; ++i)
            protocol.setStatusText (i % 2 == 0 ? "Uploading firmware" : "Burning firmware - Don't turn power off");
    });

    for (int i = 0; i < 20000; ++i)
    {
        const auto text = protocol.getStatusText();
        // An empty text is allowed because the reader may get here before the writer's first call.
        // Anything else must be one of the two texts in full, never a mixture.
        ASSERT_TRUE (text.isEmpty() || text == "Uploading firmware" || text == "Burning firmware - Don't turn power off");
    }

    stop = true;
    writer.join();
    TestSupport::pumpMessages();
}

TEST (StartUpdate, OnIdleResetsProgressThenStartsTheThreadAtLowPriority)
{
    LatchedProtocol protocol;
    // Done before the recorder exists, so its first entry is the reset to 0.0. Starting from 1.0
    // also makes that reset a real change; from 0.0 it would not be broadcast.
    protocol.setProgress (1.0);
    ProgressRecorder recorder (protocol);

    protocol.startUpdate();
    ASSERT_TRUE (TestSupport::pumpUntil ([&] { return protocol.started.wait (0); }));

    EXPECT_EQ (protocol.getThreadName(), "Protocol Thread");
    EXPECT_EQ (protocol.priorityInRun.load(), juce::Thread::Priority::low);
    {
        const juce::ScopedLock sl (recorder.lock);
        ASSERT_GE (recorder.values.size(), 2u);
        EXPECT_EQ (recorder.values[0], 0.0);
        // The reset happens inside startUpdate on the caller's thread, ahead of anything the new
        // thread reports.
        EXPECT_EQ (recorder.threads[0], juce::Thread::getCurrentThreadId());
    }

    protocol.release.signal();
    ASSERT_TRUE (protocol.waitForThreadToExit (10000));
}

TEST (StartUpdate, WhileRunningBelowOneChangesNothing)
{
    LatchedProtocol protocol;
    protocol.progressInRun = 0.57;
    protocol.startUpdate();
    ASSERT_TRUE (TestSupport::pumpUntil ([&] { return protocol.started.wait (0); }));

    // The thread is held on release with progress at 0.57, so this call must neither reset the
    // progress nor queue another run.
    protocol.startUpdate();
    EXPECT_EQ (protocol.getProgress(), 0.57);
    protocol.release.signal();
    ASSERT_TRUE (protocol.waitForThreadToExit (10000));
    EXPECT_EQ (protocol.runs.load(), 1);
}

TEST (StartUpdate, WhileEndingAtOneOnlyResetsProgress)
{
    LatchedProtocol protocol;
    protocol.progressInRun = 1.0;
    protocol.startUpdate();
    ASSERT_TRUE (TestSupport::pumpUntil ([&] { return protocol.started.wait (0); }));

    // Here the thread is still alive but its progress is already 1.0. The call takes the progress
    // back to 0.0, yet the run count stays at 1.
    protocol.startUpdate();
    EXPECT_EQ (protocol.getProgress(), 0.0);
    protocol.release.signal();
    ASSERT_TRUE (protocol.waitForThreadToExit (10000));
    EXPECT_EQ (protocol.runs.load(), 1);
}

TEST (StartUpdate, AnExceptionFromRunEndsTheThreadNotTheProgram)
{
    LatchedProtocol protocol;
    protocol.throwAtEnd = true;
    protocol.progressInRun = 0.42;
    protocol.startUpdate();
    ASSERT_TRUE (TestSupport::pumpUntil ([&] { return protocol.started.wait (0); }));
    protocol.release.signal();
    ASSERT_TRUE (protocol.waitForThreadToExit (10000));
    EXPECT_EQ (protocol.getProgress(), 0.42);

    protocol.throwAtEnd = false;
    // Clears any signal left over, so the second run really blocks and is still alive when it is
    // checked.
    protocol.release.reset();
    protocol.startUpdate(); // idle again: a new update starts
    ASSERT_TRUE (TestSupport::pumpUntil ([&] { return protocol.started.wait (0); }));
    EXPECT_EQ (protocol.runs.load(), 2);
}

TEST (ProtocolEnd, AFaultIsLoggedAndNotReportedAsAFailedUpdate)
{
    // Only a protocol's own abandoning is a failed update. Anything else thrown is a
    // fault: the thread ends with the texts and progress it had, and the log names it.
    for (const bool sysex : { false, true })
    {
        LogSupport::TempStateFolder log;
        ScaledProtocolClock clock (40.0);
        RecordingInterface device (clock);
        // The interface throws before it records anything, which is why sent stays empty and
        // progress stays at 0.0 for both protocols.
        device.throwOnSend = true;
        FirmwareImage builtIn, file (juce::String (REFLASHOR_TEST_DATA_DIR) + "/sysex-files/two-messages");
        // Declared last so that it is destroyed first, while the device, clock and images it
        // points to still exist.
        std::unique_ptr<ProtocolBaseClass> protocol;

        if (sysex)
            protocol = std::make_unique<BasicSysexProtocolClass> (&device, &file);
        else
            protocol = std::make_unique<MDeckProtocolClass> (&device, &builtIn);

        protocol->setClock (clock);
        protocol->startUpdate();
        ASSERT_TRUE (TestSupport::pumpUntil ([&] { return ! protocol->isThreadRunning(); })) << sysex;
        TestSupport::pumpMessages();

        EXPECT_EQ (protocol->getStatusText(), "Uploading firmware") << sysex;
        EXPECT_EQ (protocol->getProgress(), 0.0) << sysex;
        EXPECT_TRUE (device.sent.empty()) << sysex;
        EXPECT_TRUE (log.lines().joinIntoString ("\n").contains ("a fault in the interface")) << sysex;
    }
}
