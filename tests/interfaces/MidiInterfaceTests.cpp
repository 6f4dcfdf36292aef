/*
 * Drives MidiInterfaceClass against fake ports that log each open, start, stop and close, so the
 * tests need no MIDI hardware until the framework case near the end. Most tests build a rig, pump
 * the message loop until the initial change message has arrived, pick selector items as a user
 * would, then compare the port log, the bytes moved and the connection state. Change messages
 * arrive asynchronously, so checks on them have to pump first. Two tests add threads, for a close
 * during a send and for a reader racing the input. The last test runs a whole sysex file through a
 * protocol object.
 */
#include "FakeMidiPorts.h"
#include "firmware/FirmwareImage.h"
#include "protocols/BasicSysexProtocolClass.h"
#include "TestSupport.h"
#include "interfaces/MidiInterfaceClass.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>

namespace
{
    using Bytes = FakeMidiPorts::Bytes;
    using Events = std::vector<juce::String>;

    // These are component names, not visible texts. The tests find the selectors by them, so they
    // have to match the names the interface gives its combo boxes.
    const juce::String outputSelectorName ("Output Selector"), inputSelectorName ("Input Selector");

    juce::ComboBox* findSelector (juce::Component& parent, const juce::String& name)
    {
        // Searches direct children only. A child with the right name that is not a combo box also
        // gives null, because the cast fails.
        for (auto* child : parent.getChildren())
            if (child->getName() == name)
                return dynamic_cast<juce::ComboBox*> (child);

        return nullptr;
    }

