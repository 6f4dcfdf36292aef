// The HidDevice contract against the Windows backend under wine. Wine's own HID
// mouse is the device: no peer can send it reports or take its output, so the
// cases (or parts) that need one are skipped; the rest (identifiers, lengths,
// busy and out-of-range slots, refused writes, waits with nothing in flight,
// cancel, destruction with reads pending or cancelled, absent paths) run
// against the real overlapped I/O.
#include "interfaces/hid/HidDeviceContract.h"
#include "interfaces/hid/windows/WindowsHidPlatform.h"

namespace
{
    constexpr std::uint16_t wineVendorId = 0x845e, wineMouseProductId = 0x0001;

    HidDeviceUnderTest openWineMouse()
    {
        HidDeviceUnderTest d;
        auto platform = std::make_shared<WindowsHidPlatform>();

        for (const auto& path : platform->enumerateDevicePaths())
        {
            if (path.isEmpty())
                continue;

            auto device = platform->open (path);
            std::uint16_t vendorId = 0, productId = 0;

            if (device == nullptr || ! device->getIdentifiers (vendorId, productId)
                || vendorId != wineVendorId || productId != wineMouseProductId)
                continue;

            // Wine's descriptor sets the lengths; the cases check that they stay as read.
            if (! device->getReportLengths (d.inputLength, d.outputLength))
                continue;

            d.device = std::move (device);
            d.vendorId = vendorId;
            d.productId = productId;
            break;
        }

        d.keptAlive = platform;
        return d;
    }

    const HidBackend wineBackend {
        "WindowsWineMouse",
        openWineMouse,
        [] { return std::make_unique<WindowsHidPlatform>(); },
        "\\\\?\\hid#vid_fff0&pid_ffff#absent#{4d1e55b2-f16f-11cf-88cb-001111000030}"
    };
}

INSTANTIATE_TEST_SUITE_P (Windows, HidDeviceContract, ::testing::Values (wineBackend), HidDeviceContract::name);
