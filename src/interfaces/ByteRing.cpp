/*
 * Passes bytes between two threads by letting each side store only its own position. The producer
 * writes a byte and then publishes the write position; the consumer reads the byte and then
 * publishes the read position, which frees the slot. A discard is only a request: the consumer
 * carries it out in getReadPosition(), which both takes and isEmpty() go through.
 */
#include "interfaces/ByteRing.h"

ByteRing::ByteRing (std::uint16_t last, std::uint8_t empty)
    : storage ((size_t) last + 1, true),
      lastIndex (last),
      emptyValue (empty)
{
    jassert (last > 0);
}

//==============================================================================
bool ByteRing::push (std::uint8_t byte) noexcept
{
    const auto write = writePosition.load (std::memory_order_relaxed);
    const auto next = advance (write);

    if (next == readPosition.load (std::memory_order_acquire))
        return false;

    storage[write] = byte;
    writePosition.store (next, std::memory_order_release);
    return true;
}

int ByteRing::getFreeSpace() const noexcept
{
    const int write = writePosition.load (std::memory_order_relaxed);
    const int read = readPosition.load (std::memory_order_acquire);
    const int size = (int) lastIndex + 1;
    // Adding the size keeps the difference positive after a wrap: with last index 999, write 5 and
    // read 990 give 15 used and 984 free.
    const int used = (write - read + size) % size;
    return (int) lastIndex - used;
}

void ByteRing::discardWaiting() noexcept
{
    // A changed number marks a new request, even at an unchanged write position. It wraps from
    // 65535 to 0.
    const auto sequence = ((discardMark.load (std::memory_order_relaxed) >> 16) + 1) & 0xffffu;
    const auto write = writePosition.load (std::memory_order_relaxed);
    discardMark.store ((sequence << 16) | write, std::memory_order_release);
}

//==============================================================================
std::uint16_t ByteRing::getReadPosition (std::uint16_t& writeSeen) noexcept
{
    // The write position is read before the mark: if it already shows bytes pushed
    // after a discard request, the request is visible too, so the consumer never
    // takes a byte that a later discard would move it back before.
    for (;;)
    {
        writeSeen = writePosition.load (std::memory_order_acquire);
        const auto mark = discardMark.load (std::memory_order_acquire);
        const auto sequence = mark >> 16;

        if (sequence == discardSeen)
            return readPosition.load (std::memory_order_relaxed);

        discardSeen = sequence;
        // Go round again, because writeSeen may be older than the mark: with 3 seen and a mark at
        // 5, an empty ring would look as if it held bytes.
        readPosition.store ((std::uint16_t) (mark & 0xffffu), std::memory_order_release);
    }
}

std::uint8_t ByteRing::take() noexcept
{
    std::uint8_t byte;
    return take (byte) ? byte : emptyValue;
}

bool ByteRing::take (std::uint8_t& byte) noexcept
{
    std::uint16_t write;
    const auto read = getReadPosition (write);

    if (read == write)
        return false;

    byte = storage[read];
    readPosition.store (advance (read), std::memory_order_release);
    return true;
}

bool ByteRing::isEmpty() noexcept
{
    std::uint16_t write;
    return getReadPosition (write) == write;
}
