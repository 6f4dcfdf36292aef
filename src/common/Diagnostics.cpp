#include "common/Diagnostics.h"

#include <cstdio>

void Diagnostics::write (const juce::String& line)
{
    std::fprintf (stderr, "Reflashor: %s\n", line.toRawUTF8());
    std::fflush (stderr);
}