    // Finds a label through the component it is attached to, since the labels themselves have
    // empty names.
    juce::Label* findLabelFor (juce::Component& parent, juce::Component* owner)
    {
        for (auto* child : parent.getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
                if (label->getAttachedComponent() == owner)
                    return label;

        return nullptr;
    }

    struct Item
    {
        juce::String text;
        int id;
        bool separator;

        bool operator== (const Item& other) const { return text == other.text && id == other.id && separator == other.separator; }
    };

    // Lets GoogleTest print readable items when two lists differ; a separator shows as dashes
    // because its text is empty.
    std::ostream& operator<< (std::ostream& os, const Item& item)
    {
        return os << (item.separator ? "----" : item.text.toStdString()) << " #" << item.id;
    }

    std::vector<Item> itemsOf (juce::ComboBox& box)
    {
        std::vector<Item> items;

        // Walks the popup menu rather than the combo box items, because the box's own item count
        // and indices leave separators out.
        for (juce::PopupMenu::MenuItemIterator it (*box.getRootMenu()); it.next();)
            items.push_back ({ it.getItem().text, it.getItem().itemID, it.getItem().isSeparator });

        return items;
    }

    /** A system exclusive message of exactly size bytes whose data bytes count up from first. */
    Bytes sysex (int size, int first = 0)
    {
        // Size has to be at least 2, since the first and last bytes are overwritten with the start
        // and end markers. The byte at index 0 is lost that way, so sysex (4, 5) gives f0 06 07
        // f7.
        Bytes bytes ((size_t) size);

        // The mask wraps the count at 128, keeping data bytes below 0x80 so that none can be
        // mistaken for a MIDI status byte.
        for (int i = 0; i < size; ++i)
            bytes[(size_t) i] = (std::uint8_t) ((first + i) & 0x7f);

        bytes.front() = 0xf0;
        bytes.back() = 0xf7;
        return bytes;
    }

    /** Takes up to count bytes in one call. */
    Bytes take (MidiInterfaceClass& midi, std::uint32_t count)
    {
        Bytes buffer (count);
        // Shrinks the buffer to the count reported, so comparing the result checks both the bytes
        // and the return value.
        buffer.resize ((size_t) midi.receiveBytes (buffer.data(), count));
        return buffer;
    }

    // The result is a count of messages, not bytes: 1 when the whole buffer went out, 0 when
    // nothing was sent.
    int send (MidiInterfaceClass& midi, const Bytes& bytes)
    {
        return midi.sendBytes (bytes.data(), (std::uint32_t) bytes.size());
    }

    /** An interface over fake ports, built and settled: its initial change message has arrived. */
    struct MidiRig
    {
        MidiRig (bool withOutput, bool withInput, int numOutputs = 3, int numInputs = 3)
        {
            const char* outputNames[] = { "Out A", "Out B", "Out C" };
            const char* inputNames[] = { "In X", "In Y", "In Z" };

            // The name tables hold three entries each, so neither port count may exceed 3.
            for (int i = 0; i < numOutputs; ++i)
                ports.addOutput (outputNames[i]);

            for (int i = 0; i < numInputs; ++i)
                ports.addInput (inputNames[i]);

            midi = std::make_unique<MidiInterfaceClass> (withOutput, withInput, ports);
            // Attaching the counter after construction is early enough: the initial change message
            // is delivered by the message loop, which has not been pumped yet.
            changes = std::make_unique<TestSupport::ChangeCounter> (*midi);

            // With neither selector there is no initial change message, and waiting for one would
            // just run into the timeout. EXPECT is used because ASSERT cannot return from a
            // constructor.
            if (withOutput || withInput)
            {
                EXPECT_TRUE (TestSupport::pumpUntil ([this] { return changes->count > 0; }));
            }

            // Drops the initial message from the count, so that later counts come from the test's
            // own actions.
            changes->count = 0;
        }

        /** Picks an item as the user would; true when a change message followed. */
        bool choose (const juce::String& selectorName, int id)
        {
            const int before = changes->count;
            // The rig must have been built with this selector, as the lookup result is not
            // checked. Synchronous notification runs the interface's callback before this call
            // returns; the change message follows later through the loop.
            findSelector (*midi, selectorName)->setSelectedId (id, juce::sendNotificationSync);
            // The short bound limits the cost of steps that expect no message, such as selecting
            // id 0.
            return TestSupport::pumpUntil ([&] { return changes->count > before; }, 300);
        }

        // Member order matters: destruction runs in reverse, so the counter goes first, then the
        // interface, and the ports it was built on go last.
        FakeMidiPorts ports;
        std::unique_ptr<MidiInterfaceClass> midi;
        std::unique_ptr<TestSupport::ChangeCounter> changes;
    };
}

//==============================================================================
TEST (MidiInterfaceSelectors, ListDisconnectedFirstThenThePortsWithTheirIds)
{
    // "(Disconnected)" comes first in the list but takes the id after the last port: 1 with no
    // ports, 4 with three. Port ids therefore stay at index plus one.
    const Item disconnectedAlone { "(Disconnected)", 1, false };
    const std::vector<Item> threePorts { { "(Disconnected)", 4, false },
                                         { {}, 0, true },
                                         { "P1", 1, false },
                                         { "P2", 2, false },
                                         { "P3", 3, false } };

    const struct
    {
        bool output;
        int numPorts;
        std::vector<Item> items;
    } cases[] = {
        { true, 0, { disconnectedAlone } },
        { true, 3, threePorts },
        { false, 0, { disconnectedAlone } },
        { false, 3, threePorts },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ((c.output ? "output, " : "input, ") + std::to_string (c.numPorts) + " ports");

        FakeMidiPorts ports;
        for (int i = 1; i <= c.numPorts; ++i)
        {
            ports.addOutput ("P" + juce::String (i));
            ports.addInput ("P" + juce::String (i));
        }

        // Exactly one direction is enabled per case, so the selector of the other direction must
        // be absent.
        MidiInterfaceClass midi (c.output, ! c.output, ports);
        const auto& name = c.output ? outputSelectorName : inputSelectorName;
        auto* selector = findSelector (midi, name);
        ASSERT_NE (selector, nullptr);
        EXPECT_EQ (findSelector (midi, c.output ? inputSelectorName : outputSelectorName), nullptr);

        EXPECT_EQ (itemsOf (*selector), c.items);
        // A new interface starts on "(Disconnected)", whose id is the port count plus one.
        EXPECT_EQ (selector->getSelectedId(), c.numPorts + 1);
        EXPECT_TRUE (selector->isVisible());

        auto* label = findLabelFor (midi, selector);
        ASSERT_NE (label, nullptr);
        EXPECT_EQ (label->getText(), c.output ? "Select an output device:" : "Select an input device");
        EXPECT_EQ (label->getName(), juce::String());
        EXPECT_FALSE (label->isAttachedOnLeft());
    }
}

TEST (MidiInterfaceSelectors, EachBuildHasItsHeightLayoutAndConnection)
{
    using Bounds = std::optional<juce::Rectangle<int>>;
    const int width = 320;

    const struct
    {
        bool output, input;
        // Each selector takes 50 pixels, a label of 20 above a box of 30. With both, the second
        // box starts at 50 + 20 = 70 and the total is 100. The build with neither still reports
        // 50.
        int height;
        Bounds outputBounds, inputBounds;
        // A build with both selectors counts as connected only when both ports are open, so either
        // one alone gives false. A build with one selector looks at its own direction.
        bool connectedWithOutputOnly, connectedWithInputOnly;
    } cases[] = {
        { true, true, 100, juce::Rectangle<int> (0, 20, width, 30), juce::Rectangle<int> (0, 70, width, 30), false, false },
        { true, false, 50, juce::Rectangle<int> (0, 20, width, 30), std::nullopt, true, false },
        { false, true, 50, std::nullopt, juce::Rectangle<int> (0, 20, width, 30), false, true },
        { false, false, 50, std::nullopt, std::nullopt, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string ("output ") + (c.output ? "yes" : "no") + ", input " + (c.input ? "yes" : "no"));

        MidiRig rig (c.output, c.input);
        auto& midi = *rig.midi;
        EXPECT_EQ (midi.getPreferredHeight(), c.height);
        // Sizing triggers the layout, so this has to come before any bounds are read.
        midi.setSize (width, midi.getPreferredHeight());

        for (auto [name, expected] : { std::pair (outputSelectorName, c.outputBounds), std::pair (inputSelectorName, c.inputBounds) })
        {
            auto* selector = findSelector (midi, name);
            // Has to stop the test on a mismatch, because the checks below dereference the
            // expected bounds whenever a selector exists.
            ASSERT_EQ (selector != nullptr, expected.has_value()) << name;

            if (selector == nullptr)
                continue;

            EXPECT_EQ (selector->getBounds(), *expected) << name;
            const auto labelBounds = findLabelFor (midi, selector)->getBounds();
            // The label must end where its box begins, which shows it sits directly above with no
            // gap or overlap.
            EXPECT_EQ (labelBounds.getBottom(), expected->getY()) << name;
            EXPECT_EQ (labelBounds.getX(), 0) << name;
            EXPECT_EQ (labelBounds.getWidth(), width) << name;
        }

        EXPECT_EQ (midi.getNumChildComponents(), (c.output ? 2 : 0) + (c.input ? 2 : 0)); // selectors and labels

        EXPECT_FALSE (midi.isConnected());

        midi.openOutput (1);
        EXPECT_EQ (midi.isConnected(), c.connectedWithOutputOnly);

        // Closes the output so that the next check sees the input on its own.
        midi.closeOutput();
        midi.openInput (1);
        EXPECT_EQ (midi.isConnected(), c.connectedWithInputOnly);

        midi.openOutput (1);
        EXPECT_EQ (midi.isConnected(), c.output || c.input);
    }
}

TEST (MidiInterfaceSelectors, InitialDisconnectedReachesTheCallbackOnceAndSendsOneChangeMessage)
{
    /** Counts the change callbacks per selector. */
    struct CountingMidiInterface : MidiInterfaceClass
    {
        using MidiInterfaceClass::MidiInterfaceClass;

        // Counts the call, then passes it on, so the interface behaves as usual while being
        // observed.
        void comboBoxChanged (juce::ComboBox* box) override
        {
            ++calls[box->getName()];
            MidiInterfaceClass::comboBoxChanged (box);
        }

        std::map<juce::String, int> calls;
    };

    const struct
    {
        bool output, input;
    } cases[] = { { true, true }, { true, false }, { false, true }, { false, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string ("output ") + (c.output ? "yes" : "no") + ", input " + (c.input ? "yes" : "no"));

        FakeMidiPorts ports;
        ports.addOutput ("Out A");
        ports.addInput ("In X");

        CountingMidiInterface midi (c.output, c.input, ports);
        TestSupport::ChangeCounter changes (midi);
        // The initial selection is announced through the message loop, so no callback may have run
        // before the first pump.
        EXPECT_TRUE (midi.calls.empty());

        if (c.output || c.input)
        {
            ASSERT_TRUE (TestSupport::pumpUntil ([&] { return changes.count > 0; }));
        }

        TestSupport::pumpMessages (100); // anything further would have arrived by now

        std::map<juce::String, int> expectedCalls;
        if (c.output) expectedCalls[outputSelectorName] = 1;
        if (c.input) expectedCalls[inputSelectorName] = 1;

        // Comparing whole maps also catches a callback from a selector that should not exist.
        EXPECT_EQ (midi.calls, expectedCalls);
        // With both selectors there are two callbacks but still a single change message, because a
        // ChangeBroadcaster merges requests made before delivery.
        EXPECT_EQ (changes.count, c.output || c.input ? 1 : 0);

        if (c.output || c.input)
        {
            EXPECT_EQ (changes.lastSource, static_cast<juce::ChangeBroadcaster*> (&midi));
        }
        // Starting disconnected must not touch a port, not even to close one.
        EXPECT_TRUE (ports.getEvents().empty());
        EXPECT_FALSE (midi.isConnected());
    }
}

//==============================================================================
TEST (MidiInterfacePorts, ChoosingAnItemOpensOrClosesThePortAndSendsAChangeMessage)
{
    struct Step
    {
        int id;
        // What this step alone adds to the port log, in order; the log is cleared before each
        // step.
        Events events;
        bool changeMessage, connected;
    };

    // Steps build on each other. Id 2 is the port at index 1, "Out B", and changing ports closes
    // the old one before opening the new one. After id 0, "Out C" must still be open, which the
    // close event in the last step confirms.
    const std::vector<Step> outputSteps {
        { 2, { "open output Out B" }, true, true },
        { 3, { "close output Out B", "open output Out C" }, true, true },
        { 0, {}, false, true }, // nothing selected: neither a port nor "(Disconnected)"
        { 4, { "close output Out C" }, true, false },
    };
    // Inputs have an extra stage: they are started after opening and stopped before closing.
    const std::vector<Step> inputSteps {
        { 1, { "open input In X", "start input In X" }, true, true },
        { 2, { "stop input In X", "close input In X", "open input In Y", "start input In Y" }, true, true },
        { 0, {}, false, true },
        { 4, { "stop input In Y", "close input In Y" }, true, false },
    };

    for (const bool output : { true, false })
    {
        MidiRig rig (output, ! output);
        const auto& selector = output ? outputSelectorName : inputSelectorName;

        for (const auto& step : output ? outputSteps : inputSteps)
        {
            SCOPED_TRACE (selector + " item " + juce::String (step.id));
            rig.ports.clearEvents();

            EXPECT_EQ (rig.choose (selector, step.id), step.changeMessage);
            EXPECT_EQ (rig.ports.getEvents(), step.events);
            EXPECT_EQ (rig.midi->isConnected(), step.connected);
        }
    }
}

TEST (MidiInterfacePorts, APortThatCannotBeOpenedLeavesNoneOpenAndStillSendsTheChangeMessage)
{
    for (const bool output : { true, false })
    {
        SCOPED_TRACE (output ? "output" : "input");

        MidiRig rig (output, ! output);
        const auto& selector = output ? outputSelectorName : inputSelectorName;
        const auto kind = juce::String (output ? "output " : "input ");
        const auto first = output ? rig.ports.output (0).name : rig.ports.input (0).name;
        const auto broken = output ? rig.ports.output (1).name : rig.ports.input (1).name;

        if (output)
            rig.ports.output (1).canOpen = false;
        else
            rig.ports.input (1).canOpen = false;

        // Opens a working port first, so the failed choice has something to close.
        ASSERT_TRUE (rig.choose (selector, 1));
        ASSERT_TRUE (rig.midi->isConnected());
        rig.ports.clearEvents();

        EXPECT_TRUE (rig.choose (selector, 2));
        EXPECT_FALSE (rig.midi->isConnected());

        // The old port is already closed when the new one fails, and it is not reopened. For
        // inputs the log reads: stop In X, close In X, cannot open In Y.
        Events expected;
        if (! output)
            expected.push_back ("stop input " + first);
        expected.push_back ("close " + kind + first);
        expected.push_back ("cannot open " + kind + broken);
        EXPECT_EQ (rig.ports.getEvents(), expected);

        // Both directions are tried in either build; with no port open they report 0 rather than
        // failing.
        EXPECT_EQ (send (*rig.midi, { 0x90, 0x3c, 0x64 }), 0);
        EXPECT_EQ (take (*rig.midi, 4).size(), 0u);
    }
}

//==============================================================================
TEST (MidiInterfaceSending, EachCallIsOneMessageOnTheOpenOutput)
{
    MidiRig rig (true, false);
    auto& midi = *rig.midi;
    // Index 1 is the port that item 2 opens. The fake keeps its sent messages after closing, so
    // they can be checked at the end.
    auto& port = rig.ports.output (1);

    const Bytes note { 0x90, 0x3c, 0x64 };
    const Bytes clock { 0xf8 };
    const auto message = sysex (40, 5);

    EXPECT_EQ (send (midi, note), 0) << "no output open";

    ASSERT_TRUE (rig.choose (outputSelectorName, 2));
    EXPECT_EQ (send (midi, note), 1);
    EXPECT_EQ (send (midi, clock), 1);
    EXPECT_EQ (send (midi, message), 1);
    EXPECT_EQ (midi.sendBytes (note.data(), 0), 0) << "no bytes, no message";

    ASSERT_TRUE (rig.choose (outputSelectorName, 4));
    EXPECT_EQ (send (midi, note), 0);

    // Three entries also prove that the sends before opening and after disconnecting, and the
    // empty one, left nothing behind.
    EXPECT_EQ (port.getSentMessages(), (std::vector<Bytes> { note, clock, message }));
    EXPECT_TRUE (rig.ports.output (0).getSentMessages().empty());
}

TEST (MidiInterfaceSending, ClosingTheOutputWaitsForASendInProgress)
{
    MidiRig rig (true, false);
    auto& port = rig.ports.output (0);
    ASSERT_TRUE (rig.choose (outputSelectorName, 1));

    // Makes the fake port block inside its send until the test signals it.
    port.holdSends = true;
    const auto message = sysex (20);
    std::thread protocol ([&] { send (*rig.midi, message); });
    // Closing must not begin before the send is under way, or there would be nothing to wait for.
    // This is not an ASSERT because returning early would destroy a joinable thread and terminate
    // the program.
    EXPECT_TRUE (port.sendStarted.wait (10000));

    std::atomic<bool> closed { false };
    // Closing gets its own thread because it is expected to block; the flag is set only once
    // closeOutput has returned.
    std::thread closer ([&] { rig.midi->closeOutput(); closed = true; });

    // A close that does not wait for the send would be done well within this bound.
    EXPECT_FALSE (TestSupport::pumpUntil ([&] { return closed.load(); }, 200));

    // The release has to come before the joins, since both threads are stuck until the send
    // finishes.
    port.releaseSend.signal();
    protocol.join();
    closer.join();

    EXPECT_FALSE (port.closedDuringSend);
    EXPECT_EQ (port.getSentMessages(), std::vector<Bytes> { message });
    EXPECT_EQ (rig.ports.getEvents(), (Events { "open output Out A", "close output Out A" }));
}

//==============================================================================
TEST (MidiInterfaceReceiving, ShortAndSystemExclusiveMessagesArriveByteForByte)
{
    MidiRig rig (false, true);
    auto& midi = *rig.midi;
    ASSERT_TRUE (rig.choose (inputSelectorName, 2));

    const Bytes note { 0x90, 0x3c, 0x64 };
    // Contains the lowest and highest data values, 00 and 7f, and both markers, so a dropped or
    // altered byte of any of these kinds shows up.
    const Bytes message { 0xf0, 0x00, 0x7f, 0x70, 0x01, 0x02, 0x03, 0xf7 };
    ASSERT_TRUE (rig.ports.input (1).deliver (note));
    ASSERT_TRUE (rig.ports.input (1).deliver (message));

    Bytes received;
    std::uint8_t byte = 0;
    // Message boundaries are not kept: the two messages come out as one stream of 11 bytes, read
    // singly until 0 is returned.
    while (midi.receiveBytes (&byte, 1) == 1)
        received.push_back (byte);

    Bytes expected (note);
    expected.insert (expected.end(), message.begin(), message.end());
    EXPECT_EQ (received, expected);
    EXPECT_EQ (midi.receiveBytes (&byte, 1), 0);
}

TEST (MidiInterfaceReceiving, ReturnsTheCountItTookUpToTheCountAsked)
{
    MidiRig rig (false, true);
    auto& midi = *rig.midi;
    ASSERT_TRUE (rig.choose (inputSelectorName, 1));

    EXPECT_EQ (take (midi, 10), Bytes()) << "nothing received yet";

    ASSERT_TRUE (rig.ports.input (0).deliver (Bytes { 0xf0, 0x11, 0x22, 0xf7 }));
    EXPECT_EQ (take (midi, 10), (Bytes { 0xf0, 0x11, 0x22, 0xf7 }));
    EXPECT_EQ (take (midi, 10), Bytes());

    ASSERT_TRUE (rig.ports.input (0).deliver (Bytes { 0xf0, 0x11, 0x22, 0x33, 0xf7 }));
    EXPECT_EQ (take (midi, 2), (Bytes { 0xf0, 0x11 }));
    // Asking for nothing must consume nothing, so the next call carries on at 22.
    EXPECT_EQ (take (midi, 0), Bytes());
    EXPECT_EQ (take (midi, 2), (Bytes { 0x22, 0x33 }));
    EXPECT_EQ (take (midi, 2), (Bytes { 0xf7 }));
}

TEST (MidiInterfaceReceiving, BytesNotTakenInTimeAreOverwrittenOldestFirst)
{
    const struct
    {
        // The ring holds 256 bytes and its positions wrap, so the unread count is the arriving
        // count modulo 256: 300 leaves 44 and 600 leaves 600 - 512 = 88.
        int arriving, waiting;
    } cases[] = {
        { 255, 255 },
        { 256, 0 }, // a whole lap of unread bytes looks like an empty ring
        { 300, 44 },
        { 600, 88 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.arriving) + " bytes arriving");

        MidiRig rig (false, true);
        ASSERT_TRUE (rig.choose (inputSelectorName, 1));

        const auto message = sysex (c.arriving);
        ASSERT_TRUE (rig.ports.input (0).deliver (message));

        // What survives is the newest tail of the message. The request for 1000 exceeds the ring
        // size, so one call takes all that is left.
        EXPECT_EQ (take (*rig.midi, 1000), Bytes (message.end() - c.waiting, message.end()));
    }
}

