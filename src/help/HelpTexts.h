#pragma once

#include <juce_core/juce_core.h>

/** The load-procedure help text of each product.

    Each text is a sequence of lines, each ending in one line feed. A text is
    built once, on first use, and lives until the program ends.
*/
namespace HelpTexts
{
    /** The M-Deck's text: 16 lines, the last one pointing to its release-notes page. */
    const juce::String& mDeck();

    /** The Corvane Loudspeaker System Manager's text: 21 lines, no release notes. */
    const juce::String& corvane();

    /** The Tindra's text: 22 lines, the last one pointing to the maker's home page. */
    const juce::String& tindra();

    /** The Pellion Rack's text: the Tindra's with the product's name in its place. */
    const juce::String& pellionRack();

    /** The Ostrel Bass Amplifier's text: the Tindra's, with the lines that speak
        of the product's socket and of rebooting it written for the amplifier.
    */
    const juce::String& bassAmplifier();

    /** The Harlo's text: the M-Deck's without the MIDI warning, pointing to the
        Harlo's release-notes page.
    */
    const juce::String& harlo();
}
