// The hidraw platform on this machine, which may have no hidraw devices and no
// running udev.
#include "interfaces/hid/linux/LinuxHidPlatform.h"

#include "LinuxTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace
{
    struct CountingListener : HidPlatform::Listener
    {
        void hidDeviceArrived() override { ++arrivals; }
        void hidDeviceRemoved() override { ++removals; }

        int arrivals = 0, removals = 0;
    };
}

//==============================================================================
TEST (LinuxHidPlatform, EnumerationListsHidrawNodesInNumberOrder)
{
    auto platform = createLinuxHidPlatform();
    ASSERT_NE (platform, nullptr);

    // What the kernel has, read without udev.
    juce::StringArray present;

    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/sys/class/hidraw"), false, "hidraw*", juce::File::findFilesAndDirectories))
        present.add ("/dev/" + entry.getFile().getFileName());

    const auto paths = platform->enumerateDevicePaths();
    EXPECT_LE (paths.size(), (std::size_t) present.size());

    for (std::size_t i = 0; i < paths.size(); ++i)
    {
        EXPECT_TRUE (present.contains (paths[i])) << paths[i];

        if (i > 0)
        {
            EXPECT_LT (paths[i - 1].fromLastOccurrenceOf ("hidraw", false, false).getIntValue(),
                       paths[i].fromLastOccurrenceOf ("hidraw", false, false).getIntValue());
        }
    }
}

TEST (LinuxHidPlatform, OpenRefusesWhatIsNotAHidrawNodeAndLeaksNothing)
{
    LinuxHidPlatform platform (0xfff0, 0x0004);
    const auto folder = juce::File::createTempFile ("reflashor-hid");
    ASSERT_TRUE (folder.createDirectory());
    const auto plainFile = folder.getChildFile ("hidraw0");
    ASSERT_TRUE (plainFile.replaceWithText ("not a device"));

    const int before = LinuxTestSupport::countOpenDescriptors();

    for (const auto& path : { juce::String(), juce::String ("/dev/hidraw-none"), juce::String ("/dev/null"),
                              plainFile.getFullPathName(), folder.getFullPathName() })
        EXPECT_EQ (platform.open (path), nullptr) << path;

    EXPECT_EQ (LinuxTestSupport::countOpenDescriptors(), before);
    folder.deleteRecursively();
}

TEST (LinuxHidPlatform, TheMonitorIsWatchedExactlyWhileAListenerIsSet)
{
    CountingListener first, second;
    int monitorFd = -1;

    {
        LinuxHidPlatform platform (0xfff0, 0x0004);

        if (! platform.hasMonitor())
        {
            // Without udev the platform still works, it only hears of no changes.
            platform.setListener (&first);
            EXPECT_FALSE (platform.isWatchingForChanges());
            platform.setListener (nullptr);
            return;
        }

        monitorFd = platform.getMonitorFd();
        EXPECT_FALSE (LinuxTestSupport::isWatchedByTheMessageLoop (monitorFd)) << "nothing is watched before a listener is set";

        platform.setListener (&first);
        EXPECT_TRUE (LinuxTestSupport::isWatchedByTheMessageLoop (monitorFd));

        platform.setListener (&second);
        EXPECT_TRUE (LinuxTestSupport::isWatchedByTheMessageLoop (monitorFd)) << "replacing the listener keeps one registration";

        platform.setListener (nullptr);
        EXPECT_FALSE (LinuxTestSupport::isWatchedByTheMessageLoop (monitorFd));
        EXPECT_FALSE (platform.isWatchingForChanges());

        platform.setListener (&first);
        EXPECT_TRUE (LinuxTestSupport::isWatchedByTheMessageLoop (monitorFd));
    }

    EXPECT_FALSE (LinuxTestSupport::isWatchedByTheMessageLoop (monitorFd)) << "destruction unregisters";
    TestSupport::pumpMessages();
    EXPECT_EQ (first.arrivals + first.removals + second.arrivals + second.removals, 0);
}

TEST (LinuxHidPlatform, ReadsTheIdentifiersOfAHidId)
{
    struct Case
    {
        const char* text;
        bool valid;
        std::uint16_t vendor, product;
    };

    const Case cases[] = {
        { "0003:0000FFF0:00000004", true, 0xfff0, 0x0004 },
        { "0005:0000046d:0000B33D", true, 0x046d, 0xb33d },
        { "", false, 0, 0 },
        { "0003:0000FFF0", false, 0, 0 },
        { "0003:0000FFF0:00000004:01", false, 0, 0 },
        { "0003::00000004", false, 0, 0 },
        { "0003:00010000:00000004", false, 0, 0 },   // wider than 16 bits
        { "0003:00000FFG:00000004", false, 0, 0 },
        { "0003:0000000FFF0:00000004", false, 0, 0 },
    };

    for (const auto& c : cases)
    {
        std::uint16_t vendor = 0, product = 0;
        ASSERT_EQ (LinuxHidPlatform::parseHidId (c.text, vendor, product), c.valid) << c.text;

        if (c.valid)
        {
            EXPECT_EQ (vendor, c.vendor) << c.text;
            EXPECT_EQ (product, c.product) << c.text;
        }
    }
}

TEST (LinuxHidPlatform, TheDeniedAccessLineNamesTheNodeAndTheRule)
{
    const auto line = LinuxHidPlatform::describeDeniedAccess ("/dev/hidraw3", 0x0abc, 0x0004);

    EXPECT_TRUE (line.contains ("/dev/hidraw3"));
    EXPECT_TRUE (line.contains ("0abc:0004"));
    EXPECT_TRUE (line.contains ("69-reflashor.rules"));
    EXPECT_FALSE (line.containsAnyOf ("\r\n"));
}
