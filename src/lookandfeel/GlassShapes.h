#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The glossy shapes the look and feel draws with.

    Each painter draws at once in the context's current coordinates, keeps no
    state and leaves the context's colour or brush changed. The four "flat" flags
    of a shape square off the corners on that side: a corner is rounded only when
    neither of its two sides is flat.

    The orb is the framework's glass sphere. The pill and the sheen shape are our
    own: their corners are true quarter circles (arcs from buildCornerPath), where
    the framework's glass lozenge rounds its corners with Bezier curves and drops
    the highlight's side indents on a pill that is flat on top, and the framework
    keeps its sheen-style button shape private.
*/
namespace GlassShapes
{
    /** Appends one closed sub-path: the rectangle walked clockwise from its top-left
        corner, each corner either square or a quarter circle of radius cornerSize.
        The flags come in reading order; the walk takes bottom-right before bottom-left.
    */
    void buildCornerPath (juce::Path& path,
                          float x, float y, float width, float height, float cornerSize,
                          bool roundTopLeft, bool roundTopRight,
                          bool roundBottomLeft, bool roundBottomRight);

    /** A band shaded from top to bottom with a sheen line across its middle and a
        dark outline. Draws nothing unless both sides exceed 1.1 times the stroke.
    */
    void paintSheenShape (juce::Graphics& g,
                          float x, float y, float width, float height, float maxCornerSize,
                          juce::Colour baseColour, float strokeWidth,
                          bool flatOnLeft, bool flatOnRight, bool flatOnTop, bool flatOnBottom);

    /** A shaded ball with a highlight, a dark rim and an outline. Draws nothing unless
        the diameter exceeds the outline thickness.
    */
    void paintGlassOrb (juce::Graphics& g,
                        float x, float y, float diameter,
                        juce::Colour colour, float outlineThickness);

    /** A capsule (or a bar, where flat) with shaded rounded ends, a top highlight and
        an outline. Draws nothing unless both sides exceed the outline thickness.
    */
    void paintGlassPill (juce::Graphics& g,
                         float x, float y, float width, float height,
                         juce::Colour colour, float outlineThickness,
                         bool flatOnLeft, bool flatOnRight, bool flatOnTop, bool flatOnBottom);

    /** The keyboard focus ring of a control whose shape fills the area: a line of
        the given thickness whose outer edge runs one pixel inside the area, with
        corners rounded as a pill's (square where flat). Nothing reaches outside
        the area, so a control that shows it keeps its size. Draws nothing when
        the area is too small to hold it.
    */
    void paintFocusRing (juce::Graphics& g,
                         float x, float y, float width, float height,
                         juce::Colour colour, float thickness,
                         bool flatOnLeft, bool flatOnRight, bool flatOnTop, bool flatOnBottom);
}
