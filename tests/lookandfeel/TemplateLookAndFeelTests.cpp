/*
 * Checks the rule that tints a colour by state, and the painting of buttons, progress bars, scroll
 * bars, text-editor outlines and title bars. The tint tests call a static function and need no
 * fixture; the drawing tests render into an image and compare it with known colours, a reference
 * image or a second state of the same component. Keyboard focus exists only in a window on the
 * desktop, so tests of focused drawing first show the component there and wait for the focus
 * before they render again. The title-bar tests share helpers that paint a bar and isolate the
 * title by subtracting an untitled bar.
 */
#include "TestSupport.h"
#include "lookandfeel/GlassShapes.h"
#include "lookandfeel/Palette.h"
#include "lookandfeel/Pixels.h"
#include "lookandfeel/TemplateDocumentWindow.h"
#include "lookandfeel/TemplateLookAndFeel.h"

#include "lookandfeel/InstalledLookAndFeel.h"
#include "lookandfeel/KeyboardFocusOnDesktop.h"

#include <gtest/gtest.h>

using ButtonBackground = InstalledLookAndFeel;
using ProgressBarDrawing = InstalledLookAndFeel;
using ScrollBarDrawing = InstalledLookAndFeel;
using TextEditorOutline = InstalledLookAndFeel;
using TitleBar = InstalledLookAndFeel;

//==============================================================================
TEST (TintRule, GreyIsOnlyMadeContrastingByPressAndHover)
{
    // Overlaying black (on a light colour) or white (on a dark one) at alpha a
    // moves each channel a fraction a of the way there.
    const struct
    {
        juce::uint8 grey;
        bool focus, over, down;
        // Hover moves the grey by 0.1 and a press by 0.2; together they still give 0.2, so the
        // press replaces the hover. 128 counts as light and goes towards black, 32 counts as dark
        // and goes towards white: 32 + 223 × 0.1 = 54.3. Focus has no effect, because a grey has
        // no saturation to raise.
        double expected;
    } cases[] = {
        { 128, false, false, false, 128.0 },
        { 128, true, false, false, 128.0 },
        { 128, false, true, false, 128.0 * 0.9 },
        { 128, false, false, true, 128.0 * 0.8 },
        { 128, false, true, true, 128.0 * 0.8 },
        { 32, false, true, false, 32.0 + (255 - 32) * 0.1 },
        { 32, true, true, true, 32.0 + (255 - 32) * 0.2 },
    };

    for (const auto& c : cases)
    {
        // greyLevel takes a fraction from 0 to 1, hence the division by 255.
        const auto result = TemplateLookAndFeel::stateTintedColour (juce::Colour::greyLevel (c.grey / 255.0f), c.focus, c.over, c.down);
        EXPECT_NEAR (result.getRed(), c.expected, 2.0) << (int) c.grey << c.focus << c.over << c.down;
        // Equal red and blue show that the grey has taken on no tint between those two channels.
        EXPECT_EQ (result.getRed(), result.getBlue());
    }
}

TEST (TintRule, FocusRaisesSaturationAndItsAbsenceLowersIt)
{
    const juce::Colour brown (0x80806040); // saturation 0.5, half transparent

    const struct
    {
        bool focus;
        // The starting saturation of 0.5 is multiplied by 1.3 with the focus and by 0.9 without
        // it.
        float saturation;
    } cases[] = { { true, 0.65f }, { false, 0.45f } };

    for (const auto& c : cases)
    {
        const auto result = TemplateLookAndFeel::stateTintedColour (brown, c.focus, false, false);
        // The tolerance covers the rounding of the channels to whole numbers, which shifts the
        // saturation read back from them.
        EXPECT_NEAR (result.getSaturation(), c.saturation, 0.02f) << c.focus;
        EXPECT_NEAR (result.getHue(), brown.getHue(), 0.01f);
        // Starting from a half-transparent colour shows that the tint leaves the alpha alone.
        EXPECT_EQ (result.getAlpha(), brown.getAlpha());
    }

    // Saturation is limited at full.
    EXPECT_NEAR (TemplateLookAndFeel::stateTintedColour (juce::Colour (0xffff2000), true, false, false).getSaturation(), 1.0f, 1e-3f);
}

