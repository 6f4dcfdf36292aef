#pragma once

#include <juce_events/juce_events.h>

#include <memory>

/** The message-manager lock, taken for a thread that stops waiting for it when
    asked to exit; held for the object's lifetime when gained.

    The framework's own lock object is still written by the message thread for
    a moment after it has handed the lock over: that thread marks the lock as
    gained and only then wakes the waiting thread, and a waiting thread that
    sees the mark first may be done with the lock before it is woken. An object
    on the waiting thread's stack could by then be its next lock. So the
    object lives on the heap, and its last owner is a message posted behind
    the call that handed it over.
*/
class ThreadMessageLock final : private juce::Thread::Listener
{
public:
    /** Waits for the lock until it is gained, threadToCheck (if any) is asked to
        exit, or the message loop has been told to stop (the application quits).
    */
    explicit ThreadMessageLock (juce::Thread* threadToCheck);
    ~ThreadMessageLock() override;

    bool lockWasGained() const noexcept { return gained; }

private:
    static bool messageLoopIsStopping();
    void exitSignalSent() override;

    juce::Thread* const thread;
    std::shared_ptr<juce::MessageManager::Lock> lock;
    bool gained = false;

    JUCE_DECLARE_NON_COPYABLE (ThreadMessageLock)
};
