/*
 * Plays the device's side of an update: it rebuilds SysEx messages from output reports, checks
 * them against the stage the update has reached, unpacks their data into an image and answers
 * status requests. Bytes go from report to message buffer to a finished record, and a message with
 * a framing problem is recorded but changes neither stage nor image. An upload start opens the
 * sequence, data blocks and an upload end follow, then status requests until one is answered, then
 * the start of part 2. One mutex is held for a whole report, reply included, so the getters see
 * the state between reports.
 */
#include "interfaces/hid/virtual/VirtualMDeck.h"

#include <BuildSettings.h>

#include <algorithm>

namespace
{
    constexpr std::uint8_t startOfSysex = 0xf0, endOfSysex = 0xf7, filler = 0xff;
    constexpr std::uint8_t fixedBytes[] = { 0x7f, 0x55, 0x51 };
    constexpr int mainUnitHeaderLength = 8; // F0, identifier, 7F 55 51, command
    // Adds the closing F7 to the header, which makes nine bytes for a message without payload; a
    // payload's length is the message's length minus this.
    constexpr int plainMessageLength = mainUnitHeaderLength + 1;

    enum Command
    {
        uploadStart = 0x00,
        dataBlock = 0x03,
        uploadEnd = 0x04,
        statusRequest = 0x05,
        part2Start = 0x06
    };
}

// Expected sizes are reserved up front, with 64 bytes a message, so that recording within them
// needn't reallocate. Negative sizes count as 0, since cast to size_t they would be huge.
VirtualMDeck::VirtualMDeck (Options o)
    : VirtualHidPeripheral (BuildSettings::usbVendorId, BuildSettings::usbProductId),
      options (std::move (o))
{
    setPaced (options.paced);
    entries.reserve ((size_t) std::max (0, options.expectedMessages));
    recordBytes.reserve ((size_t) std::max (0, options.expectedMessages) * 64);
    image.reserve ((size_t) std::max (0, options.expectedImageBytes));
    replyFaults.reserve (8);

    if (options.logFile != juce::File())
    {
        // The stream appends to a file that already exists. If it can't be opened the log stays
        // null, and neither messages nor the image are written.
        log = std::make_unique<juce::FileOutputStream> (options.logFile);

        if (log->failedToOpen())
            log.reset();
    }
}

VirtualMDeck::VirtualMDeck() : VirtualMDeck (Options()) {}

VirtualMDeck::~VirtualMDeck() = default;

//==============================================================================
std::vector<VirtualMDeck::ReceivedMessage> VirtualMDeck::getMessages() const
{
    const std::lock_guard<std::mutex> lock (stateLock);
    std::vector<ReceivedMessage> messages;
    messages.reserve (entries.size());

    for (const auto& e : entries)
    {
        ReceivedMessage m;
        m.timeMs = e.timeMs;
        // Entries hold an offset into the shared byte store, not a pointer, because the store may
        // move as it grows.
        m.bytes.assign (recordBytes.begin() + (std::ptrdiff_t) e.offset, recordBytes.begin() + (std::ptrdiff_t) e.offset + e.length);
        m.isMainUnit = e.isMainUnit;
        m.command = e.command;
        m.wellFormed = e.problem == nullptr;
        m.problem = e.problem != nullptr ? juce::String (e.problem) : juce::String();
        messages.push_back (std::move (m));
    }

    return messages;
}

int VirtualMDeck::getNumMessages() const
{
    const std::lock_guard<std::mutex> lock (stateLock);
    return (int) entries.size();
}

std::vector<std::uint8_t> VirtualMDeck::getImage() const
{
    const std::lock_guard<std::mutex> lock (stateLock);
    return image;
}

VirtualMDeck::Stage VirtualMDeck::getStage() const
{
    const std::lock_guard<std::mutex> lock (stateLock);
    return stage;
}

int VirtualMDeck::getNumStatusReplies() const
{
    const std::lock_guard<std::mutex> lock (stateLock);
    return numReplies;
}

void VirtualMDeck::setPart1BurnMs (int ms)
{
    const std::lock_guard<std::mutex> lock (stateLock);
    options.part1BurnMs = ms;
}

std::array<std::uint8_t, 12> VirtualMDeck::getStatusReply()
{
    // Has the nine bytes of a plain status message plus three of payload before the F7, twelve in
    // all.
    const auto* id = BuildSettings::sysexManufacturerId;
    return { startOfSysex, id[0], id[1], id[2], 0x7f, 0x55, 0x51, 0x05, 0x00, 0x00, 0x03, endOfSysex };
}

int VirtualMDeck::getHeaderLength (const std::vector<std::uint8_t>& bytes)
{
    // The first three bytes hold a count, high byte first, and until they are there the length is
    // unknown (-1). For 00 00 05 the count is 5 and the header is 3 * (5 + 2) = 21 bytes.
    if (bytes.size() < 3)
        return -1;

    const int count = (bytes[0] << 16) | (bytes[1] << 8) | bytes[2];
    return 3 * (count + 2);
}

