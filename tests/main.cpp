// The test runner: one JUCE GUI initialiser for the whole process, so the
// thread that runs the tests is the message thread.
#include "common/LogSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#if defined (__SANITIZE_ADDRESS__) && JUCE_LINUX
 #include <dlfcn.h>

namespace
{
    /** JUCE loads the X libraries with dlopen and unloads them when it shuts
        down; what their own static data still points to then looks leaked to
        LeakSanitizer. Holding them open keeps them mapped until the end.
    */
    void keepXLibrariesLoaded()
    {
        for (const char* library : { "libX11.so.6", "libXext.so.6", "libXcursor.so.1",
                                     "libXinerama.so.1", "libXrandr.so.2", "libXrender.so.1" })
            dlopen (library, RTLD_LAZY | RTLD_GLOBAL);
    }
}
#endif

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

   #if defined (__SANITIZE_ADDRESS__) && JUCE_LINUX
    keepXLibrariesLoaded();
   #endif

    // JUCE sets up X as for an application only when it believes it is one: thread
    // support and an error handler that ignores X errors. Without them a window on a
    // bare X server (Xvfb, no window manager) dies on the first unknown atom. The
    // factory is never called; only JUCEApplicationBase::main would.
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };

    const juce::ScopedJuceInitialiser_GUI juce;

    // Every update a test starts writes its record: into a folder of the run's
    // own (the apps the tests start inherit it), never into the user's log.
    const LogSupport::TempStateFolder stateFolder;
    return RUN_ALL_TESTS();
}
