/*
 * Finds hidraw nodes through libudev, opens them as LinuxHidDevice objects and tells a listener
 * when one comes or goes. A search lists the nodes under udevLock and, if it left any out, arms
 * retryTimer, whose callback reports an arrival so that the listener can search again. Monitor
 * events take the other path: the message loop's watcher calls handleMonitorEvents(), which drains
 * the monitor under the lock and calls the listener after letting it go. Opening runs in a fixed
 * order, namely open, lock, identifiers, report lengths, device, and the step that fails leaves
 * its problem in lastOpenFailure.
 */
#include "interfaces/hid/linux/LinuxHidPlatform.h"

#include "interfaces/hid/linux/HidReportDescriptor.h"
#include "interfaces/hid/linux/LinuxHidDevice.h"
#include "interfaces/hid/linux/MessageLoopFdWatcher.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <libudev.h>
#include <linux/hidraw.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    void setDescriptorFlags (int fd)
    {
        // The monitor is drained until it runs dry, so it must not block; and no
        // descriptor of ours is handed to a program we might start.
        ::fcntl (fd, F_SETFL, ::fcntl (fd, F_GETFL) | O_NONBLOCK);
        ::fcntl (fd, F_SETFD, ::fcntl (fd, F_GETFD) | FD_CLOEXEC);
    }

    /** "CALL on PATH: error text", the shape of every backend's failure. */
    juce::String callFailure (const juce::String& call, const juce::String& devicePath, int error)
    {
        return call + " on " + devicePath + ": " + juce::String (std::strerror (error));
    }

    DeviceProblem problemOf (DeviceProblem::Kind kind, const juce::String& call, const juce::String& devicePath, int error,
                             const juce::String& whatToDo = {})
    {
        return DeviceProblem::make (kind, call, devicePath, std::strerror (error), whatToDo);
    }
}

//==============================================================================
void UdevUnref::operator() (udev* u) const noexcept                 { udev_unref (u); }
void UdevUnref::operator() (udev_monitor* m) const noexcept         { udev_monitor_unref (m); }
void UdevUnref::operator() (udev_enumerate* e) const noexcept       { udev_enumerate_unref (e); }
void UdevUnref::operator() (udev_device* d) const noexcept          { udev_device_unref (d); }
void UdevUnref::operator() (udev_queue* q) const noexcept           { udev_queue_unref (q); }

//==============================================================================
LinuxHidPlatform::LinuxHidPlatform()
    : context (udev_new())
{
    // The timer stops itself before it calls this, so each firing is a single retry. Only a search
    // that again leaves out a node starts it once more.
    retryTimer.onTimer = [this] { retryForUnfinishedNodes(); };

    // Without a context the searches come back empty and no monitor is made, but open() still
    // works, as it needs no libudev.
    if (context == nullptr)
        return;

    // The daemon's events come once it has set the node's permissions; without
    // a daemon there are none, and the kernel's are all there is.
    makeMonitor (isUdevDaemonRunning (*context));
}

// Replaces the monitor only after every step has succeeded, so on false the previous monitor and
// monitorHearsDaemon are unchanged. Once other threads can reach the platform, the caller must
// hold udevLock and must have dropped the watcher, because the assignment lets go of the old
// monitor and its descriptor.
bool LinuxHidPlatform::makeMonitor (bool hearDaemon)
{
    std::unique_ptr<udev_monitor, UdevUnref> made (udev_monitor_new_from_netlink (context.get(), hearDaemon ? "udev" : "kernel"));

    // The filter goes in before receiving is enabled, so that events of other subsystems don't
    // queue up.
    if (made == nullptr
        || udev_monitor_filter_add_match_subsystem_devtype (made.get(), "hidraw", nullptr) < 0
        || udev_monitor_enable_receiving (made.get()) < 0
        || udev_monitor_get_fd (made.get()) < 0)
        return false;

    setDescriptorFlags (udev_monitor_get_fd (made.get()));
    monitor = std::move (made);
    monitorHearsDaemon = hearDaemon;
    return true;
}

