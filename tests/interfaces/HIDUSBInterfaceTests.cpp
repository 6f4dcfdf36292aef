/*
 * Runs the HID interface against virtual devices, covering arrival and removal, sending,
 * receiving, and products that can't be used. Control passes between threads: the test thread runs
 * the message loop, which brings change messages and status updates, while the interface's I/O
 * thread moves input reports into a receive ring. Tests therefore pump until a condition holds
 * before checking a connection, and wait for all reads to be outstanding before taking bytes.
 * Sends mostly run on a thread of their own, with the message loop running alongside.
 */
#include "TestSupport.h"
#include "interfaces/HIDUSBInterfaceClass.h"
#include "interfaces/hid/VirtualDeviceFixture.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
    using Bytes = std::vector<std::uint8_t>;
    using WriteFault = VirtualHidPeripheral::WriteFault;

    /** A product that keeps every output report as it came. */
    struct RecordingProduct : VirtualHidPeripheral
    {
        // The identifiers are those makeInterface asks for, so the interface accepts this device
        // as its product.
        RecordingProduct() : VirtualHidPeripheral (BuildSettings::usbVendorId, BuildSettings::usbProductId) {}

        // Returns a copy made under the lock, so a test can go through the reports while another
        // thread adds one.
        std::vector<Bytes> getReports() const
        {
            const std::lock_guard<std::mutex> l (lock);
            return reports;
        }

        void handleOutputReport (const std::uint8_t* report, int length) override
        {
            const std::lock_guard<std::mutex> l (lock);
            reports.emplace_back (report, report + length);
        }

        mutable std::mutex lock;
        std::vector<Bytes> reports;
    };

    /** A message of n bytes that never holds 0xFF. */
    Bytes messageOf (int n, int first = 0)
    {
        Bytes m ((size_t) n);

        // The remainder is 0 to 126, so the filler 0xFF can't occur, and neither can 0xF0 or 0xF7.
        // A different first value shifts the pattern, which lets a test tell two messages apart.
        for (int i = 0; i < n; ++i)
            m[(size_t) i] = (std::uint8_t) ((first + i) % 0x7f);

        return m;
    }

    /** A SysEx message of n bytes, F0 ... F7, as the product joins them. */
    Bytes sysexOf (int n, int first = 0)
    {
        // n must be at least 2: with one byte the end mark would overwrite the start mark, and an
        // empty vector has no front.
        auto m = messageOf (n, first);
        m.front() = 0xf0;
        m.back() = 0xf7;
        return m;
    }

    /** The reports that carry a message: identifier 0, 64 bytes each, the last filled up with 0xFF. */
    std::vector<Bytes> reportsOf (const Bytes& message)
    {
        std::vector<Bytes> reports;

        // A message of 100 bytes makes two reports, the second with 36 bytes and 28 of filler. An
        // empty message makes none.
        for (size_t start = 0; start < message.size(); start += 64)
        {
            // One identifier byte plus 64 of payload. The vector starts out full of filler, so
            // whatever the copy below doesn't reach is filled already.
            Bytes report (65, 0xff);
            report[0] = 0;
            const auto end = std::min (message.size(), start + 64);
            std::copy (message.begin() + (std::ptrdiff_t) start, message.begin() + (std::ptrdiff_t) end, report.begin() + 1);
            reports.push_back (report);
        }

        return reports;
    }

    constexpr auto statusText = &TestSupport::statusButtonText;

    Bytes receiveAll (HIDUSBInterfaceClass& i)
    {
        Bytes bytes;
        std::uint8_t b;

        // Bytes are taken singly because a request for more than is waiting removes what is there
        // and still returns 0, which would hide how many came.
        while (i.receiveBytes (&b, 1) == 1)
            bytes.push_back (b);

        return bytes;
    }

    /** Calls sendBytes on a thread of its own, as a protocol does, while the
        message loop runs; then, like a protocol's progress report, takes the
        message-manager lock. Returns sendBytes' result.
    */
    int sendAsProtocol (HIDUSBInterfaceClass& i, const Bytes& message)
    {
        // -1 stands for "not finished", which can't be mistaken for the 0 or 1 that the tests
        // expect from sendBytes.
        std::atomic<int> result { -1 };
        std::thread protocol ([&]
        {
            const int r = i.sendBytes (message.data(), (std::uint32_t) message.size());
            // The lock is granted only while the message thread dispatches messages. Joining the
            // thread before pumping would leave both waiting for each other.
            const juce::MessageManagerLock mml;
            // Stored last, so the pumping below goes on until the send and the lock are both done.
            result = r;
        });

        const bool finished = TestSupport::pumpUntil ([&] { return result != -1; }, 20000);
        protocol.join();
        EXPECT_TRUE (finished);
        return result;
    }

    class HidInterface : public ::testing::Test
    {
    protected:
        static std::unique_ptr<HIDUSBInterfaceClass> makeInterface()
        {
            return std::make_unique<HIDUSBInterfaceClass> (BuildSettings::usbVendorId, BuildSettings::usbProductId);
        }

        /** Waits until the I/O thread has every read outstanding on the product again,
            which it does only after it has appended the reports it took.
        */
        static bool waitForReadsOutstanding (const VirtualHidPeripheral& product)
        {
            // A completed read stops being pending until the I/O thread arms it again, so the full
            // number means that the reports sent before are in the ring. Calling receiveBytes
            // without this wait would race with that thread.
            return TestSupport::pumpUntil ([&] { return product.getNumPendingReads() == HIDUSBInterfaceClass::numReadSlots; });
        }

        // A fixture member outlives the local variables of a test, so an interface made in the
        // test body is destroyed before the devices.
        VirtualDeviceFixture devices;
    };
}

