// What is particular to the hidraw device, against a sequenced-packet socket
// standing in for the node (the contract cases run in LinuxDeviceContractTests):
// report numbering, poll() wake-ups, writes that wait for room or that the
// kernel holds, the reports hidraw keeps after an unplug, the end of the node,
// and the descriptors and threads it owns.
#include "interfaces/hid/linux/LinuxHidDevice.h"

#include "LinuxTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{
    using Bytes = std::vector<std::uint8_t>;
    using Transfer = HidDevice::Transfer;

    // Counts the identifier byte plus 64 bytes of payload: the peer sends reports of up to 64
    // bytes on an unnumbered device, while reads and writes on the device pass all 65.
    constexpr int reportLength = 65;

    /** True once the condition holds, within a generous bound. */
    bool waitUntil (const std::function<bool()>& condition)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (10);

        // The condition is checked before the deadline, so it is evaluated at least once, and one
        // that already holds returns without yielding.
        while (! condition())
        {
            if (std::chrono::steady_clock::now() >= end)
                return false;

            std::this_thread::yield();
        }

        return true;
    }

    /** The system call that the thread tid sits in, or -1. */
    long systemCallOf (const std::string& tid)
    {
        // The first field of this file is the number of the call. A thread that ended after it was
        // listed leaves the stream failed at opening, and the number keeps its -1.
        long number = -1;
        std::ifstream ("/proc/self/task/" + tid + "/syscall") >> number;
        return number;
    }

    /** The ids of the process's threads. */
    std::vector<std::string> threadIds()
    {
        // One directory entry stands for each thread; "." and ".." are skipped. The list is a
        // snapshot, so callers must cope with ids whose thread has ended since.
        std::vector<std::string> ids;

        if (auto* dir = ::opendir ("/proc/self/task"))
        {
            while (auto* entry = ::readdir (dir))
                if (entry->d_name[0] != '.')
                    ids.emplace_back (entry->d_name);

            ::closedir (dir);
        }

        return ids;
    }

    /** How many of the process's threads are devices' writers. */
    int countWriterThreads()
    {
        int count = 0;

        for (const auto& tid : threadIds())
        {
            // A fresh string for each thread: if the thread has gone and its file can't be read,
            // the name stays empty and isn't counted.
            std::string name;
            std::getline (std::ifstream ("/proc/self/task/" + tid + "/comm"), name);
            count += name == "HID writer" ? 1 : 0;
        }

        return count;
    }

    /** True once the thread tid sits in poll(), within a generous bound. */
    bool waitUntilBlockedInPoll (pid_t tid)
    {
        return waitUntil ([tid]
        {
            const auto number = systemCallOf (std::to_string (tid));
            // The C library may carry out poll() with either system call, so both count.
            return number == SYS_poll || number == SYS_ppoll;
        });
    }

    /** True once some thread sits in write(), within a generous bound. */
    bool waitUntilAThreadIsBlockedInWrite()
    {
        // The test has no id for the device's writer thread, so every thread of the process is
        // looked at, and any of them sitting in write() satisfies the wait.
        return waitUntil ([]
        {
            for (const auto& tid : threadIds())
                if (systemCallOf (tid) == SYS_write)
                    return true;

            return false;
        });
    }

    /** A device on one end of a socket pair; the test is the other end. */
    struct SocketDevice
    {
        // The tests fill this in by position: { false, true, true } is an unnumbered device on a
        // blocking node whose buffer starts full. All members are bool, so a changed order would
        // still compile and give the tests other conditions.
        struct Options
        {
            bool numberedReports = false;

            /** A write blocks until the peer makes room, as hidraw's does while
                the device takes nothing (reads would block too: use none).
            */
            bool blockingNode = false;

            /** The socket starts with its buffer full of filler reports. */
            bool full = false;
        };

        SocketDevice() : SocketDevice (Options()) {}

        explicit SocketDevice (Options options)
        {
            // A socket raises SIGPIPE where a hidraw node answers an error.
            std::signal (SIGPIPE, SIG_IGN);

            int ends[2];

            // On failure the device stays null and peer stays -1; a constructor can't return a
            // result, so it is up to the test to look at the device.
            if (::socketpair (AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0)
                return;

            // Only the host's end is switched. The peer's end stays blocking, which takeFiller()
            // relies on to wait for each report.
            if (! options.blockingNode)
                ::fcntl (ends[0], F_SETFL, O_NONBLOCK);

            peer = ends[1];

            if (options.full)
            {
                const Bytes filler (reportLength, 0x55);

                // MSG_DONTWAIT ends the loop with an error once the buffer is full, on a blocking
                // node too, where a plain send would wait forever because nobody reads yet. How
                // many reports fit depends on the socket's buffer, so they are counted for
                // takeFiller().
                while (::send (ends[0], filler.data(), filler.size(), MSG_DONTWAIT) > 0)
                    ++fillerReports;
            }


            LinuxHidDevice::Properties properties;
            properties.vendorId = 0xfff0;
            properties.productId = 0x0004;
            properties.inputLength = properties.outputLength = reportLength;
            properties.numberedReports = options.numberedReports;
            // From here on ends[0] belongs to the device, which is why the filling comes first and
            // why hangUp() closes the peer's end only.
            device = LinuxHidDevice::create (FileDescriptor (ends[0]), properties);
        }

        ~SocketDevice()
        {
            // The device goes first, while its peer is still open, so that its destruction isn't
            // mixed with a hang-up. Both steps do nothing if the test has already taken them.
            device.reset();
            hangUp();
        }

        void send (const Bytes& report) const
        {
            // A failed ASSERT returns from this method only; the calling test runs on with the
            // failure recorded.
            ASSERT_EQ (::send (peer, report.data(), report.size(), MSG_NOSIGNAL), (ssize_t) report.size());
        }

        Bytes receive() const
        {
            Bytes report (4096);
            // Doesn't wait: an empty result means that nothing was queued, or that the other end
            // or this one is closed. The buffer is larger than the reports used here, so none is
            // cut short.
            const auto got = ::recv (peer, report.data(), report.size(), MSG_DONTWAIT);
            report.resize (got > 0 ? (std::size_t) got : 0);
            return report;
        }

        /** Takes the filler reports, waiting for each. */
        bool takeFiller() const
        {
            Bytes report (4096);

            // Without flags recv() blocks until a report comes. The filler was queued first, so
            // once it is all taken, the next report is one that the device wrote.
            for (int i = 0; i < fillerReports; ++i)
                if (::recv (peer, report.data(), report.size(), 0) != reportLength)
                    return false;

            return true;
        }

        /** Waits (within a generous bound) for the next report. */
        Bytes receiveWaiting() const
        {
            pollfd p { peer, POLLIN, 0 };
            // A time-out gives an empty report, which then fails the caller's comparison with what
            // was sent.
            return ::poll (&p, 1, 10000) > 0 ? receive() : Bytes();
        }

        /** True once the host has closed its end, within a generous bound. */
        bool waitUntilClosedOnHost() const
        {
            return waitUntil ([this]
            {
                // No events are asked for, yet poll() still reports POLLHUP, so queued reports
                // can't be taken for a close. The hang-up shows only when the last descriptor of
                // the host's end is closed, including one that a writer thread may still hold.
                pollfd p { peer, 0, 0 };
                return ::poll (&p, 1, 0) == 1 && (p.revents & POLLHUP) != 0;
            });
        }

        void hangUp()
        {
            if (peer >= 0)
                ::close (peer);

            // Makes a second call harmless: the number may belong to another descriptor by then.
            peer = -1;
        }

        std::unique_ptr<LinuxHidDevice> device;
        int peer = -1;
        // Stays 0 unless the socket was filled, and then takeFiller() succeeds at once.
        int fillerReports = 0;
    };

    // A read buffer that starts as 0xaa throughout, so that zeros written by a read can be told
    // from bytes that it left alone.
    struct Buffer
    {
        Buffer() { bytes.fill (0xaa); }

        Bytes head (std::size_t n) const { return Bytes (bytes.begin(), bytes.begin() + (long) n); }
        bool untouched() const { return std::count (bytes.begin(), bytes.end(), 0xaa) == (long) bytes.size(); }

        std::array<std::uint8_t, reportLength> bytes;
        std::uint8_t* data() { return bytes.data(); }
    };

    // Counts up from the first byte, so a lost or shifted byte shows: report (0x30, 65) runs from
    // 0x30 to 0x70. Values past 0xff wrap to 0.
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

    // Each expected head ends with one zero beyond the report's own bytes, so the place where the
    // padding starts is checked as well as the last byte.
    const Case cases[] = {
        { false, { 0x11, 0x22, 0x33 }, { 0x00, 0x11, 0x22, 0x33, 0x00 } }, // the node gives the report alone
        { true, { 0x05, 0x11, 0x22 }, { 0x05, 0x11, 0x22, 0x00 } },       // the node gives the identifier too
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.numbered ? "numbered" : "unnumbered");
        SocketDevice s ({ c.numbered });
        ASSERT_NE (s.device, nullptr);

        // The report is queued before the read starts, so startRead() itself can finish it and
        // answers completed, not pending.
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

    // Hands over the kernel's thread id, which /proc is indexed by; a std::thread::id would be of
    // no use there.
    std::promise<pid_t> waiterTid;
    auto waiting = std::async (std::launch::async, [&]
    {
        waiterTid.set_value ((pid_t) ::syscall (SYS_gettid));
        return s.device->waitForRead (0, 600000);
    });

    // Without this, cancel() could run before the wait began, and the test would not show that a
    // blocked poll() is woken. The wait's own ten minutes lie far beyond the ten seconds allowed
    // below.
    ASSERT_TRUE (waitUntilBlockedInPoll (waiterTid.get_future().get()));
    s.device->cancel();

    ASSERT_EQ (waiting.wait_for (std::chrono::seconds (10)), std::future_status::ready) << "cancel() did not wake the wait";
    EXPECT_EQ (waiting.get(), Transfer::failed);

    // The cancellation lasts: even with a report queued and room to write, a new write is refused
    // and nothing reaches the peer.
    s.send (report (0x70));
    EXPECT_EQ (s.device->startWrite (buffer.data(), reportLength), Transfer::failed);
    EXPECT_TRUE (s.receive().empty());
}

