#pragma once

#include <juce_core/juce_core.h>

/** The program's diagnostic lines: why a product can't be used, what a run had
    to make do with. Every such line goes through here, so that it reaches the
    user wherever they can see it.
*/
namespace Diagnostics
{
    /** Writes one line ("Reflashor: " and the text) to standard error. Any thread. */
    void write (const juce::String& line);
}
