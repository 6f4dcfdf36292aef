/*
 * Draws glossy shapes by building one outline path and painting it in layers. Painters with flat
 * flags turn them into four corner flags through addOutline, and buildCornerPath appends the
 * closed rectangle that is then filled and stroked. The sheen shape takes a single gradient fill;
 * the pill takes a body, shaded ends and a highlight before its outline, and that order decides
 * what covers what. A size too small for the line returns before anything is drawn.
 */
#include "lookandfeel/GlassShapes.h"

namespace GlassShapes
{
    namespace
    {
        constexpr float pi = juce::MathConstants<float>::pi;

        /** Adds the outline of a rectangle whose corners are rounded unless one of
            their sides is flat.
        */
        void addOutline (juce::Path& path, float x, float y, float width, float height, float cornerSize,
                         bool flatOnLeft, bool flatOnRight, bool flatOnTop, bool flatOnBottom)
        {
            buildCornerPath (path, x, y, width, height, cornerSize,
                             ! (flatOnLeft || flatOnTop),
                             ! (flatOnRight || flatOnTop),
                             ! (flatOnLeft || flatOnBottom),
                             ! (flatOnRight || flatOnBottom));
        }
    }

    //==============================================================================
    void buildCornerPath (juce::Path& path,
                          float x, float y, float width, float height, float cornerSize,
                          bool roundTopLeft, bool roundTopRight,
                          bool roundBottomLeft, bool roundBottomRight)
    {
        // addArc takes the box of the whole ellipse, so a corner of radius 10 needs a box 20 wide.
        // Nothing here limits cornerSize: the callers below keep it to half the shorter side, or
        // the arcs of neighbouring corners would overlap.
        const auto c2 = cornerSize * 2.0f;

        if (roundTopLeft)
        {
            path.startNewSubPath (x, y + cornerSize);
            // Angles run clockwise from twelve o'clock: 1.5 pi is the left edge and 2 pi the top,
            // so the arc ends where the top side begins.
            path.addArc (x, y, c2, c2, pi * 1.5f, pi * 2.0f);
        }
        else
        {
            path.startNewSubPath (x, y);
        }

        if (roundTopRight)
        {
            path.lineTo (x + width - cornerSize, y);
            path.addArc (x + width - c2, y, c2, c2, 0.0f, pi * 0.5f);
        }
        else
        {
            path.lineTo (x + width, y);
        }

        if (roundBottomRight)
        {
            path.lineTo (x + width, y + height - cornerSize);
            path.addArc (x + width - c2, y + height - c2, c2, c2, pi * 0.5f, pi);
        }
        else
        {
            path.lineTo (x + width, y + height);
        }

        if (roundBottomLeft)
        {
            path.lineTo (x + cornerSize, y + height);
            path.addArc (x, y + height - c2, c2, c2, pi, pi * 1.5f);
        }
        else
        {
            path.lineTo (x, y + height);
        }

        path.closeSubPath();
    }

    //==============================================================================
    void paintSheenShape (juce::Graphics& g,
                          float x, float y, float width, float height, float maxCornerSize,
                          juce::Colour baseColour, float strokeWidth,
                          bool flatOnLeft, bool flatOnRight, bool flatOnTop, bool flatOnBottom)
    {
        // With a stroke of 0.4, a side below 0.44 is refused. The tests against zero still matter
        // when strokeWidth is negative.
        if (width <= strokeWidth * 1.1f || height <= strokeWidth * 1.1f || width <= 0.0f || height <= 0.0f)
            return;

        // Half of each side is the largest radius whose arcs still fit; a maxCornerSize of 0 gives
        // a plain rectangle.
        const auto cornerSize = juce::jmin (maxCornerSize, width * 0.5f, height * 0.5f);

        juce::Path outline;
        addOutline (outline, x, y, width, height, cornerSize, flatOnLeft, flatOnRight, flatOnTop, flatOnBottom);

        // The jump between the stops at 0.5 and 0.51 is the sheen line.
        juce::ColourGradient fill (baseColour.overlaidWith (juce::Colours::white.withAlpha (0.0f)), 0.0f, y,
                                   baseColour.overlaidWith (juce::Colours::blue.withAlpha (0.03f)), 0.0f, y + height,
                                   false);
        fill.addColour (0.5, baseColour.overlaidWith (juce::Colours::white.withAlpha (0.2f)));
        fill.addColour (0.51, baseColour.overlaidWith (juce::Colours::blue.withAlpha (0.07f)));

        g.setGradientFill (fill);
        g.fillPath (outline);

        g.setColour (juce::Colours::black.withAlpha (0.5f));
        g.strokePath (outline, juce::PathStrokeType (strokeWidth));
    }

    //==============================================================================
    void paintGlassOrb (juce::Graphics& g,
                        float x, float y, float diameter,
                        juce::Colour colour, float outlineThickness)
    {
        juce::LookAndFeel_V2::drawGlassSphere (g, x, y, diameter, colour, outlineThickness);
    }

