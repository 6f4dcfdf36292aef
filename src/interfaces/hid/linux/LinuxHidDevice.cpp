#include "interfaces/hid/linux/LinuxHidDevice.h"

#include <cerrno>
#include <chrono>
#include <cstring>

#include <linux/hidraw.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace
{
    using Clock = std::chrono::steady_clock;

    Clock::time_point deadlineAfter (int timeoutMs)
    {
        return Clock::now() + std::chrono::milliseconds (std::max (0, timeoutMs));
    }

    int millisecondsUntil (Clock::time_point deadline)
    {
        const auto left = std::chrono::ceil<std::chrono::milliseconds> (deadline - Clock::now()).count();
        return (int) std::max<decltype (left)> (0, left);
    }

    void closeIfOpen (int fd)
    {
        if (fd >= 0)
            ::close (fd);
    }

    void wake (int eventFd)
    {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write (eventFd, &one, sizeof (one));
    }

    void drain (int eventFd)
    {
        std::uint64_t count = 0;
        [[maybe_unused]] const auto got = ::read (eventFd, &count, sizeof (count));
    }

    bool wouldBlock (int error)
    {
        return error == EAGAIN || error == EWOULDBLOCK;
    }

    constexpr short troubleEvents = POLLERR | POLLHUP | POLLNVAL;

    /** Waits up to timeoutMs for events on fd or a wake-up on wakeFd, which it
        drains; returns fd's events, with POLLERR standing for a failed poll.
    */
    short pollBeside (int fd, short events, int wakeFd, int timeoutMs)
    {
        pollfd descriptors[] = { { fd, events, 0 }, { wakeFd, POLLIN, 0 } };

        if (::poll (descriptors, 2, timeoutMs) < 0)
            return errno == EINTR ? 0 : POLLERR;

        if (descriptors[1].revents != 0)
            drain (wakeFd);

        return descriptors[0].revents;
    }
}

//==============================================================================
std::unique_ptr<LinuxHidDevice> LinuxHidDevice::create (int fd, const Properties& properties)
{
    if (fd < 0)
        return nullptr;

    const int readWake = ::eventfd (0, EFD_CLOEXEC | EFD_NONBLOCK);
    const int writeWake = ::eventfd (0, EFD_CLOEXEC | EFD_NONBLOCK);

    if (readWake < 0 || writeWake < 0)
    {
        closeIfOpen (readWake);
        closeIfOpen (writeWake);
        ::close (fd);
        return nullptr;
    }

    return std::unique_ptr<LinuxHidDevice> (new LinuxHidDevice (fd, readWake, writeWake, properties));
}

LinuxHidDevice::LinuxHidDevice (int deviceFd, int readWake, int writeWake, const Properties& deviceProperties)
    : fd (deviceFd),
      readWakeFd (readWake),
      writeWakeFd (writeWake),
      properties (deviceProperties)
{
    // Reserved up front so that the write path doesn't allocate for reports of the usual size.
    writeBuffer.reserve ((std::size_t) std::max (65, properties.outputLength));
}

LinuxHidDevice::~LinuxHidDevice()
{
    cancel();
    ::close (fd);
    ::close (readWakeFd);
    ::close (writeWakeFd);
}

//==============================================================================
bool LinuxHidDevice::getIdentifiers (std::uint16_t& vendorId, std::uint16_t& productId)
{
    // Asked of the node each time: once the device is unplugged the call fails
    // (ENODEV), which is how a search tells a dead handle from a live one.
    if (properties.isHidrawNode)
    {
        hidraw_devinfo info {};

        if (::ioctl (fd, HIDIOCGRAWINFO, &info) < 0)
            return false;
    }

    vendorId = properties.vendorId;
    productId = properties.productId;
    return true;
}

bool LinuxHidDevice::getReportLengths (int& inputLength, int& outputLength)
{
    if (! properties.lengthsKnown)
        return false;

    inputLength = properties.inputLength;
    outputLength = properties.outputLength;
    return true;
}

