// The data-block packing against the virtual M-Deck's unpacking: arbitrary image
// bytes go out as the protocol sends them (an upload start, data blocks of up to
// 24 bytes that never cross the header's end, an upload end), in output reports
// as the interface writes them, and the device must rebuild exactly those bytes.
//   input: a count k (0 to 7), k block sizes (1 to 24, used in turn; none: 24), then the image
#include "FuzzCheck.h"
#include "support/MainUnitMessages.h"
#include "interfaces/hid/virtual/VirtualHidPlatform.h"
#include "interfaces/hid/virtual/VirtualMDeck.h"
#include "protocols/MDeckProtocolClass.h"

#include <algorithm>
#include <vector>

namespace
{
    using Bytes = std::vector<std::uint8_t>;

    /** One message in output reports: identifier 0, up to 64 bytes, 0xFF filler. */
    void write (HidDevice& device, const Bytes& message)
    {
        for (size_t from = 0; from < message.size(); from += 64)
        {
            std::uint8_t report[VirtualHidPeripheral::maxReportLength];
            std::fill (std::begin (report), std::end (report), std::uint8_t (0xFF));
            report[0] = 0;
            const auto n = std::min<size_t> (64, message.size() - from);
            std::copy (message.begin() + (std::ptrdiff_t) from, message.begin() + (std::ptrdiff_t) (from + n), report + 1);

            auto result = device.startWrite (report, (int) sizeof (report));

            if (result == HidDevice::Transfer::pending)
                result = device.waitForWrite (500);

            FUZZ_CHECK (result == HidDevice::Transfer::completed);
        }
    }
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* input, std::size_t size)
{
    if (size == 0)
        return 0;

    const auto numSizes = (size_t) (input[0] % 8);

    if (size < 1 + numSizes)
        return 0;

    std::vector<int> blockSizes;

    for (size_t i = 0; i < numSizes; ++i)
        blockSizes.push_back (1 + input[1 + i] % MDeckProtocolClass::blockSize);

    if (blockSizes.empty())
        blockSizes.push_back (MDeckProtocolClass::blockSize);

    const Bytes image (input + 1 + numSizes, input + size);

    VirtualHidPlatform platform;
    auto deck = std::make_shared<VirtualMDeck>();
    platform.plugIn (deck);
    const auto device = platform.open (platform.enumerateDevicePaths().front());
    FUZZ_CHECK (device != nullptr);

    // The header and the body go in separate runs of blocks, as the protocol sends them.
    const auto headerLength = (size_t) std::max (0, VirtualMDeck::getHeaderLength (image));
    write (*device, TestSupport::mainUnitMessage (MDeckProtocolClass::uploadStart));
    size_t sent = 0, numBlocks = 0;

    while (sent < image.size())
    {
        const auto runEnd = sent < headerLength ? std::min (headerLength, image.size()) : image.size();
        const auto n = std::min ((size_t) blockSizes[numBlocks % blockSizes.size()], runEnd - sent);

        // Packed by the protocol's packer in a buffer of exactly the size it asks for.
        const auto message = TestSupport::dataBlockMessage (Bytes (image.begin() + (std::ptrdiff_t) sent, image.begin() + (std::ptrdiff_t) (sent + n)));
        FUZZ_CHECK (message.size() == MDeckProtocolClass::messageHeaderLength + n + (n + 6) / 7 + 1);
        FUZZ_CHECK ((int) message.size() <= MDeckProtocolClass::maxMessageLength);
        write (*device, message);

        sent += n;
        ++numBlocks;
    }

    write (*device, TestSupport::mainUnitMessage (MDeckProtocolClass::uploadEnd));

    const auto messages = deck->getMessages();
    FUZZ_CHECK (messages.size() == numBlocks + 2);

    for (const auto& m : messages)
    {
        if (! m.wellFormed)
            std::fprintf (stderr, "message refused: %s\n", m.problem.toRawUTF8());

        FUZZ_CHECK (m.wellFormed && m.isMainUnit);
    }

    FUZZ_CHECK (deck->getImage() == image);
    FUZZ_CHECK (deck->getStage() == VirtualMDeck::Stage::burningPart1);
    return 0;
}
