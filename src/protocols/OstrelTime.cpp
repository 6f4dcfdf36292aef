/*
 * Times spans by subtracting readings of the wrapping millisecond counter, and waits by checking
 * such a span between short sleeps.
 */
#include "protocols/OstrelTime.h"

std::uint32_t OstrelTime::getTimeStamp() noexcept
{
    return juce::Time::getMillisecondCounter();
}

std::uint32_t OstrelTime::getTimeDifference (std::uint32_t later, std::uint32_t earlier) noexcept
{
    return later - earlier; // unsigned arithmetic is modulo 2^32
}

std::uint32_t OstrelTime::getTimeElapsed (std::uint32_t start) noexcept
{
    return getTimeDifference (getTimeStamp(), start);
}

std::uint32_t OstrelTime::waitMilliseconds (std::uint32_t ms)
{
    const auto start = getTimeStamp();
    std::uint32_t elapsed = 0;

    // The sleep comes before the test, so even a wait of 0 sleeps 10 ms once.
    do
    {
        juce::Thread::sleep (10);
        elapsed = getTimeElapsed (start);
    }
    while (elapsed < ms);

    return elapsed;
}
