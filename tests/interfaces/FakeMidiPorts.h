#pragma once

#include "interfaces/MidiPortSystem.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

/** MIDI ports for tests, in place of the framework's.

    Add ports before building the interface that lists them; the ports must outlive
    it. Every open, start, stop and close is logged in order ("open output A",
    "close output A", "cannot open input X", ...). An output records the messages it
    was sent; an input delivers messages to its callback from a thread of its own,
    as the framework's MIDI input thread does.
*/
class FakeMidiPorts : public MidiPortSystem
{
public:
    using Bytes = std::vector<std::uint8_t>;

    /** One fake output port. */
    class Output
    {
    public:
        explicit Output (const juce::String& portName) : name (portName) {}

        /** The messages sent to this port, each as its raw bytes, in order. */
        std::vector<Bytes> getSentMessages() const
        {
            const std::lock_guard<std::mutex> l (lock);
            return sent;
        }

        const juce::String name;

        /** False makes opening this port fail. */
        std::atomic<bool> canOpen { true };

        /** True makes each send signal sendStarted and then wait for releaseSend. */
        std::atomic<bool> holdSends { false };
        juce::WaitableEvent sendStarted, releaseSend;

        /** Set when the port was closed while a send on it had not returned. */
        std::atomic<bool> closedDuringSend { false };

    private:
        friend class FakeMidiPorts;

        void send (const juce::MidiMessage& message)
        {
            ++sendsInFlight;

            if (holdSends)
            {
                sendStarted.signal();
                releaseSend.wait (10000);
            }

            {
                const std::lock_guard<std::mutex> l (lock);
                sent.emplace_back (message.getRawData(), message.getRawData() + message.getRawDataSize());
            }

            --sendsInFlight;
        }

        mutable std::mutex lock;
        std::vector<Bytes> sent;
        std::atomic<int> sendsInFlight { 0 };
    };

    /** One fake input port. */
    class Input
    {
    public:
        explicit Input (const juce::String& portName) : name (portName) {}

        /** Hands the message to the callback on another thread and waits for it, if the
            port is open and started; returns whether the callback got it.
        */
        bool deliver (const juce::MidiMessage& message)
        {
            bool delivered = false;

            std::thread ([&]
                         {
                             const std::lock_guard<std::mutex> l (lock);

                             if (callback != nullptr && started)
                             {
                                 callback->handleIncomingMidiMessage (nullptr, message);
                                 delivered = true;
                             }
                         })
                .join();

            return delivered;
        }

        /** The same for one message made of these raw bytes. */
        bool deliver (const Bytes& bytes) { return deliver (juce::MidiMessage (bytes.data(), (int) bytes.size())); }

        const juce::String name;

        /** False makes opening this port fail. */
        std::atomic<bool> canOpen { true };

    private:
        friend class FakeMidiPorts;

        // Held while a message is delivered, so stopping or closing waits for it.
        std::mutex lock;
        juce::MidiInputCallback* callback = nullptr;
        bool started = false;
    };

    //==============================================================================
    Output& addOutput (const juce::String& name)
    {
        outputs.push_back (std::make_unique<Output> (name));
        return *outputs.back();
    }

    Input& addInput (const juce::String& name)
    {
        inputs.push_back (std::make_unique<Input> (name));
        return *inputs.back();
    }

    Output& output (int index) { return *outputs[(size_t) index]; }
    Input& input (int index) { return *inputs[(size_t) index]; }

    /** The opens, starts, stops and closes so far, in order. */
    std::vector<juce::String> getEvents() const
    {
        const std::lock_guard<std::mutex> l (eventLock);
        return events;
    }

    /** Forgets the events so far. */
    void clearEvents()
    {
        const std::lock_guard<std::mutex> l (eventLock);
        events.clear();
    }

    //==============================================================================
    juce::StringArray getOutputNames() override
    {
        juce::StringArray names;

        for (auto& o : outputs)
            names.add (o->name);

        return names;
    }

    juce::StringArray getInputNames() override
    {
        juce::StringArray names;

        for (auto& i : inputs)
            names.add (i->name);

        return names;
    }

    std::unique_ptr<OutputPort> openOutput (int index) override
    {
        if (! juce::isPositiveAndBelow (index, (int) outputs.size()))
            return {};

        auto& record = *outputs[(size_t) index];

        if (! record.canOpen)
        {
            log ("cannot open output " + record.name);
            return {};
        }

        log ("open output " + record.name);
        return std::make_unique<OpenOutput> (*this, record);
    }

    std::unique_ptr<InputPort> openInput (int index, juce::MidiInputCallback* callback) override
    {
        if (! juce::isPositiveAndBelow (index, (int) inputs.size()))
            return {};

        auto& record = *inputs[(size_t) index];

        if (! record.canOpen)
        {
            log ("cannot open input " + record.name);
            return {};
        }

        log ("open input " + record.name);
        return std::make_unique<OpenInput> (*this, record, callback);
    }

private:
    //==============================================================================
    struct OpenOutput : OutputPort
    {
        OpenOutput (FakeMidiPorts& o, Output& r) : owner (o), record (r) {}

        ~OpenOutput() override
        {
            if (record.sendsInFlight > 0)
                record.closedDuringSend = true;

            owner.log ("close output " + record.name);
        }

        void sendMessageNow (const juce::MidiMessage& message) override { record.send (message); }

        FakeMidiPorts& owner;
        Output& record;
    };

    struct OpenInput : InputPort
    {
        OpenInput (FakeMidiPorts& o, Input& r, juce::MidiInputCallback* callback) : owner (o), record (r)
        {
            const std::lock_guard<std::mutex> l (record.lock);
            record.callback = callback;
        }

        ~OpenInput() override
        {
            {
                const std::lock_guard<std::mutex> l (record.lock);
                record.started = false;
                record.callback = nullptr;
            }

            owner.log ("close input " + record.name);
        }

        void start() override { setStarted (true, "start input "); }
        void stop() override { setStarted (false, "stop input "); }

        void setStarted (bool shouldBeStarted, const juce::String& event)
        {
            {
                const std::lock_guard<std::mutex> l (record.lock);
                record.started = shouldBeStarted;
            }

            owner.log (event + record.name);
        }

        FakeMidiPorts& owner;
        Input& record;
    };

    void log (const juce::String& event)
    {
        const std::lock_guard<std::mutex> l (eventLock);
        events.push_back (event);
    }

    std::vector<std::unique_ptr<Output>> outputs;
    std::vector<std::unique_ptr<Input>> inputs;

    mutable std::mutex eventLock;
    std::vector<juce::String> events;
};
