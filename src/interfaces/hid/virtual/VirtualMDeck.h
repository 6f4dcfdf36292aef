#pragma once

#include "interfaces/hid/virtual/VirtualHidPeripheral.h"

#include <array>

/** The M-Deck as the updater sees it, on the virtual bus.

    It joins the non-filler bytes of the output reports into messages and checks
    each one: F0 ... F7 framing with 7-bit bytes between, and for a main-unit
    message (the maker's identifier, then 7F 55 51) its command, its payload and
    the order of the update: 00, data blocks (03), 04, status requests (05), 06.
    It unpacks the data blocks and rebuilds the image it was sent, header and
    body. Part 1 burns for a set time after the upload end; a status request after
    that is answered with the status reply. Any other well-framed message is taken
    as a SysEx file message. Every message is recorded with the time it arrived.

    Faults can be injected on writes (the peripheral's) and on status replies.
*/
class VirtualMDeck : public VirtualHidPeripheral
{
public:
    struct Options
    {
        bool paced = false;          ///< one report per 1 ms frame each way
        int part1BurnMs = 3000;      ///< from the upload end until part 1 is burned
        juce::File logFile;          ///< when set: a line per message, and <file>.image at the upload end
        int expectedMessages = 0;    ///< room reserved for the record, so recording allocates nothing until then
        int expectedImageBytes = 0;  ///< room reserved for the rebuilt image
    };

    explicit VirtualMDeck (Options options);
    VirtualMDeck();
    ~VirtualMDeck() override;

    //==============================================================================
    /** One message as the device received it. */
    struct ReceivedMessage
    {
        double timeMs = 0;              ///< when its last byte arrived, since the device was made
        std::vector<std::uint8_t> bytes;
        bool isMainUnit = false;        ///< begins F0, the maker's identifier, 7F 55 51
        int command = -1;               ///< byte 7 of a main-unit message
        bool wellFormed = false;        ///< framing, 7-bit bytes and, for a main-unit message, its command, payload and order
        juce::String problem;           ///< what was wrong, when it wasn't well formed
    };

    /** Every message received so far, oldest first. */
    std::vector<ReceivedMessage> getMessages() const;
    int getNumMessages() const;

    /** The image rebuilt from the data blocks of the latest upload, header then body. */
    std::vector<std::uint8_t> getImage() const;

    /** Where the update stands. */
    enum class Stage
    {
        idle,          ///< no upload started
        uploading,     ///< after 00: data blocks, then 04
        burningPart1,  ///< after 04: status requests are answered once part 1 is burned
        burningPart2   ///< after 06
    };

    Stage getStage() const;

    /** Status replies sent (or suppressed by a fault) since the device was made. */
    int getNumStatusReplies() const;

    void setPart1BurnMs (int ms);

    /** The status reply: F0, the maker's identifier, 7F 55 51 05 00 00 03 F7. */
    static std::array<std::uint8_t, 12> getStatusReply();

    /** The header length given by an image's count word: 3 * (W + 2), or -1 when
        fewer than three bytes are known.
    */
    static int getHeaderLength (const std::vector<std::uint8_t>& image);

    //==============================================================================
    /** What an injected fault does to a status reply. */
    enum class ReplyFault
    {
        noReply,             ///< nothing is sent
        unrelatedBytesFirst, ///< stray bytes and another message come first, in a report of their own
        falseStartFirst,     ///< an extra F0 right before the reply (F0 F0 ...)
        fillerInside         ///< 0xFF filler between the reply's bytes, inside the report
    };

    /** Applies a fault to `count` status replies from reply number `replyNumber`
        (counted from 1 since the device was made; `next` is the next one).
    */
    void injectReplyFault (ReplyFault fault, std::int64_t replyNumber = next, int count = 1);

protected:
    void handleOutputReport (const std::uint8_t* report, int length) override;

private:
    //==============================================================================
    struct Entry
    {
        double timeMs;
        size_t offset;
        int length;
        int command;
        bool isMainUnit;
        const char* problem; // nullptr when well formed
    };

    void addByte (std::uint8_t byte);
    void finishMessage (const char* framingProblem);
    const char* checkMainUnitMessage (const std::uint8_t* message, int length, int& command);
    const char* takeDataBlock (const std::uint8_t* payload, int length);
    void answerStatusRequest();
    void logMessage (const Entry& entry);
    void writeImageFile();

    static constexpr int maxMessageLength = 4096;

    Options options;

    mutable std::mutex stateLock; // the record, the image and the stage
    std::array<std::uint8_t, maxMessageLength> message;
    int messageLength = 0;
    bool inMessage = false, messageOverflow = false;

    std::vector<Entry> entries;
    std::vector<std::uint8_t> recordBytes;
    std::vector<std::uint8_t> image;
    std::array<std::uint8_t, 24> unpacked; // the most image bytes a data block carries

    Stage stage = Stage::idle;
    double uploadEndMs = 0;
    int repliesThisUpdate = 0, numReplies = 0;

    struct InjectedReplyFault { ReplyFault fault; std::int64_t first, last; };
    std::vector<InjectedReplyFault> replyFaults;

    std::unique_ptr<juce::FileOutputStream> log;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VirtualMDeck)
};