//==============================================================================
TEST_F (ButtonBackground, ConnectedSidesHaveSquareCorners)
{
    juce::TextButton button ("b");
    button.setSize (80, 24);

    const struct
    {
        int edges;
        // A connected side squares both corners that touch it: ConnectedOnRight squares the
        // top-right and bottom-right ones.
        bool squareTopLeft, squareTopRight, squareBottomLeft, squareBottomRight;
    } cases[] = {
        { 0, false, false, false, false },
        { juce::Button::ConnectedOnRight, false, true, false, true },
        { juce::Button::ConnectedOnLeft, true, false, true, false },
        { juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight, true, true, true, true },
        { juce::Button::ConnectedOnTop, true, true, false, false },
        { juce::Button::ConnectedOnBottom, false, false, true, true },
    };

    for (const auto& c : cases)
    {
        // The drawing method reads the connected edges from the button itself, so they must be set
        // before rendering.
        button.setConnectedEdges (c.edges);
        const auto image = Pixels::render (80, 24, [&] (auto& g) { lf.drawButtonBackground (g, button, juce::Colour (0xff90ee90), false, false); });

        // A square corner covers the image's corner pixel; a rounded one leaves it empty.
        const struct { int x, y; bool square; } corners[] = {
            { 0, 0, c.squareTopLeft }, { 79, 0, c.squareTopRight }, { 0, 23, c.squareBottomLeft }, { 79, 23, c.squareBottomRight }
        };

        for (const auto& corner : corners)
        {
            const auto alpha = Pixels::alpha (image, corner.x, corner.y);
            EXPECT_TRUE (corner.square ? alpha > 128 : alpha == 0)
                << "edges " << c.edges << " corner " << corner.x << ", " << corner.y << " alpha " << (int) alpha;
        }
    }
}

TEST_F (ButtonBackground, DisabledIsHalfAsOpaqueAndPressingDarkens)
{
    juce::TextButton button ("b");
    button.setSize (80, 24);

    // The button is captured by reference, so a call made after setEnabled (false) draws the
    // disabled state.
    const auto draw = [&] (bool over, bool down)
    {
        return Pixels::render (80, 24, [&] (auto& g) { lf.drawButtonBackground (g, button, juce::Colour (0xff90ee90), over, down); });
    };

    const auto normal = draw (false, false);
    const auto pressed = draw (true, true);
    const auto hovered = draw (true, false);
    // The three enabled states must be rendered before this line, since the button stays disabled
    // from here on.
    button.setEnabled (false);
    const auto disabled = draw (false, false);

    // The middle of the 80 × 24 button, away from the outline and the rounded ends.
    const auto centre = [] (const juce::Image& image) { return image.getPixelAt (40, 12); };

    EXPECT_NEAR (centre (disabled).getFloatAlpha(), centre (normal).getFloatAlpha() * 0.5f, 0.03f);
    // A press is drawn with the mouse over the button as well, so this shows that it darkens
    // beyond the hover. The margin of 0.02 keeps rounding from passing as a difference.
    EXPECT_LT (centre (pressed).getBrightness(), centre (hovered).getBrightness() - 0.02f);
    EXPECT_LT (centre (hovered).getBrightness(), centre (normal).getBrightness() - 0.02f);
}

