#pragma once

#include <juce_events/juce_events.h>

class CliOutput;
class FirmwareImage;
class InterfaceBaseClass;
class ProtocolBaseClass;

/** Runs one update on the message loop and follows it as the panel does: it
    listens to the protocol's progress broadcasts and shows its status texts,
    and answers stop requests (Ctrl-C, SIGTERM, SIGHUP) as the window's close
    does, except while the product burns its flash.
*/
class UpdateRunner : private juce::ChangeListener
{
public:
    UpdateRunner (CliOutput& output, ProtocolBaseClass& protocol, InterfaceBaseClass& deviceInterface, const FirmwareImage& image);
    ~UpdateRunner() override;

    /** Starts the update in a session of its own (sleep held off, the log's
        record written) and returns its exit code once it has ended.
    */
    int run();

    /** Runs the message loop for a moment and takes the stop requests that came
        meanwhile; true when one asks to stop now. For the waits before an update.
    */
    static bool pumpAndCheckForStop (int ms);

    /** How long a second stop request may follow a first during a burn stage to stop it. */
    static constexpr double secondRequestWindowMs = 3000.0;

private:
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    bool isBurning() const;
    bool shouldStopOnRequest();
    juce::String failureReason() const;

    CliOutput& output;
    ProtocolBaseClass& protocol;
    InterfaceBaseClass& deviceInterface;
    const FirmwareImage& image;
    double lastRequestMs = -1.0e9;
    bool sawBurning = false;

    JUCE_DECLARE_NON_COPYABLE (UpdateRunner)
};
