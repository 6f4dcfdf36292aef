/*
 * Sets the framework's global default; destruction passes null, so nested scopes don't restore the
 * outer one.
 */
#include "lookandfeel/ScopedDefaultLookAndFeel.h"

ScopedDefaultLookAndFeel::ScopedDefaultLookAndFeel (juce::LookAndFeel& lookAndFeel)
{
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
}

ScopedDefaultLookAndFeel::~ScopedDefaultLookAndFeel()
{
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
