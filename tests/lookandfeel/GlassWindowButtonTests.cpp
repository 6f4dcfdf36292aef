/*
 * Checks the title bar buttons from creation to placement: which kinds exist, what their glyphs
 * cover, how they paint in each state and where the look-and-feel puts them. The look-and-feel
 * under test is the fixture's lf, and two aliases of that one fixture split the tests into a suite
 * for the buttons and one for their placement. Painting tests create a button through makeButton,
 * set its state and call paint, which draws into an image without a window or mouse events.
 * Placement tests hand plain text buttons to lf and compare bounds, and the last one lets a real
 * window do the layout.
 */
#include "lookandfeel/GlassWindowButton.h"
#include "lookandfeel/Palette.h"
#include "lookandfeel/Pixels.h"
#include "lookandfeel/TemplateDocumentWindow.h"
#include "lookandfeel/TemplateLookAndFeel.h"

#include "lookandfeel/InstalledLookAndFeel.h"
#include "lookandfeel/KeyboardFocusOnDesktop.h"

#include <gtest/gtest.h>

using WindowButtons = InstalledLookAndFeel;
using WindowButtonPlacement = InstalledLookAndFeel;

#include <cmath>
#include <memory>

namespace
{
    // Returns null both when no button was created and when it is of another type, so callers
    // assert before using it.
    std::unique_ptr<GlassWindowButton> makeButton (TemplateLookAndFeel& lf, int kind)
    {
        auto* button = lf.createDocumentWindowButton (kind);
        auto* glass = dynamic_cast<GlassWindowButton*> (button);

        // The look-and-feel hands over ownership with a raw pointer. A button of another type
        // would be lost after the failed cast, so it is deleted here; deleting null does nothing.
        if (glass == nullptr)
            delete button;

        return std::unique_ptr<GlassWindowButton> (glass);
    }

    // The mouse state comes in as arguments, while enablement, toggle state and keyboard focus are
    // read from the button itself. The button keeps the size given here after the call.
    juce::Image paint (GlassWindowButton& button, int w, int h, bool over, bool down)
    {
        button.setSize (w, h);
        return Pixels::render (w, h, [&] (auto& g) { button.paintButton (g, over, down); });
    }
}

//==============================================================================
TEST_F (WindowButtons, AreCreatedByKindOnly)
{

    // The kinds are JUCE's title bar button flags: minimise 1, maximise 2, close 4.
    const struct
    {
        int kind;
        const char* name;
        juce::Colour colour;
        // Only maximise has a second glyph for its toggled state; for the others both getters must
        // return equal paths.
        bool ownToggledGlyph;
    } cases[] = {
        { 4, "close", Palette::closeButton, false },
        { 1, "minimise", Palette::minimiseButton, false },
        { 2, "maximise", Palette::maximiseButton, true },
    };

    for (const auto& c : cases)
    {
        const auto button = makeButton (lf, c.kind);
        ASSERT_NE (button, nullptr) << c.kind;
        EXPECT_EQ (button->getName(), c.name);
        EXPECT_EQ (button->getButtonColour(), c.colour) << c.name;
        EXPECT_EQ (button->getToggledGlyph() != button->getGlyph(), c.ownToggledGlyph) << c.name;
    }

    // Combined flags such as 3 or 7 are not a kind, nor are zero, negative or larger values. The
    // unique_ptr frees a button that is created against expectation, so a failure does not leak.
    for (auto kind : { 0, 3, 5, 6, 7, 8, -1 })
        EXPECT_EQ (std::unique_ptr<juce::Button> (lf.createDocumentWindowButton (kind)), nullptr) << kind;
}

