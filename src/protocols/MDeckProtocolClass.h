#pragma once

#include "protocols/ProtocolBaseClass.h"

#include <array>
#include <cstdint>

/** Uploads the built-in image to the main unit and drives it through its two burn stages.

    Every message is F0, the maker's three-byte identifier, 7F 55 51, a command,
    its 7-bit payload and F7, and goes to the interface in one sendBytes call.
    The image travels in data blocks of 24 bytes packed into 7-bit groups; the
    only reply read is the status reply between the burn stages.

    The update is abandoned (progress 0.0, the error text) when a message can't be
    sent, when no status reply comes, and on a stop request after any data block,
    status request or burn step. Only the protocol's own AbandonUpdate does that:
    any other exception is a fault, logged and left to escape the thread body.
*/
class MDeckProtocolClass : public ProtocolBaseClass
{
public:
    /** Renames the image's product "M-Deck". */
    MDeckProtocolClass (InterfaceBaseClass* deviceInterface, FirmwareImage* image);

    /** Asks the thread to stop and waits for it up to 2000 ms. */
    ~MDeckProtocolClass() override;

    /** One whole update. */
    void run() override;

    //==============================================================================
    /** Packs numBytes bytes in place into groups of a high-bit byte and up to seven
        bytes with their top bit cleared. The buffer must hold numBytes + ceil(numBytes / 7)
        bytes. Returns the packed length.
    */
    static int packSevenBit (std::uint8_t* buffer, int numBytes) noexcept;

    /** Image bytes per data block. */
    static constexpr int blockSize = 24;

    /** Bytes before a message's payload: F0, the identifier, 7F 55 51 and the command. */
    static constexpr int messageHeaderLength = 8;

    /** The longest message: a full data block. */
    static constexpr int maxMessageLength = messageHeaderLength + blockSize + (blockSize + 6) / 7 + 1;

    /** The commands. */
    enum Command : std::uint8_t
    {
        uploadStart   = 0x00,
        dataBlock     = 0x03,
        uploadEnd     = 0x04,
        statusRequest = 0x05,
        part2Start    = 0x06
    };

    /** The reply that tells that burn part 1 is done. */
    static std::array<std::uint8_t, 12> statusReply() noexcept;

private:
    //==============================================================================
    /** Raised on the protocol thread to abandon an update; performUpdate() catches
        this type and no other.
    */
    struct AbandonUpdate
    {
        UpdateEnd end;
    };

    /** Part 2 goes on from part 1's last value with part 1's accumulator. */
    struct BurnProgress
    {
        double last = 0.0, accumulated = 0.0;
    };

    UpdateEnd performUpdate();
    void endUpdate (UpdateEnd end);

    std::uint32_t headerLengthOrAbandon();
    std::uint32_t sendHeaderRun (std::uint32_t headerLength);
    void sendBodyRun (std::uint32_t sent);
    std::uint32_t sendBlocks (std::uint32_t sent, std::uint32_t runEnd, double progressFactor);
    BurnProgress burnPart1();
    void burnPart2 (BurnProgress burn);
    void burnStep (const juce::String& stageText, double progressValue);

    void sendUploadStart();
    void sendDataBlock (int numBytes);
    void sendUploadEnd();
    void sendPart2Start();
    void sendCommand (Command command);
    void sendMessage (std::uint32_t length);
    [[noreturn]] void abandon (UpdateEnd end);
    void abandonIfAskedToExit();
    void pause (int ms);

    bool waitForSequence (const std::uint8_t* expected, int length, std::uint16_t timeoutMs);
    bool waitForPart1Done();

    const std::uint8_t* imagePosition = nullptr;
    std::array<std::uint8_t, maxMessageLength> message {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MDeckProtocolClass)
};