TEST (MidiInterfaceReceiving, NothingIsTakenWhileNoInputIsOpenButTheBytesWait)
{
    MidiRig rig (false, true);
    auto& midi = *rig.midi;
    std::uint8_t byte = 0;
    EXPECT_EQ (midi.receiveBytes (&byte, 1), 0);

    ASSERT_TRUE (rig.choose (inputSelectorName, 1));
    ASSERT_TRUE (rig.ports.input (0).deliver (Bytes { 0x90, 0x40, 0x7f }));
    ASSERT_TRUE (rig.choose (inputSelectorName, 4));

    // Returns 0 although three bytes are waiting, because reading requires an open input.
    EXPECT_EQ (midi.receiveBytes (&byte, 1), 0);
    EXPECT_EQ (take (midi, 10), Bytes());
    EXPECT_FALSE (rig.ports.input (0).deliver (Bytes { 0x80, 0x40, 0x00 })) << "a closed port delivers nothing";

    // Opens a different input on purpose: the buffer belongs to the interface, not the port, and
    // opening a port does not clear it.
    ASSERT_TRUE (rig.choose (inputSelectorName, 2));
    EXPECT_EQ (take (midi, 10), (Bytes { 0x90, 0x40, 0x7f }));
}

TEST (MidiInterfaceReceiving, AReaderOnAnotherThreadGetsEveryByteInOrder)
{
    MidiRig rig (false, true);
    auto& midi = *rig.midi;
    ASSERT_TRUE (rig.choose (inputSelectorName, 1));

    const int numMessages = 400, messageSize = 50;
    // The only data both threads use while the reader runs; received belongs to the reader until
    // it is joined.
    std::atomic<int> numTaken { 0 };
    Bytes expected, received;

    std::thread protocol ([&]
                          {
                              // A time limit, so that a lost byte ends in a failed comparison
                              // instead of a reader that loops forever.
                              const auto bound = juce::Time::getMillisecondCounter() + 30000;
                              // Seven does not divide the message size of 50, so reads regularly
                              // straddle message boundaries.
                              std::uint8_t buffer[7];

                              while (received.size() < (size_t) (numMessages * messageSize)
                                     && juce::Time::getMillisecondCounter() < bound)
                              {
                                  const auto n = midi.receiveBytes (buffer, sizeof (buffer));
                                  received.insert (received.end(), buffer, buffer + n);
                                  numTaken += n;
                                  std::this_thread::yield();
                              }
                          });

    for (int m = 0; m < numMessages; ++m)
    {
        // Stays well inside the ring, so nothing may be lost.
        const int delivered = m * messageSize;
        // Fewer than 200 bytes may be unread before the next 50 arrive, which gives at most 249,
        // below the 256 at which the ring would appear empty. Failures break out rather than
        // return, because the reader still has to be joined.
        if (! TestSupport::pumpUntil ([&] { return delivered - numTaken < 200; }))
            break;

        // Shifting the start value by message makes neighbouring messages differ, so swapped ones
        // are noticed.
        const auto message = sysex (messageSize, m);
        expected.insert (expected.end(), message.begin(), message.end());

        if (! rig.ports.input (0).deliver (message))
        {
            ADD_FAILURE() << "message " << m << " was not delivered";
            break;
        }
    }

    protocol.join();
    EXPECT_EQ (received, expected);
}

