#include "protocols/ThreadMessageLock.h"

ThreadMessageLock::ThreadMessageLock (juce::Thread* threadToCheck)
    : thread (threadToCheck),
      lock (std::make_shared<juce::MessageManager::Lock>())
{
    if (thread != nullptr)
        thread->addListener (this);

    // tryEnter() may also give up without an exit request; it is asked again,
    // unless the message loop has been told to stop: from then on every attempt
    // fails at once, so asking again would only spin.
    auto entered = lock->tryEnter();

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
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    return messageManager == nullptr || messageManager->hasStopMessageBeenSent();
}

void ThreadMessageLock::exitSignalSent()
{
    lock->abort();
}
