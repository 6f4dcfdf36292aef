/*
 * Puts the Pellion Rack help content into the base window, which then owns it.
 */
#include "help/PellionRackHelpWindowClass.h"

#include "help/PellionRackHelpWindowContentComp.h"

PellionRackHelpWindowClass::PellionRackHelpWindowClass()
{
    installContent (std::make_unique<PellionRackHelpWindowContentComp>(), " Pellion Rack update help ");
}

PellionRackHelpWindowClass::~PellionRackHelpWindowClass() = default;