//==============================================================================
TEST (MidiInterfaceFramework, ListsTheMachinesPortsAndStaysUnconnectedWithoutThem)
{
    const auto outputs = juce::MidiOutput::getAvailableDevices();
    const auto inputs = juce::MidiInput::getAvailableDevices();

    // Built without a port system, so it lists the machine's real devices. The expectations come
    // from the device lists read above and hold for empty lists too, where "(Disconnected)" has id
    // 1.
    MidiInterfaceClass midi (true, true);
    TestSupport::ChangeCounter changes (midi);
    ASSERT_TRUE (TestSupport::pumpUntil ([&] { return changes.count > 0; }));

    auto* outputSelector = findSelector (midi, outputSelectorName);
    auto* inputSelector = findSelector (midi, inputSelectorName);
    ASSERT_NE (outputSelector, nullptr);
    ASSERT_NE (inputSelector, nullptr);
    EXPECT_EQ (outputSelector->getNumItems(), outputs.size() + 1);
    EXPECT_EQ (inputSelector->getNumItems(), inputs.size() + 1);
    EXPECT_EQ (outputSelector->getSelectedId(), outputs.size() + 1);

    // Looks items up by id, as "(Disconnected)" comes first and shifts the positions.
    for (int i = 0; i < outputs.size(); ++i)
        EXPECT_EQ (outputSelector->getItemText (outputSelector->indexOfItemId (i + 1)), outputs[i].name);

    EXPECT_FALSE (midi.isConnected());
    std::uint8_t byte = 0;
    EXPECT_EQ (midi.receiveBytes (&byte, 1), 0);
    EXPECT_EQ (send (midi, { 0xf0, 0x01, 0xf7 }), 0);

    // Indices past the end of the lists open nothing.
    auto& framework = MidiPortSystem::getFrameworkPorts();
    // Valid indices run from 0 to size - 1, so the size itself is the first one out of range.
    EXPECT_TRUE (framework.openOutput (outputs.size()) == nullptr);
    EXPECT_TRUE (framework.openInput (inputs.size(), &midi) == nullptr);
    EXPECT_TRUE (framework.openOutput (-1) == nullptr);
}

