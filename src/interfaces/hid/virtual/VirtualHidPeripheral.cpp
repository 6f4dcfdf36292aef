/*
 * Plays the device that several open handles can share. Input goes from sendInputReport() to the
 * sink if one is set, otherwise to the attached handles. Output comes in two steps: startWrite()
 * decides a write's fate and due time, then completeWrite() passes the report to
 * handleOutputReport(). handlesLock covers the handle list, the sink and input pacing; writeLock
 * covers the write count, the faults and output pacing; reportLock lets one output report be
 * handled at a time.
 */
#include "interfaces/hid/virtual/VirtualHidPeripheral.h"
#include "interfaces/hid/virtual/VirtualHidDevice.h"

#include <algorithm>

namespace
{
    // One USB frame of a full-speed device: at most one interrupt report each way.
    constexpr auto frame = std::chrono::milliseconds (1);
}

VirtualHidPeripheral::VirtualHidPeripheral (std::uint16_t vendor, std::uint16_t product,
                                            int inputLength, int outputLength)
    : vendorId (vendor),
      productId (product),
      inputReportLength (inputLength),
      outputReportLength (outputLength)
{
    jassert (inputLength >= 1 && inputLength <= maxReportLength);
    jassert (outputLength >= 1 && outputLength <= maxReportLength);
    handles.reserve (8);
    faults.reserve (16);
}

VirtualHidPeripheral::~VirtualHidPeripheral()
{
    // Every handle holds the peripheral alive, so none can be left here.
    jassert (handles.empty());
}

void VirtualHidPeripheral::setReportLengthsFailure (const juce::String& failure)
{
    const std::lock_guard<std::mutex> lock (handlesLock);
    lengthsFailure = failure;
}

juce::String VirtualHidPeripheral::getReportLengthsFailure() const
{
    const std::lock_guard<std::mutex> lock (handlesLock);
    return lengthsFailure;
}

int VirtualHidPeripheral::getNumOpenHandles() const
{
    const std::lock_guard<std::mutex> lock (handlesLock);
    return (int) handles.size();
}

int VirtualHidPeripheral::getNumPendingReads() const
{
    const std::lock_guard<std::mutex> lock (handlesLock);
    int count = 0;

    // Takes each handle's readLock inside handlesLock, so a handle must not call a method that
    // takes handlesLock while it holds its own readLock.
    for (auto* handle : handles)
        count += handle->getNumPendingReads();

    return count;
}

double VirtualHidPeripheral::getMillisecondsSinceStart() const noexcept
{
    return std::chrono::duration<double, std::milli> (Clock::now() - startTime).count();
}

//==============================================================================
bool VirtualHidPeripheral::sendInputReport (const std::uint8_t* payload, int numBytes)
{
    // Byte 0 of the report is outside the payload. With an inputReportLength of 65, up to 64 bytes
    // fit, and a 3-byte payload leaves bytes 4 to 64 as 0xff.
    if (numBytes < 0 || numBytes > inputReportLength - 1)
        return false;

    std::uint8_t report[maxReportLength];
    report[0] = 0;
    std::fill (report + 1, report + inputReportLength, (std::uint8_t) 0xff);
    std::copy (payload, payload + numBytes, report + 1);

    // Held through the delivery so that no handle is detached meanwhile. The sink runs under it
    // too, so it must not call back into methods that take this lock.
    const std::lock_guard<std::mutex> lock (handlesLock);

    if (inputSink)
        return inputSink (report, inputReportLength);

    if (handles.empty())
        return false;

    const auto now = Clock::now();
    // Paced reports are due at least one frame apart: three sent together at 0 ms after a pause
    // are due at 0, 1 and 2 ms, and one sent at 10 ms is due at once.
    const auto due = paced ? std::max (now, lastInputDue + frame) : now;
    lastInputDue = due;

    bool taken = false;

    // The call stands before the ||, so later handles get the report even after one has taken it.
    for (auto* handle : handles)
        taken = handle->deliverInputReport (report, inputReportLength, due) || taken;

    return taken;
}

void VirtualHidPeripheral::setInputReportSink (InputReportSink sink)
{
    const std::lock_guard<std::mutex> lock (handlesLock);
    inputSink = std::move (sink);
}

//==============================================================================
void VirtualHidPeripheral::injectWriteFault (WriteFault fault, std::int64_t writeNumber)
{
    const std::lock_guard<std::mutex> lock (writeLock);
    // After 5 writes, next is stored as 6. The count runs over the writes of all handles, and a
    // number already passed never matches.
    faults.push_back ({ fault, writeNumber == next ? writeCount + 1 : writeNumber });
}

std::int64_t VirtualHidPeripheral::getWriteCount() const
{
    const std::lock_guard<std::mutex> lock (writeLock);
    return writeCount;
}

VirtualHidPeripheral::WriteStart VirtualHidPeripheral::startWrite()
{
    const std::lock_guard<std::mutex> lock (writeLock);
    WriteStart start;
    ++writeCount;

    for (auto f = faults.begin(); f != faults.end(); ++f)
    {
        if (f->writeNumber == writeCount)
        {
            start.fails = f->fault == WriteFault::fail;
            start.neverCompletes = f->fault == WriteFault::neverComplete;
            faults.erase (f);
            break;
        }
    }

    start.immediate = ! paced;

    // A failed or stuck write uses up no frame, so it doesn't delay the write that follows.
    if (paced && ! start.fails && ! start.neverCompletes)
    {
        start.due = std::max (Clock::now(), lastOutputDue + frame);
        lastOutputDue = start.due;
    }

    return start;
}

void VirtualHidPeripheral::completeWrite (const std::uint8_t* report, int length)
{
    // finishWrite() calls this with its own lock released, so an override of the handler may
    // answer with sendInputReport().
    const std::lock_guard<std::mutex> lock (reportLock);
    handleOutputReport (report, length);
}

void VirtualHidPeripheral::handleOutputReport (const std::uint8_t*, int)
{
}

//==============================================================================
void VirtualHidPeripheral::attach (VirtualHidDevice* handle)
{
    const std::lock_guard<std::mutex> lock (handlesLock);
    handles.push_back (handle);
}

void VirtualHidPeripheral::detach (VirtualHidDevice* handle)
{
    const std::lock_guard<std::mutex> lock (handlesLock);
    handles.erase (std::remove (handles.begin(), handles.end(), handle), handles.end());
}

void VirtualHidPeripheral::unplugged()
{
    const std::lock_guard<std::mutex> lock (handlesLock);

    // The handles stay in the list after this, until their destructors detach them.
    for (auto* handle : handles)
        handle->unplugged();
}

void VirtualHidPeripheral::setSystemLockName (const juce::String& name)
{
    const std::lock_guard<std::mutex> l (handlesLock);
    systemLockName = name;
}

juce::String VirtualHidPeripheral::getSystemLockName() const
{
    const std::lock_guard<std::mutex> l (handlesLock);
    return systemLockName;
}
