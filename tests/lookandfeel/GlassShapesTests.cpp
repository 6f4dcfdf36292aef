/*
 * Paints glass pills, orbs and sheen shapes into small off-screen images and checks chosen pixels,
 * so that the look is pinned down by rules and not by stored pictures. A check asks whether
 * anything was painted, how opaque a pixel is, or how far two pixels differ; the corner path is
 * asked directly which points it contains. Images start out transparent unless a background is
 * passed, so an unpainted corner reads as alpha 0. The tests share one constant colour and no
 * changing state, so their order does not matter.
 */
#include "lookandfeel/GlassShapes.h"
#include "lookandfeel/Pixels.h"

#include <gtest/gtest.h>

using namespace GlassShapes;

namespace
{
    // Opaque, so a fully covered pixel can reach alpha 255.
    const juce::Colour blueGrey (0xff4080c0);
}

TEST (GlassShapes, ShapesNoLargerThanTheirOutlineDrawNothing)
{
    // The limits are tried from both sides. For pills and orbs a size equal to the outline still
    // draws nothing: 1.5 wide with a 1.5 outline is empty, 2.0 wide is not. The sheen needs more
    // than 1.1 outlines, so 2.2 high with an outline of 2 is empty as well. The negative outline
    // shows that a zero size is refused even though 0 is greater than -1.
    const struct
    {
        const char* name;
        std::function<void (juce::Graphics&)> draw;
        bool draws;
    } cases[] = {
        { "pill as wide as its outline", [] (auto& g) { paintGlassPill (g, 2, 2, 1.5f, 20, blueGrey, 1.5f, false, false, false, false); }, false },
        { "pill narrower than its outline", [] (auto& g) { paintGlassPill (g, 2, 2, 1.0f, 20, blueGrey, 1.5f, true, true, true, true); }, false },
        { "pill as high as its outline", [] (auto& g) { paintGlassPill (g, 2, 2, 20, 1.0f, blueGrey, 1.0f, false, false, false, false); }, false },
        { "pill just wider than its outline", [] (auto& g) { paintGlassPill (g, 2, 2, 2.0f, 20, blueGrey, 1.5f, false, false, false, false); }, true },
        { "pill of zero size, negative outline", [] (auto& g) { paintGlassPill (g, 2, 2, 0.0f, 0.0f, blueGrey, -1.0f, false, false, false, false); }, false },
        { "orb as large as its outline", [] (auto& g) { paintGlassOrb (g, 2, 2, 2.0f, blueGrey, 2.0f); }, false },
        { "orb larger than its outline", [] (auto& g) { paintGlassOrb (g, 2, 2, 3.0f, blueGrey, 2.0f); }, true },
        { "sheen 1.1 strokes wide", [] (auto& g) { paintSheenShape (g, 2, 2, 1.1f, 20, 0, blueGrey, 1.0f, true, true, true, true); }, false },
        { "sheen 1.1 strokes high", [] (auto& g) { paintSheenShape (g, 2, 2, 20, 2.2f, 0, blueGrey, 2.0f, true, true, true, true); }, false },
        { "sheen a little over 1.1 strokes", [] (auto& g) { paintSheenShape (g, 2, 2, 1.3f, 20, 0, blueGrey, 1.0f, true, true, true, true); }, true },
    };

    for (const auto& c : cases)
    {
        const auto image = Pixels::render (30, 30, c.draw);
        EXPECT_EQ (! Pixels::inkArea (image).isEmpty(), c.draws) << c.name;
    }
}

