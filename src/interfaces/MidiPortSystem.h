#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>

/** The MIDI ports that a MidiInterfaceClass lists and opens.

    A thin layer over the framework's MidiInput and MidiOutput: port names in the
    platform's order, and opening a port by its index in that order. The program
    uses getFrameworkPorts(); tests put ports of their own in its place, because
    the framework's port classes cannot be made without a real MIDI system.
*/
class MidiPortSystem
{
public:
    /** An open output port; destroying it closes the port. */
    class OutputPort
    {
    public:
        virtual ~OutputPort() = default;

        /** Sends the message at once; a system exclusive message returns when the port has sent it. */
        virtual void sendMessageNow (const juce::MidiMessage& message) = 0;
    };

    /** An open input port that calls its callback from its own thread while started.
        Destroying it stops and closes the port; no callback is running once that returns.
    */
    class InputPort
    {
    public:
        virtual ~InputPort() = default;

        /** Starts delivering incoming messages to the callback. */
        virtual void start() = 0;

        /** Stops delivering incoming messages. */
        virtual void stop() = 0;
    };

    virtual ~MidiPortSystem() = default;

    //==============================================================================
    /** The names of the output ports, in the platform's order. */
    virtual juce::StringArray getOutputNames() = 0;

    /** The names of the input ports, in the platform's order. */
    virtual juce::StringArray getInputNames() = 0;

    /** Opens the output port that has this index in the current list; none if it can't be opened. */
    virtual std::unique_ptr<OutputPort> openOutput (int index) = 0;

    /** Opens, unstarted, the input port that has this index in the current list, sending
        its messages to callback; none if it can't be opened.
    */
    virtual std::unique_ptr<InputPort> openInput (int index, juce::MidiInputCallback* callback) = 0;

    //==============================================================================
    /** The framework's own MIDI ports (ALSA sequencer ports on Linux). */
    static MidiPortSystem& getFrameworkPorts();
};