//==============================================================================
TEST (MidiInterfaceUpload, ASysexFileGoesOutMessageByMessage)
{
    MidiRig rig (true, false);
    ASSERT_TRUE (rig.choose (outputSelectorName, 2));

    const Bytes first { 0xF0, 0x01, 0x02, 0xF7 }, second { 0xF0, 0x10, 0x20, 0x30, 0x40, 0xF7 };
    Bytes file (first);
    file.insert (file.end(), second.begin(), second.end());

    // This only picks an unused name; the file exists once the data is written, which must happen
    // before the image is built from its path.
    const auto path = juce::File::createTempFile (".syx");
    path.replaceWithData (file.data(), file.size());
    FirmwareImage image (path.getFullPathName());

    ScaledProtocolClock clock (40.0);
    // Declared after the interface, image and clock it works with, so it is destroyed before them.
    BasicSysexProtocolClass protocol (rig.midi.get(), &image);
    protocol.setClock (clock);
    protocol.startUpdate();
    // The update runs on its own thread, and the message loop has to keep turning while the test
    // waits for it to end.
    ASSERT_TRUE (TestSupport::pumpUntil ([&] { return ! protocol.isThreadRunning(); }));
    TestSupport::pumpMessages (50);

    // The file's 10 bytes must be split after each f7 into messages of 4 and 6 bytes, not sent as
    // one block.
    EXPECT_EQ (rig.ports.output (1).getSentMessages(), (std::vector<Bytes> { first, second }));
    EXPECT_TRUE (rig.ports.output (0).getSentMessages().empty());
    EXPECT_EQ (protocol.getProgress(), 1.0);
    EXPECT_EQ (protocol.getStatusText(), "Update completed");
    EXPECT_TRUE (rig.midi->isEnabled());
    path.deleteFile();
}