//==============================================================================
TEST_F (HidInterface, ShowsItsConnectionArea)
{
    auto i = makeInterface();
    i->setSize (300, i->getPreferredHeight());

    EXPECT_EQ (i->getPreferredHeight(), 60);
    ASSERT_EQ (i->getNumChildComponents(), 2);

    auto* button = dynamic_cast<juce::TextButton*> (i->getChildComponent (0));
    auto* label = dynamic_cast<juce::Label*> (i->getChildComponent (1));
    ASSERT_NE (button, nullptr);
    ASSERT_NE (label, nullptr);

    EXPECT_EQ (button->getName(), "No device connected");
    EXPECT_EQ (button->getButtonText(), "No device connected");
    EXPECT_FALSE (button->isEnabled());
    EXPECT_TRUE (button->getTooltip().isEmpty());
    // The label takes the top 20 pixels and the button the other 40, which together make the
    // preferred height of 60.
    EXPECT_EQ (button->getBounds(), juce::Rectangle<int> (0, 20, 300, 40));

    EXPECT_EQ (label->getText(), "Connection status:");
    EXPECT_EQ (label->getAttachedComponent(), button);
    // Not attached on the left means the label sits above the button.
    EXPECT_FALSE (label->isAttachedOnLeft());
    EXPECT_TRUE (label->getName().isEmpty());

    devices.plugInMDeck();
    ASSERT_TRUE (TestSupport::pumpUntil ([&] { return i->isConnected(); }));
    EXPECT_EQ (i->getPreferredHeight(), 60);
}

TEST_F (HidInterface, ProductPresentAtConstructionIsOpenAtOnceWithoutAChangeMessage)
{
    // The other device comes first, so the search has to pass over a device that isn't the
    // product.
    devices.plugInOtherDevice();
    auto deck = devices.plugInMDeck();
    HIDUSBInterfaceClass i (BuildSettings::usbVendorId, BuildSettings::usbProductId);
    TestSupport::ChangeCounter changes (i);

    EXPECT_TRUE (i.isConnected());
    EXPECT_EQ (statusText (i), "Device connected");
    EXPECT_TRUE (i.isThreadRunning());
    EXPECT_EQ (i.getThreadName(), "Interface Thread");
    EXPECT_TRUE (waitForReadsOutstanding (*deck));

    // Change messages are asynchronous. A count of 0 checked at once would prove nothing, so a
    // stray message gets 100 ms to arrive.
    TestSupport::pumpMessages (100);
    EXPECT_EQ (changes.count, 0);
}

TEST_F (HidInterface, ProductPluggedInLaterSendsOneChangeMessageAndStartsTheThread)
{
    auto i = makeInterface();
    TestSupport::ChangeCounter changes (*i);
    EXPECT_FALSE (i->isConnected());
    EXPECT_FALSE (i->isThreadRunning());

    bool connectedWhenTold = false;
    // The state is read inside the callback, because a listener asks isConnected as soon as it is
    // told; the connection must be in place by then.
    changes.onChange = [&] { connectedWhenTold = i->isConnected(); };

    auto deck = devices.plugInMDeck();
    ASSERT_TRUE (TestSupport::pumpUntil ([&] { return changes.count > 0; }));
    // The wait above ends with the first message; pumping on gives a second one the chance to show
    // up.
    TestSupport::pumpMessages (100);

    EXPECT_EQ (changes.count, 1);
    EXPECT_EQ (changes.lastSource, i.get());
    EXPECT_TRUE (connectedWhenTold);
    EXPECT_EQ (statusText (*i), "Device connected");
    EXPECT_TRUE (i->isThreadRunning());
    EXPECT_TRUE (waitForReadsOutstanding (*deck));
}

TEST_F (HidInterface, OtherDevicesComingAndGoingLeaveTheConnectionAlone)
{
    // Index 2 leaves index 0 free, so the other device below lands ahead of the product in the
    // search order.
    auto deck = devices.plugInMDeck ({}, 2);
    auto i = makeInterface();
    TestSupport::ChangeCounter changes (*i);

    auto other = devices.plugInOtherDevice (0);
    TestSupport::pumpMessages (100);
    devices.platform->unplug (*other);
    TestSupport::pumpMessages (100);

    EXPECT_EQ (changes.count, 0);
    EXPECT_TRUE (i->isConnected());
    EXPECT_TRUE (i->isThreadRunning());
    EXPECT_EQ (statusText (*i), "Device connected");

    // The search for the removal didn't open the product again or disturb its reads.
    EXPECT_EQ (deck->getNumOpenHandles(), 1);
    EXPECT_TRUE (waitForReadsOutstanding (*deck));

    // Transfers go on both ways.
    deck->sendInputReport ({ 0x11, 0x22 });
    ASSERT_TRUE (waitForReadsOutstanding (*deck));
    EXPECT_EQ (receiveAll (*i), (Bytes { 0x11, 0x22 }));
    // A result of 1 says that the interface sent the message; the count below says that the
    // product put it together.
    EXPECT_EQ (sendAsProtocol (*i, sysexOf (9)), 1);
    EXPECT_EQ (deck->getNumMessages(), 1);
}