TEST_F (WindowButtons, GlyphsAreAnXABarAndAPlus)
{
    // These glyphs are laid out in a unit square. Points close to an edge on both sides fix the
    // thickness: the bar covers y = 0.38 and 0.62 but not 0.36 and 0.64, so it is between 0.24 and
    // 0.28 high.
    const struct
    {
        const char* name;
        juce::Path glyph;
        std::vector<juce::Point<float>> inside, outside;
    } cases[] = {
        { "close", GlassWindowButton::createCloseGlyph(),
          { { 0.5f, 0.5f }, { 0.1f, 0.1f }, { 0.9f, 0.1f }, { 0.1f, 0.9f }, { 0.9f, 0.9f }, { 0.5f, 0.3f } },
          { { 0.5f, 0.15f }, { 0.15f, 0.5f }, { 0.5f, 0.85f } } },
        { "minimise", GlassWindowButton::createMinimiseGlyph(),
          { { 0.5f, 0.5f }, { 0.02f, 0.5f }, { 0.98f, 0.5f }, { 0.5f, 0.38f }, { 0.5f, 0.62f } },
          { { 0.5f, 0.36f }, { 0.5f, 0.64f }, { 1.02f, 0.5f } } },
        { "maximise", GlassWindowButton::createMaximiseGlyph(),
          { { 0.5f, 0.5f }, { 0.5f, 0.02f }, { 0.5f, 0.98f }, { 0.02f, 0.5f }, { 0.98f, 0.5f } },
          { { 0.2f, 0.2f }, { 0.8f, 0.8f }, { 0.36f, 0.1f } } },
    };

    for (const auto& c : cases)
    {
        for (auto p : c.inside)
            EXPECT_TRUE (c.glyph.contains (p)) << c.name << " " << p.x << ", " << p.y;
        for (auto p : c.outside)
            EXPECT_FALSE (c.glyph.contains (p)) << c.name << " " << p.x << ", " << p.y;
    }
}

TEST_F (WindowButtons, RestoreGlyphIsAFrontFrameWithABackFrameStoppingAtIt)
{
    // Unlike the other glyphs this one is not in a unit square. Half the stroke, 15, lies on each
    // side of the line, so the front frame fills 30 to 60 and 130 to 160 and leaves 60 to 130
    // open. That is why x = 140 is inside, 95 is in the opening and 161 is just beyond the frame.
    const auto restore = GlassWindowButton::createRestoreGlyph();

    // Stroked 30 wide around the front square (45..145) and the back polyline.
    const struct
    {
        float x, y;
        bool inside;
    } points[] = {
        { 95, 95, false },   // the front window's opening
        { 45, 45, true },    // the front frame's corner
        { 140, 95, true },   // the front frame's right side
        { 158, 158, true },  // the front frame's mitred outer corner
        { 161, 95, false },
        { 20, 20, false },   // the back window's opening
        { 0, 50, true },     // the back frame's left side
        { -14, -14, true },  // the back frame's mitred outer corner
        { 20, 100, true },   // the back frame's bottom, up to the front one
        { 100, 20, true },   // the back frame's right, up to the front one
        { 80, 100, false },  // the back frame stops at the front frame: flat ends
        { 100, 80, false },
        { 40, 100, true },   // where the two frames overlap: still filled
    };

    for (const auto& p : points)
        EXPECT_EQ (restore.contains (p.x, p.y), p.inside) << p.x << ", " << p.y;
}

//==============================================================================
TEST_F (WindowButtons, DiscOpacityFollowsMouseAndEnablement)
{
    const auto button = makeButton (lf, 4);

    // Pressing counts only while the mouse is over the button, so the first two rows share 0.55.
    // Disabling halves whatever the mouse state gives: 1.0 becomes 0.5 and 0.55 becomes 0.275.
    const struct
    {
        bool over, down, enabled;
        float alpha;
    } cases[] = {
        { false, false, true, 0.55f },
        { false, true, true, 0.55f },
        { true, false, true, 0.8f },
        { true, true, true, 1.0f },
        { true, true, false, 0.5f },
        { false, false, false, 0.275f },
    };

    // A 100-pixel button: the disc spans 5..95 and the orb starts at 7, so the
    // pixel at (5, 50) shows the disc alone, nearly all of it covered.
    const auto coverage = Pixels::alpha (paint (*button, 100, 100, true, true), 5, 50) / 255.0f;
    // The coverage is measured with the disc at full opacity and then scales each expected value,
    // which takes the smoothed edge out of the comparison. A low value would mean that the sample
    // point has left the disc.
    ASSERT_GT (coverage, 0.9f);

    for (const auto& c : cases)
    {
        // The same button serves all rows, so enablement is set each time and does not carry over
        // from the row before.
        button->setEnabled (c.enabled);

        const auto image = paint (*button, 100, 100, c.over, c.down);
        EXPECT_NEAR (Pixels::alpha (image, 5, 50), c.alpha * coverage * 255.0f, 1.5f) << c.over << c.down << c.enabled;
        // The orb over the disc stays opaque in every state, disabled included; only the disc
        // around it fades.
        EXPECT_EQ (Pixels::alpha (image, 50, 50), 255);
    }
}

