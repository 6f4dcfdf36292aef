/*
 * Presents the connection area to assistive technology as one group element whose value and help
 * come from the status button. createAccessibilityHandler builds the handler, which owns the value
 * object. Both keep a reference to the area and look the button up on every query, so they hold no
 * copy of its text or tooltip that could go stale.
 */
#include "interfaces/InterfaceBaseClass.h"

namespace
{
    class ConnectionStatusValue final : public juce::AccessibilityTextValueInterface
    {
    public:
        explicit ConnectionStatusValue (const InterfaceBaseClass& area) : connectionArea (area) {}

        bool isReadOnly() const override { return true; }

        juce::String getCurrentValueAsString() const override
        {
            auto* button = connectionArea.findStatusButton();
            return button != nullptr ? button->getButtonText() : juce::String();
        }

        // Nothing to set: the text belongs to the button, and isReadOnly() says so.
        void setValueAsString (const juce::String&) override {}

    private:
        const InterfaceBaseClass& connectionArea;
    };

    class ConnectionAreaHandler final : public juce::AccessibilityHandler
    {
    public:
        explicit ConnectionAreaHandler (InterfaceBaseClass& area)
            : juce::AccessibilityHandler (area, juce::AccessibilityRole::group, juce::AccessibilityActions(),
                                          Interfaces { std::make_unique<ConnectionStatusValue> (area) }),
              connectionArea (area)
        {
        }

        juce::String getHelp() const override
        {
            auto* button = connectionArea.findStatusButton();
            return button != nullptr ? button->getTooltip() : juce::String();
        }

    private:
        const InterfaceBaseClass& connectionArea;
    };
}

// Looks at direct children only, in child order, so a button nested deeper isn't found.
juce::Button* InterfaceBaseClass::findStatusButton() const
{
    for (auto* child : getChildren())
        if (auto* button = dynamic_cast<juce::Button*> (child))
            return button;

    return nullptr;
}

std::unique_ptr<juce::AccessibilityHandler> InterfaceBaseClass::createAccessibilityHandler()
{
    return std::make_unique<ConnectionAreaHandler> (*this);
}
