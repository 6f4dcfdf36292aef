#pragma once

#include "interfaces/hid/HidPlatform.h"
#include "interfaces/hid/linux/FileDescriptor.h"
#include "interfaces/hid/linux/ReportWriter.h"
#include "interfaces/hid/linux/WakeUpEvent.h"

#include <array>
#include <atomic>
#include <mutex>

/** One open hidraw node.

    hidraw hands out one whole input report per read() and keeps up to 64 of
    them queued, so a read "completes" by taking the next report off the node
    into the oldest pending slot; slots are therefore served strictly in the
    order their reads were started. The read waits are poll() calls with an
    eventfd beside the node so that cancel() wakes them at once.

    Writes go out whole, report identifier first: hidraw takes the first byte as
    the report number, and a 0 there is what a device without numbered reports
    expects. hidraw performs a write synchronously and may hold it for seconds,
    so writes run on the device's ReportWriter: startWrite() only hands the
    report over, and waitForWrite() waits with its time-out.

    hidraw keeps the reports that arrived before an unplug and hands them out
    before it answers EIO, so reads take those first. Once the reads have seen
    the node end (an error or hang-up from poll() or read(), or a failed
    poll()), every transfer fails for good and getIdentifiers() too, so that a
    search doesn't keep the dead handle.
*/
class LinuxHidDevice : public HidDevice
{
public:
    /** What is known of the device when it is opened. */
    struct Properties
    {
        std::uint16_t vendorId = 0;
        std::uint16_t productId = 0;
        int inputLength = 65;           ///< with the identifier byte (the product's by default)
        int outputLength = 65;          ///< with the identifier byte (the product's by default)
        bool numberedReports = false;   ///< input reports arrive with their identifier byte
        bool isHidrawNode = false;      ///< the identifiers can be asked of the node again
        juce::String lengthsFailure;    ///< why the lengths are unknown; empty when they are known
    };

    /** Takes over node, a descriptor that reads and writes whole reports, and
        that must be non-blocking for reads; nullptr (with node closed) if the
        device's wake-up descriptor or its writer can't be made. Then, where
        given, failedCall names the call that failed ("eventfd", "dup" or
        "pthread_create") and error holds its errno.
    */
    static std::unique_ptr<LinuxHidDevice> create (FileDescriptor node, const Properties& properties,
                                                   juce::String* failedCall = nullptr, int* error = nullptr);

    ~LinuxHidDevice() override;

    //==============================================================================
    bool getIdentifiers (std::uint16_t& vendorId, std::uint16_t& productId) override;
    bool getReportLengths (int& inputLength, int& outputLength) override;
    Transfer startRead (int slot, std::uint8_t* buffer, int length) override;
    Transfer waitForRead (int slot, int timeoutMs) override;
    Transfer startWrite (const std::uint8_t* report, int length) override;
    Transfer waitForWrite (int timeoutMs) override;
    void cancel() override;
    juce::String getReportLengthsFailure() const override { return properties.lengthsFailure; }

private:
    //==============================================================================
    enum class State
    {
        idle,       ///< nothing in flight (also once an end has been reported)
        pending,
        completed   ///< ended with a report not yet reported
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

    LinuxHidDevice (FileDescriptor node, std::unique_ptr<ReportWriter> writer, const Properties& properties);

    /** Reports an end once: the transfer's place is free again afterwards. */
    static Transfer takeOutcome (State& state);

    // With readLock held.
    ReadResult readReport (Slot& slot);
    void serviceReads (int slot, bool nodeSignalledTrouble);
    void appendPending (int slot);
    void popOldestPending();
    void failPendingReads();

    /** Whether poll() says now that the node has gone. */
    bool nodeSignalsTrouble() const;

    const FileDescriptor node;
    const WakeUpEvent readWake;
    const std::unique_ptr<ReportWriter> writer;
    const Properties properties;
    std::atomic<bool> cancelled { false };
    std::atomic<bool> nodeEnded { false }; ///< set with readLock held

    std::mutex readLock;
    std::array<Slot, maxReadSlots> slots;
    int firstPending = -1;
    int lastPending = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LinuxHidDevice)
};
