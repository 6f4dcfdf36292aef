/*
 * Copies a report's bytes after its identifier into the ring, counting those it accepts.
 */
#include "interfaces/InputReportFilter.h"

int InputReportFilter::appendPayload (const std::uint8_t* report, int length, ByteRing& ring) noexcept
{
    int stored = 0;

    for (int i = 1; i < length; ++i)
        if (report[i] != filler && ring.push (report[i]))
            ++stored;

    return stored;
}
