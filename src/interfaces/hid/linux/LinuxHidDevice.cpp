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
std::unique_ptr<LinuxHidDevice> LinuxHidDevice::create (FileDescriptor node, const Properties& properties)
{
    if (! node.isValid())
        return nullptr;

    FileDescriptor readWake (::eventfd (0, EFD_CLOEXEC | EFD_NONBLOCK));
    FileDescriptor writeWake (::eventfd (0, EFD_CLOEXEC | EFD_NONBLOCK));

    if (! readWake.isValid() || ! writeWake.isValid())
        return nullptr;

    return std::unique_ptr<LinuxHidDevice> (new LinuxHidDevice (std::move (node), std::move (readWake),
                                                                std::move (writeWake), properties));
}

LinuxHidDevice::LinuxHidDevice (FileDescriptor nodeFd, FileDescriptor readWakeFd, FileDescriptor writeWakeFd,
                                const Properties& deviceProperties)
    : node (std::move (nodeFd)),
      readWake (std::move (readWakeFd)),
      writeWake (std::move (writeWakeFd)),
      properties (deviceProperties)
{
    // Reserved up front so that the write path doesn't allocate.
    writeBuffer.reserve ((std::size_t) std::max (1, properties.outputLength));
}

LinuxHidDevice::~LinuxHidDevice()
{
    // Reads and writes happen inside the calls, none of which runs now, so no
    // buffer is in the kernel's hands: cancelling is all that is left to do.
    cancel();
}

//==============================================================================
bool LinuxHidDevice::getIdentifiers (std::uint16_t& vendorId, std::uint16_t& productId)
{
    // Asked of the node each time: once the device is unplugged the call fails
    // (ENODEV), which is how a search tells a dead handle from a live one.
    if (properties.isHidrawNode)
    {
        hidraw_devinfo info {};

        if (::ioctl (node.get(), HIDIOCGRAWINFO, &info) < 0)
            return false;
    }

    vendorId = properties.vendorId;
    productId = properties.productId;
    return true;
}

bool LinuxHidDevice::getReportLengths (int& inputLength, int& outputLength)
{
    inputLength = properties.inputLength;
    outputLength = properties.outputLength;
    return true;
}

//==============================================================================
HidDevice::Transfer LinuxHidDevice::startRead (int slotNumber, std::uint8_t* buffer, int length)
{
    // Without numbered reports the identifier byte is ours to add, and a report byte must follow it.
    const int shortestReport = properties.numberedReports ? 1 : 2;

    if (slotNumber < 0 || slotNumber >= maxReadSlots || buffer == nullptr
        || length < properties.inputLength || properties.inputLength < shortestReport)
        return Transfer::failed;

    const std::lock_guard<std::mutex> lock (readLock);
    auto& slot = slots[(std::size_t) slotNumber];

    if (slot.state != State::idle || cancelled || nodeEnded)
        return Transfer::failed;

    slot.buffer = buffer;

    // A report waiting on the node belongs to the oldest pending slot, so only
    // a read with none before it may take one now.
    if (firstPending < 0)
    {
        switch (readReport (slot))
        {
            case ReadResult::report:
                return Transfer::completed;

            case ReadResult::ended:
                nodeEnded = true;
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
    if (slotNumber < 0 || slotNumber >= maxReadSlots)
        return Transfer::failed;

    const auto deadline = deadlineAfter (timeoutMs);
    bool nodeSignalledTrouble = false;

    for (;;)
    {
        {
            const std::lock_guard<std::mutex> lock (readLock);
            auto& state = slots[(std::size_t) slotNumber].state;

            if (cancelled)
                return Transfer::failed;

            serviceReads (slotNumber, nodeSignalledTrouble);

            if (state != State::pending)
                return takeOutcome (state);
        }

        const int timeLeft = millisecondsUntil (deadline);

        if (timeLeft <= 0)
            return Transfer::pending;

        if ((pollBeside (node.get(), POLLIN, readWake.get(), timeLeft) & troubleEvents) != 0)
            nodeSignalledTrouble = true;
    }
}

LinuxHidDevice::ReadResult LinuxHidDevice::readReport (Slot& slot)
{
    // Without numbered reports hidraw delivers the report alone: put the 0
    // identifier in front so the layout is the same either way.
    const int offset = properties.numberedReports ? 0 : 1;
    auto* destination = slot.buffer + offset;
    const auto capacity = (std::size_t) (properties.inputLength - offset);

    ssize_t got;

    do
    {
        got = ::read (node.get(), destination, capacity);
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
            popOldestPending();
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

void LinuxHidDevice::popOldestPending()
{
    auto& oldest = slots[(std::size_t) firstPending];
    firstPending = std::exchange (oldest.next, -1);

    if (firstPending < 0)
        lastPending = -1;
}

void LinuxHidDevice::failPendingReads()
{
    for (int s = firstPending; s >= 0;)
    {
        auto& slot = slots[(std::size_t) s];
        slot.state = State::idle; // a wait on it now reports failed
        s = std::exchange (slot.next, -1);
    }

    firstPending = lastPending = -1;
}

//==============================================================================
HidDevice::Transfer LinuxHidDevice::startWrite (const std::uint8_t* report, int length)
{
    {
        const std::lock_guard<std::mutex> lock (writeLock);

        if (cancelled || report == nullptr || length != properties.outputLength || writeState != State::idle)
            return Transfer::failed;

        writeBuffer.assign (report, report + length);
        writeState = State::pending;
    }

    attemptWrite();

    const std::lock_guard<std::mutex> lock (writeLock);
    return writeState == State::pending ? Transfer::pending : takeOutcome (writeState);
}

HidDevice::Transfer LinuxHidDevice::waitForWrite (int timeoutMs)
{
    const auto deadline = deadlineAfter (timeoutMs);

    for (;;)
    {
        {
            const std::lock_guard<std::mutex> lock (writeLock);

            if (cancelled)
                return Transfer::failed;

            if (writeState != State::pending)
                return takeOutcome (writeState);
        }

        const int timeLeft = millisecondsUntil (deadline);

        if (timeLeft <= 0)
            return Transfer::pending;

        const auto events = pollBeside (node.get(), POLLOUT, writeWake.get(), timeLeft);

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

void LinuxHidDevice::attemptWrite()
{
    // Only the writing thread touches writeBuffer; the lock is not held across
    // write(), which hidraw may keep for as long as the bus transfer takes, so
    // that cancel() never waits for it.
    if (cancelled)
        return;

    ssize_t written;

    do
    {
        written = ::write (node.get(), writeBuffer.data(), writeBuffer.size());
    } while (written < 0 && errno == EINTR);

    const auto outcome = written == (ssize_t) writeBuffer.size() ? State::completed
                       : written < 0 && wouldBlock (errno)      ? State::pending
                                                                 : State::failed;

    const std::lock_guard<std::mutex> lock (writeLock);

    if (writeState == State::pending) // else cancel() has failed it meanwhile
        writeState = outcome;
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

    wake (readWake.get());
    wake (writeWake.get());
}

HidDevice::Transfer LinuxHidDevice::takeOutcome (State& state)
{
    const auto outcome = std::exchange (state, State::idle);
    return outcome == State::completed ? Transfer::completed : Transfer::failed;
}
