#pragma once

#include "help/HelpWindowbaseClass.h"

/** The Nimba's help window, titled " Nimba update help ". It is created hidden. */
class HarloHelpWindowClass : public HelpWindowbaseClass
{
public:
    /** Builds the window hidden, with the product's help text as its content. */
    HarloHelpWindowClass();
    ~HarloHelpWindowClass() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HarloHelpWindowClass)
};
