/*
 * Turns the selectors' choices into open ports and moves bytes between those ports and the
 * protocol's calls. A choice arrives in comboBoxChanged, which opens or closes a port and then
 * sends the change message. Incoming bytes go from handleIncomingMidiMessage through the ring to
 * receiveBytes, while sendBytes hands its bytes straight to the output port. Ports change places
 * only in swapPort, under the lock that both transfers hold.
 */
#include "interfaces/MidiInterfaceClass.h"

#include <limits>

MidiInterfaceClass::MidiInterfaceClass (bool wantOutputSelector, bool wantInputSelector, MidiPortSystem& portSystem)
    : ports (portSystem),
      hasInputSelector (wantInputSelector),
      hasOutputSelector (wantOutputSelector)
{
    if (hasOutputSelector)
    {
        // The count taken here stays the upper limit for item ids, so ids keep matching this list.
        outputNames = ports.getOutputNames();
        outputCount = outputNames.size();
        outputSelector = makeSelector ("Output Selector", "Select an output device:", outputNames, outputLabel);
    }

    if (hasInputSelector)
    {
        inputNames = ports.getInputNames();
        inputCount = inputNames.size();
        inputSelector = makeSelector ("Input Selector", "Select an input device", inputNames, inputLabel);
    }
}

MidiInterfaceClass::~MidiInterfaceClass()
{
    // Each label is attached to its selector, so it goes first. With the selectors gone, no choice
    // can open a port while the ports are being closed.
    outputLabel.reset();
    outputSelector.reset();
    inputLabel.reset();
    inputSelector.reset();

    closeInput();
    closeOutput();
}

std::unique_ptr<juce::ComboBox> MidiInterfaceClass::makeSelector (const juce::String& name,
                                                                  const juce::String& labelText,
                                                                  const juce::StringArray& portNames,
                                                                  std::unique_ptr<juce::Label>& label)
{
    auto selector = std::make_unique<juce::ComboBox> (name);
    addAndMakeVisible (*selector);

    label = std::make_unique<juce::Label> (juce::String(), labelText);
    label->attachToComponent (selector.get(), false);

    // With 3 ports, the ports get ids 1 to 3 and "(Disconnected)" gets 4; with none it gets 1.
    const auto disconnectedId = portNames.size() + 1;
    selector->addItem ("(Disconnected)", disconnectedId);

    if (! portNames.isEmpty())
        selector->addSeparator();

    for (int i = 0; i < portNames.size(); ++i)
        selector->addItem (portNames[i], i + 1);

    // The selector reports this asynchronously, so the listener added next still
    // hears it: each built selector sends one change message after construction.
    selector->setSelectedId (disconnectedId, juce::sendNotificationAsync);
    selector->addListener (this);

    return selector;
}

void MidiInterfaceClass::resized()
{
    // The 20 pixels above a selector are room for its label. With both, the selectors span 20 to
    // 50 and 70 to 100; a single one ends at 50. getPreferredHeight() returns these end points.
    auto y = 20;

    if (outputSelector != nullptr)
    {
        outputSelector->setBounds (0, y, getWidth(), 30);
        y += 50;
    }

    if (inputSelector != nullptr)
        inputSelector->setBounds (0, y, getWidth(), 30);
}

//==============================================================================
int MidiInterfaceClass::receiveBytes (std::uint8_t* buffer, std::uint32_t count)
{
    const juce::ScopedLock sl (portLock);

    if (inputPort == nullptr)
        return 0;

    // Pairs with the release store in handleIncomingMidiMessage: bytes stored before that position
    // was published are visible here. Equal positions mean that nothing is waiting.
    const auto end = writePosition.load (std::memory_order_acquire);
    auto position = readPosition.load (std::memory_order_relaxed);
    std::uint32_t taken = 0;

    while (taken < count && position != end)
    {
        buffer[taken++] = receiveRing[(size_t) position].load (std::memory_order_relaxed);
        position = (position + 1) % ringSize;
    }

    readPosition.store (position, std::memory_order_release);
    return (int) taken;
}