TEST_F (ButtonBackground, KeyboardFocusAddsARingInsideTheButtonAndWithoutItNothingChanges)
{
    // The panel's update button: 94 × 30, connected on the left; the Help button is free.
    const struct { const char* name; int edges; } cases[] = {
        { "free", 0 },
        { "connected on the left", juce::Button::ConnectedOnLeft },
    };

    const auto colour = Palette::deviceConnected;

    for (const auto& c : cases)
    {
        juce::TextButton button ("b");
        button.setSize (94, 30);
        button.setConnectedEdges (c.edges);

        // Both the focus and the connected edges are read from the button at the time of the call,
        // so the same lambda gives the picture without the ring now and the one with it later.
        const auto draw = [&] { return Pixels::render (94, 30, [&] (auto& g) { lf.drawButtonBackground (g, button, colour, false, false); }); };

        // Without the focus: the glass pill alone, inset by half its 0.7 outline
        // (0.1 on a connected side), with no trace of a ring.
        const auto connectedLeft = c.edges != 0;
        // Half of 0.7 is 0.35. The free button's pill is therefore 94 - 0.35 - 0.35 = 93.3 wide,
        // and the connected one's 94 - 0.1 - 0.35 = 93.55; both are 30 - 0.7 = 29.3 high.
        const auto left = connectedLeft ? 0.1f : 0.35f;
        const auto pill = Pixels::render (94, 30, [&] (auto& g) {
            GlassShapes::paintGlassPill (g, left, 0.35f, 94.0f - left - 0.35f, 29.3f,
                                         TemplateLookAndFeel::stateTintedColour (colour, false, false, false),
                                         0.7f, connectedLeft, false, false, false);
        });
        // Compared with no tolerance, and before the button gets the focus. Once it has it, the
        // ring and the more saturated tint would both show.
        EXPECT_EQ (Pixels::countDifferences (draw(), pill), 0) << c.name;

        // Declared after the button, so it is destroyed first and its window lets go of the button
        // while that still exists.
        KeyboardFocusOnDesktop focus (button);
        // The focus arrives by way of the message loop. Without it the checks below would look for
        // a ring on an unfocused button, so the test stops here.
        ASSERT_TRUE (focus.gained()) << c.name;
        const auto focused = draw();

        // Two pixels of the ring colour, one pixel in from each side.
        const struct { int x, y; } ring[] = { { 47, 1 }, { 47, 2 }, { 47, 27 }, { 47, 28 }, { 1, 15 }, { 2, 15 }, { 91, 15 }, { 92, 15 } };
        // Two points on each side: rows 1 and 2, rows 27 and 28, columns 1 and 2, and columns 91
        // and 92. The tolerance of 24 allows for some blending with the pill.
        for (const auto& p : ring)
            EXPECT_TRUE (Pixels::isNear (focused.getPixelAt (p.x, p.y), Palette::keyboardFocus, 24))
                << c.name << " at " << p.x << ", " << p.y << ": " << focused.getPixelAt (p.x, p.y).toString();

        // The outermost pixels and the middle stay the pill's.
        const struct { int x, y; } pillOnly[] = { { 47, 0 }, { 47, 29 }, { 93, 15 }, { 47, 15 }, { 47, 5 } };
        // At least one channel must differ from the ring colour by more than 60. As ring pixels
        // may be off by 24 at most, no pixel could pass as both.
        for (const auto& p : pillOnly)
            EXPECT_GT (Pixels::difference (focused.getPixelAt (p.x, p.y), Palette::keyboardFocus), 60)
                << c.name << " at " << p.x << ", " << p.y;
    }
}

