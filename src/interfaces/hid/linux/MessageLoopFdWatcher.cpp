/*
 * Registers a descriptor with JUCE's Linux event loop; the registered lambda holds only a weak
 * pointer to the function, so a dispatch that arrives after destruction finds nothing to call.
 */
#include "interfaces/hid/linux/MessageLoopFdWatcher.h"

MessageLoopFdWatcher::MessageLoopFdWatcher (int fdToWatch, std::function<void()> onReadable)
    : fd (fdToWatch),
      callback (std::make_shared<std::function<void()>> (std::move (onReadable)))
{
    JUCE_ASSERT_MESSAGE_THREAD

    juce::LinuxEventLoop::registerFdCallback (fd, [weakCallback = std::weak_ptr<std::function<void()>> (callback)] (int)
    {
        // Holding the function while it runs lets it destroy the watcher.
        if (auto f = weakCallback.lock())
            (*f)();
    });
}

MessageLoopFdWatcher::~MessageLoopFdWatcher()
{
    JUCE_ASSERT_MESSAGE_THREAD

    juce::LinuxEventLoop::unregisterFdCallback (fd);
}
