/*
 * Both forms end in an absolute path: the array form only joins, and the text form does the rest.
 */
#include "app/CommandLine.h"

namespace CommandLine
{
    juce::String toFirmwarePath (const juce::StringArray& arguments)
    {
        return toFirmwarePath (arguments.joinIntoString (" "));
    }

    juce::String toFirmwarePath (const juce::String& commandLineText)
    {
        auto text = commandLineText.trim();

        // The length test keeps a single quote character from passing as its own pair.
        if (text.length() >= 2 && (text[0] == '"' || text[0] == '\'') && text.getLastCharacter() == text[0])
            text = text.substring (1, text.length() - 1);

        if (text.isEmpty())
            return {};

        return juce::File::getCurrentWorkingDirectory().getChildFile (text).getFullPathName();
    }
}
