#pragma once

#include <juce_events/juce_events.h>

#include <atomic>

class ProtocolBaseClass;

/** The progress fraction and status text of the running update, with their change messages.

    Progress is kept in whole hundredths; a change is broadcast synchronously on
    the calling thread while the message manager is locked. A status change is
    posted asynchronously; quick changes may arrive as one callback that reads
    the latest text.
*/
class ProgressClass : public juce::ChangeBroadcaster
{
public:
    explicit ProgressClass (ProtocolBaseClass* source);
    ~ProgressClass() override;

    //==============================================================================
    /** Stores the fraction rounded to hundredths and, if it changed, calls every
        listener at once on this thread under the message-manager lock.
    */
    void setProgress (double fraction);

    /** The stored fraction, a whole number of hundredths. */
    double getProgress() const noexcept;

    /** Stores the text and, if it changed, posts an asynchronous change message. */
    void setStatusText (const juce::String& text);

    /** A copy of the current status text; safe against a simultaneous setStatusText. */
    juce::String getStatusText() const;

    /** Rounds to whole hundredths, ties to even. */
    static double quantise (double fraction) noexcept;

private:
    //==============================================================================
    juce::String statusText;
    juce::SpinLock statusLock;
    std::atomic<double> progress { 0.0 };
    ProtocolBaseClass* const source;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProgressClass)
};
