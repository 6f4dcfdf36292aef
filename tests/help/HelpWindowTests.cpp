/*
 * Builds the help window and the content component of each product family and checks text, editor
 * settings, layout, closing and reopening. A table of factories hides the concrete classes, so one
 * loop can put every family through the same checks. The ShownHelpWindow fixture goes further with
 * the M-Deck window: it feeds mouse, wheel and key events into the window's peer and looks at what
 * the editor does. Showing windows needs a desktop, and the effect of the close button arrives
 * only while the message loop is pumped.
 */
#include "TestSupport.h"
#include "help/Brundle1HelpWindowClass.h"
#include "help/Brundle1HelpWindowContentComp.h"
#include "help/HarloHelpWindowClass.h"
#include "help/HarloHelpWindowContentComp.h"
#include "help/HelpTexts.h"
#include "help/LusmarHelpWindowClass.h"
#include "help/LusmarHelpWindowContentComp.h"
#include "help/MDeckHelpWindowClass.h"
#include "help/MDeckHelpWindowContentComp.h"
#include "help/PellionRackHelpWindowClass.h"
#include "help/PellionRackHelpWindowContentComp.h"
#include "help/VelmarHelpWindowClass.h"
#include "help/VelmarHelpWindowContentComp.h"
#include "lookandfeel/Palette.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace
{
    struct Family
    {
        // The expected title includes one blank at each end, and the comparison with the window's
        // name is exact.
        juce::String title;
        const juce::String& (*text)();
        std::function<std::unique_ptr<HelpWindowbaseClass>()> makeWindow;
        std::function<std::unique_ptr<HelpWindowContentbaseComp>()> makeContent;
        // The factories return base class pointers, so this cast is what tells whether a window
        // carries its own family's content and not another's.
        std::function<bool (juce::Component*)> isOwnContent;
    };

    template <typename Window, typename Content>
    Family family (const char* title, const juce::String& (*text)())
    {
        // The lambdas capture nothing; the concrete types are fixed by the template arguments,
        // which is what lets unrelated classes share one table.
        return { title, text,
                 [] { return std::make_unique<Window>(); },
                 [] { return std::make_unique<Content>(); },
                 [] (juce::Component* c) { return dynamic_cast<Content*> (c) != nullptr; } };
    }

    std::vector<Family> allFamilies()
    {
        // Class name, title and text don't always share a name: Lusmar shows the Corvane text,
        // Velmar is titled Tindra, and the Harlo window is titled Nimba. Each row has to be edited
        // as a whole.
        return {
            family<MDeckHelpWindowClass, MDeckHelpWindowContentComp> (" M-Deck update help ", HelpTexts::mDeck),
            family<LusmarHelpWindowClass, LusmarHelpWindowContentComp> (" Lusmar update help ", HelpTexts::corvane),
            family<VelmarHelpWindowClass, VelmarHelpWindowContentComp> (" Tindra update help ", HelpTexts::tindra),
            family<PellionRackHelpWindowClass, PellionRackHelpWindowContentComp> (" Pellion Rack update help ", HelpTexts::pellionRack),
            family<Brundle1HelpWindowClass, Brundle1HelpWindowContentComp> (" Brundle update help ", HelpTexts::bassAmplifier),
            family<HarloHelpWindowClass, HarloHelpWindowContentComp> (" Nimba update help ", HelpTexts::harlo),
        };
    }

    // The window must already have a content component of the base type. The reference stays valid
    // only as long as the window keeps that content.
    HelpWindowContentbaseComp& contentOf (HelpWindowbaseClass& window)
    {
        auto* content = dynamic_cast<HelpWindowContentbaseComp*> (window.getContentComponent());
        jassert (content != nullptr);
        return *content;
    }

    // Looks at direct children only, so a match deeper inside the content isn't counted as part of
    // the window's own frame.
    template <typename ComponentType>
    std::vector<ComponentType*> childrenOfType (juce::Component& parent)
    {
        std::vector<ComponentType*> found;
        for (auto* child : parent.getChildren())
            if (auto* c = dynamic_cast<ComponentType*> (child))
                found.push_back (c);
        return found;
    }

    // Searches depth first, because a text editor keeps its scroll bars inside its viewport and
    // not as direct children. Horizontal bars are passed over, and null means there is no vertical
    // one at any depth.
    juce::ScrollBar* verticalScrollBarOf (juce::Component& component)
    {
        for (auto* child : component.getChildren())
        {
            if (auto* bar = dynamic_cast<juce::ScrollBar*> (child); bar != nullptr && bar->isVertical())
                return bar;
            if (auto* bar = verticalScrollBarOf (*child))
                return bar;
        }
        return nullptr;
    }
}

