/*
 * Exercises a software M-Deck and the virtual HID bus that carries its reports, from raw bytes up
 * to the stages of an update. The protocol tests on the bus create a VirtualDeviceFixture, plug a
 * deck in, then let a Host cut messages into 65-byte reports. The deck joins these into messages
 * again, records them and follows the update, and the tests compare its record, image and stage
 * with what was written. A Reader must be open before the request whose reply it is to collect.
 * One test skips the bus, feeding a deck by hand and taking replies through a sink.
 */
#include "TestSupport.h"
#include "support/MainUnitMessages.h"
#include "interfaces/hid/VirtualDeviceFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

namespace
{
    using Bytes = std::vector<std::uint8_t>;
    using Transfer = HidDevice::Transfer;

    // The frame takes 9 bytes without a payload: F0, three manufacturer bytes, 7F 55 51, the
    // command and F7. The payload goes in as given, so image data has to pass through pack()
    // first, while a test can also hand over a deliberately broken payload.
    Bytes mainUnit (std::uint8_t command, const Bytes& payload = {})
    {
        return TestSupport::mainUnitMessage (command, payload);
    }

    // Each group of up to seven bytes gains one byte that holds their high bits, because a value
    // of 0x80 or above inside a message makes it malformed. So 7 bytes become 8, 12 become 14 and
    // 24 become 28.
    Bytes pack (const std::uint8_t* data, int n)
    {
        return TestSupport::packedSevenBit (Bytes (data, data + n));
    }

    /** A small image with a 12-byte header (W = 2) and a body with every kind of byte. */
    Bytes sampleImage()
    {
        Bytes image { 0x00, 0x00, 0x02, 0x80, 0xff, 0x7f, 0x01, 0xf0, 0xf7, 0x00, 0x55, 0xaa };

        // As 37 is odd, the 53 values differ from one another modulo 256 (11, 48, 85, ...), so a
        // lost, repeated or swapped block changes the image. With the 12 header bytes the image is
        // 65 bytes long.
        for (int i = 0; i < 53; ++i)
            image.push_back ((std::uint8_t) (i * 37 + 11));

        return image;
    }

    /** The host's side: one raw handle on the device at an index. */
    struct Host
    {
        // The index is the device's position in the path list, gaps included. An index past the
        // end of the list throws from at().
        Host (VirtualHidPlatform& platform, int index)
            : device (platform.open (platform.enumerateDevicePaths().at ((size_t) index)))
        {
        }

        /** Writes a message in 65-byte reports with 0xFF filler. */
        Transfer write (const Bytes& message)
        {
            // This is also the result for an empty message, which sends no report at all.
            auto result = Transfer::completed;

            // Only 64 bytes of each report carry data, since byte 0 is the report id. A 152-byte
            // message therefore goes out as 64 + 64 + 24. The first report that doesn't complete
            // ends the loop, so the rest of the message stays unsent.
            for (size_t start = 0; start < message.size() && result == Transfer::completed; start += 64)
            {
                std::uint8_t report[65];
                // Filling the whole report first leaves 0xFF behind the last piece of a message;
                // the copy below then overwrites only the bytes it has.
                std::fill (report, report + 65, (std::uint8_t) 0xff);
                report[0] = 0;
                std::copy (message.begin() + (std::ptrdiff_t) start, message.begin() + (std::ptrdiff_t) std::min (message.size(), start + 64), report + 1);

                result = device->startWrite (report, 65);

                // A report must be finished before the next one starts, as the buffer lives for
                // one turn of the loop. If the wait runs out, the result stays pending and is
                // returned as such.
                if (result == Transfer::pending)
                    result = device->waitForWrite (1000);
            }

            return result;
        }

        // Sends 00, the image in 03 blocks, then 04, without looking at the write results; callers
        // check what the deck received instead. The block size counts image bytes before packing.
        void upload (const Bytes& image, int blockSize = 24)
        {
            write (mainUnit (0x00));
            const auto headerLength = (size_t) VirtualMDeck::getHeaderLength (image);

            for (size_t sent = 0; sent < image.size();)
            {
                // A block may not cross the end of the header, so the header is cut up on its own.
                // For the sample image and 24-byte blocks this gives 12 for the header, then 24,
                // 24 and 5 for the body.
                const auto end = sent < headerLength ? headerLength : image.size();
                const auto n = std::min ((size_t) blockSize, end - sent);
                write (mainUnit (0x03, pack (image.data() + sent, (int) n)));
                sent += n;
            }

            write (mainUnit (0x04));
        }

