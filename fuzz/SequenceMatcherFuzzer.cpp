// The reply matcher fed an arbitrary byte stream, against a model written from
// the rule itself: an attempt runs while the stream follows the sequence; the
// byte that breaks it is dropped and the next attempt starts after it.
//   input: a length byte (1 to 16), the expected sequence, then the stream
#include "FuzzCheck.h"
#include "protocols/SequenceMatcher.h"

#include <algorithm>
#include <vector>

namespace
{
    struct Outcome
    {
        std::vector<size_t> completions; // stream positions of the bytes that completed the sequence
        std::vector<int> matchedAfter;   // the partial match after each byte
    };

    Outcome model (const std::uint8_t* expected, int length, const std::uint8_t* stream, size_t size)
    {
        Outcome out;
        size_t attempt = 0;

        while (attempt < size)
        {
            int k = 0;

            while (attempt + (size_t) k < size && k < length && stream[attempt + (size_t) k] == expected[k])
            {
                out.matchedAfter.push_back (k + 1 == length ? 0 : k + 1);
                ++k;
            }

            if (k == length)
            {
                out.completions.push_back (attempt + (size_t) k - 1);
                attempt += (size_t) k;
            }
            else if (attempt + (size_t) k < size)
            {
                out.matchedAfter.push_back (0); // the breaking byte: dropped, not a new start
                attempt += (size_t) k + 1;
            }
            else
            {
                attempt = size;
            }
        }

        return out;
    }
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* input, std::size_t inputSize)
{
    if (inputSize < 1)
        return 0;

    const int length = 1 + input[0] % 16;

    if (inputSize < 1 + (size_t) length)
        return 0;

    const std::vector<std::uint8_t> expected (input + 1, input + 1 + length);
    const std::vector<std::uint8_t> stream (input + 1 + length, input + inputSize);

    const auto reference = model (expected.data(), length, stream.data(), stream.size());
    FUZZ_CHECK (reference.matchedAfter.size() == stream.size());

    SequenceMatcher matcher (expected.data(), length);
    std::vector<size_t> completions;

    for (size_t i = 0; i < stream.size(); ++i)
    {
        if (matcher.feed (stream[i]))
            completions.push_back (i);

        FUZZ_CHECK (matcher.getMatched() == reference.matchedAfter[i]);
    }

    FUZZ_CHECK (completions == reference.completions);

    // Every completion ends a real occurrence of the sequence in the stream.
    for (auto position : completions)
        FUZZ_CHECK (position + 1 >= (size_t) length
                    && std::equal (expected.begin(), expected.end(), stream.begin() + (std::ptrdiff_t) (position + 1 - (size_t) length)));

    return 0;
}
