/*
 * Provides the real clock, which passes each call straight on, and the scaled one, which divides
 * durations by its speed and multiplies elapsed real time by it, so waits and counter stay in
 * step.
 */
#include "protocols/ProtocolClock.h"

#include "common/NativeTiming.h"

#include <cmath>

namespace
{
    class RealProtocolClock final : public ProtocolClock
    {
    public:
        void sleep (int ms) override                                    { juce::Thread::sleep (ms); }
        bool wait (const juce::Thread& thread, int ms) override         { return thread.wait (ms); }
        std::uint32_t getMillisecondCounter() override                  { return NativeTiming::getMillisecondCounter(); }
    };
}

ProtocolClock& ProtocolClock::real()
{
    static RealProtocolClock clock;
    return clock;
}

//==============================================================================
ScaledProtocolClock::ScaledProtocolClock (double speedFactor, std::uint32_t start)
    : speed (speedFactor), counterStart (start), realStart (juce::Time::getMillisecondCounterHiRes())
{
    jassert (speed > 0.0);
}

int ScaledProtocolClock::toRealMs (int ms) const noexcept
{
    // A short positive wait still takes 1 ms: at speed 100, 20 ms rounds to 0 and is raised. A
    // negative ms, which the framework's wait() takes as no limit, becomes 0.
    return ms <= 0 ? 0 : juce::jmax (1, (int) std::lround (ms / speed));
}

void ScaledProtocolClock::sleep (int ms)
{
    juce::Thread::sleep (toRealMs (ms));
}

bool ScaledProtocolClock::wait (const juce::Thread& thread, int ms)
{
    return thread.wait (toRealMs (ms));
}

std::uint32_t ScaledProtocolClock::getMillisecondCounter()
{
    const auto elapsed = (juce::Time::getMillisecondCounterHiRes() - realStart) * speed;
    // Going through 64 bits lets the sum wrap modulo 2^32: start 4294967290 plus 10 gives 4.
    return counterStart + (std::uint32_t) (std::uint64_t) elapsed;
}
