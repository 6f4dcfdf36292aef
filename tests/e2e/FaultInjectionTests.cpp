// Whole updates through the main window, the panel, the USB interface and the
// protocols against the virtual M-Deck, with one fault injected at an exact point
// of each update. Every scenario must end in its stated state within its bound,
// leave no thread running and no device handle open, and never let a damaged
// message or a hole in the image reach the device.
#include "E2eSupport.h"
#include "TestSupport.h"
#include "app/MainWindow.h"
#include "firmware/FirmwareImage.h"
#include "interfaces/HIDUSBInterfaceClass.h"
#include "interfaces/hid/VirtualDeviceFixture.h"
#include "panel/ContentComp.h"
#include "protocols/ProtocolBaseClass.h"

#include <gtest/gtest.h>

namespace
{
    using Bytes = std::vector<std::uint8_t>;

    const juce::String finishedText = "Power off when the PLT-4 red power led is blinking";
    const juce::String completedText = "Update completed";
    const juce::String errorText = "Error during update - please try again";
    const juce::String uploadingText = "Uploading firmware";

    constexpr int endBoundMs = 60000;
    constexpr int closeWaitMs = 5000;

    //==============================================================================
    enum class Input { builtIn, sysexFile };

    enum class Fault
    {
        none,
        unplug,               ///< the cable is pulled
        replugSame,           ///< pulled and put back; the device keeps its state
        replugFresh,          ///< pulled, and a freshly started device plugged in
        writeFails,
        writeNeverCompletes,
        noReply,              ///< the status reply never comes
        replyAfterNoise,      ///< other bytes and another message come first
        replyAfterFalseStart, ///< F0 F0 ...: that attempt misses it, the next finds it
        replyWithFiller,      ///< 0xFF filler between the reply's bytes
        closeWindow
    };

    /** Where in the update the fault strikes. */
    enum class Stage
    {
        start,         ///< the upload start message
        header,        ///< a block of the header run
        pause,         ///< between the runs (for writes: the first body block)
        body,          ///< a block in the middle of the body run
        uploadEnd,     ///< the upload end message, which begins burn part 1
        part1,         ///< burn part 1
        statusWait,    ///< waiting for the status reply (for writes: the first request)
        part2,         ///< burn part 2 (for writes: the part 2 start message)
        fileMidway,    ///< SysEx: after the fifth message
        insideMessage  ///< SysEx: the second report of a two-report message
    };

    enum class End { finished, failed, closed };

    /** The update button: enabled or not, and its colour. */
    enum class Button { enabledGreen, enabledRed, disabledGreen, disabledRed };

    /** Whether the interface component is enabled at the end, where that is determined. */
    enum class Enabled { no, yes, either };

    struct Scenario
    {
        const char* name;
        Input input;
        Fault fault;
        Stage stage;
        End end;
        Button button = Button::enabledGreen;
        Enabled interfaceEnabled = Enabled::yes;
        bool connected = true;
        int part1BurnMs = 50; ///< the device's own part 1; the updater asks after 240 ms at 40x
    };

    std::ostream& operator<< (std::ostream& os, const Scenario& s) { return os << s.name; }

    //==============================================================================
    /** The SysEx file of the scenarios: twelve messages of 20 and 100 bytes in
        turn, so every other message takes two reports.
    */
    Bytes sysexFileBytes()
    {
        Bytes bytes;

        for (int i = 0; i < 12; ++i)
        {
            const size_t length = i % 2 == 0 ? 20 : 100;
            bytes.push_back (0xF0);
            for (size_t k = 1; k + 1 < length; ++k)
                bytes.push_back ((std::uint8_t) ((i * 31 + (int) k) & 0x7F));
            bytes.push_back (0xF7);
        }

        return bytes;
    }

    std::vector<Bytes> splitMessages (const Bytes& file)
    {
        std::vector<Bytes> messages;
        for (auto start = file.begin(); (start = std::find (start, file.end(), 0xF0)) != file.end();)
        {
            const auto end = std::find (start, file.end(), 0xF7) + 1;
            messages.emplace_back (start, end);
            start = end;
        }
        return messages;
    }

    /** The point of a stage as the update meets it: the number of a write, or of
        a pause of the protocol (a sleep or a wait), each counted from 1.
    */
    struct Point
    {
        enum class Kind { write, clock } kind;
        std::int64_t number;
    };

