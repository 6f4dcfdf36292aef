/*
 * Puts the Harlo help content into the base window, which then owns it.
 */
#include "help/HarloHelpWindowClass.h"

#include "help/HarloHelpWindowContentComp.h"

HarloHelpWindowClass::HarloHelpWindowClass()
{
    installContent (std::make_unique<HarloHelpWindowContentComp>(), " Nimba update help ");
}

HarloHelpWindowClass::~HarloHelpWindowClass() = default;
