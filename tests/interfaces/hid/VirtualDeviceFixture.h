#pragma once

#include "interfaces/hid/virtual/VirtualHidPlatform.h"
#include "interfaces/hid/virtual/VirtualMDeck.h"

#include <BuildSettings.h>

/** Installs a fresh virtual HID platform, with nothing plugged in, as the
    process's current platform for as long as it lives, and puts the previous
    one back afterwards. Create it before the interface and let it go after.
*/
struct VirtualDeviceFixture
{
    VirtualDeviceFixture()
    {
        auto created = std::make_unique<VirtualHidPlatform>();
        platform = created.get();
        previous = HidPlatform::setCurrent (std::move (created));
    }

    ~VirtualDeviceFixture()
    {
        HidPlatform::setCurrent (std::move (previous));
    }

    /** Plugs in an M-Deck at an index, or at the lowest free one. */
    std::shared_ptr<VirtualMDeck> plugInMDeck (VirtualMDeck::Options options = {}, int index = -1)
    {
        auto deck = std::make_shared<VirtualMDeck> (std::move (options));
        platform->plugIn (deck, index);
        return deck;
    }

    /** Plugs in a HID device that isn't the product (a keyboard, say). */
    std::shared_ptr<VirtualHidPeripheral> plugInOtherDevice (int index = -1)
    {
        auto other = std::make_shared<VirtualHidPeripheral> ((std::uint16_t) (BuildSettings::usbVendorId ^ 0x0101), (std::uint16_t) 0x0001);
        platform->plugIn (other, index);
        return other;
    }

    VirtualHidPlatform* platform = nullptr;
    std::unique_ptr<HidPlatform> previous;
};
