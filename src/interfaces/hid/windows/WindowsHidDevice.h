#pragma once

#include "interfaces/hid/HidPlatform.h"
#include "common/SystemWideLock.h"
#include "interfaces/hid/windows/WindowsFailure.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

/** One HID device opened with CreateFileA for overlapped transfers.

    Each read slot and the write have their own OVERLAPPED record and their own
    manual-reset event, made when the device is opened, so the interface's 32
    reads can be pending at once beside one write. The HID class driver serves
    pending reads in the order they were issued, which gives the slots' order.

    cancel() is final: it ends every pending transfer with CancelIoEx (CancelIo
    would end only the calling thread's own, and the reads belong to the I/O
    thread), and from then on every wait and every new transfer fails. The
    destructor cancels, waits for each cancelled transfer to finish (its buffer
    and OVERLAPPED must outlive it), and closes the events and the handle.
*/
class WindowsHidDevice : public HidDevice
{
public:
    /** Opens devicePath for shared reading and writing with overlapped I/O and
        reads its report lengths; nullptr, with the reason in failure, if it
        cannot be opened or its events cannot be made.
    */
    static std::unique_ptr<WindowsHidDevice> open (const juce::String& devicePath, WindowsFailure& failure);

    ~WindowsHidDevice() override;

    //==============================================================================
    bool getIdentifiers (std::uint16_t& vendorId, std::uint16_t& productId) override;
    bool getReportLengths (int& inputLength, int& outputLength) override;
    Transfer startRead (int slot, std::uint8_t* buffer, int length) override;
    Transfer waitForRead (int slot, int timeoutMs) override;
    Transfer startWrite (const std::uint8_t* report, int length) override;
    Transfer waitForWrite (int timeoutMs) override;
    void cancel() override;
    /** Why the report lengths could not be learnt at open (HidD_GetPreparsedData
        or HidP_GetCaps failed); empty when they were.
    */
    juce::String getReportLengthsFailure() const override { return lengthsFailure; }

    //==============================================================================
    /** Why the last transfer or query failed: the call, the path and the system's text. */
    juce::String getLastFailure() const override { return failure.get(); }

private:
    //==============================================================================
    /** A transfer is pending from its start until its end has been reported. */
    enum class State
    {
        idle,
        pending
    };

    struct Operation
    {
        OVERLAPPED overlapped {};
        HANDLE event = nullptr;
        State state = State::idle;
    };

    WindowsHidDevice (HANDLE handle, const juce::String& path);

    bool makeEvents();
    Transfer start (Operation& operation, const char* call, bool isRead, void* buffer, int length);
    Transfer wait (Operation& operation, const char* call, int timeoutMs);
    void finishCancelled (Operation& operation);

    const HANDLE handle;
    const juce::String path;
    int inputLength = 0;
    int outputLength = 0;
    bool lengthsKnown = false;

    // Held while a transfer is issued and while cancel() runs, so that no
    // transfer starts after the cancel has passed over the handle.
    std::mutex issueLock;
    std::atomic<bool> cancelled { false };

    std::array<Operation, maxReadSlots> reads; // one event each, and one for the write
    Operation write;
    std::vector<std::uint8_t> writeBuffer;

    WindowsFailure failure;
    juce::String lengthsFailure;
    std::unique_ptr<SystemWideLock> productLock; // let go after the handle closes (member order)

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WindowsHidDevice)
};
