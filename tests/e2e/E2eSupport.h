#pragma once

// Helpers of the whole-update suites: a protocol clock and a virtual M-Deck that
// can hold the update at an exact point while a test injects a fault there, and
// what the process itself says about its threads and its memory.
#include "interfaces/hid/virtual/VirtualMDeck.h"
#include "protocols/ProtocolClock.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <mutex>
#include <set>

#include <fcntl.h>
#include <unistd.h>

namespace E2e
{
    /** A protocol clock, fast by default, that can stop the protocol thread at
        its n-th pause (a sleep or a wait, counted together) until the test lets
        it go on or the thread is asked to exit. The speed may change at any time;
        the counter runs on without a jump.
    */
    class GateClock : public ProtocolClock
    {
    public:
        explicit GateClock (double speedFactor) : speed (speedFactor) {}

        /** Holds the thread at the start of its number-th pause (from 1). */
        void holdAt (int number)
        {
            const std::lock_guard<std::mutex> l (lock);
            holdNumber = number;
        }

        bool isHolding() const noexcept { return holding; }
        void release() noexcept         { released = true; }

        void setSpeed (double newSpeed)
        {
            const std::lock_guard<std::mutex> l (lock);
            counterBase = counterNow();
            realBase = juce::Time::getMillisecondCounterHiRes();
            speed = newSpeed;
        }

        //==============================================================================
        void sleep (int ms) override
        {
            pass (juce::Thread::getCurrentThread());
            juce::Thread::sleep (toRealMs (ms));
        }

        bool wait (const juce::Thread& thread, int ms) override
        {
            pass (&thread);
            return thread.wait (toRealMs (ms));
        }

        std::uint32_t getMillisecondCounter() override
        {
            const std::lock_guard<std::mutex> l (lock);
            return (std::uint32_t) (std::uint64_t) counterNow();
        }

    private:
        double counterNow() const { return counterBase + (juce::Time::getMillisecondCounterHiRes() - realBase) * speed; }

        int toRealMs (int ms)
        {
            const std::lock_guard<std::mutex> l (lock);
            return ms <= 0 ? 0 : juce::jmax (1, juce::roundToInt (ms / speed));
        }

        void pass (const juce::Thread* thread)
        {
            {
                const std::lock_guard<std::mutex> l (lock);

                if (++pauses != holdNumber)
                    return;
            }

            holding = true;

            // An exit request ends the hold: the update then goes on from here as it
            // would after a stop request at this point.
            while (! released && ! (thread != nullptr && thread->threadShouldExit()))
                gate.wait (2);

            holding = false;
        }

        mutable std::mutex lock;
        double speed, counterBase = 0.0, realBase = juce::Time::getMillisecondCounterHiRes();
        int pauses = 0, holdNumber = -1;
        std::atomic<bool> holding { false }, released { false };
        juce::WaitableEvent gate;
    };

    //==============================================================================
    /** A virtual M-Deck that can hold the writing thread inside one write, after
        the report has been taken and before the device reads it, until that
        thread is asked to exit: the update is then stopped mid-upload at an exact
        block.
    */
    class HoldingMDeck : public VirtualMDeck
    {
    public:
        using VirtualMDeck::VirtualMDeck;

        void holdAtWrite (std::int64_t writeNumber) noexcept  { holdWrite = writeNumber; }
        bool isHolding() const noexcept                       { return holding; }

    protected:
        void handleOutputReport (const std::uint8_t* report, int length) override
        {
            if (getWriteCount() == holdWrite)
            {
                holding = true;
                const auto* writer = juce::Thread::getCurrentThread();

                while (writer != nullptr && ! writer->threadShouldExit())
                    gate.wait (2);

                holding = false;
            }

            VirtualMDeck::handleOutputReport (report, length);
        }

    private:
        std::atomic<std::int64_t> holdWrite { -1 };
        std::atomic<bool> holding { false };
        juce::WaitableEvent gate;
    };

    //==============================================================================
    /** The kernel's ids of this process's threads now. */
    inline std::set<juce::String> threadIds()
    {
        std::set<juce::String> ids;

        for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
            ids.insert (task.getFileName());

        return ids;
    }

    /** The name of a thread of this process, as the kernel keeps it. */
    inline juce::String threadName (const juce::String& id)
    {
        return juce::File ("/proc/self/task/" + id + "/comm").loadFileAsString().trim();
    }

    /** A field of /proc/self/status in kB ("VmRSS", "VmHWM"), or -1. */
    inline juce::int64 processStatusKb (const juce::String& field)
    {
        for (const auto& line : juce::StringArray::fromLines (juce::File ("/proc/self/status").loadFileAsString()))
            if (line.startsWith (field + ":"))
                return line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue();

        return -1;
    }

    /** Starts the peak resident size afresh from the current one; false where the
        kernel doesn't allow it.
    */
    inline bool resetPeakResidentSize()
    {
        const int fd = ::open ("/proc/self/clear_refs", O_WRONLY);

        if (fd < 0)
            return false;

        const bool written = ::write (fd, "5", 1) == 1;
        ::close (fd);
        return written;
    }
}