    //==============================================================================
    void paintGlassPill (juce::Graphics& g,
                         float x, float y, float width, float height,
                         juce::Colour colour, float outlineThickness,
                         bool flatOnLeft, bool flatOnRight, bool flatOnTop, bool flatOnBottom)
    {
        // Also refuses empty sizes for a negative outline: the end radius below
        // divides by the height.
        if (width <= outlineThickness || height <= outlineThickness || width <= 0.0f || height <= 0.0f)
            return;

        const auto ix = (int) x;
        const auto iy = (int) y;
        const auto iw = (int) width;
        const auto ih = (int) height;

        const auto cornerSize = juce::jmin (width * 0.5f, height * 0.5f);
        // Depth of the shaded ends. At 100 by 20 the radius is 10 and the edge 15; at 10 by 20 the
        // radius is 5 and the second term adds 10 for the straight upright part, giving 25.
        const auto edge = height * 0.75f + (height - cornerSize * 2.0f);
        const auto iedge = (int) edge;

        juce::Path outline;
        addOutline (outline, x, y, width, height, cornerSize, flatOnLeft, flatOnRight, flatOnTop, flatOnBottom);

        const auto dark = colour.darker (0.2f);

        {
            juce::ColourGradient body (dark, 0.0f, y, dark, 0.0f, y + height, false);
            body.addColour (0.03, colour.withMultipliedAlpha (0.3f));
            body.addColour (0.4, colour);
            body.addColour (0.97, colour.withMultipliedAlpha (0.3f));

            g.setGradientFill (body);
            g.fillPath (outline);
        }

        // A radial gradient centred at a distance of edge from the left end: clear at the centre,
        // dark at the end. For radius 10 and edge 15 the stops fall at 0.67 and 0.83, so shading
        // starts 5 units from the end and deepens over the last 2.5.
        juce::ColourGradient ends (juce::Colours::transparentBlack, x + edge, y + height * 0.5f,
                                   dark, x, y + height * 0.5f,
                                   true);
        ends.addColour (1.0 - (cornerSize * 0.5f) / edge, juce::Colours::transparentBlack);
        ends.addColour (1.0 - (cornerSize * 0.25f) / edge, dark.withMultipliedAlpha (0.3f));

        // A flat top or bottom squares a corner of this end too, so such a shape gets no end
        // shading.
        if (! (flatOnLeft || flatOnTop || flatOnBottom))
        {
            const juce::Graphics::ScopedSaveState state (g);
            g.setGradientFill (ends);
            g.reduceClipRegion (ix, iy, iedge, ih);
            g.fillPath (outline);
        }

        if (! (flatOnRight || flatOnTop || flatOnBottom))
        {
            // The same gradient serves the right end once both its points are mirrored; the stops
            // depend only on the distance between them, which stays edge.
            ends.point1.setX (x + width - edge);
            ends.point2.setX (x + width);

            const juce::Graphics::ScopedSaveState state (g);
            g.setGradientFill (ends);
            // The saved state ends the clip with the block, so the highlight and outline reach the
            // whole shape. Truncating x and width can lose almost a pixel each; the 2 extra
            // columns cover that.
            g.reduceClipRegion (ix + iw - iedge, iy, iedge + 2, ih);
            g.fillPath (outline);
        }

        {
            const auto leftIndent = flatOnLeft ? 0.0f : cornerSize * 0.4f;
            const auto rightIndent = flatOnRight ? 0.0f : cornerSize * 0.4f;

            juce::Path highlight;
            addOutline (highlight,
                        x + leftIndent, y + cornerSize * 0.1f,
                        width - leftIndent - rightIndent, height * 0.4f,
                        cornerSize * 0.4f,
                        flatOnLeft, flatOnRight, flatOnTop, flatOnBottom);

            // brighter (10) brings any colour close to white but keeps its alpha, so a transparent
            // pill gets no visible highlight.
            g.setGradientFill (juce::ColourGradient (colour.brighter (10.0f), 0.0f, y + height * 0.06f,
                                                     juce::Colours::transparentWhite, 0.0f, y + height * 0.4f,
                                                     false));
            g.fillPath (highlight);
        }

        // Alpha is capped at full: 0xb2 (178) times 1.5 would be 267 and becomes 255.
        g.setColour (colour.darker (0.4f).withMultipliedAlpha (1.5f));
        g.strokePath (outline, juce::PathStrokeType (outlineThickness));
    }

    void paintFocusRing (juce::Graphics& g,
                         float x, float y, float width, float height,
                         juce::Colour colour, float thickness,
                         bool flatOnLeft, bool flatOnRight, bool flatOnTop, bool flatOnBottom)
    {
        // The line is centred on its path: the path runs half a line inside the
        // one-pixel margin.
        const auto inset = 1.0f + thickness * 0.5f;
        // With thickness 2 the inset is 2: an area 40 wide gives a path 36 wide, and the line
        // covers the pixels from 1 to 3 at the left.
        const auto w = width - 2.0f * inset;
        const auto h = height - 2.0f * inset;

        // At w equal to thickness the two opposite strokes would meet and leave no hole.
        if (thickness <= 0.0f || w <= thickness || h <= thickness)
            return;

        juce::Path ring;
        addOutline (ring, x + inset, y + inset, w, h, juce::jmin (w, h) * 0.5f,
                    flatOnLeft, flatOnRight, flatOnTop, flatOnBottom);

        g.setColour (colour);
        g.strokePath (ring, juce::PathStrokeType (thickness));
    }
}
