#pragma once

#include <juce_core/juce_core.h>

#include <mutex>

/** The reason for the last failure of a Windows call, kept for whoever asks:
    the call, what it was applied to, and the system's text for its error code.
    Noted and read from any thread.
*/
class WindowsFailure
{
public:
    WindowsFailure() = default;

    /** Notes that `call` failed on `subject` with `error` (a GetLastError code). */
    void note (const juce::String& call, const juce::String& subject, unsigned long error);

    /** Notes a failure that has no system error code. */
    void noteText (const juce::String& reason);

    /** The last reason noted; empty while nothing has failed. */
    juce::String get() const;

    /** "<call> failed on <subject>: <FormatMessage text> (<code>)". */
    static juce::String describe (const juce::String& call, const juce::String& subject, unsigned long error);

private:
    mutable std::mutex lock;
    juce::String reason;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WindowsFailure)
};
