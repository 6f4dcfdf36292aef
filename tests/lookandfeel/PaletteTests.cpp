/*
 * Compares the listed palette colours with literal ARGB values, so that a changed shade or alpha
 * shows up by name.
 */
#include "lookandfeel/Palette.h"

#include <gtest/gtest.h>

TEST (Palette, HoldsTheProgramsColours)
{
    const struct
    {
        const char* name;
        juce::Colour colour;
        // Alpha comes first. The translucent grey is the one entry here that isn't opaque: 0xb2 is
        // 178 of 255, about 0.7.
        juce::uint32 argb;
    } cases[] = {
        { "window background", Palette::windowBackground, 0xffeff2f3 },
        { "window title bar", Palette::windowTitleBar, 0xff3273a1 },
        { "minimise button", Palette::minimiseButton, 0xffeff2f3 },
        { "maximise button", Palette::maximiseButton, 0xff9299a5 },
        { "close button", Palette::closeButton, 0xff3273a1 },
        { "translucent grey", Palette::translucentGrey, 0xb2808080 },
        { "device connected", Palette::deviceConnected, 0xff7ebf7e },
        { "device not connected", Palette::deviceNotConnected, 0xffff7e7e },
    };

    for (const auto& c : cases)
        EXPECT_EQ (c.colour.getARGB(), c.argb) << c.name;
}