    /** Writes follow the image's own layout: upload start, the header blocks, the
        body blocks, upload end, one status request (the device answers the first),
        part 2 start. Pauses: 1 between the runs, 2 to 13 in burn part 1, 14 after
        the first status request, 15 to 74 in burn part 2. In the SysEx upload each
        message is followed by a pause.
    */
    Point pointOf (Stage stage, bool forWrite)
    {
        const FirmwareImage image;
        const auto* d = image.getData();
        const auto headerLength = (std::int64_t) 3 * (((d[0] << 16) | (d[1] << 8) | d[2]) + 2);
        const auto headerBlocks = (headerLength + 23) / 24;
        const auto bodyBlocks = ((std::int64_t) image.getSize() - headerLength + 23) / 24;
        const auto firstBody = 2 + headerBlocks;
        const auto uploadEnd = firstBody + bodyBlocks;

        switch (stage)
        {
            case Stage::start:         return { Point::Kind::write, 1 };
            case Stage::header:        return { Point::Kind::write, 1 + headerBlocks / 2 };
            case Stage::body:          return { Point::Kind::write, firstBody + bodyBlocks / 2 };
            case Stage::uploadEnd:     return { Point::Kind::write, uploadEnd };
            case Stage::insideMessage: return { Point::Kind::write, 3 };
            case Stage::pause:         return forWrite ? Point { Point::Kind::write, firstBody } : Point { Point::Kind::clock, 1 };
            case Stage::part1:         return { Point::Kind::clock, 7 }; // no write happens in it
            case Stage::statusWait:    return forWrite ? Point { Point::Kind::write, uploadEnd + 1 } : Point { Point::Kind::clock, 14 };
            case Stage::part2:         return forWrite ? Point { Point::Kind::write, uploadEnd + 2 } : Point { Point::Kind::clock, 44 };
            case Stage::fileMidway:    return { Point::Kind::clock, 5 };
        }

        return { Point::Kind::write, -1 };
    }

    bool buttonIs (juce::TextButton& b, Button expected)
    {
        const bool enabled = expected == Button::enabledGreen || expected == Button::enabledRed;
        const bool green = expected == Button::enabledGreen || expected == Button::disabledGreen;
        const auto colour = green ? ContentComp::connectedColour() : ContentComp::notConnectedColour();
        return b.isEnabled() == enabled
            && b.findColour (juce::TextButton::buttonColourId) == colour
            && b.findColour (juce::TextButton::buttonOnColourId) == colour;
    }

    //==============================================================================
    /** One scenario's world: the virtual bus, the devices plugged into it, the
        clock, the firmware file if any, and the main window with its panel.
    */
    struct World
    {
        explicit World (const Scenario& s) : scenario (s)
        {
            if (s.input == Input::sysexFile)
            {
                folder.createDirectory();
                file = folder.getChildFile ("update.syx");
                file.replaceWithData (fileBytes.data(), fileBytes.size());
            }

            deck = plugIn();
            // As the application's initialisation places it.
            window = std::make_unique<MainWindow> (file.getFullPathName());
            window->centreWithSize (650, 400);
            window->setVisible (true);
            window->setResizeLimits (650, 400, 650, 400);
            panel = window->getPanel();
            protocol = panel->getProtocol();
            hid = dynamic_cast<HIDUSBInterfaceClass*> (panel->getDeviceInterface());
            protocol->setClock (clock);
        }

        ~World()
        {
            window.reset();
            folder.deleteRecursively();
        }

        std::shared_ptr<E2e::HoldingMDeck> plugIn (std::shared_ptr<E2e::HoldingMDeck> d = nullptr)
        {
            if (d == nullptr)
            {
                VirtualMDeck::Options options;
                options.part1BurnMs = scenario.part1BurnMs;
                d = std::make_shared<E2e::HoldingMDeck> (options);
                decks.push_back (d);
            }
            bus.platform->plugIn (d);
            return d;
        }

        juce::TextButton& update()   { return panel->getUpdateButton(); }
        juce::String label()         { return panel->getProgressLabel().getText(); }
        bool waitForButton (Button b) { return TestSupport::pumpUntil ([&] { return buttonIs (update(), b); }); }

