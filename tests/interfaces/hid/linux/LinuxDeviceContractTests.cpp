// The hidraw backend under the HidDevice contract, on a sequenced-packet socket
// standing in for the node: like hidraw it hands out one whole report per read,
// and its other end plays the device.
#include "interfaces/hid/HidDeviceContract.h"
#include "interfaces/hid/linux/LinuxHidPlatform.h"

#include <csignal>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>

namespace
{
    using Bytes = HidDevicePeer::Bytes;

    constexpr std::uint16_t vendorId = 0x1209, productId = 0x0007;
    constexpr int reportLength = 65;

    struct SocketPeer : HidDevicePeer
    {
        explicit SocketPeer (int end) : fd (end) {}

        bool sendInputReport (const Bytes& payload) override
        {
            // A device without numbered reports: hidraw hands out the report alone.
            return ::send (fd.get(), payload.data(), payload.size(), MSG_NOSIGNAL) == (ssize_t) payload.size();
        }

        std::vector<Bytes> takeOutputReports (std::size_t count) override
        {
            std::vector<Bytes> reports;

            while (reports.size() < count)
            {
                pollfd p { fd.get(), POLLIN, 0 };

                if (::poll (&p, 1, 10000) <= 0)
                    break;

                Bytes report (4096);
                const auto got = ::recv (fd.get(), report.data(), report.size(), MSG_DONTWAIT);

                if (got <= 0)
                    break;

                report.resize ((std::size_t) got);
                reports.push_back (report);
            }

            return reports;
        }

        // The peer reads nothing until asked, so the socket fills up and then a write waits.
        void stallWrites() override {}

        void hangUp() override { fd.reset(); }

        bool isOpenOnHost() override
        {
            pollfd p { fd.get(), 0, 0 };
            return ::poll (&p, 1, 0) == 0 || (p.revents & POLLHUP) == 0;
        }

        FileDescriptor fd;
    };

    HidDeviceUnderTest openSocketDevice()
    {
        // A socket raises SIGPIPE where a hidraw node answers an error.
        std::signal (SIGPIPE, SIG_IGN);

        HidDeviceUnderTest d;
        int ends[2];

        if (::socketpair (AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0)
            return d;

        ::fcntl (ends[0], F_SETFL, O_NONBLOCK);

        LinuxHidDevice::Properties properties;
        properties.vendorId = vendorId;
        properties.productId = productId;
        properties.inputLength = properties.outputLength = reportLength;

        d.peer = std::make_unique<SocketPeer> (ends[1]);
        d.device = LinuxHidDevice::create (FileDescriptor (ends[0]), properties);
        d.vendorId = vendorId;
        d.productId = productId;
        d.inputLength = d.outputLength = reportLength;
        return d;
    }

    const HidBackend socketBackend {
        "LinuxSocket",
        openSocketDevice,
        [] { return std::make_unique<LinuxHidPlatform>(); },
        "/dev/hidraw-absent"
    };
}

INSTANTIATE_TEST_SUITE_P (Linux, HidDeviceContract, ::testing::Values (socketBackend), HidDeviceContract::name);
