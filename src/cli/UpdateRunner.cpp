#include "cli/UpdateRunner.h"

#include "cli/CliOutput.h"
#include "cli/ExitCode.h"
#include "cli/SignalWatcher.h"
#include "common/UpdateSession.h"
#include "interfaces/InterfaceBaseClass.h"
#include "protocols/ProtocolBaseClass.h"

namespace
{
    // The window waits this long for the protocol when it is closed mid-update.
    constexpr int stopWaitMs = 5000;
    constexpr int loopSliceMs = 50;
    constexpr double redrawIntervalMs = 500.0;
}

UpdateRunner::UpdateRunner (CliOutput& out, ProtocolBaseClass& updateProtocol, InterfaceBaseClass& usedInterface, const FirmwareImage& firmwareImage)
    : output (out), protocol (updateProtocol), deviceInterface (usedInterface), image (firmwareImage)
{
    protocol.addChangeListener (this);
}

UpdateRunner::~UpdateRunner()
{
    protocol.removeChangeListener (this);
}

int UpdateRunner::run()
{
    // As the panel's click: the session (sleep held off, the log's record) right before the start.
    UpdateSession session (protocol, UpdateSession::Product::of (&deviceInterface), image);
    output.startClock();
    protocol.startUpdate();

    bool stopped = false;
    auto lastRedraw = juce::Time::getMillisecondCounterHiRes();

    while (protocol.isThreadRunning())
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (loopSliceMs);

        for (auto requests = SignalWatcher::takeRequests(); requests > 0 && ! stopped; --requests)
            stopped = shouldStopOnRequest();

        if (stopped)
        {
            // As the window's close: the protocol is asked to stop and given a bounded wait.
            protocol.signalThreadShouldExit();
            protocol.waitForThreadToExit (stopWaitMs);
            session.stop (juce::String ("stopped by ") + SignalWatcher::lastSignalName() + " on the command line");
            break;
        }

        if (const auto now = juce::Time::getMillisecondCounterHiRes(); now - lastRedraw >= redrawIntervalMs)
        {
            lastRedraw = now;
            output.tick();
        }
    }

    // What is still waiting (the last status text) is shown before the end, and
    // the session notices the end on the message loop and writes it down.
    if (! stopped)
    {
        const auto bound = juce::Time::getMillisecondCounterHiRes() + stopWaitMs;

        do
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        while (session.isRunning() && juce::Time::getMillisecondCounterHiRes() < bound);

        changeListenerCallback (&protocol);
    }

    if (stopped)
    {
        output.error ("stopped", juce::String ("Stopped by ") + SignalWatcher::lastSignalName() + " during the update: "
                                                                                                  "the M-Deck is not updated; run the update again",
                      ExitCode::stoppedByUser);
        return ExitCode::stoppedByUser;
    }

    if (protocol.getProgress() == 1.0)
    {
        output.done (protocol.getStatusText());
        return ExitCode::done;
    }

    output.error ("update-failed", protocol.getStatusText() + ": " + failureReason(), ExitCode::updateFailed);
    return ExitCode::updateFailed;
}

bool UpdateRunner::pumpAndCheckForStop (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
    return SignalWatcher::takeRequests() > 0;
}

//==============================================================================
void UpdateRunner::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // Progress arrives on the protocol thread (under the message-manager lock),
    // status texts on the message thread; both are read whole here.
    const auto text = protocol.getStatusText();

    if (text.isNotEmpty())
        output.status (text);

    output.progress (protocol.getProgress());
    sawBurning = sawBurning || isBurning();
}

bool UpdateRunner::isBurning() const
{
    return protocol.getStatusText().startsWith ("Burning firmware");
}

bool UpdateRunner::shouldStopOnRequest()
{
    const auto now = juce::Time::getMillisecondCounterHiRes();

    if (! isBurning() || now - lastRequestMs <= secondRequestWindowMs)
        return true;

    // Cutting a burn stage short could leave the product without working firmware.
    lastRequestMs = now;
    output.warning ("The M-Deck is burning its flash: do not unplug it or turn it off. The update goes on; "
                    "press Ctrl-C again within 3 seconds to stop it anyway");
    return false;
}

juce::String UpdateRunner::failureReason() const
{
    if (! deviceInterface.isConnected())
        return "the connection to the product was lost (it was unplugged, or a write to it failed)";

    if (sawBurning)
        return "the M-Deck did not report the end of its first burn stage";

    return "the product did not take the firmware";
}
