#include "protocols/ProgressClass.h"

#include "protocols/ThreadMessageLock.h"

#include <cmath>

ProgressClass::ProgressClass (ProtocolBaseClass* owner)
    : source (owner)
{
}

ProgressClass::~ProgressClass() = default;

double ProgressClass::quantise (double fraction) noexcept
{
    // nearbyint follows the default rounding mode, round-half-to-even.
    return std::nearbyint (fraction * 100.0) / 100.0;
}

void ProgressClass::setProgress (double fraction)
{
    const auto value = quantise (fraction);

    if (progress.exchange (value) == value)
        return;

    // The lock is given up if this thread is asked to exit while it waits: the
    // message thread may be the one waiting for this thread to end (a window
    // closing, a protocol being deleted), and the two must never wait on each
    // other. The value is stored all the same.
    const ThreadMessageLock lock (juce::Thread::getCurrentThread());

    if (lock.lockWasGained())
        sendSynchronousChangeMessage();
}

double ProgressClass::getProgress() const noexcept
{
    return progress.load();
}

void ProgressClass::setStatusText (const juce::String& text)
{
    {
        const juce::SpinLock::ScopedLockType lock (statusLock);

        if (statusText == text)
            return;

        statusText = text;
    }

    sendChangeMessage();
}

juce::String ProgressClass::getStatusText() const
{
    const juce::SpinLock::ScopedLockType lock (statusLock);
    return statusText;
}