LinuxHidPlatform::~LinuxHidPlatform()
{
    // The timer's callback captures this, so it must not fire while the members are being torn
    // down.
    retryTimer.stopTimer();

    // Stop watching before the monitor's descriptor goes.
    watcher.reset();
}

//==============================================================================
std::vector<juce::String> LinuxHidPlatform::enumerateDevicePaths()
{
    int numSkipped = 0;
    std::vector<juce::String> paths;

    {
        const std::lock_guard<std::mutex> lock (udevLock);

        if (context == nullptr)
            return {};

        // Asked at each search: the daemon may have started or stopped meanwhile.
        paths = listDeviceNodes (*context, "hidraw", isUdevDaemonRunning (*context), &numSkipped);
    }

    // A node the daemon hasn't finished yet: its own event may have been one
    // we could not hear (the kernel's came first), so look again shortly.
    if (numSkipped == 0)
    {
        // A search that found every node finished restores the full allowance, so the limit counts
        // only consecutive searches that left something out.
        retriesLeft = unfinishedNodeRetries;
    }
    else if (retriesLeft > 0)
    {
        // 80 retries of 250 ms each give the daemon about 20 s; after that a node that stays
        // unfinished causes no more searches by itself.
        --retriesLeft;
        const juce::WeakReference<LinuxHidPlatform> self (this);
        // The listener and the timer are handled on the message thread, so a search on another
        // thread leaves both alone and posts this instead. By the time it runs the platform may
        // have been deleted, which the weak reference shows, or the listener cleared. A timer
        // already running is left as it is, since starting it again would push the retry back.
        juce::MessageManager::callAsync ([self]
        {
            if (auto* platform = self.get())
                if (platform->listener != nullptr && ! platform->retryTimer.isTimerRunning())
                    platform->retryTimer.startTimer (unfinishedNodeRetryMs);
        });
    }

    return paths;
}

void LinuxHidPlatform::retryForUnfinishedNodes()
{
    // Done before the listener is told, so that a search it starts already has the daemon's events
    // behind it if the daemon has come up.
    switchToDaemonEventsIfItRuns();

    if (listener != nullptr)
        listener->hidDeviceArrived();
}

// Goes one way only: once the monitor hears the daemon, this returns at once and nothing switches
// it back. It takes udevLock itself, so callers must not hold it.
void LinuxHidPlatform::switchToDaemonEventsIfItRuns()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (monitorHearsDaemon || context == nullptr)
        return;

    {
        const std::lock_guard<std::mutex> lock (udevLock);

        if (! isUdevDaemonRunning (*context))
            return;

        const bool watching = watcher != nullptr;
        // The watcher goes first because makeMonitor() may close the descriptor it watches.
        // Whether there was one is remembered, so that a platform without a listener doesn't start
        // watching here.
        watcher.reset();

        if (! makeMonitor (true))
        {
            // Keep the kernel's events rather than none.
            if (watching && monitor != nullptr)
                watcher = std::make_unique<MessageLoopFdWatcher> (getMonitorFd(), [this] { handleMonitorEvents(); });

            return;
        }

        if (watching)
            watcher = std::make_unique<MessageLoopFdWatcher> (getMonitorFd(), [this] { handleMonitorEvents(); });
    }
}

bool LinuxHidPlatform::isUdevDaemonRunning (udev& udevContext)
{
    // libudev's own answer (the daemon's control socket is there), rather than
    // a path of ours that a later udev might move.
    const std::unique_ptr<udev_queue, UdevUnref> queue (udev_queue_new (&udevContext));
    // The call gives a positive number only for a running daemon; a queue that can't be made
    // counts as no daemon, so that the search then lists every node.
    return queue != nullptr && udev_queue_get_udev_is_active (queue.get()) > 0;
}

