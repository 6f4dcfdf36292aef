/*
 * Fills the read-only help editor with the bass amplifier's load procedure on construction.
 */
#include "help/Brundle1HelpWindowContentComp.h"

#include "help/HelpTexts.h"

Brundle1HelpWindowContentComp::Brundle1HelpWindowContentComp()
    : HelpWindowContentbaseComp (HelpTexts::bassAmplifier())
{
}

Brundle1HelpWindowContentComp::~Brundle1HelpWindowContentComp() = default;