        const Scenario& scenario;
        TestSupport::AlertRecorder alerts;
        VirtualDeviceFixture bus;
        E2e::GateClock clock { 40.0 };
        std::vector<std::shared_ptr<E2e::HoldingMDeck>> decks;
        std::shared_ptr<E2e::HoldingMDeck> deck;

        const Bytes fileBytes = sysexFileBytes();
        juce::File folder { juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("reflashor-e2e-" + juce::Uuid().toString()) };
        juce::File file;

        std::unique_ptr<MainWindow> window;
        ContentComp* panel = nullptr;
        ProtocolBaseClass* protocol = nullptr;
        HIDUSBInterfaceClass* hid = nullptr;
    };

    /** Stops the update at the point: a clock call is held by the clock; a write
        is held inside the device, or, where the cable is to be pulled, left in
        flight by a write that never completes. Returns once the update stands there.
    */
    ::testing::AssertionResult holdAt (World& w, const Point& p, bool writeInFlight)
    {
        if (p.kind == Point::Kind::clock)
            w.clock.holdAt ((int) p.number);
        else if (writeInFlight)
            w.deck->injectWriteFault (VirtualHidPeripheral::WriteFault::neverComplete, p.number);
        else
            w.deck->holdAtWrite (p.number);

        w.update().triggerClick();

        const bool reached = TestSupport::pumpUntil ([&] {
            if (p.kind == Point::Kind::clock)
                return w.clock.isHolding();
            return writeInFlight ? w.deck->getWriteCount() >= p.number : w.deck->isHolding();
        }, endBoundMs);

        return reached ? ::testing::AssertionSuccess()
                       : ::testing::AssertionFailure() << "the update never reached the point of the fault";
    }

    /** Pulls the cable at the point and waits for the panel to see it, then puts a
        device back in when the scenario asks, and lets the update go on.
    */
    void unplugAt (World& w, const Point& p)
    {
        ASSERT_TRUE (holdAt (w, p, true));
        w.bus.platform->unplug (*w.deck);
        ASSERT_TRUE (w.waitForButton (Button::disabledRed)) << "the removal did not reach the panel";

        if (w.scenario.fault == Fault::replugSame)
            w.plugIn (w.deck);
        else if (w.scenario.fault == Fault::replugFresh)
            w.plugIn();

        if (w.scenario.fault != Fault::unplug)
        {
            ASSERT_TRUE (w.waitForButton (Button::enabledGreen)) << "the arrival did not reach the panel";
        }

        w.clock.release();
    }

    /** Closes the window at the point as its close button does, checks that the
        close returned within its bound with the update thread ended, and that
        nothing reached the device afterwards.
    */
    void closeAt (World& w, const Point& p)
    {
        ASSERT_TRUE (holdAt (w, p, false));

        // From here on the update runs at the real pace, as it would when a user closes
        // the window: a stage that ignored the close would outlast every bound.
        w.clock.setSpeed (1.0);

        const auto start = juce::Time::getMillisecondCounterHiRes();
        w.window->closeButtonPressed();
        const auto took = juce::Time::getMillisecondCounterHiRes() - start;

        ::testing::Test::RecordProperty ("closeMs", juce::roundToInt (took));
        EXPECT_LT (took, closeWaitMs + 250.0);
        EXPECT_FALSE (w.protocol->isThreadRunning()) << "the update thread outlived the close";

        const auto received = w.deck->getNumMessages();

        if (w.scenario.input == Input::builtIn)
        {
            EXPECT_EQ (w.protocol->getProgress(), 0.0);
            EXPECT_EQ (w.protocol->getStatusText(), errorText);
        }
        else
        {
            EXPECT_LT (w.protocol->getProgress(), 1.0);
            EXPECT_EQ (w.protocol->getStatusText(), uploadingText);
        }

        w.window.reset();
        EXPECT_EQ (w.deck->getNumMessages(), received) << "a message went out after the close";
    }

