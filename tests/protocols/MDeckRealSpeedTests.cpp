// One whole main-unit update at the shipped program's own timings, through the USB
// interface, against a virtual M-Deck paced like a full-speed device: about 80 s.
#include "TestSupport.h"
#include "firmware/FirmwareImage.h"
#include "interfaces/HIDUSBInterfaceClass.h"
#include "interfaces/hid/VirtualDeviceFixture.h"
#include "protocols/MDeckProtocolClass.h"

#include <BuildSettings.h>
#include <gtest/gtest.h>

TEST (MDeckRealSpeed, AWholeUpdateAtTheRealPace)
{
    VirtualDeviceFixture bus;
    VirtualMDeck::Options options;
    options.paced = true;
    options.part1BurnMs = 3000;
    auto deck = bus.plugInMDeck (options);

    HIDUSBInterfaceClass usb (BuildSettings::usbVendorId, BuildSettings::usbProductId);
    ASSERT_TRUE (usb.isConnected());
    FirmwareImage image;
    MDeckProtocolClass protocol (&usb, &image);

    protocol.startUpdate();
    ASSERT_TRUE (TestSupport::pumpUntil ([&] { return ! protocol.isThreadRunning(); }, 180000));
    TestSupport::pumpMessages (50);

    EXPECT_EQ (protocol.getProgress(), 1.0);
    EXPECT_EQ (protocol.getStatusText(), "Power off when the PLT-4 red power led is blinking");

    const auto rebuilt = deck->getImage();
    ASSERT_EQ (rebuilt.size(), (size_t) image.getSize());
    EXPECT_TRUE (std::equal (rebuilt.begin(), rebuilt.end(), image.getData()));

    const auto messages = deck->getMessages();
    ASSERT_EQ (messages.size(), 1u + 20850u + 1u + 1u + 1u); // 00, the blocks, 04, one 05, 06
    for (const auto& m : messages)
        ASSERT_TRUE (m.wellFormed) << m.problem;

    // The stages follow each other at the specified pace: the upload is bound by one
    // report per 1 ms frame, then 9.6 s of part 1 before the first status request,
    // then 48 s of part 2 after the part-2 start.
    const auto at = [&] (int command) {
        for (const auto& m : messages)
            if (m.command == command)
                return m.timeMs;
        return -1.0;
    };
    const auto uploadMs = at (0x04) - at (0x00);
    EXPECT_GE (uploadMs, 20852.0);
    EXPECT_GE (at (0x05) - at (0x04), 9600.0 - 50.0);
    std::cout << "upload phase: " << uploadMs << " ms\n";
}
