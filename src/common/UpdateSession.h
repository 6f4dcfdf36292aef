#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class FirmwareImage;
class InterfaceBaseClass;
class PowerInhibitor;
class ProtocolBaseClass;
class UpdateLog;

/** One update, from the moment it is started until it has completed, failed or
    been stopped, as both front-ends see it: it holds off sleep and shutdown
    (PowerInhibitor) and writes the update's record to the log (UpdateLog).

    It follows the protocol's progress and status messages, the ones the panel
    listens to, and the protocol's thread: the update has ended when the thread
    has. Progress 1.0 is a completed update; progress 0.0 with the protocol's
    error text a failed one; anything else, or stop(), a stopped one.

    Create it on the message thread right before calling the protocol's
    startUpdate() on an idle protocol, and keep the message loop running: the end
    is noticed there, within 50 ms of the thread's end. Message thread only.
*/
class UpdateSession : private juce::ChangeListener,
                      private juce::Timer
{
public:
    enum class Outcome
    {
        running,
        completed,
        failed,
        stopped
    };

    /** The product being updated, as the log names it. */
    struct Product
    {
        juce::String path;      ///< the device path, empty where there is none
        int vendorId = -1;      ///< -1 where unknown
        int productId = -1;

        /** The open product of a USB interface; only the kind for the others. */
        static Product of (const InterfaceBaseClass* deviceInterface);
    };

    /** Begins the session: takes the power inhibitor and writes the record's first
        line. window is the main window (Windows shows the shutdown reason on it),
        or nullptr. The protocol and the image must outlive the session.
    */
    UpdateSession (ProtocolBaseClass& protocol, const Product& product, const FirmwareImage& image,
                   juce::Component* window = nullptr);

    /** A session still running ends as stopped. */
    ~UpdateSession() override;

    //==============================================================================
    /** running until the update has ended, then how it ended. */
    Outcome getOutcome() const noexcept       { return outcome; }
    bool isRunning() const noexcept           { return outcome == Outcome::running; }

    /** The status text the update ended with (empty while it runs). */
    juce::String getFinalStatus() const       { return finalStatus; }

    /** Ends the session now, as stopped unless the update has already completed or
        failed: the window is closing, or the program was told to quit. Ask the
        protocol's thread to exit (and wait for it, boundedly) first. reason goes
        into the log ("the window was closed").
    */
    void stop (const juce::String& reason);

    /** Called on the message thread once, when the session ends. */
    std::function<void (Outcome)> onEnd;

    //==============================================================================
    /** True while any session of this process runs (a request to quit is then refused). */
    static bool isAnyRunning() noexcept;

    /** "running", "completed", "failed", "stopped". */
    static juce::String toString (Outcome outcome);

    /** What the system shows as the reason for holding off sleep and shutdown. */
    static juce::String inhibitReason();

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void timerCallback() override;
    void noteStatus();
    void end (Outcome how, const juce::String& reason);

    ProtocolBaseClass& protocol;
    const int number;
    const juce::Time startTime;
    Outcome outcome = Outcome::running;
    juce::String lastStatus, finalStatus;
    std::unique_ptr<PowerInhibitor> inhibitor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpdateSession)
};
