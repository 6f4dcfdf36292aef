#include "help/HelpWindowbaseClass.h"

#include "lookandfeel/Palette.h"

HelpWindowbaseClass::HelpWindowbaseClass()
    : TemplateDocumentWindow ("Help", Palette::windowBackground, Palette::windowTitleBar,
                              juce::DocumentWindow::allButtons, true)
{
}

HelpWindowbaseClass::~HelpWindowbaseClass() = default;

void HelpWindowbaseClass::closeButtonPressed()
{
    setVisible (false);
}

void HelpWindowbaseClass::installContent (std::unique_ptr<juce::Component> content, const juce::String& title)
{
    setResizable (true, false);
    setContentOwned (content.release(), false);
    setName (title);
}
