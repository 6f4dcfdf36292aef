// The HidDevice contract, the same cases for every backend; each backend's
// folder instantiates the suite with its own factory.
#include "HidDeviceContract.h"

#include <chrono>
#include <future>

namespace
{
    using Bytes = HidDevicePeer::Bytes;
    using Transfer = HidDevice::Transfer;

    // Bounds that only a broken backend reaches: a wait "forever", and how long
    // a wait that must end at once, or a transfer that must end, may take here.
    constexpr int forever = 600000;
    constexpr int generousMs = 10000;

    // How long a write that has room takes at most, even on a busy machine.
    constexpr int stillInFlightMs = 250;

    /** A payload of length bytes that tells reports apart by their seed. */
    Bytes payloadOf (int length, int seed)
    {
        Bytes payload ((std::size_t) std::max (0, length));

        for (std::size_t i = 0; i < payload.size(); ++i)
            payload[i] = (std::uint8_t) (seed * 31 + (int) i);

        return payload;
    }

    /** The report a read should deliver for a payload: identifier 0 first. */
    Bytes reportOf (const Bytes& payload)
    {
        Bytes report (payload.size() + 1, 0);
        std::copy (payload.begin(), payload.end(), report.begin() + 1);
        return report;
    }

    template <typename Result>
    bool endsPromptly (std::future<Result>& result)
    {
        return result.wait_for (std::chrono::milliseconds (generousMs)) == std::future_status::ready;
    }

    /** Starts a write and waits for its end within the generous bound. */
    Transfer writeWhole (HidDevice& device, const Bytes& report)
    {
        const auto started = device.startWrite (report.data(), (int) report.size());
        return started == Transfer::pending ? device.waitForWrite (generousMs) : started;
    }

    /** Writes until a write stays pending; false if none did within many tries. */
    bool writeUntilPending (HidDevice& device, const Bytes& report)
    {
        for (int i = 0; i < 100000; ++i)
        {
            auto result = device.startWrite (report.data(), (int) report.size());

            // A backend may report every write pending at first; the one that
            // is still in flight a while later is the one waiting for room.
            if (result == Transfer::pending)
                result = device.waitForWrite (stillInFlightMs);

            if (result != Transfer::completed)
                return result == Transfer::pending;
        }

        return false;
    }

    /** Read buffers for some slots, filled with a mark that no read leaves. */
    struct ReadBuffers
    {
        ReadBuffers (int numSlots, int inputLength)
            : buffers ((std::size_t) numSlots, Bytes ((std::size_t) inputLength, mark)) {}

        std::uint8_t* operator[] (int slot) { return buffers[(std::size_t) slot].data(); }
        const Bytes& bytes (int slot) const { return buffers[(std::size_t) slot]; }
        bool untouched (int slot) const { return std::count (bytes (slot).begin(), bytes (slot).end(), mark) == (long) bytes (slot).size(); }

        static constexpr std::uint8_t mark = 0xa5;
        std::vector<Bytes> buffers;
    };

    /** Starts reads in slots 0 to count - 1, each of which must wait. */
    ::testing::AssertionResult startWaitingReads (HidDevice& device, ReadBuffers& buffers, int count, int inputLength)
    {
        for (int slot = 0; slot < count; ++slot)
            if (device.startRead (slot, buffers[slot], inputLength) != Transfer::pending)
                return ::testing::AssertionFailure() << "the read in slot " << slot << " did not wait";

        return ::testing::AssertionSuccess();
    }
}

#define REQUIRE_PEER(d) \
    if ((d).peer == nullptr) \
        GTEST_SKIP() << GetParam().name << " has no peer here";

//==============================================================================
TEST_P (HidDeviceContract, IdentifiersAndReportLengths)
{
    auto d = GetParam().open();
    ASSERT_NE (d.device, nullptr);

    std::uint16_t vendor = 0, product = 0;
    int input = 0, output = 0;
    ASSERT_TRUE (d.device->getIdentifiers (vendor, product));
    EXPECT_EQ (vendor, d.vendorId);
    EXPECT_EQ (product, d.productId);
    ASSERT_TRUE (d.device->getReportLengths (input, output));
    EXPECT_EQ (input, d.inputLength);
    EXPECT_EQ (output, d.outputLength);
    EXPECT_TRUE (d.device->getReportLengthsFailure().isEmpty()) << d.device->getReportLengthsFailure();
}

