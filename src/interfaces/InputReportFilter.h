#pragma once

#include "interfaces/ByteRing.h"

#include <cstdint>

/** Takes the message bytes out of an input report.

    A report is its identifier byte and a payload with no length: unused payload
    bytes are filler (0xFF), and since messages never hold 0xFF every 0xFF is
    dropped wherever it stands.
*/
struct InputReportFilter
{
    static constexpr std::uint8_t filler = 0xff;

    /** Appends the payload of the length-byte report (identifier first) to the
        ring without its filler; a byte that finds the ring full is lost.
        Returns how many bytes the ring took.
    */
    static int appendPayload (const std::uint8_t* report, int length, ByteRing& ring) noexcept;
};
