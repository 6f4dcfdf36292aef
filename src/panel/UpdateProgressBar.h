#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The panel's progress bar. To assistive technology it is "Update progress", and
    its value is what the bar and the label under it show together: the
    percentage and the status text, such as "42 %, Uploading firmware".
*/
class UpdateProgressBar : public juce::ProgressBar
{
public:
    /** Shows progress (a fraction from 0 to 1, read whenever the bar repaints or is
        asked for its value); statusText gives the current status, empty for none.
    */
    UpdateProgressBar (double& progress, std::function<juce::String()> statusText);
    ~UpdateProgressBar() override;

    /** "42 %", followed by ", " and the status text when there is one. */
    juce::String getAccessibleValueText() const;

    /** Tells assistive technology that the progress or the status has changed. */
    void announceValueChange();

private:
    //==============================================================================
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    double& progress;
    const std::function<juce::String()> statusText;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpdateProgressBar)
};