        std::unique_ptr<HidDevice> device;
    };

    /** A handle of its own that collects the input reports sent while it is open. */
    struct Reader
    {
        Reader (VirtualHidPlatform& platform, int index)
            : device (platform.open (platform.enumerateDevicePaths().at ((size_t) index)))
        {
        }

        /** The input reports that are waiting now, each whole. */
        std::vector<Bytes> takeWaitingReports()
        {
            std::vector<Bytes> reports;
            std::uint8_t report[65];

            // A zero-length queue leaves the read pending instead of completed, which ends the
            // loop without waiting for later reports.
            while (device->startRead (0, report, 65) == Transfer::completed)
                reports.emplace_back (report, report + 65);

            return reports;
        }

        std::unique_ptr<HidDevice> device;
    };

    // Joins the reports into one stream, leaving out the report id at byte 0 and each 0xFF.
    // Nothing of a reply is lost by this, since a well-formed message holds only F0, F7 and values
    // below 0x80.
    Bytes withoutFiller (const std::vector<Bytes>& reports)
    {
        Bytes bytes;

        for (const auto& r : reports)
            std::copy_if (r.begin() + 1, r.end(), std::back_inserter (bytes), [] (std::uint8_t b) { return b != 0xff; });

        return bytes;
    }

    Bytes statusReply()
    {
        const auto reply = VirtualMDeck::getStatusReply();
        return Bytes (reply.begin(), reply.end());
    }

    // With no burn time for part 1, a status request right after the upload is answered at once,
    // so tests needn't wait.
    VirtualMDeck::Options instantBurn()
    {
        VirtualMDeck::Options options;
        options.part1BurnMs = 0;
        return options;
    }
}

//==============================================================================
TEST (VirtualMDeck, RebuildsTheImageFromItsDataBlocksAndFollowsTheUpdate)
{
    VirtualDeviceFixture devices;
    auto options = instantBurn();
    // A minute is far longer than the test takes, so part 1 is certain to be burning still when
    // the first status request arrives.
    options.part1BurnMs = 60000;
    auto deck = devices.plugInMDeck (options);
    Host host (*devices.platform, 0);

    const auto image = sampleImage();
    host.upload (image);

    EXPECT_EQ (deck->getImage(), image);
    EXPECT_EQ (deck->getStage(), VirtualMDeck::Stage::burningPart1);

    // Part 1 is still burning: a status request is taken but not answered.
    {
        Reader reader (*devices.platform, 0);
        EXPECT_EQ (host.write (mainUnit (0x05)), Transfer::completed);
        EXPECT_EQ (deck->getNumStatusReplies(), 0);
        EXPECT_TRUE (reader.takeWaitingReports().empty());
    }

    // The new time applies to the burn already under way: the next request finds part 1 finished.
    deck->setPart1BurnMs (0);
    Reader reader (*devices.platform, 0);
    host.write (mainUnit (0x05));
    const auto reports = reader.takeWaitingReports();
    ASSERT_EQ (reports.size(), 1u);
    EXPECT_EQ (reports[0][0], 0);
    EXPECT_EQ (withoutFiller (reports), statusReply());
    EXPECT_EQ (statusReply(), (Bytes { 0xf0, BuildSettings::sysexManufacturerId[0], BuildSettings::sysexManufacturerId[1],
                                       BuildSettings::sysexManufacturerId[2], 0x7f, 0x55, 0x51, 0x05, 0x00, 0x00, 0x03, 0xf7 }));

    // Part 2 is accepted here because the status reply has gone out; the same command before that
    // reply counts as malformed.
    host.write (mainUnit (0x06));
    EXPECT_EQ (deck->getStage(), VirtualMDeck::Stage::burningPart2);

    // 00, one header block (12 bytes), three body blocks (53 bytes), 04, 05, 05, 06.
    const auto messages = deck->getMessages();
    std::vector<int> commands;
    double lastTime = 0;

    for (const auto& m : messages)
    {
        EXPECT_TRUE (m.isMainUnit);
        EXPECT_TRUE (m.wellFormed) << m.problem;
        // Equal times are allowed, as several messages can arrive within the clock's resolution.
        EXPECT_GE (m.timeMs, lastTime);
        lastTime = m.timeMs;
        commands.push_back (m.command);
    }

    EXPECT_EQ (commands, (std::vector<int> { 0, 3, 3, 3, 3, 4, 5, 5, 6 }));
    EXPECT_EQ (messages[1].bytes.size(), 9u + 12 + 2); // the whole header in one block

    // A new upload starts from scratch.
    host.upload (image);
    // The second upload arrives while part 2 is burning. Had its blocks been added to the old
    // ones, the image would be 130 bytes long instead of 65.
    EXPECT_EQ (deck->getImage(), image);
}

