/*
 * Chooses who makes a power inhibitor: the factory set by setFactory(), or the platform's own when
 * that is empty. It also supplies an inhibitor that holds nothing where no native one exists.
 */
#include "common/PowerInhibitor.h"

namespace
{
    PowerInhibitor::Factory& currentFactory()
    {
        static PowerInhibitor::Factory factory;
        return factory;
    }
}

std::unique_ptr<PowerInhibitor> PowerInhibitor::create (const juce::String& why, juce::Component* window)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (auto& factory = currentFactory())
        return factory (why, window);

    return createNative (why, window);
}

PowerInhibitor::Factory PowerInhibitor::setFactory (Factory newFactory)
{
    return std::exchange (currentFactory(), std::move (newFactory));
}

#if ! (JUCE_LINUX || JUCE_WINDOWS)
// No native inhibitor on this platform: the update runs without one.
namespace
{
    // A real object rather than nullptr, so callers can ask isHeld() without a null check.
    struct NoPowerInhibitor : PowerInhibitor
    {
        bool isHeld() const override { return false; }
    };
}

std::unique_ptr<PowerInhibitor> PowerInhibitor::createNative (const juce::String&, juce::Component*)
{
    return std::make_unique<NoPowerInhibitor>();
}
#endif
