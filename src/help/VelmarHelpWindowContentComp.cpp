/*
 * Hands the Tindra's load procedure to the base component to show.
 */
#include "help/VelmarHelpWindowContentComp.h"

#include "help/HelpTexts.h"

VelmarHelpWindowContentComp::VelmarHelpWindowContentComp()
    : HelpWindowContentbaseComp (HelpTexts::tindra())
{
}

VelmarHelpWindowContentComp::~VelmarHelpWindowContentComp() = default;
