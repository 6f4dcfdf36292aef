#pragma once

#include "help/HelpWindowbaseClass.h"

/** The Ostrel Bass Amplifier's help window, titled " Brundle update help ". It is created hidden. */
class Brundle1HelpWindowClass : public HelpWindowbaseClass
{
public:
    /** Builds the window hidden, with the product's help text as its content. */
    Brundle1HelpWindowClass();
    ~Brundle1HelpWindowClass() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Brundle1HelpWindowClass)
};
