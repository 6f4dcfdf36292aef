#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Makes a look and feel the framework's default for as long as this object lives,
    then gives the framework its own default back.

    Declare it after the look and feel it installs, so that it is destroyed first:
    the framework must not keep a default that no longer exists.
*/
class ScopedDefaultLookAndFeel
{
public:
    /** Installs lookAndFeel as the default for every component and window. */
    explicit ScopedDefaultLookAndFeel (juce::LookAndFeel& lookAndFeel);

    /** Restores the framework's own default look and feel. */
    ~ScopedDefaultLookAndFeel();

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScopedDefaultLookAndFeel)
};
