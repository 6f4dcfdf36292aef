/*
 * Drives the update panel as a user would, with clicks, plugging and unplugging, against a virtual
 * device, and checks the texts, button states, progress and bytes that result. Panel joins the
 * bus, a fast protocol clock, the device and the panel under test. A click starts a protocol
 * thread, whose progress and status come back to the panel through the message thread, so the
 * tests pump messages between an action and its check. The label can show its last text before
 * that thread has ended, which is why some tests wait for both.
 */
#include "TestSupport.h"
#include "app/MainWindow.h"
#include "firmware/FirmwareImage.h"
#include "help/HelpWindowbaseClass.h"
#include "interfaces/InterfaceBaseClass.h"
#include "interfaces/hid/VirtualDeviceFixture.h"
#include "lookandfeel/Palette.h"
#include "panel/ContentComp.h"
#include "protocols/BasicSysexProtocolClass.h"
#include "protocols/MDeckProtocolClass.h"

#include <gtest/gtest.h>

namespace
{
    // These are whole label texts, prefix included, because label() returns all that the progress
    // label shows and the waits compare for equality.
    const juce::String finalText = "Update progress: Power off when the PLT-4 red power led is blinking";
    const juce::String errorText = "Update progress: Error during update - please try again";
    const juce::String builtInInfo = "This software updater will update your M-Deck firmware to version 3.00";

    /** A panel in the main window's content size, on a virtual bus, with a protocol
        clock 40 times faster than real and a device whose part 1 burns in 50 ms.
    */
    struct Panel
    {
        // The device is plugged in before the panel is built, so the panel finds it already there.
        // The clock is replaced before a test can start an update. The command line is empty for
        // the built-in firmware or holds the path of a sysex file.
        explicit Panel (bool deviceAtStart = true, const juce::String& commandLine = {})
        {
            if (deviceAtStart)
                plugIn();
            panel = std::make_unique<ContentComp> (nullptr, commandLine);
            panel->setSize (642, 366);
            panel->getProtocol()->setClock (clock);
        }

        // The panel goes first, while the bus, the clock its protocol was given and the device
        // still exist. The member order below gives the same sequence, so keep panel declared
        // last.
        ~Panel()
        {
            panel.reset();
        }

        // Reassigns deck, so unplug() and the message checks then act on the device plugged in
        // last.
        void plugIn()
        {
            VirtualMDeck::Options options;
            options.part1BurnMs = 50;
            deck = bus.plugInMDeck (options);
        }

        // Needs a device: after Panel (false), deck is null until plugIn() has been called.
        void unplug() { bus.platform->unplug (*deck); }

        juce::TextButton& update()  { return panel->getUpdateButton(); }
        juce::String label()        { return panel->getProgressLabel().getText(); }

        bool waitForLabel (const juce::String& text, int timeoutMs = 60000)
        {
            return TestSupport::pumpUntil ([&] { return label() == text; }, timeoutMs);
        }

        // Progress can reach 1.0 while the protocol thread still runs, so a matching label does
        // not prove that the thread has ended.
        bool waitForThreadEnd()
        {
            return TestSupport::pumpUntil ([&] { return ! panel->getProtocol()->isThreadRunning(); }, 60000);
        }

        VirtualDeviceFixture bus;
        // At 40 times real speed, a protocol pause of 100 ms takes 2.5 ms.
        ScaledProtocolClock clock { 40.0 };
        std::shared_ptr<VirtualMDeck> deck;
        std::unique_ptr<ContentComp> panel;
    };

    // Checks the enabled state and both colours, for the button's off and on states. This is not
    // the opposite of isUpdateButtonDisconnected: a button disabled by a running update but still
    // in the connected colour satisfies neither.
    bool isUpdateButtonConnected (juce::TextButton& b)
    {
        return b.isEnabled()
            && b.findColour (juce::TextButton::buttonColourId) == Palette::deviceConnected
            && b.findColour (juce::TextButton::buttonOnColourId) == Palette::deviceConnected;
    }

