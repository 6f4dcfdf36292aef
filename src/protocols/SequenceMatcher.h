#pragma once

#include <cstdint>

/** Looks for one byte sequence in a stream of bytes fed to it one at a time.

    A byte equal to the next expected byte extends the partial match. Any other
    byte ends the partial match and is dropped: it is not tried as the start of
    a new match, so a sequence right after a false start (F0 F0 ...) is missed.
    The reply wait of the main-unit protocol reads the device this way.
*/
class SequenceMatcher
{
public:
    /** Matches the length bytes at expected, which must outlive the matcher. */
    SequenceMatcher (const std::uint8_t* expected, int length) noexcept;

    /** Takes the next byte of the stream; true when it completes the sequence,
        after which matching starts afresh.
    */
    bool feed (std::uint8_t byte) noexcept;

    /** How many bytes of the sequence the stream has matched so far. */
    int getMatched() const noexcept     { return matched; }

private:
    const std::uint8_t* const expected;
    const int length;
    int matched = 0;
};
