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

    juce::String hex4 (std::uint16_t value)
    {
        return juce::String::toHexString ((int) value).paddedLeft ('0', 4);
    }

    /** "CALL on PATH: error text", or "open PATH: error text". */
    juce::String callFailure (const juce::String& call, const juce::String& devicePath, int error)
    {
        return call + (call == "open" ? " " : " on ") + devicePath + ": " + juce::String (std::strerror (error));
    }

    const char* const standardLengthsNote = "; using the standard 65-byte reports";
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
    if (context == nullptr)
        return;

    // The daemon's events come once it has set the node's permissions; without
    // a daemon there are none, and the kernel's are all there is.
    monitor.reset (udev_monitor_new_from_netlink (context.get(), isUdevDaemonRunning (*context) ? "udev" : "kernel"));

    if (monitor != nullptr
        && (udev_monitor_filter_add_match_subsystem_devtype (monitor.get(), "hidraw", nullptr) < 0
            || udev_monitor_enable_receiving (monitor.get()) < 0
            || udev_monitor_get_fd (monitor.get()) < 0))
        monitor.reset();

    if (monitor != nullptr)
        setDescriptorFlags (udev_monitor_get_fd (monitor.get()));
}

LinuxHidPlatform::~LinuxHidPlatform()
{
    // Stop watching before the monitor's descriptor goes.
    watcher.reset();
}

//==============================================================================
std::vector<juce::String> LinuxHidPlatform::enumerateDevicePaths()
{
    const std::lock_guard<std::mutex> lock (udevLock);

    if (context == nullptr)
        return {};

    // Asked at each search: the daemon may have started or stopped meanwhile.
    return listDeviceNodes (*context, "hidraw", isUdevDaemonRunning (*context));
}

bool LinuxHidPlatform::isUdevDaemonRunning (udev& udevContext)
{
    // libudev's own answer (the daemon's control socket is there), rather than
    // a path of ours that a later udev might move.
    const std::unique_ptr<udev_queue, UdevUnref> queue (udev_queue_new (&udevContext));
    return queue != nullptr && udev_queue_get_udev_is_active (queue.get()) > 0;
}

std::vector<juce::String> LinuxHidPlatform::listDeviceNodes (udev& udevContext, const char* subsystem, bool skipUninitialised)
{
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

        if (node != nullptr && (! skipUninitialised || udev_device_get_is_initialized (device.get()) > 0))
            nodes.emplace_back (number != nullptr ? std::strtol (number, nullptr, 10) : LONG_MAX, juce::String (node));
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
    const auto fail = [&] (juce::String reason) -> std::unique_ptr<HidDevice>
    {
        lastOpenFailure = std::move (reason);
        return nullptr;
    };

    if (devicePath.isEmpty())
        return fail ("open: no device path");

    FileDescriptor node (::open (devicePath.toRawUTF8(), O_RDWR | O_NONBLOCK | O_CLOEXEC));

    if (! node.isValid())
        return fail (describeOpenFailure (devicePath, errno));

    hidraw_devinfo info {};

    if (::ioctl (node.get(), HIDIOCGRAWINFO, &info) < 0)
        return fail (callFailure ("HIDIOCGRAWINFO", devicePath, errno));

    LinuxHidDevice::Properties properties;
    properties.vendorId = (std::uint16_t) info.vendor;
    properties.productId = (std::uint16_t) info.product;
    properties.isHidrawNode = true;

    // Without a descriptor the properties keep the standard lengths, and say so.
    int descriptorSize = 0;
    hidraw_report_descriptor descriptor {};

    if (::ioctl (node.get(), HIDIOCGRDESCSIZE, &descriptorSize) < 0)
    {
        properties.openWarning = callFailure ("HIDIOCGRDESCSIZE", devicePath, errno) + standardLengthsNote;
    }
    else
    {
        descriptor.size = (std::uint32_t) juce::jlimit (0, HID_MAX_DESCRIPTOR_SIZE, descriptorSize);

        if (::ioctl (node.get(), HIDIOCGRDESC, &descriptor) < 0)
            properties.openWarning = callFailure ("HIDIOCGRDESC", devicePath, errno) + standardLengthsNote;
        else
            applyReportDescriptor (devicePath, descriptor.value, descriptor.size, properties);
    }

    auto device = LinuxHidDevice::create (std::move (node), properties);

    if (device == nullptr)
        return fail (callFailure ("eventfd, dup or a writer thread", devicePath, errno));

    return device;
}

juce::String LinuxHidPlatform::getLastOpenFailure() const
{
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

    properties.inputLength = properties.outputLength = standardReportLength;
    properties.numberedReports = false;
    properties.openWarning = "the report descriptor of " + devicePath + " (" + juce::String ((int) size)
                           + " bytes) cannot be walked" + standardLengthsNote;
}

void LinuxHidPlatform::setListener (Listener* newListener)
{
    JUCE_ASSERT_MESSAGE_THREAD

    listener = newListener;

    if (listener == nullptr)
        watcher.reset();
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

    for (;;)
    {
        juce::String action;

        {
            const std::lock_guard<std::mutex> lock (udevLock);
            const std::unique_ptr<udev_device, UdevUnref> device (udev_monitor_receive_device (monitor.get()));

            if (device == nullptr)
                return;

            if (const char* a = udev_device_get_action (device.get()))
                action = a;
        }

        // A listener may replace itself, or delete the platform, from its callback.
        if (listener == nullptr)
            continue;

        if (action == "add")
            listener->hidDeviceArrived();
        else if (action == "remove") // may carry no devnode, which isn't needed here
            listener->hidDeviceRemoved();

        if (self == nullptr)
            return;
    }
}

//==============================================================================
juce::String LinuxHidPlatform::describeOpenFailure (const juce::String& devicePath, int error)
{
    std::uint16_t vendorId = 0, productId = 0;

    if ((error == EACCES || error == EPERM) && getIdentifiersWithoutOpening (devicePath, vendorId, productId))
        return describeDeniedAccess (devicePath, vendorId, productId);

    return callFailure ("open", devicePath, error);
}

bool LinuxHidPlatform::getIdentifiersWithoutOpening (const juce::String& devicePath, std::uint16_t& vendorId, std::uint16_t& productId)
{
    struct stat status;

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

bool LinuxHidPlatform::parseHidId (const juce::String& hidId, std::uint16_t& vendorId, std::uint16_t& productId)
{
    const auto fields = juce::StringArray::fromTokens (hidId, ":", {});

    if (fields.size() != 3)
        return false;

    for (auto& field : fields)
        if (field.isEmpty() || field.length() > 8 || ! field.containsOnly ("0123456789abcdefABCDEF"))
            return false;

    const auto vendor = (std::uint32_t) fields[1].getHexValue32();
    const auto product = (std::uint32_t) fields[2].getHexValue32();

    if (vendor > 0xffff || product > 0xffff)
        return false;

    vendorId = (std::uint16_t) vendor;
    productId = (std::uint16_t) product;
    return true;
}

juce::String LinuxHidPlatform::describeDeniedAccess (const juce::String& devicePath, std::uint16_t vendorId, std::uint16_t productId)
{
    return "no permission to open " + devicePath + " (USB device " + hex4 (vendorId) + ":" + hex4 (productId)
         + "). Install the udev rule 69-reflashor.rules and reload udev, as \"Access for ordinary users\" in the README says.";
}

//==============================================================================
std::unique_ptr<HidPlatform> createLinuxHidPlatform()
{
    return std::make_unique<LinuxHidPlatform>();
}