    bool isUpdateButtonDisconnected (juce::TextButton& b)
    {
        return ! b.isEnabled()
            && b.findColour (juce::TextButton::buttonColourId) == Palette::deviceNotConnected
            && b.findColour (juce::TextButton::buttonOnColourId) == Palette::deviceNotConnected;
    }

    // Puts the file in a folder of its own, so that it can have exactly the name asked for. The
    // name matters because the panel shows it in its information text. The folder and the file are
    // deleted with the object.
    struct TempFile
    {
        explicit TempFile (const std::vector<std::uint8_t>& bytes, const juce::String& name = "update.syx")
        {
            dir.createDirectory();
            file = dir.getChildFile (name);
            file.replaceWithData (bytes.data(), bytes.size());
        }
        ~TempFile() { dir.deleteRecursively(); }

        juce::File dir { juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("reflashor-panel", "", false) };
        juce::File file;
    };
}

TEST (ContentComp, StartsIdleWithTheButtonSetFromTheConnection)
{
    {
        Panel p (true);
        EXPECT_TRUE (isUpdateButtonConnected (p.update()));
        EXPECT_TRUE (p.panel->getDeviceInterface()->isConnected());
    }
    {
        Panel p (false);
        EXPECT_TRUE (isUpdateButtonDisconnected (p.update()));
    }
}

TEST (ContentComp, LaysOutTheChildrenInTheMainWindowsContentArea)
{
    // The rows span the panel's 642 pixels less 10 on each side, which is 622. In the bottom row
    // the bar's 528 and the button's 94 add up to the same 622, so they meet at x = 538. The help
    // button covers the right end of the information row.
    Panel p;
    auto& c = *p.panel;
    const struct { const char* name; juce::Component* component; juce::Rectangle<int> bounds; } cases[] = {
        { "info",      &c.getInfoLabel(),          { 10, 10, 622, 50 } },
        { "step 1",    &c.getStep1Label(),         { 10, 90, 622, 30 } },
        { "interface", c.getDeviceInterface(),     { 10, 135, 622, 60 } },
        { "note",      &c.getNoteLabel(),          { 10, 200, 622, 50 } },
        { "step 2",    &c.getStep2Label(),         { 10, 255, 622, 30 } },
        { "progress",  &c.getProgressBar(),        { 10, 315, 528, 30 } },
        { "update",    &c.getUpdateButton(),       { 538, 315, 94, 30 } },
        { "help",      &c.getHelpButton(),         { 538, 10, 94, 30 } },
    };
    for (const auto& k : cases)
        EXPECT_EQ (k.component->getBounds(), k.bounds) << k.name;

    // The progress label sits right above the bar, as wide as the bar.
    const auto label = c.getProgressLabel().getBounds();
    EXPECT_EQ (label.getBottom(), 315);
    EXPECT_EQ (label.getX(), 10);
    EXPECT_EQ (label.getWidth(), 528);
    // The button touches the bar at x = 538, so its left edge is the connected one.
    EXPECT_EQ (c.getUpdateButton().getConnectedEdgeFlags(), (int) juce::Button::ConnectedOnLeft);
}

TEST (ContentComp, ShowsItsTexts)
{
    Panel p;
    EXPECT_EQ (p.panel->getInfoLabel().getText(), builtInInfo);
    EXPECT_EQ (p.panel->getNoteLabel().getText(),
               "NOTE: This software updater will only connect to a M-Deck with firmware 1.xx and 2.xx.\n"
               "If your M-deck is already at 3.00, then this software updater will NOT be able to connect to your M-deck.");
    EXPECT_EQ (p.panel->getStep1Label().getText(), "STEP1");
    EXPECT_EQ (p.panel->getStep2Label().getText(), "STEP2");
    // With no status yet, the label is the bare prefix, without the space that separates it from a
    // status.
    EXPECT_EQ (p.label(), "Update progress:");
    EXPECT_EQ (p.update().getButtonText(), "update");
    EXPECT_EQ (p.update().getTooltip(), "click here to update the product");
    EXPECT_EQ (p.panel->getHelpButton().getButtonText(), "Help");
    EXPECT_EQ (p.panel->getHelpButton().getTooltip(), "click here to get help");
}

