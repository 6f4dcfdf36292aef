#pragma once

// The main unit's messages as the product expects them, built the way the
// protocol builds them, for tests, benchmarks and fuzzers alike.
#include "protocols/MDeckProtocolClass.h"

#include <BuildSettings.h>

#include <cstdint>
#include <vector>

namespace TestSupport
{
    /** The bytes packed seven bits to a byte by the protocol's own packer, in a
        buffer of exactly the length the packing asks for.
    */
    inline std::vector<std::uint8_t> packedSevenBit (std::vector<std::uint8_t> bytes)
    {
        const auto n = (int) bytes.size();
        bytes.resize ((size_t) (n + (n + 6) / 7));
        bytes.resize ((size_t) MDeckProtocolClass::packSevenBit (bytes.data(), n));
        return bytes;
    }

    /** F0, the maker's identifier, 7F 55 51, the command, the payload as given, F7. */
    inline std::vector<std::uint8_t> mainUnitMessage (std::uint8_t command, const std::vector<std::uint8_t>& payload = {})
    {
        const auto* id = BuildSettings::sysexManufacturerId;
        std::vector<std::uint8_t> m { 0xF0, id[0], id[1], id[2], 0x7F, 0x55, 0x51, command };

        for (auto b : payload) // (an insert here trips a false -Warray-bounds of GCC 12)
            m.push_back (b);

        m.push_back (0xF7);
        return m;
    }

    /** The data block message that carries these image bytes. */
    inline std::vector<std::uint8_t> dataBlockMessage (const std::vector<std::uint8_t>& imageBytes)
    {
        return mainUnitMessage (MDeckProtocolClass::dataBlock, packedSevenBit (imageBytes));
    }
}
