/*
 * Puts the Corvane help content into the base window, which then owns it.
 */
#include "help/LusmarHelpWindowClass.h"

#include "help/LusmarHelpWindowContentComp.h"

LusmarHelpWindowClass::LusmarHelpWindowClass()
{
    installContent (std::make_unique<LusmarHelpWindowContentComp>(), " Lusmar update help ");
}

LusmarHelpWindowClass::~LusmarHelpWindowClass() = default;
