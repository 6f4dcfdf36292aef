#include "common/SystemWideLock.h"

#include <cstdint>

juce::String SystemWideLock::hashOf (const juce::String& text)
{
    // Written out rather than a library hash, whose value may change between versions:
    // two builds of the updater must derive the same name for one device.
    std::uint64_t hash = 14695981039346656037ull;

    for (auto* p = text.toRawUTF8(); *p != 0; ++p)
    {
        hash ^= (std::uint8_t) *p;
        hash *= 1099511628211ull;
    }

    return juce::String::toHexString ((juce::int64) hash).paddedLeft ('0', 16);
}