TEST (VirtualMDeck, ChecksFramingHeaderPayloadAndOrder)
{
    const auto* id = BuildSettings::sysexManufacturerId;
    const auto start = mainUnit (0x00);
    const std::uint8_t bytes[] = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25 };

    // Each case plugs in a new deck, sends the messages in "before" to reach a state, then sends
    // the one under test. The two flags are independent: another maker's message is well formed
    // without being for the main unit, and a main unit command at the wrong time is the reverse.
    // The last two rows sit on either side of a limit: with a 12-byte header, a 13-byte first
    // block is refused and a 12-byte one accepted.
    const struct
    {
        const char* name;
        std::vector<Bytes> before;
        Bytes message;
        bool isMainUnit, wellFormed;
    } cases[] = {
        { "stray bytes",                {},                             { 0x12, 0x34, 0xf7 },                        false, false },
        { "a byte of 0x80 or above",    {},                             { 0xf0, 0x01, 0x85, 0xf7 },                  false, false },
        { "another maker's message",    {},                             { 0xf0, 0x43, 0x10, 0x4c, 0x00, 0xf7 },      false, true },
        { "the maker's, not 7F 55 51",  {},                             { 0xf0, id[0], id[1], id[2], 0x01, 0xf7 },   false, true },
        { "upload start",               {},                             start,                                       true, true },
        { "data block before 00",       {},                             mainUnit (0x03, pack (bytes, 7)),            true, false },
        { "upload end before 00",       {},                             mainUnit (0x04),                             true, false },
        { "status request in upload",   { start },                      mainUnit (0x05),                             true, false },
        { "part 2 before the reply",    { start, mainUnit (0x04) },     mainUnit (0x06),                             true, false },
        { "unknown command",            {},                             mainUnit (0x07),                             true, false },
        { "payload on upload end",      { start },                      mainUnit (0x04, { 0x01 }),                   true, false },
        { "lone high-bit byte",         { start },                      mainUnit (0x03, { 0x40 }),                   true, false },
        { "high bit of a missing byte", { start },                      mainUnit (0x03, { 0x01, 0x10 }),             true, false },
        { "block over 24 bytes",        { start },                      mainUnit (0x03, pack (bytes, 25)),           true, false },
        { "block across the header end",{ start },                      mainUnit (0x03, pack (sampleImage().data(), 13)), true, false },
        { "header block up to its end", { start },                      mainUnit (0x03, pack (sampleImage().data(), 12)), true, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        VirtualDeviceFixture devices;
        auto deck = devices.plugInMDeck();
        Host host (*devices.platform, 0);

        for (const auto& m : c.before)
            host.write (m);

        host.write (c.message);
        const auto messages = deck->getMessages();
        // Malformed messages are recorded too, so the count grows by one whatever the verdict.
        // Stopping here on a mismatch keeps back() from being read on an empty list.
        ASSERT_EQ (messages.size(), c.before.size() + 1);
        EXPECT_EQ (messages.back().bytes, c.message);
        EXPECT_EQ (messages.back().isMainUnit, c.isMainUnit);
        EXPECT_EQ (messages.back().wellFormed, c.wellFormed);
        // The problem text is empty exactly when the message is well formed.
        EXPECT_EQ (messages.back().problem.isEmpty(), c.wellFormed);
    }
}