std::vector<juce::String> LinuxHidPlatform::listDeviceNodes (udev& udevContext, const char* subsystem, bool skipUninitialised,
                                                             int* numSkipped)
{
    if (numSkipped != nullptr)
        *numSkipped = 0;

    // The number is the sort key because names sort wrongly as text: hidraw10 would come before
    // hidraw2, whereas 2 sorts before 10. A device without a number gets LONG_MAX and goes last.
    std::vector<std::pair<long, juce::String>> nodes;
    const std::unique_ptr<udev_enumerate, UdevUnref> enumeration (udev_enumerate_new (&udevContext));

    if (enumeration == nullptr)
        return {};

    udev_enumerate_add_match_subsystem (enumeration.get(), subsystem);
    udev_enumerate_scan_devices (enumeration.get());

    udev_list_entry* entry;

    udev_list_entry_foreach (entry, udev_enumerate_get_list_entry (enumeration.get()))
    {
        const std::unique_ptr<udev_device, UdevUnref> device (udev_device_new_from_syspath (&udevContext, udev_list_entry_get_name (entry)));

        if (device == nullptr)
            continue;

        const char* node = udev_device_get_devnode (device.get());
        const char* number = udev_device_get_sysnum (device.get());

        // A device without a node can't be opened, and it isn't counted as skipped either, so it
        // causes no retries.
        if (node == nullptr)
            continue;

        if (! skipUninitialised || udev_device_get_is_initialized (device.get()) > 0)
            nodes.emplace_back (number != nullptr ? std::strtol (number, nullptr, 10) : LONG_MAX, juce::String (node));
        else if (numSkipped != nullptr)
            ++*numSkipped;
    }

    std::sort (nodes.begin(), nodes.end());

    std::vector<juce::String> paths;
    paths.reserve (nodes.size());

    for (auto& node : nodes)
        paths.push_back (node.second);

    return paths;
}

std::unique_ptr<HidDevice> LinuxHidPlatform::open (const juce::String& devicePath)
{
    const auto fail = [&] (DeviceProblem problem) -> std::unique_ptr<HidDevice>
    {
        lastOpenFailure = std::move (problem);
        return nullptr;
    };

    if (devicePath.isEmpty())
        return fail (DeviceProblem::make (DeviceProblem::Kind::other, "open", "an empty device path", "no device path given"));

    // Non-blocking, because LinuxHidDevice reads until the node answers EAGAIN and does its
    // waiting in poll(). O_CLOEXEC also matters for the lock below: a child process that inherited
    // the descriptor would keep the product locked after this process had closed it.
    FileDescriptor node (::open (devicePath.toRawUTF8(), O_RDWR | O_NONBLOCK | O_CLOEXEC));

    if (! node.isValid())
        return fail (describeOpenFailure (devicePath, errno));

    // One updater per product: an advisory lock that every updater takes on
    // the node, whoever runs it. It belongs to this open file (and its
    // duplicates) and goes when the last of them closes, at the process's end
    // at the latest.
    if (const auto locked = lockNode (node.get(), devicePath); locked.exists())
        return fail (locked);

    hidraw_devinfo info {};

    if (::ioctl (node.get(), HIDIOCGRAWINFO, &info) < 0)
        return fail (problemOf (DeviceProblem::Kind::descriptor, "HIDIOCGRAWINFO", devicePath, errno));

    LinuxHidDevice::Properties properties;
    // hidraw declares both identifiers as signed 16-bit numbers, so 0xFFF0 arrives as -16; the
    // cast turns it back into 0xFFF0.
    properties.vendorId = (std::uint16_t) info.vendor;
    properties.productId = (std::uint16_t) info.product;
    properties.isHidrawNode = true;

    // Without a descriptor the lengths stay unknown, and the device says why.
    int descriptorSize = 0;
    hidraw_report_descriptor descriptor {};

    if (::ioctl (node.get(), HIDIOCGRDESCSIZE, &descriptorSize) < 0)
    {
        properties.lengthsFailure = callFailure ("HIDIOCGRDESCSIZE", devicePath, errno);
    }
    else
    {
        // The kernel reads size to know how many bytes to copy, so it must be set before
        // HIDIOCGRDESC. The limit keeps it within the value array.
        descriptor.size = (std::uint32_t) juce::jlimit (0, HID_MAX_DESCRIPTOR_SIZE, descriptorSize);

        if (::ioctl (node.get(), HIDIOCGRDESC, &descriptor) < 0)
            properties.lengthsFailure = callFailure ("HIDIOCGRDESC", devicePath, errno);
        else
            applyReportDescriptor (devicePath, descriptor.value, descriptor.size, properties);
    }

    juce::String failedCall;
    int error = 0;
    // node is moved from here on: the device owns the descriptor and the lock with it, and a
    // failed create() closes it, which frees the product again.
    auto device = LinuxHidDevice::create (std::move (node), properties, &failedCall, &error);

    if (device == nullptr)
        return fail (problemOf (DeviceProblem::Kind::other, failedCall, devicePath, error));

    return device;
}

