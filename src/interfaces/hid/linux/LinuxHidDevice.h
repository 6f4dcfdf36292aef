#pragma once

#include "interfaces/hid/HidPlatform.h"
#include "interfaces/hid/linux/FileDescriptor.h"

#include <array>
#include <atomic>
#include <mutex>
#include <vector>

/** One open hidraw node.

    hidraw hands out one whole input report per read() and keeps up to 64 of
    them queued, so a read "completes" by taking the next report off the node
    into the oldest pending slot; slots are therefore served strictly in the
    order their reads were started. The waits are poll() calls, each with an
    eventfd beside the node so that cancel() wakes them at once.

    Writes go out whole, report identifier first: hidraw takes the first byte as
    the report number, and a 0 there is what a device without numbered reports
    expects. hidraw performs a write synchronously, so a write normally ends
    inside startWrite(); one that would block is retried when poll() allows.

    hidraw keeps the reports that arrived before an unplug and hands them out
    before it answers EIO, so reads take those first. One thread at a time waits
    for reads and one for writes, as HidDevice says; each kind has its own
    wake-up descriptor.
*/
class LinuxHidDevice : public HidDevice
{
public:
    /** What is known of the device when it is opened. */
    struct Properties
    {
        std::uint16_t vendorId = 0;
        std::uint16_t productId = 0;
        int inputLength = HidPlatform::standardReportLength;  ///< with the identifier byte
        int outputLength = HidPlatform::standardReportLength; ///< with the identifier byte
        bool numberedReports = false;   ///< input reports arrive with their identifier byte
        bool isHidrawNode = false;      ///< the identifiers can be asked of the node again
        juce::String openWarning;       ///< see HidDevice::getOpenWarning()
    };

    /** Takes over node, a non-blocking descriptor that reads and writes whole
        reports; nullptr (with node closed) if the device's own wake-up
        descriptors can't be made.
    */
    static std::unique_ptr<LinuxHidDevice> create (FileDescriptor node, const Properties& properties);

    ~LinuxHidDevice() override;

    //==============================================================================
    bool getIdentifiers (std::uint16_t& vendorId, std::uint16_t& productId) override;
    bool getReportLengths (int& inputLength, int& outputLength) override;
    Transfer startRead (int slot, std::uint8_t* buffer, int length) override;
    Transfer waitForRead (int slot, int timeoutMs) override;
    Transfer startWrite (const std::uint8_t* report, int length) override;
    Transfer waitForWrite (int timeoutMs) override;
    void cancel() override;
    juce::String getOpenWarning() const override { return properties.openWarning; }

private:
    //==============================================================================
    enum class State
    {
        idle,       ///< nothing in flight (also once an end has been reported)
        pending,
        completed,  ///< ended with a report not yet reported
        failed      ///< a write that ended without going out, not yet reported
    };

    enum class ReadResult
    {
        report,
        nothingYet,
        ended
    };

    struct Slot
    {
        std::uint8_t* buffer = nullptr;
        State state = State::idle;
        int next = -1; ///< the slot started after this one, while pending
    };

    LinuxHidDevice (FileDescriptor node, FileDescriptor readWake, FileDescriptor writeWake, const Properties& properties);

    /** Reports an end once: the transfer's place is free again afterwards. */
    static Transfer takeOutcome (State& state);

    // With readLock held.
    ReadResult readReport (Slot& slot);
    void serviceReads (int slot, bool nodeSignalledTrouble);
    void appendPending (int slot);
    void popOldestPending();
    void failPendingReads();

    void attemptWrite();

    const FileDescriptor node;
    const FileDescriptor readWake;
    const FileDescriptor writeWake;
    const Properties properties;
    std::atomic<bool> cancelled { false };

    std::mutex readLock;
    std::array<Slot, maxReadSlots> slots;
    int firstPending = -1;
    int lastPending = -1;
    bool nodeEnded = false;

    std::mutex writeLock;
    std::vector<std::uint8_t> writeBuffer;
    State writeState = State::idle;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LinuxHidDevice)
};
