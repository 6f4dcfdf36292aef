// The whole built-in image uploaded by the main-unit protocol through the USB
// interface to the virtual M-Deck: (a) without pacing, the protocol thread's CPU
// time for the upload phase; (b) paced at one report per 1 ms frame, the wall time
// of the upload phase against the bus limit of 20,852 frames plus the 100 ms pause.
#include "firmware/FirmwareImage.h"
#include "interfaces/HIDUSBInterfaceClass.h"
#include "interfaces/hid/virtual/VirtualHidPlatform.h"
#include "interfaces/hid/virtual/VirtualMDeck.h"
#include "protocols/MDeckProtocolClass.h"

#include <BuildSettings.h>
#include <benchmark/benchmark.h>

#if JUCE_WINDOWS
 #include <windows.h>
#else
 #include <pthread.h>
 #include <time.h>
#endif

namespace
{
    /** CPU time the thread has used so far in ms, or -1 when the system won't say. */
    double threadCpuMs (juce::Thread& thread)
    {
       #if JUCE_WINDOWS
        // JUCE's thread id on Windows is the system's thread id.
        const auto handle = OpenThread (THREAD_QUERY_LIMITED_INFORMATION, FALSE, (DWORD) (juce::pointer_sized_int) thread.getThreadId());
        FILETIME created, exited, kernel, user;
        const auto known = handle != nullptr && GetThreadTimes (handle, &created, &exited, &kernel, &user);

        if (handle != nullptr)
            CloseHandle (handle);

        if (! known)
            return -1.0;

        const auto hundredNs = [] (FILETIME t) { return ((std::uint64_t) t.dwHighDateTime << 32) | t.dwLowDateTime; };
        return (double) (hundredNs (kernel) + hundredNs (user)) / 1.0e4;
       #else
        clockid_t clock;
        timespec t {};
        if (pthread_getcpuclockid ((pthread_t) thread.getThreadId(), &clock) != 0 || clock_gettime (clock, &t) != 0)
            return -1.0;
        return t.tv_sec * 1000.0 + t.tv_nsec / 1.0e6;
       #endif
    }

    /** The real clock until the upload has been measured; then the burn stages run fast. */
    struct UploadThenFastClock : ProtocolClock
    {
        void sleep (int ms) override                                { juce::Thread::sleep (fast ? 0 : ms); }
        bool wait (const juce::Thread& thread, int ms) override     { return thread.wait (fast ? 1 : ms); }
        std::uint32_t getMillisecondCounter() override              { return juce::Time::getMillisecondCounter(); }
        std::atomic<bool> fast { false };
    };

    void pumpUntil (const std::function<bool()>& condition)
    {
        while (! condition())
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

    /** Runs one update to its upload end; returns the device's upload-phase time
        (upload start to upload end, ms) and the protocol thread's CPU time then.
    */
    std::pair<double, double> uploadOnce (bool paced)
    {
        auto platform = std::make_unique<VirtualHidPlatform>();
        auto* bus = platform.get();
        auto previous = HidPlatform::setCurrent (std::move (platform));

        VirtualMDeck::Options options;
        options.paced = paced;
        options.part1BurnMs = 0;
        options.expectedMessages = 20900;
        options.expectedImageBytes = 500376;
        auto deck = std::make_shared<VirtualMDeck> (options);
        bus->plugIn (deck, 0);

        double cpuMs = 0.0, uploadMs = 0.0;
        {
            HIDUSBInterfaceClass usb (BuildSettings::usbVendorId, BuildSettings::usbProductId);
            FirmwareImage image;
            UploadThenFastClock clock;
            MDeckProtocolClass protocol (&usb, &image);
            protocol.setClock (clock);

            protocol.startUpdate();
            pumpUntil ([&] { return deck->getStage() == VirtualMDeck::Stage::burningPart1; });
            cpuMs = threadCpuMs (protocol);
            clock.fast = true;

            const auto messages = deck->getMessages();
            uploadMs = messages[messages.size() - 1].timeMs - messages.front().timeMs;

            pumpUntil ([&] { return ! protocol.isThreadRunning(); });
        }

        HidPlatform::setCurrent (std::move (previous));
        return { uploadMs, cpuMs };
    }

    void uploadUnpacedProtocolCpu (benchmark::State& state)
    {
        for (auto _ : state)
        {
            const auto [uploadMs, cpuMs] = uploadOnce (false);
            state.SetIterationTime (cpuMs / 1000.0);
            state.counters["upload_wall_ms"] = uploadMs;
            state.counters["protocol_cpu_ms"] = cpuMs;
        }
    }

    void uploadPacedWall (benchmark::State& state)
    {
        // One report per 1 ms frame for the 20,852 messages, plus the protocol's 100 ms pause.
        constexpr double busLimitMs = 20852.0 + 100.0;

        for (auto _ : state)
        {
            const auto [uploadMs, cpuMs] = uploadOnce (true);
            state.SetIterationTime (uploadMs / 1000.0);
            state.counters["upload_wall_ms"] = uploadMs;
            state.counters["vs_bus_limit_pct"] = (uploadMs / busLimitMs - 1.0) * 100.0;
            state.counters["bus_limit_ratio"] = uploadMs / busLimitMs;
            state.counters["protocol_cpu_ms"] = cpuMs;
        }
    }
}

BENCHMARK (uploadUnpacedProtocolCpu)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (3);
BENCHMARK (uploadPacedWall)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (1);
