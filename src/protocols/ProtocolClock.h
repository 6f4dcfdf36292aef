#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

/** The time source of the update protocols: their sleeps, their waits that a
    stop request cuts short, and the 32-bit millisecond counter that times the
    reply wait.

    The shipped program uses real(), the framework's clock with the exact
    timings. A scaled clock runs every duration `speed` times faster, so a
    whole update can be tested in seconds; its counter may start anywhere,
    for instance just before the 32-bit wrap.
*/
class ProtocolClock
{
public:
    virtual ~ProtocolClock() = default;

    /** Sleeps for ms milliseconds of this clock's time. */
    virtual void sleep (int ms) = 0;

    /** Waits on the thread's own event for up to ms milliseconds of this clock's
        time; a notify() or a stop request ends the wait early.
    */
    virtual bool wait (const juce::Thread& thread, int ms) = 0;

    /** This clock's millisecond counter; wraps at 2^32. */
    virtual std::uint32_t getMillisecondCounter() = 0;

    /** The framework's real clock. */
    static ProtocolClock& real();
};

//==============================================================================
/** A clock that runs `speed` times faster than the real one. */
class ScaledProtocolClock : public ProtocolClock
{
public:
    explicit ScaledProtocolClock (double speed, std::uint32_t counterStart = 0);

    void sleep (int ms) override;
    bool wait (const juce::Thread& thread, int ms) override;
    std::uint32_t getMillisecondCounter() override;

    /** Real milliseconds that ms of this clock's time take. */
    int toRealMs (int ms) const noexcept;

private:
    const double speed;
    const std::uint32_t counterStart;
    const double realStart;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScaledProtocolClock)
};
