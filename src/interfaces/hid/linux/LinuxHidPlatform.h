#pragma once

#include "interfaces/hid/HidPlatform.h"
#include "interfaces/hid/linux/LinuxHidDevice.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

struct udev;
struct udev_monitor;
struct udev_enumerate;
struct udev_device;
struct udev_queue;
class MessageLoopFdWatcher;

/** Lets go of a libudev object, for std::unique_ptr. */
struct UdevUnref
{
    void operator() (udev*) const noexcept;
    void operator() (udev_monitor*) const noexcept;
    void operator() (udev_enumerate*) const noexcept;
    void operator() (udev_device*) const noexcept;
    void operator() (udev_queue*) const noexcept;
};

/** HID access through hidraw nodes, found and watched with libudev.

    The udev monitor is subscribed when the platform is made, before any
    enumeration, so that no device can arrive unseen between a search and the
    start of notifications. Notifications come from the monitor's descriptor,
    watched from the message loop while a listener is set.

    A device path is the node's path (/dev/hidrawN). Nodes are listed in the
    order of their numbers. While a udev daemon runs, those it hasn't finished
    setting up yet are left out: until it has, their permissions aren't final.
    Without a daemon nothing would ever finish them, so every node is listed,
    and the monitor hears the kernel's own events instead of the daemon's.

    A daemon may start after the platform: then the kernel's event of a plug
    comes before the daemon has finished the node, which the search leaves out,
    and no later kernel event follows. So the monitor switches to the daemon's
    events as soon as it sees the daemon running, and a search that left out an
    unfinished node is asked for again shortly (up to 20 s), until it is there.

    A failed open keeps a DeviceProblem that names the node and the failing call
    with the system's error text; a node the user may not open is a permission
    problem whose fix names the udev rule. An open node carries an exclusive
    flock, so that a second updater's open of it fails as inUse.
*/
class LinuxHidPlatform : public HidPlatform
{
public:
    LinuxHidPlatform();
    ~LinuxHidPlatform() override;

    //==============================================================================
    std::vector<juce::String> enumerateDevicePaths() override;
    std::unique_ptr<HidDevice> open (const juce::String& devicePath) override;
    DeviceProblem getLastOpenFailure() const override;
    bool getIdentifiersWithoutOpening (const juce::String& devicePath, std::uint16_t& vendorId, std::uint16_t& productId) override;
    void setListener (Listener* listener) override;

    //==============================================================================
    /** True if the udev monitor could be set up (a container without udev has none). */
    bool hasMonitor() const noexcept { return monitor != nullptr; }

    /** True while the monitor's descriptor is watched for a listener. */
    bool isWatchingForChanges() const noexcept { return watcher != nullptr; }

    /** The monitor's descriptor, or -1 without a monitor. */
    int getMonitorFd() const;

    /** Whether a udev daemon runs, as libudev tells it. */
    static bool isUdevDaemonRunning (udev& context);

    /** The device nodes of a subsystem's devices, in the order of their
        numbers; with skipUninitialised, without those that the udev daemon
        hasn't finished setting up.
    */
    static std::vector<juce::String> listDeviceNodes (udev& context, const char* subsystem, bool skipUninitialised,
                                                      int* numSkipped = nullptr);

    /** How long after a search that left out a node udev had not finished
        the search is asked for again, and how many times at most in a row.
    */
    static constexpr int unfinishedNodeRetryMs = 250;
    static constexpr int unfinishedNodeRetries = 80;

    /** Reads the two identifiers out of a hid device's HID_ID property, which
        looks like "0003:0000FFF0:00000004" (bus, vendor, product in hex).
    */
    static bool parseHidId (const juce::String& hidId, std::uint16_t& vendorId, std::uint16_t& productId);

    /** The problem of a node the user may not open (EACCES or EPERM from
        open()): it names the node and tells where the udev rule goes.
    */
    static DeviceProblem describeDeniedAccess (const juce::String& devicePath, int error);

    /** Takes the exclusive advisory lock (flock) that keeps one updater per
        product on an open node: none, or the problem (inUse while another open
        file holds it).
    */
    static DeviceProblem lockNode (int fd, const juce::String& devicePath);

    /** Sets the report lengths and numbering of properties from a node's report
        descriptor; where the walk fails, the lengths stay unknown and their
        failure says so, naming the node.
    */
    static void applyReportDescriptor (const juce::String& devicePath, const std::uint8_t* descriptor, std::size_t size,
                                       LinuxHidDevice::Properties& properties);

private:
    //==============================================================================
    void handleMonitorEvents();
    bool makeMonitor (bool hearDaemon);
    void switchToDaemonEventsIfItRuns();
    void retryForUnfinishedNodes();

    struct RetryTimer : juce::Timer
    {
        std::function<void()> onTimer;
        void timerCallback() override { stopTimer(); onTimer(); }
    };
    DeviceProblem describeOpenFailure (const juce::String& devicePath, int error);

    // libudev objects are not thread-safe; every call on them holds this lock.
    std::mutex udevLock;
    std::unique_ptr<udev, UdevUnref> context;
    std::unique_ptr<udev_monitor, UdevUnref> monitor;
    bool monitorHearsDaemon = false;
    RetryTimer retryTimer;
    std::atomic<int> retriesLeft { unfinishedNodeRetries };

    Listener* listener = nullptr;
    std::unique_ptr<MessageLoopFdWatcher> watcher;

    DeviceProblem lastOpenFailure;

    JUCE_DECLARE_WEAK_REFERENCEABLE (LinuxHidPlatform)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LinuxHidPlatform)
};

/** The platform HidPlatform::createDefault() makes on Linux. */
std::unique_ptr<HidPlatform> createLinuxHidPlatform();
