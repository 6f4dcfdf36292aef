#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

/** Millisecond time stamps from the framework's 32-bit counter, and a waiting helper.

    Only a base of BasicSysexProtocolClass, for its class shape; the protocols
    time themselves through ProtocolClock.
*/
class OstrelTime : public juce::Time
{
public:
    OstrelTime() = default;

    /** The framework's millisecond counter now. */
    static std::uint32_t getTimeStamp() noexcept;

    /** later − earlier in milliseconds, modulo 2^32, so a span across the counter's wrap is right. */
    static std::uint32_t getTimeDifference (std::uint32_t later, std::uint32_t earlier) noexcept;

    /** Milliseconds since start. */
    static std::uint32_t getTimeElapsed (std::uint32_t start) noexcept;

    /** Sleeps in 10 ms steps until at least ms have passed; returns the time that passed. */
    static std::uint32_t waitMilliseconds (std::uint32_t ms);
};