//==============================================================================
TEST_F (ProgressBarDrawing, FrameAlwaysAndABarGrowingFromTheLeft)
{
    // The progress bar keeps a reference to this variable, so it must outlive the bar. The drawing
    // below doesn't depend on its value, as the progress is passed in directly.
    double value = 0.0;
    juce::ProgressBar bar (value);

    constexpr int w = 100, h = 20;
    // Contrasting white by 0.2 overlays black at that alpha, which gives a light grey of about
    // 204.
    const auto frame = juce::Colours::white.contrasting (0.2f);

    const struct
    {
        double progress;
        // The frame takes one column on each side, which leaves 100 - 2 = 98. A progress of 0.37
        // fills 98 × 0.37 = 36.26, so about 36 columns, and values outside 0 to 1 are limited to
        // an empty or a full bar.
        int filledColumns; // of the 98 inside the frame
    } cases[] = {
        { 0.0, 0 },
        { -1.0, 0 }, // no indeterminate mode
        { 1.0, 98 },
        { 2.5, 98 },
        { 0.37, 36 },
        { 0.5, 49 },
    };

    for (const auto& c : cases)
    {
        const auto image = Pixels::render (w, h, [&] (auto& g) { lf.drawProgressBar (g, bar, w, h, c.progress, {}); });

        for (int y = 0; y < h; ++y)
        {
            // The bar's 0.5 outline, centred on the inside's edge, reaches a quarter pixel onto the frame.
            ASSERT_TRUE (Pixels::isNear (image.getPixelAt (0, y), frame, 16)) << c.progress << " row " << y;
            ASSERT_TRUE (Pixels::isNear (image.getPixelAt (w - 1, y), frame, 16)) << c.progress << " row " << y;
        }

        // Counted along the middle row, where a column that isn't white belongs to the bar.
        int filled = 0;
        for (int x = 1; x < w - 1; ++x)
            if (image.getPixelAt (x, h / 2) != juce::Colours::white)
                ++filled;

        // One column of leeway, because the end of the bar can cover a column partly.
        EXPECT_NEAR (filled, c.filledColumns, 1) << c.progress;

        // The bar starts at the frame and has no gaps.
        for (int x = 1; x < c.filledColumns; ++x)
            EXPECT_NE (image.getPixelAt (x, h / 2), juce::Colours::white) << c.progress << " column " << x;
    }
}

TEST_F (ProgressBarDrawing, TwoPixelsWideShowsOnlyTheFrame)
{
    // With full progress, a bar would show if there were room for it.
    double value = 1.0;
    juce::ProgressBar bar (value);

    const auto image = Pixels::render (2, 20, [&] (auto& g) { lf.drawProgressBar (g, bar, 2, 20, 1.0, {}); });
    // The two frame columns use up the whole width, so the entire image is expected in the frame
    // colour.
    const auto expected = Pixels::blank (2, 20, juce::Colours::white.contrasting (0.2f));

    EXPECT_EQ (Pixels::countDifferences (image, expected, 1), 0);
}

//==============================================================================
TEST_F (ScrollBarDrawing, SlotIndentAppearsAbove15Pixels)
{
    juce::ScrollBar vertical (true), horizontal (false);

    const struct
    {
        bool isVertical;
        int thickness;
        bool indented;
    } cases[] = {
        { true, 15, false },
        { true, 16, true },
        { false, 15, false },
        { false, 16, true },
    };

    for (const auto& c : cases)
    {
        // The thickness is the width of a vertical bar and the height of a horizontal one; the
        // length is 100 in both cases.
        const auto w = c.isVertical ? c.thickness : 100;
        const auto h = c.isVertical ? 100 : c.thickness;
        auto& bar = c.isVertical ? vertical : horizontal;

        // A thumb size of 0 leaves just the slot to look at.
        const auto image = Pixels::render (w, h, [&] (auto& g) { lf.drawScrollbar (g, bar, 0, 0, w, h, c.isVertical, 0, 0, false, false); });

        // Half-way along, on the bar's near edge.
        const auto edge = c.isVertical ? Pixels::alpha (image, 0, 50) : Pixels::alpha (image, 50, 0);
        // Up to 15 pixels the slot reaches the edge and is opaque there. From 16 on it is drawn
        // further in, and the edge pixel stays transparent.
        EXPECT_EQ (edge, c.indented ? 0 : 255) << c.isVertical << " " << c.thickness;
    }
}

