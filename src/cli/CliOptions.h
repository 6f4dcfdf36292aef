#pragma once

#include <juce_core/juce_core.h>

/** What the user asked of reflashor-cli, read from its arguments. */
struct CliOptions
{
    enum class Command
    {
        none,
        list,
        update,
        send,
        help,
        version
    };

    Command command = Command::none;
    juce::String file;       ///< update: empty for the built-in image; send: the SysEx file
    juce::String devicePath; ///< --device
    bool wait = false;       ///< --wait
    int waitSeconds = -1;    ///< --wait=SECONDS; -1 waits until stopped
    bool yes = false;        ///< --yes
    bool json = false;       ///< --json
    bool quiet = false;      ///< --quiet
    bool all = false;        ///< list --all
    bool midi = false;       ///< list --midi
    juce::String midiOut, midiIn;

    /** Reads the arguments after the program's name. On a usage error, returns
        false and sets error to one line that says what is wrong.
    */
    static bool parse (const juce::StringArray& arguments, CliOptions& options, juce::String& error);

    /** The --help text: commands, options and exit codes. */
    static juce::String helpText();
};