//==============================================================================
HidDevice::Transfer LinuxHidDevice::startRead (int slotNumber, std::uint8_t* buffer, int length)
{
    // Without numbered reports the identifier byte is ours to add, and at least one report byte must fit.
    const int minimumLength = properties.numberedReports ? 1 : 2;

    if (slotNumber < 0 || slotNumber >= maxSlots || buffer == nullptr || length < minimumLength)
        return Transfer::failed;

    const std::lock_guard<std::mutex> lock (readLock);
    auto& slot = slots[(std::size_t) slotNumber];

    if (slot.state == State::pending)
        removePending (slotNumber); // started again: the earlier read is abandoned

    slot.buffer = buffer;
    slot.length = length;

    if (cancelled || nodeEnded)
    {
        slot.state = State::failed;
        return Transfer::failed;
    }

    // A report waiting on the node belongs to the oldest pending slot, so only
    // a read with none before it may take one now.
    if (firstPending < 0)
    {
        switch (readReport (slot))
        {
            case ReadResult::report:
                slot.state = State::completed;
                return Transfer::completed;

            case ReadResult::ended:
                nodeEnded = true;
                slot.state = State::failed;
                return Transfer::failed;

            case ReadResult::nothingYet:
                break;
        }
    }

    slot.state = State::pending;
    appendPending (slotNumber);
    return Transfer::pending;
}

HidDevice::Transfer LinuxHidDevice::waitForRead (int slotNumber, int timeoutMs)
{
    if (slotNumber < 0 || slotNumber >= maxSlots)
        return Transfer::failed;

    const auto deadline = deadlineAfter (timeoutMs);
    bool nodeSignalledTrouble = false;

    for (;;)
    {
        {
            const std::lock_guard<std::mutex> lock (readLock);
            serviceReads (slotNumber, nodeSignalledTrouble);

            const auto state = slots[(std::size_t) slotNumber].state;

            if (state != State::pending)
                return toTransfer (state);
        }

        const int timeLeft = millisecondsUntil (deadline);

        if (timeLeft <= 0)
            return Transfer::pending;

        if ((pollBeside (fd, POLLIN, readWakeFd, timeLeft) & troubleEvents) != 0)
            nodeSignalledTrouble = true;
    }
}

LinuxHidDevice::ReadResult LinuxHidDevice::readReport (Slot& slot)
{
    // Without numbered reports hidraw delivers the report alone: put the 0
    // identifier in front so the layout is the same either way.
    const int offset = properties.numberedReports ? 0 : 1;
    auto* destination = slot.buffer + offset;
    const auto capacity = (std::size_t) (slot.length - offset);

    ssize_t got;

    do
    {
        got = ::read (fd, destination, capacity);
    } while (got < 0 && errno == EINTR);

    if (got > 0)
    {
        if (offset != 0)
            slot.buffer[0] = 0;

        // A short report leaves the rest zero, as the HID class driver pads elsewhere.
        std::memset (destination + got, 0, capacity - (std::size_t) got);
        return ReadResult::report;
    }

    if (got < 0 && wouldBlock (errno))
        return ReadResult::nothingYet;

    return ReadResult::ended; // hidraw answers EIO once the device has gone; a socket reads 0
}

void LinuxHidDevice::serviceReads (int slotNumber, bool nodeSignalledTrouble)
{
    while (slots[(std::size_t) slotNumber].state == State::pending && firstPending >= 0)
    {
        auto& oldest = slots[(std::size_t) firstPending];
        const auto result = readReport (oldest);

        if (result == ReadResult::report)
        {
            oldest.state = State::completed;
            removePending (firstPending);
            continue;
        }

        if (result == ReadResult::ended || nodeSignalledTrouble)
        {
            nodeEnded = true;
            failPendingReads();
        }

        return;
    }
}

