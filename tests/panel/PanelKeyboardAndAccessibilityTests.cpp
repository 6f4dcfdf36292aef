#include "TestSupport.h"
#include "app/MainWindow.h"
#include "help/HelpWindowbaseClass.h"
#include "interfaces/InterfaceBaseClass.h"
#include "interfaces/hid/VirtualDeviceFixture.h"
#include "lookandfeel/Palette.h"
#include "lookandfeel/Pixels.h"
#include "panel/ContentComp.h"
#include "protocols/ProtocolBaseClass.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace
{
    const juce::String finalStatus = "Power off when the PLT-4 red power led is blinking";
    const juce::String errorStatus = "Error during update - please try again";

    /** The main window on the desktop (keyboard focus and accessibility handlers
        need one), on a virtual bus, with a protocol clock 40 times faster than real
        and a device whose part 1 burns in 50 ms.
    */
    struct WindowOnScreen
    {
        explicit WindowOnScreen (bool deviceAtStart = true)
        {
            if (deviceAtStart)
            {
                VirtualMDeck::Options options;
                options.part1BurnMs = 50;
                deck = bus.plugInMDeck (options);
            }

            window = std::make_unique<MainWindow> (juce::String());
            window->centreWithSize (650, 400);
            window->toFront (true);
            panel().getProtocol()->setClock (clock);

            // The panel finds the device on the message thread: until then the
            // update button is disabled, and Tab passes it by.
            if (deviceAtStart)
                connected = TestSupport::pumpUntil ([this] { return panel().getUpdateButton().isEnabled(); });
        }

        bool connected = false;

        ContentComp& panel() { return *window->getPanel(); }

        /** What the window's peer does with a key typed while it has the focus. */
        void type (const juce::KeyPress& key) { window->getPeer()->handleKeyPress (key); }

        /** The left mouse button going down (or up) in the middle of a component,
            as the window's peer gets it.
        */
        void mouseButton (juce::Component& component, bool down)
        {
            auto* peer = window->getPeer();
            const auto at = peer->getComponent().getLocalPoint (&component, component.getLocalBounds().getCentre()).toFloat();
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at,
                                    juce::ModifierKeys (down ? juce::ModifierKeys::leftButtonModifier : 0),
                                    juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                    juce::Time::currentTimeMillis());
        }

        bool waitForStatus (const juce::String& status)
        {
            return TestSupport::pumpUntil ([&] { return panel().getProgressLabel().getText() == "Update progress: " + status; }, 60000);
        }

        bool waitForThreadEnd()
        {
            return TestSupport::pumpUntil ([&] { return ! panel().getProtocol()->isThreadRunning(); }, 60000);
        }

        VirtualDeviceFixture bus;
        ScaledProtocolClock clock { 40.0 };
        std::shared_ptr<VirtualMDeck> deck;
        std::unique_ptr<MainWindow> window;
    };

    juce::AccessibilityHandler& handlerOf (juce::Component& component)
    {
        auto* handler = component.getAccessibilityHandler();

        if (handler == nullptr)
            throw std::runtime_error ("no accessibility handler for " + component.getName().toStdString());

        return *handler;
    }

    juce::String valueOf (juce::Component& component)
    {
        auto* value = handlerOf (component).getValueInterface();
        return value != nullptr ? value->getCurrentValueAsString() : "(no value)";
    }

    /** Every element below a handler, as assistive technology walks them. */
    void collect (juce::AccessibilityHandler& handler, std::vector<juce::AccessibilityHandler*>& all)
    {
        for (auto* child : handler.getChildren())
        {
            all.push_back (child);
            collect (*child, all);
        }
    }
}

