#pragma once

#include "help/HelpWindowContentbaseComp.h"

/** The M-Deck's help text, for MDeckHelpWindowClass. */
class MDeckHelpWindowContentComp : public HelpWindowContentbaseComp
{
public:
    /** Shows the product's help text. */
    MDeckHelpWindowContentComp();
    ~MDeckHelpWindowContentComp() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MDeckHelpWindowContentComp)
};
