#pragma once

#include <juce_graphics/juce_graphics.h>

/** The program's fixed colours, each named once here and used by name everywhere. */
namespace Palette
{
    /** Every document window of the program: the background fills the window, and
        the title bar shades from the title-bar colour down to the background.
    */
    const juce::Colour windowBackground { 0xffeff2f3 };
    const juce::Colour windowTitleBar   { 0xff3273a1 };

    /** The orbs of the title-bar buttons: minimise in the window's background, close
        in its title-bar blue, maximise in a grey between them.
    */
    const juce::Colour minimiseButton = windowBackground;
    const juce::Colour maximiseButton { 0xff9299a5 };
    const juce::Colour closeButton    = windowTitleBar;

    /** Grey 0xff808080 at alpha 0.7: outlines, highlights and the default button colour. */
    const juce::Colour translucentGrey { 0xb2808080 };

    /** The ring that marks the control with the keyboard focus: the title-bar blue
        darkened, so that it stands out on the pale window and on every button colour.
    */
    const juce::Colour keyboardFocus = windowTitleBar.darker (0.8f);

    /** The update button while the device is connected, and while it is not: the
        framework's green and red, each brightened by 0.99.
    */
    const juce::Colour deviceConnected    = juce::Colours::green.brighter (0.99f);
    const juce::Colour deviceNotConnected = juce::Colours::red.brighter (0.99f);
}
