// The Windows backend against what wine's HID stack offers: wine always shows
// two HID devices of its own, a mouse and a keyboard of vendor 845e, which no
// headless run moves or types on.
#include "interfaces/hid/windows/DeviceChangeNotifier.h"
#include "interfaces/hid/windows/WindowsHidPlatform.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <dbt.h>

#include <BuildSettings.h>

#include <gtest/gtest.h>

#include <set>
#include <utility>

namespace
{
    // Runs WindowsHidPlatform against the devices the system lists: opening and identifying them,
    // the reasons kept for failed opens, the hold an open device has on its path, device-change
    // messages and the default platform. openAll collects opened devices; findNotifierWindow and
    // CountingListener let a test send window messages by hand and count what reaches the
    // listener. isWine looks for an export that wine's ntdll.dll has and Windows' own lacks, and
    // only the first test skips on it.
    bool isWine()
    {
        return GetProcAddress (GetModuleHandleA ("ntdll.dll"), "wine_get_version") != nullptr;
    }

    // Owns its device, so a device stays open for as long as its entry keeps the pointer.
    struct Opened
    {
        juce::String path;
        std::unique_ptr<HidDevice> device;
        std::uint16_t vendorId = 0, productId = 0;
    };

    /** Every present HID device that opens, with its identifiers. */
    std::vector<Opened> openAll (WindowsHidPlatform& platform)
    {
        std::vector<Opened> all;

        for (const auto& path : platform.enumerateDevicePaths())
        {
            // An enumerated slot may hold no path; opening it would fail and trip the expectation
            // below.
            if (path.isEmpty())
                continue;

            Opened o { path, platform.open (path) };
            EXPECT_NE (o.device, nullptr) << platform.getLastOpenFailure().describe();

            if (o.device != nullptr)
            {
                EXPECT_TRUE (o.device->getIdentifiers (o.vendorId, o.productId)) << path;
                all.push_back (std::move (o));
            }
        }

        return all;
    }

    struct CountingListener : HidPlatform::Listener
    {
        void hidDeviceArrived() override { ++arrivals; }
        void hidDeviceRemoved() override { ++removals; }
        int arrivals = 0, removals = 0;
    };

    HWND findNotifierWindow()
    {
        // Matches both class and title. FindWindowA looks through top-level windows, hidden ones
        // included, but not message-only ones.
        return FindWindowA (DeviceChangeNotifier::className, DeviceChangeNotifier::className);
    }
}

TEST (WindowsHidPlatform, OpensWinesOwnDevicesReadsTheirLengthsAndTakesNoneForTheProduct)
{
    if (! isWine())
        GTEST_SKIP() << "wine's own HID devices are looked for";

    WindowsHidPlatform platform;
    std::set<std::pair<int, int>> found;

    for (auto& o : openAll (platform))
    {
        found.insert ({ o.vendorId, o.productId });
        EXPECT_TRUE (o.path.startsWithIgnoreCase ("\\\\?\\hid#")) << o.path;
        EXPECT_FALSE (o.vendorId == BuildSettings::usbVendorId && o.productId == BuildSettings::usbProductId) << o.path;

        // What the path names agrees with what the opened device says.
        std::uint16_t vendor = 0, product = 0;
        EXPECT_TRUE (platform.getIdentifiersWithoutOpening (o.path, vendor, product)) << o.path;
        EXPECT_EQ (std::make_pair (vendor, product), std::make_pair (o.vendorId, o.productId)) << o.path;

        int input = 0, output = 0;
        ASSERT_TRUE (o.device->getReportLengths (input, output)) << o.path;
        EXPECT_GT (input, 1) << o.path; // the identifier byte and at least one data byte
        EXPECT_GE (output, 0) << o.path;
        o.device.reset(); // closes with nothing pending
    }

    // A set holds each pair once, so the count is 0 or 1 even if several devices share the
    // identifiers.
    EXPECT_EQ (found.count ({ 0x845e, 0x0001 }), 1u) << "wine's HID mouse";
    EXPECT_EQ (found.count ({ 0x845e, 0x0002 }), 1u) << "wine's HID keyboard";
}

