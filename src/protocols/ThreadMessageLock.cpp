#include "protocols/ThreadMessageLock.h"

ThreadMessageLock::ThreadMessageLock (juce::Thread* threadToCheck)
    : thread (threadToCheck),
      lock (std::make_shared<juce::MessageManager::Lock>())
{
    if (thread != nullptr)
        thread->addListener (this);

    // tryEnter() may also give up without an exit request; it is asked again
    // while the lock can still come: not once the thread has been asked to exit
    // (an attempt started after the request would wait for good, as nothing would
    // abort it), nor once the message loop has been told to stop, as from then on
    // every attempt fails at once and asking again would only spin.
    auto entered = false;

    while (! entered && (thread == nullptr || ! thread->threadShouldExit()) && ! messageLoopIsStopping())
        entered = lock->tryEnter();

    if (thread != nullptr)
        thread->removeListener (this);

    gained = entered && (thread == nullptr || ! thread->threadShouldExit());
}

ThreadMessageLock::~ThreadMessageLock()
{
    lock->exit();

    if (! juce::MessageManager::existsAndIsCurrentThread())
        juce::MessageManager::callAsync ([keptAlive = std::move (lock)] {});
}

bool ThreadMessageLock::messageLoopIsStopping()
{
    // The message thread holds the lock by being itself, stopping or not.
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    return messageManager == nullptr
        || (messageManager->hasStopMessageBeenSent() && ! messageManager->isThisTheMessageThread());
}

void ThreadMessageLock::exitSignalSent()
{
    lock->abort();
}
