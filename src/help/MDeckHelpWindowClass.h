#pragma once

#include "help/HelpWindowbaseClass.h"

/** The M-Deck's help window, titled " M-Deck update help ". It is created hidden. */
class MDeckHelpWindowClass : public HelpWindowbaseClass
{
public:
    /** Builds the window hidden, with the product's help text as its content. */
    MDeckHelpWindowClass();
    ~MDeckHelpWindowClass() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MDeckHelpWindowClass)
};
