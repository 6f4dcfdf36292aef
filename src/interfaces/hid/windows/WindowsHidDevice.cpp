#include "interfaces/hid/windows/WindowsHidDevice.h"

// mingw-w64's HID headers declare the functions without C linkage.
extern "C"
{
#include <hidsdi.h>
}

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace
{
    using PreparsedData = std::unique_ptr<std::remove_pointer_t<PHIDP_PREPARSED_DATA>, decltype (&HidD_FreePreparsedData)>;
}

std::unique_ptr<WindowsHidDevice> WindowsHidDevice::open (const juce::String& devicePath, WindowsFailure& failure)
{
    // One updater per product: a mutex in the Global\ namespace named after the
    // path (which Windows compares without case), held as long as the device
    // is open, whoever opened it.
    auto productLock = std::make_unique<SystemWideLock> ("device/" + SystemWideLock::hashOf (devicePath.toUpperCase()));

    if (! productLock->isHeld())
    {
        const auto inUse = productLock->isHeldElsewhere();
        failure.noteProblem (DeviceProblem::make (inUse ? DeviceProblem::Kind::inUse : DeviceProblem::Kind::other,
                                                  "CreateMutexW", devicePath, productLock->getFailure(),
                                                  inUse ? DeviceProblem::inUseWhatToDo() : juce::String()));
        return nullptr;
    }

    const auto handle = CreateFileA (devicePath.toRawUTF8(), GENERIC_READ | GENERIC_WRITE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_OVERLAPPED, nullptr);

    if (handle == INVALID_HANDLE_VALUE)
    {
        failure.note ("CreateFileA", devicePath, GetLastError());
        return nullptr;
    }

    // From here the device owns the handle.
    std::unique_ptr<WindowsHidDevice> device (new WindowsHidDevice (handle, devicePath));
    device->productLock = std::move (productLock);

    if (! device->makeEvents())
    {
        failure.noteProblem (device->failure.getProblem());
        return nullptr;
    }

    // A device that can't say who it is can't be told for the product: a
    // problem to show, not a device to skip without a word.
    std::uint16_t vendorId = 0, productId = 0;

    if (! device->getIdentifiers (vendorId, productId))
    {
        auto problem = device->failure.getProblem();
        problem.kind = DeviceProblem::Kind::descriptor;
        failure.noteProblem (problem);
        return nullptr;
    }

    PHIDP_PREPARSED_DATA rawData = nullptr;

    if (HidD_GetPreparsedData (handle, &rawData))
    {
        PreparsedData data (rawData, &HidD_FreePreparsedData);
        HIDP_CAPS caps {};
        const auto status = HidP_GetCaps (data.get(), &caps);

        if (status == HIDP_STATUS_SUCCESS)
        {
            // Both lengths count the report identifier byte, 0 for unnumbered reports.
            device->inputLength = caps.InputReportByteLength;
            device->outputLength = caps.OutputReportByteLength;
            device->lengthsKnown = true;
        }
        else
        {
            device->failure.noteProblem (DeviceProblem::make (DeviceProblem::Kind::descriptor, "HidP_GetCaps", devicePath,
                                                              "status 0x" + juce::String::toHexString ((int) status)));
        }
    }
    else
    {
        device->failure.note ("HidD_GetPreparsedData", devicePath, GetLastError());
    }

    if (! device->lengthsKnown)
        device->lengthsFailure = device->failure.get();

    device->writeBuffer.assign ((size_t) std::max (device->outputLength, 1), 0);
    return device;
}

WindowsHidDevice::WindowsHidDevice (HANDLE deviceHandle, const juce::String& devicePath)
    : handle (deviceHandle), path (devicePath)
{
}

WindowsHidDevice::~WindowsHidDevice()
{
    cancel();

    // Windows writes into a transfer's buffer and OVERLAPPED until the transfer
    // has ended, cancelled or not: wait for each before they go.
    for (auto& read : reads)
        finishCancelled (read);

    finishCancelled (write);

    for (auto& read : reads)
        if (read.event != nullptr)
            CloseHandle (read.event);

    if (write.event != nullptr)
        CloseHandle (write.event);

    CloseHandle (handle);
}

bool WindowsHidDevice::makeEvents()
{
    // Manual reset, not signalled: ReadFile and WriteFile reset the event when
    // they start and the driver sets it when the transfer ends.
    auto make = [this] (Operation& operation)
    {
        operation.event = CreateEventA (nullptr, TRUE, FALSE, nullptr);

        if (operation.event == nullptr)
            failure.note ("CreateEventA", path, GetLastError());

        return operation.event != nullptr;
    };

    for (auto& read : reads)
        if (! make (read))
            return false;

    return make (write);
}

