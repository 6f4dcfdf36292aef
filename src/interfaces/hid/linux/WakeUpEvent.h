#pragma once

#include "interfaces/hid/linux/FileDescriptor.h"

#include <cerrno>
#include <cstdint>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

/** An eventfd that ends a poll() on another descriptor early: what a blocked
    wait is given so that cancel() reaches it at once.
*/
class WakeUpEvent
{
public:
    /** What poll() reports when a descriptor is gone or unusable. */
    static constexpr short troubleEvents = POLLERR | POLLHUP | POLLNVAL;

    /** Makes the eventfd; isValid() says whether that worked. */
    WakeUpEvent() : fd (::eventfd (0, EFD_CLOEXEC | EFD_NONBLOCK)), error (fd.isValid() ? 0 : errno) {}

    bool isValid() const noexcept { return fd.isValid(); }

    /** The errno of the eventfd() that failed; 0 when valid. */
    int getError() const noexcept { return error; }

    /** Ends the wait in progress, or the next one. */
    void signal() const
    {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write (fd.get(), &one, sizeof (one));
    }

    /** Waits up to timeoutMs (-1: without end) for events on other or for a
        signal, which it takes; returns other's events, with POLLERR standing
        for a failed poll() and 0 for an interrupted one.
    */
    short pollBeside (int other, short events, int timeoutMs) const
    {
        pollfd descriptors[] = { { other, events, 0 }, { fd.get(), POLLIN, 0 } };

        if (::poll (descriptors, 2, timeoutMs) < 0)
            return errno == EINTR ? 0 : POLLERR;

        if (descriptors[1].revents != 0)
        {
            std::uint64_t count = 0;
            [[maybe_unused]] const auto got = ::read (fd.get(), &count, sizeof (count));
        }

        return descriptors[0].revents;
    }

private:
    FileDescriptor fd;
    int error;

    WakeUpEvent (const WakeUpEvent&) = delete;
    WakeUpEvent& operator= (const WakeUpEvent&) = delete;
};
