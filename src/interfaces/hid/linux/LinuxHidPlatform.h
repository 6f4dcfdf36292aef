#pragma once

#include "interfaces/hid/HidPlatform.h"

#include <memory>
#include <mutex>
#include <set>

struct udev;
struct udev_monitor;
class MessageLoopFdWatcher;

/** HID access through hidraw nodes, found and watched with libudev.

    The udev monitor is subscribed when the platform is made, before any
    enumeration, so that no device can arrive unseen between a search and the
    start of notifications. Notifications come from the monitor's descriptor,
    watched from the message loop while a listener is set.

    A device path is the node's path (/dev/hidrawN). Nodes are listed in the
    order of their numbers, leaving out those that udev hasn't finished setting
    up yet: until it has, their permissions aren't final.
*/
class LinuxHidPlatform : public HidPlatform
{
public:
    /** The identifiers name the product: when its node can't be opened for lack
        of permission, one line on standard error tells the user what to install.
    */
    LinuxHidPlatform (std::uint16_t productVendorId, std::uint16_t productProductId);
    ~LinuxHidPlatform() override;

    //==============================================================================
    std::vector<juce::String> enumerateDevicePaths() override;
    std::unique_ptr<HidDevice> open (const juce::String& devicePath) override;
    void setListener (Listener* listener) override;

    //==============================================================================
    /** True if the udev monitor could be set up (a container without udev has none). */
    bool hasMonitor() const noexcept { return monitor != nullptr; }

    /** True while the monitor's descriptor is watched for a listener. */
    bool isWatchingForChanges() const noexcept { return watcher != nullptr; }

    /** The monitor's descriptor, or -1 without a monitor. */
    int getMonitorFd() const;

    /** Reads the two identifiers out of a hid device's HID_ID property, which
        looks like "0003:0000FFF0:00000004" (bus, vendor, product in hex).
    */
    static bool parseHidId (const juce::String& hidId, std::uint16_t& vendorId, std::uint16_t& productId);

    /** The line written to standard error for a product node the user may not open. */
    static juce::String describeDeniedAccess (const juce::String& devicePath, std::uint16_t vendorId, std::uint16_t productId);

private:
    //==============================================================================
    void handleMonitorEvents();
    void noteDeniedAccess (const juce::String& devicePath);
    bool readIdentifiersWithoutOpening (const juce::String& devicePath, std::uint16_t& vendorId, std::uint16_t& productId);

    const std::uint16_t productVendorId;
    const std::uint16_t productProductId;

    // libudev objects are not thread-safe; every call on them holds this lock.
    std::mutex udevLock;
    udev* context = nullptr;
    udev_monitor* monitor = nullptr;

    Listener* listener = nullptr;
    std::unique_ptr<MessageLoopFdWatcher> watcher;

    std::mutex noteLock;
    std::set<juce::String> nodesNoted;

    JUCE_DECLARE_WEAK_REFERENCEABLE (LinuxHidPlatform)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LinuxHidPlatform)
};

/** The platform for this build's product, as HidPlatform::createDefault() makes it on Linux. */
std::unique_ptr<HidPlatform> createLinuxHidPlatform();
