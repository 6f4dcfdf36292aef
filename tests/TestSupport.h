#pragma once

#include "common/ModalAlert.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace TestSupport
{
    /** Runs the message loop until the condition holds or the bound passes; returns the condition. */
    inline bool pumpUntil (const std::function<bool()>& condition, int timeoutMs = 10000)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

        while (! condition())
        {
            if ((juce::int32) (juce::Time::getMillisecondCounter() - end) >= 0)
                return condition();

            juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
        }

        return true;
    }

    /** Delivers whatever messages are waiting now. */
    inline void pumpMessages (int ms = 20)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
    }

    /** A SysEx message of `length` bytes: F0, the fill byte, F7. */
    inline std::vector<std::uint8_t> sysexMessage (size_t length, std::uint8_t fill = 0x11)
    {
        std::vector<std::uint8_t> m (length, fill);
        m.front() = 0xF0;
        m.back() = 0xF7;
        return m;
    }

    /** The parts one after another, as in a file. */
    inline std::vector<std::uint8_t> joinBytes (std::initializer_list<std::vector<std::uint8_t>> parts)
    {
        std::vector<std::uint8_t> all;
        for (const auto& p : parts)
            all.insert (all.end(), p.begin(), p.end());
        return all;
    }

    /** A file under tests/data, whole. A file that can't be read is a broken
        checkout, so it throws, even while the test tables are being built.
    */
    inline std::vector<std::uint8_t> testDataFile (const std::string& relativePath)
    {
        const auto path = std::string (REFLASHOR_TEST_DATA_DIR) + "/" + relativePath;
        std::ifstream in (path, std::ios::binary);

        if (! in)
            throw std::runtime_error ("missing test data file " + path);

        return { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
    }

    /** A SysEx firmware file of tests/data/sysex-files, by its name. */
    inline std::vector<std::uint8_t> sysexFile (const std::string& name)
    {
        return testDataFile ("sysex-files/" + name);
    }

    /** The interface's status button: the first TextButton among its children, or nullptr. */
    inline juce::TextButton* findStatusButton (juce::Component& deviceInterface)
    {
        for (auto* child : deviceInterface.getChildren())
            if (auto* button = dynamic_cast<juce::TextButton*> (child))
                return button;

        return nullptr;
    }

    /** The status button's text, or "(no status button)". */
    inline juce::String statusButtonText (juce::Component& deviceInterface)
    {
        const auto* button = findStatusButton (deviceInterface);
        return button != nullptr ? button->getButtonText() : "(no status button)";
    }

    /** Records alerts instead of showing them, for as long as it lives. */
    struct AlertRecorder
    {
        struct Alert
        {
            juce::MessageBoxIconType icon;
            juce::String title, message;
            juce::StringArray buttons;
        };

        AlertRecorder()
        {
            previous = ModalAlert::setHandler ([this] (const juce::MessageBoxOptions& box)
                                               {
                                                   juce::StringArray buttons;
                                                   for (int i = 0; i < box.getNumButtons(); ++i)
                                                       buttons.add (box.getButtonText (i));
                                                   alerts.push_back ({ box.getIconType(), box.getTitle(), box.getMessage(), buttons });
                                               });
        }

        ~AlertRecorder() { ModalAlert::setHandler (previous); }

        std::vector<Alert> alerts;
        ModalAlert::Handler previous;
    };

    /** Counts change messages from one broadcaster, noting the thread of each. */
    struct ChangeCounter : juce::ChangeListener
    {
        explicit ChangeCounter (juce::ChangeBroadcaster& b) : broadcaster (b) { broadcaster.addChangeListener (this); }
        ~ChangeCounter() override { broadcaster.removeChangeListener (this); }

        void changeListenerCallback (juce::ChangeBroadcaster* source) override
        {
            lastSource = source;
            ++count;
            if (onChange) onChange();
        }

        juce::ChangeBroadcaster& broadcaster;
        juce::ChangeBroadcaster* lastSource = nullptr;
        std::atomic<int> count { 0 };
        std::function<void()> onChange;
    };
}
