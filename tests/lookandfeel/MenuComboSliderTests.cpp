/*
 * Checks how the look-and-feel paints pop-up menus, combo boxes, sliders and the corner resizer,
 * and the sizes and fonts it reports for them. The drawing tests call a draw method of the
 * fixture's lf directly, inside Pixels::render, and compare pixels of the resulting image with
 * colours worked out in the test. The four fixture names are aliases of one class, so they merely
 * group the tests. GoogleTest builds a fresh fixture for each test, so a colour set on lf in one
 * test can't reach another. SetUp installs lf as the default before the test body runs, and
 * components made there find their colours through it.
 */
#include "lookandfeel/InstalledLookAndFeel.h"
#include "lookandfeel/Palette.h"
#include "lookandfeel/Pixels.h"

#include <gtest/gtest.h>

using PopupMenuDrawing = InstalledLookAndFeel;
using ComboBoxDrawing = InstalledLookAndFeel;
using SliderDrawing = InstalledLookAndFeel;
using CornerResizerDrawing = InstalledLookAndFeel;

//==============================================================================
TEST_F (PopupMenuDrawing, StripesStartAtTheTopRowAndRepeatEveryThirdRow)
{
    // Light blue at 17 % over white is a very pale stripe: red drops from 255 to about 241, green
    // and blue by less.
    const auto stripe = juce::Colours::white.overlaidWith (juce::Colour (0xffadd8e6).withAlpha (0.17f));
    const auto frame = juce::Colours::black.withAlpha (0.6f);
    // A precondition for the loop below. Under the 60 % black frame the gap of about 14 in red
    // shrinks to some 5 or 6. It must stay above 2, or a framed row could match both the striped
    // and the white expectation at a tolerance of 1.
    ASSERT_GT (Pixels::difference (stripe.overlaidWith (frame), juce::Colours::white.overlaidWith (frame)), 2);

    // Height 1 makes the top and bottom row the same one, and height 2 leaves no row between them.
    // With 4 and 10 the bottom row (3 or 9) is itself a stripe under the frame.
    for (auto height : { 1, 2, 3, 4, 10 })
    {
        const auto image = Pixels::render (20, height, [&] (auto& g) { lf.drawPopupMenuBackground (g, 20, height); });

        for (int y = 0; y < height; ++y)
        {
            // Rows 0, 3, 6 and 9 are striped; the two rows after each stripe stay white.
            const auto row = y % 3 == 0 ? stripe : juce::Colours::white;

            // The top and bottom rows lie under the frame.
            if (y == 0 || y == height - 1)
                EXPECT_TRUE (Pixels::isNear (image.getPixelAt (10, y), row.overlaidWith (frame), 1)) << "height " << height << " row " << y;
            else
                EXPECT_EQ (image.getPixelAt (10, y), row) << "height " << height << " row " << y;
        }
    }
}

TEST_F (PopupMenuDrawing, FrameIsTheTextColourAtAlpha06)
{
    // Blue instead of the black frame of the previous test, so a frame painted in a fixed colour
    // would fail here.
    lf.setColour (juce::PopupMenu::textColourId, juce::Colour (0xff0000ff));

    const auto image = Pixels::render (20, 9, [&] (auto& g) { lf.drawPopupMenuBackground (g, 20, 9); });
    const auto frame = juce::Colours::white.overlaidWith (juce::Colour (0xff0000ff).withAlpha (0.6f));

    // One point each on the left, right and bottom edge. Rows 5 and 8 both leave 2 when divided by
    // 3, so they are unstriped and the frame lies over plain white, as the expected colour
    // assumes. The top row is a stripe and would need another value.
    for (auto [x, y] : { std::pair { 0, 5 }, { 19, 5 }, { 10, 8 } })
        EXPECT_TRUE (Pixels::isNear (image.getPixelAt (x, y), frame, 2)) << x << ", " << y;
}

TEST_F (PopupMenuDrawing, ComboBoxListsUseTheListColoursAndFont)
{
    juce::ComboBox box;
    // The colour is set on the box and not on lf, so a menu can pick it up only by way of its
    // target component.
    box.setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xff204060));

    const auto options = juce::PopupMenu::Options().withTargetComponent (&box);
    const auto list = Pixels::render (20, 10, [&] (auto& g) { lf.drawPopupMenuBackgroundWithOptions (g, 20, 10, options); });
    const auto menu = Pixels::render (20, 10, [&] (auto& g) { lf.drawPopupMenuBackgroundWithOptions (g, 20, 10, {}); });

    // Row 1 is neither a stripe nor part of the frame, so it shows the bare background.
    EXPECT_EQ (list.getPixelAt (10, 1), juce::Colour (0xff204060));
    EXPECT_EQ (menu.getPixelAt (10, 1), juce::Colours::white);

    int listWidth = 0, listHeight = 0, menuWidth = 0, menuHeight = 0;
    lf.getIdealPopupMenuItemSizeWithOptions ("Some MIDI port", false, -1, listWidth, listHeight, options);
    lf.getIdealPopupMenuItemSizeWithOptions ("Some MIDI port", false, -1, menuWidth, menuHeight, {});
    // The two calls differ only in their options, so the smaller width comes from having a combo
    // box as the target.
    EXPECT_LT (listWidth, menuWidth);
    EXPECT_EQ (lf.getComboBoxListFont (box).getHeight(), 15.0f);
    EXPECT_NE (lf.getPopupMenuFont().getHeight(), 15.0f); // back to the menu font afterwards
}

