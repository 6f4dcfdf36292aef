#include "interfaces/ByteRing.h"

#include <gtest/gtest.h>

#include <thread>

TEST (ByteRing, HoldsLastIndexBytesInOrderAcrossTheWrap)
{
    ByteRing ring (999, 0);
    EXPECT_TRUE (ring.isEmpty());
    EXPECT_EQ (ring.take(), 0); // the empty value
    std::uint8_t byte = 0x55;
    EXPECT_FALSE (ring.take (byte));

    // Move the positions near the end of the storage first, so the fill wraps.
    for (int i = 0; i < 990; ++i)
        ring.push (1);
    for (int i = 0; i < 990; ++i)
        ring.take();

    for (int i = 0; i < 999; ++i)
        ASSERT_TRUE (ring.push ((std::uint8_t) i)) << i;

    EXPECT_EQ (ring.getFreeSpace(), 0);
    EXPECT_FALSE (ring.push (0x55)); // full: nothing stored

    for (int i = 0; i < 999; ++i)
        ASSERT_EQ (ring.take(), (std::uint8_t) i) << i;

    EXPECT_TRUE (ring.isEmpty());
    EXPECT_EQ (ring.getFreeSpace(), 999);

    ByteRing other (3, 0xee);
    EXPECT_EQ (other.take(), 0xee);
}

TEST (ByteRing, DiscardDropsOnlyWhatWasPushedBefore)
{
    ByteRing ring (9, 0);
    ring.push (1);
    ring.push (2);
    ring.discardWaiting();
    ring.push (3);

    EXPECT_EQ (ring.take(), 3);
    EXPECT_TRUE (ring.isEmpty());

    ring.discardWaiting(); // on an empty ring: nothing to drop
    ring.push (4);
    EXPECT_EQ (ring.take(), 4);
}

TEST (ByteRing, OneProducerAndOneConsumerThreadWithDiscards)
{
    // Generation g pushes its bytes (all equal to g) after a discard; the consumer
    // must see every generation's bytes contiguously, never an older one after a
    // newer one, and the last generation whole.
    constexpr int generations = 200, perGeneration = 3000;
    ByteRing ring (999, 0xff);
    std::atomic<bool> done { false };

    std::thread producer ([&]
    {
        for (int g = 0; g < generations; ++g)
        {
            if (g > 0 && g % 2 == 0)
                ring.discardWaiting();

            for (int i = 0; i < perGeneration; ++i)
                while (! ring.push ((std::uint8_t) g))
                    std::this_thread::yield();
        }

        done = true;
    });

    int last = -1, countOfLast = 0;
    bool ordered = true;

    for (;;)
    {
        const bool finished = done;

        std::uint8_t taken;

        while (ring.take (taken))
        {
            const int b = taken;

            if (b < last)
                ordered = false;

            countOfLast = b == last ? countOfLast + 1 : 1;
            last = b;
        }

        if (finished)
            break;

        std::this_thread::yield();
    }

    producer.join();
    EXPECT_TRUE (ordered);
    EXPECT_EQ (last, generations - 1);
    EXPECT_EQ (countOfLast, perGeneration);
}
