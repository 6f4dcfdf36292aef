/*
 * Gives a document window two icons, a title-bar colour and an accessible name that follows its
 * window name. The small icon belongs to the window itself; the large one goes to the native peer,
 * so it has to be handed over again whenever addToDesktop makes a new peer.
 */
#include "lookandfeel/TemplateDocumentWindow.h"

#include "IconData.h"

namespace
{
    juce::Image iconImage (const char* data, int size)
    {
        return juce::ImageCache::getFromMemory (data, size);
    }
}

TemplateDocumentWindow::TemplateDocumentWindow (const juce::String& name,
                                                juce::Colour backgroundColour,
                                                juce::Colour titleBarColourToUse,
                                                int requiredButtons,
                                                bool addToDesktop)
    : juce::DocumentWindow (name, backgroundColour, requiredButtons, addToDesktop)
    , titleBarColour (titleBarColourToUse)
{
    // The small icon fits the title bar, whose height the font sets.
    setIcon (iconImage (IconData::reflashor16_png, IconData::reflashor16_pngSize));
    // During base construction a virtual call can't reach this class's addToDesktop, so a peer
    // made there gets its large icon here.
    giveIconToPeer();
}

void TemplateDocumentWindow::addToDesktop (int windowStyleFlags, void* nativeWindowToAttachTo)
{
    // The base call comes first because it makes the peer that takes the icon.
    juce::DocumentWindow::addToDesktop (windowStyleFlags, nativeWindowToAttachTo);
    giveIconToPeer();
}

void TemplateDocumentWindow::giveIconToPeer()
{
    // The framework passes a window's icon to its title bar only; the desktop
    // takes a larger one from the peer.
    if (auto* peer = getPeer())
        peer->setIcon (iconImage (IconData::reflashor64_png, IconData::reflashor64_pngSize));
}

TemplateDocumentWindow::~TemplateDocumentWindow() = default;

juce::Colour TemplateDocumentWindow::titleBarColourOf (const juce::DocumentWindow& window)
{
    if (auto* templateWindow = dynamic_cast<const TemplateDocumentWindow*> (&window))
        return templateWindow->getTitleBarColour();

    return window.getBackgroundColour();
}

std::unique_ptr<juce::AccessibilityHandler> TemplateDocumentWindow::createAccessibilityHandler()
{
    struct NamedWindowHandler final : juce::AccessibilityHandler
    {
        explicit NamedWindowHandler (juce::Component& window)
            : juce::AccessibilityHandler (window, juce::AccessibilityRole::window)
        {
        }

        juce::String getTitle() const override
        {
            // Read at each query, so a renamed window is announced by its new name; a blank name
            // falls back to the base title.
            const auto name = getComponent().getName().trim();
            return name.isNotEmpty() ? name : juce::AccessibilityHandler::getTitle();
        }
    };

    return std::make_unique<NamedWindowHandler> (*this);
}
