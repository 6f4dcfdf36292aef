#include "RecordingInterface.h"
#include "TestSupport.h"
#include "support/MainUnitMessages.h"
#include "firmware/FirmwareImage.h"
#include "protocols/MDeckProtocolClass.h"

#include <gtest/gtest.h>

namespace
{
    using Bytes = std::vector<std::uint8_t>;

    /** Inverse of the packing, written independently. */
    Bytes unpack (const std::uint8_t* packed, size_t length)
    {
        Bytes out;
        for (size_t g = 0; g < length; g += 8)
            for (size_t k = 1; k < 8 && g + k < length; ++k)
                out.push_back ((std::uint8_t) (packed[g + k] | (((packed[g] >> (7 - k)) & 1) << 7)));
        return out;
    }

    using TestSupport::mainUnitMessage;

    bool runsToEnd (ProtocolBaseClass& protocol, int timeoutMs = 60000)
    {
        return TestSupport::pumpUntil ([&] { return ! protocol.isThreadRunning(); }, timeoutMs);
    }

    /** A protocol on a recording interface with a clock 40 times faster than real. */
    struct FastUpdate
    {
        ScaledProtocolClock clock { 40.0 };
        RecordingInterface device { clock };
        FirmwareImage image;
        MDeckProtocolClass protocol { &device, &image };
        ProtocolReport report { protocol };

        FastUpdate() { protocol.setClock (clock); }
    };
}

TEST (PackSevenBit, PacksGroupsOfSevenBehindTheirHighBits)
{
    const struct { Bytes in, out; } cases[] = {
        { { 0x80, 0x01, 0xFF }, { 0x50, 0x00, 0x01, 0x7F } },
        { Bytes (7, 0x80), { 0x7F, 0, 0, 0, 0, 0, 0, 0 } },
        { { 1, 2, 3, 4, 5, 6, 7, 0x88 }, { 0, 1, 2, 3, 4, 5, 6, 7, 0x40, 0x08 } },
        { {}, {} },
    };
    for (const auto& c : cases)
        EXPECT_EQ (TestSupport::packedSevenBit (c.in), c.out);
}

TEST (PackSevenBit, RoundTripsEveryByteValueInPlace)
{
    juce::Random random (7);
    for (int n = 1; n <= 48; ++n)
    {
        Bytes in ((size_t) n);
        for (auto& b : in)
            b = (std::uint8_t) random.nextInt (256);
        const auto packed = TestSupport::packedSevenBit (in);
        ASSERT_EQ (packed.size(), (size_t) (n + (n + 6) / 7));
        EXPECT_TRUE (std::all_of (packed.begin(), packed.end(), [] (auto b) { return b < 0x80; }));
        EXPECT_EQ (unpack (packed.data(), packed.size()), in) << n;
    }
}

TEST (MDeckProtocol, RenamesTheProductAndBuildsTheStatusReply)
{
    ScaledProtocolClock clock (1.0);
    RecordingInterface device (clock);
    FirmwareImage image;
    EXPECT_EQ (image.getProductName(), "MDeck");
    MDeckProtocolClass protocol (&device, &image);
    EXPECT_EQ (image.getProductName(), "M-Deck");

    const auto reply = MDeckProtocolClass::statusReply();
    EXPECT_EQ (Bytes (reply.begin(), reply.end()), mainUnitMessage (0x05, { 0x00, 0x00, 0x03 }));
}

