/*
 * Adapts the framework's MIDI devices to the port interface the program works with. Names are
 * listed from a fresh device query, and an opening takes an index into such a list, turns it into
 * a device identifier and wraps the opened device in a small forwarding object. The caller owns
 * that wrapper, while the ports object itself is shared by the whole process.
 */
#include "interfaces/MidiPortSystem.h"

namespace
{
    class FrameworkOutputPort : public MidiPortSystem::OutputPort
    {
    public:
        explicit FrameworkOutputPort (std::unique_ptr<juce::MidiOutput> p) : port (std::move (p)) {}

        void sendMessageNow (const juce::MidiMessage& message) override { port->sendMessageNow (message); }

    private:
        // Sole owner of the device: it closes when the wrapper is destroyed.
        std::unique_ptr<juce::MidiOutput> port;
    };

    class FrameworkInputPort : public MidiPortSystem::InputPort
    {
    public:
        explicit FrameworkInputPort (std::unique_ptr<juce::MidiInput> p) : port (std::move (p)) {}

        void start() override { port->start(); }
        void stop() override { port->stop(); }

    private:
        std::unique_ptr<juce::MidiInput> port;
    };

    // Keeps the order and any duplicate names, so a name's position is the index to open it by
    // while the device list stays unchanged.
    juce::StringArray namesOf (const juce::Array<juce::MidiDeviceInfo>& devices)
    {
        juce::StringArray names;

        for (const auto& device : devices)
            names.add (device.name);

        return names;
    }

    /** The framework's ports, reached by index through each port's identifier. The
        list is read again at each opening, so an index names the port that has it now.
    */
    class FrameworkMidiPorts : public MidiPortSystem
    {
    public:
        FrameworkMidiPorts() = default;

        juce::StringArray getOutputNames() override { return namesOf (juce::MidiOutput::getAvailableDevices()); }
        juce::StringArray getInputNames() override { return namesOf (juce::MidiInput::getAvailableDevices()); }

        std::unique_ptr<OutputPort> openOutput (int index) override
        {
            const auto devices = juce::MidiOutput::getAvailableDevices();

            // Refuses negative indexes and those past the end, which a shrunken list can cause:
            // with 2 devices left, index 2 opens nothing.
            if (! juce::isPositiveAndBelow (index, devices.size()))
                return {};

            if (auto port = juce::MidiOutput::openDevice (devices.getReference (index).identifier))
                return std::make_unique<FrameworkOutputPort> (std::move (port));

            return {};
        }

        std::unique_ptr<InputPort> openInput (int index, juce::MidiInputCallback* callback) override
        {
            const auto devices = juce::MidiInput::getAvailableDevices();

            if (! juce::isPositiveAndBelow (index, devices.size()))
                return {};

            // The callback is passed on as a bare pointer, so it must outlive the port. Nothing
            // arrives until start() is called.
            if (auto port = juce::MidiInput::openDevice (devices.getReference (index).identifier, callback))
                return std::make_unique<FrameworkInputPort> (std::move (port));

            return {};
        }

    private:
        // No leak detector: this object lives in a function-local static.
        JUCE_DECLARE_NON_COPYABLE (FrameworkMidiPorts)
    };
}

MidiPortSystem& MidiPortSystem::getFrameworkPorts()
{
    // Built on the first call, and every later call returns the same object.
    static FrameworkMidiPorts ports;
    return ports;
}