TEST (LinuxHidDevice, AfterAHangUpTheReportsAlreadySentAreReadFirst)
{
    SocketDevice s;
    Buffer buffers[3];

    // Nothing has been sent yet, so all three slots are left waiting, one more than needed to see
    // both the last report and the end.
    for (int slot = 0; slot < 3; ++slot)
        ASSERT_EQ (s.device->startRead (slot, buffers[slot].data(), reportLength), Transfer::pending);

    s.send (report (0x10));
    s.hangUp();

    EXPECT_EQ (s.device->waitForRead (0, 5000), Transfer::completed);
    // Byte 0 is the identifier, so the first byte sent, 0x10, lands at index 1.
    EXPECT_EQ (buffers[0].bytes[1], 0x10);
    EXPECT_EQ (s.device->waitForRead (1, 5000), Transfer::failed);
    // With a time-out of 0 this must still be failed, not pending: the end was found by the wait
    // before it.
    EXPECT_EQ (s.device->waitForRead (2, 0), Transfer::failed);
    EXPECT_EQ (s.device->startRead (1, buffers[1].data(), reportLength), Transfer::failed);
}

//==============================================================================
TEST (LinuxHidDevice, AWriteThatWouldBlockGoesOutOnceThereIsRoom)
{
    SocketDevice s ({ false, false, true });
    auto out = report (0x30, reportLength);

    ASSERT_EQ (s.device->startWrite (out.data(), reportLength), Transfer::pending);
    // Running out of time doesn't drop the write; it stays pending and a later wait can finish it.
    EXPECT_EQ (s.device->waitForWrite (10), Transfer::pending);

    ASSERT_TRUE (s.takeFiller());
    ASSERT_EQ (s.device->waitForWrite (10000), Transfer::completed);
    // All 65 bytes arrive, the leading one included: a write hands the identifier byte on to the
    // node.
    EXPECT_EQ (s.receive(), out);
}

