#pragma once

#include <cstdint>
#include <vector>

/** Cuts a SysEx firmware file into its F0 … F7 messages, before anything is sent.

    A message runs from an F0 to the first F7 after it (a second F0 inside does
    not start a new one). Bytes outside messages are skipped. A file is refused
    when a message has no F7 before the end of the file, when a message is
    longer than maxMessageLength, or when it holds no message at all.
*/
struct SysexFile
{
    struct Message
    {
        std::uint32_t offset;   ///< where its F0 stands
        std::uint32_t length;   ///< F0 to F7 inclusive
    };

    enum class Problem
    {
        none,
        noMessage,
        unterminatedMessage,
        messageTooLong
    };

    /** Scans the bytes; on success, messages lists every message in file order. */
    static Problem split (const std::uint8_t* data, std::uint32_t size,
                          std::uint32_t maxMessageLength, std::vector<Message>& messages);
};