TEST (WindowsHidPlatform, AbsentPathsFailWithTheCallAndThePathInTheReason)
{
    WindowsHidPlatform platform;

    // A well-formed HID path, a device name and a file path, none of which exists: each has to get
    // as far as CreateFileA.
    for (const juce::String path : { "\\\\?\\hid#vid_fff0&pid_0004#0&0&0&0#{4d1e55b2-f16f-11cf-88cb-001111000030}",
                                     "\\\\.\\no-such-device",
                                     "C:\\no such folder\\device" })
    {
        EXPECT_EQ (platform.open (path), nullptr) << path;
        const auto problem = platform.getLastOpenFailure();
        // Only the start is compared, since the system's own reason follows it.
        EXPECT_TRUE (problem.describe().startsWith ("CreateFileA on " + path + ": ")) << problem.describe();
    }

    // The enumeration's and the notifier's failures are kept apart from an open's.
    EXPECT_TRUE (platform.getLastFailure().isEmpty()) << platform.getLastFailure();

    // An empty path records a reason of its own: the one before is not reported again.
    EXPECT_EQ (platform.open ({}), nullptr);
    // The loop's last failure named the path in the missing folder, so a stale record would show
    // up here as a different subject.
    EXPECT_EQ (platform.getLastOpenFailure().subject, "an empty device path") << platform.getLastOpenFailure().describe();
}

TEST (WindowsHidPlatform, AnOpenDeviceIsRefusedToASecondOpenerAsInUse)
{
    WindowsHidPlatform platform;
    juce::String path;

    for (const auto& p : platform.enumerateDevicePaths())
        if (p.isNotEmpty() && path.isEmpty())
            path = p;

    ASSERT_TRUE (path.isNotEmpty()) << "wine lists its HID mouse and keyboard";

    auto first = platform.open (path);
    ASSERT_NE (first, nullptr) << platform.getLastOpenFailure().describe();

    // The lock's name ignores the path's case, as Windows does.
    EXPECT_EQ (platform.open (path.toUpperCase()), nullptr);
    // Read before the next open, which may record a failure of its own.
    EXPECT_EQ (platform.getLastOpenFailure().kind, DeviceProblem::Kind::inUse) << platform.getLastOpenFailure().describe();
    EXPECT_EQ (platform.open (path), nullptr);

    // Destroying the device releases its hold, so the same path must open again on the next line.
    first = nullptr;
    EXPECT_NE (platform.open (path), nullptr) << platform.getLastOpenFailure().describe();
}

TEST (WindowsHidPlatform, NotifierWindowPassesArrivalsAndRemovalsToTheCurrentListenerOnly)
{
    WindowsHidPlatform platform;
    CountingListener first, second;
    // A notifier window left from elsewhere would be found in place of this platform's and spoil
    // the checks below.
    ASSERT_EQ (findNotifierWindow(), nullptr);

    platform.setListener (&first);
    const auto window = findNotifierWindow();
    ASSERT_NE (window, nullptr);
    EXPECT_FALSE (IsWindowVisible (window));
    EXPECT_TRUE (platform.isWatchingForChanges()) << platform.getLastFailure();

    // SendMessageA returns once the window has handled the message, so the counters can be checked
    // without pumping.
    EXPECT_EQ (SendMessageA (window, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, 0), 0);
    EXPECT_EQ (SendMessageA (window, WM_DEVICECHANGE, DBT_DEVICEREMOVECOMPLETE, 0), 0);
    // Counts as neither an arrival nor a removal: both counters are still 1 afterwards.
    EXPECT_EQ (SendMessageA (window, WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0), 0);
    EXPECT_EQ (first.arrivals, 1);
    EXPECT_EQ (first.removals, 1);

    platform.setListener (&second);
    EXPECT_EQ (findNotifierWindow(), window) << "one window for the platform's whole watch";
    SendMessageA (window, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, 0);
    EXPECT_EQ (second.arrivals, 1);
    EXPECT_EQ (first.arrivals, 1);

    // Ends the watch and also detaches the listeners, which are declared after the platform and so
    // are destroyed before it.
    platform.setListener (nullptr);
    EXPECT_EQ (findNotifierWindow(), nullptr);
    EXPECT_FALSE (platform.isWatchingForChanges());
}

TEST (WindowsHidPlatform, IsTheDefaultPlatformWithoutTheVirtualDevice)
{
    // Saved because the variable belongs to the whole process. It is unset only while the platform
    // is created, then put back for later tests if it had a value.
    const auto previous = juce::SystemStats::getEnvironmentVariable ("REFLASHOR_DEVICE", {});
    ::unsetenv ("REFLASHOR_DEVICE");
    const auto platform = HidPlatform::createDefault();
    if (previous.isNotEmpty())
        ::setenv ("REFLASHOR_DEVICE", previous.toRawUTF8(), 1);

    // The cast gives null for another platform type and for no platform at all, so either fails
    // here.
    EXPECT_NE (dynamic_cast<WindowsHidPlatform*> (platform.get()), nullptr);
}
