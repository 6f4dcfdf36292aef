#include "interfaces/HIDUSBInterfaceClass.h"

#include "common/Diagnostics.h"
#include "interfaces/InputReportFilter.h"

#include <algorithm>

namespace
{
    constexpr std::uint8_t filler = InputReportFilter::filler;
    constexpr int ringLastIndex = 999;

    // How long the I/O thread pauses when reads fail at once, rather than spin.
    constexpr int readRetryMs = 50;

    const char* const connectedText = "Device connected";
    const char* const disconnectedText = "No device connected";
}

HIDUSBInterfaceClass::HIDUSBInterfaceClass (std::uint16_t vendor, std::uint16_t product, const juce::String& onlyDevicePath)
    : juce::Thread ("Interface Thread"),
      vendorId (vendor),
      productId (product),
      onlyPath (onlyDevicePath),
      platform (HidPlatform::getCurrent()),
      statusButton (disconnectedText),
      statusLabel ({}, "Connection status:"),
      sendRing (ringLastIndex, 0),
      receiveRing (ringLastIndex, 0)
{
    statusButton.setEnabled (false);
    addAndMakeVisible (statusButton);
    statusLabel.attachToComponent (&statusButton, false);

    platform.setListener (this);

    if (findDevice())
        startInterfaceThread();

    const juce::ScopedLock sl (connectionLock);
    constructed = true;
}

HIDUSBInterfaceClass::~HIDUSBInterfaceClass()
{
    platform.setListener (nullptr);
    stopTimer();
    cancelPendingUpdate();
    closeDevice();
    stopInterfaceThread();
}

void HIDUSBInterfaceClass::resized()
{
    statusButton.setBounds (0, 20, getWidth(), 40);
}

bool HIDUSBInterfaceClass::isConnected()
{
    const std::lock_guard<std::mutex> lock (deviceLock);
    return openDevice.device != nullptr;
}

juce::String HIDUSBInterfaceClass::getOpenDevicePath() const
{
    const juce::ScopedLock sl (connectionLock);
    return openPath;
}

DeviceProblem HIDUSBInterfaceClass::getDeviceProblem() const
{
    const juce::ScopedLock sl (connectionLock);
    return deviceProblem;
}

juce::String HIDUSBInterfaceClass::statusTextFor (bool connected, const DeviceProblem& problem)
{
    if (connected)
        return connectedText;

    // Plain words only: what a person (or a screen reader, or OCR) can take in at a glance.
    switch (problem.kind)
    {
        case DeviceProblem::Kind::none:         return disconnectedText;
        case DeviceProblem::Kind::permission:   return "M-Deck found - no permission to open it";
        case DeviceProblem::Kind::inUse:        return "M-Deck in use by another updater";
        case DeviceProblem::Kind::reportSizes:  return "M-Deck found - reports of a size not supported";
        case DeviceProblem::Kind::descriptor:   return "M-Deck found - its details can't be read";
        case DeviceProblem::Kind::other:        return "M-Deck found - it can't be opened";
    }

    return disconnectedText;
}

juce::String HIDUSBInterfaceClass::tooltipFor (const DeviceProblem& problem)
{
    if (! problem.exists())
        return {};

    return problem.whatToDo.isEmpty() ? problem.describe() : problem.describe() + "\n" + problem.whatToDo;
}