TEST (LinuxHidDevice, AWriteTheKernelHoldsLeavesTheCallerFreeAndGoesOutFromItsCopy)
{
    SocketDevice s ({ false, true, true });
    auto out = report (0x40, reportLength);
    const auto sent = out;

    auto started = std::async (std::launch::async, [&] { return s.device->startWrite (out.data(), reportLength); });
    ASSERT_EQ (started.wait_for (std::chrono::seconds (10)), std::future_status::ready) << "startWrite() waited for the write";
    ASSERT_EQ (started.get(), Transfer::pending);
    std::fill (out.begin(), out.end(), 0); // the caller's buffer is its own again

    // Pending may be returned before the writer thread has reached the kernel, so the test waits
    // until the write is really held.
    ASSERT_TRUE (waitUntilAThreadIsBlockedInWrite());
    EXPECT_EQ (s.device->waitForWrite (20), Transfer::pending) << "the wait ends with its time-out";
    EXPECT_EQ (s.device->startWrite (sent.data(), reportLength), Transfer::failed) << "one write at a time";

    ASSERT_TRUE (s.takeFiller());
    EXPECT_EQ (s.device->waitForWrite (10000), Transfer::completed);
    EXPECT_EQ (s.receiveWaiting(), sent);
}

TEST (LinuxHidDevice, DestructionLeavesAWriteTheKernelHoldsToEndAloneAndLetsGoOfItAll)
{
    // Taken before the socket pair exists, so both of its ends must be closed again by the final
    // count.
    const int descriptorsBefore = LinuxTestSupport::countOpenDescriptors();

    SocketDevice s ({ false, true, true });
    auto out = report (0x50, reportLength);
    const auto sent = out;

    ASSERT_EQ (s.device->startWrite (out.data(), reportLength), Transfer::pending);
    ASSERT_TRUE (waitUntilAThreadIsBlockedInWrite());
    // Shows that the thread is found under its name, without which the later count of 0 would
    // prove nothing.
    ASSERT_EQ (countWriterThreads(), 1);

    auto destroyed = std::async (std::launch::async, [&] { s.device.reset(); });
    ASSERT_EQ (destroyed.wait_for (std::chrono::seconds (10)), std::future_status::ready) << "destruction waited for the kernel";
    // The thread must be writing from memory of its own that outlives the device, or zeros would
    // reach the peer.
    std::fill (out.begin(), out.end(), 0);

    // Once the device takes reports again, the write ends and its thread with it.
    ASSERT_TRUE (s.takeFiller());
    EXPECT_EQ (s.receiveWaiting(), sent);
    EXPECT_TRUE (s.waitUntilClosedOnHost());
    // The thread ends a little after it lets go of the node, so the count is polled, not read
    // once.
    EXPECT_TRUE (waitUntil ([] { return countWriterThreads() == 0; }));

    // The test's own end has to be closed before counting; the destructor's later call then finds
    // -1 and does nothing.
    s.hangUp();
    EXPECT_EQ (LinuxTestSupport::countOpenDescriptors(), descriptorsBefore);
}

