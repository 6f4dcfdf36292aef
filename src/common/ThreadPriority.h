#pragma once

#include <juce_core/juce_core.h>

/** Thread priorities on the scale of 0 to 10 where 5 is normal, as the update's
    threads are specified: 4 for the interface's I/O thread and a protocol's
    start, 9 for the main-unit protocol while it runs.

    JUCE 7 maps its named priorities onto Windows' LOWEST and TIME_CRITICAL at
    the ends, two and more steps further than this scale means; on Windows the
    native priority is set as the scale gives it (4 below normal, 9 highest).
    Elsewhere the nearest named priority is used.
*/
namespace ThreadPriority
{
    /** The named priority nearest to a level of the scale. */
    juce::Thread::Priority named (int level) noexcept;

    /** Starts thread at the level. */
    void start (juce::Thread& thread, int level);

    /** After the thread has set its own named priority: on Windows, sets the
        calling thread's native priority to the level; elsewhere nothing.
    */
    void applyToCurrentThread (int level);
}
