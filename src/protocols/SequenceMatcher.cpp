/*
 * Keeps only the matched count between calls, so a sequence may arrive spread over many reads.
 */
#include "protocols/SequenceMatcher.h"

#include <cassert>

SequenceMatcher::SequenceMatcher (const std::uint8_t* expectedBytes, int numBytes) noexcept
    : expected (expectedBytes), length (numBytes)
{
    assert (expected != nullptr && length > 0);
}

bool SequenceMatcher::feed (std::uint8_t byte) noexcept
{
    if (byte != expected[matched])
    {
        matched = 0; // the byte that broke a partial match is dropped
        return false;
    }

    if (++matched < length)
        return false;

    // Without this reset the next call would read expected[length], past the end.
    matched = 0;
    return true;
}