//==============================================================================
TEST_F (ComboBoxDrawing, ArrowsOnlyWhenEnabledAndABodyOnlyInTheBoxsOwnColour)
{
    juce::ComboBox box;
    box.setSize (100, 20);

    const struct
    {
        bool enabled;
        bool ownColour;
    } cases[] = { { true, false }, { false, false }, { true, true }, { false, true } };

    for (const auto& c : cases)
    {
        // One box serves all the cases, so its enabled state and its colour are both set anew each
        // time. Removing the colour in the other branch keeps a case independent of the order of
        // the table.
        box.setEnabled (c.enabled);
        if (c.ownColour)
            box.setColour (juce::ComboBox::buttonColourId, juce::Colours::red);
        else
            box.removeColour (juce::ComboBox::buttonColourId);

        const auto image = Pixels::render (100, 20, [&] (auto& g) { lf.drawComboBox (g, 100, 20, false, 80, 0, 20, 20, box); });

        // The button area is (80, 0, 20, 20): the up arrow's middle, the down arrow's
        // middle, and a spot beside them.
        const auto up = image.getPixelAt (90, 7), down = image.getPixelAt (90, 13), side = image.getPixelAt (83, 10);

        // Brightness follows the largest channel, so white and pure red both count as 1. A value
        // below a half therefore means arrow ink, whether or not the red body is behind it.
        EXPECT_EQ (up.getBrightness() < 0.5f, c.enabled) << c.enabled << c.ownColour;
        EXPECT_EQ (down.getBrightness() < 0.5f, c.enabled) << c.enabled << c.ownColour;
        EXPECT_EQ (side != juce::Colours::white, c.ownColour) << c.enabled << c.ownColour;
    }

    // The frame is the standard outline colour over the white background.
    box.setEnabled (true);
    // The box still has the red button colour from the last case. The points read below are in
    // column 40, well to the left of the button area that starts at 80.
    const auto image = Pixels::render (100, 20, [&] (auto& g) { lf.drawComboBox (g, 100, 20, false, 80, 0, 20, 20, box); });
    EXPECT_TRUE (Pixels::isNear (image.getPixelAt (40, 0), juce::Colours::white.overlaidWith (Palette::translucentGrey), 2));
    // The row just below the frame is white again, so the frame is a single pixel thick.
    EXPECT_EQ (image.getPixelAt (40, 1), juce::Colours::white);
}

TEST_F (ComboBoxDrawing, BoxFontFollowsTheHeightUpTo15)
{
    juce::ComboBox box;

    // The sizes are 0.85 of the height with a ceiling of 15: 17 gives 14.45, while 18 would give
    // 15.3 and is held at 15.
    const struct { int height; float font; } cases[] = { { 10, 8.5f }, { 17, 14.45f }, { 18, 15.0f }, { 40, 15.0f } };

    for (const auto& c : cases)
    {
        box.setSize (100, c.height);
        EXPECT_NEAR (lf.getComboBoxFont (box).getHeight(), c.font, 1e-3f) << c.height;
        EXPECT_FALSE (lf.getComboBoxFont (box).isBold());
    }
}

//==============================================================================
TEST_F (SliderDrawing, ThumbRadiusIsAtMost7AndHalfTheSmallerSide)
{
    juce::Slider slider;

    // Half the smaller side, rounded down, and no more than 7: 13 gives 6, 15 gives 7, and 20
    // would give 10 but is limited. A side of 1 or 0 gives radius 0.
    const struct { int w, h, radius; } cases[] = {
        { 100, 20, 7 }, { 100, 15, 7 }, { 100, 13, 6 }, { 100, 10, 5 }, { 11, 100, 5 }, { 1, 100, 0 }, { 100, 1, 0 }, { 0, 0, 0 },
    };

    for (const auto& c : cases)
    {
        slider.setSize (c.w, c.h);
        EXPECT_EQ (lf.getSliderThumbRadius (slider), c.radius) << c.w << "x" << c.h;
    }
}

