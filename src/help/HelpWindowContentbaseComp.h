#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** The content of a help window: the product's help text in an editor that the
    user can scroll and select in but cannot change.
*/
class HelpWindowContentbaseComp : public juce::Component
{
public:
    /** Shows a copy of the text, wrapped at the editor's width. */
    explicit HelpWindowContentbaseComp (const juce::String& helpText);
    ~HelpWindowContentbaseComp() override;

    //==============================================================================
    /** The editor that shows the text. */
    juce::TextEditor& getTextEditor() noexcept { return *textEditor; }

    //==============================================================================
    /** The editor fills the whole component. */
    void resized() override;

private:
    //==============================================================================
    std::unique_ptr<juce::TextEditor> textEditor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HelpWindowContentbaseComp)
};