void LinuxHidDevice::appendPending (int slotNumber)
{
    slots[(std::size_t) slotNumber].next = -1;

    if (lastPending >= 0)
        slots[(std::size_t) lastPending].next = slotNumber;
    else
        firstPending = slotNumber;

    lastPending = slotNumber;
}

void LinuxHidDevice::removePending (int slotNumber)
{
    int previous = -1;

    for (int s = firstPending; s >= 0; previous = s, s = slots[(std::size_t) s].next)
    {
        if (s != slotNumber)
            continue;

        const int next = slots[(std::size_t) s].next;

        if (previous >= 0)
            slots[(std::size_t) previous].next = next;
        else
            firstPending = next;

        if (lastPending == s)
            lastPending = previous;

        slots[(std::size_t) s].next = -1;
        return;
    }
}

void LinuxHidDevice::failPendingReads()
{
    for (int s = firstPending; s >= 0;)
    {
        auto& slot = slots[(std::size_t) s];
        slot.state = State::failed;
        s = std::exchange (slot.next, -1);
    }

    firstPending = lastPending = -1;
}

//==============================================================================
HidDevice::Transfer LinuxHidDevice::startWrite (const std::uint8_t* report, int length)
{
    {
        const std::lock_guard<std::mutex> lock (writeLock);

        if (cancelled || report == nullptr || length < 1)
        {
            writeState = State::failed;
            return Transfer::failed;
        }

        writeBuffer.assign (report, report + length);
        writeState = State::pending;
    }

    return attemptWrite();
}

HidDevice::Transfer LinuxHidDevice::waitForWrite (int timeoutMs)
{
    const auto deadline = deadlineAfter (timeoutMs);

    for (;;)
    {
        {
            const std::lock_guard<std::mutex> lock (writeLock);

            if (writeState != State::pending)
                return toTransfer (writeState);
        }

        const int timeLeft = millisecondsUntil (deadline);

        if (timeLeft <= 0)
            return Transfer::pending;

        const auto events = pollBeside (fd, POLLOUT, writeWakeFd, timeLeft);

        if ((events & troubleEvents) != 0)
        {
            const std::lock_guard<std::mutex> lock (writeLock);

            if (writeState == State::pending)
                writeState = State::failed;
        }
        else if ((events & POLLOUT) != 0)
        {
            attemptWrite();
        }
    }
}

HidDevice::Transfer LinuxHidDevice::attemptWrite()
{
    // Only the writing thread touches writeBuffer; the lock is not held across
    // write(), which hidraw may keep for as long as the bus transfer takes, so
    // that cancel() never waits for it.
    if (cancelled)
    {
        const std::lock_guard<std::mutex> lock (writeLock);
        writeState = State::failed;
        return Transfer::failed;
    }

    ssize_t written;

    do
    {
        written = ::write (fd, writeBuffer.data(), writeBuffer.size());
    } while (written < 0 && errno == EINTR);

    const auto outcome = written == (ssize_t) writeBuffer.size() ? State::completed
                       : written < 0 && wouldBlock (errno)      ? State::pending
                                                                 : State::failed;

    const std::lock_guard<std::mutex> lock (writeLock);

    if (writeState == State::pending) // else cancel() has failed it meanwhile
        writeState = outcome;

    return toTransfer (writeState);
}

//==============================================================================
void LinuxHidDevice::cancel()
{
    cancelled = true;

    {
        const std::lock_guard<std::mutex> lock (readLock);
        failPendingReads();
    }

    {
        const std::lock_guard<std::mutex> lock (writeLock);

        if (writeState == State::pending)
            writeState = State::failed;
    }

    wake (readWakeFd);
    wake (writeWakeFd);
}

HidDevice::Transfer LinuxHidDevice::toTransfer (State state)
{
    switch (state)
    {
        case State::completed: return Transfer::completed;
        case State::pending:   return Transfer::pending;
        case State::idle:
        case State::failed:    break;
    }

    return Transfer::failed;
}