//==============================================================================
TEST (HelpWindowContent, ShowsItsTextInAReadOnlyWrappedEditorThatTakesNoKeys)
{
    for (const auto& f : allFamilies())
    {
        SCOPED_TRACE (f.title);
        auto content = f.makeContent();
        auto& editor = content->getTextEditor();

        EXPECT_EQ (editor.getParentComponent(), content.get());
        EXPECT_TRUE (editor.isVisible());
        EXPECT_EQ (editor.getName(), "");
        // A password character of 0 means the text is displayed as it is.
        EXPECT_EQ (editor.getPasswordCharacter(), 0);
        EXPECT_EQ (editor.getText(), f.text());
        EXPECT_TRUE (editor.isMultiLine());
        EXPECT_TRUE (editor.isReadOnly());
        EXPECT_FALSE (editor.getWantsKeyboardFocus());

        // A result of false means the editor didn't consume the key, so it can travel on to a
        // parent. The text is compared again afterwards, because a refused key alone wouldn't
        // prove that nothing changed.
        for (const auto& key : { juce::KeyPress (juce::KeyPress::deleteKey), juce::KeyPress (juce::KeyPress::backspaceKey),
                                 juce::KeyPress (juce::KeyPress::returnKey), juce::KeyPress ('x', 0, 'x') })
            EXPECT_FALSE (editor.keyPressed (key)) << key.getTextDescription();
        EXPECT_EQ (editor.getText(), f.text());
    }
}

TEST (HelpWindowContent, EditorFillsTheContentWrapsItsLinesAndScrolls)
{
    for (const auto& f : allFamilies())
    {
        SCOPED_TRACE (f.title);
        auto content = f.makeContent();
        auto& editor = content->getTextEditor();

        // The second size is the one a 550 by 400 window leaves for its content. Going from small
        // to large also shows that the editor follows each change and not just the first.
        for (const auto& size : { juce::Point<int> (300, 150), juce::Point<int> (542, 366) })
        {
            content->setSize (size.x, size.y);
            EXPECT_EQ (editor.getBounds(), content->getLocalBounds());

            // Every text has lines far wider than 300 pixels; wrapped, none sticks out.
            EXPECT_LE (editor.getTextWidth(), size.x);
        }

        content->setSize (300, 150);
        // If the wrapped text fitted into 150 pixels, a hidden scroll bar would be correct, so the
        // check on the bar means something only after this one.
        ASSERT_GT (editor.getTextHeight(), editor.getHeight());
        auto* bar = verticalScrollBarOf (editor);
        ASSERT_NE (bar, nullptr);
        EXPECT_TRUE (bar->isVisible());
    }
}

//==============================================================================
TEST (HelpWindow, IsCreatedHiddenOnTheDesktopWithItsTitleButtonsBorderAndContent)
{
    for (const auto& f : allFamilies())
    {
        SCOPED_TRACE (f.title);
        auto window = f.makeWindow();

        EXPECT_EQ (window->getName(), f.title);
        // A new window has its desktop peer already but stays invisible until setVisible is
        // called.
        EXPECT_FALSE (window->isVisible());
        EXPECT_TRUE (window->isOnDesktop());
        EXPECT_EQ (window->getBackgroundColour(), Palette::windowBackground);
        EXPECT_EQ (window->getTitleBarColour(), Palette::windowTitleBar);
        EXPECT_NE (window->getMinimiseButton(), nullptr);
        EXPECT_NE (window->getMaximiseButton(), nullptr);
        EXPECT_NE (window->getCloseButton(), nullptr);

        EXPECT_TRUE (window->isResizable());
        // One border and no corner component means the window is resized by its edges, which the
        // dragging test below relies on.
        EXPECT_EQ (childrenOfType<juce::ResizableBorderComponent> (*window).size(), 1u);
        EXPECT_TRUE (childrenOfType<juce::ResizableCornerComponent> (*window).empty());

        // An ASSERT, because contentOf on the next line dereferences the content.
        ASSERT_TRUE (f.isOwnContent (window->getContentComponent()));
        EXPECT_EQ (contentOf (*window).getTextEditor().getText(), f.text());
    }
}

TEST (HelpWindow, CloseButtonHidesTheWindowAndShowingBringsTheSameOneBack)
{
    for (const auto& f : allFamilies())
    {
        SCOPED_TRACE (f.title);
        auto window = f.makeWindow();
        // Kept for comparing later: the same pointer after reopening shows that the content was
        // kept and not rebuilt.
        auto* content = window->getContentComponent();

        window->centreWithSize (550, 400);
        window->setVisible (true);
        ASSERT_TRUE (window->isShowing());

        window->getCloseButton()->triggerClick();
        // triggerClick only posts the click, so the window is still visible when it returns and
        // the message loop has to run before the result can be checked.
        ASSERT_TRUE (TestSupport::pumpUntil ([&] { return ! window->isVisible(); }));
        // Closing hides the window and leaves its peer in place, which is why setVisible alone can
        // bring it back.
        EXPECT_TRUE (window->isOnDesktop());

        window->centreWithSize (550, 400);
        window->setVisible (true);
        EXPECT_TRUE (window->isShowing());
        EXPECT_EQ (window->getContentComponent(), content);
        EXPECT_EQ (contentOf (*window).getTextEditor().getText(), f.text());
    }
}