TEST_F (HidInterface, RemovingTheProductDisconnectsWithOneChangeMessage)
{
    auto deck = devices.plugInMDeck();
    auto i = makeInterface();
    TestSupport::ChangeCounter changes (*i);

    devices.platform->unplug (*deck);
    ASSERT_TRUE (TestSupport::pumpUntil ([&] { return changes.count > 0; }));
    TestSupport::pumpMessages (100);

    EXPECT_EQ (changes.count, 1);
    EXPECT_FALSE (i->isConnected());
    // The I/O thread must end with the connection, and the handle checked below must be closed, or
    // the unplugged device would stay open.
    EXPECT_FALSE (i->isThreadRunning());
    EXPECT_EQ (statusText (*i), "No device connected");
    EXPECT_EQ (deck->getNumOpenHandles(), 0);

    const auto message = messageOf (9);
    // Without a device sendBytes returns 0 straight away, so no message loop is needed here.
    EXPECT_EQ (i->sendBytes (message.data(), (std::uint32_t) message.size()), 0);
}

TEST_F (HidInterface, ARemovalWhileNothingIsConnectedStillSendsAChangeMessage)
{
    auto i = makeInterface();
    TestSupport::ChangeCounter changes (*i);

    auto other = devices.plugInOtherDevice();
    TestSupport::pumpMessages (100);
    EXPECT_EQ (changes.count, 0); // an arrival that isn't the product

    // Unlike the arrival above, a removal is announced even when it concerns a foreign device and
    // the interface had no connection to lose.
    devices.platform->unplug (*other);
    ASSERT_TRUE (TestSupport::pumpUntil ([&] { return changes.count > 0; }));
    EXPECT_FALSE (i->isConnected());
    EXPECT_EQ (statusText (*i), "No device connected");
}

TEST_F (HidInterface, TheFirstOfTwoProductsIsUsedAndItsRemovalSwitchesToTheSecond)
{
    auto locked = devices.plugInMDeck ({}, 0);
    locked->setOpenable (false); // held by another program: skipped
    devices.plugInOtherDevice (1);
    auto first = devices.plugInMDeck ({}, 3);   // index 2 is a gap
    auto second = devices.plugInMDeck ({}, 5);

    auto i = makeInterface();
    TestSupport::ChangeCounter changes (*i);
    ASSERT_TRUE (i->isConnected());
    // Only the product in use is opened. The second one stays closed, and so free for other
    // programs, until it is needed.
    EXPECT_EQ (first->getNumOpenHandles(), 1);
    EXPECT_EQ (second->getNumOpenHandles(), 0);

    const auto message = sysexOf (20);
    EXPECT_EQ (sendAsProtocol (*i, message), 1);
    EXPECT_EQ (first->getNumMessages(), 1);

    devices.platform->unplug (*first);
    // Both conditions are awaited together, so the test doesn't depend on whether the old handle
    // is closed before the new one is opened.
    ASSERT_TRUE (TestSupport::pumpUntil ([&] { return second->getNumOpenHandles() == 1 && first->getNumOpenHandles() == 0; }));
    TestSupport::pumpMessages (100);

    // The interface is connected before and after the switch, so listeners aren't told. Code that
    // depends on the particular device can't rely on a change message here.
    EXPECT_EQ (changes.count, 0);
    EXPECT_TRUE (i->isConnected());
    EXPECT_TRUE (i->isThreadRunning());
    EXPECT_EQ (statusText (*i), "Device connected");

    // The I/O thread now reads from the second product, and writes go to it.
    EXPECT_TRUE (waitForReadsOutstanding (*second));
    second->sendInputReport ({ 0x31, 0x32, 0x33 });
    ASSERT_TRUE (waitForReadsOutstanding (*second));
    EXPECT_EQ (receiveAll (*i), (Bytes { 0x31, 0x32, 0x33 }));
    EXPECT_EQ (sendAsProtocol (*i, message), 1);
    EXPECT_EQ (second->getNumMessages(), 1);
}

TEST_F (HidInterface, TheSearchEndsAtIndex126)
{
    // 126 is the last index searched and 127 the first one beyond it. The devices are made anew in
    // each pass, so the one at 126 can't be found in the pass for 127.
    for (const int index : { 126, 127 })
    {
        VirtualDeviceFixture ownDevices;
        ownDevices.plugInMDeck ({}, index);
        auto i = makeInterface();
        EXPECT_EQ (i->isConnected(), index == 126) << index;
    }
}