TEST (ContentComp, InformationTextAndVersions)
{
    FirmwareImage revised ("M-Deck", 3.1, 5);
    EXPECT_EQ (ContentComp::buildInformationText (revised, false),
               "This software updater will update your M-Deck firmware to version 3.10 - R5");
    // For a loaded file the name stands in for the product, and the version and revision are left
    // out.
    FirmwareImage file ("update", 0.0, 0);
    EXPECT_EQ (ContentComp::buildInformationText (file, true),
               "This software updater will update your update firmware from the loaded sysex file");

    // 2.125 is exact in binary, so it is a true tie and must round away from zero to 2.13, where
    // rounding to even would give 2.12. 0.05 checks that the zero after the point is kept.
    const struct { double version; const char* text; } versions[] = {
        { 3.0, "3.00" }, { 0.0, "0.00" }, { 2.125, "2.13" }, { 10.5, "10.50" }, { -1.25, "-1.25" }, { 0.05, "0.05" },
    };
    for (const auto& v : versions)
        EXPECT_EQ (ContentComp::formatVersion (v.version), v.text) << v.version;
}

TEST (ContentComp, UpdateWithoutADeviceOnlyWarns)
{
    Panel p (false);
    TestSupport::AlertRecorder alerts;
    p.update().setEnabled (true); // a device lost without a change message leaves it enabled
    p.update().triggerClick();
    // triggerClick only posts the click, so nothing happens until messages are pumped.
    TestSupport::pumpMessages (50);

    ASSERT_EQ (alerts.alerts.size(), 1u);
    EXPECT_EQ (alerts.alerts[0].icon, juce::MessageBoxIconType::WarningIcon);
    EXPECT_EQ (alerts.alerts[0].title, "");
    EXPECT_EQ (alerts.alerts[0].message, "Please select an output device");
    EXPECT_EQ (alerts.alerts[0].buttons, juce::StringArray ("ok"));
    EXPECT_FALSE (p.panel->getProtocol()->isThreadRunning());
    EXPECT_TRUE (p.update().isEnabled());
    EXPECT_EQ (p.label(), "Update progress:");
}

TEST (ContentComp, AWholeUpdateEndsWithTheFinalStatusAndTheButtonEnabled)
{
    Panel p;
    p.update().triggerClick();
    TestSupport::pumpMessages (5);
    EXPECT_FALSE (p.update().isEnabled());
    EXPECT_TRUE (p.waitForLabel ("Update progress: Uploading firmware", 10000));

    ASSERT_TRUE (p.waitForLabel (finalText));
    EXPECT_EQ (p.panel->getProgress(), 1.0);
    EXPECT_TRUE (p.update().isEnabled());
    EXPECT_TRUE (isUpdateButtonConnected (p.update()));

    const auto image = p.deck->getImage();
    const FirmwareImage builtIn;
    // The sizes must match before the comparison below, which reads image.size() bytes from the
    // built-in data.
    ASSERT_EQ (image.size(), (size_t) builtIn.getSize());
    EXPECT_TRUE (std::equal (image.begin(), image.end(), builtIn.getData()));
    for (const auto& m : p.deck->getMessages())
        ASSERT_TRUE (m.wellFormed) << m.problem;
}

TEST (ContentComp, AFailedUpdateKeepsTheButtonDisabledUntilTheDeviceComesBack)
{
    Panel p;
    // The protocol asks for the status ten times before it gives up, so ten missing replies make
    // the update fail. With fewer, a later request would be answered and the update would succeed.
    p.deck->injectReplyFault (VirtualMDeck::ReplyFault::noReply, VirtualMDeck::next, 10);
    p.update().triggerClick();
    ASSERT_TRUE (p.waitForLabel (errorText));
    ASSERT_TRUE (p.waitForThreadEnd());
    // Lets change messages still queued when the thread ended reach the panel, so the checks below
    // see its settled state.
    TestSupport::pumpMessages (50);
    EXPECT_EQ (p.panel->getProgress(), 0.0);
    EXPECT_FALSE (p.update().isEnabled());

    p.unplug();
    ASSERT_TRUE (TestSupport::pumpUntil ([&] { return isUpdateButtonDisconnected (p.update()); }));
    p.plugIn();
    ASSERT_TRUE (TestSupport::pumpUntil ([&] { return isUpdateButtonConnected (p.update()); }));
    // Reconnecting enables the button again but leaves the error text of the failed update in
    // place.
    EXPECT_EQ (p.label(), errorText);
}

