/*
 * Keeps the timing of an open handle in due times, with no thread of its own. Input arrives
 * through deliverInputReport() into a ring and moves to the started reads in fillDueReads(), which
 * runs under readLock whenever a read is started or waited for or a report comes in. Output goes
 * from startWrite() through finishWrite() to the peripheral, at once or from waitForWrite() when
 * it is due. Reads and writes have separate locks, so one side can work while the other waits;
 * closeWith() ends both.
 */
#include "interfaces/hid/virtual/VirtualHidDevice.h"

#include "common/NativeTiming.h"

#include <algorithm>

VirtualHidDevice::VirtualHidDevice (std::shared_ptr<VirtualHidPeripheral> p, std::unique_ptr<SystemWideLock> lock)
    : peripheral (std::move (p)),
      productLock (std::move (lock)),
      lengthsFailure (peripheral->getReportLengthsFailure()),
      queue ((size_t) queueCapacity)
{
    // Comes last, because the peripheral may deliver from another thread as soon as the handle is
    // in its list, and that needs the queue.
    peripheral->attach (this);
}

VirtualHidDevice::~VirtualHidDevice()
{
    // Fails the transfers first; detach() then waits for a delivery in progress, since both take
    // the peripheral's handlesLock, so no report reaches a destroyed handle.
    cancel();
    peripheral->detach (this);
}

//==============================================================================
bool VirtualHidDevice::getIdentifiers (std::uint16_t& vendorId, std::uint16_t& productId)
{
    if (gone)
        return false;

    vendorId = peripheral->getVendorId();
    productId = peripheral->getProductId();
    return true;
}

bool VirtualHidDevice::getReportLengths (int& inputLength, int& outputLength)
{
    if (gone || lengthsFailure.isNotEmpty())
        return false;

    inputLength = peripheral->getInputReportLength();
    outputLength = peripheral->getOutputReportLength();
    return true;
}

//==============================================================================
HidDevice::Transfer VirtualHidDevice::startRead (int slot, std::uint8_t* buffer, int length)
{
    const std::lock_guard<std::mutex> lock (readLock);

    // A completed read keeps its slot until waitForRead() has collected it, so the slot can't be
    // started again before that.
    if (isClosed() || slot < 0 || slot >= maxReadSlots || buffer == nullptr
        || slots[(size_t) slot].state != SlotState::idle || length < peripheral->getInputReportLength())
        return Transfer::failed;

    slots[(size_t) slot] = { buffer, length, SlotState::pending };
    readOrder[(size_t) ((readOrderStart + numPendingReads) % maxReadSlots)] = slot;
    ++numPendingReads;

    // A report that is already due fills the oldest reads first, so this one
    // completes at once only if every earlier read has completed too.
    fillDueReads (Clock::now());

    if (slots[(size_t) slot].state == SlotState::completed)
    {
        slots[(size_t) slot].state = SlotState::idle;
        return Transfer::completed;
    }

    return Transfer::pending;
}

HidDevice::Transfer VirtualHidDevice::waitForRead (int slot, int timeoutMs)
{
    if (slot < 0 || slot >= maxReadSlots)
        return Transfer::failed;

    std::unique_lock<std::mutex> lock (readLock);
    auto& s = slots[(size_t) slot];
    const auto deadline = Clock::now() + std::chrono::milliseconds (timeoutMs);

    for (;;)
    {
        if (isClosed())
            return Transfer::failed;

        const auto now = Clock::now();
        fillDueReads (now);

        if (s.state == SlotState::completed)
        {
            s.state = SlotState::idle;
            return Transfer::completed;
        }

        if (s.state != SlotState::pending)
            return Transfer::failed;

        if (now >= deadline)
            return Transfer::pending;

        // The sleep ends at the deadline or when the oldest queued report falls due, whichever is
        // earlier: with 10 ms left and a report due in 1 ms, it ends after 1 ms and the next pass
        // can fill the read. That report can't be due already, as fillDueReads() would have taken
        // it for a pending read.
        auto wake = deadline;

        if (queueSize > 0)
            wake = std::min (wake, queue[(size_t) queueStart].due);

        NativeTiming::waitUntil (readChanged, lock, wake);
    }
}

int VirtualHidDevice::getNumPendingReads()
{
    const std::lock_guard<std::mutex> lock (readLock);
    return isClosed() ? 0 : numPendingReads;
}