//==============================================================================
TEST_F (HidInterface, SendBytesFramesMessagesInReportsWithFiller)
{
    // The result is 1 for sent and 0 for refused. 999 bytes is the longest message accepted: 15
    // full reports and one with 39 bytes. 1000 is refused as a whole, with no report written, and
    // an empty message succeeds without a report.
    const struct
    {
        int count;
        int result;
        int reports;
    } cases[] = {
        { 37, 1, 1 },
        { 64, 1, 1 },
        { 65, 1, 2 },
        { 999, 1, 16 },
        { 1000, 0, 0 },
        { 0, 1, 0 },
    };

    auto product = std::make_shared<RecordingProduct>();
    devices.platform->plugIn (product);
    auto i = makeInterface();
    // The product keeps the reports of all cases, so this remembers how many belong to earlier
    // ones and only the new ones are compared.
    size_t seen = 0;

    for (const auto& c : cases)
    {
        // The pattern starts at the byte count, so the cases begin with different bytes and a
        // report left from one case wouldn't pass in the next.
        const auto message = messageOf (c.count, c.count);
        EXPECT_EQ (i->sendBytes (message.data(), (std::uint32_t) message.size()), c.result) << c.count;

        const auto all = product->getReports();
        const std::vector<Bytes> written (all.begin() + (std::ptrdiff_t) seen, all.end());
        seen = all.size();

        EXPECT_EQ ((int) written.size(), c.reports) << c.count;

        if (c.result == 1)
        {
            EXPECT_EQ (written, reportsOf (message)) << c.count;
        }
    }

    // The shapes spelled out: 37 bytes leave 27 of filler, 65 put one byte and 63
    // of filler into their second report, 999 put 39 bytes into their sixteenth.
    const auto all = product->getReports();
    // 1 + 1 + 2 + 16 reports. Index 0 is the 37-byte message, 1 the 64-byte one, 2 and 3 the
    // 65-byte one, and 4 to 19 the longest.
    ASSERT_EQ (all.size(), 20u);
    EXPECT_EQ (all[0][0], 0);
    EXPECT_EQ (std::count (all[0].begin(), all[0].end(), 0xff), 27);
    EXPECT_EQ (std::count (all[1].begin(), all[1].end(), 0xff), 0);
    EXPECT_EQ (std::count (all[3].begin(), all[3].end(), 0xff), 63);
    // The last report holds 39 bytes of payload, which leaves 25 of filler.
    EXPECT_EQ (std::count (all[19].begin(), all[19].end(), 0xff), 64 - 39);
}

TEST_F (HidInterface, ARefusedSendLeavesNothingToGoOutLater)
{
    auto product = std::make_shared<RecordingProduct>();
    auto i = makeInterface();

    // This pattern starts at 0 and the accepted message below at 5, so bytes kept from a refused
    // send would be recognised.
    const auto early = messageOf (37);
    EXPECT_EQ (i->sendBytes (early.data(), (std::uint32_t) early.size()), 0); // not connected

    devices.platform->plugIn (product);
    ASSERT_TRUE (TestSupport::pumpUntil ([&] { return i->isConnected(); }));

    const auto tooLong = messageOf (1000);
    EXPECT_EQ (i->sendBytes (tooLong.data(), (std::uint32_t) tooLong.size()), 0);
    EXPECT_TRUE (product->getReports().empty());

    const auto message = messageOf (37, 5);
    EXPECT_EQ (i->sendBytes (message.data(), (std::uint32_t) message.size()), 1);
    // Comparing the complete list shows both that the message is right and that nothing went out
    // before or after it.
    EXPECT_EQ (product->getReports(), reportsOf (message));
}

TEST_F (HidInterface, AFailedOrStuckWriteClosesTheDeviceWithoutAChangeMessage)
{
    // A write that reports an error and one that never returns must end the same way, with a
    // result of 0 and the device closed; the second shows that sendBytes doesn't wait for ever.
    for (const auto fault : { WriteFault::fail, WriteFault::neverComplete })
    {
        SCOPED_TRACE (fault == WriteFault::fail ? "fails" : "never completes");
        VirtualDeviceFixture ownDevices;
        auto deck = ownDevices.plugInMDeck();
        auto i = makeInterface();
        TestSupport::ChangeCounter changes (*i);

        // A 100-byte message: the fault strikes its first report and leaves 36 bytes behind.
        deck->injectWriteFault (fault, VirtualHidPeripheral::next);
        // The message needs two reports, 64 and 36 bytes, so a part is still unsent when the first
        // write fails.
        EXPECT_EQ (sendAsProtocol (*i, sysexOf (100)), 0);

        EXPECT_FALSE (i->isConnected());
        EXPECT_FALSE (i->isThreadRunning());
        // The connection state and the thread are checked at once, but the button text and the
        // closing of the handle may still need the message loop, so these two are awaited.
        EXPECT_TRUE (TestSupport::pumpUntil ([&] { return statusText (*i) == "No device connected"; }));
        EXPECT_TRUE (TestSupport::pumpUntil ([&] { return deck->getNumOpenHandles() == 0; }));
        TestSupport::pumpMessages (100);
        // The sender learns of the failure from the result, so listeners hear nothing until the
        // product is found again.
        EXPECT_EQ (changes.count, 0);

        // The product never went away: the next arrival of any device finds it.
        ownDevices.plugInOtherDevice();
        // Exactly one message: the reconnection sends it, and the failed write added none.
        ASSERT_TRUE (TestSupport::pumpUntil ([&] { return changes.count == 1; }));
        EXPECT_TRUE (i->isConnected());
        EXPECT_TRUE (i->isThreadRunning());

        // Nothing of the failed message goes out ahead of the next one.
        const auto message = sysexOf (37, 3);
        EXPECT_EQ (sendAsProtocol (*i, message), 1);
        const auto received = deck->getMessages();
        ASSERT_FALSE (received.empty());
        EXPECT_EQ (received.back().bytes, message);
        // The single message is the new one, so the product never completed the failed SysEx
        // message from leftover bytes.
        EXPECT_EQ (deck->getNumMessages(), 1);
    }
}

