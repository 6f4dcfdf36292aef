// The hidraw device's write path on its socket stand-in, with a peer that takes
// every report at once: the host's cost per output report, from startWrite to
// the end of waitForWrite.
#if REFLASHOR_HID_LINUX

#include "interfaces/hid/linux/LinuxHidDevice.h"

#include <benchmark/benchmark.h>

#include <thread>

#include <fcntl.h>
#include <sys/socket.h>

namespace
{
    constexpr int reportLength = 65;

    /** A device on one end of a socket pair, and a thread that reads the other end dry. */
    struct DrainedDevice
    {
        DrainedDevice()
        {
            int ends[2];

            if (::socketpair (AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0)
                return;

            ::fcntl (ends[0], F_SETFL, O_NONBLOCK);
            peer.reset (ends[1]);

            LinuxHidDevice::Properties properties;
            properties.inputLength = properties.outputLength = reportLength;
            device = LinuxHidDevice::create (FileDescriptor (ends[0]), properties);

            drainer = std::thread ([this]
            {
                std::uint8_t report[reportLength];

                while (::recv (peer.get(), report, sizeof (report), 0) > 0)
                {
                }
            });
        }

        ~DrainedDevice()
        {
            device.reset(); // the host's end closes, so the drainer's recv() ends

            if (drainer.joinable())
                drainer.join();
        }

        FileDescriptor peer;
        std::unique_ptr<LinuxHidDevice> device;
        std::thread drainer;
    };
}

static void linuxWriteOfOneReport (benchmark::State& state)
{
    DrainedDevice d;

    if (d.device == nullptr)
    {
        state.SkipWithError ("no socket pair");
        return;
    }

    std::uint8_t report[reportLength] = {};

    for (auto _ : state)
    {
        auto result = d.device->startWrite (report, reportLength);

        if (result == HidDevice::Transfer::pending)
            result = d.device->waitForWrite (500);

        if (result != HidDevice::Transfer::completed)
        {
            state.SkipWithError ("a write failed");
            break;
        }

        ++report[1];
    }
}

BENCHMARK (linuxWriteOfOneReport)->Repetitions (5)->ReportAggregatesOnly (true);

#endif