    void injectAndStart (World& w)
    {
        const auto& s = w.scenario;

        switch (s.fault)
        {
            case Fault::writeFails:
            case Fault::writeNeverCompletes:
                w.deck->injectWriteFault (s.fault == Fault::writeFails ? VirtualHidPeripheral::WriteFault::fail
                                                                       : VirtualHidPeripheral::WriteFault::neverComplete,
                                          pointOf (s.stage, true).number);
                break;

            case Fault::noReply:              w.deck->injectReplyFault (VirtualMDeck::ReplyFault::noReply, VirtualMDeck::next, 10); break;
            case Fault::replyAfterNoise:      w.deck->injectReplyFault (VirtualMDeck::ReplyFault::unrelatedBytesFirst); break;
            case Fault::replyAfterFalseStart: w.deck->injectReplyFault (VirtualMDeck::ReplyFault::falseStartFirst); break;
            case Fault::replyWithFiller:      w.deck->injectReplyFault (VirtualMDeck::ReplyFault::fillerInside); break;

            case Fault::unplug:
            case Fault::replugSame:
            case Fault::replugFresh:
                unplugAt (w, pointOf (s.stage, false));
                return;

            case Fault::closeWindow:
                closeAt (w, pointOf (s.stage, false));
                return;

            case Fault::none:
                break;
        }

        w.update().triggerClick();
    }

    void checkEndState (World& w)
    {
        const auto& s = w.scenario;
        const auto text = s.end == End::failed ? errorText
                        : s.input == Input::builtIn ? finishedText : completedText;

        ASSERT_TRUE (TestSupport::pumpUntil ([&] { return ! w.protocol->isThreadRunning() && w.label() == "Update progress: " + text; },
                                             endBoundMs))
            << "not ended within " << endBoundMs << " ms; the label reads " << w.label();
        TestSupport::pumpMessages (100);

        const double progress = s.end == End::finished ? 1.0 : 0.0;
        EXPECT_EQ (w.panel->getProgress(), progress);
        EXPECT_EQ (w.protocol->getProgress(), progress);
        EXPECT_EQ (w.label(), "Update progress: " + text);
        EXPECT_TRUE (buttonIs (w.update(), s.button));

        if (s.interfaceEnabled != Enabled::either)
        {
            EXPECT_EQ (w.hid->isEnabled(), s.interfaceEnabled == Enabled::yes);
        }

        EXPECT_EQ (w.hid->isConnected(), s.connected);
        EXPECT_EQ (TestSupport::statusButtonText (*w.hid), s.connected ? "Device connected" : "No device connected");
        EXPECT_EQ (w.hid->isThreadRunning(), s.connected) << "the Interface Thread runs exactly while connected";

        if (! s.connected)
        {
            for (const auto& d : w.decks)
                EXPECT_EQ (d->getNumOpenHandles(), 0) << "a lost device is still open";
        }
    }

    /** Everything the devices received was whole, in order, and what was sent. */
    void checkReceived (World& w)
    {
        const auto& s = w.scenario;
        const FirmwareImage builtIn;
        const auto fileMessages = splitMessages (w.fileBytes);

        for (size_t i = 0; i < w.decks.size(); ++i)
        {
            const auto& deck = *w.decks[i];
            const auto messages = deck.getMessages();

            for (const auto& m : messages)
                ASSERT_TRUE (m.wellFormed) << "device " << i << ": " << m.problem;

            if (s.input == Input::builtIn)
            {
                const auto image = deck.getImage();
                ASSERT_LE (image.size(), (size_t) builtIn.getSize());
                EXPECT_TRUE (std::equal (image.begin(), image.end(), builtIn.getData())) << "device " << i << " rebuilt a damaged image";

                if (s.end == End::finished && i == 0)
                {
                    EXPECT_EQ (image.size(), (size_t) builtIn.getSize());
                }
            }
            else
            {
                ASSERT_LE (messages.size(), fileMessages.size());
                for (size_t k = 0; k < messages.size(); ++k)
                    EXPECT_EQ (messages[k].bytes, fileMessages[k]) << "device " << i << ", message " << k;

                if (s.end == End::finished)
                {
                    EXPECT_EQ (messages.size(), fileMessages.size());
                }
            }
        }
    }
}

//==============================================================================
class FaultInjection : public ::testing::TestWithParam<Scenario> {};

namespace
{
    /** ThreadSanitizer starts a background thread of its own, unnamed (so it carries
        the program's name), some time after the process has started.
    */
    bool isSanitizerThread (const juce::String& name)
    {
       #if defined (__SANITIZE_THREAD__)
        return name == "reflashor_tests";
       #else
        juce::ignoreUnused (name);
        return false;
       #endif
    }
}