TEST_P (HidDeviceContract, AnAbsentPathDoesNotOpenAndItsReasonNamesIt)
{
    const auto platform = GetParam().makePlatform();
    const auto& absent = GetParam().absentPath;

    EXPECT_EQ (platform->open (absent), nullptr);
    const auto problem = platform->getLastOpenFailure();
    EXPECT_TRUE (problem.exists());
    EXPECT_EQ (problem.subject, absent);
    EXPECT_TRUE (problem.call.isNotEmpty());
    EXPECT_TRUE (problem.systemText.isNotEmpty());
    EXPECT_EQ (problem.describe(), problem.call + " on " + absent + ": " + problem.systemText);

    std::uint16_t vendor = 0, product = 0;
    EXPECT_FALSE (platform->getIdentifiersWithoutOpening (absent, vendor, product));

    // An empty path fails with a reason of its own, never the one before.
    EXPECT_EQ (platform->open ({}), nullptr);
    EXPECT_NE (platform->getLastOpenFailure().subject, absent) << platform->getLastOpenFailure().describe();
}

//==============================================================================
TEST_P (HidDeviceContract, ReportsRoundTripInOrderAcrossSlots)
{
    auto d = GetParam().open();
    REQUIRE_PEER (d)
    auto& device = *d.device;

    constexpr int numSlots = 8, numReports = 20;
    ReadBuffers buffers (numSlots, d.inputLength);
    Transfer state[numSlots];

    for (int slot = 0; slot < numSlots; ++slot)
        state[slot] = device.startRead (slot, buffers[slot], d.inputLength);

    // Writes go on from another thread meanwhile, as the protocol thread's do.
    std::vector<Bytes> written;

    for (int i = 0; i < 3; ++i)
        written.push_back (reportOf (payloadOf (d.outputLength - 1, 100 + i)));

    auto writer = std::async (std::launch::async, [&]
    {
        std::vector<Transfer> results;

        for (const auto& report : written)
            results.push_back (writeWhole (device, report));

        return results;
    });

    for (int k = 0; k < numReports; ++k)
        ASSERT_TRUE (d.peer->sendInputReport (payloadOf (d.inputLength - 1, k)));

    for (int k = 0; k < numReports; ++k)
    {
        const int slot = k % numSlots;
        SCOPED_TRACE ("report " + std::to_string (k));

        if (state[slot] == Transfer::pending)
            state[slot] = device.waitForRead (slot, generousMs);

        ASSERT_EQ (state[slot], Transfer::completed);
        EXPECT_EQ (buffers.bytes (slot), reportOf (payloadOf (d.inputLength - 1, k)));

        if (k == 0)
        {
            EXPECT_EQ (device.waitForRead (slot, 0), Transfer::failed) << "an end is reported once";
        }

        state[slot] = device.startRead (slot, buffers[slot], d.inputLength);
        ASSERT_NE (state[slot], Transfer::failed);
    }

    ASSERT_TRUE (endsPromptly (writer));
    EXPECT_EQ (writer.get(), std::vector<Transfer> (written.size(), Transfer::completed));
    EXPECT_EQ (d.peer->takeOutputReports (written.size()), written);
}

TEST_P (HidDeviceContract, ReadsCompleteInStartOrderEvenWhenALaterOneCouldCompleteAtOnce)
{
    auto d = GetParam().open();
    REQUIRE_PEER (d)
    auto& device = *d.device;
    ReadBuffers buffers (3, d.inputLength);

    ASSERT_TRUE (startWaitingReads (device, buffers, 3, d.inputLength));

    for (int k = 0; k < 3; ++k)
        ASSERT_TRUE (d.peer->sendInputReport (payloadOf (d.inputLength - 1, k)));

    // The last read ends only after the earlier ones, each with its own report.
    ASSERT_EQ (device.waitForRead (2, generousMs), Transfer::completed);
    EXPECT_EQ (device.waitForRead (0, 0), Transfer::completed);
    EXPECT_EQ (device.waitForRead (1, 0), Transfer::completed);

    for (int slot = 0; slot < 3; ++slot)
        EXPECT_EQ (buffers.bytes (slot), reportOf (payloadOf (d.inputLength - 1, slot))) << "slot " << slot;

    // With reports waiting and slot 0 pending, a read started in slot 1 may end
    // at once, but only behind slot 0's.
    ASSERT_EQ (device.startRead (0, buffers[0], d.inputLength), Transfer::pending);
    ASSERT_TRUE (d.peer->sendInputReport (payloadOf (d.inputLength - 1, 10)));
    ASSERT_TRUE (d.peer->sendInputReport (payloadOf (d.inputLength - 1, 11)));

    auto second = device.startRead (1, buffers[1], d.inputLength);
    ASSERT_NE (second, Transfer::failed);
    EXPECT_EQ (device.waitForRead (0, generousMs), Transfer::completed);

    if (second == Transfer::pending)
        second = device.waitForRead (1, generousMs);

    EXPECT_EQ (second, Transfer::completed);
    EXPECT_EQ (buffers.bytes (0), reportOf (payloadOf (d.inputLength - 1, 10)));
    EXPECT_EQ (buffers.bytes (1), reportOf (payloadOf (d.inputLength - 1, 11)));
}