// Here a true flag rounds a corner, the opposite sense to the pill's flags, where true makes a
// side flat.
TEST (GlassShapes, CornerPathHasTheRectanglesBoundsAndRoundsTheFlaggedCorners)
{
    // Every combination of the four flags, which arrive as top-left, top-right,
    // bottom-left, bottom-right.
    for (int flags = 0; flags < 16; ++flags)
    {
        // Bit 0 is top-left and bit 3 bottom-right: flags 5 (binary 0101) rounds both left corners
        // and leaves the right ones square.
        const bool tl = flags & 1, tr = flags & 2, bl = flags & 4, br = flags & 8;

        juce::Path path;
        buildCornerPath (path, 10, 20, 100, 50, 10, tl, tr, bl, br);

        // Rounding must not shrink the bounds, as the straight parts of the sides still reach the
        // rectangle's edges: 10 + 100 = 110 and 20 + 50 = 70.
        const auto bounds = path.getBounds();
        EXPECT_NEAR (bounds.getX(), 10.0f, 1e-3f) << flags;
        EXPECT_NEAR (bounds.getY(), 20.0f, 1e-3f) << flags;
        EXPECT_NEAR (bounds.getRight(), 110.0f, 1e-3f) << flags;
        EXPECT_NEAR (bounds.getBottom(), 70.0f, 1e-3f) << flags;

        // A point just inside each corner lies outside a rounded corner only.
        EXPECT_EQ (path.contains (11, 21), ! tl) << flags;
        // With radius 10 the top-right arc is centred at (100, 30). The point (109, 21) is 9 away
        // in both directions, about 12.7 in all, and so falls outside the arc.
        EXPECT_EQ (path.contains (109, 21), ! tr) << flags;
        EXPECT_EQ (path.contains (11, 69), ! bl) << flags;
        EXPECT_EQ (path.contains (109, 69), ! br) << flags;

        // The centre and two points half a unit inside the top and left edges, midway between
        // corners, must be filled whatever the flags.
        EXPECT_TRUE (path.contains (60, 45)) << flags;
        EXPECT_TRUE (path.contains (60, 20.5f)) << flags;
        EXPECT_TRUE (path.contains (10.5f, 45)) << flags;
    }
}

// A corner is square as soon as one of the two sides meeting there is flat, and an end is shaded
// only while both of its corners are round. A flat top therefore squares two corners and also
// takes the shading from both ends.
TEST (GlassShapes, PillCornersAndEndShadingFollowItsFlatSides)
{
    constexpr int w = 60, h = 20;

    const struct
    {
        const char* name;
        // Same order as the last four arguments of paintGlassPill: left, right, top, bottom.
        bool left, right, top, bottom;
        bool squareTopLeft, squareTopRight, squareBottomLeft, squareBottomRight;
        bool leftShaded, rightShaded;
    } cases[] = {
        { "round on all sides", false, false, false, false, false, false, false, false, true, true },
        { "flat on all four sides", true, true, true, true, true, true, true, true, false, false },
        { "flat on top only", false, false, true, false, true, true, false, false, false, false },
        { "flat on bottom only", false, false, false, true, false, false, true, true, false, false },
        { "flat on the left", true, false, false, false, true, false, true, false, false, true },
        { "flat on the right", false, true, false, false, false, true, false, true, true, false },
    };

    for (const auto& c : cases)
    {
        const auto image = Pixels::render (w, h, [&] (auto& g)
                                           { paintGlassPill (g, 0, 0, (float) w, (float) h, blueGrey, 1.0f,
                                                             c.left, c.right, c.top, c.bottom); });

        // The pill fills the image exactly, so its corners are the image's corner pixels.
        const struct { int x, y; bool square; } corners[] = {
            { 0, 0, c.squareTopLeft }, { w - 1, 0, c.squareTopRight }, { 0, h - 1, c.squareBottomLeft }, { w - 1, h - 1, c.squareBottomRight }
        };

        // A square corner covers the corner pixel; a rounded one leaves it empty.
        for (const auto& corner : corners)
        {
            const auto alpha = Pixels::alpha (image, corner.x, corner.y);
            EXPECT_TRUE (corner.square ? alpha > 128 : alpha == 0)
                << c.name << " corner " << corner.x << ", " << corner.y << " alpha " << (int) alpha;
        }

        // The body is shaded only from top to bottom: away from the ends and below
        // the highlight, a row is one colour unless an end is shaded.
        const auto middle = image.getPixelAt (w / 2, h / 2);
        // Column 2 lies inside the 1-pixel outline but close enough to the end to catch its
        // shading. A difference of up to 4 counts as the same colour, which leaves room for
        // rounding.
        EXPECT_EQ (Pixels::difference (image.getPixelAt (2, h / 2), middle) > 4, c.leftShaded) << c.name;
        // Column 57 is the mirror image of column 2 in a 60-pixel row.
        EXPECT_EQ (Pixels::difference (image.getPixelAt (w - 3, h / 2), middle) > 4, c.rightShaded) << c.name;
    }
}

TEST (GlassShapes, PillFlatOnAllSidesIsAnEvenBarWithAFullWidthHighlight)
{
    // With an outline of 1, columns 1 to 58 and rows 1 to 18 are the inside. The comparison there
    // is exact and stops at the first mismatch, which avoids hundreds of reports for one cause.
    constexpr int w = 60, h = 20;
    const auto image = Pixels::render (w, h, [] (auto& g)
                                       { paintGlassPill (g, 0, 0, (float) w, (float) h, blueGrey, 1.0f, true, true, true, true); });

    // Inside the outline every column is the same, the highlight's rows included.
    for (int y = 1; y < h - 1; ++y)
        for (int x = 1; x < w - 1; ++x)
            ASSERT_EQ (image.getPixelAt (x, y), image.getPixelAt (w / 2, y)) << x << ", " << y;

    // The highlight brightens the upper part.
    EXPECT_GT (image.getPixelAt (w / 2, 3).getBrightness(), image.getPixelAt (w / 2, 15).getBrightness());
}

