#pragma once

#include "help/HelpWindowContentbaseComp.h"

/** The Pellion Rack's help text, for PellionRackHelpWindowClass. */
class PellionRackHelpWindowContentComp : public HelpWindowContentbaseComp
{
public:
    /** Shows the product's help text. */
    PellionRackHelpWindowContentComp();
    ~PellionRackHelpWindowContentComp() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PellionRackHelpWindowContentComp)
};
