// The SysEx file check and split, fed arbitrary files, against a byte-by-byte
// model of the same rules, under a few limits of the longest message allowed.
//   input: the file, as it is (the seeds are the tests' SysEx files)
#include "FuzzCheck.h"
#include "protocols/SysexFile.h"

#include <cstring>
#include <vector>

namespace
{
    constexpr std::uint8_t start = 0xF0, end = 0xF7;

    /** The same rules as a state machine: inside a message from an F0 to the next F7. */
    SysexFile::Problem model (const std::uint8_t* data, std::uint32_t size, std::uint32_t maxLength,
                              std::vector<SysexFile::Message>& messages)
    {
        bool inside = false;
        std::uint32_t from = 0;

        for (std::uint32_t i = 0; i < size; ++i)
        {
            if (! inside && data[i] == start)
            {
                inside = true;
                from = i;
            }
            else if (inside && data[i] == end)
            {
                inside = false;

                if (i - from + 1 > maxLength)
                    return SysexFile::Problem::messageTooLong;

                messages.push_back ({ from, i - from + 1 });
            }
        }

        if (inside)
            return SysexFile::Problem::unterminatedMessage;

        return messages.empty() ? SysexFile::Problem::noMessage : SysexFile::Problem::none;
    }

    /** The split against the model, and what its messages must be. */
    void checkSplit (const std::uint8_t* data, std::uint32_t size, std::uint32_t maxLength)
    {
        std::vector<SysexFile::Message> messages { { 1, 2 } }; // stale content must go
        const auto problem = SysexFile::split (data, size, maxLength, messages);

        std::vector<SysexFile::Message> expected;
        const auto expectedProblem = model (data, size, maxLength, expected);
        FUZZ_CHECK (problem == expectedProblem);

        if (problem != SysexFile::Problem::none)
            return;

        FUZZ_CHECK (messages.size() == expected.size());
        std::uint32_t previousEnd = 0;

        for (size_t i = 0; i < messages.size(); ++i)
        {
            const auto& m = messages[i];
            FUZZ_CHECK (m.offset == expected[i].offset && m.length == expected[i].length);
            FUZZ_CHECK (m.length >= 2 && m.length <= maxLength);
            FUZZ_CHECK (m.offset >= previousEnd && m.offset + m.length <= size);
            FUZZ_CHECK (data[m.offset] == start && data[m.offset + m.length - 1] == end);
            FUZZ_CHECK (std::memchr (data + m.offset, end, m.length - 1) == nullptr);
            FUZZ_CHECK (std::memchr (data + previousEnd, start, m.offset - previousEnd) == nullptr);
            previousEnd = m.offset + m.length;
        }

        FUZZ_CHECK (std::memchr (data + previousEnd, start, size - previousEnd) == nullptr);
    }

    // The USB interface's limit, limits a short message meets, and none.
    constexpr std::uint32_t maxLengths[] = { 1, 2, 8, 999, 0xFFFFFFFFu };
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* input, std::size_t inputSize)
{
    // The file in a buffer of exactly its size, so a read past its end is caught.
    const std::vector<std::uint8_t> file (input, input + inputSize);
    const auto* data = file.empty() ? nullptr : file.data();

    for (auto maxLength : maxLengths)
        checkSplit (data, (std::uint32_t) file.size(), maxLength);

    return 0;
}