TEST (ContentComp, FollowsUnplugAndPlugWhileIdleAndDuringAnUpdate)
{
    Panel p;
    p.unplug();
    ASSERT_TRUE (TestSupport::pumpUntil ([&] { return isUpdateButtonDisconnected (p.update()); }));
    EXPECT_TRUE (p.panel->getDeviceInterface()->isEnabled());
    p.plugIn();
    ASSERT_TRUE (TestSupport::pumpUntil ([&] { return isUpdateButtonConnected (p.update()); }));

    // During an update the button follows the device; the connection area stays
    // disabled. In burn part 2 nothing more is sent, so the update goes on.
    p.update().triggerClick();
    // 0.72 is the first progress value of part 2, after 0.60 at the end of part 1. The wait uses
    // >= because a look can come after that exact value has passed.
    ASSERT_TRUE (TestSupport::pumpUntil ([&] { return p.panel->getProgress() >= 0.72; }, 60000));
    p.unplug();
    ASSERT_TRUE (TestSupport::pumpUntil ([&] { return isUpdateButtonDisconnected (p.update()); }));
    EXPECT_FALSE (p.panel->getDeviceInterface()->isEnabled());
    p.plugIn();
    ASSERT_TRUE (TestSupport::pumpUntil ([&] { return isUpdateButtonConnected (p.update()); }));

    ASSERT_TRUE (p.waitForLabel (finalText));
    ASSERT_TRUE (p.waitForThreadEnd());
}

TEST (ContentComp, UpdatePressedWhileTheFinishedThreadEndsStartsNothing)
{
    Panel p;
    auto* protocol = p.panel->getProtocol();

    // Press "update" in the very moment the progress reaches 1.0, while the protocol
    // thread is certainly still running: from inside the 1.0 broadcast, which holds
    // the message-manager lock as the click callback's thread would.
    struct PressAtOne : juce::ChangeListener
    {
        explicit PressAtOne (ContentComp& c) : panel (c) {}
        void changeListenerCallback (juce::ChangeBroadcaster*) override
        {
            // The press counts only if the thread is still running at 1.0. The flag is set before
            // the click is made, so a broadcast caused by the click itself cannot press again.
            if (! pressed && panel.getProtocol()->getProgress() == 1.0 && panel.getProtocol()->isThreadRunning())
            {
                pressed = true;
                // Called directly, because triggerClick would post the click for later, when the
                // thread might already have ended.
                panel.buttonClicked (&panel.getUpdateButton());
            }
        }
        ContentComp& panel;
        std::atomic<bool> pressed { false };
    } presser (*p.panel);
    protocol->addChangeListener (&presser);

    p.update().triggerClick();
    ASSERT_TRUE (TestSupport::pumpUntil ([&] { return presser.pressed.load(); }, 60000));
    ASSERT_TRUE (p.waitForThreadEnd());
    TestSupport::pumpMessages (50);
    // presser is destroyed before p and its protocol, so it must be off the listener list by then.
    protocol->removeChangeListener (&presser);

    // The refused press starts no update, yet it sets the progress back to 0 and leaves the button
    // disabled.
    EXPECT_EQ (protocol->getProgress(), 0.0);
    EXPECT_EQ (p.panel->getProgress(), 0.0);
    EXPECT_FALSE (p.update().isEnabled());
    EXPECT_FALSE (protocol->isThreadRunning());

    // Command 0x00 is the upload start, sent once for each update, so a count of 2 would mean that
    // the second press had started one.
    int uploadStarts = 0;
    for (const auto& m : p.deck->getMessages())
        uploadStarts += m.isMainUnit && m.command == 0x00 ? 1 : 0;
    EXPECT_EQ (uploadStarts, 1);
}

