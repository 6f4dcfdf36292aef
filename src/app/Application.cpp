#include "app/Application.h"

#include "app/CommandLine.h"
#include "common/Diagnostics.h"
#include "common/UpdateSession.h"
#include "interfaces/hid/HidPlatform.h"

#include <BuildSettings.h>

void Application::initialise (const juce::String& commandLine)
{
    instanceLock = std::make_unique<SingleInstanceLock> (getApplicationName());

    if (! instanceLock->isHeld())
    {
        // Another instance runs (for this user or another): this start ends
        // here, with exit code 0, before it opens any device or window.
        Diagnostics::write ("another Reflashor is running on this computer (" + instanceLock->getFailure() + "); this one ends");
        setApplicationReturnValue (0);
        quit();
        return;
    }

    HidPlatform::setCurrent (HidPlatform::createDefault());

   #if JUCE_WINDOWS
    // Windows gives a GUI program its command line as one text, everything after
    // the program's name unchanged; the framework passes exactly that here.
    mainWindow = std::make_unique<MainWindow> (CommandLine::toFirmwarePath (commandLine));
   #else
    // The framework's joined command line quotes arguments that hold blanks;
    // the argument array gives the path as the user typed it.
    juce::ignoreUnused (commandLine);
    mainWindow = std::make_unique<MainWindow> (CommandLine::toFirmwarePath (getCommandLineParameterArray()));
   #endif
    mainWindow->centreWithSize (650, 400);
    mainWindow->setVisible (true);
    mainWindow->setResizeLimits (650, 400, 650, 400);
}

void Application::shutdown()
{
    mainWindow = nullptr;

    // The platform watches the message loop for device notifications: let it go
    // while the loop still exists.
    HidPlatform::setCurrent (nullptr);

    // Held to the very end, so that a start meanwhile never finds it free
    // while this window is still there.
    instanceLock = nullptr;
}

const juce::String Application::getApplicationName()     { return BuildSettings::applicationName; }
const juce::String Application::getApplicationVersion()  { return BuildSettings::applicationVersion; }
bool Application::moreThanOneInstanceAllowed()            { return true; }
void Application::anotherInstanceStarted (const juce::String&) {}

void Application::systemRequestedQuit()
{
    if (UpdateSession::isAnyRunning())
    {
        Diagnostics::write ("a request to quit was refused: an update is running");
        return;
    }

    quit();
}
