/*
 * Puts the Tindra help content into the base window, which then owns it.
 */
#include "help/VelmarHelpWindowClass.h"

#include "help/VelmarHelpWindowContentComp.h"

VelmarHelpWindowClass::VelmarHelpWindowClass()
{
    installContent (std::make_unique<VelmarHelpWindowContentComp>(), " Tindra update help ");
}

VelmarHelpWindowClass::~VelmarHelpWindowClass() = default;