TEST (MDeckProtocol, AWholeUpdateSendsTheImageInBlocksAndBurnsBothParts)
{
    FastUpdate u;
    u.protocol.startUpdate();
    ASSERT_TRUE (runsToEnd (u.protocol));
    TestSupport::pumpMessages (50);

    const auto& sent = u.device.sent;

    // Message layout: upload start, 20 header blocks, 20,830 body blocks, upload end,
    // one status request (answered at once), part 2 start.
    ASSERT_EQ (sent.size(), 1u + 20u + 20830u + 1u + 1u + 1u);
    EXPECT_EQ (sent.front(), mainUnitMessage (0x00));
    EXPECT_EQ (sent[1].size(), 37u);
    EXPECT_EQ (sent[20].size(), 30u);     // the header's last block: 18 bytes
    EXPECT_EQ (sent[21].size(), 37u);     // the body starts afresh at byte 474
    EXPECT_EQ (sent[20850].size(), 16u);  // the body's last block: 6 bytes
    EXPECT_EQ (sent[20851], mainUnitMessage (0x04));
    EXPECT_EQ (sent[20852], mainUnitMessage (0x05));
    EXPECT_EQ (sent[20853], mainUnitMessage (0x06));

    // Every data block is well formed and together they carry the image, byte for byte.
    Bytes rebuilt;
    for (size_t i = 1; i <= 20850; ++i)
    {
        const auto& m = sent[i];
        const Bytes payload (m.begin() + 8, m.end() - 1);
        ASSERT_EQ (m, mainUnitMessage (0x03, payload)) << i;
        ASSERT_TRUE (std::all_of (payload.begin(), payload.end(), [] (auto b) { return b < 0x80; })) << i;
        const auto block = unpack (payload.data(), payload.size());
        rebuilt.insert (rebuilt.end(), block.begin(), block.end());
    }
    ASSERT_EQ (rebuilt.size(), (size_t) u.image.getSize());
    EXPECT_TRUE (std::equal (rebuilt.begin(), rebuilt.end(), u.image.getData()));

    // The pause between header and body: 100 ms of protocol time.
    EXPECT_GE (u.device.sentAt[21] - u.device.sentAt[20], 90u);

    // Progress: 0 through the upload to 0.50, part 1, exactly the listed part 2 values, then 1.0.
    const std::vector<double> expectedAfterUpload {
        0.5, 0.52, 0.54, 0.56, 0.58, 0.6,
        0.72, 0.73, 0.74, 0.75, 0.76, 0.77, 0.78, 0.79, 0.80, 0.81, 0.82, 0.83, 0.84, 0.85,
        0.86, 0.87, 0.88, 0.89, 0.90, 0.91, 0.92, 0.93, 0.94, 0.95, 0.96, 0.97, 0.98, 1.0 };
    const auto& progress = u.report.progress;
    ASSERT_GE (progress.size(), expectedAfterUpload.size());
    EXPECT_EQ (progress[0], 0.0);
    EXPECT_EQ (progress[1], 0.01); // the header run stays at 0.00; the body run brings the first step
    const std::vector<double> tail (progress.end() - (long) expectedAfterUpload.size(), progress.end());
    EXPECT_EQ (tail, expectedAfterUpload);
    EXPECT_TRUE (std::is_sorted (progress.begin(), progress.end()));

    EXPECT_EQ (u.protocol.getStatusText(), "Power off when the PLT-4 red power led is blinking");
    EXPECT_EQ (u.protocol.getProgress(), 1.0);
}

TEST (MDeckProtocol, StatusTextsFollowTheStagesInOrder)
{
    FastUpdate u;
    u.protocol.startUpdate();
    ASSERT_TRUE (runsToEnd (u.protocol));
    TestSupport::pumpMessages (50);

    // Texts arrive asynchronously and may merge, so what was seen must be an
    // in-order selection of the full sequence, and every distinct text must show.
    juce::StringArray expected { "Uploading firmware" };
    for (int i = 0; i < 6; ++i)
        expected.addArray (juce::StringArray { "Burning firmware - part 1", "Burning firmware - Don't turn power off" });
    for (int i = 0; i < 30; ++i)
        expected.addArray (juce::StringArray { "Burning firmware  - part 2", "Burning firmware - Don't turn power off" });
    expected.add ("Power off when the PLT-4 red power led is blinking");

    int position = 0;
    for (const auto& text : u.report.texts)
    {
        while (position < expected.size() && expected[position] != text)
            ++position;
        ASSERT_LT (position, expected.size()) << "out of order: " << text;
    }
    for (const auto* text : { "Uploading firmware", "Burning firmware - part 1", "Burning firmware  - part 2" })
        EXPECT_TRUE (u.report.texts.contains (text)) << text;
}