TEST (VirtualMDeck, JoinsMessagesAcrossReportsAndSplitsThemAtF0AndF7)
{
    VirtualDeviceFixture devices;
    auto deck = devices.plugInMDeck();
    Host host (*devices.platform, 0);

    Bytes sysex { 0xf0 };
    // The mask keeps the data below 0x80: after 127 the values start again at 0. With F0 and F7
    // the message has 152 bytes.
    for (int i = 0; i < 150; ++i)
        sysex.push_back ((std::uint8_t) (i & 0x7f));
    sysex.push_back (0xf7);

    host.write (sysex);                                  // three reports
    host.write ({ 0xf0, 0x01, 0xf0, 0x02, 0xf7, 0xf0, 0x03, 0xf7 }); // an unended one, then two in one report

    const auto messages = deck->getMessages();
    // One long message and three from the second write: the F0 in its middle closes the unended F0
    // 01 as a malformed message and opens the next one.
    ASSERT_EQ (messages.size(), 4u);
    EXPECT_EQ (messages[0].bytes, sysex);
    EXPECT_TRUE (messages[0].wellFormed);
    EXPECT_EQ (messages[1].bytes, (Bytes { 0xf0, 0x01 }));
    EXPECT_FALSE (messages[1].wellFormed);
    EXPECT_EQ (messages[2].bytes, (Bytes { 0xf0, 0x02, 0xf7 }));
    EXPECT_EQ (messages[3].bytes, (Bytes { 0xf0, 0x03, 0xf7 }));
}

TEST (VirtualMDeck, ReplyFaultsShapeTheAddressedReplies)
{
    using Fault = VirtualMDeck::ReplyFault;
    const auto reply = statusReply();
    // A lone F0 followed by the whole reply, so the stream begins F0 F0 and a parser has to start
    // again at the second one.
    Bytes falseStart { 0xf0 };
    falseStart.insert (falseStart.end(), reply.begin(), reply.end());

    // The stream is compared for all faults but "unrelated first", where the two reports are
    // checked one by one and the empty value isn't used.
    const struct
    {
        const char* name;
        Fault fault;
        size_t reports;
        Bytes stream; // the bytes without filler
    } cases[] = {
        { "no reply",         Fault::noReply,             0, {} },
        { "unrelated first",  Fault::unrelatedBytesFirst, 2, {} },
        { "false start",      Fault::falseStartFirst,     1, falseStart },
        { "filler inside",    Fault::fillerInside,        1, reply },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        VirtualDeviceFixture devices;
        auto deck = devices.plugInMDeck (instantBurn());
        Host host (*devices.platform, 0);
        host.upload (sampleImage());

        // The fault strikes the second reply only.
        deck->injectReplyFault (c.fault, 2);

        for (int n = 1; n <= 3; ++n)
        {
            // A new Reader in each round sees only that round's reports, so the faulty reply can't
            // mix with those before and after it.
            Reader reader (*devices.platform, 0);
            host.write (mainUnit (0x05));
            const auto reports = reader.takeWaitingReports();

            if (n != 2)
            {
                EXPECT_EQ (withoutFiller (reports), reply) << n;
                continue;
            }

            EXPECT_EQ (reports.size(), c.reports);

            if (c.fault == Fault::unrelatedBytesFirst)
            {
                ASSERT_EQ (reports.size(), 2u);
                EXPECT_NE (withoutFiller ({ reports[0] }), Bytes());
                EXPECT_EQ (withoutFiller ({ reports[1] }), reply);
            }
            else
            {
                EXPECT_EQ (withoutFiller (reports), c.stream);
            }

            if (c.fault == Fault::fillerInside)
            {
                // Without filler the stream equals the reply, so the raw bytes have to be compared
                // as well to show that the filler lies between the reply's bytes and not just
                // behind them.
                EXPECT_NE (Bytes (reports[0].begin() + 1, reports[0].begin() + 1 + (std::ptrdiff_t) reply.size()), reply);
            }
        }

        // The count includes the reply that "no reply" holds back, so a fault doesn't shift the
        // numbering of later replies.
        EXPECT_EQ (deck->getNumStatusReplies(), 3);
    }
}

