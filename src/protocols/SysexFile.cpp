/*
 * Scans the data once, pairing each F0 with the next F7 and resuming after it. The first problem
 * ends the scan, and messages found before it stay in the list, so check the result first.
 */
#include "protocols/SysexFile.h"

#include <algorithm>

SysexFile::Problem SysexFile::split (const std::uint8_t* data, std::uint32_t size,
                                     std::uint32_t maxMessageLength, std::vector<Message>& messages)
{
    messages.clear();

    if (data == nullptr)
        return Problem::noMessage;

    const auto* end = data + size;
    const auto* position = data;

    while ((position = std::find (position, end, std::uint8_t (0xF0))) != end)
    {
        const auto* terminator = std::find (position + 1, end, std::uint8_t (0xF7));

        if (terminator == end)
            return Problem::unterminatedMessage;

        // The 1 counts the F7 itself: F0 at 4 and F7 at 9 make 6.
        const auto length = (std::uint32_t) (terminator - position) + 1;

        if (length > maxMessageLength)
            return Problem::messageTooLong;

        messages.push_back ({ (std::uint32_t) (position - data), length });
        position = terminator + 1;
    }

    return messages.empty() ? Problem::noMessage : Problem::none;
}
