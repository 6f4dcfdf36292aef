#pragma once

#include "interfaces/InterfaceBaseClass.h"
#include "interfaces/MidiPortSystem.h"

#include <array>
#include <atomic>
#include <memory>

/** The device interface for products reached through MIDI ports.

    Shows an output selector, an input selector, or both; the user's choice opens
    the port. Every sendBytes goes out on the open output as one MIDI message, and
    every byte that arrives on the open input waits in a 256-byte ring for
    receiveBytes. The port lists are read once, when the interface is built.

    Threads: the message thread builds the interface and opens and closes ports; the
    input port's own thread fills the ring; the protocol thread calls sendBytes and
    receiveBytes. The ring has one producer and one consumer and publishes its
    positions with release/acquire ordering; a lock keeps a port from being closed
    while sendBytes or receiveBytes uses it.
*/
class MidiInterfaceClass : public InterfaceBaseClass,
                           public juce::ComboBox::Listener,
                           public juce::MidiInputCallback
{
public:
    /** Builds the selectors that are asked for, each on "(Disconnected)". The port
        system must outlive the interface.
    */
    MidiInterfaceClass (bool wantOutputSelector,
                        bool wantInputSelector,
                        MidiPortSystem& portSystem = MidiPortSystem::getFrameworkPorts());

    /** Deletes the selectors, then closes the input and the output. */
    ~MidiInterfaceClass() override;

    /** Places the output selector above the input selector; the labels follow. */
    void resized() override;

    //==============================================================================
    /** Takes up to count waiting bytes, oldest first; returns how many it took.
        Returns 0 while no input port is open, leaving the waiting bytes in place.
    */
    int receiveBytes (std::uint8_t* buffer, std::uint32_t count) override;

    /** Sends the bytes as one MIDI message on the open output; returns 1 when it was
        sent, 0 when no output is open or there are no bytes.
    */
    int sendBytes (const std::uint8_t* bytes, std::uint32_t count) override;

    /** True while every selector this interface was built with has an open port. */
    bool isConnected() override;

    /** 100 with both selectors, 50 otherwise. */
    int getPreferredHeight() override;

    //==============================================================================
    /** Closes the open output, then opens output port itemId - 1 (1 <= itemId <= output count). */
    void openOutput (int itemId);

    /** Closes the open output, if any. */
    void closeOutput();

    /** Closes the open input, then opens and starts input port itemId - 1 (1 <= itemId <= input count). */
    void openInput (int itemId);

    /** Stops and closes the open input, if any. */
    void closeInput();

    //==============================================================================
    /** Opens or closes the port of the selector that changed and sends a change message. */
    void comboBoxChanged (juce::ComboBox* comboBoxThatHasChanged) override;

    /** Stores every byte of the message in the ring; called on the input port's thread. */
    void handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message) override;

private:
    //==============================================================================
    /** Makes a selector with its label above it: "(Disconnected)" (id n + 1), a
        separator when ports follow, and port k with id k.
    */
    std::unique_ptr<juce::ComboBox> makeSelector (const juce::String& name,
                                                  const juce::String& labelText,
                                                  const juce::StringArray& portNames,
                                                  std::unique_ptr<juce::Label>& label);

    /** Puts replacement in openPort's place under the port lock; returns the port it replaced. */
    template <typename Port>
    std::unique_ptr<Port> swapPort (std::unique_ptr<Port>& openPort, std::unique_ptr<Port> replacement);

    static constexpr int ringSize = 256;

    MidiPortSystem& ports;

    int outputCount = 0;
    int inputCount = 0;
    const bool hasInputSelector;
    const bool hasOutputSelector;

    juce::StringArray outputNames;
    std::unique_ptr<MidiPortSystem::OutputPort> outputPort;
    juce::StringArray inputNames;
    std::unique_ptr<MidiPortSystem::InputPort> inputPort;

    std::unique_ptr<juce::ComboBox> outputSelector;
    std::unique_ptr<juce::Label> outputLabel;
    std::unique_ptr<juce::ComboBox> inputSelector;
    std::unique_ptr<juce::Label> inputLabel;

    // The writer never waits for the reader and may overwrite a byte that is being
    // read, so each byte is a relaxed atomic; the positions carry the ordering.
    std::array<std::atomic<std::uint8_t>, ringSize> receiveRing {};
    std::atomic<int> writePosition { 0 };
    std::atomic<int> readPosition { 0 };

    // Held while a port is swapped in or out, and while sendBytes or receiveBytes runs.
    juce::CriticalSection portLock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiInterfaceClass)
};