//==============================================================================
bool WindowsHidDevice::getIdentifiers (std::uint16_t& vendorId, std::uint16_t& productId)
{
    HIDD_ATTRIBUTES attributes {};
    attributes.Size = sizeof (attributes);

    if (! HidD_GetAttributes (handle, &attributes))
    {
        failure.note ("HidD_GetAttributes", path, GetLastError());
        return false;
    }

    vendorId = attributes.VendorID;
    productId = attributes.ProductID;
    return true;
}

bool WindowsHidDevice::getReportLengths (int& input, int& output)
{
    if (! lengthsKnown)
        return false;

    input = inputLength;
    output = outputLength;
    return true;
}

HidDevice::Transfer WindowsHidDevice::startRead (int slot, std::uint8_t* buffer, int length)
{
    if (slot < 0 || slot >= maxReadSlots || buffer == nullptr || ! lengthsKnown || length < inputLength)
        return Transfer::failed;

    return start (reads[(size_t) slot], "ReadFile", true, buffer, length);
}

HidDevice::Transfer WindowsHidDevice::waitForRead (int slot, int timeoutMs)
{
    if (slot < 0 || slot >= maxReadSlots)
        return Transfer::failed;

    return wait (reads[(size_t) slot], "ReadFile", timeoutMs);
}

HidDevice::Transfer WindowsHidDevice::startWrite (const std::uint8_t* report, int length)
{
    if (report == nullptr || length <= 0 || ! lengthsKnown || length != outputLength)
    {
        failure.noteProblem (DeviceProblem::make (DeviceProblem::Kind::other, "WriteFile", path,
                                                  "refused a report of " + juce::String (length) + " bytes where the device's output reports have "
                                                      + juce::String (outputLength)));
        return Transfer::failed;
    }

    // The buffer of a pending write still belongs to Windows.
    if (write.state == State::pending)
        return Transfer::failed;

    std::memcpy (writeBuffer.data(), report, (size_t) length);
    return start (write, "WriteFile", false, writeBuffer.data(), length);
}

HidDevice::Transfer WindowsHidDevice::waitForWrite (int timeoutMs)
{
    return wait (write, "WriteFile", timeoutMs);
}

void WindowsHidDevice::cancel()
{
    const std::lock_guard<std::mutex> lock (issueLock);
    cancelled = true;

    if (! CancelIoEx (handle, nullptr) && GetLastError() != ERROR_NOT_FOUND)
        failure.note ("CancelIoEx", path, GetLastError());
}

//==============================================================================
HidDevice::Transfer WindowsHidDevice::start (Operation& operation, const char* call, bool isRead, void* buffer, int length)
{
    const std::lock_guard<std::mutex> lock (issueLock);

    // A slot's pending read is left alone: its buffer still belongs to Windows.
    if (operation.state == State::pending)
        return Transfer::failed;

    if (cancelled)
        return Transfer::failed;

    operation.overlapped = {};
    operation.overlapped.hEvent = operation.event;

    const auto done = isRead ? ReadFile (handle, buffer, (DWORD) length, nullptr, &operation.overlapped)
                             : WriteFile (handle, buffer, (DWORD) length, nullptr, &operation.overlapped);

    // An end reported here is reported once: the slot is free again.
    if (done)
        return Transfer::completed;

    const auto error = GetLastError();

    if (error == ERROR_IO_PENDING)
    {
        operation.state = State::pending;
        return Transfer::pending;
    }

    failure.note (call, path, error);
    return Transfer::failed;
}

HidDevice::Transfer WindowsHidDevice::wait (Operation& operation, const char* call, int timeoutMs)
{
    // Nothing in flight, or after cancel(): the end (if any) was reported already.
    if (cancelled || operation.state != State::pending)
        return Transfer::failed;

    const auto waited = WaitForSingleObject (operation.event, (DWORD) std::max (0, timeoutMs));

    if (waited == WAIT_TIMEOUT)
        return cancelled ? Transfer::failed : Transfer::pending;

    if (waited != WAIT_OBJECT_0)
    {
        // The transfer is still in flight: it stays pending for the destructor.
        failure.note ("WaitForSingleObject", path, GetLastError());
        return Transfer::failed;
    }

    DWORD transferred = 0;
    const auto completed = GetOverlappedResult (handle, &operation.overlapped, &transferred, FALSE) != FALSE;

    if (! completed)
        failure.note (call, path, GetLastError());

    // The end is reported once; the slot is free again.
    operation.state = State::idle;
    return completed && ! cancelled ? Transfer::completed : Transfer::failed;
}

void WindowsHidDevice::finishCancelled (Operation& operation)
{
    if (operation.state != State::pending)
        return;

    DWORD transferred = 0;
    GetOverlappedResult (handle, &operation.overlapped, &transferred, TRUE);
    operation.state = State::idle;
}

