#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A title-bar button: a grey disc carrying a coloured glass orb with a dark
    symbol on it.

    The symbol is drawn from one path while the button is off and from another
    while it is toggled on (a maximise button shows the restore shape while its
    window is full screen). Each path is scaled to fit, so its units do not matter.
*/
class GlassWindowButton : public juce::Button
{
public:
    /** Makes a button that keeps copies of the colour and both symbol paths. */
    GlassWindowButton (const juce::String& name,
                       juce::Colour buttonColour,
                       const juce::Path& glyph,
                       const juce::Path& toggledGlyph);

    ~GlassWindowButton() override;

    //==============================================================================
    /** The orb's colour. */
    juce::Colour getButtonColour() const noexcept { return buttonColour; }

    /** The symbol shown while the button is not toggled on. */
    const juce::Path& getGlyph() const noexcept { return glyph; }

    /** The symbol shown while the button is toggled on. */
    const juce::Path& getToggledGlyph() const noexcept { return toggledGlyph; }

    //==============================================================================
    /** An X of two bars 0.35 thick across the unit square. */
    static juce::Path createCloseGlyph();

    /** One horizontal bar 0.25 thick across the unit square. */
    static juce::Path createMinimiseGlyph();

    /** A plus of two bars 0.25 thick across the unit square. */
    static juce::Path createMaximiseGlyph();

    /** Two overlapping window frames: a whole one towards the bottom right and the
        visible part of one behind it towards the top left, as a filled outline.
    */
    static juce::Path createRestoreGlyph();

    //==============================================================================
    /** Paints the disc, the orb and the symbol. Public so that a picture of the
        button in a given state can be made without a mouse.
    */
    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    //==============================================================================
    const juce::Colour buttonColour;
    const juce::Path glyph, toggledGlyph;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlassWindowButton)
};
