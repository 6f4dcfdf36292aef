#include "protocols/MDeckProtocolClass.h"

#include "firmware/FirmwareImage.h"
#include "interfaces/InterfaceBaseClass.h"
#include "protocols/SequenceMatcher.h"

#include <BuildSettings.h>

#include <algorithm>
#include <cstring>

namespace
{
    const juce::String uploadingText   = "Uploading firmware";
    const juce::String part1Text       = "Burning firmware - part 1";
    const juce::String part2Text       = "Burning firmware  - part 2";
    const juce::String dontTurnOffText = "Burning firmware - Don't turn power off";
    const juce::String finishedText    = "Power off when the PLT-4 red power led is blinking";
    const juce::String errorText       = "Error during update - please try again";

    // Message bytes around the command.
    constexpr std::uint8_t sysexStart = 0xF0, sysexEnd = 0xF7;
    constexpr std::uint8_t fixedBytes[] = { 0x7F, 0x55, 0x51 };
    constexpr std::uint8_t statusReplyPayload[] = { 0x00, 0x00, 0x03 };

    // Times, in ms of the protocol clock.
    constexpr int stopTimeoutMs = 2000;
    constexpr int pauseBetweenRunsMs = 100;
    constexpr int burnStepMs = 800;
    constexpr int statusRequestWaitMs = 500;
    constexpr std::uint16_t statusReplyTimeoutMs = 500;

    // While no byte is waiting, the reply wait rests this long between looks, so
    // that it leaves the processor to the lower-priority thread that receives the
    // bytes it waits for.
    constexpr int replyPollMs = 1;

    // Counts.
    constexpr int part1Steps = 6;
    constexpr int part2Steps = 30;
    constexpr int statusRequests = 10;

    // Progress: the upload's share of the file (the header run's factor is larger,
    // but its bytes are few), then the burn stages' start and steps.
    constexpr double headerProgressFactor = 0.95;
    constexpr double bodyProgressFactor = 0.5;
    constexpr double part1StartProgress = 0.5;
    constexpr double part1ProgressStep = 0.02;
    constexpr double part2ProgressStep = 0.009;
}

MDeckProtocolClass::MDeckProtocolClass (InterfaceBaseClass* interfaceToUse, FirmwareImage* imageToSend)
    : ProtocolBaseClass (interfaceToUse, imageToSend)
{
    image->setProductName ("M-Deck");

    message[0] = sysexStart;
    std::copy (std::begin (BuildSettings::sysexManufacturerId), std::end (BuildSettings::sysexManufacturerId), message.begin() + 1);
    std::copy (std::begin (fixedBytes), std::end (fixedBytes), message.begin() + 4);
}

MDeckProtocolClass::~MDeckProtocolClass()
{
    stopThread (stopTimeoutMs);
}

std::array<std::uint8_t, 12> MDeckProtocolClass::statusReply() noexcept
{
    const auto& id = BuildSettings::sysexManufacturerId;
    return { sysexStart, id[0], id[1], id[2], fixedBytes[0], fixedBytes[1], fixedBytes[2], statusRequest,
             statusReplyPayload[0], statusReplyPayload[1], statusReplyPayload[2], sysexEnd };
}

//==============================================================================
void MDeckProtocolClass::run()
{
    raiseToHighPriority();

    runLoggingFaults ([this] { endUpdate (performUpdate()); });
}

// The whole update, stage by stage; an AbandonUpdate from any of them ends it.
MDeckProtocolClass::UpdateEnd MDeckProtocolClass::performUpdate()
{
    try
    {
        const auto headerLength = headerLengthOrAbandon();

        imagePosition = image->getData();
        setStatusText (uploadingText);
        sendUploadStart();

        const auto sent = sendHeaderRun (headerLength);
        pause (pauseBetweenRunsMs);
        sendBodyRun (sent);
        sendUploadEnd();

        const auto burn = burnPart1();

        if (! waitForPart1Done())
            abandon (UpdateEnd::failed);

        abandonIfAskedToExit();
        sendPart2Start();
        burnPart2 (burn);
        return UpdateEnd::completed;
    }
    catch (const AbandonUpdate& abandoned)
    {
        return abandoned.end;
    }
}

// A stop request leaves the device half updated, so it is reported as a failure.
void MDeckProtocolClass::endUpdate (UpdateEnd end)
{
    if (end == UpdateEnd::completed)
    {
        setStatusText (finishedText);
        setProgress (1.0);
    }
    else
    {
        setProgress (0.0);
        setStatusText (errorText);
    }
}

//==============================================================================
// An image too short for its own header cannot be sent: it is refused before
// anything goes to the device.
std::uint32_t MDeckProtocolClass::headerLengthOrAbandon()
{
    const auto* data = image->getData();
    const auto total = image->getSize();

    if (data == nullptr || total < 3)
        abandon (UpdateEnd::failed);

    const auto countWord = ((std::uint32_t) data[0] << 16) | ((std::uint32_t) data[1] << 8) | data[2];
    const auto headerLength = 3 * ((std::uint64_t) countWord + 2);

    if (headerLength > total)
        abandon (UpdateEnd::failed);

    return (std::uint32_t) headerLength;
}

// The header's blocks; the last one may be short, so no block straddles the body.
std::uint32_t MDeckProtocolClass::sendHeaderRun (std::uint32_t headerLength)
{
    return sendBlocks (0, headerLength, headerProgressFactor);
}

// The body's blocks, from the header's end to the image's.
void MDeckProtocolClass::sendBodyRun (std::uint32_t sent)
{
    sendBlocks (sent, image->getSize(), bodyProgressFactor);
}

