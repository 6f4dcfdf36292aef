/*
 * Hands the M-Deck's load procedure to the base component to show.
 */
#include "help/MDeckHelpWindowContentComp.h"

#include "help/HelpTexts.h"

MDeckHelpWindowContentComp::MDeckHelpWindowContentComp()
    : HelpWindowContentbaseComp (HelpTexts::mDeck())
{
}

MDeckHelpWindowContentComp::~MDeckHelpWindowContentComp() = default;