TEST (VirtualMDeck, WriteFaultsStrikeTheAddressedWrite)
{
    VirtualDeviceFixture devices;
    auto deck = devices.plugInMDeck();
    Host host (*devices.platform, 0);

    // The number counts writes, meaning reports. Each message below is 9 bytes and fits one
    // report, so the third message is the one that fails.
    deck->injectWriteFault (VirtualHidPeripheral::WriteFault::fail, 3);

    EXPECT_EQ (host.write (mainUnit (0x00)), Transfer::completed);
    EXPECT_EQ (host.write (mainUnit (0x05)), Transfer::completed);
    EXPECT_EQ (host.write (mainUnit (0x05)), Transfer::failed);
    EXPECT_EQ (host.write (mainUnit (0x04)), Transfer::completed);
    // The failed write is counted as a write, but its message never reaches the deck: four writes,
    // three messages.
    EXPECT_EQ (deck->getWriteCount(), 4);
    EXPECT_EQ (deck->getNumMessages(), 3);

    // Without a number the fault strikes the next write. The report is pure filler, and it is
    // started by hand because Host::write() would wait a full second and couldn't cancel.
    deck->injectWriteFault (VirtualHidPeripheral::WriteFault::neverComplete);
    std::uint8_t report[65];
    std::fill (report, report + 65, (std::uint8_t) 0xff);
    report[0] = 0;

    EXPECT_EQ (host.device->startWrite (report, 65), Transfer::pending);
    EXPECT_EQ (host.device->waitForWrite (20), Transfer::pending);
    // Running out of time leaves the write pending; only the cancel ends it, and then as failed.
    host.device->cancel();
    EXPECT_EQ (host.device->waitForWrite (20), Transfer::failed);
}

TEST (VirtualMDeck, PacingCarriesOneReportPerFrameEachWay)
{
    VirtualDeviceFixture devices;
    VirtualMDeck::Options options;
    options.paced = true;
    auto deck = devices.plugInMDeck (options);
    Host host (*devices.platform, 0);
    constexpr int count = 20;

    const auto before = deck->getMillisecondsSinceStart();

    for (int i = 0; i < count; ++i)
        ASSERT_EQ (host.write (mainUnit (0x00)), Transfer::completed);

    const auto messages = deck->getMessages();
    ASSERT_EQ ((int) messages.size(), count);
    // Twenty reports have 19 gaps of one 1 ms frame between them, hence at least 19 ms. There is
    // no upper bound, since a busy machine may take longer.
    EXPECT_GE (messages.back().timeMs - before, (count - 1) * 1.0);

    // Reports sent at once reach the host one frame apart.
    std::uint8_t report[65];
    const auto sent = deck->getMillisecondsSinceStart();

    for (int i = 0; i < count; ++i)
        deck->sendInputReport ({ (std::uint8_t) i });

    for (int i = 0; i < count; ++i)
    {
        auto result = host.device->startRead (0, report, 65);

        // A report whose frame hasn't come yet leaves the read pending. Waiting for each in turn
        // also proves that they arrive in the order sent.
        if (result == Transfer::pending)
            result = host.device->waitForRead (0, 1000);

        ASSERT_EQ (result, Transfer::completed);
        EXPECT_EQ (report[1], i);
    }

    EXPECT_GE (deck->getMillisecondsSinceStart() - sent, (count - 1) * 1.0);
}

TEST (VirtualMDeck, LogsEveryMessageAndTheRebuiltImage)
{
    const juce::TemporaryFile temporary (".log");
    const auto logFile = temporary.getFile();
    const auto image = sampleImage();

    {
        VirtualDeviceFixture devices;
        VirtualMDeck::Options options;
        options.logFile = logFile;
        auto deck = devices.plugInMDeck (options);
        Host host (*devices.platform, 0);
        host.upload (image);
    }

    // The block above has ended, so the handle, the deck and the platform are gone before the log
    // is read.
    juce::StringArray lines;
    lines.addLines (logFile.loadFileAsString().trim());
    ASSERT_EQ (lines.size(), 6); // 00, four data blocks, 04

    const auto* id = BuildSettings::sysexManufacturerId;
    // A line holds a decimal number, the message's length and then its bytes in hex. For the
    // 9-byte start message that makes 11 tokens: F0 at 2, the manufacturer from 3, the command at
    // 9 and F7 at 10.
    const auto first = juce::StringArray::fromTokens (lines[0], " ", {});
    EXPECT_TRUE (first[0].containsOnly ("0123456789"));
    EXPECT_EQ (first[1], "9");
    EXPECT_EQ (first.size(), 2 + 9);
    EXPECT_EQ (first[2], "F0");
    EXPECT_EQ (first[3], juce::String::toHexString (id[0]).paddedLeft ('0', 2).toUpperCase());
    EXPECT_EQ (first[9], "00");
    EXPECT_EQ (first[10], "F7");

    juce::MemoryBlock written;
    ASSERT_TRUE (logFile.getSiblingFile (logFile.getFileName() + ".image").loadFileAsData (written));
    EXPECT_EQ (Bytes ((const std::uint8_t*) written.getData(), (const std::uint8_t*) written.getData() + written.getSize()), image);
    // The temporary file object deletes only the log itself, so the image beside it has to be
    // removed by hand.
    logFile.getSiblingFile (logFile.getFileName() + ".image").deleteFile();
}

