#include "protocols/MDeckProtocolClass.h"

#include "firmware/FirmwareImage.h"
#include "interfaces/InterfaceBaseClass.h"
#include "protocols/SequenceMatcher.h"

#include <BuildSettings.h>

namespace
{
    const juce::String uploadingText  = "Uploading firmware";
    const juce::String part1Text      = "Burning firmware - part 1";
    const juce::String part2Text      = "Burning firmware  - part 2";
    const juce::String dontTurnOffText = "Burning firmware - Don't turn power off";
    const juce::String finishedText   = "Power off when the PLT-4 red power led is blinking";
    const juce::String errorText      = "Error during update - please try again";

    constexpr int statusRequests = 10;
}

MDeckProtocolClass::MDeckProtocolClass (InterfaceBaseClass* deviceInterface, FirmwareImage* firmwareImage)
    : ProtocolBaseClass (deviceInterface, firmwareImage)
{
    image->setProductName ("M-Deck");

    message[0] = 0xF0;
    message[1] = BuildSettings::sysexManufacturerId[0];
    message[2] = BuildSettings::sysexManufacturerId[1];
    message[3] = BuildSettings::sysexManufacturerId[2];
    message[4] = 0x7F;
    message[5] = 0x55;
    message[6] = 0x51;
}

MDeckProtocolClass::~MDeckProtocolClass()
{
    stopThread (2000);
}

std::array<std::uint8_t, 12> MDeckProtocolClass::statusReply() noexcept
{
    return { 0xF0,
             BuildSettings::sysexManufacturerId[0], BuildSettings::sysexManufacturerId[1], BuildSettings::sysexManufacturerId[2],
             0x7F, 0x55, 0x51, 0x05, 0x00, 0x00, 0x03, 0xF7 };
}

//==============================================================================
void MDeckProtocolClass::run()
{
    setPriority (juce::Thread::Priority::highest);

    try
    {
        const auto* data = image->getData();
        const auto total = image->getSize();

        // An image too short for its own header cannot be sent: refuse it before
        // anything goes to the device.
        if (data == nullptr || total < 3)
            throw AbandonUpdate { this };

        const auto countWord = ((std::uint32_t) data[0] << 16) | ((std::uint32_t) data[1] << 8) | data[2];
        const auto headerLength = 3 * ((std::uint64_t) countWord + 2);

        if (headerLength > total)
            throw AbandonUpdate { this };

        imagePosition = data;
        setStatusText (uploadingText);
        sendUploadStart();

        std::uint32_t sent = 0;

        while (sent < headerLength)
        {
            const auto n = sent + blockSize < headerLength ? (std::uint32_t) blockSize : (std::uint32_t) (headerLength - sent);
            sendDataBlock ((int) n);
            sent += n;
            setProgress (sent * 0.95 / (double) total);
            throwIfAskedToExit();
        }

        pause (100);

        while (sent < total)
        {
            const auto n = sent + blockSize < total ? (std::uint32_t) blockSize : total - sent;
            sendDataBlock ((int) n);
            sent += n;
            setProgress (sent * 0.5 / (double) total);
            throwIfAskedToExit();
        }

        sendUploadEnd();

        double accumulated = 0.0, last = 0.0;

        for (int step = 0; step < 6; ++step)
        {
            setStatusText (part1Text);
            pause (800);
            last = 0.5 + accumulated;
            accumulated += 0.02;
            setProgress (last);
            setStatusText (dontTurnOffText);
            pause (800);
        }

        if (! waitForPart1Done())
            throw AbandonUpdate { this };

        throwIfAskedToExit();
        sendPart2Start();

        for (int step = 0; step < 30; ++step)
        {
            setStatusText (part2Text);
            pause (800);
            const auto value = last + accumulated;
            accumulated += 0.009;
            setProgress (value);
            setStatusText (dontTurnOffText);
            pause (800);
        }

        setStatusText (finishedText);
        setProgress (1.0);
    }
    catch (...)
    {
        setProgress (0.0);
        setStatusText (errorText);
    }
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
    message[7] = command;
    message[8] = 0xF7;
    sendMessage (9);
}

void MDeckProtocolClass::sendMessage (std::uint32_t length)
{
    // A lost message can't be made good: the device would go on with a hole in
    // the image, or wait for a part 2 start that never came while this side
    // reported success. The interface may be back by the next message (a cable
    // pulled and put back), so the update ends here.
    if (interface->sendBytes (message.data(), length) == 0)
        throw AbandonUpdate { this };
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
    message[7] = dataBlock;
    payload[packedLength] = 0xF7;
    sendMessage ((std::uint32_t) (messageHeaderLength + packedLength + 1));
}

void MDeckProtocolClass::throwIfAskedToExit()
{
    if (threadShouldExit())
        throw AbandonUpdate { this };
}

void MDeckProtocolClass::pause (int ms)
{
    // The burn stages last about a minute, longer than anyone waits for this thread
    // (the window's close 5 s, the destructor 2 s), and a thread that is killed takes
    // the process with it. So a stop request, which wakes the wait, ends the update.
    clock->wait (*this, ms);
    throwIfAskedToExit();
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

        if (interface->receiveBytes (&byte, 1) != 0 && matcher.feed (byte))
            return true;

        // Compared as a signed distance, so a wait that spans the counter's wrap still lasts its time.
        if ((std::int32_t) (now - deadline) > 0)
            return false;

        throwIfAskedToExit();
    }
}

bool MDeckProtocolClass::waitForPart1Done()
{
    const auto reply = statusReply();

    for (int attempt = 0; attempt < statusRequests; ++attempt)
    {
        throwIfAskedToExit();
        sendCommand (statusRequest);
        clock->wait (*this, 500);

        if (waitForSequence (reply.data(), (int) reply.size(), 500))
            return true;
    }

    return false;
}
