// The interface over the hidraw device when the node hangs up, with a
// sequenced-packet socket standing in for the node: the connection must end,
// not go on with reads that silently stopped.
#include "TestSupport.h"
#include "interfaces/HIDUSBInterfaceClass.h"
#include "interfaces/hid/linux/LinuxHidDevice.h"

#include <BuildSettings.h>
#include <gtest/gtest.h>

#include <csignal>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>

namespace
{
    using Bytes = std::vector<std::uint8_t>;

    constexpr int reportLength = 65;
    const juce::String nodePath ("/dev/hidraw-stand-in");

    /** One product on a socket pair: its node stays listed until unplugged, and
        each open() is another handle on the host's end, as with hidraw.
    */
    struct SocketPlatform : HidPlatform
    {
        SocketPlatform()
        {
            // A socket raises SIGPIPE where a hidraw node answers an error.
            std::signal (SIGPIPE, SIG_IGN);

            int ends[2];

            if (::socketpair (AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) == 0)
            {
                ::fcntl (ends[0], F_SETFL, O_NONBLOCK);
                host.reset (ends[0]);
                peer.reset (ends[1]);
            }
        }

        std::vector<juce::String> enumerateDevicePaths() override { return { nodePath }; }

        std::unique_ptr<HidDevice> open (const juce::String& path) override
        {
            if (path != nodePath)
                return nullptr;

            LinuxHidDevice::Properties properties;
            properties.vendorId = BuildSettings::usbVendorId;
            properties.productId = BuildSettings::usbProductId;
            return LinuxHidDevice::create (FileDescriptor (::fcntl (host.get(), F_DUPFD_CLOEXEC, 0)), properties);
        }

        DeviceProblem getLastOpenFailure() const override { return DeviceProblem::make (DeviceProblem::Kind::other, "open", nodePath, "failed"); }
        bool getIdentifiersWithoutOpening (const juce::String&, std::uint16_t&, std::uint16_t&) override { return false; }
        void setListener (Listener* l) override { listener = l; }

        FileDescriptor host, peer;
        Listener* listener = nullptr;
    };

    /** Installs a SocketPlatform for as long as it lives. */
    struct SocketPlatformFixture
    {
        SocketPlatformFixture()
        {
            auto created = std::make_unique<SocketPlatform>();
            platform = created.get();
            previous = HidPlatform::setCurrent (std::move (created));
        }

        ~SocketPlatformFixture() { HidPlatform::setCurrent (std::move (previous)); }

        SocketPlatform* platform;
        std::unique_ptr<HidPlatform> previous;
    };

    Bytes sysexOf (std::size_t n)
    {
        Bytes m (n, 0x21);
        m.front() = 0xf0;
        m.back() = 0xf7;
        return m;
    }

    /** True once the interface has taken a report that the peer sent: its reads are waiting again. */
    bool readsAreWorking (SocketPlatform& platform, HIDUSBInterfaceClass& i)
    {
        Bytes report (reportLength - 1, 0xff);
        report[0] = 0x42;

        if (::send (platform.peer.get(), report.data(), report.size(), MSG_NOSIGNAL) != (ssize_t) report.size())
            return false;

        std::uint8_t byte = 0;
        return TestSupport::pumpUntil ([&] { return i.receiveBytes (&byte, 1) == 1; }) && byte == 0x42;
    }
}

//==============================================================================
TEST (LinuxHangUp, AfterAHangUpWhileReadsWaitTheNextWriteEndsTheConnection)
{
    SocketPlatformFixture fixture;
    auto& platform = *fixture.platform;
    auto i = std::make_unique<HIDUSBInterfaceClass> (BuildSettings::usbVendorId, BuildSettings::usbProductId);
    TestSupport::ChangeCounter changes (*i);

    ASSERT_TRUE (i->isConnected());
    ASSERT_TRUE (readsAreWorking (platform, *i));
    platform.peer.reset();

    std::atomic<int> result { -1 };
    std::thread protocol ([&]
    {
        const auto message = sysexOf (37);
        result = i->sendBytes (message.data(), (std::uint32_t) message.size());
    });

    EXPECT_TRUE (TestSupport::pumpUntil ([&] { return result != -1; }));
    protocol.join();

    EXPECT_EQ (result, 0);
    EXPECT_FALSE (i->isConnected());
    EXPECT_FALSE (i->isThreadRunning());
    EXPECT_TRUE (TestSupport::pumpUntil ([&] { return TestSupport::statusButtonText (*i) == "No device connected"; }));
    TestSupport::pumpMessages (100);
    EXPECT_EQ (changes.count, 0) << "a failed write ends the connection without a change message";
}

TEST (LinuxHangUp, ARemovalNoticeDropsTheHungUpNodeEvenWhileItIsStillListed)
{
    SocketPlatformFixture fixture;
    auto& platform = *fixture.platform;
    auto i = std::make_unique<HIDUSBInterfaceClass> (BuildSettings::usbVendorId, BuildSettings::usbProductId);
    TestSupport::ChangeCounter changes (*i);

    ASSERT_TRUE (readsAreWorking (platform, *i));
    platform.peer.reset();

    ASSERT_NE (platform.listener, nullptr);
    platform.listener->hidDeviceRemoved();

    EXPECT_TRUE (TestSupport::pumpUntil ([&] { return changes.count == 1; }));
    EXPECT_FALSE (i->isConnected());
    EXPECT_FALSE (i->isThreadRunning());
    EXPECT_EQ (TestSupport::statusButtonText (*i), "No device connected");
}
