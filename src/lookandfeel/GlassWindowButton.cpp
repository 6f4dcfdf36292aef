/*
 * Paints a round title-bar button from the outside in: a grey disc, a glass orb two pixels inside
 * it, the symbol, then the focus ring back over the disc. paintButton narrows one running x, y and
 * d at each step, so later steps depend on the order of the earlier ones. The symbol factories
 * return filled outlines, because the symbol is drawn with fillPath.
 */
#include "lookandfeel/GlassWindowButton.h"

#include "lookandfeel/GlassShapes.h"
#include "lookandfeel/Palette.h"
#include "lookandfeel/TemplateLookAndFeel.h"

GlassWindowButton::GlassWindowButton (const juce::String& name,
                                      juce::Colour colour,
                                      const juce::Path& normalGlyph,
                                      const juce::Path& glyphWhenToggled)
    : juce::Button (name)
    , buttonColour (colour)
    , glyph (normalGlyph)
    , toggledGlyph (glyphWhenToggled)
{
}

GlassWindowButton::~GlassWindowButton() = default;

//==============================================================================
namespace
{
    /** Bars of one thickness, each a filled rectangle centred on its line. */
    juce::Path bars (float thickness, std::initializer_list<juce::Line<float>> lines)
    {
        juce::Path p;

        for (const auto& line : lines)
            p.addLineSegment (line, thickness);

        return p;
    }
}

juce::Path GlassWindowButton::createCloseGlyph()
{
    return bars (0.35f, { { 0.0f, 0.0f, 1.0f, 1.0f }, { 1.0f, 0.0f, 0.0f, 1.0f } });
}

juce::Path GlassWindowButton::createMinimiseGlyph()
{
    return bars (0.25f, { { 0.0f, 0.5f, 1.0f, 0.5f } });
}

juce::Path GlassWindowButton::createMaximiseGlyph()
{
    return bars (0.25f, { { 0.5f, 0.0f, 0.5f, 1.0f }, { 0.0f, 0.5f, 1.0f, 0.5f } });
}

juce::Path GlassWindowButton::createRestoreGlyph()
{
    // In a 100-unit space: the back window is an open polyline that stops where
    // the front window's frame begins, so stroking it leaves the front one whole.
    juce::Path frames;
    frames.startNewSubPath (45.0f, 100.0f);
    frames.lineTo (0.0f, 100.0f);
    frames.lineTo (0.0f, 0.0f);
    frames.lineTo (100.0f, 0.0f);
    frames.lineTo (100.0f, 45.0f);
    frames.addRectangle (45.0f, 45.0f, 100.0f, 100.0f);

    juce::Path outline;
    // The button fills its symbols, so the polylines have to become a filled outline 30 units
    // thick; butt ends keep the back window from running past its end points.
    juce::PathStrokeType (30.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt)
        .createStrokedPath (outline, frames);
    return outline;
}

//==============================================================================
void GlassWindowButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // Down without highlighted stays at 0.55. Being disabled halves the result, so 0.55 becomes
    // 0.275.
    auto alpha = shouldDrawButtonAsHighlighted ? (shouldDrawButtonAsDown ? 1.0f : 0.8f) : 0.55f;

    if (! isEnabled())
        alpha *= 0.5f;

    const auto width = (float) getWidth();
    const auto height = (float) getHeight();

    // The disc is centred along the longer side.
    float x = 0.0f, y = 0.0f, d = 0.0f;

    if (width < height)
    {
        // A 30 by 40 button gets d = 30 and y = 5; after the 5 per cent margin the disc is 27
        // across at (1.5, 6.5), and the orb 23 across at (3.5, 8.5).
        d = width;
        y = (height - width) * 0.5f;
    }
    else
    {
        d = height;
        x = (width - height) * 0.5f;
    }

    x += d * 0.05f;
    y += d * 0.05f;
    d *= 0.9f;

    g.setGradientFill (juce::ColourGradient (juce::Colour::greyLevel (0.9f).withAlpha (alpha), 0.0f, y + d,
                                             juce::Colour::greyLevel (0.6f).withAlpha (alpha), 0.0f, y,
                                             false));
    g.fillEllipse (x, y, d, d);

    x += 2.0f;
    y += 2.0f;
    d -= 4.0f;

    GlassShapes::paintGlassOrb (g, x, y, d, buttonColour.withAlpha (alpha), 1.0f);

    const auto& symbol = getToggleState() ? toggledGlyph : glyph;

    // On a tiny button d can drop to zero or below once the 4 pixels are taken off, which leaves
    // no box to fit the symbol into.
    if (! symbol.isEmpty() && d > 0.0f)
    {
        g.setColour (juce::Colours::black.withAlpha (alpha * 0.6f));
        // Keeping proportions leaves the minimise bar a quarter as high as it is wide instead of
        // stretching it to a square.
        g.fillPath (symbol, symbol.getTransformToScaleToFit (x + d * 0.3f, y + d * 0.3f, d * 0.4f, d * 0.4f, true));
    }

    // Around the orb, over the disc's rim.
    if (hasKeyboardFocus (true))
        GlassShapes::paintFocusRing (g, x - 2.0f, y - 2.0f, d + 4.0f, d + 4.0f,
                                     Palette::keyboardFocus, TemplateLookAndFeel::focusRingThickness,
                                     false, false, false, false);
}
