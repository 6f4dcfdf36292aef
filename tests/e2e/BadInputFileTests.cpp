// Firmware files that are missing, unusable or malformed, named on the command
// line as a user names them: the panel is built with the path, as the main
// window builds it, and the update button is pressed where the file was taken.
#include "E2eSupport.h"
#include "TestSupport.h"
#include "firmware/FirmwareImage.h"
#include "interfaces/InterfaceBaseClass.h"
#include "interfaces/hid/VirtualDeviceFixture.h"
#include "panel/ContentComp.h"
#include "protocols/BasicSysexProtocolClass.h"
#include "protocols/MDeckProtocolClass.h"

#include <gtest/gtest.h>

#ifndef _WIN32
 #include <sys/fsuid.h> // Windows has no file-system user id to give up
#endif
#include <sys/stat.h>

namespace
{
    using Bytes = std::vector<std::uint8_t>;

    const juce::String builtInInfo = "This software updater will update your M-Deck firmware to version 3.00";
    const juce::String errorLabel = "Update progress: Error during update - please try again";
    const juce::String completedLabel = "Update progress: Update completed";

    /** What the panel makes of the file. */
    enum class Outcome
    {
        notFound,  ///< the "File not found" alert, then the built-in firmware
        builtIn,   ///< silently the built-in firmware
        refused,   ///< taken as a SysEx file; the update sends nothing and ends in the error text
        sent       ///< taken as a SysEx file; every message is sent and the update completes
    };

    using TestSupport::sysexMessage;
    using TestSupport::joinBytes;
    using TestSupport::sysexFile;

    const Bytes junk { 0x00, 0x41, 0xF7, 0x7F };

    struct BadInput
    {
        const char* name;
        enum class Kind { missing, file, directory, unreadableFile } kind;
        Bytes bytes;
        Outcome outcome;
        std::vector<Bytes> messages = {}; ///< what reaches the device when sent
    };

    std::ostream& operator<< (std::ostream& os, const BadInput& b) { return os << b.name; }

    /** While it lives, the calling thread reads files as an unprivileged user. Root
        reads a file of mode 0 all the same, so root gives up its file access
        rights (the file-system user id is per thread on Linux).
    */
    struct UnprivilegedFileAccess
    {
        UnprivilegedFileAccess()
        {
           #ifndef _WIN32
            if (::geteuid() == 0)
            {
                ::setfsgid (65534);
                ::setfsuid (65534);
            }
           #endif
        }

        ~UnprivilegedFileAccess()
        {
           #ifndef _WIN32
            if (::geteuid() == 0)
            {
                ::setfsuid (0);
                ::setfsgid (0);
            }
           #endif
        }
    };

    /** A panel on a virtual bus with an M-Deck plugged in, built with a command line. */
    struct Panel
    {
        explicit Panel (const juce::String& commandLine)
        {
            deck = bus.plugInMDeck();
            panel = std::make_unique<ContentComp> (nullptr, commandLine);
            panel->setSize (642, 366);
            panel->getProtocol()->setClock (clock);
        }

        /** Presses update and waits until the protocol has ended with this label. */
        ::testing::AssertionResult update (const juce::String& expectedLabel)
        {
            panel->getUpdateButton().triggerClick();
            auto* protocol = panel->getProtocol();

            if (TestSupport::pumpUntil ([&] { return ! panel->getUpdateButton().isEnabled() || protocol->isThreadRunning(); })
                && TestSupport::pumpUntil ([&] { return ! protocol->isThreadRunning() && panel->getProgressLabel().getText() == expectedLabel; }, 60000))
                return ::testing::AssertionSuccess();

            return ::testing::AssertionFailure() << "the label reads " << panel->getProgressLabel().getText();
        }

        VirtualDeviceFixture bus;
        ScaledProtocolClock clock { 40.0 };
        std::shared_ptr<VirtualMDeck> deck;
        std::unique_ptr<ContentComp> panel;
    };

    struct TempFolder
    {
        TempFolder()  { folder.createDirectory(); }
        ~TempFolder() { folder.deleteRecursively(); }

        juce::File folder { juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("reflashor-input-" + juce::Uuid().toString()) };
    };
}

//==============================================================================
class BadInputFile : public ::testing::TestWithParam<BadInput> {};