TEST_P (HidDeviceContract, AStartInABusySlotIsRefusedAndLeavesItsReadAlone)
{
    auto d = GetParam().open();
    auto& device = *d.device;
    ReadBuffers buffers (3, d.inputLength); // the third is the refused one's

    ASSERT_EQ (device.startRead (0, buffers[0], d.inputLength), Transfer::pending);
    EXPECT_EQ (device.startRead (0, buffers[2], d.inputLength), Transfer::failed);
    EXPECT_EQ (device.waitForRead (0, 0), Transfer::pending) << "the refusal ended the read";

    if (d.peer == nullptr)
        return;

    // Busy until its end is reported, even once it has ended: slot 0 has ended
    // by the time slot 1's read has.
    ASSERT_EQ (device.startRead (1, buffers[1], d.inputLength), Transfer::pending);
    ASSERT_TRUE (d.peer->sendInputReport (payloadOf (d.inputLength - 1, 1)));
    ASSERT_TRUE (d.peer->sendInputReport (payloadOf (d.inputLength - 1, 2)));
    ASSERT_EQ (device.waitForRead (1, generousMs), Transfer::completed);
    EXPECT_EQ (device.startRead (0, buffers[2], d.inputLength), Transfer::failed);

    EXPECT_EQ (device.waitForRead (0, 0), Transfer::completed);
    EXPECT_EQ (buffers.bytes (0), reportOf (payloadOf (d.inputLength - 1, 1)));
    EXPECT_EQ (buffers.bytes (1), reportOf (payloadOf (d.inputLength - 1, 2)));
    EXPECT_TRUE (buffers.untouched (2));
}

TEST_P (HidDeviceContract, AWriteMustBeExactlyTheOutputReportLength)
{
    auto d = GetParam().open();
    auto& device = *d.device;
    const auto report = reportOf (payloadOf (d.outputLength - 1, 7));
    auto longer = report;
    longer.push_back (0);

    for (const int length : { d.outputLength - 1, d.outputLength + 1, 1, 0 })
        EXPECT_EQ (device.startWrite (longer.data(), length), Transfer::failed) << length << " bytes";

    EXPECT_EQ (device.startWrite (nullptr, d.outputLength), Transfer::failed);
    EXPECT_EQ (device.waitForWrite (0), Transfer::failed) << "nothing refused is in flight";

    if (d.peer == nullptr)
        return;

    EXPECT_EQ (writeWhole (device, report), Transfer::completed);
    EXPECT_EQ (device.waitForWrite (0), Transfer::failed) << "an end is reported once";
    EXPECT_EQ (d.peer->takeOutputReports (1), std::vector<Bytes> { report });
}

//==============================================================================
TEST_P (HidDeviceContract, CancelEndsPendingReadsAtOnceAndForGood)
{
    auto d = GetParam().open();
    auto& device = *d.device;
    ReadBuffers buffers (3, d.inputLength);

    ASSERT_TRUE (startWaitingReads (device, buffers, 2, d.inputLength));

    auto waiter = std::async (std::launch::async, [&] { return device.waitForRead (0, forever); });
    device.cancel();

    ASSERT_TRUE (endsPromptly (waiter)) << "cancel() left a wait blocked";
    EXPECT_EQ (waiter.get(), Transfer::failed);
    EXPECT_EQ (device.waitForRead (1, 0), Transfer::failed);

    if (d.peer != nullptr)
        d.peer->sendInputReport (payloadOf (d.inputLength - 1, 1)); // a report that no read may take

    const auto report = reportOf (payloadOf (d.outputLength - 1, 1));
    EXPECT_EQ (device.startRead (2, buffers[2], d.inputLength), Transfer::failed);
    EXPECT_EQ (device.waitForRead (2, 0), Transfer::failed);
    EXPECT_EQ (device.startWrite (report.data(), d.outputLength), Transfer::failed);
    EXPECT_EQ (device.waitForWrite (0), Transfer::failed);
    device.cancel();
    EXPECT_EQ (device.startRead (0, buffers[0], d.inputLength), Transfer::failed);
}