void VirtualMDeck::injectReplyFault (ReplyFault fault, std::int64_t replyNumber, int count)
{
    const std::lock_guard<std::mutex> lock (stateLock);
    // Replies are counted from 1 over all updates. After two replies, `next` with a count of 3
    // covers replies 3 to 5; the 64-bit sum leaves room for a count of the largest int.
    const auto first = replyNumber == next ? (std::int64_t) numReplies + 1 : replyNumber;
    replyFaults.push_back ({ fault, first, first + count - 1 });
}

//==============================================================================
void VirtualMDeck::handleOutputReport (const std::uint8_t* report, int length)
{
    // Held while a reply is sent as well, so code that the sending reaches on this thread must not
    // call a method that takes this mutex.
    const std::lock_guard<std::mutex> lock (stateLock);

    // Byte 0 is the report identifier; every 0xFF after it is filler.
    for (int i = 1; i < length; ++i)
        if (report[i] != filler)
            addByte (report[i]);
}

// Needs stateLock held, like the helpers below. The message state lasts between calls, so a
// message may span several reports.
void VirtualMDeck::addByte (std::uint8_t byte)
{
    // The F0 closes the unfinished message as faulty and then begins the next one, so one lost F7
    // doesn't spoil the message after it.
    if (byte == startOfSysex && inMessage)
        finishMessage ("not ended by F7 before the next F0");

    // Any byte begins a message, not just F0, so stray bytes are recorded as a faulty message
    // instead of vanishing.
    if (! inMessage)
    {
        inMessage = true;
        messageLength = 0;
        messageOverflow = false;
    }

    // Bytes past the buffer are dropped but the flag remembers them; the record then holds the
    // truncated message.
    if (messageLength < maxMessageLength)
        message[(size_t) messageLength++] = byte;
    else
        messageOverflow = true;

    if (byte == endOfSysex)
        finishMessage (nullptr);
}

// Records the message whatever its state, keeping the first problem found. Problems are stored as
// bare pointers, so each must be a string literal or live as long as the entries.
void VirtualMDeck::finishMessage (const char* framingProblem)
{
    inMessage = false;
    const auto* bytes = message.data();
    const int length = messageLength;

    Entry entry { getMillisecondsSinceStart(), recordBytes.size(), length, -1, false, framingProblem };

    if (entry.problem == nullptr && bytes[0] != startOfSysex)
        entry.problem = "does not begin with F0";

    if (entry.problem == nullptr && messageOverflow)
        entry.problem = "longer than the device's message buffer";

    // Reached only by a message with both F0 and F7, hence at least two bytes long, so the range
    // between them is valid.
    if (entry.problem == nullptr && ! std::all_of (bytes + 1, bytes + length - 1, [] (std::uint8_t b) { return b < 0x80; }))
        entry.problem = "a byte between F0 and F7 is 0x80 or above";

    const auto* id = BuildSettings::sysexManufacturerId;
    entry.isMainUnit = length >= plainMessageLength
                    && std::equal (id, id + 3, bytes + 1)
                    && std::equal (std::begin (fixedBytes), std::end (fixedBytes), bytes + 4);

    // Only a message without a problem so far may act on the update; for a faulty one just the
    // command is noted. Other messages keep the command -1.
    if (entry.isMainUnit && entry.problem == nullptr)
        entry.problem = checkMainUnitMessage (bytes, length, entry.command);
    else if (entry.isMainUnit)
        entry.command = bytes[7];

    recordBytes.insert (recordBytes.end(), bytes, bytes + length);
    entries.push_back (entry);

    if (log != nullptr)
        logMessage (entry);
}

// Returns null if the message fits the current stage, or else the reason. The command is set
// before any check, so refused messages show it too.
const char* VirtualMDeck::checkMainUnitMessage (const std::uint8_t* bytes, int length, int& command)
{
    command = bytes[7];
    const auto* payload = bytes + mainUnitHeaderLength;
    const int payloadLength = length - plainMessageLength;

    if (command == dataBlock)
    {
        if (stage != Stage::uploading)
            return "data block outside an upload";

        return takeDataBlock (payload, payloadLength);
    }

    if (command != uploadStart && command != uploadEnd && command != statusRequest && command != part2Start)
        return "unknown command";

    if (payloadLength != 0)
        return "unexpected payload";

    switch (command)
    {
        case uploadStart:
            // An update may begin again at any point, as after a failed one.
            stage = Stage::uploading;
            image.clear();
            // Only the count for this update starts again; numReplies runs on, because injected
            // faults are addressed by it.
            repliesThisUpdate = 0;
            return nullptr;

        case uploadEnd:
            if (stage != Stage::uploading)
                return "upload end outside an upload";

            stage = Stage::burningPart1;
            uploadEndMs = getMillisecondsSinceStart();

            if (log != nullptr)
                writeImageFile();

            return nullptr;

        case statusRequest:
            if (stage != Stage::burningPart1)
                return "status request outside burn part 1";

            // A request during the burn is well formed but gets no answer, so the host has to ask
            // again. With an upload end at 5000 ms and a burn of 3000, a request at 7999 stays
            // silent and one at 8000 is answered.
            if (getMillisecondsSinceStart() - uploadEndMs >= options.part1BurnMs)
                answerStatusRequest();

            return nullptr;

        case part2Start:
            // The count includes replies that a fault withheld, so part 2 may also start after one
            // of those.
            if (stage != Stage::burningPart1 || repliesThisUpdate == 0)
                return "part 2 start before the status reply";

            stage = Stage::burningPart2;
            return nullptr;

        default:
            return "unknown command";
    }
}

