// The hidraw backend against a real USB HID device: the product as a gadget on
// the VM's dummy USB controller (scripts/kernel/gadget), enumerated by the
// guest kernel's USB core and usbhid. Runs only inside the real-kernel VM,
// which names the nodes in the environment:
//   REFLASHOR_HIDRAW_NODE  the host side, /dev/hidrawN
//   REFLASHOR_HIDG_NODE    the gadget side, /dev/hidgN, which the peer opens
//   REFLASHOR_GADGET       the gadget script, to unplug and plug in again
#include "interfaces/hid/HidDeviceContract.h"
#include "interfaces/hid/linux/LinuxHidPlatform.h"
#include "TestSupport.h"

#include <BuildSettings.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace
{
    using Bytes = HidDevicePeer::Bytes;

    constexpr int gadgetReportLength = 64; // f_hid's reports carry no identifier byte
    constexpr int boundMs = 10000;

    juce::String environment (const char* name)
    {
        return juce::SystemStats::getEnvironmentVariable (name, {});
    }

    /** Runs the gadget script; true if it succeeded, with its standard output. */
    bool gadget (const juce::StringArray& arguments, juce::String* output = nullptr)
    {
        juce::StringArray command { environment ("REFLASHOR_GADGET") };
        command.addArray (arguments);
        juce::ChildProcess process;

        if (command[0].isEmpty() || ! process.start (command, juce::ChildProcess::wantStdOut))
            return false;

        const auto text = process.readAllProcessOutput().trim();

        if (output != nullptr)
            *output = text;

        return process.waitForProcessToFinish (60000) && process.getExitCode() == 0;
    }

    /** The host-side node now: the environment's until the device has been
        unplugged in a case, then plugged in again and found by its identifiers.
    */
    struct GadgetState
    {
        juce::String hidrawNode = environment ("REFLASHOR_HIDRAW_NODE");
        bool unplugged = false;

        bool ensurePluggedIn()
        {
            if (! unplugged)
                return hidrawNode.isNotEmpty();

            unplugged = ! (gadget ({ "bind" }) && gadget ({ "hidraw" }, &hidrawNode));
            return ! unplugged;
        }
    };

    GadgetState& gadgetState()
    {
        static GadgetState state;
        return state;
    }

    bool holdsOpen (const juce::String& node)
    {
        for (const auto& link : juce::File ("/proc/self/fd").findChildFiles (juce::File::findFiles, false))
            if (link.getLinkedTarget().getFullPathName().startsWith (node))
                return true;

        return false;
    }

    struct GadgetPeer : HidDevicePeer
    {
        explicit GadgetPeer (juce::String node) : hidrawNode (std::move (node))
        {
            hidg = ::open (environment ("REFLASHOR_HIDG_NODE").toRawUTF8(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
            std::uint8_t stale[gadgetReportLength];

            // Reports an earlier case left in the gadget's queue are not this case's.
            while (hidg >= 0 && ::read (hidg, stale, sizeof (stale)) > 0)
            {
            }
        }

        ~GadgetPeer() override
        {
            if (hidg >= 0)
                ::close (hidg);
        }

        bool sendInputReport (const Bytes& payload) override
        {
            pollfd p { hidg, POLLOUT, 0 };
            return ::poll (&p, 1, boundMs) == 1 && ::write (hidg, payload.data(), payload.size()) == (ssize_t) payload.size();
        }

        std::vector<Bytes> takeOutputReports (std::size_t count) override
        {
            std::vector<Bytes> reports;

            while (reports.size() < count)
            {
                pollfd p { hidg, POLLIN, 0 };

                if (::poll (&p, 1, boundMs) != 1)
                    break;

                Bytes report (1 + gadgetReportLength, 0); // identifier 0, as the host wrote it
                const auto got = ::read (hidg, report.data() + 1, gadgetReportLength);

                if (got <= 0)
                    break;

                report.resize (1 + (std::size_t) got);
                reports.push_back (report);
            }

            return reports;
        }

        // The peer reads nothing until asked: the gadget holds a few reports, then the host's writes wait.
        void stallWrites() override {}

        void hangUp() override
        {
            gadgetState().unplugged = true;
            gadget ({ "unbind" });
        }

        // A write that usbhid holds for a stalled product ends in the kernel's own
        // time (about 5 s) from the backend's copy, which keeps the node open
        // until then: only a descriptor still open after that counts.
        bool isOpenOnHost() override
        {
            return ! TestSupport::pumpUntil ([this] { return ! holdsOpen (hidrawNode); }, boundMs);
        }

        const juce::String hidrawNode;
        int hidg = -1;
    };

    HidDeviceUnderTest openGadgetDevice()
    {
        HidDeviceUnderTest d;

        if (! gadgetState().ensurePluggedIn())
            return d;

        const auto node = gadgetState().hidrawNode;
        auto platform = std::make_shared<LinuxHidPlatform>();
        d.peer = std::make_unique<GadgetPeer> (node);
        d.device = platform->open (node);
        d.keptAlive = platform;
        d.vendorId = BuildSettings::usbVendorId;
        d.productId = BuildSettings::usbProductId;
        d.inputLength = d.outputLength = 1 + gadgetReportLength;
        return d;
    }

    const HidBackend gadgetBackend {
        "RealKernelGadget",
        openGadgetDevice,
        [] { return std::make_unique<LinuxHidPlatform>(); },
        "/dev/hidraw-absent"
    };

    struct CountingListener : HidPlatform::Listener
    {
        void hidDeviceArrived() override { ++arrivals; }
        void hidDeviceRemoved() override { ++removals; }
        int arrivals = 0, removals = 0;
    };
}

INSTANTIATE_TEST_SUITE_P (Gadget, HidDeviceContract, ::testing::Values (gadgetBackend), HidDeviceContract::name);

//==============================================================================
TEST (GadgetPlatform, ListsTheProductsNodeWithItsIdentifiers)
{
    ASSERT_TRUE (gadgetState().ensurePluggedIn());
    const auto node = gadgetState().hidrawNode;
    LinuxHidPlatform platform;

    const auto paths = platform.enumerateDevicePaths();
    EXPECT_NE (std::find (paths.begin(), paths.end(), node), paths.end()) << node << " not among " << juce::StringArray (paths.data(), (int) paths.size()).joinIntoString (" ");

    std::uint16_t vendorId = 0, productId = 0;
    ASSERT_TRUE (platform.getIdentifiersWithoutOpening (node, vendorId, productId));
    EXPECT_EQ (vendorId, BuildSettings::usbVendorId);
    EXPECT_EQ (productId, BuildSettings::usbProductId);
}

TEST (GadgetPlatform, HearsAnUnplugAndAPlugOnTheMessageThread)
{
    ASSERT_TRUE (gadgetState().ensurePluggedIn());
    LinuxHidPlatform platform;
    ASSERT_TRUE (platform.hasMonitor());
    CountingListener listener;
    platform.setListener (&listener);

    gadgetState().unplugged = true;
    ASSERT_TRUE (gadget ({ "unbind" }));
    EXPECT_TRUE (TestSupport::pumpUntil ([&] { return listener.removals > 0; }, boundMs));

    ASSERT_TRUE (gadgetState().ensurePluggedIn());
    EXPECT_TRUE (TestSupport::pumpUntil ([&] { return listener.arrivals > 0; }, boundMs));
    platform.setListener (nullptr);
}

TEST (GadgetPlatform, ASecondOpenerOfTheProductsNodeIsRefusedAsInUseUntilTheFirstLetsGo)
{
    ASSERT_TRUE (gadgetState().ensurePluggedIn());
    const auto node = gadgetState().hidrawNode;
    LinuxHidPlatform first, second;

    auto held = first.open (node);
    ASSERT_NE (held, nullptr) << first.getLastOpenFailure().describe();

    // Another updater (another platform: another open file of the node) is refused.
    EXPECT_EQ (second.open (node), nullptr);
    EXPECT_EQ (second.getLastOpenFailure().kind, DeviceProblem::Kind::inUse) << second.getLastOpenFailure().describe();
    EXPECT_EQ (second.getLastOpenFailure().call, "flock");

    held = nullptr;
    auto now = second.open (node);
    EXPECT_NE (now, nullptr) << second.getLastOpenFailure().describe();
}
