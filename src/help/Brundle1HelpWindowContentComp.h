#pragma once

#include "help/HelpWindowContentbaseComp.h"

/** The Ostrel Bass Amplifier's help text, for Brundle1HelpWindowClass. */
class Brundle1HelpWindowContentComp : public HelpWindowContentbaseComp
{
public:
    /** Shows the product's help text. */
    Brundle1HelpWindowContentComp();
    ~Brundle1HelpWindowContentComp() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Brundle1HelpWindowContentComp)
};