TEST_F (HidInterface, AfterAFailedWriteARemovalThatFindsTheProductReconnects)
{
    auto deck = devices.plugInMDeck();
    auto other = devices.plugInOtherDevice();
    auto i = makeInterface();
    TestSupport::ChangeCounter changes (*i);

    deck->injectWriteFault (WriteFault::fail);
    EXPECT_EQ (sendAsProtocol (*i, messageOf (9)), 0);
    ASSERT_FALSE (i->isConnected());

    // The removed device isn't the product. What counts is that a removal starts a search, and
    // without a connection that search opens a product that is still plugged in.
    devices.platform->unplug (*other);
    ASSERT_TRUE (TestSupport::pumpUntil ([&] { return changes.count == 1; }));
    EXPECT_TRUE (i->isConnected());
    EXPECT_TRUE (i->isThreadRunning());
    EXPECT_TRUE (waitForReadsOutstanding (*deck));
}

TEST_F (HidInterface, RemovalWhileSendBytesWaitsDoesNotDeadlock)
{
    auto deck = devices.plugInMDeck();
    auto i = makeInterface();
    TestSupport::ChangeCounter changes (*i);

    deck->injectWriteFault (WriteFault::neverComplete);
    // Taken before the thread starts, so that a rise in the count shows that the write has begun.
    const auto writesBefore = deck->getWriteCount();
    const auto message = messageOf (9);

    std::atomic<int> result { -1 };
    // sendAsProtocol would pump until the send is over, but here the unplugging has to happen in
    // the middle of it, so the thread is written out.
    std::thread protocol ([&]
    {
        const int r = i->sendBytes (message.data(), (std::uint32_t) message.size());
        const juce::MessageManagerLock mml; // as a progress report would
        result = r;
    });

    // Unplugging earlier would only test a removal from an idle interface; the write has to be
    // waiting first.
    ASSERT_TRUE (TestSupport::pumpUntil ([&] { return deck->getWriteCount() > writesBefore; }));
    devices.platform->unplug (*deck);

    // The removal is handled on the message thread while the sender wants that thread's lock. If
    // either held on to something the other needs, neither condition would come true and the time
    // limit would end the wait.
    const bool finished = TestSupport::pumpUntil ([&] { return result != -1 && changes.count == 1; }, 20000);
    protocol.join();
    ASSERT_TRUE (finished);

    EXPECT_EQ (result, 0);
    EXPECT_FALSE (i->isConnected());
    EXPECT_FALSE (i->isThreadRunning());
    EXPECT_EQ (deck->getNumOpenHandles(), 0);
}

//==============================================================================
TEST_F (HidInterface, InputFillerIsDroppedAndReceiveBytesTakesWhatIsThere)
{
    auto deck = devices.plugInMDeck();
    auto i = makeInterface();
    ASSERT_TRUE (waitForReadsOutstanding (*deck));

    std::uint8_t buffer[4] = {};
    EXPECT_EQ (i->receiveBytes (buffer, 1), 0);
    // A request for no bytes succeeds even when nothing is waiting.
    EXPECT_EQ (i->receiveBytes (buffer, 0), 1);

    deck->sendInputReport ({});                        // all filler
    // Filler is dropped wherever it stands, also between two payload bytes, so 0xFF can't be
    // received as data.
    deck->sendInputReport ({ 0xf0, 0x00, 0xff, 0x20 }); // F0 00 20
    ASSERT_TRUE (waitForReadsOutstanding (*deck));

    // Asking for 4 with 3 waiting copies and removes the 3 but returns 0. A result of 0 therefore
    // doesn't mean that nothing was taken, and a caller that can't afford to lose bytes has to ask
    // for one at a time.
    EXPECT_EQ (i->receiveBytes (buffer, 4), 0); // three waiting
    EXPECT_EQ (buffer[0], 0xf0);
    EXPECT_EQ (buffer[1], 0x00);
    EXPECT_EQ (buffer[2], 0x20);
    EXPECT_EQ (i->receiveBytes (buffer, 1), 0); // and they are gone

    deck->sendInputReport ({ 0x01, 0x02 });
    ASSERT_TRUE (waitForReadsOutstanding (*deck));
    EXPECT_EQ (i->receiveBytes (buffer, 1), 1);
    EXPECT_EQ (buffer[0], 0x01);
    EXPECT_EQ (i->receiveBytes (buffer, 1), 1);
    EXPECT_EQ (buffer[0], 0x02);
}