//==============================================================================
bool HIDUSBInterfaceClass::findDevice()
{
    const juce::ScopedLock sl (connectionLock);

    const auto paths = platform.enumerateDevicePaths();
    const auto numIndices = std::min ((int) paths.size(), lastDeviceIndex + 1);
    const auto current = getOpenDevice().device;

    // While the open product is still there, it stays open: its reads go on
    // undisturbed and no second handle is opened on it.
    if (current != nullptr
        && std::find (paths.begin(), paths.begin() + numIndices, openPath) != paths.begin() + numIndices
        && isProduct (*current))
    {
        setDeviceProblem ({});
        return true;
    }

    forgetProblemsOfDevicesGone (paths);

    // The first product found that can't be used: what the status shows.
    DeviceProblem found;

    for (int index = 0; index < numIndices; ++index)
    {
        const auto& path = paths[(size_t) index];

        if (path.isEmpty() || (onlyPath.isNotEmpty() && path != onlyPath))
            continue;

        auto device = platform.open (path);

        if (device == nullptr)
        {
            if (isProductAt (path))
                noteProblem (path, platform.getLastOpenFailure(), found);

            continue;
        }

        if (! isProduct (*device))
            continue;

        int inputLength = 0, outputLength = 0;

        if (const auto problem = checkReportLengths (*device, path, inputLength, outputLength); problem.exists())
        {
            noteProblem (path, problem, found);
            continue;
        }

        setOpenDevice ({ std::move (device), inputLength, outputLength }, path);
        setDeviceProblem ({});
        showConnectionState();
        return true;
    }

    if (current != nullptr)
        closeDevice();

    setDeviceProblem (found);
    return false;
}

DeviceProblem HIDUSBInterfaceClass::checkReportLengths (HidDevice& device, const juce::String& path, int& inputLength, int& outputLength)
{
    if (! device.getReportLengths (inputLength, outputLength))
    {
        auto why = device.getReportLengthsFailure();

        if (why.isEmpty())
            why = device.getLastFailure();

        return DeviceProblem::make (DeviceProblem::Kind::descriptor, "read the report lengths", path,
                                    why.isNotEmpty() ? why : juce::String ("the device does not give them"));
    }

    // Reports need an identifier byte and a payload byte, and must fit the buffers.
    if (inputLength < 2 || outputLength < 2 || inputLength > reportLength || outputLength > reportLength)
        return DeviceProblem::make (DeviceProblem::Kind::reportSizes, "check the report sizes", path,
                                    juce::String (inputLength) + "-byte input and " + juce::String (outputLength)
                                        + "-byte output reports, where 2 to " + juce::String (reportLength) + " bytes each way are supported",
                                    "This M-Deck's firmware reports differently from the M-Decks this updater knows: "
                                    "ask Ostrel for the updater made for it");

    return {};
}

void HIDUSBInterfaceClass::closeDevice()
{
    const juce::ScopedLock sl (connectionLock);
    setOpenDevice ({}, {});
    showConnectionState();
}

void HIDUSBInterfaceClass::startInterfaceThread()
{
    // The completion events of the 32 read slots and of the write live in the
    // open HidDevice: its backend makes them when it opens the device and
    // releases them when it closes it. Here only the thread is started.
    const juce::ScopedLock sl (connectionLock);

    if (! isThreadRunning())
        startThread (juce::Thread::Priority::low);
}

void HIDUSBInterfaceClass::stopInterfaceThread()
{
    // The device is closed (its transfers cancelled) before this, so the thread's
    // wait ends at once; the completion events go with the device.
    const juce::ScopedLock sl (connectionLock);

    if (isThreadRunning())
        stopThread (threadStopTimeoutMs);
}

void HIDUSBInterfaceClass::handleDeviceChange (DeviceChange change)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const juce::ScopedLock sl (connectionLock);

    if (change == DeviceChange::arrival)
    {
        if (isConnected())
            return;

        if (findDevice())
        {
            sendChangeMessage();
            startInterfaceThread();
        }

        return;
    }

    const bool wasRunning = isThreadRunning();

    if (findDevice())
    {
        // Another device went. After a failed write the product may be found again
        // here, and then it is a new connection like an arrival's.
        if (! wasRunning)
        {
            sendChangeMessage();
            startInterfaceThread();
        }

        return;
    }

    sendChangeMessage();
    closeDevice();
    stopInterfaceThread();
}

void HIDUSBInterfaceClass::hidDeviceArrived()
{
    handleDeviceChange (DeviceChange::arrival);
}

void HIDUSBInterfaceClass::hidDeviceRemoved()
{
    handleDeviceChange (DeviceChange::removal);
}

