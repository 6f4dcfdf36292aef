#include "common/NativeTiming.h"

#if ! defined (_WIN32)

bool NativeTiming::raiseCurrentThreadToHighPriority()
{
    return false;
}

std::uint32_t NativeTiming::getMillisecondCounter() noexcept
{
    return juce::Time::getMillisecondCounter();
}

#endif
