/*
 * Feeds byte streams to a SequenceMatcher and checks at which indexes the sequence completes and
 * how many bytes remain matched at the end.
 */
#include "protocols/SequenceMatcher.h"

#include <gtest/gtest.h>

#include <vector>

TEST (SequenceMatcher, AdvancesOnTheExpectedByteAndDropsTheOneThatBreaksAMatch)
{
    const std::uint8_t expected[] = { 0xF0, 0x01, 0xF7 };
    // A byte that breaks a match is not tried again as a new start. In F0 F0 01 F7 the second F0
    // resets the count to 0, so 01 and F7 find nothing to continue.
    const struct { const char* name; std::vector<std::uint8_t> stream; std::vector<size_t> completions; int matchedAtEnd; } cases[] = {
        { "alone",                      { 0xF0, 0x01, 0xF7 },                   { 2 },    0 },
        { "after noise, twice",         { 0x05, 0xF0, 0x01, 0xF7, 0xF0, 0x01, 0xF7 }, { 3, 6 }, 0 },
        { "false start: F0 F0 drops the second F0", { 0xF0, 0xF0, 0x01, 0xF7 },  {},       0 },
        { "broken then clean",          { 0xF0, 0x02, 0xF0, 0x01, 0xF7 },       { 4 },    0 },
        { "partial at the end",         { 0x7F, 0xF0, 0x01 },                   {},       2 },
    };
    for (const auto& c : cases)
    {
        SequenceMatcher matcher (expected, 3);
        std::vector<size_t> completions;
        for (size_t i = 0; i < c.stream.size(); ++i)
            if (matcher.feed (c.stream[i]))
                completions.push_back (i);
        EXPECT_EQ (completions, c.completions) << c.name;
        EXPECT_EQ (matcher.getMatched(), c.matchedAtEnd) << c.name;
    }
}
