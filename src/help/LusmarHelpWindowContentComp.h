#pragma once

#include "help/HelpWindowContentbaseComp.h"

/** The Corvane Loudspeaker System Manager's help text, for LusmarHelpWindowClass. */
class LusmarHelpWindowContentComp : public HelpWindowContentbaseComp
{
public:
    /** Shows the product's help text. */
    LusmarHelpWindowContentComp();
    ~LusmarHelpWindowContentComp() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LusmarHelpWindowContentComp)
};