TEST (MDeckProtocol, ReplyWaitCases)
{
    const Bytes reply = [] { const auto r = MDeckProtocolClass::statusReply(); return Bytes (r.begin(), r.end()); }();
    const Bytes falseStart { 0xF0, 0xF0 };

    const struct { const char* name; int unanswered; Bytes noise; bool succeeds; int expectedRequests; } cases[] = {
        { "answered at once", 0, {}, true, 1 },
        { "answered after unrelated bytes", 0, { 0x01, 0x7E, 0xF7, 0x42 }, true, 1 },
        { "answered on the fourth request", 3, {}, true, 4 },
        { "never answered", 1000, {}, false, 10 },
    };

    for (const auto& c : cases)
    {
        FastUpdate u;
        u.device.repliesFromRequest = c.unanswered;
        u.device.beforeReply = c.noise;
        u.protocol.startUpdate();
        ASSERT_TRUE (runsToEnd (u.protocol)) << c.name;
        TestSupport::pumpMessages (50);

        EXPECT_EQ (u.device.statusRequests, c.expectedRequests) << c.name;
        EXPECT_EQ (u.protocol.getProgress(), c.succeeds ? 1.0 : 0.0) << c.name;
        EXPECT_EQ (u.protocol.getStatusText(), c.succeeds ? "Power off when the PLT-4 red power led is blinking"
                                                          : "Error during update - please try again") << c.name;
        EXPECT_EQ (u.device.withCommand (0x06).size(), c.succeeds ? 1u : 0u) << c.name;
    }
}

TEST (MDeckProtocol, ReplyWaitRestsWhileNoByteIsWaiting)
{
    // The waiting thread runs above the interface thread that fills the receive
    // ring: polling without a rest could starve that thread on a busy core. Each
    // look that finds nothing is followed by a rest of at least a millisecond of
    // protocol time, so ten unanswered 500 ms attempts make a few thousand looks
    // at most, where a tight loop makes hundreds of thousands.
    FastUpdate u;
    u.device.repliesFromRequest = 1000;
    u.protocol.startUpdate();
    ASSERT_TRUE (runsToEnd (u.protocol));

    ASSERT_EQ (u.device.statusRequests, 10);
    EXPECT_GT (u.device.receiveCalls.load(), 10);
    EXPECT_LE (u.device.receiveCalls.load(), 10 * (500 + 2));
    EXPECT_EQ (u.protocol.getStatusText(), "Error during update - please try again");
}

TEST (MDeckProtocol, AFalseStartHidesTheReplyInThatAttempt)
{
    // F0 F0 then the rest: the second F0 breaks the partial match and is dropped,
    // so the first attempt misses; the second attempt finds the clean reply.
    FastUpdate u;
    u.device.beforeReply = { 0xF0 };
    u.device.repliesFromRequest = 0;
    u.protocol.startUpdate();
    ASSERT_TRUE (runsToEnd (u.protocol));
    EXPECT_EQ (u.device.statusRequests, 2);
    EXPECT_EQ (u.protocol.getProgress(), 1.0);
}

TEST (MDeckProtocol, ReplyWaitSurvivesTheCounterWrap)
{
    // The protocol's counter starts 2 s of protocol time before it wraps. A device that
    // never answers must still get ten requests about a second apart.
    ScaledProtocolClock clock (40.0, 0xFFFFFFFFu - 2000u);
    RecordingInterface device (clock);
    device.repliesFromRequest = 1000;
    FirmwareImage image;
    MDeckProtocolClass protocol (&device, &image);
    protocol.setClock (clock);

    protocol.startUpdate();
    ASSERT_TRUE (runsToEnd (protocol));

    const auto requests = device.withCommand (0x05);
    ASSERT_EQ (requests.size(), 10u);
    const auto& at = device.sentAt;
    const auto firstRequest = at[at.size() - 10], lastRequest = at.back();
    EXPECT_GE ((std::uint32_t) (lastRequest - firstRequest), 9u * 950u);
    EXPECT_EQ (protocol.getStatusText(), "Error during update - please try again");
}

TEST (MDeckProtocol, StopRequestDuringTheBodyEndsAfterTheCurrentBlock)
{
    FastUpdate u;
    std::atomic<bool> stopRequested { false };
    u.protocol.startUpdate();
    ASSERT_TRUE (TestSupport::pumpUntil ([&] { const std::lock_guard<std::mutex> l (u.device.mutex); return u.device.sent.size() > 1000; }));
    u.protocol.signalThreadShouldExit();
    stopRequested = true;
    ASSERT_TRUE (runsToEnd (u.protocol));
    TestSupport::pumpMessages (50);

    EXPECT_LT (u.device.sent.size(), 20850u);
    EXPECT_TRUE (u.device.withCommand (0x04).empty());   // no upload end, nothing after the stop
    EXPECT_EQ (u.protocol.getProgress(), 0.0);
    EXPECT_EQ (u.protocol.getStatusText(), "Error during update - please try again");
}

