#pragma once

#include "help/HelpWindowbaseClass.h"

/** The Tindra's help window, titled " Tindra update help ". It is created hidden. */
class VelmarHelpWindowClass : public HelpWindowbaseClass
{
public:
    /** Builds the window hidden, with the product's help text as its content. */
    VelmarHelpWindowClass();
    ~VelmarHelpWindowClass() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelmarHelpWindowClass)
};
