#include "lookandfeel/TemplateDocumentWindow.h"

TemplateDocumentWindow::TemplateDocumentWindow (const juce::String& name,
                                                juce::Colour backgroundColour,
                                                juce::Colour titleBarColourToUse,
                                                int requiredButtons,
                                                bool addToDesktop)
    : juce::DocumentWindow (name, backgroundColour, requiredButtons, addToDesktop)
    , titleBarColour (titleBarColourToUse)
{
}

TemplateDocumentWindow::~TemplateDocumentWindow() = default;

juce::Colour TemplateDocumentWindow::titleBarColourOf (const juce::DocumentWindow& window)
{
    if (auto* templateWindow = dynamic_cast<const TemplateDocumentWindow*> (&window))
        return templateWindow->getTitleBarColour();

    return window.getBackgroundColour();
}
