#pragma once

#include "help/HelpWindowContentbaseComp.h"

/** The Tindra's help text, for VelmarHelpWindowClass. */
class VelmarHelpWindowContentComp : public HelpWindowContentbaseComp
{
public:
    /** Shows the product's help text. */
    VelmarHelpWindowContentComp();
    ~VelmarHelpWindowContentComp() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelmarHelpWindowContentComp)
};
