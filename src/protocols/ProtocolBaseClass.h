#pragma once

#include "protocols/ProgressClass.h"
#include "protocols/ProtocolClock.h"

#include <juce_core/juce_core.h>

#include <functional>

class InterfaceBaseClass;
class FirmwareImage;

/** The base of the update protocols: owns the "Protocol Thread" that runs one
    whole update per startUpdate, and knows the interface and the image it sends.

    Neither the interface nor the image is owned; both must outlive the protocol.
    Each concrete protocol stops its thread in its own destructor. An exit request
    (signalThreadShouldExit) also wakes the thread's wait(), so a protocol that
    waits through clock->wait() and then looks at the request ends promptly.
*/
class ProtocolBaseClass : public juce::Thread,
                          public ProgressClass,
                          private juce::Thread::Listener
{
public:
    ProtocolBaseClass (InterfaceBaseClass* deviceInterface, FirmwareImage* image);
    ~ProtocolBaseClass() override;

    /** Performs exactly one update and returns. */
    void run() override = 0;

    /** Starts an update on an idle protocol (progress back to 0.0 first); on a
        running one only resets a finished progress of 1.0 to 0.0.
    */
    virtual void startUpdate();

    /** Replaces the time source of the sleeps and waits (tests run faster); the
        clock must outlive the protocol. Call it while the protocol is idle.
    */
    void setClock (ProtocolClock& newClock) noexcept    { clock = &newClock; }

protected:
    //==============================================================================
    /** How an update ended. Every protocol's run() works out one of these and hands
        it to a single place, its endUpdate(), which sets the final progress and
        status text.
    */
    enum class UpdateEnd
    {
        completed,
        failed,
        stopped     ///< the thread was asked to exit
    };

    /** Calls the update from run(). An exception that comes out of it is a fault,
        not a failed update: it is written to the log and goes on out of run(), where
        the framework ends the thread (without a word in a release build, hence the log).
    */
    static void runLoggingFaults (const std::function<void()>& update);

    /** Raises the calling protocol thread to high priority: one step below the
        top, which on Windows is time-critical, above the system's own input and
        audio threads.
    */
    void raiseToHighPriority();

    InterfaceBaseClass* const deviceInterface;
    FirmwareImage* const image;
    ProtocolClock* clock = &ProtocolClock::real();

private:
    void exitSignalSent() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProtocolBaseClass)
};