TEST_F (SliderDrawing, BarShowsOnlyTheBackgroundUntilItIsWiderThanItsStroke)
{
    juce::Slider slider (juce::Slider::LinearBar, juce::Slider::NoTextBox);
    slider.setSize (100, 20);

    const auto draw = [&] (float position)
    {
        return Pixels::render (100, 20, [&] (auto& g) { lf.drawLinearSlider (g, 0, 0, 100, 20, position, 0, 100, juce::Slider::LinearBar, slider); });
    };

    // The image starts out transparent, so a bar without a filled part leaves just this
    // half-transparent white.
    const auto background = Pixels::blank (100, 20, juce::Colours::white.withAlpha (0.5f));

    EXPECT_EQ (Pixels::countDifferences (draw (0.0f), background, 1), 0);
    // The limit is 0.99, so 0.98 is a position just short of it.
    EXPECT_EQ (Pixels::countDifferences (draw (0.98f), background, 1), 0); // 0.98 < 1.1 × 0.9
    // getRight() is one past the last differing column, so 51 means that column 50 is the last one
    // the bar touches.
    EXPECT_EQ (Pixels::differingArea (draw (50.0f), background, 1).getRight(), 51);
}

TEST_F (SliderDrawing, LinearSlidersHaveAGrooveAndAKnobAtTheThumb)
{
    const struct
    {
        juce::Slider::SliderStyle style;
        int w, h;
        float position;
        // For the horizontal slider the knob starts at 60 - 7 = 53 along and 30 / 2 - 7 = 8
        // across; the vertical one swaps the two.
        juce::Rectangle<int> knob; // 2r = 14 across, centred on the thumb
    } cases[] = {
        { juce::Slider::LinearHorizontal, 200, 30, 60.0f, { 53, 8, 14, 14 } },
        { juce::Slider::LinearVertical, 30, 200, 60.0f, { 8, 53, 14, 14 } },
    };

    for (const auto& c : cases)
    {
        juce::Slider slider (c.style, juce::Slider::NoTextBox);
        slider.setSize (c.w, c.h);

        const auto image = Pixels::render (c.w, c.h, [&] (auto& g) { lf.drawLinearSlider (g, 0, 0, c.w, c.h, c.position, 0, 200, c.style, slider); });

        // The knob is opaque; the groove is half-transparent white shaded towards black.
        EXPECT_EQ (Pixels::alpha (image, c.knob.getCentreX(), c.knob.getCentreY()), 255);
        // Two pixels diagonally outside the knob's bounds, off the centre line where the groove
        // runs.
        EXPECT_EQ (Pixels::alpha (image, c.knob.getX() - 2, c.knob.getY() - 2), 0);

        // Position 150 is far beyond the knob, which ends at 67, so this reads the groove alone.
        const auto groove = c.style == juce::Slider::LinearHorizontal ? image.getPixelAt (150, 15) : image.getPixelAt (15, 150);
        EXPECT_GT (groove.getAlpha(), 100);
        EXPECT_LT (groove.getAlpha(), 200);
        // Near the corner nothing is painted, so these styles don't fill the slider's whole area.
        EXPECT_EQ (Pixels::alpha (image, c.w - 2, 1), 0);
    }
}

TEST_F (SliderDrawing, IncrementAndDecrementButtonsArePlainTextButtons)
{
    juce::Slider slider;

    for (auto increment : { true, false })
    {
        // The method hands over a raw pointer that the caller must delete, which the unique_ptr
        // does.
        std::unique_ptr<juce::Button> button (lf.createSliderButton (slider, increment));
        ASSERT_NE (dynamic_cast<juce::TextButton*> (button.get()), nullptr);
        EXPECT_EQ (button->getButtonText(), increment ? "+" : "-");
        EXPECT_TRUE (button->getTooltip().isEmpty());
    }

    EXPECT_EQ (lf.getSliderEffect (slider), nullptr);
    EXPECT_EQ (lf.getScrollbarEffect(), nullptr);
}

//==============================================================================
TEST_F (CornerResizerDrawing, DrawsFourPairsOfLightAndDarkRidges)
{
    constexpr int size = 200;
    const auto image = Pixels::render (size, size, [&] (auto& g) { lf.drawCornerResizer (g, size, size, true, true); });

    // Walk the diagonal from the top-left corner and note each run of light or dark grey.
    juce::String runs;

    for (int k = 0; k < size; ++k)
    {
        // Pixels blended at the edge of a ridge match neither grey and are skipped, as are the
        // empty gaps.
        const auto pixel = image.getPixelAt (k, k);
        const auto kind = Pixels::isNear (pixel, juce::Colour (0xffd3d3d3), 2) ? 'L'
                        : Pixels::isNear (pixel, juce::Colour (0xff555555), 2) ? 'D'
                                                                               : ' ';
        // A letter is added only when it differs from the last one, so a ridge many pixels wide
        // counts once. Gaps don't end a run: two neighbouring ridges of the same grey would merge
        // into one letter.
        if (kind != ' ' && ! runs.endsWithChar (kind))
            runs << kind;
    }

    // One "LD" for each pair, the light ridge first when coming from the top-left corner.
    EXPECT_EQ (runs, "LDLDLDLD");

    // Hover and dragging change nothing.
    EXPECT_EQ (Pixels::countDifferences (Pixels::render (size, size, [&] (auto& g) { lf.drawCornerResizer (g, size, size, false, false); }), image), 0);
}