//==============================================================================
TEST (PanelKeyboard, TabFromTheNewWindowReachesHelpThenUpdateAndReturnStartsTheUpdate)
{
    WindowOnScreen w;
    ASSERT_TRUE (w.connected);
    auto& help = w.panel().getHelpButton();
    auto& update = w.panel().getUpdateButton();

    // A window just opened holds the focus itself.
    ASSERT_TRUE (TestSupport::pumpUntil ([&] { return w.window->hasKeyboardFocus (false); }));

    const auto tab = juce::KeyPress (juce::KeyPress::tabKey);
    const auto shiftTab = juce::KeyPress (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0);

    const struct { const char* step; juce::KeyPress key; juce::Button* focusedAfter; } steps[] = {
        { "first tab", tab, &help },
        { "second tab", tab, &update },
        { "third tab", tab, &help },
        { "shift-tab", shiftTab, &update },
    };

    for (const auto& step : steps)
    {
        w.type (step.key);
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        EXPECT_EQ (focused, step.focusedAfter) << step.step << ": the focus is on " << (focused != nullptr ? focused->getName() : "nothing");
    }

    // The ring shows on the focused update button as the window draws it.
    const auto ringPixel = [&] (juce::Button& b) { return w.panel().createComponentSnapshot (b.getBounds(), false).getPixelAt (b.getWidth() / 2, 2); };
    EXPECT_TRUE (Pixels::isNear (ringPixel (update), Palette::keyboardFocus, 8)) << ringPixel (update).toString();

    // Pressing a button with the mouse leaves the focus, and so the ring, where they were.
    w.mouseButton (help, true);
    EXPECT_TRUE (update.hasKeyboardFocus (false));
    EXPECT_GT (Pixels::difference (ringPixel (help), Palette::keyboardFocus), 60) << ringPixel (help).toString();
    w.mouseButton (help, false);
    ASSERT_TRUE (TestSupport::pumpUntil ([&] { return w.panel().getHelpWindow()->isVisible(); }));

    w.panel().getHelpWindow()->setVisible (false);
    w.window->toFront (true);
    update.grabKeyboardFocus();
    ASSERT_TRUE (TestSupport::pumpUntil ([&] { return update.hasKeyboardFocus (false); }));

    w.type (juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (w.waitForStatus ("Uploading firmware"));
    EXPECT_FALSE (update.isEnabled());
    ASSERT_TRUE (w.waitForStatus (finalStatus));
    ASSERT_TRUE (w.waitForThreadEnd());
    const auto messages = w.deck->getMessages();
    ASSERT_FALSE (messages.empty());
    EXPECT_EQ (messages.front().command, 0x00); // the upload start
}

//==============================================================================
TEST (PanelAccessibility, EveryElementOfBothWindowsHasATitle)
{
    WindowOnScreen w;
    auto& helpWindow = *w.panel().getHelpWindow();
    w.panel().getHelpButton().triggerClick();
    ASSERT_TRUE (TestSupport::pumpUntil ([&] { return helpWindow.isShowing(); }));

    for (auto* window : { static_cast<juce::Component*> (w.window.get()), static_cast<juce::Component*> (&helpWindow) })
    {
        std::vector<juce::AccessibilityHandler*> all { &handlerOf (*window) };
        collect (*all.front(), all);
        EXPECT_GT (all.size(), 3u) << window->getName();

        // Plain containers (the panel, the windows' content) are left unnamed.
        for (auto* handler : all)
        {
            if (handler->getRole() == juce::AccessibilityRole::unspecified)
                continue;

            EXPECT_TRUE (handler->getTitle().trim().isNotEmpty())
                << window->getName() << ": a " << typeid (handler->getComponent()).name() << " has no title";
        }
    }

    const struct { const char* name; juce::Component& component; juce::String title, help; } named[] = {
        { "update", w.panel().getUpdateButton(), "update", "click here to update the product" },
        { "Help", w.panel().getHelpButton(), "Help", "click here to get help" },
        { "info", w.panel().getInfoLabel(), "This software updater will update your M-Deck firmware to version 3.00", {} },
        { "main window", *w.window, "M-Deck version 3.00", {} },
        { "help window", helpWindow, "M-Deck update help", {} },
        { "close", *w.window->getCloseButton(), "close", {} },
        { "help text", *helpWindow.getContentComponent()->getChildComponent (0), "M-Deck update help", {} },
    };

    for (const auto& n : named)
    {
        EXPECT_EQ (handlerOf (n.component).getTitle(), n.title) << n.name;
        EXPECT_EQ (handlerOf (n.component).getHelp(), n.help) << n.name;
    }

    // The help text is the editor's text.
    auto& helpText = *helpWindow.getContentComponent()->getChildComponent (0);
    auto* text = handlerOf (helpText).getTextInterface();
    ASSERT_NE (text, nullptr);
    EXPECT_EQ (text->getText ({ 0, text->getTotalNumCharacters() }), dynamic_cast<juce::TextEditor&> (helpText).getText());
    EXPECT_GT (text->getTotalNumCharacters(), 100);
    helpWindow.setVisible (false);
}

TEST (PanelAccessibility, ConnectionAndProgressReadAsTheyShowInEveryState)
{
    const auto readOut = [] (WindowOnScreen& w)
    {
        auto& area = *w.panel().getDeviceInterface();
        auto& bar = w.panel().getProgressBar();
        EXPECT_EQ (handlerOf (area).getTitle(), "Connection status");
        EXPECT_EQ (handlerOf (bar).getTitle(), "Update progress");
        EXPECT_EQ (handlerOf (bar).getRole(), juce::AccessibilityRole::progressBar);
        EXPECT_DOUBLE_EQ (handlerOf (bar).getValueInterface()->getCurrentValue(), w.panel().getProgress());
        return std::make_pair (valueOf (area), valueOf (bar));
    };

    {
        WindowOnScreen w (false);
        EXPECT_EQ (readOut (w), std::make_pair (juce::String ("No device connected"), juce::String ("0 %")));

        // The status follows the plug.
        VirtualMDeck::Options options;
        options.part1BurnMs = 50;
        w.deck = w.bus.plugInMDeck (options);
        ASSERT_TRUE (TestSupport::pumpUntil ([&] { return w.panel().getUpdateButton().isEnabled(); }));
        EXPECT_EQ (readOut (w).first, "Device connected");
    }

    WindowOnScreen w;
    ASSERT_TRUE (w.connected);
    EXPECT_EQ (readOut (w), std::make_pair (juce::String ("Device connected"), juce::String ("0 %")));

    // Updating: the percentage as the bar rounds it, then the stage. The burn's
    // three stages are short here, and a loaded machine can show the label the
    // second or third one first: any of them will do.
    const juce::StringArray burnStages { "Burning firmware - part 1", "Burning firmware  - part 2",
                                         "Burning firmware - Don't turn power off" };
    w.panel().getUpdateButton().triggerClick();
    ASSERT_TRUE (TestSupport::pumpUntil ([&] { return w.panel().getProgressLabel().getText().startsWith ("Update progress: Burning firmware"); }, 60000));
    {
        const juce::MessageManagerLock lock; // the protocol thread changes the progress under it
        const auto percent = juce::roundToInt (w.panel().getProgress() * 100.0);
        EXPECT_GE (percent, 50);
        const auto value = readOut (w).second;
        EXPECT_TRUE (value.startsWith (juce::String (percent) + " %, ")
                     && burnStages.contains (value.fromFirstOccurrenceOf (" %, ", false, false))) << value;
    }

    ASSERT_TRUE (w.waitForStatus (finalStatus));
    ASSERT_TRUE (w.waitForThreadEnd());
    EXPECT_EQ (readOut (w), std::make_pair (juce::String ("Device connected"), "100 %, " + finalStatus));

    // Failed: the device never answers the status request.
    w.deck->injectReplyFault (VirtualMDeck::ReplyFault::noReply, VirtualMDeck::next, 10);
    w.panel().getUpdateButton().triggerClick();
    ASSERT_TRUE (w.waitForStatus (errorStatus));
    ASSERT_TRUE (w.waitForThreadEnd());
    EXPECT_EQ (readOut (w), std::make_pair (juce::String ("Device connected"), "0 %, " + errorStatus));
}
