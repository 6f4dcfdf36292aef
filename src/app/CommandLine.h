#pragma once

#include <juce_core/juce_core.h>

/** Turns the program's arguments into the one firmware file path the user meant. */
namespace CommandLine
{
    /** The arguments joined with blanks and trimmed (so a path with blanks that
        the shell split is whole again), one pair of enclosing quotes removed, and
        a relative path taken from the current directory. Empty when no argument
        was given: the built-in firmware is used then.
    */
    juce::String toFirmwarePath (const juce::StringArray& arguments);

    /** The same rules for a command line given as one text, as Windows gives a
        GUI program everything after its own name.
    */
    juce::String toFirmwarePath (const juce::String& commandLineText);
}
