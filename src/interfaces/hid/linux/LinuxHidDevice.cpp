#include "interfaces/hid/linux/LinuxHidDevice.h"

#include <cerrno>
#include <chrono>
#include <cstring>

#include <linux/hidraw.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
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

    bool wouldBlock (int error)
    {
        return error == EAGAIN || error == EWOULDBLOCK;
    }
}

//==============================================================================
std::unique_ptr<LinuxHidDevice> LinuxHidDevice::create (FileDescriptor node, const Properties& properties,
                                                        juce::String* failedCall, int* error)
{
    const auto fail = [&] (const char* call, int code) -> std::unique_ptr<LinuxHidDevice>
    {
        if (failedCall != nullptr) *failedCall = call;
        if (error != nullptr)      *error = code;
        return nullptr;
    };

    if (! node.isValid())
        return fail ("open", EBADF);

    // Started with the device, so that the write path makes nothing.
    ReportWriter::Failure writerFailure;
    auto writer = ReportWriter::create (node.get(), std::max (1, properties.outputLength), &writerFailure);

    if (writer == nullptr)
        return fail (writerFailure.call, writerFailure.error);

    std::unique_ptr<LinuxHidDevice> device (new LinuxHidDevice (std::move (node), std::move (writer), properties));

    if (! device->readWake.isValid())
        return fail ("eventfd", device->readWake.getError());

    return device;
}

LinuxHidDevice::LinuxHidDevice (FileDescriptor nodeFd, std::unique_ptr<ReportWriter> reportWriter,
                                const Properties& deviceProperties)
    : node (std::move (nodeFd)),
      writer (std::move (reportWriter)),
      properties (deviceProperties)
{
}

LinuxHidDevice::~LinuxHidDevice()
{
    // Reads happen inside the calls, none of which runs now, so no read buffer
    // is in the kernel's hands. A write the kernel still holds goes on from the
    // writer's own copy, on its own descriptor (see ReportWriter).
    cancel();

    // That descriptor shares this open file and with it the product's lock
    // (LinuxHidPlatform::open): let the lock go now, so that a search that
    // follows (this process's, or another updater's) can open the product.
    if (properties.isHidrawNode)
        ::flock (node.get(), LOCK_UN);
}

//==============================================================================
bool LinuxHidDevice::getIdentifiers (std::uint16_t& vendorId, std::uint16_t& productId)
{
    // Asked of the node each time: once the device is unplugged the call fails
    // (ENODEV), which is how a search tells a dead handle from a live one. A
    // handle whose transfers have ended is dead as well, even on a live node.
    if (nodeEnded || nodeSignalsTrouble())
        return false;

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
    if (properties.lengthsFailure.isNotEmpty())
        return false;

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

        if ((readWake.pollBeside (node.get(), POLLIN, timeLeft) & WakeUpEvent::troubleEvents) != 0)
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

bool LinuxHidDevice::nodeSignalsTrouble() const
{
    pollfd descriptor { node.get(), 0, 0 };
    return ::poll (&descriptor, 1, 0) != 0 && (descriptor.revents & WakeUpEvent::troubleEvents) != 0;
}

//==============================================================================
HidDevice::Transfer LinuxHidDevice::startWrite (const std::uint8_t* report, int length)
{
    if (cancelled || nodeEnded || report == nullptr || length != properties.outputLength || length < 1)
        return Transfer::failed;

    return writer->start (report);
}

HidDevice::Transfer LinuxHidDevice::waitForWrite (int timeoutMs)
{
    return writer->wait (timeoutMs);
}

//==============================================================================
void LinuxHidDevice::cancel()
{
    cancelled = true;

    {
        const std::lock_guard<std::mutex> lock (readLock);
        failPendingReads();
    }

    writer->cancel();
    readWake.signal();
}

HidDevice::Transfer LinuxHidDevice::takeOutcome (State& state)
{
    const auto outcome = std::exchange (state, State::idle);
    return outcome == State::completed ? Transfer::completed : Transfer::failed;
}