//==============================================================================
HIDUSBInterfaceClass::OpenDevice HIDUSBInterfaceClass::getOpenDevice() const
{
    const std::lock_guard<std::mutex> lock (deviceLock);
    return openDevice;
}

void HIDUSBInterfaceClass::setOpenDevice (OpenDevice newDevice, const juce::String& path)
{
    openPath = path;

    {
        const std::lock_guard<std::mutex> lock (deviceLock);
        std::swap (openDevice, newDevice);
    }

    // The old device's pending transfers end now; it is closed when its last user
    // (the I/O thread, or a write that is ending) lets go of it.
    if (newDevice.device != nullptr)
        newDevice.device->cancel();

    notify();
}

bool HIDUSBInterfaceClass::isProduct (HidDevice& device) const
{
    std::uint16_t vendor = 0, product = 0;
    return device.getIdentifiers (vendor, product) && vendor == vendorId && product == productId;
}

bool HIDUSBInterfaceClass::isProductAt (const juce::String& path) const
{
    std::uint16_t vendor = 0, product = 0;
    return platform.getIdentifiersWithoutOpening (path, vendor, product) && vendor == vendorId && product == productId;
}

void HIDUSBInterfaceClass::noteProblem (const juce::String& path, const DeviceProblem& problem, DeviceProblem& firstFound)
{
    if (! firstFound.exists())
        firstFound = problem;

    // One line per plug: a search runs at every arrival and removal, and every
    // 2 s while another updater holds the product.
    if (problemsReported.insert (path).second)
        Diagnostics::write (problem.toLine());
}

void HIDUSBInterfaceClass::setDeviceProblem (const DeviceProblem& problem)
{
    if (problem == deviceProblem)
        return;

    deviceProblem = problem;
    showConnectionState();

    // The panel re-reads the connection area at a change message; the
    // constructor sends none (the panel asks once it has been built).
    if (constructed)
        sendChangeMessage();
}

void HIDUSBInterfaceClass::timerCallback()
{
    // Nothing tells us when another process lets go of the product: look again.
    if (! isConnected())
        handleDeviceChange (DeviceChange::arrival);
}

void HIDUSBInterfaceClass::forgetProblemsOfDevicesGone (const std::vector<juce::String>& paths)
{
    // A path that has left the enumeration was unplugged: if it comes back, that is a new plug.
    for (auto i = problemsReported.begin(); i != problemsReported.end();)
        i = std::find (paths.begin(), paths.end(), *i) == paths.end() ? problemsReported.erase (i) : std::next (i);
}

void HIDUSBInterfaceClass::showConnectionState()
{
    // Components change on the message thread only; from another thread (a
    // failed write) the text follows asynchronously, and without waiting.
    if (! juce::MessageManager::existsAndIsCurrentThread())
    {
        triggerAsyncUpdate();
        return;
    }

    const auto connected = isConnected();
    const auto problem = getDeviceProblem();

    statusButton.setButtonText (statusTextFor (connected, problem));
    statusButton.setTooltip (connected ? juce::String() : tooltipFor (problem));

    if (! connected && problem.kind == DeviceProblem::Kind::inUse)
    {
        if (! isTimerRunning())
            startTimer (inUseRetryMs);
    }
    else
    {
        stopTimer();
    }
}

void HIDUSBInterfaceClass::handleAsyncUpdate()
{
    showConnectionState();
}

//==============================================================================
int HIDUSBInterfaceClass::sendBytes (const std::uint8_t* bytes, std::uint32_t count)
{
    const auto open = getOpenDevice();

    if (open.device == nullptr)
        return 0;

    // All or nothing: a part left in the ring would go out ahead of the next message.
    if (count > (std::uint32_t) sendRing.getFreeSpace())
        return 0;

    for (std::uint32_t i = 0; i < count; ++i)
        sendRing.push (bytes[i]);

    if (writeQueuedBytes (*open.device, open.outputLength))
        return 1;

    // What a failed write left behind belongs to a message that is lost.
    for (std::uint8_t dropped; sendRing.take (dropped);)
    {
    }

    loseDevice (*open.device);
    return 0;
}

