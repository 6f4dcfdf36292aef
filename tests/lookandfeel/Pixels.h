#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <functional>

/** Small helpers for drawing tests: render into a software image and read pixels back. */
namespace Pixels
{
    /** An ARGB image filled with one colour (transparent by default). */
    inline juce::Image blank (int w, int h, juce::Colour fill = juce::Colours::transparentBlack)
    {
        juce::Image image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
        image.clear (image.getBounds(), fill);
        return image;
    }

    /** Renders a drawing into a fresh image. */
    inline juce::Image render (int w, int h, const std::function<void (juce::Graphics&)>& draw,
                               juce::Colour fill = juce::Colours::transparentBlack)
    {
        auto image = blank (w, h, fill);
        juce::Graphics g (image);
        draw (g);
        return image;
    }

    inline juce::uint8 alpha (const juce::Image& image, int x, int y)
    {
        return image.getPixelAt (x, y).getAlpha();
    }

    /** The largest channel difference between two colours, alpha included. */
    inline int difference (juce::Colour a, juce::Colour b)
    {
        return juce::jmax (std::abs ((int) a.getAlpha() - (int) b.getAlpha()),
                           std::abs ((int) a.getRed() - (int) b.getRed()),
                           std::abs ((int) a.getGreen() - (int) b.getGreen()),
                           std::abs ((int) a.getBlue() - (int) b.getBlue()));
    }

    inline bool isNear (juce::Colour a, juce::Colour b, int tolerance)
    {
        return difference (a, b) <= tolerance;
    }

    /** How many pixels differ between two images of the same size. */
    inline int countDifferences (const juce::Image& a, const juce::Image& b, int tolerance = 0)
    {
        int count = 0;

        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (difference (a.getPixelAt (x, y), b.getPixelAt (x, y)) > tolerance)
                    ++count;

        return count;
    }

    /** The bounds of the pixels that differ from a reference image (empty if none). */
    inline juce::Rectangle<int> differingArea (const juce::Image& image, const juce::Image& reference, int tolerance = 0)
    {
        juce::Rectangle<int> area;
        bool any = false;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (difference (image.getPixelAt (x, y), reference.getPixelAt (x, y)) > tolerance)
                {
                    const juce::Rectangle<int> pixel (x, y, 1, 1);
                    area = any ? area.getUnion (pixel) : pixel;
                    any = true;
                }

        return area;
    }

    /** The bounds of the pixels that are not fully transparent. */
    inline juce::Rectangle<int> inkArea (const juce::Image& image)
    {
        return differingArea (image, blank (image.getWidth(), image.getHeight()));
    }
}
