// The HID report transport against the virtual M-Deck without pacing: host time
// per sendBytes of a 37-byte data block message (one report), and the heap
// allocations made while reports pass both ways.
#include "AllocationCounter.h"
#include "support/MainUnitMessages.h"

#include "interfaces/HIDUSBInterfaceClass.h"
#include "interfaces/hid/virtual/VirtualHidPlatform.h"
#include "interfaces/hid/virtual/VirtualMDeck.h"

#include <BuildSettings.h>
#include <benchmark/benchmark.h>

#include <memory>
#include <thread>

namespace
{
    using Bytes = std::vector<std::uint8_t>;

    /** A data block message of 24 image bytes: 37 bytes. */
    Bytes dataBlock()
    {
        Bytes image;

        for (int i = 0; i < 24; ++i)
            image.push_back ((std::uint8_t) (i * 71));

        return TestSupport::dataBlockMessage (image);
    }

    /** The virtual M-Deck installed as the current platform and an interface
        connected to it, for as long as it lives.
    */
    struct Connection
    {
        /** With expectedMessages < 0 the device is a plain peripheral with the
            product's identifiers, which takes the reports without looking at them.
        */
        explicit Connection (int expectedMessages)
        {
            auto platform = std::make_unique<VirtualHidPlatform>();

            if (expectedMessages >= 0)
            {
                VirtualMDeck::Options options;
                options.expectedMessages = expectedMessages;
                options.expectedImageBytes = expectedMessages * 24;
                deck = std::make_shared<VirtualMDeck> (options);
                platform->plugIn (deck);
            }
            else
            {
                platform->plugIn (std::make_shared<VirtualHidPeripheral> (BuildSettings::usbVendorId, BuildSettings::usbProductId));
            }

            previous = HidPlatform::setCurrent (std::move (platform));
            hid = std::make_unique<HIDUSBInterfaceClass> (BuildSettings::usbVendorId, BuildSettings::usbProductId);

            const auto start = TestSupport::mainUnitMessage (MDeckProtocolClass::uploadStart);
            send (start);
        }

        ~Connection()
        {
            hid.reset();
            HidPlatform::setCurrent (std::move (previous));
        }

        bool send (const Bytes& message)
        {
            return hid->sendBytes (message.data(), (std::uint32_t) message.size()) == 1;
        }

        void waitForReadsOutstanding() const
        {
            while (deck->getNumPendingReads() != HIDUSBInterfaceClass::numReadSlots)
                std::this_thread::yield();
        }

        std::shared_ptr<VirtualMDeck> deck;
        std::unique_ptr<HidPlatform> previous;
        std::unique_ptr<HIDUSBInterfaceClass> hid;
    };
}

//==============================================================================
static void sendBytesOf37BytesUnpaced (benchmark::State& state)
{
    Connection connection ((int) state.max_iterations + 16);
    const auto block = dataBlock();

    for (auto _ : state)
        if (! connection.send (block))
            state.SkipWithError ("sendBytes failed");

    state.counters["reports"] = benchmark::Counter ((double) state.iterations(), benchmark::Counter::kIsRate);
}

BENCHMARK (sendBytesOf37BytesUnpaced)->Iterations (200000)->Repetitions (5)->ReportAggregatesOnly (true);

// The same without the M-Deck's checking and recording: the interface's own share.
static void sendBytesOf37BytesToAPlainDevice (benchmark::State& state)
{
    Connection connection (-1);
    const auto block = dataBlock();

    for (auto _ : state)
        if (! connection.send (block))
            state.SkipWithError ("sendBytes failed");
}

BENCHMARK (sendBytesOf37BytesToAPlainDevice)->Repetitions (5)->ReportAggregatesOnly (true);

//==============================================================================
static void allocationsWhile10000ReportsPassEachWay (benchmark::State& state)
{
    constexpr int reports = 10000, batch = 20;
    Connection connection (reports + 64);
    const auto block = dataBlock();
    const auto reply = VirtualMDeck::getStatusReply();

    // The counter must see a known allocation, or its zero would mean nothing.
    const auto probe = AllocationCounter::get();
    {
        auto block = std::make_unique<int[]> (16);
        benchmark::DoNotOptimize (block.get());
    }
    if (AllocationCounter::isCounting() && AllocationCounter::get() == probe)
        state.SkipWithError ("the allocation counter sees nothing");

    // One round first, so everything that is made once has been made.
    connection.send (block);
    connection.waitForReadsOutstanding();

    for (auto _ : state)
    {
        const auto before = AllocationCounter::get();
        std::uint64_t received = 0;

        for (int sent = 0; sent < reports; sent += batch)
        {
            for (int i = 0; i < batch; ++i)
            {
                connection.send (block);
                connection.deck->sendInputReport (reply.data(), (int) reply.size());
            }

            connection.waitForReadsOutstanding();

            for (std::uint8_t b; connection.hid->receiveBytes (&b, 1) == 1;)
                ++received;
        }

        state.counters["allocations"] = AllocationCounter::isCounting() ? (double) (AllocationCounter::get() - before) : -1.0;
        state.counters["bytesReceived"] = (double) received;
    }

    if (connection.deck->getNumMessages() != reports + 2)
        state.SkipWithError ("the device didn't get every message");
}

BENCHMARK (allocationsWhile10000ReportsPassEachWay)->Iterations (1)->Unit (benchmark::kMillisecond);
