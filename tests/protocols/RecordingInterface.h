#pragma once

#include "interfaces/InterfaceBaseClass.h"
#include "protocols/MDeckProtocolClass.h"
#include "protocols/ProtocolClock.h"

#include <deque>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <vector>

/** A device interface that records each message it is given and serves
    scripted replies; for checking what a protocol sends, message by message.
*/
class RecordingInterface : public InterfaceBaseClass
{
public:
    explicit RecordingInterface (ProtocolClock& c) : clock (c) {}

    void resized() override {}
    bool isConnected() override { return true; }
    int getPreferredHeight() override { return 60; }

    int sendBytes (const std::uint8_t* bytes, std::uint32_t count) override
    {
        const std::lock_guard<std::mutex> lock (mutex);

        if (throwOnSend)
            throw std::logic_error ("a fault in the interface");

        if (sent.empty() && onFirstSend != nullptr)
            onFirstSend();

        std::vector<std::uint8_t> message (bytes, bytes + count);
        sent.push_back (message);
        sentAt.push_back (clock.getMillisecondCounter());
        enabledWhenSent.push_back (enabledFlag.load());

        if (count == 9 && bytes[7] == MDeckProtocolClass::statusRequest)
        {
            ++statusRequests;
            if (statusRequests > repliesFromRequest)
            {
                queue.insert (queue.end(), beforeReply.begin(), beforeReply.end());
                beforeReply.clear();
                const auto reply = MDeckProtocolClass::statusReply();
                queue.insert (queue.end(), reply.begin(), reply.end());
            }
        }

        return failSends ? 0 : 1;
    }

    int receiveBytes (std::uint8_t* buffer, std::uint32_t count) override
    {
        ++receiveCalls;
        const std::lock_guard<std::mutex> lock (mutex);
        for (std::uint32_t i = 0; i < count; ++i)
        {
            if (queue.empty())
                return 0;
            buffer[i] = queue.front();
            queue.pop_front();
        }
        return 1;
    }

    void enablementChanged() override { enabledFlag = isEnabled(); }

    /** Messages whose command byte is the given one (main-unit messages only). */
    std::vector<std::vector<std::uint8_t>> withCommand (std::uint8_t command) const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        std::vector<std::vector<std::uint8_t>> result;
        for (const auto& m : sent)
            if (m.size() >= 9 && m[7] == command)
                result.push_back (m);
        return result;
    }

    ProtocolClock& clock;
    mutable std::mutex mutex;
    std::vector<std::vector<std::uint8_t>> sent;
    std::vector<std::uint32_t> sentAt;
    std::vector<bool> enabledWhenSent;
    std::deque<std::uint8_t> queue;
    std::vector<std::uint8_t> beforeReply;   // bytes that come ahead of the first reply
    int repliesFromRequest = 0;              // status requests left unanswered first
    int statusRequests = 0;
    bool failSends = false;
    bool throwOnSend = false;                // as a fault would, instead of sending
    std::atomic<bool> enabledFlag { true };
    std::atomic<long> receiveCalls { 0 };
    std::function<void()> onFirstSend;       // called on the sending thread
};

/** Collects what a protocol reports: the distinct progress values in the order
    they were stored, starting with the value at construction, and the status texts seen.
*/
struct ProtocolReport : juce::ChangeListener
{
    explicit ProtocolReport (ProtocolBaseClass& p) : protocol (p)
    {
        progress.push_back (protocol.getProgress());
        protocol.addChangeListener (this);
    }
    ~ProtocolReport() override { protocol.removeChangeListener (this); }

    void changeListenerCallback (juce::ChangeBroadcaster*) override
    {
        const std::lock_guard<std::mutex> lock (mutex);
        const auto value = protocol.getProgress();
        if (progress.empty() || progress.back() != value)
            progress.push_back (value);
        const auto text = protocol.getStatusText();
        if (texts.isEmpty() || texts[texts.size() - 1] != text)
            texts.add (text);
    }

    ProtocolBaseClass& protocol;
    std::mutex mutex;
    std::vector<double> progress;
    juce::StringArray texts;
};
