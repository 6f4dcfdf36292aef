#include "interfaces/hid/linux/LinuxHidPlatform.h"

#include "BuildSettings.h"
#include "interfaces/hid/linux/HidReportDescriptor.h"
#include "interfaces/hid/linux/LinuxHidDevice.h"
#include "interfaces/hid/linux/MessageLoopFdWatcher.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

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
}

//==============================================================================
LinuxHidPlatform::LinuxHidPlatform (std::uint16_t vendorId, std::uint16_t productId)
    : productVendorId (vendorId),
      productProductId (productId)
{
    context = udev_new();

    if (context == nullptr)
        return;

    // "udev" rather than "kernel" events: they come once udev has set the node's permissions.
    monitor = udev_monitor_new_from_netlink (context, "udev");

    if (monitor != nullptr
        && (udev_monitor_filter_add_match_subsystem_devtype (monitor, "hidraw", nullptr) < 0
            || udev_monitor_enable_receiving (monitor) < 0
            || udev_monitor_get_fd (monitor) < 0))
    {
        udev_monitor_unref (monitor);
        monitor = nullptr;
    }

    if (monitor != nullptr)
        setDescriptorFlags (udev_monitor_get_fd (monitor));
}

LinuxHidPlatform::~LinuxHidPlatform()
{
    watcher.reset();

    if (monitor != nullptr)
        udev_monitor_unref (monitor);

    if (context != nullptr)
        udev_unref (context);
}

//==============================================================================
std::vector<juce::String> LinuxHidPlatform::enumerateDevicePaths()
{
    std::vector<std::pair<long, juce::String>> nodes;

    {
        const std::lock_guard<std::mutex> lock (udevLock);

        if (context == nullptr)
            return {};

        auto* enumeration = udev_enumerate_new (context);

        if (enumeration == nullptr)
            return {};

        udev_enumerate_add_match_subsystem (enumeration, "hidraw");
        udev_enumerate_scan_devices (enumeration);

        udev_list_entry* entry;

        udev_list_entry_foreach (entry, udev_enumerate_get_list_entry (enumeration))
        {
            auto* device = udev_device_new_from_syspath (context, udev_list_entry_get_name (entry));

            if (device == nullptr)
                continue;

            const char* node = udev_device_get_devnode (device);
            const char* number = udev_device_get_sysnum (device);

            if (node != nullptr && udev_device_get_is_initialized (device) > 0)
                nodes.emplace_back (number != nullptr ? std::strtol (number, nullptr, 10) : LONG_MAX, juce::String (node));

            udev_device_unref (device);
        }

        udev_enumerate_unref (enumeration);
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
    if (devicePath.isEmpty())
        return nullptr;

    const int fd = ::open (devicePath.toRawUTF8(), O_RDWR | O_NONBLOCK | O_CLOEXEC);

    if (fd < 0)
    {
        if (errno == EACCES || errno == EPERM)
            noteDeniedAccess (devicePath);

        return nullptr;
    }

    hidraw_devinfo info {};

    if (::ioctl (fd, HIDIOCGRAWINFO, &info) < 0)
    {
        ::close (fd); // not a hidraw node
        return nullptr;
    }

    LinuxHidDevice::Properties properties;
    properties.vendorId = (std::uint16_t) info.vendor;
    properties.productId = (std::uint16_t) info.product;
    properties.isHidrawNode = true;

    int descriptorSize = 0;
    hidraw_report_descriptor descriptor {};

    if (::ioctl (fd, HIDIOCGRDESCSIZE, &descriptorSize) == 0
        && descriptorSize >= 0 && descriptorSize <= HID_MAX_DESCRIPTOR_SIZE)
    {
        descriptor.size = (std::uint32_t) descriptorSize;

        if (::ioctl (fd, HIDIOCGRDESC, &descriptor) == 0)
        {
            if (const auto lengths = HidReportDescriptor::measure (descriptor.value, descriptor.size))
            {
                properties.lengthsKnown = true;
                properties.inputLength = lengths->input;
                properties.outputLength = lengths->output;
                properties.numberedReports = lengths->numbered;
            }
        }
    }

    return LinuxHidDevice::create (fd, properties);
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
    return monitor != nullptr ? udev_monitor_get_fd (monitor) : -1;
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
            auto* device = udev_monitor_receive_device (monitor);

            if (device == nullptr)
                return;

            if (const char* a = udev_device_get_action (device))
                action = a;

            udev_device_unref (device);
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
void LinuxHidPlatform::noteDeniedAccess (const juce::String& devicePath)
{
    std::uint16_t vendorId = 0, productId = 0;

    if (! readIdentifiersWithoutOpening (devicePath, vendorId, productId)
        || vendorId != productVendorId || productId != productProductId)
        return;

    {
        const std::lock_guard<std::mutex> lock (noteLock);

        if (! nodesNoted.insert (devicePath).second)
            return; // once per node, not on every search
    }

    std::fprintf (stderr, "%s\n", describeDeniedAccess (devicePath, vendorId, productId).toRawUTF8());
    std::fflush (stderr);
}

bool LinuxHidPlatform::readIdentifiersWithoutOpening (const juce::String& devicePath, std::uint16_t& vendorId, std::uint16_t& productId)
{
    struct stat status;

    if (::stat (devicePath.toRawUTF8(), &status) != 0 || ! S_ISCHR (status.st_mode))
        return false;

    const std::lock_guard<std::mutex> lock (udevLock);

    if (context == nullptr)
        return false;

    auto* device = udev_device_new_from_devnum (context, 'c', status.st_rdev);

    if (device == nullptr)
        return false;

    // The parent belongs to the device and goes with it.
    auto* hid = udev_device_get_parent_with_subsystem_devtype (device, "hid", nullptr);
    const char* hidId = hid != nullptr ? udev_device_get_property_value (hid, "HID_ID") : nullptr;
    const bool found = hidId != nullptr && parseHidId (hidId, vendorId, productId);

    udev_device_unref (device);
    return found;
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
    return "Reflashor: no permission to open " + devicePath + " (USB device " + hex4 (vendorId) + ":" + hex4 (productId)
         + "). Install the udev rule 69-reflashor.rules and reload udev, as \"Access for ordinary users\" in the README says.";
}

//==============================================================================
std::unique_ptr<HidPlatform> createLinuxHidPlatform()
{
    return std::make_unique<LinuxHidPlatform> (BuildSettings::usbVendorId, BuildSettings::usbProductId);
}
