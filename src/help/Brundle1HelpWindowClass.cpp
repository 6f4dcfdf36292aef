/*
 * Gives the base window its Brundle help content and title while it is being constructed.
 */
#include "help/Brundle1HelpWindowClass.h"

#include "help/Brundle1HelpWindowContentComp.h"

Brundle1HelpWindowClass::Brundle1HelpWindowClass()
{
    installContent (std::make_unique<Brundle1HelpWindowContentComp>(), " Brundle update help ");
}

Brundle1HelpWindowClass::~Brundle1HelpWindowClass() = default;