TEST_F (HidInterface, AFullReceiveRingLosesReportsUntilBytesAreTaken)
{
    auto deck = devices.plugInMDeck();
    auto i = makeInterface();
    ASSERT_TRUE (waitForReadsOutstanding (*deck));

    // 999 bytes fill the ring exactly: 15 reports of 64 bytes and one of 39.
    const auto fill = messageOf (999);

    for (size_t start = 0; start < fill.size(); start += 64)
        deck->sendInputReport (fill.data() + start, (int) std::min<size_t> (64, fill.size() - start));

    ASSERT_TRUE (waitForReadsOutstanding (*deck));

    deck->sendInputReport ({ 0x7e, 0x7e }); // finds the ring full
    // The reads are armed again although the ring was full, so an overflow costs the bytes but
    // doesn't stop the reading.
    ASSERT_TRUE (waitForReadsOutstanding (*deck));

    std::uint8_t taken[10];
    // Taking 10 bytes makes room for 10, so the next one-byte report is kept.
    EXPECT_EQ (i->receiveBytes (taken, 10), 1);
    deck->sendInputReport ({ 0x7d });
    ASSERT_TRUE (waitForReadsOutstanding (*deck));

    // What remains is the fill from index 10 on and then the new byte. The two bytes that met the
    // full ring are gone for good and don't turn up later.
    Bytes expected (fill.begin() + 10, fill.end());
    expected.push_back (0x7d);
    EXPECT_EQ (receiveAll (*i), expected);
}

TEST_F (HidInterface, PayloadKeepsItsOrderAcrossManyReportsWithAllSlotsInUse)
{
    auto deck = devices.plugInMDeck();
    auto i = makeInterface();
    ASSERT_TRUE (waitForReadsOutstanding (*deck));

    // Batches of 40 reports of 20 bytes: every one of the 32 reads completes at
    // once and 8 reports wait for re-armed reads, while 800 bytes fit the ring.
    constexpr int batches = 50, reportsPerBatch = 40, bytesPerReport = 20;
    constexpr int batchBytes = reportsPerBatch * bytesPerReport;
    // Runs on through all batches, so the expected stream is continuous across their borders.
    int next = 0;
    Bytes received, expected;

    for (int batch = 0; batch < batches; ++batch)
    {
        for (int r = 0; r < reportsPerBatch; ++r)
        {
            std::uint8_t payload[bytesPerReport];

            for (auto& b : payload)
            {
                // Values stay at 250 or below, so none is dropped as filler. As 251 is no multiple
                // of the 20 bytes in a report, neighbouring reports differ and a lost or swapped
                // one shows.
                b = (std::uint8_t) (next++ % 251);
                expected.push_back (b);
            }

            ASSERT_TRUE (deck->sendInputReport (payload, bytesPerReport));
        }

        // Each batch is taken out completely before the next is sent, so the ring never has to
        // hold more than 800 of its 999 bytes.
        const auto wanted = received.size() + (size_t) batchBytes;
        ASSERT_TRUE (TestSupport::pumpUntil ([&]
        {
            // Bytes are drained while the reports are still coming in, so the I/O thread fills the
            // ring at the same time as the test empties it.
            std::uint8_t b;
            while (i->receiveBytes (&b, 1) == 1)
                received.push_back (b);
            return received.size() >= wanted;
        })) << "batch " << batch;
    }

    EXPECT_EQ (received, expected);
}

TEST_F (HidInterface, BytesOfAnEarlierConnectionAreDroppedWhenTheProductIsOpenedAgain)
{
    auto deck = devices.plugInMDeck();
    auto i = makeInterface();
    ASSERT_TRUE (waitForReadsOutstanding (*deck));

    deck->sendInputReport ({ 0xf0, 0x01, 0x02 });
    ASSERT_TRUE (waitForReadsOutstanding (*deck));

    devices.platform->unplug (*deck);
    // The reads of an unplugged product don't come back, so the loss is recognised by the
    // connection state instead.
    ASSERT_TRUE (TestSupport::pumpUntil ([&] { return ! i->isConnected(); }));

    std::uint8_t b = 0;
    // One of the three bytes is taken, which leaves two in the ring for the reopening to drop.
    EXPECT_EQ (i->receiveBytes (&b, 1), 1); // still there after the loss
    EXPECT_EQ (b, 0xf0);

    devices.platform->plugIn (deck);
    ASSERT_TRUE (TestSupport::pumpUntil ([&] { return i->isConnected(); }));
    ASSERT_TRUE (waitForReadsOutstanding (*deck));
    // The old remainder must not be put in front of the answers of the new connection, where it
    // would look like the start of a message.
    EXPECT_EQ (i->receiveBytes (&b, 1), 0);

    deck->sendInputReport ({ 0x05 });
    ASSERT_TRUE (waitForReadsOutstanding (*deck));
    EXPECT_EQ (receiveAll (*i), (Bytes { 0x05 }));
}

//==============================================================================
namespace
{
    /** The lines the interface wrote to standard error while the function ran. */
    juce::StringArray linesOnStandardError (const std::function<void()>& run)
    {
        ::testing::internal::CaptureStderr();
        run();
        juce::StringArray lines;
        // Trimming and removing empty lines makes the count one of real messages, so silence gives
        // 0 and not 1.
        lines.addLines (juce::String (::testing::internal::GetCapturedStderr()).trim());
        lines.removeEmptyStrings();
        return lines;
    }
}

