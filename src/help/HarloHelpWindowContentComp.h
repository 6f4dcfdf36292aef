#pragma once

#include "help/HelpWindowContentbaseComp.h"

/** The Nimba's help text, for HarloHelpWindowClass. */
class HarloHelpWindowContentComp : public HelpWindowContentbaseComp
{
public:
    /** Shows the product's help text. */
    HarloHelpWindowContentComp();
    ~HarloHelpWindowContentComp() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HarloHelpWindowContentComp)
};