//==============================================================================
TEST (VirtualHidPlatform, EnumeratesWithGapsAndFailsTheHandlesOfAnUnpluggedDevice)
{
    VirtualDeviceFixture devices;
    auto deck = devices.plugInMDeck ({}, 2);
    devices.plugInOtherDevice (0);

    auto paths = devices.platform->enumerateDevicePaths();
    // The list reaches up to the highest index in use, and the free index 1 keeps its place as an
    // empty path, so positions and indices agree.
    ASSERT_EQ (paths.size(), 3u);
    EXPECT_TRUE (paths[0].isNotEmpty());
    EXPECT_TRUE (paths[1].isEmpty());
    EXPECT_EQ (devices.platform->plugIn (deck, 2), -1); // taken

    auto handle = devices.platform->open (paths[2]);
    ASSERT_NE (handle, nullptr);
    std::uint16_t vendor = 0, product = 0;
    int inputLength = 0, outputLength = 0;
    ASSERT_TRUE (handle->getIdentifiers (vendor, product));
    EXPECT_EQ (vendor, BuildSettings::usbVendorId);
    EXPECT_EQ (product, BuildSettings::usbProductId);
    ASSERT_TRUE (handle->getReportLengths (inputLength, outputLength));
    EXPECT_EQ (inputLength, 65);
    EXPECT_EQ (outputLength, 65);

    std::uint8_t report[65] = {};
    // Nothing has been sent, so this read is still open when the device goes away; unplugging has
    // to end it as failed instead of leaving the waiter to time out.
    EXPECT_EQ (handle->startRead (0, report, 65), Transfer::pending);

    devices.platform->unplug (2);
    EXPECT_EQ (handle->waitForRead (0, 1000), Transfer::failed);
    EXPECT_EQ (handle->startWrite (report, 65), Transfer::failed);
    EXPECT_FALSE (handle->getIdentifiers (vendor, product));
    EXPECT_EQ (devices.platform->open (paths[2]), nullptr);
    // With index 2 free, the list shrinks to the other device at index 0.
    EXPECT_EQ (devices.platform->enumerateDevicePaths().size(), 1u);

    // Plugged in again, it has a new path.
    devices.platform->plugIn (deck, 2);
    EXPECT_NE (devices.platform->enumerateDevicePaths()[2], paths[2]);
}

TEST (VirtualHidPlatform, NotifiesTheCurrentListenerOnTheMessageThread)
{
    struct Recorder : HidPlatform::Listener
    {
        // The &= keeps a false from an earlier call, so one event on the wrong thread is enough to
        // fail the test.
        void hidDeviceArrived() override { events.add ("arrived"); onMessageThread &= juce::MessageManager::existsAndIsCurrentThread(); }
        void hidDeviceRemoved() override { events.add ("removed"); onMessageThread &= juce::MessageManager::existsAndIsCurrentThread(); }
        juce::StringArray events;
        bool onMessageThread = true;
    };

    VirtualDeviceFixture devices;
    Recorder first, second;

    devices.plugInMDeck(); // before any listener: not reported
    devices.platform->setListener (&first);

    std::shared_ptr<VirtualMDeck> deck;
    // Plugging from another thread shows that events are handed over to the message thread and not
    // delivered by the caller.
    std::thread plugger ([&]
    {
        deck = std::make_shared<VirtualMDeck>();
        devices.platform->plugIn (deck);
        devices.platform->unplug (*deck);
    });
    plugger.join();

    // The events wait in the message queue until this thread pumps it, so both are still to come
    // after the join.
    ASSERT_TRUE (TestSupport::pumpUntil ([&] { return first.events.size() == 2; }));
    EXPECT_EQ (first.events, juce::StringArray ("arrived", "removed"));
    EXPECT_TRUE (first.onMessageThread);

    devices.platform->plugIn (deck); // posted for the first listener...
    devices.platform->setListener (&second); // ...which is replaced before delivery
    devices.platform->unplug (*deck);
    ASSERT_TRUE (TestSupport::pumpUntil ([&] { return second.events.size() == 1; }));
    // The second listener's "removed" may not be the last thing queued; pumping a little longer
    // gives a stray "arrived" the time to show up.
    TestSupport::pumpMessages (50);

    EXPECT_EQ (first.events.size(), 2);
    EXPECT_EQ (second.events, juce::StringArray ("removed"));
    // The recorders are destroyed before the fixture, so the platform must let go of its listener
    // while that still exists.
    devices.platform->setListener (nullptr);
}

