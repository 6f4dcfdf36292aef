/*
 * Gives the progress bar an accessible value that joins the percentage and the status text. The
 * framework obtains a handler from createAccessibilityHandler(), and its ProgressValue reads the
 * live progress and asks the bar for the text at each query. announceValueChange() only signals a
 * change and carries no value, so the caller must update the progress first. The referenced double
 * must outlive the bar.
 */
#include "panel/UpdateProgressBar.h"

namespace
{
    // Holds references only; the handler that owns it belongs to the bar, so the bar outlives it.
    class ProgressValue final : public juce::AccessibilityValueInterface
    {
    public:
        ProgressValue (const UpdateProgressBar& barToRead, const double& progressToRead)
            : bar (barToRead), progress (progressToRead)
        {
        }

        // Being read-only is what allows both setters below to be empty.
        bool isReadOnly() const override { return true; }
        double getCurrentValue() const override { return progress; }
        juce::String getCurrentValueAsString() const override { return bar.getAccessibleValueText(); }
        void setValue (double) override {}
        void setValueAsString (const juce::String&) override {}
        // The 0.01 interval matches the whole percent steps of the text.
        AccessibleValueRange getRange() const override { return { { 0.0, 1.0 }, 0.01 }; }

    private:
        const UpdateProgressBar& bar;
        const double& progress;
    };
}

UpdateProgressBar::UpdateProgressBar (double& progressToShow, std::function<juce::String()> status)
    : juce::ProgressBar (progressToShow),
      progress (progressToShow),
      statusText (std::move (status))
{
    setTitle ("Update progress");
}

UpdateProgressBar::~UpdateProgressBar() = default;

juce::String UpdateProgressBar::getAccessibleValueText() const
{
    // Clamped because a ProgressBar also accepts values outside 0 to 1, for an indeterminate
    // state: -1 reads "0 %". Rounding means 0.996 already reads "100 %".
    auto text = juce::String (juce::roundToInt (juce::jlimit (0.0, 1.0, progress) * 100.0)) + " %";
    // Calling an empty std::function would throw, so a missing callback counts as no status.
    const auto status = statusText != nullptr ? statusText() : juce::String();
    return status.isEmpty() ? text : text + ", " + status;
}

void UpdateProgressBar::announceValueChange()
{
    if (auto* handler = getAccessibilityHandler())
        handler->notifyAccessibilityEvent (juce::AccessibilityEvent::valueChanged);
}

std::unique_ptr<juce::AccessibilityHandler> UpdateProgressBar::createAccessibilityHandler()
{
    // Replaces the base class's handler, whose value knows nothing of the status text.
    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::progressBar, juce::AccessibilityActions(),
                                                         juce::AccessibilityHandler::Interfaces { std::make_unique<ProgressValue> (*this, progress) });
}