TEST_P (HidDeviceContract, CancelEndsAPendingWritesWaitAtOnce)
{
    auto d = GetParam().open();
    REQUIRE_PEER (d)
    auto& device = *d.device;
    const auto report = reportOf (payloadOf (d.outputLength - 1, 3));

    d.peer->stallWrites();
    ASSERT_TRUE (writeUntilPending (device, report));
    EXPECT_EQ (device.startWrite (report.data(), d.outputLength), Transfer::failed) << "one write at a time";
    EXPECT_EQ (device.waitForWrite (0), Transfer::pending) << "the refusal left the write in flight alone";

    auto waiter = std::async (std::launch::async, [&] { return device.waitForWrite (forever); });
    device.cancel();

    ASSERT_TRUE (endsPromptly (waiter)) << "cancel() left a write's wait blocked";
    EXPECT_EQ (waiter.get(), Transfer::failed);
    EXPECT_EQ (device.startWrite (report.data(), d.outputLength), Transfer::failed);
}

TEST_P (HidDeviceContract, AHangUpFailsPendingAndLaterTransfers)
{
    auto d = GetParam().open();
    REQUIRE_PEER (d)
    auto& device = *d.device;
    ReadBuffers buffers (4, d.inputLength);

    ASSERT_TRUE (startWaitingReads (device, buffers, 3, d.inputLength));
    d.peer->hangUp();

    for (int slot = 0; slot < 3; ++slot)
        EXPECT_EQ (device.waitForRead (slot, generousMs), Transfer::failed) << "slot " << slot;

    EXPECT_EQ (device.startRead (3, buffers[3], d.inputLength), Transfer::failed);
    EXPECT_EQ (device.waitForRead (3, 0), Transfer::failed);
    EXPECT_EQ (writeWhole (device, reportOf (payloadOf (d.outputLength - 1, 1))), Transfer::failed);
}

TEST_P (HidDeviceContract, WaitsWithNothingInFlightFailAtOnce)
{
    auto d = GetParam().open();
    auto& device = *d.device;
    ReadBuffers buffers (1, d.inputLength);

    auto readWait = std::async (std::launch::async, [&] { return device.waitForRead (5, forever); });
    ASSERT_TRUE (endsPromptly (readWait));
    EXPECT_EQ (readWait.get(), Transfer::failed);

    auto writeWait = std::async (std::launch::async, [&] { return device.waitForWrite (forever); });
    ASSERT_TRUE (endsPromptly (writeWait));
    EXPECT_EQ (writeWait.get(), Transfer::failed);

    // Reads that cannot start are refused the same way.
    EXPECT_EQ (device.waitForRead (-1, 0), Transfer::failed);
    EXPECT_EQ (device.waitForRead (HidDevice::maxReadSlots, 0), Transfer::failed);
    EXPECT_EQ (device.startRead (HidDevice::maxReadSlots, buffers[0], d.inputLength), Transfer::failed);
    EXPECT_EQ (device.startRead (-1, buffers[0], d.inputLength), Transfer::failed);
    EXPECT_EQ (device.startRead (0, nullptr, d.inputLength), Transfer::failed);
    EXPECT_EQ (device.startRead (0, buffers[0], d.inputLength - 1), Transfer::failed) << "shorter than a report";

    // None of that disturbed the device.
    EXPECT_EQ (device.startRead (0, buffers[0], d.inputLength), Transfer::pending);
    EXPECT_EQ (device.waitForRead (0, 0), Transfer::pending);
}

TEST_P (HidDeviceContract, DestructionWithTransfersPendingLetsGoOfEverything)
{
    // A cancel before the destruction ends the transfers, but the system may
    // still hold a cancelled read's buffer: the destructor waits for it all the same.
    for (const bool cancelFirst : { false, true })
    {
        SCOPED_TRACE (cancelFirst ? "cancelled first" : "destroyed with transfers pending");
        auto d = GetParam().open();
        ReadBuffers buffers (4, d.inputLength);

        ASSERT_TRUE (startWaitingReads (*d.device, buffers, 4, d.inputLength));

        if (d.peer != nullptr)
        {
            d.peer->stallWrites();
            ASSERT_TRUE (writeUntilPending (*d.device, reportOf (payloadOf (d.outputLength - 1, 0))));
        }

        if (cancelFirst)
            d.device->cancel();

        auto destroyed = std::async (std::launch::async, [&] { d.device.reset(); });
        ASSERT_TRUE (endsPromptly (destroyed));

        if (d.peer == nullptr)
            continue;

        EXPECT_FALSE (d.peer->isOpenOnHost());
        d.peer->sendInputReport (payloadOf (d.inputLength - 1, 1)); // to nobody

        for (int slot = 0; slot < 4; ++slot)
            EXPECT_TRUE (buffers.untouched (slot)) << "slot " << slot << " was written after destruction";
    }
}