TEST_F (ScrollBarDrawing, ThumbIsWhiteOnADarkerTrackAndAbsentAtSizeZero)
{
    juce::ScrollBar bar (true);

    // The thumb starts at 30, so with a size of 40 it covers rows 30 to 69. Row 50 then lies on
    // it, and row 90 on the bare track.
    const auto draw = [&] (int thumbSize, bool over, bool down) {
        return Pixels::render (16, 100, [&] (auto& g) { lf.drawScrollbar (g, bar, 0, 0, 16, 100, true, 30, thumbSize, over, down); });
    };

    const auto withThumb = draw (40, false, false);
    const auto withoutThumb = draw (0, false, false);

    // The near half of the thumb is plain white; the track is shaded.
    EXPECT_EQ (withThumb.getPixelAt (5, 50), juce::Colours::white);
    // The same pixel that is white with a thumb, now showing the track.
    EXPECT_LT (withoutThumb.getPixelAt (5, 50).getBrightness(), 0.95f);
    EXPECT_LT (withThumb.getPixelAt (5, 90).getBrightness(), 0.95f);

    // The far half is faintly shaded.
    EXPECT_LT (withThumb.getPixelAt (10, 50).getBrightness(), 1.0f);
    // Together with the line above this keeps the shade between 0.9 and 1, lighter than the limit
    // of 0.95 would demand of the track but no longer white.
    EXPECT_GT (withThumb.getPixelAt (10, 50).getBrightness(), 0.9f);

    // Hover and press change nothing.
    EXPECT_EQ (Pixels::countDifferences (draw (40, true, true), withThumb), 0);
}

TEST_F (ScrollBarDrawing, ArrowsChangeOnlyWhenPressed)
{
    juce::ScrollBar bar (true);

    // The directions run clockwise: 0 is up, 1 right, 2 down and 3 left.
    for (int direction = 0; direction < 4; ++direction)
    {
        const auto draw = [&] (bool over, bool down)
        {
            return Pixels::render (16, 16, [&] (auto& g) { lf.drawScrollbarButton (g, bar, 16, 16, direction, true, over, down); });
        };

        const auto normal = draw (false, false);
        EXPECT_FALSE (Pixels::inkArea (normal).isEmpty()) << direction;
        EXPECT_EQ (Pixels::countDifferences (draw (true, false), normal), 0) << direction;
        // The pressed arrow must differ in more than 10 pixels, so a few stray edge pixels
        // wouldn't be enough.
        EXPECT_GT (Pixels::countDifferences (draw (true, true), normal), 10) << direction;

        // The arrow points the right way: its tip is at 0.2 of the way in from that side.
        const auto ink = Pixels::inkArea (normal);
        // The blank margin on the top, right, bottom and left side, indexed by direction.
        // getRight() and getBottom() are one past the last inked pixel, so subtracting them from
        // 16 gives the number of empty columns or rows. The tip's 0.2 × 16 = 3.2 comes to about 3.
        const int tipSide[] = { ink.getY(), 16 - ink.getRight(), 16 - ink.getBottom(), ink.getX() };
        EXPECT_NEAR (tipSide[direction], 3, 1) << direction;
    }

    // A direction outside 0 to 3 draws nothing at all.
    EXPECT_TRUE (Pixels::inkArea (Pixels::render (16, 16, [&] (auto& g) { lf.drawScrollbarButton (g, bar, 16, 16, 4, true, false, false); })).isEmpty());
}

