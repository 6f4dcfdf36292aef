// The virtual backend under the HidDevice contract: a plain peripheral on a
// virtual bus of its own, which the test plays from the far side.
#include "interfaces/hid/HidDeviceContract.h"
#include "interfaces/hid/virtual/VirtualHidPlatform.h"

#include <condition_variable>

namespace
{
    using Bytes = HidDevicePeer::Bytes;

    // Supplies the shared HidDeviceContract cases with a device on a virtual bus.
    // openVirtualDevice plugs a RecordingPeripheral into a fresh VirtualHidPlatform, opens it by
    // its index and hands both to a VirtualPeer. The peer sends input reports through the
    // peripheral and collects the output reports it recorded; a mutex and condition variable in
    // the peripheral guard that exchange between threads.
    constexpr std::uint16_t testVendorId = 0x1209, testProductId = 0x0007;

    /** Keeps each output report it is given. */
    struct RecordingPeripheral : VirtualHidPeripheral
    {
        RecordingPeripheral() : VirtualHidPeripheral (testVendorId, testProductId) {}

        void handleOutputReport (const std::uint8_t* report, int length) override
        {
            {
                // Held for this inner block only, so a waiter woken by notify_all does not find
                // the mutex still taken here.
                const std::lock_guard<std::mutex> l (lock);
                reports.emplace_back (report, report + length);
            }

            arrived.notify_all();
        }

        std::mutex lock;
        std::condition_variable arrived;
        std::vector<Bytes> reports;
    };

    struct VirtualPeer : HidDevicePeer
    {
        VirtualPeer (std::shared_ptr<VirtualHidPlatform> p, std::shared_ptr<RecordingPeripheral> r)
            : platform (std::move (p)), peripheral (std::move (r)) {}

        bool sendInputReport (const Bytes& payload) override
        {
            return peripheral->sendInputReport (payload.data(), (int) payload.size());
        }

        std::vector<Bytes> takeOutputReports (std::size_t count) override
        {
            std::unique_lock<std::mutex> l (peripheral->lock);
            // Waits for at least count reports; a count of 0 returns at once. After ten seconds it
            // gives up, and the caller gets whatever has arrived, perhaps fewer.
            peripheral->arrived.wait_for (l, std::chrono::seconds (10), [&] { return peripheral->reports.size() >= count; });
            // Empties the list under the lock, so the next call returns only reports that came
            // later.
            return std::exchange (peripheral->reports, {});
        }

        // Faults are set by absolute write number, counted from the writes already made: after 5
        // writes, numbers 6 to 1005 are marked.
        void stallWrites() override
        {
            // The next thousand writes: more than any case makes.
            for (std::int64_t n = 1; n <= 1000; ++n)
                peripheral->injectWriteFault (VirtualHidPeripheral::WriteFault::neverComplete, peripheral->getWriteCount() + n);
        }

        void hangUp() override                    { platform->unplug (*peripheral); }
        bool isOpenOnHost() override              { return peripheral->getNumOpenHandles() > 0; }

        std::shared_ptr<VirtualHidPlatform> platform;
        std::shared_ptr<RecordingPeripheral> peripheral;
    };

    HidDeviceUnderTest openVirtualDevice()
    {
        auto platform = std::make_shared<VirtualHidPlatform>();
        auto peripheral = std::make_shared<RecordingPeripheral>();
        const int index = platform->plugIn (peripheral);

        HidDeviceUnderTest d;
        d.keptAlive = platform;
        // The index from plugIn selects the path; at() throws if the enumeration is shorter than
        // that.
        d.device = platform->open (platform->enumerateDevicePaths().at ((std::size_t) index));
        d.peer = std::make_unique<VirtualPeer> (platform, peripheral);
        d.vendorId = testVendorId;
        d.productId = testProductId;
        d.inputLength = d.outputLength = VirtualHidPeripheral::maxReportLength;
        return d;
    }

    const HidBackend virtualBackend {
        "Virtual",
        openVirtualDevice,
        [] { return std::make_unique<VirtualHidPlatform>(); },
        "virtual-hid/9/9"
    };
}

INSTANTIATE_TEST_SUITE_P (Virtual, HidDeviceContract, ::testing::Values (virtualBackend), HidDeviceContract::name);