int MidiInterfaceClass::sendBytes (const std::uint8_t* bytes, std::uint32_t count)
{
    // A MIDI message has at least one byte, and its size is an int.
    if (count == 0 || count > (std::uint32_t) std::numeric_limits<int>::max())
        return 0;

    const juce::ScopedLock sl (portLock);

    if (outputPort == nullptr)
        return 0;

    // Still under the lock, so closeOutput() waits in swapPort until this call returns.
    outputPort->sendMessageNow (juce::MidiMessage (bytes, (int) count, 0.0));
    return 1;
}

bool MidiInterfaceClass::isConnected()
{
    // Without this check, the expression below would be true for an interface that has no
    // selectors.
    if (! hasOutputSelector && ! hasInputSelector)
        return false;

    const juce::ScopedLock sl (portLock);
    return (! hasOutputSelector || outputPort != nullptr)
        && (! hasInputSelector || inputPort != nullptr);
}

int MidiInterfaceClass::getPreferredHeight()
{
    return hasOutputSelector && hasInputSelector ? 100 : 50;
}

//==============================================================================
void MidiInterfaceClass::openOutput (int itemId)
{
    // Closing comes first, so an id out of range leaves the output closed, not on its former port.
    closeOutput();

    if (itemId >= 1 && itemId <= outputCount)
        swapPort (outputPort, ports.openOutput (itemId - 1));
}

void MidiInterfaceClass::closeOutput()
{
    // Destroyed out of the lock: no sendBytes can reach this port any more.
    swapPort (outputPort, {});
}

void MidiInterfaceClass::openInput (int itemId)
{
    closeInput();

    if (itemId < 1 || itemId > inputCount)
        return;

    if (auto port = ports.openInput (itemId - 1, this))
    {
        // Started before it is swapped in: bytes arriving in between wait in the ring, because
        // receiveBytes returns 0 until inputPort is set.
        port->start();
        swapPort (inputPort, std::move (port));
    }
}

void MidiInterfaceClass::closeInput()
{
    // swapPort has released the lock by now, so receiveBytes isn't held up while the port stops.
    // The port is destroyed after stop() returns.
    if (auto closing = swapPort (inputPort, {}))
        closing->stop();
}

template <typename Port>
std::unique_ptr<Port> MidiInterfaceClass::swapPort (std::unique_ptr<Port>& openPort, std::unique_ptr<Port> replacement)
{
    const juce::ScopedLock sl (portLock);
    // The parameter now holds the former port. Returning it moves it to the caller, so its
    // destructor doesn't run under the lock.
    std::swap (openPort, replacement);
    return replacement;
}

//==============================================================================
void MidiInterfaceClass::comboBoxChanged (juce::ComboBox* comboBoxThatHasChanged)
{
    const bool isOutput = comboBoxThatHasChanged == outputSelector.get();

    if (! isOutput && comboBoxThatHasChanged != inputSelector.get())
        return;

    const auto id = comboBoxThatHasChanged->getSelectedId();
    const auto count = isOutput ? outputCount : inputCount;

    // Item ids start at 1 and port indices at 0: with 3 ports, id 2 opens index 1 and id 4 closes
    // the port.
    if (id >= 1 && id <= count)
    {
        if (isOutput)
            openOutput (id);
        else
            openInput (id);
    }
    else if (id == count + 1)
    {
        if (isOutput)
            closeOutput();
        else
            closeInput();
    }
    else
    {
        return; // id 0, nothing selected, is neither a port nor "(Disconnected)"
    }

    // Sent whether or not a port could be opened; isConnected() tells the outcome.
    sendChangeMessage();
}

void MidiInterfaceClass::handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message)
{
    const auto* data = message.getRawData();
    const auto size = message.getRawDataSize();
    // Relaxed is enough, since only this callback changes writePosition.
    auto position = writePosition.load (std::memory_order_relaxed);

    for (int i = 0; i < size; ++i)
    {
        receiveRing[(size_t) position].store (data[i], std::memory_order_relaxed);
        // Wraps from 255 to 0.
        position = (position + 1) % ringSize;
    }

    // Published once, after the message's last byte, so a reader that sees the new position also
    // sees the bytes behind it.
    writePosition.store (position, std::memory_order_release);
}