TEST_F (WindowButtons, DiscIsCentredAlongTheLongerSide)
{
    const auto button = makeButton (lf, 1);

    const struct
    {
        int w, h;
        // The diameter is 0.9 of the shorter side, and the rectangle is widened to whole pixels.
        // For 23 by 26 it is 20.7: x runs from 1.15 to 21.85 and y from 2.65 to 23.35, which gives
        // 1 to 22 and 2 to 24.
        juce::Rectangle<int> disc;
    } cases[] = {
        { 60, 20, { 21, 1, 18, 18 } },
        { 20, 60, { 1, 21, 18, 18 } },
        { 23, 26, { 1, 2, 21, 22 } },
    };

    for (const auto& c : cases)
    {
        const auto ink = Pixels::inkArea (paint (*button, c.w, c.h, false, false));
        // One pixel of slack on each edge allows for faint smoothed pixels that may or may not
        // count as ink.
        EXPECT_LE (std::abs (ink.getX() - c.disc.getX()), 1) << c.w << "x" << c.h;
        EXPECT_LE (std::abs (ink.getY() - c.disc.getY()), 1) << c.w << "x" << c.h;
        EXPECT_LE (std::abs (ink.getRight() - c.disc.getRight()), 1) << c.w << "x" << c.h;
        EXPECT_LE (std::abs (ink.getBottom() - c.disc.getBottom()), 1) << c.w << "x" << c.h;
    }
}

TEST_F (WindowButtons, MaximiseShowsThePlusUntilToggledOn)
{
    const auto button = makeButton (lf, 2);

    const auto plus = paint (*button, 100, 100, false, false);
    // Changes the state without telling listeners; the next paint picks it up from the button.
    button->setToggleState (true, juce::dontSendNotification);
    const auto restore = paint (*button, 100, 100, false, false);

    // The plus crosses the centre; the restore shape has the front window's opening there.
    EXPECT_LT (plus.getPixelAt (50, 50).getBrightness(), restore.getPixelAt (50, 50).getBrightness() - 0.1f);
    // The restore shape's front frame runs through the lower right, where the plus has nothing.
    EXPECT_LT (restore.getPixelAt (64, 64).getBrightness(), plus.getPixelAt (64, 64).getBrightness() - 0.1f);
}

TEST_F (WindowButtons, KeyboardFocusRingsTheOrbAndChangesNothingElse)
{
    // A title-bar sized button: the disc (diameter 0.9 × 23) is centred at (11.5, 13).
    const auto button = makeButton (lf, 4);
    // Painted before the focus is taken, as the reference for the comparison.
    const auto unfocused = paint (*button, 23, 26, false, false);

    KeyboardFocusOnDesktop focus (*button);
    // Without the focus both images would show the same state and the checks below would say
    // nothing about the ring.
    ASSERT_TRUE (focus.gained());
    const auto focused = paint (*button, 23, 26, false, false);

    // The ring runs from 1 to 3 pixels inside the disc's edge; every pixel that
    // changes lies in that band (with a pixel of smoothing on each side).
    const auto radius = 0.9f * 23.0f * 0.5f;
    // Counted because the loop alone would also pass if nothing had changed.
    int changed = 0;

    for (int y = 0; y < 26; ++y)
        for (int x = 0; x < 23; ++x)
            if (Pixels::difference (focused.getPixelAt (x, y), unfocused.getPixelAt (x, y)) > 0)
            {
                ++changed;
                // Measured from the pixel's centre, hence the added halves. The radius is 10.35,
                // so the ring lies between 7.35 and 9.35 and the accepted band between 5.85 and
                // 10.85.
                const auto distance = std::hypot (x + 0.5f - 11.5f, y + 0.5f - 13.0f);
                EXPECT_TRUE (distance > radius - 4.5f && distance < radius + 0.5f) << x << ", " << y << " at " << distance;
            }

    EXPECT_GT (changed, 40);
    // The centre of pixel (11, 4) is 8.5 above the disc's centre, well within the ring, so it
    // shows nearly the pure focus colour.
    EXPECT_TRUE (Pixels::isNear (focused.getPixelAt (11, 4), Palette::keyboardFocus, 40)) << focused.getPixelAt (11, 4).toString();
}

