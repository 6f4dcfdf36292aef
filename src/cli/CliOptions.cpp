/*
 * Turns the argument list into a CliOptions or a one-line error. parse makes one pass that sorts
 * words into positional arguments and options and fills the option fields as it goes; only then
 * does it look up the command and check the options against it through allows, so options may
 * stand before or after the command. When parse returns false the options may be partly filled, so
 * use them only after it returns true.
 */
#include "cli/CliOptions.h"

namespace
{
    using Command = CliOptions::Command;

    // The match is exact and case-sensitive; a word that fits nothing becomes none, which parse
    // reports as an unknown command.
    Command commandNamed (const juce::String& word)
    {
        if (word == "list")
            return Command::list;
        if (word == "update")
            return Command::update;
        if (word == "send")
            return Command::send;
        return Command::none;
    }

    // Which options each command takes; --json, --quiet and --help go with every one.
    bool allows (Command command, const juce::String& option)
    {
        if (option == "--json" || option == "--quiet")
            return true;

        switch (command)
        {
            case Command::list:
                return option == "--all" || option == "--midi";
            case Command::update:
                return option == "--device" || option == "--wait" || option == "--yes";
            case Command::send:
                return option == "--midi-out" || option == "--midi-in" || option == "--yes";
            // parse has already returned for these three before it calls allows, so for them the
            // false below is only a fallback.
            case Command::none:
            case Command::help:
            case Command::version:
                break;
        }

        return false;
    }
}

bool CliOptions::parse (const juce::StringArray& arguments, CliOptions& options, juce::String& error)
{
    // Clears what the caller passed in, so a field not set by an argument holds its default, such
    // as -1 for waitSeconds.
    options = {};
    juce::StringArray positional, named;
    bool optionsEnded = false;

    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto& argument = arguments[i];

        // A lone - is positional, and so is everything after --, so a file named -a.syx can be
        // given as: update -- -a.syx.
        if (optionsEnded || ! argument.startsWith ("-") || argument == "-")
        {
            positional.add (argument);
            continue;
        }

        if (argument == "--")
        {
            optionsEnded = true;
            continue;
        }

        // Returns before the command is looked up, so --help works with no command or an unknown
        // one. Errors further left have already been returned.
        if (argument == "--help" || argument == "-h")
        {
            options.command = Command::help;
            return true;
        }
        if (argument == "--version")
        {
            options.command = Command::version;
            return true;
        }

        // Splits at the first equals sign only: --midi-out=A=B gives the name --midi-out and the
        // value A=B. Without a sign, name is the whole argument and value is empty.
        const auto name = argument.upToFirstOccurrenceOf ("=", false, false);
        const bool hasValue = argument.containsChar ('=');
        auto value = argument.fromFirstOccurrenceOf ("=", false, false);
        const bool takesValue = name == "--device" || name == "--midi-out" || name == "--midi-in";

        if (takesValue && ! hasValue)
        {
            if (i + 1 >= arguments.size())
            {
                error = name + " needs a value";
                return false;
            }

            // Advancing i uses up the next argument as the value, even one that starts with a
            // dash, so the loop does not read it again.
            value = arguments[++i];
        }

        if (name == "--device")
            options.devicePath = value;
        else if (name == "--midi-out")
            options.midiOut = value;
        else if (name == "--midi-in")
            options.midiIn = value;
        else if (name == "--wait")
        {
            // The seconds are optional, so --wait is not in takesValue: a bare --wait never uses
            // up the next argument, and in "update --wait 5" the 5 is read as the file.
            options.wait = true;

            if (hasValue)
            {
                // Digits only rules out signs and decimals, and at most six of them keep the
                // number at 999999 or below, well inside an int.
                if (value.isEmpty() || ! value.containsOnly ("0123456789") || value.length() > 6)
                {
                    error = "--wait takes a whole number of seconds, not \"" + value + "\"";
                    return false;
                }

                options.waitSeconds = value.getIntValue();
            }
        }
        else if (hasValue)
        {
            error = name + " takes no value";
            return false;
        }
        else if (name == "--yes" || name == "-y")
            options.yes = true;
        else if (name == "--json")
            options.json = true;
        else if (name == "--quiet" || name == "-q")
            options.quiet = true;
        else if (name == "--all")
            options.all = true;
        else if (name == "--midi")
            options.midi = true;
        else
        {
            error = "unknown option " + name;
            return false;
        }

        // Short forms are stored under their long names because allows knows only those. The check
        // waits until the loop is over, as the command may come after its options.
        named.addIfNotAlreadyThere (name == "-y" ? "--yes" : name == "-q" ? "--quiet"
                                                                          : name);
    }

    if (positional.isEmpty())
    {
        error = "no command given (list, update or send)";
        return false;
    }

    const auto word = positional[0];
    positional.remove (0);
    options.command = commandNamed (word);

    if (options.command == Command::none)
    {
        error = "unknown command \"" + word + "\"";
        return false;
    }

    for (const auto& name : named)
    {
        if (! allows (options.command, name))
        {
            error = name + " does not go with this command";
            return false;
        }
    }

    // Also the index of the first surplus argument once the command word is removed: "update a.syx
    // b.syx" leaves two, and positional[1], b.syx, is named in the error.
    const int maxFiles = options.command == Command::list ? 0 : 1;

    if (positional.size() > maxFiles)
    {
        error = "unexpected argument \"" + positional[maxFiles] + "\"";
        return false;
    }

    // A StringArray gives an empty string for an index out of range, so file is empty when none
    // was given; update accepts that, send refuses it below.
    options.file = positional[0];

    if (options.command == Command::send && (options.midiOut.isEmpty() || options.file.isEmpty()))
    {
        error = "send needs --midi-out NAME and a SysEx file";
        return false;
    }

    if (options.json && options.quiet)
    {
        error = "--json and --quiet do not go together";
        return false;
    }

    if (options.midi && options.all)
    {
        error = "--midi and --all do not go together";
        return false;
    }

    return true;
}