// Never waits for the lock: LOCK_NB makes a held one fail at once with EWOULDBLOCK. As flock()
// ties the lock to the open file and not to the process, a second open() of the same node in this
// process is refused as inUse too, for as long as the first device lives.
DeviceProblem LinuxHidPlatform::lockNode (int fd, const juce::String& devicePath)
{
    int result;

    do
    {
        result = ::flock (fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);

    if (result == 0)
        return {};

    // Copied at once, since building the problem's text may make calls that change errno.
    const int error = errno;

    if (error == EWOULDBLOCK)
        return problemOf (DeviceProblem::Kind::inUse, "flock", devicePath, error, DeviceProblem::inUseWhatToDo());

    return problemOf (DeviceProblem::Kind::other, "flock", devicePath, error);
}

DeviceProblem LinuxHidPlatform::getLastOpenFailure() const
{
    // Meaningful right after open() has returned nullptr; a successful open leaves the earlier
    // problem in place.
    return lastOpenFailure;
}

void LinuxHidPlatform::applyReportDescriptor (const juce::String& devicePath, const std::uint8_t* descriptor, std::size_t size,
                                              LinuxHidDevice::Properties& properties)
{
    if (const auto lengths = HidReportDescriptor::measure (descriptor, size))
    {
        properties.inputLength = lengths->input;
        properties.outputLength = lengths->output;
        properties.numberedReports = lengths->numbered;
        return;
    }

    // The lengths in properties keep their defaults, but a text here makes getReportLengths()
    // return false, so callers don't take those defaults for measured values. The open itself
    // still succeeds.
    properties.lengthsFailure = "walk the report descriptor on " + devicePath + ": its "
                              + juce::String ((int) size) + " bytes do not describe whole reports";
}

void LinuxHidPlatform::setListener (Listener* newListener)
{
    JUCE_ASSERT_MESSAGE_THREAD

    listener = newListener;

    // Clearing the listener ends both sources of callbacks, the watcher and the retry timer.
    // Swapping one listener for another keeps the existing watcher, whose callback looks up the
    // current listener each time.
    if (listener == nullptr)
    {
        watcher.reset();
        retryTimer.stopTimer();
    }
    else if (watcher == nullptr && monitor != nullptr)
        watcher = std::make_unique<MessageLoopFdWatcher> (getMonitorFd(), [this] { handleMonitorEvents(); });
}

int LinuxHidPlatform::getMonitorFd() const
{
    return monitor != nullptr ? udev_monitor_get_fd (monitor.get()) : -1;
}

//==============================================================================
void LinuxHidPlatform::handleMonitorEvents()
{
    const juce::WeakReference<LinuxHidPlatform> self (this);
    // The actions are collected first and delivered after the lock is released: a listener may
    // well search from its callback, and enumerateDevicePaths() takes the same non-recursive
    // udevLock, which would deadlock.
    std::vector<juce::String> actions;

    {
        const std::lock_guard<std::mutex> lock (udevLock);

        for (;;)
        {
            const std::unique_ptr<udev_device, UdevUnref> device (udev_monitor_receive_device (monitor.get()));

            if (device == nullptr)
                break;

            // The text belongs to the device, which is let go at the end of this pass, so it is
            // copied.
            if (const char* a = udev_device_get_action (device.get()))
                actions.emplace_back (a);
        }
    }

    // The daemon may have started since the monitor was made: from now on its
    // events, which come once a node is finished, are the ones to hear.
    // (This may replace the watcher whose callback this is, which it allows.)
    switchToDaemonEventsIfItRuns();

    for (const auto& action : actions)
    {
        // A listener may replace itself, or delete the platform, from its callback.
        if (listener == nullptr)
            continue;

        if (action == "add")
            listener->hidDeviceArrived();
        else if (action == "remove") // may carry no devnode, which isn't needed here
            listener->hidDeviceRemoved();

        // Checked after each callback and before listener is read again, as that member is gone if
        // the callback deleted the platform.
        if (self == nullptr)
            return;
    }
}

//==============================================================================
DeviceProblem LinuxHidPlatform::describeOpenFailure (const juce::String& devicePath, int error)
{
    if (error == EACCES || error == EPERM)
        return describeDeniedAccess (devicePath, error);

    return problemOf (DeviceProblem::Kind::other, "open", devicePath, error);
}

// Works for a node the user may not open, since stat() needs no rights on the node itself. The
// node's device number leads to its udev device, and from there to the hid parent that carries
// HID_ID.
bool LinuxHidPlatform::getIdentifiersWithoutOpening (const juce::String& devicePath, std::uint16_t& vendorId, std::uint16_t& productId)
{
    struct stat status;

    // Only a device node has a meaningful st_rdev, and the lookup below asks for a character
    // device.
    if (::stat (devicePath.toRawUTF8(), &status) != 0 || ! S_ISCHR (status.st_mode))
        return false;

    const std::lock_guard<std::mutex> lock (udevLock);

    if (context == nullptr)
        return false;

    const std::unique_ptr<udev_device, UdevUnref> device (udev_device_new_from_devnum (context.get(), 'c', status.st_rdev));

    if (device == nullptr)
        return false;

    // The parent belongs to the device and goes with it.
    auto* hid = udev_device_get_parent_with_subsystem_devtype (device.get(), "hid", nullptr);
    const char* hidId = hid != nullptr ? udev_device_get_property_value (hid, "HID_ID") : nullptr;
    return hidId != nullptr && parseHidId (hidId, vendorId, productId);
}

// "0003:0000FFF0:00000004" gives vendor 0xFFF0 and product 0x0004; the bus is checked for form but
// not used. The outputs are written only on success.
bool LinuxHidPlatform::parseHidId (const juce::String& hidId, std::uint16_t& vendorId, std::uint16_t& productId)
{
    const auto fields = juce::StringArray::fromTokens (hidId, ":", {});

    if (fields.size() != 3)
        return false;

    // At most eight hex digits fit in 32 bits, so the conversion below can't overflow. The empty
    // case needs its own test because containsOnly() accepts an empty string.
    for (auto& field : fields)
        if (field.isEmpty() || field.length() > 8 || ! field.containsOnly ("0123456789abcdefABCDEF"))
            return false;

    // Unsigned, so that "FFFFFFFF" becomes a large number that the range check refuses; as a
    // signed -1 it would pass.
    const auto vendor = (std::uint32_t) fields[1].getHexValue32();
    const auto product = (std::uint32_t) fields[2].getHexValue32();

    if (vendor > 0xffff || product > 0xffff)
        return false;

    vendorId = (std::uint16_t) vendor;
    productId = (std::uint16_t) product;
    return true;
}

DeviceProblem LinuxHidPlatform::describeDeniedAccess (const juce::String& devicePath, int error)
{
    return problemOf (DeviceProblem::Kind::permission, "open", devicePath, error, DeviceProblem::permissionWhatToDoLinux());
}

//==============================================================================
std::unique_ptr<HidPlatform> createLinuxHidPlatform()
{
    return std::make_unique<LinuxHidPlatform>();
}