//==============================================================================
TEST_F (WindowButtonPlacement, ButtonsGoRightOrLeftSkippingAbsentOnes)
{
    juce::DocumentWindow window ("w", juce::Colours::white, 0, false);
    juce::TextButton minimise, maximise, close;

    // The title bar area is (10, 3, 300, 26): buttons 23 wide, a 5-pixel gap after close.
    const struct
    {
        const char* name;
        bool onLeft, hasMinimise, hasMaximise, hasClose;
        // A value of -1 marks a button that is not passed in. On the right the area ends at 310:
        // close is at 310 - 23 - 5 = 282, maximise at 282 - 5 - 23 = 254 and minimise at 254 - 23
        // = 231. On the left the row starts 4 pixels in, at 14, and the order is close, minimise,
        // maximise. An absent button leaves no hole; the next one moves up.
        int minimiseX, maximiseX, closeX;
    } cases[] = {
        { "right, all three", false, true, true, true, 231, 254, 282 },
        { "right, no close", false, true, true, false, 259, 282, -1 },
        { "right, no maximise", false, true, false, true, 254, -1, 282 },
        { "right, close only", false, false, false, true, -1, -1, 282 },
        { "left, all three", true, true, true, true, 37, 60, 14 },
        { "left, no close", true, true, true, false, 14, 37, -1 },
        { "left, no minimise", true, false, true, true, -1, 37, 14 },
    };

    for (const auto& c : cases)
    {
        // Puts every button back to a position no layout produces, so that an absent one can be
        // seen to be untouched and no result survives from the row before.
        for (auto* b : { &minimise, &maximise, &close })
            b->setBounds (-1, -1, 1, 1);

        lf.positionDocumentWindowButtons (window, 10, 3, 300, 26,
                                          c.hasMinimise ? &minimise : nullptr,
                                          c.hasMaximise ? &maximise : nullptr,
                                          c.hasClose ? &close : nullptr,
                                          c.onLeft);

        const struct { juce::TextButton& button; int x; const char* which; } expected[] = {
            { minimise, c.minimiseX, "minimise" }, { maximise, c.maximiseX, "maximise" }, { close, c.closeX, "close" }
        };

        for (const auto& e : expected)
        {
            if (e.x < 0)
                EXPECT_EQ (e.button.getBounds(), juce::Rectangle<int> (-1, -1, 1, 1)) << c.name << ": " << e.which;
            else
                EXPECT_EQ (e.button.getBounds(), juce::Rectangle<int> (e.x, 3, 23, 26)) << c.name << ": " << e.which;
        }
    }
}

TEST_F (WindowButtonPlacement, ButtonWidthIsSevenEighthsOfTheBarRoundedDown)
{
    juce::DocumentWindow window ("w", juce::Colours::white, 0, false);
    juce::TextButton close;

    // The width is the height less an eighth of it in whole pixels, and the gap a quarter of the
    // width, also rounded down: 26 - 3 = 23 with a gap of 5. At height 3 both fractions vanish,
    // leaving width 3 and no gap.
    const struct { int height, width, gap; } cases[] = { { 26, 23, 5 }, { 8, 7, 1 }, { 40, 35, 8 }, { 3, 3, 0 } };

    for (const auto& c : cases)
    {
        lf.positionDocumentWindowButtons (window, 0, 0, 200, c.height, nullptr, nullptr, &close, false);
        EXPECT_EQ (close.getBounds(), juce::Rectangle<int> (200 - c.width - c.gap, 0, c.width, c.height)) << c.height;
    }
}

TEST_F (WindowButtonPlacement, ATemplateWindowGetsGlassButtonsInItsTitleBar)
{
    TemplateDocumentWindow window ("Reflashor", Palette::windowBackground, Palette::windowTitleBar,
                                   juce::DocumentWindow::allButtons, false);
    window.setResizable (true, false);
    // Setting the size triggers the window's layout, which places the buttons, so it must come
    // before the bounds are read.
    window.setBounds (0, 0, 650, 400);

    // The cast gives null for a button of any other class, which would mean that the window did
    // not get its buttons from this look-and-feel.
    auto* close = dynamic_cast<GlassWindowButton*> (window.getCloseButton());
    auto* maximise = dynamic_cast<GlassWindowButton*> (window.getMaximiseButton());
    auto* minimise = dynamic_cast<GlassWindowButton*> (window.getMinimiseButton());
    ASSERT_NE (close, nullptr);
    ASSERT_NE (maximise, nullptr);
    ASSERT_NE (minimise, nullptr);

    const auto bar = window.getTitleBarArea();
    EXPECT_EQ (bar.getHeight(), 26);

    // Measured from the title bar's own right edge and not from the window's width of 650, so a
    // border around the content does not matter.
    EXPECT_EQ (close->getBounds(), juce::Rectangle<int> (bar.getRight() - 23 - 5, bar.getY(), 23, 26));
    // The 5-pixel gap sets close apart from its neighbour, while maximise and minimise touch.
    EXPECT_EQ (maximise->getRight(), close->getX() - 5);
    EXPECT_EQ (minimise->getRight(), maximise->getX());

}
