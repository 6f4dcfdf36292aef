// The program's entry point: the framework creates the application object and runs it.
#include <juce_gui_basics/juce_gui_basics.h>

#include <BuildSettings.h>

namespace
{
    class Application : public juce::JUCEApplication
    {
    public:
        const juce::String getApplicationName() override    { return BuildSettings::applicationName; }
        const juce::String getApplicationVersion() override { return BuildSettings::applicationVersion; }
        bool moreThanOneInstanceAllowed() override           { return false; }
        void initialise (const juce::String&) override       { quit(); }
        void shutdown() override                             {}
    };
}

START_JUCE_APPLICATION (Application)
