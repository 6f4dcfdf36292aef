/*
 * Puts the M-Deck help content into the base window, which then owns it.
 */
#include "help/MDeckHelpWindowClass.h"

#include "help/MDeckHelpWindowContentComp.h"

MDeckHelpWindowClass::MDeckHelpWindowClass()
{
    installContent (std::make_unique<MDeckHelpWindowContentComp>(), " M-Deck update help ");
}

MDeckHelpWindowClass::~MDeckHelpWindowClass() = default;
