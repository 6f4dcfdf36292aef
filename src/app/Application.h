#pragma once

#include "app/MainWindow.h"
#include "common/SingleInstanceLock.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** The application: one instance at a time, one main window. */
class Application : public juce::JUCEApplication
{
public:
    Application() = default;

    /** Takes the single-instance lock; without it, quits at once with no window.
        Then picks the HID platform and opens the main window centred at 650 × 400.
    */
    void initialise (const juce::String& commandLine) override;
    void shutdown() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    /** True: the framework's own lock (a file) is not used. The one instance is
        kept by SingleInstanceLock, which holds for every user of the machine.
    */
    bool moreThanOneInstanceAllowed() override;
    void anotherInstanceStarted (const juce::String& commandLine) override;

    /** Quits, unless an update runs: Windows then hears no to the end of its
        session (WM_QUERYENDSESSION). The window's close ends the update first.
    */
    void systemRequestedQuit() override;

private:
    std::unique_ptr<SingleInstanceLock> instanceLock;
    std::unique_ptr<MainWindow> mainWindow;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Application)
};
