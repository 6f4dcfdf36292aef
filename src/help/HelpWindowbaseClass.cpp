/*
 * Gives product windows their shared frame: a derived constructor calls installContent() once the
 * base is built, and closing only hides the window.
 */
#include "help/HelpWindowbaseClass.h"

#include "help/HelpWindowContentbaseComp.h"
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
    // The text has no title of its own on screen: the window's names it.
    if (auto* helpContent = dynamic_cast<HelpWindowContentbaseComp*> (content.get()))
        helpContent->getTextEditor().setTitle (title.trim());

    // The window takes ownership here and release() empties the pointer, so the editor's title has
    // to be set before this.
    setContentOwned (content.release(), false);
    setName (title);
}