std::uint32_t MDeckProtocolClass::sendBlocks (std::uint32_t sent, std::uint32_t runEnd, double progressFactor)
{
    const auto total = image->getSize();

    while (sent < runEnd)
    {
        const auto n = sent + blockSize < runEnd ? (std::uint32_t) blockSize : runEnd - sent;
        sendDataBlock ((int) n);
        sent += n;
        setProgress (sent * progressFactor / (double) total);
        abandonIfAskedToExit();
    }

    return sent;
}

// Timed by this side alone: the device burns while the progress climbs from 0.50.
MDeckProtocolClass::BurnProgress MDeckProtocolClass::burnPart1()
{
    BurnProgress burn;

    for (int step = 0; step < part1Steps; ++step)
    {
        burn.last = part1StartProgress + burn.accumulated;
        burn.accumulated += part1ProgressStep;
        burnStep (part1Text, burn.last);
    }

    return burn;
}

// Timed as part 1, from its last value with its accumulator. The values are summed
// step by step in double precision, not computed from the step number: the sum's
// rounding decides which hundredth each step stores.
void MDeckProtocolClass::burnPart2 (BurnProgress burn)
{
    for (int step = 0; step < part2Steps; ++step)
    {
        const auto value = burn.last + burn.accumulated;
        burn.accumulated += part2ProgressStep;
        burnStep (part2Text, value);
    }
}

void MDeckProtocolClass::burnStep (const juce::String& stageText, double progressValue)
{
    setStatusText (stageText);
    pause (burnStepMs);
    setProgress (progressValue);
    setStatusText (dontTurnOffText);
    pause (burnStepMs);
}

//==============================================================================
int MDeckProtocolClass::packSevenBit (std::uint8_t* buffer, int numBytes) noexcept
{
    if (numBytes <= 0)
        return 0;

    const int groups = (numBytes + 6) / 7;

    // Group g's input starts at 7g and its output at 8g, at or after it: working from
    // the last group backwards, and within a group from its last byte, every byte is
    // read before anything is written over it.
    for (int g = groups - 1; g >= 0; --g)
    {
        const int in = 7 * g, out = 8 * g;
        const int length = juce::jmin (7, numBytes - in);
        std::uint8_t high = 0;

        for (int k = 0; k < length; ++k)
            if ((buffer[in + k] & 0x80) != 0)
                high |= (std::uint8_t) (0x40 >> k);

        for (int k = length - 1; k >= 0; --k)
            buffer[out + 1 + k] = buffer[in + k] & 0x7F;

        buffer[out] = high;
    }

    return numBytes + groups;
}

void MDeckProtocolClass::sendCommand (Command command)
{
    message[messageHeaderLength - 1] = command;
    message[messageHeaderLength] = sysexEnd;
    sendMessage (messageHeaderLength + 1);
}

void MDeckProtocolClass::sendMessage (std::uint32_t length)
{
    // A lost message can't be made good: the device would go on with a hole in
    // the image, or wait for a part 2 start that never came while this side
    // reported success. The interface may be back by the next message (a cable
    // pulled and put back), so the update ends here.
    if (deviceInterface->sendBytes (message.data(), length) == 0)
        abandon (UpdateEnd::failed);
}

void MDeckProtocolClass::sendUploadStart()  { sendCommand (uploadStart); }
void MDeckProtocolClass::sendUploadEnd()    { sendCommand (uploadEnd); }
void MDeckProtocolClass::sendPart2Start()   { sendCommand (part2Start); }

void MDeckProtocolClass::sendDataBlock (int numBytes)
{
    jassert (numBytes > 0 && numBytes <= blockSize);

    auto* payload = message.data() + messageHeaderLength;
    std::memcpy (payload, imagePosition, (size_t) numBytes);
    imagePosition += numBytes;

    const auto packedLength = packSevenBit (payload, numBytes);
    message[messageHeaderLength - 1] = dataBlock;
    payload[packedLength] = sysexEnd;
    sendMessage ((std::uint32_t) (messageHeaderLength + packedLength + 1));
}

void MDeckProtocolClass::abandon (UpdateEnd end)
{
    throw AbandonUpdate { end };
}

void MDeckProtocolClass::abandonIfAskedToExit()
{
    if (threadShouldExit())
        abandon (UpdateEnd::stopped);
}

void MDeckProtocolClass::pause (int ms)
{
    // The burn stages last about a minute, longer than anyone waits for this thread
    // (the window's close 5 s, the destructor 2 s), and a thread that is killed takes
    // the process with it. So a stop request, which wakes the wait, ends the update.
    clock->wait (*this, ms);
    abandonIfAskedToExit();
}

//==============================================================================
bool MDeckProtocolClass::waitForSequence (const std::uint8_t* expected, int length, std::uint16_t timeoutMs)
{
    const auto deadline = clock->getMillisecondCounter() + timeoutMs;
    SequenceMatcher matcher (expected, length);

    for (;;)
    {
        const auto now = clock->getMillisecondCounter();
        std::uint8_t byte = 0;
        const auto delivered = deviceInterface->receiveBytes (&byte, 1) != 0;

        if (delivered && matcher.feed (byte))
            return true;

        // Compared as a signed distance, so a wait that spans the counter's wrap still lasts its time.
        if ((std::int32_t) (now - deadline) > 0)
            return false;

        abandonIfAskedToExit();

        // Bytes that are already there are read without a pause.
        if (! delivered)
            clock->wait (*this, replyPollMs);
    }
}

bool MDeckProtocolClass::waitForPart1Done()
{
    const auto reply = statusReply();

    for (int attempt = 0; attempt < statusRequests; ++attempt)
    {
        abandonIfAskedToExit();
        sendCommand (statusRequest);
        clock->wait (*this, statusRequestWaitMs);

        if (waitForSequence (reply.data(), (int) reply.size(), statusReplyTimeoutMs))
            return true;
    }

    return false;
}
