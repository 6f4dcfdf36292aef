// The test runner: one JUCE GUI initialiser for the whole process, so the
// thread that runs the tests is the message thread.
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    // JUCE sets up X as for an application only when it believes it is one: thread
    // support and an error handler that ignores X errors. Without them a window on a
    // bare X server (Xvfb, no window manager) dies on the first unknown atom. The
    // factory is never called; only JUCEApplicationBase::main would.
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };

    const juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