//==============================================================================
TEST_F (TextEditorOutline, FocusedEditableEditorsGetTheThickFocusOutline)
{
    juce::TextEditor editor;
    editor.setSize (100, 40);
    editor.setColour (juce::TextEditor::outlineColourId, juce::Colour (0xff00ff00));

    // The editor's enabled, focus and read-only states are read at each call, so the order of the
    // changes below decides what each picture shows.
    const auto draw = [&] { return Pixels::render (100, 40, [&] (auto& g) { lf.drawTextEditorOutline (g, 100, 40, editor); }); };

    // One pixel of the editor's own outline colour, under the inner shadow.
    const auto unfocused = draw();
    const auto edge = unfocused.getPixelAt (0, 20);
    // Red and blue stay at 0 because the outline is pure green. Green may fall below 255, as the
    // shadow darkens it.
    EXPECT_TRUE (edge.getRed() == 0 && edge.getBlue() == 0 && edge.getGreen() > 150) << edge.toString();
    // The next column is nearly clear, so the outline is one pixel thick.
    EXPECT_LT (Pixels::alpha (unfocused, 1, 20), 64);
    EXPECT_EQ (Pixels::alpha (unfocused, 50, 38), 0); // the bevel's lower side falls outside

    editor.setEnabled (false);
    // A disabled editor gets no outline of any kind.
    EXPECT_TRUE (Pixels::inkArea (draw()).isEmpty());
    // The editor must be enabled again, both to take the focus and to have an outline to compare.
    editor.setEnabled (true);

    // Focus needs the editor on the desktop.
    TemplateDocumentWindow window ("editor", Palette::windowBackground, Palette::windowTitleBar, 0, true);
    // The window shows the editor without owning it, and keeps its size, so the pictures before
    // and after have the same 100 × 40 pixels to compare.
    window.setContentNonOwned (&editor, true);
    window.setVisible (true);
    window.toFront (true);
    editor.grabKeyboardFocus();

    // Passing true also accepts a child of the editor as the holder of the focus. If the focus
    // never arrives the test ends here, since the pictures below would show the wrong state.
    ASSERT_TRUE (TestSupport::pumpUntil ([&] { return editor.hasKeyboardFocus (true); }));

    // Two pixels of the translucent grey focus outline.
    const auto focused = draw();
    for (int x : { 0, 1 })
    {
        const auto pixel = focused.getPixelAt (x, 20);
        EXPECT_GT (pixel.getAlpha(), 150) << x;
        // Equal channels mean a pure grey, so none of the editor's green outline shows through in
        // either column.
        EXPECT_TRUE (pixel.getRed() == pixel.getGreen() && pixel.getGreen() == pixel.getBlue()) << pixel.toString();
    }
    EXPECT_GT (Pixels::countDifferences (focused, unfocused), 100);

    editor.setReadOnly (true);
    // A read-only editor goes back to exactly the unfocused picture: for the thick outline it must
    // be focused and editable at once.
    EXPECT_EQ (Pixels::countDifferences (draw(), unfocused), 0);

    // Takes the editor out of the window again, the counterpart of setContentNonOwned.
    window.clearContentComponent();
}

//==============================================================================
namespace
{
    // The size shared by the title-bar tests and by the expected positions they work out.
    constexpr int barW = 400, barH = 26;

    // Paints a title bar in the program's colours without creating a window. spaceX and spaceW
    // mark out the stretch in which the title has to stay, and a null icon leaves the icon out.
    juce::Image titleBar (const juce::String& title, int spaceX, int spaceW, bool onLeft, bool active,
                          const juce::Image* icon = nullptr)
    {
        return Pixels::render (barW, barH, [&] (auto& g)
                               { TemplateLookAndFeel::paintTitleBar (g, title, Palette::windowBackground, Palette::windowTitleBar, barW, barH,
                                                                     spaceX, spaceW, icon, onLeft, active); });
    }

    /** The columns where the title's ink is: what differs from a bar without a title. */
    juce::Rectangle<int> titleInk (const juce::Image& bar)
    {
        // The reference has neither title nor icon, so its space and side place nothing. The
        // threshold of 30 drops the faint edge pixels of the letters, which is why measured ink
        // can begin slightly after the text does.
        return Pixels::differingArea (bar, titleBar ({}, 6, 300, true, true), 30);
    }