TEST_F (HidInterface, AProductThatCannotBeUsedIsReportedOncePerPlugAndOthersNever)
{
    using Kind = DeviceProblem::Kind;

    // The first product refuses to open, the second opens but has an output report of a single
    // byte, and the third fails when its report lengths are asked for. Each has to end in its own
    // kind of problem.
    const struct
    {
        const char* name;
        int outputLength;
        bool openable;
        const char* lengthsFailure;
        Kind kind;
        const char* reason;
    } cases[] = {
        { "cannot be opened",        65, false, "", Kind::inUse,       ": held by another updater. " },
        { "output report too short", 1,  true,  "", Kind::reportSizes, ": 65-byte input and 1-byte output reports, where 2 to 65 bytes each way are supported" },
        { "lengths unknown",         65, true,  "HIDIOCGRDESC on /dev/hidraw9: Input/output error",
                                                    Kind::descriptor,  ": HIDIOCGRDESC on /dev/hidraw9: Input/output error" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        VirtualDeviceFixture ownDevices;
        ownDevices.plugInOtherDevice (0)->setOpenable (false); // another device's trouble is not ours

        auto product = std::make_shared<VirtualHidPeripheral> (BuildSettings::usbVendorId, BuildSettings::usbProductId, 65, c.outputLength);
        product->setOpenable (c.openable);
        product->setReportLengthsFailure (c.lengthsFailure);
        ownDevices.platform->plugIn (product, 1);
        // Index 0 belongs to the other device, so the product's path is the second one.
        const auto path = ownDevices.platform->enumerateDevicePaths()[1];

        // Declared outside the lambda, so the same interface lives through both captures and has
        // to remember what it has already reported. The counter is declared later and so destroyed
        // before the interface it listens to.
        std::unique_ptr<HIDUSBInterfaceClass> i;
        std::unique_ptr<TestSupport::ChangeCounter> changes;

        // The search at construction reports, the searches for later arrivals and removals don't.
        const auto first = linesOnStandardError ([&]
        {
            i = makeInterface();
            changes = std::make_unique<TestSupport::ChangeCounter> (*i);
            // An arrival and a removal make the interface search twice more. With nothing
            // connected the removal sends a change message, and waiting for it shows that these
            // searches are over before the output is read.
            auto other = ownDevices.plugInOtherDevice();
            ownDevices.platform->unplug (*other);
            EXPECT_TRUE (TestSupport::pumpUntil ([&] { return changes->count > 0; }));
        });

        // One line after several searches that all met the same product, and none about the other
        // device, which can't be opened either.
        ASSERT_EQ (first.size(), 1) << first.joinIntoString ("\n");
        EXPECT_TRUE (first[0].startsWith ("Reflashor: ")) << first[0];
        EXPECT_TRUE (first[0].contains (c.reason)) << first[0];
        EXPECT_TRUE (first[0].contains (path)) << first[0];
        EXPECT_FALSE (i->isConnected());
        EXPECT_EQ (i->getDeviceProblem().kind, c.kind);

        // Plugged in again, it is a new plug and is reported again.
        const auto again = linesOnStandardError ([&]
        {
            ownDevices.platform->unplug (*product);
            // The interface must notice the absence before the product returns, or it might not
            // count as a new plug.
            EXPECT_TRUE (TestSupport::pumpUntil ([&] { return changes->count > 1; }));
            ownDevices.platform->plugIn (product, 1);
            auto other = ownDevices.plugInOtherDevice();
            ownDevices.platform->unplug (*other);
            EXPECT_TRUE (TestSupport::pumpUntil ([&] { return changes->count > 2; }));
        });

        ASSERT_EQ (again.size(), 1) << again.joinIntoString ("\n");
        EXPECT_TRUE (again[0].contains (c.reason)) << again[0];
    }
}

//==============================================================================
TEST_F (HidInterface, APresentButUnusableProductIsAProblemWithItsOwnStatusAndTooltip)
{
    using Kind = DeviceProblem::Kind;

    const struct
    {
        const char* name;
        Kind refusal;       // what the platform's open says
        int outputLength;   // a size the interface refuses, or 65
        // Differs from the refusal in the last case only: there the platform opens the device and
        // the interface itself turns it down for its report size.
        Kind kind;
        const char* status;
        const char* describes; // in the tooltip's first line
        const char* fix;       // in the tooltip's second line; empty: none
    } cases[] = {
        { "no permission",      Kind::permission, 65, Kind::permission,  "M-Deck found - no permission to open it",         "open on ",   "/usr/lib/udev/rules.d/69-reflashor.rules" },
        { "in use",             Kind::inUse,      65, Kind::inUse,       "M-Deck in use by another updater",                "lock on ",   "close the other updater" },
        { "details unreadable", Kind::descriptor, 65, Kind::descriptor,  "M-Deck found - its details can't be read",        "read identifiers on ", "" },
        { "other failure",      Kind::other,      65, Kind::other,       "M-Deck found - it can't be opened",               "open on ",   "" },
        { "report sizes",       Kind::none,       1,  Kind::reportSizes, "M-Deck found - reports of a size not supported",  "check the report sizes on ", "ask Ostrel" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Hides the fixture's member of the same name, so each case begins without any device.
        VirtualDeviceFixture devices;
        auto product = std::make_shared<VirtualHidPeripheral> (BuildSettings::usbVendorId, BuildSettings::usbProductId, 65, c.outputLength);
        product->setOpenRefusal (c.refusal);

        auto i = makeInterface();
        TestSupport::ChangeCounter changes (*i);
        // getTooltip isn't a const method in JUCE, while getStatusButton gives out a const
        // reference; nothing is modified through the cast.
        auto& status = const_cast<juce::TextButton&> (i->getStatusButton());
        // An absent product isn't a problem; a problem exists only for one that is present and
        // can't be used.
        EXPECT_FALSE (i->getDeviceProblem().exists());
        EXPECT_EQ (status.getButtonText(), "No device connected");

        devices.platform->plugIn (product, 0);
        const auto path = devices.platform->enumerateDevicePaths()[0];
        ASSERT_TRUE (TestSupport::pumpUntil ([&] { return i->getDeviceProblem().exists(); }));

        const auto problem = i->getDeviceProblem();
        EXPECT_FALSE (i->isConnected());
        EXPECT_EQ (problem.kind, c.kind);
        EXPECT_EQ (problem.subject, path);
        EXPECT_EQ (status.getButtonText(), c.status);
        // The first line of the tooltip is put together from the failed action, the device path, a
        // colon and the reason.
        EXPECT_TRUE (status.getTooltip().startsWith (c.describes + path + ": ")) << status.getTooltip();
        // A second line appears only where there is advice to give, so a tooltip without advice
        // must not contain a line feed.
        EXPECT_EQ (status.getTooltip().contains ("\n"), juce::String (c.fix).isNotEmpty()) << status.getTooltip();
        EXPECT_TRUE (status.getTooltip().fromFirstOccurrenceOf ("\n", false, false).contains (c.fix)) << status.getTooltip();
        // The change message is asynchronous: it may arrive after the problem is set.
        EXPECT_TRUE (TestSupport::pumpUntil ([&] { return changes.count.load() > 0; })) << "the panel is told";

        // Unplugged, the problem goes, and so do its text and tooltip.
        const auto before = changes.count.load();
        devices.platform->unplug (0);
        ASSERT_TRUE (TestSupport::pumpUntil ([&] { return ! i->getDeviceProblem().exists(); }));
        EXPECT_EQ (status.getButtonText(), "No device connected");
        EXPECT_TRUE (status.getTooltip().isEmpty());
        EXPECT_TRUE (TestSupport::pumpUntil ([&] { return changes.count.load() > before; }));
    }
}

TEST_F (HidInterface, AProductInUseConnectsOnceTheOtherUpdaterLetsGoWithoutAnyNotification)
{
    VirtualDeviceFixture devices;
    auto deck = devices.plugInMDeck();
    // Set before the interface exists, so its very first search meets the refusal.
    deck->setOpenRefusal (DeviceProblem::Kind::inUse);

    auto i = makeInterface();
    EXPECT_FALSE (i->isConnected());
    EXPECT_EQ (i->getDeviceProblem().kind, DeviceProblem::Kind::inUse);
    EXPECT_EQ (i->getStatusButton().getButtonText(), "M-Deck in use by another updater");

    // The other updater closes: no arrival or removal is reported, the
    // interface finds it by looking again.
    TestSupport::ChangeCounter changes (*i);
    deck->setOpenRefusal (DeviceProblem::Kind::none);
    // Allows three retry periods and two seconds more, so a single late retry on a busy machine
    // doesn't fail the test.
    ASSERT_TRUE (TestSupport::pumpUntil ([&] { return i->isConnected(); }, 3 * HIDUSBInterfaceClass::inUseRetryMs + 2000));
    EXPECT_FALSE (i->getDeviceProblem().exists());
    EXPECT_EQ (i->getStatusButton().getButtonText(), "Device connected");
    EXPECT_TRUE (const_cast<juce::TextButton&> (i->getStatusButton()).getTooltip().isEmpty());
    EXPECT_TRUE (TestSupport::pumpUntil ([&] { return changes.count.load() > 0; }));
    EXPECT_TRUE (i->isThreadRunning());
}

TEST_F (HidInterface, TwoInterfacesOnOneLockedProductSeeOneConnectionAndOneInUse)
{
    // The lock is what another process would meet; here a second handle of
    // the same name in this process meets it just the same.
    VirtualDeviceFixture devices;
    auto deck = devices.plugInMDeck();
    // A fresh random name keeps test runs going on at the same time from meeting each other's
    // lock.
    deck->setSystemLockName ("test/" + juce::Uuid().toString());

    // Opened straight from the platform, this handle holds the lock in the role of the other
    // updater, so it must exist before the interface is made.
    auto first = devices.platform->open (devices.platform->enumerateDevicePaths()[0]);
    ASSERT_NE (first, nullptr);

    auto i = makeInterface();
    EXPECT_FALSE (i->isConnected());
    EXPECT_EQ (i->getDeviceProblem().kind, DeviceProblem::Kind::inUse);
    EXPECT_EQ (i->getDeviceProblem().systemText, "held by another process");
    // The interface must not have written to a device that someone else is updating.
    EXPECT_EQ (deck->getWriteCount(), 0);

    // Giving up the handle releases the lock. As in the test before, no arrival or removal
    // follows, so only the repeated search can make the connection.
    first = nullptr;
    ASSERT_TRUE (TestSupport::pumpUntil ([&] { return i->isConnected(); }, 3 * HIDUSBInterfaceClass::inUseRetryMs + 2000));
}
