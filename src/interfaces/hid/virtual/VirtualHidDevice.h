#pragma once

#include "common/SystemWideLock.h"
#include "interfaces/hid/HidPlatform.h"
#include "interfaces/hid/virtual/VirtualHidPeripheral.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <mutex>

/** One open handle on a virtual peripheral.

    Input reports wait in the handle's own queue until they are due (pacing) and
    a read is pending; they fill the pending reads in the order in which the reads
    were started. After cancel() or an unplug every transfer fails, and the
    reports still queued are dropped. Nothing here allocates after construction.
*/
class VirtualHidDevice : public HidDevice
{
public:
    /** A handle on the peripheral; productLock, where given, is held as long as
        the handle lives (one updater per product).
    */
    explicit VirtualHidDevice (std::shared_ptr<VirtualHidPeripheral> peripheral,
                               std::unique_ptr<SystemWideLock> productLock = nullptr);
    ~VirtualHidDevice() override;

    //==============================================================================
    bool getIdentifiers (std::uint16_t& vendorId, std::uint16_t& productId) override;
    bool getReportLengths (int& inputLength, int& outputLength) override;
    Transfer startRead (int slot, std::uint8_t* buffer, int length) override;
    Transfer waitForRead (int slot, int timeoutMs) override;
    Transfer startWrite (const std::uint8_t* report, int length) override;
    Transfer waitForWrite (int timeoutMs) override;
    void cancel() override;
    juce::String getReportLengthsFailure() const override { return lengthsFailure; }

    //==============================================================================
    /** The peripheral hands a report to the handle; false if it was dropped
        (handle closed, or its queue full as a host driver's buffer can be).
    */
    bool deliverInputReport (const std::uint8_t* report, int length, VirtualHidPeripheral::Clock::time_point due);

    /** The peripheral has been unplugged: every transfer fails from now on. */
    void unplugged();

    /** Reads started and not yet completed. */
    int getNumPendingReads();

    /** How many input reports the handle keeps before it drops new ones. */
    static constexpr int queueCapacity = 1024;

private:
    //==============================================================================
    using Clock = VirtualHidPeripheral::Clock;

    enum class SlotState { idle, pending, completed };

    struct Slot
    {
        std::uint8_t* buffer = nullptr;
        int length = 0;
        SlotState state = SlotState::idle;
    };

    struct QueuedReport
    {
        std::array<std::uint8_t, VirtualHidPeripheral::maxReportLength> bytes;
        int length = 0;
        Clock::time_point due;
    };

    enum class WriteState { none, inFlight, stuck };

    bool isClosed() const noexcept { return cancelled || gone; }
    void fillDueReads (Clock::time_point now);
    Transfer finishWrite (std::unique_lock<std::mutex>& lock);
    void closeWith (std::atomic<bool>& flag);

    const std::shared_ptr<VirtualHidPeripheral> peripheral;
    const std::unique_ptr<SystemWideLock> productLock;
    const juce::String lengthsFailure;
    std::atomic<bool> cancelled { false }, gone { false };

    std::mutex readLock;
    std::condition_variable readChanged;
    std::array<Slot, maxReadSlots> slots;
    std::array<int, maxReadSlots> readOrder; // pending slots, oldest first (a ring)
    int readOrderStart = 0, numPendingReads = 0;
    std::vector<QueuedReport> queue;     // a ring of queueCapacity entries
    int queueStart = 0, queueSize = 0;

    std::mutex writeLock;
    std::condition_variable writeChanged;
    WriteState writeState = WriteState::none;
    std::array<std::uint8_t, VirtualHidPeripheral::maxReportLength> writeReport;
    int writeLength = 0;
    Clock::time_point writeDue;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VirtualHidDevice)
};
