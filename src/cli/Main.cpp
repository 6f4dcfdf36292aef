// reflashor-cli's entry point. --help and --version answer before the framework
// starts; every other command runs on the framework's message loop, headless.
#include "cli/CliCommands.h"
#include "cli/CliOptions.h"
#include "cli/CliOutput.h"
#include "cli/ExitCode.h"
#include "cli/SignalWatcher.h"
#include "common/ModalAlert.h"
#include "interfaces/hid/HidPlatform.h"

#include <BuildSettings.h>

#include <cstdio>

namespace
{
    int runCommand (const CliOptions& options)
    {
        const juce::ScopedJuceInitialiser_GUI framework;
        CliOutput output (options.json, options.quiet);

        // Nothing here may open a window: what the core would show in a message box is an error line.
        ModalAlert::setHandler ([&output] (const juce::MessageBoxOptions& box)
                                { output.warning ((box.getTitle().isNotEmpty() ? box.getTitle() + ": " : juce::String()) + box.getMessage().replace ("\n", " ")); });

        // After the framework's start, whose own Ctrl-C handler this replaces.
        SignalWatcher::install();
        HidPlatform::setCurrent (HidPlatform::createDefault());

        int code = ExitCode::usage;

        switch (options.command)
        {
            case CliOptions::Command::list:
                code = CliCommands::list (options, output);
                break;
            case CliOptions::Command::update:
                code = CliCommands::update (options, output);
                break;
            case CliOptions::Command::send:
                code = CliCommands::send (options, output);
                break;
            case CliOptions::Command::none:
            case CliOptions::Command::help:
            case CliOptions::Command::version:
                break;
        }

        // The platform watches the message loop: it goes while the loop exists.
        HidPlatform::setCurrent (nullptr);
        ModalAlert::setHandler ({});
        return code;
    }
}

int main (int argc, char* argv[])
{
    juce::StringArray arguments;

    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));

    CliOptions options;
    juce::String error;

    if (! CliOptions::parse (arguments, options, error))
    {
        CliOutput (arguments.contains ("--json"), false).error ("usage", error + " (see reflashor-cli --help)", ExitCode::usage);
        return ExitCode::usage;
    }

    if (options.command == CliOptions::Command::help)
    {
        std::fputs (CliOptions::helpText().toRawUTF8(), stdout);
        return ExitCode::done;
    }

    if (options.command == CliOptions::Command::version)
    {
        std::printf ("reflashor-cli %s\n", BuildSettings::applicationVersion);
        return ExitCode::done;
    }

    return runCommand (options);
}
