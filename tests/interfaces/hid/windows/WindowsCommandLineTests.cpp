// The command line on Windows: one text, everything after the program's name.
#include "app/CommandLine.h"

#include <gtest/gtest.h>

// Feeds CommandLine::toFirmwarePath a table of raw texts and compares each answer with the
// expected path. Blanks and quotes around the text are dropped, blanks inside it stay, and a
// relative name is resolved against the working directory.
TEST (WindowsCommandLine, TheTextAfterTheProgramNameIsOnePath)
{
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const struct
    {
        const char* text;
        // Empty where the text names no file, as for the empty and the all-blank text.
        juce::String path;
    } cases[] = {
        { "", {} },
        { "   ", {} },
        { "C:\\update.syx", "C:\\update.syx" },
        { "  C:\\My Files\\update.syx \t", "C:\\My Files\\update.syx" },
        { "C:\\two  blanks\\update.syx", "C:\\two  blanks\\update.syx" }, // kept as typed
        { "\"C:\\My Files\\update.syx\"", "C:\\My Files\\update.syx" },
        { " \"C:\\My Files\\update.syx\" ", "C:\\My Files\\update.syx" },
        { "update.syx", cwd.getChildFile ("update.syx").getFullPathName() },
        { "sub dir\\update.syx", cwd.getChildFile ("sub dir\\update.syx").getFullPathName() },
    };

    for (const auto& c : cases)
        EXPECT_EQ (CommandLine::toFirmwarePath (juce::String (c.text)), c.path) << "[" << c.text << "]";
}
