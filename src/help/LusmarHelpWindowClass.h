#pragma once

#include "help/HelpWindowbaseClass.h"

/** The Corvane Loudspeaker System Manager's help window, titled " Lusmar update help ". It is created hidden. */
class LusmarHelpWindowClass : public HelpWindowbaseClass
{
public:
    /** Builds the window hidden, with the product's help text as its content. */
    LusmarHelpWindowClass();
    ~LusmarHelpWindowClass() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LusmarHelpWindowClass)
};
