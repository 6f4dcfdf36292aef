#pragma once

#include "interfaces/hid/DeviceProblem.h"

#include <juce_core/juce_core.h>

#include <mutex>

/** The last failure of a Windows call, kept for whoever asks: the call, what
    it was applied to, and the system's text for its error code, as a
    DeviceProblem (so in the one shape "CALL on SUBJECT: text (code)"), its kind
    chosen from the code. Noted and read from any thread.
*/
class WindowsFailure
{
public:
    WindowsFailure() = default;

    /** Notes that `call` failed on `subject` with `error` (a GetLastError code). */
    void note (const juce::String& call, const juce::String& subject, unsigned long error);

    /** Notes a failure as it is. */
    void noteProblem (const DeviceProblem& problem);

    /** The last failure noted; of kind none while nothing has failed. */
    DeviceProblem getProblem() const;

    /** getProblem().describe(), or empty while nothing has failed. */
    juce::String get() const;

    /** The problem of `call` failing on `subject` with `error`: permission for
        ERROR_ACCESS_DENIED, inUse for ERROR_SHARING_VIOLATION, other otherwise.
    */
    static DeviceProblem problemOf (const juce::String& call, const juce::String& subject, unsigned long error);

    /** "CALL on SUBJECT: <FormatMessage text> (<code>)". */
    static juce::String describe (const juce::String& call, const juce::String& subject, unsigned long error);

    /** The system's text for an error code, with the code: "Access is denied. (5)". */
    static juce::String systemText (unsigned long error);

private:
    mutable std::mutex lock;
    DeviceProblem problem;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WindowsFailure)
};
