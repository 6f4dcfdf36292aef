/*
 * Hands the Harlo's load procedure to the base component to show.
 */
#include "help/HarloHelpWindowContentComp.h"

#include "help/HelpTexts.h"

HarloHelpWindowContentComp::HarloHelpWindowContentComp()
    : HelpWindowContentbaseComp (HelpTexts::harlo())
{
}

HarloHelpWindowContentComp::~HarloHelpWindowContentComp() = default;