TEST (VirtualHidPlatform, IsTheDefaultWhenTheEnvironmentAsksForItAndSaysSoOnce)
{
    const auto* before = std::getenv ("REFLASHOR_DEVICE");
    // The value is copied because changing the environment can invalidate the pointer from
    // getenv(). Afterwards the pointer only tells whether the variable was set.
    const std::string previous = before != nullptr ? before : "";
    ::setenv ("REFLASHOR_DEVICE", "virtual", 1);

    ::testing::internal::CaptureStderr();
    auto platform = HidPlatform::createDefault();
    HidPlatform::createDefault();
    VirtualHidPlatform::createFromEnvironment(); // as tests make it: silent
    const juce::String told (::testing::internal::GetCapturedStderr());

    // The environment is restored before the first assertion that could leave the test early, so
    // later tests don't inherit the setting.
    if (before != nullptr)
        ::setenv ("REFLASHOR_DEVICE", previous.c_str(), 1);
    else
        ::unsetenv ("REFLASHOR_DEVICE");

    // The exact text appears once although createDefault() ran twice, which also shows that
    // createFromEnvironment() printed nothing.
    EXPECT_EQ (told, "Reflashor: REFLASHOR_DEVICE=virtual: updating the virtual M-Deck, not a real device\n");

    const auto paths = platform->enumerateDevicePaths();
    ASSERT_FALSE (paths.empty());
    auto device = platform->open (paths[0]);
    ASSERT_NE (device, nullptr);
    std::uint16_t vendor = 0, product = 0;
    ASSERT_TRUE (device->getIdentifiers (vendor, product));
    EXPECT_EQ (vendor, BuildSettings::usbVendorId);
    EXPECT_EQ (product, BuildSettings::usbProductId);
}

TEST (VirtualMDeck, FedFromOutsideTheBusAnswersThroughItsSink)
{
    // As the gadget-side responder drives it: reports in by hand, replies out through the sink.
    VirtualMDeck deck (instantBurn());
    std::vector<Bytes> sent;
    // The sink copies each report, and its return value of true tells the deck that the report was
    // taken.
    deck.setInputReportSink ([&] (const std::uint8_t* report, int length) { sent.emplace_back (report, report + length); return true; });

    // Cuts messages up just as Host::write() does, with the id byte in front and 0xFF behind, but
    // each report is handed over by a direct call with no transfer to wait for.
    const auto feed = [&] (const Bytes& message)
    {
        for (size_t start = 0; start < message.size(); start += 64)
        {
            Bytes report (65, 0xff);
            report[0] = 0;
            std::copy (message.begin() + (std::ptrdiff_t) start, message.begin() + (std::ptrdiff_t) std::min (message.size(), start + 64), report.begin() + 1);
            deck.takeOutputReport (report.data(), (int) report.size());
        }
    };

    const auto image = sampleImage();
    feed (mainUnit (0x00));
    feed (mainUnit (0x03, pack (image.data(), 12))); // the header

    // The body starts at 12, after the header block, and goes out as 24, 24 and 5 bytes.
    for (size_t sentBytes = 12; sentBytes < image.size(); sentBytes += 24)
        feed (mainUnit (0x03, pack (image.data() + sentBytes, (int) std::min ((size_t) 24, image.size() - sentBytes))));

    feed (mainUnit (0x04));
    // Uploading alone brings no reply; the status request below does, and the reply is in the sink
    // by the time feed() returns.
    EXPECT_TRUE (sent.empty());
    feed (mainUnit (0x05));

    EXPECT_EQ (deck.getImage(), image);
    ASSERT_EQ (sent.size(), 1u);
    EXPECT_EQ (sent[0].size(), 65u);
    EXPECT_EQ (sent[0][0], 0);
    EXPECT_EQ (withoutFiller (sent), statusReply());
}
