#include "help/HelpWindowContentbaseComp.h"

HelpWindowContentbaseComp::HelpWindowContentbaseComp (const juce::String& helpText)
    : textEditor (std::make_unique<juce::TextEditor> (juce::String(), (juce::juce_wchar) 0))
{
    addAndMakeVisible (textEditor.get());
    textEditor->setMultiLine (true, true);
    textEditor->setReadOnly (true);

    // JUCE lets a read-only editor take the keyboard focus; this one is for
    // reading only and takes none.
    textEditor->setWantsKeyboardFocus (false);

    textEditor->setText (helpText, true);
}

HelpWindowContentbaseComp::~HelpWindowContentbaseComp() = default;

void HelpWindowContentbaseComp::resized()
{
    textEditor->setBounds (0, 0, getWidth(), getHeight());
}