TEST (GlassShapes, TransparentColoursLeaveTheImageUntouched)
{
    const auto background = juce::Colour (0xff336699);
    const auto untouched = Pixels::blank (60, 30, background);
    // Red and green are set while alpha is zero, so any step that drops the alpha would leave
    // visible orange.
    const auto invisible = juce::Colour (0x00ff8000);

    // The first pill has round ends with shading, the second is flat on the left and top, so both
    // kinds of body are tried.
    const std::function<void (juce::Graphics&)> drawings[] = {
        [&] (auto& g) { paintGlassPill (g, 2, 2, 50, 20, invisible, 1.5f, false, false, false, false); },
        [&] (auto& g) { paintGlassPill (g, 2, 2, 50, 20, invisible, 1.5f, true, false, true, false); },
    };

    // Not a single pixel may differ from the plain background.
    for (const auto& draw : drawings)
        EXPECT_EQ (Pixels::countDifferences (Pixels::render (60, 30, draw, background), untouched), 0);
}

TEST (GlassShapes, OrbIsABallWithABrightTopAndADarkRim)
{
    // The ball touches all four edges of the image, so its radius is 20 around (20, 20) and the
    // corner pixel, about 27.6 away, stays empty.
    const auto image = Pixels::render (40, 40, [] (auto& g) { paintGlassOrb (g, 0, 0, 40, blueGrey, 1.0f); });

    EXPECT_EQ (Pixels::alpha (image, 0, 0), 0);
    EXPECT_EQ (Pixels::alpha (image, 20, 20), 255);
    EXPECT_GT (image.getPixelAt (20, 5).getBrightness(), image.getPixelAt (20, 20).getBrightness());
    // Both pixels are in the middle row, at the same height in the ball, so the difference comes
    // from the distance to the rim.
    EXPECT_LT (image.getPixelAt (2, 20).getBrightness(), image.getPixelAt (12, 20).getBrightness());
}

TEST (GlassShapes, PillHighlightStopsShortOfItsRoundSidesOnlyEvenWhenFlatOnTop)
{
    // Flat on top, the body is the same in every column of a row and no end is
    // shaded: only the highlight can make the row's ends differ from its middle.
    constexpr int w = 60, h = 20, row = 3;

    // The right side is round in both rows and serves as the control: its end must differ from the
    // middle each time, while the left end follows the flag.
    const struct
    {
        const char* name;
        bool flatOnLeft;
    } cases[] = { { "round left side", false }, { "flat left side", true } };

    for (const auto& c : cases)
    {
        const auto image = Pixels::render (w, h, [&] (auto& g)
                                           { paintGlassPill (g, 0, 0, (float) w, (float) h, blueGrey, 1.0f,
                                                             c.flatOnLeft, false, true, false); });

        const auto middle = image.getPixelAt (w / 2, row);
        // A highlight that reaches the flat left side makes column 2 match the middle; beside a
        // round side it stops short and the body shows through.
        EXPECT_EQ (Pixels::difference (image.getPixelAt (2, row), middle) > 4, ! c.flatOnLeft) << c.name;
        EXPECT_GT (Pixels::difference (image.getPixelAt (w - 3, row), middle), 4) << c.name;
    }
}

TEST (GlassShapes, SheenShapeHasALineAcrossItsMiddle)
{
    // A neutral grey has equal red, green and blue, so any surplus of blue further down must come
    // from the tint.
    const auto base = juce::Colour (0xff808080);
    const auto image = Pixels::render (40, 40, [&] (auto& g) { paintSheenShape (g, 0, 0, 40, 40, 0, base, 0.5f, true, true, true, true); });

    // Lightest just above the middle, then a step down to a bluish tint.
    const auto above = image.getPixelAt (20, 19);
    // Rows 19 and 21 lie on either side of the middle at y = 20; row 20, where the step begins, is
    // left out.
    const auto below = image.getPixelAt (20, 21);
    EXPECT_GT (above.getBrightness(), below.getBrightness() + 0.05f);
    EXPECT_GT (below.getBlue(), below.getRed());
    // Near the top the shape still has almost its base colour, so the lightness builds up towards
    // the middle.
    EXPECT_TRUE (Pixels::isNear (image.getPixelAt (20, 1), base, 3));
}