    int titleWidth (const juce::String& title)
    {
        // The expected positions hold only while this matches the font the bar is painted with:
        // bold, at 26 × 0.65 = 16.9 high.
        return juce::Font (barH * 0.65f, juce::Font::bold).getStringWidth (title);
    }
}

TEST_F (TitleBar, ShadesFromTheTitleBarColourToTheBackgroundWhateverTheState)
{
    for (auto active : { true, false })
    {
        // An empty title keeps column 200 free of text, so it shows the bare gradient.
        const auto bar = titleBar ({}, 6, 300, false, active);
        EXPECT_TRUE (Pixels::isNear (bar.getPixelAt (200, 0), Palette::windowTitleBar, 8)) << active;
        // The first and last rows lie just inside the ends of the gradient, so they come close to
        // the two colours without having to equal them.
        EXPECT_TRUE (Pixels::isNear (bar.getPixelAt (200, barH - 1), Palette::windowBackground, 8)) << active;
    }

    // Being active may change the title and the icon, but not a single pixel of the bar behind
    // them.
    EXPECT_EQ (Pixels::countDifferences (titleBar ({}, 6, 300, false, true), titleBar ({}, 6, 300, false, false)), 0);
}

TEST_F (TitleBar, TitleIsPlacedInTheTitleSpace)
{
    const juce::String shortTitle ("M-Deck version 3.00");
    const auto tw = titleWidth (shortTitle);

    const struct
    {
        const char* name;
        int spaceX, spaceW;
        bool onLeft;
        // The title is centred on the bar and then pushed into its space. In a space starting at
        // 250, the centred start of (400 - tw) / 2 would be too far left, so the title starts at
        // 250. In a space ending at 6 + 200 = 206, it would run past the end, so it starts at 206
        // - tw.
        int expectedX;
    } cases[] = {
        { "centred on the whole bar", 6, 300, false, (barW - tw) / 2 },
        { "centred but not before the space", 250, 140, false, 250 },
        { "centred but not past the space's end", 6, 200, false, 206 - tw },
        { "on the left", 30, 300, true, 30 },
    };

    for (const auto& c : cases)
    {
        const auto ink = titleInk (titleBar (shortTitle, c.spaceX, c.spaceW, c.onLeft, true));
        EXPECT_GE (ink.getX(), c.expectedX) << c.name;
        // The first letter's own margin and its faint edge let the ink begin up to 3 pixels after
        // the text's start.
        EXPECT_LE (ink.getX(), c.expectedX + 3) << c.name;
        EXPECT_LE (ink.getRight(), c.expectedX + tw + 1) << c.name;
    }
}

TEST_F (TitleBar, LongTitleIsCutWithAnEllipsisInsideTheSpace)
{
    const juce::String longTitle ("WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW");

    // The title is wider than the space, so centring and left alignment both make it start at 20.
    for (auto onLeft : { false, true })
    {
        const auto bar = titleBar (longTitle, 20, 150, onLeft, true);
        const auto ink = titleInk (bar);

        EXPECT_NEAR (ink.getX(), 20, 2) << onLeft;
        // The space ends at 20 + 150 = 170, and the ellipsis must fit inside it too.
        EXPECT_LE (ink.getRight(), 170) << onLeft;

        // The cut end is dots on the baseline; the letters reach up to the cap height.
        const auto topOfInk = [&] (int fromX, int toX)
        {
            // Gives the topmost row with ink between the two columns, or barH if there is none.
            const auto reference = titleBar ({}, 6, 300, true, true);
            for (int y = 0; y < barH; ++y)
                for (int x = fromX; x < toX; ++x)
                    if (Pixels::difference (bar.getPixelAt (x, y), reference.getPixelAt (x, y)) > 30)
                        return y;
            return barH;
        };

        EXPECT_LT (topOfInk (ink.getX(), ink.getX() + 8), barH / 2) << onLeft;
        // The last 8 columns have no ink in the upper half, so the title ends in dots and not in a
        // letter cut through.
        EXPECT_GT (topOfInk (ink.getRight() - 8, ink.getRight()), barH / 2) << onLeft;
    }
}

