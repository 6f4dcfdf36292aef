#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/** Holds off sleep, idle and shutdown for as long as it exists: an update that is
    cut off leaves the product without a working firmware.

    Linux: a systemd-logind "block" inhibitor lock (sleep, idle, shutdown and the
    lid, suspend and hibernate keys), held through the file descriptor that logind
    hands out. Windows: the thread's execution state keeps the system awake, and
    a shutdown block reason on the main window tells the user why the program
    holds up the end of the session (the application itself answers the session's
    query with no while an update runs). Where the system refuses, one diagnostic
    line says so and nothing else changes: the update goes on.

    Create and destroy it on the message thread (Windows keeps the execution state
    per thread).
*/
class PowerInhibitor
{
public:
    virtual ~PowerInhibitor() = default;

    /** Takes the inhibitor. why is shown to the user by the system ("Updating the
        M-Deck's firmware"); window is the main window for Windows' shutdown
        reason, or nullptr.
    */
    static std::unique_ptr<PowerInhibitor> create (const juce::String& why, juce::Component* window);

    /** True while the system has granted the hold. */
    virtual bool isHeld() const = 0;

    /** Makes the inhibitors that create() returns; tests replace it. An empty
        factory restores the platform's. Returns the factory that was in place.
    */
    using Factory = std::function<std::unique_ptr<PowerInhibitor> (const juce::String& why, juce::Component* window)>;
    static Factory setFactory (Factory newFactory);

    /** The platform's own inhibitor, whatever factory is in place. */
    static std::unique_ptr<PowerInhibitor> createNative (const juce::String& why, juce::Component* window);

   #if JUCE_WINDOWS || DOXYGEN
    /** The Windows calls the inhibitor makes, in one table so that a test can see
        them; each entry starts as the system's own function.
    */
    struct WindowsCalls
    {
        unsigned long (*setThreadExecutionState) (unsigned long flags);
        int (*shutdownBlockReasonCreate) (void* window, const wchar_t* reason);
        int (*shutdownBlockReasonDestroy) (void* window);
    };

    static WindowsCalls& windowsCalls();
   #endif
};
