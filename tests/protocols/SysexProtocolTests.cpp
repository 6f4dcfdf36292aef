/*
 * Runs the SysEx protocol on real temporary files and checks which messages reach the interface,
 * at what spacing, and which progress and status text result. Upload ties together the file, its
 * image, a scaled clock, a recording device and a report of the changes; run starts the update and
 * waits for its thread to end. Most of the rules show in device.sent, which holds each message
 * exactly as it was handed over.
 */
#include "RecordingInterface.h"
#include "TestSupport.h"
#include "firmware/FirmwareImage.h"
#include "protocols/BasicSysexProtocolClass.h"
#include "protocols/OstrelTime.h"

#include <gtest/gtest.h>

namespace
{
    using Bytes = std::vector<std::uint8_t>;

    using TestSupport::sysexMessage;
    using TestSupport::joinBytes;
    using TestSupport::sysexFile;

    /** A SysEx file on disk, its image, and a protocol on a recording interface. */
    struct Upload
    {
        // The order matters: the file needs its bytes before the image is made from it, the clock
        // is set before any run starts, and the report comes last so that it can register with the
        // protocol. A speed of 1.0 is the real pace.
        explicit Upload (const Bytes& fileBytes, double speed = 40.0)
            : clock (speed)
        {
            file.replaceWithData (fileBytes.data(), fileBytes.size());
            image = std::make_unique<FirmwareImage> (file.getFullPathName());
            protocol = std::make_unique<BasicSysexProtocolClass> (&device, image.get());
            protocol->setClock (clock);
            report = std::make_unique<ProtocolReport> (*protocol);
        }

        ~Upload()
        {
            // The report removes itself from the protocol when destroyed, so it has to go first.
            // The protocol follows while its image and device still exist.
            report.reset();
            protocol.reset();
            file.deleteFile();
        }

        // Returns false if the thread is still running after 60 s. The extra pumping delivers
        // status changes that were posted just before the thread ended.
        bool run()
        {
            protocol->startUpdate();
            const bool ended = TestSupport::pumpUntil ([this] { return ! protocol->isThreadRunning(); }, 60000);
            TestSupport::pumpMessages (50);
            return ended;
        }

        juce::File file { juce::File::createTempFile (".syx") };
        // The device keeps a reference to the clock, so the clock is declared ahead of it and
        // outlives it.
        ScaledProtocolClock clock;
        RecordingInterface device { clock };
        std::unique_ptr<FirmwareImage> image;
        std::unique_ptr<BasicSysexProtocolClass> protocol;
        std::unique_ptr<ProtocolReport> report;
    };

    const juce::String completed = "Update completed";
    const juce::String failed = "Error during update - please try again";
}

TEST (SysexProtocol, SendsEachMessageWholeAndReportsTheShareOfTheFile)
{
    const auto first = sysexMessage (10), second = sysexMessage (30, 0x22);
    Upload u (joinBytes ({ first, second }));
    ASSERT_TRUE (u.run());

    EXPECT_EQ (u.device.sent, (std::vector<Bytes> { first, second }));
    // Progress is counted in bytes, not messages: after the first message 10 of 40 bytes are sent,
    // which gives 0.25 and not 0.5.
    EXPECT_EQ (u.report->progress, (std::vector<double> { 0.0, 0.25, 1.0 }));
    EXPECT_EQ (u.protocol->getStatusText(), completed);
    // The interface is disabled while messages go out and enabled again once the run is over.
    EXPECT_EQ (u.device.enabledWhenSent, (std::vector<bool> { false, false }));
    EXPECT_TRUE (u.device.isEnabled());
}

TEST (SysexProtocol, MessagesAreCutFromF0ToTheFirstF7)
{
    const struct { const char* name; Bytes file; std::vector<Bytes> messages; } cases[] = {
        { "one message is the whole file", sysexMessage (50), { sysexMessage (50) } },
        { "F0 F7", { 0xF0, 0xF7 }, { { 0xF0, 0xF7 } } },
        { "a second F0 starts no message", sysexFile ("f0-inside"), { { 0xF0, 1, 0xF0, 2, 0xF7 } } },
        { "bytes between messages are skipped", sysexFile ("two-messages"),
          { { 0xF0, 0x00, 0x7F, 0x70, 1, 2, 3, 0xF7 }, { 0xF0, 0x7E, 0x00, 0x06, 1, 0xF7 } } },
        { "a 999-byte message fits", sysexMessage (999), { sysexMessage (999) } },
    };

    for (const auto& c : cases)
    {
        Upload u (c.file);
        ASSERT_TRUE (u.run()) << c.name;
        EXPECT_EQ (u.device.sent, c.messages) << c.name;
        EXPECT_EQ (u.protocol->getProgress(), 1.0) << c.name;
        EXPECT_EQ (u.protocol->getStatusText(), completed) << c.name;
    }
}

