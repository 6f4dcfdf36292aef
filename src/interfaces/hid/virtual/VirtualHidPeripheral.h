#pragma once

#include "interfaces/hid/DeviceProblem.h"

#include <juce_core/juce_core.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class VirtualHidDevice;

/** A HID function on the virtual bus: its identifiers, its report lengths and
    the way reports travel to and from it.

    On its own it is a plain neighbour (a keyboard, say) that takes every output
    report and sends nothing unless told to; VirtualMDeck derives from it and
    gives the product's behaviour. Every operation may be called from any thread.

    Each open handle (VirtualHidDevice) gets its own copy of every input report,
    as the host's HID driver gives every open handle its own report queue.
*/
class VirtualHidPeripheral
{
public:
    using Clock = std::chrono::steady_clock;

    /** The longest report a virtual peripheral uses, counting the identifier byte. */
    static constexpr int maxReportLength = 65;

    VirtualHidPeripheral (std::uint16_t vendorId, std::uint16_t productId,
                          int inputReportLength = maxReportLength,
                          int outputReportLength = maxReportLength);
    virtual ~VirtualHidPeripheral();

    std::uint16_t getVendorId() const noexcept  { return vendorId; }
    std::uint16_t getProductId() const noexcept { return productId; }
    int getInputReportLength() const noexcept   { return inputReportLength; }
    int getOutputReportLength() const noexcept  { return outputReportLength; }

    //==============================================================================
    /** With pacing, reports travel at most one per 1 ms USB frame in each
        direction, the bus limit of a full-speed HID device; without it they
        travel at once.
    */
    void setPaced (bool shouldBePaced) noexcept { paced = shouldBePaced; }

    /** A peripheral that isn't openable refuses every open (held by another
        updater: a problem of kind inUse).
    */
    void setOpenable (bool canBeOpened) noexcept { setOpenRefusal (canBeOpened ? DeviceProblem::Kind::none : DeviceProblem::Kind::inUse); }

    /** Makes every open fail with a problem of this kind, as a real backend's
        would (none: opens succeed). reportSizes is not a refusal of the
        platform's: give the peripheral such report lengths instead.
    */
    void setOpenRefusal (DeviceProblem::Kind kind) noexcept { openRefusal = kind; }
    DeviceProblem::Kind getOpenRefusal() const noexcept     { return openRefusal; }

    /** Makes opening the peripheral take a SystemWideLock of this name (empty:
        none), so that one product is open in one process at a time, across
        processes, as the real backends promise.
    */
    void setSystemLockName (const juce::String& name);
    juce::String getSystemLockName() const;

    /** Makes handles opened from now on give no report lengths, with this
        failure as the reason, as a backend does when it can't learn them (empty:
        they give the lengths).
    */
    void setReportLengthsFailure (const juce::String& failure);
    juce::String getReportLengthsFailure() const;

    /** How many handles on this peripheral are open now. */
    int getNumOpenHandles() const;

    /** How many reads the host has pending on its open handles now. */
    int getNumPendingReads() const;

    //==============================================================================
    /** Sends one input report to every open handle: identifier 0, the bytes,
        then 0xFF filler. False if the bytes don't fit or no handle took it.
    */
    bool sendInputReport (const std::uint8_t* payload, int numBytes);
    bool sendInputReport (std::initializer_list<std::uint8_t> payload) { return sendInputReport (payload.begin(), (int) payload.size()); }

    //==============================================================================
    /** Where input reports go when the peripheral stands behind something other
        than the virtual bus (a USB gadget's node): the whole report, identifier
        first; true if it was taken.
    */
    using InputReportSink = std::function<bool (const std::uint8_t* report, int length)>;

    /** From now on input reports go to the sink instead of the open handles
        (an empty sink gives them back to the handles).
    */
    void setInputReportSink (InputReportSink sink);

    /** Hands the peripheral one output report, identifier first, as if the host
        had written it; for a peripheral fed from outside the virtual bus.
    */
    void takeOutputReport (const std::uint8_t* report, int length) { completeWrite (report, length); }

    //==============================================================================
    /** What an injected fault does to a write. */
    enum class WriteFault
    {
        fail,         ///< the write fails at once
        neverComplete ///< the write stays pending until its handle is cancelled or unplugged
    };

    /** Addresses "the next one" wherever a fault takes a number. */
    static constexpr std::int64_t next = 0;

    /** Makes write number `writeNumber` fail in the given way. Writes are counted
        from 1 since the peripheral was made, over every handle (getWriteCount()
        tells how many have been started so far); `next` means the next write.
    */
    void injectWriteFault (WriteFault fault, std::int64_t writeNumber = next);

    /** The number of writes started so far. */
    std::int64_t getWriteCount() const;

    /** Milliseconds since the peripheral was made. */
    double getMillisecondsSinceStart() const noexcept;

protected:
    //==============================================================================
    /** Called with each output report the host has written (identifier first),
        one at a time, on the writing thread. The plain peripheral ignores it.
    */
    virtual void handleOutputReport (const std::uint8_t* report, int length);

private:
    //==============================================================================
    friend class VirtualHidDevice;
    friend class VirtualHidPlatform;

    struct WriteStart
    {
        bool fails = false, neverCompletes = false;
        bool immediate = true; // unpaced: completes at once
        Clock::time_point due;
    };

    WriteStart startWrite();
    void completeWrite (const std::uint8_t* report, int length);
    void attach (VirtualHidDevice*);
    void detach (VirtualHidDevice*);
    void unplugged();

    const std::uint16_t vendorId, productId;
    const int inputReportLength, outputReportLength;
    const Clock::time_point startTime = Clock::now();
    std::atomic<bool> paced { false };
    std::atomic<DeviceProblem::Kind> openRefusal { DeviceProblem::Kind::none };
    juce::String systemLockName; // guarded by handlesLock
    juce::String lengthsFailure; // guarded by handlesLock
    InputReportSink inputSink; // guarded by handlesLock

    mutable std::mutex handlesLock; // guards handles and the input pacing
    std::vector<VirtualHidDevice*> handles;
    Clock::time_point lastInputDue;

    mutable std::mutex writeLock; // guards the write count, the faults and the output pacing
    std::int64_t writeCount = 0;
    struct InjectedFault { WriteFault fault; std::int64_t writeNumber; };
    std::vector<InjectedFault> faults;
    Clock::time_point lastOutputDue;

    std::mutex reportLock; // one output report handled at a time

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VirtualHidPeripheral)
};