TEST (ContentComp, HelpTogglesTheSameWindowAt550By400Centred)
{
    Panel p;
    auto* help = p.panel->getHelpWindow();
    EXPECT_FALSE (help->isVisible());
    EXPECT_EQ (help->getWidth(), 550);
    EXPECT_EQ (help->getHeight(), 400);

    const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    for (bool expectVisible : { true, false, true })
    {
        // Spoils the size before each click, so the 550 by 400 checked below must come from the
        // click, including the one that hides the window.
        help->setSize (300, 200);
        p.panel->getHelpButton().triggerClick();
        TestSupport::pumpMessages (20);
        EXPECT_EQ (help->isVisible(), expectVisible);
        EXPECT_EQ (help->getWidth(), 550);
        EXPECT_EQ (help->getHeight(), 400);
        EXPECT_EQ (help->getBounds().getCentre(), screen.getCentre());
        EXPECT_EQ (p.panel->getHelpWindow(), help);
    }
}

TEST (ContentComp, AMissingFileAlertsAndKeepsTheBuiltInFirmware)
{
    // The recorder must exist before the panel, because the alert is raised while the panel is
    // being built.
    TestSupport::AlertRecorder alerts;
    Panel p (true, "/nonexistent/reflashor/update.syx");
    ASSERT_EQ (alerts.alerts.size(), 1u);
    EXPECT_EQ (alerts.alerts[0].title, "File not found");
    EXPECT_EQ (p.panel->getInfoLabel().getText(), builtInInfo);
    EXPECT_NE (dynamic_cast<MDeckProtocolClass*> (p.panel->getProtocol()), nullptr);
}

TEST (ContentComp, AnExistingSysexFileIsOfferedAndUploaded)
{
    // Two complete sysex messages back to back, of 4 and 3 bytes. The device must receive them as
    // two separate messages in file order, split after the first F7.
    std::vector<std::uint8_t> bytes { 0xF0, 0x01, 0x02, 0xF7, 0xF0, 0x03, 0xF7 };
    // The space in the name shows that the command line is taken as one path. The name without its
    // extension becomes the product name, hence "new firmware firmware" in the text below.
    TempFile file (bytes, "new firmware.syx");
    TestSupport::AlertRecorder alerts;
    Panel p (true, file.file.getFullPathName());

    EXPECT_TRUE (alerts.alerts.empty());
    EXPECT_EQ (p.panel->getInfoLabel().getText(),
               "This software updater will update your new firmware firmware from the loaded sysex file");
    EXPECT_NE (dynamic_cast<BasicSysexProtocolClass*> (p.panel->getProtocol()), nullptr);

    p.update().triggerClick();
    ASSERT_TRUE (p.waitForLabel ("Update progress: Update completed"));
    EXPECT_TRUE (p.update().isEnabled());
    EXPECT_TRUE (p.panel->getDeviceInterface()->isEnabled());

    const auto messages = p.deck->getMessages();
    ASSERT_EQ (messages.size(), 2u);
    EXPECT_EQ (messages[0].bytes, (std::vector<std::uint8_t> { 0xF0, 0x01, 0x02, 0xF7 }));
    EXPECT_EQ (messages[1].bytes, (std::vector<std::uint8_t> { 0xF0, 0x03, 0xF7 }));
}

TEST (ContentComp, GoesWithItsWindowAndGivesTheFrameworkItsLookAndFeelBack)
{
    // The window being destroyed (at the app's size) lays its content out again
    // when the panel puts the framework's look and feel back, after the panel's
    // children have gone.
    VirtualDeviceFixture bus;
    bus.plugInMDeck();
    auto window = std::make_unique<MainWindow> (juce::String());
    window->centreWithSize (650, 400);
    window.reset();
    // A null cast means that the default look and feel is no longer of the panel's class once the
    // window has gone.
    EXPECT_EQ (dynamic_cast<TemplateLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
}