TEST (LinuxHidDevice, CancelEndsTheWaitForAWriteTheKernelHolds)
{
    SocketDevice s ({ false, true, true });
    const auto out = report (0x60, reportLength);

    ASSERT_EQ (s.device->startWrite (out.data(), reportLength), Transfer::pending);
    ASSERT_TRUE (waitUntilAThreadIsBlockedInWrite());

    // The cancel() below may come before or after this wait has begun; the result must be failed
    // in both orders.
    auto waiting = std::async (std::launch::async, [&] { return s.device->waitForWrite (600000); });
    s.device->cancel();

    ASSERT_EQ (waiting.wait_for (std::chrono::seconds (10)), std::future_status::ready) << "cancel() left the wait blocked";
    EXPECT_EQ (waiting.get(), Transfer::failed);
    EXPECT_EQ (s.device->startWrite (out.data(), reportLength), Transfer::failed);
    ASSERT_TRUE (s.takeFiller()); // lets the held write end, so the test's own end doesn't wait
}

//==============================================================================
TEST (LinuxHidDevice, AnEndOfTheNodeSeenByTheReadsEndsEveryTransferAndTheIdentifiers)
{
    enum class End
    {
        hangUpWhileAReadWaits,
        hangUpWhileIdle,
        pollFails
    };

    for (const auto end : { End::hangUpWhileAReadWaits, End::hangUpWhileIdle, End::pollFails })
    {
        SCOPED_TRACE ((int) end);
        SocketDevice s;
        Buffer buffers[2];

        // For hangUpWhileIdle no read is pending, so the startRead() after the hang-up is the
        // first to meet the end.
        if (end != End::hangUpWhileIdle)
        {
            ASSERT_EQ (s.device->startRead (0, buffers[0].data(), reportLength), Transfer::pending);
        }

        if (end == End::pollFails)
        {
            // poll() refuses more descriptors than the process may open; the node itself stays fine.
            rlimit limit {};
            ASSERT_EQ (::getrlimit (RLIMIT_NOFILE, &limit), 0);
            auto lowered = limit;
            // With a soft limit of 1, poll() on more than one descriptor fails with EINVAL, while
            // descriptors already open go on working. The hard limit is untouched, so the old
            // value can be put back.
            lowered.rlim_cur = 1;
            ASSERT_EQ (::setrlimit (RLIMIT_NOFILE, &lowered), 0);
            const auto result = s.device->waitForRead (0, 10000);
            // Restored before the result is judged, so a wrong result doesn't leave the low limit
            // to the rest of the process.
            ASSERT_EQ (::setrlimit (RLIMIT_NOFILE, &limit), 0);
            EXPECT_EQ (result, Transfer::failed);
        }
        else
        {
            s.hangUp();

            if (end == End::hangUpWhileAReadWaits)
            {
                EXPECT_EQ (s.device->waitForRead (0, 10000), Transfer::failed);
            }
        }

        EXPECT_EQ (s.device->startRead (1, buffers[1].data(), reportLength), Transfer::failed);
        EXPECT_TRUE (buffers[1].untouched());

        const auto out = report (0x70, reportLength);
        EXPECT_EQ (s.device->startWrite (out.data(), reportLength), Transfer::failed);
        // In the pollFails case the peer is still open, so a report that had gone out would be
        // found here. After hangUp() the result is empty in any case.
        EXPECT_TRUE (s.receive().empty()) << "a write went out on a node that had ended";

        std::uint16_t vendor = 0, product = 0;
        EXPECT_FALSE (s.device->getIdentifiers (vendor, product)) << "a search would keep the dead handle";
    }
}

//==============================================================================
TEST (LinuxHidDevice, DestructionClosesEveryDescriptor)
{
    const int before = LinuxTestSupport::countOpenDescriptors();

    {
        SocketDevice s;
        Buffer buffer;
        ASSERT_EQ (s.device->startRead (0, buffer.data(), reportLength), Transfer::pending);
        // Checks that the count notices the pair at all, so that the equality after the block
        // means something.
        EXPECT_GT (LinuxTestSupport::countOpenDescriptors(), before);
    }

    EXPECT_EQ (LinuxTestSupport::countOpenDescriptors(), before);
}
