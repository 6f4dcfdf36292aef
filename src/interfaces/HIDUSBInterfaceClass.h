#pragma once

#include "interfaces/ByteRing.h"
#include "interfaces/InterfaceBaseClass.h"
#include "interfaces/hid/HidPlatform.h"

#include <array>
#include <mutex>
#include <set>

/** The device interface for a product that the computer sees as a USB HID device.

    It finds the product among the HID devices of the current HidPlatform by its
    vendor and product identifiers, follows device arrivals and removals to
    connect and disconnect, shows the connection state, and runs the
    "Interface Thread", which keeps 32 input-report reads outstanding and appends
    their payload to the receive ring.

    Reports are 65 bytes: a report identifier byte and 64 payload bytes. They carry
    no length: unused payload bytes are 0xFF, and every 0xFF in an input report is
    dropped as filler, so messages never contain the byte 0xFF.

    A product that is present but can't be opened or used is a DeviceProblem
    (getDeviceProblem()): its status text says so in plain words, the status
    button's tooltip gives the reason and the fix, and Diagnostics gets one line
    with both, once per plug. Other devices are passed over silently. While the
    problem is that another updater holds the product, the search is repeated
    every 2 s: nothing tells us when the other updater lets go.

    Only one instance may exist at a time: it is the platform's one listener.
    The class is final because its constructor may start the thread, which must
    not run while a derived part is still being built.
*/
class HIDUSBInterfaceClass final : public InterfaceBaseClass,
                             public juce::Thread,
                             private HidPlatform::Listener,
                             private juce::AsyncUpdater,
                             private juce::Timer
{
public:
    /** Looks for the product at once and, if it is there, starts the I/O thread.
        Sends no change message. With onlyDevicePath set, only the device at that
        path is considered (the command line's choice among several products).
    */
    HIDUSBInterfaceClass (std::uint16_t vendorId, std::uint16_t productId,
                          const juce::String& onlyDevicePath = {});
    ~HIDUSBInterfaceClass() override;

    //==============================================================================
    /** Takes count received bytes, oldest first; 1 when all were delivered, 0 when
        the ring ran empty first (the bytes copied so far are consumed). Never waits.
    */
    int receiveBytes (std::uint8_t* buffer, std::uint32_t count) override;

    /** Writes the bytes in output reports, the first one fresh, and waits up to
        500 ms for each. 1 when all were written; 0 when nothing is connected, when
        the bytes don't fit into the send ring (at most 999; nothing is sent then),
        or when a write failed (the device is then closed, without a change message).
    */
    int sendBytes (const std::uint8_t* bytes, std::uint32_t count) override;

    /** True while the product is open. */
    bool isConnected() override;

    int getPreferredHeight() override { return 60; }

    /** The path of the open product; empty while none is open. */
    juce::String getOpenDevicePath() const;

    /** Why the product that the latest search found cannot be used; of kind
        none while it is connected or absent. When it changes, a change message
        follows (on the message thread), as for a connection. Any thread.
    */
    DeviceProblem getDeviceProblem() const;

    /** The status button's text: "Device connected", "No device connected", or
        for a present but unusable product a short plain text of the problem
        ("M-Deck in use by another updater", ...).
    */
    static juce::String statusTextFor (bool connected, const DeviceProblem& problem);

    /** The status button's tooltip for a problem: the reason, a line break, and what to do. */
    static juce::String tooltipFor (const DeviceProblem& problem);

    /** The status button, for tests and screenshots to read. */
    const juce::TextButton& getStatusButton() const noexcept { return statusButton; }

    /** Reads an opened product's report lengths and checks that they fit 65-byte
        reports (2 to 65 bytes each way); the problem when they can't be read or
        don't fit. The search's check, for whoever looks at products without it.
    */
    static DeviceProblem checkReportLengths (HidDevice& device, const juce::String& path, int& inputLength, int& outputLength);

    /** How often the search is repeated while another updater holds the product. */
    static constexpr int inUseRetryMs = 2000;

    std::uint16_t getVendorId() const noexcept   { return vendorId; }
    std::uint16_t getProductId() const noexcept  { return productId; }
    void resized() override;

    //==============================================================================
    /** Searches the HID devices at indices 0 to 126 and opens the first product
        whose reports fit 65-byte buffers (2 to 65 bytes each way). An open
        product that is still present is left alone. Returns whether the product
        is open.
    */
    bool findDevice();

    /** Cancels the open device's transfers, closes it and shows "No device connected". */
    void closeDevice();

    /** Starts the I/O thread if it isn't running. */
    void startInterfaceThread();

    /** Stops the I/O thread (within 2000 ms) if it is running. */
    void stopInterfaceThread();

    enum class DeviceChange { arrival, removal };

    /** Follows a device arrival or removal (which device isn't known). Message thread. */
    void handleDeviceChange (DeviceChange change);

    //==============================================================================
    /** The I/O loop of the "Interface Thread". */
    void run() override;

    static constexpr int numReadSlots = 32;
    static_assert (numReadSlots <= HidDevice::maxReadSlots, "every read slot must be one the device offers");
    static constexpr int reportLength = 65;
    static constexpr int transferTimeoutMs = 500;
    static constexpr int threadStopTimeoutMs = 2000;
    static constexpr int lastDeviceIndex = 126;

private:
    //==============================================================================
    struct OpenDevice
    {
        std::shared_ptr<HidDevice> device;
        int inputLength = 0, outputLength = 0;
    };

    enum class SlotState { idle, pending, ready, failed };

    struct ReadSlot
    {
        SlotState state = SlotState::idle;
        std::array<std::uint8_t, reportLength> report;
    };

    OpenDevice getOpenDevice() const;
    void setOpenDevice (OpenDevice newDevice, const juce::String& path);
    bool isProduct (HidDevice& device) const;
    bool isProductAt (const juce::String& path) const;
    void noteProblem (const juce::String& path, const DeviceProblem& problem, DeviceProblem& firstFound);
    void setDeviceProblem (const DeviceProblem& problem);
    void timerCallback() override;
    void forgetProblemsOfDevicesGone (const std::vector<juce::String>& paths);
    bool writeQueuedBytes (HidDevice& device, int outputLength);
    void loseDevice (const HidDevice& failedDevice);

    void startRead (HidDevice& device, int slot, int inputLength);
    void appendPayload (const ReadSlot& slot, int inputLength);

    void showConnectionState();
    void handleAsyncUpdate() override;
    void hidDeviceArrived() override;
    void hidDeviceRemoved() override;

    //==============================================================================
    const std::uint16_t vendorId, productId;
    const juce::String onlyPath;
    HidPlatform& platform;

    juce::TextButton statusButton;
    juce::Label statusLabel;

    // Opening, closing, starting and stopping the I/O thread, from the message
    // thread and from a failed write on the protocol thread, one at a time.
    mutable juce::CriticalSection connectionLock;
    juce::String openPath; // guarded by connectionLock
    std::set<juce::String> problemsReported; // paths told of since their plug; guarded by connectionLock
    DeviceProblem deviceProblem; // guarded by connectionLock
    bool constructed = false;    // the constructor sends no change message

    // The open device changes only as a whole, under this lock. Users take a
    // shared reference, so a device stays valid while a transfer on it ends,
    // even when it is closed meanwhile.
    mutable std::mutex deviceLock;
    OpenDevice openDevice;

    ByteRing sendRing, receiveRing;
    std::array<ReadSlot, numReadSlots> readSlots;   // the I/O thread's
    std::array<std::uint8_t, reportLength> outputReport; // the sending thread's

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HIDUSBInterfaceClass)
};
