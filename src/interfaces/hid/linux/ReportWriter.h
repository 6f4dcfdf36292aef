#pragma once

#include "interfaces/hid/HidPlatform.h"

#include <memory>
#include <thread>

/** Writes one device's output reports, one at a time, on a thread of its own.

    hidraw performs a write synchronously whatever the descriptor's flags say:
    while the device takes no reports, write() holds its caller for the
    kernel's own time-out (about 5 s on usbhid) and then fails. Here that hold
    falls on the writer's thread: start() copies the report and returns, and
    wait() gives up when its time-out passes, as a device's write wait must.
    A descriptor that answers "would block" instead (a non-blocking socket) is
    polled until it has room, beside a wake-up that cancel() signals.

    The thread writes through a duplicate of the node's descriptor, from its
    own copy of the report. So destruction never waits for a write that the
    kernel holds: the thread is left to finish that one write alone, then closes
    its descriptor and ends. Threads left so are joined as they end, and at
    process end at the latest (each within the kernel's write time-out).
*/
class ReportWriter
{
public:
    using Transfer = HidDevice::Transfer;

    /** Which call failed, when create() gives nullptr, and its errno. */
    struct Failure
    {
        const char* call = "";
        int error = 0;
    };

    /** A writer of reportLength-byte reports to a duplicate of node, with its
        thread running; nullptr if the duplicate, the wake-up or the thread
        cannot be made (failure, where given, then says which).
    */
    static std::unique_ptr<ReportWriter> create (int node, int reportLength, Failure* failure = nullptr);

    /** Cancels, then joins the thread, or leaves it its write (see above). */
    ~ReportWriter();

    /** Hands a copy of the report (reportLength bytes) to the thread: pending,
        or failed while a write is in flight or after cancel().
    */
    Transfer start (const std::uint8_t* report);

    /** Waits up to timeoutMs (0: only looks) for the write in flight; an end
        is reported once, and failed when nothing is in flight.
    */
    Transfer wait (int timeoutMs);

    /** Fails the write in flight and every later one; a wait ends at once.
        A write that the kernel holds still ends in its own time.
    */
    void cancel();

private:
    struct Shared;

    explicit ReportWriter (std::shared_ptr<Shared> state);

    /** cancel(), telling whether the thread was inside write() then; it checks
        for a cancel before each write(), under the same lock.
    */
    bool cancelAndTellIfInsideWrite();

    static void run (const std::shared_ptr<Shared>& state);
    static void joinWhenEnded (std::thread thread, std::shared_ptr<Shared> state);

    std::shared_ptr<Shared> shared;
    std::thread thread;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReportWriter)
};