TEST (MDeckProtocol, StopRequestDuringTheBurnStagesEndsTheUpdateAtOnce)
{
    // The window's close only sets the exit flag. The burn stages still have
    // seconds to go here; the thread must end well before the 2000 ms after which
    // deleting the protocol would kill it, and send nothing more.
    const struct { const char* stage; double stopAt; } cases[] = {
        { "part 1", 0.52 },
        { "part 2", 0.73 },
    };
    for (const auto& c : cases)
    {
        ScaledProtocolClock clock (2.0);
        RecordingInterface device (clock);
        FirmwareImage image;
        MDeckProtocolClass protocol (&device, &image);
        protocol.setClock (clock);
        protocol.startUpdate();
        ASSERT_TRUE (TestSupport::pumpUntil ([&] { return protocol.getProgress() >= c.stopAt; }, 60000)) << c.stage;

        size_t sentAtStop;
        {
            const std::lock_guard<std::mutex> l (device.mutex);
            sentAtStop = device.sent.size();
        }
        protocol.signalThreadShouldExit();
        EXPECT_TRUE (TestSupport::pumpUntil ([&] { return ! protocol.isThreadRunning(); }, 1500)) << c.stage;
        ASSERT_TRUE (runsToEnd (protocol));

        EXPECT_EQ (device.sent.size(), sentAtStop) << c.stage;
        EXPECT_EQ (protocol.getProgress(), 0.0) << c.stage;
        EXPECT_EQ (protocol.getStatusText(), "Error during update - please try again") << c.stage;
    }
}

TEST (MDeckProtocol, SendsFromAThreadRaisedToHighPriority)
{
    struct Probe : MDeckProtocolClass
    {
        using MDeckProtocolClass::MDeckProtocolClass;
        using juce::Thread::getPriority;
    };

    ScaledProtocolClock clock (40.0);
    RecordingInterface device (clock);
    FirmwareImage image;
    Probe protocol (&device, &image);
    protocol.setClock (clock);

    std::atomic<juce::Thread::Priority> priority { juce::Thread::Priority::background };
    device.onFirstSend = [&] { priority = protocol.getPriority(); };
    protocol.startUpdate();
    ASSERT_TRUE (runsToEnd (protocol));
    EXPECT_EQ (priority.load(), juce::Thread::Priority::high);
}

TEST (MDeckProtocol, StartUpdateRepeatsTheWholeSequenceAfterFailureAndSuccess)
{
    FastUpdate u;
    u.device.repliesFromRequest = 10; // the first update fails, the next ones succeed
    for (int round = 0; round < 3; ++round)
    {
        u.protocol.startUpdate();
        ASSERT_TRUE (runsToEnd (u.protocol));
    }
    EXPECT_EQ (u.device.withCommand (0x00).size(), 3u);
    EXPECT_EQ (u.device.withCommand (0x03).size(), 3u * 20850u);
    EXPECT_EQ (u.device.withCommand (0x06).size(), 2u);
    EXPECT_EQ (u.protocol.getProgress(), 1.0);
}

TEST (MDeckProtocol, RefusesAnImageShorterThanItsHeader)
{
    const struct { const char* name; Bytes bytes; } cases[] = {
        { "count word asks for 3 * (4 + 2) = 18 bytes", { 0, 0, 4, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14 } },
        { "shorter than the count word", { 0, 0 } },
    };
    for (const auto& c : cases)
    {
        const auto file = juce::File::createTempFile (".bin");
        file.replaceWithData (c.bytes.data(), c.bytes.size());
        FirmwareImage image (file.getFullPathName());
        ScaledProtocolClock clock (40.0);
        RecordingInterface device (clock);
        MDeckProtocolClass protocol (&device, &image);
        protocol.setClock (clock);
        protocol.startUpdate();
        ASSERT_TRUE (runsToEnd (protocol));
        EXPECT_TRUE (device.sent.empty()) << c.name;
        EXPECT_EQ (protocol.getStatusText(), "Error during update - please try again") << c.name;
        file.deleteFile();
    }
}