TEST_P (FaultInjection, EndsAsSpecifiedWithoutDamageOrLeftovers)
{
    const auto& s = GetParam();
    const auto threadsBefore = E2e::threadIds();
    std::vector<std::shared_ptr<E2e::HoldingMDeck>> decks;

    {
        World w (s);
        ASSERT_TRUE (buttonIs (w.update(), Button::enabledGreen));

        injectAndStart (w);
        decks = w.decks;

        if (HasFatalFailure())
            return;

        if (s.end != End::closed)
            checkEndState (w);

        checkReceived (w);
        EXPECT_TRUE (w.alerts.alerts.empty()) << w.alerts.alerts.front().message;
    }

    // The window has gone with its panel, as at the application's shutdown: every
    // device handle is closed, and no thread that the update started is left.
    for (const auto& d : decks)
        EXPECT_EQ (d->getNumOpenHandles(), 0);

    juce::StringArray leftovers;
    const bool noneLeft = TestSupport::pumpUntil ([&] {
        leftovers.clear();
        for (const auto& id : E2e::threadIds())
            if (threadsBefore.count (id) == 0 && E2e::threadName (id) != "JUCE Timer" && ! isSanitizerThread (E2e::threadName (id)))
                leftovers.add (id + " " + E2e::threadName (id));
        return leftovers.isEmpty();
    }, 5000);
    EXPECT_TRUE (noneLeft) << "threads left running: " << leftovers.joinIntoString (", ");
}

