/*
 * Hands the Pellion Rack's load procedure to the base component to show.
 */
#include "help/PellionRackHelpWindowContentComp.h"

#include "help/HelpTexts.h"

PellionRackHelpWindowContentComp::PellionRackHelpWindowContentComp()
    : HelpWindowContentbaseComp (HelpTexts::pellionRack())
{
}

PellionRackHelpWindowContentComp::~PellionRackHelpWindowContentComp() = default;