const char* VirtualMDeck::takeDataBlock (const std::uint8_t* payload, int length)
{
    // The inverse of the packing: each group is a high-bit byte (bit 6 for the
    // group's first byte down to bit 0 for its seventh) and up to seven bytes.
    int numBytes = 0;

    for (int i = 0; i < length;)
    {
        const auto high = payload[i++];
        const int groupLength = std::min (7, length - i);

        if (groupLength == 0)
            return "data block ends with a high-bit byte";

        // A short last group may use only the top bits: with three bytes the mask is (1 << 4) - 1
        // = 0x0F, so bits 6 to 4 may be set and 3 to 0 must be clear.
        if ((high & ((1 << (7 - groupLength)) - 1)) != 0)
            return "high-bit byte sets bits of missing bytes";

        // Tested before writing because the buffer has a fixed size. A full 24 bytes come as
        // groups of 7, 7, 7 and 3, which take 28 payload bytes.
        if (numBytes + groupLength > (int) unpacked.size())
            return "data block longer than 24 bytes";

        // Payload bytes are below 0x80 by now, so OR can supply the eighth bit: a high-bit byte of
        // 0x40 followed by 0x01 gives 0x81.
        for (int k = 0; k < groupLength; ++k)
            unpacked[(size_t) numBytes++] = (std::uint8_t) (payload[i + k] | (((high >> (6 - k)) & 1) << 7));

        i += groupLength;
    }

    if (numBytes == 0)
        return "empty data block";

    const auto before = image.size();
    // Blocks refused above leave the image alone, but one refused by the header check below has
    // already been added and stays.
    image.insert (image.end(), unpacked.begin(), unpacked.begin() + numBytes);

    // The header and the body travel in separate runs: no block may hold bytes of both.
    const int headerLength = getHeaderLength (image);

    // With a 21-byte header, a block that takes the image from 0 to 24 bytes is refused; one that
    // ends at 21 and another that starts there both pass.
    if (headerLength >= 0 && (int) before < headerLength && (int) image.size() > headerLength)
        return "data block crosses the end of the header";

    return nullptr;
}

void VirtualMDeck::answerStatusRequest()
{
    // Both counts rise before the faults are looked at, so a withheld reply uses up its number and
    // a fault range runs out.
    ++repliesThisUpdate;
    const auto number = (std::int64_t) ++numReplies;

    bool noReply = false, unrelatedFirst = false, falseStart = false, fillerInside = false;

    // Ranges may overlap, and the faults that cover this number are combined; noReply overrides
    // the rest.
    for (const auto& f : replyFaults)
    {
        if (number < f.first || number > f.last)
            continue;

        noReply = noReply || f.fault == ReplyFault::noReply;
        unrelatedFirst = unrelatedFirst || f.fault == ReplyFault::unrelatedBytesFirst;
        falseStart = falseStart || f.fault == ReplyFault::falseStartFirst;
        fillerInside = fillerInside || f.fault == ReplyFault::fillerInside;
    }

    if (noReply)
        return;

    if (unrelatedFirst)
        sendInputReport ({ 0x12, 0x34, startOfSysex, 0x7e, 0x00, 0x06, 0x01, endOfSysex, 0x55 });

    const auto reply = getStatusReply();
    // The longest case fits: two fillers, one false F0 and twelve bytes with a filler after each
    // make 27.
    std::uint8_t payload[64];
    int n = 0;

    if (fillerInside)
    {
        payload[n++] = filler;
        payload[n++] = filler;
    }

    if (falseStart)
        payload[n++] = startOfSysex;

    for (auto b : reply)
    {
        payload[n++] = b;

        if (fillerInside)
            payload[n++] = filler;
    }

    sendInputReport (payload, n);
}

//==============================================================================
void VirtualMDeck::logMessage (const Entry& entry)
{
    // A message F0 F7 at 1234.7 ms gives the line "1234 2 F0 F7"; the time is cut to whole
    // milliseconds.
    const auto* bytes = recordBytes.data() + entry.offset;
    *log << juce::String ((juce::int64) entry.timeMs) << ' ' << entry.length << ' '
         << juce::String::toHexString (bytes, entry.length).toUpperCase() << "\n";
    // Flushed for each message so that the file can be followed while the update runs.
    log->flush();
}

void VirtualMDeck::writeImageFile()
{
    // Sits beside the log, so deck.log gives deck.log.image, and each accepted upload end replaces
    // it. Called only with a log open, as the name depends on the log file's.
    const auto file = options.logFile.getSiblingFile (options.logFile.getFileName() + ".image");
    file.replaceWithData (image.data(), image.size());
}
