#include "common/Diagnostics.h"

#include "common/UpdateLog.h"

#include <cstdio>

void Diagnostics::write (const juce::String& line)
{
    // Standard error where there is one; the log in every case, which is where a
    // Windows GUI program's lines can be read at all.
    std::fprintf (stderr, "Reflashor: %s\n", line.toRawUTF8());
    std::fflush (stderr);
    UpdateLog::shared().write (line);
}
