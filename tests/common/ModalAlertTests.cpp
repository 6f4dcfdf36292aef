#include "common/ModalAlert.h"

#include <gtest/gtest.h>

namespace
{
    /** Waits, on the message loop that a modal box runs, for the box to come up;
        reads its buttons and closes it. Gives up after a generous bound, closing
        whatever is modal so that the test cannot hang.
    */
    struct MessageBoxReader : juce::Timer
    {
        MessageBoxReader() { startTimer (10); }

        void timerCallback() override
        {
            auto* modal = juce::Component::getCurrentlyModalComponent();

            if (auto* box = dynamic_cast<juce::AlertWindow*> (modal))
            {
                for (auto* child : box->getChildren())
                    if (auto* button = dynamic_cast<juce::Button*> (child))
                        buttons.add (button->getButtonText());

                stopTimer();
                box->exitModalState (0);
            }
            else if ((juce::int32) (juce::Time::getMillisecondCounter() - giveUpAt) >= 0)
            {
                stopTimer();
                juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
            }
        }

        const juce::uint32 giveUpAt = juce::Time::getMillisecondCounter() + 20000;
        juce::StringArray buttons;
    };
}

TEST (ModalAlert, TheFrameworksMessageBoxHasOneButtonReadingOk)
{
    MessageBoxReader reader;
    ModalAlert::show (juce::MessageBoxIconType::WarningIcon, {}, "Please select an output device");
    reader.stopTimer();

    EXPECT_EQ (reader.buttons, juce::StringArray ("ok"));
}
