#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

/** Calls a function on the message thread whenever a descriptor has data to
    read, for as long as the watcher lives.

    Create and destroy it on the message thread. It may be destroyed from inside
    its own callback, and a call that the message loop had already picked up
    when it was destroyed is dropped.
*/
class MessageLoopFdWatcher
{
public:
    /** Starts watching fd, which stays the caller's to close after the watcher has gone. */
    MessageLoopFdWatcher (int fd, std::function<void()> onReadable);

    /** Stops watching. */
    ~MessageLoopFdWatcher();

private:
    const int fd;

    // Shared with the message loop's copy of the registration, which may
    // outlive the watcher by one dispatch.
    std::shared_ptr<std::function<void()>> callback;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MessageLoopFdWatcher)
};