/** The M-Deck help window shown on the screen, driven through its own peer as the
    windowing system would drive it.
*/
class ShownHelpWindow : public ::testing::Test
{
protected:
    // Call this first in each test. A failing ASSERT in here leaves only this function, not the
    // test that called it.
    void show (int width, int height)
    {
        window.centreWithSize (width, height);
        window.setVisible (true);
        ASSERT_NE (window.getPeer(), nullptr);
    }

    juce::TextEditor& editor() { return contentOf (window).getTextEditor(); }

    /** Moves the mouse to a point in window coordinates, with the buttons held in mods. */
    void mouseTo (juce::Point<float> at, juce::ModifierKeys mods = {})
    {
        // The event enters at the peer, so finding the component under the mouse and tracking the
        // drag run as they would for a real mouse.
        window.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, mods,
                                            juce::MouseInputSource::defaultPressure,
                                            juce::MouseInputSource::defaultOrientation,
                                            juce::Time::currentTimeMillis());
    }

    MDeckHelpWindowClass window;
};

TEST_F (ShownHelpWindow, DraggingTheBorderResizesTheEditorWithTheWindow)
{
    show (550, 400);
    // The frame takes 8 pixels of the width and 34 of the height: 550 - 8 = 542 and 400 - 34 =
    // 366.
    EXPECT_EQ (editor().getWidth(), 542);
    EXPECT_EQ (editor().getHeight(), 366);

    // Drag the right border 100 pixels outwards.
    const juce::Point<float> start (548.0f, 200.0f);
    // The start point is 2 pixels inside the right edge of the 550 pixel wide window and half way
    // down, far from the corners, so only the width can change.
    const auto down = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    // The order matters: hover first, then press, drag in two steps with the button held, and
    // finally an event without the button, which is the release.
    mouseTo (start);
    mouseTo (start, down);
    mouseTo (start.translated (50.0f, 0.0f), down);
    mouseTo (start.translated (100.0f, 0.0f), down);
    mouseTo (start.translated (100.0f, 0.0f));

    // 550 + 100 = 650, and less the 8 pixels of the frame the editor gets 642. The heights must
    // stay as they were.
    EXPECT_EQ (window.getWidth(), 650);
    EXPECT_EQ (window.getHeight(), 400);
    EXPECT_EQ (editor().getWidth(), 642);
    EXPECT_EQ (editor().getHeight(), 366);
    EXPECT_EQ (editor().getBounds(), contentOf (window).getLocalBounds());

    // Setting the size, as the panel does on every Help press, brings it back.
    window.centreWithSize (550, 400);
    EXPECT_EQ (editor().getWidth(), 542);
    EXPECT_EQ (editor().getHeight(), 366);
}

TEST_F (ShownHelpWindow, UserCanScrollTheTextButNotChangeIt)
{
    show (550, 200);
    auto* bar = verticalScrollBarOf (editor());
    ASSERT_NE (bar, nullptr);
    // The window is only 200 pixels high so that the text overflows; with no visible bar the wheel
    // would have nothing to scroll.
    ASSERT_TRUE (bar->isVisible());
    const auto before = bar->getCurrentRangeStart();

    // The peer expects positions relative to the window, so the window's screen position is
    // subtracted from the editor's centre.
    const auto middle = (editor().getScreenBounds().getCentre() - window.getScreenPosition()).toFloat();
    juce::MouseWheelDetails wheel {};
    // A negative deltaY scrolls towards the end of the text, so the start of the visible range
    // must grow.
    wheel.deltaY = -1.0f;
    mouseTo (middle);
    window.getPeer()->handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, middle,
                                        juce::Time::currentTimeMillis(), wheel);
    EXPECT_GT (bar->getCurrentRangeStart(), before);

    // Keys reach nothing that could change the text, even when the editor is asked to take the focus.
    editor().grabKeyboardFocus();
    // The argument true counts child components as well, so the focus can't hide in a part of the
    // editor.
    EXPECT_FALSE (editor().hasKeyboardFocus (true));
    // Each key alone would change an editable text; none undoes another's change.
    for (const auto& key : { juce::KeyPress (juce::KeyPress::deleteKey), juce::KeyPress ('x', 0, 'x'),
                             juce::KeyPress (juce::KeyPress::returnKey), juce::KeyPress ('y', 0, 'y') })
        window.getPeer()->handleKeyPress (key);

    EXPECT_EQ (editor().getText(), HelpTexts::mDeck());
}
