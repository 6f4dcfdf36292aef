/*
 * Follows one update from the constructor to end() and logs its start, its status texts and its
 * outcome. The protocol's change messages lead to noteStatus(), while a 50 ms timer watches for
 * the end of the protocol's thread and then reads the outcome from the last progress and status.
 * The timer and stop() both finish through end(), which gives up the inhibitor and the listener
 * before it calls onEnd.
 */
#include "common/UpdateSession.h"

#include "common/PowerInhibitor.h"
#include "common/UpdateLog.h"
#include "firmware/FirmwareImage.h"
#include "interfaces/HIDUSBInterfaceClass.h"
#include "protocols/ProtocolBaseClass.h"

#include <juce_cryptography/juce_cryptography.h>

#include <atomic>

namespace
{
    std::atomic<int> sessionsRunning { 0 };
    // Never lowered, so each session of the process gets its own number and its log lines can be
    // told from another's.
    std::atomic<int> sessionsStarted { 0 };

    // The protocols' texts for a failed update.
    const juce::String failedText = "Error during update - please try again";

    // Pads to four digits, so 26 gives "001a"; a negative id is an unknown one.
    juce::String hex4 (int id)
    {
        return id < 0 ? juce::String ("????") : juce::String::toHexString (id).paddedLeft ('0', 4);
    }
}

UpdateSession::Product UpdateSession::Product::of (const InterfaceBaseClass* deviceInterface)
{
    Product product;

    if (auto* usb = dynamic_cast<const HIDUSBInterfaceClass*> (deviceInterface))
    {
        product.path = usb->getOpenDevicePath();
        product.vendorId = usb->getVendorId();
        product.productId = usb->getProductId();
    }

    return product;
}

UpdateSession::UpdateSession (ProtocolBaseClass& protocolToFollow, const Product& product,
                              const FirmwareImage& image, juce::Component* window)
    : protocol (protocolToFollow),
      number (++sessionsStarted),
      startTime (juce::Time::getCurrentTime())
{
    JUCE_ASSERT_MESSAGE_THREAD
    ++sessionsRunning;

    // The record's first line is on disk before anything is sent: a crash leaves it.
    const auto sha = image.getData() != nullptr ? juce::SHA256 (image.getData(), image.getSize()).toHexString()
                                                : juce::String ("none");
    UpdateLog::shared().write ("update " + juce::String (number) + " started: product "
                               + (product.path.isNotEmpty() ? product.path : juce::String ("(no path)"))
                               + " (" + hex4 (product.vendorId) + ":" + hex4 (product.productId) + "), image \""
                               + image.getProductName() + "\", " + juce::String (image.getSize()) + " bytes, SHA-256 " + sha);

    inhibitor = PowerInhibitor::create (inhibitReason(), window);

    protocol.addChangeListener (this);
    // A tick that finds no running thread ends the session, so the protocol's thread must be
    // started before the message loop delivers the first one.
    startTimer (50);
}

UpdateSession::~UpdateSession()
{
    // Has no effect once the session has ended. Otherwise onEnd is called from here, so whatever
    // it captures must still exist when the session is destroyed.
    stop ("the session was closed while the update ran");
}

//==============================================================================
void UpdateSession::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // Progress arrives here on the protocol thread with the message manager
    // locked, status on the message thread: never both at once.
    noteStatus();
}

void UpdateSession::timerCallback()
{
    if (protocol.isThreadRunning())
        return;

    // Logs a last text whose change message has not been delivered yet, so that it stands before
    // the ending in the record.
    noteStatus();
    const auto status = protocol.getStatusText();

    // Compared exactly, as 1.0 and 0.0 are used as marks here: a thread that ends at 0.42, or at
    // 0.0 with another text, counts as stopped.
    if (protocol.getProgress() == 1.0)
        end (Outcome::completed, status);
    else if (protocol.getProgress() == 0.0 && status == failedText)
        end (Outcome::failed, status);
    else
        end (Outcome::stopped, "the update's thread ended without completing (status \"" + status + "\")");
}

void UpdateSession::stop (const juce::String& reason)
{
    // Keeps end() from running twice, which would lower the running count twice and call onEnd
    // again.
    if (! isRunning())
        return;

    noteStatus();

    if (protocol.getProgress() == 1.0)
        end (Outcome::completed, protocol.getStatusText());
    else
        end (Outcome::stopped, reason);
}

void UpdateSession::noteStatus()
{
    if (! isRunning())
        return;

    const auto status = protocol.getStatusText();

    // A change message may bring new progress with the same text, so only a changed text is
    // written. One that returns after a different text is written again.
    if (status.isEmpty() || status == lastStatus)
        return;

    lastStatus = status;
    UpdateLog::shared().write ("update " + juce::String (number) + " status: " + status);
}

void UpdateSession::end (Outcome how, const juce::String& reason)
{
    JUCE_ASSERT_MESSAGE_THREAD

    stopTimer();
    protocol.removeChangeListener (this);
    // Set before onEnd is called, so a stop() made from there returns at once.
    outcome = how;
    finalStatus = protocol.getStatusText();
    inhibitor.reset();
    --sessionsRunning;

    // Rounded to a tenth in the log: 83460 ms is written as "83.5 s".
    const auto seconds = (double) (juce::Time::getCurrentTime() - startTime).inMilliseconds() / 1000.0;
    UpdateLog::shared().write ("update " + juce::String (number) + " ended: " + toString (how) + " (" + reason + ") after "
                               + juce::String (seconds, 1) + " s, started " + UpdateLog::utcTimestamp (startTime));

    if (onEnd != nullptr)
        onEnd (how);
}

//==============================================================================
bool UpdateSession::isAnyRunning() noexcept
{
    return sessionsRunning > 0;
}

juce::String UpdateSession::toString (Outcome how)
{
    switch (how)
    {
        case Outcome::running:   return "running";
        case Outcome::completed: return "completed";
        case Outcome::failed:    return "failed";
        case Outcome::stopped:   return "stopped";
    }

    // Reached only by a value outside the enumeration.
    return {};
}

juce::String UpdateSession::inhibitReason()
{
    return "Updating the M-Deck's firmware";
}
