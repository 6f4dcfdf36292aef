#pragma once

#include "help/HelpWindowbaseClass.h"

/** The Pellion Rack's help window, titled " Pellion Rack update help ". It is created hidden. */
class PellionRackHelpWindowClass : public HelpWindowbaseClass
{
public:
    /** Builds the window hidden, with the product's help text as its content. */
    PellionRackHelpWindowClass();
    ~PellionRackHelpWindowClass() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PellionRackHelpWindowClass)
};