TEST_F (TitleBar, InactiveWindowsHaveALighterTitleAndAFadedIcon)
{
    // An opaque, single-colour icon makes the fading measurable at one pixel.
    juce::Image icon (juce::Image::ARGB, 10, 10, true);
    icon.clear (icon.getBounds(), juce::Colours::red);

    const juce::String title ("Help");
    const auto darkest = [] (const juce::Image& bar)
    {
        // The lowest brightness in the whole bar. The gradient is the same in both states and a
        // red icon has full brightness, so a difference in this minimum comes from the title text.
        auto least = 1.0f;
        for (int y = 0; y < barH; ++y)
            for (int x = 0; x < barW; ++x)
                least = juce::jmin (least, bar.getPixelAt (x, y).getBrightness());
        return least;
    };

    const auto active = titleBar (title, 6, 300, false, true, &icon);
    const auto inactive = titleBar (title, 6, 300, false, false, &icon);

    EXPECT_LT (darkest (active), darkest (inactive) - 0.1f);

    // The icon, 16 high and 20 wide with its gap, starts the centred title.
    const auto textX = (barW - juce::jmin (300, titleWidth (title) + 20)) / 2;
    // Ten columns in is inside the 16-wide icon, and row 13 is half-way down the bar. An active
    // window shows the icon's red unchanged.
    EXPECT_EQ (active.getPixelAt (textX + 10, 13), juce::Colours::red);
    EXPECT_NE (inactive.getPixelAt (textX + 10, 13), juce::Colours::red);
    // The faded icon is 60 % opaque over the bar. The bar's own red is read in the same row at
    // column 2, clear of icon and title, which works because the gradient changes only from top to
    // bottom.
    EXPECT_NEAR (inactive.getPixelAt (textX + 10, 13).getRed(), 0.6 * 255 + 0.4 * inactive.getPixelAt (2, 13).getRed(), 3);
}

TEST_F (TitleBar, IsDrawnFromTheWindowsOwnColours)
{
    TemplateDocumentWindow window ("Reflashor", Palette::windowBackground, Palette::windowTitleBar, juce::DocumentWindow::allButtons, false);
    // An ordinary JUCE window, which has no title-bar colour of its own to offer.
    juce::DocumentWindow plain ("plain", Palette::windowBackground, juce::DocumentWindow::allButtons, false);

    EXPECT_EQ (window.getTitleBarColour(), Palette::windowTitleBar);
    EXPECT_EQ (TemplateDocumentWindow::titleBarColourOf (window), Palette::windowTitleBar);

    // Goes through the look-and-feel method that takes a window, so the colours must be found from
    // the window and are not passed in as in titleBar.
    const auto templateBar = Pixels::render (barW, barH, [&] (auto& g) { lf.drawDocumentWindowTitleBar (window, g, barW, barH, 6, 300, nullptr, false); });
    const auto plainBar = Pixels::render (barW, barH, [&] (auto& g) { lf.drawDocumentWindowTitleBar (plain, g, barW, barH, 6, 300, nullptr, false); });

    // Column 2 lies before the title space, which starts at 6, so no letter can cover the pixels
    // read here.
    EXPECT_TRUE (Pixels::isNear (templateBar.getPixelAt (2, 0), Palette::windowTitleBar, 8));
    EXPECT_TRUE (Pixels::isNear (templateBar.getPixelAt (2, barH - 1), Palette::windowBackground, 8));

    // A window without a title-bar colour gets a plain bar of its background.
    EXPECT_TRUE (Pixels::isNear (plainBar.getPixelAt (2, 0), Palette::windowBackground, 1));
}