bool HIDUSBInterfaceClass::writeQueuedBytes (HidDevice& device, int outputLength)
{
    while (! sendRing.isEmpty())
    {
        outputReport[0] = 0;
        std::fill (outputReport.begin() + 1, outputReport.end(), filler);

        for (int position = 1; position < outputLength && sendRing.take (outputReport[(size_t) position]);)
            ++position;

        auto result = device.startWrite (outputReport.data(), outputLength);

        if (result == HidDevice::Transfer::pending)
            result = device.waitForWrite (transferTimeoutMs);

        if (result != HidDevice::Transfer::completed)
            return false;
    }

    return true;
}

void HIDUSBInterfaceClass::loseDevice (const HidDevice& failedDevice)
{
    const juce::ScopedLock sl (connectionLock);

    // The message thread may have closed or replaced the device meanwhile; a
    // device opened since then is not the one that failed.
    if (getOpenDevice().device.get() != &failedDevice)
        return;

    if (const auto why = failedDevice.getLastFailure(); why.isNotEmpty())
        Diagnostics::write ("a write to the M-Deck failed (" + why + "); closed it");

    closeDevice();
    stopInterfaceThread();
}

int HIDUSBInterfaceClass::receiveBytes (std::uint8_t* buffer, std::uint32_t count)
{
    for (std::uint32_t i = 0; i < count; ++i)
        if (! receiveRing.take (buffer[i]))
            return 0;

    return 1;
}

//==============================================================================
void HIDUSBInterfaceClass::run()
{
    std::shared_ptr<HidDevice> device;
    int inputLength = 0;
    int current = 0;

    while (! threadShouldExit())
    {
        auto open = getOpenDevice();

        if (open.device != device)
        {
            if (device != nullptr)
                device->cancel();

            device = std::move (open.device);
            inputLength = open.inputLength;

            if (device != nullptr)
            {
                // Bytes of an earlier connection must not complete a reply on this one.
                receiveRing.discardWaiting();

                for (int slot = 0; slot < numReadSlots; ++slot)
                    startRead (*device, slot, inputLength);

                current = 0;
            }
        }

        if (device == nullptr)
        {
            // Not connected: the stop follows, and a newly opened device wakes the thread.
            wait (transferTimeoutMs);
            continue;
        }

        auto& slot = readSlots[(size_t) current];

        switch (slot.state)
        {
            case SlotState::ready:
                appendPayload (slot, inputLength);
                startRead (*device, current, inputLength);
                current = (current + 1) % numReadSlots;
                break;

            case SlotState::idle:
            case SlotState::failed:
                // A restarted read is the newest one, so it moves to the end of
                // the turn and the reports stay in order.
                startRead (*device, current, inputLength);

                if (slot.state == SlotState::failed)
                    wait (readRetryMs);

                current = (current + 1) % numReadSlots;
                break;

            case SlotState::pending:
                switch (device->waitForRead (current, transferTimeoutMs))
                {
                    case HidDevice::Transfer::completed: slot.state = SlotState::ready; break;
                    case HidDevice::Transfer::failed:    slot.state = SlotState::failed; break;
                    case HidDevice::Transfer::pending:   break;
                }
                break;
        }
    }

    if (device != nullptr)
        device->cancel();
}

void HIDUSBInterfaceClass::startRead (HidDevice& device, int slot, int inputLength)
{
    auto& s = readSlots[(size_t) slot];

    switch (device.startRead (slot, s.report.data(), inputLength))
    {
        case HidDevice::Transfer::completed: s.state = SlotState::ready; break;
        case HidDevice::Transfer::pending:   s.state = SlotState::pending; break;
        case HidDevice::Transfer::failed:    s.state = SlotState::failed; break;
    }
}

void HIDUSBInterfaceClass::appendPayload (const ReadSlot& slot, int inputLength)
{
    InputReportFilter::appendPayload (slot.report.data(), inputLength, receiveRing);
}