juce::String CliOptions::helpText()
{
    return "Usage: reflashor-cli COMMAND [OPTIONS]\n"
           "Updates the firmware of an M-Deck from the command line.\n"
           "\n"
           "Commands:\n"
           "  list [--all | --midi]      list the M-Decks plugged in, whether each can be used, and if not why\n"
           "                             and what to do; --all: every HID device; --midi: the MIDI ports\n"
           "  update [FILE.syx]          install the built-in firmware, or the SysEx file (checked before\n"
           "                             anything is sent)\n"
           "      --device PATH          the M-Deck to update when several are plugged in (see list)\n"
           "      --wait[=SECONDS]       wait for the M-Deck to be plugged in (without SECONDS, until stopped)\n"
           "      --yes                  don't ask before sending (needed when not on a terminal)\n"
           "  send --midi-out NAME [--midi-in NAME] [--yes] FILE.syx\n"
           "                             send a SysEx file to a MIDI port, paced as the update is\n"
           "\n"
           "Options for every command:\n"
           "  --json                     one JSON object a line for every event on standard output\n"
           "  --quiet                    print errors only\n"
           "  --help, --version\n"
           "\n"
           "Ctrl-C stops an upload. While the M-Deck burns its flash it is not stopped: a second Ctrl-C\n"
           "within 3 seconds stops it anyway. SIGTERM and SIGHUP count as Ctrl-C.\n"
           "\n"
           "Exit codes:\n"
           "  0    done\n"
           "  1    the update failed (the reason is printed)\n"
           "  2    usage error, or a question that needs --yes when not on a terminal\n"
           "  3    no usable M-Deck: none, several without --device, no permission, in use\n"
           "  4    the file is bad: missing, unreadable, not SysEx, or a message over the limit\n"
           "  130  stopped by the user\n"
           "\n"
           "Errors go to standard error. Colours only on a terminal, and never with NO_COLOR set.\n";
}