// The caller holds readLock. Only the head of each ring is looked at, so reports are never
// reordered, and a report that is due stays queued while no read is pending.
void VirtualHidDevice::fillDueReads (Clock::time_point now)
{
    while (numPendingReads > 0 && queueSize > 0 && queue[(size_t) queueStart].due <= now)
    {
        auto& slot = slots[(size_t) readOrder[(size_t) readOrderStart]];
        const auto& report = queue[(size_t) queueStart];

        std::copy_n (report.bytes.begin(), std::min (report.length, slot.length), slot.buffer);
        slot.state = SlotState::completed;

        readOrderStart = (readOrderStart + 1) % maxReadSlots;
        --numPendingReads;
        queueStart = (queueStart + 1) % queueCapacity;
        --queueSize;
    }
}

bool VirtualHidDevice::deliverInputReport (const std::uint8_t* report, int length, Clock::time_point due)
{
    {
        const std::lock_guard<std::mutex> lock (readLock);

        if (isClosed() || queueSize == queueCapacity)
            return false;

        // The ring wraps: with queueStart 1020 and queueSize 10, the new entry goes to index 1030
        // % 1024 = 6.
        auto& entry = queue[(size_t) ((queueStart + queueSize) % queueCapacity)];
        entry.length = std::min (length, (int) entry.bytes.size());
        std::copy_n (report, entry.length, entry.bytes.begin());
        entry.due = due;
        ++queueSize;

        fillDueReads (Clock::now());
    }

    // Wakes all waiters, as each may be on another slot, and one that went to sleep with an empty
    // queue has to take the new due time into account.
    readChanged.notify_all();
    return true;
}

//==============================================================================
HidDevice::Transfer VirtualHidDevice::startWrite (const std::uint8_t* report, int length)
{
    std::unique_lock<std::mutex> lock (writeLock);

    if (isClosed() || report == nullptr || writeState != WriteState::none || length != peripheral->getOutputReportLength())
        return Transfer::failed;

    // Asked only after the checks, so a refused call isn't counted as a write. When the peripheral
    // fails it, writeState stays none and another write can be started.
    const auto start = peripheral->startWrite();

    if (start.fails)
        return Transfer::failed;

    if (start.neverCompletes)
    {
        writeState = WriteState::stuck;
        return Transfer::pending;
    }

    std::copy_n (report, length, writeReport.begin());
    writeLength = length;
    writeDue = start.due;
    writeState = WriteState::inFlight;

    if (start.immediate || writeDue <= Clock::now())
        return finishWrite (lock);

    return Transfer::pending;
}

HidDevice::Transfer VirtualHidDevice::waitForWrite (int timeoutMs)
{
    std::unique_lock<std::mutex> lock (writeLock);
    const auto deadline = Clock::now() + std::chrono::milliseconds (timeoutMs);

    for (;;)
    {
        if (isClosed() || writeState == WriteState::none)
        {
            writeState = WriteState::none;
            return Transfer::failed;
        }

        const auto now = Clock::now();

        if (writeState == WriteState::inFlight && writeDue <= now)
            return finishWrite (lock);

        if (now >= deadline)
            return Transfer::pending;

        // A stuck write has no due time of its own (writeDue may be left from an earlier write),
        // so only its deadline or a close matters here.
        NativeTiming::waitUntil (writeChanged, lock, writeState == WriteState::inFlight ? std::min (deadline, writeDue) : deadline);
    }
}

HidDevice::Transfer VirtualHidDevice::finishWrite (std::unique_lock<std::mutex>& lock)
{
    // The peripheral is called without the lock: its reply reaches this handle's
    // reads through the peripheral's handle list, which an unplug holds while
    // it closes the handle (and takes this lock).
    writeState = WriteState::none;
    lock.unlock();
    peripheral->completeWrite (writeReport.data(), writeLength);
    return Transfer::completed;
}

//==============================================================================
void VirtualHidDevice::cancel()
{
    // Once this returns, no read buffer is filled any more: fillDueReads() runs only after an
    // isClosed() check, under the same lock that the flag is set under.
    closeWith (cancelled);
}

void VirtualHidDevice::unplugged()
{
    closeWith (gone);
}

void VirtualHidDevice::closeWith (std::atomic<bool>& flag)
{
    // Set under the read lock and pass through the write lock, so that a waiter
    // either sees the flag before it sleeps or is woken by the notification.
    {
        const std::lock_guard<std::mutex> lock (readLock);
        flag = true;
    }
    {
        const std::lock_guard<std::mutex> lock (writeLock);
    }

    readChanged.notify_all();
    writeChanged.notify_all();
}
