#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>

/** A bounded first-in first-out queue of bytes for one producer thread and one
    consumer thread.

    A ring with last index N has N + 1 storage positions and holds at most N
    bytes: one position stays free so that a full ring can be told from an empty
    one. The positions are published with release/acquire ordering, so the
    producer and the consumer may be different threads without a lock. The
    storage is allocated once, by the constructor.
*/
class ByteRing
{
public:
    /** Creates an empty ring holding at most lastIndex bytes; a take from the
        empty ring returns emptyValue.
    */
    explicit ByteRing (std::uint16_t lastIndex = 999, std::uint8_t emptyValue = 0);

    //==============================================================================
    /** Producer: appends a byte; false (and nothing stored) when the ring is full. */
    bool push (std::uint8_t byte) noexcept;

    /** Producer: how many more bytes push() will store for certain. */
    int getFreeSpace() const noexcept;

    /** Producer: drops every byte pushed so far. The consumer skips them at its
        next take; bytes pushed afterwards are kept.
    */
    void discardWaiting() noexcept;

    //==============================================================================
    /** Consumer: takes the oldest byte, or returns the empty value when there is none. */
    std::uint8_t take() noexcept;

    /** Consumer: takes the oldest byte into `byte`; false when there is none. Unlike
        isEmpty() followed by take(), this can't be overtaken by a discard between the two.
    */
    bool take (std::uint8_t& byte) noexcept;

    /** Consumer: true when no byte is waiting. */
    bool isEmpty() noexcept;

    /** The most bytes the ring holds. */
    int getCapacity() const noexcept { return (int) lastIndex; }

private:
    //==============================================================================
    std::uint16_t advance (std::uint16_t position) const noexcept { return position == lastIndex ? 0 : (std::uint16_t) (position + 1); }
    std::uint16_t getReadPosition (std::uint16_t& writeSeen) noexcept;

    juce::HeapBlock<std::uint8_t> storage;
    const std::uint16_t lastIndex;
    const std::uint8_t emptyValue;

    std::atomic<std::uint16_t> writePosition { 0 }, readPosition { 0 };

    // A discard request from the producer: a sequence number in the high half and
    // the write position at the time of the request in the low half, in one word
    // so the consumer sees both together.
    std::atomic<std::uint32_t> discardMark { 0 };
    std::uint32_t discardSeen = 0; // the consumer's own: the last sequence it has carried out

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ByteRing)
};
