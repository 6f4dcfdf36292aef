#pragma once

#include "interfaces/hid/DeviceProblem.h"

#include <cstdint>
#include <vector>

class HidPlatform;

/** The HID devices present, and for each product whether the updater can use
    it and, if not, why and what to do: what `list` shows and `update` chooses from.

    A product is opened and closed again to find out; nothing is sent to it.
*/
struct ProductSurvey
{
    struct Entry
    {
        juce::String path;
        std::uint16_t vendorId = 0, productId = 0;
        bool identified = false; ///< the identifiers could be learnt
        bool isProduct = false;
        DeviceProblem problem; ///< for a product: none when it can be used

        bool isUsable() const noexcept { return isProduct && ! problem.exists(); }
    };

    /** Looks at every HID device index the interface searches (0 to 126). */
    static std::vector<Entry> take (HidPlatform& platform, std::uint16_t vendorId, std::uint16_t productId);

    /** The problem of an open() that failed, from the platform's own account of it. */
    static DeviceProblem problemOfFailedOpen (HidPlatform& platform, const juce::String& path);

    /** The entry's line for `list`: its path, then "usable" or the reason and the fix. */
    static juce::String describe (const Entry& entry);

    /** A kind's stable word for --json ("permission", "in-use", ...). */
    static juce::String kindName (DeviceProblem::Kind kind);
};
