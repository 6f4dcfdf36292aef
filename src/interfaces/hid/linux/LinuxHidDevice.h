#pragma once

#include "interfaces/hid/HidPlatform.h"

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

    cancel() is final: every pending transfer fails, and so does every transfer
    started afterwards. One thread at a time waits for reads and one for writes,
    as the interface above uses it; each kind has its own wake-up descriptor.
*/
class LinuxHidDevice : public HidDevice
{
public:
    /** What is known of the device when it is opened. */
    struct Properties
    {
        std::uint16_t vendorId = 0;
        std::uint16_t productId = 0;
        bool lengthsKnown = false;      ///< the report descriptor could be read and measured
        int inputLength = 0;            ///< with the identifier byte
        int outputLength = 0;           ///< with the identifier byte
        bool numberedReports = false;   ///< input reports arrive with their identifier byte
        bool isHidrawNode = false;      ///< the identifiers can be asked of the node again
    };

    /** Takes over fd, a non-blocking descriptor that reads and writes whole
        reports, and closes it when destroyed; nullptr (with fd closed) if the
        device's own wake-up descriptors can't be made.
    */
    static std::unique_ptr<LinuxHidDevice> create (int fd, const Properties& properties);

    ~LinuxHidDevice() override;

    /** Slot numbers run from 0 to maxSlots - 1. */
    static constexpr int maxSlots = 64;

    //==============================================================================
    bool getIdentifiers (std::uint16_t& vendorId, std::uint16_t& productId) override;
    bool getReportLengths (int& inputLength, int& outputLength) override;
    Transfer startRead (int slot, std::uint8_t* buffer, int length) override;
    Transfer waitForRead (int slot, int timeoutMs) override;
    Transfer startWrite (const std::uint8_t* report, int length) override;
    Transfer waitForWrite (int timeoutMs) override;
    void cancel() override;

private:
    //==============================================================================
    enum class State
    {
        idle,
        pending,
        completed,
        failed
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
        int length = 0;
        State state = State::idle;
        int next = -1; ///< the slot started after this one, while pending
    };

    LinuxHidDevice (int fd, int readWakeFd, int writeWakeFd, const Properties& properties);

    static Transfer toTransfer (State state);

    // With readLock held.
    ReadResult readReport (Slot& slot);
    void serviceReads (int slot, bool nodeSignalledTrouble);
    void appendPending (int slot);
    void removePending (int slot);
    void failPendingReads();

    Transfer attemptWrite();

    const int fd;
    const int readWakeFd;
    const int writeWakeFd;
    const Properties properties;
    std::atomic<bool> cancelled { false };

    std::mutex readLock;
    std::array<Slot, maxSlots> slots;
    int firstPending = -1;
    int lastPending = -1;
    bool nodeEnded = false;

    std::mutex writeLock;
    std::vector<std::uint8_t> writeBuffer;
    State writeState = State::idle;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LinuxHidDevice)
};