TEST (SysexProtocol, RefusesAFileThatCannotBeSentWhole)
{
    // The length limit lies between 999 bytes, accepted in the test above, and 1000, refused here.
    const struct { const char* name; Bytes file; } cases[] = {
        { "the last message has no F7", sysexFile ("unterminated") },
        { "a 1000-byte message", sysexFile ("too-long") },
        { "no message at all", sysexFile ("no-message") },
    };

    for (const auto& c : cases)
    {
        Upload u (c.file);
        ASSERT_TRUE (u.run()) << c.name;
        // Nothing may have been sent, so the refusal comes before the first send and not partway
        // through the file.
        EXPECT_TRUE (u.device.sent.empty()) << c.name;
        EXPECT_EQ (u.protocol->getProgress(), 0.0) << c.name;
        EXPECT_EQ (u.protocol->getStatusText(), failed) << c.name;
        EXPECT_TRUE (u.device.isEnabled()) << c.name;
    }
}

TEST (SysexProtocol, AFailedSendStopsWithTheErrorAndEnablesTheInterface)
{
    Upload u (joinBytes ({ sysexMessage (10), sysexMessage (10), sysexMessage (10) }));
    u.device.failSends = true;
    ASSERT_TRUE (u.run());
    // The device records a message before it reports failure, so a count of 1 means the first
    // message was tried once and the other two were never attempted.
    EXPECT_EQ (u.device.sent.size(), 1u);
    EXPECT_EQ (u.protocol->getProgress(), 0.0);
    EXPECT_EQ (u.protocol->getStatusText(), failed);
    EXPECT_TRUE (u.device.isEnabled());
}

TEST (SysexProtocol, LeavesAtLeast300MsAfterEachMessage)
{
    Upload u (joinBytes ({ sysexMessage (10), sysexMessage (20), sysexMessage (30) }), 1.0); // the real pace
    ASSERT_TRUE (u.run());
    ASSERT_EQ (u.device.sentAt.size(), 3u);
    for (size_t i = 1; i < 3; ++i)
        EXPECT_GE (u.device.sentAt[i] - u.device.sentAt[i - 1], 300u);
}

TEST (SysexProtocol, StartUpdateRepeatsACompletedUpload)
{
    Upload u (joinBytes ({ sysexMessage (10), sysexMessage (30) }));
    ASSERT_TRUE (u.run());
    ASSERT_TRUE (u.run());
    EXPECT_EQ (u.device.sent.size(), 4u);
    // The report is not cleared between runs. The second 0.0 is the reset by startUpdate, which is
    // heard because the first run ended at 1.0.
    EXPECT_EQ (u.report->progress, (std::vector<double> { 0.0, 0.25, 1.0, 0.0, 0.25, 1.0 }));
}

TEST (SysexProtocol, StartUpdateWhileRunningDoesNothing)
{
    Bytes file;
    for (int i = 0; i < 20; ++i)
        file = joinBytes ({ file, sysexMessage (10) });
    // Twenty messages at least 300 ms apart take about 6 s at the real pace, which leaves time to
    // call startUpdate again and stop the thread before the file is finished.
    Upload u (file, 1.0);
    u.protocol->startUpdate();
    // The protocol thread may be adding to sent at this moment, so the check takes the device's
    // mutex.
    ASSERT_TRUE (TestSupport::pumpUntil ([&] { const std::lock_guard<std::mutex> l (u.device.mutex); return ! u.device.sent.empty(); }));
    u.protocol->startUpdate();
    u.protocol->signalThreadShouldExit();
    ASSERT_TRUE (TestSupport::pumpUntil ([&] { return ! u.protocol->isThreadRunning(); }));
    EXPECT_LT (u.device.sent.size(), 20u);
    EXPECT_NE (u.protocol->getStatusText(), completed);
}

TEST (OstrelTime, DifferencesAreModulo32Bits)
{
    const struct { std::uint32_t later, earlier, difference; } cases[] = {
        { 1500, 1000, 500 },
        { 5, 0xFFFFFFFBu, 10 },   // across the wrap
        { 0, 0xFFFFFFFFu, 1 },
        { 7, 7, 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (OstrelTime::getTimeDifference (c.later, c.earlier), c.difference);

    EXPECT_GE (OstrelTime::waitMilliseconds (30), 30u);
}
