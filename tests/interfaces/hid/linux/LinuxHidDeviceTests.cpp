// What is particular to the hidraw device, against a sequenced-packet socket
// standing in for the node (the contract cases run in LinuxDeviceContractTests):
// report numbering, poll() wake-ups, writes that wait for room, the reports
// hidraw keeps after an unplug, and the descriptors it owns.
#include "interfaces/hid/linux/LinuxHidDevice.h"

#include "LinuxTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>
#include <thread>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{
    using Bytes = std::vector<std::uint8_t>;
    using Transfer = HidDevice::Transfer;

    constexpr int reportLength = 65;

    /** True once the thread tid sits in poll(), within a generous bound. */
    bool waitUntilBlockedInPoll (pid_t tid)
    {
        const auto path = "/proc/self/task/" + std::to_string (tid) + "/syscall";
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (10);

        while (std::chrono::steady_clock::now() < end)
        {
            long number = -1;
            std::ifstream (path) >> number;

            if (number == SYS_poll || number == SYS_ppoll)
                return true;

            std::this_thread::yield();
        }

        return false;
    }

    /** A device on one end of a socket pair; the test is the other end. */
    struct SocketDevice
    {
        explicit SocketDevice (bool numberedReports = false)
        {
            int ends[2];

            if (::socketpair (AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0)
                return;

            ::fcntl (ends[0], F_SETFL, O_NONBLOCK);
            peer = ends[1];

            LinuxHidDevice::Properties properties;
            properties.vendorId = 0xfff0;
            properties.productId = 0x0004;
            properties.inputLength = properties.outputLength = reportLength;
            properties.numberedReports = numberedReports;
            device = LinuxHidDevice::create (FileDescriptor (ends[0]), properties);
        }

        ~SocketDevice()
        {
            device.reset();
            hangUp();
        }

        void send (const Bytes& report) const
        {
            ASSERT_EQ (::send (peer, report.data(), report.size(), MSG_NOSIGNAL), (ssize_t) report.size());
        }

        Bytes receive() const
        {
            Bytes report (4096);
            const auto got = ::recv (peer, report.data(), report.size(), MSG_DONTWAIT);
            report.resize (got > 0 ? (std::size_t) got : 0);
            return report;
        }

        void hangUp()
        {
            if (peer >= 0)
                ::close (peer);

            peer = -1;
        }

        std::unique_ptr<LinuxHidDevice> device;
        int peer = -1;
    };

    struct Buffer
    {
        Buffer() { bytes.fill (0xaa); }

        Bytes head (std::size_t n) const { return Bytes (bytes.begin(), bytes.begin() + (long) n); }

        std::array<std::uint8_t, reportLength> bytes;
        std::uint8_t* data() { return bytes.data(); }
    };

    Bytes report (std::uint8_t first, std::size_t length = 64)
    {
        Bytes r (length);

        for (std::size_t i = 0; i < length; ++i)
            r[i] = (std::uint8_t) (first + i);

        return r;
    }
}

//==============================================================================
TEST (LinuxHidDevice, AReadPutsTheIdentifierByteFirstWithOrWithoutNumberedReports)
{
    struct Case
    {
        bool numbered;
        Bytes sent, expectedHead;
    };

    const Case cases[] = {
        { false, { 0x11, 0x22, 0x33 }, { 0x00, 0x11, 0x22, 0x33, 0x00 } }, // the node gives the report alone
        { true, { 0x05, 0x11, 0x22 }, { 0x05, 0x11, 0x22, 0x00 } },       // the node gives the identifier too
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.numbered ? "numbered" : "unnumbered");
        SocketDevice s (c.numbered);
        ASSERT_NE (s.device, nullptr);

        s.send (c.sent);
        Buffer buffer;
        ASSERT_EQ (s.device->startRead (0, buffer.data(), reportLength), Transfer::completed);

        EXPECT_EQ (buffer.head (c.expectedHead.size()), c.expectedHead);
        EXPECT_EQ (buffer.bytes.back(), 0) << "a short report leaves the rest of the buffer zero";
    }
}

TEST (LinuxHidDevice, CancelWakesAWaitBlockedInPoll)
{
    SocketDevice s;
    Buffer buffer;
    ASSERT_EQ (s.device->startRead (0, buffer.data(), reportLength), Transfer::pending);

    std::promise<pid_t> waiterTid;
    auto waiting = std::async (std::launch::async, [&]
    {
        waiterTid.set_value ((pid_t) ::syscall (SYS_gettid));
        return s.device->waitForRead (0, 600000);
    });

    ASSERT_TRUE (waitUntilBlockedInPoll (waiterTid.get_future().get()));
    s.device->cancel();

    ASSERT_EQ (waiting.wait_for (std::chrono::seconds (10)), std::future_status::ready) << "cancel() did not wake the wait";
    EXPECT_EQ (waiting.get(), Transfer::failed);

    s.send (report (0x70));
    EXPECT_EQ (s.device->startWrite (buffer.data(), reportLength), Transfer::failed);
    EXPECT_TRUE (s.receive().empty());
}

TEST (LinuxHidDevice, AfterAHangUpTheReportsAlreadySentAreReadFirst)
{
    SocketDevice s;
    Buffer buffers[3];

    for (int slot = 0; slot < 3; ++slot)
        ASSERT_EQ (s.device->startRead (slot, buffers[slot].data(), reportLength), Transfer::pending);

    s.send (report (0x10));
    s.hangUp();

    EXPECT_EQ (s.device->waitForRead (0, 5000), Transfer::completed);
    EXPECT_EQ (buffers[0].bytes[1], 0x10);
    EXPECT_EQ (s.device->waitForRead (1, 5000), Transfer::failed);
    EXPECT_EQ (s.device->waitForRead (2, 0), Transfer::failed);
    EXPECT_EQ (s.device->startRead (1, buffers[1].data(), reportLength), Transfer::failed);
}

//==============================================================================
TEST (LinuxHidDevice, AWriteThatWouldBlockGoesOutOnceThereIsRoom)
{
    SocketDevice s;
    int written = 0;
    Transfer last = Transfer::completed;
    Bytes out (reportLength);

    // Fill the socket until a write has to wait.
    while (last == Transfer::completed && written < 100000)
    {
        out[1] = (std::uint8_t) written;
        last = s.device->startWrite (out.data(), reportLength);
        written += last == Transfer::completed ? 1 : 0;
    }

    ASSERT_EQ (last, Transfer::pending);
    EXPECT_EQ (s.device->waitForWrite (10), Transfer::pending);

    int received = 0;
    Bytes lastReceived;

    for (auto r = s.receive(); ! r.empty(); r = s.receive(), ++received)
        lastReceived = r;

    ASSERT_EQ (received, written);
    ASSERT_EQ (s.device->waitForWrite (5000), Transfer::completed);

    const auto pendingOne = s.receive();
    ASSERT_EQ (pendingOne.size(), (std::size_t) reportLength);
    EXPECT_EQ (pendingOne[1], (std::uint8_t) written);
}

//==============================================================================
TEST (LinuxHidDevice, DestructionClosesEveryDescriptor)
{
    const int before = LinuxTestSupport::countOpenDescriptors();

    {
        SocketDevice s;
        Buffer buffer;
        ASSERT_EQ (s.device->startRead (0, buffer.data(), reportLength), Transfer::pending);
        EXPECT_GT (LinuxTestSupport::countOpenDescriptors(), before);
    }

    EXPECT_EQ (LinuxTestSupport::countOpenDescriptors(), before);
}