INSTANTIATE_TEST_SUITE_P (Updates, FaultInjection, ::testing::Values (
    // name                                  input            fault                        stage                end            button                 interface         connected  part 1 burn
    Scenario { "NoFault",                    Input::builtIn,  Fault::none,                 Stage::start,        End::finished },

    Scenario { "UnplugInHeader",             Input::builtIn,  Fault::unplug,               Stage::header,       End::failed,   Button::disabledRed,   Enabled::yes,     false },
    Scenario { "UnplugInPause",              Input::builtIn,  Fault::unplug,               Stage::pause,        End::failed,   Button::disabledRed,   Enabled::yes,     false },
    Scenario { "UnplugInBody",               Input::builtIn,  Fault::unplug,               Stage::body,         End::failed,   Button::disabledRed,   Enabled::either,  false },
    Scenario { "UnplugInPart1",              Input::builtIn,  Fault::unplug,               Stage::part1,        End::failed,   Button::disabledRed,   Enabled::no,      false },
    Scenario { "UnplugInStatusWaitAnswered", Input::builtIn,  Fault::unplug,               Stage::statusWait,   End::failed,   Button::disabledRed,   Enabled::no,      false },
    Scenario { "UnplugInStatusWaitUnanswered", Input::builtIn, Fault::unplug,              Stage::statusWait,   End::failed,   Button::disabledRed,   Enabled::no,      false, 600000 },
    Scenario { "UnplugInPart2",              Input::builtIn,  Fault::unplug,               Stage::part2,        End::finished, Button::enabledRed,    Enabled::yes,     false },

    Scenario { "WriteFailsAtStart",          Input::builtIn,  Fault::writeFails,           Stage::start,        End::failed,   Button::disabledGreen, Enabled::yes,     false },
    Scenario { "WriteFailsInHeader",         Input::builtIn,  Fault::writeFails,           Stage::header,       End::failed,   Button::disabledGreen, Enabled::yes,     false },
    Scenario { "WriteFailsAfterPause",       Input::builtIn,  Fault::writeFails,           Stage::pause,        End::failed,   Button::disabledGreen, Enabled::yes,     false },
    Scenario { "WriteFailsInBody",           Input::builtIn,  Fault::writeFails,           Stage::body,         End::failed,   Button::disabledGreen, Enabled::yes,     false },
    Scenario { "WriteFailsAtUploadEnd",      Input::builtIn,  Fault::writeFails,           Stage::uploadEnd,    End::failed,   Button::disabledGreen, Enabled::yes,     false },
    Scenario { "WriteFailsAtStatusRequest",  Input::builtIn,  Fault::writeFails,           Stage::statusWait,   End::failed,   Button::disabledGreen, Enabled::yes,     false },
    Scenario { "WriteFailsAtPart2Start",     Input::builtIn,  Fault::writeFails,           Stage::part2,        End::failed,   Button::disabledGreen, Enabled::yes,     false },

    Scenario { "WriteHangsAtStart",          Input::builtIn,  Fault::writeNeverCompletes,  Stage::start,        End::failed,   Button::disabledGreen, Enabled::yes,     false },
    Scenario { "WriteHangsInHeader",         Input::builtIn,  Fault::writeNeverCompletes,  Stage::header,       End::failed,   Button::disabledGreen, Enabled::yes,     false },
    Scenario { "WriteHangsAfterPause",       Input::builtIn,  Fault::writeNeverCompletes,  Stage::pause,        End::failed,   Button::disabledGreen, Enabled::yes,     false },
    Scenario { "WriteHangsInBody",           Input::builtIn,  Fault::writeNeverCompletes,  Stage::body,         End::failed,   Button::disabledGreen, Enabled::yes,     false },
    Scenario { "WriteHangsAtUploadEnd",      Input::builtIn,  Fault::writeNeverCompletes,  Stage::uploadEnd,    End::failed,   Button::disabledGreen, Enabled::yes,     false },
    Scenario { "WriteHangsAtStatusRequest",  Input::builtIn,  Fault::writeNeverCompletes,  Stage::statusWait,   End::failed,   Button::disabledGreen, Enabled::yes,     false },
    Scenario { "WriteHangsAtPart2Start",     Input::builtIn,  Fault::writeNeverCompletes,  Stage::part2,        End::failed,   Button::disabledGreen, Enabled::yes,     false },

    Scenario { "NoStatusReply",              Input::builtIn,  Fault::noReply,              Stage::statusWait,   End::failed,   Button::disabledGreen, Enabled::yes,     true },
    Scenario { "ReplyAfterNoise",            Input::builtIn,  Fault::replyAfterNoise,      Stage::statusWait,   End::finished },
    Scenario { "ReplyAfterFalseStart",       Input::builtIn,  Fault::replyAfterFalseStart, Stage::statusWait,   End::finished },
    Scenario { "ReplyWithFiller",            Input::builtIn,  Fault::replyWithFiller,      Stage::statusWait,   End::finished },

    Scenario { "ReplugSameDeviceInBody",     Input::builtIn,  Fault::replugSame,           Stage::body,         End::failed,   Button::enabledGreen,  Enabled::either,  true },
    Scenario { "ReplugFreshDeviceInBody",    Input::builtIn,  Fault::replugFresh,          Stage::body,         End::failed,   Button::enabledGreen,  Enabled::either,  true },
    Scenario { "ReplugSameDeviceInPart1",    Input::builtIn,  Fault::replugSame,           Stage::part1,        End::finished, Button::enabledGreen,  Enabled::yes,     true },

    Scenario { "CloseInHeader",              Input::builtIn,  Fault::closeWindow,          Stage::header,       End::closed },
    Scenario { "CloseInPause",               Input::builtIn,  Fault::closeWindow,          Stage::pause,        End::closed },
    Scenario { "CloseInBody",                Input::builtIn,  Fault::closeWindow,          Stage::body,         End::closed },
    Scenario { "CloseInPart1",               Input::builtIn,  Fault::closeWindow,          Stage::part1,        End::closed },
    Scenario { "CloseInStatusWait",          Input::builtIn,  Fault::closeWindow,          Stage::statusWait,   End::closed },
    Scenario { "CloseInPart2",               Input::builtIn,  Fault::closeWindow,          Stage::part2,        End::closed },

    Scenario { "SysexNoFault",               Input::sysexFile, Fault::none,                Stage::start,        End::finished },
    Scenario { "SysexUnplugMidway",          Input::sysexFile, Fault::unplug,              Stage::fileMidway,   End::failed,   Button::disabledRed,   Enabled::yes,     false },
    Scenario { "SysexWriteFailsInMessage",   Input::sysexFile, Fault::writeFails,          Stage::insideMessage, End::failed,  Button::disabledGreen, Enabled::yes,     false },
    Scenario { "SysexWriteHangsInMessage",   Input::sysexFile, Fault::writeNeverCompletes, Stage::insideMessage, End::failed,  Button::disabledGreen, Enabled::yes,     false },
    Scenario { "SysexCloseMidway",           Input::sysexFile, Fault::closeWindow,         Stage::fileMidway,   End::closed }
), [] (const ::testing::TestParamInfo<Scenario>& info) { return std::string (info.param.name); });
