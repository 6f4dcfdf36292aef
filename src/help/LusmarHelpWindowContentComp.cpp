/*
 * Hands the Corvane's load procedure to the base component to show.
 */
#include "help/LusmarHelpWindowContentComp.h"

#include "help/HelpTexts.h"

LusmarHelpWindowContentComp::LusmarHelpWindowContentComp()
    : HelpWindowContentbaseComp (HelpTexts::corvane())
{
}

LusmarHelpWindowContentComp::~LusmarHelpWindowContentComp() = default;
