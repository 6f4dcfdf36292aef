#include "protocols/ThreadMessageLock.h"

ThreadMessageLock::ThreadMessageLock (juce::Thread* threadToCheck)
    : thread (threadToCheck),
      lock (std::make_shared<juce::MessageManager::Lock>())
{
    if (thread != nullptr)
        thread->addListener (this);

    // tryEnter() may also give up without an exit request; it is asked again.
    while ((thread == nullptr || ! thread->threadShouldExit()) && ! lock->tryEnter())
    {
    }

    if (thread != nullptr)
        thread->removeListener (this);

    gained = thread == nullptr || ! thread->threadShouldExit();
}

ThreadMessageLock::~ThreadMessageLock()
{
    lock->exit();

    if (! juce::MessageManager::existsAndIsCurrentThread())
        juce::MessageManager::callAsync ([keptAlive = std::move (lock)] {});
}

void ThreadMessageLock::exitSignalSent()
{
    lock->abort();
}
