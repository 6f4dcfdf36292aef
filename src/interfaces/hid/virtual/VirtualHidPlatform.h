#pragma once

#include "interfaces/hid/HidPlatform.h"
#include "interfaces/hid/virtual/VirtualHidPeripheral.h"

#include <mutex>

/** A HID platform made of virtual peripherals: tests, benchmarks and the demo
    use it in place of the operating system's HID access.

    Peripherals sit at enumeration indices, with gaps where nothing is plugged in.
    They can be plugged in and unplugged at any moment from any thread; the
    arrival or removal is then reported to the listener on the message thread,
    as the operating system would. A peripheral's device path changes with each
    plug-in.
*/
class VirtualHidPlatform : public HidPlatform
{
public:
    VirtualHidPlatform();
    ~VirtualHidPlatform() override;

    //==============================================================================
    /** Plugs a peripheral in at an enumeration index, or at the lowest free one
        when the index is negative; returns the index, or -1 if it is taken.
    */
    int plugIn (std::shared_ptr<VirtualHidPeripheral> peripheral, int index = -1);

    /** Unplugs the peripheral at an index: its open handles fail from now on.
        False if nothing was plugged in there.
    */
    bool unplug (int index);

    /** Unplugs a peripheral wherever it sits. */
    bool unplug (const VirtualHidPeripheral& peripheral);

    //==============================================================================
    std::vector<juce::String> enumerateDevicePaths() override;
    std::unique_ptr<HidDevice> open (const juce::String& devicePath) override;
    DeviceProblem getLastOpenFailure() const override;
    bool getIdentifiersWithoutOpening (const juce::String& devicePath, std::uint16_t& vendorId, std::uint16_t& productId) override;
    void setListener (Listener* listener) override;

    /** The platform of REFLASHOR_DEVICE=virtual: one M-Deck plugged in, paced like
        a full-speed device, logging to the file named by REFLASHOR_DEVICE_LOG if set.

        Further variables set the bus up for the command line's tests and demos:
        REFLASHOR_DEVICE_COUNT (M-Decks at indices 0 to N - 1; each one's log, after
        the first, is the log file's name with "-" and its index appended),
        REFLASHOR_DEVICE_DENIED (indices, comma-separated, whose open is refused for
        want of permission), REFLASHOR_DEVICE_NEIGHBOURS (other HID devices after
        them), REFLASHOR_DEVICE_PACING=off (reports travel at once),
        REFLASHOR_DEVICE_PART1_BURN_MS (the device's first burn stage) and
        REFLASHOR_DEVICE_PLUG_AFTER_MS (the M-Decks are plugged in that long after
        the platform is made, through the message loop).
    */
    static std::unique_ptr<HidPlatform> createFromEnvironment();

private:
    //==============================================================================
    struct Entry
    {
        juce::String path;
        std::shared_ptr<VirtualHidPeripheral> peripheral;
    };

    // Shared with the posted notifications, which may outlive the platform.
    struct Notifier
    {
        std::mutex lock;
        Listener* listener = nullptr;
        std::uint32_t listenerSerial = 0;
    };

    void post (bool arrival);
    std::shared_ptr<VirtualHidPeripheral> findPeripheral (const juce::String& devicePath) const; // with lock held

    mutable std::mutex lock;
    std::vector<Entry> entries; // by index; an empty path where nothing is plugged in
    std::uint32_t plugCount = 0;
    DeviceProblem lastOpenFailure;
    const std::shared_ptr<Notifier> notifier = std::make_shared<Notifier>();

    // Peripherals that the environment plugs in later; the delayed plug-in looks
    // the platform up through this, and finds nothing once the platform has gone.
    std::shared_ptr<VirtualHidPlatform*> self = std::make_shared<VirtualHidPlatform*> (this);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VirtualHidPlatform)
};