TEST_P (BadInputFile, GivesItsOutcomeThroughThePanel)
{
    const auto& input = GetParam();
    TempFolder temp;
    const auto path = temp.folder.getChildFile ("firmware 2.syx");

    switch (input.kind)
    {
        case BadInput::Kind::missing:   break;
        case BadInput::Kind::directory: ASSERT_TRUE (path.createDirectory()); break;
        case BadInput::Kind::file:
        case BadInput::Kind::unreadableFile:
            // (the framework deletes a file that is replaced with no bytes)
            ASSERT_TRUE (input.bytes.empty() ? path.create().wasOk() : path.replaceWithData (input.bytes.data(), input.bytes.size()));
            ASSERT_EQ (path.getSize(), (juce::int64) input.bytes.size());
            break;
    }

    TestSupport::AlertRecorder alerts;
    std::unique_ptr<Panel> p;

    if (input.kind == BadInput::Kind::unreadableFile)
    {
        ASSERT_EQ (::chmod (path.getFullPathName().toRawUTF8(), 0), 0);
        const UnprivilegedFileAccess unprivileged;

        const int probe = ::open (path.getFullPathName().toRawUTF8(), O_RDONLY);
        if (probe >= 0)
        {
            ::close (probe);
            GTEST_SKIP() << "this process reads a file of mode 0 even after giving up its file access rights";
        }

        p = std::make_unique<Panel> (path.getFullPathName());
    }
    else
    {
        p = std::make_unique<Panel> (path.getFullPathName());
    }

    auto& panel = *p->panel;
    const bool takenAsFile = input.outcome == Outcome::refused || input.outcome == Outcome::sent;

    if (input.outcome == Outcome::notFound)
    {
        ASSERT_EQ (alerts.alerts.size(), 1u);
        EXPECT_EQ (alerts.alerts[0].icon, juce::MessageBoxIconType::NoIcon);
        EXPECT_EQ (alerts.alerts[0].title, "File not found");
        EXPECT_EQ (alerts.alerts[0].message, "A firmware file was specified, but it could not be found.\n"
                                             " The application will use the build-in firmware version.");
    }
    else
    {
        EXPECT_TRUE (alerts.alerts.empty());
    }

    EXPECT_EQ (panel.getInfoLabel().getText(),
               takenAsFile ? "This software updater will update your firmware 2 firmware from the loaded sysex file" : builtInInfo);
    EXPECT_EQ (dynamic_cast<BasicSysexProtocolClass*> (panel.getProtocol()) != nullptr, takenAsFile);
    EXPECT_EQ (dynamic_cast<MDeckProtocolClass*> (panel.getProtocol()) != nullptr, ! takenAsFile);

    if (input.outcome == Outcome::refused)
    {
        ASSERT_TRUE (p->update (errorLabel));
        EXPECT_EQ (panel.getProgress(), 0.0);
        EXPECT_EQ (p->deck->getWriteCount(), 0) << "a refused file sent something";
        EXPECT_TRUE (panel.getDeviceInterface()->isEnabled());
    }
    else if (input.outcome == Outcome::sent)
    {
        ASSERT_TRUE (p->update (completedLabel));
        EXPECT_EQ (panel.getProgress(), 1.0);

        const auto received = p->deck->getMessages();
        ASSERT_EQ (received.size(), input.messages.size());
        for (size_t i = 0; i < received.size(); ++i)
        {
            EXPECT_TRUE (received[i].wellFormed) << received[i].problem;
            EXPECT_EQ (received[i].bytes, input.messages[i]) << "message " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Inputs, BadInputFile, ::testing::Values (
    BadInput { "Missing",              BadInput::Kind::missing,        {},                  Outcome::notFound },
    BadInput { "Empty",                BadInput::Kind::file,           {},                  Outcome::builtIn },
    BadInput { "Directory",            BadInput::Kind::directory,      {},                  Outcome::builtIn },
    BadInput { "Unreadable",           BadInput::Kind::unreadableFile, sysexMessage (20),   Outcome::builtIn },
    BadInput { "EmptyAndUnreadable",   BadInput::Kind::unreadableFile, {},                  Outcome::builtIn },
    BadInput { "Garbage",              BadInput::Kind::file,           Bytes { 'n', 'o', 't', ' ', 'f', 'w', 0x0A, 0xF7, 0x00 }, Outcome::refused },
    BadInput { "NoF7",                 BadInput::Kind::file,           Bytes { 0xF0, 0x01, 0x02, 0x03 },                         Outcome::refused },
    BadInput { "GoodThenUnterminated", BadInput::Kind::file,           sysexFile ("unterminated"), Outcome::refused },
    BadInput { "GoodThenTooLong",      BadInput::Kind::file,           sysexFile ("too-long"),     Outcome::refused },
    BadInput { "Message999Bytes",      BadInput::Kind::file,           sysexMessage (999),  Outcome::sent, { sysexMessage (999) } },
    BadInput { "BytesBetweenMessages", BadInput::Kind::file,           joinBytes ({ junk, sysexMessage (10), junk, junk, sysexMessage (70), junk }),
               Outcome::sent, { sysexMessage (10), sysexMessage (70) } }
), [] (const ::testing::TestParamInfo<BadInput>& info) { return std::string (info.param.name); });

//==============================================================================
// A file of 100 MB is read once into one block: the process's peak resident
// size grows by about the file's size, far below twice it. Zero bytes hold no
// message, so the upload is refused before anything is sent.
TEST (BadInputFileSize, AHundredMegabytesOfZerosIsReadOnceAndRefused)
{
    constexpr juce::int64 fileSize = 100 * 1024 * 1024;
    TempFolder temp;
    const auto path = temp.folder.getChildFile ("zeros.syx");
    ASSERT_TRUE (path.create());
    ASSERT_EQ (::truncate (path.getFullPathName().toRawUTF8(), (off_t) fileSize), 0);

   #if defined (__SANITIZE_THREAD__) || defined (__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "a sanitizer's shadow memory grows with every byte touched, so the resident size says nothing here";
   #endif

    if (! E2e::resetPeakResidentSize())
        GTEST_SKIP() << "the kernel does not let the process reset its peak resident size";

    const auto residentBeforeKb = E2e::processStatusKb ("VmRSS");
    ASSERT_GT (residentBeforeKb, 0);

    {
        TestSupport::AlertRecorder alerts;
        Panel p (path.getFullPathName());
        EXPECT_TRUE (alerts.alerts.empty());
        ASSERT_NE (dynamic_cast<BasicSysexProtocolClass*> (p.panel->getProtocol()), nullptr);
        ASSERT_TRUE (p.update (errorLabel));
        EXPECT_EQ (p.panel->getProgress(), 0.0);
        EXPECT_EQ (p.deck->getWriteCount(), 0);
    }

    const auto growthKb = E2e::processStatusKb ("VmHWM") - residentBeforeKb;
    RecordProperty ("peakResidentGrowthKb", std::to_string (growthKb));
    std::cout << "peak resident size grew by " << growthKb / 1024 << " MB for a file of " << fileSize / (1024 * 1024) << " MB\n";
    EXPECT_LT (growthKb * 1024, 2 * fileSize);
}
